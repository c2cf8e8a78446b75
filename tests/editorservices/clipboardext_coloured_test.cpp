// Coloured copies handed to the program's clipboard through the editors' clipboard interface: the editor data comes
// back, other programs get RTF in the copy's colours and font and plain text, appended copies join their runs, and
// a copy without runs stays plain.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <string>

#include "editor/EditorClipboard.h"
#include "editorservices/ClipboardExt.h"
#include "support/ClipboardTestData.h"

namespace {

using namespace edsvc;
using namespace testsupport;

QString Mime(TClipFormat Format) { return QString::fromLatin1(MimeOf(Format)); }

std::string Read(const QString& Type) {
  const QByteArray b = QGuiApplication::clipboard()->mimeData()->data(Type);
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// The position of Needle in Text from From on; fails the test when it is missing.
size_t Find(const std::string& Text, const std::string& Needle, size_t From = 0) {
  const size_t pos = Text.find(Needle, From);
  EXPECT_NE(pos, std::string::npos) << Needle << " in " << Text;
  return pos;
}

constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kNotSet = 0x20000000;

TEditorColouring Colouring(std::vector<TEditorCopyStyle> Styles, std::vector<TEditorCopyRun> Runs) {
  TEditorColouring c;
  c.Styles = std::move(Styles);
  c.Runs = std::move(Runs);
  c.Font = QFont(QStringLiteral("Courier New"));
  c.Font.setPointSize(12);
  return c;
}

class ClipboardExtColouredTest : public ::testing::Test {
 protected:
  void TearDown() override { QGuiApplication::clipboard()->clear(); }
  TClipboardExt c;
  TEditorClipboardScope scope{c};
};

TEST_F(ClipboardExtColouredTest, ColouredCopyGivesEditorDataRtfAndPlainText) {
  // "int" (6 bytes of UTF-16) as a red bold keyword, the rest in the plain text's colours.
  EditorClipboard().SetColouredEditorData(Utf16Buffer(u"int x;\r\n"),
                                          Colouring({{kRed, kNotSet, 1}, {kNotSet, kNotSet, 0}}, {{0, 0}, {6, 1}}),
                                          false, {{0, 0, 1}}, 0, 1, skText);

  ASSERT_TRUE(EditorClipboard().HasEditorData());
  const TVQEditorDataPtr back = EditorClipboard().GetAsEditorData(false, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(TextOf(*back), u"int x;\r\n");
  EXPECT_TRUE(EditorClipboard().HasFolding());

  const TClipboardExt::TColouredCopy* held = c.HeldColouredCopy();
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->Colors.size(), 2u);
  EXPECT_TRUE(held->Colors[0].SameAs(TSyntaxColor(kRed, kNotSet, fsBold)));
  EXPECT_EQ(held->Runs, (TSyntaxArray{{0, 0}, {6, 1}}));
  EXPECT_EQ(held->FontData.Name, u"Courier New");
  EXPECT_EQ(held->FontData.Size, 12);

  const std::string rtf = Read(Mime(TClipFormat::RTF));
  Find(rtf, "{\\colortbl;\\red255\\green0\\blue0;}");
  Find(rtf, "Courier New");
  Find(rtf, "\\fs24");
  // Red and bold for the keyword, back to the plain colour and weight for the rest.
  const size_t red = Find(rtf, "\\cf1");
  const size_t keyword = Find(rtf, "int", red);
  EXPECT_NE(rtf.substr(red, keyword - red).find("\\b"), std::string::npos);
  const size_t plain = Find(rtf, "\\cf0", keyword);
  Find(rtf, "\\b0", keyword);
  EXPECT_LT(plain, Find(rtf, "x;", keyword));

  EXPECT_EQ(Read(QStringLiteral("text/plain")), "int x;\n");
}

TEST_F(ClipboardExtColouredTest, AppendedColouredCopiesJoinTheirRuns) {
  EditorClipboard().SetColouredEditorData(Utf16Buffer(u"A\r\n"), Colouring({{kRed, kNotSet, 0}}, {{0, 0}}), false, {},
                                          0, 1, skText);
  // Another palette: the new run moves behind the held text (6 bytes) and names the appended palette entry.
  EditorClipboard().SetColouredEditorData(Utf16Buffer(u"B"), Colouring({{kBlue, kNotSet, 0}}, {{0, 0}}), true, {}, 0, 1,
                                          skText);
  EXPECT_EQ(EditorClipboard().GetText(0), u"A\r\nB");
  const TClipboardExt::TColouredCopy* held = c.HeldColouredCopy();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Runs, (TSyntaxArray{{0, 0}, {6, 1}}));
  ASSERT_EQ(held->Colors.size(), 2u);
  EXPECT_TRUE(held->Colors[1].SameAs(TSyntaxColor(kBlue, kNotSet)));

  const std::string rtf = Read(Mime(TClipFormat::RTF));
  Find(rtf, "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}");
  const size_t a = Find(rtf, "A", Find(rtf, "\\cf1"));
  Find(rtf, "B", Find(rtf, "\\cf2", a));
}

TEST_F(ClipboardExtColouredTest, CopyWithoutRunsIsPlain) {
  EditorClipboard().SetColouredEditorData(Utf16Buffer(u"x"), Colouring({{kRed, kNotSet, 0}}, {}), false, {}, 0, 1,
                                          skWholeLines);
  EXPECT_EQ(c.HeldColouredCopy(), nullptr);
  EXPECT_TRUE(EditorClipboard().HasWholeLines());
  EXPECT_EQ(EditorClipboard().GetText(0), u"x");
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(Mime(TClipFormat::RTF)));
}

}  // namespace
