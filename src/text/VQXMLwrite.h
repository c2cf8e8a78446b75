// The streaming XML writer through which every stored document of the system is produced.
//
// Callers emit, in document order, a declaration, opening tags, attributes, text and closing tags; the
// writer turns them into UTF-8, decides between an empty-element tag and a full end tag, and when asked
// lays the document out with tabs and line feeds. It keeps no tree: output collects in a fixed 64 KiB
// buffer and goes to the target stream in large writes, so documents of many megabytes (results, undo
// histories) never sit in memory. The bytes of every operation are a stored format and must not change:
// the declaration, TAB indentation and LF line ends, the escapes, "1"/"0", upper-case hexadecimal, and
// the form of characters: the output is well-formed XML 1.0 whatever the UTF-16 text holds. A surrogate pair
// is the four UTF-8 bytes of its character. A code unit that XML cannot hold (a lone surrogate, as file
// names that are not UTF-8 keep their bytes; a control other than TAB, LF and CR; U+FFFE and U+FFFF) is
// written as the reference "&#x10XXXX;", XXXX its value in upper-case hexadecimal: to other XML readers a
// private-use character of plane 16, to ours (TVQXMLReader) the code unit itself. Documents of earlier
// versions, which held such units as their own three-byte sequences and pairs as two of them, read the same.
//
// Every write to the stream is checked: a stream that takes fewer bytes than given raises EWriteError,
// with the pending bytes lost. Nothing reaches the stream before the buffer fills or Flush,
// WriteBufferToStream or WriteRawBytes is called, and destruction does not flush: a caller ends its
// document with Flush and sees any error before it reports the save as done.
//
// Names and call order are not validated; callers keep to their document's structure. A writer belongs to
// the thread that uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/stream.h"

// Ready-made output bytes (hexadecimal or base64 text built by the text buffers), written unchanged.
using UTF8array = std::vector<uint8_t>;

// Size of the writer's pending-output buffer: the largest single write it makes, WriteRawBytes aside.
constexpr int32_t kXMLWriterBufferSize = 65536;

// Whether XML 1.0 can hold the code unit as a character: TAB, LF, CR, U+0020 up to U+FFFD. Surrogates count
// as characters here; whether they are paired is the caller's to see.
constexpr bool IsXMLCharUnit(char16_t c) { return c >= 0x20 ? c <= 0xFFFD : c == 0x09 || c == 0x0A || c == 0x0D; }
// The private reference form of a code unit XML cannot hold: U+100000 plus the unit.
constexpr uint32_t kXMLReferencedUnitBase = 0x100000;
// Whether text holds a code unit that the writer must write as a reference (see above).
bool NeedsXMLReference(std::u16string_view text);

class TVQXMLWriter {
 public:
  // The stream is not owned and must outlive the writer. With indent, every opening tag of a child starts
  // a new line indented by its depth in tabs, and every finished element ends its line.
  TVQXMLWriter(TStream& stream, bool indent);
  TVQXMLWriter(const TVQXMLWriter&) = delete;
  TVQXMLWriter& operator=(const TVQXMLWriter&) = delete;

  // The declaration with encoding "UTF-8", or "US-ASCII" when ascii is true (text is UTF-8 either way),
  // then a line break when indenting. Resets the depth and the element state.
  void WriteHeader(bool ascii = false);

  // Closes an open parent start tag first (with indenting: ">", a line break and one more level), then
  // the indentation and "<name". Attributes may follow until content or a closing tag is written.
  void WriteOpeningTag(std::string_view name);
  // ` name="value"` with LF, CR, '"', '&' and '<' escaped; TAB, '>' and the apostrophe stay as they are.
  void WriteAttribute(std::string_view name, std::u16string_view value);
  // ` name="1"` or ` name="0"`.
  void WriteBoolAttribute(std::string_view name, bool value);
  // ` name="value"` with the bytes of value unchanged (numbers, data-format short names in UTF-8).
  void WriteRawAttribute(std::string_view name, std::string_view value);

  // Closes an open start tag with ">" (even for empty text), then the text with LF, CR, '&' and '<'
  // escaped, and '>' escaped where it follows "]]", so that "]]>" never stands in text content.
  void WriteText(std::u16string_view text);
  // Closes an open start tag, then two upper-case hexadecimal digits per byte.
  void WriteHexBytes(std::string_view bytes);
  // Closes an open start tag, writes the pending buffer, then all of data to the stream in one write.
  void WriteRawBytes(const UTF8array& data);
  void WriteRawBytes(std::string_view data);

  // Three cases: after the start tag "/>" (name ignored); after text only "</name>" on the same line;
  // after child elements the end tag on its own line at the element's depth. A line break follows when
  // indenting.
  void WriteClosingTag(std::string_view name);
  // "/>" and, when indenting, a line break.
  void CloseEmptyTag();

  // One element holding text on one line; empty text gives an empty-element tag.
  void WriteTextElement(std::string_view name, std::u16string_view text);
  // One element holding hexadecimal digits; an empty byte string gives an empty-element tag.
  void WriteHexElement(std::string_view name, std::string_view bytes);
  // One element holding text as a CDATA section (empty text gives an empty section). Text that contains
  // "]]>" cannot stand in a section: that element is written as escaped text content instead, which every
  // reader of these files reads the same way.
  void WriteCDATAElement(std::string_view name, std::u16string_view text);
  // One text element per non-empty string, in list order; empty strings leave no element.
  void WriteTextElements(std::string_view name, const std::vector<std::u16string>& list);

  // Writes the pending bytes, if any, to the stream.
  void Flush();
  // Writes the pending bytes to the stream (nothing for an empty buffer) and empties the buffer, also
  // when the stream raises.
  void WriteBufferToStream();

  // Appends bytes unchanged (literal markup and names).
  void WriteRaw(std::string_view bytes);
  // Appends Depth tabs (none at depth 0 or less).
  void WriteIndent();
  // Appends one LF.
  void WriteLineBreak();

  // "YYYY-MM-DDThh:mm:ss" of a local time, whatever the user's locale; no fraction, no time zone.
  static std::u16string DateTimeToXML(TDateTime value);
  // "YYYY-MM-DD".
  static std::u16string DateToXML(TDateTime value);

  bool Indent() const { return indent_; }
  bool AsciiDeclared() const { return asciiDeclared_; }
  int32_t Depth() const { return depth_; }
  int32_t BufferLength() const { return bufferLength_; }

 private:
  // Appends one piece; when it does not fit into the rest of the buffer, the pending bytes go to the
  // stream first. A piece larger than the whole buffer is passed on in buffer-sized parts.
  void Append(const void* data, size_t size);
  void AppendByte(uint8_t b) { Append(&b, 1); }
  // Closes an open start tag with ">" before content.
  void CloseStartTagForContent();
  // How a code unit is escaped: in an attribute value, in text content, or not at all (CDATA).
  enum class Escapes : uint8_t { kAttribute, kText, kNone };
  static int EncodeAt(std::u16string_view text, size_t& i, Escapes escapes, int& brackets, uint8_t* out);
  // Appends text as UTF-8 with the given escapes.
  void AppendEncoded(std::u16string_view text, Escapes escapes);
  void AppendAttributeStart(std::string_view name);
  // Bytes handed to the stream so far plus the pending ones: the document offset of the next byte.
  int64_t OutputPosition() const { return written_ + bufferLength_; }

  TStream& stream_;
  const bool indent_;
  bool asciiDeclared_ = false;
  int32_t bufferLength_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t depth_ = 0;
  bool tagOpen_ = false;
  bool noChildren_ = false;
  int64_t written_ = 0;
  // Where the last text content ended, and how many ']' it ended with: text written right after text
  // continues it, so "]]" at the end of one call and ">" at the start of the next are still seen.
  int64_t textEnd_ = -1;
  int textBrackets_ = 0;
};
