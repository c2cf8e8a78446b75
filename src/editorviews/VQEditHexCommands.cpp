// The hex editor's caret and selection commands, its search range, the find ranges the search panel asks for,
// instant search, and the word and bytes at the caret.
//
// Every caret command runs inside the update lock, so the rows it touches are painted once at its end. With
// ExpandSel the selection runs from its anchor to where the caret went; without it the selection collapses to
// the caret (a persistent selection stays).
#include <algorithm>

#include "editorviews/VQEditHex.h"
#include "platform/scopeguard.h"
#include "text/VQStringTools.h"
#include "textbuffer/VQEditDataBinary.h"

namespace {

// The characters of a word for instant search and the word at the caret.
bool IsWordChar(char16_t C) {
  // Only ASCII letters, digits and the underscore count, so an accented letter or any other
  // character above 127 ends a word.
  return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || C == u'_' || (C >= u'a' && C <= u'z');
}

// The longest word looked for on either side of the caret (a file of nothing but letters would otherwise be read
// whole).
constexpr int64_t kWordScanLimit = 4096;

}  // namespace

// ---- Pane and rows ----

void TVQEditorHex::SetCaretPane(bool InHexPane) {
  // The caret is copied before MoveCaret changes it. The second digit is kept only when the caret
  // is already in the hexadecimal pane; coming from the character pane it lands on the first digit
  // of the byte.
  const THexCaretPos c = *Carets[ActiveView];
  MoveCaret(InHexPane, InHexPane && c.InHexPane && c.SecondNibble, ActiveView, c.Offset);
}

void TVQEditorHex::SetCaretNibble(bool SecondNibble) {
  const THexCaretPos c = *Carets[ActiveView];
  MoveCaret(c.InHexPane, SecondNibble, ActiveView, c.Offset);
}

// End is exclusive and cut off at the data size. With 16 bytes per row and 40 bytes of data, row 2
// runs from 32 to 40; with 32 bytes of data, row 2 is the empty range 32 to 32.
void TVQEditorHex::GetViewRowRange(TAlternateView View, int64_t Row, int64_t& Start, int64_t& End) const {
  Start = Row * BytesPerRow[View];
  End = std::min((Row + 1) * BytesPerRow[View], DataSize());
}

void TVQEditorHex::GetViewRowRangeAt(TAlternateView View, int64_t Offset, int64_t& Start, int64_t& End) const {
  GetViewRowRange(View, Offset / BytesPerRow[View], Start, End);
}

// ---- Caret commands ----

namespace {

// Runs Move inside the update lock; afterwards the selection follows the caret (ExpandSel) or collapses.
template <class F>
void Navigate(TVQEditorHex& E, TCaretMoveFlags Flags, F Move) {
  // The lock is released by the scope guard, so a Move that returns early or throws still ends the
  // update.
  E.BeginUpdate();
  const plat::TScopeExit end([&E] { E.EndUpdate(); });
  const THexSelectionRange& sel = E.ViewSelection(E.ActiveView);
  const int64_t caret = E.ViewCaret(E.ActiveView).Offset;
  // Worked out before Move, because it depends on where the caret was. If the caret sits at the
  // moving end of a selection, that selection is extended: 10 to 20 with the caret stepping to 21
  // becomes 10 to 21. In any other case a new selection starts at the old caret.
  const int64_t anchor = !sel.Empty() && caret == sel.EndOffset ? sel.StartOffset : caret;
  Move(E.ViewCaret(E.ActiveView));
  // This also runs when Move left the caret in place, so a plain CaretUp in the first row still
  // collapses the selection. With persistent selections, an empty one is still moved along to the
  // caret.
  if (Flags & cmExpandSel)
    E.SelectOffsetsInView(false, E.ActiveView, E.ViewCaret(E.ActiveView).Offset, anchor);
  else if (!E.Options.Contains(editPersistentSelection) || !E.HasSelection())
    E.ClearSelection();
}

}  // namespace

void TVQEditorHex::CaretLeft(TCaretMoveFlags Flags) {
  auto scope = RecordCommand(QStringLiteral("CaretLeft"), NavigationParams(Flags));
  // Selections are made of whole bytes, so a caret command that expands one steps over bytes and
  // not over single digits.
  const bool stepDigits = !(Flags & (cmWholeUnit | cmExpandSel));
  Navigate(*this, Flags, [&](const THexCaretPos& c) {
    // Digit by digit, the caret goes from the second digit of byte 4 to its first, then to the
    // second digit of byte 3. Moving by bytes lands on a first digit, and at offset 0 the
    // SecondNibble test still lets the caret drop back to the first digit.
    if (c.InHexPane && c.SecondNibble && stepDigits)
      MoveCaret(true, false, ActiveView, c.Offset);
    else if (c.Offset > 0 || c.SecondNibble)
      MoveCaret(c.InHexPane, c.InHexPane && stepDigits && c.Offset > 0, ActiveView, std::max<int64_t>(0, c.Offset - 1));
  });
}

void TVQEditorHex::CaretRight(TCaretMoveFlags Flags) {
  auto scope = RecordCommand(QStringLiteral("CaretRight"), NavigationParams(Flags));
  const bool stepDigits = !(Flags & (cmWholeUnit | cmExpandSel));
  Navigate(*this, Flags, [&](const THexCaretPos& c) {
    // The position after the last byte has no digits, hence the size test: there the caret cannot
    // enter a second digit, and the other branch holds it at the data size.
    if (c.InHexPane && !c.SecondNibble && stepDigits && c.Offset < DataSize())
      MoveCaret(true, true, ActiveView, c.Offset);
    else
      MoveCaret(c.InHexPane, false, ActiveView, std::min(DataSize(), c.Offset + 1));
  });
}

void TVQEditorHex::CaretDown(TCaretMoveFlags Flags) {
  auto scope = RecordCommand(QStringLiteral("CaretDown"), NavigationParams(Flags));
  Navigate(*this, Flags, [&](const THexCaretPos& c) {
    const TAlternateView v = ActiveView;
    const int64_t perRow = BytesPerRow[v], row = c.Offset / perRow, column = c.Offset % perRow;
    // Nothing lies below the last row, so neither the caret nor the view moves.
    if (row >= LastRow(v)) return;
    int64_t target = 0;
    const int64_t lastVisible = TopRow[v] + VisibleRows[v] - 1;
    // A page move goes in two stages. The first press takes the caret to the last visible row
    // without scrolling: with 16 bytes per row, top row 10 and 20 visible rows, column 3 goes to
    // 29 * 16 + 3 = 467. Only from that row on does the next press scroll and move the caret by
    // the number of visible rows.
    if ((Flags & cmWholePage) && !(Flags & cmScrollAlong) && row < lastVisible) {
      target = lastVisible * perRow + column;
    } else if (Flags & cmWholePage) {
      ScrollBy(sdDown, v, 1, false, true);
      target = c.Offset + static_cast<int64_t>(VisibleRows[v]) * perRow;
    } else {
      target = c.Offset + perRow;
      if (Flags & cmScrollAlong) ScrollBy(sdDown, v, 1, false, false);
    }
    // A target past the end falls back to the same column of the last row, or to the data end if
    // that row is too short. With 40 bytes in rows of 16 and row 2 as the last, a page down from
    // offset 3 gives 35, while a step down from 30 gives 40.
    if (target > DataSize()) target = std::min(LastRow(v) * perRow + column, DataSize());
    MoveCaret(c.InHexPane, c.SecondNibble, v, target);
  });
}

void TVQEditorHex::CaretUp(TCaretMoveFlags Flags) {
  auto scope = RecordCommand(QStringLiteral("CaretUp"), NavigationParams(Flags));
  Navigate(*this, Flags, [&](const THexCaretPos& c) {
    const TAlternateView v = ActiveView;
    const int64_t perRow = BytesPerRow[v], row = c.Offset / perRow, column = c.Offset % perRow;
    if (row == 0) return;
    int64_t target = 0;
    // The mirror of the page move in CaretDown: first to the top visible row, and only from there
    // on by scrolling.
    if ((Flags & cmWholePage) && !(Flags & cmScrollAlong) && row > TopRow[v]) {
      target = TopRow[v] * perRow + column;
    } else if (Flags & cmWholePage) {
      ScrollBy(sdUp, v, 1, false, true);
      target = c.Offset - static_cast<int64_t>(VisibleRows[v]) * perRow;
    } else {
      target = c.Offset - perRow;
      if (Flags & cmScrollAlong) ScrollBy(sdUp, v, 1, false, false);
    }
    // A move beyond the start keeps the column in the first row. From offset 35 in rows of 16,
    // going up 20 rows gives -285, which becomes column 3.
    if (target <= 0) target = column;
    MoveCaret(c.InHexPane, c.SecondNibble, v, target);
  });
}

void TVQEditorHex::CaretHome(TCaretMoveFlags Flags) {
  auto scope = RecordCommand(QStringLiteral("CaretHome"), NavigationParams(Flags));
  Navigate(*this, Flags, [&](const THexCaretPos& c) {
    const TAlternateView v = ActiveView;
    const int64_t perRow = BytesPerRow[v];
    // Integer division drops the column: offset 37 in rows of 16 gives 32. cmWholeText is tested
    // before cmWholePage and wins if both are set; the page case keeps the column and changes only
    // the row.
    int64_t target = c.Offset / perRow * perRow;
    if (Flags & cmWholeText)
      target = 0;
    else if (Flags & cmWholePage)
      target = std::min(TopRow[v] * perRow + c.Offset % perRow, DataSize());
    MoveCaret(c.InHexPane, false, v, target);
  });
}

void TVQEditorHex::CaretEnd(TCaretMoveFlags Flags) {
  auto scope = RecordCommand(QStringLiteral("CaretEnd"), NavigationParams(Flags));
  Navigate(*this, Flags, [&](const THexCaretPos& c) {
    const TAlternateView v = ActiveView;
    const int64_t perRow = BytesPerRow[v];
    // The target is the last byte of the row and not the offset after it, which would already
    // belong to the next row. In rows of 16, offset 37 goes to 47; if the data ends at 40, it goes
    // to 40, behind the last byte.
    int64_t target = std::min((c.Offset / perRow + 1) * perRow - 1, DataSize());
    if (Flags & cmWholeText)
      target = DataSize();
    else if (Flags & cmWholePage)
      target = std::min((TopRow[v] + VisibleRows[v] - 1) * perRow + c.Offset % perRow, DataSize());
    MoveCaret(c.InHexPane, false, v, target);
  });
}

void TVQEditorHex::CaretIntoView() {
  auto scope = RecordCommand(QStringLiteral("CaretIntoView"));
  const TAlternateView v = ActiveView;
  const THexCaretPos c = *Carets[v];
  const int64_t perRow = BytesPerRow[v], row = c.Offset / perRow, column = c.Offset % perRow;
  // The caret takes the nearest visible row and keeps its column and digit. A caret below the view
  // only moves towards the start, so that target needs no limit at the data end.
  if (row < TopRow[v])
    MoveCaret(c.InHexPane, c.SecondNibble, v, TopRow[v] * perRow + column);
  else if (row >= TopRow[v] + VisibleRows[v])
    MoveCaret(c.InHexPane, c.SecondNibble, v, (TopRow[v] + VisibleRows[v] - 1) * perRow + column);
}

// Inserts nothing: the caret goes to the first digit or character of the next row, or to the data
// end when there is no further full row boundary. Offset 37 in rows of 16 goes to 48.
void TVQEditorHex::NewLine() {
  auto scope = RecordCommand(QStringLiteral("NewLine"));
  const TAlternateView v = ActiveView;
  const THexCaretPos c = *Carets[v];
  MoveCaret(c.InHexPane, false, v, std::min((c.Offset / BytesPerRow[v] + 1) * BytesPerRow[v], DataSize()));
  EnsureCaretVisible(v);
}

// There are just two panes, so both directions switch to the other one at the same offset;
// Backward only matters for the recorded command.
void TVQEditorHex::Tab(bool Backward) {
  auto scope =
      RecordCommand(QStringLiteral("Tab"), Backward ? QStringList{QStringLiteral("Backward=1")} : QStringList{});
  const THexCaretPos c = *Carets[ActiveView];
  MoveCaret(!c.InHexPane, false, ActiveView, c.Offset);
}

// ---- Selections ----

void TVQEditorHex::SelectOffsetsInView(bool /*Rectangular*/, TAlternateView View, int64_t CaretEnd, int64_t Anchor) {
  if (!Selections[View]) return;
  THexSelectionRange& sel = *Selections[View];
  // Both ends are limited to the data before the comparison below, so a request that comes down to
  // the current selection adds no undo step and repaints nothing.
  CaretEnd = std::clamp<int64_t>(CaretEnd, 0, DataSize());
  Anchor = std::clamp<int64_t>(Anchor, 0, DataSize());
  if (sel.StartOffset == Anchor && sel.EndOffset == CaretEnd) return;
  std::unique_ptr<TVQEditorUndoCaretMove> step;
  // During an edit the selection change gets no undo step of its own. Otherwise the step has to
  // begin before the selection is set and end after it, so that it spans the change.
  if (!CurrentEdit) step = BeginUndoSelection();
  // sel refers to the live selection, so its old bounds must be read before Set; the repaint below
  // needs both the old and the new range.
  const int64_t oldLower = sel.Lower(), oldUpper = sel.Upper();
  sel.Set(Anchor, CaretEnd);
  if (step) EndUndoNavigation(std::move(step));
  InvalidateRangeChange(View, sel.Upper(), sel.Lower(), oldUpper, oldLower);
  if (View == ActiveView) SelectionMoved();
}

void TVQEditorHex::SelectOffsets(bool Rectangular, int64_t CaretEnd, int64_t Anchor) {
  SelectOffsetsInView(Rectangular, ActiveView, CaretEnd, Anchor);
}

// The caret end comes first in SelectOffsetsInView, so To is passed before From. Swapping them
// would turn the direction of the selection round.
void TVQEditorHex::SelectRange(const TCaretPos& From, const TCaretPos& To, bool /*Rectangular*/) {
  SelectOffsetsInView(false, ActiveView, OffsetOf(To), OffsetOf(From));
}

void TVQEditorHex::SelectAll() {
  auto scope = RecordCommand(QStringLiteral("SelectAll"));
  SelectOffsetsInView(false, ActiveView, DataSize(), 0);
}

// Leaves an empty selection at the caret, with both ends on its offset, rather than at offset 0.
void TVQEditorHex::ClearSelection() {
  const int64_t caret = Carets[ActiveView]->Offset;
  SelectOffsetsInView(false, ActiveView, caret, caret);
}

void TVQEditorHex::SelectFullParas() {
  const THexSelectionRange& sel = *Selections[ActiveView];
  const int64_t perRow = BytesPerRow[ActiveView];
  // down and up round to row boundaries, up no further than the data end. In rows of 16, a
  // selection from 20 to 40 becomes 16 to 48, or 16 to 45 if the data has 45 bytes.
  auto down = [&](int64_t o) { return o / perRow * perRow; };
  auto up = [&](int64_t o) { return std::min((o + perRow - 1) / perRow * perRow, DataSize()); };
  // Which end is rounded down depends on the direction, so a backward selection stays backward: 40
  // to 20 becomes 48 to 16.
  if (sel.IsForward())
    SelectOffsetsInView(false, ActiveView, up(sel.EndOffset), down(sel.StartOffset));
  else
    SelectOffsetsInView(false, ActiveView, down(sel.EndOffset), up(sel.StartOffset));
}

// Selection ends are byte offsets and therefore already whole units; what is left to do is to take
// the caret off a second digit.
void TVQEditorHex::SelectFullUnits(bool /*Extend*/) {
  const THexCaretPos c = *Carets[ActiveView];
  MoveCaret(c.InHexPane, false, ActiveView, c.Offset);
}

void TVQEditorHex::ExpandSelection(bool FixedStart, bool /*Rectangular*/) {
  const THexCaretPos c = *Carets[ActiveView];
  if (c.SecondNibble) MoveCaret(c.InHexPane, false, ActiveView, c.Offset);
  const THexSelectionRange old = *Selections[ActiveView];
  int64_t anchor = old.StartOffset;
  if (!FixedStart) {
    // Without a fixed start, the anchor is the end of the old selection that keeps all of it
    // covered. For 10 to 20, a caret at 25 gives 10 to 25, and a caret at 5 gives 20 to 5. With
    // FixedStart the latter would be 10 to 5.
    const bool beyond = old.IsForward() ? c.Offset > old.StartOffset : c.Offset < old.StartOffset;
    anchor = beyond ? old.StartOffset : old.EndOffset;
  }
  SelectOffsetsInView(false, ActiveView, c.Offset, anchor);
}

void TVQEditorHex::SetOtherSelection(const TSelectionRange* Range) {
  const TAlternateView target = ActiveView == avAlternate ? avMain : avAlternate;
  if (!Selections[target]) return;
  // A null Range leaves these at the other view's own ends, so the call below then changes nothing
  // unless the data has become shorter than the selection.
  int64_t start = Selections[target]->StartOffset, end = Selections[target]->EndOffset;
  if (Range != nullptr) RangeOffsets(*Range, start, end);
  SelectOffsetsInView(false, target, end, start);
}

// ---- The search range ----

namespace {

// To be called after SearchRange has its new value, with a copy of the old one. The search range
// is shared by the views, so each view that has a caret is repainted.
void RepaintSearchChange(TVQEditorHex& E, const THexSelectionRange& Old) {
  const THexSelectionRange& now = *E.SearchRange;
  for (int i = 0; i < kViewCount; ++i)
    if (E.Carets[i])
      E.InvalidateRangeChange(static_cast<TAlternateView>(i), now.Upper(), now.Lower(), Old.Upper(), Old.Lower());
}

}  // namespace

void TVQEditorHex::SelectionToSearchRange() {
  // A copy and not a reference, since Set overwrites the range that the repaint compares with.
  const THexSelectionRange old = *SearchRange;
  const THexSelectionRange& sel = *Selections[ActiveView];
  SearchRange->Set(sel.StartOffset, sel.EndOffset);
  RepaintSearchChange(*this, old);
}

void TVQEditorHex::ClearSearchRange() {
  if (SearchRange->Empty()) return;
  const THexSelectionRange old = *SearchRange;
  SearchRange->Set(0, 0);
  RepaintSearchChange(*this, old);
}

void TVQEditorHex::SetSearchRange(const TSelectionRange& Range) {
  // The argument is recognised by its address: the search range itself needs no work, and the
  // active selection can be taken over with its offsets directly, without the conversion by
  // RangeOffsets.
  if (&Range == SearchRange.get()) return;
  if (&Range == Selections[ActiveView].get()) {
    SelectionToSearchRange();
    return;
  }
  const THexSelectionRange old = *SearchRange;
  int64_t start = 0, end = 0;
  RangeOffsets(Range, start, end);
  SearchRange->Set(start, end);
  RepaintSearchChange(*this, old);
}

// ---- Find ranges ----

namespace {

// The range an "in selection" search covers: the selection becomes the search range (unless the search range
// already holds it) when Convert; without Convert the search range, or else the selection, is taken as it is.
bool FindScope(TVQEditorHex& E, bool Convert, int64_t& Lower, int64_t& Upper) {
  const THexSelectionRange& sel = E.ViewSelection(E.ActiveView);
  // With neither a selection nor a search range there is no scope; the callers then clear
  // InSelection and search all of the data.
  if (sel.Empty() && E.SearchRange->Empty()) return false;
  // A selection inside the search range leaves it alone, so selecting a few bytes there does not
  // narrow the search. With a range of 100 to 500, a selection of 200 to 204 keeps it, while 600
  // to 700 replaces it.
  if (!sel.Empty() && Convert && !E.SearchRange->ContainsRange(sel)) E.SelectionToSearchRange();
  const THexSelectionRange& scope = E.SearchRange->Empty() ? sel : *E.SearchRange;
  Lower = scope.Lower();
  Upper = scope.Upper();
  return true;
}

}  // namespace

void TVQEditorHex::GetFindFirstRange(bool Backward, bool SkipSelection, bool /*Lines*/, bool& InSelection,
                                     bool& CanWrap, int64_t& WrapStop, int64_t& WrapStart, int64_t& Limit,
                                     int64_t& Position) {
  const int64_t size = DataSize(), caret = Carets[ActiveView]->Offset;
  const THexSelectionRange& sel = *Selections[ActiveView];
  const bool caretAtSelEnd = !sel.Empty() && (caret == sel.StartOffset || caret == sel.EndOffset);
  int64_t lower = 0, upper = 0;
  if (InSelection && FindScope(*this, true, lower, upper)) {
    WrapStart = Backward ? upper : lower;
    WrapStop = Backward ? lower : upper;
    // A selection at the caret that is not the search range itself makes the search begin at the
    // edge of the range. Only a caret strictly inside, without such a selection, is used as the
    // starting point.
    const bool selectionElsewhere = caretAtSelEnd && !sel.Equals(*SearchRange);
    Position = caret > lower && caret < upper && !selectionElsewhere ? caret : WrapStart;
    Limit = WrapStop;
    // Wrapping is worthwhile only if the first pass leaves out part of the range. Forward in 100
    // to 500 from 300, the bytes from 100 to 300 are still to be searched; from 100 nothing is
    // left.
    CanWrap = Backward ? Position < WrapStart : WrapStart < Position;
  } else {
    InSelection = false;
    ClearSearchRange();
    Position = caret;
    // The result does not depend on the direction of the selection. For 10 to 20, skipping it
    // starts at 20 forward and at 10 backward; without skipping, the search starts at 10 forward
    // and at 20 backward, so it covers the selection.
    if (caretAtSelEnd) Position = (SkipSelection != Backward) != sel.IsForward() ? sel.StartOffset : sel.EndOffset;
    Limit = Backward ? 0 : size;
    WrapStart = Backward ? size : 0;
    WrapStop = Backward ? 0 : size;
    CanWrap = Backward ? Position < size : Position > 0;
  }
  EndFindPreparation(false, Position, Limit);
}

void TVQEditorHex::GetFindNextRange(int64_t& Position, int64_t& Limit, bool /*Lines*/, bool& InSelection, bool Continue,
                                    int64_t& WrapStop, int64_t& WrapStart) {
  int64_t lower = 0, upper = 0;
  // Converting is off in a continued pass, so a selection made meanwhile does not replace the
  // range being searched.
  if (InSelection && FindScope(*this, !Continue, lower, upper)) {
    Position = lower;
    Limit = upper;
  } else {
    InSelection = false;
    ClearSearchRange();
    lower = 0;
    upper = DataSize();
    Position = 0;
    // This limit holds for a new pass; when continuing, EndFindPreparation replaces it with the
    // start of the first pass.
    Limit = upper;
  }
  WrapStart = lower;
  WrapStop = upper;
  EndFindPreparation(Continue, Position, Limit);
}

void TVQEditorHex::GetFindPreviousRange(int64_t& Position, int64_t& Limit, bool /*Lines*/, bool& InSelection,
                                        bool Continue, int64_t& WrapStop, int64_t& WrapStart) {
  int64_t lower = 0, upper = 0;
  if (InSelection && FindScope(*this, !Continue, lower, upper)) {
    Position = upper;
    Limit = lower;
    // A continued pass within the selection leaves the caller's wrap bounds as they came in.
    if (!Continue) {
      WrapStart = upper;
      WrapStop = lower;
    }
  } else {
    InSelection = false;
    ClearSearchRange();
    Position = DataSize();
    Limit = 0;
    WrapStart = DataSize();
    WrapStop = 0;
  }
  EndFindPreparation(Continue, Position, Limit);
}

// A pass with Continue relies on FindStart from an earlier call without it. A forward search from
// 300 in 1000 bytes first covers 300 to 1000; the wrapped pass starts at 0 and gets 300 as its
// limit.
void TVQEditorHex::EndFindPreparation(bool Continue, int64_t Position, int64_t& Limit) {
  // The wrapped pass stops where the first one began; a new pass begins here.
  if (Continue) {
    Limit = FindStart;
    FindWrapped = true;
  } else {
    FindStart = Position;
    FindWrapped = false;
  }
}

// ---- Instant search and the word at the caret ----

bool TVQEditorHex::WordRangeAtCaret(int64_t& Start, int64_t& End) const {
  if (Data == nullptr || DataSize() == 0) return false;
  PosVQEdit p;
  p.Offset = Carets[ActiveView]->Offset;
  Data->InitPos(p);
  // The caret may stand inside a character of several bytes, so the scan starts from an aligned
  // position in both directions.
  Data->AlignPos(p, false);
  const int64_t from = p.Offset;
  while (p.Offset > 0 && from - p.Offset < kWordScanLimit) {
    // Reading moves p past the character, so the position before it is kept and restored when the
    // character does not belong to the word.
    PosVQEdit before = p;
    if (!IsWordChar(Data->ReadPrevChar(p))) {
      p = before;
      break;
    }
  }
  Start = p.Offset;
  // The second scan starts again from the aligned caret. The offset is set directly here, so
  // SyncPos has to follow before p is read from.
  p.Offset = from;
  Data->SyncPos(p);
  while (p.Offset < DataSize() && p.Offset - from < kWordScanLimit) {
    PosVQEdit before = p;
    if (!IsWordChar(Data->ReadNextChar(p))) {
      p = before;
      break;
    }
  }
  End = p.Offset;
  // One side is enough: in "foo bar" with the caret right after "foo", the range is 0 to 3. It is
  // empty, and the result false, only if neither neighbour is a word character.
  return End > Start;
}

void TVQEditorHex::InstantSearch(bool Backward) {
  auto scope = RecordCommand(QStringLiteral("InstantSearch"),
                             Backward ? QStringList{QStringLiteral("Backward=1")} : QStringList{});
  // The byte search belongs to the binary data class; for other data, or none at all, the cast
  // yields null and the command does nothing.
  const auto* binary = dynamic_cast<const TVQEditorDataBinary*>(Data);
  if (binary == nullptr || DataSize() == 0) return;
  BeginUpdate();
  const plat::TScopeExit end([this] { EndUpdate(); });
  const THexSelectionRange& sel = *Selections[ActiveView];
  const int64_t caret = Carets[ActiveView]->Offset;
  int64_t start = 0, stop = 0;
  // A selection serves as the pattern only if it is at most one row long and contains the caret;
  // otherwise the word at the caret is used.
  if (!sel.Empty() && sel.Upper() - sel.Lower() <= BytesPerRow[ActiveView] && sel.ContainsOffset(caret)) {
    start = sel.Lower();
    stop = sel.Upper();
  } else if (!WordRangeAtCaret(start, stop)) {
    return;
  }
  ByteString bytes;
  Data->GetBytesBetween(bytes, start, stop);
  const ByteString folded = ByteUpperCase(bytes);
  int64_t nearEnd = 0, farEnd = 0;
  // The search starts at the edge of the pattern that faces its direction, so it does not find the
  // pattern's own place again. It stops at the start or end of the data without wrapping.
  const bool found = Backward ? binary->FindBytesRangeIgnoreCase(folded, start, 0, nearEnd, farEnd)
                              : binary->FindBytesRangeIgnoreCase(folded, stop, DataSize(), nearEnd, farEnd);
  if (!found) return;
  const THexCaretPos c = *Carets[ActiveView];
  MoveCaret(c.InHexPane, false, ActiveView, farEnd);
  SelectOffsetsInView(false, ActiveView, farEnd, nearEnd);
  CenterCaret(true);
}

bool TVQEditorHex::WordAtCaret(bool UseSelection, std::u16string& Text) {
  Text.clear();
  if (Data == nullptr || DataSize() == 0) return false;
  const THexSelectionRange& sel = *Selections[ActiveView];
  if (UseSelection && !sel.Empty()) {
    std::u16string selected;
    Data->GetTextBetween(selected, sel.Lower(), sel.Upper());
    // One character outside the word set, such as a space, rejects the whole selection, and the
    // word at the caret is taken instead.
    if (std::all_of(selected.begin(), selected.end(), IsWordChar)) {
      Text = std::move(selected);
      return !Text.empty();
    }
  }
  int64_t start = 0, stop = 0;
  if (!WordRangeAtCaret(start, stop)) return false;
  Data->GetTextBetween(Text, start, stop);
  return !Text.empty();
}

bool TVQEditorHex::GetSearchBytes(std::string& Bytes) {
  Bytes.clear();
  if (Data == nullptr || DataSize() == 0) return false;
  const THexSelectionRange& sel = *Selections[ActiveView];
  int64_t start = sel.Lower(), stop = sel.Upper();
  // Unlike WordAtCaret, this takes a selection whatever bytes it holds. Only an empty one lets
  // WordRangeAtCaret replace start and stop.
  if (sel.Empty() && !WordRangeAtCaret(start, stop)) return false;
  Data->GetEncodedBetween(dfBytes, Bytes, start, stop);
  return !Bytes.empty();
}

// Callers have to expect null, which stands for no data or an empty selection. The direction of
// the selection is not passed on.
TVQEditorDataPtr TVQEditorHex::CopySelectionData() {
  const THexSelectionRange& sel = *Selections[ActiveView];
  if (Data == nullptr || sel.Empty()) return nullptr;
  return Data->CopyBetween(sel.Lower(), sel.Upper());
}
