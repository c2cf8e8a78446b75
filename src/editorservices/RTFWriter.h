// The Rich Text writer: the form in which coloured text leaves the editor for word processors.
//
// A document is 8-bit text in one code page. It opens with "{\rtf1" and the code page declaration; the font and
// colour tables are gathered while the body is written and inserted behind the declaration when the document is
// finished, so the body can name fonts and colours as it meets them. Every character outside ASCII is written
// as an escape ("\'hh" for a byte of the document's own code page, "\uN" for a UTF-16 code unit), which keeps the
// output pure 7-bit text.
//
// Text is copied in stretches: the writer reads its source in large chunks and appends every run of characters
// that need no escape in one piece, so that the RTF of a large coloured copy costs little more than the copy.
//
// TVQSyntaxRTFWriter writes a whole text buffer coloured by the runs of the colouring model (a palette and runs
// that name palette entries by index). Writers are made per request and used by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editorfeatures/SyntaxColors.h"
#include "editorfeatures/SyntaxData.h"
#include "editorservices/FontData.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditData.h"

namespace edsvc {

// One entry of the font table. Format dfBytes: the font uses the document's own code page.
struct TRTFFont {
  std::u16string Name;
  TVQEditDataFormat Format = dfBytes;
};

// The font and colour tables and the document-wide settings written in front of them.
struct TRTFHeader {
  int32_t DefaultFont = 0;
  int32_t DefLang = 0;
  std::vector<TRTFFont> Fonts;
  std::vector<TColor> Colors;  // entry 0 is clDefault, the empty entry that stands for "automatic"
  std::string Generator;       // written as "{\*\generator ...}" when not empty
};

// The character formatting the document currently has. -2 means "not written yet", so the first request for any
// of them always writes its control word.
struct TRTFGroup {
  int32_t UnicodeSkip = -2;
  TFontStyles Styles = 0;  // fsBold, fsItalic, fsUnderline, fsStrikeOut
  int32_t Color = -2;
  int32_t Highlight = -2;
  int32_t Font = -2;
  int32_t FontSize = -2;
};

class TVQRTFWriter {
 public:
  // An empty document in Format: "{\rtf1" and the code page declaration are written.
  explicit TVQRTFWriter(TVQEditDataFormat Format);
  virtual ~TVQRTFWriter() = default;
  TVQRTFWriter(const TVQRTFWriter&) = delete;
  TVQRTFWriter& operator=(const TVQRTFWriter&) = delete;

  // Appends Source from Pos up to ToPos, escaped; Pos ends at ToPos (a character that straddles ToPos is
  // written whole). A Source in the document's format or in raw bytes is read byte by byte (bytes of 128 and
  // above become "\'hh", and in a double-byte code page so does the byte after a lead byte); any other Source is
  // read as UTF-16 code units (those of 128 and above become "\uN").
  void WriteText(const TVQEditorData& Source, PosVQEdit& Pos, int64_t ToPos);

  // Formatting changes; each writes its control word only when the value differs from the current one.
  void SetFont(std::u16string_view Name);  // "\f" + index; names compare case-insensitively (ASCII)
  void SetFontSize(int32_t HalfPoints);    // "\fs" + HalfPoints
  void SetColor(TColor Color);             // "\cf" + index in the colour table
  void SetHighlight(TColor Color);         // "\highlight" + index
  // Style: 0 bold, 1 italic, 2 underline, 3 strike-out.
  void SetStyleBit(int Style, bool On);
  // SetStyleBit for bits 0 to 3 in that order.
  void SetStyle(TFontStyles Styles);

  // Closes the document and inserts the tables; runs once. Writing afterwards is not allowed.
  void Finish();
  // The finished document's bytes (finishing it when needed).
  const ByteString& GetRTF();
  // The same bytes followed by one zero byte: the clipboard block of the "Rich Text Format".
  ByteString GetRTFHandle();

  TVQEditDataFormat DataFormat() const { return format_; }
  const TRTFHeader& Header() const { return header_; }
  const TRTFGroup& Group() const { return group_; }
  bool Finished() const { return finished_; }

 protected:
  // Appends a control word; CanRunOn: it ends in letters or digits, so a following letter, digit, space or '-'
  // needs one delimiting space.
  void WriteControl(std::string_view Word, bool CanRunOn = true);
  void WriteControlNumber(std::string_view Word, int64_t Value);
  // Makes room for a document of about Bytes bytes, so that a large one is not copied as it grows.
  void ReserveOutput(size_t Bytes) { output_.reserve(Bytes); }

 private:
  int32_t ColorIndex(TColor Color);
  // Appends chunk bytes (byte mode) or code units (text mode) from Begin to End through the character rules.
  template <class TUnit>
  void WriteUnits(const TUnit* Begin, const TUnit* End, bool TextMode);
  void WriteFontName(std::u16string_view Name, ByteString& Out) const;

  TVQEditDataFormat format_;
  size_t headerPos_ = 0;  // where the tables go: right behind the code page declaration
  ByteString output_;     // the document; the body grows at its end
  TRTFHeader header_;
  TRTFGroup group_;
  bool needDelimiter_ = false;
  bool afterCR_ = false;
  bool finished_ = false;
  // The body begins with the space that delimited the code page declaration; once the tables stand between the
  // two, that space would be text, so Finish drops it.
  bool bodyStartsWithDelimiter_ = false;
  // Byte mode in a double-byte code page: the lead bytes, and whether the next byte completes a character.
  const std::array<uint8_t, 256>* leadBytes_ = nullptr;
  bool trailPending_ = false;
  // Reading buffers, kept across WriteText calls: a coloured text makes one call per run.
  ByteString byteChunk_;
  std::u16string unitChunk_;
};

// A text buffer written whole, coloured by runs over a palette.
class TVQSyntaxRTFWriter : public TVQRTFWriter {
 public:
  // Writes the whole of Data: the font and size of FontData and the colour of Runs[0] from offset 0 on, then
  // each further run's colour from its start. A palette index outside Colors counts as the default colours;
  // without runs the text is written in the default colours.
  TVQSyntaxRTFWriter(const TVQEditorData& Data, const std::vector<TSyntaxColor>& Colors, const TSyntaxArray& Runs,
                     const TVQFontData& FontData);

  // SetColor(FGColor), SetHighlight(BGColor), SetStyle(Style), in that order.
  void ApplyColor(const TSyntaxColor& Color);

  // The document format for text in Format: Format itself when it writes ASCII as single bytes and is not a
  // Unicode format, otherwise the format of the system's ANSI code page.
  static TVQEditDataFormat DocumentFormatFor(TVQEditDataFormat Format);
};

}  // namespace edsvc
