// The hex editor's caret and selection classes, its construction and views, the central caret move, and how
// every kept position follows the buffer's edits.
#include "editorviews/VQEditHex.h"

#include <algorithm>
#include <cmath>

#include "editor/UndoBase.h"
#include "editor/VQEditorWindow.h"

// Carets and selections are kept per view as byte offsets, and a row is such an offset divided by
// the view's bytes per row. Caret commands end in MoveCaret, which clamps, records and repaints.
// Buffer edits arrive through Deleted, Inserted and Replaced: the bytes go to the open edit if one
// records, Follow maps old offsets to new ones with undo recording off, and the changed rows are
// repainted. Appended only repaints, while EndReset starts over with clamped carets and collapsed
// selections. A null entry in Carets marks a view that does not exist, so loops over the views
// test it first.
bool THexCaretPos::Equals(const TCaretPos& Other) const {
  const auto* hex = dynamic_cast<const THexCaretPos*>(&Other);
  return hex != nullptr && hex->Offset == Offset && hex->InHexPane == InHexPane && hex->SecondNibble == SecondNibble;
}

void RangeOffsets(const TSelectionRange& Range, int64_t& Start, int64_t& End) {
  // A hex range is read from its fields directly, which leaves its scratch carets untouched.
  if (const auto* hex = dynamic_cast<const THexSelectionRange*>(&Range)) {
    Start = hex->StartOffset;
    End = hex->EndOffset;
    return;
  }
  Start = OffsetOf(Range.StartPos());
  End = OffsetOf(Range.EndPos());
}

// The returned caret is a member that is refreshed on each call. A reference kept across a later
// Set shows the old offset until StartPos is called again.
const TCaretPos& THexSelectionRange::StartPos() const {
  startPos_.Offset = StartOffset;
  return startPos_;
}

const TCaretPos& THexSelectionRange::EndPos() const {
  endPos_.Offset = EndOffset;
  return endPos_;
}

// Changes only how the scratch carets present the two ends; the offsets, and so the range itself,
// stay as they are.
void THexSelectionRange::SetPanes(bool InHexPane, bool SecondNibble) {
  for (THexCaretPos* p : {&startPos_, &endPos_}) {
    p->InHexPane = InHexPane;
    p->SecondNibble = InHexPane && SecondNibble;
  }
}

// Built from the offsets alone: the panes given by SetPanes do not go along, as they do with the
// copy constructor.
std::unique_ptr<TSelectionRange> THexSelectionRange::Clone() const {
  return std::make_unique<THexSelectionRange>(StartOffset, EndOffset);
}

std::unique_ptr<TSelectionRange> THexSelectionRange::CloneOffsets() const {
  return std::make_unique<THexSelectionRange>(StartOffset, EndOffset);
}

bool THexSelectionRange::ContainsPos(const TCaretPos& Pos) const {
  const int64_t p = OffsetOf(Pos);
  return !Empty() && p >= Lower() && p <= Upper();
}

bool THexSelectionRange::ContainsPosHalfOpen(const TCaretPos& Pos) const {
  const int64_t p = OffsetOf(Pos);
  return !Empty() && p >= Lower() && p < Upper();
}

bool THexSelectionRange::ContainsPosInside(const TCaretPos& Pos) const {
  const int64_t p = OffsetOf(Pos);
  return !Empty() && p > Lower() && p < Upper();
}

bool THexSelectionRange::Equals(const TSelectionRange& Other) const {
  int64_t s = 0, e = 0;
  RangeOffsets(Other, s, e);
  return s == StartOffset && e == EndOffset;
}

// Direction does not matter on either side: 9..2 contains 4..7 and 7..4. There is no test for
// empty ranges, so an empty Other on one of this range's ends counts as contained.
bool THexSelectionRange::ContainsRange(const TSelectionRange& Other) const {
  int64_t s = 0, e = 0;
  RangeOffsets(Other, s, e);
  return std::min(s, e) >= Lower() && std::max(s, e) <= Upper();
}

// ---- The editor ----

TVQEditorHex::TVQEditorHex(TVQEditorBaseView* View) {
  // Only the main view gets a caret and a selection here; the alternate ones stay null until
  // SetAlternateView. They must exist before the layout and option calls below, since the getters
  // dereference them.
  Carets[avMain] = std::make_unique<THexCaretPos>(false, false, 0);
  Selections[avMain] = std::make_unique<THexSelectionRange>();
  SearchRange = std::make_unique<THexSelectionRange>();
  Views[avMain] = View;
  AddressDigits = kMinAddressDigits;
  // Without a window there is nothing to measure, so the preset widths and bytes per row stay in
  // force.
  if (Window(avMain) != nullptr) LayoutChanged();
  SetOptions(TVQEditorOptions{editCtrlScroll});
}

TVQEditorHex::~TVQEditorHex() {
  Views[avMain] = nullptr;
  Views[avAlternate] = nullptr;
}

int64_t TVQEditorHex::DataSize() const { return Data != nullptr ? Data->Size : 0; }

// The guard keeps the division defined for a count of 0. With 16 bytes per row, 33 bytes give last
// row 2, and so do 32, where row 2 is the empty one in which a caret at the end stands.
int64_t TVQEditorHex::LastRow(TAlternateView View) const { return DataSize() / std::max(1, BytesPerRow[View]); }

TVQEditorView* TVQEditorHex::Window(TAlternateView View) const {
  auto* w = dynamic_cast<TVQEditorView*>(Views[View]);
  return w != nullptr && w->HandleAllocated() ? w : nullptr;
}

int32_t TVQEditorHex::AddressDigitsFor(int64_t Size) const {
  // The largest address shown is that of the last row, at most the size itself.
  int32_t digits = 0;
  // A size of FFFFFFFF hex takes 8 steps, 100000000 hex takes 9. A negative size counts as 0; cast
  // to unsigned it would yield 16 digits.
  for (uint64_t v = static_cast<uint64_t>(std::max<int64_t>(Size, 0)); v != 0; v >>= 4) ++digits;
  return std::max(kMinAddressDigits, digits);
}

void TVQEditorHex::CheckAddressDigits() {
  const int32_t digits = AddressDigitsFor(DataSize());
  if (digits == AddressDigits) return;
  AddressDigits = digits;
  // Before the font is measured there is no layout to redo; the new digit count is simply there
  // for the first one.
  if (LineHeight > 0) RelayoutViews();
}

void TVQEditorHex::CopySettingsTo(TVQEditorHex& Made, TVQEditorBaseView* View) const {
  Made.SetOptions(Options);
  Made.ReadOnly = ReadOnly;
  // The extra spacings are pixels of this view's resolution; the new view may have another.
  auto rescale = [](int32_t Pixels, int To, int From) {
    // A missing source view gives a resolution of 0, and the pixels are then taken over unscaled.
    if (From <= 0 || To == From) return Pixels;
    // Example: 3 pixels going from 96 to 144 dpi make 4.5, which rounds to 4.
    const double v = static_cast<double>(Pixels) * To / From;
    return static_cast<int32_t>(std::nearbyint(v));  // halves to even
  };
  const QWidget* from = Views[avMain];
  const int fromY = from != nullptr ? from->logicalDpiY() : 0, fromX = from != nullptr ? from->logicalDpiX() : 0;
  const int toY = View != nullptr ? View->logicalDpiY() : fromY, toX = View != nullptr ? View->logicalDpiX() : fromX;
  Made.ExtraFontHeight = rescale(ExtraFontHeight, toY, fromY);
  Made.ExtraLineSpacing = rescale(ExtraLineSpacing, toY, fromY);
  Made.ExtraFontWidth = rescale(ExtraFontWidth, toX, fromX);
  // The spacings above were set as plain fields, so the layout has to be worked out again once all
  // are in place.
  Made.LayoutChanged();
}

std::unique_ptr<TVQViewableEditor> TVQEditorHex::CreateLikeForView(TVQEditorBaseView* View) {
  auto made = std::make_unique<TVQEditorHex>(View);
  CopySettingsTo(*made, View);
  return made;
}

std::unique_ptr<TVQViewableEditor> TVQEditorHex::CloneForView(TVQEditorBaseView* View) {
  std::unique_ptr<TVQViewableEditor> made = CreateLikeForView(View);
  // The same buffer, read only: the clone is not its observer.
  static_cast<TVQEditorHex&>(*made).Data = Data;
  return made;
}

void TVQEditorHex::SetActiveView(TAlternateView View) {
  // The active view must have a caret: GetCaret, GetSelection and others dereference it without a
  // test.
  if (!Carets[View]) return;
  TVQLinearUndoEditor::SetActiveView(View);
}

void TVQEditorHex::SetAlternateView(TVQEditorBaseView* View, bool /*Flag*/) {
  if (View == nullptr) {
    // Has to leave the alternate view before its caret and selection are freed, or the getters
    // would dereference null.
    ActiveView = avMain;
    Views[avAlternate] = nullptr;
    Carets[avAlternate].reset();
    Selections[avAlternate].reset();
    ClearEditPositions(avAlternate);
    MutableSelectionAnchor(avAlternate).reset();
    return;
  }
  Views[avAlternate] = View;
  // An alternate caret that already exists means only the window is being exchanged; its caret,
  // selection and scroll position are then kept. Otherwise the second view starts as a copy of the
  // main one.
  if (!Carets[avAlternate]) {
    Carets[avAlternate] = std::make_unique<THexCaretPos>(*Carets[avMain]);
    Selections[avAlternate] = std::make_unique<THexSelectionRange>(*Selections[avMain]);
    CoupledBytesPerRow = BytesPerRow[avMain];
    BytesPerRow[avAlternate] = BytesPerRow[avMain];
    HexWidth[avAlternate] = HexWidth[avMain];
    CharWidth[avAlternate] = CharWidth[avMain];
    RowWidth[avAlternate] = RowWidth[avMain];
    HorzScrollMax[avAlternate] = HorzScrollMax[avMain];
    VisibleRows[avAlternate] = VisibleRows[avMain];
    // CoupledDistance is in bytes, so 256 at 16 bytes per row puts this view 16 rows below the
    // main one. In the other coupling kinds it continues where the main view ends: top row 10 with
    // 20 visible rows gives 30.
    TopRow[avAlternate] =
        TopRow[avMain] + (ViewCoupling == 2 ? CoupledDistance / std::max(1, BytesPerRow[avMain]) : VisibleRows[avMain]);
  }
  AlternateLayoutChanged();
}

// ---- The caret move ----

void TVQEditorHex::MoveCaret(bool InHexPane, bool SecondNibble, TAlternateView View, int64_t Offset) {
  if (!Carets[View]) return;
  // The size itself is a valid offset: the caret may stand after the last byte.
  Offset = std::clamp<int64_t>(Offset, 0, DataSize());
  std::unique_ptr<TVQEditorUndoCaretMove> step;
  // Inside an open edit the move gets no step of its own. Otherwise the step is begun before the
  // caret changes and ended after it, so that it spans both positions.
  if (!CurrentEdit) step = BeginUndoCaretMove();
  THexCaretPos& caret = *Carets[View];
  const int32_t perRow = std::max(1, BytesPerRow[View]);
  // Taken before the caret is overwritten; the old row is needed below to repaint it without the
  // caret.
  const int64_t oldRow = caret.Offset / perRow;
  caret.Offset = Offset;
  caret.InHexPane = InHexPane;
  caret.SecondNibble = SecondNibble && InHexPane;
  if (step) EndUndoNavigation(std::move(step));
  if (View == ActiveView) CaretMoved();
  if (DataSize() == 0 || Window(View) == nullptr) return;
  if (CanPaint()) {
    UpdateCaretPos(View);
    // A true result means the view scrolled, which makes painting the two single rows unnecessary.
    if (View == ActiveView && EnsureCaretVisible(View)) return;
  }
  const int64_t newRow = Offset / perRow;
  RepaintRows(View, oldRow, oldRow);
  // From offset 15 to 16 at 16 bytes per row, rows 0 and 1 are both painted; from 3 to 4 row 0 is
  // painted once.
  if (newRow != oldRow) RepaintRows(View, newRow, newRow);
}

void TVQEditorHex::RepaintRows(TAlternateView View, int64_t First, int64_t Last) {
  if (First > Last) std::swap(First, Last);
  // Takes in one row more than VisibleRows, for a row cut off at the bottom edge: top 100 with 20
  // visible rows gives 100 to 120.
  const int64_t top = TopRow[View], bottom = std::min<int64_t>(top + VisibleRows[View], LastRow(View));
  First = std::max(First, top);
  Last = std::min(Last, bottom);
  // PaintRows takes the last row before the first.
  if (First <= Last) PaintRows(View, Last, First);
}

// ---- Small operations ----

const TCaretPos* TVQEditorHex::GetOtherCaret() const {
  const TAlternateView other = ActiveView == avMain ? avAlternate : avMain;
  return Carets[other].get();
}

const TSelectionRange* TVQEditorHex::GetOtherSelection() const {
  const TAlternateView other = ActiveView == avMain ? avAlternate : avMain;
  return Selections[other].get();
}

bool TVQEditorHex::HasOtherSelection() const {
  const TSelectionRange* other = GetOtherSelection();
  return other != nullptr && !static_cast<const THexSelectionRange*>(other)->Empty();
}

void TVQEditorHex::SetCaret(const TCaretPos& Pos) {
  const THexCaretPos& caret = *Carets[ActiveView];
  // MoveCaret records and repaints even when nothing changes, so an equal position is stopped
  // here. A position of another kind is never equal and moves the caret by offset, keeping its
  // pane and digit.
  if (&Pos == &caret || caret.Equals(Pos)) return;
  if (const auto* hex = dynamic_cast<const THexCaretPos*>(&Pos))
    MoveCaret(hex->InHexPane, hex->SecondNibble, ActiveView, hex->Offset);
  else
    MoveCaret(caret.InHexPane, caret.SecondNibble, ActiveView, OffsetOf(Pos));
}

void TVQEditorHex::SetOtherCaret(const TCaretPos* Pos) {
  const TAlternateView target = ActiveView == avAlternate ? avMain : avAlternate;
  if (!Carets[target]) return;
  const THexCaretPos own = *Carets[target];
  // A null Pos casts to null and falls to the second branch, where the caret is moved to its own
  // offset and thereby clamped to the current size.
  const auto* hex = dynamic_cast<const THexCaretPos*>(Pos);
  if (hex != nullptr)
    MoveCaret(hex->InHexPane, hex->SecondNibble, target, hex->Offset);
  else
    MoveCaret(own.InHexPane, own.SecondNibble, target, Pos != nullptr ? OffsetOf(*Pos) : own.Offset);
}

int64_t TVQEditorHex::GetViewCaretOffset(TAlternateView View) const { return Carets[View] ? Carets[View]->Offset : 0; }

void TVQEditorHex::SetViewCaretOffset(TAlternateView View, int64_t Offset) {
  if (!Carets[View]) return;
  const THexCaretPos& c = *Carets[View];
  MoveCaret(c.InHexPane, c.SecondNibble, View, Offset);
}

void TVQEditorHex::SetSelection(const TSelectionRange& Range) {
  if (&Range == Selections[ActiveView].get()) return;
  int64_t start = 0, end = 0;
  RangeOffsets(Range, start, end);
  // The caret's end comes before the anchor in this call; exchanging them would reverse the
  // selection's direction.
  SelectOffsetsInView(false, ActiveView, end, start);
}

// ---- Following the buffer's edits ----

bool TVQEditorHex::WantsDeletedData() { return KeepDeletedData || (CurrentEdit && !CurrentEdit->Discarded); }

bool TVQEditorHex::WantsInsertedData() { return CurrentEdit && !CurrentEdit->Discarded; }

void TVQEditorHex::TakeDeletedData(TVQEditorDataPtr& Data) {
  if (!KeepDeletedData || !Data) return;
  // The request holds for one deletion only.
  KeepDeletedData = false;
  // The recorded edit keeps the object; the operation that asked gets a copy then.
  if (CurrentEdit && !CurrentEdit->Discarded)
    KeptData = Data->CopyBetween(0, Data->Size);
  else
    KeptData = std::move(Data);
}

namespace {

// How a kept position follows a change.
enum class TKept : uint8_t { Caret, EmptyRange, RangeLower, RangeUpper, Remembered };

// Kind 0: Old bytes deleted at Offset; 1: New bytes inserted at Offset; 2: Old bytes replaced by New bytes.
int64_t Follow(int Kind, TKept K, int64_t P, int64_t Offset, int64_t Old, int64_t New) {
  switch (Kind) {
    case 0:
      // Deleting 4 bytes at 10 takes 15 to 11, while 11 to 14 all fall back to 10.
      if (P > Offset + Old) return P - Old;
      return P > Offset ? Offset : P;
    case 1: {
      // With 3 bytes inserted at 10, a caret at 10 goes to 13, behind them. A range 10..20 becomes
      // 13..23 and a range 5..10 stays, so bytes inserted at a range's edge do not join it. A
      // remembered position at 10 stays too.
      const bool atMoves = K == TKept::Caret || K == TKept::EmptyRange || K == TKept::RangeLower;
      return (P > Offset || (atMoves && P == Offset)) ? P + New : P;
    }
    default: {
      const int64_t oldEnd = Offset + Old;
      // Replacing 4 bytes at 10 by 6 takes 14 to 16 for every kind of position. This test comes
      // first, so with no old bytes a position at Offset moves behind the new ones.
      if (P >= oldEnd) return P + New - Old;
      const bool point = K == TKept::Caret || K == TKept::EmptyRange || K == TKept::Remembered;
      // A position inside the replaced bytes has no counterpart in the new ones. Points go behind
      // them, range ends to their start: for 4 bytes at 10 replaced by 6, a caret at 12 goes to
      // 16, but a range 12..20 becomes 10..22.
      if (P > Offset) return point ? Offset + New : Offset;
      if (P == Offset && (K == TKept::Caret || K == TKept::EmptyRange)) return Offset + New;
      return P;
    }
  }
}

void FollowRange(THexSelectionRange& R, int Kind, int64_t Offset, int64_t Old, int64_t New) {
  // An empty range is followed as one point. Treated as two ends, an insertion right at it would
  // move the lower end and leave the upper, and the range would no longer be empty.
  if (R.Empty()) {
    const int64_t p = Follow(Kind, TKept::EmptyRange, R.StartOffset, Offset, Old, New);
    R.Set(p, p);
    return;
  }
  const bool forward = R.IsForward();
  const int64_t lower = Follow(Kind, TKept::RangeLower, R.Lower(), Offset, Old, New);
  const int64_t upper = Follow(Kind, TKept::RangeUpper, R.Upper(), Offset, Old, New);
  // The ends are followed by position, then put back so that the anchor stays on its side.
  forward ? R.Set(lower, upper) : R.Set(upper, lower);
}

void FollowRemembered(TCaretPos* Pos, int Kind, int64_t Offset, int64_t Old, int64_t New) {
  // The cast also passes over a null pointer, such as an anchor that is not set.
  if (auto* linear = dynamic_cast<TLinearCaretPos*>(Pos))
    linear->Offset = Follow(Kind, TKept::Remembered, linear->Offset, Offset, Old, New);
}

}  // namespace

void TVQEditorHex::FollowChange(int Kind, int64_t Offset, int64_t OldLength, int64_t NewLength) {
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Carets[v]) continue;
    // A copy, because MoveCaret overwrites the caret while its old pane and digit are still
    // wanted.
    const THexCaretPos c = *Carets[v];
    const int64_t moved = Follow(Kind, TKept::Caret, c.Offset, Offset, OldLength, NewLength);
    // The selection and remembered positions are brought up to date before MoveCaret, which
    // notifies the views and may paint them.
    FollowRange(*Selections[v], Kind, Offset, OldLength, NewLength);
    FollowRemembered(MutableSelectionAnchor(v).get(), Kind, Offset, OldLength, NewLength);
    for (TCaretPosPtr& p : MutableEditPositions(v)) FollowRemembered(p.get(), Kind, Offset, OldLength, NewLength);
    // No byte at the end has a second digit.
    if (moved != c.Offset || moved > DataSize() || (c.SecondNibble && moved == DataSize()))
      MoveCaret(c.InHexPane, c.SecondNibble && moved < DataSize(), v, moved);
  }
  FollowRange(*SearchRange, Kind, Offset, OldLength, NewLength);
  FollowRemembered(MouseAnchor.get(), Kind, Offset, OldLength, NewLength);
  FindStart = Follow(Kind, TKept::Remembered, FindStart, Offset, OldLength, NewLength);
}

void TVQEditorHex::RepaintFrom(int64_t Offset, bool ScrollBeyondEnd) {
  // Comes first because a wider address column changes the layout on which the row numbers below
  // depend.
  CheckAddressDigits();
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Carets[v] || Window(v) == nullptr) continue;
    UpdateScrollBars(v);
    if (DataSize() == 0) {
      InvalidateView(v);
      continue;
    }
    // The top row that puts the last row at the bottom: last row 99 with 20 visible rows gives 80.
    const int64_t lastTop = std::max<int64_t>(0, LastRow(v) - VisibleRows[v] + 1);
    // In coupled views only the active one is scrolled back here.
    if (ScrollBeyondEnd && (v == ActiveView || ViewCoupling == 0) && TopRow[v] > lastTop) {
      ScrollToRow(v, lastTop);
      continue;
    }
    const int64_t changedRow = Offset / std::max(1, BytesPerRow[v]);
    const int64_t lastVisible = std::min<int64_t>(TopRow[v] + VisibleRows[v], LastRow(v));
    // The test is needed because RepaintRows swaps reversed bounds: a change in row 500 below a
    // last visible row 120 would otherwise repaint row 120.
    if (changedRow <= lastVisible) RepaintRows(v, changedRow, lastVisible);
  }
}

void TVQEditorHex::AfterChange(int64_t Offset) {
  RepaintFrom(Offset, true);
  RememberEditPos();
}

void TVQEditorHex::Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) {
  // Must run before the recording below: it may move OldData away, but only when no edit is
  // recording, so the edit still finds its bytes.
  TakeDeletedData(OldData);
  if (CurrentEdit && !CurrentEdit->Discarded && OldData) CurrentEdit->AddDeletion(std::move(OldData), {}, Offset);
  // The carets moved while following belong to this change and must not become undo steps of their
  // own.
  BeginNoUndo();
  FollowChange(0, Offset, Length, 0);
  EndNoUndo();
  AfterChange(Offset);
}

void TVQEditorHex::Inserted(TVQEditorDataPtr NewData, int64_t Length, int64_t Offset) {
  if (CurrentEdit && !CurrentEdit->Discarded && NewData) CurrentEdit->AddInsertion(std::move(NewData), Offset);
  BeginNoUndo();
  FollowChange(1, Offset, 0, Length);
  EndNoUndo();
  AfterChange(Offset);
}

void TVQEditorHex::Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                            int64_t Offset) {
  TakeDeletedData(OldData);
  if (CurrentEdit && !CurrentEdit->Discarded)
    CurrentEdit->AddReplacement(std::move(OldData), std::move(NewData), {}, Offset);
  BeginNoUndo();
  FollowChange(2, Offset, OldLength, NewLength);
  EndNoUndo();
  AfterChange(Offset);
}

// No position is followed, so a caret at the old end stays there instead of moving behind the new
// bytes. The repaint starts at the old end: 100 bytes now, 20 of them appended, gives offset 80.
void TVQEditorHex::Appended(const TVQEditorData* /*NewData*/, int64_t Length) {
  RepaintFrom(DataSize() - Length, false);
}

void TVQEditorHex::EndReset() {
  // The old steps replay edits of the old content: they would damage the new one.
  if (CanRecordUndo()) UndoManager->Clear();
  BeginNoUndo();
  BeginUpdate();
  // The digits come before the widths, and the widths before lastTop, since each depends on the
  // one before.
  AddressDigits = AddressDigitsFor(DataSize());
  if (LineHeight > 0)
    for (int i = 0; i < kViewCount; ++i)
      if (Carets[i]) ComputeWidths(static_cast<TAlternateView>(i));
  auto lastTop = [this](TAlternateView v) { return std::max<int64_t>(0, LastRow(v) - VisibleRows[v] + 1); };
  // Coupled views are scrolled through the active one; uncoupled ones get their top row set one by
  // one in the loop below.
  if (ViewCoupling != 0 && TopRow[ActiveView] > lastTop(ActiveView)) ScrollToRow(ActiveView, lastTop(ActiveView));
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Carets[v]) continue;
    THexCaretPos& c = *Carets[v];
    if (c.Offset > DataSize()) MoveCaret(c.InHexPane, false, v, DataSize());
    if (ViewCoupling == 0 && TopRow[v] > lastTop(v)) TopRow[v] = lastTop(v);
    // c refers to the live caret, so the selection collapses to the clamped offset: a caret at 500
    // in a new content of 300 bytes gives 300..300.
    Selections[v]->Set(c.Offset, c.Offset);
    ClearEditPositions(v);
  }
  const int64_t active = Carets[ActiveView]->Offset;
  SearchRange->Set(active, active);
  // A second pass, so that views are notified and redrawn only after the positions of both have
  // been put right.
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Carets[v] || Window(v) == nullptr) continue;
    if (v == ActiveView) CaretMoved();
    InvalidateView(v);
    UpdateScrollBars(v);
  }
  EndUpdateNoScroll();
  EndNoUndo();
  Changed();
}
