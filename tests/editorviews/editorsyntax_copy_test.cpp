// Coloured copies of the syntax-coloured editor through the editors' clipboard: the copied range, its kind and
// line-break style, the palette and the runs re-based to the copy, and the cases left to the plain copy.
#include <gtest/gtest.h>

#include <optional>

#include "editorsyntax_fixture.h"
#include "support/MemoryEditorClipboard.h"

using namespace syntest;

namespace {

// The memory clipboard that also keeps the colours of the last coloured copy.
class TColourClipboard : public testsupport::TMemoryEditorClipboard {
 public:
  // Empty until a coloured copy arrives; resetting it lets a test tell a new copy from the one
  // before.
  std::optional<TEditorColouring> Colouring;
  int ColouredPuts = 0;
  void SetColouredEditorData(TVQEditorDataPtr Data, TEditorColouring C, bool Append, TTextFoldingParas Folding,
                             int32_t ColumnWidth, uint8_t LineBreaks, TClipboardSelKind Kind) override {
    ++ColouredPuts;
    Colouring = std::move(C);
    // Storing the content through the plain path too lets GetText and HeldContent answer for
    // coloured copies. A plain copy does not raise ColouredPuts, which is how the tests tell the
    // two apart.
    SetEditorData(std::move(Data), Append, std::move(Folding), ColumnWidth, LineBreaks, Kind);
  }
};

// Writes each run as start:style, separated by spaces: {0, 1} and {3, 0} become "0:1 3:0".
std::string Runs(const TEditorColouring& C) {
  std::string s;
  for (const TEditorCopyRun& r : C.Runs)
    s += (s.empty() ? "" : " ") + std::to_string(r.Start) + ":" + std::to_string(r.Style);
  return s;
}

TEST(EditorSyntaxCopy, CopiesTheSelectionWithItsColours) {
  TColourClipboard clip;
  // Declared after the clipboard, so the scope ends before the clipboard is destroyed.
  TEditorClipboardScope scope(clip);
  TSyntaxFixture f("int x = 42;\r\nint y;\r\n\r\n");
  // Each entry is a start offset and the colour that holds up to the next entry: "42" at 8 has
  // colour 2, the second "int" at 13 has colour 1.
  TColourTable parser(3, {{0, 1}, {3, 0}, {8, 2}, {10, 0}, {13, 1}, {16, 0}});
  f.E->SetSyntaxParser(&parser);
  struct TCase {
    const char* Name;
    int64_t From, To;  // selection; From == To: the caret's line
    const char* Text;
    const char* Runs;
    TClipboardSelKind Kind;
    uint8_t LineBreaks;
  };
  // Expected run starts count from the start of the copy, and the run it begins in is cut to start
  // at 0. For 2 to 9, the runs at 0, 3 and 8 become 0, 1 and 6. With the caret at 14 the copy
  // begins at its line's start, 13, so 13 and 16 become 0 and 3.
  const TCase cases[] = {
      {"within one line", 2, 9, "t x = 4", "0:1 1:0 6:2", skText, 1},
      {"whole lines", 0, 21, "int x = 42;\r\nint y;\r\n", "0:1 3:0 8:2 10:0 13:1 16:0", skWholeLines, 1},
      {"across lines", 9, 15, "2;\r\nin", "0:2 1:0 4:1", skText, 1},
      {"no selection: the caret's line", 14, 14, "int y;\r\n", "0:1 3:0", skWholeLines, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    clip.Colouring.reset();
    if (c.From == c.To) {
      f.E->ClearSelection();
      f.Caret(c.From);
    } else {
      f.E->SelectOffsets(false, c.From, c.To);
    }
    ASSERT_TRUE(f.E->CopyColoured(false));
    ASSERT_TRUE(clip.Colouring.has_value());
    EXPECT_EQ(clip.GetText(0), plat::Utf8ToUtf16(c.Text));
    EXPECT_EQ(Runs(*clip.Colouring), c.Runs);
    // The full palette goes along even when the runs use fewer styles, as for the caret's line, so
    // style numbers index it unchanged.
    ASSERT_EQ(clip.Colouring->Styles.size(), 3u);
    EXPECT_EQ(clip.Colouring->Styles[1].Foreground, TColourTable::Fg(1));
    EXPECT_EQ(clip.Colouring->Styles[0].Foreground, clDefault);
    EXPECT_EQ(clip.HeldContent()->Kind, c.Kind);
    EXPECT_EQ(clip.HeldContent()->LineBreaks, c.LineBreaks);
  }
  // An empty line copies nothing.
  const int puts = clip.ColouredPuts;
  f.E->ClearSelection();
  f.Caret(21);
  // True although nothing is put on the clipboard; false is the answer that leaves the copy to the
  // plain path.
  EXPECT_TRUE(f.E->CopyColoured(false));
  EXPECT_EQ(clip.ColouredPuts, puts);
}

TEST(EditorSyntaxCopy, LeavesBlocksLargeSelectionsAndPlainEditorsToThePlainCopy) {
  TColourClipboard clip;
  TEditorClipboardScope scope(clip);
  {
    SCOPED_TRACE("no parser");
    TSyntaxFixture f("abc\n");
    f.E->SelectOffsets(false, 0, 2);
    EXPECT_FALSE(f.E->CopyColoured(false));
  }
  {
    SCOPED_TRACE("a block");
    TSyntaxFixture f("abc\ndef\n");
    TColourTable parser(2, {{0, 1}});
    f.E->SetSyntaxParser(&parser);
    f.PaintAll();
    f.E->SelectOffsets(true, 1, 6);
    EXPECT_FALSE(f.E->CopyColoured(false));
  }
  {
    SCOPED_TRACE("over the limit");
    const int64_t limit = TVQEditorSyntax::kColouredCopyLimit;
    std::string text;
    while (static_cast<int64_t>(text.size()) < 2 * limit) text += "line of words\n";
    TSyntaxFixture f(text);
    TColourTable parser(2, {{0, 1}, {5, 0}});
    f.E->SetSyntaxParser(&parser);
    f.PaintAll();
    // The limit is inclusive: one character more is refused, exactly the limit is accepted. The
    // text is twice as long so that both selections fit.
    f.E->SelectOffsets(false, 0, limit + 1);
    EXPECT_FALSE(f.E->CopyColoured(false));
    f.E->SelectOffsets(false, 0, limit);
    EXPECT_TRUE(f.E->CopyColoured(false));
  }
  // All three blocks share this clipboard, so the single put is the copy at exactly the limit.
  EXPECT_EQ(clip.ColouredPuts, 1);
}

// The editor's copy command: coloured where it can be, plain text for a selection over the limit, one macro
// command either way.
TEST(EditorSyntaxCopy, TheCopyCommandCopiesColouredOrPlain) {
  TColourClipboard clip;
  TEditorClipboardScope scope(clip);
  const int64_t limit = TVQEditorSyntax::kColouredCopyLimit;
  std::string text;
  while (static_cast<int64_t>(text.size()) < 2 * limit) text += "int words;\n";
  TSyntaxFixture f(text);
  TColourTable parser(2, {{0, 1}, {3, 0}});
  f.E->SetSyntaxParser(&parser);
  f.PaintAll();
  edtext::TMacroRecording recording(*f.View);
  f.E->SelectOffsets(false, 0, 9);
  f.E->CopyToClipboard(false);
  EXPECT_EQ(clip.ColouredPuts, 1);
  EXPECT_EQ(clip.GetText(0), u"int words");
  ASSERT_TRUE(clip.Colouring.has_value());
  EXPECT_EQ(Runs(*clip.Colouring), "0:1 3:0");
  // Two megabytes: plain text only.
  f.E->SelectOffsets(false, 0, 2 * limit);
  f.E->CopyToClipboard(false);
  EXPECT_EQ(clip.ColouredPuts, 1);
  // Nothing is cut off: the text is ASCII, so each selected byte gives one UTF-16 unit.
  EXPECT_EQ(static_cast<int64_t>(clip.GetText(0).size()), 2 * limit);
  // Each command is recorded once, whether it ended as a coloured or a plain copy.
  EXPECT_EQ(recording.Names(),
            (std::vector<QString>{QStringLiteral("CopyToClipboard"), QStringLiteral("CopyToClipboard")}));
}

}  // namespace
