// The queries over a shaped line: runs and offsets, columns, pixels, caret places, word moves and wrap points (see
// VQUniscribe.h).
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "editor/VQUniscribe.h"
#include "text/VQUnicode.h"

namespace {

bool IsSurrogateHigh(char16_t C) { return C >= 0xD800 && C <= 0xDBFF; }
bool IsSurrogateLow(char16_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

// The category of the UTF-16 unit picks one bit of the set: category 3 is tested against bit value
// 8. The check against 32 keeps the shift inside the 32-bit mask, so a higher category is in no
// set.
bool IsWordCharOf(uint32_t WordChars, char16_t C) {
  const TUnicodeCategory c = UnicodeCategories[C];
  return c < 32 && ((WordChars >> c) & 1u) != 0;
}

}  // namespace

bool TUniscribeLine::IsColumnless(int Char) const {
  const char16_t c = Text[static_cast<size_t>(Char)];
  const TUnicodeCategory cat = UnicodeCategories[c];
  if (cat == ucMn || cat == ucMc || cat == ucMe) return true;
  // Only a low half that follows its high half is left out; a stray one still takes a column. The
  // Char > 0 test keeps the look back inside the text.
  return IsSurrogateLow(c) && Char > 0 && IsSurrogateHigh(Text[static_cast<size_t>(Char) - 1]);
}

int TUniscribeLine::CountColumns(int From, int To) const {
  int n = 0;
  for (int c = From; c < To; ++c)
    if (!IsColumnless(c)) ++n;
  return n;
}

// CharOffset has one entry more than the text has characters, so the line's end answers
// CharCount(), which is no valid index into Text, LogAttrs or Clusters. With offsets 0, 1, 3, 6 an
// Offset of 2 finds entry 3 at index 2 and steps back to character 1; 6 gives 3. Offsets outside
// the line are clamped to its ends.
int TUniscribeLine::CharAtOffset(int64_t Offset) const {
  if (CharOffset.size() <= 1) return 0;
  const auto it = std::upper_bound(CharOffset.begin(), CharOffset.end(), Offset);
  const int i = static_cast<int>(it - CharOffset.begin()) - 1;
  return std::clamp(i, 0, CharCount());
}

// ---- Runs and offsets ----

int TUniscribeLine::RunAtOffset(int64_t& Offset) const {
  if (RunCount == 0) return -1;
  int r = 0;
  // The last run is never left, so an offset at or past the line's end stays with it and may equal
  // or exceed its Span. With spans 5, 3 and 4, offset 5 becomes run 1 at 0 and offset 12 run 2 at
  // 4.
  while (r + 1 < RunCount && Offset >= Runs[static_cast<size_t>(r)].Span) {
    Offset -= Runs[static_cast<size_t>(r)].Span;
    ++r;
  }
  return r;
}

int TUniscribeLine::VisualRunAtOffset(int64_t& Offset, bool PreferEarlier) const {
  int r = 0;
  // Unlike RunAtOffset this walk can pass the last run, which is how the line's end comes to
  // answer RunCount. With spans 5 and 3, offset 8 leaves r at 2 and Offset at 0; with
  // PreferEarlier it becomes run 1 with Offset 3.
  while (r < RunCount && Runs[static_cast<size_t>(r)].Span <= Offset) {
    Offset -= Runs[static_cast<size_t>(r)].Span;
    ++r;
  }
  if (Offset == 0 && PreferEarlier && r > 0) {
    // The same position, as the end of the run before.
    --r;
    Offset = Runs[static_cast<size_t>(r)].Span;
  }
  return r >= RunCount ? RunCount : LogicalToVisual[static_cast<size_t>(r)];
}

int64_t TUniscribeLine::RunStartOffset(int Run) const {
  // Run may be RunCount: the closing entry of Items then yields the line's byte length.
  return CharOffset[static_cast<size_t>(RunFirstChar(std::clamp(Run, 0, RunCount)))];
}

// ---- Pixels ----

int TUniscribeLine::BoundaryX(int Run, int Boundary) const {
  const TUniscribeRunDetails& run = Runs[static_cast<size_t>(Run)];
  const int n = RunEndChar(Run) - RunFirstChar(Run);
  Boundary = std::clamp(Boundary, 0, n);
  int x;
  // The table from shaping already measures from the run's left edge in both directions, so it is
  // returned without the mirroring done at the end for spaces and tabs. A run without a table
  // answers 0.
  if (IsTextRunKind(run.Kind)) {
    const auto& xs = Shaped[static_cast<size_t>(Run)].BoundaryX;
    return static_cast<size_t>(Boundary) < xs.size() ? xs[static_cast<size_t>(Boundary)] : 0;
  }
  // A tab has no inner positions, while spaces share the width evenly. Multiplying before dividing
  // keeps the rounding small: 3 spaces of 10 pixels put boundary 2 at 20 / 3 = 6, or at 10 - 6 = 4
  // when right to left.
  if (IsTabRunKind(run.Kind))
    x = Boundary == 0 ? 0 : run.Width;
  else
    x = n == 0 ? 0 : static_cast<int>(static_cast<int64_t>(run.Width) * Boundary / n);
  return IsRightToLeftKind(run.Kind) ? run.Width - x : x;
}

// Left and Right are added to, not set, so the caller must give them a starting value, such as the
// run's own x. An empty run leaves them as they are.
bool TUniscribeLine::CharEdges(int Visual, int Char, int& Left, int& Right) const {
  const int r = VisualToLogical[static_cast<size_t>(Visual)];
  const int first = RunFirstChar(r), n = RunEndChar(r) - first;
  if (n == 0) return false;
  if (Char < 0 || Char >= n) Char = n - 1;
  // The edges are those of the whole cluster: its start is read from Clusters, its end found by
  // scanning on from Char. With boundaries at 30 (lead) and 20 (trail) this adds 20 to Left and 30
  // to Right and answers true. A cluster without width answers false in either direction.
  const int start = Clusters[static_cast<size_t>(first + Char)];
  int end = Char + 1;
  while (end < n && Clusters[static_cast<size_t>(first + end)] == start) ++end;
  const int lead = BoundaryX(r, start), trail = BoundaryX(r, end);
  Left += std::min(lead, trail);
  Right += std::max(lead, trail);
  return lead >= trail && lead != trail;
}

void TUniscribeLine::XToChar(int Visual, int X, int& RunLength, int& Char, bool& Trailing) const {
  const int r = VisualToLogical[static_cast<size_t>(Visual)];
  const int first = RunFirstChar(r), n = RunEndChar(r) - first;
  RunLength = n;
  Char = 0;
  Trailing = false;
  if (n == 0) return;
  const bool rtl = IsRightToLeftKind(Runs[static_cast<size_t>(r)].Kind);
  int bestStart = 0, bestEnd = n, bestDistance = INT_MAX;
  // The walk goes from cluster to cluster, so c is a cluster start on each round and the answer is
  // a cluster's first character, never one inside it.
  for (int c = 0; c < n;) {
    int e = c + 1;
    while (e < n && Clusters[static_cast<size_t>(first + e)] == c) ++e;
    const int a = BoundaryX(r, c), b = BoundaryX(r, e);
    const int lo = std::min(a, b), hi = std::max(a, b);
    // The left edge belongs to a cluster and the right edge does not: for edges 10 and 20, X = 20
    // is at distance 1, while a neighbour starting at 20 is at 0. An X outside the run thus falls
    // to the nearest cluster, and equal distances to the logically earlier one.
    const int d = X < lo ? lo - X : X >= hi ? X - hi + 1 : 0;
    if (d < bestDistance) {
      bestDistance = d;
      bestStart = c;
      bestEnd = e;
    }
    c = e;
  }
  Char = bestStart;
  const int lead = BoundaryX(r, bestStart), trail = BoundaryX(r, bestEnd);
  const int mid2 = lead + trail;  // twice the middle
  // Comparing doubled values avoids rounding the middle. For edges 10 and 15 the doubled middle is
  // 25: left to right, X = 12 (24) is leading and 13 (26) trailing; right to left it is the other
  // way round.
  Trailing = rtl ? 2 * X < mid2 : 2 * X >= mid2;
  if (lead == trail) Trailing = false;
}

void TUniscribeLine::MeasureRunPart(int Run, int From, int To, int& Offset, int& Width) const {
  const int a = BoundaryX(Run, From), b = BoundaryX(Run, To);
  // In a right-to-left run the boundaries descend, so From may lie to the right of To: 40 and 25
  // give Offset 25 and Width 15.
  Offset = std::min(a, b);
  Width = std::abs(a - b);
}

bool TUniscribeLine::SnapToClusters(int Run, int& From, int& To) const {
  const int first = RunFirstChar(Run), n = RunEndChar(Run) - first;
  bool moved = false;
  // Clamping is not reported as a move; only widening sets the result.
  From = std::clamp(From, 0, n);
  To = std::clamp(To, 0, n);
  // From goes back to its cluster's start and To forward to the next one. If characters 2 to 4
  // form a cluster, 3..4 becomes 2..5, and so does the empty range 3..3. The run's end needs no
  // check and has no entry of its own in Clusters.
  if (From < n && Clusters[static_cast<size_t>(first + From)] != From) {
    From = Clusters[static_cast<size_t>(first + From)];
    moved = true;
  }
  while (To > 0 && To < n && Clusters[static_cast<size_t>(first + To)] != To) {
    ++To;
    moved = true;
  }
  return moved;
}

int TUniscribeLine::LeadingFromStart(int Run, int Char) const {
  const int x = BoundaryX(Run, Char);
  // This turns x into a distance that grows with the character index in both directions, so the
  // wrap queries can compare it with a width. In a right-to-left run 100 pixels wide, a boundary
  // at x 70 lies 30 from the reading start.
  return IsRightToLeftKind(Runs[static_cast<size_t>(Run)].Kind) ? Runs[static_cast<size_t>(Run)].Width - x : x;
}

// Two passes are needed: the tab rule depends on the column and x reached in logical order, and
// the visual positions can only be summed once every width is known. The widths are written back
// into Runs, so a later call without a space width keeps the one set before.
void TUniscribeLine::PlaceRuns(const std::function<std::pair<int, int>(int Column, int X)>& TabRule, int SpaceWidth) {
  RunColumns.assign(static_cast<size_t>(RunCount), 0);
  int column = 0, x = 0;
  for (int r = 0; r < RunCount; ++r) {
    TUniscribeRunDetails& run = Runs[static_cast<size_t>(r)];
    int columns = run.Chars;
    if (SpaceWidth >= 0 && (run.Kind == urkSpacesLTR || run.Kind == urkSpacesRTL)) run.Width = run.Chars * SpaceWidth;
    if (IsTabRunKind(run.Kind)) {
      // Without a rule a tab keeps its width and takes one column; its Chars of -1 must not enter
      // the sum.
      const auto [c, w] = TabRule ? TabRule(column, x) : std::pair<int, int>{1, run.Width};
      columns = c;
      run.Width = w;
    }
    RunColumns[static_cast<size_t>(r)] = columns;
    column += columns;
    x += run.Width;
  }
  VisualX.assign(static_cast<size_t>(RunCount) + 1, 0);
  int left = 0;
  // Widths 30, 20 and 10 shown in the order 0, 2, 1 give the left edges 0, 30 and 40, and 60 as
  // the line's width.
  for (int v = 0; v < RunCount; ++v) {
    VisualX[static_cast<size_t>(v)] = left;
    left += Runs[static_cast<size_t>(VisualToLogical[static_cast<size_t>(v)])].Width;
  }
  VisualX[static_cast<size_t>(RunCount)] = left;
}

int TUniscribeLine::XOfOffset(int64_t Offset, bool Trailing) const {
  if (RunCount == 0 || VisualX.empty()) return 0;
  const int c = CharAtOffset(Offset - LineStart);
  int r = 0;
  while (r + 1 < RunCount && RunEndChar(r) <= c) ++r;
  // The two sides differ where the direction changes. With a left-to-right run at 0..30 followed
  // by a right-to-left one at 30..50, their shared offset is at 30 when trailing and at 50, the
  // second run's reading start, otherwise.
  if (Trailing && r > 0 && c == RunFirstChar(r)) --r;
  return VisualX[static_cast<size_t>(LogicalToVisual[static_cast<size_t>(r)])] + BoundaryX(r, c - RunFirstChar(r));
}

void TUniscribeLine::CaretPlaces(std::vector<TUniscribeCaretPlace>& Out) const {
  Out.clear();
  if (RunCount == 0 || VisualX.empty()) {
    Out.push_back({0, LineStart, 0, true});
    return;
  }
  for (int v = 0; v < RunCount; ++v) {
    const int r = VisualToLogical[static_cast<size_t>(v)];
    const int first = RunFirstChar(r), n = RunEndChar(r) - first;
    // Both ends of each run are entered, so an offset between two runs comes up twice, perhaps at
    // different x. The test b < n comes first because b == n would read past the run's clusters.
    for (int b = 0; b <= n; ++b) {
      if (b < n && Clusters[static_cast<size_t>(first + b)] != b) continue;
      Out.push_back({VisualX[static_cast<size_t>(v)] + BoundaryX(r, b), BufferOffsetOfChar(first + b), v, b == n});
    }
  }
  std::stable_sort(Out.begin(), Out.end(), [](const auto& A, const auto& B) { return A.X < B.X; });
  // Neighbouring runs of one direction meet at one place: keep it once, as the start of the later run.
  std::vector<TUniscribeCaretPlace> kept;
  for (const TUniscribeCaretPlace& p : Out) {
    // Only places equal in both x and offset are merged. An offset shown at two x positions keeps
    // both, since the caret can be drawn at either.
    if (!kept.empty() && kept.back().X == p.X && kept.back().Offset == p.Offset) {
      if (!p.Trailing) kept.back() = p;
      continue;
    }
    kept.push_back(p);
  }
  Out.swap(kept);
}

int64_t TUniscribeLine::OffsetAtX(int X, bool& Trailing) const {
  std::vector<TUniscribeCaretPlace> places;
  CaretPlaces(places);
  // The run under X decides between places that share an x.
  int under = 0;
  if (!VisualX.empty())
    while (under + 1 < RunCount && VisualX[static_cast<size_t>(under) + 1] <= X) ++under;
  const TUniscribeCaretPlace* best = nullptr;
  int bestDistance = INT_MAX;
  for (const TUniscribeCaretPlace& p : places) {
    // Doubling the distance leaves room for a tie-break of 1 that can never outweigh a whole
    // pixel. At X = 30 with two places at 30, the one in the run under X scores 0 and the other 1;
    // a place at 29 in the run under X scores 2 and loses to both.
    const int d = std::abs(p.X - X) * 2 + (p.Visual == under ? 0 : 1);
    if (d < bestDistance) {
      bestDistance = d;
      best = &p;
    }
  }
  Trailing = best->Trailing;
  return best->Offset;
}

// ---- Columns ----

int TUniscribeLine::CaretStopsInRun(int Visual, bool AtEnd, bool RightToLeftLayout, int64_t Offset) const {
  const int r = VisualToLogical[static_cast<size_t>(Visual)];
  const int first = RunFirstChar(r), end = RunEndChar(r);
  const int c = std::clamp(CharAtOffset(RunStartOffset(r) + Offset), first, end);
  if (IsRightToLeftKind(Runs[static_cast<size_t>(r)].Kind) == RightToLeftLayout) return CountColumns(first, c);
  // In a reversed run of 5 columns, character 2 has 3 columns to the logical end: column 3 with
  // AtEnd, else 2. The logical end itself is then column -1, which ColumnToPos lists in the same
  // way.
  return CountColumns(c, end) - (AtEnd ? 0 : 1);
}

int64_t TUniscribeLine::ColumnToPos(int Visual, int Column, bool AtEnd, bool RightToLeftLayout, bool RoundUp,
                                    bool RoundDown, int& ColumnReached) const {
  const int r = VisualToLogical[static_cast<size_t>(Visual)];
  const int first = RunFirstChar(r), end = RunEndChar(r);
  const int chars = CountColumns(first, end);
  const bool reversed = IsRightToLeftKind(Runs[static_cast<size_t>(r)].Kind) != RightToLeftLayout;
  const int adjust = reversed && !AtEnd ? 1 : 0;
  struct TCandidate {
    int Column;
    int Char;
  };
  // The run's two ends are candidates whether or not they are marked as character stops, so the
  // list is never empty. Its numbering must match CaretStopsInRun, or a column would not lead back
  // to the offset it came from.
  std::vector<TCandidate> candidates;
  if (reversed) {
    candidates.push_back({-adjust, end});
    for (int c = end - 1; c > first; --c)
      if (LogAttrs[static_cast<size_t>(c)] & ulaCharStop) candidates.push_back({CountColumns(c, end) - adjust, c});
    candidates.push_back({chars - adjust, first});
  } else {
    candidates.push_back({0, first});
    for (int c = first + 1; c < end; ++c)
      if (LogAttrs[static_cast<size_t>(c)] & ulaCharStop) candidates.push_back({CountColumns(first, c), c});
    candidates.push_back({chars, end});
  }
  const TCandidate* low = nullptr;
  const TCandidate* high = nullptr;
  for (const TCandidate& k : candidates) {
    // An exact match wins before any rounding, even at the run's far end.
    if (k.Column == Column) {
      ColumnReached = Column;
      return BufferOffsetOfChar(k.Char);
    }
    if (k.Column < Column && (!low || k.Column > low->Column)) low = &k;
    if (k.Column > Column && (!high || k.Column < high->Column)) high = &k;
  }
  const TCandidate* taken;
  if (RoundDown)
    taken = low ? low : high;
  else if (RoundUp)
    taken = high ? high : low;
  else if (low && high)
    taken = Column - low->Column <= high->Column - Column ? low : high;
  else
    taken = low ? low : high;
  // This is the column of the candidate taken, even where the lines below answer with another
  // character's offset.
  ColumnReached = taken->Column;
  // A run's far end belongs to the run after it, and a column before the run to the run before it.
  if (taken == high && high->Column >= chars) return BufferOffsetOfChar(low ? low->Char : first);
  if (taken == low && low->Column < 0) return BufferOffsetOfChar(first);
  return BufferOffsetOfChar(taken->Char);
}

int TUniscribeLine::ColumnOfOffset(int64_t Offset) const {
  const int c = CharAtOffset(Offset - LineStart);
  int column = 0;
  for (int r = 0; r < RunCount; ++r) {
    const int first = RunFirstChar(r), end = RunEndChar(r);
    // The last run also takes the line's end, where c equals its end; a closing tab then counts in
    // full. With 3 columns of text and a closing tab of 5, the end is column 8.
    if (c < end || r + 1 == RunCount) {
      if (IsTabRunKind(Runs[static_cast<size_t>(r)].Kind))
        return column + (c > first ? RunColumns[static_cast<size_t>(r)] : 0);
      return column + CountColumns(first, std::min(c, end));
    }
    column += static_cast<size_t>(r) < RunColumns.size() ? RunColumns[static_cast<size_t>(r)]
                                                         : Runs[static_cast<size_t>(r)].Chars;
  }
  return column;
}

int64_t TUniscribeLine::OffsetOfColumn(int Target, bool StopBeforeTab, int& Column) const {
  Column = 0;
  for (int r = 0; r < RunCount; ++r) {
    const int first = RunFirstChar(r), end = RunEndChar(r);
    if (IsTabRunKind(Runs[static_cast<size_t>(r)].Kind)) {
      const int columns = RunColumns[static_cast<size_t>(r)];
      // A tab is taken whole or not at all. At column 3 with a Target of 6, a tab of 5 columns
      // would reach 8: StopBeforeTab answers the tab's start with Column 3, otherwise the walk
      // goes on past it.
      if (Column >= Target || (StopBeforeTab && Column + columns > Target)) return BufferOffsetOfChar(first);
      Column += columns;
      continue;
    }
    for (int c = first; c < end; ++c) {
      // Stopping only at cluster starts can carry Column past Target when a cluster takes several
      // columns. A Target beyond the line runs out of the loops and gives the line's end with all
      // its columns.
      if (Clusters[static_cast<size_t>(c)] == c - first && Column >= Target) return BufferOffsetOfChar(c);
      if (!IsColumnless(c)) ++Column;
    }
  }
  return LineStart + ByteLength();
}

// ---- Word moves ----

bool TUniscribeLine::PrevWordBegin(uint32_t WordChars, bool StopAtWordStops, int64_t& Position) const {
  int i = CharAtOffset(Position - LineStart);
  if (i <= 0) return false;
  auto attr = [&](int C) { return LogAttrs[static_cast<size_t>(C)]; };
  auto word = [&](int C) { return IsWordCharOf(WordChars, Text[static_cast<size_t>(C)]); };
  if (WordChars == 0) {
    --i;
    while (i > 0 && !(attr(i) & (ulaWhiteSpace | ulaCharStop))) --i;
  } else {
    bool stopped = false;
    while (i > 0 && !word(i - 1)) {
      // The step comes before the attribute is read because i may start at CharCount(), for which
      // LogAttrs has no entry.
      --i;
      if (StopAtWordStops && (attr(i) & ulaWordStop)) {
        stopped = true;
        break;
      }
    }
    // Having skipped what lies between words, the move goes back through the word itself. In "ab,
    // cd" from character 4 it passes the space and the comma to 2, then goes on to 0 if no word
    // stop comes earlier. A stop met while skipping ends the move there.
    if (!stopped)
      while (i > 0 && word(i - 1)) {
        --i;
        if (attr(i) & ulaWordStop) break;
      }
  }
  Position = BufferOffsetOfChar(i);
  return true;
}

bool TUniscribeLine::NextWordBoundary(uint32_t WordChars, bool StopAtWordStops, int64_t& Position,
                                      bool ToWordEnd) const {
  const int n = CharCount();
  int i = CharAtOffset(Position - LineStart);
  if (i >= n) return false;
  auto attr = [&](int C) { return LogAttrs[static_cast<size_t>(C)]; };
  auto word = [&](int C) { return IsWordCharOf(WordChars, Text[static_cast<size_t>(C)]); };
  // The bound is needed since i can reach n, which has no attribute byte.
  auto atStop = [&](int C) { return C < n && (attr(C) & ulaWordStop); };
  if (WordChars == 0) {
    ++i;
    while (i < n && !(attr(i) & (ulaWhiteSpace | ulaCharStop))) ++i;
  } else if (ToWordEnd) {
    while (i < n && !word(i)) {
      ++i;
      if (StopAtWordStops && atStop(i)) break;
    }
    // No flag is needed after a stop in the loop above: at a word's first character this loop runs
    // on to the word's end, and at any other character it does not start.
    while (i < n && word(i)) {
      ++i;
      if (atStop(i)) break;
    }
  } else {
    bool stopped = false;
    while (i < n && word(i)) {
      ++i;
      // In this branch a word stop ends the move whatever StopAtWordStops says, and one reached on
      // leaving the word keeps the characters after it from being skipped.
      if (atStop(i)) {
        stopped = true;
        break;
      }
    }
    if (!stopped)
      while (i < n && !word(i)) {
        ++i;
        if (atStop(i)) break;
      }
  }
  Position = BufferOffsetOfChar(i);
  return true;
}

// ---- Wrap points ----

bool TUniscribeLine::SoftBreakWithinChars(int Run, int Budget, int64_t& Position) const {
  const int first = RunFirstChar(Run), end = RunEndChar(Run);
  // Scanning from the end makes the first fit the last break. With soft breaks at characters 3 and
  // 6 and a Budget of 5, 6 columns are too many and 3 is taken.
  for (int c = end - 1; c > first; --c)
    if ((LogAttrs[static_cast<size_t>(c)] & ulaSoftBreak) && CountColumns(first, c) <= Budget) {
      Position = BufferOffsetOfChar(c);
      return true;
    }
  // Breaking at the start of the line's first run would leave an empty line, so only later runs
  // offer it, whatever the Budget. Position is left alone when the answer is false.
  if (Run > 0 && first < end && (LogAttrs[static_cast<size_t>(first)] & ulaSoftBreak)) {
    Position = BufferOffsetOfChar(first);
    return true;
  }
  return false;
}

int64_t TUniscribeLine::CharStopWithinChars(int Run, int Budget) const {
  const int first = RunFirstChar(Run), end = RunEndChar(Run);
  for (int c = end - 1; c > first; --c)
    if ((LogAttrs[static_cast<size_t>(c)] & ulaCharStop) && CountColumns(first, c) <= Budget)
      return BufferOffsetOfChar(c);
  // In the first run the answer must lie past the start so that the wrap moves on; a later run can
  // go to the next line whole.
  return BufferOffsetOfChar(Run == 0 ? end : first);
}

bool TUniscribeLine::SoftBreakWithinWidth(int Run, int Width, int64_t& Position) const {
  const int first = RunFirstChar(Run), end = RunEndChar(Run);
  for (int c = end - 1; c >= first; --c) {
    if (!(LogAttrs[static_cast<size_t>(c)] & ulaSoftBreak)) continue;
    if (c == first) {
      // A break before the line's first character would wrap nothing. For later runs no width test
      // is needed, as nothing of the run comes before its start.
      if (Run == 0) return false;
      Position = BufferOffsetOfChar(first);
      return true;
    }
    if (LeadingFromStart(Run, c - first) <= Width) {
      Position = BufferOffsetOfChar(c);
      return true;
    }
  }
  return false;
}

int64_t TUniscribeLine::CharStopWithinWidth(int Run, int Width) const {
  const int first = RunFirstChar(Run), end = RunEndChar(Run);
  int firstStop = -1;
  for (int c = end - 1; c > first; --c) {
    if (!(LogAttrs[static_cast<size_t>(c)] & ulaCharStop)) continue;
    // The scan goes backwards, so after the loop this holds the earliest stop, the smallest piece
    // the first run can be cut to when nothing fits.
    firstStop = c;
    if (LeadingFromStart(Run, c - first) <= Width) return BufferOffsetOfChar(c);
  }
  if (Run != 0) return BufferOffsetOfChar(first);
  return BufferOffsetOfChar(firstStop >= 0 ? firstStop : end);
}

bool TUniscribeLine::LastSoftBreak(int Run, int64_t& Position) const {
  const int first = RunFirstChar(Run), end = RunEndChar(Run);
  for (int c = end - 1; c >= first; --c) {
    if (!(LogAttrs[static_cast<size_t>(c)] & ulaSoftBreak)) continue;
    // Only the first run's own start is refused, for the same reason as in SoftBreakWithinWidth;
    // there is no limit on width or columns here.
    if (c == first && Run == 0) return false;
    Position = BufferOffsetOfChar(c);
    return true;
  }
  return false;
}
