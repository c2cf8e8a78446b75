// The strict check: bytes decoded to code points one at a time (UTF-8, or one byte each after a declaration
// of another encoding), each code point fed to a small state machine of the XML 1.0 grammar's lexical level
// (markup, references, nesting). Input arrives in blocks, so no state depends on seeing bytes twice.
#include "text/VQXMLcheck.h"

#include <algorithm>
#include <cassert>
#include <set>
#include <vector>

namespace {

using namespace std::literals;

constexpr int64_t kBlockSize = 65536;
constexpr size_t kMaxDeclarationLength = 512;  // characters of the declaration kept to find its encoding
constexpr size_t kMaxReferenceLength = 32;

bool IsXMLChar(uint32_t c) {
  return c >= 0x20 ? (c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF))
                   : c == 0x09 || c == 0x0A || c == 0x0D;
}
bool IsBlank(uint32_t c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }
// Name characters, simplified to what matters for our documents: ASCII by the grammar, everything above
// U+007F allowed.
bool IsNameStart(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameChar(uint32_t c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

std::string Hex(uint32_t c) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), digits[c & 15]);
    c >>= 4;
  } while (c);
  while (s.size() < 4) s.insert(s.begin(), '0');
  return s;
}

class TChecker {
 public:
  // Feeds bytes; false once a fault is known (Error() names it).
  bool Feed(const uint8_t* Bytes, size_t Count);
  // After the last block.
  std::string Finish();
  const std::string& Error() const { return error_; }

 private:
  enum class TState {
    kStart,
    kText,
    kLt,
    kBang,
    kComment,
    kPI,
    kCData,
    kDoctype,
    kStartName,
    kInTag,
    kAttrName,
    kAfterAttrName,
    kAfterEq,
    kAttrValue,
    kEmptyEnd,
    kEndName,
    kEndTail,
    kReference
  };
  bool Fail(const std::string& What, int64_t At) {
    if (error_.empty()) error_ = What + " at byte position " + std::to_string(At) + " in the file";
    return false;
  }
  bool Decoded(uint32_t C, int64_t At);
  bool Char(uint32_t C, int64_t At);
  bool TextChar(uint32_t C, int64_t At);
  bool ReferenceChar(uint32_t C, int64_t At);
  bool MarkupStartChar(uint32_t C, int64_t At);
  bool BangChar(uint32_t C, int64_t At);
  bool CommentChar(uint32_t C, int64_t At);
  bool PIChar(uint32_t C, int64_t At);
  bool DoctypeChar(uint32_t C);
  bool TagChar(uint32_t C, int64_t At);
  bool AttributeChar(uint32_t C, int64_t At);
  bool EndTagChar(uint32_t C, int64_t At);
  bool EndReference(int64_t At);
  bool OpenElement(int64_t At);
  bool DeclarationEnded(int64_t At);

  std::string error_;
  bool skip_ = false;  // a declaration of UTF-16 or UTF-32: not checked
  bool singleByte_ = false;
  int64_t offset_ = 0;  // of the next byte, counted after a signature
  int64_t docStart_ = 0;
  uint8_t sequence_[4] = {};
  int sequenceLength_ = 0, sequenceNeed_ = 0;
  int64_t sequenceAt_ = 0;

  TState state_ = TState::kStart;
  TState referenceReturn_ = TState::kText;
  std::u32string token_;  // a name, a reference, the start of a "<!" construct, the declaration
  std::u32string piTarget_;
  bool piTargetDone_ = false;
  int64_t piStart_ = 0;
  int runs_ = 0;  // consecutive ']' in text or CDATA, '-' in a comment, or the '?' before '>' in a PI
  uint32_t quote_ = 0;
  bool needBlank_ = false;
  int doctypeDepth_ = 0;
  std::vector<std::u32string> open_;
  std::set<std::u32string> attributes_;
  bool rootSeen_ = false;
};

bool TChecker::Feed(const uint8_t* Bytes, size_t Count) {
  for (size_t i = 0; i < Count && error_.empty() && !skip_; ++i) {
    const uint8_t b = Bytes[i];
    const int64_t at = offset_++;
    if (singleByte_) {
      Decoded(b, at);
      continue;
    }
    if (sequenceNeed_ == 0) {
      if (b < 0x80) {
        Decoded(b, at);
        continue;
      }
      sequenceNeed_ = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
      if (sequenceNeed_ == 0) return Fail("Invalid UTF-8", at);
      sequence_[0] = b;
      sequenceLength_ = 1;
      sequenceAt_ = at;
      continue;
    }
    // The second byte's range excludes overlong forms, surrogates and code points above U+10FFFF.
    uint8_t low = 0x80, high = 0xBF;
    if (sequenceLength_ == 1) {
      if (sequence_[0] == 0xE0) low = 0xA0;
      if (sequence_[0] == 0xED) high = 0x9F;
      if (sequence_[0] == 0xF0) low = 0x90;
      if (sequence_[0] == 0xF4) high = 0x8F;
    }
    if (b < low || b > high) return Fail("Invalid UTF-8", sequenceAt_);
    sequence_[sequenceLength_++] = b;
    if (sequenceLength_ < sequenceNeed_) continue;
    uint32_t c = sequence_[0] & (0x7F >> sequenceNeed_);
    for (int k = 1; k < sequenceLength_; ++k) c = (c << 6) | (sequence_[k] & 0x3F);
    sequenceLength_ = sequenceNeed_ = 0;
    Decoded(c, sequenceAt_);
  }
  return error_.empty();
}

bool TChecker::Decoded(uint32_t C, int64_t At) {
  if (!IsXMLChar(C)) return Fail("Character U+" + Hex(C) + " is not allowed in XML", At);
  return Char(C, At);
}

bool TChecker::OpenElement(int64_t At) {
  if (open_.size() >= static_cast<size_t>(kXMLCheckMaxDepth)) return Fail("Elements nest too deeply", At);
  open_.push_back(token_);
  rootSeen_ = true;
  return true;
}

bool TChecker::EndReference(int64_t At) {
  const std::u32string& r = token_;
  if (!r.empty() && r[0] == '#') {
    const bool hex = r.size() > 1 && r[1] == 'x';
    uint64_t value = 0;
    size_t digits = 0;
    for (size_t i = hex ? 2 : 1; i < r.size(); ++i, ++digits) {
      const uint32_t c = r[i];
      int d = c >= '0' && c <= '9' ? int(c - '0') : -1;
      if (hex && d < 0 && c >= 'a' && c <= 'f') d = int(c - 'a' + 10);
      if (hex && d < 0 && c >= 'A' && c <= 'F') d = int(c - 'A' + 10);
      if (d < 0) return Fail("Invalid character reference", At);
      value = std::min<uint64_t>(value * (hex ? 16 : 10) + static_cast<uint64_t>(d), 0x110000);
    }
    if (digits == 0) return Fail("Invalid character reference", At);
    if (!IsXMLChar(static_cast<uint32_t>(value)))
      return Fail("Character reference to U+" + Hex(static_cast<uint32_t>(value)) + " is not allowed in XML", At);
    return true;
  }
  for (const char32_t* name : {U"amp", U"lt", U"gt", U"quot", U"apos"})
    if (r == name) return true;
  return Fail("Reference to an undeclared entity", At);
}

bool TChecker::DeclarationEnded(int64_t At) {
  // token_ holds the declaration's text after "<?xml"; only the encoding matters here.
  std::string ascii;
  for (char32_t c : token_) ascii += c < 0x80 ? static_cast<char>(c) : '?';
  const size_t e = ascii.find("encoding");
  if (e == std::string::npos) return true;
  size_t q = ascii.find_first_of("\"'", e);
  if (q == std::string::npos) return Fail("Invalid XML declaration", At);
  const size_t end = ascii.find(ascii[q], q + 1);
  if (end == std::string::npos) return Fail("Invalid XML declaration", At);
  std::string name = ascii.substr(q + 1, end - q - 1);
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (name.rfind("UTF-16", 0) == 0 || name.rfind("UTF-32", 0) == 0 || name == "UCS-2" || name == "UCS-4")
    skip_ = true;
  else if (name != "UTF-8" && name != "UTF8")
    singleByte_ = true;
  return true;
}

// One code point through the state machine: each group of related states has its own step.
bool TChecker::Char(uint32_t C, int64_t At) {
  switch (state_) {
    case TState::kStart:
    case TState::kText: return TextChar(C, At);
    case TState::kReference: return ReferenceChar(C, At);
    case TState::kLt: return MarkupStartChar(C, At);
    case TState::kBang: return BangChar(C, At);
    case TState::kComment: return CommentChar(C, At);
    case TState::kPI: return PIChar(C, At);
    case TState::kCData:
      if (C == '>' && runs_ >= 2) state_ = TState::kText;
      runs_ = C == ']' ? runs_ + 1 : 0;
      return true;
    case TState::kDoctype: return DoctypeChar(C);
    case TState::kStartName:
    case TState::kInTag: return TagChar(C, At);
    case TState::kAttrName:
    case TState::kAfterAttrName:
    case TState::kAfterEq:
    case TState::kAttrValue: return AttributeChar(C, At);
    case TState::kEmptyEnd:
    case TState::kEndName:
    case TState::kEndTail: return EndTagChar(C, At);
  }
  return true;
}

// Character data between tags (and the document's first character).
bool TChecker::TextChar(uint32_t C, int64_t At) {
  if (state_ == TState::kStart) docStart_ = At, state_ = TState::kText;
  if (C == '<') {
    state_ = TState::kLt;
    return true;
  }
  if (open_.empty() && !IsBlank(C))
    return Fail(rootSeen_ ? "Extra content after the root element" : "Text before the root element", At);
  if (C == '&') {
    state_ = TState::kReference, referenceReturn_ = TState::kText, token_.clear();
    return true;
  }
  if (C == '>' && runs_ >= 2) return Fail("\"]]>\" in text content", At);
  runs_ = C == ']' ? runs_ + 1 : 0;
  return true;
}

// An entity or character reference, in text or in an attribute value.
bool TChecker::ReferenceChar(uint32_t C, int64_t At) {
  if (C == ';') {
    state_ = referenceReturn_;
    runs_ = 0;
    return EndReference(At);
  }
  if (token_.size() >= kMaxReferenceLength || IsBlank(C) || C == '<' || C == '&')
    return Fail("Invalid character reference", At);
  token_ += static_cast<char32_t>(C);
  return true;
}

// The character after '<' decides what kind of markup follows.
bool TChecker::MarkupStartChar(uint32_t C, int64_t At) {
  runs_ = 0;
  if (C == '!') {
    state_ = TState::kBang, token_.clear();
  } else if (C == '?') {
    state_ = TState::kPI, piTarget_.clear(), piTargetDone_ = false, piStart_ = At - 1, token_.clear();
  } else if (C == '/') {
    state_ = TState::kEndName, token_.clear();
  } else if (IsNameStart(C)) {
    if (open_.empty() && rootSeen_) return Fail("Extra content after the root element", At);
    state_ = TState::kStartName, token_.assign(1, static_cast<char32_t>(C));
    attributes_.clear();
  } else {
    return Fail("Unexpected character after \"<\"", At);
  }
  return true;
}

// "<!" begins a comment, a CDATA section or the document type declaration.
bool TChecker::BangChar(uint32_t C, int64_t At) {
  token_ += static_cast<char32_t>(C);
  const std::u32string_view t = token_;
  if (t == U"--") {
    state_ = TState::kComment;
  } else if (t == U"[CDATA[") {
    if (open_.empty()) return Fail("CDATA section outside the root element", At);
    state_ = TState::kCData;
  } else if (t == U"DOCTYPE") {
    if (rootSeen_) return Fail("Document type declaration after the root element", At);
    state_ = TState::kDoctype, doctypeDepth_ = 0, quote_ = 0;
  } else if (U"--"sv.substr(0, t.size()) != t && U"[CDATA["sv.substr(0, t.size()) != t &&
             U"DOCTYPE"sv.substr(0, t.size()) != t) {
    return Fail("Unexpected character after \"<!\"", At);
  }
  runs_ = 0;
  return true;
}

bool TChecker::CommentChar(uint32_t C, int64_t At) {
  if (C == '-') {
    if (++runs_ > 2) return Fail("\"--\" inside a comment", At);
    return true;
  }
  if (runs_ == 2) {
    if (C != '>') return Fail("\"--\" inside a comment", At);
    state_ = TState::kText;
  }
  runs_ = 0;
  return true;
}

// A processing instruction: its target first, then its text up to "?>"; the XML declaration's text is kept.
bool TChecker::PIChar(uint32_t C, int64_t At) {
  if (!piTargetDone_) {
    if (IsNameChar(C) && (!piTarget_.empty() || IsNameStart(C))) {
      piTarget_ += static_cast<char32_t>(C);
      return true;
    }
    if (piTarget_.empty()) return Fail("Processing instruction without a target", At);
    piTargetDone_ = true;
    std::u32string lower = piTarget_;
    for (char32_t& c : lower) c = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    if (lower == U"xml" && piStart_ != docStart_) return Fail("XML declaration not at the start", piStart_);
    if (C != '?' && !IsBlank(C)) return Fail("Invalid processing instruction", At);
  }
  if (C == '>' && runs_ == 1) {
    state_ = TState::kText;
    runs_ = 0;
    return piTarget_ != U"xml" || DeclarationEnded(At);
  }
  runs_ = C == '?' ? 1 : 0;
  if (piTarget_ == U"xml" && token_.size() < kMaxDeclarationLength) token_ += static_cast<char32_t>(C);
  return true;
}

// The document type declaration is skipped: only its quotes and its internal subset's brackets are followed.
bool TChecker::DoctypeChar(uint32_t C) {
  if (quote_) {
    if (C == quote_) quote_ = 0;
  } else if (C == '"' || C == '\'') {
    quote_ = C;
  } else if (C == '[') {
    ++doctypeDepth_;
  } else if (C == ']') {
    --doctypeDepth_;
  } else if (C == '>' && doctypeDepth_ <= 0) {
    state_ = TState::kText;
  }
  return true;
}

// A start tag's name, then the blanks between its attributes up to '>' or "/>".
bool TChecker::TagChar(uint32_t C, int64_t At) {
  if (state_ == TState::kStartName) {
    if (IsNameChar(C)) {
      token_ += static_cast<char32_t>(C);
      return true;
    }
    state_ = TState::kInTag, needBlank_ = true;
  }
  if (IsBlank(C)) {
    needBlank_ = false;
    return true;
  }
  if (C == '>') {
    state_ = TState::kText, runs_ = 0;
    return OpenElement(At);
  }
  if (C == '/') {
    state_ = TState::kEmptyEnd;
    return true;
  }
  if (!IsNameStart(C) || needBlank_) return Fail("Unexpected character in a tag", At);
  if (open_.size() >= static_cast<size_t>(kXMLCheckMaxDepth)) return Fail("Elements nest too deeply", At);
  // The element's name waits on the stack while its attributes are read.
  open_.push_back(token_);
  state_ = TState::kAttrName, token_.assign(1, static_cast<char32_t>(C));
  return true;
}

// One attribute: name, '=', quoted value.
bool TChecker::AttributeChar(uint32_t C, int64_t At) {
  switch (state_) {
    case TState::kAttrName:
      if (IsNameChar(C)) {
        token_ += static_cast<char32_t>(C);
        return true;
      }
      if (!attributes_.insert(token_).second) return Fail("Attribute given twice", At);
      state_ = TState::kAfterAttrName;
      [[fallthrough]];
    case TState::kAfterAttrName:
      if (IsBlank(C)) return true;
      if (C != '=') return Fail("Expected \"=\" after an attribute name", At);
      state_ = TState::kAfterEq;
      return true;
    case TState::kAfterEq:
      if (IsBlank(C)) return true;
      if (C != '"' && C != '\'') return Fail("Expected a quoted attribute value", At);
      quote_ = C;
      state_ = TState::kAttrValue;
      return true;
    default:
      assert(state_ == TState::kAttrValue);
      if (C == quote_) {
        state_ = TState::kInTag, needBlank_ = true;
        token_ = open_.back();
        open_.pop_back();
        return true;
      }
      if (C == '<') return Fail("\"<\" in an attribute value", At);
      if (C == '&') state_ = TState::kReference, referenceReturn_ = TState::kAttrValue, token_.clear();
      return true;
  }
}

// The '>' of an empty-element tag, or an end tag's name and closing '>'.
bool TChecker::EndTagChar(uint32_t C, int64_t At) {
  if (state_ == TState::kEmptyEnd) {
    if (C != '>') return Fail("Expected \">\" after \"/\"", At);
    state_ = TState::kText, runs_ = 0;
    rootSeen_ = true;
    return true;
  }
  if (state_ == TState::kEndName) {
    if (IsNameChar(C) && (!token_.empty() || IsNameStart(C))) {
      token_ += static_cast<char32_t>(C);
      return true;
    }
    state_ = TState::kEndTail;
  }
  if (IsBlank(C)) return true;
  if (C != '>') return Fail("Unexpected character in an end tag", At);
  if (open_.empty() || open_.back() != token_) return Fail("End tag does not match its start tag", At);
  open_.pop_back();
  state_ = TState::kText, runs_ = 0;
  return true;
}

std::string TChecker::Finish() {
  if (skip_ || !error_.empty()) return error_;
  if (sequenceNeed_ != 0) return Fail("Invalid UTF-8", sequenceAt_), error_;
  if (state_ != TState::kText || !open_.empty()) return Fail("Unexpected end of the file", offset_), error_;
  if (!rootSeen_) return Fail("No root element", offset_), error_;
  return {};
}

}  // namespace

std::string CheckXMLWellFormed(TStream& Stream) {
  TChecker checker;
  std::vector<uint8_t> block(kBlockSize);
  bool first = true;
  for (;;) {
    const int64_t n = Stream.Read(block.data(), kBlockSize);
    if (n <= 0) break;
    size_t from = 0;
    if (first) {
      first = false;
      // A UTF-8 signature is not part of the data. Signatures and "<" patterns of UTF-16 and UTF-32 leave the
      // document unchecked.
      if (n >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF) from = 3;
      if (block[0] == 0x00 || block[0] == 0xFE || block[0] == 0xFF || (n >= 2 && block[1] == 0x00)) return {};
    }
    if (!checker.Feed(block.data() + from, static_cast<size_t>(n) - from)) break;
  }
  return checker.Finish();
}
