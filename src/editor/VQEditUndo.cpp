// The editor's undo steps: navigation steps and their merging, edit steps with their update records, replay,
// merge rules, previews and shared data, and the recording linear editor.
#include "editor/VQEditUndo.h"

#include <QCoreApplication>
#include <cassert>
#include <utility>

#include "text/VQUnicode.h"

namespace {

// Records what happens in a linear editor as undo steps and replays them. Navigation steps keep
// carets, selections and the active view from before and after; edit steps keep update records
// with the deleted and inserted bytes, plus a selection step. StartEdit notes the state before an
// edit, updates collect while it is open, and EndUndoEdit notes the state after it and gives the
// step to the undo manager. Merge folds a newer step into an older one or the reverse. Undo and
// Redo replay the updates in opposite orders and then restore the selection.
const char* const kContext = "VQEditUndo";

// The context has to match the one in the QT_TRANSLATE_NOOP marks, or no translation is found and
// the English source text is shown.
QString Tr(const char* Text) { return QCoreApplication::translate(kContext, Text); }

// Which data a description shows.
enum TPreview : uint8_t { pvNone, pvDeleted, pvInserted, pvBoth, pvDescription };

// The texts are untranslated keys, looked up each time they are shown. Preview selects what fills
// the placeholders of Description, and Trim is handed to the preview.
struct TEditKindTexts {
  const char* Caption;
  const char* Description;
  TPreview Preview;
  bool Trim;
};

// By TVQEditKind.
const TEditKindTexts kEditKinds[] = {
    {QT_TRANSLATE_NOOP("VQEditUndo", "delete selection"),
     QT_TRANSLATE_NOOP("VQEditUndo", "deleting selected text \"%s\""), pvDeleted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "truncate line"),
     QT_TRANSLATE_NOOP("VQEditUndo", "delete the end of line reading \"%s\""), pvDeleted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "truncate word"),
     QT_TRANSLATE_NOOP("VQEditUndo", "delete the end of word reading \"%s\""), pvDeleted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "delete line beginning"),
     QT_TRANSLATE_NOOP("VQEditUndo", "delete line beginning \"%s\""), pvDeleted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "delete word beginning"),
     QT_TRANSLATE_NOOP("VQEditUndo", "delete word beginning \"%s\""), pvDeleted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "delete line"), QT_TRANSLATE_NOOP("VQEditUndo", "deleting the line \"%s\""),
     pvDeleted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "paste"), QT_TRANSLATE_NOOP("VQEditUndo", "pasting \"%s\""), pvInserted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "swap with clipboard"),
     QT_TRANSLATE_NOOP("VQEditUndo", "swapping \"%0:s\" with clipboard text \"%1:s\""), pvBoth, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "duplicate line"), QT_TRANSLATE_NOOP("VQEditUndo", "duplicating line \"%s\""),
     pvInserted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "typing"), QT_TRANSLATE_NOOP("VQEditUndo", "typing \"%s\""), pvInserted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "typing"), QT_TRANSLATE_NOOP("VQEditUndo", "typing \"%s\""), pvInserted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "backspace"), QT_TRANSLATE_NOOP("VQEditUndo", "backspace, erasing \"%s\""),
     pvDeleted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "delete"), QT_TRANSLATE_NOOP("VQEditUndo", "deleting \"%s\""), pvDeleted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "replace"), QT_TRANSLATE_NOOP("VQEditUndo", "replacing search match"), pvNone,
     false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "replace all"), QT_TRANSLATE_NOOP("VQEditUndo", "replacing all search matches"),
     pvNone, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "drag-and-drop"), QT_TRANSLATE_NOOP("VQEditUndo", "dragging and dropping \"%s\""),
     pvInserted, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "duplicate block"),
     QT_TRANSLATE_NOOP("VQEditUndo", "duplicating the selected text"), pvNone, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "move block"), QT_TRANSLATE_NOOP("VQEditUndo", "moving the selected text"), pvNone,
     false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "swap selections"),
     QT_TRANSLATE_NOOP("VQEditUndo", "swapping the contents of both selections"), pvNone, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "line break"), QT_TRANSLATE_NOOP("VQEditUndo", "inserting a line break"), pvNone,
     false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "page break"), QT_TRANSLATE_NOOP("VQEditUndo", "inserting a page break"), pvNone,
     false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "insert %s"), QT_TRANSLATE_NOOP("VQEditUndo", "inserting data from %s"),
     pvDescription, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "insert file"), QT_TRANSLATE_NOOP("VQEditUndo", "inserting file %s"),
     pvDescription, false},
    {QT_TRANSLATE_NOOP("VQEditUndo", "uppercase"),
     QT_TRANSLATE_NOOP("VQEditUndo", "convert selection \"%s\" to uppercase"), pvDeleted, true},
    {QT_TRANSLATE_NOOP("VQEditUndo", "lowercase"),
     QT_TRANSLATE_NOOP("VQEditUndo", "convert selection \"%s\" to lowercase"), pvDeleted, true},
    {QT_TRANSLATE_NOOP("VQEditUndo", "initial caps"),
     QT_TRANSLATE_NOOP("VQEditUndo", "convert selection \"%s\" to initial caps (title)"), pvDeleted, true},
    {QT_TRANSLATE_NOOP("VQEditUndo", "invert case"),
     QT_TRANSLATE_NOOP("VQEditUndo", "inverting the case of selection \"%s\""), pvDeleted, true},
    {QT_TRANSLATE_NOOP("VQEditUndo", "insert matching bracket"),
     QT_TRANSLATE_NOOP("VQEditUndo", "inserting the matching bracket \"%s\""), pvInserted, true},
};
// Kind is used as the index without a check. This catches a missing entry but not two in the wrong
// order, so a new kind needs its entry at the same place as in the enum.
static_assert(std::size(kEditKinds) == ekInsertMatchingBracket + 1, "one text entry per edit kind");

// Used in place of the table's texts for a replace-all step with Cut set.
const char* const kCutCaption = QT_TRANSLATE_NOOP("VQEditUndo", "cut matches");
const char* const kCutDescription = QT_TRANSLATE_NOOP("VQEditUndo", "cutting all search matches");

// Null stays null, since the other caret and the other selection may be absent.
TCaretPosPtr CopyOffset(const TCaretPos* Pos) { return Pos ? Pos->CloneOffset() : nullptr; }
TSelectionRangePtr CopyOffsets(const TSelectionRange* Range) { return Range ? Range->CloneOffsets() : nullptr; }
TCaretPosPtr CopyOf(const TCaretPosPtr& Pos) { return Pos ? Pos->Clone() : nullptr; }
TSelectionRangePtr CopyOf(const TSelectionRangePtr& Range) { return Range ? Range->Clone() : nullptr; }

// Two absent carets are the same; a caret that appeared or vanished counts as a change.
bool SameCaret(const TCaretPosPtr& A, const TCaretPosPtr& B) {
  if (!A || !B) return !A && !B;
  return A->Equals(*B);
}
bool SameRange(const TSelectionRangePtr& A, const TSelectionRangePtr& B) {
  if (!A || !B) return !A && !B;
  return A->Equals(*B);
}

// Runs Body, then Cleanup, also when Body raises (the first exception wins).
template <class TBody, class TCleanup>
void WithCleanup(TBody&& Body, TCleanup&& Cleanup) {
  try {
    Body();
  } catch (...) {
    // Cleanup may raise too, and an exception leaving this handler would replace the one being
    // reported.
    try {
      Cleanup();
    } catch (...) {
      // The body's exception is the one to report; a second one from the cleanup would only hide it.
    }
    throw;
  }
  // Outside the try block, so a Cleanup that raises here reaches the caller and is not run a
  // second time.
  Cleanup();
}

// The data object of an update as the step's own: taken out of the update, which no longer holds it.
TVQEditorDataPtr Take(TVQEditorData*& Data, bool Shared) {
  // A shared object belongs to someone else and cannot be handed on. Merge turns away steps with
  // shared data before any of its helpers calls this.
  assert(!Shared && "taking a shared data object");
  // For a shared object the result is null and the update merely forgets the pointer.
  TVQEditorDataPtr out(Shared ? nullptr : Data);
  Data = nullptr;
  return out;
}

bool IsTrimmed(char16_t C) {
  // Covers the space and the control characters below it, such as tab and line feed; the
  // categories add separators like the no-break space.
  if (C <= 32) return true;
  const TUnicodeCategory cat = UnicodeCategories[C];
  return cat == ucZs || cat == ucZl || cat == ucZp;
}

}  // namespace

// ---- Base.

TVQEditorUndoItem::TVQEditorUndoItem(TVQLinearUndoEditor& Editor)
    : Editor(&Editor), State(Editor.Data && !Editor.Data->Modified ? kStateUnmodified : kStateModified) {}

// ---- Caret move.

TVQEditorUndoCaretMove::TVQEditorUndoCaretMove(TVQLinearUndoEditor& Editor, const TCaretPos* OtherCaret,
                                               const TCaretPos& Caret)
    : TVQEditorUndoItem(Editor), CaretBefore(Caret.CloneOffset()), OtherCaretBefore(CopyOffset(OtherCaret)) {
  // Replaces the state the base class derived from the buffer: navigation says nothing about the
  // saved state, so ForgetOlderSavePoints passes these steps over.
  State = kStateCaret;
}

void TVQEditorUndoCaretMove::SetAfterState(const TCaretPos& Caret, const TCaretPos* OtherCaret) {
  CaretAfter = Caret.CloneOffset();
  OtherCaretAfter = CopyOffset(OtherCaret);
}

// To be called once the move is done, as it reads the carets the editor has now.
void TVQEditorUndoCaretMove::TakeAfterState() { SetAfterState(Editor->GetCaret(), Editor->GetOtherCaret()); }

bool TVQEditorUndoCaretMove::IsNoOp() const {
  // Needs the after-state: until that is taken, the caret from before is compared with null and
  // the step counts as a change.
  return SameCaret(CaretBefore, CaretAfter) && SameCaret(OtherCaretBefore, OtherCaretAfter);
}

QString TVQEditorUndoCaretMove::GetCaption() const { return Tr(QT_TRANSLATE_NOOP("VQEditUndo", "cursor move")); }
QString TVQEditorUndoCaretMove::GetDescription() const {
  return Tr(QT_TRANSLATE_NOOP("VQEditUndo", "movement of the text cursor"));
}

void TVQEditorUndoCaretMove::TakeBeforeCarets(TVQEditorUndoCaretMove& Older) {
  // Moved, not copied: Older loses its carets, so this is only for a step that is about to be
  // dropped.
  CaretBefore = std::move(Older.CaretBefore);
  OtherCaretBefore = std::move(Older.OtherCaretBefore);
}

void TVQEditorUndoCaretMove::TakeAfterCarets(const TVQEditorUndoCaretMove& Newer) {
  // Cloned, so Newer keeps its own carets.
  CaretAfter = CopyOf(Newer.CaretAfter);
  OtherCaretAfter = CopyOf(Newer.OtherCaretAfter);
}

void TVQEditorUndoCaretMove::Restore(bool After) {
  const TCaretPosPtr& caret = After ? CaretAfter : CaretBefore;
  const TCaretPosPtr& other = After ? OtherCaretAfter : OtherCaretBefore;
  if (caret) Editor->SetCaret(*caret);
  // The second view may be gone by the time the step is replayed; its caret is then skipped.
  if (other && Editor->Views[avAlternate]) Editor->SetOtherCaret(other.get());
  // Scrolls only after both carets are set, so each view shows its final position.
  Editor->EnsureCaretVisible(avMain);
  if (Editor->Views[avAlternate]) Editor->EnsureCaretVisible(avAlternate);
}

// Merge rules of the navigation steps (both steps of one editor). A caret move or selection step followed by
// another navigation step becomes one step with the older one's before-state and the newer one's after-state;
// which object survives follows the kinds: the newer one when it carries at least as much, the older one when
// it carries more (a view switch, or a selection that changed before a plain caret move). A navigation step
// that changed nothing gives way to any newer step.
TUndoItem* TVQEditorUndoCaretMove::Merge(TUndoItem& NewerItem) {
  auto* newer = dynamic_cast<TVQEditorUndoItem*>(&NewerItem);
  // The offsets of another editor's step mean nothing here, so such steps stay apart.
  if (!newer || newer->Editor != Editor) return nullptr;
  // The casts overlap: a view switch is also a selection step, and both are navigation steps. The
  // tests below depend on that order, from the general kind to the special one.
  auto* newerNav = dynamic_cast<TVQEditorUndoCaretMove*>(newer);
  auto* newerSel = dynamic_cast<TVQEditorUndoSelection*>(newer);
  auto* newerView = dynamic_cast<TVQEditorUndoSetActiveView*>(newer);
  auto* thisSel = dynamic_cast<TVQEditorUndoSelection*>(this);
  auto* thisView = dynamic_cast<TVQEditorUndoSetActiveView*>(this);
  if (newerNav) {
    // The newer step carries at least as much, so it survives. If it is a selection step it keeps
    // its own selections from before and takes over only the carets.
    if (!thisSel) {  // a caret move
      newerNav->TakeBeforeCarets(*this);
      return newer;
    }
    // Main to alternate and then back to main becomes one step with equal ViewBefore and
    // ViewAfter, which the tests below treat like a plain selection step.
    if (thisView && newerView) {
      thisView->CopyAfterState(*newerView);
      thisView->ViewAfter = newerView->ViewAfter;
      return this;
    }
    // A real switch has to survive a later caret move, or undo would not return to the former
    // view.
    if (thisView && !newerSel && thisView->ViewBefore != thisView->ViewAfter) {
      TakeAfterCarets(*newerNav);
      return this;
    }
    if (newerSel) {
      // No view change would be lost here, so the newer step survives with this one's state from
      // before.
      if (!thisView || thisView->ViewBefore == thisView->ViewAfter) {
        newerSel->TakeBeforeState(*thisSel);
        return newer;
      }
      // This step did switch the view, so it stays and takes only the carets and selections from
      // after.
      thisSel->CopyAfterState(*newerSel);
      return this;
    }
    // A plain caret move after a selection step (or after a view switch that kept the view).
    if (thisSel->SelectionsUnchanged()) {
      newerNav->TakeBeforeCarets(*this);
      return newer;
    }
    // The selection change must stay undoable, so this step survives and only its carets advance.
    TakeAfterCarets(*newerNav);
    return this;
  }
  // The newer step is no navigation step, for example an edit. Null keeps both steps.
  return IsNoOp() ? newer : nullptr;
}

// ---- Selection.

TVQEditorUndoSelection::TVQEditorUndoSelection(TVQLinearUndoEditor& Editor, const TSelectionRange* OtherSelection,
                                               const TSelectionRange& Selection, const TCaretPos* OtherCaret,
                                               const TCaretPos& Caret)
    : TVQEditorUndoCaretMove(Editor, OtherCaret, Caret),
      SelectionBefore(Selection.CloneOffsets()),
      OtherSelectionBefore(CopyOffsets(OtherSelection)) {}

std::unique_ptr<TVQEditorUndoSelection> TVQEditorUndoSelection::FromEditor(TVQLinearUndoEditor& Editor) {
  // The constructor takes the other view's values before the own ones, while SetAfterState starts
  // with the caret; mixing up the two orders would swap the views.
  return std::make_unique<TVQEditorUndoSelection>(Editor, Editor.GetOtherSelection(), Editor.GetSelection(),
                                                  Editor.GetOtherCaret(), Editor.GetCaret());
}

void TVQEditorUndoSelection::SetAfterState(const TCaretPos& Caret, const TCaretPos* OtherCaret,
                                           const TSelectionRange* OtherSelection, const TSelectionRange& Selection) {
  TVQEditorUndoCaretMove::SetAfterState(Caret, OtherCaret);
  SelectionAfter = Selection.CloneOffsets();
  OtherSelectionAfter = CopyOffsets(OtherSelection);
}

void TVQEditorUndoSelection::TakeAfterState() {
  SetAfterState(Editor->GetCaret(), Editor->GetOtherCaret(), Editor->GetOtherSelection(), Editor->GetSelection());
}

// Clones everything, so each step goes on owning its own objects and Other stays usable.
void TVQEditorUndoSelection::CopyAfterState(const TVQEditorUndoSelection& Other) {
  TakeAfterCarets(Other);
  SelectionAfter = CopyOf(Other.SelectionAfter);
  OtherSelectionAfter = CopyOf(Other.OtherSelectionAfter);
}

bool TVQEditorUndoSelection::SelectionsUnchanged() const {
  // Like the caret test, this is only meaningful once the after-state has been taken.
  return SameRange(SelectionBefore, SelectionAfter) && SameRange(OtherSelectionBefore, OtherSelectionAfter);
}

bool TVQEditorUndoSelection::IsNoOp() const { return TVQEditorUndoCaretMove::IsNoOp() && SelectionsUnchanged(); }

void TVQEditorUndoSelection::TakeBeforeState(TVQEditorUndoSelection& Older) {
  TakeBeforeCarets(Older);
  // Empties Older, like TakeBeforeCarets; only for a step that is given up.
  SelectionBefore = std::move(Older.SelectionBefore);
  OtherSelectionBefore = std::move(Older.OtherSelectionBefore);
}

QString TVQEditorUndoSelection::GetCaption() const { return Tr(QT_TRANSLATE_NOOP("VQEditUndo", "selection")); }
QString TVQEditorUndoSelection::GetDescription() const {
  return Tr(QT_TRANSLATE_NOOP("VQEditUndo", "selecting a part of the text"));
}

void TVQEditorUndoSelection::Restore(bool After) {
  const TSelectionRangePtr& sel = After ? SelectionAfter : SelectionBefore;
  const TSelectionRangePtr& other = After ? OtherSelectionAfter : OtherSelectionBefore;
  // The selections go first and the carets last, so the recorded carets stand whatever setting a
  // selection does to them.
  if (sel) Editor->SetSelection(*sel);
  if (other && Editor->Views[avAlternate]) Editor->SetOtherSelection(other.get());
  TVQEditorUndoCaretMove::Restore(After);
}

// ---- View switch.

TVQEditorUndoSetActiveView::TVQEditorUndoSetActiveView(TVQLinearUndoEditor& Editor, TAlternateView NewView,
                                                       TAlternateView OldView, const TSelectionRange* OtherSelection,
                                                       const TSelectionRange& Selection, const TCaretPos* OtherCaret,
                                                       const TCaretPos& Caret)
    : TVQEditorUndoSelection(Editor, OtherSelection, Selection, OtherCaret, Caret),
      ViewBefore(OldView),
      ViewAfter(NewView) {}

QString TVQEditorUndoSetActiveView::GetCaption() const { return Tr(QT_TRANSLATE_NOOP("VQEditUndo", "focus editor")); }
QString TVQEditorUndoSetActiveView::GetDescription() const {
  return Tr(QT_TRANSLATE_NOOP("VQEditUndo", "giving keyboard focus to the other editor"));
}

void TVQEditorUndoSetActiveView::Restore(bool After) {
  const TAlternateView target = After ? ViewAfter : ViewBefore;
  // Relies on exactly two views with the values 0 and 1.
  const auto other = static_cast<TAlternateView>(1 - target);
  TVQEditorBaseView* targetView = Editor->Views[target];
  TVQEditorBaseView* otherView = Editor->Views[other];
  // Focus is moved only when the other view holds it. If it is elsewhere, just the active view
  // changes and the focus stays where the user put it.
  if (targetView && otherView && otherView->hasFocus())
    targetView->setFocus();
  else
    Editor->SetActiveView(target);
  // The state from before was read with the old view active and the one from after with the new
  // view, so the view is switched first.
  TVQEditorUndoSelection::Restore(After);
}

// ---- Update records.

TVQEditorUpdate::TVQEditorUpdate(TVQEditorUpdate&& Other) noexcept
    : Offset(Other.Offset),
      DeletedData(std::exchange(Other.DeletedData, nullptr)),
      InsertedData(std::exchange(Other.InsertedData, nullptr)),
      DeletedFolding(std::move(Other.DeletedFolding)),
      InsertedFolding(std::move(Other.InsertedFolding)),
      DeletedShared(Other.DeletedShared),
      InsertedShared(Other.InsertedShared) {}

TVQEditorUpdate& TVQEditorUpdate::operator=(TVQEditorUpdate&& Other) noexcept {
  // Without this test, assigning an update to itself would free its data first.
  if (this != &Other) {
    // The data held so far would leak otherwise. The source's pointers become null below, so its
    // destructor cannot delete the same objects again.
    Free();
    Offset = Other.Offset;
    DeletedData = std::exchange(Other.DeletedData, nullptr);
    InsertedData = std::exchange(Other.InsertedData, nullptr);
    DeletedFolding = std::move(Other.DeletedFolding);
    InsertedFolding = std::move(Other.InsertedFolding);
    DeletedShared = Other.DeletedShared;
    InsertedShared = Other.InsertedShared;
  }
  return *this;
}

TVQEditorUpdate::~TVQEditorUpdate() { Free(); }

void TVQEditorUpdate::Free() {
  // The Shared flags decide ownership: a flagged object is deleted by its owner, and deleting it
  // here as well would free it twice.
  if (!DeletedShared) delete DeletedData;
  if (!InsertedShared) delete InsertedData;
  DeletedData = InsertedData = nullptr;
}

// ---- Edit steps.

TVQEditorUndoEdit::TVQEditorUndoEdit(TVQLinearUndoEditor& Editor, TVQEditKind Kind)
    : TVQEditorUndoTask(Editor), Kind(Kind) {}

void TVQEditorUndoEdit::ClearUpdates() { Updates.clear(); }

bool TVQEditorUndoEdit::Reserve(int64_t N) {
  // The estimate covers the whole step, not only the new update, and that total is what the undo
  // manager is asked to fit in. Without an owner there is no limit.
  MemoryEstimate += N;
  if (Owner && !Owner->MakeRoom(MemoryEstimate)) {
    // Final for this step. Replaying with one update missing would apply the others at wrong
    // offsets, so all of them go, later ones are refused and EndUndoEdit drops the step.
    Discarded = true;
    ClearUpdates();
    return false;
  }
  return true;
}

void TVQEditorUndoEdit::AddDeletion(TVQEditorDataPtr Data, TTextFoldingParas Folding, int64_t Offset) {
  assert(Data && "a recorded deletion without its data");
  if (Discarded || !Data) return;
  // 100 bytes with two folding records count as 18 + 100 + 96 = 214. On refusal Data is freed on
  // return.
  if (!Reserve(9 * static_cast<int64_t>(Folding.size()) + Data->Size + 96)) return;
  TVQEditorUpdate& u = Updates.emplace_back();
  u.Offset = Offset;
  // Released only after the record exists, so the data is not lost if growing the list raises.
  u.DeletedData = Data.release();
  u.DeletedFolding = std::move(Folding);
}

void TVQEditorUndoEdit::AddInsertion(TVQEditorDataPtr Data, int64_t Offset) {
  assert(Data && "a recorded insertion without its data");
  if (Discarded || !Data) return;
  if (!Reserve(Data->Size + 96)) return;
  TVQEditorUpdate& u = Updates.emplace_back();
  u.Offset = Offset;
  u.InsertedData = Data.release();
}

void TVQEditorUndoEdit::AddReplacement(TVQEditorDataPtr DeletedData, TVQEditorDataPtr InsertedData,
                                       TTextFoldingParas Folding, int64_t Offset) {
  assert(DeletedData && InsertedData && "a recorded replacement without its data");
  if (Discarded || !DeletedData || !InsertedData) return;
  // Both data objects count: replacing 10 bytes by 20 without folding reserves 190.
  if (!Reserve(9 * static_cast<int64_t>(Folding.size()) + DeletedData->Size + InsertedData->Size + 160)) return;
  TVQEditorUpdate& u = Updates.emplace_back();
  u.Offset = Offset;
  u.DeletedData = DeletedData.release();
  u.InsertedData = InsertedData.release();
  u.DeletedFolding = std::move(Folding);
}

void TVQEditorUndoEdit::SetUpdateFolding(TTextFoldingParas Folding) {
  // Goes to the last update, so it has to be called right after that update was added. Without
  // updates the records are dropped.
  if (!Updates.empty()) Updates.back().InsertedFolding = std::move(Folding);
}

void TVQEditorUndoEdit::ReleaseInsertedData() {
  if (Discarded || Updates.empty()) return;
  TVQEditorUpdate& u = Updates.back();
  // A second call must not lower the estimate again.
  if (u.InsertedShared) return;
  // The step still reads the object on redo but no longer deletes it, so its owner has to keep it
  // alive as long as the step. The flag also stops the step from merging.
  u.InsertedShared = true;
  // With an InsertedSize of 20, 84 are given back.
  MemoryEstimate -= u.InsertedSize() + 64;
}

// Compares the last update's data with that of the two updates before it and keeps equal bytes
// once. A block deleted at one place and inserted at another is stored a single time this way.
void TVQEditorUndoEdit::ShareDuplicateData() {
  if (Discarded || Updates.empty()) return;
  const size_t n = Updates.size();
  TVQEditorUpdate& u = Updates.back();
  auto share = [&](TVQEditorData*& Data, bool& Shared) {
    if (!Data || Shared) return;
    // k counts back from the last update: with n = 2 only update 0 is looked at, with n = 5
    // updates 3 and 2.
    for (size_t k = 1; k <= 2 && k < n; ++k) {
      const TVQEditorUpdate& earlier = Updates[n - 1 - k];
      for (TVQEditorData* e : {earlier.DeletedData, earlier.InsertedData}) {
        if (!e) continue;
        // Already the same object, so marking it is enough; deleting it would destroy the earlier
        // update's data.
        if (e == Data) {
          Shared = true;
          return;
        }
        if (e->SameContent(*Data)) {
          MemoryEstimate -= Data->Size;  // the record stays, the bytes count once
          delete Data;
          // The earlier update stays the owner. Both live in the same list, so the pointer is
          // valid as long as the step keeps its updates.
          Data = e;
          Shared = true;
          return;
        }
      }
    }
  };
  share(u.DeletedData, u.DeletedShared);
  // Runs second but sees the same earlier updates; the two data objects of one update are not
  // compared with each other.
  share(u.InsertedData, u.InsertedShared);
}

const TVQEditorUpdate* TVQEditorUndoEdit::FirstWith(bool Deleted) const {
  // The first in recording order, so a step with several updates is described by its first one.
  for (const TVQEditorUpdate& u : Updates)
    if (Deleted ? u.DeletedData != nullptr : u.InsertedData != nullptr) return &u;
  return nullptr;
}

bool TVQEditorUndoEdit::HasSharedData() const {
  for (const TVQEditorUpdate& u : Updates)
    if (u.DeletedShared || u.InsertedShared) return true;
  return false;
}

// The first kPreviewChars characters of the first deleted (inserted) data; with Trim without the blanks and
// separators at either end; control characters as spaces; "..." when the data is longer.
static std::u16string Preview(const TVQEditorUpdate* U, bool Deleted, bool Trim) {
  if (!U) return {};
  // U has to come from FirstWith with the same Deleted value, which guarantees that the chosen
  // pointer is set.
  const TVQEditorData& data = *(Deleted ? U->DeletedData : U->InsertedData);
  std::u16string text;
  PosVQEdit p;
  data.InitPos(p);
  // Stops at the limit, so describing a very large deletion reads only its beginning.
  while (p.Offset < data.Size && text.size() < static_cast<size_t>(TVQEditorUndoEdit::kPreviewChars))
    text.push_back(data.ReadNextChar(p));
  // Decided before trimming, by what was left unread: a preview that trimming made short still
  // ends in "..." when more data follows.
  const bool longer = p.Offset < data.Size;
  if (Trim) {
    size_t a = 0, b = text.size();
    while (a < b && IsTrimmed(text[a])) ++a;
    while (b > a && IsTrimmed(text[b - 1])) --b;
    text = text.substr(a, b - a);
  }
  // Comes after trimming, and keeps text with line breaks or tabs on one line of a menu or hint.
  for (char16_t& c : text)
    if (c < 32) c = u' ';
  if (longer) text += u"...";
  return text;
}

std::u16string TVQEditorUndoEdit::DeletedTextPreview(bool Trim) const { return Preview(FirstWith(true), true, Trim); }
std::u16string TVQEditorUndoEdit::InsertedTextPreview(bool Trim) const {
  return Preview(FirstWith(false), false, Trim);
}

QString TVQEditorUndoEdit::GetCaption() const {
  if (Kind == ekReplaceMatchAll && Cut) return Tr(kCutCaption);
  const QString caption = Tr(kEditKinds[Kind].Caption);
  // The only kind whose caption has a placeholder; Description names the source of the data.
  if (Kind == ekInsertData) return FormatUndoText(caption, {QString::fromStdU16String(Description)});
  return caption;
}

QString TVQEditorUndoEdit::GetDescription() const {
  if (Kind == ekReplaceMatchAll && Cut) return Tr(kCutDescription);
  const TEditKindTexts& k = kEditKinds[Kind];
  const QString format = Tr(k.Description);
  switch (k.Preview) {
    case pvNone: return format;
    case pvDeleted: return FormatUndoText(format, {QString::fromStdU16String(DeletedTextPreview(k.Trim))});
    case pvInserted: return FormatUndoText(format, {QString::fromStdU16String(InsertedTextPreview(k.Trim))});
    // The order of the list matters: the deleted text is argument 0 and the inserted text argument
    // 1 of the format.
    case pvBoth:
      return FormatUndoText(format, {QString::fromStdU16String(DeletedTextPreview(k.Trim)),
                                     QString::fromStdU16String(InsertedTextPreview(k.Trim))});
    case pvDescription: return FormatUndoText(format, {QString::fromStdU16String(Description)});
  }
  return format;
}

// Typing: a newer single insertion that starts where this step's insertion ends extends it. Typing over: the same
// for a newer replacement or insertion, whose deleted data extends this step's deleted data as well. Only an
// insertion that is this step's last update grows, so the replay order stays right.
bool TVQEditorUndoEdit::MergeTyping(TVQEditorUndoEdit& Newer) {
  const bool typeOver = Kind == ekTypeOver;
  // A typing step accepts only typing, a typing-over step accepts both.
  if (Newer.Kind != ekTyping && !(typeOver && Newer.Kind == ekTypeOver)) return false;
  // This step may hold several updates, but the newer one must hold a single update, because only
  // that one is taken over.
  if (Updates.empty() || Newer.Updates.size() != 1) return false;
  TVQEditorUpdate& mine = Updates.back();
  TVQEditorUpdate& next = Newer.Updates.front();
  // The last update must also be the first one with inserted data. An earlier insertion in this
  // step rules the merge out.
  if (FirstWith(false) != &mine || !next.InsertedData) return false;
  if (next.DeletedData && Newer.Kind != ekTypeOver) return false;
  // In bytes: two bytes inserted at 10 are continued only by an insertion at 12. A caret moved
  // elsewhere starts a new step.
  if (next.Offset != mine.Offset + mine.InsertedData->Size) return false;
  // Read before Take sets the pointers to null.
  const int64_t grown = next.InsertedSize() + next.DeletedSize();
  mine.InsertedData->AppendDataAndFree(Take(next.InsertedData, next.InsertedShared));
  // Typing "a" over "X" at 10 and "b" over "Y" at 11 becomes "XY" replaced by "ab" at 10. If this
  // step had only inserted so far, it adopts the newer deleted data.
  if (next.DeletedData) {
    if (mine.DeletedData)
      mine.DeletedData->AppendDataAndFree(Take(next.DeletedData, next.DeletedShared));
    else
      mine.DeletedData = Take(next.DeletedData, next.DeletedShared).release();
  }
  MemoryEstimate += grown;
  return true;
}

// Backspace: a newer single deletion that ends where this one starts; the text becomes the newer deleted text
// followed by this one's, at the newer offset.
bool TVQEditorUndoEdit::MergeBackspace(TVQEditorUndoEdit& Newer) {
  // Both need a single update, as the whole list is replaced below.
  if (Newer.Kind != ekBackspace || Updates.size() != 1 || Newer.Updates.size() != 1) return false;
  TVQEditorUpdate& mine = Updates.front();
  TVQEditorUpdate& next = Newer.Updates.front();
  if (!mine.DeletedData || mine.InsertedData || !next.DeletedData || next.InsertedData) return false;
  // Erasing one byte at 10 and then one at 9 fits, since 9 + 1 = 10.
  if (next.Offset + next.DeletedData->Size != mine.Offset) return false;
  MemoryEstimate += next.DeletedSize();
  // The later keystroke erased the text further left, so it goes in front: "b" and then "a" gives
  // "ab".
  next.DeletedData->AppendDataAndFree(Take(mine.DeletedData, mine.DeletedShared));
  // The newer record already has the lower offset and now holds both texts.
  Updates = std::move(Newer.Updates);
  return true;
}

// Delete: a newer single deletion at the same offset appends its text.
bool TVQEditorUndoEdit::MergeDelete(TVQEditorUndoEdit& Newer) {
  if (Newer.Kind != ekDelete || Updates.empty() || Newer.Updates.size() != 1) return false;
  TVQEditorUpdate& mine = Updates.back();
  TVQEditorUpdate& next = Newer.Updates.front();
  if (!mine.DeletedData || mine.InsertedData || !next.DeletedData || next.InsertedData) return false;
  // The delete key leaves the caret in place while the text moves up to it, so a run of deletions
  // shares one offset.
  if (mine.Offset != next.Offset) return false;
  MemoryEstimate += next.DeletedSize();
  // Deleting "a" and then "b" at the same place removed "ab", so the newer text goes behind.
  mine.DeletedData->AppendDataAndFree(Take(next.DeletedData, next.DeletedShared));
  return true;
}

TUndoItem* TVQEditorUndoEdit::Merge(TUndoItem& NewerItem) {
  auto* newer = dynamic_cast<TVQEditorUndoEdit*>(&NewerItem);
  // A step made at the saved state must stay separate, because undoing exactly that step makes the
  // buffer unmodified again.
  if (!newer || newer->Editor != Editor || newer->State == kStateUnmodified) return nullptr;
  // Shared data can be neither extended nor handed over, and a discarded step has no updates to
  // join.
  if (Discarded || newer->Discarded || HasSharedData() || newer->HasSharedData()) return nullptr;
  // The merged step is replayed with one setting for all its updates.
  if (newer->ChangeBracket != ChangeBracket) return nullptr;
  bool merged = false;
  switch (Kind) {
    case ekTyping:
    case ekTypeOver: merged = MergeTyping(*newer); break;
    case ekBackspace: merged = MergeBackspace(*newer); break;
    case ekDelete: merged = MergeDelete(*newer); break;
    default: break;
  }
  if (!merged) return nullptr;
  // The selection from before this step stays, and the one from after the newer step is added, so
  // undo and redo go to the two ends of the whole run.
  if (Selection && newer->Selection) Selection->CopyAfterState(*newer->Selection);
  return this;
}

// Undo replays the updates backward: a deletion is inserted again, an insertion deleted, a replacement replaced
// back. Redo replays them forward. Both run inside the update lock (and the change bracket when the step asks
// for it), and release both also when the buffer raises.
void TVQEditorUndoEdit::Replay(bool Undoing) {
  TVQLinearUndoEditor& ed = *Editor;
  TVQEditorData& data = *ed.Data;
  // Outside the cleanup, so the lock is released only if it was taken. The change bracket lies
  // inside it and is closed first.
  ed.BeginUpdate();
  WithCleanup(
      [&] {
        // Undo and redo open the bracket with different calls; the closing part below has to use
        // the matching one.
        if (ChangeBracket) Undoing ? ed.DoBeginChange() : ed.BeginChange();
        WithCleanup(
            [&] {
              PosVQEdit p;
              const size_t n = Updates.size();
              for (size_t k = 0; k < n; ++k) {
                // Each offset fits the text as the updates before it left it. With three updates,
                // undo therefore goes 2, 1, 0 and redo 0, 1, 2.
                const TVQEditorUpdate& u = Updates[Undoing ? n - 1 - k : k];
                p.Offset = u.Offset;
                // p is new at the first update and needs a full setup, which is done at offset 0
                // too. Later updates bring the position on from the one before.
                if (k == 0 || u.Offset == 0)
                  data.InitPos(p);
                else
                  data.SyncPos(p);
                if (Undoing)
                  UndoUpdate(u, p);
                else
                  RedoUpdate(u, p);
              }
            },
            [&] {
              if (!ChangeBracket) return;
              if (Undoing)
                ed.DoEndChange(ChangeArg1 != 0, ChangeArg2);
              else
                ed.EndChange(ChangeArg1 != 0, ChangeArg2);
            });
      },
      [&] { ed.EndUpdate(); });
}

void TVQEditorUndoEdit::UndoUpdate(const TVQEditorUpdate& U, PosVQEdit& P) {
  TVQEditorData& data = *Editor->Data;
  // Copies go into the buffer, since the step needs its own data for the next redo or undo.
  if (U.DeletedData) {
    if (U.InsertedData)
      data.ReplaceWithDataCopy(P, *U.DeletedData, U.Offset + U.InsertedData->Size);
    else
      data.InsertDataCopy(P, *U.DeletedData);
    // Comes after the text is back, as the records describe its paragraphs. Steps with a change
    // bracket leave it out.
    if (!ChangeBracket && !U.DeletedFolding.empty())
      Editor->RestoreFolding(U.DeletedFolding, U.Offset, U.DeletedData->Size);
  } else if (U.InsertedData) {
    // The inserted length gives the end: 5 bytes inserted at 10 are removed as 10..15.
    data.DeleteRange(P, U.Offset + U.InsertedData->Size);
  }
}

void TVQEditorUndoEdit::RedoUpdate(const TVQEditorUpdate& U, PosVQEdit& P) {
  TVQEditorData& data = *Editor->Data;
  // The mirror of UndoUpdate: the deleted text is in the buffer now, so its size marks the end of
  // what is removed or replaced.
  if (U.DeletedData) {
    if (U.InsertedData)
      data.ReplaceWithDataCopy(P, *U.InsertedData, U.Offset + U.DeletedData->Size);
    else
      data.DeleteRange(P, U.Offset + U.DeletedData->Size);
  } else if (U.InsertedData) {
    data.InsertDataCopy(P, *U.InsertedData);
  }
  // The paragraphs must exist again before their folding can be set.
  if (!U.InsertedFolding.empty()) Editor->RestoreFolding(U.InsertedFolding, U.Offset, U.InsertedSize());
}

void TVQEditorUndoEdit::Undo() {
  TVQEditorData* data = Editor->Data;
  assert(data && "an edit step replayed without its buffer");
  if (!data) return;
  // Read first, because the edits made by the replay can change the flag.
  const bool wasModified = data->Modified;
  Replay(true);
  // Back before a step made at the saved state is unmodified again. A buffer that was unmodified before this undo
  // (saved since the step was made) differs from the saved state now, whatever the step noted.
  data->Modified = wasModified ? State != kStateUnmodified : true;
  // After the text: the offsets in the selection belong to the buffer as it was before the step.
  if (Selection) Selection->Undo();
}

void TVQEditorUndoEdit::Redo() {
  TVQEditorData* data = Editor->Data;
  assert(data && "an edit step replayed without its buffer");
  if (!data) return;
  Replay(false);
  // Likewise after the text, since the recorded offsets may lie in what was just inserted.
  if (Selection) Selection->Redo();
  // A redone step always leaves the buffer changed from where undo had brought it.
  data->Modified = true;
}

// ---- The recording editor.

TVQLinearUndoEditor::~TVQLinearUndoEditor() = default;

void TVQLinearUndoEditor::StartEdit(std::unique_ptr<TVQEditorUndoEdit> Edit) {
  Edit->Owner = UndoManager;
  // Has to be taken before the buffer changes. An edit still open is replaced, and its updates are
  // lost.
  CurrentSelection = TVQEditorUndoSelection::FromEditor(*this);
  // Set last, because from here on the editor asks the buffer for changed data.
  CurrentEdit = std::move(Edit);
}

void TVQLinearUndoEditor::EndUndoEdit() {
  // Both members are emptied before the tests, so recording has ended on every way out.
  std::unique_ptr<TVQEditorUndoEdit> edit = std::move(CurrentEdit);
  std::unique_ptr<TVQEditorUndoSelection> selection = std::move(CurrentSelection);
  // An edit that changed nothing leaves no step, and one that outgrew the limit cannot be
  // replayed.
  if (!edit || edit->Discarded || edit->Updates.empty() || !UndoManager) return;
  selection->TakeAfterState();
  edit->Selection = std::move(selection);
  // Before AddItem, or the new step would be found in the list and lose its own mark.
  if (edit->State == TVQEditorUndoItem::kStateUnmodified) ForgetOlderSavePoints();
  UndoManager->AddItem(std::move(edit));
}

// A step made at the saved state marks the only saved state there is: the earlier steps that noted an unmodified
// buffer refer to an older one, and undoing them must leave the buffer modified.
void TVQLinearUndoEditor::ForgetOlderSavePoints() {
  auto demote = [this](TUndoItem* Item) {
    auto* step = dynamic_cast<TVQEditorUndoItem*>(Item);
    // The manager's lists can hold steps of other editors, whose saved states are not affected.
    if (step && step->Editor == this && step->State == TVQEditorUndoItem::kStateUnmodified)
      step->State = TVQEditorUndoItem::kStateModified;
  };
  for (int i = 0; i < UndoManager->UndoCount(); ++i) demote(UndoManager->UndoItem(i));
  // Undone steps count too: they can be redone and then undone again, and their mark would be used
  // then.
  for (int i = 0; i < UndoManager->RedoCount(); ++i) demote(UndoManager->RedoItem(i));
}

// False without an open edit, so the buffer is not asked for copies that nobody keeps; also false
// once the step was discarded.
bool TVQLinearUndoEditor::WantsDeletedData() { return CurrentEdit && !CurrentEdit->Discarded; }
bool TVQLinearUndoEditor::WantsInsertedData() { return CurrentEdit && !CurrentEdit->Discarded; }

std::unique_ptr<TVQEditorUndoCaretMove> TVQLinearUndoEditor::BeginUndoCaretMove() {
  // Null means nothing is recorded. EndUndoNavigation accepts it, so a caller can pair the two
  // calls without a check.
  if (!CanRecordUndo()) return nullptr;
  return std::make_unique<TVQEditorUndoCaretMove>(*this, GetOtherCaret(), GetCaret());
}

std::unique_ptr<TVQEditorUndoCaretMove> TVQLinearUndoEditor::BeginUndoSelection() {
  if (!CanRecordUndo()) return nullptr;
  // Returned as the base type, so EndUndoNavigation can finish both kinds.
  return TVQEditorUndoSelection::FromEditor(*this);
}

void TVQLinearUndoEditor::EndUndoNavigation(std::unique_ptr<TVQEditorUndoCaretMove> Step) {
  if (!Step || !UndoManager) return;
  // Virtual, so a selection step also records the selections from after the change.
  Step->TakeAfterState();
  UndoManager->AddItem(std::move(Step));
}

void TVQLinearUndoEditor::SetActiveView(TAlternateView View) {
  // No step for the view that is already active, for a view that does not exist, or while
  // recording is not possible; the base class still gets the call.
  if (View == ActiveView || !Views[View] || !CanRecordUndo()) {
    TVQLinearEditor::SetActiveView(View);
    return;
  }
  // Built before the switch, so it reads carets and selections while the old view is active.
  auto step = std::make_unique<TVQEditorUndoSetActiveView>(*this, View, ActiveView, GetOtherSelection(), GetSelection(),
                                                           GetOtherCaret(), GetCaret());
  TVQLinearEditor::SetActiveView(View);
  // Read with the new view active, which is how Restore sets them again.
  step->TakeAfterState();
  UndoManager->AddItem(std::move(step));
}
