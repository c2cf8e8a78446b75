// The text editor's caret and selection setters and selection commands: clamped caret offsets, the navigation undo
// steps they record (and undo and redo giving back both views' carets and selections), whole paragraphs and whole
// words keeping a selection's direction, the search range, the word at the caret, the words handed to the spelling
// checker and the selected bytes as data.
#include <gtest/gtest.h>

#include <string>

#include "editortext_fixture.h"

namespace editortext_select_test {

using namespace edtext;

namespace {

QString NewestCaption(TUndoBase& U) {
  return U.UndoCount() > 0 ? U.UndoItem(U.UndoCount() - 1)->GetCaption() : QString();
}

using TPair = std::pair<int64_t, int64_t>;

TPair Sel(TVQEditorText& E, TAlternateView V = avMain) {
  return {E.Selection(V).Start.Offset, E.Selection(V).End.Offset};
}

std::string Bytes(const TVQEditorData& D) {
  ByteString b;
  D.GetBytesBetween(b, 0, D.Size);
  return std::string(b.begin(), b.end());
}

TEST(EditorTextSelect, CaretOffsetsAreClampedToTheText) {
  TTextFixture f("abc\ndef");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(-5);
  EXPECT_EQ(e.ActiveCaret().Offset, 0);
  e.SetCaretOffset(7 + 10);
  EXPECT_EQ(e.ActiveCaret().Offset, 7);
  EXPECT_EQ(e.ActiveCaret().Line, 1);
  EXPECT_EQ(e.ActiveCaret().Column, 3);
  // The two moves merge into one step; undo goes back to the start.
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(NewestCaption(f.Undo), "cursor move");
  f.Undo.Undo();
  EXPECT_EQ(e.ActiveCaret().Offset, 0);
  f.Undo.Redo();
  EXPECT_EQ(e.ActiveCaret().Offset, 7);
}

TEST(EditorTextSelect, SettingTheSamePlaceRecordsNothing) {
  TTextFixture f("abc\ndef");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(0);
  e.SetCaret(f.At(0));
  e.SelectOffsets(false, 2, 2);  // an empty selection elsewhere is still a change of the selection
  const int steps = f.Undo.UndoCount();
  e.SelectOffsets(false, 2, 2);
  e.SetCaret(e.ActiveCaret());
  EXPECT_EQ(f.Undo.UndoCount(), steps);
}

TEST(EditorTextSelect, StaleAndPlainOffsetPositionsArePlacedFirst) {
  TTextFixture f("abc\n\tdef\n");
  TVQEditorText& e = *f.E;
  TTextCaretPos stale(7);  // "de|f" after a tab of 8 columns
  stale.Stale = true;
  e.SetCaret(stale);
  EXPECT_FALSE(e.ActiveCaret().Stale);
  EXPECT_EQ(e.ActiveCaret().Line, 1);
  EXPECT_EQ(e.ActiveCaret().Column, 10);
  e.SelectRange(TLinearCaretPos(1), TLinearCaretPos(6), false);
  EXPECT_EQ(e.Selection(avMain).End.Line, 1);
  EXPECT_EQ(e.Selection(avMain).End.Column, 9);
}

TEST(EditorTextSelect, SelectAllKeepsTheCaretAndRecordsOneSelectionStep) {
  TTextFixture f("one\ntwo");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(5);
  const int before = f.Undo.UndoCount();
  e.SelectAll();
  EXPECT_EQ(Sel(e), (TPair{0, 7}));
  EXPECT_EQ(e.ActiveCaret().Offset, 5);
  EXPECT_EQ(NewestCaption(f.Undo), "selection");
  EXPECT_LE(f.Undo.UndoCount(), before + 1);
  f.Undo.Undo();
  EXPECT_TRUE(e.Selection(avMain).IsEmpty());

  TTextFixture empty("");
  empty.E->SelectAll();
  EXPECT_EQ(empty.Undo.UndoCount(), 0);
  EXPECT_TRUE(empty.E->Selection(avMain).IsEmpty());
}

TEST(EditorTextSelect, UndoAndRedoGiveBackBothViewsCaretsAndSelections) {
  TSplitFixture f("alpha\nbeta\ngamma\n");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(2);
  e.SetOtherCaret(nullptr);
  e.SelectOffsets(false, 0, 2);
  e.SetOtherSelection(nullptr);
  f.Undo.Clear();
  // Another command on top (not merged: a step that the test can undo alone).
  e.SetActiveView(avAlternate);
  EXPECT_EQ(NewestCaption(f.Undo), "focus editor");
  e.SelectOffsets(false, 12, 8);
  e.SetCaretOffset(8);
  e.SetOtherSelection(nullptr);  // view 0 gets the same selection
  EXPECT_EQ(Sel(e, avMain), (TPair{12, 8}));
  while (f.Undo.UndoCount() > 0) f.Undo.Undo();
  EXPECT_EQ(e.ActiveView, avMain);
  EXPECT_EQ(Sel(e, avMain), (TPair{0, 2}));
  EXPECT_EQ(Sel(e, avAlternate), (TPair{0, 2}));
  EXPECT_EQ(e.Caret(avMain).Offset, 2);
  EXPECT_EQ(e.Caret(avAlternate).Offset, 2);
  while (f.Undo.RedoCount() > 0) f.Undo.Redo();
  EXPECT_EQ(e.ActiveView, avAlternate);
  EXPECT_EQ(Sel(e, avAlternate), (TPair{12, 8}));
  EXPECT_EQ(Sel(e, avMain), (TPair{12, 8}));
  EXPECT_EQ(e.Caret(avAlternate).Offset, 8);
}

TEST(EditorTextSelect, RectangularSelectionsOnlyWhenAllowed) {
  TTextFixture f("abcdef\nabcdef\n");
  TVQEditorText& e = *f.E;
  e.SelectOffsets(true, 1, 11);
  EXPECT_TRUE(e.Selection(avMain).Rectangular);
  e.ClearSelection();  // keeps the flag
  EXPECT_TRUE(e.Selection(avMain).IsEmpty());
  EXPECT_TRUE(e.Selection(avMain).Rectangular);
  e.RectangularAllowed = false;
  e.SelectOffsets(true, 1, 11);
  EXPECT_FALSE(e.Selection(avMain).Rectangular);
}

TEST(EditorTextSelect, FullParagraphsKeepTheDirection) {
  // "one\n" 0..4, "two\n" 4..8, "three" 8..13 (no final break).
  struct Case {
    int64_t Start, End, NewStart, NewEnd;
    int First, EndPara;
  } cases[] = {
      {5, 6, 4, 8, 1, 2},     // inside one paragraph
      {6, 5, 8, 4, 1, 2},     // backward stays backward
      {4, 4, 4, 8, 1, 2},     // empty at a paragraph start: that paragraph
      {1, 4, 0, 4, 0, 1},     // upper end at a paragraph start: not added
      {4, 1, 4, 0, 0, 1},     //
      {2, 9, 0, 13, 0, 3},    // the last paragraph ends at the data size
      {13, 13, 8, 13, 2, 3},  // empty at the end
  };
  for (const Case& c : cases) {
    TTextFixture f("one\ntwo\nthree");
    TVQEditorText& e = *f.E;
    e.SelectOffsets(false, c.Start, c.End);
    e.SetCaretOffset(c.End);
    int first = -1, end = -1;
    e.SelectionParaRange(first, end);
    EXPECT_EQ(Sel(e), (TPair{c.NewStart, c.NewEnd})) << c.Start << ".." << c.End;
    EXPECT_EQ(e.ActiveCaret().Offset, c.NewEnd) << c.Start << ".." << c.End;
    EXPECT_EQ(first, c.First) << c.Start << ".." << c.End;
    EXPECT_EQ(end, c.EndPara) << c.Start << ".." << c.End;
  }
}

TEST(EditorTextSelect, FullUnitsGrowOverWordsThenBlanksThenOtherRuns) {
  struct Case {
    const char* Text;
    int64_t Start, End;
    bool Other;
    int64_t NewStart, NewEnd;
  } cases[] = {
      {"one two", 4, 4, false, 4, 7},      // just before the second word
      {"one two", 5, 2, false, 7, 0},      // backward stays backward
      {"one   two", 4, 4, false, 4, 4},    // between blanks, no other runs: nothing
      {"one   two", 4, 4, true, 3, 6},     // the run of three spaces
      {"a -- b", 3, 3, true, 1, 5},        // between non-word characters: the whole run
      {"x_y9 z", 2, 2, false, 0, 4},       // connector punctuation and digits are word characters
      {"two\n\nthree", 4, 4, true, 3, 5},  // the line breaks are blanks
  };
  for (const Case& c : cases) {
    TTextFixture f(c.Text);
    TVQEditorText& e = *f.E;
    e.SelectOffsets(false, c.Start, c.End);
    e.SetCaretOffset(c.End);
    e.SelectFullUnits(c.Other);
    EXPECT_EQ(Sel(e), (TPair{c.NewStart, c.NewEnd})) << c.Text << " " << c.Start;
    EXPECT_EQ(e.ActiveCaret().Offset, c.NewEnd) << c.Text << " " << c.Start;
  }
}

TEST(EditorTextSelect, FullUnitsDoNothingFromVirtualSpace) {
  TTextFixture f("word\nnext");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(4);
  e.MoveCaretToColumn(e.ActiveCaret(), 7, true, false, avMain, true, true, true);
  ASSERT_EQ(e.ActiveCaret().VirtualSpace, 3);
  e.SelectFullUnits(true);
  EXPECT_TRUE(e.Selection(avMain).IsEmpty());
}

TEST(EditorTextSelect, SelectionCommandsRecordTheirMacroSteps) {
  TTextFixture f("one two\nthree");
  TMacroRecording macro(f.View);
  TVQEditorText& e = *f.E;
  e.SelectAll();
  e.SelectFullParas();
  e.SelectFullUnits(false);
  e.ClearSelection();
  e.ClearSearchRange();
  EXPECT_EQ(macro.Names(), (std::vector<QString>{"SelectAll", "SelectFullParas", "SelectFullUnits", "ClearSelection",
                                                 "ClearSearchRange"}));
}

TEST(EditorTextSelect, SearchRangeFromTheSelectionAndCleared) {
  TSplitFixture f("alpha beta gamma");
  TVQEditorText& e = *f.E;
  e.SelectOffsets(false, 6, 10);
  e.SetSearchRange(e.Selection(avMain));  // the selection object itself: a copy of it
  EXPECT_TRUE(e.HasSearchRange());
  EXPECT_EQ(e.SearchRange->Start.Offset, 6);
  EXPECT_EQ(e.SearchRange->End.Offset, 10);
  e.SetSearchRange(TTextSelectionRange(f.At(0), f.At(5)));
  EXPECT_EQ(e.SearchRange->End.Offset, 5);
  const int steps = f.Undo.UndoCount();
  e.ClearSearchRange();
  EXPECT_FALSE(e.HasSearchRange());
  EXPECT_EQ(e.SearchRange->Start.Offset, 0);
  EXPECT_EQ(e.SearchRange->End.Offset, 0);
  EXPECT_EQ(f.Undo.UndoCount(), steps);  // the search range is not an undo matter
}

TEST(EditorTextSelect, WordAtCaret) {
  struct Case {
    int64_t Caret;
    const char* Word;
  } cases[] = {{0, "alpha"}, {3, "alpha"}, {5, "alpha"}, {6, "be_ta"}, {12, ""}, {15, "x9"}};
  TTextFixture f("alpha be_ta -- x9");
  TVQEditorText& e = *f.E;
  for (const Case& c : cases) {
    e.SetCaretOffset(c.Caret);
    std::u16string w;
    EXPECT_EQ(e.WordAtCaret(false, w), *c.Word != 0) << c.Caret;
    EXPECT_EQ(QString::fromStdU16String(w), QString(c.Word)) << c.Caret;
  }
  std::u16string w;
  e.SelectOffsets(false, 2, 8);
  EXPECT_TRUE(e.WordAtCaret(true, w));
  EXPECT_EQ(w, u"pha be");
  TTextFixture empty("");
  EXPECT_FALSE(empty.E->WordAtCaret(false, w));
  EXPECT_TRUE(w.empty());
}

TEST(EditorTextSelect, NextWordForSpellingSkipsNumbersAndSaysWhatWasPassed) {
  TTextFixture f("  don't 42x, well");
  TVQEditorText& e = *f.E;
  int64_t start = 0, end = 0;
  bool skipped = false;
  e.NextWordForSpelling(start, end, skipped);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 7);
  EXPECT_FALSE(skipped);  // only spaces passed
  start = end;
  e.NextWordForSpelling(start, end, skipped);
  EXPECT_EQ(start, 13);  // "42x" has digits, the comma is passed too
  EXPECT_EQ(end, 17);
  EXPECT_TRUE(skipped);
  start = end;
  e.NextWordForSpelling(start, end, skipped);
  EXPECT_EQ(start, -1);
}

TEST(EditorTextSelect, CopySelectionDataOfStreamsAndBlocks) {
  TTextFixture f("abcdef\nab\nabcdef");
  TVQEditorText& e = *f.E;
  EXPECT_EQ(e.CopySelectionData(), nullptr);
  e.SelectOffsets(false, 8, 2);
  EXPECT_EQ(Bytes(*e.CopySelectionData()), "cdef\na");
  // A block over three lines: columns 1..4, nothing where the short line ends before them; every row ends in the
  // editor's line-break style.
  e.LineBreakStyle = 1;
  e.SelectOffsets(true, 1, 14);
  ASSERT_TRUE(e.Selection(avMain).Rectangular);
  EXPECT_EQ(Bytes(*e.CopySelectionData()), "bcd\r\nb\r\nbcd\r\n");
  e.LineBreakStyle = 2;
  e.SelectOffsets(true, 0, 2);  // one line: the bytes between the ends, no break
  EXPECT_EQ(Bytes(*e.CopySelectionData()), "ab");
}

}  // namespace

}  // namespace editortext_select_test
