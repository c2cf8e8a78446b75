// The abstract editor model: update lock and deferred notifications, change bracket, edit-position history,
// block marking, macro recording hooks, and the defaults of the virtual operations.
#include "editor/VQEditView.h"

#include <QMetaObject>
#include <cassert>
#include <string>

#include "editor/UndoBase.h"
#include "editor/VQEditAbstract.h"
#include "platform/scopeguard.h"
#include "textbuffer/VQEditData.h"

// ---- Macro client.

QStringList TVQMacroClient::TakePlaybackParams() {
  // Taking the parameters ends the playback state, so they serve one command only; the caller gets
  // them once.
  PlayingBack = false;
  // The explicit move is needed because a returned member, unlike a local variable, would be
  // copied.
  return std::move(PlaybackParams);
}

// Replaces the whole parameter list of the newest recorded command, where AddLastCommandParam adds
// to it. Without a recorder, or with an empty macro, the parameters are dropped, but the wait for
// them ends all the same.
void TVQMacroClient::SetLastCommandParams(QStringList Params) {
  if (Recorder && !Recorder->Macro.empty()) Recorder->Macro.back().Params = std::move(Params);
  AwaitingParams = false;
}

// Appends one "Name=Value" line, the same form that NavigationParams produces, and keeps the lines
// already there.
void TVQMacroClient::AddLastCommandParam(const QString& Name, const QString& Value) {
  if (Recorder && !Recorder->Macro.empty()) Recorder->Macro.back().Params.append(Name + u'=' + Value);
  AwaitingParams = false;
}

// Takes back the newest recorded command. CommandDropped is set even when there was nothing to
// remove, so it tells that a drop was asked for, not that the macro became shorter.
void TVQMacroClient::DropLastCommand() {
  if (Recorder) {
    if (!Recorder->Macro.empty()) Recorder->Macro.pop_back();
    if (Recorder->NestingDepth > 0) --Recorder->NestingDepth;
  }
  AwaitingParams = false;
  CommandDropped = true;
}

// Tests only that a recorder is attached. Whether recording is allowed at this moment is decided
// earlier, in RecordCommand through IsMacroRecording, so a direct caller has to make that test
// itself.
void TVQMacroClient::Record(const QString& Name, QStringList Params) {
  if (!Recorder) return;
  Recorder->Macro.push_back(TMacroCommand{this, Name, std::move(Params)});
}

QStringList NavigationParams(TCaretMoveFlags Flags) {
  // The table order fixes the order of the output lines, whatever way the flags were combined. For
  // example cmWholePage | cmExpandSel is 1 + 8 = 9 and gives "WholePage=1", "ExpandSel=1"; 0 gives
  // an empty list.
  static constexpr std::pair<TCaretMoveFlag, const char*> kNames[] = {
      {cmWholePage, "WholePage=1"}, {cmWholeUnit, "WholeUnit=1"},     {cmWholeText, "WholeText=1"},
      {cmExpandSel, "ExpandSel=1"}, {cmScrollAlong, "ScrollAlong=1"}, {cmRectangular, "Rectangular=1"},
  };
  QStringList out;
  for (const auto& [flag, line] : kNames)
    if (Flags & flag) out.append(QString::fromLatin1(line));
  return out;
}

// ---- The view's notification side.

TVQEditorBaseView::TVQEditorBaseView(QWidget* Parent) : QWidget(Parent) {}
TVQEditorBaseView::~TVQEditorBaseView() = default;

// Reads Qt's own attribute instead of asking for winId(), which would create the native window as
// a side effect of the question.
bool TVQEditorBaseView::HandleAllocated() const { return testAttribute(Qt::WA_WState_Created); }

// The update runs when the event loop reaches it, so the bars are computed from the editor's state
// at that time, not at the time of the call. Passing this as the context object makes Qt discard
// the queued call if the view is destroyed first. Repeated calls are queued separately and not
// merged.
void TVQEditorBaseView::PostUpdateScrollBars() {
  if (!HandleAllocated()) return;
  QMetaObject::invokeMethod(
      this, [this] { UpdateScrollBarsFromEditor(); }, Qt::QueuedConnection);
}

// ---- The editor model.

TVQViewableEditor::TVQViewableEditor() = default;

// The manager is cleared but not deleted, since the editor does not own it. UndoManager must
// therefore be either null or still alive when the editor is destroyed.
TVQViewableEditor::~TVQViewableEditor() {
  if (UndoManager) UndoManager->Clear();
}

// Throws on every path, which the [[noreturn]] declaration relies on. Operation ends the message,
// as in "The editor does not provide GetCaret".
void TVQViewableEditor::Abstract(const char* Operation) const {
  throw EAbstractError(std::string("The editor does not provide ") + Operation);
}

// The pointer is tested before Busy() is called on it. The count is also above zero while the
// outermost EndChange updates the layout, so nothing done there is taken for an undoable edit.
bool TVQViewableEditor::CanRecordUndo() const { return noUndoCount_ == 0 && UndoManager && !UndoManager->Busy(); }

// An attached window is not enough: its Editor link must point back here, because a window can be
// showing a different model. EndUpdateWith and EndChange both choose their path by this.
bool TVQViewableEditor::ShownInMainView() const { return Views[avMain] && Views[avMain]->Editor == this; }

// With two nested BeginUpdate calls the first end takes the lock from 2 to 1 and does nothing; the
// second takes it to 0 and delivers. Only the outermost end's Scroll counts. If the editor is not
// shown in the main view, the pending marks stay set for a later delivery. The lock is already 0
// inside DoEndUpdate, so notifications raised there go out at once.
void TVQViewableEditor::EndUpdateWith(bool Scroll) {
  assert(updateLock_ > 0 && "EndUpdate without BeginUpdate");
  if (--updateLock_ == 0 && ShownInMainView()) DoEndUpdate(Scroll);
}

// Change bracket: the outermost EndChange updates the layout with undo suspended. A rebuild asked by any EndChange
// of the bracket, or an editor not shown in the main view, gets the full rebuild after the lock is released;
// otherwise the incremental update runs under the lock, which is released also when that update raises.
void TVQViewableEditor::BeginChange() {
  // The depth before the increment is tested, so LockLayout runs only on the step from 0 to 1 and
  // nested brackets reuse the lock.
  if (changeDepth_++ == 0) LockLayout();
}

// Only the outermost call's Arg reaches RebuildLayout; the Arg of an inner call is ignored, even
// if that call was the one that asked for the rebuild.
void TVQViewableEditor::EndChange(bool FullRebuild, int Arg) {
  assert(changeDepth_ > 0 && "EndChange without BeginChange");
  // Lowered before the layout work, so NotChanging() is already true while the update or rebuild
  // runs.
  --changeDepth_;
  // The request is only ever raised here, never lowered: an inner EndChange(true) followed by an
  // outer EndChange(false) still rebuilds.
  if (FullRebuild) rebuildPending_ = true;
  if (changeDepth_ > 0) return;
  BeginNoUndo();
  // Covers both branches below and an exception from either. The request is cleared here, after
  // the branch has read it, so that it cannot carry over into the next bracket.
  plat::TScopeExit endNoUndo([this] {
    EndNoUndo();
    rebuildPending_ = false;
  });
  if (rebuildPending_ || !ShownInMainView()) {
    // RebuildLayout starts with the lock of this bracket already given back, so an override that
    // needs the layout locked has to lock it itself.
    UnlockLayout();
    RebuildLayout(Arg);
  } else {
    // Declared after endNoUndo and thus run before it: the layout is unlocked first, then undo
    // recording resumes.
    plat::TScopeExit unlock([this] { UnlockLayout(); });
    UpdateLayoutAfterChange();
  }
}

// The view may be null, so the caret position is updated independently of the notifications.
void TVQViewableEditor::CaretMoved() {
  TVQEditorBaseView* view = ActiveViewControl();
  if (CanPaint()) {
    UpdateCaretPos(ActiveView);
    if (view) {
      view->PostUpdateScrollBars();
      view->DoCaretMoved();
    }
  } else {
    // Marked under the view that is active now. If the active view changes before the lock ends,
    // the notification still goes to the view whose caret moved.
    pendingScrollBars_[ActiveView] = true;
    pendingCaretMoved_[ActiveView] = true;
  }
}

// The mark is a flag, not a count: ten selection changes under one lock reach the view as a single
// DoSelectionMoved.
void TVQViewableEditor::SelectionMoved() {
  if (CanPaint()) {
    if (TVQEditorBaseView* view = ActiveViewControl()) view->DoSelectionMoved();
  } else {
    pendingSelectionMoved_[ActiveView] = true;
  }
}

// Takes the view as an argument instead of using ActiveView, because the inactive half of a split
// window can scroll too.
void TVQViewableEditor::ViewScrolled(TAlternateView View) {
  if (CanPaint()) {
    if (Views[View]) Views[View]->DoScrolled();
  } else {
    pendingScrolled_[View] = true;
  }
}

// Shares its pending mark with CaretMoved and Changed, so a view's bars are posted once per lock
// however many of them asked.
void TVQViewableEditor::UpdateScrollBars(TAlternateView View) {
  if (updateLock_ > 0)
    pendingScrollBars_[View] = true;
  else if (Views[View])
    Views[View]->PostUpdateScrollBars();
}

// The data belongs to both views, so one flag is enough for the data notice, while the scroll bars
// are marked for each view.
void TVQViewableEditor::Changed() {
  if (CanPaint()) {
    for (TVQEditorBaseView* view : Views) {
      if (!view) continue;
      view->PostUpdateScrollBars();
      view->DoDataChanged();
    }
  } else {
    pendingScrollBars_[avMain] = true;
    pendingScrollBars_[avAlternate] = true;
    pendingDataChanged_ = true;
  }
}

void TVQViewableEditor::DoEndUpdate(bool /*Scroll*/) {
  for (int v = 0; v < kViewCount; ++v) {
    TVQEditorBaseView* view = Views[v];
    // The exchange stands before the view test, so a mark is cleared even when that view is absent
    // and cannot reach a window attached later. Clearing before the call also keeps a nested
    // delivery from sending the same notification twice.
    if (std::exchange(pendingScrollBars_[v], false) && view) view->PostUpdateScrollBars();
    if (std::exchange(pendingCaretMoved_[v], false) && view) view->DoCaretMoved();
    if (std::exchange(pendingSelectionMoved_[v], false) && view) view->DoSelectionMoved();
    if (std::exchange(pendingScrolled_[v], false) && view) view->DoScrolled();
  }
  // Comes after the loop, so both views have heard of caret, selection and scrolling before either
  // hears of the data change.
  if (std::exchange(pendingDataChanged_, false)) {
    for (TVQEditorBaseView* view : Views)
      if (view) view->DoDataChanged();
  }
}

void TVQViewableEditor::InvalidateViews() {
  for (int v = 0; v < kViewCount; ++v)
    if (Views[v] && Views[v]->HandleAllocated()) InvalidateView(static_cast<TAlternateView>(v));
}

void TVQViewableEditor::RefreshViews() {
  for (int v = 0; v < kViewCount; ++v) {
    if (!Views[v] || !Views[v]->HandleAllocated()) continue;
    const auto view = static_cast<TAlternateView>(v);
    // EnsureCaretVisible returns true when it scrolled, and then no InvalidateView follows. An
    // override that returns true must therefore see to the repainting of the view itself.
    if (!EnsureCaretVisible(view)) InvalidateView(view);
  }
}

// ---- Edit positions: up to kEditPositionHistory per view, the oldest dropped; the index points at the entry that
// GoToPrevEditPos goes back to next.
void TVQViewableEditor::RememberEditPos() {
  // Only the newest entry is compared with the caret, so repeats in a row are merged but a return
  // to an older place is kept: A, B, A gives three entries.
  auto& history = editPositions_[ActiveView];
  const TCaretPos& caret = GetCaret();
  if (history.empty()) {
    history.push_back(caret.Clone());
  } else if (!caret.Equals(*history.back())) {
    // Dropping the oldest first keeps the size at the limit: 16 entries become 15, then 16 again
    // with the new one, and the index below is 15.
    if (history.size() >= static_cast<size_t>(kEditPositionHistory)) history.erase(history.begin());
    history.push_back(caret.Clone());
  }
  // Set even when nothing was added, so each call makes the next walk back start from the newest
  // entry.
  editPositionIndex_[ActiveView] = static_cast<int>(history.size()) - 1;
}

void TVQViewableEditor::GoToPrevEditPos() {
  // Recorded ahead of the early return, so a macro also holds the calls that found nothing to go
  // back to.
  auto scope = RecordCommand(QStringLiteral("GoToPrevEditPos"));
  int i = editPositionIndex_[ActiveView];
  if (i <= 0) return;
  // True while the index is at the newest entry. With history A, B and the caret at C, C is
  // appended, i becomes 2 and the caret goes to entry 1, B; the next call finds index 1 of 3
  // entries, skips this step and goes to A.
  if (EditPositionCount(ActiveView) == i + 1) {
    // Nothing was revisited since the last edit: keep the current place to come back to.
    RememberEditPos();
    // Read again because the call may have added an entry, replaced the oldest one, or changed
    // nothing when the caret was already at the newest entry.
    i = editPositionIndex_[ActiveView];
  }
  editPositionIndex_[ActiveView] = i - 1;
  // Entry i is the one before the place just remembered (or before the last one revisited).
  const TCaretPosPtr target = editPositions_[ActiveView][static_cast<size_t>(i - 1)]->Clone();
  // The target is a separate copy, so it stays valid even if moving the caret changes the history.
  SetCaret(*target);
  EnsureCaretVisible(ActiveView);
}

// ---- Block marking. With persistent selections a caret away from both ends of the selection moves the end
// nearest the command: BeginSelection re-anchors at the caret, EndSelection extends to it.
void TVQViewableEditor::BeginSelection(bool Rectangular) {
  auto scope = RecordCommand(QStringLiteral("BeginSelection"),
                             Rectangular ? QStringList{QStringLiteral("Rectangular=1")} : QStringList{});
  const TCaretPos& caret = GetCaret();
  if (Options.Contains(editPersistentSelection) && HasSelection()) {
    const TSelectionRange& sel = GetSelection();
    // With a selection from 10 to 50 and the caret at 30, the selection becomes 30 to 50. A caret
    // exactly on 10 or 50 falls through and only sets the anchor.
    if (!caret.Equals(sel.StartPos()) && !caret.Equals(sel.EndPos())) {
      // Both ends are cloned because the references lead to the editor's current caret and
      // selection, which SelectRange is about to change.
      const TCaretPosPtr from = caret.Clone(), to = sel.EndPos().Clone();
      SelectRange(*from, *to, Rectangular);
      return;
    }
  }
  // Nothing is selected yet; the anchor waits for EndSelection. It is kept per view, so marking in
  // one half of a split window does not disturb the other.
  anchors_[ActiveView] = caret.Clone();
}

void TVQViewableEditor::EndSelection(bool Rectangular) {
  auto scope = RecordCommand(QStringLiteral("EndSelection"),
                             Rectangular ? QStringList{QStringLiteral("Rectangular=1")} : QStringList{});
  const TCaretPos& caret = GetCaret();
  if (Options.Contains(editPersistentSelection) && HasSelection()) {
    const TSelectionRange& sel = GetSelection();
    // The counterpart of BeginSelection: with a selection from 10 to 50 and the caret at 30, the
    // start stays and the result is 10 to 30. The stored anchor is not consulted on this path.
    if (!caret.Equals(sel.StartPos()) && !caret.Equals(sel.EndPos())) {
      const TCaretPosPtr from = sel.StartPos().Clone(), to = caret.Clone();
      SelectRange(*from, *to, Rectangular);
      return;
    }
  }
  // The anchor is not cleared here, so a further EndSelection at another place selects from the
  // same anchor again. An anchor at 10 and a caret at 25 give 10 to 25.
  if (anchors_[ActiveView]) {
    const TCaretPosPtr from = anchors_[ActiveView]->Clone(), to = caret.Clone();
    SelectRange(*from, *to, Rectangular);
  } else {
    // Without an anchor the command acts as a BeginSelection, and the next EndSelection has
    // something to extend from.
    anchors_[ActiveView] = caret.Clone();
  }
}

// ---- Macro recording.
bool TVQViewableEditor::IsMacroRecording() const {
  const TVQEditorBaseView* view = ActiveViewControl();
  return view && view->MacroClient && view->MacroClient->CanRecord();
}

TVQViewableEditor::TMacroScope TVQViewableEditor::RecordCommand(const QString& Name, QStringList Params, bool Nesting) {
  // An empty guard does nothing when destroyed, so callers can hold the result without asking
  // whether recording is on. This test also proves the view and its client non-null for the lines
  // below.
  if (!IsMacroRecording()) return TMacroScope();
  TVQMacroClient* client = ActiveViewControl()->MacroClient;
  client->Record(Name, std::move(Params));
  if (!Nesting) return TMacroScope();
  // The command itself is recorded first; only then is the depth raised for the commands it calls.
  // CanRecord() must imply a Recorder, which is dereferenced here.
  ++client->Recorder->NestingDepth;
  // The guard keeps the collection, not the view, so it lowers the right depth even if the active
  // view changes meanwhile. The collection must outlive it, and the caller must hold it in a named
  // variable, since a temporary would end at once.
  return TMacroScope(client->Recorder);
}

// ---- Defaults of the virtual operations.
void TVQViewableEditor::SetActiveView(TAlternateView View) {
  // A request for the alternate view without a split is ignored and the active view stays. The
  // main view is accepted even with no window attached, which is why users of ActiveViewControl()
  // test for null.
  if (View == avAlternate && !Views[avAlternate]) return;
  ActiveView = View;
}

void TVQViewableEditor::SetViewCoupling(uint8_t Mode) { ViewCoupling = Mode; }

void TVQViewableEditor::SetCaretClipRect(TVQEditorBaseView& View) {
  QRect clip = View.TextRect;
  // Works on a copy, so TextRect is unchanged. setLeft keeps the right edge, so the rectangle
  // grows instead of shifting: left 10 and width 100 become left 9 and width 101.
  clip.setLeft(clip.left() - 1);
  View.SetCaretClip(clip);
}

// Runs the three layout steps in their fixed order around a single LayoutChanged; the default
// supplies only this sequence, the steps come from the concrete editor.
void TVQViewableEditor::RecalcLayout() {
  BeginLayoutChange();
  LayoutChanged();
  EndLayoutChange();
}

// The operations a concrete editor provides.
TVQ_ABSTRACT(void TVQViewableEditor::GetCaretRect(QRect&), "GetCaretRect")
TVQ_ABSTRACT(bool TVQViewableEditor::CaretRightEdge(), "CaretRightEdge")
TVQ_ABSTRACT(bool TVQViewableEditor::IsRightToLeft(), "IsRightToLeft")
TVQ_ABSTRACT(const TCaretPos& TVQViewableEditor::GetCaret() const, "GetCaret")
TVQ_ABSTRACT(void TVQViewableEditor::SetCaret(const TCaretPos&), "SetCaret")
TVQ_ABSTRACT(const TCaretPos* TVQViewableEditor::GetOtherCaret() const, "GetOtherCaret")
TVQ_ABSTRACT(void TVQViewableEditor::SetOtherCaret(const TCaretPos*), "SetOtherCaret")
TVQ_ABSTRACT(const TSelectionRange& TVQViewableEditor::GetSearchRange() const, "GetSearchRange")
TVQ_ABSTRACT(void TVQViewableEditor::SetSearchRange(const TSelectionRange&), "SetSearchRange")
TVQ_ABSTRACT(const TSelectionRange& TVQViewableEditor::GetSelection() const, "GetSelection")
TVQ_ABSTRACT(void TVQViewableEditor::SetSelection(const TSelectionRange&), "SetSelection")
TVQ_ABSTRACT(const TSelectionRange* TVQViewableEditor::GetOtherSelection() const, "GetOtherSelection")
TVQ_ABSTRACT(void TVQViewableEditor::SetOtherSelection(const TSelectionRange*), "SetOtherSelection")
TVQ_ABSTRACT(void TVQViewableEditor::SetAlternateView(TVQEditorBaseView*, bool), "SetAlternateView")
TVQ_ABSTRACT(void TVQViewableEditor::RecalcPositions(), "RecalcPositions")
TVQ_ABSTRACT(std::unique_ptr<TVQViewableEditor> TVQViewableEditor::CloneForView(TVQEditorBaseView*), "CloneForView")
TVQ_ABSTRACT(std::unique_ptr<TVQViewableEditor> TVQViewableEditor::CreateLikeForView(TVQEditorBaseView*),
             "CreateLikeForView")
TVQ_ABSTRACT(void TVQViewableEditor::GetPageStarts(std::vector<int64_t>&, const TSelectionRange*, bool),
             "GetPageStarts")
TVQ_ABSTRACT(void TVQViewableEditor::BeginLayoutChange(), "BeginLayoutChange")
TVQ_ABSTRACT(void TVQViewableEditor::LayoutChanged(), "LayoutChanged")
TVQ_ABSTRACT(void TVQViewableEditor::EndLayoutChange(), "EndLayoutChange")
TVQ_ABSTRACT(bool TVQViewableEditor::PointInMargin(int, int, bool, TAlternateView), "PointInMargin")
TVQ_ABSTRACT(void TVQViewableEditor::GetScrollInfo(Qt::Orientation, TVQScrollInfo&, TAlternateView, int&),
             "GetScrollInfo")
TVQ_ABSTRACT(void TVQViewableEditor::UpdateVisibleLines(TAlternateView), "UpdateVisibleLines")
TVQ_ABSTRACT(void TVQViewableEditor::Backspace(), "Backspace")
TVQ_ABSTRACT(void TVQViewableEditor::BeheadLine(), "BeheadLine")
TVQ_ABSTRACT(void TVQViewableEditor::BeheadWord(), "BeheadWord")
TVQ_ABSTRACT(bool TVQViewableEditor::CanDropFrom(TVQViewableEditor&), "CanDropFrom")
TVQ_ABSTRACT(void TVQViewableEditor::CaretDown(TCaretMoveFlags), "CaretDown")
TVQ_ABSTRACT(void TVQViewableEditor::CaretEnd(TCaretMoveFlags), "CaretEnd")
TVQ_ABSTRACT(void TVQViewableEditor::CaretHome(TCaretMoveFlags), "CaretHome")
TVQ_ABSTRACT(void TVQViewableEditor::CaretLeft(TCaretMoveFlags), "CaretLeft")
TVQ_ABSTRACT(void TVQViewableEditor::CaretRight(TCaretMoveFlags), "CaretRight")
TVQ_ABSTRACT(void TVQViewableEditor::CaretUp(TCaretMoveFlags), "CaretUp")
TVQ_ABSTRACT(void TVQViewableEditor::CaretToPoint(int, int), "CaretToPoint")
TVQ_ABSTRACT(void TVQViewableEditor::ClearSearchRange(), "ClearSearchRange")
TVQ_ABSTRACT(void TVQViewableEditor::ClearSelection(), "ClearSelection")
TVQ_ABSTRACT(void TVQViewableEditor::ConvertUppercase(), "ConvertUppercase")
TVQ_ABSTRACT(void TVQViewableEditor::ConvertLowercase(), "ConvertLowercase")
TVQ_ABSTRACT(void TVQViewableEditor::ConvertTitleCase(), "ConvertTitleCase")
TVQ_ABSTRACT(void TVQViewableEditor::ConvertInvertCase(), "ConvertInvertCase")
TVQ_ABSTRACT(void TVQViewableEditor::CopyToClipboard(bool), "CopyToClipboard")
TVQ_ABSTRACT(void TVQViewableEditor::CutToClipboard(bool), "CutToClipboard")
TVQ_ABSTRACT(void TVQViewableEditor::DeleteChar(), "DeleteChar")
TVQ_ABSTRACT(void TVQViewableEditor::DeleteLine(), "DeleteLine")
TVQ_ABSTRACT(void TVQViewableEditor::DeleteSelection(), "DeleteSelection")
TVQ_ABSTRACT(void TVQViewableEditor::DropText(const TCaretPos&, std::u16string_view, bool, bool, bool), "DropText")
TVQ_ABSTRACT(void TVQViewableEditor::DropTextBeforeAfter(const TCaretPos&, std::u16string_view, std::u16string_view,
                                                         bool, bool),
             "DropTextBeforeAfter")
TVQ_ABSTRACT(void TVQViewableEditor::DuplicateLine(), "DuplicateLine")
TVQ_ABSTRACT(void TVQViewableEditor::DuplicateSelection(const TCaretPos*), "DuplicateSelection")
TVQ_ABSTRACT(void TVQViewableEditor::ExpandSelection(bool, bool), "ExpandSelection")
TVQ_ABSTRACT(TCaretPosPtr TVQViewableEditor::PosFromPoint(int, int, bool, bool, TAlternateView), "PosFromPoint")
TVQ_ABSTRACT(void TVQViewableEditor::PointFromPos(const TCaretPos&, TAlternateView, QPoint&), "PointFromPos")
TVQ_ABSTRACT(bool TVQViewableEditor::GetSelectionRect(TAlternateView, QRect&), "GetSelectionRect")
TVQ_ABSTRACT(bool TVQViewableEditor::HasSearchRange() const, "HasSearchRange")
TVQ_ABSTRACT(bool TVQViewableEditor::HasSelection() const, "HasSelection")
TVQ_ABSTRACT(bool TVQViewableEditor::HasOtherSelection() const, "HasOtherSelection")
TVQ_ABSTRACT(void TVQViewableEditor::InsertPageBreak(), "InsertPageBreak")
TVQ_ABSTRACT(void TVQViewableEditor::InsertString(std::u16string_view), "InsertString")
TVQ_ABSTRACT(void TVQViewableEditor::InsertTypedChar(uint8_t), "InsertTypedChar")
TVQ_ABSTRACT(void TVQViewableEditor::InsertTypedCharWide(char16_t), "InsertTypedCharWide")
TVQ_ABSTRACT(void TVQViewableEditor::InstantSearch(bool), "InstantSearch")
TVQ_ABSTRACT(void TVQViewableEditor::MoveSelection(const TCaretPos*), "MoveSelection")
TVQ_ABSTRACT(void TVQViewableEditor::NewLine(), "NewLine")
TVQ_ABSTRACT(void TVQViewableEditor::PasteFromClipboard(bool), "PasteFromClipboard")
TVQ_ABSTRACT(void TVQViewableEditor::SelectRange(const TCaretPos&, const TCaretPos&, bool), "SelectRange")
TVQ_ABSTRACT(void TVQViewableEditor::SelectAll(), "SelectAll")
TVQ_ABSTRACT(void TVQViewableEditor::SelectFullParas(), "SelectFullParas")
TVQ_ABSTRACT(void TVQViewableEditor::SelectFullUnits(bool), "SelectFullUnits")
TVQ_ABSTRACT(void TVQViewableEditor::SelectionToSearchRange(), "SelectionToSearchRange")
TVQ_ABSTRACT(void TVQViewableEditor::SwapSelections(), "SwapSelections")
TVQ_ABSTRACT(void TVQViewableEditor::Tab(bool), "Tab")
TVQ_ABSTRACT(void TVQViewableEditor::TransferSelection(TVQViewableEditor&, const TCaretPos&, bool), "TransferSelection")
TVQ_ABSTRACT(void TVQViewableEditor::TruncateLine(), "TruncateLine")
TVQ_ABSTRACT(void TVQViewableEditor::TruncateWord(), "TruncateWord")
TVQ_ABSTRACT(bool TVQViewableEditor::WordAtCaret(bool, std::u16string&), "WordAtCaret")
TVQ_ABSTRACT(bool TVQViewableEditor::CaretInView(TAlternateView), "CaretInView")
TVQ_ABSTRACT(void TVQViewableEditor::CaretIntoView(), "CaretIntoView")
TVQ_ABSTRACT(void TVQViewableEditor::RepaintCaretLine(TAlternateView), "RepaintCaretLine")
TVQ_ABSTRACT(void TVQViewableEditor::InvalidateView(TAlternateView), "InvalidateView")
TVQ_ABSTRACT(void TVQViewableEditor::PaintRect(const QRect&, TAlternateView), "PaintRect")
TVQ_ABSTRACT(void TVQViewableEditor::PaintLinesForPrint(int64_t, int64_t, bool), "PaintLinesForPrint")
TVQ_ABSTRACT(bool TVQViewableEditor::ScrollBy(uint8_t, TAlternateView, int, bool, bool), "ScrollBy")
TVQ_ABSTRACT(void TVQViewableEditor::ScrollToX(int, TAlternateView), "ScrollToX")
TVQ_ABSTRACT(void TVQViewableEditor::ScrollToLineIndex(int64_t, TAlternateView), "ScrollToLineIndex")
TVQ_ABSTRACT(bool TVQViewableEditor::EnsureCaretVisible(TAlternateView), "EnsureCaretVisible")
TVQ_ABSTRACT(void TVQViewableEditor::CenterCaret(bool), "CenterCaret")
TVQ_ABSTRACT(void TVQViewableEditor::UpdateCaretPos(TAlternateView), "UpdateCaretPos")
