// The pull reader through which every stored XML document of the system is read back (file selections,
// actions, results, libraries, sequences, undo histories, the clipboard tool's files).
//
// It builds no tree. The caller asks for the next tag, for the attributes of the tag just read, for the text
// of an element, or to skip an element; each element reader of the data model consumes its own attributes
// and children and hands what it does not know to the skip operations. Characters come through a read-only
// byte buffer (the stream reader over the file), so a document may be stored in any data format that a
// signature or its XML declaration names; names, values and text are collected in one scratch buffer that
// lives as long as the reader, and the ends of comments, CDATA sections and processing instructions are found
// with one search each, over raw bytes in the ASCII-compatible formats.
//
// The reader lives in the text-buffer library although its names belong with the XML writer of the text
// library: it reads through a text buffer, and a library links only the layers below it.
//
// Hostile input is bounded: names and attribute values have length budgets, skipping nests through an
// explicit stack with a depth budget, character references are checked against U+10FFFF (a reference of
// plane 16 whose low 16 bits are a unit XML cannot hold is the writer's form of that unit: see VQXMLwrite.h),
// and no entity is ever expanded (a document type declaration, internal subset included, is skipped). Every failure
// raises EVQXMLReader with the message the user sees; byte positions in messages count from the first byte after any
// signature. A reader belongs to the thread that uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataStreamReader.h"

// The exception of every XML error; the byte position of an error is part of its message.
class EVQXMLReader : public Exception {
 public:
  using Exception::Exception;
};

// Budgets. Each reader copies them into its public limits, which tests and the fuzzer may lower.
constexpr int32_t kXMLReaderBufferCapacity = 65536;  // characters reserved for the scratch buffer at creation
constexpr int32_t kXMLMaxNameLength = 65536;         // characters of a tag or attribute name, prefix included
constexpr int64_t kXMLMaxValueLength = 16777216;     // characters of one attribute value (32 MiB of UTF-16)
constexpr int32_t kXMLMaxSkipDepth = 10000;          // element nesting below an element that is being skipped
constexpr int kXMLMaxReferenceDigits = 10;           // digits of a numeric character reference

class TVQXMLReader {
 public:
  // Reads the document from the stream's current position to its end through a stream reader. The stream
  // stays the caller's and must outlive the reader. A signature (byte-order mark or escape signature)
  // selects the data format and is not part of the data; without one the data is read as UTF-8 until the
  // declaration says otherwise.
  TVQXMLReader(TStream& Stream, bool Base64Data);
  // Reads the document held by Source, in Source's data format, from its offset 0.
  TVQXMLReader(std::unique_ptr<TVQEditorDataBinary> Source, bool Base64Data);
  ~TVQXMLReader();
  TVQXMLReader(const TVQXMLReader&) = delete;
  TVQXMLReader& operator=(const TVQXMLReader&) = delete;

  // ---- State the callers read directly.
  std::unique_ptr<TVQEditorDataBinary> Source;  // the data, owned
  PosVQEdit Position;                           // the next character to read
  std::u16string Prefix;    // namespace prefix of the last tag or attribute name; empty when it had none
  std::u16string Name;      // the last tag or attribute name, without its prefix
  std::u16string Value;     // the last attribute value, references decoded
  bool InTag = false;       // a start tag has been read whose attributes are not yet consumed
  bool HasContent = false;  // the start tag just finished ended with ">" (not "/>")
  bool Base64Data = false;  // data elements hold base64 rather than hexadecimal text
  // Limits, from the budgets above.
  int32_t MaxNameLength = kXMLMaxNameLength;
  int64_t MaxValueLength = kXMLMaxValueLength;
  int32_t MaxSkipDepth = kXMLMaxSkipDepth;

  // ---- Header.
  // Reads the XML declaration (DetectXMLDeclaration); raises "<?xml header missing or invalid" without one.
  void ReadHeader();
  // The same test, returning its result; an unknown encoding name still raises the code-page error.
  bool HasHeader();

  // ---- Pull operations.
  // Reads through the next tag, skipping whitespace, comments, processing instructions and a document type
  // declaration before it; true for a start tag, false for an end tag. Sets Name, Prefix, InTag and
  // HasContent. Pending attributes or non-blank text before the tag raise the unexpected-character error; a
  // "<" at the very end of the data raises the end-of-file error.
  bool ReadTag();
  // The next attribute of the current start tag into Name, Prefix and Value; false at the end of the tag
  // ("/>" clears Name and Prefix, ">" keeps them) and at once when InTag is false. No whitespace is allowed
  // around "="; the value is taken unnormalized (a literal TAB stays a TAB).
  bool ReadAttribute();
  // The text up to the next tag, references decoded, comments and processing instructions skipped; Position
  // is left at the "<" of that tag. A CDATA section replaces everything collected before it and ends the
  // text, with Position after its "]]>".
  void ReadText(std::u16string& Text);
  // As ReadText without collecting: references are checked for their syntax only, CDATA sections skipped.
  void SkipText();
  // Skips the rest of the element whose start tag was just read, through its end tag, which must carry
  // ElementName (the current Name when empty). Nesting deeper than MaxSkipDepth raises EVQXMLReader.
  void SkipElement(std::u16string_view ElementName = {});
  // After a "<" was read: skips a comment or a processing instruction and returns true; otherwise moves
  // back to just after the "<" and returns false.
  bool SkipCommentOrPI();

  // ---- Content of the element whose start tag was just read. ElementName empty means the current Name.
  // The element's text; empty for an element without content. Attributes, a child element or an end tag of
  // another name raise EVQXMLReader.
  void ReadTextElement(std::u16string_view ElementName, std::u16string& Text);
  // The same, with the content decoded as hexadecimal bytes.
  void ReadHexElement(std::u16string_view ElementName, std::string& Bytes);
  // The element's text, ignoring its attributes and child elements: the first text run that is not blank
  // (untrimmed), or the last run when all are blank; empty for an element without content.
  void ReadTextElementLoose(std::u16string& Text);
  // Hexadecimal content up to the next tag (whitespace, comments and processing instructions skipped),
  // decoded to bytes; Position is left at the "<". A dangling half-byte or a non-hexadecimal character
  // raises EVQXMLReader.
  void ReadHexBytes(std::string& Bytes);
  // A data element: its one attribute "format" names the data format (by short name), its content is the
  // hexadecimal (or, with Base64Data, base64) form of the bytes, decoded straight into a new memory buffer
  // that the caller owns; an element without content gives an empty buffer of that format. Another or a
  // further attribute, a missing "format" or a child element raise EVQXMLReader; the end tag's name is not
  // compared.
  TVQEditorDataBigBufferPtr ReadDataElement();

  // ---- Typed views of the current attribute value.
  // Trims Value (and stores the trimmed text back); "1"/"true" give true, "0"/"false" false, case-sensitively;
  // anything else raises the boolean error.
  bool ValueAsBoolean();
  // Value trimmed, with every run of whitespace inside replaced by one space.
  void ValueAsToken(std::u16string& Text) const;
  // An xsd:date text (characters 1-4, 6-7 and 9-10 as year, month and day; the separators are not
  // examined); an impossible date raises the invalid-value error with "xsd:date".
  static TDateTime XMLToDate(std::u16string_view Text);
  // An xsd:dateTime text, local time. A text of exactly 25 characters ending in a zone "+hh:mm" or "-hh:mm"
  // is converted to local time with the offset in effect at that instant; without a zone, or with "Z", the
  // text is taken as local time. An impossible date or time raises the invalid-value error.
  static TDateTime XMLToDateTime(std::u16string_view Text);

 private:
  [[noreturn]] void RaiseEndOfFile() const;
  [[noreturn]] void RaiseUnexpected(char16_t C) const;
  [[noreturn]] void RaiseAtError(const char* Before, const char* After = " in the file") const;
  // Byte position of the character just read.
  int64_t ErrorPosition() const { return Position.Offset - Source->MinCharWidth; }

  bool AtEnd() const { return Position.Offset >= Source->Size; }
  // The next character; the end of the data raises the end-of-file error. ASCII bytes of UTF-8 data (the
  // form every stored document is written in) come straight from the stream reader's window, which decodes
  // them the same way; everything else goes through ReadNextChar.
  char16_t Next() {
    const int64_t o = Position.Offset;
    if (o >= Source->Size) [[unlikely]]
      RaiseEndOfFile();
    if (StreamSource && Source->DataFormat == dfUtf8) {
      int64_t i = o - StreamSource->WindowStart();
      if (!WindowBytes || static_cast<uint64_t>(i) >= static_cast<uint64_t>(StreamSource->WindowLength())) {
        WindowBytes = StreamSource->WindowFor(o, true);
        i = o - StreamSource->WindowStart();
      }
      const uint8_t b = WindowBytes[i];
      if (b < 0x80) {
        Position.Offset = o + 1;
        return b;
      }
    }
    return Source->ReadNextChar(Position);
  }
  void MoveTo(int64_t Offset);
  char16_t SkipWhitespace();
  // Collects a name whose first character C has been read (it must be a name-start character, else the
  // error of Attribute or element names); returns the character after the name.
  char16_t ReadName(char16_t C, bool Attribute);
  // After "&": decodes one reference into the scratch buffer / checks one reference's syntax.
  void ReadEntity();
  void SkipEntity();
  // After "<!-": the rest of a comment. After "<?": the rest of a processing instruction. After "<!D": the
  // rest of a document type declaration. After "<![": the rest of a CDATA section, collected or not.
  void SkipComment();
  void SkipProcessingInstruction();
  void SkipDoctype();
  void ReadCDATA();
  void SkipCDATA();
  void ExpectCDATAKeyword();
  // After a "<" met in text at Start: skips a comment or processing instruction (kSkipped), reads or skips
  // a CDATA section (kCDATA), or moves back to the "<" of a tag (kTag).
  enum class TTextMarkup { kSkipped, kCDATA, kTag };
  TTextMarkup MarkupInText(int64_t Start, bool ReadSection);
  // Searches Pattern from Position; on a match Position moves past it and the result is the match's start,
  // otherwise -1.
  int64_t FindEnd(std::string_view Pattern, std::u16string_view Text);
  // Skips the child whose start tag was just read (through its end tag when it has content), then marks
  // the parent's content as going on.
  void SkipChild();
  template <class TReadContent>
  void ReadContentElement(std::u16string_view ElementName, TReadContent&& ReadContent);

  std::u16string Buffer;  // scratch for names, values and text; reserved once, never shrunk
  // Source as a stream reader (null for other buffers), and its window's bytes once known: the window is
  // allocated with the reader and never moves, only its start and length change.
  const TVQEditorDataStreamReader* StreamSource = nullptr;
  const uint8_t* WindowBytes = nullptr;
};

// True when Data begins with a valid XML declaration. Reads from offset 0 (Pos is left after what it read)
// and sets Data's format as it goes: from the byte pattern of "<?" while Data is UTF-8 (UTF-16 and UTF-32
// of either byte order without a byte-order mark, EBCDIC 4C 6F), and from the encoding pseudo-attribute when
// that names a code page. A Unicode encoding name keeps the format found so far; any other name raises the
// code-page error. With StopAtEncoding the result is true right after the encoding pseudo-attribute.
bool DetectXMLDeclaration(TVQEditorDataBinary& Data, PosVQEdit& Pos, bool StopAtEncoding);

// The data format whose short name is exactly Text (searched from 230 down); raises the invalid-value error
// with Text and "DataFormat" when none has it (the empty name included).
TVQEditDataFormat DataFormatFromXMLValue(std::u16string_view Text);

// The current attribute value as an xsd:long (blanks around it and a sign allowed); the invalid-value error
// naming "xsd:long" otherwise.
int64_t XMLValueAsInt64(const TVQXMLReader& Reader);

// The errors that element readers of the stored documents raise while they validate their vocabulary.
[[noreturn]] void RaiseXMLInvalidValue(std::u16string_view Text, std::u16string_view Type);
[[noreturn]] void RaiseXMLInvalidAttribute(std::u16string_view Attribute, std::u16string_view ElementType);
[[noreturn]] void RaiseXMLMissingAttribute(std::u16string_view Attribute, std::u16string_view ElementType);
[[noreturn]] void RaiseXMLInvalidChild(std::u16string_view Child, std::u16string_view ElementType);
[[noreturn]] void RaiseXMLMissingChild(std::u16string_view Child, std::u16string_view ElementType);
[[noreturn]] void RaiseXMLDuplicateChild(std::u16string_view Child, std::u16string_view ElementType);
[[noreturn]] void RaiseXMLMustBeEmpty(std::u16string_view ElementType);
[[noreturn]] void RaiseXMLTagMismatch(std::u16string_view Opening, std::u16string_view Closing);
