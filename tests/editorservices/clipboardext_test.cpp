// The program's clipboard on the offscreen platform's in-process clipboard: the formats a copy announces and the
// bytes they render to (only when asked), pastes of the program's own copy that never decode a block, and copies
// of other programs given as raw MIME data (another instance's editor data, column width, whole lines, folding,
// hexadecimal bytes, unusable and hostile blocks, HTML, clips).
#include "editorservices/ClipboardExt.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <stdexcept>
#include <string>

#include "editorservices/Clip.h"
#include "platform/stream.h"
#include "support/ClipboardTestData.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace clipboardext_test {

namespace {

using namespace edsvc;
using namespace testsupport;
using namespace std::string_literals;

// The explicit size keeps zero bytes, which UTF-16 content and the block headers contain.
QByteArray Bytes(const std::string& S) { return QByteArray(S.data(), static_cast<qsizetype>(S.size())); }

QString Mime(TClipFormat Format) { return QString::fromLatin1(MimeOf(Format)); }

// The tests work on c directly and look at the system clipboard from outside, as another program
// would. That clipboard outlives each test, so it is cleared in TearDown, while c still exists.
class ClipboardExtTest : public ::testing::Test {
 protected:
  void TearDown() override { System().clear(); }
  static QClipboard& System() { return *QGuiApplication::clipboard(); }
  // Asking for the data is what makes a delayed format render, so a call of this can raise
  // RenderCount.
  static std::string Read(const QString& Type) {
    const QByteArray b = System().mimeData()->data(Type);
    return std::string(b.constData(), static_cast<size_t>(b.size()));
  }
  // Another program (or another instance of this one) puts raw MIME data on the clipboard.
  static QMimeData* PutForeign() {
    // The clipboard takes ownership of the object. Callers add their formats through the returned
    // pointer afterwards, and may use it only until the clipboard's content is replaced.
    auto* mime = new QMimeData;
    System().setMimeData(mime);
    return mime;
  }
  static void PutForeign(TClipFormat Format, const std::string& Block, const QString& Text = {}) {
    auto* mime = new QMimeData;
    mime->setData(Mime(Format), Bytes(Block));
    // The default argument is a null string, which leaves text/plain out.
    if (!Text.isNull()) mime->setText(Text);
    System().setMimeData(mime);
  }
  TClipboardExt c;
};

TEST_F(ClipboardExtTest, CopyAnnouncesItsFormatsAndRendersNoneUntilAsked) {
  // After the data come the append flag, the folding records, the column width, the line break
  // style and the kind of selection. Style 1 is CR LF, 2 is LF, 3 is CR, and 0 leaves the breaks
  // as they are.
  c.SetEditorData(Utf16Buffer(u"ab\r\ncd"), false, {{0, 1, 1}}, 9, 1, skColumn);
  TDelayedMimeData* mime = c.PublishedMimeData();
  ASSERT_NE(mime, nullptr);
  const QStringList expected = {Mime(TClipFormat::EditorData), QStringLiteral("text/plain"),
                                Mime(TClipFormat::TextFolding), Mime(TClipFormat::ColumnSelection)};
  EXPECT_EQ(mime->formats(), expected);
  EXPECT_EQ(mime->RenderCount(), 0);

  // The program's own paste takes everything from the held content.
  EXPECT_TRUE(c.HasEditorData());
  // Style 2 turns the held CR LF into LF, and this conversion works on the held data without
  // rendering a block.
  EXPECT_EQ(TextOf(*c.GetAsEditorData(true, 2)), u"ab\ncd");
  EXPECT_EQ(c.GetColumnWidth(), 9);
  EXPECT_EQ(c.GetTextFolding(), (TTextFoldingParas{{0, 1, 1}}));
  EXPECT_EQ(c.GetText(1), u"ab\r\ncd");
  EXPECT_EQ(mime->RenderCount(), 0);

  // Readers get the blocks in their layouts, each rendered once.
  EXPECT_EQ(Read(Mime(TClipFormat::EditorData)), std::string("\x03\x06\x01\x01", 4) + "a\0b\0\r\0\n\0c\0d\0"s);
  EXPECT_EQ(Read(Mime(TClipFormat::TextFolding)), "\x01" + LE(1, 4) + LE(0, 4) + LE(1, 4) + "\x01");
  EXPECT_EQ(Read(Mime(TClipFormat::ColumnSelection)), LE(9, 4) + LE(0, 4));
  EXPECT_EQ(System().text(), QStringLiteral("ab\ncd"));
  // The second read gets the bytes kept from the first: 4 of header and 12 of text. The count
  // therefore stays at 3, for editor data, folding and plain text.
  EXPECT_EQ(Read(Mime(TClipFormat::EditorData)).size(), 16u);
  EXPECT_EQ(mime->RenderCount(), 3);  // the column width went at once
}

TEST_F(ClipboardExtTest, KindsAnnounceTheirMarkers) {
  c.SetEditorData(Utf16Buffer(u"x\r\n"), false, {}, 0, 1, skWholeLines);
  EXPECT_TRUE(System().mimeData()->hasFormat(Mime(TClipFormat::WholeLines)));
  // The marker's presence carries the meaning; its content is just eight zero bytes.
  EXPECT_EQ(Read(Mime(TClipFormat::WholeLines)), std::string(8, '\0'));
  // An empty folding list announces no folding format.
  EXPECT_FALSE(System().mimeData()->hasFormat(Mime(TClipFormat::TextFolding)));
  EXPECT_TRUE(c.HasWholeLines());
  // Plain text replaces the whole copy, so the editor data and the whole-lines marker of the
  // previous one must be gone.
  c.SetText(u"plain", 1);
  EXPECT_EQ(System().mimeData()->formats(), QStringList{QStringLiteral("text/plain")});
  EXPECT_FALSE(c.HasEditorData());
  EXPECT_FALSE(c.HasWholeLines());
}

TEST_F(ClipboardExtTest, ALargeCopyConvertsNothingUntilPasted) {
  // The line has 63 characters and CR LF, 65 units. 16384 of them make 2129920 bytes, and the
  // block is 4 bytes longer.
  const std::u16string line = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\r\n";
  std::u16string text;
  for (int i = 0; i < 16384; ++i) text += line;  // 2 MB of UTF-16
  c.SetEditorData(Utf16Buffer(text), false, {}, 0, 1, skText);
  EXPECT_EQ(c.PublishedMimeData()->RenderCount(), 0);
  const QByteArray block = System().mimeData()->data(Mime(TClipFormat::EditorData));
  EXPECT_EQ(block.size(), static_cast<qsizetype>(4 + 2 * text.size()));
}

TEST_F(ClipboardExtTest, AnotherInstancesCopyIsDecoded) {
  // Windows-1252 bytes with lone LF, copied as a column block by another instance, with version 2 folding.
  auto* mime = PutForeign();
  // The header names style 2 (LF) and kind 1 (column). The text has one byte per character, with
  // 0xE9 for the accented letter.
  mime->setData(Mime(TClipFormat::EditorData), Bytes(std::string("\x03\x0a\x02\x01", 4) + "caf\xe9\nbar"));
  mime->setData(Mime(TClipFormat::ColumnSelection), Bytes(LE(4, 4) + LE(0, 4)));
  mime->setData(Mime(TClipFormat::TextFolding), Bytes("\x02" + LE(1, 8) + LE(0, 8) + LE(1, 8) + "\x01"));
  mime->setText(QStringLiteral("café\nbar"));
  EXPECT_FALSE(c.IsOwner());
  EXPECT_TRUE(c.HasEditorData());
  TVQEditorDataPtr data = c.GetAsEditorData(true, 1);
  // The data keeps its own encoding while its line breaks are converted. That also shows that the
  // block was used, since text taken from text/plain arrives as UTF-16.
  EXPECT_EQ(data->DataFormat, dfWin1252);
  EXPECT_EQ(TextOf(*data), u"caf\u00e9\r\nbar");
  EXPECT_EQ(TextOf(*c.GetAsEditorData(true, 2)), u"caf\u00e9\nbar");
  EXPECT_TRUE(c.HasColumnSelection());
  EXPECT_EQ(c.GetColumnWidth(), 4);
  EXPECT_FALSE(c.HasWholeLines());
  EXPECT_EQ(c.GetTextFolding(), (TTextFoldingParas{{0, 1, 1}}));
}

TEST_F(ClipboardExtTest, ForeignTextIsConvertedByStyle) {
  PutForeign(TClipFormat::HTML, "<b>x</b>", QStringLiteral("one\ntwo\r\nthree"));
  EXPECT_FALSE(c.HasEditorData());
  // Without the editor data format the result is null, even though text is available. The fallback
  // to text needs the format to be announced.
  EXPECT_EQ(c.GetAsEditorData(true, 1), nullptr);
  EXPECT_TRUE(c.HasText());
  EXPECT_EQ(c.GetText(0), u"one\ntwo\r\nthree");
  // A break that is already CR LF is kept as one break and not doubled.
  EXPECT_EQ(c.GetText(1), u"one\r\ntwo\r\nthree");
  EXPECT_EQ(c.GetText(2), u"one\ntwo\nthree");
  EXPECT_EQ(c.GetText(3), u"one\rtwo\rthree");
}

TEST_F(ClipboardExtTest, UnusableEditorDataFallsBackToTheText) {
  // Each block fails at another step of decoding: the header length, the data format, the content
  // and the header's end.
  const std::string blocks[] = {
      std::string("\x00\x06", 2) + "x",            // no header bytes
      std::string("\x03\xe7\x01\x00", 4) + "abc",  // format 231
      std::string("\x03\x06\x01\x00", 4),          // no content
      std::string("\x09\x06", 2),                  // a header longer than the block
  };
  for (const std::string& block : blocks) {
    PutForeign(TClipFormat::EditorData, block, QStringLiteral("fallback\ntext"));
    // This goes by the announced format and does not decode the block, so it is true for unusable
    // blocks too. Callers still have to get the data to learn what it holds.
    ASSERT_TRUE(c.HasEditorData());
    TVQEditorDataPtr data = c.GetAsEditorData(true, 1);
    ASSERT_NE(data, nullptr);
    // The replacement is built from text/plain, so it is UTF-16 and follows the requested style.
    EXPECT_EQ(data->DataFormat, dfUtf16LE);
    EXPECT_EQ(TextOf(*data), u"fallback\r\ntext");
  }
}

TEST_F(ClipboardExtTest, ForeignBytesOfTheHexEditorReadAsTextByPane) {
  // 17 bytes are one more than a row of 16, so the hexadecimal text needs a line break before its
  // last pair.
  const std::string bytes = std::string(16, '\x7f') + "\x80";
  // Kind 2 stands for the hexadecimal pane, so a paste as text gives digits. Kind 3 below stands
  // for the character pane and gives the bytes as characters.
  PutForeign(TClipFormat::EditorData, std::string("\x03\x00\x00\x02", 4) + bytes);
  EXPECT_EQ(TextOf(*c.GetAsEditorData(true, 1)), u"7F7F7F7F7F7F7F7F7F7F7F7F7F7F7F7F\r\n80");
  // With false as the first argument the bytes come back unconverted, all 17 of them.
  TVQEditorDataPtr raw = c.GetAsEditorData(false, 0);
  EXPECT_EQ(raw->DataFormat, dfBytes);
  EXPECT_EQ(raw->Size, 17);
  PutForeign(TClipFormat::EditorData, std::string("\x03\x00\x00\x03", 4) + "AB");
  TVQEditorDataPtr chars = c.GetAsEditorData(true, 0);
  EXPECT_EQ(chars->DataFormat, SingleByteDataFormat);
  EXPECT_EQ(TextOf(*chars), u"AB");
}

TEST_F(ClipboardExtTest, HostileForeignBlocksReadAsNeutralValues) {
  auto* mime = PutForeign();
  // Style 9 and kind 0x63 are outside the known values.
  mime->setData(Mime(TClipFormat::EditorData), Bytes(std::string("\x03\x06\x09\x63", 4) + "a\0\n\0b\0"s));
  // The block has only the four bytes of the width, and its value is cut down to the limit for
  // foreign widths.
  mime->setData(Mime(TClipFormat::ColumnSelection), Bytes(LE(0x7FFFFFFF, 4)));
  // A folding block claiming 10^9 records, and records beyond the two paragraphs of the text.
  mime->setData(Mime(TClipFormat::TextFolding), Bytes("\x01" + LE(1000000000, 4) + LE(0, 4) + LE(1, 4) + "\x01"));
  // HasFolding asks only whether the format is there, so it may be true while the list of records
  // is empty.
  EXPECT_TRUE(c.HasFolding());
  EXPECT_TRUE(c.GetTextFolding().empty());
  EXPECT_EQ(c.GetColumnWidth(), TClipboardExt::kMaxForeignColumnWidth);
  // An unknown style and kind count as none and text.
  EXPECT_EQ(TextOf(*c.GetAsEditorData(true, 0)), u"a\nb");
  EXPECT_EQ(TextOf(*c.GetAsEditorData(true, 1)), u"a\r\nb");

  mime = PutForeign();
  mime->setData(Mime(TClipFormat::EditorData), Bytes(std::string("\x03\x06\x01\x00", 4) + "a\0\n\0b\0"s));
  // Read as a signed number this is -16, and a negative width counts as 0.
  mime->setData(Mime(TClipFormat::ColumnSelection), Bytes(LE(0xFFFFFFF0u, 4) + LE(0, 4)));
  // The text has paragraphs 0 and 1. The record 0 to 9 is cut to 0 to 1, the record 5 to 6 starts
  // past the end and is dropped, and 1 to 1 stays. The last state needs the s suffix, because a
  // plain literal would append nothing.
  const std::string records = LE(0, 4) + LE(9, 4) + "\x01" + LE(5, 4) + LE(6, 4) + "\x01" + LE(1, 4) + LE(1, 4) + "\0"s;
  mime->setData(Mime(TClipFormat::TextFolding), Bytes("\x01" + LE(3, 4) + records));
  EXPECT_EQ(c.GetColumnWidth(), 0);
  EXPECT_EQ(c.GetTextFolding(), (TTextFoldingParas{{0, 1, 1}, {1, 1, 0}}));

  // Bytes in a format that can be read but not written still paste in another style.
  PutForeign(TClipFormat::EditorData, std::string("\x03\xd4\x02\x00", 4) + "x\ny");
  EXPECT_EQ(TextOf(*c.GetAsEditorData(true, 1)), u"x\r\ny");
}

TEST_F(ClipboardExtTest, AppendToAnotherInstancesCopy) {
  auto* mime = PutForeign();
  mime->setData(Mime(TClipFormat::EditorData), Bytes(std::string("\x03\x06\x01\x04", 4) + "A\0\r\0\n\0"s));
  mime->setData(Mime(TClipFormat::WholeLines), Bytes(std::string(8, '\0')));
  mime->setData(Mime(TClipFormat::TextFolding), Bytes("\x01" + LE(1, 4) + LE(0, 4) + LE(0, 4) + "\x01"));
  // The held text is one paragraph, so the new record for paragraph 0 moves to 1. The joined copy
  // is published as this program's own, and it stays whole lines because both parts have that
  // kind.
  c.SetEditorData(Utf16Buffer(u"B\r\n"), true, {{0, 0, 0}}, 0, 1, skWholeLines);
  EXPECT_TRUE(c.IsOwner());
  EXPECT_EQ(c.GetText(0), u"A\r\nB\r\n");
  EXPECT_TRUE(c.HasWholeLines());
  EXPECT_EQ(c.GetTextFolding(), (TTextFoldingParas{{0, 0, 1}, {1, 1, 0}}));

  // Appending a column block to whole lines makes plain text; LF text appended in the CR LF style.
  PutForeign(TClipFormat::EditorData, std::string("\x03\x06\x01\x04", 4) + "A\0\r\0\n\0"s);
  // The marker of the held part must go as well, since the joined kind is neither whole lines nor
  // a column.
  c.SetEditorData(Utf16Buffer(u"B"), true, {}, 1, 1, skColumn);
  EXPECT_FALSE(c.HasWholeLines());
  EXPECT_FALSE(c.HasColumnSelection());
  // This clipboard has no editor data, so the append starts from the plain text. Its LF becomes CR
  // LF to match the style of the new copy.
  PutForeign(TClipFormat::HTML, "", QStringLiteral("x\ny"));
  c.SetEditorData(Utf16Buffer(u"z"), true, {}, 0, 1, skText);
  EXPECT_EQ(c.GetText(0), u"x\r\nyz");
}

TEST_F(ClipboardExtTest, EmptyTextEmptiesTheClipboard) {
  c.SetEditorData(Utf16Buffer(u"held"), false, {}, 0, 1, skText);
  // Empty text is not published as an empty copy: the clipboard is cleared, and the program stops
  // being its owner.
  c.SetText(u"", 1);
  EXPECT_FALSE(c.IsOwner());
  EXPECT_FALSE(c.HasText());
  EXPECT_FALSE(c.HasEditorData());
  // An empty clipboard may have no MIME object, so the pointer is tested before use.
  EXPECT_EQ(System().mimeData() ? System().mimeData()->formats().size() : 0, 0);
}

TEST_F(ClipboardExtTest, ClipsOfOtherProgramsGoThroughTheReader) {
  PutForeign(TClipFormat::Clip, "<clip/>", QStringLiteral("text of the clip"));
  EXPECT_TRUE(c.HasClip());
  EXPECT_FALSE(c.GetClip(INT32_MAX).has_value());  // not a clip document

  // The reader replaces the built-in reading of clip documents. It throws on other bytes, and
  // GetClip has to turn that into an empty result, as the garbage block below checks.
  c.SetClipReader([](std::string_view Bytes) -> std::optional<TEditorClip> {
    if (Bytes != "<clip/>") throw std::runtime_error("not a clip");
    return TEditorClip{TEditorClip::kBeforeAfter, u"", u"(", u")", true};
  });
  ASSERT_TRUE(c.GetClip(INT32_MAX).has_value());
  EXPECT_EQ(c.GetClip(INT32_MAX)->TextAfter, u")");
  // The argument is an upper limit on the clip's text. The two parentheses make 2 characters, so 2
  // lets the clip through and 1 does not.
  EXPECT_TRUE(c.GetClip(2).has_value());
  EXPECT_FALSE(c.GetClip(1).has_value());
  PutForeign(TClipFormat::Clip, "garbage");
  EXPECT_FALSE(c.GetClip(INT32_MAX).has_value());

  // Text copied from a web page becomes a web text clip.
  auto* mime = PutForeign();
  // The address ends before offset 60, so it lies within the part that is searched.
  mime->setData(Mime(TClipFormat::HTML), "Version:0.9\r\nStartHTML:60\r\nSourceURL:http://a.example/\r\n     <p>");
  mime->setText(QStringLiteral("words"));
  // No clip format is announced, so HasClip is false, yet GetClip still builds a clip from the
  // text because the HTML names a source address.
  EXPECT_FALSE(c.HasClip());
  EXPECT_EQ(c.GetHTMLSourceURL(), u"http://a.example/");
  EXPECT_EQ(*c.GetClip(INT32_MAX), (TEditorClip{TEditorClip::kWebText, u"words", u"", u"", false}));
}

TEST_F(ClipboardExtTest, StreamsOfAFormat) {
  c.SetAsStream(TClipFormat::Collection, "<collection/>");
  EXPECT_EQ(Read(Mime(TClipFormat::Collection)), "<collection/>");
  EXPECT_EQ(c.GetAsStream(TClipFormat::Collection), std::optional<std::string>("<collection/>"));
  // A format that is not on the clipboard gives no value, which differs from an empty string.
  EXPECT_FALSE(c.GetAsStream(TClipFormat::Clip).has_value());
  c.SetEditorData(Utf16Buffer(u"x"), false, {}, 0, 1, skText);
  // An own copy can be read as a stream as well: 4 header bytes, with kind 0 for text, and 2 bytes
  // for the one character.
  EXPECT_EQ(c.GetAsStream(TClipFormat::EditorData), std::optional<std::string>(std::string("\x03\x06\x01\x00x\0", 6)));
}

// A run pairs a byte offset in the UTF-16 text with an index into Colors, and applies until the
// next run starts.
TClipboardExt::TColouredCopy Coloured(std::vector<TSyntaxColor> Colors, TSyntaxArray Runs) {
  TClipboardExt::TColouredCopy c;
  c.Colors = std::move(Colors);
  c.Runs = std::move(Runs);
  c.FontData.Name = u"Courier New";
  c.FontData.Size = 10;
  return c;
}

TEST_F(ClipboardExtTest, ColouredCopyOffersRtfRenderedOnlyWhenAsked) {
  c.SetSyntaxEditorData(Utf16Buffer(u"int x;\r\n"), Coloured({{0x0000FF, clDefault}}, {{0, 0}}), false, {}, 0, 1,
                        skText);
  TDelayedMimeData* mime = c.PublishedMimeData();
  ASSERT_NE(mime, nullptr);
  // RTF comes first in the list, ahead of the editor data and the plain text.
  EXPECT_EQ(mime->formats().first(), Mime(TClipFormat::RTF));
  EXPECT_EQ(c.GetText(1), u"int x;\r\n");
  EXPECT_EQ(mime->RenderCount(), 0);
  const std::string rtf = Read(Mime(TClipFormat::RTF));
  EXPECT_EQ(mime->RenderCount(), 1);
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  // The rendered block ends with a zero byte, which belongs to its size.
  EXPECT_EQ(rtf.back(), '\0');
  EXPECT_NE(rtf.find("int x;"), std::string::npos);
  EXPECT_NE(rtf.find("Courier New"), std::string::npos);
  Read(Mime(TClipFormat::RTF));
  EXPECT_EQ(mime->RenderCount(), 1);

  // A plain copy afterwards holds no colours.
  c.SetEditorData(Utf16Buffer(u"plain"), false, {}, 0, 1, skText);
  // The colours belong to the copy they came with; keeping them would apply old runs to new text.
  EXPECT_EQ(c.HeldColouredCopy(), nullptr);
  EXPECT_FALSE(System().mimeData()->hasFormat(Mime(TClipFormat::RTF)));
}

TEST_F(ClipboardExtTest, AppendedColouredCopiesJoinTheirRunsAndPalettes) {
  const std::vector<TSyntaxColor> red = {{0x0000FF, clDefault}, {0x000000, clDefault}};
  const std::vector<TSyntaxColor> blue = {{0xFF0000, clDefault}};
  // The text is three UTF-16 units, 6 bytes. The second run starts at byte 2, so the line break
  // uses palette entry 1.
  c.SetSyntaxEditorData(Utf16Buffer(u"A\r\n"), Coloured(red, {{0, 0}, {2, 1}}), false, {}, 0, 1, skText);
  // Another palette: the new runs move behind the held text (8 bytes) and the held palette (2 entries).
  c.SetSyntaxEditorData(StringBuffer(u"BC"), Coloured(blue, {{0, 0}, {2, 0}}), true, {{0, 0, 1}}, 0, 1, skText);
  const TClipboardExt::TColouredCopy* held = c.HeldColouredCopy();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(c.GetText(0), u"A\r\nBC");
  // The appended offsets 0 and 2 become 6 and 8, behind the 6 held bytes. Their index 0 becomes 2,
  // behind the two held colours.
  EXPECT_EQ(held->Runs, (TSyntaxArray{{0, 0}, {2, 1}, {6, 2}, {8, 2}}));
  ASSERT_EQ(held->Colors.size(), 3u);
  EXPECT_TRUE(held->Colors[2].SameAs(blue[0]));
  // The folding record moves by paragraphs and not by bytes, from 0 to 1.
  EXPECT_EQ(c.GetTextFolding(), (TTextFoldingParas{{1, 1, 1}}));

  // The same palette again: indexes stay.
  c.SetSyntaxEditorData(Utf16Buffer(u"D"), Coloured(held->Colors, {{0, 1}}), true, {}, 0, 1, skText);
  EXPECT_EQ(c.HeldColouredCopy()->Runs.back(), (TSyntax{10, 1}));
  EXPECT_EQ(c.HeldColouredCopy()->Colors.size(), 3u);
  const std::string rtf = Read(Mime(TClipFormat::RTF));
  EXPECT_NE(rtf.find("BC"), std::string::npos);

  // Appended to a plain copy, or to another program's text, the colours are dropped.
  c.SetText(u"plain ", 1);
  // The held text has no runs, so the joined copy could only be coloured in part; it becomes a
  // plain one.
  c.SetSyntaxEditorData(Utf16Buffer(u"E"), Coloured(blue, {{0, 0}}), true, {}, 0, 1, skText);
  EXPECT_EQ(c.GetText(0), u"plain E");
  EXPECT_EQ(c.HeldColouredCopy(), nullptr);
  EXPECT_FALSE(System().mimeData()->hasFormat(Mime(TClipFormat::RTF)));
}

// The document comes from the program's own writer, so these tests follow its format without a
// handwritten copy.
std::string ClipDocument(const TClip& Clip) {
  TMemoryStream stream;
  Clip.SaveToStream(stream, false);
  return stream.Bytes();
}

TEST_F(ClipboardExtTest, ClipDocumentsOfOtherProgramsArePasted) {
  // No reader is set on this object, so it parses the documents with its built-in reading.
  TClipboardExt fresh;
  TClip around;
  around.Kind = TClipKind::BeforeAfter;
  around.Before = u"(";
  around.After = u")";
  around.Indent = true;
  PutForeign(TClipFormat::Clip, ClipDocument(around));
  ASSERT_TRUE(fresh.HasClip());
  EXPECT_EQ(fresh.GetClip(INT32_MAX), (TEditorClip{TEditorClip::kBeforeAfter, u"", u"(", u")", true}));

  TClip binary;
  binary.Kind = TClipKind::Binary;
  binary.Bytes = "\x01\xab";
  PutForeign(TClipFormat::Clip, ClipDocument(binary));
  // Binary clips arrive as text, with two upper-case hexadecimal digits per byte.
  EXPECT_EQ(fresh.GetClip(INT32_MAX), (TEditorClip{TEditorClip::kBinary, u"01AB", u"", u"", false}));

  // The three inputs are not XML, XML with another root element, and a document cut off inside its
  // first tag. The format is still announced for each, so only GetClip can tell that they are
  // unusable.
  for (const std::string bad : {"garbage", "<?xml version=\"1.0\"?><other/>", "<?xml version=\"1.0\"?><omb:ombrel"}) {
    PutForeign(TClipFormat::Clip, bad);
    EXPECT_TRUE(fresh.HasClip());
    EXPECT_FALSE(fresh.GetClip(INT32_MAX).has_value()) << bad;
  }
}

TEST(ClipboardExtInstallTest, TheProcessClipboardBecomesTheEditorsClipboard) {
  // Clearing the pointer first means that an earlier installation cannot satisfy the check. The
  // previous clipboard is put back at the end for the tests that follow, and EXPECT_EQ lets the
  // test get there even when it fails.
  TEditorClipboard* before = SetEditorClipboard(nullptr);
  InstallClipboardExt();
  EXPECT_EQ(&EditorClipboard(), &ClipboardExt());
  SetEditorClipboard(before);
}

}  // namespace

}  // namespace clipboardext_test
