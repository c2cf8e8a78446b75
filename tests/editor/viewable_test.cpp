// The abstract editor model through the test editor: update lock, change bracket, edit positions, block
// marking, macro recording and the abstract operations.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "editor/TestEditor.h"

namespace viewable_test {

namespace {

using edtest::TFixture;

// Runs commands on a test editor wired to a view, a text buffer and an undo manager, then reads
// the counters and state they leave behind. Layout work and view notifications are held back by
// nested brackets, so those tests look at the counters both inside the bracket and after its
// outermost end. The position and selection tests place the caret by raw offset, where one
// character of these texts takes two units: offset 4 lies before the third character. Tests build
// their own objects, so no editor state carries over between them.
TLinearCaretPos At(int64_t Offset) { return TLinearCaretPos(Offset); }

// Three nested BeginChange calls take the layout lock once. The inner request for a full rebuild
// is remembered, but the argument handed to the rebuild comes from the outermost EndChange: 3
// here, not the 7 given with the request.
TEST(ChangeBracket, NestedBracketsLockOnceAndRebuildAtTheOutermostEnd) {
  TFixture f(u"text");
  auto& e = f.Editor;
  e.BeginChange();
  e.BeginChange();
  e.BeginChange();
  EXPECT_EQ(e.LockLayouts, 1);
  e.EndChange(true, 7);  // an inner bracket asks for a full rebuild
  e.EndChange(false, 0);
  // One bracket is still open here, so neither the unlock nor the requested rebuild may have
  // happened yet.
  EXPECT_EQ(e.UnlockLayouts, 0);
  EXPECT_EQ(e.Rebuilds, 0);
  e.EndChange(false, 3);
  EXPECT_EQ(e.UnlockLayouts, 1);
  EXPECT_EQ(e.Rebuilds, 1);
  EXPECT_EQ(e.LastRebuildArg, 3);
  EXPECT_EQ(e.LayoutUpdates, 0);
  // The next bracket updates incrementally: the rebuild request was cleared.
  e.BeginChange();
  e.EndChange(false, 0);
  EXPECT_EQ(e.Rebuilds, 1);
  EXPECT_EQ(e.LayoutUpdates, 1);
  // The brackets suspend undo recording too, so the suspension count has to be back at zero once
  // they are balanced.
  EXPECT_EQ(e.NoUndoCount(), 0);
}

TEST(ChangeBracket, AnEditorNotShownInTheMainViewRebuilds) {
  TFixture f(u"text");
  // With the view no longer pointing at this editor, EndChange takes the rebuild path even though
  // its argument asks for no rebuild.
  f.View.Editor = nullptr;
  f.Editor.BeginChange();
  f.Editor.EndChange(false, 0);
  EXPECT_EQ(f.Editor.Rebuilds, 1);
  EXPECT_EQ(f.Editor.LayoutUpdates, 0);
}

TEST(ChangeBracket, AFailingLayoutUpdateStillReleasesTheLockAndTheUndoSuspension) {
  TFixture f(u"text");
  f.Editor.FailLayoutUpdate = true;
  f.Editor.BeginChange();
  // The exception reaches the caller, but the lock, the undo suspension and the bracket depth must
  // be unwound first. Otherwise one failed layout would leave the editor locked and no longer
  // recording undo.
  EXPECT_THROW(f.Editor.EndChange(false, 0), Exception);
  EXPECT_FALSE(f.Editor.LayoutLocked);
  EXPECT_EQ(f.Editor.NoUndoCount(), 0);
  EXPECT_EQ(f.Editor.ChangeDepth(), 0);
}

TEST(UpdateLock, NotificationsInsideTheLockArriveOnceAtTheOutermostEnd) {
  TFixture f(u"abcdefgh");
  auto& e = f.Editor;
  e.BeginUpdate();
  e.BeginUpdate();
  // Five caret moves inside the lock collapse into a single CaretMoved call when the lock ends.
  for (int i = 0; i < 5; ++i) e.CaretRight(0);
  e.SelectionMoved();
  e.ViewScrolled(avMain);
  e.Changed();
  e.EndUpdate();
  // The inner EndUpdate must not flush anything, because the outer lock is still held.
  EXPECT_EQ(f.View.CaretMoved, 0);
  e.EndUpdate();
  EXPECT_EQ(f.View.CaretMoved, 1);
  EXPECT_EQ(f.View.SelectionMoved, 1);
  EXPECT_EQ(f.View.Scrolled, 1);
  EXPECT_EQ(f.View.DataChanged, 1);
  // Unlocked, each notification arrives at once.
  e.CaretRight(0);
  e.CaretRight(0);
  // One call from the flush plus one for each of the two unlocked moves makes 3.
  EXPECT_EQ(f.View.CaretMoved, 3);
}

TEST(UpdateLock, TheAlternateViewHearsOfDataChangesAndScrollBarUpdatesArePosted) {
  TFixture f(u"abc");
  edtest::TCountingView alt;
  alt.Editor = &f.Editor;
  alt.ViewIndex = avAlternate;
  f.Editor.SetAlternateView(&alt, true);
  f.View.show();
  alt.show();
  f.Editor.BeginUpdate();
  f.Buffer.InsertTextAt(u"x", 0);
  f.Editor.EndUpdate();
  EXPECT_EQ(f.View.DataChanged, 1);
  EXPECT_EQ(alt.DataChanged, 1);
  // The scroll bar updates are queued rather than made directly, so the event loop has to run
  // before the counters can show them. The data change counters above need no such step.
  QCoreApplication::processEvents();
  EXPECT_EQ(f.View.ScrollBarUpdates, 1);
  EXPECT_EQ(alt.ScrollBarUpdates, 1);
  // alt is declared after the fixture and so is destroyed before it. Detaching it here keeps the
  // editor from holding a pointer to a view that is gone.
  f.Editor.SetAlternateView(nullptr, false);
}

TEST(EditPositions, TheHistoryKeepsSixteenDistinctPlaces) {
  TFixture f(std::u16string(40, u'a'));
  auto& e = f.Editor;
  e.SetCaret(At(2));
  e.RememberEditPos();
  e.RememberEditPos();  // the same place again is not stored
  EXPECT_EQ(e.EditPositionCount(avMain), 1);
  EXPECT_EQ(e.EditPositionIndex(avMain), 0);
  e.GoToPrevEditPos();  // one entry: nothing to go back to
  EXPECT_EQ(e.GetCaretOffset(), 2);
  // Stores the 16 places 4, 6, ... 34 on top of offset 2, which makes 17 distinct places for a
  // history of 16.
  for (int i = 2; i <= 17; ++i) {
    e.SetCaret(At(2 * i));
    e.RememberEditPos();
  }
  EXPECT_EQ(e.EditPositionCount(avMain), TVQViewableEditor::kEditPositionHistory);
  EXPECT_EQ(OffsetOf(e.EditPosition(avMain, 0)), 4);  // the 17th place dropped the oldest (offset 2)
  EXPECT_EQ(OffsetOf(e.EditPosition(avMain, 15)), 34);
}

TEST(EditPositions, GoingBackRemembersWhereItStartedOnce) {
  TFixture f(std::u16string(40, u'a'));
  auto& e = f.Editor;
  // Leaves the history at 4, 10. The caret then moves to 30 without being remembered.
  for (int64_t o : {4, 10}) {
    e.SetCaret(At(o));
    e.RememberEditPos();
  }
  e.SetCaret(At(30));
  e.GoToPrevEditPos();
  EXPECT_EQ(e.GetCaretOffset(), 10);
  EXPECT_EQ(e.EditPositionCount(avMain), 3);  // 30 was kept to come back to
  // Stepping further back adds nothing: the place the walk started from was stored by the first
  // step, so the count stays at 3.
  e.GoToPrevEditPos();
  EXPECT_EQ(e.GetCaretOffset(), 4);
  EXPECT_EQ(e.EditPositionCount(avMain), 3);
  e.GoToPrevEditPos();
  // At the oldest entry another step back leaves the caret where it is.
  EXPECT_EQ(e.GetCaretOffset(), 4);
}

TEST(EditPositions, EditsRememberTheirPlace) {
  TFixture f(u"hello");
  f.Editor.SetCaret(At(4));
  // The two characters arrive as separate insertions. Each is reported with the caret still in
  // front of the new character, which gives 4 and then 6.
  f.Type(u"xy");
  ASSERT_EQ(f.Editor.EditPositionCount(avMain), 2);  // the caret where each insertion was reported
  EXPECT_EQ(OffsetOf(f.Editor.EditPosition(avMain, 0)), 4);
  EXPECT_EQ(OffsetOf(f.Editor.EditPosition(avMain, 1)), 6);
}

TEST(BlockMarking, EndSelectionWithoutBeginOnlySetsTheAnchor) {
  TFixture f(u"abcdefgh");
  auto& e = f.Editor;
  e.SetCaret(At(4));
  // No anchor exists yet, so this call has no block to close and drops an anchor at 4 instead.
  e.EndSelection(false);
  EXPECT_FALSE(e.HasSelection());
  ASSERT_NE(e.SelectionAnchor(avMain), nullptr);
  EXPECT_EQ(OffsetOf(*e.SelectionAnchor(avMain)), 4);
  e.SetCaret(At(10));
  // Now the anchor from the previous call serves as the other end, giving the block 4 to 10. The
  // argument makes it rectangular.
  e.EndSelection(true);
  EXPECT_TRUE(e.HasSelection());
  EXPECT_EQ(OffsetOf(e.GetSelection().StartPos()), 4);
  EXPECT_EQ(OffsetOf(e.GetSelection().EndPos()), 10);
  EXPECT_TRUE(e.GetSelection().Rectangular);
}

TEST(BlockMarking, PersistentSelectionsMoveTheEndNearestTheCommand) {
  TFixture f(u"abcdefghijkl");
  auto& e = f.Editor;
  e.SetOptions({editPersistentSelection});
  e.SelectRange(At(4), At(8), false);
  e.SetCaret(At(16));
  e.EndSelection(false);  // extends from the selection's start to the caret
  EXPECT_EQ(OffsetOf(e.GetSelection().StartPos()), 4);
  EXPECT_EQ(OffsetOf(e.GetSelection().EndPos()), 16);
  e.SetCaret(At(2));
  e.BeginSelection(false);  // re-anchors at the caret, keeping the selection's end
  EXPECT_EQ(OffsetOf(e.GetSelection().StartPos()), 2);
  EXPECT_EQ(OffsetOf(e.GetSelection().EndPos()), 16);
  // Without the option BeginSelection only sets the anchor.
  e.SetOptions({});
  e.SetCaret(At(6));
  e.BeginSelection(false);
  EXPECT_EQ(OffsetOf(*e.SelectionAnchor(avMain)), 6);
  // The caret at 6 became the anchor, yet the existing selection still starts at 2.
  EXPECT_EQ(OffsetOf(e.GetSelection().StartPos()), 2);
}

TEST(MacroRecording, CommandsRecordTheirNameAndParametersAndNestedOnesStayOut) {
  TFixture f(u"one two one");
  TMacroCollection recorder;
  TVQMacroClient client(&recorder);
  f.View.MacroClient = &client;
  f.Editor.BeginSelection(true);  // nothing recorded: the recorder is not recording
  EXPECT_TRUE(recorder.Macro.empty());
  recorder.Recording = true;
  f.Editor.BeginSelection(true);
  f.Editor.CaretRight(cmWholeUnit | cmExpandSel | cmRectangular);
  f.Editor.GoToPrevEditPos();
  {
    // A command that records with nesting keeps the commands it calls out of the macro.
    auto outer = f.Editor.RecordCommand("ReplaceAll", {}, true);
    EXPECT_EQ(recorder.NestingDepth, 1);
    f.Editor.InsertString(u"z");
  }
  f.Editor.InsertTypedCharWide(u'x');
  // InsertString is the command left out, since it ran inside ReplaceAll. The typed character is
  // recorded again because that scope has ended.
  ASSERT_EQ(recorder.Macro.size(), 5u);
  EXPECT_EQ(recorder.Macro[0].Name, "BeginSelection");
  EXPECT_EQ(recorder.Macro[0].Params, QStringList{"Rectangular=1"});
  EXPECT_EQ(recorder.Macro[1].Name, "CaretRight");
  EXPECT_EQ(recorder.Macro[1].Params, (QStringList{"WholeUnit=1", "ExpandSel=1", "Rectangular=1"}));
  EXPECT_EQ(recorder.Macro[2].Name, "GoToPrevEditPos");
  EXPECT_TRUE(recorder.Macro[2].Params.isEmpty());
  EXPECT_EQ(recorder.Macro[3].Name, "ReplaceAll");
  EXPECT_EQ(recorder.Macro[4].Name, "InsertTypedCharWide");
  // The character is recorded by its numeric code: 'x' is 120.
  EXPECT_EQ(recorder.Macro[4].Params, QStringList{"C=120"});
  EXPECT_EQ(recorder.NestingDepth, 0);
  EXPECT_EQ(recorder.Macro[4].Client, &client);
  // Extends the most recently recorded command, and DropLastCommand below removes that same entry.
  client.AddLastCommandParam("Extra", "1");
  EXPECT_EQ(recorder.Macro[4].Params, (QStringList{"C=120", "Extra=1"}));
  client.DropLastCommand();
  EXPECT_EQ(recorder.Macro.size(), 4u);
  EXPECT_TRUE(client.CommandDropped);
  // client is destroyed before the fixture's view, so the view has to let go of it first.
  f.View.MacroClient = nullptr;
}

TEST(AbstractOperations, AnOperationTheEditorDoesNotProvideRaises) {
  TFixture f(u"abc");
  QRect r;
  EXPECT_THROW(f.Editor.GetCaretRect(r), EAbstractError);
  EXPECT_THROW(f.Editor.PaintRect(r, avMain), EAbstractError);
  EXPECT_THROW(f.Editor.SelectAll(), EAbstractError);
  // Operations with a default answer it.
  EXPECT_FALSE(f.Editor.MouseDown(mbLeft, ssDouble, 1, 1));
  EXPECT_EQ(f.Editor.GetCursorAt(1, 1, avMain), 0);
  // These two calls have no result to compare; the test passes as long as neither raises.
  f.Editor.NavigateAtCaret(true);
  f.Editor.GoToMatchingBracket();
}

TEST(AbstractOperations, CaretClipRectIsTheTextRectWidenedLeft) {
  TFixture f(u"abc");
  f.View.TextRect = QRect(QPoint(4, 2), QPoint(97, 47));
  f.Editor.SetCaretClipRect(f.View);
  // Just the left edge moves, from 4 to 3, while the top, right and bottom edges stay.
  EXPECT_EQ(f.View.CaretClip, QRect(QPoint(3, 2), QPoint(97, 47)));
}

TEST(UndoRecording, CanRecordUndoNeedsAManagerNoSuspensionAndNoReplay) {
  TFixture f(u"abc");
  EXPECT_TRUE(f.Editor.CanRecordUndo());
  f.Editor.BeginNoUndo();
  EXPECT_FALSE(f.Editor.CanRecordUndo());
  // Text typed during the suspension still goes into the buffer but leaves no undo entry.
  f.Type(u"x");
  EXPECT_EQ(f.Undo.UndoCount(), 0);
  f.Editor.EndNoUndo();
  f.Editor.UndoManager = nullptr;
  EXPECT_FALSE(f.Editor.CanRecordUndo());
  f.Editor.UndoManager = &f.Undo;
  f.Type(u"y");
  // The count is 1 and not 2: the earlier 'x' is not added to the history afterwards.
  EXPECT_EQ(f.Undo.UndoCount(), 1);
}

TEST(UndoRecording, DestroyingTheEditorClearsItsUndoManager) {
  // Buffer and undo manager are declared outside the inner scope so that they outlive the editor
  // and can be inspected after its destructor has run.
  TVQEditorDataUnicodeString buffer(u"abc");
  TUndoBase undo;
  {
    edtest::TTestEditor e;
    e.UndoManager = &undo;
    e.SetData(&buffer);
    e.InsertString(u"x");
    EXPECT_EQ(undo.UndoCount(), 1);
  }
  EXPECT_EQ(undo.UndoCount(), 0);
  // The destructor must also unhook the editor from the buffer, or the buffer would go on
  // notifying a destroyed observer.
  EXPECT_EQ(buffer.Observer, nullptr);
}

}  // namespace

}  // namespace viewable_test
