// The text editor's model: the caret and selection types, construction and destruction, cloning for another
// view, attaching the alternate view, the carets and selections of the two views, the font metrics taken from
// the main view's font, the tab rule and the fill past a line's end.
#include <QFont>
#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"

// ---- Caret ----

std::unique_ptr<TCaretPos> TTextCaretPos::CloneOffset() const {
  // Line and Column are not carried over, so the copy is marked stale: only its offset, virtual
  // space and line-end flag may be relied on until it has been placed in a view again.
  auto c = std::make_unique<TTextCaretPos>(Offset);
  c->VirtualSpace = VirtualSpace;
  c->AtLineEnd = AtLineEnd;
  c->Stale = true;
  return c;
}

// A position of another type can be compared by offset alone. Between two text carets the line
// counts only when neither is stale, so a freshly cloned caret still equals its source.
bool TTextCaretPos::Equals(const TCaretPos& Other) const {
  const auto* o = dynamic_cast<const TTextCaretPos*>(&Other);
  if (!o) return Offset == OffsetOf(Other);
  return Offset == o->Offset && VirtualSpace == o->VirtualSpace && AtLineEnd == o->AtLineEnd &&
         (Stale || o->Stale || Line == o->Line);
}

// ---- Selection ----

std::unique_ptr<TSelectionRange> TTextSelectionRange::CloneOffsets() const {
  auto r = std::make_unique<TTextSelectionRange>();
  r->Rectangular = Rectangular;
  // CloneOffset builds a TTextCaretPos, which makes the downcast valid. The temporary lives to the
  // end of the statement, long enough for the assignment to copy the value out of it.
  r->Start = *static_cast<TTextCaretPos*>(Start.CloneOffset().get());
  r->End = *static_cast<TTextCaretPos*>(End.CloneOffset().get());
  return r;
}

bool TTextSelectionRange::IsEmpty() const {
  return Start.Offset == End.Offset || (Rectangular && Start.Column == End.Column);
}

int TTextSelectionRange::ColumnWidth() const {
  return Rectangular && !Start.Stale && !End.Stale ? std::abs(End.Column - Start.Column) : 0;
}

// Orders the two corners, since a selection may run backward. Stale is not looked at here, so the
// caller needs positions whose lines and columns are valid.
void TTextSelectionRange::GetBlockBounds(int& LowColumn, int& HighColumn, int& LowLine, int& HighLine) const {
  LowColumn = std::min(Start.Column, End.Column);
  HighColumn = std::max(Start.Column, End.Column);
  LowLine = std::min(Start.Line, End.Line);
  HighLine = std::max(Start.Line, End.Line);
}

// LowIn and HighIn decide whether the edges themselves count. For the stream range 10 to 20 the
// half-open form accepts 10 and refuses 20. In a rectangle the flags govern columns only,
// RectHighIn stands in for HighIn, and the first and last line always belong. A position of
// another type has no column and is judged by offset even against a rectangle.
bool TTextSelectionRange::Contains(const TCaretPos& Pos, bool LowIn, bool HighIn, bool RectHighIn) const {
  if (IsEmpty()) return false;
  const auto* p = dynamic_cast<const TTextCaretPos*>(&Pos);
  if (Rectangular && p) {
    int lc, hc, ll, hl;
    GetBlockBounds(lc, hc, ll, hl);
    const bool colIn = (LowIn ? p->Column >= lc : p->Column > lc) && (RectHighIn ? p->Column <= hc : p->Column < hc);
    return colIn && p->Line >= ll && p->Line <= hl;
  }
  const int64_t o = OffsetOf(Pos), lo = LowOffset(), hi = HighOffset();
  return (LowIn ? o >= lo : o > lo) && (HighIn ? o <= hi : o < hi);
}

bool TTextSelectionRange::ContainsPos(const TCaretPos& Pos) const { return Contains(Pos, true, true, true); }
bool TTextSelectionRange::ContainsPosHalfOpen(const TCaretPos& Pos) const { return Contains(Pos, true, false, false); }
bool TTextSelectionRange::ContainsPosInside(const TCaretPos& Pos) const { return Contains(Pos, false, false, false); }

bool TTextSelectionRange::Equals(const TSelectionRange& Other) const {
  // Direction matters: the same span selected from its other end is not equal, because Start is
  // compared with Start and End with End.
  return Rectangular == Other.Rectangular && Start.Equals(Other.StartPos()) && End.Equals(Other.EndPos());
}

bool TTextSelectionRange::ContainsRange(const TSelectionRange& Other) const {
  const auto* o = dynamic_cast<const TTextSelectionRange*>(&Other);
  // Blocks are compared only when both ranges are rectangular. In a mixed pair the offsets decide,
  // so a stream range counts as contained when it lies between the rectangle's two corner offsets.
  if (Rectangular && o && o->Rectangular) {
    int lc, hc, ll, hl, olc, ohc, oll, ohl;
    GetBlockBounds(lc, hc, ll, hl);
    o->GetBlockBounds(olc, ohc, oll, ohl);
    return olc >= lc && ohc <= hc && oll >= ll && ohl <= hl;
  }
  const int64_t a = OffsetOf(Other.StartPos()), b = OffsetOf(Other.EndPos());
  return std::min(a, b) >= LowOffset() && std::max(a, b) <= HighOffset();
}

bool TTextSelectionRange::SamePositions(bool Rect, const TTextCaretPos& A, const TTextCaretPos& B) const {
  return Rectangular == Rect && Start.Equals(A) && End.Equals(B);
}

// Tests the two ends, not overlap: with From 10 and To 20 a selection from 15 to 50 qualifies,
// while one from 5 to 50 does not, though it covers the whole span. Both limits are inclusive and
// may come in either order.
bool TTextSelectionRange::EndsWithin(int64_t From, int64_t To) const {
  if (IsEmpty()) return false;
  const int64_t lo = std::min(From, To), hi = std::max(From, To);
  return (Start.Offset >= lo && Start.Offset <= hi) || (End.Offset >= lo && End.Offset <= hi);
}

bool TTextSelectionRange::CoversWholeLines() const {
  // Both ends must stand at column 0, so a selection that stops at the end of a last line holding
  // text does not qualify. Stale positions give false, as their columns mean nothing.
  return !IsEmpty() && !Rectangular && !Start.Stale && !End.Stale && Start.Column == 0 && End.Column == 0;
}

// ---- Construction ----

TVQEditorText::TVQEditorText(TVQEditorBaseView* MainView) { Construct(MainView); }

void TVQEditorText::Construct(TVQEditorBaseView* MainView) {
  Carets[avMain] = std::make_unique<TTextCaretPos>();
  Selections[avMain] = std::make_unique<TTextSelectionRange>();
  SearchRange = std::make_unique<TTextSelectionRange>();
  Views[avMain] = MainView;
  // First above last is the empty range for both views: no line lies between INT_MAX and -1.
  PendingFirst = {INT_MAX, INT_MAX};
  PendingLast = {-1, -1};
  // Font and sizes can be read only from a view that already has its window handle. MeasureFont
  // goes first because it sets LineHeight, the divisor below: a text height of 600 with lines of
  // 16 and a spacing of 2 gives 33 visible lines.
  if (TVQEditorView* w = ViewWindow(avMain); w && w->HandleAllocated()) {
    MeasureFont();
    TextWidth[avMain] = w->TextRect.width();
    TextHeight[avMain] = w->TextRect.height() - TopMargin;
    if (LineHeight != 0) VisibleLines[avMain] = std::max(1, TextHeight[avMain] / (LineHeight + ExtraLineSpacing));
  } else {
    FixedPitch = true;
  }
  SetOptions(TVQEditorOptions{editUseTabChars});
}

TVQEditorText::~TVQEditorText() {
  // The flag drops before the teardown starts, so a holder that tests it while BeginReset runs
  // already reads false. The view pointers are cleared last and are still set during the reset.
  Alive->store(false);
  BeginReset();
  Views[avMain] = nullptr;
  Views[avAlternate] = nullptr;
}

TVQEditorView* TVQEditorText::ViewWindow(TAlternateView View) const {
  // Null stands both for an absent view and for one that is not a TVQEditorView, so callers have
  // to test the result.
  return dynamic_cast<TVQEditorView*>(Views[View]);
}

bool TVQEditorText::ViewShown(TAlternateView View) const {
  // A view may exist and have a window yet display another editor, hence the check that its Editor
  // is this one.
  return Views[View] && Views[View]->HandleAllocated() && Views[View]->Editor == this;
}

bool TVQEditorText::WordWrapActive() const {
  if (WordWrap == 0 || !Data) return false;
  // A positive WordWrap is enough by itself. The value -1 wraps at the main view's width and stays
  // inactive until both that width and the character width are known.
  return WordWrap > 0 || (WordWrap == -1 && TextWidth[avMain] > 0 && CharWidth > 0);
}

bool TVQEditorText::SelectionSpansLines() const {
  const TTextSelectionRange& s = *Selections[ActiveView];
  return s.Start.Line != s.End.Line;
}

int TVQEditorText::BreakLength(int Kind) const {
  return Data && Kind > 0 ? Data->LineBreakLengths[static_cast<size_t>(Kind)] : 0;
}

void TVQEditorText::UpdateViewSizes() {
  if (ViewShown(avAlternate)) {
    UpdateVisibleLines(avAlternate);
    UpdateVisibleLines(avMain);
  }
}

// ---- Carets and selections of the views ----

const TCaretPos* TVQEditorText::GetOtherCaret() const {
  // Subtracting from 1 swaps the two view indices. The alternate view must exist even when it is
  // the active one and the main view's caret is returned.
  return Views[avAlternate] && Carets[avAlternate] ? Carets[1 - ActiveView].get() : nullptr;
}

const TSelectionRange* TVQEditorText::GetOtherSelection() const {
  return Views[avAlternate] && Selections[avAlternate] ? Selections[1 - ActiveView].get() : nullptr;
}

bool TVQEditorText::HasOtherSelection() const {
  const TSelectionRange* s = GetOtherSelection();
  return s && !static_cast<const TTextSelectionRange*>(s)->IsEmpty();
}

TTextCaretPos* TVQEditorText::NewCaretAt(TAlternateView View, int64_t Offset) {
  // The caller owns the returned caret. It starts with just the offset, and MoveCaretToOffset then
  // places it in the given view.
  auto* c = new TTextCaretPos(Offset);
  BeginNoUndo();
  MoveCaretToOffset(*c, View, false, false, Offset);
  EndNoUndo();
  return c;
}

int64_t TVQEditorText::GetViewCaretOffset(TAlternateView View) const { return Carets[View] ? Carets[View]->Offset : 0; }

bool TVQEditorText::InsertMovesAt(int64_t Offset) const {
  const TTextSelectionRange& s = *Selections[ActiveView];
  // With a selection from 10 to 20, offset 10 follows the start setting and 20 the end setting.
  // Any other offset, or an empty selection, moves when either setting is on.
  if (!s.IsEmpty()) {
    if (Offset == s.LowOffset()) return InsertAtStartMoves;
    if (Offset == s.HighOffset()) return InsertAtEndMoves;
  }
  return InsertAtStartMoves || InsertAtEndMoves;
}

// ---- Cloning and the alternate view ----

void TVQEditorText::CopySettingsTo(TVQEditorText& Other, TVQEditorBaseView* View) {
  Other.AllowPageBreak = AllowPageBreak;
  Other.CaretBiDi = CaretBiDi;
  Other.CaretComplex = CaretComplex;
  Other.SelectTillNextWord = SelectTillNextWord;
  Other.NumberLines = NumberLines;
  Other.NumberLinesOffset = NumberLinesOffset;
  Other.LineBreakDisplay = LineBreakDisplay;
  Other.ShowLineBreaks = ShowLineBreaks;
  Other.ShowSpaces = ShowSpaces;
  Other.IndentSize = IndentSize;
  Other.TabSize = TabSize;
  Other.TabStops = TabStops;
  Other.LastTabStop = LastTabStop;
  Other.LineBreakStyle = LineBreakStyle;
  Other.LineBreaksUniform = LineBreaksUniform;
  Other.SetOptions(Options);
  Other.WordWrap = WordWrap;
  Other.WordWrapIndent = WordWrapIndent;
  Other.WordChars = WordChars;
  Other.TextLayout = TextLayout;
  Other.FullWidth = FullWidth;
  if (FallbackFonts) Other.FallbackFonts = std::make_unique<QStringList>(*FallbackFonts);
  // The extra spacings are pixels: a view with another resolution gets them scaled.
  double rx = 1, ry = 1;
  if (View && Views[avMain]) {
    // The factor is target resolution over source resolution: from 96 to 600 dpi it is 6.25, so a
    // line spacing of 2 becomes 12.5 and is rounded to 13. Without both views the values are
    // copied unscaled.
    rx = static_cast<double>(View->logicalDpiX()) / Views[avMain]->logicalDpiX();
    ry = static_cast<double>(View->logicalDpiY()) / Views[avMain]->logicalDpiY();
  }
  Other.ExtraFontHeight = static_cast<int>(std::lround(ExtraFontHeight * ry));
  Other.ExtraLineSpacing = static_cast<int>(std::lround(ExtraLineSpacing * ry));
  Other.ExtraFontWidth = static_cast<int>(std::lround(ExtraFontWidth * rx));
}

std::unique_ptr<TVQViewableEditor> TVQEditorText::CreateLikeForView(TVQEditorBaseView* View) {
  // Makes an editor with the same settings but without text; CloneForView adds the buffer and the
  // line tables.
  auto e = NewForView(View);
  CopySettingsTo(*e, View);
  e->LayoutChanged();
  return e;
}

std::unique_ptr<TVQViewableEditor> TVQEditorText::CloneForView(TVQEditorBaseView* View) {
  auto e = NewForView(View);
  CopySettingsTo(*e, View);
  e->LayoutChanged();
  // The clone reads the same buffer; the buffer tells the editor that registers itself (SetData) when shown.
  e->Data = Data;
  // Data has to be set by now, because the clone's WordWrapActive answers false without it and its
  // lines would not be rebuilt. The positions are reset last, on finished tables.
  CopyLineTablesTo(*e);
  e->ResetPositionsToStart();
  return e;
}

void TVQEditorText::CopyLineTablesTo(TVQEditorText& Other) {
  // The worker's finished batches are taken first; the copy goes on with the work where the tables end.
  StopLayoutThread();
  // Restarting from a destructor covers the early return below as well as the normal end.
  struct TRestart {
    TVQEditorText& E;
    ~TRestart() { E.StartLayoutThread(); }
  } restart{*this};
  Other.ParaScanComplete = ParaScanComplete;
  Other.LinesComplete = LinesComplete;
  Other.BackgroundBreakCounts = BackgroundBreakCounts;
  FlushParaStep();
  Other.ParaCapacity = ParaCapacity;
  // The table is duplicated rather than shared, so later edits through one editor do not shift the
  // entries of the other.
  Other.ParaTable = ParaTable ? std::make_shared<TVQEditorLineBreakArray>(*ParaTable) : nullptr;
  Other.ParaTableCount = ParaTableCount;
  // Lines wrapped at the view's width do not fit another view, so the clone lays out its own. If
  // its width is not known yet, no display lines are made here.
  if (WordWrap == -1 && DataSize() > 0) {
    if (Other.WordWrapActive()) Other.RebuildDisplayLines(DataSize() > kBackgroundScanAbove, true, true);
    return;
  }
  if (WordWrap != 0) {
    Other.LineCapacities[avMain] = LineCapacities[avMain];
    Other.DisplayLines[avMain] =
        DisplayLines[avMain] ? std::make_shared<TVQEditorLineBreakArray>(*DisplayLines[avMain]) : nullptr;
  } else {
    // Without wrapping each paragraph is one display line, so both views point at the clone's
    // paragraph table itself instead of at copies.
    Other.DisplayLines = {Other.ParaTable, Other.ParaTable};
    Other.LineCapacities = {Other.ParaCapacity, Other.ParaCapacity};
    Other.LineCounts[avAlternate] = Other.Views[avAlternate] ? LineCounts[avMain] : 0;
  }
  Other.LineCounts[avMain] = LineCounts[avMain];
}

void TVQEditorText::SetAlternateView(TVQEditorBaseView* View, bool SharedWish) {
  DropTail();
  // The worker reads which views lay their lines out; it goes on from the tables afterwards.
  StopLayoutThread();
  struct TRestart {
    TVQEditorText& E;
    ~TRestart() { E.StartLayoutThread(); }
  } restart{*this};
  // Stored before the views are compared, because a call with the same view may still change the
  // wish; the last branch then only updates that view's visible lines.
  SharedWrapLayoutWanted = SharedWish;
  if (View != Views[avAlternate]) {
    if (View) {
      if (WordWrap != -1) LineCounts[avAlternate] = LineCounts[avMain];
      Views[avAlternate] = View;
      if (WordWrap != -1 || SharedWrapLayout) {
        DisplayLines[avAlternate] = DisplayLines[avMain];
        LineCapacities[avAlternate] = WordWrapActive() ? 0 : LineCapacities[avMain];
        LineIndents[avAlternate] = LineIndents[avMain];
      }
      // Caret, selection and scroll position are set up only when the alternate view first
      // appears. Replacing one alternate view by another keeps them.
      if (!Carets[avAlternate]) {
        Carets[avAlternate] = std::make_unique<TTextCaretPos>(*Carets[avMain]);
        Selections[avAlternate] = std::make_unique<TTextSelectionRange>(*Selections[avMain]);
        if (DisplayLines[avAlternate] != DisplayLines[avMain]) {
          // The view lays its own lines out: its positions are placed again then.
          Carets[avAlternate]->Stale = true;
          Selections[avAlternate]->Start.Stale = Selections[avAlternate]->End.Stale = true;
        }
        if (ViewCoupling == 2) {
          TopLines[avAlternate] = TopLines[avMain] + CouplingOffset;
        } else if (LineCounts[avMain] > 2) {
          TopLines[avAlternate] = std::min(StepLines(TopLines[avMain], VisibleLines[avMain], -1, avMain),
                                           StepLines(LineCounts[avMain] - 1, -VisibleLines[avMain], -1, avMain));
        } else {
          TopLines[avAlternate] = 0;
        }
        PendingFirst[avAlternate] = INT_MAX;
        PendingLast[avAlternate] = -1;
      }
    } else {
      // The switch must come before the alternate caret and selection are destroyed, since other
      // methods dereference the entries of ActiveView without a test.
      if (ActiveView == avAlternate) SetActiveView(avMain);
      ActiveView = avMain;
      Views[avAlternate] = nullptr;
      Carets[avAlternate].reset();
      Selections[avAlternate].reset();
      // Lines wrapped at the view's width belonged to the closing view and are released. In the
      // other modes the entry goes on sharing the main view's table.
      if (WordWrap == -1) {
        DisplayLines[avAlternate].reset();
        LineIndents[avAlternate].reset();
      } else {
        DisplayLines[avAlternate] = DisplayLines[avMain];
        LineIndents[avAlternate] = LineIndents[avMain];
      }
      LineCounts[avAlternate] = 0;
      LineCapacities[avAlternate] = 0;
      TextWidth[avAlternate] = TextHeight[avAlternate] = 0;
      SharedWrapLayout = false;
    }
    UpdateViewSizes();
  } else if (View && SharedWish != SharedWrapLayout && ViewShown(avAlternate)) {
    UpdateVisibleLines(avAlternate);
  }
}

// ---- Font metrics ----

int TVQEditorText::CharPixelWidth(char16_t Ch, TFontStyleIndex Style) {
  TVQEditorView* w = ViewWindow(avMain);
  if (!w) return CharWidth;
  if (FullWidth) Ch = CharToFullWidth(Ch);
  // Bit 1 of the style selects the bold table and bit 2 the italic one. The full-width mapping
  // comes first, so the glyph measured is the mapped one.
  return w->MeasureCharWidth(w->GetWidthTable(Style & 1, Style & 2), Ch, Style);
}

void TVQEditorText::MeasureFont() {
  TVQEditorView* w = ViewWindow(avMain);
  if (!w) return;
  const QFont f = w->font();
  const TFontStyleIndex style = FontStyleIndex(f.bold(), f.italic());
  ViewFontStyle = style;
  auto width = [&](char16_t c) { return w->MeasureCharWidth(w->GetWidthTable(f.bold(), f.italic()), c, style); };
  auto overhang = [&](char16_t c) -> int {
    TFontMetricsOverhangArray* t = w->GetOverhangTable(f.bold(), f.italic());
    return t ? w->MeasureCharOverhang(*t, c, style) : 0;
  };
  // An extra that would leave 3 pixels or less is ignored altogether: 7 with -3 gives 4, but 7
  // with -5 stays 7.
  auto plus = [](int base, int extra) { return base + extra > 3 ? base + extra : base; };
  const auto u16 = [](int v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); };
  const auto u8 = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 254)); };
  if (TextLayout == kLayoutMono) {
    // In the mono layout one wide sample character sets the cell for text, spaces and marks alike,
    // and overhangs are zero.
    const int cw = plus(width(FullWidth ? u'\u8349' : u'm'), ExtraFontWidth);
    CharWidth = u16(cw);
    LineHeight = u16(w->TextExtent(FullWidth ? u"\u8349" : u"m").height());
    DigitCellWidth = u16(plus(width(FullWidth ? u'\uFF10' : u'0'), ExtraFontWidth));
    PilcrowWidth = SpaceWidth = VisibleSpaceWidth = TabGlyphWidth = CharWidth;
    SpaceOverhang = TabOverhang = VisibleSpaceOverhang = 0;
    FixedPitch = true;
    RectangularAllowed = WordWrap == 0;
  } else {
    CharWidth = u16(width(u'x'));
    LineHeight = u16(w->TextExtent(u"AJjYy_").height());
    int digits = 0;
    // Digits may differ in width in a proportional font; taking the widest lets any number fit its
    // cells.
    for (char16_t d = u'0'; d <= u'9'; ++d) digits = std::max(digits, width(d));
    DigitCellWidth = u16(digits);
    PilcrowWidth = u16(width(u'\u00B6') + (TextLayout == kLayoutLTR ? overhang(u'\u00B6') : 0));
    SpaceWidth = u16(width(FullWidth ? u'\u3000' : u' '));
    VisibleSpaceWidth = u16(width(FullWidth ? u'\u30FB' : u'\u00B7'));
    const char16_t tabGlyph = TextLayout == kLayoutComplexRTL ? u'\u00AB' : u'\u00BB';
    TabGlyphWidth = u16(width(tabGlyph) + (TextLayout >= kLayoutComplexLTR ? overhang(tabGlyph) : 0));
    if (TextLayout == kLayoutLTR) {
      SpaceOverhang = u8(overhang(FullWidth ? u'\u3000' : u' '));
      TabOverhang = u8(overhang(tabGlyph));
      VisibleSpaceOverhang = u8(overhang(FullWidth ? u'\u30FB' : u'\u00B7'));
    } else {
      SpaceOverhang = TabOverhang = VisibleSpaceOverhang = 0;
    }
    // A narrow and a wide letter of equal width are taken as proof of a fixed pitch. Rectangular
    // selection depends on it, as columns line up only then, and on wrapping being off.
    FixedPitch = width(u'i') == width(u'M');
    RectangularAllowed = TextLayout == kLayoutLTR && FixedPitch && WordWrap == 0;
  }
  // These are cached choices, so a change of ShowSpaces needs them set again.
  CurSpaceWidth = ShowSpaces ? VisibleSpaceWidth : SpaceWidth;
  CurSpaceOverhang = ShowSpaces ? VisibleSpaceOverhang : SpaceOverhang;
  LineHeight = u16(plus(LineHeight, ExtraFontHeight));
}

void TVQEditorText::BeginSyntaxRuns(TAlternateView View, int64_t /*Offset*/) {
  RunView = View;
  // One run covers the whole text. Its end lies one past the size, so the position after the last
  // character is still inside it.
  RunEnd = DataSize() + 1;
  RunFontStyle = 0;
  if (TVQEditorView* w = ViewWindow(View)) RunFontStyle = FontStyleIndex(w->font().bold(), w->font().italic());
}

// ---- Tab rule ----

void TVQEditorText::TabWidth(int Column, size_t& Cursor, int IndentColumns, int X, int& Columns, int& Pixels) const {
  const int cw = std::max<int>(1, CharWidth);
  // In a proportional font the column is derived from the pixel position: X 50 with a character
  // width of 8 is column 6.
  if (!FixedPitch) Column = X / cw;
  bool done = false;
  if (IndentColumns > 0 && TabMode != 0) {
    // Columns now count from the wrap indent. Mode 2 also ignores the stop list: at column 6 with
    // an indent of 4 and a tab size of 4, the rest is 2 and the tab takes 2 columns.
    Column -= IndentColumns;
    if (TabMode == 2) {
      const int ts = std::max(1, TabSize);
      Columns = ts * (Column / ts + 1) - Column;
      done = true;
    }
  }
  if (!done) {
    while (Cursor < TabStops.size() && TabStops[Cursor] <= Column) ++Cursor;
    // Cursor only moves forward, so the tabs of a line must be taken from left to right with the
    // same cursor. A stop at the current column is already passed: with stops 4 and 10, column 5
    // gets 5 columns and column 10 has no listed stop left.
    if (Cursor < TabStops.size()) {
      Columns = TabStops[Cursor] - Column;
      ++Cursor;
    } else {
      const int ts = std::max(1, TabSize);
      // Behind the listed stops even steps go on from the last one: with a last stop of 10 and a
      // tab size of 4, column 15 reaches 18, which is 3 columns.
      Columns = LastTabStop + ts * ((Column - LastTabStop) / ts + 1) - Column;
    }
  }
  // The proportional case ends on a multiple of the character width: X 50, width 8 and 2 columns
  // lead to 64, so the tab is 14 pixels wide.
  Pixels = FixedPitch ? Columns * SpaceWidth : cw * (X / cw + Columns) - X;
  if (ShowSpaces) Pixels = std::max<int>(Pixels, TabGlyphWidth);
}

void TVQEditorText::AdvanceTab(int& Column, int& X, size_t& Cursor, int IndentColumns) const {
  int cols = 0, px = 0;
  TabWidth(Column, Cursor, IndentColumns, X, cols, px);
  if (FixedPitch) {
    Column += cols;
    X += px;
  } else {
    const int cw = std::max<int>(1, CharWidth);
    const int stop = X / cw + cols;
    int nx = stop * cw;
    // The visible tab mark may push X past the stop: from 50 with a mark of 20 pixels it lands on
    // 70, not 64, while Column still advances by the 2 columns of the stop.
    if (ShowSpaces) nx = std::max(nx, X + TabGlyphWidth);
    Column += stop - X / cw;
    X = nx;
  }
}

// ---- Row-end fill ----

void TVQEditorText::RowEndFill(QPoint& Pen, const QRect& Rect, TAlternateView View, const QColor& LineBackground,
                               int SelVirtualBefore, int SelVirtualCount, int SearchVirtualBefore,
                               int SearchVirtualCount) {
  TVQEditorView* w = ViewWindow(View);
  if (!w) return;
  const int top = Pen.y(), bottom = Pen.y() + LineHeight;
  auto fill = [&](int from, int to, const QColor& c) {
    // The given right and bottom limits are exclusive, but QRect's corner points are inclusive,
    // hence the +1 on the clip edges and the -1 on the result. Anything clipped away entirely is
    // not drawn.
    QRect r(QPoint(std::max(from, Rect.left()), std::max(top, Rect.top())),
            QPoint(std::min(to, Rect.right() + 1) - 1, std::min(bottom, Rect.bottom() + 1) - 1));
    if (r.width() > 0 && r.height() > 0) w->FillRect(r, c);
  };
  if (TextLayout == kLayoutComplexRTL) {
    // Here the free space lies to the left of the pen, which is left where it is.
    fill(Rect.left(), Pen.x(), LineBackground);
    return;
  }
  if (RectangularAllowed && (SelVirtualCount > 0 || SearchVirtualCount > 0)) {
    // Cells of the current space width: the search range's background where it lies, the selection's elsewhere
    // in the selection, the line's between and before them; runs of one colour are filled at once.
    QColor selBack, selText, srBack, srText;
    w->GetHighlightColors(true, false, selBack, selText, false);
    w->GetHighlightColors(false, true, srBack, srText, false);
    const int cell = std::max<int>(1, CurSpaceWidth);
    const auto in = [](int Col, int Before, int Count) { return Count > 0 && Col >= Before && Col < Before + Count; };
    // Counts are cells from the pen. A selection with 3 cells before it and 4 of its own makes 7:
    // the first 3 take the line's background, the others the selection's.
    const int cells = std::max(SelVirtualCount > 0 ? SelVirtualBefore + SelVirtualCount : 0,
                               SearchVirtualCount > 0 ? SearchVirtualBefore + SearchVirtualCount : 0);
    const auto colourOf = [&](int Col) -> const QColor& {
      if (in(Col, SearchVirtualBefore, SearchVirtualCount)) return srBack;
      if (in(Col, SelVirtualBefore, SelVirtualCount)) return selBack;
      return LineBackground;
    };
    const int x0 = Pen.x();
    for (int col = 0; col < cells;) {
      // The reference stays valid because colourOf returns one of the colours living outside the
      // loop, not a temporary.
      const QColor& c = colourOf(col);
      int end = col + 1;
      while (end < cells && colourOf(end) == c) ++end;
      fill(x0 + col * cell, x0 + end * cell, c);
      col = end;
    }
    Pen.setX(x0 + cells * cell);
  }
  fill(Pen.x(), Rect.right() + 1, LineBackground);
  // The pen ends at the right edge of the rectangle, or stays beyond it if the cells already ran
  // further.
  Pen.setX(std::max(Pen.x(), Rect.right() + 1));
}
