// The text editor's replacements, the collected change of a change bracket, and the rule by which every position
// the editor keeps follows an edit: both views' carets, selections, selection anchors and edit-position
// histories, and (with the active view) the search range, the drop caret and the mouse anchor.
//
// Outside a change bracket a position's offset is shifted and its line and column are computed again at once.
// Inside one only offsets shift; the bracket's end rescans the changed paragraphs once and places every position
// again (RefreshPositions).
//
// Text inserted exactly at a position moves it behind the insertion or not, by the insertion flags: carets, edit
// positions, the drop caret and the mouse anchor by InsertMovesAll (else InsertMovesAt); a selection anchor never;
// both ends of an empty range; the lower end of a range by InsertAtStartMoves, its upper end by InsertAtEndMoves.
#include <algorithm>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "platform/scopeguard.h"

namespace {

// What a kept position is, for the insertion rule.
enum TKeptKind : uint8_t { kkCaret, kkAnchor, kkRangeLow, kkRangeHigh, kkRangeEmpty };

}  // namespace

void TVQEditorText::Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                             int64_t Offset) {
  DropTail();
  KnownParas.reset();
  const TVQEditorData* inserted = NewData.get();
  TVQEditorDataPtr keepNew;
  if (KeepDeletedData && OldData && CurrentEdit && !CurrentEdit->Discarded)
    DeletedData = OldData->CopyBetween(0, OldData->Size);
  if (CurrentEdit && !CurrentEdit->Discarded) {
    CurrentEdit->AddReplacement(std::move(OldData), std::move(NewData),
                                NotChanging() ? GetFoldedParas(Offset, Offset + OldLength) : TTextFoldingParas{},
                                Offset);
  } else {
    keepNew = std::move(NewData);
  }
  const int64_t delta = NewLength - OldLength;
  if (FindStart >= Offset) FindStart += delta;
  // Remembered walk states.
  AnchorsEdited(Offset, OldLength, NewLength);
  TakeLayoutBatches();
  if (NotChanging()) {
    TablesBehind = true;
    plat::TScopeExit behind([this] { TablesBehind = false; });
    const TEditNote note = NoteEdit(Offset);
    LayoutAfterReplace(inserted, NewLength, OldLength, Offset);
    TablesBehind = false;
    FinishEdit(note, Offset, [&] { AdjustPositionsAfterReplace(NewLength, OldLength, Offset); });
  } else {
    if (ChangeFirst < 0) {
      ChangeFirst = Offset;
      ChangeLast = Offset + NewLength;
      ChangeDelta = delta;
    } else {
      ChangeFirst = std::min(ChangeFirst, Offset);
      ChangeLast = Offset + std::max(NewLength, OldLength) > ChangeLast ? Offset + NewLength : ChangeLast + delta;
      ChangeDelta += delta;
    }
    ChangeFirst = std::min(ChangeFirst, DataSize());
    ChangeLast = std::min(ChangeLast, DataSize());
    AdjustPositionsAfterReplace(NewLength, OldLength, Offset);
  }
  if (KeepDeletedData) {
    KeepDeletedData = false;
    if (OldData) DeletedData = std::move(OldData);
  }
}

// ---- Walking the kept positions ----

void TVQEditorText::ForEachKeptPosition(const std::function<void(TTextCaretPos&, TAlternateView, int)>& F) {
  auto range = [&](TTextSelectionRange& R, TAlternateView V) {
    if (R.Start.Offset == R.End.Offset) {
      F(R.Start, V, kkRangeEmpty);
      F(R.End, V, kkRangeEmpty);
    } else {
      const bool forward = R.Start.Offset < R.End.Offset;
      F(R.Start, V, forward ? kkRangeLow : kkRangeHigh);
      F(R.End, V, forward ? kkRangeHigh : kkRangeLow);
    }
  };
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Carets[v]) continue;
    F(*Carets[v], v, kkCaret);
    range(*Selections[v], v);
    if (auto* a = dynamic_cast<TTextCaretPos*>(MutableSelectionAnchor(v).get())) F(*a, v, kkAnchor);
    for (TCaretPosPtr& p : MutableEditPositions(v))
      if (auto* t = dynamic_cast<TTextCaretPos*>(p.get())) F(*t, v, kkCaret);
  }
  if (DropCaret) F(*DropCaret, ActiveView, kkCaret);
  range(*SearchRange, ActiveView);
  if (auto* m = dynamic_cast<TTextCaretPos*>(MouseAnchor.get())) F(*m, ActiveView, kkCaret);
}

// Runs an adjustment over every kept position: Move gives a position's new offset (or -1 to leave it where it
// is). Outside a change bracket moved positions are placed again, unmoved ones only when the layout may have
// moved them, and the ends of rectangular ranges get their columns back.
static void AdjustAll(TVQEditorText& E, const std::function<int64_t(const TTextCaretPos&, int)>& Move,
                      int64_t AtEndOffset) {
  struct TRect {
    TTextSelectionRange* Range;
    TAlternateView View;
    int StartColumn, EndColumn;
  };
  std::vector<TRect> rects;
  const bool bracket = !E.NotChanging();
  if (!bracket) {
    for (int i = 0; i < kViewCount; ++i)
      if (E.Selections[i] && E.Selections[i]->Rectangular)
        rects.push_back({E.Selections[i].get(), static_cast<TAlternateView>(i), E.Selections[i]->Start.Column,
                         E.Selections[i]->End.Column});
    if (E.SearchRange->Rectangular)
      rects.push_back({E.SearchRange.get(), E.ActiveView, E.SearchRange->Start.Column, E.SearchRange->End.Column});
  }
  const bool relayout = E.WordWrapActive() || E.TextLayout >= kLayoutComplexLTR;
  const bool keepDesired = E.Options.Contains(editKeepColDesired);
  E.BeginNoUndo();
  E.ForEachKeptPosition([&](TTextCaretPos& P, TAlternateView V, int Kind) {
    const int64_t to = Move(P, Kind);
    if (bracket) {
      if (to >= 0) P.Offset = to;
      return;
    }
    if (to >= 0) {
      if (P.Offset == AtEndOffset) P.AtLineEnd = false;
      E.MoveCaretToOffset(P, V, keepDesired, false, to);
    } else if (relayout || P.Stale) {
      E.PlacePosition(P, V, false);
    }
  });
  for (const TRect& r : rects) {
    E.MoveCaretToColumn(r.Range->Start, r.StartColumn, false, false, r.View, true, true, true);
    E.MoveCaretToColumn(r.Range->End, r.EndColumn, false, false, r.View, true, true, true);
  }
  E.EndNoUndo();
}

void TVQEditorText::AdjustPositionsAfterDelete(int64_t Count, int64_t Offset) {
  AdjustAll(
      *this,
      [&](const TTextCaretPos& P, int) -> int64_t {
        if (P.Offset <= Offset) return -1;
        return P.Offset >= Offset + Count ? P.Offset - Count : Offset;
      },
      Offset + Count);
}

// Whether a position of Kind lying exactly at an insertion moves behind the inserted text.
static bool MovesAtInsertion(const TVQEditorText& E, int Kind, bool CaretMoves) {
  switch (Kind) {
    case kkCaret: return CaretMoves;
    case kkAnchor: return false;
    case kkRangeEmpty: return true;
    case kkRangeLow: return E.InsertAtStartMoves;
    default: return E.InsertAtEndMoves;
  }
}

void TVQEditorText::AdjustPositionsAfterInsert(int64_t Count, int64_t Offset) {
  const bool caretMoves = InsertMovesAll || InsertMovesAt(Offset);
  AdjustAll(
      *this,
      [&](const TTextCaretPos& P, int Kind) -> int64_t {
        if (P.Offset > Offset || (P.Offset == Offset && MovesAtInsertion(*this, Kind, caretMoves)))
          return P.Offset + Count;
        return -1;
      },
      Offset);
}

void TVQEditorText::AdjustPositionsAfterReplace(int64_t Inserted, int64_t Deleted, int64_t Offset) {
  const bool caretMoves = InsertMovesAll || InsertMovesAt(Offset);
  AdjustAll(
      *this,
      [&](const TTextCaretPos& P, int Kind) -> int64_t {
        const int64_t p = P.Offset;
        if (p > Offset + Deleted || (p == Offset + Deleted && Deleted > 0)) return p + Inserted - Deleted;
        if (p > Offset + Inserted) return Offset + Inserted;
        if (p >= Offset) return MovesAtInsertion(*this, Kind, caretMoves) ? Offset + Inserted : -1;
        return -1;
      },
      Offset + Deleted);
}

// ---- Placing positions again ----

void TVQEditorText::PlacePosition(TTextCaretPos& Pos, TAlternateView View, bool KeepAtLineEnd) {
  BeginNoUndo();
  if (!KeepAtLineEnd) Pos.AtLineEnd = false;
  MoveCaretToOffset(Pos, View, true, true, Pos.Offset);
  EndNoUndo();
}

void TVQEditorText::RecomputePositions(TAlternateView View) {
  if (!Carets[View]) return;
  Carets[View]->Line = -1;
  PlacePosition(*Carets[View], View, true);
  PlacePosition(Selections[View]->Start, View, true);
  PlacePosition(Selections[View]->End, View, true);
  if (auto* a = dynamic_cast<TTextCaretPos*>(MutableSelectionAnchor(View).get())) PlacePosition(*a, View, true);
  for (TCaretPosPtr& p : MutableEditPositions(View))
    if (auto* t = dynamic_cast<TTextCaretPos*>(p.get())) PlacePosition(*t, View, true);
}

void TVQEditorText::RecomputeStalePositions(TAlternateView View) {
  if (!Carets[View]) return;
  auto place = [&](TTextCaretPos& P) {
    if (P.Stale) PlacePosition(P, View, true);
  };
  place(*Carets[View]);
  place(Selections[View]->Start);
  place(Selections[View]->End);
  if (auto* a = dynamic_cast<TTextCaretPos*>(MutableSelectionAnchor(View).get())) place(*a);
  for (TCaretPosPtr& p : MutableEditPositions(View))
    if (auto* t = dynamic_cast<TTextCaretPos*>(p.get())) place(*t);
}

void TVQEditorText::RecomputeSharedPositions(bool StaleOnly) {
  auto place = [&](TTextCaretPos& P) {
    if (!StaleOnly || P.Stale) PlacePosition(P, ActiveView, true);
  };
  if (DropCaret) place(*DropCaret);
  place(SearchRange->Start);
  place(SearchRange->End);
  if (auto* m = dynamic_cast<TTextCaretPos*>(MouseAnchor.get())) place(*m);
}

void TVQEditorText::RefreshPositions() {
  if (!ShownInMainView()) {
    PendingRefresh = true;
    return;
  }
  PendingRefresh = false;
  BeginUpdate();
  BeginNoUndo();
  auto align = [&](TTextCaretPos& P, TAlternateView V) {
    MoveCaretToOffset(P, V, true, false, AlignOffset(true, P.Offset));
  };
  auto alignRange = [&](TTextSelectionRange& R, TAlternateView V) {
    const int sc = R.Start.Column, ec = R.End.Column;
    align(R.Start, V);
    align(R.End, V);
    if (R.Rectangular && KeepColumns) {
      MoveCaretToColumn(R.Start, sc, false, false, V, true, true, true);
      MoveCaretToColumn(R.End, ec, false, false, V, true, true, true);
    }
  };
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Carets[v]) continue;
    align(*Carets[v], v);
    alignRange(*Selections[v], v);
    if (auto* a = dynamic_cast<TTextCaretPos*>(MutableSelectionAnchor(v).get())) align(*a, v);
    for (TCaretPosPtr& p : MutableEditPositions(v))
      if (auto* t = dynamic_cast<TTextCaretPos*>(p.get())) align(*t, v);
    TopLines[v] = std::min(TopLines[v], LastFullPageTop(v));
  }
  alignRange(*SearchRange, ActiveView);
  if (auto* m = dynamic_cast<TTextCaretPos*>(MouseAnchor.get())) align(*m, ActiveView);
  if (DropCaret) align(*DropCaret, ActiveView);
  RememberEditPos();
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Carets[v] || !Views[v]) continue;
    if (!EnsureCaretVisible(v)) InvalidateView(v);
  }
  KeepColumns = false;
  EndNoUndo();
  EndUpdate();
}
