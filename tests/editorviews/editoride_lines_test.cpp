// The code editor's visible lines and its blocks across edits: stepping and counting skip folded lines, a folded
// word-wrapped paragraph keeps only its first display line, a caret on a hidden line unfolds its block, and blocks
// stay on their paragraphs through deletions, insertions and replacements.
#include <gtest/gtest.h>

#include "editoride_fixture.h"

using namespace idetest;

namespace {

TEST(EditorIDELines, SteppingAndCountingSkipFoldedLines) {
  TIDEFixture f(Numbered(20));
  f.E->AddFoldingBlock(2, 5, true);
  f.E->AddFoldingBlock(3, 4, true);  // nested in a folded block: hidden with it
  f.E->AddFoldingBlock(8, 9, true);
  f.E->AddFoldingBlock(12, 14, false);
  EXPECT_EQ(f.VisibleLines(), (std::vector<int>{0, 1, 2, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  struct TStep {
    int Line, Delta, Clamp, Expected;
  };
  const TStep steps[] = {
      {0, 3, -1, 6},    {2, 1, -1, 6},     {6, -1, -1, 2},   {4, 0, -1, 2},  // a hidden line counts as its block's
      {4, 1, -1, 6},    {10, -3, -1, 6},   {19, -17, -1, 0}, {0, 100, -1, 19},
      {0, 100, 50, 50}, {19, -100, -1, 0}, {8, 1, -1, 10},
  };
  for (const TStep& s : steps)
    EXPECT_EQ(f.E->StepLines(s.Line, s.Delta, s.Clamp, avMain), s.Expected) << s.Line << " " << s.Delta;
  EXPECT_EQ(f.E->LineDistance(0, 19, avMain), 15);
  EXPECT_EQ(f.E->LineDistance(19, 2, avMain), -13);
  EXPECT_EQ(f.E->LineDistance(2, 6, avMain), 1);
  EXPECT_TRUE(f.E->LineHidden(3, avMain));
  EXPECT_FALSE(f.E->LineHidden(2, avMain));
  // Unfolded, everything is visible again.
  f.E->UnfoldAll();
  EXPECT_EQ(f.E->LineDistance(0, 19, avMain), 19);
  EXPECT_EQ(f.E->StepLines(0, 3, -1, avMain), 3);
}

TEST(EditorIDELines, PaintingSkipsHiddenLines) {
  TIDEFixture f(Numbered(40));
  f.E->AddFoldingBlock(1, 20, true);
  f.View->Marks.clear();
  f.E->PaintLines(0, f.E->StepLines(0, 10, -1, avMain), avMain);
  // The text rows: line 0, line 1 (folded), then lines 21 on.
  std::vector<int> tops;
  for (const auto& m : f.View->Marks) tops.push_back(m.Cell.top() - f.View->TextRect.top());
  ASSERT_FALSE(tops.empty());
  EXPECT_EQ(tops[0], 16);  // the folded block's box, on the second row
  EXPECT_EQ(f.View->Marks[0].Kind, 1);
}

TEST(EditorIDELines, TheCaretWalksOverFoldedLinesAndPrintingMayShowThem) {
  TIDEFixture f(Numbered(20));
  f.E->AddFoldingBlock(2, 5, true);
  f.E->SetCaretOffset(f.ParaStart(2) + 1);
  f.E->CaretDown(0);
  EXPECT_EQ(f.E->GetCaretOffset(), f.ParaStart(6) + 1);
  f.E->CaretUp(0);
  EXPECT_EQ(f.E->GetCaretOffset(), f.ParaStart(2) + 1);
  EXPECT_EQ(f.Blocks(), "2-5+");
  // Printed as shown the folded lines stay away; printed whole they are there.
  auto printed = [&](bool AsShown) {
    f.View->Texts.clear();
    f.E->PaintLinesForPrint(0, 7, AsShown);
    std::u16string all;
    for (const std::u16string& t : f.View->Texts) all += t;
    return all;
  };
  EXPECT_EQ(printed(true).find(u"line 3"), std::u16string::npos);
  EXPECT_NE(printed(true).find(u"line 6"), std::u16string::npos);
  EXPECT_NE(printed(false).find(u"line 3"), std::u16string::npos);
  EXPECT_EQ(f.Blocks(), "2-5+");
  EXPECT_EQ(f.E->StepLines(2, 1, -1, avMain), 6);
}

TEST(EditorIDELines, AFoldedWrappedParagraphKeepsItsFirstDisplayLine) {
  // Paragraph 1 wraps over three display lines at 10 columns.
  TIDEFixture f(Lines({"top", "aaaa bbbb cccc dddd eeee ffff", "in 1", "in 2", "after"}));
  f.E->SetWordWrap(10, 0);
  ASSERT_GT(f.E->LineCounts[avMain], 7);
  const int first = f.E->LineOfOffset(avMain, f.ParaStart(1));
  const int after = f.E->LineOfOffset(avMain, f.ParaStart(4));
  f.E->AddFoldingBlock(1, 3, true);
  EXPECT_EQ(f.VisibleLines(), (std::vector<int>{0, first, after}));
  // A caret placed on a hidden continuation line unfolds the block.
  f.E->SetCaretOffset(f.ParaStart(1) + 12);
  EXPECT_EQ(f.Blocks(), "1-3");
  EXPECT_EQ(f.VisibleLines().size(), static_cast<size_t>(f.E->LineCounts[avMain] - 1));
  // A block from a selection inside the wrapped paragraph hides only its continuation lines.
  f.E->SelectOffsets(false, f.ParaStart(1) + 1, f.ParaStart(1) + 20);
  f.E->Fold();
  // The block that starts there takes the selection's end.
  EXPECT_EQ(f.Blocks(), "1-1+");
  const int in1 = f.E->LineOfOffset(avMain, f.ParaStart(2));
  EXPECT_EQ(f.VisibleLines(), (std::vector<int>{0, first, in1, in1 + 1, after}));
}

// Each case edits a 20-line text with blocks 2-5, 8-10 and 14-16.
struct TEditCase {
  const char* Name;
  int FromPara, FromColumn, ToPara, ToColumn;  // the replaced range
  const char* Text;                            // what replaces it
  const char* Blocks;
};

void RunEdit(const TEditCase& c) {
  TIDEFixture f(Numbered(20));
  f.E->AddFoldingBlock(2, 5, false);
  f.E->AddFoldingBlock(8, 10, true);
  f.E->AddFoldingBlock(14, 16, false);
  const int64_t from = f.ParaStart(c.FromPara) + c.FromColumn, to = f.ParaStart(c.ToPara) + c.ToColumn;
  auto repl = TVQEditorDataBuffered::CreateFromEncoded(c.Text, dfUtf8);
  f.E->ReplaceRange(from, to, std::string_view(c.Text).empty() ? nullptr : repl.get(), true, nullptr, -1);
  EXPECT_EQ(f.Blocks(), c.Blocks) << c.Name;
}

TEST(EditorIDELines, BlocksStayOnTheirParagraphsThroughEdits) {
  const TEditCase cases[] = {
      {"deleting lines before a block moves it up", 0, 0, 2, 0, "", "0-3 6-8+ 12-14"},
      {"deleting a block's lines removes it", 8, 0, 11, 0, "", "2-5 11-13"},
      {"deleting a block's first line removes it", 2, 0, 3, 0, "", "7-9+ 13-15"},
      {"deleting lines inside a block shortens it", 3, 2, 4, 2, "", "2-4 7-9+ 13-15"},
      {"joining a block's last line to an earlier one removes the block", 3, 2, 5, 2, "", "6-8+ 12-14"},
      {"inserting lines before a block moves it down", 1, 3, 1, 3, "x\ny\n", "4-7 10-12+ 16-18"},
      {"inserting lines at a block's start moves it", 8, 0, 8, 0, "x\n", "2-5 9-11+ 15-17"},
      {"inserting lines inside a block grows it", 9, 1, 9, 1, "x\ny\n", "2-5 8-12+ 16-18"},
      {"typing on one line changes nothing", 9, 1, 9, 3, "abc", "2-5 8-10+ 14-16"},
      // Two lines become one: the paragraphs both texts share keep their blocks.
      {"a replacement with fewer lines", 11, 2, 13, 2, "z\n", "2-5 8-10+ 13-15"},
      {"a replacement with more lines", 11, 2, 12, 2, "a\nb\nc\n", "2-5 8-10+ 16-18"},
  };
  for (const TEditCase& c : cases) RunEdit(c);
}

TEST(EditorIDELines, AReplacementMatchesPureInsertionsAndDeletions) {
  // Replacing an empty range equals inserting; replacing by nothing equals deleting.
  for (int para = 0; para < 20; para += 3) {
    TIDEFixture a(Numbered(20)), b(Numbered(20));
    for (TIDEFixture* f : {&a, &b}) {
      f->E->AddFoldingBlock(2, 5, false);
      f->E->AddFoldingBlock(9, 12, false);
    }
    const int64_t at = a.ParaStart(para) + 2;
    auto repl = TVQEditorDataBuffered::CreateFromEncoded("p\nq\n", dfUtf8);
    a.E->ReplaceRange(at, at, repl.get(), true, nullptr, -1);
    b.E->SetCaretOffset(at);
    b.E->InsertString(u"p\nq\n");
    EXPECT_EQ(a.Blocks(), b.Blocks()) << "insert at " << para;
  }
  for (int para = 0; para < 17; para += 3) {
    TIDEFixture a(Numbered(20)), b(Numbered(20));
    for (TIDEFixture* f : {&a, &b}) {
      f->E->AddFoldingBlock(2, 5, false);
      f->E->AddFoldingBlock(9, 12, true);
    }
    const int64_t from = a.ParaStart(para) + 1, to = a.ParaStart(para + 2) + 1;
    auto repl = TVQEditorDataBuffered::CreateFromEncoded("", dfUtf8);
    a.E->ReplaceRange(from, to, repl.get(), true, nullptr, -1);
    b.E->SelectOffsets(false, from, to);
    b.E->DeleteSelection();
    EXPECT_EQ(a.Blocks(), b.Blocks()) << "delete at " << para;
  }
}

TEST(EditorIDELines, EditsRestartTheReparseTimerWhichStartsIndentationFolding) {
  TIDEFixture f(Lines({"a", "  b", "  c", "d"}));
  f.E->SetFoldingMode(3);
  f.E->WaitForIndentFolding();
  EXPECT_EQ(f.Blocks(), "0-2");
  f.E->SetCaretOffset(f.ParaStart(3) + 1);
  f.E->InsertString(u"\n  e");
  EXPECT_TRUE(f.E->ReparseTimer().isActive());
  EXPECT_EQ(f.E->ReparseTimer().interval(), 400);
  for (int i = 0; i < 4; ++i) f.E->ReparseTimerTick();
  EXPECT_TRUE(f.E->ReparseTimer().isActive());
  EXPECT_FALSE(f.E->IndentThreadRunning());
  // An edit starts the count again.
  f.E->InsertString(u"f");
  EXPECT_EQ(f.E->ReparseTickCount(), 0);
  for (int i = 0; i < 5; ++i) f.E->ReparseTimerTick();
  EXPECT_FALSE(f.E->ReparseTimer().isActive());
  EXPECT_TRUE(f.E->IndentThreadRunning());
  f.E->WaitForIndentFolding();
  EXPECT_EQ(f.Blocks(), "0-2 3-4");
}

}  // namespace
