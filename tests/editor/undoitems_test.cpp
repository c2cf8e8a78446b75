// The editor's undo steps through the test editor: edit steps replayed on the buffer, the merge rules of typing,
// Backspace, Delete and navigation, the Modified flag, descriptions with their previews, shared data of a
// replace-all, and the view switch.
#include <gtest/gtest.h>

#include "editor/TestEditor.h"

namespace {

using edtest::TFixture;

// Runs editing and navigation calls on a test editor and compares the text, caret, selection and
// history after each undo and redo. Most tests follow one path: f.Editor changes the buffer, the
// change lands as a step in f.Undo, and Undo and Redo replay that step. Offsets count bytes of
// UTF-16 text, two per character here, so At(2) stands after the first character. The caption and
// shared-data tests also build TVQEditorUndoEdit objects directly, so they can check a step's data
// without going through the history.
TLinearCaretPos At(int64_t Offset) { return TLinearCaretPos(Offset); }

// Index 0 is the oldest step and UndoCount() - 1 the newest, which is the one Undo takes back
// first.
std::string Description(const TUndoBase& Undo, int I) { return Undo.UndoItem(I)->GetDescription().toStdString(); }

TEST(EditSteps, ThreeTypedKeysAreOneStepThatUndoesAndRedoes) {
  TFixture f(u"12");
  f.Editor.SetCaret(At(2));
  f.Type(u"abc");
  EXPECT_EQ(f.Text(), u"1abc2");
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(f.Undo.UndoItem(0)->GetCaption(), "typing");
  EXPECT_EQ(Description(f.Undo, 0), "typing \"abc\"");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), u"12");
  EXPECT_EQ(f.Editor.GetCaretOffset(), 2);
  f.Undo.Redo();
  EXPECT_EQ(f.Text(), u"1abc2");
  // The caret started at 2 and three characters of two bytes follow: 2 + 6 = 8.
  EXPECT_EQ(f.Editor.GetCaretOffset(), 8);
}

// Clearing Modified between two runs of typing must split them, although the caret never moved. If
// "cd" merged into "ab", no undo could stop at "savedab", the text that was saved. Going further
// back sets the flag again, because "saved" differs from the saved text too.
TEST(EditSteps, TypingAfterSavingStartsAStepWhoseUndoClearsModified) {
  TFixture f(u"saved");
  f.Editor.SetCaret(At(10));
  f.Type(u"ab");
  EXPECT_TRUE(f.Buffer.Modified);
  f.Buffer.Modified = false;  // saved
  f.Type(u"cd");
  ASSERT_EQ(f.Undo.UndoCount(), 2);  // the step after saving does not merge into the one before
  EXPECT_EQ(Description(f.Undo, 1), "typing \"cd\"");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), u"savedab");
  EXPECT_FALSE(f.Buffer.Modified);  // back at the saved state
  f.Undo.Undo();
  EXPECT_TRUE(f.Buffer.Modified);  // before the saved state
  EXPECT_EQ(f.Text(), u"saved");
  f.Undo.Redo();
  f.Undo.Redo();
  EXPECT_TRUE(f.Buffer.Modified);
  EXPECT_EQ(f.Text(), u"savedabcd");
}

TEST(EditSteps, FiveBackspacesAreOneStepShownInReadingOrder) {
  TFixture f(u"hello world!");
  // Offset 22 is 11 characters in, between "d" and "!". The keys erase d, l, r, o, w in that
  // order, so each merge has to put the new character in front of the earlier ones for the preview
  // to read "world".
  f.Editor.SetCaret(At(22));
  for (int i = 0; i < 5; ++i) f.Editor.Backspace();
  EXPECT_EQ(f.Text(), u"hello !");
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(Description(f.Undo, 0), "backspace, erasing \"world\"");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), u"hello world!");
  EXPECT_EQ(f.Editor.GetCaretOffset(), 22);
  f.Undo.Redo();
  EXPECT_EQ(f.Text(), u"hello !");
}

TEST(EditSteps, DeletesAtOnePlaceAreOneStep) {
  TFixture f(u"abcdef");
  f.Editor.SetCaret(At(2));
  // The caret stays at offset 2 while the following text moves up, so b, c and d are all removed
  // at the same offset; unlike with Backspace, the later characters go at the end of the preview.
  for (int i = 0; i < 3; ++i) f.Editor.DeleteChar();
  EXPECT_EQ(f.Text(), u"aef");
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(Description(f.Undo, 0), "deleting \"bcd\"");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), u"abcdef");
}

TEST(EditSteps, TypingOverIsOneStepThatGivesTheOldTextBack) {
  TFixture f(u"abcd");
  f.Editor.Overwrite = true;
  f.Editor.SetCaret(At(4));
  // The step has to hold replacements (c by X, d by Y) as well as plain insertions (Z, W), so that
  // undo restores "cd" and also shortens the text to four characters.
  f.Type(u"XYZW");  // two characters typed over, two appended at the end
  EXPECT_EQ(f.Text(), u"abXYZW");
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(Description(f.Undo, 0), "typing \"XYZW\"");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), u"abcd");
  f.Undo.Redo();
  EXPECT_EQ(f.Text(), u"abXYZW");
}

// The text goes "axbcdef", "axbcdyef", "axbcdyf", "axbcdf". The last three edits all touch the
// caret's place after "d" or "y", yet typing, Delete and Backspace do not merge with each other.
// The count of 4 also shows that the SetCaret calls leave no steps of their own.
TEST(EditSteps, StepsAtDifferentPlacesStaySeparate) {
  TFixture f(u"abcdef");
  f.Editor.SetCaret(At(2));
  f.Type(u"x");
  f.Editor.SetCaret(At(10));
  f.Type(u"y");
  f.Editor.DeleteChar();
  f.Editor.Backspace();
  EXPECT_EQ(f.Undo.UndoCount(), 4);
  while (f.Undo.UndoCount() > 0) f.Undo.Undo();
  EXPECT_EQ(f.Text(), u"abcdef");
}

TEST(EditSteps, AStepRecordedInTheChangeBracketReplaysInsideIt) {
  TFixture f(u"abc");
  auto& e = f.Editor;
  // The undo bracket opens before the update bracket and closes after it, so the buffer change is
  // recorded while both are open. The arguments come back on replay: a full rebuild is requested
  // with 5 as its argument.
  e.BeginUndoEditChange<TVQEditorUndoPaste>(true, 5);
  e.BeginUpdate();
  f.Buffer.InsertTextAt(u"xyz", 2);
  e.EndUpdate();
  e.EndUndoEdit();
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(Description(f.Undo, 0), "pasting \"xyz\"");
  // The edit itself may already have moved these counters, so the checks below compare
  // differences: one lock and one rebuild for the undo, a second rebuild for the redo.
  const int locks = e.LockLayouts, rebuilds = e.Rebuilds;
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), u"abc");
  EXPECT_EQ(e.LockLayouts, locks + 1);
  EXPECT_EQ(e.Rebuilds, rebuilds + 1);  // the full rebuild the step asked for, with its argument
  EXPECT_EQ(e.LastRebuildArg, 5);
  EXPECT_FALSE(e.LayoutLocked);
  f.Undo.Redo();
  EXPECT_EQ(f.Text(), u"axyzbc");
  EXPECT_EQ(e.Rebuilds, rebuilds + 2);
}

TEST(EditSteps, UndoBringsBackTheSelectionAroundTheEdit) {
  TFixture f(u"keep this text");
  f.Editor.SelectRange(At(10), At(18), false);
  // Selecting is a step of its own; clearing it makes the deletion step 0 and leaves the selection
  // in place for DeleteSelection.
  f.Undo.Clear();
  f.Editor.DeleteSelection();
  EXPECT_EQ(f.Text(), u"keep  text");
  EXPECT_EQ(Description(f.Undo, 0), "deleting selected text \"this\"");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), u"keep this text");
  EXPECT_EQ(OffsetOf(f.Editor.GetSelection().StartPos()), 10);
  EXPECT_EQ(OffsetOf(f.Editor.GetSelection().EndPos()), 18);
  EXPECT_EQ(f.Editor.GetCaretOffset(), 18);
}

TEST(Previews, FortyCharactersThenDotsWithControlsAsSpacesAndOptionalTrim) {
  TFixture f(std::u16string(60, u'q'));
  f.Editor.SelectRange(At(0), At(120), false);
  f.Editor.DeleteSelection();
  // The selection made just before can occupy a step as well, so the deletion is looked up as the
  // newest one.
  EXPECT_EQ(Description(f.Undo, f.Undo.UndoCount() - 1), "deleting selected text \"" + std::string(40, 'q') + "...\"");

  TFixture g(u"  a\tb\r\n ");
  g.Editor.SelectRange(At(0), At(16), false);
  g.Editor.DeleteSelection();
  auto* edit = dynamic_cast<TVQEditorUndoEdit*>(g.Undo.UndoItem(g.Undo.UndoCount() - 1));
  ASSERT_NE(edit, nullptr);
  // Eight characters in, eight out: the tab, the CR and the LF each become one space, and a CR LF
  // pair is not folded. Trimming then cuts only the ends and keeps the space between "a" and "b".
  EXPECT_EQ(edit->DeletedTextPreview(false), u"  a b   ");
  EXPECT_EQ(edit->DeletedTextPreview(true), u"a b");
  EXPECT_EQ(edit->InsertedTextPreview(true), u"");
}

TEST(Captions, EveryKindNamesItselfAndShowsItsData) {
  TFixture f(u"abc");
  struct {
    TVQEditKind Kind;
    const char* Caption;
    const char* Description;
  } cases[] = {
      {ekDeleteLine, "delete line", "deleting the line \"old\""},
      {ekPaste, "paste", "pasting \"new\""},
      {ekPasteSwap, "swap with clipboard", "swapping \"old\" with clipboard text \"new\""},
      {ekReplaceMatch, "replace", "replacing search match"},
      {ekReplaceMatchAll, "replace all", "replacing all search matches"},
      {ekConvertTitleCase, "initial caps", "convert selection \"old\" to initial caps (title)"},
      {ekInsertMatchingBracket, "insert matching bracket", "inserting the matching bracket \"new\""},
      {ekInsertData, "insert picture", "inserting data from picture"},
      {ekInsertFile, "insert file", "inserting file picture"},
      {ekNewLine, "line break", "inserting a line break"},
  };
  // Each edit is built directly and never enters the history. Every kind gets the same data, "
  // old" replaced by "new " with blanks at the outer ends, plus the description "picture", so the
  // result shows which of these a kind uses.
  for (const auto& c : cases) {
    TVQEditorUndoEdit edit(f.Editor, c.Kind);
    edit.Description = u"picture";
    edit.AddReplacement(std::make_unique<TVQEditorDataUnicodeString>(u" old"),
                        std::make_unique<TVQEditorDataUnicodeString>(u"new "), {}, 0);
    EXPECT_EQ(edit.GetCaption().toStdString(), c.Caption);
    // The trimmed kinds drop the blanks at the ends.
    std::string want = c.Description;
    // These two kinds and ekPaste show their text untrimmed, so the expectation from the table is
    // replaced here. The title-case and bracket kinds do trim, and their table entries hold as
    // written.
    if (c.Kind == ekDeleteLine || c.Kind == ekPasteSwap) {
      want = c.Kind == ekDeleteLine ? "deleting the line \" old\"" : "swapping \" old\" with clipboard text \"new \"";
    } else if (c.Kind == ekPaste) {
      want = "pasting \"new \"";
    }
    EXPECT_EQ(edit.GetDescription().toStdString(), want) << c.Caption;
  }
  TVQEditorUndoEdit cut(f.Editor, ekReplaceMatchAll);
  // The flag alone turns the replace-all wording into the wording for a cut; no update is needed
  // for it.
  cut.Cut = true;
  EXPECT_EQ(cut.GetCaption(), "cut matches");
  EXPECT_EQ(cut.GetDescription(), "cutting all search matches");
}

TEST(Navigation, CaretMoveSelectionAndCaretMoveAreOneStep) {
  TFixture f(u"abcdefgh");
  f.Editor.CaretRight(0);
  f.Editor.SelectRange(At(2), At(6), false);
  f.Editor.CaretRight(0);
  // The caret goes 0 to 2, the selection covers 2 to 6, and the last move ends at 8. The merged
  // step keeps the state before the first action and after the last, and is captioned "selection"
  // even though it began as a caret move.
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(f.Undo.UndoItem(0)->GetCaption(), "selection");
  f.Undo.Undo();
  EXPECT_EQ(f.Editor.GetCaretOffset(), 0);
  EXPECT_FALSE(f.Editor.HasSelection());
  f.Undo.Redo();
  EXPECT_EQ(f.Editor.GetCaretOffset(), 8);
  // The caret is at 8 while the selection ends at 6, so the step has to restore the two
  // separately.
  EXPECT_EQ(OffsetOf(f.Editor.GetSelection().EndPos()), 6);
}

TEST(Navigation, AMoveBackToWhereItStartedGivesWayToTheNextStep) {
  TFixture f(u"abcdefgh");
  f.Editor.SetCaret(At(4));
  f.Editor.CaretRight(0);
  f.Editor.CaretLeft(0);  // merged: from 4 back to 4, a step that changed nothing
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  f.Type(u"x");
  // Still one step: the typing took the place of the empty navigation step instead of being added
  // after it.
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(f.Undo.UndoItem(0)->GetCaption(), "typing");
}

TEST(Navigation, UndoAllMoveTheCaretThenRedo) {
  TFixture f(u"abcdef");
  f.Editor.SetCaret(At(12));
  f.Type(u"xy");
  // Typing left the caret at 16, so this move to 14 is the second step, separate from the typing.
  f.Editor.CaretLeft(0);
  EXPECT_EQ(f.Undo.UndoCount(), 2);
  while (f.Undo.UndoCount() > 0) f.Undo.Undo();
  EXPECT_EQ(f.Text(), u"abcdef");
  EXPECT_EQ(f.Undo.RedoCount(), 2);
  f.Editor.CaretLeft(0);  // a caret move keeps the redo steps
  f.Editor.CaretLeft(0);
  EXPECT_EQ(f.Undo.RedoCount(), 2);
  EXPECT_EQ(f.Undo.UndoCount(), 1);
  // The two moves took the caret from 12 to 8, but the typing was recorded with the caret at 12.
  // Undoing them first restores that state, and dropping them leaves the redone typing as the only
  // undo step.
  f.Undo.Redo();  // the moves are reverted and dropped first
  EXPECT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(f.Text(), u"abcdefxy");
  EXPECT_EQ(f.Editor.GetCaretOffset(), 16);
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), u"abcdef");
  f.Undo.Redo();
  f.Undo.Redo();
  EXPECT_EQ(f.Editor.GetCaretOffset(), 14);
  // Typing after an undo ends the redo history.
  f.Undo.Undo();
  // One redo step, the caret move from 16 to 14, is pending here and is dropped because the text
  // now changes.
  f.Type(u"z");
  EXPECT_EQ(f.Undo.RedoCount(), 0);
}

TEST(Navigation, SwitchingTheActiveViewIsAStepWithBothCarets) {
  TFixture f(u"abcdefgh");
  edtest::TCountingView alt;
  alt.Editor = &f.Editor;
  alt.ViewIndex = avAlternate;
  f.Editor.SetAlternateView(&alt, true);
  f.Editor.SetCaret(At(4));
  f.Undo.Clear();
  f.Editor.SetActiveView(avAlternate);
  f.Editor.SetCaret(At(10));  // moves the alternate view's caret
  f.Editor.CaretRight(0);
  // The focus change and both caret moves in the alternate view merge. Undo therefore returns to
  // the main view at 4, and redo goes straight to the alternate view at 12.
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(f.Undo.UndoItem(0)->GetCaption(), "focus editor");
  EXPECT_EQ(Description(f.Undo, 0), "giving keyboard focus to the other editor");
  f.Undo.Undo();
  EXPECT_EQ(f.Editor.ActiveView, avMain);
  EXPECT_EQ(f.Editor.GetCaretOffset(), 4);
  f.Undo.Redo();
  EXPECT_EQ(f.Editor.ActiveView, avAlternate);
  EXPECT_EQ(f.Editor.GetCaretOffset(), 12);
  EXPECT_EQ(f.Editor.GetViewCaretOffset(avMain), 4);
  // alt is declared after f and so is destroyed before it; detaching it here keeps the editor from
  // holding a pointer to a dead view.
  f.Editor.SetAlternateView(nullptr, false);
}

TEST(SharedData, AReplaceAllKeepsOneCopyOfARepeatedText) {
  std::u16string text;
  for (int i = 0; i < 10000; ++i) text += u"foo ";
  TFixture f(text);
  f.Editor.ReplaceAllText(u"foo", u"barbaz");
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  auto* edit = dynamic_cast<TVQEditorUndoEdit*>(f.Undo.UndoItem(0));
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(edit->Updates.size(), 10000u);
  const TVQEditorData* deleted = edit->Updates[0].DeletedData;
  const TVQEditorData* inserted = edit->Updates[0].InsertedData;
  // Compares pointers, not contents: equal text in separate objects would fail.
  for (const TVQEditorUpdate& u : edit->Updates) {
    ASSERT_EQ(u.DeletedData, deleted);
    ASSERT_EQ(u.InsertedData, inserted);
  }
  // The first update owns the data and later ones only borrow it. Unshared, the texts would take
  // 10,000 * (6 + 12) = 180,000 bytes instead of 18.
  EXPECT_FALSE(edit->Updates[0].DeletedShared);
  EXPECT_TRUE(edit->Updates[1].InsertedShared);
  // Per update the estimate keeps the record (160) and not the bytes: the two texts count once.
  EXPECT_EQ(edit->MemoryEstimate, 32 + 10000 * 160 + 6 + 12);
  EXPECT_EQ(Description(f.Undo, 0), "replacing all search matches");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), text);
  f.Undo.Redo();
  EXPECT_EQ(f.Text().substr(0, 14), u"barbaz barbaz ");
  EXPECT_EQ(f.Text().size(), 70000u);
}

TEST(SharedData, TheSameObjectIsMarkedSharedAndFreedOnce) {
  TFixture f(u"abc");
  TVQEditorUndoEdit edit(f.Editor, ekReplaceMatchAll);
  edit.AddInsertion(std::make_unique<TVQEditorDataUnicodeString>(u"x"), 0);
  TVQEditorData* first = edit.Updates[0].InsertedData;
  // A second update that refers to the very object the first one holds.
  TVQEditorUpdate& u = edit.Updates.emplace_back();
  u.Offset = 2;
  u.InsertedData = first;
  // Both updates point to one object, so the second must be marked as a borrower; otherwise two
  // updates would claim ownership when edit goes out of scope.
  edit.ShareDuplicateData();
  EXPECT_TRUE(edit.Updates[1].InsertedShared);
  EXPECT_EQ(edit.Updates[1].InsertedData, first);
  // Different content stays separate.
  edit.AddInsertion(std::make_unique<TVQEditorDataUnicodeString>(u"y"), 4);
  // Sharing may run again after more updates were added; "y" matches no earlier content and keeps
  // its own object.
  edit.ShareDuplicateData();
  EXPECT_FALSE(edit.Updates[2].InsertedShared);
}

TEST(Discarding, AStepOverTheMemoryLimitRecordsNothing) {
  TFixture f(u"abc");
  f.Undo.MaxMemory = 1000;
  f.Editor.InsertString(std::u16string(600, u'x'));  // 1,200 bytes: no room even in an empty history
  EXPECT_EQ(f.Undo.UndoCount(), 0);
  // Only the recording is refused, not the edit: 3 + 600 characters are in the buffer, and this
  // insertion cannot be undone.
  EXPECT_EQ(f.Text().size(), 603u);
  f.Type(u"y");  // a small step still fits
  EXPECT_EQ(f.Undo.UndoCount(), 1);
  f.Undo.Clear();
}

}  // namespace
