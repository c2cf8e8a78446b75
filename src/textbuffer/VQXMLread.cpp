// The XML pull reader: declaration detection, tags, attributes, text, references, comments, CDATA,
// processing instructions, document type declarations and skipping.
//
// Every step reads one character through Next, which tests for the end of the data first, so that a
// truncated document always ends in an error with its own text and never reads past the data. Characters are
// decoded by the buffer's ReadNextChar, which gives a supplementary character as its surrogate pair from both
// stored forms (two three-byte surrogates, or four bytes).
// Error positions are the byte offset reached after the offending character less the format's minimum
// character width: for characters of one unit, the offset of the character itself.
#include "textbuffer/VQXMLread.h"

#include <initializer_list>

#include "text/VQEditDataFormats.h"
#include "text/VQEncodings.h"
#include "text/VQStringTools.h"
#include "text/VQUnicode.h"
#include "text/VQXMLwrite.h"

namespace {

std::u16string Concat(std::initializer_list<std::u16string_view> Parts) {
  std::u16string s;
  for (std::u16string_view p : Parts) s += p;
  return s;
}

std::u16string Number(int64_t N) { return plat::AsciiToUtf16(std::to_string(N)); }

[[noreturn]] void Raise(std::initializer_list<std::u16string_view> Parts) { throw EVQXMLReader(Concat(Parts)); }

[[noreturn]] void RaiseNoChildren(std::u16string_view ElementType) {
  Raise({u"Elements of type \"", ElementType, u"\" must not contain any child elements"});
}

constexpr bool IsWhitespace(char16_t C) { return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r'; }
constexpr bool IsLetter(char16_t C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z'); }
constexpr bool IsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }
constexpr bool IsNameStart(char16_t C) { return IsLetter(C) || C == u'_'; }
constexpr bool IsNameChar(char16_t C) { return IsNameStart(C) || IsDigit(C) || C == u'-' || C == u'.'; }

// All characters up to U+0020 removed at both ends.
std::u16string_view Trimmed(std::u16string_view S) {
  size_t a = 0, b = S.size();
  while (a < b && S[a] <= u' ') ++a;
  while (b > a && S[b - 1] <= u' ') --b;
  return S.substr(a, b - a);
}

void AppendCodePoint(std::u16string& S, uint32_t Cp) {
  if (Cp < 0x10000) {
    S.push_back(static_cast<char16_t>(Cp));
  } else {
    Cp -= 0x10000;
    S.push_back(static_cast<char16_t>(0xD800 + (Cp >> 10)));
    S.push_back(static_cast<char16_t>(0xDC00 + (Cp & 0x3FF)));
  }
}

// The five predefined entities; a reference to any other name is an error (nothing is ever expanded).
struct TNamedEntity {
  std::u16string_view Name;
  char16_t Char;
};
constexpr TNamedEntity kNamedEntities[] = {
    {u"amp", u'&'}, {u"apos", u'\''}, {u"gt", u'>'}, {u"lt", u'<'}, {u"quot", u'"'}};

}  // namespace

// ---- Numbers.

int64_t XMLValueAsInt64(const TVQXMLReader& Reader) {
  // Read straight from the value (no copies: documents hold millions of numbers).
  std::u16string_view v = Reader.Value;
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  while (!v.empty() && blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && blank(v.back())) v.remove_suffix(1);
  bool negative = false;
  if (!v.empty() && (v.front() == u'-' || v.front() == u'+')) {
    negative = v.front() == u'-';
    v.remove_prefix(1);
  }
  if (v.empty() || v.size() > 19) RaiseXMLInvalidValue(Reader.Value, u"xsd:long");
  uint64_t n = 0;
  for (char16_t c : v) {
    if (c < u'0' || c > u'9') RaiseXMLInvalidValue(Reader.Value, u"xsd:long");
    n = n * 10 + static_cast<uint64_t>(c - u'0');
  }
  // 19 digits fit in 64 unsigned bits; the signed range decides.
  if (n > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) RaiseXMLInvalidValue(Reader.Value, u"xsd:long");
  return negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
}

// ---- Errors.

void RaiseXMLInvalidValue(std::u16string_view Text, std::u16string_view Type) {
  Raise({u"\"", Text, u"\" is not a valid value for type \"", Type, u"\""});
}
void RaiseXMLInvalidAttribute(std::u16string_view Attribute, std::u16string_view ElementType) {
  Raise({u"\"", Attribute, u"\" is not a valid attribute for an element of type \"", ElementType, u"\""});
}
void RaiseXMLMissingAttribute(std::u16string_view Attribute, std::u16string_view ElementType) {
  Raise({u"Missing required attribute ", Attribute, u" for an element of type \"", ElementType, u"\""});
}
void RaiseXMLInvalidChild(std::u16string_view Child, std::u16string_view ElementType) {
  Raise({u"\"", Child, u"\" is not a valid child element for an element of type \"", ElementType, u"\""});
}
void RaiseXMLMissingChild(std::u16string_view Child, std::u16string_view ElementType) {
  Raise({u"Missing required child element \"", Child, u"\" for an element of type \"", ElementType, u"\""});
}
void RaiseXMLDuplicateChild(std::u16string_view Child, std::u16string_view ElementType) {
  Raise({u"Child element \"", Child, u"\" may occur only once in an element of type \"", ElementType, u"\""});
}
void RaiseXMLMustBeEmpty(std::u16string_view ElementType) {
  Raise({u"Elements of type \"", ElementType, u"\" must be empty"});
}
void RaiseXMLTagMismatch(std::u16string_view Opening, std::u16string_view Closing) {
  Raise({u"Opening tag \"", Opening, u"\" does not correspond with closing tag \"", Closing, u"\""});
}

void TVQXMLReader::RaiseEndOfFile() const { Raise({u"Unexpected end of file"}); }

void TVQXMLReader::RaiseUnexpected(char16_t C) const {
  Raise({u"Unexpected character \"", std::u16string_view(&C, 1), u"\" at byte position ", Number(ErrorPosition()),
         u" in the file"});
}

void TVQXMLReader::RaiseAtError(const char* Before, const char* After) const {
  Raise({plat::AsciiToUtf16(Before), u" at byte position ", Number(ErrorPosition()), plat::AsciiToUtf16(After)});
}

// ---- Creation and header.

TVQXMLReader::TVQXMLReader(std::unique_ptr<TVQEditorDataBinary> Source_, bool Base64Data_)
    : Source(std::move(Source_)), Base64Data(Base64Data_) {
  // No token is longer than the document: a small one need not reserve the full scratch buffer.
  Buffer.reserve(static_cast<size_t>(std::clamp<int64_t>(Source->Size, 16, kXMLReaderBufferCapacity)));
  StreamSource = dynamic_cast<const TVQEditorDataStreamReader*>(Source.get());
  Source->InitPos(Position);
}

TVQXMLReader::TVQXMLReader(TStream& Stream, bool Base64Data_)
    : TVQXMLReader(std::make_unique<TVQEditorDataStreamReader>(Stream, Stream.Position(),
                                                               Stream.Size() - Stream.Position(), 1, true),
                   Base64Data_) {}

TVQXMLReader::~TVQXMLReader() = default;

void TVQXMLReader::ReadHeader() {
  if (!DetectXMLDeclaration(*Source, Position, false)) Raise({u"<?xml header missing or invalid"});
}

bool TVQXMLReader::HasHeader() { return DetectXMLDeclaration(*Source, Position, false); }

// ---- Character helpers.

void TVQXMLReader::MoveTo(int64_t Offset) {
  Position.Offset = Offset;
  Source->SyncPos(Position);
}

char16_t TVQXMLReader::SkipWhitespace() {
  char16_t c = Next();
  while (IsWhitespace(c)) c = Next();
  return c;
}

char16_t TVQXMLReader::ReadName(char16_t C, bool Attribute) {
  const char* error = Attribute ? "Attribute name expected" : "Element name expected";
  if (!IsNameStart(C)) RaiseAtError(error);
  Buffer.clear();
  Prefix.clear();
  bool afterColon = false;
  for (;;) {
    if (C == u':' && !afterColon) {
      Prefix = Buffer;
      Buffer.clear();
      afterColon = true;
      C = Next();
      if (!IsNameStart(C)) RaiseAtError(error);
      continue;
    }
    if (!IsNameChar(C)) break;
    if (static_cast<int64_t>(Prefix.size() + Buffer.size()) >= MaxNameLength)
      Raise({u"Name longer than ", Number(MaxNameLength), u" characters at byte position ", Number(ErrorPosition()),
             u" in the file"});
    Buffer.push_back(C);
    C = Next();
  }
  Name = Buffer;
  return C;
}

// ---- References.

void TVQXMLReader::ReadEntity() {
  char16_t c = Next();
  if (c == u'#') {
    c = Next();
    const bool hex = c == u'x';
    if (hex) c = Next();
    uint32_t value = 0;
    int digits = 0;
    for (;; c = Next()) {
      const int d = hex ? HexDigitValue(c) : (IsDigit(c) ? c - u'0' : -1);
      if (d < 0) break;
      // Leading zeros count too, so that the digit budget bounds the run; the value test bounds the number.
      value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      if (++digits > kXMLMaxReferenceDigits || value > 0x10FFFF) RaiseAtError("Invalid character entity");
    }
    if (digits == 0 || c != u';') RaiseAtError("Invalid character entity");
    // The writer's private form of a code unit XML cannot hold (a lone surrogate, a control) gives that unit.
    const char16_t unit = static_cast<char16_t>(value - kXMLReferencedUnitBase);
    if (value >= kXMLReferencedUnitBase && (!IsXMLCharUnit(unit) || (unit >= 0xD800 && unit <= 0xDFFF)))
      Buffer.push_back(unit);
    else
      AppendCodePoint(Buffer, value);
    return;
  }
  // A named reference: match the characters against the five names as they come.
  size_t matched = 0;
  bool candidates[std::size(kNamedEntities)];
  for (bool& b : candidates) b = true;
  for (;; c = Next()) {
    if (c == u';') {
      for (size_t i = 0; i < std::size(kNamedEntities); ++i)
        if (candidates[i] && kNamedEntities[i].Name.size() == matched) {
          Buffer.push_back(kNamedEntities[i].Char);
          return;
        }
      RaiseAtError("Invalid character entity");
    }
    bool any = false;
    for (size_t i = 0; i < std::size(kNamedEntities); ++i) {
      candidates[i] = candidates[i] && matched < kNamedEntities[i].Name.size() && kNamedEntities[i].Name[matched] == c;
      any = any || candidates[i];
    }
    if (!any) RaiseAtError("Invalid character entity");
    ++matched;
  }
}

void TVQXMLReader::SkipEntity() {
  char16_t c = Next();
  int64_t length = 0;
  while (IsLetter(c) || IsDigit(c) || c == u'#') {
    ++length;
    c = Next();
  }
  if (length == 0 || c != u';') RaiseAtError("Invalid character entity");
}

// ---- Comments, processing instructions, CDATA and document type declarations.

int64_t TVQXMLReader::FindEnd(std::string_view Pattern, std::u16string_view Text) {
  if (AsciiCompatibleDataFormats.Contains(Source->DataFormat))
    return Source->FindBytes(Pattern, Position, Source->Size);
  return Source->FindText(Text, Position, Source->Size);
}

void TVQXMLReader::SkipComment() {
  if (AtEnd()) Raise({u"Unclosed XML comment in the file"});
  const char16_t c = Next();
  if (c != u'-') RaiseUnexpected(c);
  if (AtEnd() || FindEnd("-->", u"-->") < 0) Raise({u"Unclosed XML comment in the file"});
}

void TVQXMLReader::SkipProcessingInstruction() {
  if (AtEnd() || FindEnd("?>", u"?>") < 0) Raise({u"Unclosed XML processing instruction in the file"});
}

void TVQXMLReader::ExpectCDATAKeyword() {
  for (char16_t k : std::u16string_view(u"CDATA[")) {
    const char16_t c = Next();
    if (c != k) RaiseUnexpected(c);
  }
}

void TVQXMLReader::SkipCDATA() {
  ExpectCDATAKeyword();
  if (FindEnd("]]>", u"]]>") < 0) Raise({u"Unclosed XML CDATA in the file"});
}

void TVQXMLReader::ReadCDATA() {
  ExpectCDATAKeyword();
  const int64_t start = Position.Offset;
  const int64_t end = FindEnd("]]>", u"]]>");
  if (end < 0) Raise({u"Unclosed XML CDATA in the file"});
  // Decode the section's characters between start and end, then continue after "]]>".
  const int64_t after = Position.Offset;
  MoveTo(start);
  Buffer.clear();
  while (Position.Offset < end) Buffer.push_back(Next());
  MoveTo(after);
}

void TVQXMLReader::SkipDoctype() {
  for (char16_t k : std::u16string_view(u"OCTYPE"))
    if (Next() != k) Raise({u"Invalid <! tag in the file"});
  for (;;) {
    char16_t c = Next();
    switch (c) {
      case u'"':
        while (Next() != u'"') {
        }
        break;
      case u'<': RaiseUnexpected(c);
      case u'>': return;
      case u'[': {
        // The internal subset runs to the first "]" directly followed by ">"; its comments and processing
        // instructions are skipped whole, everything else (declarations included) is passed over unread.
        bool bracket = false;
        for (;;) {
          c = Next();
          if (bracket && c == u'>') return;
          bracket = c == u']';
          if (c == u'<') SkipCommentOrPI();
        }
      }
      default: break;
    }
  }
}

bool TVQXMLReader::SkipCommentOrPI() {
  const int64_t start = Position.Offset;
  const char16_t c = Next();
  if (c == u'?') {
    SkipProcessingInstruction();
    return true;
  }
  if (c == u'!' && Next() == u'-') {
    SkipComment();
    return true;
  }
  MoveTo(start);
  return false;
}

// ---- Tags and attributes.

bool TVQXMLReader::ReadTag() {
  for (;;) {
    char16_t c = SkipWhitespace();
    if (c != u'<') RaiseUnexpected(c);
    Buffer.clear();
    c = Next();  // a "<" at the very end of the data is the end-of-file error
    if (c == u'!') {
      c = Next();
      if (c == u'-') {
        SkipComment();
        continue;
      }
      if (c == u'D') {
        SkipDoctype();
        continue;
      }
      RaiseUnexpected(c);
    }
    if (c == u'?') {
      SkipProcessingInstruction();
      continue;
    }
    const bool endTag = c == u'/';
    if (endTag) c = Next();
    c = ReadName(c, false);
    if (!endTag && c == u'/') {
      c = Next();
      if (c != u'>') RaiseUnexpected(c);
      InTag = false;
      HasContent = false;
      return true;
    }
    if (IsWhitespace(c)) {
      HasContent = false;
      if (!endTag) {
        InTag = true;
        return true;
      }
      c = SkipWhitespace();
      if (c != u'>') RaiseUnexpected(c);
      InTag = false;
      return false;
    }
    if (c != u'>') RaiseUnexpected(c);
    InTag = false;
    HasContent = !endTag;
    return !endTag;
  }
}

bool TVQXMLReader::ReadAttribute() {
  if (!InTag) return false;
  char16_t c = SkipWhitespace();
  if (c == u'/') {
    c = Next();
    if (c != u'>') RaiseUnexpected(c);
    InTag = false;
    HasContent = false;
    Prefix.clear();
    Name.clear();
    return false;
  }
  if (c == u'>') {
    InTag = false;
    HasContent = true;
    return false;
  }
  c = ReadName(c, true);
  if (c != u'=') RaiseUnexpected(c);
  const char16_t quote = Next();
  if (quote != u'"' && quote != u'\'') RaiseUnexpected(quote);
  Buffer.clear();
  for (;;) {
    c = Next();
    if (c == quote) break;
    if (static_cast<int64_t>(Buffer.size()) >= MaxValueLength)
      Raise({u"Attribute value longer than ", Number(MaxValueLength), u" characters at byte position ",
             Number(ErrorPosition()), u" in the file"});
    if (c == u'&')
      ReadEntity();
    else
      Buffer.push_back(c);
  }
  Value = Buffer;
  return true;
}

// ---- Text.

TVQXMLReader::TTextMarkup TVQXMLReader::MarkupInText(int64_t Start, bool ReadSection) {
  char16_t c = Next();
  if (c == u'?') {
    SkipProcessingInstruction();
    return TTextMarkup::kSkipped;
  }
  if (c == u'!') {
    c = Next();
    if (c == u'-') {
      SkipComment();
      return TTextMarkup::kSkipped;
    }
    if (c == u'[') {
      ReadSection ? ReadCDATA() : SkipCDATA();
      return TTextMarkup::kCDATA;
    }
  }
  MoveTo(Start);
  return TTextMarkup::kTag;
}

void TVQXMLReader::ReadText(std::u16string& Text) {
  Buffer.clear();
  for (;;) {
    const int64_t start = Position.Offset;
    const char16_t c = Next();
    if (c == u'&') {
      ReadEntity();
    } else if (c != u'<') {
      Buffer.push_back(c);
    } else if (MarkupInText(start, true) != TTextMarkup::kSkipped) {
      break;  // a tag, or a CDATA section that replaced what was collected
    }
  }
  Text.assign(Buffer);
}

void TVQXMLReader::SkipText() {
  for (;;) {
    const int64_t start = Position.Offset;
    const char16_t c = Next();
    if (c == u'&')
      SkipEntity();
    else if (c == u'<' && MarkupInText(start, false) == TTextMarkup::kTag)
      return;
  }
}

// ---- Skipping elements.

void TVQXMLReader::SkipElement(std::u16string_view ElementName) {
  // The names of the open elements, innermost last: an explicit stack instead of recursion, so that the
  // nesting of the document cannot exhaust the call stack.
  std::vector<std::u16string> open;
  open.emplace_back(ElementName.empty() ? std::u16string_view(Name) : ElementName);
  while (ReadAttribute()) {
  }
  if (!HasContent) return;
  SkipText();
  for (;;) {
    if (ReadTag()) {
      std::u16string child = Name;  // attributes overwrite Name
      while (ReadAttribute()) {
      }
      if (HasContent) {
        if (static_cast<int64_t>(open.size()) >= MaxSkipDepth)
          Raise({u"Elements nested deeper than ", Number(MaxSkipDepth), u" levels at byte position ",
                 Number(ErrorPosition()), u" in the file"});
        open.push_back(std::move(child));
      }
    } else {
      if (Name != open.back()) RaiseXMLTagMismatch(open.back(), Name);
      open.pop_back();
      if (open.empty()) return;
    }
    HasContent = true;
    SkipText();
  }
}

void TVQXMLReader::SkipChild() {
  if (InTag || HasContent) SkipElement();
  HasContent = true;
}

// ---- Element content.

// The frame of an element that holds only content: no attributes, the content read by ReadContent when the
// start tag did not end with "/>", then the end tag of the same name.
template <class TReadContent>
void TVQXMLReader::ReadContentElement(std::u16string_view ElementName, TReadContent&& ReadContent) {
  const std::u16string name(ElementName.empty() ? std::u16string_view(Name) : ElementName);
  if (InTag) Raise({u"Elements of type \"", name, u"\" must not have any attributes"});
  if (!HasContent) return;
  ReadContent();
  if (ReadTag()) RaiseNoChildren(name);
  if (Name != name) RaiseXMLTagMismatch(name, Name);
}

void TVQXMLReader::ReadTextElement(std::u16string_view ElementName, std::u16string& Text) {
  Text.clear();
  ReadContentElement(ElementName, [&] { ReadText(Text); });
}

void TVQXMLReader::ReadHexElement(std::u16string_view ElementName, std::string& Bytes) {
  Bytes.clear();
  ReadContentElement(ElementName, [&] { ReadHexBytes(Bytes); });
}

void TVQXMLReader::ReadTextElementLoose(std::u16string& Text) {
  const std::u16string name = Name;
  while (ReadAttribute()) {
  }
  Text.clear();
  if (!HasContent) return;
  ReadText(Text);
  bool found = !Trimmed(Text).empty();
  std::u16string run;
  while (ReadTag()) {
    SkipChild();
    if (found) {
      SkipText();
    } else {
      ReadText(run);
      Text.swap(run);
      found = !Trimmed(Text).empty();
    }
  }
  if (Name != name) RaiseXMLTagMismatch(name, Name);
}

void TVQXMLReader::ReadHexBytes(std::string& Bytes) {
  Bytes.clear();
  int high = -1;
  for (;;) {
    const int64_t start = Position.Offset;
    const char16_t c = Next();
    if (IsWhitespace(c)) continue;
    const int d = HexDigitValue(c);
    if (d >= 0) {
      if (high < 0) {
        high = d;
      } else {
        Bytes.push_back(static_cast<char>(high << 4 | d));
        high = -1;
      }
      continue;
    }
    if (c != u'<')
      Raise({u"Character \"", std::u16string_view(&c, 1), u"\" at byte position ", Number(ErrorPosition()),
             u" is not a valid hexadecimal character"});
    if (SkipCommentOrPI()) continue;
    MoveTo(start);
    if (high >= 0)
      Raise({u"Missing one hexadecimal half-byte at byte position ", Number(Position.Offset), u" in the file"});
    return;
  }
}

TVQEditorDataBigBufferPtr TVQXMLReader::ReadDataElement() {
  if (!ReadAttribute()) RaiseXMLMissingAttribute(u"format", u"Data");
  if (Name != u"format") RaiseXMLInvalidAttribute(Name, u"Data");
  std::u16string token;
  ValueAsToken(token);
  const TVQEditDataFormat format = DataFormatFromXMLValue(token);
  if (ReadAttribute()) RaiseXMLInvalidAttribute(Name, u"Data");
  if (!HasContent) return TVQEditorDataBigBuffer::Create(nullptr, format);
  TVQEditorDataBigBufferPtr data = TVQEditorDataBigBuffer::CreateFromHexText(Position, *Source, format, Base64Data);
  if (ReadTag()) RaiseNoChildren(u"Data");
  return data;
}

// ---- Typed values.

bool TVQXMLReader::ValueAsBoolean() {
  Value = std::u16string(Trimmed(Value));
  if (Value == u"1" || Value == u"true") return true;
  if (Value == u"0" || Value == u"false") return false;
  Raise({u"\"", Value, u"\" is not a valid boolean value (reached byte offset ", Number(Position.Offset), u")"});
}

void TVQXMLReader::ValueAsToken(std::u16string& Text) const {
  const std::u16string_view v = Trimmed(Value);
  Text.clear();
  Text.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (!IsWhitespace(v[i])) {
      Text.push_back(v[i]);
    } else if (i + 1 < v.size() && !IsWhitespace(v[i + 1])) {
      Text.push_back(u' ');  // the last whitespace of a run stands for the run
    }
  }
}

namespace {

// Characters From to From + Count - 1 (counted from 1) as a decimal integer: an optional sign and at least
// one digit, nothing else. Missing characters shorten the part; anything else gives false.
bool PartAsInteger(std::u16string_view Text, size_t From, size_t Count, int& Value) {
  if (From > Text.size()) return false;
  const std::u16string_view s = Text.substr(From - 1, Count);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  if (i == s.size()) return false;
  int v = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    v = v * 10 + (s[i] - u'0');
  }
  Value = negative ? -v : v;
  return true;
}

int PartOrZero(std::u16string_view Text, size_t From, size_t Count) {
  int v = 0;
  return PartAsInteger(Text, From, Count, v) ? v : 0;
}

bool IsLeapYear(int Y) { return Y % 4 == 0 && (Y % 100 != 0 || Y % 400 == 0); }

bool ValidDate(int Y, int M, int D) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Y < 1 || Y > 9999 || M < 1 || M > 12 || D < 1) return false;
  return D <= kDays[M - 1] + (M == 2 && IsLeapYear(Y));
}

}  // namespace

TDateTime TVQXMLReader::XMLToDate(std::u16string_view Text) {
  plat::DateTimeParts p;
  p.year = PartOrZero(Text, 1, 4);
  p.month = PartOrZero(Text, 6, 2);
  p.day = PartOrZero(Text, 9, 2);
  if (!ValidDate(p.year, p.month, p.day)) RaiseXMLInvalidValue(Text, u"xsd:date");
  p.hour = p.minute = p.second = 0;
  return plat::EncodeDateTime(p);
}

TDateTime TVQXMLReader::XMLToDateTime(std::u16string_view Text) {
  plat::DateTimeParts p;
  p.year = PartOrZero(Text, 1, 4);
  p.month = PartOrZero(Text, 6, 2);
  p.day = PartOrZero(Text, 9, 2);
  p.hour = PartOrZero(Text, 12, 2);
  p.minute = PartOrZero(Text, 15, 2);
  p.second = PartOrZero(Text, 18, 2);
  if (!ValidDate(p.year, p.month, p.day) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
      p.second < 0 || p.second > 59)
    RaiseXMLInvalidValue(Text, u"xsd:dateTime");
  const TDateTime local = plat::EncodeDateTime(p);
  int h = 0, m = 0;
  if (Text.size() != 25 || !PartAsInteger(Text, 21, 2, h) || !PartAsInteger(Text, 24, 2, m)) return local;
  // The fields are the wall-clock time of the zone; the instant in UTC is that time less the zone's offset.
  // It is then shown with the local offset in effect at that instant (not today's), so that a date from the
  // other daylight-saving period converts correctly.
  const int zone = (Text[19] == u'-' ? -1 : 1) * (h * 60 + m);
  const int64_t utc = plat::DateTimeToUnix(local) - int64_t{zone} * 60;
  return plat::UnixToLocalDateTime(utc);
}

// ---- Free operations.

namespace {

// Reads a declaration from the start of the data. Every read tests for the end first: a declaration cut short is
// no declaration.
struct TXMLDeclarationReader {
  TVQEditorDataBinary& Data;
  PosVQEdit& Pos;

  bool Next(char16_t& C) {
    if (Pos.Offset >= Data.Size) return false;
    C = Data.ReadNextChar(Pos);
    return true;
  }
  bool Expect(std::u16string_view S) {
    char16_t c = 0;
    for (char16_t e : S)
      if (!Next(c) || c != e) return false;
    return true;
  }
  bool SwitchTo(TVQEditDataFormat Format) {
    Data.SetFormat(Format);
    return Data.Size >= 8 * Data.MinCharWidth;
  }

  // Reads "<?xml", in the Unicode form or EBCDIC its first bytes show when the data is UTF-8 without a
  // signature (the format switched to it).
  bool Opening() {
    char16_t c = Data.ReadNextChar(Pos);
    if (Data.DataFormat == dfUtf8) {
      // Without a signature the bytes of "<?" tell the Unicode forms apart; the bytes read so far are then
      // exactly the first characters of the new format, so reading goes on at the right place. Size is at
      // least 8 bytes here, so the first eight reads need no end test.
      if (c == 0) return BigEndianOpening();
      if (c == u'<') return LittleEndianOpening();
      if (c == 0x4C) return EbcdicOpening();
    }
    return c == u'<' && Expect(u"?xml");
  }
  // After a first zero byte: UTF-16 or UTF-32, big-endian.
  bool BigEndianOpening() {
    const char16_t c = Data.ReadNextChar(Pos);
    if (c == u'<') return SwitchTo(dfUtf16BE) && Expect(u"?xml");
    if (c == 0 && Data.ReadNextChar(Pos) == 0 && Data.ReadNextChar(Pos) == u'<')
      return SwitchTo(dfUtf32BE) && Expect(u"?xml");
    return false;
  }
  // After "<": UTF-8, else UTF-16 or UTF-32 little-endian.
  bool LittleEndianOpening() {
    char16_t c = Data.ReadNextChar(Pos);
    if (c != 0) return c == u'?' && Expect(u"xml");
    c = Data.ReadNextChar(Pos);
    if (c == u'?' && Data.ReadNextChar(Pos) == 0) return SwitchTo(dfUtf16LE) && Expect(u"xml");
    if (c == 0 && Data.ReadNextChar(Pos) == 0 && Data.ReadNextChar(Pos) == u'?' && Data.ReadNextChar(Pos) == 0 &&
        Data.ReadNextChar(Pos) == 0 && Data.ReadNextChar(Pos) == 0)
      return SwitchTo(dfUtf32LE) && Expect(u"xml");
    return false;
  }
  // 4C 6F is "<?" in EBCDIC.
  bool EbcdicOpening() {
    if (Data.ReadNextChar(Pos) != 0x6F) return false;
    Data.SetFormat(dfEbcdic037);
    if (Expect(u"xml")) return true;
    Data.SetFormat(dfUtf8);
    return false;
  }

  // The value of the encoding attribute (after "e"), its format set on the data.
  bool Encoding() {
    char16_t c = 0, quote = 0;
    if (Data.Size - Pos.Offset <= 8 * Data.MinCharWidth) return false;
    if (!Expect(u"ncoding=") || !Next(quote) || (quote != u'"' && quote != u'\'')) return false;
    std::u16string name;
    for (;;) {
      if (!Next(c)) return false;
      if (c == quote) break;
      if (c == u'-' || c == u'_') continue;
      if (name.size() >= static_cast<size_t>(kXMLMaxNameLength)) return false;
      name.push_back(UnicodeLowerMap[c]);
    }
    TVQEditDataFormat format = dfBytes;
    if (CodePageNameToDataFormat(name, format)) {
      Data.SetFormat(format);
    } else if (!UnicodeNameToDataFormat(name, format)) {
      Raise({u"XML file using unsupported code page ", name});
    }
    return true;
  }
  // Any other attribute, its first letter C read: the name and the quoted value are skipped.
  bool OtherAttribute(char16_t c) {
    if (c < u'a' || c > u'z') return false;
    do {
      if (!Next(c)) return false;
    } while (c >= u'a' && c <= u'z');
    char16_t quote = 0;
    if (c != u'=' || !Next(quote) || (quote != u'"' && quote != u'\'')) return false;
    do {
      if (!Next(c)) return false;
    } while (c != quote);
    return true;
  }
};

}  // namespace

bool DetectXMLDeclaration(TVQEditorDataBinary& Data, PosVQEdit& Pos, bool StopAtEncoding) {
  if (Data.Size < 8 * Data.MinCharWidth) return false;
  Pos = PosVQEdit{};
  Data.InitPos(Pos);
  TXMLDeclarationReader reader{Data, Pos};
  if (!reader.Opening()) return false;
  for (;;) {
    char16_t c = 0;
    if (!reader.Next(c)) return false;
    if (IsWhitespace(c)) continue;
    if (c == u'?') return reader.Next(c) && c == u'>';
    if (c == u'e') {
      if (!reader.Encoding()) return false;
      if (StopAtEncoding) return true;
    } else if (!reader.OtherAttribute(c)) {
      return false;
    }
  }
}

TVQEditDataFormat DataFormatFromXMLValue(std::u16string_view Text) {
  for (int f = kDataFormatCount - 1; f >= 0; --f)
    if (!DataFormatNames[f].empty() && DataFormatNames[f] == Text) return static_cast<TVQEditDataFormat>(f);
  RaiseXMLInvalidValue(Text, u"DataFormat");
}
