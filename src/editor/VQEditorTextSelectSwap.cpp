// Exchanging the texts of the two views' selections, and putting a text in place of the selection.
//
// Swapping takes one of three forms. Two stream selections exchange their bytes; two column blocks exchange their
// rows, each block's rows going in at the other block's top-left corner; without selections the paragraphs of the
// two carets change places. Ranges that share bytes are never swapped: deleting one would delete part of the
// other, so a swap of partly overlapping or nested selections does nothing. Blocks on shared display lines are
// refused for the same reason (deleting one moves the other's columns), and so is a stream paired with a block.
//
// Selections are deleted and blocks inserted by the editing commands; streams are moved as data objects of the
// buffer. Every kept position follows the edits through the editor's usual edit reports.
#include <algorithm>
#include <memory>

#include "editor/VQEditorText.h"
#include "editor/VQEditorTextEditStep.h"
#include "platform/scopeguard.h"

namespace {

struct TBlock {
  int LowColumn = 0, HighColumn = 0, LowLine = 0, HighLine = 0;
};

TBlock BoundsOf(const TTextSelectionRange& R) {
  TBlock b;
  R.GetBlockBounds(b.LowColumn, b.HighColumn, b.LowLine, b.HighLine);
  return b;
}

// A position of View at Column of display line Line (virtual columns allowed).
TTextCaretPos PosAtColumn(TVQEditorText& E, TAlternateView View, int Line, int Column) {
  TTextCaretPos p;
  p.Line = Line;
  E.BeginNoUndo();
  E.MoveCaretToColumn(p, Column, false, false, View, true, true, true);
  E.EndNoUndo();
  return p;
}

}  // namespace

void TVQEditorText::SwapSelections() {
  if (GetReadOnly() || !Data || !Views[avAlternate] || !Carets[avAlternate]) return;
  const TTextSelectionRange a = *Selections[avMain], b = *Selections[avAlternate];
  const bool aSet = !a.IsEmpty(), bSet = !b.IsEmpty();
  int64_t aFrom = 0, aTo = 0, bFrom = 0, bTo = 0;
  bool blocks = false;
  if (aSet && bSet) {
    // Shared bytes or shared rows would be deleted twice.
    if (a.LowOffset() < b.HighOffset() && b.LowOffset() < a.HighOffset()) return;
    if (a.Rectangular != b.Rectangular) return;
    blocks = a.Rectangular;
    if (blocks) {
      const TBlock ba = BoundsOf(a), bb = BoundsOf(b);
      if (ba.LowLine <= bb.HighLine && bb.LowLine <= ba.HighLine) return;
    }
    aFrom = a.LowOffset(), aTo = a.HighOffset(), bFrom = b.LowOffset(), bTo = b.HighOffset();
  } else {
    // The paragraphs of the two carets, without their line breaks (the text keeps its lines).
    const TTextCaretPos &ca = *Carets[avMain], &cb = *Carets[avAlternate];
    const bool ownLayouts = WordWrapActive() && DisplayLines[avMain] != DisplayLines[avAlternate];
    if (!ownLayouts && ca.Line == cb.Line) return;
    const int pa = ParaOfOffset(ca.Offset), pb = ParaOfOffset(cb.Offset);
    if (pa == pb) return;
    LockScannedTo(std::max(ca.Offset, cb.Offset));
    const plat::TScopeExit unlock([this] { Unlock(); });
    aFrom = ParaEntry(pa).Start;
    bFrom = ParaEntry(pb).Start;
    const TVQEditorLineBreak na = ParaEntry(pa + 1), nb = ParaEntry(pb + 1);
    // The empty paragraph after a final line break has nothing to move.
    if (na.Start == aFrom || nb.Start == bFrom) return;
    aTo = na.Start - BreakLength(static_cast<int>(na.Kind));
    bTo = nb.Start - BreakLength(static_cast<int>(nb.Kind));
  }
  auto scope = RecordCommand(QStringLiteral("SwapSelections"), {}, true);
  if (CanRecordUndo() && !CurrentEdit) BeginUndoEdit<TVQEditorUndoSwapSelections>();
  BeginUpdate();
  const plat::TScopeExit end([this] {
    EndUpdate();
    if (CurrentEdit) EndUndoEdit();
  });
  if (blocks) {
    std::u16string textA, textB;
    GetViewSelectedText(avMain, textA);
    GetViewSelectedText(avAlternate, textB);
    const TBlock ba = BoundsOf(a), bb = BoundsOf(b);
    // Each view's caret on its block's top-left corner, where the other block's rows go in.
    SetViewCaret(PosAtColumn(*this, avMain, ba.LowLine, ba.LowColumn), avMain);
    SetViewCaret(PosAtColumn(*this, avAlternate, bb.LowLine, bb.LowColumn), avAlternate);
    DeleteSelection(avMain);
    DeleteSelection(avAlternate);
    // Each view selects the rows that came in at its place.
    auto fill = [&](std::u16string_view Text, int Width, TAlternateView View) {
      const TTextCaretPos from = *Carets[View];
      InsertBlockAtCaret(Text, Width, View);
      SetViewSelection(from, *Carets[View], View, true);
    };
    fill(textA, a.ColumnWidth(), avAlternate);
    fill(textB, b.ColumnWidth(), avMain);
    return;
  }
  // Streams: the later range goes first so that the earlier one keeps its offsets.
  const bool aFirst = aFrom < bFrom;
  const int64_t eFrom = aFirst ? aFrom : bFrom, eTo = aFirst ? aTo : bTo;
  const int64_t lFrom = aFirst ? bFrom : aFrom, lTo = aFirst ? bTo : aTo;
  TVQEditorDataPtr later = Data->CopyBetween(lFrom, lTo), earlier = Data->CopyBetween(eFrom, eTo);
  const int64_t eLen = eTo - eFrom, lLen = lTo - lFrom;
  if (lLen > 0) Data->DeleteBetween(lFrom, lTo);
  if (eLen > 0) Data->DeleteBetween(eFrom, eTo);
  if (eLen > 0) Data->InsertDataAt(earlier, lFrom - eLen);
  if (lLen > 0) Data->InsertDataAt(later, eFrom);
  // Each view selects the text that now stands at its place.
  const int64_t atEarlier = eFrom, atLater = lFrom - eLen + lLen;
  if (aSet && bSet) {
    SelectOffsetsInView(false, aFirst ? avMain : avAlternate, atEarlier, atEarlier + lLen);
    SelectOffsetsInView(false, aFirst ? avAlternate : avMain, atLater, atLater + eLen);
  }
}

void TVQEditorText::ReplaceSelectionText(std::u16string_view Text) {
  if (GetReadOnly() || !Data) return;
  const TAlternateView v = ActiveView;
  // The callers' own step normally holds the edits; alone, the replacement is one step of its own, so that undo
  // never puts the deleted text back beside the new one.
  TEditStep step(*this);
  step.Begin<TVQEditorUndoReplaceMatch>();
  const TTextSelectionRange& sel = *Selections[v];
  const bool forward = sel.IsForward(), rect = sel.Rectangular && !sel.IsEmpty();
  if (rect) {
    // The rows of the text go in where the block's top row started.
    const TBlock b = BoundsOf(sel);
    SetViewCaret(PosAtColumn(*this, v, b.LowLine, b.LowColumn), v);
  } else {
    SetViewCaret(sel.End, v);
    DropVirtualSpace(*Carets[v], v);
  }
  DeleteSelection(v);
  if (Text.empty()) return;
  TTextCaretPos from = *Carets[v];
  if (rect)
    InsertBlockAtCaret(Text, 0, v);
  else
    InsertAtCaret(Text);
  // The insertion may have wrapped its line anew.
  if (WordWrapActive()) {
    PlacePosition(from, v, true);
    if (DropCaret) PlacePosition(*DropCaret, v, true);
  }
  // The inserted text is selected in the old direction; the caret stands after it.
  const TTextCaretPos to = *Carets[v];
  if (forward)
    SetViewSelection(from, to, v, rect);
  else
    SetViewSelection(to, from, v, rect);
}
