// The complex-script layouts (2 left to right, 3 right to left): display lines are shaped into runs (VQUniscribe.h)
// and the position arithmetic, caret moves and painting follow the shaped runs instead of the plain walk.
//
// Columns count in logical order (text and space runs their characters, a tab the columns of the tab rule), so that
// the column arithmetic of selections and vertical moves stays the one of the other layouts. Pixels follow the
// screen: the runs stand in visual order, and right to left the line is aligned to the right edge and line-relative x
// counts from there. A caret at a direction change can stand on either side of it; its AtLineEnd flag says which
// (set: the trailing side, the end of the run before).
#include <QApplication>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/VQCaret.h"
#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"

namespace {

// The fallback list of a view: its own font first, then the configured fonts without repeats.
QStringList FontsForView(const QFont& ViewFont, const QStringList* Fallback) {
  QStringList fonts{ViewFont.family()};
  if (Fallback)
    for (const QString& f : *Fallback)
      if (!f.isEmpty() && !fonts.contains(f, Qt::CaseInsensitive)) fonts.push_back(f);
  return fonts;
}

TUniscribeFontStyle StyleOf(const QFont& F) {
  return static_cast<TUniscribeFontStyle>((F.bold() ? usfBold : 0) | (F.italic() ? usfItalic : 0) |
                                          (F.underline() ? usfUnderline : 0) | (F.strikeOut() ? usfStrikeOut : 0));
}

}  // namespace

TUniscribeLineCache* TVQEditorText::ShapedCache(TAlternateView View) {
  if (TextLayout < kLayoutComplexLTR) return nullptr;
  auto& cache = LineCaches[View];
  // The layout worker uses the cache as it stands; the window thread makes it and keeps it in step.
  if (QThread::currentThread() != qApp->thread()) return cache.get();
  TVQEditorView* w = ViewWindow(View);
  if (!w) w = ViewWindow(avMain);
  const QFont font = w ? w->font() : QFont();
  const QStringList fonts = FontsForView(font, FallbackFonts.get());
  const bool rtl = TextLayout == kLayoutComplexRTL;
  if (!cache)
    cache = std::make_unique<TUniscribeLineCache>(fonts, font, StyleOf(font), rtl);
  else if (cache->RightToLeft() != rtl || cache->Fonts() != fonts || cache->BaseFont() != font)
    cache->Reset(fonts, font, rtl, StyleOf(font));
  return cache.get();
}

TUniscribeLine* TVQEditorText::GetShapedLine(TAlternateView View, int Line) {
  if (TextLayout < kLayoutComplexLTR || !Data || !DisplayLines[View] || LineCounts[View] < 2) return nullptr;
  TUniscribeLineCache* cache = ShapedCache(View);
  if (!cache) return nullptr;

  Line = std::clamp(Line, 0, LineCounts[View] - 2);
  LockLinesTo(Line + 1, View);
  const int64_t start = LineEntry(View, Line).Start;
  Unlock();
  const int64_t end = LineTextEnd(View, Line);
  std::u16string text;
  std::vector<int64_t> ends;
  ReadRange(start, end, text, ends);
  for (int64_t& e : ends) e -= start;
  // The line's font styles come from the colouring (the window thread only: the layout worker takes a cached line
  // as it stands).
  const bool windowThread = QThread::currentThread() == qApp->thread();
  TUniscribeLineStyles styles;
  const bool styled = windowThread && ShapedLineStyles(View, start, ends, styles);
  TUniscribeLine* l = cache->GetLine(Line);
  // The cache is keyed by display line: a line whose text moved or changed since is built again in its place, and
  // so is one whose runs the styles would cut (restyling in place changes only whole runs).
  if (l && (l->LineStart != start || l->ByteLength() != end - start || l->Text != text ||
            (windowThread && !(styled ? l->SetLineStyles(styles) : l->SetLineStyle(cache->DefaultStyle()))))) {
    cache->PutLine(l);
    l = nullptr;
  }
  if (!l) {
    l = cache->BuildLine(Line, std::move(text), std::move(ends), start, true, styled ? &styles : nullptr);
  } else if (l->GlyphCount == 0) {
    cache->ShapeRuns(*l);
  }
  int indentPx = 0;
  const int indent = LineWrapIndentEx(Line, View, indentPx);
  size_t cursor = 0;
  l->PlaceRuns(
      [&](int Column, int X) {
        int columns = 0, pixels = 0;
        TabWidth(indent + Column, cursor, indent, indentPx + X, columns, pixels);
        return std::pair<int, int>{columns, pixels};
      },
      CurSpaceWidth);
  return l;
}

void TVQEditorText::PutShapedLine(TAlternateView View, TUniscribeLine* L) {
  if (L && LineCaches[View]) LineCaches[View]->PutLine(L);
}

void TVQEditorText::RestyleShapedLines() {
  for (auto& cache : LineCaches)
    if (cache) cache->RestyleAll(cache->DefaultStyle());
}

// ---- Columns and offsets ----

bool TVQEditorText::ShapedColumnOfOffset(int Line, int StartColumn, TAlternateView View, int64_t LineStart,
                                         int64_t Offset, int& Column) {
  if (TextLayout < kLayoutComplexLTR) return false;
  TUniscribeLine* l = GetShapedLine(View, Line);
  if (!l) return false;
  const bool same = l->LineStart == LineStart;
  if (same) Column = StartColumn + l->ColumnOfOffset(Offset);
  PutShapedLine(View, l);
  return same;
}

bool TVQEditorText::ShapedOffsetOfColumn(int StartColumn, int Target, bool StopBeforeTab, TAlternateView View,
                                         int64_t LineStart, int& X, int& Column, int64_t& Offset) {
  if (TextLayout < kLayoutComplexLTR || !DisplayLines[View] || LineCounts[View] < 2) return false;
  const int line = LineOfOffset(View, LineStart);
  TUniscribeLine* l = GetShapedLine(View, line);
  if (!l) return false;
  const bool same = l->LineStart == LineStart;
  if (same) {
    int columns = 0;
    Offset = l->OffsetOfColumn(Target - StartColumn, StopBeforeTab, columns);
    Column = StartColumn + columns;
    const int vx = l->XOfOffset(Offset, false);
    X += TextLayout == kLayoutComplexRTL ? l->LineWidth() - vx : vx;
  }
  PutShapedLine(View, l);
  return same;
}

// ---- Carets and points ----

bool TVQEditorText::ShapedCaretAtX(std::unique_ptr<TTextCaretPos>& Caret, TAlternateView View, bool AllowBeyondEnd,
                                   bool Exact, int Line, int X, bool& Found) {
  if (TextLayout < kLayoutComplexLTR || !DisplayLines[View] || LineCounts[View] < 2) return false;
  Line = std::clamp(Line, 0, LineCounts[View] - 2);
  if (LineTextEnd(View, Line) <= LineEntry(View, Line).Start) return false;  // empty lines: the plain walk
  TUniscribeLine* l = GetShapedLine(View, Line);
  if (!l) return false;
  const bool created = !Caret;
  if (created) Caret = std::make_unique<TTextCaretPos>();
  TTextCaretPos& c = *Caret;
  const bool bar = IsBarCaret();
  const int sw = std::max<int>(1, CurSpaceWidth);
  int indentPx = 0;
  const int indent = LineWrapIndentEx(Line, View, indentPx);
  const int width = l->LineWidth();
  c.Line = Line;
  c.Stale = false;
  c.VirtualSpace = 0;
  c.AtLineEnd = false;
  Found = true;
  const int rel = X - indentPx;  // from the line's start edge (right to left: from the right)
  if (rel < 0) {
    // In the wrap indent: the line's start.
    if (Exact) {
      Found = false;
    } else {
      c.Offset = l->LineStart;
      c.Column = indent;
      c.AtLineEnd = bar;
      if (created) c.DesiredColumn = static_cast<int>(std::lround(static_cast<double>(X) / sw));
    }
  } else {
    // On the text, or beside it: the nearest caret place (beyond the text's far edge that is the place at that edge,
    // which on a mixed line need not be the logical end).
    const int vx = TextLayout == kLayoutComplexRTL ? width - rel : rel;
    bool trailing = false;
    int64_t offset;
    if (bar || rel > width) {
      offset = l->OffsetAtX(vx, trailing);
    } else {
      // Other carets: the start of the cluster under x.
      int visual = 0;
      while (visual + 1 < l->RunCount && l->VisualX[static_cast<size_t>(visual) + 1] <= vx) ++visual;
      int runLength = 0, ch = 0;
      l->XToChar(visual, vx - l->VisualX[static_cast<size_t>(visual)], runLength, ch, trailing);
      const int run = l->VisualToLogical[static_cast<size_t>(visual)];
      offset = l->LineStart + l->CharOffset[static_cast<size_t>(l->RunFirstChar(run) + ch)];
      trailing = false;
    }
    const int64_t lineEnd = l->LineStart + l->ByteLength();
    const int column = indent + l->ColumnOfOffset(offset);
    const int beyond = rel - width;
    const int virt = beyond <= 0 ? 0
                     : bar       ? static_cast<int>(std::lround(static_cast<double>(beyond) / sw))
                                 : beyond / sw;
    if (beyond > 0 && Exact && !AllowBeyondEnd && beyond >= CharWidth) {
      Found = false;
    } else {
      c.Offset = offset;
      c.AtLineEnd = trailing;
      c.Column = column;
      // Virtual columns only past the logical end.
      if (beyond > 0 && offset == lineEnd && AllowBeyondEnd && !Exact) {
        c.VirtualSpace = virt;
        c.Column += virt;
      }
      if (created) c.DesiredColumn = column + (offset == lineEnd ? virt : 0);
    }
  }
  PutShapedLine(View, l);
  return true;
}

bool TVQEditorText::ShapedPointFromPos(TTextCaretPos& Pos, TAlternateView View, QRect& Rect, bool& RightToLeft) {
  if (TextLayout < kLayoutComplexLTR || DataSize() == 0 || !DisplayLines[View] || LineCounts[View] < 2) return false;
  const int line = !Pos.Stale ? Pos.Line : LineHint >= 0 ? LineHint : LineOfOffset(View, Pos.Offset);
  TUniscribeLine* l = GetShapedLine(View, line);
  if (!l) return false;
  RightToLeft = TextLayout == kLayoutComplexRTL;
  const QRect tr = Views[View] ? Views[View]->TextRect : QRect();
  const int top = tr.top() + TopMargin + LineDistance(TopLines[View], line, View) * (LineHeight + ExtraLineSpacing);
  int indentPx = 0;
  LineWrapIndentEx(line, View, indentPx);
  const int64_t offset = std::clamp<int64_t>(Pos.Offset, l->LineStart, l->LineStart + l->ByteLength());
  const bool atEnd = offset == l->LineStart + l->ByteLength();
  const int vx = l->XOfOffset(offset, Pos.AtLineEnd || atEnd);
  // The cell: the cluster after the caret in the line's direction, or a character width at the end.
  int width = CharWidth;
  if (!atEnd && l->RunCount > 0) {
    int64_t inRun = offset - l->LineStart;
    const int run = l->RunAtOffset(inRun);
    const int ch = l->CharAtOffset(offset - l->LineStart) - l->RunFirstChar(run);
    int lo = 0, hi = 0;
    l->CharEdges(l->LogicalToVisual[static_cast<size_t>(run)], ch, lo, hi);
    if (hi > lo) width = hi - lo;
  }
  int lineX = indentPx + (RightToLeft ? l->LineWidth() - vx : vx);
  if (Pos.VirtualSpace > 0) {
    lineX += Pos.VirtualSpace * CurSpaceWidth;
    width = SpaceWidth;
  }
  if (Pos.DesiredX < 0) Pos.DesiredX = lineX;
  const int left = RightToLeft ? tr.right() + 1 - RightMargin + ScrollX[View] - lineX - width
                               : tr.left() + LeftMargin - ScrollX[View] + lineX;
  Rect = QRect(left, top, std::max(1, width), LineHeight);
  PutShapedLine(View, l);
  return true;
}

bool TVQEditorText::ShapedCaretStep(TTextCaretPos& Caret, TAlternateView View, bool Right, bool WholeUnit) {
  TUniscribeLine* l = GetShapedLine(View, Caret.Line);
  if (!l) return false;
  // The keys of a right-to-left layout arrive exchanged (Right reads on): undo that, the move is on the screen.
  if (TextLayout == kLayoutComplexRTL) Right = !Right;
  std::vector<TUniscribeCaretPlace> places;
  l->CaretPlaces(places);
  // The caret's place: its offset, on the side its AtLineEnd flag names where the offset has two.
  int at = -1;
  for (int i = 0; i < static_cast<int>(places.size()); ++i) {
    if (places[static_cast<size_t>(i)].Offset != Caret.Offset) continue;
    if (at < 0 || places[static_cast<size_t>(i)].Trailing == Caret.AtLineEnd) at = i;
    if (places[static_cast<size_t>(i)].Trailing == Caret.AtLineEnd) break;
  }
  bool moved = false;
  int64_t target = Caret.Offset;
  bool trailing = Caret.AtLineEnd;
  if (at >= 0) {
    const int x = places[static_cast<size_t>(at)].X;
    if (WholeUnit) {
      // A word in the reading direction of the run the caret moves into.
      int next = at + (Right ? 1 : -1);
      while (next >= 0 && next < static_cast<int>(places.size()) && places[static_cast<size_t>(next)].X == x)
        next += Right ? 1 : -1;
      if (next >= 0 && next < static_cast<int>(places.size())) {
        const int visual = places[static_cast<size_t>(next)].Visual;
        const bool rtlRun = IsRightToLeftKind(l->VisualRunInfo(visual).Kind);
        int64_t p = Caret.Offset;
        const bool forward = Right != rtlRun;
        moved = forward ? l->NextWordBoundary(WordChars, CaretComplex, p, SelectTillNextWord)
                        : l->PrevWordBegin(WordChars, CaretComplex, p);
        target = p;
        trailing = false;
      }
    } else {
      for (int i = at + (Right ? 1 : -1); i >= 0 && i < static_cast<int>(places.size()); i += Right ? 1 : -1) {
        const TUniscribeCaretPlace& p = places[static_cast<size_t>(i)];
        if (p.X == x) continue;  // the other side of the same spot
        target = p.Offset;
        trailing = p.Trailing;
        moved = true;
        break;
      }
    }
  }
  PutShapedLine(View, l);
  if (!moved) return false;
  Caret.AtLineEnd = trailing;
  MoveCaretToOffset(Caret, View, false, false, target);
  Caret.AtLineEnd = trailing;
  return true;
}

// ---- Painting ----

bool TVQEditorText::PaintShapedText(const TShapedPaint& P, int Line, int& X) {
  TVQEditorView* w = ViewWindow(PaintView);
  TUniscribeLine* l = GetShapedLine(PaintView, Line);
  if (!l || !w) {
    PutShapedLine(PaintView, l);
    return false;
  }
  const int width = l->LineWidth();
  int left = X;
  if (TextLayout == kLayoutComplexRTL) {
    // From the right edge: the indent lies right of the text.
    const int indentPx = X - (P.Left - ScrollX[PaintView]);
    left = P.Rect.right() + 1 + ScrollX[PaintView] - indentPx - width;
    P.Fill(QRect(left + width, P.Y, indentPx, P.RowHeight), LineBackground);
  }
  const int baseline = P.Y + QFontMetrics(w->font()).ascent();
  // The glyphs are drawn after the pass over the runs, in one call for the row (clipped to it and the text area).
  std::vector<TVQEditorView::TGlyphPiece> glyphs;
  glyphs.reserve(static_cast<size_t>(l->RunCount));
  for (int pass = 0; pass < 2; ++pass) {
    PaintRunEnd(pass);
    for (int v = 0; v < l->RunCount; ++v) {
      const int r = l->VisualToLogical[static_cast<size_t>(v)];
      const TUniscribeRunDetails& run = l->Runs[static_cast<size_t>(r)];
      const int runLeft = left + l->VisualX[static_cast<size_t>(v)];
      if (runLeft > P.Rect.right() || runLeft + run.Width < P.Rect.left()) continue;
      const int first = l->RunFirstChar(r), end = l->RunEndChar(r);
      const int64_t runEnd = l->LineStart + l->CharOffset[static_cast<size_t>(end)];
      int64_t from = l->LineStart + l->CharOffset[static_cast<size_t>(first)];
      while (from < runEnd) {
        int64_t to = runEnd;
        P.Colors(from, to);
        to = std::clamp<int64_t>(to, from + 1, runEnd);
        int cf = l->CharAtOffset(from - l->LineStart) - first, ct = l->CharAtOffset(to - l->LineStart) - first;
        if (to >= runEnd) ct = end - first;
        (void)l->SnapToClusters(r, cf, ct);
        if (ct <= cf) ct = std::min(end - first, cf + 1);
        int offset = 0, partWidth = 0;
        l->MeasureRunPart(r, cf, ct, offset, partWidth);
        const QRect box(runLeft + offset, P.Y, partWidth, P.RowHeight);
        const bool text = IsTextRunKind(run.Kind);
        if (pass == 0) {
          P.Fill(box, text ? TextBackground : GlyphBackground);
        } else if (text) {
          const auto& runs = l->Shaped[static_cast<size_t>(r)].GlyphRuns;
          if (!runs.isEmpty())
            glyphs.push_back(
                {QPoint(runLeft, baseline), TextColor, &runs, cf == 0 && ct == end - first ? QRect() : box});
        } else if (ShowSpaces && !text) {
          const bool tab = IsTabRunKind(run.Kind);
          const std::u16string shown = tab ? std::u16string(1, IsRightToLeftKind(run.Kind) ? u'\u00AB' : u'\u00BB')
                                           : std::u16string(static_cast<size_t>(ct - cf), u'\u00B7');
          const int glyphWidth = tab ? TabGlyphWidth + TabOverhang : partWidth;
          const int gx = tab && IsRightToLeftKind(run.Kind) ? box.right() + 1 - glyphWidth : box.left();
          w->PaintText(QPoint(gx, P.Y), QSize(glyphWidth, P.RowHeight), CurrentStyle, QColor(Qt::transparent),
                       GlyphColor, shown);
        }
        from = l->LineStart + l->CharOffset[static_cast<size_t>(first + ct)];
        if (ct >= end - first) break;
      }
    }
  }
  w->PaintGlyphPieces(P.Rect.intersected(QRect(P.Rect.left(), P.Y, P.Rect.width(), P.RowHeight)), glyphs);
  // Layout 3: the row is filled from the left edge up to the text's left end.
  X = TextLayout == kLayoutComplexRTL ? left : left + width;
  PutShapedLine(PaintView, l);
  return true;
}

// ---- Word wrap ----

namespace {

// The line being filled by the shaped wrap: where it starts, how far it reaches, the last place after blanks
// where it may end, and its width limit.
struct TShapedFill {
  bool Columns = false;
  int Limit = 0;
  int Col = 0, X = 0, IndentCols = 0;
  size_t TabCursor = 0;
  int64_t LineStart = 0, LastBreak = -1;  // a break opportunity seen on the line being filled
  bool Fits(int C, int Px) const { return Columns ? C <= Limit : Px <= Limit; }
};

// The continuation lines' indent: fixed, or the paragraph's own leading blanks; dropped when it would leave less
// than three spaces of room.
void ShapedContIndent(const TVQEditorText& E, const TUniscribeLine& l, const TShapedFill& f, int paraCols, int paraPx,
                      int& contCols, int& contPx) {
  contCols = paraCols + std::max(0, E.WordWrapIndent);
  contPx = contCols * E.CurSpaceWidth;
  if (E.WordWrapIndent < 0) {
    contCols = paraCols;
    contPx = paraPx;
    size_t cursor = 0;
    for (int r = 0; r < l.RunCount && !IsTextRunKind(l.Runs[static_cast<size_t>(r)].Kind); ++r) {
      if (IsTabRunKind(l.Runs[static_cast<size_t>(r)].Kind)) {
        int c = 0, px = 0;
        E.TabWidth(contCols, cursor, paraCols, contPx, c, px);
        contCols += c;
        contPx += px;
      } else {
        contCols += l.Runs[static_cast<size_t>(r)].Chars;
        contPx += l.Runs[static_cast<size_t>(r)].Chars * E.CurSpaceWidth;
      }
    }
  }
  if (f.Columns ? contCols + 3 >= f.Limit : contPx + 3 * E.CurSpaceWidth >= f.Limit) contCols = contPx = 0;
}

// Where the line is cut when run r, from its character from on, does not fit (an offset in the paragraph's text
// plus paraStart).
int64_t ShapedCut(const TVQEditorText& E, TUniscribeLine& l, int r, int from, int64_t paraStart, const TShapedFill& f) {
  const TUniscribeRunDetails& run = l.Runs[static_cast<size_t>(r)];
  const int first = l.RunFirstChar(r), n = l.RunEndChar(r) - first;
  auto charOffset = [&](int Char) { return paraStart + l.CharOffset[static_cast<size_t>(Char)]; };
  const int64_t here = charOffset(first + from);
  if (!IsTextRunKind(run.Kind)) {
    if (f.LastBreak > f.LineStart) return f.LastBreak;
    if (IsTabRunKind(run.Kind)) return here > f.LineStart ? here : charOffset(first + n);
    // As many spaces as fit, at least one.
    int k = 1;
    while (from + k < n && f.Fits(f.Col + k + 1, f.X + (k + 1) * E.CurSpaceWidth)) ++k;
    return charOffset(first + from + k);
  }
  // The last soft break of the rest that fits, else the run's start after blanks, else the last cluster that fits
  // (at least one per line).
  int best = -1, lastFit = -1, cols = 0;
  for (int c = from + 1; c < n; ++c) {
    if (!l.IsColumnless(first + c - 1)) ++cols;
    if (l.Clusters[static_cast<size_t>(first + c)] != c) continue;
    int offset = 0, w = 0;
    l.MeasureRunPart(r, from, c, offset, w);
    if (!f.Fits(f.Col + cols, f.X + w)) break;
    lastFit = c;
    if (l.LogAttrs[static_cast<size_t>(first + c)] & ulaSoftBreak) best = c;
  }
  if (best > 0) return charOffset(first + best);
  if (from == 0 && here > f.LineStart && r > 0 && !IsTextRunKind(l.Runs[static_cast<size_t>(r) - 1].Kind)) return here;
  if (f.LastBreak > f.LineStart) return f.LastBreak;
  if (lastFit > 0) return charOffset(first + lastFit);
  int e = from + 1;
  while (e < n && l.Clusters[static_cast<size_t>(first + e)] != e) ++e;
  return here > f.LineStart ? here : charOffset(first + e);
}

}  // namespace

bool TVQEditorText::ShapedWrapParagraph(int Para, TVQEditorLineBreak Entry, int64_t End, TAlternateView View,
                                        TWrapLines& Out, const std::function<bool()>* Stop, bool& Done) {
  TUniscribeLineCache* cache = ShapedCache(View);
  if (!cache || cache->RightToLeft() != (TextLayout == kLayoutComplexRTL)) return false;
  Done = true;
  TShapedFill f;
  f.Columns = WordWrap > 0;
  f.Limit = WrapLimit(View);
  const bool autoIndent = WordWrapIndent < 0;
  auto add = [&](int64_t Offset, int Kind, int Cols, int Px) {
    Out.Lines.push_back({Offset, static_cast<uint64_t>(Kind)});
    if (autoIndent) Out.Indents.push_back(PackWrapIndent(Cols, Px));
  };
  const int64_t paraStart = Entry.Start, paraEnd = std::max(paraStart, End);
  const int paraCols = ParaWrapIndent(Para), paraPx = paraCols * CurSpaceWidth;
  add(paraStart, static_cast<int>(Entry.Kind), paraCols, paraPx);
  if (paraEnd == paraStart) return true;
  std::u16string text;
  std::vector<int64_t> ends;
  ReadRange(paraStart, paraEnd, text, ends);
  for (int64_t& e : ends) e -= paraStart;
  // A paragraph is shaped once, as a line of its own that the cache does not keep.
  TUniscribeLine* l = cache->BuildLine(-1, std::move(text), std::move(ends), paraStart, false, nullptr);
  int contCols = 0, contPx = 0;
  ShapedContIndent(*this, *l, f, paraCols, paraPx, contCols, contPx);
  f.Col = f.IndentCols = paraCols;
  f.X = paraPx;
  f.LineStart = paraStart;
  size_t linesMade = 0;
  int r = 0, from = 0;  // the run and the character (from its start) where the rest to place begins
  while (r < l->RunCount) {
    const TUniscribeRunDetails& run = l->Runs[static_cast<size_t>(r)];
    const int first = l->RunFirstChar(r), n = l->RunEndChar(r) - first;
    int runCols = 0, runPx = 0;
    if (IsTabRunKind(run.Kind)) {
      size_t probe = f.TabCursor;
      TabWidth(f.Col, probe, f.IndentCols, f.X, runCols, runPx);
    } else if (!IsTextRunKind(run.Kind)) {
      runCols = n - from;
      runPx = runCols * CurSpaceWidth;
    } else {
      runCols = l->CountColumns(first + from, first + n);
      int offset = 0;
      l->MeasureRunPart(r, from, n, offset, runPx);
    }
    if (f.Fits(f.Col + runCols, f.X + runPx)) {
      if (IsTabRunKind(run.Kind)) TabWidth(f.Col, f.TabCursor, f.IndentCols, f.X, runCols, runPx);
      f.Col += runCols;
      f.X += runPx;
      ++r;
      from = 0;
      // After blanks the next run may start a line.
      if (!IsTextRunKind(run.Kind) && r < l->RunCount)
        f.LastBreak = paraStart + l->CharOffset[static_cast<size_t>(l->RunFirstChar(r))];
      continue;
    }
    // The run does not fit: cut the line, and go on with a new one from the run that holds the cut.
    const int64_t cut = ShapedCut(*this, *l, r, from, paraStart, f);
    if (cut >= paraEnd) break;
    add(cut, 0, contCols, contPx);
    f.LineStart = cut;
    f.LastBreak = -1;
    f.Col = f.IndentCols = contCols;
    f.X = contPx;
    f.TabCursor = 0;
    if (Stop && ++linesMade % 1024 == 0 && (*Stop)()) {
      cache->PutLine(l);
      Done = false;
      return true;
    }
    const int cutChar = l->CharAtOffset(cut - paraStart);
    r = 0;
    while (r + 1 < l->RunCount && l->RunEndChar(r) <= cutChar) ++r;
    from = cutChar - l->RunFirstChar(r);
  }
  cache->PutLine(l);
  return true;
}
