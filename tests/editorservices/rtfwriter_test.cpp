// The Rich Text writer: whole documents against golden files (a coloured UTF-16 text and a Windows-1252 text), the
// character rules and line breaks, the delimiting space after control words, Unicode escapes, the code page
// declaration and font tables.
#include "editorservices/RTFWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TestPaths.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

using namespace edsvc;

class RTFWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { InitDefaultDataFormats(1252); }
  void TearDown() override { InitDefaultDataFormats(1252); }
};

// The golden file's bytes. With TARVEX_UPDATE_GOLDEN set, the file is first rewritten from Actual (then review the
// difference before committing it).
std::string Golden(const std::string& Name, const std::string& Actual) {
  const std::string path = std::string(TARVEX_TEST_DATA) + "/" + Name;
  if (std::getenv("TARVEX_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << Actual;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TVQEditorDataBufferedPtr Utf16(std::u16string_view Text) {
  return TVQEditorDataBuffered::CreateFromText(Text, dfUtf16LE);
}

// The body of a document written by a plain writer in Windows 1252 without fonts: what follows the tables.
std::string Body(TVQRTFWriter& W) {
  const std::string& rtf = W.GetRTF();
  const std::string tables = "{\\colortbl;}";
  const size_t at = rtf.find(tables);
  return at == std::string::npos ? rtf : rtf.substr(at + tables.size());
}

// Writes all of Data after the control words that Prepare writes, and returns the body.
template <class TPrepare>
std::string WriteDataAfter(const TVQEditorData& Data, TPrepare&& Prepare) {
  TVQRTFWriter w(dfWin1252);
  Prepare(w);
  PosVQEdit pos;
  Data.InitPos(pos);
  w.WriteText(Data, pos, Data.Size);
  EXPECT_EQ(pos.Offset, Data.Size);
  return Body(w);
}

// The same for a UTF-16 text.
template <class TPrepare>
std::string WriteAfter(std::u16string_view Text, TPrepare&& Prepare) {
  return WriteDataAfter(*Utf16(Text), Prepare);
}

std::string WriteEncoded(std::string_view Bytes, TVQEditDataFormat Format) {
  return WriteDataAfter(*TVQEditorDataBuffered::CreateFromEncoded(Bytes, Format), [](TVQRTFWriter&) {});
}

std::string WriteBody(std::u16string_view Text) {
  return WriteAfter(Text, [](TVQRTFWriter&) {});
}

// The coloured document: three palette entries, runs that put a digit and a '.' right after control words, a CR
// that ends one run and an LF that starts the next, escapes, tabs, Unicode.
TEST_F(RTFWriterTest, ColouredUtf16TextMatchesGoldenFile) {
  const std::u16string text =
      u"Caf\u00e9 1.5\r\nnext-line\t{x}\\y \u00e9\ufffd\r"  // the run with colour 2 begins at the LF below
      u"\nA\rB\nC\x01 end";
  const std::vector<TSyntaxColor> palette = {TSyntaxColor(clDefault, clDefault, 0),
                                             TSyntaxColor(0x0000FF, clDefault, fsBold),
                                             TSyntaxColor(0xFF0000, 0x00FFFF, fsItalic | fsUnderline)};
  const auto at = [&](std::u16string_view piece) { return static_cast<int64_t>(2 * text.find(piece)); };
  const TSyntaxArray runs = {{0, 0},           {at(u"1.5"), 1}, {at(u".5"), 0},
                             {at(u"next"), 1}, {at(u"\nA"), 2}, {at(u"C\x01"), 0}};
  auto data = Utf16(text);
  TVQSyntaxRTFWriter w(*data, palette, runs, TVQFontData{10, kFontPitchFixed, 0, 0, u"Courier New"});
  EXPECT_EQ(w.DataFormat(), dfWin1252);
  EXPECT_EQ(w.GetRTF(), Golden("rtf_coloured_utf16.rtf", w.GetRTF()));
  // The clipboard block is the same bytes and one zero.
  const ByteString handle = w.GetRTFHandle();
  EXPECT_EQ(handle.size(), w.GetRTF().size() + 1);
  EXPECT_EQ(handle.back(), '\0');
  EXPECT_EQ(handle.substr(0, handle.size() - 1), w.GetRTF());
}

// A Windows-1252 source is copied byte for byte (its bytes above 127 as "\'hh"), and a font named again in other
// letter case takes the index it already has.
TEST_F(RTFWriterTest, Windows1252TextMatchesGoldenFile) {
  auto data = TVQEditorDataBuffered::CreateFromEncoded("Caf\xe9 -x\r\n\x80\xff 10% {}\\\r\n", dfWin1252);
  TVQRTFWriter w(dfWin1252);
  PosVQEdit pos;
  data->InitPos(pos);
  w.SetFont(u"Courier New");
  w.SetFontSize(20);
  w.WriteText(*data, pos, 9);
  w.SetFont(u"Arial");
  w.SetColor(0x336699);
  w.WriteText(*data, pos, 14);
  w.SetFont(u"COURIER new");
  w.SetHighlight(0x336699);
  w.WriteText(*data, pos, data->Size);
  EXPECT_EQ(w.Header().Fonts.size(), 2u);
  EXPECT_EQ(w.GetRTF(), Golden("rtf_win1252.rtf", w.GetRTF()));
}

TEST_F(RTFWriterTest, LineBreaks) {
  const struct {
    std::u16string_view text;
    std::string body;
  } cases[] = {
      {u"a\r\nb", "a\\line\r\nb}"},
      {u"a\nb", "a\\line\r\nb}"},
      {u"a\rb", "a\\line\r\nb}"},
      {u"a\n\rb", "a\\line\r\n\\line\r\nb}"},
      {u"a\r\rb", "a\\line\r\n\\line\r\nb}"},
      // Only an LF that directly follows a CR belongs to it.
      {u"\r\t\n", "\\line\r\n\\tab\\line\r\n}"},
      {u"\f", "\\page\r\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteBody(c.text), c.body) << std::string(c.text.begin(), c.text.end());
}

// A CR at the end of one WriteText and an LF at the start of the next are two line breaks.
TEST_F(RTFWriterTest, CrEndingOneCallAndLfStartingTheNextAreTwoBreaks) {
  auto data = Utf16(u"a\r\nb");
  TVQRTFWriter w(dfWin1252);
  PosVQEdit pos;
  data->InitPos(pos);
  w.WriteText(*data, pos, 4);
  w.WriteText(*data, pos, data->Size);
  EXPECT_EQ(Body(w), "a\\line\r\n\\line\r\nb}");
}

TEST_F(RTFWriterTest, DelimitingSpaceAfterControlWords) {
  const auto bold = [](TVQRTFWriter& w) { w.SetStyleBit(0, true); };
  const struct {
    std::u16string_view text;
    std::string body;
  } cases[] = {
      {u"7", "\\b 7}"}, {u"a", "\\b a}"}, {u"Z", "\\b Z}"},  {u" ", "\\b  }"},        {u"-", "\\b -}"},
      {u".", "\\b.}"},  {u"(", "\\b(}"},  {u"{", "\\b\\{}"}, {u"\t1", "\\b\\tab 1}"},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteAfter(c.text, bold), c.body) << std::string(c.text.begin(), c.text.end());
  // Only the first character after a control word is delimited.
  EXPECT_EQ(WriteAfter(u"ab cd", bold), "\\b ab cd}");
}

TEST_F(RTFWriterTest, CharacterEscapes) {
  EXPECT_EQ(WriteBody(u"\\{}"), "\\\\\\{\\}}");
  EXPECT_EQ(WriteBody(u"\x01\x1f\x7f"), "\\'01\\'1f\x7f}");
  // "\uc0" once, then signed 16-bit values; a letter after "\uN" is delimited.
  EXPECT_EQ(WriteBody(u"\u00e9\u00e9x\ufffd"), "\\uc0\\u233\\u233 x\\u-3}");
  // A character beyond U+FFFF is its surrogate pair, from UTF-16 and from UTF-8 alike.
  EXPECT_EQ(WriteBody(u"\U0001F600"), "\\uc0\\u-10179\\u-8704}");
  EXPECT_EQ(WriteEncoded("\xF0\x9F\x98\x80!", dfUtf8), "\\uc0\\u-10179\\u-8704!}");
}

// Sources in the document's format and raw bytes are read byte by byte.
TEST_F(RTFWriterTest, ByteModeEscapesHighBytesInLowerCase) {
  EXPECT_EQ(WriteEncoded("\xe9\xAB\x7f", dfWin1252), "\\'e9\\'ab\x7f}");
  EXPECT_EQ(WriteEncoded("\xe9\xAB\r\n", dfBytes), "\\'e9\\'ab\\line\r\n}");
}

// In a double-byte code page a character's second byte is escaped too, even when it is '\\', '{' or a letter;
// single-byte characters above 127 (half-width katakana) stand alone.
TEST_F(RTFWriterTest, DoubleByteCharactersStayWhole) {
  auto data = TVQEditorDataBuffered::CreateFromEncoded(
      "\x95\x5C\x83\x41\xB1"
      "a\x81{",
      dfWin932);
  TVQRTFWriter w(dfWin932);
  PosVQEdit pos;
  data->InitPos(pos);
  w.WriteText(*data, pos, data->Size);
  EXPECT_EQ(w.GetRTF(), "{\\rtf1\\ansi\\ansicpg932\\deflang0{\\colortbl;}\\'95\\'5c\\'83\\'41\\'b1a\\'81\\'7b}");
}

TEST_F(RTFWriterTest, CodePageDeclaration) {
  const struct {
    TVQEditDataFormat format;
    std::string start;
  } cases[] = {
      {dfDos437, "{\\rtf1\\pc\\deflang0"},
      {dfDos850, "{\\rtf1\\pca\\deflang0"},
      {dfWin1251, "{\\rtf1\\ansi\\ansicpg1251\\deflang0"},
      {170, "{\\rtf1\\mac\\ansicpg" + std::to_string(DataFormatCodePages[170]) + "\\deflang0"},
      {dfBytes, "{\\rtf1\\ansi\\ansicpg0\\deflang0"},
  };
  for (const auto& c : cases) {
    TVQRTFWriter w(c.format);
    EXPECT_EQ(w.GetRTF(), c.start + "{\\colortbl;}}") << int(c.format);
  }
}

// Unicode sources are declared in the code page of the system's ANSI format; 8-bit sources keep their own.
TEST_F(RTFWriterTest, SyntaxDocumentFormat) {
  InitDefaultDataFormats(1251);
  EXPECT_EQ(TVQSyntaxRTFWriter::DocumentFormatFor(dfUtf8), dfWin1251);
  EXPECT_EQ(TVQSyntaxRTFWriter::DocumentFormatFor(dfUtf16LE), dfWin1251);
  EXPECT_EQ(TVQSyntaxRTFWriter::DocumentFormatFor(dfBytes), dfWin1251);
  EXPECT_EQ(TVQSyntaxRTFWriter::DocumentFormatFor(dfWin1252), dfWin1252);
  EXPECT_EQ(TVQSyntaxRTFWriter::DocumentFormatFor(dfDos850), dfDos850);
  auto data = TVQEditorDataBuffered::CreateFromText(u"\u0416", dfUtf8);
  TVQSyntaxRTFWriter w(*data, {TSyntaxColor()}, {{0, 0}}, TVQFontData{9, 0, 0, 1, u"Mono"});
  EXPECT_EQ(w.GetRTF(),
            "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang0{\\fonttbl{\\f0\\fnil Mono;}}{\\colortbl;}"
            "\\f0\\fs18\\cf0\\highlight0\\uc0\\u1046}");
}

TEST_F(RTFWriterTest, FormattingIsWrittenOnlyWhenItChanges) {
  TVQRTFWriter w(dfWin1252);
  w.SetFont(u"Arial");
  w.SetFont(u"arial");
  w.SetFontSize(20);
  w.SetFontSize(20);
  w.SetColor(0x010203);
  w.SetColor(0x010203);
  w.SetHighlight(clDefault);
  w.SetStyle(fsBold | fsStrikeOut);
  w.SetStyle(fsBold | fsStrikeOut);
  w.SetStyle(fsItalic);
  w.SetFont(u"Times");
  w.SetFont(u"ARIAL");
  EXPECT_EQ(w.GetRTF(),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang0{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil Times;}}"
            "{\\colortbl;\\red3\\green2\\blue1;}"
            "\\f0\\fs20\\cf1\\highlight0\\b\\strike\\b0\\i\\strike0\\f1\\f0}");
}

// Font names outside ASCII are written in the document's code page.
TEST_F(RTFWriterTest, FontNamesInTheDocumentCodePage) {
  TVQRTFWriter w1252(dfWin1252);
  w1252.SetFont(u"Caf\u00e9 {Sans};");
  EXPECT_NE(w1252.GetRTF().find("{\\f0\\fnil Caf\\'e9 \\{Sans\\}\\'3b;}"), std::string::npos) << w1252.GetRTF();
  TVQRTFWriter w1251(dfWin1251);
  w1251.SetFont(u"\u0416");
  EXPECT_NE(w1251.GetRTF().find("{\\f0\\fnil \\'c6;}"), std::string::npos) << w1251.GetRTF();
}

// Text written straight after the declaration keeps no stray space once the tables stand in between.
TEST_F(RTFWriterTest, TextRightAfterTheDeclaration) {
  EXPECT_EQ(WriteBody(u"abc"), "abc}");
  TVQRTFWriter w(dfWin1252);
  EXPECT_EQ(w.GetRTF(), "{\\rtf1\\ansi\\ansicpg1252\\deflang0{\\colortbl;}}");
  w.Finish();
  EXPECT_EQ(w.GetRTF(), "{\\rtf1\\ansi\\ansicpg1252\\deflang0{\\colortbl;}}");
}

// Stretches longer than the reading chunk and a run boundary in the middle of a chunk.
TEST_F(RTFWriterTest, LongStretchesAcrossChunks) {
  std::u16string text(200000, u'x');
  text[100001] = u'\t';
  auto data = Utf16(text);
  TVQSyntaxRTFWriter w(*data, {TSyntaxColor(), TSyntaxColor(0x112233, clDefault, 0)}, {{0, 0}, {2 * 150000, 1}},
                       TVQFontData{10, 0, 0, 1, u"A"});
  const std::string& rtf = w.GetRTF();
  const std::string expected = std::string(100001, 'x') + "\\tab " + std::string(150000 - 100002, 'x') + "\\cf1 " +
                               std::string(50000, 'x') + "}";
  ASSERT_GE(rtf.size(), expected.size());
  EXPECT_EQ(rtf.substr(rtf.size() - expected.size()), expected);
}

}  // namespace
