// Folding by indentation on its worker: the blocks the levels make, the small-block rule for deep levels, tab
// stops, folded blocks that survive a new scan, and a scan stopped by an edit that hands nothing over.
#include <gtest/gtest.h>

#include "editoride_fixture.h"

using namespace idetest;

namespace {

std::string IndentBlocks(const std::vector<std::string>& Text, std::vector<int> Stops = {}) {
  TIDEFixture f(Lines(Text));
  if (!Stops.empty()) f.E->SetTabStops(Stops);
  f.E->SetFoldingMode(3);
  f.E->WaitForIndentFolding();
  return f.Blocks();
}

TEST(EditorIDEIndent, LevelsBecomeBlocks) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Text;
    const char* Blocks;
  };
  const TCase cases[] = {
      {"two indented runs", {"a", "  b", "  c", "d", "  e", "  f"}, "0-2 3-5"},
      {"blank lines inside a run", {"a", "  b", "", "  c", "d"}, "0-3"},
      {"a header followed by a blank line", {"a", "", "  b", "  c", "d"}, "0-3"},
      {"nested levels", {"a", " b", "  c", "  d", " e", "f"}, "0-4 1-3"},
      {"last lines indented: the open levels end on the final paragraph",
       {"a", "b", "  c", "    d", "    e"},
       "1-4 2-4"},
      {"a level that starts at paragraph 0 is no block", {"  a", "  b", "  c"}, ""},
      {"no indentation", {"a", "b", "c"}, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(IndentBlocks(c.Text), c.Blocks) << c.Name;
}

TEST(EditorIDEIndent, DeepLevelsFoldOnlyWhenLongEnough) {
  // Levels 0 to 3 always fold; deeper ones only when they span more than half the visible lines (11 / 2 = 5).
  const std::vector<std::string> shortDeep = {"a", " b", "  c", "   d", "    e", "     f", "     g", "x"};
  EXPECT_EQ(IndentBlocks(shortDeep), "0-6 1-6 2-6");
  std::vector<std::string> longDeep = {"a", " b", "  c", "   d", "    e"};
  for (int i = 0; i < 8; ++i) longDeep.push_back("     f" + std::to_string(i));
  longDeep.push_back("x");
  EXPECT_EQ(IndentBlocks(longDeep), "0-12 1-12 2-12 3-12 4-12");
}

TEST(EditorIDEIndent, TabsAdvanceToTheTabStopsFirst) {
  // With a stop at column 3 a tab and three spaces indent alike; on the 8-column grid they do not.
  const std::vector<std::string> text = {"a", "\tb", "   c", "d"};
  EXPECT_EQ(IndentBlocks(text, {3}), "0-2");
  EXPECT_NE(IndentBlocks(text), "0-2");
}

TEST(EditorIDEIndent, FoldedBlocksSurviveANewScan) {
  TIDEFixture f(Lines({"a", "  b", "  c", "d", "e", "f", "g"}));
  f.E->AddFoldingBlock(4, 6, true);
  f.E->AddFoldingBlock(3, 5, false);
  f.E->SetFoldingMode(3);
  f.E->WaitForIndentFolding();
  EXPECT_EQ(f.Blocks(), "0-2 4-6+");
  EXPECT_GE(f.E->IndentHandovers, 1);
}

TEST(EditorIDEIndent, AnEditStopsTheScanAndNothingIsHandedOver) {
  // A large text: the scan waits for the paragraph table, which grows only as the window thread takes it.
  std::string big;
  for (int i = 0; i < 200000; ++i) big += (i % 3 ? "  x\n" : "x\n");
  TIDEFixture f(big);
  f.E->AddFoldingBlock(0, 1, true);
  f.E->SetFoldingMode(3);
  ASSERT_TRUE(f.E->IndentThreadRunning());
  f.E->SetCaretOffset(40);
  f.E->InsertString(u"y");
  f.E->WaitForIndentFolding();
  EXPECT_EQ(f.E->IndentHandovers, 0);
  EXPECT_EQ(f.E->Blocks().size(), 1u);
  // The timer brings the scan back.
  for (int i = 0; i < 5; ++i) f.E->ReparseTimerTick();
  f.E->WaitForIndentFolding();
  EXPECT_EQ(f.E->IndentHandovers, 1);
  const auto blocks = f.E->Blocks();
  ASSERT_EQ(blocks.size(), 66667u);
  EXPECT_EQ(blocks[0], (TVQEditorIDE::TBlock{0, 2, true, 0}));
  EXPECT_EQ(blocks[1], (TVQEditorIDE::TBlock{3, 5, false, 0}));
}

TEST(EditorIDEIndent, PausedEditorsWaitToStartTheirScan) {
  TIDEFixture f(Lines({"a", "  b", "c"}));
  f.E->PauseBackgroundLayout();
  f.E->SetFoldingMode(3);
  f.E->ReparseTimerTick();
  f.E->ResumeBackgroundLayout();
  f.E->WaitForIndentFolding();
  EXPECT_EQ(f.Blocks(), "0-1");
  // Mode 0 stops the work.
  f.E->SetFoldingMode(0);
  EXPECT_FALSE(f.E->IndentThreadRunning());
}

}  // namespace
