// The text editor's position arithmetic: how a byte offset, a (display line, column) pair and a pixel point in a
// view map onto each other, and the placing of carets by offset, column, x, line and mouse point.
//
// One walk along a display line serves every mapping: from the line start (after its wrap indent) each character
// adds its columns and pixels; combining marks (general category Mn, Mc, Me) add nothing and stay with the
// character before them, so that no position falls inside a combining sequence; a tab goes to its stop by the
// tab rule, which in a proportional font works from the pixel x before the tab. Layouts 2 and 3 measure as
// layout 0 until the shaped line exists.
#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/VQCaret.h"
#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "text/VQUnicode.h"

namespace {

bool IsMark(char16_t C) {
  const TUnicodeCategory c = UnicodeCategories[C];
  return c == ucMn || c == ucMc || c == ucMe;
}

}  // namespace

bool TVQEditorText::IsBarCaret() const {
  TVQEditorView* w = ViewWindow(avMain);
  const auto* painted = w ? dynamic_cast<const TVQCaretPainted*>(w->Caret()) : nullptr;
  return !painted || painted->Shape == csBar;
}

void TVQEditorText::CharAdvance(char16_t C, int& Column, int& X, size_t& TabCursor, int Indent) {
  if (IsMark(C)) return;
  if (C == u'\t') {
    AdvanceTab(Column, X, TabCursor, Indent);
    return;
  }
  ++Column;
  if (C == u' ')
    X += CurSpaceWidth;
  else
    X += TextLayout == 1 ? CharWidth : CharPixelWidth(C, RunFontStyle);
}

void TVQEditorText::LineBoundaries(TAlternateView View, int Line, int64_t Stop, std::vector<TBoundary>& Out) {
  Out.clear();
  if (!DisplayLines[View] || LineCounts[View] < 2) {
    Out.push_back({0, 0, 0});
    return;
  }
  Line = std::clamp(Line, 0, LineCounts[View] - 2);
  LockLinesTo(Line + 1, View);
  const int64_t start = LineEntry(View, Line).Start;
  Unlock();
  const int64_t end = std::min(LineTextEnd(View, Line), Stop);
  int px = 0;
  const int indent = LineWrapIndentEx(Line, View, px);
  Out.push_back({start, indent, px});
  std::u16string text;
  std::vector<int64_t> ends;
  ReadRange(start, end, text, ends);
  if (TextLayout == 0) EndSyntaxRuns();
  BeginSyntaxRuns(View, start);
  int col = indent, x = px;
  size_t cursor = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsMark(c)) {
      Out.back().Offset = ends[i];
      continue;
    }
    CharAdvance(c, col, x, cursor, indent);
    Out.push_back({ends[i], col, x});
  }
  if (TextLayout == 0) LockSyntaxRuns();
}

// ---- Columns and offsets ----

int64_t TVQEditorText::OffsetOfColumn(int StartColumn, int Target, bool StopBeforeTab, int& X, int& Column,
                                      TAlternateView View, int64_t LineEnd, int64_t LineStart) {
  // ---- layout58: shaped lines ----
  if (int64_t shaped = 0; ShapedOffsetOfColumn(StartColumn, Target, StopBeforeTab, View, LineStart, X, Column, shaped))
    return shaped;
  // ---- end layout58 ----
  std::u16string text;
  std::vector<int64_t> ends;
  ReadRange(LineStart, LineEnd, text, ends);
  Column = StartColumn;
  int64_t offset = LineStart;
  size_t cursor = 0;
  size_t i = 0;
  for (; i < text.size() && Column < Target; ++i) {
    const char16_t c = text[i];
    int col = Column, x = X;
    CharAdvance(c, col, x, cursor, StartColumn);
    if (c == u'\t' && StopBeforeTab && col > Target) break;
    Column = col;
    X = x;
    offset = ends[i];
  }
  // Never stop inside a combining sequence.
  while (i < text.size() && IsMark(text[i])) offset = ends[i++];
  return offset;
}

int TVQEditorText::ColumnOfOffset(int Line, int StartColumn, TAlternateView View, bool /*AtLineEnd*/, int64_t LineEnd,
                                  int64_t LineStart, int64_t Offset) {
  // ---- layout58: shaped lines ----
  if (int shaped = 0; ShapedColumnOfOffset(Line, StartColumn, View, LineStart, std::min(LineEnd, Offset), shaped))
    return shaped;
  // ---- end layout58 ----
  std::u16string text;
  std::vector<int64_t> ends;
  ReadRange(LineStart, std::min(LineEnd, Offset), text, ends);
  int px = 0;
  LineWrapIndentEx(Line, View, px);
  int col = StartColumn, x = px;
  size_t cursor = 0;
  for (char16_t c : text) CharAdvance(c, col, x, cursor, StartColumn);
  return col;
}

int TVQEditorText::ColumnOfOffsetOnLine(int Line, bool AtLineEnd, TAlternateView View, int64_t Offset) {
  if (!DisplayLines[View] || LineCounts[View] < 2) return 0;
  int px = 0;
  const int indent = LineWrapIndentEx(Line, View, px);
  return ColumnOfOffset(Line, indent, View, AtLineEnd, LineTextEnd(View, Line), LineEntry(View, Line).Start, Offset);
}

int TVQEditorText::CaretColumn(const TTextCaretPos& Caret, TAlternateView View) {
  if (!DisplayLines[View] || LineCounts[View] < 2) return 0;
  if (TextLayout <= 1 && Caret.Offset == LineEntry(View, Caret.Line).Start) return LineWrapIndent(Caret.Line, View);
  return ColumnOfOffsetOnLine(Caret.Line, Caret.AtLineEnd, View, Caret.Offset);
}

void TVQEditorText::ColumnRangeToOffsets(int Line, int FromColumn, int ToColumn, int& VirtualBefore, int& VirtualCount,
                                         int64_t& EndOffset, int64_t& StartOffset, TAlternateView View) {
  VirtualBefore = VirtualCount = 0;
  if (!DisplayLines[View] || LineCounts[View] < 2) {
    StartOffset = EndOffset = 0;
    VirtualBefore = FromColumn;
    VirtualCount = std::max(0, ToColumn - FromColumn);
    return;
  }
  const int64_t ls = LineEntry(View, Line).Start, le = LineTextEnd(View, Line);
  int px = 0;
  const int indent = LineWrapIndentEx(Line, View, px);
  if (ls == le) {
    StartOffset = EndOffset = ls;
    VirtualBefore = FromColumn;
    VirtualCount = std::max(0, ToColumn - FromColumn);
    return;
  }
  const int endColumn = ColumnOfOffset(Line, indent, View, false, le, ls, le);
  if (FromColumn >= endColumn) {
    StartOffset = EndOffset = le;
    VirtualBefore = FromColumn - endColumn;
    VirtualCount = std::max(0, ToColumn - FromColumn);
    return;
  }
  int x = px, col = 0;
  // A tab reaching into the block from the left belongs to it.
  StartOffset = OffsetOfColumn(indent, FromColumn, true, x, col, View, le, ls);
  if (col >= ToColumn) {
    EndOffset = StartOffset;
    return;
  }
  x = px;
  EndOffset = OffsetOfColumn(indent, ToColumn, false, x, col, View, le, ls);
  if (EndOffset >= le && col < ToColumn) VirtualCount = ToColumn - col;
}

// ---- Placing carets ----

void TVQEditorText::CaretMoveUndo(TTextCaretPos& Caret, TAlternateView View, const std::function<void()>& Move) {
  const bool active = View == ActiveView && &Caret == Carets[ActiveView].get();
  std::unique_ptr<TVQEditorUndoCaretMove> step;
  if (active && !CurrentEdit && CanRecordUndo()) step = BeginUndoCaretMove();
  const int oldLine = Caret.Line;
  Move();
  if (!active) return;
  if (step && UndoManager) {
    step->TakeAfterState();
    if (!step->IsNoOp()) UndoManager->AddItem(std::move(step));
  }
  if (TVQEditorView* w = ViewWindow(View); w && w->ActiveLineVisible() && oldLine != Caret.Line) {
    RepaintCaretLine(View);
    RepaintLines(View, oldLine, oldLine);
  }
  CaretMoved();
}

void TVQEditorText::MoveCaretToOffset(TTextCaretPos& Caret, TAlternateView View, bool KeepDesired, bool KeepVirtual,
                                      int64_t Offset) {
  Offset = std::clamp<int64_t>(Offset, 0, DataSize());
  if (!TablesComplete()) {
    LockScannedTo(Offset);
    Unlock();
  }
  if (!HasWindow() || !DisplayLines[View] || LineCounts[View] < 2) {
    Caret.Offset = Offset;
    Caret.Stale = true;
    if (!KeepVirtual) Caret.VirtualSpace = 0;
    return;
  }
  CaretMoveUndo(Caret, View, [&] {
    int line = std::min(LineOfOffset(View, Offset), LineCounts[View] - 2);
    if (line > 0 && line == LineHint + 1) {
      const TVQEditorLineBreak& e = LineEntry(View, line);
      if (e.Start == Offset && e.Kind == 0) line = LineHint;
    }
    const int virt = KeepVirtual ? Caret.VirtualSpace : 0;
    Caret.Offset = Offset;
    Caret.Line = std::max(0, line);
    if (Offset == 0) {
      Caret.Line = 0;
      if (TextLayout <= 1) {
        Caret.Column = 0;
      } else {
        Caret.AtLineEnd = CaretBiDi && IsBarCaret();
        Caret.Column = CaretColumn(Caret, View);
      }
      Caret.Column += virt;
    } else {
      Caret.Column = CaretColumn(Caret, View) + virt;
    }
    Caret.VirtualSpace = virt;
    if (!KeepDesired) {
      Caret.DesiredColumn = Caret.Column;
      Caret.MarkDesiredXStale();
    }
    Caret.Stale = false;
  });
}

void TVQEditorText::MoveCaretToColumn(TTextCaretPos& Caret, int Column, bool /*MovingRight*/, bool /*MovingLeft*/,
                                      TAlternateView View, bool StopBeforeTab, bool UpdateDesired, bool AllowVirtual) {
  if (Caret.Stale) {
    BeginNoUndo();
    MoveCaretToOffset(Caret, View, true, false, Caret.Offset);
    EndNoUndo();
  }
  if (!HasWindow() || !DisplayLines[View] || LineCounts[View] < 2) return;
  CaretMoveUndo(Caret, View, [&] {
    const int line = std::clamp(Caret.Line, 0, LineCounts[View] - 2);
    const int64_t ls = LineEntry(View, line).Start, le = LineTextEnd(View, line);
    int px = 0;
    const int indent = LineWrapIndentEx(line, View, px);
    const int endColumn = ColumnOfOffset(line, indent, View, false, le, ls, le);
    Caret.Line = line;
    Caret.VirtualSpace = 0;
    if (Column <= indent) {
      Caret.Offset = ls;
      Caret.Column = indent;
    } else if (Column > endColumn) {
      Caret.Offset = le;
      if (AllowVirtual) {
        Caret.VirtualSpace = Column - endColumn;
        Caret.Column = Column;
      } else {
        Caret.Column = endColumn;
      }
    } else {
      int x = px, col = 0;
      Caret.Offset = OffsetOfColumn(indent, Column, StopBeforeTab, x, col, View, le, ls);
      Caret.Column = col;
    }
    Caret.Stale = false;
    if (UpdateDesired) {
      Caret.DesiredColumn = Caret.Column;
      Caret.MarkDesiredXStale();
    }
  });
}

void TVQEditorText::MoveCaretToX(TTextCaretPos& Caret, int X, TAlternateView View, bool AllowVirtual) {
  if (!HasWindow() || !DisplayLines[View] || LineCounts[View] < 2) return;
  CaretMoveUndo(Caret, View, [&] {
    std::unique_ptr<TTextCaretPos> c = std::make_unique<TTextCaretPos>(Caret);
    if (CaretAtX(c, View, AllowVirtual, false, Caret.Line, X)) {
      const int desired = Caret.DesiredColumn, desiredX = Caret.DesiredX;
      Caret = *c;
      Caret.DesiredColumn = desired;
      Caret.DesiredX = desiredX;
    }
  });
}

void TVQEditorText::MoveCaretToLine(TTextCaretPos& Caret, int Line, TAlternateView View, bool AllowVirtual) {
  if (!HasWindow() || !DisplayLines[View] || LineCounts[View] < 2) return;
  CaretMoveUndo(Caret, View, [&] {
    BeginNoUndo();
    Caret.Line = std::clamp(Line, 0, LineCounts[View] - 2);
    if (FixedPitch)
      MoveCaretToColumn(Caret, Caret.DesiredColumn, false, false, View, true, false, AllowVirtual);
    else
      MoveCaretToX(Caret, std::abs(Caret.DesiredX), View, AllowVirtual);
    EndNoUndo();
  });
}

void TVQEditorText::DropVirtualSpace(TTextCaretPos& Caret, TAlternateView View) {
  if (Caret.VirtualSpace < 1) return;
  CaretMoveUndo(Caret, View, [&] {
    Caret.Column -= Caret.VirtualSpace;
    Caret.VirtualSpace = 0;
  });
  UpdateCaretPos(View);
}

void TVQEditorText::CaretToLineStart() {
  TTextCaretPos& c = *Carets[ActiveView];
  if (!DisplayLines[ActiveView] || LineCounts[ActiveView] < 2) return;
  const int hint = LineHint;
  LineHint = c.Line;
  c.AtLineEnd = !CaretBiDi;
  MoveCaretToOffset(c, ActiveView, false, false, LineEntry(ActiveView, c.Line).Start);
  LineHint = hint;
}

bool TVQEditorText::CaretAtX(std::unique_ptr<TTextCaretPos>& Caret, TAlternateView View, bool AllowBeyondEnd,
                             bool Exact, int Line, int X) {
  // ---- layout58: shaped lines ----
  if (bool found = false; ShapedCaretAtX(Caret, View, AllowBeyondEnd, Exact, Line, X, found)) return found;
  // ---- end layout58 ----
  const bool created = !Caret;
  if (created) Caret = std::make_unique<TTextCaretPos>();
  TTextCaretPos& c = *Caret;
  const bool bar = IsBarCaret();
  const int sw = std::max<int>(1, CurSpaceWidth);
  std::vector<TBoundary> b;
  LineBoundaries(View, Line, INT64_MAX, b);
  const TBoundary& first = b.front();
  const int indent = first.Column;
  c.Line = std::clamp(Line, 0, std::max(0, LineCounts[View] - 2));
  c.Stale = false;
  c.VirtualSpace = 0;
  c.AtLineEnd = false;
  if (X < first.X) {
    if (Exact) return false;
    c.Offset = first.Offset;
    c.Column = indent;
    c.AtLineEnd = bar;
    if (created) c.DesiredColumn = static_cast<int>(std::lround(static_cast<double>(X) / sw));
    return true;
  }
  const TBoundary& last = b.back();
  if (b.size() == 1) {
    // A display line without text.
    if (Exact) return false;
    const int cols = std::max(0, (X - first.X + (bar ? sw / 2 : 0)) / sw);
    c.Offset = first.Offset;
    c.VirtualSpace = AllowBeyondEnd ? cols : 0;
    c.Column = indent + c.VirtualSpace;
    if (created) c.DesiredColumn = indent + cols;
    return true;
  }
  for (size_t k = 0; k + 1 < b.size(); ++k) {
    if (X >= b[k + 1].X) continue;
    // A bar caret goes to the nearer boundary; a block caret to the start of the character under X.
    const bool after = bar && X >= b[k].X + (b[k + 1].X - b[k].X + 1) / 2;
    const TBoundary& at = after ? b[k + 1] : b[k];
    c.Offset = at.Offset;
    c.Column = at.Column;
    if (created) c.DesiredColumn = c.Column;
    return true;
  }
  // Past the last character.
  const int beyond = X - last.X;
  if (Exact && !AllowBeyondEnd && beyond >= CharWidth) return false;
  const int virt = bar ? static_cast<int>(std::lround(static_cast<double>(beyond) / sw)) : beyond / sw;
  c.Offset = last.Offset;
  c.Column = last.Column;
  if (AllowBeyondEnd && !Exact) {
    c.VirtualSpace = virt;
    c.Column += virt;
  }
  if (created) c.DesiredColumn = last.Column + virt;
  return true;
}

// ---- Points and rectangles ----

TCaretPosPtr TVQEditorText::PosFromPoint(int X, int Y, bool Free, bool Exact, TAlternateView View) {
  LineHint = -1;
  if (DataSize() == 0 || !DisplayLines[View] || LineCounts[View] < 2) {
    if (Exact) return nullptr;
    auto c = std::make_unique<TTextCaretPos>();
    if (DisplayLines[View] && LineCounts[View] >= 2) c->Stale = false;
    return c;
  }
  const QRect tr = Views[View] ? Views[View]->TextRect : QRect();
  const int top = tr.top() + TopMargin;
  if (Y < top) {
    if (Exact) return nullptr;
    Y = top;
  }
  int line = TopLines[View];
  if (LineHeight > 0) {
    const int rows = (Y - top) / (LineHeight + ExtraLineSpacing);
    if (static_cast<int64_t>(TopLines[View]) + rows > LineCounts[View] - 2) {
      if (Exact) return nullptr;
      line = LineCounts[View] - 2;
    } else {
      line = LineAtY(Y, View);
    }
  }
  LineHint = line;
  const int x =
      TextLayout == 3 ? tr.right() + 1 + ScrollX[View] - RightMargin - X : X + ScrollX[View] - tr.left() - LeftMargin;
  std::unique_ptr<TTextCaretPos> c;
  const bool found = CaretAtX(c, View, Free, Exact, line, x);
  LineHint = -1;
  if (!found) return nullptr;
  return c;
}

void TVQEditorText::PointFromPos(TTextCaretPos& Pos, TAlternateView View, QRect& Rect, bool& RightToLeft) {
  // ---- layout58: shaped lines ----
  if (ShapedPointFromPos(Pos, View, Rect, RightToLeft)) return;
  // ---- end layout58 ----
  RightToLeft = TextLayout == 3;
  const QRect tr = Views[View] ? Views[View]->TextRect : QRect();
  const int left0 = tr.left() + LeftMargin;
  const int top0 = tr.top() + TopMargin;
  if (DataSize() == 0 || !DisplayLines[View] || LineCounts[View] < 2) {
    Rect = QRect(left0, top0, std::max<int>(1, CharWidth), LineHeight);
    return;
  }
  const int line = !Pos.Stale ? Pos.Line : LineHint >= 0 ? LineHint : LineOfOffset(View, Pos.Offset);
  const int top = top0 + LineDistance(TopLines[View], line, View) * (LineHeight + ExtraLineSpacing);
  std::vector<TBoundary> b;
  LineBoundaries(View, line, INT64_MAX, b);
  // The boundary at or before the offset, and the width of the character that follows it.
  size_t k = 0;
  while (k + 1 < b.size() && b[k + 1].Offset <= Pos.Offset) ++k;
  const int x = b[k].X;
  int width = k + 1 < b.size() ? b[k + 1].X - b[k].X : CharWidth;
  int lineX = x;
  if (Pos.VirtualSpace > 0) {
    lineX += Pos.VirtualSpace * CurSpaceWidth;
    width = SpaceWidth;
  }
  if (Pos.DesiredX < 0) Pos.DesiredX = lineX;
  int left;
  if (RightToLeft)
    left = tr.right() + 1 - RightMargin + ScrollX[View] - lineX - width;
  else
    left = left0 - ScrollX[View] + lineX;
  Rect = QRect(left, top, std::max(1, width), LineHeight);
}

void TVQEditorText::PointFromPos(const TCaretPos& Pos, TAlternateView View, QPoint& Point) {
  TTextCaretPos c;
  if (const auto* t = dynamic_cast<const TTextCaretPos*>(&Pos))
    c = *t;
  else {
    BeginNoUndo();
    MoveCaretToOffset(c, View, false, false, OffsetOf(Pos));
    EndNoUndo();
  }
  QRect r;
  bool rtl;
  PointFromPos(c, View, r, rtl);
  Point = r.topLeft();
}

bool TVQEditorText::GetSelectionRect(TAlternateView View, QRect& Rect) {
  if (!Selections[View]) return false;
  TTextSelectionRange s = *Selections[View];
  TTextCaretPos& lo = s.Start.Offset <= s.End.Offset ? s.Start : s.End;
  TTextCaretPos& hi = &lo == &s.Start ? s.End : s.Start;
  const int hint = LineHint;
  QRect a, b;
  bool rtl;
  LineHint = lo.Line;
  PointFromPos(lo, View, a, rtl);
  LineHint = hi.Line;
  PointFromPos(hi, View, b, rtl);
  LineHint = hint;
  Rect = QRect(a.topLeft(), b.bottomRight());
  if (!s.Rectangular && lo.Line != hi.Line && Views[View]) {
    Rect.setLeft(Views[View]->TextRect.left());
    Rect.setRight(Views[View]->TextRect.right());
  }
  return !s.IsEmpty();
}

void TVQEditorText::CaretToPoint(int X, int Y) {
  TCaretPosPtr p = PosFromPoint(X, Y, Options.Contains(editBeyondEOL), false, ActiveView);
  if (p) SetCaret(*p);
}

bool TVQEditorText::CaretInView(TAlternateView View) {
  if (DataSize() == 0 || !Carets[View] || !Views[View]) return false;
  TTextCaretPos& c = *Carets[View];
  if (c.Line < TopLines[View] || c.Line > StepLines(TopLines[View], VisibleLines[View] - 1, -1, View)) return false;
  QRect r;
  bool rtl;
  PointFromPos(c, View, r, rtl);
  const QRect& tr = Views[View]->TextRect;
  return r.left() >= tr.left() + LeftMargin && r.right() <= tr.right() - RightMargin;
}

void TVQEditorText::CaretIntoView() {
  const TAlternateView v = ActiveView;
  TTextCaretPos& c = *Carets[v];
  if (!Views[v] || LineCounts[v] < 2) return;
  const int last = StepLines(TopLines[v], VisibleLines[v] - 1, -1, v);
  const bool beyond = Options.Contains(editBeyondEOL);
  if (c.Line < TopLines[v])
    MoveCaretToLine(c, TopLines[v], v, beyond);
  else if (c.Line > last)
    MoveCaretToLine(c, last, v, beyond);
  UpdateCaretPos(v);
  QRect r;
  bool rtl;
  PointFromPos(c, v, r, rtl);
  const QRect& tr = Views[v]->TextRect;
  const int y = r.top() + r.height() / 2;
  if (r.left() < tr.left() + LeftMargin)
    CaretToPoint(tr.left() + LeftMargin + CharWidth, y);
  else if (r.right() > tr.right() - RightMargin)
    CaretToPoint(tr.right() - RightMargin - CharWidth, y);
}

void TVQEditorText::UpdateCaretPos(TAlternateView View) {
  if (!Carets[View] || !ViewShown(View) || LineHeight == 0) return;
  // Under the update lock the end of the update places the carets; before the font is measured or the main view
  // has a width there is nothing to place them by.
  if (UpdateLock() > 0 || CharWidth == 0 || TextWidth[avMain] <= 0) return;
  TTextCaretPos& c = *Carets[View];
  if (c.Stale) {
    BeginNoUndo();
    MoveCaretToOffset(c, View, true, true, c.Offset);
    EndNoUndo();
  }
  QRect r;
  bool rtl;
  PointFromPos(c, View, r, rtl);
  CaretRects[View] = r;
  // The widest extent covers the caret plus 8 character widths, so that typing at a line's end can scroll on.
  const QRect& tr = Views[View]->TextRect;
  const int reach = rtl ? tr.left() + tr.width() - RightMargin + ScrollX[View] + 8 * CharWidth - r.left()
                        : r.left() + r.width() + ScrollX[View] + 8 * CharWidth - (tr.left() + LeftMargin);
  MaxLineWidth[View] = std::max(MaxLineWidth[View], reach);
  if (TVQEditorView* w = ViewWindow(View)) w->SetCaretRect(r, CaretAtRightEdge[View]);
}

void TVQEditorText::GetViewSelectedText(TAlternateView View, std::u16string& Text) {
  Text.clear();
  if (!Selections[View] || !Data) return;
  const TTextSelectionRange& s = *Selections[View];
  if (s.IsEmpty()) return;
  std::vector<int64_t> ends;
  if (!s.Rectangular || s.Start.Line == s.End.Line) {
    ReadRange(s.LowOffset(), s.HighOffset(), Text, ends);
    return;
  }
  int lc, hc, ll, hl;
  s.GetBlockBounds(lc, hc, ll, hl);
  const std::u16string_view brk = LineBreakTexts[std::clamp<int>(LineBreakStyle, 1, 3)];
  std::u16string part;
  for (int line = ll; line <= hl; ++line) {
    int vb, vc;
    int64_t eo, so;
    ColumnRangeToOffsets(line, lc, hc, vb, vc, eo, so, View);
    ReadRange(so, eo, part, ends);
    Text += part;
    Text.append(static_cast<size_t>(std::max(0, vc)), u' ');
    Text += brk;
  }
}
