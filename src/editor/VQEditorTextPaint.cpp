// Painting of the text editor's lines: every paint of a view's text area ends in PaintLines, which paints a range
// of display lines top to bottom through the view's primitives (fills, text pieces, line-break glyphs and page-break
// lines), asking the paint hooks for colours so that derived editors can recolour without painting themselves. This
// painter covers the plain layouts (0 and 1): line backgrounds, wrap indents, text pieces in colour runs cut at the
// selection and the search range (stream or rectangular), tabs with their visible glyph and runs of spaces, pieces
// whose glyphs overhang their advance, the row-end fill, line-break glyphs, page-break lines, the area below the last
// line and the line-number margin; it keeps the widest extent that sets the horizontal scroll range. The display
// lines are read under the layout lock, taken by PaintLineBegin and given back by PaintEnd.
#include <algorithm>
#include <climits>
#include <initializer_list>
#include <string>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "text/VQStringTools.h"
#include "text/VQUnicode.h"

namespace {
// A painted line's extent counts this many character widths more, so that the view can scroll past its end.
constexpr int kExtentSpareChars = 8;
// Bytes of a line beyond the right edge that are still measured for the widest extent; the rest is estimated.
constexpr int64_t kMeasuredBeyondEdge = 1024;
// A line is read in windows of this many characters, so that a very long line costs what is painted of it; a
// piece starts with at least kReadAhead characters read ahead of it unless the line ends sooner.
constexpr size_t kReadChars = 8192, kReadAhead = 4096;
// The line-number margin holds at least this many digits.
constexpr int kMarginMinDigits = 4;

const QColor kTransparent(Qt::transparent);

bool IsMark(char16_t C) {
  const TUnicodeCategory c = UnicodeCategories[C];
  return c == ucMn || c == ucMc || c == ucMe;
}

// A colour counts as not set when it is invalid or equals the default it would fall back to.
bool Unset(const QColor& C, const QColor& Default) { return !C.isValid() || C == Default; }
QColor Or(const QColor& C, const QColor& Fallback) { return C.isValid() ? C : Fallback; }
// C when it is set, else an invalid colour.
QColor SetOnly(const QColor& C, const QColor& Default) { return Unset(C, Default) ? QColor() : C; }
// The first valid colour of Candidates, else Fallback.
QColor FirstSet(std::initializer_list<QColor> Candidates, const QColor& Fallback) {
  for (const QColor& c : Candidates)
    if (c.isValid()) return c;
  return Fallback;
}

int DecimalDigitsOf(int64_t N) {
  int d = 1;
  for (; N >= 10; N /= 10) ++d;
  return d;
}

// The two-letter glyph indexes of the view's glyph painter for the break kinds 2..7 (kind 1, CR LF, is CR then LF).
constexpr int kGlyphLF = 2, kGlyphCR = 3;
}  // namespace

// ---- One PaintLines call ----

struct TVQEditorText::TLinePainter {
  // The selection or the search range as painted: a stream of offsets or a block of columns on a range of lines,
  // and the part of it on the line being painted.
  struct TRange {
    bool Shown = false, Rect = false;
    int64_t Low = -1, High = -1;
    int LowColumn = 0, HighColumn = 0, LowLine = 0, HighLine = -1;
    int64_t LineLow = -1, LineHigh = -1;        // this line's offsets
    int VirtualBefore = -1, VirtualCount = -1;  // this line's columns beyond its text (rectangular)
    bool Covers(int64_t From, int64_t To) const { return From >= LineLow && To <= LineHigh && LineLow < LineHigh; }
  };
  // How a piece's glyphs are drawn: the font's advances, fixed cells (combining marks 0) or fixed cells for every
  // character.
  enum TDraw : uint8_t { dText, dCells, dSpaced };
  struct TGlyphs {
    QPoint Pos;
    QSize Size;
    TFontStyleIndex Style = 0;
    QColor Color;
    std::u16string Text;
    TDraw How = dText;
    int Unit = 0;
  };

  TVQEditorText& E;
  TVQEditorView& W;
  TAlternateView View;
  QRect Rect;  // the text rectangle painted
  int Left = 0, Right = 0, Step = 0;
  QColor Base, Font;
  TRange Sel, Search;
  int RowHeight = 0, WidestX = 0;
  // A piece whose glyphs reach past its advance waits until the next piece's background is down.
  bool Deferred = false;
  int DeferredOverhang = 0;
  TGlyphs DeferredGlyphs;
  // The window of the line read so far: Text[0] starts at TextStart, Ends[i] is the offset after Text[i].
  std::u16string Text;
  std::vector<int64_t> Ends;
  int64_t TextStart = 0, ReadStop = 0;
  PosVQEdit ReadPos;
  std::vector<char16_t> ReadChars;
  std::vector<int64_t> ReadEnds;

  TLinePainter(TVQEditorText& Editor, TVQEditorView& Window, TAlternateView V)
      : E(Editor),
        W(Window),
        View(V),
        Base(W.palette().color(QPalette::Base)),
        Font(W.palette().color(QPalette::Text)) {}

  bool CaretLineHighlighted(int Line) const {
    return E.Carets[View] && E.Carets[View]->Line == Line && W.ActiveLineVisible();
  }

  void SetRange(TRange& R, const TTextSelectionRange& S, bool Shown) {
    R = TRange();
    R.Shown = Shown && !S.IsEmpty();
    if (!R.Shown) return;
    R.Rect = S.Rectangular;
    if (R.Rect)
      S.GetBlockBounds(R.LowColumn, R.HighColumn, R.LowLine, R.HighLine);
    else
      R.Low = S.LowOffset(), R.High = S.HighOffset();
  }

  void RangeOnLine(TRange& R, int Line) {
    R.LineLow = R.LineHigh = -1;
    R.VirtualBefore = R.VirtualCount = -1;
    if (!R.Shown) return;
    if (!R.Rect) {
      R.LineLow = R.Low, R.LineHigh = R.High;
      return;
    }
    if (Line < R.LowLine || Line > R.HighLine) return;
    E.ColumnRangeToOffsets(Line, R.LowColumn, R.HighColumn, R.VirtualBefore, R.VirtualCount, R.LineHigh, R.LineLow,
                           View);
  }

  // The defaults for what PaintTextColors left unset.
  void ApplyDefaultColors(int Line) {
    const bool caretLine = CaretLineHighlighted(Line);
    if (Unset(E.TextColor, Font)) {
      if (!Unset(E.DefaultTextColor, Font)) {
        E.TextColor = E.GlyphColor = E.DefaultTextColor;
      } else if (caretLine && W.ActiveLineTextColor.isValid()) {
        E.TextColor = E.GlyphColor = W.ActiveLineTextColor;
      } else {
        E.TextColor = Font;
        E.GlyphColor = E.ShowSpaces ? Or(W.SpacesTextColor, Font) : Font;
      }
    }
    if (Unset(E.TextBackground, Base)) {
      if (!Unset(E.LineBackground, Base)) {
        E.TextBackground = E.GlyphBackground = E.LineBackground;
      } else if (caretLine && W.ActiveLineColor.isValid()) {
        E.TextBackground = E.GlyphBackground = W.ActiveLineColor;
      } else {
        E.TextBackground = Base;
        E.GlyphBackground = Or(W.SpacesColor, Base);
      }
    }
  }

  void Draw(const TGlyphs& G, const QColor& Background) {
    switch (G.How) {
      case dText: W.PaintText(G.Pos, G.Size, G.Style, Background, G.Color, G.Text); break;
      case dCells: W.PaintTextDx(G.Pos, G.Size, G.Unit, G.Style, Background, G.Color, G.Text); break;
      case dSpaced: W.PaintTextSpaced(G.Pos, G.Size, G.Unit, G.Style, Background, G.Color, G.Text); break;
    }
  }

  void Fill(QRect R, const QColor& C) {
    if (C == kTransparent) return;
    R = R.intersected(Rect);
    if (!R.isEmpty()) W.FillRect(R, C);
  }

  void FlushDeferred() {
    if (!Deferred) return;
    Deferred = false;
    Draw(DeferredGlyphs, kTransparent);
  }

  // Paints one piece: Box is its background, G its glyphs (none when Glyphs is false). Overflow: how far the glyphs
  // reach past the piece's advance; such a piece is drawn after the next piece's background (whose fill starts half
  // the overflow further right) unless Defer is false.
  void Piece(const QRect& Box, const QColor& Background, const TGlyphs& G, bool Glyphs, int Overflow, bool Defer) {
    if (Box.right() < Rect.left() && (!Glyphs || G.Pos.x() + G.Size.width() <= Rect.left())) {
      FlushDeferred();  // scrolled out to the left: nothing of it shows
      return;
    }
    if (!Deferred && Overflow <= 0) {
      if (Glyphs && G.Pos == Box.topLeft() && G.Size == Box.size()) {
        Draw(G, Background);
      } else {
        Fill(Box, Background);
        if (Glyphs) Draw(G, kTransparent);
      }
      return;
    }
    QRect fill = Box;
    if (Deferred) fill.setLeft(Box.left() + DeferredOverhang / 2);
    Fill(fill, Background);
    FlushDeferred();
    if (!Glyphs) return;
    if (Overflow > 0 && Defer) {
      Deferred = true;
      DeferredOverhang = Overflow;
      DeferredGlyphs = G;
    } else {
      Draw(G, kTransparent);
    }
  }

  int64_t OffsetAt(size_t I) const { return I == 0 ? TextStart : Ends[I - 1]; }
  bool AllRead() const { return ReadPos.Offset >= ReadStop; }

  void StartReading(int64_t From, int64_t To) {
    Text.clear();
    Ends.clear();
    TextStart = From;
    ReadStop = To;
    ReadPos = PosVQEdit();
    ReadPos.Offset = From;
    E.Data->InitPos(ReadPos);
  }

  bool HasMore(size_t& I) {
    ReadOn(I);
    return I < Text.size();
  }

  // Reads on when fewer than kReadAhead characters are left from I (Rest: up to the line's end); what lies before
  // I is dropped and I becomes 0.
  void ReadOn(size_t& I, bool Rest = false) {
    while (!AllRead() && (Rest || Text.size() - I < kReadAhead)) {
      if (I > 0) {
        TextStart = Ends[I - 1];
        Text.erase(0, I);
        Ends.erase(Ends.begin(), Ends.begin() + static_cast<std::ptrdiff_t>(I));
        I = 0;
      }
      ReadChars.resize(kReadChars);
      ReadEnds.resize(kReadChars);
      const size_t n = E.Data->ReadNextChars(ReadPos, ReadChars.data(), kReadChars, ReadStop, ReadEnds.data(), false);
      if (n == 0) {
        ReadPos.Offset = ReadStop;
        break;
      }
      Text.append(ReadChars.data(), n);
      Ends.insert(Ends.end(), ReadEnds.begin(), ReadEnds.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }

  // A tab at Column, painted at X; X and Column move past it. TabCursor and IndentColumns are the tab stops'
  // state (see TabWidth), Origin where column 0 lies.
  [[gnu::always_inline]] void PaintTab(size_t I, int& Column, size_t& TabCursor, int IndentColumns, int Origin, int& X,
                                       int Y) {
    int cols = 0, px = 0;
    E.TabWidth(Column, TabCursor, IndentColumns, X - Origin, cols, px);
    TGlyphs g;
    int overflow = 0;
    if (E.ShowSpaces) {
      const int glyphWidth = E.TabGlyphWidth + E.TabOverhang;
      g = {QPoint(X, Y), QSize(glyphWidth, RowHeight), E.DefaultStyle, E.GlyphColor, u"\u00BB", dText, 0};
      overflow = std::max(0, glyphWidth - px);
    }
    Piece(QRect(X, Y, px + E.SpaceOverhang, RowHeight), E.GlyphBackground, g, E.ShowSpaces, overflow,
          I + 1 < Text.size() || !AllRead());
    Column += cols;
    X += px;
  }

  // The spaces from I up to RunEnd as one piece; returns how many there were.
  [[gnu::always_inline]] size_t PaintSpaces(size_t I, int64_t RunEnd, TFontStyleIndex Style, int& Column, int& X,
                                            int Y) {
    size_t n = 0;
    while (I + n < Text.size() && Text[I + n] == u' ' && OffsetAt(I + n) < RunEnd) ++n;
    const int overhang = E.TextLayout == kLayoutMono ? 0 : E.CurSpaceOverhang;
    const int width = static_cast<int>(n) * E.CurSpaceWidth + overhang;
    const char16_t shown = E.ShowSpaces ? (E.FullWidth ? u'\u30FB' : u'\u00B7') : (E.FullWidth ? u'\u3000' : u' ');
    const bool endsLine = I + n == Text.size() && AllRead();
    const TGlyphs g{QPoint(X, Y),   QSize(width, RowHeight),  Style & ~3,
                    E.GlyphColor,   std::u16string(n, shown), E.TextLayout == kLayoutMono ? dSpaced : dText,
                    E.CurSpaceWidth};
    Piece(QRect(X, Y, width, RowHeight), E.GlyphBackground, g, true, overhang, !endsLine);
    Column += static_cast<int>(n);
    X += endsLine ? width : width - overhang;
    return n;
  }

  // A piece of other characters from I: at most kPieceChars that take a column, combining marks joining them;
  // returns how many characters it took.
  [[gnu::always_inline]] size_t PaintCharPiece(size_t I, int64_t RunEnd, TFontStyleIndex Style, int& Column, int& X,
                                               int Y) {
    size_t n = 0;
    int counted = 0;
    while (I + n < Text.size()) {
      const char16_t d = Text[I + n];
      if (d == u'\t' || d == u' ' || OffsetAt(I + n) >= RunEnd) break;
      if (!IsMark(d)) {
        if (counted == kPieceChars) break;
        ++counted;
      }
      ++n;
    }
    std::u16string piece = Text.substr(I, n);
    if (E.FullWidth) piece = StringToFullWidth(piece);
    const bool endsLine = I + n == Text.size() && AllRead();
    int width, overhang = 0;
    TDraw how = dText;
    if (E.TextLayout == kLayoutMono) {
      width = counted * E.CharWidth;
      how = dCells;
    } else {
      width = W.TextWidthOverhang(piece, Style, overhang);
    }
    const TGlyphs g{QPoint(X, Y), QSize(width, RowHeight), Style, E.TextColor, std::move(piece), how, E.CharWidth};
    Piece(QRect(X, Y, width, RowHeight), E.TextBackground, g, true, overhang, !endsLine);
    Column += counted;
    X += endsLine ? width : width - overhang;
    return n;
  }

  // The width of the line from I to LineEnd, past the right edge: measured up to a limit, estimated beyond.
  int64_t RestWidth(size_t I, int64_t LineEnd, TFontStyleIndex Style) {
    const int64_t restBytes = LineEnd - OffsetAt(I);
    if (restBytes >= kMeasuredBeyondEdge)
      return static_cast<int64_t>(E.CharWidth) * restBytes / std::max(1, E.Data->MinCharWidth);
    ReadOn(I, true);
    std::u16string_view tail = std::u16string_view(Text).substr(I);
    if (E.TextLayout == kLayoutMono)
      return static_cast<int64_t>(E.CharWidth) *
             std::count_if(tail.begin(), tail.end(), [](char16_t C) { return !IsMark(C); });
    return E.FullWidth ? W.TextWidth(StringToFullWidth(tail), Style) : W.TextWidth(tail, Style);
  }

  // The text of a line in colour runs from its start; X moves past what was painted. False when the painting
  // stopped at the right edge before the line's end (X then includes the rest of the line, measured or estimated).
  bool PaintPlainText(int Line, int64_t LineStart, int64_t LineEnd, int Column, int& X, int Y) {
    StartReading(LineStart, LineEnd);
    size_t i = 0, tabCursor = 0;
    const int indentColumns = Column;
    const int origin = Left - E.ScrollX[View];
    TFontStyleIndex style = E.CurrentStyle;
    while (X <= Rect.right() && HasMore(i)) {
      // The colour run from here: cut at the ends of the selection and of the search range on this line.
      const int64_t runStart = OffsetAt(i);
      int64_t runEnd = LineEnd;
      for (int64_t cut : {Sel.LineLow, Sel.LineHigh, Search.LineLow, Search.LineHigh})
        if (cut > runStart && cut < runEnd) runEnd = cut;
      E.RunReachesLineEnd = runEnd == LineEnd;
      const bool inSel = Sel.Covers(runStart, runEnd), inSearch = Search.Covers(runStart, runEnd);
      E.PaintTextColors(Line, runEnd, inSearch, inSel, runStart);
      style = E.CurrentStyle;              // the run's font style, which its characters were measured in
      runEnd = std::max(runEnd, Ends[i]);  // a hook that ends the run before its first character still moves on
      ApplyDefaultColors(Line);
      while (X <= Rect.right() && HasMore(i) && OffsetAt(i) < runEnd) {
        const char16_t c = Text[i];
        if (c == u'\t') {
          PaintTab(i, Column, tabCursor, indentColumns, origin, X, Y);
          ++i;
        } else if (c == u' ') {
          i += PaintSpaces(i, runEnd, style, Column, X, Y);
        } else {
          i += PaintCharPiece(i, runEnd, style, Column, X, Y);
        }
      }
    }
    if (i == Text.size() && AllRead()) return true;
    // Past the right edge: the rest still counts for the widest extent.
    X = static_cast<int>(std::min<int64_t>(INT_MAX / 2, X + RestWidth(i, LineEnd, style)));
    return false;
  }

  // The glyph of the break that ends Line, at X (which moves past it). Leftward: the glyph stands left of X, read
  // from right to left (the CR of a CR LF nearer the text), and X moves to its left end.
  void PaintBreakGlyph(int Line, int64_t LineEnd, int& X, int Y, bool Leftward = false) {
    if (Line + 1 >= E.LineCounts[View] || E.ShowLineBreaks == lbsNever) return;
    const TVQEditorLineBreak next = E.LineEntry(View, Line + 1);
    const int kind = static_cast<int>(next.Kind);
    const int reach = 2 * E.CharWidth;
    if (kind == 0 ||
        (Leftward ? X < Rect.left() || X - reach > Rect.right() : X + reach < Rect.left() || X > Rect.right()))
      return;
    QColor color, background;
    if (E.ShowLineBreaks == lbsSelect) {
      const TTextSelectionRange& s = *E.Selections[View];
      if (s.IsEmpty() || LineEnd < s.LowOffset() || LineEnd >= s.HighOffset()) return;
      QColor selText;
      W.GetHighlightColors(true, false, color, selText, false);
      background = Base;
    } else {
      int64_t runEnd = next.Start;
      E.RunReachesLineEnd = false;
      E.PaintTextColors(Line, runEnd, Search.Covers(LineEnd, next.Start), Sel.Covers(LineEnd, next.Start), LineEnd);
      const bool caretLine = CaretLineHighlighted(Line);
      color = FirstSet({SetOnly(E.TextColor, Font), SetOnly(E.DefaultTextColor, Font),
                        caretLine ? W.ActiveLineTextColor : QColor(), W.LineBreakTextColor},
                       Font);
      background = FirstSet({SetOnly(E.TextBackground, Base), SetOnly(E.LineBackground, Base),
                             caretLine ? W.ActiveLineColor : QColor(), W.LineBreakColor},
                            Base);
    }
    // The pilcrow where it cannot be mistaken: asked for, or the break has the buffer's one style and the display
    // names that style (or any uniform style). Page breaks and the Unicode breaks keep their letters.
    const int display = static_cast<int>(E.LineBreakDisplay);
    const bool pilcrow =
        display == lbdPilcrow || (kind == E.LineBreakStyle && E.LineBreaksUniform &&
                                  (display == lbdMixed || display - static_cast<int>(lbdCRLF) + 1 == E.LineBreakStyle));
    if (pilcrow) {
      const int at = Leftward ? X - E.PilcrowWidth : X;
      W.PaintText(QPoint(at, Y), QSize(E.PilcrowWidth, RowHeight), E.DefaultStyle, background, color, u"\u00B6");
      X = Leftward ? at : X + E.PilcrowWidth;
      return;
    }
    const QSize cell(E.CharWidth, RowHeight);
    const int cells = kind == 1 ? 2 : 1;
    int at = Leftward ? X - cells * E.CharWidth : X;
    if (Leftward) X = at;
    if (kind == 1) {
      W.PaintGlyph(QPoint(at, Y), cell, background, color, Leftward ? kGlyphLF : kGlyphCR);
      at += E.CharWidth;
      W.PaintGlyph(QPoint(at, Y), cell, background, color, Leftward ? kGlyphCR : kGlyphLF);
    } else {
      W.PaintGlyph(QPoint(at, Y), cell, background, color, kind);
    }
    if (!Leftward) X = at + E.CharWidth;
  }

  void PaintLine(int Line, int& Y) {
    if (E.PaintLineOverride(Line)) return;
    int x = Left - E.ScrollX[View];
    RowHeight = std::min<int>(E.LineHeight, Rect.bottom() + 1 - Y);
    if (E.ExtraLineSpacing > 0 && Y + E.LineHeight <= Rect.bottom())
      Fill(QRect(Left, Y + E.LineHeight, Right - Left, E.ExtraLineSpacing), Base);
    const TVQEditorLineBreak entry = E.LineEntry(View, Line);
    const int64_t lineStart = entry.Start, lineEnd = E.LineTextEnd(View, Line);
    int indentPx = 0;
    const int column = E.LineWrapIndentEx(Line, View, indentPx);
    RangeOnLine(Sel, Line);
    RangeOnLine(Search, Line);
    E.PaintLineBackground(Line, false);
    bool reachedEnd = true;
    if (lineEnd > lineStart) {
      if (indentPx > 0) {
        Fill(QRect(x, Y, indentPx, RowHeight), E.LineBackground);
        x += indentPx;
      }
      // The complex script layouts work on shaped lines.
      const auto paintShaped = [&] {
        TShapedPaint shaped;
        shaped.Rect = Rect;
        shaped.Y = Y;
        shaped.RowHeight = RowHeight;
        shaped.Left = Left;
        shaped.Fill = [&](const QRect& R, const QColor& C) { Fill(R, C); };
        shaped.Colors = [&](int64_t From, int64_t& To) {
          for (int64_t cut : {Sel.LineLow, Sel.LineHigh, Search.LineLow, Search.LineHigh})
            if (cut > From && cut < To) To = cut;
          E.RunReachesLineEnd = To == lineEnd;
          E.PaintTextColors(Line, To, Search.Covers(From, To), Sel.Covers(From, To), From);
          ApplyDefaultColors(Line);
        };
        if (!E.PaintShapedText(shaped, Line, x)) return false;
        // Layout 3 measures its extent from the right edge: the text reaches from there to x.
        if (E.TextLayout == kLayoutComplexRTL) WidestX = std::max(WidestX, Left + Rect.right() + 1 - x);
        return true;
      };
      if (E.TextLayout >= kLayoutComplexLTR && paintShaped())
        reachedEnd = true;
      else
        reachedEnd = PaintPlainText(Line, lineStart, lineEnd, column, x, Y);
    }
    // Layouts 2 and 3 work on shaped lines.
    // Layout 3 stands at the right edge: an empty line's row is filled from the left up to its indent.
    if (E.TextLayout == kLayoutComplexRTL && lineEnd <= lineStart) x = Rect.right() + 1 + E.ScrollX[View] - indentPx;
    if (reachedEnd) {
      E.PaintLineBackground(Line, true);
      QPoint pen(x, Y);
      E.RowEndFill(pen, QRect(Rect.left(), Y, Rect.width(), RowHeight), View, E.LineBackground, Sel.VirtualBefore,
                   Sel.VirtualCount, Search.VirtualBefore, Search.VirtualCount);
      PaintBreakGlyph(Line, lineEnd, x, Y, E.TextLayout == kLayoutComplexRTL);
      if (E.TextLayout != kLayoutComplexRTL) E.PaintAfterLine(Line, x, Y, RowHeight);
    }
    // Layout 3 counts its extent from the right edge, break glyph included.
    WidestX = std::max(WidestX, E.TextLayout == kLayoutComplexRTL ? Left + Rect.right() + 1 - x : x);
    FlushDeferred();
    if (entry.Kind == 4) W.PaintPageBreak(Y);
    Y += Step;
    if (Line + 2 < E.LineCounts[View] && E.LineEntry(View, Line + 1).Kind == 4) W.PaintPageBreak(Y);
  }

  // The line-number margin beside rows First..Last, which start at Top.
  void PaintMargin(int First, int Last, int Top, int Bottom) {
    const bool left = E.LeftMargin > 0;
    const int width = left ? E.LeftMargin : E.RightMargin;
    if (width <= 0 || Bottom <= Top) return;
    const QRect& tr = W.TextRect;
    const QRect area(left ? tr.left() : tr.left() + tr.width() - width, Top, width, Bottom - Top);
    W.BeginPaintRect(area);
    struct TEnd {
      TVQEditorView& W;
      ~TEnd() { W.EndPaintRect(); }
    } end{W};
    const TTextSelectionRange& s = *E.Selections[View];
    const bool sel = !s.IsEmpty() && !s.Rectangular;
    const bool search = Search.Shown && !Search.Rect;
    // The largest index that is a paragraph's start (the last entry ends the table once the scan is complete).
    const int lastPara = E.ParaTableCount - (E.ParaScanComplete ? 2 : 1);
    int y = Top;
    for (int line = First; line <= Last && line + 1 < E.LineCounts[View] && y < Bottom;
         line = E.NextPaintLine(line, View)) {
      // Lines not laid out yet get no number; neither do the tail's until its indexes are exact.
      if (E.HasTail() && line >= E.HeadLineCount(View) - 1) {
        if (!E.PaintMarginOverride(line)) {
          const QRect row(area.left(), y, width, std::min<int>(E.LineHeight, Bottom - y));
          E.PaintMarginText(line, {}, false, false, row, QSize(width, E.LineHeight), QPoint(area.left(), y));
        }
        y += Step;
        continue;
      }
      const int64_t lineStart = E.LineEntry(View, line).Start;
      while (E.CurrentPara < lastPara && lineStart >= E.ParaEntry(E.CurrentPara + 1).Start) ++E.CurrentPara;
      if (E.PaintMarginOverride(line)) continue;
      std::u16string text;
      int64_t nextStart = E.LineEntry(View, line + 1).Start;
      if (E.NumberLines == numLines) {
        text = QString::number(E.NumberLinesOffset + line).toStdU16String();
      } else if (E.NumberLines == numParas) {
        if (lineStart == E.ParaEntry(E.CurrentPara).Start)
          text = QString::number(E.NumberLinesOffset + E.CurrentPara).toStdU16String();
        nextStart = E.CurrentPara + 1 < E.ParaTableCount ? E.ParaEntry(E.CurrentPara + 1).Start : E.DataSize();
      }
      const bool inSel = sel && s.LowOffset() <= lineStart && s.HighOffset() >= nextStart;
      const bool inSearch = search && Search.Low <= lineStart && Search.High >= nextStart;
      const QRect row(area.left(), y, width, std::min<int>(E.LineHeight, Bottom - y));
      E.PaintMarginText(line, text, inSearch, inSel, row, QSize(width, E.LineHeight), QPoint(area.left(), y));
      y += Step;
    }
    if (y < Bottom)
      W.FillRect(QRect(area.left(), y, width, Bottom - y), Or(W.MarginColor, W.palette().color(QPalette::Button)));
  }
};

// ---- Paint hooks ----

void TVQEditorText::PaintLineBegin(int Last) {
  LockLinesTo(Last + 1, PaintView);
  PaintLocked = true;
}

void TVQEditorText::PaintEnd() {
  if (!PaintLocked) return;
  PaintLocked = false;
  Unlock();
}

void TVQEditorText::PaintResetStyle(int /*First*/) {
  TVQEditorView* w = ViewWindow(PaintView);
  if (!w) return;
  DefaultTextColor = w->palette().color(QPalette::Text);
  DefaultStyle = CurrentStyle = MarginStyle = FontStyleIndex(w->font().bold(), w->font().italic());
}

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

void TVQEditorText::PaintTextColors(int Line, int64_t& /*RunEnd*/, bool InSearch, bool InSelection,
                                    int64_t /*RunStart*/) {
  TVQEditorView* w = ViewWindow(PaintView);
  if (!w) return;
  const bool caretLine = Carets[PaintView] && Carets[PaintView]->Line == Line;
  CurrentStyle = DefaultStyle;
  w->GetHighlightColors(InSelection, InSearch, TextBackground, TextColor, caretLine);
  const QColor font = w->palette().color(QPalette::Text), base = w->palette().color(QPalette::Base);
  GlyphColor = ShowSpaces && Unset(TextColor, font) ? Or(w->SpacesTextColor, font) : TextColor;
  GlyphBackground = Unset(TextBackground, base) ? Or(w->SpacesColor, base) : TextBackground;
}

bool TVQEditorText::PaintMarginBegin(int First) {
  if (NumberLines == numNone) return false;
  if (TVQEditorView* w = ViewWindow(avMain)) MarginStyle = FontStyleIndex(w->font().bold(), w->font().italic());
  CurrentPara = ParaOfOffset(LineEntry(PaintView, First).Start);
  return true;
}

void TVQEditorText::PaintMarginColors(int Line) {
  TVQEditorView* w = ViewWindow(PaintView);
  if (!w) return;
  const QColor font = w->palette().color(QPalette::Text), base = w->palette().color(QPalette::Base);
  const bool caretLine = Carets[PaintView] && Carets[PaintView]->Line == Line && w->ActiveLineVisible();
  if (caretLine) {
    DefaultTextColor = Or(w->ActiveLineTextColor, font);
    LineBackground = Or(w->ActiveLineColor, base);
  } else {
    DefaultTextColor = Or(w->MarginTextColor, w->palette().color(QPalette::ButtonText));
    LineBackground = Or(w->MarginColor, w->palette().color(QPalette::Button));
  }
}

void TVQEditorText::PaintMarginText(int Line, const std::u16string& Text, bool InSearch, bool InSelection,
                                    const QRect& Rect, const QSize& Size, const QPoint& Position) {
  TVQEditorView* w = ViewWindow(PaintView);
  if (!w) return;
  PaintMarginColors(Line);
  w->FillRect(Rect, LineBackground);
  if (MarginPadding > 0) {
    // The strip next to the text in the text's background: the caret line's where the margin shows it.
    const bool caretLine = Carets[PaintView] && Carets[PaintView]->Line == Line && w->ActiveLineVisible();
    const int pad = std::min(MarginPadding, Size.width());
    const int x = TextLayout == kLayoutComplexRTL ? Rect.left() : Rect.left() + Size.width() - pad;
    w->FillRect(QRect(x, Rect.top(), pad, Rect.height()),
                caretLine ? LineBackground : w->palette().color(QPalette::Base));
  }
  if (ExtraLineSpacing > 0)
    w->FillRect(QRect(Rect.left(), Position.y() + LineHeight, Rect.width(), ExtraLineSpacing),
                Or(w->MarginColor, w->palette().color(QPalette::Button)));
  if (Text.empty()) return;
  QColor background = LineBackground, color = DefaultTextColor;
  if (InSelection || InSearch) {
    QColor b, c;
    w->GetHighlightColors(InSelection, InSearch && !InSelection, b, c, false);
    background = Or(b, background);
    color = Or(c, color);
  }
  const int gap = std::max<int>(MarginGap, DigitCellWidth);
  const int right = Rect.left() + Size.width() - gap;
  if (TextLayout == kLayoutMono) {
    const int width = static_cast<int>(Text.size()) * DigitCellWidth;
    w->PaintTextDx(QPoint(right - width, Position.y()), QSize(width, Rect.height()), DigitCellWidth, MarginStyle,
                   background, color, Text);
  } else {
    const int width = w->TextWidth(Text, MarginStyle);
    const int x = TextLayout == kLayoutComplexRTL ? Rect.left() + gap : right - width;
    w->PaintText(QPoint(x, Position.y()), QSize(width, Rect.height()), MarginStyle, background, color, Text);
  }
}

// ---- Margin width ----

int TVQEditorText::WantedMarginDigits() const {
  // While the background worker runs, the digits of the estimated count with a quarter to spare: text wrapped at
  // the view's width is laid out again whenever the margin widens, and the last lines must not lose digits.
  auto count = [](const TLineEstimate& E) { return E.Complete ? E.Lines : E.Total() + E.Total() / 4; };
  int64_t n = count(ParaEstimate());
  if (NumberLines != numParas) {
    n = count(LineEstimate(avMain));
    if (Views[avAlternate]) n = std::max(n, count(LineEstimate(avAlternate)));
  }
  n += 1 + NumberLinesOffset;
  return n <= 9999 ? kMarginMinDigits : DecimalDigitsOf(n);
}

void TVQEditorText::UpdateMarginWidth() {
  if (NumberLines == numNone) {
    LeftMargin = RightMargin = MarginDigits = 0;
    return;
  }
  MarginDigits = WantedMarginDigits();
  const int width = std::max<int>(MarginGap, DigitCellWidth + MarginDigits * DigitCellWidth + DigitCellWidth / 2);
  LeftMargin = TextLayout == kLayoutComplexRTL ? 0 : width;
  RightMargin = TextLayout == kLayoutComplexRTL ? width : 0;
}

void TVQEditorText::ApplyFontMetrics() {
  if (DigitCellWidth == 0) return;
  MarginGap = DigitCellWidth;
  MarginPadding = DigitCellWidth / 2;
  UpdateMarginWidth();
  TopMargin = 0;
  if (!ViewShown(avMain)) return;
  for (int v = 0; v < kViewCount; ++v)
    if (ViewShown(static_cast<TAlternateView>(v))) SetCaretClipRect(*Views[v]);
}

// ---- Painting ----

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
    PaintBlankRect(Rect, View);
    return;
  }
  const int last = std::min(StepLines(top, std::max(0, (Rect.bottom() - textTop) / step), -1, View), lastVisible);
  PaintLines(first, last, View);
}

// ---- Column header line ----
void TVQEditorText::PaintBlankRect(const QRect& Rect, TAlternateView View) {
  TVQEditorView* w = ViewWindow(View);
  if (!w) return;
  w->BeginPaintRect(Rect);
  w->FillRect(Rect, w->palette().color(QPalette::Base));
  w->EndPaintRect();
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
  if (Last < First) return;

  TLinePainter p(*this, *w, View);
  p.Step = LineHeight + ExtraLineSpacing;
  const QRect& tr = w->TextRect;
  p.Left = tr.left() + LeftMargin;
  p.Right = tr.left() + tr.width() - RightMargin;
  const int rectTop = tr.top() + TopMargin + LineDistance(top, First, View) * p.Step;
  int rectBottom = tr.top() + tr.height();
  if (Last < lastLine && StepLines(Last, 1, -1, View) != Last)
    rectBottom = std::min(rectBottom, rectTop + (LineDistance(First, Last, View) + 1) * p.Step);
  p.Rect = QRect(QPoint(p.Left, rectTop), QPoint(p.Right - 1, rectBottom - 1));
  const int oldWidest = MaxLineWidth[View];

  // From here PaintEnd ends the paint on every way out, also when drawing throws.
  struct TPaintEnd {
    TVQEditorText& E;
    bool Done = false;
    ~TPaintEnd() {
      if (!Done) E.PaintEnd();
    }
  } paintEnd{*this};
  PaintLineBegin(Last);
  {
    w->BeginPaintRect(p.Rect);
    struct TEnd {
      TVQEditorView& W;
      ~TEnd() { W.EndPaintRect(); }
    } end{*w};
    PaintResetStyle(First);
    // The search range only in the active view and when it is not the selection itself.
    const TTextSelectionRange& sel = *Selections[View];
    const TTextSelectionRange& sr = *SearchRange;
    p.SetRange(p.Sel, sel, true);
    p.SetRange(p.Search, sr,
               View == ActiveView && HasSearchRange() &&
                   !(sr.Rectangular == sel.Rectangular && sr.StartOffset() == sel.StartOffset() &&
                     sr.EndOffset() == sel.EndOffset()));
    int y = rectTop;
    for (int line = First; line <= Last && line <= lastLine && y < rectBottom; line = NextPaintLine(line, View)) {
      if (LineLaidOut(View, line)) {
        p.PaintLine(line, y);
        continue;
      }
      // Not laid out yet (before a tail laid out at the end): a blank row.
      p.Fill(QRect(p.Left, y, p.Right - p.Left, p.Step), p.Base);
      y += p.Step;
    }
    if (y < rectBottom) p.Fill(QRect(p.Left, y, p.Right - p.Left, rectBottom - y), p.Base);
    PaintLineEnd(p.Rect);
  }
  MaxLineWidth[View] =
      std::max(MaxLineWidth[View], ScrollX[View] + (p.WidestX - p.Left) + kExtentSpareChars * CharWidth);
  if (PaintMarginBegin(First)) p.PaintMargin(First, Last, rectTop, rectBottom);
  paintEnd.Done = true;
  PaintEnd();
  if (MaxLineWidth[View] > oldWidest) UpdateScrollBars(View);
}

void TVQEditorText::PaintLinesForPrint(int64_t FirstLine, int64_t LastLine, bool) {
  const int first = static_cast<int>(std::clamp<int64_t>(FirstLine, 0, INT_MAX));
  const int last = static_cast<int>(std::clamp<int64_t>(LastLine, -1, INT_MAX));
  struct TRestore {
    TVQEditorText& E;
    int Top;
    ~TRestore() { E.TopLines[avMain] = Top; }
  } restore{*this, TopLines[avMain]};
  TopLines[avMain] = first;
  PendingFirst[avMain] = INT_MAX;
  PendingLast[avMain] = -1;
  PaintLines(first, last, avMain);
}
