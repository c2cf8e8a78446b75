// Exchanging the texts of the two views' selections, and putting a text in place of the selection.
//
// Swapping takes one of three forms. Two stream selections exchange their bytes; two column blocks exchange their
// rows, each block's rows going in at the other block's top-left corner; without selections the paragraphs of the
// two carets change places. Ranges that share bytes are never swapped: deleting one would delete part of the
// other, so a swap of partly overlapping or nested selections does nothing. Blocks on shared display lines are
// refused for the same reason (deleting one moves the other's columns), and so is a stream paired with a block.
//
// The edits here work on the buffer directly (a selection is deleted span by span, a block is inserted row by row)
// so that every kept position follows them through the editor's usual edit reports.
#include <algorithm>
#include <memory>

#include "editor/VQEditorText.h"
#include "platform/scopeguard.h"

namespace {

// The rows of a block's text: split at CR LF, LF and CR; a break at the very end does not start another row.
std::vector<std::u16string> BlockRows(std::u16string_view Text) {
  std::vector<std::u16string> rows(1);
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c != u'\r' && c != u'\n') {
      rows.back() += c;
      continue;
    }
    if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    if (i + 1 < Text.size()) rows.emplace_back();
  }
  return rows;
}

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

// Deletes a column block's spans, bottom row first; the rows keep their line breaks.
void DeleteBlock(TVQEditorText& E, const TBlock& B, TAlternateView View) {
  for (int line = B.HighLine; line >= B.LowLine; --line) {
    int virtualBefore, virtualCount;
    int64_t endOffset, startOffset;
    E.ColumnRangeToOffsets(line, B.LowColumn, B.HighColumn, virtualBefore, virtualCount, endOffset, startOffset, View);
    if (startOffset < endOffset) E.Data->DeleteBetween(startOffset, endOffset);
  }
}

// Deletes what a view's selection covers: a stream's bytes or a block's spans.
void DeleteViewSelection(TVQEditorText& E, TAlternateView View) {
  const TTextSelectionRange& s = E.Selection(View);
  if (s.IsEmpty()) return;
  if (s.Rectangular)
    DeleteBlock(E, BoundsOf(s), View);
  else
    E.Data->DeleteBetween(s.LowOffset(), s.HighOffset());
}

// Inserts Text as a block with its top-left corner at Column of display line Line: row k goes in at that column
// of line Line + k, after spaces where the line ends before the column; lines missing at the end of the text are
// added with the editor's line break. Returns the number of rows.
int InsertBlock(TVQEditorText& E, std::u16string_view Text, int Line, int Column, TAlternateView View) {
  const std::vector<std::u16string> rows = BlockRows(Text);
  const std::u16string_view brk = LineBreakTexts[std::clamp<int>(E.LineBreakStyle, 1, 3)];
  for (size_t k = 0; k < rows.size(); ++k) {
    const int line = Line + static_cast<int>(k);
    if (E.StepLines(0, line, -1, View) < line) E.Data->InsertTextAt(brk, E.DataSize());
    int virtualBefore, virtualCount;
    int64_t endOffset, startOffset;
    E.ColumnRangeToOffsets(line, Column, Column, virtualBefore, virtualCount, endOffset, startOffset, View);
    std::u16string piece(static_cast<size_t>(std::max(0, virtualBefore)), u' ');
    piece += rows[k];
    if (!piece.empty()) E.Data->InsertTextAt(piece, startOffset);
  }
  return static_cast<int>(rows.size());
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
    const int widthA = ba.HighColumn - ba.LowColumn, widthB = bb.HighColumn - bb.LowColumn;
    // The lower block first: the rows above it keep their places.
    const bool aLower = ba.LowLine > bb.LowLine;
    DeleteBlock(*this, aLower ? ba : bb, aLower ? avMain : avAlternate);
    DeleteBlock(*this, aLower ? bb : ba, aLower ? avAlternate : avMain);
    // Each view selects the rows that came in at its place.
    auto fill = [&](const TBlock& At, std::u16string_view Text, int Width, TAlternateView View) {
      const int rows = InsertBlock(*this, Text, At.LowLine, At.LowColumn, View);
      const TTextCaretPos from = PosAtColumn(*this, View, At.LowLine, At.LowColumn);
      const TTextCaretPos to = PosAtColumn(*this, View, At.LowLine + rows - 1, At.LowColumn + Width);
      SetViewSelection(from, to, View, true);
      SetViewCaret(to, View);
    };
    if (aLower) {
      fill(ba, textB, widthB, avMain);
      fill(bb, textA, widthA, avAlternate);
    } else {
      fill(bb, textA, widthA, avAlternate);
      fill(ba, textB, widthB, avMain);
    }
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
  BeginUpdate();
  const plat::TScopeExit end([this] { EndUpdate(); });
  const TTextSelectionRange old = *Selections[v];
  const bool forward = old.IsForward(), rect = old.Rectangular && !old.IsEmpty();
  const TBlock block = BoundsOf(old);
  SetViewCaret(old.End, v);
  DropVirtualSpace(*Carets[v], v);
  DeleteViewSelection(*this, v);
  if (Text.empty()) return;
  if (rect) {
    const int rows = InsertBlock(*this, Text, block.LowLine, block.LowColumn, v);
    int width = 0;
    for (const std::u16string& r : BlockRows(Text)) width = std::max(width, static_cast<int>(r.size()));
    const TTextCaretPos from = PosAtColumn(*this, v, block.LowLine, block.LowColumn);
    const TTextCaretPos to = PosAtColumn(*this, v, block.LowLine + rows - 1, block.LowColumn + width);
    if (forward)
      SetViewSelection(from, to, v, true);
    else
      SetViewSelection(to, from, v, true);
    SetViewCaret(to, v);
    return;
  }
  // The inserted text is selected in the old direction; the caret stands after it.
  const int64_t at = old.LowOffset(), before = DataSize();
  Data->InsertTextAt(Text, at);
  const int64_t after = at + (DataSize() - before);
  if (forward)
    SelectOffsetsInView(false, v, at, after);
  else
    SelectOffsetsInView(false, v, after, at);
  SetViewCaret(*std::unique_ptr<TTextCaretPos>(NewCaretAt(v, after)), v);
}
