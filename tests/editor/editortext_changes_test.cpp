// How the text editor's kept positions follow the buffer's edits: carets of both views, selections (stream and
// rectangular), the search range, anchors and the edit-position history, with the insertion flags, outside and
// inside a change bracket; and what the observer hands to the undo recorder and to KeepDeletedData.
#include <gtest/gtest.h>

#include "editor/editortext_fixture.h"

namespace {

using edtext::TSplitFixture;
using edtext::TTextFixture;

// The position tests put carets, ranges or anchors at byte offsets, edit the buffer directly
// instead of through an editor command, and read the positions back. The editor learns of each
// edit as the buffer's observer. Text inserted ahead of a position shifts it, a deletion around it
// collapses it to the deletion point, and for text inserted exactly at it the insertion flags
// decide, so they are set before the edit. Outside a BeginChange/EndChange pair line and column
// are current at once; inside one only the offset is, until EndChange.
TEST(EditorTextPositions, TwoViewsSharingACaretBothMoveWhenInsertMovesAll) {
  for (bool all : {true, false}) {
    SCOPED_TRACE(all);
    TSplitFixture f("abc\ndef");
    TVQEditorText& e = *f.E;
    e.InsertMovesAll = all;
    e.InsertAtStartMoves = false;
    e.InsertAtEndMoves = false;
    e.SetCaretOffset(5);
    e.SetOtherCaret(nullptr);  // the alternate caret at the same place
    ASSERT_EQ(e.Carets[avAlternate]->Offset, 5);
    f.Buffer->InsertBytesAt("XY", 2, 5);
    EXPECT_EQ(e.Carets[avMain]->Offset, all ? 7 : 5);
    EXPECT_EQ(e.Carets[avAlternate]->Offset, all ? 7 : 5);
    EXPECT_EQ(e.Carets[avAlternate]->Column, all ? 3 : 1);
    EXPECT_FALSE(e.Carets[avAlternate]->Stale);
  }
}

TEST(EditorTextPositions, LinesAndColumnsFollowInsertedAndDeletedLines) {
  TSplitFixture f("one\ntwo\nthree");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(10);  // "three", column 2
  e.SetActiveView(avAlternate);
  e.SetCaretOffset(1);
  e.SetActiveView(avMain);
  f.Buffer->InsertBytesAt("new\nline\n", 9, 4);
  EXPECT_EQ(e.Carets[avMain]->Offset, 19);
  EXPECT_EQ(e.Carets[avMain]->Line, 4);
  EXPECT_EQ(e.Carets[avMain]->Column, 2);
  EXPECT_EQ(e.Carets[avAlternate]->Offset, 1);
  f.Buffer->DeleteBetween(0, 13);
  EXPECT_EQ(e.Carets[avMain]->Offset, 6);
  EXPECT_EQ(e.Carets[avMain]->Line, 1);
  EXPECT_EQ(e.Carets[avAlternate]->Offset, 0);
  EXPECT_EQ(e.Carets[avAlternate]->Line, 0);
}

TEST(EditorTextPositions, DeletingTheTextUnderASelectionEndMovesItToTheDeletionPoint) {
  TTextFixture f("0123456789");
  TVQEditorText& e = *f.E;
  e.SetSelection(TTextSelectionRange(f.At(2), f.At(7)));
  f.Buffer->DeleteBetween(5, 9);
  EXPECT_EQ(e.Selection(avMain).Start.Offset, 2);
  EXPECT_EQ(e.Selection(avMain).End.Offset, 5);
  f.Buffer->DeleteBetween(0, 3);
  EXPECT_EQ(e.Selection(avMain).Start.Offset, 0);
  EXPECT_EQ(e.Selection(avMain).End.Offset, 2);
}

TEST(EditorTextPositions, RangeEndsAtAnInsertionFollowTheStartAndEndFlags) {
  struct {
    bool AtStart, AtEnd;
    int64_t Low, High;
  } cases[] = {{true, false, 6, 9}, {false, false, 3, 9}, {true, true, 6, 12}, {false, true, 3, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.AtStart << c.AtEnd);
    TTextFixture f("0123456789");
    TVQEditorText& e = *f.E;
    // The start flag governs the lower end and the end flag the upper one, whichever of Start and
    // End holds it. The first insertion takes the upper end from 6 to 9 in each case, but the
    // lower end from 3 to 6 only with the start flag; the second takes 9 to 12 only with the end
    // flag.
    e.InsertAtStartMoves = c.AtStart;
    e.InsertAtEndMoves = c.AtEnd;
    e.SetSelection(TTextSelectionRange(f.At(6), f.At(3)));  // backward: EndPos is the lower end
    f.Buffer->InsertBytesAt("XYZ", 3, 3);                   // at the lower end; the upper end goes to 9
    f.Buffer->InsertBytesAt("XYZ", 3, 9);                   // at the upper end
    const TTextSelectionRange& s = e.Selection(avMain);
    EXPECT_EQ(s.End.Offset, c.Low);
    EXPECT_EQ(s.Start.Offset, c.High);
  }
}

TEST(EditorTextPositions, AnEmptyRangeMovesWholeAndAnAnchorNeverMoves) {
  TTextFixture f("0123456789");
  TVQEditorText& e = *f.E;
  e.InsertMovesAll = false;
  e.InsertAtStartMoves = false;
  e.InsertAtEndMoves = false;
  e.SetCaretOffset(4);
  e.SetSelection(TTextSelectionRange(f.At(4), f.At(4)));
  e.BeginSelection(false);  // anchors at the caret
  // With the flags off, both ends of the empty range still go to 6, so it stays empty instead of
  // spanning the new text. The caret and the anchor at the same offset stay at 4.
  f.Buffer->InsertBytesAt("ab", 2, 4);
  EXPECT_EQ(e.Selection(avMain).Start.Offset, 6);
  EXPECT_EQ(e.Selection(avMain).End.Offset, 6);
  EXPECT_EQ(e.GetCaretOffset(), 4);
  ASSERT_NE(e.SelectionAnchor(avMain), nullptr);
  EXPECT_EQ(OffsetOf(*e.SelectionAnchor(avMain)), 4);
  f.Buffer->InsertBytesAt("cd", 2, 0);
  EXPECT_EQ(OffsetOf(*e.SelectionAnchor(avMain)), 6);
  EXPECT_EQ(e.GetCaretOffset(), 6);
}

TEST(EditorTextPositions, ReplaceAllKeepsTheSearchRangeAroundItsReplacements) {
  TTextFixture f("xx foo yy foo");
  TVQEditorText& e = *f.E;
  // A replace-all brackets its replacements; a caret at a match stays in front of the replacement.
  e.InsertMovesAll = false;
  e.InsertAtStartMoves = false;
  e.InsertAtEndMoves = false;
  e.SetSearchRange(TTextSelectionRange(f.At(3), f.At(13)));
  e.SetCaretOffset(10);
  e.BeginChange();
  // Working from the back keeps 3..6 valid for the second call. The upper end follows the
  // replacement, 13 + 3 = 16, even with InsertAtEndMoves off; the shorter "q" then takes it to 14
  // and the caret from 10 to 8.
  f.Buffer->ReplaceWithBytesBetween("barbar", 10, 13);  // ends at the range's upper end
  f.Buffer->ReplaceWithBytesBetween("q", 3, 6);
  e.EndChange(false, 0);
  EXPECT_EQ(f.Text(), "xx q yy barbar");
  EXPECT_EQ(e.SearchRange->Start.Offset, 3);
  EXPECT_EQ(e.SearchRange->End.Offset, 14);
  EXPECT_EQ(e.GetCaretOffset(), 8);
  EXPECT_FALSE(e.ActiveCaret().Stale);
  EXPECT_EQ(e.ActiveCaret().Column, 8);
}

TEST(EditorTextPositions, ARectangularSelectionKeepsItsColumnsAfterAReplacementInside) {
  TTextFixture f("abcdefgh\nabcdefgh\nabcdefgh");
  TVQEditorText& e = *f.E;
  e.SetSelection(TTextSelectionRange(f.At(2), f.At(24), true));  // columns 2..6, lines 0..2
  ASSERT_TRUE(e.Selection(avMain).Rectangular);
  f.Buffer->ReplaceWithBytesBetween("X", 21, 23);  // "de" on line 2 becomes "X"
  const TTextSelectionRange& s = e.Selection(avMain);
  EXPECT_EQ(s.Start.Column, 2);
  EXPECT_EQ(s.End.Column, 6);
  EXPECT_EQ(s.End.Line, 2);
  EXPECT_EQ(s.End.Offset, 24);
  // A replacement on the line of the lower end, before the block.
  f.Buffer->ReplaceWithBytesBetween("", 0, 1);
  EXPECT_EQ(s.Start.Column, 2);
  EXPECT_EQ(s.Start.Offset, 2);
}

TEST(EditorTextPositions, EditPositionsFollowAndTheBufferBecomingEmptyResets) {
  TTextFixture f("abc\ndef\nghi");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(9);
  e.RememberEditPos();
  f.Buffer->InsertBytesAt("12\n", 3, 0);
  ASSERT_GE(e.EditPositionCount(avMain), 1);
  EXPECT_EQ(OffsetOf(e.EditPosition(avMain, 0)), 12);
  // Emptying the buffer drops the remembered edit positions instead of collapsing them to 0.
  f.Buffer->DeleteBetween(0, f.Buffer->Size);
  EXPECT_EQ(e.GetCaretOffset(), 0);
  EXPECT_EQ(e.EditPositionCount(avMain), 0);
  EXPECT_EQ(f.E->ParaTableCount, 2);
}

TEST(EditorTextPositions, InsideABracketOnlyOffsetsMoveAndTheEndPlacesThemAgain) {
  TTextFixture f("abc\ndef\nghi");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(9);  // "ghi", column 1
  e.BeginChange();
  f.Buffer->InsertBytesAt("x\ny\n", 4, 0);
  EXPECT_EQ(e.GetCaretOffset(), 13);
  EXPECT_EQ(e.ActiveCaret().Line, 2);  // not placed yet
  f.Buffer->DeleteBetween(11, 12);     // the break before "ghi"
  EXPECT_EQ(e.GetCaretOffset(), 12);
  e.EndChange(false, 0);
  EXPECT_EQ(f.Text(), "x\ny\nabc\ndefghi");
  EXPECT_EQ(e.ActiveCaret().Line, 3);
  EXPECT_EQ(e.ActiveCaret().Column, 4);
}

TEST(EditorTextObserver, KeptDeletedDataAndUndoData) {
  TTextFixture f("hello world");
  TVQEditorText& e = *f.E;
  EXPECT_FALSE(e.WantsDeletedData());
  e.KeepDeletedData = true;
  EXPECT_TRUE(e.WantsDeletedData());
  // KeepDeletedData serves a single deletion: the removed text goes to DeletedData and the flag is
  // cleared.
  f.Buffer->DeleteBetween(5, 11);
  EXPECT_FALSE(e.KeepDeletedData);
  ASSERT_NE(e.DeletedData, nullptr);
  std::u16string s;
  e.DeletedData->GetText(s);
  EXPECT_EQ(s, u" world");
  // A recorded edit receives the data of each change.
  auto& edit = e.BeginUndoEdit<TVQEditorUndoTyping>();
  EXPECT_TRUE(e.WantsDeletedData());
  f.Buffer->InsertBytesAt("!", 1, 5);
  f.Buffer->ReplaceWithBytesBetween("J", 0, 1);
  ASSERT_EQ(edit.Updates.size(), 2u);
  EXPECT_EQ(edit.Updates[0].InsertedSize(), 1);
  EXPECT_EQ(edit.Updates[1].DeletedSize(), 1);
  e.EndUndoEdit();
  EXPECT_EQ(f.Undo.UndoCount(), 1);
  // The deletion of " world" was made outside an undo edit, so undo stops at "hello".
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "hello");
  EXPECT_EQ(f.Paras().back().first, 5);
}

TEST(EditorTextPositions, TheMouseAnchorAndTheDropCaretFollowToo) {
  TTextFixture f("abc\ndef");
  TVQEditorText& e = *f.E;
  e.MouseAnchor = std::make_unique<TTextCaretPos>(f.At(5));
  TTextCaretPos drop = f.At(6);
  e.DropCaret = &drop;
  f.Buffer->InsertBytesAt("xy\n", 3, 0);
  EXPECT_EQ(OffsetOf(*e.MouseAnchor), 8);
  EXPECT_EQ(static_cast<TTextCaretPos&>(*e.MouseAnchor).Line, 2);
  EXPECT_EQ(drop.Offset, 9);
  EXPECT_EQ(drop.Line, 2);
  EXPECT_EQ(drop.Column, 2);
  f.Buffer->DeleteBetween(7, 10);
  EXPECT_EQ(OffsetOf(*e.MouseAnchor), 7);
  EXPECT_EQ(drop.Offset, 7);
  // The editor holds a plain pointer to the local drop, which dies before the fixture, so it is
  // cleared here.
  e.DropCaret = nullptr;
}

}  // namespace
