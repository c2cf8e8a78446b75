// Swapping the two views' selections (streams, column blocks, the carets' paragraphs), the swaps that are refused
// because the ranges share text, and putting a text in place of the selection.
#include <gtest/gtest.h>

#include <string>

#include "editortext_fixture.h"

using namespace edtext;

namespace {

using TPair = std::pair<int64_t, int64_t>;

TPair Sel(TVQEditorText& E, TAlternateView V) { return {E.Selection(V).Start.Offset, E.Selection(V).End.Offset}; }

TEST(EditorTextSwap, StreamSelectionsExchangeTheirTextsAsOneUndoStep) {
  TSplitFixture f("one two three");
  TVQEditorText& e = *f.E;
  e.SelectOffsets(false, 0, 3);
  e.SetActiveView(avAlternate);
  e.SelectOffsets(false, 13, 8);  // backward
  e.SetActiveView(avMain);
  f.Undo.Clear();
  e.SwapSelections();
  EXPECT_EQ(f.Text(), "three two one");
  EXPECT_EQ(Sel(e, avMain), (TPair{0, 5}));
  EXPECT_EQ(Sel(e, avAlternate), (TPair{10, 13}));
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(f.Undo.UndoItem(0)->GetCaption(), "swap selections");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "one two three");
  EXPECT_EQ(Sel(e, avMain), (TPair{0, 3}));
  EXPECT_EQ(Sel(e, avAlternate), (TPair{13, 8}));
  f.Undo.Redo();
  EXPECT_EQ(f.Text(), "three two one");
}

TEST(EditorTextSwap, SelectionsSharingTextAreNotSwapped) {
  struct Case {
    int64_t A0, A1, B0, B1;
    bool ARect, BRect;
  } cases[] = {
      {0, 7, 4, 13, false, false},  // partly overlapping
      {0, 13, 4, 7, false, false},  // the main view's range holds the other
      {4, 7, 0, 13, false, false},  // the other way round
      {4, 7, 4, 7, false, false},   // the same range
      {0, 3, 8, 13, true, false},   // a block and a stream
      {0, 7, 8, 14, true, true},    // blocks sharing line 1 (columns 0-2 of lines 0-1, 3-4 of lines 1-2)
  };
  for (const Case& c : cases) {
    TSplitFixture f(c.ARect && c.BRect ? "abcd\nabcd\nabcd" : "one two three");
    TVQEditorText& e = *f.E;
    e.SelectOffsets(c.ARect, c.A0, c.A1);
    e.SetActiveView(avAlternate);
    e.SelectOffsets(c.BRect, c.B0, c.B1);
    e.SetActiveView(avMain);
    const std::string before = f.Text();
    f.Undo.Clear();
    e.SwapSelections();
    EXPECT_EQ(f.Text(), before) << c.A0 << ".." << c.A1 << " / " << c.B0 << ".." << c.B1;
    EXPECT_EQ(f.Undo.UndoCount(), 0);
  }
}

TEST(EditorTextSwap, BlocksExchangeTheirRows) {
  TSplitFixture f("abcd\nabcd\nxyzw\nxyzw");
  TVQEditorText& e = *f.E;
  e.SelectOffsets(true, 0, 7);  // columns 0-2 of lines 0-1: "ab"
  e.SetActiveView(avAlternate);
  e.SelectOffsets(true, 11, 18);  // columns 1-3 of lines 2-3: "yz"
  e.SetActiveView(avMain);
  e.SwapSelections();
  EXPECT_EQ(f.Text(), "yzcd\nyzcd\nxabw\nxabw");
  const TTextSelectionRange& a = e.Selection(avMain);
  EXPECT_TRUE(a.Rectangular);
  EXPECT_EQ(a.LowOffset(), 0);
  EXPECT_EQ(a.HighOffset(), 7);
  const TTextSelectionRange& b = e.Selection(avAlternate);
  EXPECT_EQ(b.LowOffset(), 11);
  EXPECT_EQ(b.HighOffset(), 18);
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "abcd\nabcd\nxyzw\nxyzw");
}

TEST(EditorTextSwap, ParagraphsOfTheTwoCarets) {
  TSplitFixture f("aa\nbbb\nc");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(1);
  e.SetActiveView(avAlternate);
  e.SetCaretOffset(4);  // paragraph 1
  e.SetActiveView(avMain);
  e.SwapSelections();
  EXPECT_EQ(f.Text(), "bbb\naa\nc");
  // The last paragraph without a break keeps the lines apart.
  e.SetActiveView(avAlternate);
  e.SetCaretOffset(8);
  e.SetActiveView(avMain);
  e.SetCaretOffset(0);
  e.SwapSelections();
  EXPECT_EQ(f.Text(), "c\naa\nbbb");
  // The empty paragraph after a final break: nothing.
  TSplitFixture g("aa\n");
  g.E->SetActiveView(avAlternate);
  g.E->SetCaretOffset(3);
  g.E->SetActiveView(avMain);
  g.E->SwapSelections();
  EXPECT_EQ(g.Text(), "aa\n");
  // Both carets on one paragraph: nothing.
  e.SetCaretOffset(3);
  e.SetOtherCaret(nullptr);
  f.Undo.Clear();
  e.SwapSelections();
  EXPECT_EQ(f.Text(), "c\naa\nbbb");
  EXPECT_EQ(f.Undo.UndoCount(), 0);
}

TEST(EditorTextSwap, NothingWithoutTheAlternateViewOrWhenReadOnly) {
  TTextFixture f("aa\nbb");
  f.E->SelectOffsets(false, 0, 1);
  f.E->SwapSelections();
  EXPECT_EQ(f.Text(), "aa\nbb");
  TSplitFixture g("aa\nbb");
  g.E->SetActiveView(avAlternate);
  g.E->SetCaretOffset(4);
  g.E->SetActiveView(avMain);
  g.E->ReadOnly = true;
  g.E->SwapSelections();
  EXPECT_EQ(g.Text(), "aa\nbb");
}

TEST(EditorTextReplaceSelection, TheNewTextIsSelectedInTheOldDirection) {
  struct Case {
    int64_t Start, End;
    const char16_t* Text;
    const char* Result;
    int64_t NewStart, NewEnd, Caret;
  } cases[] = {
      {4, 7, u"2", "one 2 three", 4, 5, 5},
      {7, 4, u"22", "one 22 three", 6, 4, 6},
      {4, 4, u"x", "one xtwo three", 4, 5, 5},  // an empty selection: an insertion at it
      {3, 8, u"", "onethree", 3, 3, 3},
  };
  for (const Case& c : cases) {
    TTextFixture f("one two three");
    TVQEditorText& e = *f.E;
    e.SelectOffsets(false, c.Start, c.End);
    e.SetCaretOffset(c.End);
    e.ReplaceSelectionText(c.Text);
    EXPECT_EQ(f.Text(), c.Result);
    EXPECT_EQ(e.Selection(avMain).Start.Offset, c.NewStart) << c.Result;
    EXPECT_EQ(e.Selection(avMain).End.Offset, c.NewEnd) << c.Result;
    EXPECT_EQ(e.ActiveCaret().Offset, c.Caret) << c.Result;
  }
  // A block takes the rows of the text at its top-left corner.
  TTextFixture f("abcd\nabcd\nabcd");
  TVQEditorText& e = *f.E;
  e.SelectOffsets(true, 1, 8);  // columns 1-3 of lines 0-1
  e.ReplaceSelectionText(u"X\r\nY\r\n");
  EXPECT_EQ(f.Text(), "aXd\naYd\nabcd");
  EXPECT_TRUE(e.Selection(avMain).Rectangular);
  EXPECT_EQ(e.Selection(avMain).LowOffset(), 1);
  EXPECT_EQ(e.Selection(avMain).HighOffset(), 6);
  // Alone, the replacement is one undo step that gives the old text back.
  TTextFixture h("one two three");
  h.E->SelectOffsets(false, 4, 7);
  h.Undo.Clear();
  h.E->ReplaceSelectionText(u"2");
  ASSERT_EQ(h.Undo.UndoCount(), 1);
  EXPECT_EQ(h.Undo.UndoItem(0)->GetCaption(), "replace");
  h.Undo.Undo();
  EXPECT_EQ(h.Text(), "one two three");
  EXPECT_EQ(h.E->Selection(avMain).Start.Offset, 4);
  EXPECT_EQ(h.E->Selection(avMain).End.Offset, 7);
  TTextFixture g("ab");
  g.E->ReadOnly = true;
  g.E->SelectOffsets(false, 0, 2);
  g.E->ReplaceSelectionText(u"x");
  EXPECT_EQ(g.Text(), "ab");
}

}  // namespace
