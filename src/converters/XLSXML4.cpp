// The byte tokenizer of the package reader's XML parts (see XLSXML4.h).
#include "converters/XLSXML4.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "converters/XLSUtils4.h"

namespace {

// Turns XML bytes into hook calls, one tag per GetTagNext. Read sets FData to a whole document,
// while ReadStream leaves it empty and not final, so that the first scan asks for data. GetTagNext
// runs TryTag, which finds markup through ScanText and TagClose and fills FTagClass, FAttributes
// and FText before it calls TagBegin or TagEnd. A scan that runs off unfinished data answers More;
// GetTagNext then goes back to where the attempt began, lets Refill buffer more and tries again.
// Level and hooks are therefore touched only once a tag is complete.
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 0x20; }

// Returns a view into S, not a copy. IsBlank compares unsigned, otherwise the bytes of multi-byte
// UTF-8 characters would count as blanks where char is signed.
std::string_view Trim(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// Cp must be at most 0x10FFFF, which DecodeOne ensures. For example 0x20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& Out, uint32_t Cp) {
  if (Cp < 0x80) {
    Out += static_cast<char>(Cp);
  } else if (Cp < 0x800) {
    Out += static_cast<char>(0xC0 | (Cp >> 6));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x10000) {
    Out += static_cast<char>(0xE0 | (Cp >> 12));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Cp >> 18));
    Out += static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  }
}

// One reference at the start of Ref ("&...;"): appends its text to Out and sets Len, or answers false.
bool DecodeOne(std::string_view Ref, std::string& Out, size_t& Len) {
  const size_t semi = Ref.find(';');
  if (semi == std::string_view::npos || semi > 12) return false;
  const std::string_view body = Ref.substr(1, semi - 1);
  Len = semi + 1;
  static constexpr std::pair<std::string_view, char> kNames[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [name, ch] : kNames)
    if (body == name) {
      Out += ch;
      return true;
    }
  // The body needs "#" and at least one more character, so reading digits[0] below stays in range.
  if (body.size() < 2 || body[0] != '#') return false;
  std::string_view digits = body.substr(1);
  int base = 10;
  if (digits[0] == 'x' || digits[0] == 'X') {
    base = 16;
    digits.remove_prefix(1);
  }
  uint32_t cp = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
  // The number must fill the whole body: "&#x;", "&#12a;" and a value too large for 32 bits all
  // fail here, before anything is added to Out.
  if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return false;
  // Zero, surrogates and values past the Unicode range have no valid UTF-8 form, so "&#0;" yields
  // the replacement character U+FFFD.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  AppendUtf8(Out, cp);
  return true;
}

// Where a tag that starts at Pos (past its "<") ends: its ">" outside quotes of either kind, npos when not there.
size_t TagClose(std::string_view Data, size_t Pos) {
  char quote = 0;
  for (size_t i = Pos; i < Data.size(); ++i) {
    const char c = Data[i];
    // Inside quotes only the same quote character matters, so the first ">" in <a b="x>y"> does
    // not end the tag.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

void TrimBlanks(std::string& Text) {
  size_t front = 0;
  while (front < Text.size() && IsBlank(Text[front])) ++front;
  size_t back = Text.size();
  while (back > front && IsBlank(Text[back - 1])) --back;
  // The tail is cut first because back counts from the untrimmed start: "  ab " has front 2 and
  // back 4, becomes "  ab", then "ab".
  Text.resize(back);
  Text.erase(0, front);
}

}  // namespace

// Decodes in a single pass and never looks at its own output again, so "&amp;lt;" becomes "&lt;"
// and not "<".
void AppendXMLDecoded(std::string& Out, std::string_view Text) {
  size_t amp = Text.find('&');
  while (amp != std::string_view::npos) {
    Out.append(Text.substr(0, amp));
    Text.remove_prefix(amp);
    size_t len = 0;
    if (DecodeOne(Text, Out, len)) {
      Text.remove_prefix(len);
    } else {
      // Only the "&" is passed over, so a reference right behind it is still found: "&&lt;" gives
      // "&<".
      Out += '&';
      Text.remove_prefix(1);
    }
    amp = Text.find('&');
  }
  Out.append(Text);
}

std::string DecodeXMLReferences(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  AppendXMLDecoded(out, Text);
  return out;
}

double XMLStrToFloat(std::string_view Text, double Default) {
  Text = Trim(Text);
  // std::from_chars rejects a leading "+", so it is removed by hand.
  if (!Text.empty() && Text[0] == '+') Text.remove_prefix(1);
  if (Text.empty()) return Default;
  double v = 0;
  const auto r = std::from_chars(Text.data(), Text.data() + Text.size(), v, std::chars_format::general);
  // Trailing characters make the whole text invalid: "12abc" gives Default, not 12.
  if (r.ec != std::errc() || r.ptr != Text.data() + Text.size()) return Default;
  return v;
}

int64_t XMLStrToInt(std::string_view Text, int64_t Default) {
  Text = Trim(Text);
  if (!Text.empty() && Text[0] == '+') Text.remove_prefix(1);
  int64_t v = 0;
  const auto r = std::from_chars(Text.data(), Text.data() + Text.size(), v);
  if (Text.empty() || r.ec != std::errc() || r.ptr != Text.data() + Text.size()) return Default;
  return v;
}

void TXLSReadXML::Read(std::string_view Data) {
  FPull = nullptr;
  FBuf.clear();
  FData = Data;
  FFinal = true;
  FPos = 0;
  FAttrCount = 0;
  FPreserve.clear();
  FLevel = 0;
}

void TXLSReadXML::ReadStream(TXMLPull Pull, size_t MinRead) {
  // Must come first, as Read drops the old pull function and marks the data as final; both are set
  // anew below.
  Read({});
  // With a minimum of 0 and an empty buffer, Refill would aim for 0 bytes and never pull, and
  // GetTagNext would loop without end.
  FMinRead = std::max<size_t>(MinRead, 1);
  FPull = std::move(Pull);
  FFinal = false;
  FData = FBuf;
}

void TXLSReadXML::Refill() {
  if (FPos > 0) {
    // Everything before FPos is dropped, which is why GetTagNext first puts FPos back to the start
    // of its attempt.
    FBuf.erase(0, FPos);
    FPos = 0;
  }
  // With 100 KB kept and a 64 KB minimum the target is 200 KB; with 10 KB kept it is 74 KB.
  const size_t target = FBuf.size() + std::max(FBuf.size(), FMinRead);
  while (FBuf.size() < target)
    if (!FPull || !FPull(FBuf)) {
      FFinal = true;
      break;
    }
  // The view has to be taken again, since erasing and appending change or move the bytes that
  // FData pointed to.
  FData = FBuf;
}

TXLSReadXML::TScan TXLSReadXML::ScanText() {
  while (true) {
    const size_t lt = FData.find('<', FPos);
    if (lt == std::string_view::npos) {
      // The tail is not decoded yet, because a reference such as "&amp;" may be cut in two at the
      // end of the buffer.
      if (!FFinal) return TScan::More;
      AppendXMLDecoded(FText, FData.substr(FPos));
      FPos = FData.size();
      return TScan::End;
    }
    AppendXMLDecoded(FText, FData.substr(FPos, lt - FPos));
    const std::string_view rest = FData.substr(lt);
    // Nine bytes is the length of "<![CDATA[", the longest opening compared below.
    if (!FFinal && rest.size() < 9) return TScan::More;  // too short to tell the markup apart
    size_t end = std::string_view::npos;
    if (rest.starts_with("<!--")) {
      // The search starts past the opening, so its own dashes cannot serve as the closing ones.
      end = rest.find("-->", 4);
      if (end != std::string_view::npos) end += 3;
    } else if (rest.starts_with("<?")) {
      end = rest.find("?>", 2);
      if (end != std::string_view::npos) end += 2;
    } else if (rest.starts_with("<![CDATA[")) {
      end = rest.find("]]>", 9);
      if (end == std::string_view::npos && !FFinal) return TScan::More;
      // CDATA is copied without decoding references. In "<![CDATA[a<b]]>" the end is found at 12,
      // so 3 bytes from offset 9 are taken; without an end in final data, the whole rest is text.
      FText.append(rest.substr(9, end == std::string_view::npos ? std::string_view::npos : end - 9));
      if (end != std::string_view::npos) end += 3;
    } else if (rest.starts_with("<!")) {
      // DOCTYPE and other declarations: up to the ">" that closes them outside an internal subset.
      int bracket = 0;
      for (size_t i = 2; i < rest.size(); ++i) {
        if (rest[i] == '[') ++bracket;
        if (rest[i] == ']') --bracket;
        // A ">" within the square brackets closes an inner declaration such as an ENTITY, not the
        // DOCTYPE itself.
        if (rest[i] == '>' && bracket <= 0) {
          end = i + 1;
          break;
        }
      }
    } else {
      FPos = lt;
      return TScan::Done;
    }
    if (end == std::string_view::npos) {
      if (!FFinal) return TScan::More;
      FPos = FData.size();
      return TScan::End;
    }
    FPos = lt + end;
  }
}

bool TXLSReadXML::GetTagNext() {
  while (true) {
    const size_t start = FPos;
    const TScan r = TryTag();
    if (r != TScan::More) return r == TScan::Done;
    // TryTag may have moved FPos past comments or the start tag already, so the retry needs the
    // old position.
    FPos = start;
    Refill();
  }
}

// Attributes: name = value, the value quoted either way (or, leniently, up to a blank).
bool TXLSReadXML::ReadAttributes(std::string_view Rest, bool Preserve) {
  FAttrCount = 0;
  bool preserve = Preserve;
  std::string_view rest = Rest;
  while (true) {
    // Each round uses up input: either a name of at least one character or, when "=" comes first,
    // the sign itself, so the loop ends on malformed tags too.
    rest = Trim(rest);
    if (rest.empty()) break;
    size_t n = 0;
    while (n < rest.size() && !IsBlank(rest[n]) && rest[n] != '=') ++n;
    const std::string_view name = rest.substr(0, n);
    rest = Trim(rest.substr(n));
    if (rest.empty() || rest[0] != '=') continue;  // no value: dropped
    rest = Trim(rest.substr(1));
    std::string_view value;
    if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
      // The closing quote is looked for in the raw text and decoding follows later, so "&quot;"
      // inside a value does not end it.
      const size_t close = rest.find(rest[0], 1);
      value = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    } else {
      size_t v = 0;
      while (v < rest.size() && !IsBlank(rest[v])) ++v;
      value = rest.substr(0, v);
      rest = rest.substr(v);
    }
    if (name.empty()) continue;
    // A value other than "preserve" switches an inherited preserve off for this element.
    if (name == "xml:space") preserve = value == "preserve";
    // Slots are added only when this tag has more attributes than any before it; reused strings
    // keep their capacity.
    if (FAttrCount == FAttributes.size()) FAttributes.emplace_back();
    TXMLAttribute& slot = FAttributes[FAttrCount++];
    slot.first.assign(name);
    slot.second.clear();
    AppendXMLDecoded(slot.second, value);
  }
  return preserve;
}

TXLSReadXML::TScan TXLSReadXML::TryTag() {
  FTagType = ttUnknown;
  FText.clear();
  TScan r = ScanText();  // text after an end tag or before the first tag belongs to no element
  if (r != TScan::Done) return r;
  size_t pos = FPos + 1;  // past "<"
  bool isEnd = false;
  if (pos < FData.size() && FData[pos] == '/') {
    isEnd = true;
    ++pos;
  }
  const size_t i = TagClose(FData, pos);
  if (i == std::string_view::npos) {  // unterminated at the end: dropped
    if (!FFinal) return TScan::More;
    FPos = FData.size();
    return TScan::End;
  }
  std::string_view tag = FData.substr(pos, i - pos);
  const size_t afterTag = i + 1;
  bool empty = false;
  // The slash is tested before trimming, as it stands directly before ">": "br /" becomes the
  // empty element "br".
  if (!tag.empty() && tag.back() == '/') {
    empty = true;
    tag.remove_suffix(1);
  }
  tag = Trim(tag);
  size_t nameEnd = 0;
  while (nameEnd < tag.size() && !IsBlank(tag[nameEnd])) ++nameEnd;
  FTagClass.assign(tag.substr(0, nameEnd));
  if (isEnd) {
    FPos = afterTag;
    FTagType = ttEnd;
    if (FLevel <= 0) throw EXLSError(std::u16string(kMsgXMLLevel));
    --FLevel;
    // Pops the entry pushed by the matching start tag, so the enclosing element's setting applies
    // again.
    if (!FPreserve.empty()) FPreserve.pop_back();
    TagEnd(FTagClass, false);
    return TScan::Done;
  }
  const bool preserve = ReadAttributes(tag.substr(nameEnd), FPreserve.empty() ? false : FPreserve.back());
  FPos = afterTag;
  r = ScanText();
  if (r == TScan::More) return r;
  if (!preserve) TrimBlanks(FText);
  const std::span<TXMLAttribute> attributes(FAttributes.data(), FAttrCount);
  // An empty element gets both hooks at once, but changes neither FLevel nor FPreserve since it
  // can hold no children.
  if (empty) {
    FTagType = ttSingle;
    TagBegin(FTagClass, attributes, FText, true);
    TagEnd(FTagClass, true);
    return TScan::Done;
  }
  // Tested before the level rises, so 256 open elements pass and a start tag inside the 256th
  // throws. The level is raised before TagBegin, so the hook sees a Level that counts its own
  // element.
  if (FLevel >= kXMLMaxDepth) throw EXLSError(std::u16string(kMsgXMLTooDeep));
  FTagType = ttBegin;
  ++FLevel;
  FPreserve.push_back(preserve);
  TagBegin(FTagClass, attributes, FText, false);
  return TScan::Done;
}
