// The text editor's line tables: the paragraph table built by scanning the buffer, the display-line tables of
// the two views and their sharing, the lookups, the incremental update after each buffer edit, the observer
// reactions to deletions, insertions, appends and resets, the layout-change bracket and the repaint bookkeeping.
//
// Every incremental update goes through one routine (RescanChange): it rescans only the paragraphs that the edit
// touched, stepping back over a paragraph that ends in a lone CR so that an LF arriving right after it joins it
// into one CR LF break, and going on past an LF that a CR now precedes. An edit thus never leaves a CR LF pair
// split across two entries, whatever half of it the edit touched.
#include <QFont>
#include <algorithm>
#include <climits>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "platform/scopeguard.h"

namespace {

// Sets the size of both stack buffers in ReadChunks: 4096 UTF-16 units take 8 KB and as many
// 64-bit offsets another 32 KB, so raising it costs stack in each caller.
constexpr size_t kReadChunk = 4096;

// The capacity of a first scan: one entry per 64 bytes, in steps of 1024, between 1024 and 262,144.
int FirstScanCapacity(int64_t Size) {
  // Both divisions round up: 100,000 bytes give 1563 entries, which become 2048. The clamp runs in
  // 64 bits before the cast, so a very large text cannot overflow the int.
  int64_t n = (Size + 63) / 64;
  n = (n + TVQEditorText::kTableGrowth - 1) / TVQEditorText::kTableGrowth * TVQEditorText::kTableGrowth;
  return static_cast<int>(std::clamp<int64_t>(n, TVQEditorText::kTableGrowth, TVQEditorText::kFirstCapacityMax));
}

}  // namespace

// ---- Reading and scanning ----

void TVQEditorText::ReadChunks(int64_t From, int64_t To,
                               const std::function<void(const char16_t*, const int64_t*, size_t)>& F) const {
  if (!Data || From >= To) return;
  PosVQEdit p;
  p.Offset = From;
  Data->InitPos(p);
  char16_t buf[kReadChunk];
  // ends[i] is the offset just after character i. Offsets belong to the stored data, so they
  // cannot be worked out from a character's index in the chunk and have to travel with the text.
  int64_t ends[kReadChunk];
  while (p.Offset < To) {
    const size_t n = Data->ReadNextChars(p, buf, kReadChunk, To, ends, false);
    // A read that yields nothing ends the loop. Without this the offset would not advance and the
    // loop would spin.
    if (n == 0) break;
    F(buf, ends, n);
  }
}

void TVQEditorText::ReadRange(int64_t From, int64_t To, std::u16string& Text, std::vector<int64_t>& Ends) const {
  Text.clear();
  Ends.clear();
  ReadChunks(From, To, [&](const char16_t* Chars, const int64_t* After, size_t N) {
    Text.append(Chars, N);
    Ends.insert(Ends.end(), After, After + N);
  });
}

// Appends to Out without clearing it and adds to Counts, so a caller can put its own first entry
// in beforehand. One scanner serves the whole range, which lets a CR at the end of one chunk join
// an LF at the start of the next; Finish then reports a break still held back at the end of the
// range.
void TVQEditorText::ScanBreaks(int64_t From, int64_t To, TVQEditorLineBreakArray& Out,
                               std::array<int64_t, 4>& Counts) const {
  TLineBreakScanner scan;
  auto add = [&](int64_t At, int Kind) {
    // An entry pairs the offset just after a break, where the next paragraph starts, with the kind
    // of that break. The text of paragraph i therefore ends at Start(i + 1) minus the length of
    // Kind(i + 1).
    Out.push_back({At, static_cast<uint64_t>(Kind)});
    if (Kind >= 1 && Kind <= 3) ++Counts[static_cast<size_t>(Kind)];
  };
  ReadChunks(From, To, [&](const char16_t* buf, const int64_t* ends, size_t n) {
    scan.Scan(
        n, [buf](size_t I) { return buf[I]; }, [ends](size_t I) { return ends[I]; }, add);
  });
  scan.Finish(add);
}

// Works in one direction: an update can turn uniform text into mixed text, while SetBreakStyles
// decides afresh after a full scan. Once the flag is cleared the loop skips the other styles, so
// the mode change is announced at most once per call.
void TVQEditorText::NoteBreakStyles(const std::array<int64_t, 4>& Counts) {
  for (int k = 1; k <= 3; ++k) {
    if (Counts[static_cast<size_t>(k)] == 0 || k == LineBreakStyle || !LineBreaksUniform) continue;
    LineBreaksUniform = false;
    if (TVQEditorView* w = ViewWindow(avMain)) w->DoModeChanged();
  }
}

// ---- Table management ----

void TVQEditorText::SetLineTableCapacity(int N) { PlaceLineTable(N, nullptr); }

// Gives the paragraph table a capacity of N, by resizing it in place or by installing a table that
// was handed in. Without active wrap both views point at this same table and carry no indents;
// with wrap the views' own tables must survive the change.
void TVQEditorText::PlaceLineTable(int N, TLineTablePtr Table) {
  if (!ParaTable) ParaTable = std::make_shared<TVQEditorLineBreakArray>();
  if (WordWrapActive()) {
    // Display lines that share the paragraph table keep its entries: a table that goes becomes theirs, one that
    // stays is copied for them.
    if (DisplayLines[avMain] == ParaTable) {
      // The pending shift belongs to the paragraph table, by index. It is written into the entries
      // before the display lines take them over, or their offsets would stay wrong by
      // ParaStepDelta.
      FlushParaStep();
      if (!Table) DisplayLines[avMain] = std::make_shared<TVQEditorLineBreakArray>(*ParaTable);
      LineCapacities[avMain] = ParaCapacity;
    }
    if (DisplayLines[avAlternate] == ParaTable) DisplayLines[avAlternate] = DisplayLines[avMain];
    if (Table) {
      ParaCapacity = N;
      ParaTable = std::move(Table);
    } else if (N != ParaCapacity || static_cast<int>(ParaTable->size()) != N) {
      ParaCapacity = N;
      ParaTable->resize(static_cast<size_t>(N));
    }
    return;
  }
  ParaCapacity = N;
  if (Table)
    ParaTable = std::move(Table);
  else
    ParaTable->resize(static_cast<size_t>(N));
  DisplayLines = {ParaTable, ParaTable};
  LineCapacities = {N, N};
  LineIndents = {nullptr, nullptr};
}

void TVQEditorText::SetDisplayLineCapacity(int N, TAlternateView View) {
  // A view that still shares the paragraph table lets go of it here. Resizing it below for display
  // lines would otherwise resize the paragraph table as well.
  for (auto& t : DisplayLines)
    if (t && t == ParaTable) t.reset();
  // A negative WordWrapIndent means an indent stored per line, which needs a second array parallel
  // to the line table. Other settings follow from the line's kind and need no array.
  auto indents = [&] {
    return WordWrapIndent < 0 ? std::make_shared<std::vector<int>>(static_cast<size_t>(N)) : nullptr;
  };
  if (SharedWrapLayout || WordWrap > 0) {
    if (!DisplayLines[avMain]) DisplayLines[avMain] = std::make_shared<TVQEditorLineBreakArray>();
    DisplayLines[avMain]->resize(static_cast<size_t>(N));
    DisplayLines[avAlternate] = DisplayLines[avMain];
    // The alternate view borrows the main view's table and indents here, and its capacity of 0
    // says that it has no table of its own.
    LineCapacities = {N, 0};
    LineIndents[avMain] = indents();
    LineIndents[avAlternate] = LineIndents[avMain];
    return;
  }
  const auto other = static_cast<TAlternateView>(1 - View);
  // The views shared one table until now but are laid out separately from here on. The other view
  // drops its reference, because resizing for this view would change the other's lines too.
  if (DisplayLines[avMain] && DisplayLines[avMain] == DisplayLines[avAlternate]) {
    DisplayLines[other].reset();
    LineIndents[other].reset();
    LineCapacities[other] = 0;
  }
  if (!DisplayLines[View]) DisplayLines[View] = std::make_shared<TVQEditorLineBreakArray>();
  DisplayLines[View]->resize(static_cast<size_t>(N));
  LineCapacities[View] = N;
  LineIndents[View] = indents();
}

void TVQEditorText::RescanLineBreaks(bool Background) {
  // The tail goes and the worker stops before a table is touched, because the worker fills the
  // same tables. After that the routes are tried in order: adopt a known table, scan behind the
  // first screen, set up an empty text, or scan everything now.
  DropTail();
  StopLayoutThread(false);
  LayoutPending = false;
  ParaTableCount = 0;
  LineCounts = {0, 0};
  ParaScanComplete = true;
  LinesComplete = {true, true};
  if (AdoptKnownParas()) return;
  ++FullScans;
  const int64_t size = DataSize();
  if (Background && size > kBackgroundScanAbove) {
    // The worker scans (and lays out) behind the first screen; the tables start as one frontier at offset 0.
    BackgroundBreakCounts = {};
    ParaCapacity = 0;
    SetLineTableCapacity(kBackgroundGrowth);
    ParaStepFrom = 0;
    ParaStepDelta = 0;
    (*ParaTable)[0] = {0, 0};
    // A single entry with ParaScanComplete false is a frontier: the paragraph at offset 0 has
    // begun but its end is unknown. Code that counts paragraphs as entries minus one sees none
    // yet.
    ParaTableCount = 1;
    ParaScanComplete = false;
    if (WordWrapActive()) {
      RebuildDisplayLines(true, true, true);
    } else {
      LineCounts = {1, Views[avAlternate] ? 1 : 0};
      StartLayoutThread();
    }
    LineTableChanged();
    return;
  }
  // An empty text still gets two entries at offset 0, a start and a closing one, which make one
  // empty paragraph. The lookups need at least two entries to answer from the table.
  if (size == 0) {
    LineBreaksUniform = true;
    if (LineBreakStyle == 0) LineBreakStyle = 1;
    const int cap = ParaCapacity > 1 ? ParaCapacity : kTableGrowth;
    ParaCapacity = 0;
    SetLineTableCapacity(cap);
    ParaCapacity = cap;
    ParaStepFrom = 0;
    ParaStepDelta = 0;
    (*ParaTable)[0] = {0, 0};
    (*ParaTable)[1] = {0, 0};
    ParaTableCount = 2;
    if (WordWrapActive()) {
      RebuildDisplayLines(false, true, true);
    } else {
      LineCounts = {2, Views[avAlternate] ? 2 : 0};
    }
    LineTableChanged();
    return;
  }
  // The table runs from an entry at 0 to a closing entry at the text size, so it holds one entry
  // more than there are paragraphs. With one byte per character, "ab", LF, "cd" gives starts 0, 3
  // and 5, the middle one with kind 2: two paragraphs. A break at the very end leaves an empty
  // last paragraph.
  TVQEditorLineBreakArray found;
  std::array<int64_t, 4> counts{};
  found.push_back({0, 0});
  ScanBreaks(0, size, found, counts);
  found.push_back({size, 0});
  // An existing capacity is kept, so scanning again does not shrink the table. The estimate serves
  // a first scan, and the loop below corrects it when the lines are shorter than it assumed.
  int cap = ParaCapacity == 0 ? FirstScanCapacity(size) : ParaCapacity;
  while (cap < static_cast<int>(found.size())) cap += kTableGrowth;
  SetLineTableCapacity(cap);
  ParaStepFrom = 0;
  ParaStepDelta = 0;
  std::copy(found.begin(), found.end(), ParaTable->begin());
  ParaTableCount = static_cast<int>(found.size());
  ParasRescanned += ParaTableCount - 1;
  SetBreakStyles(counts);
  if (WordWrapActive()) {
    RebuildDisplayLines(false, true, true);
  } else {
    LineCounts = {ParaTableCount, Views[avAlternate] ? ParaTableCount : 0};
  }
  LineTableChanged();
}

// Takes over a paragraph table prepared elsewhere and so saves the scan. It must belong to this
// very data object and agree in size, and its count must leave room in an int for growth. On false
// nothing has been changed and RescanLineBreaks goes on with its own scan; empty text is left to
// it too.
bool TVQEditorText::AdoptKnownParas() {
  const int64_t size = DataSize();
  if (!KnownParas || KnownParasFor != Data || KnownParas->Size() != size || size == 0) return false;
  const size_t n = KnownParas->TableSize();
  if (n > static_cast<size_t>(INT_MAX - kTableGrowth)) return false;
  TLineTablePtr made = KnownParas->TakeTable();
  // The handed-over table may be larger than its n entries, and the excess becomes spare capacity.
  // Its size has to fit an int because capacities are ints.
  const bool take = made && made->size() >= n && made->size() <= static_cast<size_t>(INT_MAX);
  if (take) {
    // The writer made the table in this form: it takes the old table's place as it is.
    const int cap = static_cast<int>(made->size());
    PlaceLineTable(cap, std::move(made));
  } else {
    int cap = std::max(ParaCapacity == 0 ? FirstScanCapacity(size) : ParaCapacity, kTableGrowth);
    if (cap < static_cast<int>(n)) cap = static_cast<int>((n + kTableGrowth - 1) / kTableGrowth * kTableGrowth);
    SetLineTableCapacity(cap);
  }
  ParaStepFrom = 0;
  ParaStepDelta = 0;
  // Writes the entries straight into the table's memory, so the capacity must have been raised to
  // at least n before this point.
  if (!take) KnownParas->TableInto(ParaTable->data());
  ParaTableCount = static_cast<int>(n);
  SetBreakStyles(KnownParas->Counts());
  if (WordWrapActive()) {
    // Only the layout is left: the worker does it behind the first screen.
    RebuildDisplayLines(true, true, true);
  } else {
    LineCounts = {ParaTableCount, Views[avAlternate] ? ParaTableCount : 0};
  }
  LineTableChanged();
  return true;
}

// Takes the most frequent break as the text's style. The comparison is strict, so a tie goes to
// the lower number: 10 breaks of style 1 and 10 of style 2 give style 1 and a text that is not
// uniform. Without breaks the current style stays and the text counts as uniform.
void TVQEditorText::SetBreakStyles(const std::array<int64_t, 4>& Counts) {
  if (Counts[1] + Counts[2] + Counts[3] == 0) {
    LineBreaksUniform = true;
    return;
  }
  int best = 1;
  for (int k = 2; k <= 3; ++k)
    if (Counts[static_cast<size_t>(k)] > Counts[static_cast<size_t>(best)]) best = k;
  LineBreakStyle = static_cast<uint8_t>(best);
  int others = 0;
  for (int k = 1; k <= 3; ++k)
    if (k != best && Counts[static_cast<size_t>(k)] > 0) ++others;
  LineBreaksUniform = others == 0;
}

// Lays out the whole view at once into the work tables and moves them into place when they are
// complete. It needs a finished paragraph table, since the last paragraph laid out is
// ParaTableCount - 2, the one before the closing entry.
void TVQEditorText::LayoutViewNow(TAlternateView View) {
  if (DisplayLines[View] != ParaTable) DisplayLines[View].reset();
  // Wrapping gives at least as many lines as paragraphs, so the paragraph capacity is a sensible
  // start. The minimum of 1 keeps the work table from being empty.
  WorkLineCapacity = std::max(ParaCapacity, 1);
  WorkLines = std::make_shared<TVQEditorLineBreakArray>(static_cast<size_t>(WorkLineCapacity));
  WorkIndents =
      WordWrapIndent < 0 ? std::make_shared<std::vector<int>>(static_cast<size_t>(WorkLineCapacity)) : nullptr;
  WorkLineCount = 0;
  LayoutParas(0, ParaTableCount - 2, View, false, -2);
  // If wrap is not active once LayoutParas is done, the work tables are thrown away and
  // SetLineTableCapacity points the views back at the paragraph table.
  if (!WordWrapActive()) {
    WorkLines.reset();
    WorkIndents.reset();
    WorkLineCount = WorkLineCapacity = 0;
    SetLineTableCapacity(ParaCapacity);
    LineCounts[View] = ParaTableCount;
    return;
  }
  // The closing entry at the text size needs a slot of its own. Layout may have filled the table
  // to the last one, and then it grows first.
  if (WorkLineCount == WorkLineCapacity) {
    WorkLineCapacity += kTableGrowth;
    WorkLines->resize(static_cast<size_t>(WorkLineCapacity));
  }
  (*WorkLines)[static_cast<size_t>(WorkLineCount++)] = {DataSize(), 0};
  DisplayLines[View] = std::move(WorkLines);
  LineIndents[View] = std::move(WorkIndents);
  LineCapacities[View] = WorkLineCapacity;
  LineCounts[View] = WorkLineCount;
  WorkLineCount = WorkLineCapacity = 0;
}

void TVQEditorText::RebuildDisplayLines(bool Background, bool Main, bool Alternate) {
  DropTail();
  StopLayoutThread();
  LayoutPending = false;
  // An unfinished paragraph scan forces the background route whatever the caller asked for,
  // because LayoutViewNow relies on a closed paragraph table.
  if (WordWrapActive() && (!ParaScanComplete || (Background && DataSize() > kBackgroundScanAbove))) {
    // Each view that lays its lines out starts from one frontier at offset 0; the worker fills the tables.
    auto fresh = [&](TAlternateView V) {
      DisplayLines[V] = std::make_shared<TVQEditorLineBreakArray>(static_cast<size_t>(kBackgroundGrowth));
      (*DisplayLines[V])[0] = {0, 0};
      LineIndents[V] =
          WordWrapIndent < 0 ? std::make_shared<std::vector<int>>(static_cast<size_t>(kBackgroundGrowth)) : nullptr;
      LineCapacities[V] = kBackgroundGrowth;
      LineCounts[V] = 1;
      LinesComplete[V] = false;
    };
    if (Main) {
      // An alternate view that used the main table has to be laid out as well, since it would
      // otherwise keep a table that the main view has just replaced. The test must come before
      // fresh() swaps the main table.
      if (DisplayLines[avAlternate] && DisplayLines[avAlternate] == DisplayLines[avMain]) Alternate = true;
      fresh(avMain);
    }
    if (SharedWrapLayout || WordWrap > 0) {
      DisplayLines[avAlternate] = DisplayLines[avMain];
      LineIndents[avAlternate] = LineIndents[avMain];
      LineCounts[avAlternate] = Views[avAlternate] ? LineCounts[avMain] : 0;
      LineCapacities[avAlternate] = 0;
      LinesComplete[avAlternate] = LinesComplete[avMain];
    } else if (Views[avAlternate]) {
      if (Alternate) fresh(avAlternate);
    } else {
      DisplayLines[avAlternate].reset();
      LineIndents[avAlternate].reset();
      LineCounts[avAlternate] = LineCapacities[avAlternate] = 0;
    }
    StartLayoutThread();
    return;
  }
  if (Main) {
    // The same rule for the immediate route. The shared reference is dropped before the main
    // layout, and the flag makes the alternate view get its own lines further down, unless it
    // shares the new ones.
    if (DisplayLines[avAlternate] && DisplayLines[avAlternate] == DisplayLines[avMain]) {
      DisplayLines[avAlternate].reset();
      LineIndents[avAlternate].reset();
      Alternate = true;
    }
    LineCounts[avMain] = 0;
    if (Alternate) LineCounts[avAlternate] = 0;
    LayoutViewNow(avMain);
    // LayoutViewNow may have ended without wrap, with both views back on the paragraph table. Then
    // the alternate view needs just its count, and no second layout.
    if (!WordWrapActive()) {
      LineCounts[avAlternate] = Views[avAlternate] ? LineCounts[avMain] : 0;
      return;
    }
  }
  if (SharedWrapLayout || WordWrap > 0) {
    DisplayLines[avAlternate] = DisplayLines[avMain];
    LineIndents[avAlternate] = LineIndents[avMain];
    LineCounts[avAlternate] = Views[avAlternate] ? LineCounts[avMain] : 0;
    LineCapacities[avAlternate] = 0;
  } else if (Views[avAlternate]) {
    if (Alternate) {
      LineCounts[avAlternate] = 0;
      LayoutViewNow(avAlternate);
    }
  } else {
    DisplayLines[avAlternate].reset();
    LineIndents[avAlternate].reset();
    LineCounts[avAlternate] = LineCapacities[avAlternate] = 0;
  }
}

// ---- Lookups ----

// The largest index in From..Count-2 whose Start <= Offset (From for a table without lines there).
template <class TEntry>
static int LastStartAtOrBefore(const TEntry& Entry, int Count, int64_t Offset, int From = 0) {
  // The last entry closes the table and starts no line, so the search ends at Count - 2. With
  // starts 0, 5, 9 and a closing 12, offset 7 gives 1 and offset 12 gives 2, the last line.
  int lo = From, hi = Count - 2;
  if (hi <= From) return From;
  while (lo < hi) {
    // The middle is rounded up because lo moves to mid itself. Rounded down, lo = 3 and hi = 4
    // would give 3 again and the loop would not end.
    const int mid = lo + (hi - lo + 1) / 2;
    if (Entry(mid).Start <= Offset)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

int TVQEditorText::LineOfOffset(TAlternateView View, int64_t Offset) {
  LockShownAt(Offset);
  if (!DisplayLines[View] || LineCounts[View] < 2) {
    Unlock();
    return 0;
  }
  // Before a tail the head is searched, from its start on the tail.
  const TLineGap& g = GapOf(View);
  // While a tail exists, the entries from Head up to Base are a hole without valid lines. The
  // search therefore stays in one part, and an offset inside the hole gives the last finished line
  // of the head.
  const bool inTail = g.HasTail() && Offset >= g.Start;
  const int line = LastStartAtOrBefore([&](int I) { return LineEntry(View, I); },
                                       g.HasTail() && !inTail ? g.Head : LineCounts[View], Offset, inTail ? g.Base : 0);
  Unlock();
  return line;
}

// An offset exactly on a boundary belongs to the paragraph that begins there, and the end of the
// text to the last paragraph. The first entry is the answer when there is no table yet.
int TVQEditorText::ParaOfOffset(int64_t Offset) {
  LockShownAt(Offset);
  if (!ParaTable || ParaTableCount < 2) {
    Unlock();
    return 0;
  }
  const bool inTail = ParaGap.HasTail() && Offset >= ParaGap.Start;
  const int para = LastStartAtOrBefore([&](int I) { return ParaEntry(I); },
                                       ParaGap.HasTail() && !inTail ? ParaGap.Head : ParaTableCount, Offset,
                                       inTail ? ParaGap.Base : 0);
  Unlock();
  return para;
}

// The counterpart of ParaOfOffset for an offset that ends a range: a boundary belongs to the
// paragraph before it. With starts 0, 5, 9 and 12, offset 5 gives 0 here but 1 there.
int TVQEditorText::ParaEndingAt(int64_t Offset) {
  LockShownAt(Offset);
  if (!ParaTable || ParaTableCount < 2) {
    Unlock();
    return 0;
  }
  // The smallest i whose next Start >= Offset (in the head or the tail before a tail).
  int lo = 0, hi = ParaTableCount - 2;
  if (ParaGap.HasTail()) {
    if (Offset > ParaGap.Start)
      lo = ParaGap.Base;
    else
      hi = std::min(hi, std::max(0, ParaGap.Head - 2));
  }
  while (lo < hi) {
    // Here hi moves to mid, so the middle is rounded down; rounding up could leave hi where it is
    // for good.
    const int mid = lo + (hi - lo) / 2;
    if (ParaEntry(mid + 1).Start >= Offset)
      hi = mid;
    else
      lo = mid + 1;
  }
  Unlock();
  return lo;
}

int TVQEditorText::ParaBoundsOfOffset(int64_t Offset, int64_t& Start, int64_t& NextStart) {
  const int p = ParaOfOffset(Offset);
  if (!ParaTable || ParaTableCount < 2) {
    Start = NextStart = 0;
    return 0;
  }
  Start = ParaEntry(p).Start;
  NextStart = ParaEntry(p + 1).Start;
  return p;
}

// Asks for the paragraphs up to INT_MAX, so the count is that of the whole text and not of the
// part scanned so far. The closing entry is not counted.
int TVQEditorText::ParaCount() {
  LockParasTo(INT_MAX);
  Unlock();
  return std::max(0, ParaTableCount - 1);
}

void TVQEditorText::GetParaText(int Index, int64_t& Start, std::u16string& Text, bool WithBreak, int64_t& End) {
  Text.clear();
  Start = End = 0;
  // The entry after the paragraph is needed too, since it holds where the paragraph ends and by
  // which break. Both are copied under the lock, and the text is read after it is released.
  LockParasTo(Index + 1);
  if (!ParaTable || Index < 0 || Index > ParaTableCount - 2) {
    Unlock();
    return;
  }
  Start = ParaEntry(Index).Start;
  const TVQEditorLineBreak next = ParaEntry(Index + 1);
  Unlock();
  End = WithBreak ? static_cast<int64_t>(next.Start) : next.Start - BreakLength(static_cast<int>(next.Kind));
  std::vector<int64_t> ends;
  ReadRange(Start, End, Text, ends);
  // The last paragraph has no break in the data. A caller that wants breaks gets CR LF added to
  // non-empty text, while End keeps the real offset, so Text can be longer than Start to End
  // suggests.
  if (WithBreak && next.Kind == 0 && !Text.empty()) Text += u"\r\n";
}

void TVQEditorText::GetParaTextAt(int64_t Offset, int64_t& Start, std::u16string& Text, bool WithBreak, int64_t& End) {
  GetParaText(ParaOfOffset(Offset), Start, Text, WithBreak, End);
}

// Gives the offset where a line's text stops, without its break. The last line known, and a line
// beyond the table, give the end of the data.
int64_t TVQEditorText::LineTextEnd(TAlternateView View, int Line) {
  LockLinesTo(Line + 1, View);
  if (!DisplayLines[View] || Line + 1 >= LineCounts[View]) {
    Unlock();
    return DataSize();
  }
  const TVQEditorLineBreak next = LineEntry(View, Line + 1);
  Unlock();
  return next.Start - BreakLength(static_cast<int>(next.Kind));
}

int TVQEditorText::StepLines(int Line, int Delta, int Clamp, TAlternateView View) {
  // The sum is taken in 64 bits, so a large Delta cannot overflow before it is limited.
  int64_t r = static_cast<int64_t>(Line) + Delta;
  if (r < 0) return 0;
  // Before a tail: a step up from the tail lays out the text above it (a few steps at most) or stops at its first
  // line; a step down from the head into the hole waits for the worker, as at the head's end without a tail.
  const TLineGap& g = GapOf(View);
  if (g.HasTail() && r >= g.Head - 1 && r < g.Base) {
    if (Line >= g.Base) {
      for (int i = 0; i < 8 && g.HasTail() && r < g.Base && ExtendTailUp(); ++i) {
      }
      if (g.HasTail() && r < g.Base) r = g.Base;
    } else {
      LockLinesTo(static_cast<int>(std::min<int64_t>(r + 1, INT_MAX)), View);
      Unlock();
      if (g.HasTail() && r >= g.Head - 1 && r < g.Base) r = std::max(0, g.Head - 2);
    }
  }
  // The table may be short because the worker has not got that far. The needed entry is asked for
  // first, and the last line is read afterwards from the count as it then stands.
  if (r > LineCounts[View] - 2 && !TablesComplete()) {
    LockLinesTo(static_cast<int>(std::min<int64_t>(r + 1, INT_MAX)), View);
    Unlock();
  }
  const int last = LineCounts[View] - 2;
  if (r > last) return Clamp >= 0 ? Clamp : std::max(0, last);
  return static_cast<int>(r);
}

int TVQEditorText::LineWrapIndent(int Line, TAlternateView View) {
  int px;
  return LineWrapIndentEx(Line, View, px);
}

int TVQEditorText::LineWrapIndentEx(int Line, TAlternateView View, int& Pixels) {
  Pixels = 0;
  if (WordWrap == 0 || WordWrapIndent == 0 || Line <= 0 || !WordWrapActive() || !DisplayLines[View] ||
      Line >= LineCounts[View])
    return 0;
  int cols = 0;
  if (WordWrapIndent > 0) {
    cols = LineEntry(View, Line).Kind == 0 ? WordWrapIndent : 0;
  } else {
    if (!LineIndents[View] || Line >= static_cast<int>(LineIndents[View]->size())) return 0;
    const int v = (*LineIndents[View])[static_cast<size_t>(Line)];
    // A negative entry packs both values: columns in bits 16 to 30, pixels in the low 16 bits. The
    // pattern 0x80030019 means 3 columns and 25 pixels. A plain entry holds columns, and the
    // pixels are then columns times CurSpaceWidth.
    if (v < 0) {
      Pixels = v & 0xFFFF;
      return (v >> 16) & 0x7FFF;
    }
    cols = v;
  }
  Pixels = cols * CurSpaceWidth;
  return cols;
}

int TVQEditorText::LineAtY(int Y, TAlternateView View) {
  // A line height of 0 means that the font has not been measured, and the division below could
  // then fail. The top line is the answer in that case.
  if (LineHeight == 0) return TopLines[View];
  const int textTop = Views[View] ? Views[View]->TextRect.top() : 0;
  // With the text at 0, a margin of 4 and rows of 16 pixels, Y = 40 gives 36 / 16 = 2 rows below
  // the top line. Points above the text give the top line itself.
  int rows = (Y - textTop - TopMargin) / (LineHeight + ExtraLineSpacing);
  rows = std::min(rows, VisibleLines[View]);
  if (rows <= 0) return TopLines[View];
  return StepLines(TopLines[View], rows, -1, View);
}

// Fills List with line indexes where pages start, followed by the index after the last line, so
// two neighbours bound a page. For 120 lines and 50 per page it holds 0, 50, 100, 120. Without
// active wrap or without text it holds a single 0.
void TVQEditorText::GetPageStarts(std::vector<int64_t>& List, const TSelectionRange* Range, bool BySteps) {
  List.clear();
  if (!WordWrapActive() || DataSize() == 0) {
    List.push_back(0);
    return;
  }
  if (ParaTableCount == 0) RescanLineBreaks(false);
  if (!TablesComplete()) WaitForWholeText();
  const TAlternateView v = avMain;
  int first = 0, endIndex = LineCounts[v] - 1;
  if (Range) {
    const int64_t lo = std::min(OffsetOf(Range->StartPos()), OffsetOf(Range->EndPos()));
    const int64_t hi = std::max(OffsetOf(Range->StartPos()), OffsetOf(Range->EndPos()));
    first = LineOfOffset(v, lo);
    const int hl = LineOfOffset(v, hi);
    // A range that ends exactly at the start of a line does not take that line in; one that
    // reaches into it does.
    endIndex = hl + (hi > LineEntry(v, hl).Start ? 1 : 0);
  }
  const int page = std::max(1, VisibleLines[v]);
  int start = first;
  for (;;) {
    List.push_back(start);
    if (start >= endIndex) break;
    int candidate =
        BySteps ? StepLines(start, std::min(page, endIndex - start), endIndex, v) : std::min(start + page, endIndex);
    candidate = std::min(candidate, endIndex);
    // A page has to move on by at least one line, or the loop would keep adding the same start.
    if (candidate <= start) candidate = start + 1;
    int next = candidate;
    for (int i = start + 1; i < candidate; ++i)
      if (LineEntry(v, i).Kind == 4) {
        next = i;
        break;
      }
    start = next;
  }
}

// ---- Incremental updates ----

void TVQEditorText::FlushParaStep() {
  // Entries from ParaStepFrom on are stored without the pending ParaStepDelta, which spares an
  // edit from rewriting the rest of the table. This loop writes the shift into them, for callers
  // that need exact stored values.
  if (ParaStepDelta != 0 && ParaTable)
    for (int i = ParaStepFrom; i < ParaTableCount; ++i) (*ParaTable)[static_cast<size_t>(i)].Start += ParaStepDelta;
  ParaStepFrom = ParaTableCount;
  ParaStepDelta = 0;
}

// Replaces the entries First to Last - 1 with New and shifts those from Last on by Delta. Starts
// 0, 10, 20, 30, 40 and three bytes inserted at 12 leave the entries as stored, with a shift of 3
// from index 2. Two more bytes at 35 write 23 and 33 into entries 2 and 3 and leave a shift of 5
// from index 4, which reads 45.
void TVQEditorText::SpliceParas(int First, int Last, const TVQEditorLineBreakArray& New, int64_t Delta) {
  auto& t = *ParaTable;
  // Move the pending shift's start to First: the entries in between take it (or give it back).
  if (ParaStepDelta == 0) {
    ParaStepFrom = First;
  } else if (ParaStepFrom < First) {
    for (int i = ParaStepFrom; i < First; ++i) t[static_cast<size_t>(i)].Start += ParaStepDelta;
  } else {
    // The pending shift starts further down, so these entries are exact. They lose the shift now
    // because they will lie within its reach, and they read the same afterwards.
    for (int i = First; i < ParaStepFrom && i < ParaTableCount; ++i) t[static_cast<size_t>(i)].Start -= ParaStepDelta;
  }
  ParaStepFrom = First;
  const int removed = Last - First, added = static_cast<int>(New.size());
  const int newCount = ParaTableCount + added - removed;
  if (ParaCapacity < newCount) {
    const int grow = added - removed;
    ParaCapacity += grow / 256 * 256 + 256;
    if (ParaCapacity < newCount) ParaCapacity = newCount;
    t.resize(static_cast<size_t>(ParaCapacity));
  }
  // The iterators are taken after the resize, which may move the storage. The tail overlaps its
  // new place, so it is copied from the back when it moves up and from the front when it moves
  // down.
  const auto tailFrom = t.begin() + Last, tailTo = t.begin() + ParaTableCount;
  if (added > removed)
    std::copy_backward(tailFrom, tailTo, tailTo + (added - removed));
  else if (added < removed)
    std::copy(tailFrom, tailTo, t.begin() + First + added);
  // The new entries are stored exact; the tail keeps its stored values and the shift grows by Delta.
  std::copy(New.begin(), New.end(), t.begin() + First);
  ParaTableCount = newCount;
  ParaStepFrom = First + added;
  ParaStepDelta += Delta;
  // When shifts cancel out, as when typed text is deleted again, nothing is pending and the start
  // goes to the end of the table.
  if (ParaStepDelta == 0) ParaStepFrom = ParaTableCount;
}

// First to Last is the changed range in the new text, and Delta the growth in size. The paragraph
// table still describes the old text, so Last - Delta is the old end. For "aa", CR, "bb" with an
// LF inserted at 3, the scan steps back to paragraph 0, reads offsets 2 to 4, and replaces start 3
// with start 4.
TVQEditorText::TSplice TVQEditorText::RescanChange(int64_t First, int64_t Last, int64_t Delta) {
  const int64_t size = DataSize(), oldSize = size - Delta;
  TSplice s;
  // While the background scan runs, the table ends in a frontier: a paragraph whose end is not known yet.
  const int frontier = ParaScanComplete ? -1 : ParaTableCount - 1;
  if (frontier >= 0) {
    const TVQEditorLineBreak f = ParaEntry(frontier);
    // Only the part not scanned yet changed: the worker reads it when it gets there.
    if (First > f.Start || (First == f.Start && f.Kind != 3)) {
      s.First = frontier + 1;
      return s;
    }
  }
  int scanPara = ParaOfOffset(First);
  // A paragraph that begins right after a lone CR at the change: the CR may now be followed by an LF.
  if (scanPara > 0 && ParaEntry(scanPara).Kind == 3 && ParaEntry(scanPara).Start == First) --scanPara;
  const int first = scanPara + 1;
  const int closing = ParaTableCount - 1;
  // Looks one offset beyond the old range, so a change that ends right before a paragraph start
  // takes in that paragraph too. Its break may pair up with what the change left behind.
  const int64_t oldLast = Last - Delta + 1;
  // The change reaches the frontier paragraph: the tables end before the change and the scan goes on from there.
  auto cutBack = [&] {
    s.First = first;
    s.Removed = closing - scanPara;
    TruncateToFrontier(scanPara);
    return s;
  };
  if (frontier >= 0 && oldLast >= ParaEntry(frontier).Start) return cutBack();
  // last names the first entry that is kept; those from first up to it are replaced. A change that
  // reaches the old end of the text keeps just the closing entry.
  int last = oldLast >= oldSize ? closing : std::min(closing, ParaOfOffset(oldLast) + 1);
  if (last < first) last = first;
  const int64_t scanStart = ParaEntry(scanPara).Start;
  // The text of the first paragraph before the change is unchanged and holds no break: the scan starts at the
  // change (or at that paragraph's break, when the change lies beyond it).
  int64_t scanFrom = scanStart;
  if (scanPara + 1 <= closing) {
    const TVQEditorLineBreak n = ParaEntry(scanPara + 1);
    scanFrom = std::max(scanStart, std::min<int64_t>(First, n.Start - BreakLength(static_cast<int>(n.Kind))));
  }
  TVQEditorLineBreakArray found;
  for (;;) {
    const TVQEditorLineBreak end = ParaEntry(last);
    // The kept entry's break is left out of the scan, as the entry already describes it. The
    // closing entry has no break, so there the scan may run to the end of the text.
    const int64_t scanEnd =
        last >= closing && frontier < 0 ? size : end.Start + Delta - BreakLength(static_cast<int>(end.Kind));
    // Likewise the text of the last paragraph after the change (its old offsets shifted by Delta): the scan ends
    // where it begins, and a CR right before it is a break of its own, as the character after it says. So an
    // edit in a long line costs the edit's length, not the line's.
    int64_t scanTo = scanEnd;
    if (last > scanPara) {
      const int64_t restFrom = std::max(Last - Delta, static_cast<int64_t>(ParaEntry(last - 1).Start)) + Delta;
      if (restFrom >= Last && restFrom < scanEnd) scanTo = restFrom;
    }
    const int64_t from = std::min(scanFrom, scanTo);
    found.clear();
    s.Counts = {};
    ScanBreaks(from, scanTo, found, s.Counts);
    BytesRescanned += scanTo - from;
    // A CR ending the stretch right before an LF break: the two are one CR LF break.
    if (end.Kind == 2 && !found.empty() && found.back().Start == scanEnd && found.back().Kind == 3) {
      if (last == frontier) return cutBack();
      if (last < closing) {
        // Takes in the paragraph whose LF break the CR has joined and scans again. last grows on
        // each such turn and stops at the closing entry, so the loop ends.
        ++last;
        continue;
      }
    }
    break;
  }
  ParasRescanned += static_cast<int64_t>(found.size()) + 1;
  s.First = first;
  s.Removed = last - first;
  s.Added = static_cast<int>(found.size());
  SpliceParas(first, last, found, Delta);
  // Runs after the splice, because the display lines are brought in line with the paragraph table
  // in its new form. The paragraph before the first replaced entry is passed too, since its text
  // changed.
  LinesFollowParas(s.First - 1, s.Removed, s.Added, Delta);
  return s;
}

// Cuts the tables back so that paragraph Para becomes the frontier, and leaves the rest to the
// worker. The shift is written out first, so the entries that remain hold their offsets without
// it.
void TVQEditorText::TruncateToFrontier(int Para) {
  FlushParaStep();
  const int64_t at = ParaEntry(Para).Start;
  ParaTableCount = Para + 1;
  ParaStepFrom = ParaTableCount;
  ParaScanComplete = false;
  if (!WordWrapActive()) {
    LineCounts = {ParaTableCount, Views[avAlternate] ? ParaTableCount : 0};
  } else {
    for (int v = 0; v < kViewCount; ++v) TruncateLinesAt(static_cast<TAlternateView>(v), at);
  }
  // A running worker is told that its tables were cut. Without one, LayoutPending records that
  // there is work left.
  if (LayoutThread) LayoutThread->TablesChanged();
  LayoutPending = LayoutPending || !LayoutThread;
}

void TVQEditorText::TruncateLinesAt(TAlternateView View, int64_t Offset) {
  if (!ViewNeedsLayout(View) || LineCounts[View] < 1) return;
  const int count = LineCounts[View];
  // A view whose own frontier lies at or before Offset holds nothing that the cut would remove.
  // Otherwise the line found becomes its new frontier.
  if (LinesComplete[View] || LineEntry(View, count - 1).Start > Offset) {
    // The paragraph's first line: the first entry at or after Offset.
    int lo = 0, hi = count - 1;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (LineEntry(View, mid).Start < Offset)
        lo = mid + 1;
      else
        hi = mid;
    }
    LineCounts[View] = lo + 1;
    LinesComplete[View] = false;
    if (View == avMain && DisplayLines[avAlternate] == DisplayLines[avMain]) {
      LineCounts[avAlternate] = Views[avAlternate] ? LineCounts[avMain] : 0;
      LinesComplete[avAlternate] = false;
    }
  }
}

void TVQEditorText::LayoutAfterDelete(int64_t Length, int64_t Offset) {
  const TSplice s = RescanChange(Offset, Offset, -Length);
  // Paragraph indexes behind the edit change only when the numbers removed and added differ, and
  // what depends on those indexes is told just then.
  if (s.Removed != s.Added) ParasShifted(s.First, s.Removed, s.Added);
}

void TVQEditorText::LayoutAfterInsert(const TVQEditorData* /*NewData*/, int64_t Length, int64_t Offset) {
  LayoutAfterReplace(nullptr, Length, 0, Offset);
}

void TVQEditorText::LayoutAfterReplace(const TVQEditorData* /*NewData*/, int64_t NewLength, int64_t OldLength,
                                       int64_t Offset) {
  const TSplice s = RescanChange(Offset, Offset + NewLength, NewLength - OldLength);
  // A break of another style in the changed paragraphs makes the text mixed.
  NoteBreakStyles(s.Counts);
  if (s.Removed != s.Added) ParasShifted(s.First, s.Removed, s.Added);
}

// Handles the changes gathered while NotChanging() was false as one range, in a single rescan. A
// negative ChangeFirst means that nothing was gathered.
void TVQEditorText::UpdateLayoutAfterChange() {
  if (ChangeFirst < 0) return;
  if (DataSize() == 0) {
    // The gathered range is cleared before the reset, which scans the text itself. The reset runs
    // without undo recording.
    ChangeFirst = -1;
    ChangeDelta = 0;
    BeginNoUndo();
    EndReset();
    EndNoUndo();
    return;
  }
  TakeLayoutBatches();
  // The scan has to have reached the end of the change before the tables are compared with it. The
  // lock is held until the splice is done and the range is cleared.
  LockScannedTo(ChangeLast);
  const TSplice s = RescanChange(ChangeFirst, ChangeLast, ChangeDelta);
  NoteBreakStyles(s.Counts);
  ChangeFirst = -1;
  ChangeLast = -1;
  ChangeDelta = 0;
  Unlock();
  if (s.Removed != s.Added) ParasShifted(s.First, s.Removed, s.Added);
  RefreshPositions();
  WidenMarginForCount();
}

void TVQEditorText::RebuildLayout(int /*Arg*/) {
  ChangeFirst = -1;
  ChangeLast = -1;
  ChangeDelta = 0;
  RescanLineBreaks(DataSize() > kBackgroundScanAbove);
  RefreshPositions();
}

// ---- Observer reactions ----

bool TVQEditorText::WantsDeletedData() { return KeepDeletedData || (CurrentEdit && !CurrentEdit->Discarded); }

bool TVQEditorText::WantsInsertedData() {
  return KeepDeletedData || (CurrentEdit && !CurrentEdit->Discarded) || !NotChanging();
}

// Must be called before the tables are updated: it keeps the line of the edit and the line counts
// as they were, and RepaintAfterEdit compares them with the new ones.
TVQEditorText::TEditNote TVQEditorText::NoteEdit(int64_t Offset) {
  TEditNote n;
  for (int v = 0; v < kViewCount; ++v) {
    n.Line[v] = std::min(LineOfOffset(static_cast<TAlternateView>(v), Offset), std::max(0, LineCounts[v] - 2));
    n.Count[v] = LineCounts[v];
  }
  return n;
}

// Adjust moves the positions inside an update bracket and with undo recording off. The repaint
// comes after it, so it sees the positions and the margin as the edit leaves them.
void TVQEditorText::FinishEdit(const TEditNote& Note, int64_t Offset, const std::function<void()>& Adjust) {
  BeginUpdate();
  BeginNoUndo();
  Adjust();
  RememberEditPos();
  WidenMarginForCount();
  RepaintAfterEdit(Note, Offset);
  EndNoUndo();
  EndUpdate();
}

void TVQEditorText::RepaintAfterEdit(const TEditNote& Note, int64_t Offset) {
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Views[v] || !Carets[v]) continue;
    if (v != ActiveView && ViewCoupling != 0) continue;
    const int lastPage = LastFullPageTop(v);
    // A deletion can leave the top line below the last full page. The view is scrolled back
    // instead, and no line range is worked out for it.
    if (TopLines[v] > lastPage) {
      ScrollToLineIndex(lastPage, v);
      continue;
    }
    // Starts at the paragraph's first line and not at the edit, because wrapping again can pull
    // words up to an earlier line.
    const int from =
        std::max(std::min(Note.Line[v], LineOfOffset(v, ParaEntry(ParaOfOffset(Offset)).Start)), TopLines[v]);
    const int lastVisible = StepLines(TopLines[v], VisibleLines[v] - 1, -1, v);
    int to = lastVisible;
    // With the same number of lines nothing below the paragraph has moved, so painting stops at
    // its last line. If the count changed, the rest of the visible lines is painted. The limit ps
    // covers an empty last paragraph, where pn - 1 would fall before it.
    if (Note.Count[v] == LineCounts[v]) {
      int64_t ps, pn;
      ParaBoundsOfOffset(Offset, ps, pn);
      to = std::min(lastVisible, LineOfOffset(v, std::max(ps, pn - 1)));
    }
    RepaintLines(v, from, std::max(from, to));
  }
}

int TVQEditorText::LastFullPageTop(TAlternateView View) {
  return StepLines(LineCounts[View] - 1, -VisibleLines[View], -1, View);
}

// Runs when the text is already gone from the data while the tables still describe it. The folded
// paragraphs for the undo record are therefore looked up before the layout is updated.
void TVQEditorText::Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) {
  DropTail();
  KnownParas.reset();
  // The copy is made first because the undo record takes ownership of OldData just below. Without
  // such a record OldData is still here at the end and is moved into DeletedData without a copy.
  if (KeepDeletedData && OldData && CurrentEdit && !CurrentEdit->Discarded)
    DeletedData = OldData->CopyBetween(0, OldData->Size);
  if (CurrentEdit && !CurrentEdit->Discarded)
    CurrentEdit->AddDeletion(std::move(OldData),
                             NotChanging() ? GetFoldedParas(Offset, Offset + Length) : TTextFoldingParas{}, Offset);
  // A search start inside the deleted stretch falls back to its beginning: 100 becomes 90 when 20
  // bytes go at 90. One behind the stretch moves back by Length.
  if (FindStart > Offset) FindStart = std::max(Offset, FindStart - Length);
  AnchorsEdited(Offset, Length, 0);
  TakeLayoutBatches();
  if (NotChanging()) {
    // Marks the time when text and tables disagree, which covers the lookup of the old lines and
    // the rescan. The scope guard clears the mark if one of them leaves early.
    TablesBehind = true;
    plat::TScopeExit behind([this] { TablesBehind = false; });
    const TEditNote note = NoteEdit(Offset);
    LayoutAfterDelete(Length, Offset);
    TablesBehind = false;
    FinishEdit(note, Offset, [&] { AdjustPositionsAfterDelete(Length, Offset); });
    if (DataSize() == 0) {
      BeginNoUndo();
      EndReset();
      EndNoUndo();
    }
  } else {
    if (ChangeFirst < 0) {
      ChangeFirst = ChangeLast = Offset;
      ChangeDelta = -Length;
    } else {
      ChangeFirst = std::min(ChangeFirst, Offset);
      // The gathered range is kept in offsets of the current text. With 10 to 30 pending, deleting
      // 5 at 12 gives an end of 25; a deletion that reaches beyond the end puts it at Offset. The
      // start can move down only.
      ChangeLast = ChangeLast < Offset + Length ? Offset : ChangeLast - Length;
      ChangeLast = std::max(ChangeLast, Offset);
      ChangeDelta -= Length;
    }
    ChangeFirst = std::min(ChangeFirst, DataSize());
    ChangeLast = std::min(ChangeLast, DataSize());
    // Carets and other positions follow at once, even though the lines wait for
    // UpdateLayoutAfterChange.
    AdjustPositionsAfterDelete(Length, Offset);
  }
  if (KeepDeletedData) {
    KeepDeletedData = false;
    if (OldData) DeletedData = std::move(OldData);
  }
}

void TVQEditorText::Inserted(TVQEditorDataPtr NewData, int64_t Length, int64_t Offset) {
  DropTail();
  KnownParas.reset();
  const TVQEditorData* inserted = NewData.get();
  // Holds the new data until the method returns when no undo record takes it, so the raw pointer
  // above stays valid for the layout update.
  TVQEditorDataPtr keep;
  if (CurrentEdit && !CurrentEdit->Discarded) {
    CurrentEdit->AddInsertion(std::move(NewData), Offset);
  } else {
    keep = std::move(NewData);
  }
  // An insertion exactly at the search start pushes it along, so the search still begins at the
  // same character.
  if (FindStart >= Offset) FindStart += Length;
  AnchorsEdited(Offset, 0, Length);
  TakeLayoutBatches();
  if (NotChanging()) {
    // The inserted text is the whole text, so there are no old lines worth keeping, and everything
    // is laid out from scratch with the caret behind the text.
    if (Length == DataSize()) {
      ResetAllLayout();
      return;
    }
    TablesBehind = true;
    plat::TScopeExit behind([this] { TablesBehind = false; });
    const TEditNote note = NoteEdit(Offset);
    LayoutAfterInsert(inserted, Length, Offset);
    TablesBehind = false;
    FinishEdit(note, Offset, [&] { AdjustPositionsAfterInsert(Length, Offset); });
  } else {
    if (ChangeFirst < 0) {
      ChangeFirst = Offset;
      ChangeLast = Offset + Length;
      ChangeDelta = Length;
    } else {
      ChangeFirst = std::min(ChangeFirst, Offset);
      // The end grows by Length wherever the insertion lies. With 10 to 30 pending, 5 bytes at 20
      // give 35, and 5 bytes at 40 give 45, with the gap between counted as changed.
      ChangeLast = std::max(ChangeLast, Offset) + Length;
      ChangeDelta += Length;
    }
    ChangeFirst = std::min(ChangeFirst, DataSize());
    ChangeLast = std::min(ChangeLast, DataSize());
    AdjustPositionsAfterInsert(Length, Offset);
  }
}

void TVQEditorText::Appended(const TVQEditorData* NewData, int64_t Length) {
  DropTail();
  AnchorsEdited(DataSize() - Length, 0, Length);
  if (Length == DataSize()) {
    RescanLineBreaks(false);
    ApplyMetricsLocked();
    for (int v = 0; v < kViewCount; ++v)
      if (ViewShown(static_cast<TAlternateView>(v))) InvalidateView(static_cast<TAlternateView>(v));
    return;
  }
  if (!NotChanging()) return;
  TakeLayoutBatches();
  const int64_t at = DataSize() - Length;
  TablesBehind = true;
  plat::TScopeExit behind([this] { TablesBehind = false; });
  // The paragraph that was last is found before the update, because the appended text may continue
  // it. Painting starts from its first line. Caret and undo are not touched on this route.
  const int oldEndPara = ParaOfOffset(at);
  LayoutAfterInsert(NewData, Length, at);
  TablesBehind = false;
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!ViewShown(v)) continue;
    const int from = std::max(LineOfOffset(v, ParaEntry(oldEndPara).Start), TopLines[v]);
    RepaintLines(v, from, StepLines(TopLines[v], VisibleLines[v] - 1, -1, v));
  }
}

void TVQEditorText::DataCleared() {
  DropTail();
  DropAnchors();
  // A count of 0 marks the tables as not scanned. GetPageStarts and LayoutChanged look for it and
  // scan when they find it.
  ParaTableCount = 0;
  LineCounts = {0, 0};
  if (!ParaTable || DisplayLines[avMain] != ParaTable || DisplayLines[avAlternate] != ParaTable)
    SetLineTableCapacity(ParaCapacity);
}

// Places carets, selections and scrolling at the start without asking the line tables, for use
// when the main view is not shown.
void TVQEditorText::ResetPositionsToStart() {
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Carets[v]) continue;
    *Carets[v] = TTextCaretPos();
    Selections[v]->Rectangular = false;
    Selections[v]->CollapseTo(*Carets[v]);
    if (v == avMain) *SearchRange = *Selections[v];
    TopLines[v] = 0;
    ScrollX[v] = 0;
  }
}

void TVQEditorText::EndReset() {
  DropAnchors();
  // The tables come first, since placing the carets below looks up lines in them. Undo is cleared
  // as well, because its records refer to offsets in the text that was replaced.
  RescanLineBreaks(DataSize() > kBackgroundScanAbove);
  if (CanRecordUndo()) UndoManager->Clear();
  ApplyMetricsLocked();
  BeginNoUndo();
  BeginUpdate();
  if (ViewShown(avMain)) {
    for (int i = 0; i < kViewCount; ++i) {
      const auto v = static_cast<TAlternateView>(i);
      if (!Carets[v] || !Views[v]) continue;
      ClearEditPositions(v);
      TopLines[v] = 0;
      Carets[v]->AtLineEnd = false;
      MoveCaretToOffset(*Carets[v], v, false, false, 0);
      Selections[v]->Rectangular = false;
      Selections[v]->CollapseTo(*Carets[v]);
      InvalidateView(v);
    }
    *SearchRange = *Selections[avMain];
    CaretMoved();
    if (TVQEditorView* w = ViewWindow(avMain)) w->DoModeChanged();
  } else {
    ResetPositionsToStart();
  }
  EndUpdate();
  EndNoUndo();
  if (TCaretPosPtr& anchor = MutableSelectionAnchor(avMain)) anchor = Carets[avMain]->Clone();
  Changed();
  // The new scan covers whatever was still gathered, so a later UpdateLayoutAfterChange finds
  // nothing to do.
  ChangeFirst = -1;
  ChangeLast = -1;
  ChangeDelta = 0;
}

// Stops the worker and drops the tail before the text is exchanged, so that neither goes on with
// the old text. EndReset is the other half and builds the tables anew.
void TVQEditorText::BeginReset() {
  DropTail();
  StopLayoutThread(false);
  DropAnchors();
}

// ---- Layout changes ----

void TVQEditorText::BeginLayoutChange() {
  DropTail();
  if (!Data || !HasWindow()) return;
  InLayoutChange = true;
  WasRightToLeft = IsRightToLeft();
  // The update lock is taken only when the main view has a width. EndLayoutChange has to allow for
  // that, as the width may be set in between.
  if (TextWidth[avMain] > 0) BeginUpdate();
}

void TVQEditorText::LayoutChanged() {
  LayoutChangePending = false;
  if (!HasWindow()) return;
  // The metrics change under the worker's feet otherwise; it starts again from the tables afterwards.
  StopLayoutThread();
  // The destructor starts the worker again on each way out of this method, the early returns
  // included.
  struct TRestart {
    TVQEditorText& E;
    ~TRestart() { E.StartLayoutThread(); }
  } restart{*this};
  if (TextLayout >= kLayoutComplexLTR) {
    const QString name = Views[avMain]->font().family();
    if (!FallbackFonts) FallbackFonts = std::make_unique<QStringList>();
    FallbackFonts->removeAll(name);
    FallbackFonts->prepend(name);
  }
  DropAnchors();
  MeasureFont();
  ApplyFontMetrics();
  // Remembers the offset at the top of each view before the lines are laid out again, since the
  // line number will mean another place afterwards. -1 means that there is nothing to restore.
  std::array<int64_t, kViewCount> topOffset{-1, -1};
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Views[v]) continue;
    TextWidth[v] = Views[v]->TextRect.width();
    TextHeight[v] = Views[v]->TextRect.height() - TopMargin;
    VisibleLines[v] = std::max(1, TextHeight[v] / std::max(1, LineHeight + ExtraLineSpacing));
    // With WordWrap at -1 the lines are rebuilt at each layout change. In the other modes the top
    // line's number is kept and just limited to the table.
    if (WordWrap == -1 && LineCounts[v] > 1)
      topOffset[v] = LineEntry(v, std::min(TopLines[v], LineCounts[v] - 2)).Start;
  }
  if (TextWidth[avMain] == 0 || !Data) return;
  if (ParaTableCount == 0) {
    RescanLineBreaks(DataSize() > kBackgroundScanAbove);
  } else if (WordWrap == -1 || (WordWrap > 0 && DisplayLines[avMain] == ParaTable) ||
             (WordWrap == 0 && DisplayLines[avMain] != ParaTable)) {
    // Besides WordWrap -1, a rebuild is needed when tables and mode disagree: wrapping is on but
    // the view still shares the paragraph table, or it is off and the view has its own.
    RebuildDisplayLines(DataSize() > kBackgroundScanAbove, true, true);
  }
  if (DataSize() == 0) {
    RecomputeStalePositions(avMain);
    if (Carets[avAlternate]) RecomputeStalePositions(avAlternate);
    RecomputeSharedPositions(true);
    return;
  }
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (Views[v] && Carets[v] && LineCounts[v] > 0) FinishLayoutChangeForView(v, topOffset[v]);
  }
  RecomputeSharedPositions(WordWrap != -1);
}

void TVQEditorText::FinishLayoutChangeForView(TAlternateView View, int64_t TopOffset) {
  if (WordWrap == -1) {
    RecomputePositions(View);
    // The remembered offset is turned back into a line number in the new table. A coupled view
    // that is not active is left out here.
    if (TopOffset >= 0 && (View == ActiveView || ViewCoupling == 0)) TopLines[View] = LineOfOffset(View, TopOffset);
  } else {
    RecomputeStalePositions(View);
    TopLines[View] = std::min(TopLines[View], std::max(0, LineCounts[View] - 2));
  }
  TTextSelectionRange& s = *Selections[View];
  // A rectangular selection that is no longer allowed collapses to its start, since its two
  // corners do not describe a plain range of text.
  if (s.Rectangular && !RectangularAllowed) {
    s.End = s.Start;
    s.Rectangular = false;
  }
  EnsureCaretVisible(View);
}

void TVQEditorText::EndLayoutChange() {
  if (LayoutChangePending) LayoutChanged();
  if (!Data || !HasWindow()) return;
  InLayoutChange = false;
  if (TextWidth[avMain] > 0) {
    for (int i = 0; i < kViewCount; ++i) {
      const auto v = static_cast<TAlternateView>(i);
      if (!Views[v]) continue;
      InvalidateView(v);
      UpdateScrollBars(v);
    }
    // The lock may not have been taken at the beginning, when the width was still 0, so it is
    // released only if one is held.
    if (UpdateLock() > 0) EndUpdate();
  }
}

void TVQEditorText::RecalcLayout() {
  // A line height other than 0 shows that the font has been measured, and the call then costs
  // nothing.
  if (LineHeight != 0) return;
  BeginLayoutChange();
  LayoutChanged();
  EndLayoutChange();
}

void TVQEditorText::ResetAllLayout() {
  RescanLineBreaks(false);
  ApplyMetricsLocked();
  BeginNoUndo();
  // A view without a window still gets its caret behind the text, as an offset placed once it is shown: typing
  // into a control that was never shown would otherwise put every later character before the first.
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Carets[v] || !Views[v]) continue;
    Carets[v]->AtLineEnd = false;
    MoveCaretToOffset(*Carets[v], v, false, false, DataSize());
    InvalidateView(v);
  }
  EndNoUndo();
}

void TVQEditorText::RecalcPositions() {
  if (!IsBarCaret() && CharWidth > 0 && TextWidth[avMain] > 0) {
    RecomputePositions(avMain);
    if (Carets[avAlternate]) RecomputePositions(avAlternate);
    RecomputeSharedPositions(false);
  }
}

// ---- Repaint bookkeeping ----

void TVQEditorText::InvalidateView(TAlternateView View) {
  // The pair 0 and INT_MAX stands for the whole view, and DoEndUpdate tests for exactly these
  // values. INT_MAX and -1 stand for an empty range, so the first min and max take on the new
  // lines.
  PendingFirst[View] = 0;
  PendingLast[View] = INT_MAX;
  if (CanPaint() && Views[View] && Views[View]->HandleAllocated()) Views[View]->update();
}

void TVQEditorText::RepaintLines(TAlternateView View, int First, int Last) {
  // The lines are noted before the test for painting. If painting is blocked they stay noted, and
  // DoEndUpdate paints them later.
  PendingFirst[View] = std::min(PendingFirst[View], First);
  PendingLast[View] = std::max(PendingLast[View], Last);
  if (!CanPaint() || !ViewShown(View) || LineHeight == 0) return;
  const int top = TopLines[View], bottom = StepLines(top, VisibleLines[View] - 1, -1, View);
  const int from = std::max(First, top), to = std::min(Last, bottom);
  if (from <= to) {
    const QRect& tr = Views[View]->TextRect;
    const int step = LineHeight + ExtraLineSpacing;
    // With the text at 0, a margin of 2 and a step of 18, line distances of 2 and 3 give y from 38
    // to 74. The one added for y1 takes in the height of the last line.
    const int y0 = tr.top() + TopMargin + LineDistance(top, from, View) * step;
    const int y1 = tr.top() + TopMargin + (LineDistance(top, to, View) + 1) * step;
    Views[View]->update(QRect(tr.left(), y0, tr.width(), y1 - y0));
  }
  PendingFirst[View] = INT_MAX;
  PendingLast[View] = -1;
}

void TVQEditorText::RepaintCaretLine(TAlternateView View) {
  if (!Carets[View]) return;
  const int line = Carets[View]->Line;
  if (line >= TopLines[View] && line <= StepLines(TopLines[View], VisibleLines[View] - 1, -1, View))
    RepaintLines(View, line, line);
}

void TVQEditorText::RepaintOffsetRange(TAlternateView View, int64_t From, int64_t To) {
  if (DataSize() == 0) return InvalidateView(View);
  if (From > To) std::swap(From, To);
  // The end of the text is moved back to its last character, so the range does not go beyond a
  // line that has text.
  if (To >= DataSize()) To = std::max<int64_t>(0, DataSize() - 1);
  RepaintLines(View, LineOfOffset(View, From), LineOfOffset(View, To));
}

void TVQEditorText::RepaintSelectionChange(const TTextSelectionRange* Old, const TTextSelectionRange* New,
                                           TAlternateView View) {
  if (!ViewShown(View)) return;
  auto lines = [](const TTextSelectionRange& r, int& a, int& b) {
    a = std::min(r.Start.Line, r.End.Line);
    b = std::max(r.Start.Line, r.End.Line);
  };
  int a = 0, b = -1;
  if (Old && New) {
    int oa, ob, na, nb;
    lines(*Old, oa, ob);
    lines(*New, na, nb);
    // A rectangle changes on its middle lines too when a corner moves sideways, and with numParas
    // the lines of both selections count as well. Both ranges are then painted in full.
    if (Old->Rectangular || New->Rectangular || NumberLines == numParas) {
      a = std::min(oa, na);
      b = std::max(ob, nb);
    } else if (Old->Start.Offset == New->Start.Offset) {
      a = std::min(Old->End.Line, New->End.Line);
      b = std::max(Old->End.Line, New->End.Line);
    } else if (Old->End.Offset == New->End.Offset) {
      a = std::min(Old->Start.Line, New->Start.Line);
      b = std::max(Old->Start.Line, New->Start.Line);
    } else {
      a = std::min(oa, na);
      b = std::max(ob, nb);
    }
  } else if (Old || New) {
    lines(Old ? *Old : *New, a, b);
  }
  // Without an old and a new selection the range stays at 0 to -1, and nothing is painted.
  if (a <= b) RepaintLines(View, a, b);
}

void TVQEditorText::DoEndUpdate(bool Scroll) {
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Views[v] || !Carets[v]) continue;
    UpdateCaretPos(v);
    // When EnsureCaretVisible returns true, the range noted for this view is not painted here.
    if (Scroll && v == ActiveView && EnsureCaretVisible(v)) continue;
    if (DataSize() == 0 || (PendingFirst[v] == 0 && PendingLast[v] == INT_MAX)) {
      if (Views[v]->HandleAllocated()) Views[v]->update();
      PendingFirst[v] = INT_MAX;
      PendingLast[v] = -1;
    } else if (PendingFirst[v] <= PendingLast[v]) {
      // Passes the gathered range back to RepaintLines, which limits it to the visible lines and
      // empties it once it is painted.
      RepaintLines(v, PendingFirst[v], PendingLast[v]);
    }
  }
  TVQLinearUndoEditor::DoEndUpdate(Scroll);
}
