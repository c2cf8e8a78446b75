// The editors' clipboard: the process-wide object, the held content of the last copy (appending, styles, kinds,
// folding), the hexadecimal text of bytes, the limits on folding records, and the default over the offscreen
// platform's in-process QClipboard with its delayed rendering.
#include "editor/EditorClipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <string>

#include "support/ClipboardTestData.h"
#include "support/MemoryEditorClipboard.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

using testsupport::StringBuffer;
using testsupport::TextOf;
using testsupport::TMemoryEditorClipboard;
using testsupport::Utf16Buffer;

TEST(EditorClipboardTest, ProcessWideObjectIsReplacedForAScopeAndRestored) {
  TEditorClipboard& fallback = EditorClipboard();
  EXPECT_NE(dynamic_cast<TQtEditorClipboard*>(&fallback), nullptr);
  TMemoryEditorClipboard memory;
  {
    TEditorClipboardScope scope(memory);
    EXPECT_EQ(&EditorClipboard(), &memory);
  }
  EXPECT_EQ(&EditorClipboard(), &fallback);
}

TEST(EditorClipboardTest, HexTextHasSixteenBytesPerLine) {
  struct TCase {
    std::string Bytes;
    std::u16string Text;
  };
  const TCase cases[] = {
      {"", u""},
      {std::string("\x00\xff", 2), u"00FF"},
      {std::string(16, '\x1a'), u"1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A"},
      {std::string(16, 'A') + "\xbc", u"41414141414141414141414141414141\r\nBC"},
  };
  for (const TCase& c : cases) EXPECT_EQ(HexTextOfBytes(c.Bytes), c.Text) << c.Bytes.size() << " bytes";
  // n bytes give 2n + ((n - 1) div 16) * 2 characters.
  for (size_t n : {1u, 15u, 16u, 17u, 32u, 33u, 1000u})
    EXPECT_EQ(HexTextOfBytes(std::string(n, 'x')).size(), 2 * n + (n - 1) / 16 * 2) << n;
}

TEST(EditorClipboardTest, FoldingRecordsAreLimitedToTheText) {
  TTextFoldingParas paras = {{0, 2, 1}, {1, 9, 0}, {5, 6, 1}, {-3, 1, 0}, {2, -1, 1}, {3, 1, 0}};
  ClampFoldingParas(paras, 4);
  // Beyond the text, negative starts and inverted records go; ends beyond the text (or wrapped to negative) are cut.
  const TTextFoldingParas expected = {{0, 2, 1}, {1, 3, 0}, {2, 3, 1}};
  EXPECT_EQ(paras, expected);
  TTextFoldingParas none = {{0, 0, 1}};
  ClampFoldingParas(none, 0);
  EXPECT_TRUE(none.empty());
}

TEST(EditorClipboardTest, OwnCopyIsAnsweredFromTheHeldContent) {
  TMemoryEditorClipboard c;
  EXPECT_FALSE(c.HasText());
  EXPECT_FALSE(c.HasEditorData());
  EXPECT_EQ(c.GetAsEditorData(true, 1), nullptr);

  c.SetEditorData(Utf16Buffer(u"ab\ncd\nef"), false, {{0, 1, 1}}, 7, 2, skColumn);
  EXPECT_TRUE(c.HasText());
  EXPECT_TRUE(c.HasEditorData());
  EXPECT_TRUE(c.HasColumnSelection());
  EXPECT_EQ(c.ColumnSelectionWidth(), 7);
  EXPECT_FALSE(c.HasWholeLines());
  EXPECT_TRUE(c.HasFolding());
  EXPECT_EQ(c.GetFolding(), (TTextFoldingParas{{0, 1, 1}}));
  EXPECT_FALSE(c.HasClip());
  EXPECT_EQ(c.GetText(2), u"ab\ncd\nef");
  EXPECT_EQ(c.GetText(1), u"ab\r\ncd\r\nef");
  EXPECT_EQ(c.GetText(3), u"ab\rcd\ref");

  // Each paste gets its own copy, in the asked style; the held content stays as it was.
  TVQEditorDataPtr first = c.GetAsEditorData(true, 1);
  first->InsertTextAt(u"X", 0);
  EXPECT_EQ(TextOf(*first), u"Xab\r\ncd\r\nef");
  EXPECT_EQ(TextOf(*c.GetAsEditorData(true, 0)), u"ab\ncd\nef");

  // A whole-lines copy forgets the column width.
  c.SetEditorData(Utf16Buffer(u"line\n"), false, {}, 0, 2, skWholeLines);
  EXPECT_TRUE(c.HasWholeLines());
  EXPECT_FALSE(c.HasColumnSelection());
  EXPECT_EQ(c.ColumnSelectionWidth(), 0);
  EXPECT_FALSE(c.HasFolding());
}

TEST(EditorClipboardTest, UnicodeStringCopiesAreHeldAsPlainText) {
  TMemoryEditorClipboard c;
  c.SetEditorData(StringBuffer(u"plain"), false, {}, 0, 1, skText);
  EXPECT_TRUE(c.HasText());
  EXPECT_FALSE(c.HasEditorData());
  EXPECT_EQ(c.GetText(0), u"plain");
}

TEST(EditorClipboardTest, TextOfNoStyleTakesTheFirstStyleAskedFor) {
  TMemoryEditorClipboard c;
  c.SetText(u"a\r\nb\nc", 0);
  EXPECT_EQ(c.GetText(0), u"a\r\nb\nc");
  EXPECT_EQ(c.GetText(2), u"a\nb\nc");
  EXPECT_EQ(c.HeldContent()->LineBreaks, 2);
  EXPECT_EQ(c.GetText(0), u"a\nb\nc");
  EXPECT_EQ(c.GetText(1), u"a\r\nb\r\nc");
  EXPECT_EQ(c.HeldContent()->LineBreaks, 2);  // a known style is never overwritten
}

TEST(EditorClipboardTest, EmptyTextEmptiesTheClipboard) {
  TMemoryEditorClipboard c;
  c.PutForeignText(u"theirs");
  c.SetText(u"", 1);
  EXPECT_FALSE(c.HasText());
  EXPECT_EQ(c.HeldContent(), nullptr);
  EXPECT_EQ(c.Publications(), 0);
}

TEST(EditorClipboardTest, AppendPutsTheOldContentFirstAndShiftsTheFolding) {
  TMemoryEditorClipboard c;
  c.SetEditorData(Utf16Buffer(u"A\r\n\r\n"), false, {{0, 1, 1}}, 0, 1, skText);
  c.SetEditorData(Utf16Buffer(u"B\r\nC"), true, {{0, 1, 0}}, 0, 1, skText);
  EXPECT_EQ(c.GetText(0), u"A\r\n\r\nB\r\nC");
  // B's paragraphs move down by the two line breaks of the old text; the old records come first.
  EXPECT_EQ(c.GetFolding(), (TTextFoldingParas{{0, 1, 1}, {2, 3, 0}}));
  EXPECT_EQ(c.HeldContent()->LineBreaks, 1);

  // "A" then "B" without a line break between: "AB", the folding of B not shifted.
  c.SetText(u"A", 1);
  c.SetEditorData(Utf16Buffer(u"B"), true, {{0, 0, 1}}, 0, 1, skText);
  EXPECT_EQ(c.GetText(0), u"AB");
  EXPECT_EQ(c.GetFolding(), (TTextFoldingParas{{0, 0, 1}}));
}

TEST(EditorClipboardTest, AppendKeepsKindAndStyleOnlyWhenBothAgree) {
  struct TCase {
    TClipboardSelKind HeldKind;
    uint8_t HeldStyle;
    TClipboardSelKind NewKind;
    uint8_t NewStyle;
    TClipboardSelKind Kind;
    uint8_t Style;
  };
  const TCase cases[] = {
      {skWholeLines, 1, skWholeLines, 1, skWholeLines, 1},
      {skWholeLines, 1, skText, 1, skText, 1},
      {skColumn, 2, skColumn, 1, skColumn, 0},
      {skText, 3, skText, 2, skText, 0},
  };
  for (const TCase& t : cases) {
    TMemoryEditorClipboard c;
    c.SetEditorData(Utf16Buffer(u"x\r\n"), false, {}, 3, t.HeldStyle, t.HeldKind);
    c.SetEditorData(Utf16Buffer(u"y\r\n"), true, {}, 3, t.NewStyle, t.NewKind);
    EXPECT_EQ(c.HeldContent()->Kind, t.Kind) << int(t.HeldKind) << "+" << int(t.NewKind);
    EXPECT_EQ(c.HeldContent()->LineBreaks, t.Style) << int(t.HeldStyle) << "+" << int(t.NewStyle);
    EXPECT_EQ(c.GetText(0), u"x\r\ny\r\n");
  }
}

TEST(EditorClipboardTest, ForeignTextIsConvertedToTheAskedStyleAndAppendedTo) {
  TMemoryEditorClipboard c;
  c.SetEditorData(Utf16Buffer(u"mine"), false, {}, 4, 1, skColumn);
  c.PutForeignText(u"one\ntwo");
  EXPECT_FALSE(c.IsOwner());
  EXPECT_FALSE(c.HasColumnSelection());
  EXPECT_EQ(c.ColumnSelectionWidth(), 0);
  EXPECT_FALSE(c.HasEditorData());
  EXPECT_TRUE(c.HasText());
  EXPECT_EQ(c.GetText(0), u"one\ntwo");
  // Text of other programs has this platform's lone LF: a CR LF editor asks for CR LF and gets it.
  EXPECT_EQ(c.GetText(1), u"one\r\ntwo");
  EXPECT_EQ(c.GetText(2), u"one\ntwo");
  EXPECT_EQ(c.GetText(3), u"one\rtwo");

  c.SetEditorData(Utf16Buffer(u"\r\nthree"), true, {{0, 1, 1}}, 0, 1, skWholeLines);
  EXPECT_EQ(c.GetText(0), u"one\r\ntwo\r\nthree");
  EXPECT_EQ(c.HeldContent()->Kind, skText);
  EXPECT_EQ(c.GetFolding(), (TTextFoldingParas{{1, 2, 1}}));
}

TEST(EditorClipboardTest, HexEditorBytesReadAsTextByPane) {
  TMemoryEditorClipboard c;
  const std::string bytes = std::string(16, '\x01') + "\xfe";
  c.SetEditorData(TVQEditorDataBuffered::CreateFromBytes(bytes), false, {}, 0, 0, skHexBytes);
  // The bytes keep their values; they are labelled with the single-byte format.
  TVQEditorDataPtr raw = c.GetAsEditorData(false, 0);
  ByteString got;
  raw->GetBytesBetween(got, 0, raw->Size);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(raw->DataFormat, SingleByteDataFormat);
  const std::u16string hex = u"01010101010101010101010101010101\r\nFE";
  EXPECT_EQ(TextOf(*c.GetAsEditorData(true, 1)), hex);
  EXPECT_EQ(TextOf(*c.GetAsEditorData(true, 2)), u"01010101010101010101010101010101\nFE");
  EXPECT_EQ(c.GetText(1), hex);

  c.SetEditorData(TVQEditorDataBuffered::CreateFromBytes("AB"), false, {}, 0, 0, skCharBytes);
  EXPECT_EQ(TextOf(*c.GetAsEditorData(true, 0)), u"AB");
}

TEST(EditorClipboardTest, TextInAFormatThatCannotBeWrittenIsPastedAsUtf16) {
  // ISO-2022-JP text can be read but not written: a line-break conversion or an append needs another format.
  TMemoryEditorClipboard c;
  c.SetEditorData(TVQEditorDataBuffered::CreateFromEncoded("a\nb", dfIso2022Jp), false, {}, 0, 2, skText);
  TVQEditorDataPtr pasted = c.GetAsEditorData(true, 1);
  EXPECT_EQ(pasted->DataFormat, dfUtf16LE);
  EXPECT_EQ(TextOf(*pasted), u"a\r\nb");
  EXPECT_EQ(c.GetAsEditorData(true, 2)->DataFormat, dfIso2022Jp);  // no conversion, no change
  c.SetEditorData(TVQEditorDataBuffered::CreateFromEncoded("c", dfIso2022Jp), true, {}, 0, 2, skText);
  EXPECT_EQ(c.GetText(0), u"a\nbc");
}

TEST(EditorClipboardTest, ClipsAreMadeFromEditorDataOrText) {
  TMemoryEditorClipboard c;
  EXPECT_FALSE(c.GetClip(100).has_value());
  c.SetEditorData(Utf16Buffer(u"ab\r\ncd"), false, {}, 2, 1, skColumn);
  ASSERT_TRUE(c.GetClip(100).has_value());
  EXPECT_EQ(*c.GetClip(100), (TEditorClip{TEditorClip::kRectangular, u"ab\r\ncd", u"", u"", false}));
  EXPECT_FALSE(c.GetClip(5).has_value());  // 12 bytes
  // Raw bytes make a binary clip of their hexadecimal text.
  c.SetEditorData(TVQEditorDataBuffered::CreateFromBytes("\x01\xab"), false, {}, 0, 0, skText);
  EXPECT_EQ(*c.GetClip(2), (TEditorClip{TEditorClip::kBinary, u"01AB", u"", u"", false}));
  EXPECT_FALSE(c.GetClip(1).has_value());
  c.PutForeignText(u"theirs");
  EXPECT_EQ(c.GetClip(6)->Text, u"theirs");
  EXPECT_FALSE(c.GetClip(5).has_value());
}

// ---- The default over the offscreen platform's in-process QClipboard.

class QtEditorClipboardTest : public ::testing::Test {
 protected:
  void TearDown() override { QGuiApplication::clipboard()->clear(); }
  static QClipboard& System() { return *QGuiApplication::clipboard(); }
  // Another program puts text on the clipboard.
  static void PutForeignText(const QString& Text) {
    auto* mime = new QMimeData;
    mime->setText(Text);
    System().setMimeData(mime);
  }
  TQtEditorClipboard c;
};

TEST_F(QtEditorClipboardTest, CopyRendersTextOnlyWhenAnotherReaderAsks) {
  c.SetEditorData(Utf16Buffer(u"one\r\ntwo"), false, {{0, 1, 1}}, 0, 1, skText);
  TDelayedMimeData* mime = c.PublishedMimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->RenderCount(), 0);
  // The editor's own paste is served from the held content.
  EXPECT_EQ(c.GetText(1), u"one\r\ntwo");
  EXPECT_EQ(TextOf(*c.GetAsEditorData(true, 1)), u"one\r\ntwo");
  EXPECT_EQ(c.GetFolding(), (TTextFoldingParas{{0, 1, 1}}));
  EXPECT_EQ(mime->RenderCount(), 0);
  // Other programs get UTF-8 with LF line breaks; a second request reuses the rendered bytes.
  EXPECT_EQ(System().text(), QStringLiteral("one\ntwo"));
  EXPECT_EQ(System().text(), QStringLiteral("one\ntwo"));
  EXPECT_EQ(mime->RenderCount(), 1);
  EXPECT_TRUE(c.IsOwner());
}

TEST_F(QtEditorClipboardTest, AnotherProgramsCopyReplacesTheHeldContent) {
  c.SetEditorData(Utf16Buffer(u"mine"), false, {}, 3, 1, skColumn);
  PutForeignText(QStringLiteral("their\ntext"));
  EXPECT_EQ(c.PublishedMimeData(), nullptr);  // the system clipboard let go of it
  EXPECT_FALSE(c.IsOwner());
  EXPECT_FALSE(c.HasColumnSelection());
  EXPECT_FALSE(c.HasEditorData());
  EXPECT_TRUE(c.HasText());
  EXPECT_EQ(c.GetText(1), u"their\r\ntext");
  EXPECT_EQ(c.GetText(0), u"their\ntext");
}

TEST_F(QtEditorClipboardTest, EmptyTextEmptiesTheSystemClipboard) {
  PutForeignText(QStringLiteral("theirs"));
  c.SetText(u"", 1);
  EXPECT_FALSE(c.HasText());
  EXPECT_TRUE(System().text().isEmpty());
  c.SetText(u"a\rb", 3);
  EXPECT_EQ(System().text(), QStringLiteral("a\nb"));
}

}  // namespace
