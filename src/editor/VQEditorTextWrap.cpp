// Word wrap: cutting paragraphs into display lines at the view's width (pixels) or after a number of columns,
// the splice that replaces the display lines of a few paragraphs after an edit, and the word-wrap setting.
//
// A display line is filled word by word. A line may end after a run of break characters (dashes, spaces,
// controls; never the no-break spaces), and before or after any Hangul or CJK compatibility character. Combining
// marks add nothing and stay with the character before them. A word wider than the line is cut after the last
// character that fits. Continuation lines take a wrap indent: a fixed number of columns, or the paragraph's own
// leading whitespace; an indent that would leave less than three spaces of room is dropped.
//
// The text is read forward in small chunks from each line's start, so a paragraph of any length costs memory for
// one line at a time; a line that ends before what was read makes the next line read from its own start again.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "text/VQUnicode.h"

namespace {

constexpr size_t kWrapReadChunk = 256;

bool IsMarkChar(char16_t C) {
  const TUnicodeCategory c = UnicodeCategories[C];
  return c == ucMn || c == ucMc || c == ucMe;
}

// Hangul Jamo to Hangul Syllables, and CJK Compatibility Ideographs: a line may end before or after each.
bool IsIdeographBreak(char16_t C) { return (C >= 0x1100 && C <= 0xD7AF) || (C >= 0xF900 && C <= 0xFAFF); }

bool IsBreakRunChar(char16_t C) { return C == u'\t' || IsWrapBreakChar(C); }

}  // namespace

int TVQEditorText::WrapLimit(TAlternateView View) const {
  if (WordWrap > 0) return WordWrap;
  const int minimum = 10 * CharWidth + (WordWrapIndent > 0 ? SpaceWidth * WordWrapIndent : 0);
  return std::max(TextWidth[View] - LeftMargin - RightMargin, minimum);
}

int TVQEditorText::PackWrapIndent(int Columns, int Pixels) const {
  if (Pixels == Columns * CurSpaceWidth) return Columns;
  return static_cast<int>(0x80000000u | (static_cast<uint32_t>(Columns & 0x7FFF) << 16) |
                          static_cast<uint32_t>(Pixels & 0xFFFF));
}

void TVQEditorText::AddWorkLine(int64_t Offset, int Kind, int Columns, int Pixels) {
  AppendWorkLine({Offset, static_cast<uint64_t>(Kind)}, PackWrapIndent(Columns, Pixels));
}

void TVQEditorText::AppendWorkLine(TVQEditorLineBreak Entry, int Indent) {
  if (WorkLineCount >= WorkLineCapacity || !WorkLines) {
    WorkLineCapacity = std::max(WorkLineCapacity, WorkLineCount) + kTableGrowth;
    if (!WorkLines) WorkLines = std::make_shared<TVQEditorLineBreakArray>();
    WorkLines->resize(static_cast<size_t>(WorkLineCapacity));
  }
  if (WorkIndents) {
    if (static_cast<int>(WorkIndents->size()) < WorkLineCapacity)
      WorkIndents->resize(static_cast<size_t>(WorkLineCapacity));
    (*WorkIndents)[static_cast<size_t>(WorkLineCount)] = Indent;
  }
  (*WorkLines)[static_cast<size_t>(WorkLineCount++)] = Entry;
}

void TVQEditorText::LayoutParas(int First, int Last, TAlternateView View, bool /*Background*/, int /*LineBase*/) {
  if (!WordWrapActive()) {
    for (int p = First; p <= Last; ++p) {
      const TVQEditorLineBreak e = ParaEntry(p);
      AddWorkLine(e.Start, static_cast<int>(e.Kind), 0, 0);
    }
    return;
  }
  try {
    TWrapLines lines;
    for (int p = First; p <= Last; ++p) {
      const TVQEditorLineBreak entry = ParaEntry(p), next = ParaEntry(p + 1);
      const int64_t end = std::max<int64_t>(entry.Start, next.Start - BreakLength(static_cast<int>(next.Kind)));
      lines.Clear();
      WrapParagraph(p, entry, end, View, lines, nullptr);
      for (size_t i = 0; i < lines.Lines.size(); ++i)
        AppendWorkLine(lines.Lines[i], i < lines.Indents.size() ? lines.Indents[i] : 0);
    }
  } catch (...) {
    // The editor shows the paragraphs unwrapped rather than a half-built table.
    WordWrap = 0;
    WorkLineCount = -1;
  }
}

// The wrap of one paragraph in the plain layouts: the settings it reads, the font styles of the colouring runs,
// the indents, and the line being filled. Each line is filled in steps: (a) the leading run of break characters,
// (b) on the first line, the indent of the continuation lines, (c, d) word by word up to where the line ends.
struct TVQEditorText::TParaWrap {
  // Reads the characters of one stretch of a buffer forward, one at a time, with the next one in view.
  class TCharReader {
   public:
    explicit TCharReader(const TVQEditorData& Data) : data_(Data) {}
    void Seek(int64_t From, int64_t To) {
      pos_ = {};
      pos_.Offset = From;
      data_.InitPos(pos_);
      to_ = To;
      offset_ = From;
      count_ = next_ = 0;
    }
    bool AtEnd() {
      if (next_ < count_) return false;
      if (pos_.Offset >= to_) return true;
      count_ = data_.ReadNextChars(pos_, chars_, kWrapReadChunk, to_, ends_, false);
      next_ = 0;
      return count_ == 0;
    }
    // Only after AtEnd() said false.
    char16_t Peek() const { return chars_[next_]; }
    void Take() { offset_ = ends_[next_++]; }
    // Takes the combining marks that follow.
    void TakeMarks() {
      while (!AtEnd() && IsMarkChar(Peek())) Take();
    }
    // The offset before the next character.
    int64_t Offset() const { return offset_; }

   private:
    const TVQEditorData& data_;
    PosVQEdit pos_;
    int64_t to_ = 0, offset_ = 0;
    size_t count_ = 0, next_ = 0;
    char16_t chars_[kWrapReadChunk];
    int64_t ends_[kWrapReadChunk];
  };

  TVQEditorText& E;
  TWrapLines& Out;
  const TAlternateView View;
  const bool Columns;  // column mode, else pixels
  const int Limit;
  const bool AutoIndent;
  TCharReader Reader;
  // ---- Font styles of the colouring runs ----
  // A pixel wrap in layout 0 on the window thread measures each character in the font style of its colouring run,
  // as the caret walks and the painter do (the layout thread leaves the runs to the window thread).
  bool Runs = false;
  TFontStyleIndex Style;
  int64_t RunEnd = INT64_MAX;
  // The indents: the paragraph's own, that of the line being filled, that of the continuation lines.
  int ParaCols = 0, ParaPx = 0;
  int IndentCols = 0, IndentPx = 0;
  int ContCols = 0, ContPx = 0;
  bool FirstLine = true;
  int64_t LineStart = 0;
  // The line being filled: its column and pixel x, and the tab-stop cursor.
  int Col = 0, X = 0;
  size_t TabCursor = 0;

  TParaWrap(TVQEditorText& Editor, TAlternateView V, TWrapLines& Lines, int ParaIndent)
      : E(Editor),
        Out(Lines),
        View(V),
        Columns(Editor.WordWrap > 0),
        Limit(Editor.WrapLimit(V)),
        AutoIndent(Editor.WordWrapIndent < 0),
        Reader(*Editor.Data),
        Style(Editor.ViewFontStyle),
        ParaCols(ParaIndent),
        ParaPx(ParaIndent * Editor.CurSpaceWidth),
        IndentCols(ParaCols),
        IndentPx(ParaPx) {}

  // Past: beyond the line; Full: the line is complete.
  bool Past(int C, int Px) const { return Columns ? C > Limit : Px > Limit; }
  bool Full(int C, int Px) const { return Columns ? C >= Limit : Px >= Limit; }

  // Column mode: a rest of a paragraph this short cannot fill a line.
  int64_t ShortRest() const {
    if (!Columns) return -1;
    const int ts = std::max(1, E.TabSize);
    int chars = 0;
    if (E.TabStops.empty()) {
      chars = Limit / ts;
    } else {
      for (int stop : E.TabStops)
        if (stop < Limit) ++chars;
      if (E.TabStops.back() < Limit) chars += (Limit - E.LastTabStop) / ts;
    }
    return static_cast<int64_t>(chars) * std::max(1, E.Data->MinCharWidth);
  }

  void BeginRuns(int64_t At) {
    if (!Runs) return;
    E.BeginSyntaxRuns(View, At);
    Style = E.RunFontStyle;
    RunEnd = E.RunEnd;
  }
  void NextRuns(int64_t At) {
    while (At >= E.RunEnd) {
      const int64_t was = E.RunEnd;
      E.NextSyntaxRun();
      if (E.RunEnd <= was) E.RunEnd = INT64_MAX;
    }
    Style = E.RunFontStyle;
    RunEnd = E.RunEnd;
  }
  int Width(char16_t C) {
    if (E.TextLayout == kLayoutMono) return E.CharWidth;
    if (Reader.Offset() >= RunEnd) NextRuns(Reader.Offset());
    if ((Style & 3) != (E.ViewFontStyle & 3)) return E.CharPixelWidth(C, Style);
    if (C >= Out.AsciiWidths.size()) return E.CharPixelWidth(C, E.ViewFontStyle);
    int16_t& w = Out.AsciiWidths[C];
    if (w < 0) w = static_cast<int16_t>(E.CharPixelWidth(C, E.ViewFontStyle));
    return w;
  }
  // The columns and pixels of C at the end of the line being filled.
  void Advance(char16_t C, int& Cols, int& Px) {
    if (C == u'\t') {
      E.TabWidth(Col, TabCursor, IndentCols, X, Cols, Px);
    } else {
      Cols = IsMarkChar(C) ? 0 : 1;
      Px = Cols == 0 ? 0 : C == u' ' ? E.CurSpaceWidth : Width(C);
    }
  }

  void Add(int64_t Offset, int Kind, int Cols, int Px) {
    Out.Lines.push_back({Offset, static_cast<uint64_t>(Kind)});
    if (AutoIndent) Out.Indents.push_back(E.PackWrapIndent(Cols, Px));
  }
  // The fixed indent of continuation lines, dropped when it would leave less than three spaces of room.
  void FixedIndent() {
    if (AutoIndent) return;
    ContCols = ParaCols + E.WordWrapIndent;
    ContPx = ContCols * E.CurSpaceWidth;
  }
  void DropNarrowIndent() {
    if (Columns ? ContCols + 3 >= Limit : ContPx + 3 * E.CurSpaceWidth >= Limit) ContCols = ContPx = 0;
  }
  // The line starting at the wrap point is already there; its indent is that of every continuation line.
  void ResumeAt(const TWrapResume& R) {
    LineStart = R.From;
    ContCols = R.ContCols;
    ContPx = R.ContPx;
    if (!AutoIndent) {
      FixedIndent();
      DropNarrowIndent();
    }
    IndentCols = ContCols;
    IndentPx = ContPx;
    FirstLine = false;
  }
  // The next line starts at At with the continuation indent.
  void NextLine(int64_t At) {
    LineStart = At;
    IndentCols = ContCols;
    IndentPx = ContPx;
    FirstLine = false;
  }

  // Fills the line from LineStart: where the next line starts, or -1 when the paragraph ends on this one.
  int64_t FillLine() {
    Col = IndentCols;
    X = IndentPx;
    TabCursor = 0;
    int collectCols = ParaCols, collectPx = ParaPx;
    const bool over = TakeLeadingBreaks(collectCols, collectPx);
    // b. The indent of the continuation lines.
    if (FirstLine) {
      if (AutoIndent) {
        ContCols = collectCols;
        ContPx = collectPx;
      } else {
        FixedIndent();
      }
      DropNarrowIndent();
    }
    if (over) return Reader.AtEnd() ? -1 : Reader.Offset();
    return Reader.AtEnd() ? -1 : FillWords();
  }

  // a. The leading run of break characters; on a paragraph's first line its spaces and tabs are the automatic
  // indent (added to CollectCols and CollectPx). True when the run filled the line.
  bool TakeLeadingBreaks(int& CollectCols, int& CollectPx) {
    bool collecting = AutoIndent && FirstLine;
    while (!Reader.AtEnd() && IsBreakRunChar(Reader.Peek())) {
      const char16_t c = Reader.Peek();
      int dc = 0, dx = 0;
      Advance(c, dc, dx);
      if (collecting) {
        if (c == u' ' || c == u'\t') {
          CollectCols += dc;
          CollectPx += dx;
        } else {
          collecting = false;
        }
      }
      Reader.Take();
      Reader.TakeMarks();
      Col += dc;
      X += dx;
      if (Columns ? Full(Col, X) : Past(Col, X)) return true;
    }
    return false;
  }

  // c, d. Word by word: where the next line starts, or -1 when the paragraph ends on this one.
  int64_t FillWords() {
    int64_t candidate = Reader.Offset() > LineStart ? Reader.Offset() : -1;
    int64_t lastFit = -1;
    bool overflow = false, blocked = false;
    for (;;) {
      if (TakeWord(candidate, lastFit)) {
        overflow = true;
        break;
      }
      while (!Reader.AtEnd() && IsBreakRunChar(Reader.Peek())) {
        int dc = 0, dx = 0;
        Advance(Reader.Peek(), dc, dx);
        if (Past(Col + dc, X + dx)) {
          blocked = true;
          break;
        }
        Col += dc;
        X += dx;
        Reader.Take();
        Reader.TakeMarks();
      }
      if (Reader.AtEnd() || Full(Col, X) || blocked) break;
      candidate = Reader.Offset();
    }
    if (Reader.AtEnd() && !overflow) {
      // The text ended on this line: below the maximum (or in column mode) the line keeps it all.
      return !Columns && Full(Col, X) && candidate > LineStart ? candidate : -1;
    }
    if (!overflow && !Full(Col, X)) {
      // A break character does not fit on a line not yet full: the line ends before it.
      return Reader.Offset();
    }
    if (candidate > LineStart) return candidate;
    if (overflow && lastFit > LineStart) return lastFit;
    if (overflow) {
      // Not even one character fits: it takes the line alone, with its marks.
      Reader.Take();
      Reader.TakeMarks();
      return Reader.AtEnd() ? -1 : Reader.Offset();
    }
    return Reader.Offset();
  }

  // The characters of one word (up to a break character) while they fit; a line may also end before or after an
  // ideograph (Candidate). True when a character did not fit (LastFit: the offset before it).
  bool TakeWord(int64_t& Candidate, int64_t& LastFit) {
    while (!Reader.AtEnd() && !IsBreakRunChar(Reader.Peek())) {
      const char16_t c = Reader.Peek();
      if (IsMarkChar(c)) {
        Reader.Take();
        continue;
      }
      const int64_t before = Reader.Offset();
      int dc = 0, dx = 0;
      Advance(c, dc, dx);
      if (Past(Col + dc, X + dx)) {
        if (IsIdeographBreak(c) && before > LineStart) Candidate = before;
        LastFit = before;
        return true;
      }
      Col += dc;
      X += dx;
      Reader.Take();
      if (IsIdeographBreak(c)) {
        Reader.TakeMarks();
        Candidate = Reader.Offset();
      }
    }
    return false;
  }
};

bool TVQEditorText::WrapParagraph(int Para, TVQEditorLineBreak Entry, int64_t End, TAlternateView View, TWrapLines& Out,
                                  const std::function<bool()>* Stop, TWrapResume* Resume) {
  // Layouts 2 and 3 work on shaped lines, a paragraph at a time.
  if (bool done = true;
      TextLayout >= kLayoutComplexLTR && ShapedWrapParagraph(Para, Entry, End, View, Out, Stop, done)) {
    if (Resume) Resume->From = -1;
    return done;
  }
  TParaWrap w(*this, View, Out, ParaWrapIndent(Para));
  w.Runs = TextLayout == kLayoutLTR && !w.Columns && !Stop && ViewWindow(avMain);
  struct TRunsEnd {
    TVQEditorText& E;
    bool On;
    ~TRunsEnd() {
      if (On) E.LockSyntaxRuns();
    }
  } runsEnd{*this, w.Runs};
  if (w.Runs) EndSyntaxRuns();
  const int64_t shortRest = w.ShortRest();
  const int64_t paraStart = Entry.Start;
  const int64_t paraEnd = std::max(paraStart, End);
  const bool resuming = Resume && Resume->From > Entry.Start;
  w.LineStart = paraStart;
  if (resuming) w.ResumeAt(*Resume);
  const int64_t budgetEnd =
      Resume && Resume->Budget < INT64_MAX - w.LineStart ? w.LineStart + Resume->Budget : INT64_MAX;
  if (Resume) Resume->From = -1;
  if (!resuming) w.Add(paraStart, static_cast<int>(Entry.Kind), w.ParaCols, w.ParaPx);
  if (w.Columns && paraEnd - w.LineStart <= shortRest) return true;
  size_t linesMade = 0;
  for (;;) {
    w.Reader.Seek(w.LineStart, paraEnd);
    w.BeginRuns(w.LineStart);
    const int64_t lineEnd = w.FillLine();
    if (lineEnd < 0 || lineEnd >= paraEnd) break;
    w.Add(lineEnd, 0, w.ContCols, w.ContPx);
    if (Stop && ++linesMade % 1024 == 0 && (*Stop)()) return false;
    w.NextLine(lineEnd);
    if (w.Columns && paraEnd - w.LineStart <= shortRest) break;
    if (w.LineStart >= budgetEnd) {
      Resume->From = w.LineStart;
      Resume->ContCols = w.ContCols;
      Resume->ContPx = w.ContPx;
      return true;
    }
  }
  return true;
}

void TVQEditorText::RelayoutParas(int First, int Last, TAlternateView View, int64_t Delta, int OldFirst, int OldEnd) {
  WorkLineCapacity = 8 * (Last - First + 1);
  WorkLines = std::make_shared<TVQEditorLineBreakArray>(static_cast<size_t>(WorkLineCapacity));
  WorkIndents =
      WordWrapIndent < 0 ? std::make_shared<std::vector<int>>(static_cast<size_t>(WorkLineCapacity)) : nullptr;
  WorkLineCount = 0;
  LayoutParas(First, Last, View, false, -2);
  auto dropWork = [&] {
    WorkLines.reset();
    WorkIndents.reset();
    WorkLineCount = WorkLineCapacity = 0;
  };
  if (WorkLineCount < 0 || !WordWrapActive()) {
    dropWork();
    SetLineTableCapacity(ParaCapacity);
    LineCounts = {ParaTableCount, Views[avAlternate] ? ParaTableCount : 0};
    return;
  }
  TVQEditorLineBreakArray& t = *DisplayLines[View];
  const int added = WorkLineCount, removed = OldEnd - OldFirst;
  const int oldCount = LineCounts[View], newCount = oldCount - removed + added;
  if (newCount > static_cast<int>(t.size())) {
    const int cap = (newCount + kTableGrowth - 1) / kTableGrowth * kTableGrowth;
    t.resize(static_cast<size_t>(cap));
    if (LineIndents[View]) LineIndents[View]->resize(static_cast<size_t>(cap));
    LineCapacities[View] = cap;
  }
  auto move = [&](auto& Table) {
    const auto from = Table.begin() + OldEnd, to = Table.begin() + oldCount;
    if (added > removed)
      std::copy_backward(from, to, to + (added - removed));
    else if (added < removed)
      std::copy(from, to, Table.begin() + OldFirst + added);
  };
  move(t);
  std::copy(WorkLines->begin(), WorkLines->begin() + added, t.begin() + OldFirst);
  if (LineIndents[View] && WorkIndents) {
    move(*LineIndents[View]);
    std::copy(WorkIndents->begin(), WorkIndents->begin() + added, LineIndents[View]->begin() + OldFirst);
  }
  if (Delta != 0)
    for (int i = OldFirst + added; i < newCount; ++i) t[static_cast<size_t>(i)].Start += Delta;
  LineCounts[View] = newCount;
  if (DisplayLines[avAlternate] == DisplayLines[avMain]) LineCounts[avAlternate] = Views[avAlternate] ? newCount : 0;
  dropWork();
  // A margin that now needs another digit is widened when the edit is finished (WidenMarginForCount).
}

// The display line of a view whose entry starts exactly at Offset (a paragraph start), by binary search.
static int LineStartingAt(const TVQEditorLineBreakArray& T, int Count, int64_t Offset) {
  int lo = 0, hi = Count - 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (T[static_cast<size_t>(mid)].Start < Offset)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void TVQEditorText::LinesFollowParas(int FirstPara, int /*Removed*/, int Added, int64_t Delta) {
  if (!WordWrapActive()) {
    LineCounts = {ParaTableCount, Views[avAlternate] ? ParaTableCount : 0};
    return;
  }
  const int lastPara = FirstPara + Added;  // the changed paragraphs, in the new table
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (v == avAlternate && (!Views[avAlternate] || DisplayLines[avAlternate] == DisplayLines[avMain])) continue;
    const TLineTablePtr& t = DisplayLines[v];
    if (t && t != ParaTable && !LinesComplete[v] && LineCounts[v] < 2) continue;  // nothing laid out yet
    if (!t || t == ParaTable || LineCounts[v] < 2) {
      RebuildDisplayLines(false, v == avMain, v == avAlternate);
      continue;
    }
    const int count = LineCounts[v];
    // The first changed paragraph starts where it did; the paragraph after the change starts Delta later.
    const int64_t firstStart = ParaEntry(FirstPara).Start;
    const bool toClosing = ParaScanComplete && lastPara + 1 >= ParaTableCount - 1;
    const int64_t oldNext = toClosing ? INT64_MAX : ParaEntry(lastPara + 1).Start - Delta;
    if (!LinesComplete[v]) {
      // A table still being filled: nothing to do beyond its frontier, and a change across the frontier cuts
      // the table back to the first changed paragraph.
      const int64_t frontier = (*t)[static_cast<size_t>(count - 1)].Start;
      if (frontier <= firstStart) continue;
      if (frontier < oldNext) {
        TruncateLinesAt(v, firstStart);
        if (LayoutThread) LayoutThread->TablesChanged();
        continue;
      }
    }
    const int oldFirst = LineStartingAt(*t, count - 1, firstStart);
    const int oldEnd = toClosing ? count - 1 : LineStartingAt(*t, count, oldNext);
    RelayoutParas(FirstPara, lastPara, v, Delta, oldFirst, oldEnd);
    if (!WordWrapActive()) return;
  }
}

void TVQEditorText::SetWordWrap(int Wrap, int Indent) {
  if (Wrap == WordWrap && Indent == WordWrapIndent) return;
  StopLayoutThread();
  WordWrap = Wrap;
  WordWrapIndent = Indent;
  RectangularAllowed = FixedPitch && Wrap == 0 && TextLayout <= kLayoutMono;
  if (!Data) {
    SetLineTableCapacity(ParaCapacity);
    return;
  }
  std::array<int64_t, kViewCount> topOffset{-1, -1};
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (DisplayLines[v] && LineCounts[v] >= 2)
      topOffset[v] = LineEntry(v, std::min(TopLines[v], LineCounts[v] - 2)).Start;
  }
  if (ParaTableCount > 0) {
    if (WordWrapActive()) {
      RebuildDisplayLines(DataSize() > kBackgroundScanAbove, true, true);
    } else {
      FlushParaStep();
      SetLineTableCapacity(ParaCapacity);
      LineCounts = {ParaTableCount, Views[avAlternate] ? ParaTableCount : 0};
    }
  }
  if (DataSize() == 0 || LineHeight == 0 || TextWidth[avMain] == 0) return;
  BeginUpdate();
  BeginNoUndo();
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Views[v] || !Carets[v] || LineCounts[v] < 2) continue;
    RecomputePositions(v);
    if (topOffset[v] >= 0 && (v == ActiveView || ViewCoupling == 0)) TopLines[v] = LineOfOffset(v, topOffset[v]);
    TTextSelectionRange& s = *Selections[v];
    if (Wrap != 0 && s.Rectangular) {
      s.Rectangular = false;
      s.CollapseTo(*Carets[v]);
    }
    ScrollX[v] = 0;
    InvalidateView(v);
  }
  RecomputeSharedPositions(false);
  EndNoUndo();
  // The top lines stay where the text they showed went; the caret may lie outside them.
  EndUpdateNoScroll();
  CaretMoved();
}
