// Scrolling of the text editor's views: by units, pages and to the ends, keeping the caret visible or centred, the
// alternate view following the main one when the views are coupled, and the values reported to the scroll bars.
// Resizing and the display settings are in VQEditorTextDisplay.cpp.
#include <algorithm>
#include <climits>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"

namespace {
// Scroll-bar values stay within 15 bits; larger ranges are divided by a scale.
constexpr int kScrollRange = 32768;
// A caret leaving the text area ends up this many character widths inside it.
constexpr int kCaretMarginChars = 8;
}  // namespace

int TVQEditorText::PageWidth(TAlternateView View) const {
  if (!Views[View]) return 0;
  return std::max(0, Views[View]->TextRect.width() - LeftMargin - RightMargin);
}

void TVQEditorText::ViewMoved(TAlternateView View) {
  if (Views[View] && Views[View]->HandleAllocated()) InvalidateView(View);
  UpdateCaretPos(View);
  UpdateScrollBars(View);
  ViewScrolled(View);
}

void TVQEditorText::SetScrollX(TAlternateView View, int X) {
  int most = MaxLineWidth[View] - PageWidth(View);
  if (WordWrap == 0) most += kCaretMarginChars * CharWidth;
  X = std::clamp(X, 0, std::max(0, most));
  if (X == ScrollX[View]) return;
  ScrollX[View] = X;
  ViewMoved(View);
}

void TVQEditorText::ScrollToX(int X, TAlternateView View) {
  if (IsRightToLeft()) X = HorzScrollMax[View] - X;
  SetScrollX(View, X);
}

void TVQEditorText::SetTopLine(TAlternateView View, int Line) {
  Line = TopLineOutOfHole(View, std::clamp(Line, 0, std::max(0, LineCounts[View] - 2)));
  if (Line == TopLines[View]) return;
  Line = std::min(StepLines(Line, 0, -1, View), LastFullPageTop(View));
  if (Line == TopLines[View]) return;
  TopLines[View] = Line;
  ViewMoved(View);
}

void TVQEditorText::ScrollToLineIndex(int64_t Line, TAlternateView View) {
  // A drag to the bar's last pages, far past the lines laid out, lays out the end and keeps the distance to it.
  if (const int64_t total = LineEstimate(View).Total();
      View == avMain && Line > LineCounts[View] - 2 &&
      Line >= total - 2 * static_cast<int64_t>(VisibleLines[View]) - 1 && WantsTail(DataSize()) &&
      PlaceTail(DataSize()))
    Line = LineCounts[View] - 1 - std::max<int64_t>(0, total - Line);
  if (LayoutThread) Line = std::min<int64_t>(Line, std::max(0, LineCounts[View] - 2));
  ScrollToLine(View, StepLines(0, static_cast<int>(std::clamp<int64_t>(Line, 0, INT_MAX)), -1, View));
}

TLineEstimate TVQEditorText::LineEstimate(TAlternateView View) const {
  TLineEstimate r;
  r.Size = DataSize();
  r.Lines = std::max(0, LineCounts[View] - 1);
  if (LineCounts[View] > 0 && DisplayLines[View]) r.Covered = LineEntry(View, LineCounts[View] - 1).Start;
  // The view's own table, the main view's when it shares it, or the paragraph table.
  if (ViewNeedsLayout(View))
    r.Complete = LinesComplete[View];
  else if (View == avAlternate && DisplayLines[avAlternate] == DisplayLines[avMain] && ViewNeedsLayout(avMain))
    r.Complete = LinesComplete[avMain];
  else
    r.Complete = ParaScanComplete;
  return r;
}

TLineEstimate TVQEditorText::ParaEstimate() const {
  TLineEstimate r;
  r.Size = DataSize();
  r.Lines = std::max(0, ParaTableCount - 1);
  if (ParaTableCount > 0 && ParaTable) r.Covered = ParaEntry(ParaTableCount - 1).Start;
  r.Complete = ParaScanComplete;
  return r;
}

bool TVQEditorText::CoupledLinesComparable() const {
  return WordWrap != -1 || SharedWrapLayout || DisplayLines[avMain] == DisplayLines[avAlternate];
}

int TVQEditorText::TranslateLine(TAlternateView From, int Line, TAlternateView To) {
  LockLinesTo(Line, From);
  const int64_t start = LineEntry(From, Line).Start;
  Unlock();
  return LineOfOffset(To, start);
}

void TVQEditorText::CoupleMainView() {
  int top =
      CoupledLinesComparable() ? TopLines[avAlternate] : TranslateLine(avAlternate, TopLines[avAlternate], avMain);
  top = ViewCoupling == 1 ? StepLines(top, -VisibleLines[avMain], -1, avMain) : top - CouplingOffset;
  SetTopLine(avMain, top);
}

void TVQEditorText::CoupleAlternateView() {
  if (ViewCoupling == 1)
    CouplingOffset = StepLines(TopLines[avMain], VisibleLines[avMain], -1, avMain) - TopLines[avMain];
  int top = TopLines[avMain] + CouplingOffset;
  if (!CoupledLinesComparable())
    top = top > LineCounts[avMain] - 2 ? LineCounts[avAlternate] - 2 : TranslateLine(avMain, top, avAlternate);
  SetTopLine(avAlternate, top);
}

void TVQEditorText::ScrollToLine(TAlternateView View, int Line) {
  SetTopLine(View, Line);
  if (ViewCoupling == 0 || !ViewShown(avAlternate) || !Carets[avAlternate]) return;
  View == avAlternate ? CoupleMainView() : CoupleAlternateView();
}

void TVQEditorText::SetViewCoupling(uint8_t Mode) {
  if (Mode == ViewCoupling) return;
  ViewCoupling = Mode;
  if (Mode == 0 || !ViewShown(avAlternate) || !Carets[avAlternate]) return;
  if (Mode == 2) {
    const int altTop =
        CoupledLinesComparable() ? TopLines[avAlternate] : TranslateLine(avAlternate, TopLines[avAlternate], avMain);
    CouplingOffset = altTop - TopLines[avMain];
  } else {
    ActiveView == avAlternate ? CoupleMainView() : CoupleAlternateView();
  }
}

bool TVQEditorText::ScrollBy(uint8_t Directions, TAlternateView View, int Count, bool ToEnd, bool ByPage) {
  const int page = PageWidth(View);
  const int step = ByPage ? page : std::min(Count * static_cast<int>(CharWidth), page);
  const int most = MaxLineWidth[View] - page;
  const bool rtl = IsRightToLeft();
  bool horizontal = false;
  // Left in a left-to-right layout and right in a right-to-left one go towards position 0.
  const bool left = (Directions & sdLeft) != 0, right = !left && (Directions & sdRight) != 0;
  if (left || right) {
    if (left != rtl) {
      SetScrollX(View, ToEnd ? 0 : ScrollX[View] - step);
      horizontal = ScrollX[View] > 0;
    } else {
      SetScrollX(View, ToEnd ? most : ScrollX[View] + step);
      horizontal = ScrollX[View] < most;
    }
  }
  const int rows = ByPage ? VisibleLines[View] : std::min(Count, VisibleLines[View]);
  if (Directions & sdUp) {
    ScrollToLine(View, ToEnd ? 0 : StepLines(TopLines[View], -rows, -1, View));
    return horizontal || TopLines[View] > 0;
  }
  if (Directions & sdDown) {
    ScrollToLine(View, ToEnd ? LastFullPageTop(View) : StepLines(TopLines[View], rows, -1, View));
    return horizontal || TopLines[View] < LastFullPageTop(View);
  }
  return horizontal;
}

// Scrolls horizontally so that a caret outside the text area ends up 8 character widths inside it. RightByLeft:
// in a right-to-left layout the right-hand test uses the caret's left edge.
static void CaretIntoWidth(TVQEditorText& E, TAlternateView View, bool RightByLeft) {
  if (E.WordWrap == -1) return E.SetScrollX(View, 0);
  if (!E.Views[View]) return;
  const QRect& tr = E.Views[View]->TextRect;
  const int l = tr.left() + E.LeftMargin, r = tr.left() + tr.width() - E.RightMargin;
  const QRect& c = E.CaretRects[View];
  const int margin = kCaretMarginChars * E.CharWidth, x = E.ScrollX[View];
  const int caretRight = c.left() + c.width();
  if (!E.IsRightToLeft()) {
    if (c.left() <= l)
      E.SetScrollX(View, x + c.left() - l - margin);
    else if (r < caretRight)
      E.SetScrollX(View, x + c.left() + margin - r);
  } else {
    if (c.left() <= l)
      E.SetScrollX(View, l + x + margin - c.left());
    else if (RightByLeft ? c.left() >= r : r < caretRight)
      E.SetScrollX(View, r + x - c.left() - margin);
  }
}

bool TVQEditorText::EnsureCaretVisible(TAlternateView View) {
  if (!Carets[View] || !ViewShown(View) || LineHeight == 0) return false;
  if (Carets[View]->Stale) UpdateCaretPos(View);
  const int oldTop = TopLines[View], oldX = ScrollX[View];
  const int line = Carets[View]->Line;
  if (line < TopLines[View])
    ScrollToLine(View, line);
  else if (TopLines[View] < StepLines(line, 1 - VisibleLines[View], -1, View))
    ScrollToLine(View, StepLines(line, 1 - VisibleLines[View], -1, View));
  CaretIntoWidth(*this, View, false);
  return TopLines[View] != oldTop || ScrollX[View] != oldX;
}

void TVQEditorText::CenterCaret(bool OnlyWhenHidden) {
  const TAlternateView v = ActiveView;
  if (!Carets[v] || !ViewShown(v) || LineHeight == 0) return;
  const int line = Carets[v]->Line;
  const bool inside = line >= TopLines[v] && line <= TopLines[v] + VisibleLines[v] - 1;
  if (!OnlyWhenHidden || !inside) {
    const int rows = TextHeight[v] / (LineHeight + ExtraLineSpacing);
    ScrollToLine(v, StepLines(line, -(rows / 2), -1, v));
  }
  CaretIntoWidth(*this, v, true);
}

void TVQEditorText::GetScrollInfo(Qt::Orientation Bar, TVQScrollInfo& Info, TAlternateView View, int& Scale) {
  Info = TVQScrollInfo();
  if (Bar == Qt::Vertical) {
    const int last = std::max(0, LineCounts[View] - 2);
    // Without a layout thread the bar counts visible lines; with one, raw line indexes, up to an estimate of the
    // lines of the part not laid out yet.
    const bool raw = LayoutThread != nullptr;
    const int n =
        raw ? static_cast<int>(std::max<int64_t>(0, LineEstimate(View).Total() - 1)) : LineDistance(0, last, View);
    const int pos = raw ? TopLines[View] : LineDistance(0, TopLines[View], View);
    Scale = n / kScrollRange + 1;
    Info.Max = n / Scale;
    Info.Page = VisibleLines[View] / Scale;
    Info.Pos = Info.TrackPos = pos / Scale;
    return;
  }
  const int w = PageWidth(View);
  if (WordWrap == -1) {
    Scale = 1;
    Info.Page = w;
    return;
  }
  const int m = std::max(MaxLineWidth[View] - 1, ScrollX[View] + w - 1);
  Scale = m / kScrollRange + 1;
  Info.Max = m / Scale;
  Info.Page = w / Scale;
  HorzScrollMax[View] = m - w;
  Info.Pos = Info.TrackPos = (IsRightToLeft() ? HorzScrollMax[View] - ScrollX[View] : ScrollX[View]) / Scale;
}
