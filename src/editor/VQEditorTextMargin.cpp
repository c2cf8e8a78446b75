// The text editor's line-number margin under the mouse (the hit test and the double click that selects a line) and
// instant search: the next or previous occurrence of the word at the caret, or of a selection on one line, found
// with letter case ignored and selected.
#include <algorithm>
#include <string>

#include "editor/VQEditorText.h"
#include "platform/scopeguard.h"
#include "text/VQStringTools.h"

namespace {

// The right edge of a text rectangle, exclusive.
int RightOf(const QRect& R) { return R.left() + R.width(); }

}  // namespace

bool TVQEditorText::PointInMargin(int X, int Y, bool WholeMargin, TAlternateView View) {
  const TVQEditorBaseView* w = Views[View];
  if (!w) return false;
  const QRect& r = w->TextRect;
  if (Y < r.top() + TopMargin) return false;
  const int strip = std::max<int>(DigitWidth, DigitCellWidth);
  if (TextLayout != kLayoutComplexRTL) {
    const int edge = r.left() + LeftMargin;
    return X < edge && (WholeMargin || X >= edge - strip);
  }
  const int edge = RightOf(r) - RightMargin;
  return X >= edge && (WholeMargin || X < edge + strip);
}

bool TVQEditorText::MouseDown(TMouseButton /*Button*/, TShiftState Shift, int X, int /*Y*/) {
  if (!(Shift & ssDouble) || !Data || !Views[avMain] || !Carets[ActiveView]) return false;
  const QRect& r = Views[avMain]->TextRect;
  const bool inMargin =
      (LeftMargin > 0 && X < r.left() + LeftMargin) || (RightMargin > 0 && X > RightOf(r) - RightMargin);
  if (!inMargin) return false;
  const TAlternateView v = ActiveView;
  const TTextCaretPos& caret = *Carets[v];
  int64_t from = 0, to = 0;
  if (NumberLines == numParas) {
    ParaBoundsOfOffset(caret.Offset, from, to);
  } else {
    const int line = caret.Stale ? LineOfOffset(v, caret.Offset) : caret.Line;
    LockLinesTo(line + 1, v);
    const plat::TScopeExit unlock([this] { Unlock(); });
    from = LineEntry(v, line).Start;
    to = line + 1 < LineCounts[v] ? LineEntry(v, line + 1).Start : DataSize();
  }
  SelectOffsetsInView(false, v, from, to);
  return true;
}

void TVQEditorText::InstantSearch(bool Backward) {
  auto scope = RecordCommand(QStringLiteral("InstantSearch"),
                             Backward ? QStringList{QStringLiteral("Backward=1")} : QStringList{});
  if (!Data || DataSize() == 0) return;
  BeginUpdate();
  const plat::TScopeExit end([this] { EndUpdate(); });
  const TAlternateView v = ActiveView;
  const TTextSelectionRange& sel = *Selections[v];
  const int64_t caret = Carets[v]->Offset;
  int64_t start = 0, stop = 0;
  if (!sel.IsEmpty() && !sel.Rectangular && sel.Start.Line == sel.End.Line && caret >= sel.LowOffset() &&
      caret <= sel.HighOffset()) {
    start = sel.LowOffset();
    stop = sel.HighOffset();
  } else {
    auto word = [this](char16_t C) { return IsWordChar(C); };
    start = CharRunStart(caret, word);
    stop = CharRunEnd(caret, DataSize(), word);
    if (start >= stop) return;
  }
  std::u16string term;
  Data->GetTextBetween(term, start, stop);
  term = UnicodeLowerCase(term);
  int64_t nearEnd = 0, farEnd = 0;
  bool found = false;
  if (Backward)
    found = start > 0 && Data->FindTextRangeIgnoreCase(term, start, 0, nearEnd, farEnd);
  else
    found = stop < DataSize() && Data->FindTextRangeIgnoreCase(term, stop, DataSize(), nearEnd, farEnd);
  if (!found) return;
  const int64_t low = std::min(nearEnd, farEnd), high = std::max(nearEnd, farEnd);
  // The caret stands on the match's far end in the search direction.
  SetCaretOffset(Backward ? low : high);
  if (Backward)
    SelectOffsetsInView(false, v, high, low);
  else
    SelectOffsetsInView(false, v, low, high);
  CenterCaret(false);
}
