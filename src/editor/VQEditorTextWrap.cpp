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

bool TVQEditorText::WrapParagraph(int Para, TVQEditorLineBreak Entry, int64_t End, TAlternateView View, TWrapLines& Out,
                                  const std::function<bool()>* Stop, TWrapResume* Resume) {
  // Layouts 2 and 3 work on shaped lines, a paragraph at a time.
  if (bool done = true;
      TextLayout >= kLayoutComplexLTR && ShapedWrapParagraph(Para, Entry, End, View, Out, Stop, done)) {
    if (Resume) Resume->From = -1;
    return done;
  }
  const bool resuming = Resume && Resume->From > Entry.Start;
  const bool columns = WordWrap > 0;
  const int limit = WrapLimit(View);
  const bool autoIndent = WordWrapIndent < 0;
  // Column mode: a rest of a paragraph this short cannot fill a line.
  int64_t shortRest = -1;
  if (columns) {
    const int ts = std::max(1, TabSize);
    int chars = 0;
    if (TabStops.empty()) {
      chars = limit / ts;
    } else {
      for (int stop : TabStops)
        if (stop < limit) ++chars;
      if (TabStops.back() < limit) chars += (limit - LastTabStop) / ts;
    }
    shortRest = static_cast<int64_t>(chars) * std::max(1, Data->MinCharWidth);
  }
  // Past: beyond the line; Full: the line is complete.
  auto past = [&](int Col, int X) { return columns ? Col > limit : X > limit; };
  auto full = [&](int Col, int X) { return columns ? Col >= limit : X >= limit; };
  TCharReader reader(*Data);
  // ---- Font styles of the colouring runs ----
  // A pixel wrap in layout 0 on the window thread measures each character in the font style of its colouring run,
  // as the caret walks and the painter do (the layout thread leaves the runs to the window thread).
  const bool runs = TextLayout == kLayoutLTR && !columns && !Stop && ViewWindow(avMain);
  struct TRunsEnd {
    TVQEditorText& E;
    bool On;
    ~TRunsEnd() {
      if (On) E.LockSyntaxRuns();
    }
  } runsEnd{*this, runs};
  if (runs) EndSyntaxRuns();
  TFontStyleIndex style = ViewFontStyle;
  int64_t runEnd = INT64_MAX;
  auto beginRuns = [&](int64_t At) {
    if (!runs) return;
    BeginSyntaxRuns(View, At);
    style = RunFontStyle;
    runEnd = RunEnd;
  };
  auto nextRuns = [&](int64_t At) {
    while (At >= RunEnd) {
      const int64_t was = RunEnd;
      NextSyntaxRun();
      if (RunEnd <= was) RunEnd = INT64_MAX;
    }
    style = RunFontStyle;
    runEnd = RunEnd;
  };
  auto width = [&](char16_t C) -> int {
    if (TextLayout == kLayoutMono) return CharWidth;
    if (reader.Offset() >= runEnd) nextRuns(reader.Offset());
    if ((style & 3) != (ViewFontStyle & 3)) return CharPixelWidth(C, style);
    if (C >= Out.AsciiWidths.size()) return CharPixelWidth(C, ViewFontStyle);
    int16_t& w = Out.AsciiWidths[C];
    if (w < 0) w = static_cast<int16_t>(CharPixelWidth(C, ViewFontStyle));
    return w;
  };

  auto add = [&](int64_t Offset, int Kind, int Cols, int Px) {
    Out.Lines.push_back({Offset, static_cast<uint64_t>(Kind)});
    if (autoIndent) Out.Indents.push_back(PackWrapIndent(Cols, Px));
  };
  const int64_t paraStart = Entry.Start;
  const int64_t paraEnd = std::max(paraStart, End);
  const int paraCols = ParaWrapIndent(Para);
  const int paraPx = paraCols * CurSpaceWidth;
  size_t linesMade = 0;
  int64_t lineStart = paraStart;
  int indentCols = paraCols, indentPx = paraPx;  // of the line being filled
  int contCols = 0, contPx = 0;                  // of the continuation lines
  bool firstLine = true;
  // The fixed indent of continuation lines, dropped when it would leave less than three spaces of room.
  auto fixedIndent = [&] {
    if (autoIndent) return;
    contCols = paraCols + WordWrapIndent;
    contPx = contCols * CurSpaceWidth;
  };
  auto dropNarrowIndent = [&] {
    if (columns ? contCols + 3 >= limit : contPx + 3 * CurSpaceWidth >= limit) contCols = contPx = 0;
  };
  if (resuming) {
    // The line starting at the wrap point is already there; its indent is that of every continuation line.
    lineStart = Resume->From;
    contCols = Resume->ContCols;
    contPx = Resume->ContPx;
    if (!autoIndent) {
      fixedIndent();
      dropNarrowIndent();
    }
    indentCols = contCols;
    indentPx = contPx;
    firstLine = false;
  }
  const int64_t budgetEnd = Resume && Resume->Budget < INT64_MAX - lineStart ? lineStart + Resume->Budget : INT64_MAX;
  if (Resume) Resume->From = -1;
  if (!resuming) add(paraStart, static_cast<int>(Entry.Kind), paraCols, paraPx);
  if (columns && paraEnd - lineStart <= shortRest) return true;
  reader.Seek(lineStart, paraEnd);
  beginRuns(lineStart);
  for (;;) {
    int col = indentCols, x = indentPx;
    size_t tabCursor = 0;
    auto advance = [&](char16_t C, int& Cols, int& Px) {
      if (C == u'\t') {
        TabWidth(col, tabCursor, indentCols, x, Cols, Px);
      } else {
        Cols = IsMarkChar(C) ? 0 : 1;
        Px = Cols == 0 ? 0 : C == u' ' ? CurSpaceWidth : width(C);
      }
    };
    // a. The leading run of break characters; on a paragraph's first line its spaces and tabs are the
    // automatic indent.
    bool collecting = autoIndent && firstLine;
    int collectCols = paraCols, collectPx = paraPx;
    bool over = false;
    while (!reader.AtEnd() && IsBreakRunChar(reader.Peek())) {
      const char16_t c = reader.Peek();
      int dc = 0, dx = 0;
      advance(c, dc, dx);
      if (collecting) {
        if (c == u' ' || c == u'\t') {
          collectCols += dc;
          collectPx += dx;
        } else {
          collecting = false;
        }
      }
      reader.Take();
      reader.TakeMarks();
      col += dc;
      x += dx;
      if (columns ? full(col, x) : past(col, x)) {
        over = true;
        break;
      }
    }
    // b. The indent of the continuation lines.
    if (firstLine) {
      if (autoIndent) {
        contCols = collectCols;
        contPx = collectPx;
      } else {
        fixedIndent();
      }
      dropNarrowIndent();
    }
    // c, d. Word by word.
    int64_t lineEnd = -1;  // -1: the paragraph ends on this line
    if (over) {
      if (!reader.AtEnd()) lineEnd = reader.Offset();
    } else if (!reader.AtEnd()) {
      int64_t candidate = reader.Offset() > lineStart ? reader.Offset() : -1;
      int64_t lastFit = -1;
      bool overflow = false, blocked = false;
      for (;;) {
        while (!reader.AtEnd() && !IsBreakRunChar(reader.Peek())) {
          const char16_t c = reader.Peek();
          if (IsMarkChar(c)) {
            reader.Take();
            continue;
          }
          const int64_t before = reader.Offset();
          int dc = 0, dx = 0;
          advance(c, dc, dx);
          if (past(col + dc, x + dx)) {
            if (IsIdeographBreak(c) && before > lineStart) candidate = before;
            overflow = true;
            lastFit = before;
            break;
          }
          col += dc;
          x += dx;
          reader.Take();
          if (IsIdeographBreak(c)) {
            reader.TakeMarks();
            candidate = reader.Offset();
          }
        }
        if (overflow) break;
        while (!reader.AtEnd() && IsBreakRunChar(reader.Peek())) {
          int dc = 0, dx = 0;
          advance(reader.Peek(), dc, dx);
          if (past(col + dc, x + dx)) {
            blocked = true;
            break;
          }
          col += dc;
          x += dx;
          reader.Take();
          reader.TakeMarks();
        }
        if (reader.AtEnd() || full(col, x) || blocked) break;
        candidate = reader.Offset();
      }
      if (reader.AtEnd() && !overflow) {
        // The text ended on this line: below the maximum (or in column mode) the line keeps it all.
        if (!columns && full(col, x) && candidate > lineStart) lineEnd = candidate;
      } else if (overflow || full(col, x)) {
        if (candidate > lineStart) {
          lineEnd = candidate;
        } else if (overflow && lastFit > lineStart) {
          lineEnd = lastFit;
        } else if (overflow) {
          // Not even one character fits: it takes the line alone, with its marks.
          reader.Take();
          reader.TakeMarks();
          lineEnd = reader.AtEnd() ? -1 : reader.Offset();
        } else {
          lineEnd = reader.Offset();
        }
      } else {
        // A break character does not fit on a line not yet full: the line ends before it.
        lineEnd = reader.Offset();
      }
    }
    if (lineEnd < 0 || lineEnd >= paraEnd) break;
    add(lineEnd, 0, contCols, contPx);
    if (Stop && ++linesMade % 1024 == 0 && (*Stop)()) return false;
    lineStart = lineEnd;
    indentCols = contCols;
    indentPx = contPx;
    firstLine = false;
    if (columns && paraEnd - lineStart <= shortRest) break;
    if (lineStart >= budgetEnd) {
      Resume->From = lineStart;
      Resume->ContCols = contCols;
      Resume->ContPx = contPx;
      return true;
    }
    reader.Seek(lineStart, paraEnd);
    beginRuns(lineStart);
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
