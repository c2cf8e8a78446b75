// Painting of the text editor's lines: every paint of a view's text area ends in PaintLines, which paints a range
// of display lines top to bottom through the view's primitives (fills and text pieces), asking the paint hooks for
// colours so that derived editors can recolour without painting themselves. This first painter covers the plain
// layouts (0 and 1): line backgrounds, wrap indents, text pieces in colour runs cut at the selection and the search
// range, tabs and runs of spaces, the row-end fill and the area below the last line, and it keeps the widest extent
// that sets the horizontal scroll range. The display lines are read under the layout lock calls.
#include <algorithm>
#include <climits>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "text/VQUnicode.h"

namespace {
// A painted line's extent counts this many character widths more, so that the view can scroll past its end.
constexpr int kExtentSpareChars = 8;

bool IsMark(char16_t C) {
  const TUnicodeCategory c = UnicodeCategories[C];
  return c == ucMn || c == ucMc || c == ucMe;
}
}  // namespace

void TVQEditorText::PaintLineBackground(int Line, bool AtEnd) {
  if (AtEnd) return;
  TVQEditorView* w = ViewWindow(PaintView);
  if (!w) return;
  const bool caretLine = Carets[PaintView] && Carets[PaintView]->Line == Line;
  if (caretLine && w->ActiveLineVisible() && w->ActiveLineColor.isValid())
    LineBackground = w->ActiveLineColor;
  else
    LineBackground = w->palette().color(QPalette::Base);
}

void TVQEditorText::PaintTextColors(int Line, int64_t& RunEnd, bool InSearch, bool InSelection, int64_t RunStart) {
  TVQEditorView* w = ViewWindow(PaintView);
  if (!w) return;
  const bool caretLine = Carets[PaintView] && Carets[PaintView]->Line == Line;
  w->GetHighlightColors(InSelection, InSearch, TextBackground, TextColor, caretLine);
  GlyphColor = TextColor;
  GlyphBackground = TextBackground;
}

void TVQEditorText::PaintRect(const QRect& Rect, TAlternateView View) {
  TVQEditorView* w = ViewWindow(View);
  if (!w) return;
  const int step = LineHeight + ExtraLineSpacing;
  const int textTop = w->TextRect.top();
  const int top = TopLines[View];
  const int lastVisible = StepLines(top, VisibleLines[View], -1, View);
  int first = -1;
  if (DataSize() > 0 && LineHeight != 0)
    first = StepLines(top, std::max(0, (Rect.top() - textTop - TopMargin) / step), -1, View);
  if (first < 0 || first > LineCounts[View] - 2 || first > lastVisible) {
    w->BeginPaintRect(Rect);
    w->FillRect(Rect, w->palette().color(QPalette::Base));
    w->EndPaintRect();
    return;
  }
  const int last = std::min(StepLines(top, std::max(0, (Rect.bottom() - textTop) / step), -1, View), lastVisible);
  PaintLines(first, last, View);
}

void TVQEditorText::PaintLines(int First, int Last, TAlternateView View) {
  TVQEditorView* w = ViewWindow(View);
  if (!w || LineHeight == 0) return;
  if (!CanPaint()) {
    // Painted once the update lock ends, over the union of what was asked for.
    PendingFirst[View] = std::min(PendingFirst[View], First);
    PendingLast[View] = std::max(PendingLast[View], Last);
    return;
  }
  PaintView = View;
  PaintBegin();
  const int top = TopLines[View];
  const int lastLine = std::max(0, LineCounts[View] - 2);
  if (PendingFirst[View] < First) First = std::max(top, PendingFirst[View]);
  if (PendingLast[View] > Last && PendingLast[View] >= 0)
    Last = std::min({PendingLast[View], lastLine, StepLines(top, VisibleLines[View], -1, View)});
  PendingFirst[View] = INT_MAX;
  PendingLast[View] = -1;
  if (First < top) First = StepLines(First, 0, -1, View);
  if (Last < First) return PaintEnd();

  const int step = LineHeight + ExtraLineSpacing;
  const QRect& tr = w->TextRect;
  const int left = tr.left() + LeftMargin, right = tr.left() + tr.width() - RightMargin;
  const int rectTop = tr.top() + TopMargin + LineDistance(top, First, View) * step;
  int rectBottom = tr.top() + tr.height();
  if (Last < lastLine && StepLines(Last, 1, -1, View) != Last)
    rectBottom = std::min(rectBottom, rectTop + (LineDistance(First, Last, View) + 1) * step);
  const QRect rect(QPoint(left, rectTop), QPoint(right - 1, rectBottom - 1));
  const int oldWidest = MaxLineWidth[View];

  PaintLineBegin(Last);
  LockLinesTo(Last + 1, View);
  w->BeginPaintRect(rect);
  PaintResetStyle(First);

  // Stream selection and search range as offset ranges; the search range only in the active view and when it is
  // not the selection itself.
  const TTextSelectionRange& sel = *Selections[View];
  const bool hasSel = !sel.IsEmpty() && !sel.Rectangular;
  const bool hasSearch =
      View == ActiveView && HasSearchRange() && !SearchRange->Rectangular &&
      !(SearchRange->StartOffset() == sel.StartOffset() && SearchRange->EndOffset() == sel.EndOffset());
  const int64_t selLow = hasSel ? sel.LowOffset() : -1, selHigh = hasSel ? sel.HighOffset() : -1;
  const int64_t srLow = hasSearch ? SearchRange->LowOffset() : -1, srHigh = hasSearch ? SearchRange->HighOffset() : -1;

  const QColor base = w->palette().color(QPalette::Base);
  const TFontStyleIndex style = CurrentStyle;
  int y = rectTop, widestX = 0;
  std::u16string text;
  std::vector<int64_t> ends;
  for (int line = First; line <= Last && line <= lastLine; ++line) {
    if (PaintLineOverride(line)) continue;
    int x = left - ScrollX[View];
    const int rowHeight = std::min<int>(LineHeight, rectBottom - y);
    if (rowHeight <= 0) break;
    if (ExtraLineSpacing > 0 && y + LineHeight < rectBottom)
      w->FillRect(QRect(left, y + LineHeight, right - left, std::min(ExtraLineSpacing, rectBottom - y - LineHeight)),
                  base);
    const int64_t lineStart = LineEntry(View, line).Start;
    const int64_t lineEnd = LineTextEnd(View, line);
    int indentPx = 0;
    int column = LineWrapIndentEx(line, View, indentPx);
    PaintLineBackground(line, false);
    if (indentPx > 0) {
      w->FillRect(QRect(x, y, indentPx, rowHeight), LineBackground);
      x += indentPx;
    }
    ReadRange(lineStart, lineEnd, text, ends);
    size_t i = 0;
    size_t tabCursor = 0;
    const int indentColumns = column;
    const int lineOrigin = left - ScrollX[View];
    while (i < text.size() && x <= rect.right()) {
      // The colour run from here: cut at the selection's and the search range's ends.
      const int64_t runStart = i == 0 ? lineStart : ends[i - 1];
      const bool inSel = hasSel && runStart >= selLow && runStart < selHigh;
      const bool inSearch = hasSearch && runStart >= srLow && runStart < srHigh;
      int64_t runEnd = lineEnd;
      for (int64_t cut : {selLow, selHigh, srLow, srHigh})
        if (cut > runStart && cut < runEnd) runEnd = cut;
      PaintTextColors(line, runEnd, inSearch, inSel, runStart);
      while (i < text.size() && (i == 0 ? lineStart : ends[i - 1]) < runEnd && x <= rect.right()) {
        const char16_t c = text[i];
        if (c == u'\t') {
          int cols = 0, px = 0;
          TabWidth(column, tabCursor, indentColumns, x - lineOrigin, cols, px);
          w->FillRect(QRect(x, y, px, rowHeight), GlyphBackground);
          column += cols;
          x += px;
          ++i;
          continue;
        }
        if (c == u' ') {
          size_t n = 0;
          while (i + n < text.size() && text[i + n] == u' ' && (i + n == 0 ? lineStart : ends[i + n - 1]) < runEnd) ++n;
          const int width = static_cast<int>(n) * CurSpaceWidth;
          const std::u16string spaces(
              n, ShowSpaces ? (FullWidth ? u'\u30FB' : u'\u00B7') : (FullWidth ? u'\u3000' : u' '));
          w->PaintText(QPoint(x, y), QSize(width, rowHeight), style, GlyphBackground, GlyphColor, spaces);
          column += static_cast<int>(n);
          x += width;
          i += n;
          continue;
        }
        // A piece of other characters: at most kPieceChars that take a column, combining marks joining them.
        size_t n = 0;
        int counted = 0;
        while (i + n < text.size()) {
          const char16_t d = text[i + n];
          if (d == u'\t' || d == u' ' || (i + n == 0 ? lineStart : ends[i + n - 1]) >= runEnd) break;
          if (!IsMark(d)) {
            if (counted == kPieceChars) break;
            ++counted;
          }
          ++n;
        }
        const std::u16string_view piece(text.data() + i, n);
        int width;
        if (TextLayout == 1) {
          width = counted * CharWidth;
          w->PaintTextDx(QPoint(x, y), QSize(width, rowHeight), CharWidth, style, TextBackground, TextColor, piece);
        } else {
          int overhang = 0;
          width = w->TextWidthOverhang(piece, style, overhang);
          w->PaintText(QPoint(x, y), QSize(width, rowHeight), style, TextBackground, TextColor, piece);
        }
        column += counted;
        x += width;
        i += n;
      }
    }
    if (i < text.size()) {
      // Past the right edge: the rest still counts for the widest extent (estimated beyond 1024 bytes).
      const int64_t restFrom = i == 0 ? lineStart : ends[i - 1];
      if (lineEnd - restFrom < 1024)
        x += w->TextWidth(std::u16string_view(text).substr(i), style);
      else
        x += static_cast<int>(std::min<int64_t>(INT_MAX / 2, (lineEnd - restFrom) * CharWidth));
    } else {
      PaintLineBackground(line, true);
      QPoint pen(x, y);
      RowEndFill(pen, QRect(rect.left(), y, rect.width(), rowHeight), View, LineBackground, -1, -1, -1, -1);
    }
    widestX = std::max(widestX, x);
    y += step;
  }
  if (y < rectBottom) w->FillRect(QRect(left, y, right - left, rectBottom - y), base);
  PaintLineEnd(rect);
  w->EndPaintRect();
  Unlock();
  MaxLineWidth[View] = std::max(MaxLineWidth[View], ScrollX[View] + (widestX - left) + kExtentSpareChars * CharWidth);
  if (PaintMarginBegin(First)) {
    // The line-number margin is not painted yet.
  }
  PaintEnd();
  if (MaxLineWidth[View] > oldWidest) UpdateScrollBars(View);
}
