// Selecting whole columns by dragging in the header strip: a press in the strip starts the drag at its column,
// every move selects a block from that column to the one under the pointer (on the lines of the selection the
// press found, or on every line), and the release ends it. Beyond the text area's edges the view scrolls instead.
#include <algorithm>

#include "editor/VQEditorWindow.h"
#include "editorviews/VQEditColumnHeaderLine.h"

// Turns a drag along the header strip into a block selection. HeaderMouseDown stores the start
// column, view and line range, HeaderMouseMove rebuilds the selection from them whenever the
// pointer reaches another column, and HeaderMouseUp ends the drag. A dragStart_ of 0 or more is
// what marks a drag as running. The public mouse methods pass an event to the base class only when
// the header handler returns false.
int TVQEditorColumnHeaders::ColumnAtX(int X, TAlternateView View) const {
  const TVQEditorView* w = ViewWindow(View);
  const int cw = std::max<int>(1, CharWidth);
  if (!w) return 0;
  int x = X - w->TextRect.left() - LeftMargin + ScrollX[View];
  // Rounds to the nearest boundary between characters: with cw 8, x = 13 gives column 2 instead of
  // 1.
  if (w->CaretBetweenChars) x += cw / 2;
  return std::max(0, x / cw);
}

bool TVQEditorColumnHeaders::HeaderMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  (void)Shift;
  const TAlternateView view = ActiveView;
  TVQEditorView* w = ViewWindow(view);
  if (Button != mbLeft || !w || !RectangularAllowed || !FixedPitch || WordWrapActive()) return false;
  const QRect strip = HeaderStrip(view);
  if (strip.isEmpty() || !strip.contains(X, Y)) return false;
  const int textLeft = w->TextRect.left() + LeftMargin;
  const int textRight = w->TextRect.left() + w->TextRect.width() - RightMargin;
  // Over the line-number margin or beyond the text area: taken, and nothing more.
  if (X < textLeft || X >= textRight) return true;
  // Resetting dragLast_ makes the first move select even while the pointer is still in the start
  // column.
  dragStart_ = ColumnAtX(X, view);
  dragLast_ = -1;
  dragView_ = view;
  const TTextSelectionRange& sel = *Selections[view];
  if (!sel.IsEmpty()) {
    // A stale position has no usable Line, so it is found from the offset. The range is taken at
    // the press because each move replaces the selection it came from.
    auto lineOf = [&](const TTextCaretPos& P) { return P.Stale ? LineOfOffset(view, P.Offset) : P.Line; };
    dragFirstLine_ = std::min(lineOf(sel.Start), lineOf(sel.End));
    dragLastLine_ = std::max(lineOf(sel.Start), lineOf(sel.End));
  } else {
    dragFirstLine_ = dragLastLine_ = -1;
  }
  return true;
}

bool TVQEditorColumnHeaders::HeaderMouseMove(TShiftState Shift, int X, int Y) {
  if (dragStart_ < 0 || ActiveView != dragView_) return false;
  const TAlternateView view = dragView_;
  TVQEditorView* w = ViewWindow(view);
  if (!w) return false;
  const int textLeft = w->TextRect.left() + LeftMargin;
  const int textRight = w->TextRect.left() + w->TextRect.width() - RightMargin;
  // At scroll position 0 there is nothing to scroll to, so the move carries on and ColumnAtX
  // clamps to column 0.
  if (ScrollX[view] > 0 && X < textLeft) {
    w->StartAutoScroll(Shift, X, sdLeft, Y);
    return true;
  }
  if (X >= textRight) {
    w->StartAutoScroll(Shift, X, sdRight, Y);
    return true;
  }
  if (w->EditorDrivenScroll) w->StopAutoScroll();
  const int column = ColumnAtX(X, view);
  if (column == dragLast_) return true;
  dragLast_ = column;
  if (LineCounts[view] < 2) return true;
  int first = dragFirstLine_, last = dragLastLine_;
  // Ctrl widens the block to every line, but it is read only after the column test above, so
  // pressing it shows at the next column change.
  if (first < 0 || (Shift & ssCtrl) != 0) {
    first = 0;
    last = LineCounts[view] - 2;
  }
  auto at = [&](int Line, int Column) {
    TTextCaretPos c;
    // Keeps the line index valid if the line count has dropped since the press.
    c.Line = std::clamp(Line, 0, LineCounts[view] - 2);
    c.Offset = LineEntry(view, c.Line).Start;
    BeginNoUndo();
    MoveCaretToColumn(c, Column, false, false, view, false, true, true);
    EndNoUndo();
    return c;
  };
  const TTextCaretPos start = at(first, dragStart_), end = at(last, column);
  BeginUpdate();
  SetViewCaret(end, view);
  SetViewSelection(start, end, view, true);
  EndUpdateNoScroll();
  return true;
}

bool TVQEditorColumnHeaders::HeaderMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  (void)Button;
  (void)Shift;
  (void)X;
  (void)Y;
  if (dragStart_ < 0) return false;
  if (TVQEditorView* w = ViewWindow(dragView_)) w->StopAutoScroll();
  // The view and line range may keep old values, since the next press that starts a drag sets them
  // again.
  dragStart_ = dragLast_ = -1;
  return true;
}

bool TVQEditorColumnHeaders::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (HeaderMouseDown(Button, Shift, X, Y)) return true;
  return TVQEditorSyntax::MouseDown(Button, Shift, X, Y);
}

bool TVQEditorColumnHeaders::MouseMove(TShiftState Shift, int X, int Y) {
  if (HeaderMouseMove(Shift, X, Y)) return true;
  return TVQEditorSyntax::MouseMove(Shift, X, Y);
}

// A press taken over the margins starts no drag, so its release goes on to the base class.
bool TVQEditorColumnHeaders::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (HeaderMouseUp(Button, Shift, X, Y)) return true;
  return TVQEditorSyntax::MouseUp(Button, Shift, X, Y);
}
