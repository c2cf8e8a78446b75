// The XML writer: pieces appended to a fixed buffer, the buffer handed to the stream when the next piece
// does not fit.
//
// A piece (a literal, a name, one escape, one encoded code unit, two hexadecimal digits) is never split
// between two stream writes unless it is larger than the whole buffer, so the stream sees the same writes
// whether text arrives in one call or many. Text is encoded inline straight into the buffer while at
// least kMaxPieceSize bytes are free, and through a small staging piece near the end of the buffer.
#include "text/VQXMLwrite.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace {

// The longest piece one or two code units can become: a reference such as "&#x10DCE9;".
constexpr int32_t kMaxPieceSize = 10;

constexpr char kXmlHexDigits[] = "0123456789ABCDEF";

// ASCII code units that neither attribute values nor text content ever escape, and that do not take part
// in the "]]>" test: these are copied as they are on the fast path.
constexpr auto kPlainAscii = [] {
  std::array<bool, 128> plain{};
  for (int c = 0; c < 128; ++c) plain[c] = true;
  for (char c : {'\n', '\r', '"', '&', '<', '>', ']'}) plain[static_cast<unsigned char>(c)] = false;
  // Controls that XML 1.0 cannot hold go through the reference form.
  for (int c = 0; c < 0x20; ++c)
    if (!IsXMLCharUnit(static_cast<char16_t>(c))) plain[c] = false;
  return plain;
}();

// Appends value as exactly `digits` decimal digits (more when it needs more), zero-padded.
void AppendDigits(std::u16string& out, int value, int digits) {
  if (value < 0) {
    out += u'-';
    value = -value;
  }
  char16_t tmp[12];
  int n = 0;
  do {
    tmp[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = n; i < digits; ++i) out += u'0';
  while (n > 0) out += tmp[--n];
}

}  // namespace

bool NeedsXMLReference(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!IsXMLCharUnit(c)) return true;
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c >= 0xDC00 || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
      ++i;
    }
  }
  return false;
}

// Writes the bytes of the code unit at text[i] into out, moves i past what it wrote and returns the byte
// count. Attribute values escape LF, CR, '"', '&', '<'; text content escapes LF, CR, '&', '<', and '>' when
// it follows "]]" (brackets counts the ']' just before and is updated). A surrogate pair becomes the four
// UTF-8 bytes of its character; a code unit XML cannot hold becomes its private reference.
inline int TVQXMLWriter::EncodeAt(std::u16string_view text, size_t& i, Escapes escapes, int& brackets, uint8_t* out) {
  const char16_t c = text[i++];
  if (c < 0x80 && IsXMLCharUnit(c)) {
    const char* escape = nullptr;
    if (escapes != Escapes::kNone) {
      switch (c) {
        case u'\n': escape = "&#10;"; break;
        case u'\r': escape = "&#13;"; break;
        case u'&': escape = "&amp;"; break;
        case u'<': escape = "&lt;"; break;
        case u'"':
          if (escapes == Escapes::kAttribute) escape = "&quot;";
          break;
        case u'>':
          if (escapes == Escapes::kText && brackets >= 2) escape = "&gt;";
          break;
        default: break;
      }
      brackets = c == u']' ? brackets + 1 : 0;
    }
    if (escape) {
      const size_t n = std::strlen(escape);
      std::memcpy(out, escape, n);
      return static_cast<int>(n);
    }
    out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  brackets = 0;
  if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    const uint32_t cp = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (text[i++] - 0xDC00u);
    out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 4;
  }
  if (!IsXMLCharUnit(c) || (c >= 0xD800 && c <= 0xDFFF)) {
    // "&#x10XXXX;": a character of plane 16's private use area whose low 16 bits are the code unit.
    static constexpr char kStart[] = "&#x10";
    std::memcpy(out, kStart, 5);
    for (int k = 0; k < 4; ++k) out[5 + k] = static_cast<uint8_t>(kXmlHexDigits[(c >> (12 - 4 * k)) & 15]);
    out[9] = ';';
    return 10;
  }
  if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
  out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 3;
}

TVQXMLWriter::TVQXMLWriter(TStream& stream, bool indent)
    : stream_(stream), indent_(indent), buffer_(new uint8_t[kXMLWriterBufferSize]) {}

void TVQXMLWriter::Append(const void* data, size_t size) {
  if (size == 0) return;  // an empty name or value may come with a null pointer
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (size > static_cast<size_t>(kXMLWriterBufferSize - bufferLength_)) {
    WriteBufferToStream();
    // Only a piece larger than the whole buffer is still too large; it goes on in buffer-sized parts.
    while (size > static_cast<size_t>(kXMLWriterBufferSize)) {
      std::memcpy(buffer_.get(), p, kXMLWriterBufferSize);
      bufferLength_ = kXMLWriterBufferSize;
      WriteBufferToStream();
      p += kXMLWriterBufferSize;
      size -= kXMLWriterBufferSize;
    }
  }
  std::memcpy(buffer_.get() + bufferLength_, p, size);
  bufferLength_ += static_cast<int32_t>(size);
}

void TVQXMLWriter::WriteBufferToStream() {
  const int32_t n = bufferLength_;
  // Emptied first: when the stream raises, the pending bytes are lost rather than written twice later.
  bufferLength_ = 0;
  if (n > 0) {
    stream_.WriteBuffer(buffer_.get(), n);
    written_ += n;
  }
}

void TVQXMLWriter::Flush() {
  if (bufferLength_ > 0) WriteBufferToStream();
}

void TVQXMLWriter::WriteRaw(std::string_view bytes) { Append(bytes.data(), bytes.size()); }

void TVQXMLWriter::WriteIndent() {
  for (int32_t i = 0; i < depth_; ++i) AppendByte('\t');
}

void TVQXMLWriter::WriteLineBreak() { AppendByte('\n'); }

void TVQXMLWriter::WriteHeader(bool ascii) {
  asciiDeclared_ = ascii;
  WriteRaw(ascii ? std::string_view(R"(<?xml version="1.0" encoding="US-ASCII"?>)")
                 : std::string_view(R"(<?xml version="1.0" encoding="UTF-8"?>)"));
  if (indent_) WriteLineBreak();
  depth_ = 0;
  tagOpen_ = false;
  noChildren_ = false;
}

void TVQXMLWriter::WriteOpeningTag(std::string_view name) {
  if (tagOpen_) {
    AppendByte('>');
    if (indent_) {
      WriteLineBreak();
      ++depth_;
    }
  }
  if (indent_) WriteIndent();
  AppendByte('<');
  WriteRaw(name);
  tagOpen_ = true;
  noChildren_ = true;
}

void TVQXMLWriter::AppendAttributeStart(std::string_view name) {
  AppendByte(' ');
  WriteRaw(name);
  WriteRaw("=\"");
}

void TVQXMLWriter::WriteAttribute(std::string_view name, std::u16string_view value) {
  AppendAttributeStart(name);
  AppendEncoded(value, Escapes::kAttribute);
  AppendByte('"');
}

void TVQXMLWriter::WriteBoolAttribute(std::string_view name, bool value) {
  AppendAttributeStart(name);
  AppendByte(value ? '1' : '0');
  AppendByte('"');
}

void TVQXMLWriter::WriteRawAttribute(std::string_view name, std::string_view value) {
  AppendAttributeStart(name);
  WriteRaw(value);
  AppendByte('"');
}

void TVQXMLWriter::CloseStartTagForContent() {
  if (tagOpen_) {
    AppendByte('>');
    tagOpen_ = false;
  }
}

void TVQXMLWriter::AppendEncoded(std::u16string_view text, Escapes mode) {
  int brackets = 0;
  if (mode == Escapes::kText && textEnd_ == OutputPosition()) brackets = textBrackets_;
  uint8_t* const buf = buffer_.get();
  const bool escaping = mode != Escapes::kNone;
  size_t i = 0;
  while (i < text.size()) {
    const int32_t room = kXMLWriterBufferSize - bufferLength_;
    if (room < kMaxPieceSize) {
      // Near the end of the buffer: stage the piece, so that it goes whole into this write or the next.
      uint8_t piece[kMaxPieceSize];
      Append(piece, static_cast<size_t>(EncodeAt(text, i, mode, brackets, piece)));
      continue;
    }
    // Room for `room / kMaxPieceSize` pieces of any kind: encode them straight into the buffer (a pair
    // taken as one piece may step one unit past `end`).
    const size_t end = std::min(text.size(), i + static_cast<size_t>(room / kMaxPieceSize));
    uint8_t* out = buf + bufferLength_;
    while (i < end) {
      const char16_t c = text[i];
      if (c < 0x80 && (!escaping || kPlainAscii[c])) {
        *out++ = static_cast<uint8_t>(c);
        brackets = 0;
        ++i;
      } else {
        out += EncodeAt(text, i, mode, brackets, out);
      }
    }
    bufferLength_ = static_cast<int32_t>(out - buf);
  }
  if (mode == Escapes::kText) {
    textEnd_ = OutputPosition();
    textBrackets_ = brackets;
  }
}

void TVQXMLWriter::WriteText(std::u16string_view text) {
  CloseStartTagForContent();
  AppendEncoded(text, Escapes::kText);
}

void TVQXMLWriter::WriteHexBytes(std::string_view bytes) {
  CloseStartTagForContent();
  for (char byte : bytes) {
    const uint8_t b = static_cast<uint8_t>(byte);
    const uint8_t piece[2] = {static_cast<uint8_t>(kXmlHexDigits[b >> 4]), static_cast<uint8_t>(kXmlHexDigits[b & 15])};
    Append(piece, 2);
  }
}

void TVQXMLWriter::WriteRawBytes(std::string_view data) {
  CloseStartTagForContent();
  Flush();
  stream_.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  written_ += static_cast<int64_t>(data.size());
}

void TVQXMLWriter::WriteRawBytes(const UTF8array& data) {
  WriteRawBytes(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

void TVQXMLWriter::WriteClosingTag(std::string_view name) {
  if (tagOpen_) {
    CloseEmptyTag();
    return;
  }
  if (noChildren_) {
    noChildren_ = false;
  } else if (indent_) {
    --depth_;
    WriteIndent();
  }
  WriteRaw("</");
  WriteRaw(name);
  AppendByte('>');
  if (indent_) WriteLineBreak();
}

void TVQXMLWriter::CloseEmptyTag() {
  WriteRaw("/>");
  if (indent_) WriteLineBreak();
  tagOpen_ = false;
  noChildren_ = false;
}

void TVQXMLWriter::WriteTextElement(std::string_view name, std::u16string_view text) {
  WriteOpeningTag(name);
  if (text.empty()) {
    CloseEmptyTag();
  } else {
    WriteText(text);
    WriteClosingTag(name);
  }
}

void TVQXMLWriter::WriteHexElement(std::string_view name, std::string_view bytes) {
  WriteOpeningTag(name);
  if (bytes.empty()) {
    CloseEmptyTag();
  } else {
    WriteHexBytes(bytes);
    WriteClosingTag(name);
  }
}

void TVQXMLWriter::WriteCDATAElement(std::string_view name, std::u16string_view text) {
  if (text.find(u"]]>") != std::u16string_view::npos || NeedsXMLReference(text)) {
    // A section cannot hold its own terminator, and splitting it would lose all but the last part in
    // readers that keep only the last section; nor can it hold a reference. Escaped text reads back as the
    // same characters.
    WriteOpeningTag(name);
    WriteText(text);
    WriteClosingTag(name);
    assert(!tagOpen_ && !noChildren_ && "an escaped CDATA element ends like a CDATA one");
    return;
  }
  WriteOpeningTag(name);
  WriteRaw("><![CDATA[");
  AppendEncoded(text, Escapes::kNone);
  WriteRaw("]]></");
  WriteRaw(name);
  AppendByte('>');
  if (indent_) WriteLineBreak();
  tagOpen_ = false;
  noChildren_ = false;
}

void TVQXMLWriter::WriteTextElements(std::string_view name, const std::vector<std::u16string>& list) {
  for (const std::u16string& text : list)
    if (!text.empty()) WriteTextElement(name, text);
}

std::u16string TVQXMLWriter::DateToXML(TDateTime value) {
  const plat::DateTimeParts p = plat::DecodeDateTime(value);
  std::u16string s;
  AppendDigits(s, p.year, 4);
  s += u'-';
  AppendDigits(s, p.month, 2);
  s += u'-';
  AppendDigits(s, p.day, 2);
  return s;
}

std::u16string TVQXMLWriter::DateTimeToXML(TDateTime value) {
  const plat::DateTimeParts p = plat::DecodeDateTime(value);
  std::u16string s = DateToXML(value);
  s += u'T';
  AppendDigits(s, p.hour, 2);
  s += u':';
  AppendDigits(s, p.minute, 2);
  s += u':';
  AppendDigits(s, p.second, 2);
  return s;
}
