// The run store: lookups, the pending edit, fitting a parse range, and the merge of a parse's new runs.
#include "editorfeatures/SyntaxData.h"

#include <algorithm>
#include <cassert>

namespace {

// Rounds Count up to a whole number of growth steps (at least one).
size_t RoundUp(int64_t Count) {
  // Adding step - 1 before the division rounds up: a count of step stays at one step, step + 1
  // becomes two. A count of 0 would give 0, which the maximum lifts to one step.
  const int64_t step = TSyntaxData::kRunGrowth;
  return static_cast<size_t>(std::max<int64_t>(step, (Count + step - 1) / step * step));
}

}  // namespace

// ---- Runs

int32_t TSyntaxData::FindRun(int64_t Pos) const {
  // Gives the last run that starts at or before Pos. Pos is a position in the text the runs were
  // made for, so callers must first take a pending edit out of it. With no runs the result is
  // still 0, so the caller has to check runCount_ before reading that run.
  if (segmented_) return segments_.Find(Pos);
  int32_t lo = 0, hi = runCount_ - 1;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    // Looks at the start of the following run, which exists because mid is below hi. With starts
    // 0, 5 and 9, position 5 gives run 1 and position 4 gives run 0.
    if (Pos < Runs[static_cast<size_t>(mid) + 1].Start)
      hi = mid;
    else
      lo = mid + 1;
  }
  return std::max(lo, 0);
}

void TSyntaxData::AddRun(int32_t Color, int64_t Start) {
  // New runs gather in a buffer of their own, and lookups do not see them until MergeRuns. They
  // must come in ascending order, because the merge copies them as they are and FindRun searches
  // by halving.
  if (static_cast<size_t>(newCount_) >= NewRuns.size()) NewRuns.resize(NewRuns.size() + kRunGrowth);
  NewRuns[static_cast<size_t>(newCount_++)] = {Start, Color};
  LastColor = Color;
}

int32_t TSyntaxData::GetRunAt(int64_t& RunStart, int64_t Pos) const {
  // Without runs all text counts as one run of colour 0 from position 0.
  if (runCount_ == 0) {
    RunStart = 0;
    return 0;
  }
  int64_t p = Pos;
  // Turns a position in the current text into one the runs know. After 5 characters inserted at
  // 10, position 20 looks up 15, and position 12, inside the insertion, is held at 10.
  if (HasPendingEdit() && p > EditStart) p = std::max(EditStart, p - EditDelta);
  const TSyntax& r = GetRun(FindRun(p));
  // The way back: starts before the edit stand, later ones move by EditDelta but not before
  // EditStart. The run at 15 is reported as starting at 20.
  RunStart = !HasPendingEdit() || r.Start < EditStart ? r.Start : std::max(EditStart, r.Start + EditDelta);
  return r.Color;
}

int64_t TSyntaxData::NextRunStart(int32_t& Color, int64_t Pos) const {
  if (runCount_ == 0) return -1;
  // Takes off EditDelta without asking where Pos lies, so it suits positions behind the edit;
  // FitRangeToRuns calls it only for those.
  const int32_t i = FindRun(Pos - EditDelta) + 1;
  if (i >= runCount_) return -1;
  Color = GetRun(i).Color;
  const int64_t start = GetRun(i).Start + EditDelta;
  // A run pushed to or past the end of the text counts as none. Color has been written by then, so
  // only the return value tells whether there is a next run.
  return start >= TextLength.load() ? -1 : start;
}

int32_t TSyntaxData::ColorStartingAt(int64_t Pos) const {
  if (runCount_ == 0) return -1;
  int64_t start = 0;
  const int32_t color = GetRunAt(start, Pos);
  // A position in the middle of a run gives -1, so the result also tells whether a run begins
  // here.
  return start == Pos ? color : -1;
}

void TSyntaxData::GetRunsBetween(TSyntaxArray& Result, int64_t From, int64_t To) const {
  Result.clear();
  if (runCount_ == 0) return;
  const int32_t first = FindRun(From);
  int32_t last = FindRun(To);
  // To is exclusive, so a run starting exactly there is left out, though at least one run remains.
  // With starts 0, 5 and 9, From 3 and To 9, the result has starts 0 and 2, counted from From.
  if (last > first && GetRun(last).Start == To) --last;
  for (int32_t i = first; i <= last; ++i) Result.push_back({i == first ? 0 : GetRun(i).Start - From, GetRun(i).Color});
}

// ---- The pending edit

void TSyntaxData::Deleted(int64_t Pos, int64_t Length, int64_t NewTextLength) {
  // EditStart to EditEnd is the edited stretch in the current text, and EditDelta the total change
  // in length. Further edits widen this one stretch, so it can also cover untouched text between
  // two edits. After a first deletion it is empty.
  if (!HasPendingEdit()) {
    EditStart = Pos;
    EditEnd = Pos;
    EditDelta = -Length;
  } else {
    if (Pos < EditStart) EditStart = Pos;
    // Starting from the stretch 10 to 15, deleting 2 characters at 12 leaves the end at 13.
    // Deleting 8 there reaches past the end and puts it at 12.
    if (Pos + Length > EditEnd)
      EditEnd = Pos;
    else
      EditEnd -= Length;
    EditDelta -= Length;
  }
  // Both ends must lie within the shortened text.
  if (EditEnd > NewTextLength) EditEnd = NewTextLength;
  if (EditStart > NewTextLength) EditStart = NewTextLength;
}

void TSyntaxData::Inserted(int64_t Pos, int64_t Length, int64_t /*NewTextLength*/) {
  if (!HasPendingEdit()) {
    EditStart = Pos;
    EditEnd = Pos + Length;
    EditDelta = Length;
    return;
  }
  if (Pos < EditStart) EditStart = Pos;
  // An insertion inside the edited stretch moves its end by the length; one after it extends the stretch.
  if (Pos > EditEnd)
    EditEnd = Pos + Length;
  else
    EditEnd += Length;
  EditDelta += Length;
}

void TSyntaxData::Replaced(int64_t Pos, int64_t OldLength, int64_t NewLength, int64_t Delta, int64_t NewTextLength) {
  if (!HasPendingEdit()) {
    EditStart = Pos;
    EditEnd = Pos + NewLength;
    // Delta is taken as the caller gives it and not worked out from the two lengths.
    EditDelta = Delta;
  } else {
    if (Pos < EditStart) EditStart = Pos;
    // A replacement that reaches beyond the edited stretch ends it; one inside it moves its end by Delta.
    if (Pos + OldLength > EditEnd)
      EditEnd = Pos + NewLength;
    else
      EditEnd += Delta;
    EditDelta += Delta;
  }
  if (EditEnd > NewTextLength) EditEnd = NewTextLength;
  if (EditStart > NewTextLength) EditStart = NewTextLength;
}

// ---- Parsing

bool TSyntaxData::IsParsed(int64_t From, int64_t To) {
  TSyntaxDataLock lock(*this);
  // Any pending edit makes the answer no, even for text far from it. ParsedFrom is -1 when nothing
  // is parsed, and needs a test of its own because every From would pass the first comparison.
  return !HasPendingEdit() && From >= ParsedFrom && To <= ParsedTo && ParsedFrom >= 0;
}

void TSyntaxData::BeginParse(int32_t Tag, int64_t ATextLength, TSyntaxParsedEvent AOnParsed) {
  TSyntaxDataLock lock(*this);
  Parsing.store(true);
  TextLength.store(ATextLength);
  OnParsed = std::move(AOnParsed);
  ParseTag = Tag;
  // Carries the parsed region over to the current text. The runs keep their old positions, and the
  // pending edit stays for the merge, which shifts them.
  if (HasPendingEdit() && ParsedFrom >= 0) {
    // The region lies behind the edit and moves as a whole: after 5 characters inserted at 10, a
    // region 100 to 200 becomes 105 to 205. If a deletion would pull its start before EditStart,
    // it is given up.
    if (ParsedFrom >= EditEnd) {
      ParsedFrom += EditDelta;
      ParsedTo += EditDelta;
      if (ParsedFrom < EditStart) {
        ParsedFrom = -1;
        ParsedTo = 0;
      }
    } else if (ParsedTo >= EditEnd) {
      // The region reaches beyond the edit, so its end moves along. A start inside the edited
      // stretch is put behind it.
      ParsedTo += EditDelta;
      if (ParsedFrom >= EditStart) ParsedFrom = EditEnd;
    } else if (ParsedFrom >= EditStart) {
      // The region lies wholly in edited text, so nothing of it counts as parsed any more.
      ParsedFrom = -1;
      ParsedTo = 0;
    } else if (ParsedTo > EditStart) {
      // The edit covers the tail of the region, and the part before it remains.
      ParsedTo = EditStart;
    }
  }
  // The buffer keeps its size for the next parse; only the count starts again.
  newCount_ = 0;
  LastColor = -1;
}

void TSyntaxData::AdjustParseRange(int64_t& From, int64_t& To) {
  // The store keeps a single parsed region without gaps. A request that does not touch it would
  // leave a hole between the two, so the old colouring is dropped and the request stands as it is.
  if (From > ParsedTo || To < ParsedFrom) {
    Clear(-1);
    return;
  }
  // From here on the edit touches the parsed region. Making To equal to From tells the caller that
  // nothing has to be parsed.
  if (HasPendingEdit() && (EditStart >= ParsedFrom || EditEnd >= ParsedFrom) && EditStart <= ParsedTo) {
    if (From >= ParsedFrom) {
      if (From > EditEnd && To < ParsedTo) {
        To = From;  // the request lies after the edit, inside coloured text
        return;
      }
      int64_t restart = ParsedFrom;
      if (EditStart == 0) {
        restart = 0;
      } else if (EditStart != ParsedFrom) {
        // Goes back one run further than the one holding the character before the edit. With
        // starts 0, 5, 9 and 20 and an edit at 12, that run is number 2, so parsing restarts at 5.
        const int32_t i = FindRun(EditStart - 1);
        if (i > 0) restart = GetRun(i - 1).Start;
      }
      if (From - kRestartDistance > restart)
        Clear(-1);  // restarting that far back is not worth it
      else if (restart < To)
        From = restart;
      else
        To = From;
    } else if (To < ParsedTo) {
      if (To + kRestartDistance > ParsedTo)
        To = ParsedTo;  // colour up to the coloured region so that the merge joins
      else
        Clear(-1);
    }
    return;
  }
  // With no edit in the way, only the part outside the region is left to parse: with 0 to 100
  // parsed, a request for 50 to 150 becomes 100 to 150.
  if (From >= ParsedFrom && To >= ParsedTo)
    From = ParsedTo;
  else if (From <= ParsedFrom && To <= ParsedTo)
    To = ParsedFrom;
}

void TSyntaxData::FitRangeToRuns(int64_t& From, int64_t& To, int64_t Minimum, int64_t Limit) const {
  if (!HasPendingEdit()) {
    From = ParsedTo;
  } else {
    // Up to this point the old colouring still holds, so a parse must not begin later than here.
    const int64_t m = std::min(ParsedTo, EditStart);
    if (From > m) {
      From = m;
    } else if (From < m && From > Minimum) {
      int64_t start = 0;
      // Moves back to the start of the run that holds the character before From, so that parsing
      // begins on a run boundary.
      GetRunAt(start, From - 1);
      From = start;
    }
  }
  From = std::max(From, Minimum);
  // Behind the edit the old runs remain usable. To is moved on to the next old run start, or to
  // the end of the region if there is none before Limit, so that the merge meets old colouring
  // there.
  if (To < ParsedTo && To > EditEnd) {
    int32_t color = 0;
    const int64_t n = NextRunStart(color, To);
    To = n >= 0 && n < Limit ? n : ParsedTo;
  }
}

// Narrows the range reported as changed by comparing old and new runs from both ends. It must run
// before the merge, which overwrites the old ones.
void TSyntaxData::TrimChangedRange(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To) const {
  ChangedFrom = From;
  ChangedTo = To;
  if (runCount_ == 0) return;
  // Old runs before the edit have not moved, so they can be compared without a shift.
  if (HasPendingEdit() && From < EditStart && ParsedFrom <= From && From < ParsedTo) {
    int32_t j = FindRun(From), k = 0;
    while (j < runCount_ && k < newCount_ && GetNewRun(k).Start <= EditStart && RunsEqual(GetRun(j), GetNewRun(k))) {
      ++j;
      ++k;
    }
    if (k > 0) {
      if (k < newCount_) {
        ChangedFrom = GetNewRun(k).Start;
        // The change begins at the earlier of the two first differing runs: with old starts 0, 5,
        // 9 and new ones 0, 5, 7 it is 7.
        if (j < runCount_) ChangedFrom = std::min(ChangedFrom, GetRun(j).Start);
      } else {
        // All new runs matched, so the change starts where the old colouring goes on, and at To at
        // the latest.
        ChangedFrom = std::min(To, j < runCount_ ? GetRun(j).Start : ParsedTo);
      }
    }
  }
  if (!(ChangedTo > ChangedFrom && ChangedTo > ParsedFrom)) return;
  if (!HasPendingEdit()) {
    // Walks back from the end while the runs agree. The earliest agreeing new run becomes the end
    // of the change, since from there on the colours are as before.
    int32_t j = FindRun(To), k = newCount_ - 1, equal = -1;
    while (j > 0 && k > 0 && RunsEqual(GetRun(j), GetNewRun(k))) equal = k--, --j;
    if (equal >= 0) ChangedTo = std::max(ChangedFrom, GetNewRun(equal).Start);
  } else if (To > EditEnd && To - EditDelta > EditStart && To <= ParsedTo) {
    // Behind the edit the old runs are still at their old positions, so To is moved back for the
    // lookup and the comparison adds the shift. The walk ends once the edited stretch is reached.
    int32_t j = FindRun(To - EditDelta), k = newCount_ - 1;
    while (j >= 0 && k >= 0 && ChangedTo > ChangedFrom && ChangedTo > EditEnd &&
           RunsEqualShifted(GetRun(j), GetNewRun(k), EditDelta)) {
      ChangedTo = std::max(ChangedFrom, GetNewRun(k).Start);
      --j;
      --k;
    }
  }
}

void TSyntaxData::ReserveRuns(int32_t Count) {
  assert(!segmented_);
  // Grows the array without changing runCount_, which the caller has to set. Growing may move the
  // runs, so iterators into Runs must be taken afterwards.
  if (static_cast<size_t>(Count) > Runs.size()) Runs.resize(RoundUp(Count));
}

void TSyntaxData::ReplaceAllRuns(int64_t From, int64_t To) {
  if (newCount_ > 0) {
    // The first run has to start at 0 for lookups before the parsed range. If the new runs begin
    // later, say at 40, a plain run is put in front, which may need one more slot.
    const bool front = GetNewRun(0).Start > 0;
    size_t capacity = NewRuns.size();
    if (capacity < static_cast<size_t>(newCount_) + 1) capacity += kRunGrowth;
    TSyntaxArray runs(capacity);
    size_t n = 0;
    if (front) runs[n++] = {0, 0};
    std::copy_n(NewRuns.begin(), newCount_, runs.begin() + static_cast<std::ptrdiff_t>(n));
    Runs = std::move(runs);
    runCount_ = static_cast<int32_t>(n) + newCount_;
  } else {
    // A parse without runs still leaves one, so that lookups find a run 0.
    Runs.assign(kRunGrowth, TSyntax{});
    runCount_ = 1;
  }
  ParsedFrom = From;
  ParsedTo = To;
}

void TSyntaxData::FinishParse() {
  // After a deletion the shifted last run can lie at or past the end of the text. The first run is
  // kept even for an empty text.
  if (runCount_ > 1 && GetRun(runCount_ - 1).Start >= TextLength.load()) --runCount_;
  ClearPendingEdit();
  Parsing.store(false);
}

void TSyntaxData::EndParse(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To) {
  TSyntaxDataLock lock(*this);
  // MergeRuns takes no lock itself and relies on this one.
  MergeRuns(ChangedFrom, ChangedTo, From, To);
}

void TSyntaxData::MergeRuns(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To) {
  assert(!segmented_);
  TrimChangedRange(ChangedFrom, ChangedTo, From, To);
  const bool pending = HasPendingEdit();
  // Nothing old is worth keeping when there are no runs, when the new range covers the parsed
  // region, or when the edit sticks out on both sides of the range.
  if (runCount_ == 0 || ((ParsedFrom >= From || ParsedFrom == -1) && ParsedTo <= To) ||
      (pending && EditStart < From && EditEnd > To)) {
    ReplaceAllRuns(From, To);
  } else if (From == To && newCount_ == 0) {
    // Only an edit to account for.
    if (pending && EditStart < ParsedTo) {
      if (EditStart > ParsedFrom && EditStart > From) {
        // Cuts at the start of the run holding the character before the edit, and that run goes
        // too. With starts 0, 5 and 9 and an edit at 12, two runs remain and the region ends at 9.
        const int32_t i = EditStart == 0 ? 0 : FindRun(EditStart - 1);
        ParsedTo = GetRun(i).Start;
        runCount_ = i;
      } else if (EditEnd < ParsedFrom) {
        // The edit lies before the region, so the runs only move. Run 0 is left out because it
        // must stay at position 0.
        for (int32_t i = 1; i < runCount_; ++i) Runs[static_cast<size_t>(i)].Start += EditDelta;
      } else {
        // The colouring before the end of the edit goes, the colouring after it stays.
        int32_t g = 0;
        while (g < runCount_ && GetRun(g).Start < EditEnd - EditDelta) ++g;
        const int32_t moved = runCount_ - g;
        if (moved > 0) {
          // The surviving runs go to index 1 and up, behind run 0, and are then shifted to their
          // places in the current text. The region begins at the first of them.
          ReserveRuns(moved + 1);
          std::copy(Runs.begin() + g, Runs.begin() + runCount_, Runs.begin() + 1);
          for (int32_t i = 1; i <= moved; ++i) Runs[static_cast<size_t>(i)].Start += EditDelta;
          runCount_ = moved + 1;
          ParsedFrom = GetRun(1).Start;
        } else {
          // No run starts after the edit: no run can begin a parsed region, so nothing counts as coloured.
          runCount_ = 1;
          Runs[0] = {0, 0};
          ParsedFrom = -1;
          ParsedTo = 0;
        }
      }
    }
  } else {
    int32_t o;
    // In this branch o becomes the index of the first old run to be overwritten. An edit before
    // From makes the runs ahead of it unreliable, so all of them go.
    if (pending && EditStart < From) {
      ParsedFrom = From;
      o = 0;
    } else if (ParsedFrom > From || ParsedFrom == -1) {
      o = 0;
    } else {
      // Runs that start before From are kept; one starting exactly there is replaced by the new
      // run.
      o = FindRun(From);
      if (GetRun(o).Start < From) ++o;
    }
    if (o == 0 && (newCount_ == 0 || GetNewRun(0).Start > 0)) {
      Runs[0].Color = 0;  // run 0 stays at position 0 and becomes plain
      o = 1;
    }
    int32_t newCount = newCount_;
    // No old run follows, so the new ones are simply appended.
    if (o >= runCount_) {
      ReserveRuns(runCount_ + newCount);
      std::copy_n(NewRuns.begin(), newCount, Runs.begin() + runCount_);
      runCount_ += newCount;
    } else {
      int32_t i;
      // The edit reaches past the parsed range, so the old runs behind To are out of date and are
      // dropped.
      if (pending && To < EditEnd) {
        ParsedTo = To;
        runCount_ = o;
        i = o;
      } else {
        i = o;
        while (i < runCount_ && GetRun(i).Start < To - EditDelta) ++i;
        // Two runs must not start at the same place. With To 20 and a shift of 5, an old run at 15
        // lands on 20 and replaces a new run that starts there.
        if (i < runCount_ && newCount > 0 && GetRun(i).Start + EditDelta == GetNewRun(newCount - 1).Start)
          --newCount;  // the old run takes the last new run's place
      }
      const int32_t tail = runCount_ - i;
      const int32_t total = o + newCount + tail;
      if (o + newCount != i) {
        // The tail is copied out first because its old and new places can overlap and ReserveRuns
        // may move the array.
        const TSyntaxArray saved(Runs.begin() + i, Runs.begin() + i + tail);
        ReserveRuns(total);
        std::copy(saved.begin(), saved.end(), Runs.begin() + o + newCount);
      }
      std::copy_n(NewRuns.begin(), newCount, Runs.begin() + o);
      // Only the tail is shifted, as the new runs already have positions in the current text.
      for (int32_t k = o + newCount; k < total; ++k) Runs[static_cast<size_t>(k)].Start += EditDelta;
      runCount_ = total;
    }
    if (ParsedFrom < 0 || ParsedFrom > From) ParsedFrom = From;
    ParsedTo = std::max(ParsedTo, To);
  }
  FinishParse();
}

// The caller must hold the lock. One plain run at 0 remains, so the store is not empty afterwards,
// and a flat store keeps its memory.
void TSyntaxData::ClearUnlocked() {
  if (segmented_) {
    segments_.Clear();
    segments_.Append(0, 0);
  } else {
    if (Runs.empty()) Runs.resize(kRunGrowth);
    Runs[0] = {0, 0};
  }
  runCount_ = 1;
  newCount_ = 0;
  ParsedFrom = -1;
  ParsedTo = 0;
  // The pending edit goes with the runs: with no runs left to map, keeping it would only shift later lookups.
  ClearPendingEdit();
}

void TSyntaxData::Clear(int32_t Scope) {
  // -1 stands for everything. Other scopes mean nothing to this class, but the plug-in store gives
  // 0 a meaning.
  if (Scope != -1) return;
  TSyntaxDataLock lock(*this);
  ClearUnlocked();
}

void TSyntaxData::TruncateAtUnlocked(int64_t Pos) {
  if (Pos >= ParsedTo) return;
  ParsedTo = Pos;
  // Maps the position back across the edit, as GetRunAt does.
  const int64_t p = Pos <= EditStart ? Pos : std::max(EditStart, Pos - EditDelta);
  // The index serves as the new count, so the run found here is dropped along with all later ones.
  runCount_ = p < 0 ? 0 : FindRun(p);
  if (segmented_) segments_.Truncate(runCount_);
}

void TSyntaxData::TruncateAt(int64_t Pos) {
  TSyntaxDataLock lock(*this);
  TruncateAtUnlocked(Pos);
}

void TSyntaxData::CopyFrom(const TSyntaxData& Source) {
  // Locks only Source; Assign already holds the lock of this store. The parsed region is not
  // copied.
  TSyntaxDataLock lock(Source);
  if (segmented_ && Source.segmented_) {
    segments_.AssignShared(Source.segments_);
  } else if (segmented_) {
    segments_.Clear();
    for (int32_t i = 0; i < Source.runCount_; ++i)
      segments_.Append(Source.Runs[static_cast<size_t>(i)].Color, Source.Runs[static_cast<size_t>(i)].Start);
  } else if (Source.segmented_) {
    Source.segments_.CopyTo(Runs);
    // Rounds the array up to whole growth steps, so its size can exceed the number of runs in use;
    // runCount_ tells how many count.
    Runs.resize(RoundUp(Source.runCount_));
  } else {
    Runs = Source.Runs;
  }
  runCount_ = Source.runCount_;
  EditStart = Source.EditStart;
  EditEnd = Source.EditEnd;
  EditDelta = Source.EditDelta;
}

void TSyntaxData::Assign(const TSyntaxData& Source) {
  // Assigning a store to itself would take its lock twice and then mark it as not parsed.
  if (&Source == this) return;
  TSyntaxDataLock lock(*this);
  CopyFrom(Source);
  // The copy counts as not parsed until it is parsed again.
  ParsedFrom = -1;
  ParsedTo = 0;
}

std::unique_ptr<TSyntaxData> TSyntaxData::Clone() const {
  auto copy = std::make_unique<TSyntaxData>();
  copy->Assign(*this);
  return copy;
}

// ---- TSyntaxDataStatic

std::unique_ptr<TSyntaxData> TSyntaxDataStatic::Clone() const {
  auto copy = std::make_unique<TSyntaxDataStatic>();
  copy->Assign(*this);
  return copy;
}

void TSyntaxDataStatic::EndParse(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To) {
  TSyntaxDataLock lock(*this);
  // The runs went straight into the segments through AddRun, so there is nothing to merge. A store
  // that got none receives one plain run, and the whole range is reported as changed.
  if (runCount_ == 0) {
    segments_.Append(0, 0);
    runCount_ = 1;
  }
  ParsedFrom = From;
  ParsedTo = To;
  ChangedFrom = From;
  ChangedTo = To;
  ClearPendingEdit();
  Parsing.store(false);
}

void TSyntaxDataStatic::ClearRuns() {
  TSyntaxDataLock lock(*this);
  // Leaves no run at all, unlike Clear, which leaves a plain one, so the next AddRun supplies the
  // first run.
  segments_.Clear();
  runCount_ = 0;
}

void TSyntaxDataStatic::AddRun(int32_t Color, int64_t Start) {
  segments_.Append(Color, Start);
  runCount_ = segments_.Count();
  LastColor = Color;
}

void TSyntaxDataStatic::AppendRuns(const TSyntaxData& Source, int32_t FirstIndex, int32_t EndIndex, int64_t AtPos) {
  if (EndIndex <= FirstIndex) return;
  // The first copied run lands on AtPos and the others keep their distance: with a first start of
  // 100 and AtPos 250, a run at 130 goes to 280. EndIndex is exclusive.
  const int64_t shift = AtPos - Source.GetRun(FirstIndex).Start;
  if (Source.segmented_ && &Source != this) {
    segments_.AppendFrom(Source.segments_, FirstIndex, EndIndex, shift);
  } else {
    // A flat store (or this one: its own runs are read before they can move).
    std::vector<TSyntax> runs;
    runs.reserve(static_cast<size_t>(EndIndex - FirstIndex));
    for (int32_t i = FirstIndex; i < EndIndex; ++i) runs.push_back(Source.GetRun(i));
    for (const TSyntax& r : runs) segments_.Append(r.Color, r.Start + shift);
  }
  runCount_ = segments_.Count();
}

void TSyntaxDataStatic::ShiftRuns(int32_t FirstIndex, int64_t Delta) { segments_.Shift(FirstIndex, Delta); }

// ---- TSyntaxDataThreaded

std::unique_ptr<TSyntaxData> TSyntaxDataThreaded::Clone() const {
  auto copy = std::make_unique<TSyntaxDataThreaded>();
  copy->Assign(*this);
  return copy;
}

void TSyntaxDataThreaded::CancelPending() {
  TSyntaxDataLock lock(*this);
  if (HasPendingEdit()) {
    // Runs from the edit onwards no longer fit the text, so they go instead of being shifted. The
    // truncation uses the edit to map its position and therefore has to come before the edit is
    // cleared.
    TruncateAtUnlocked(EditStart);
    ClearPendingEdit();
  }
  Parsing.store(false);
}

// ---- TSyntaxDataPlugIn

std::unique_ptr<TSyntaxData> TSyntaxDataPlugIn::Clone() const {
  auto copy = std::make_unique<TSyntaxDataPlugIn>(nullptr);
  copy->Assign(*this);
  return copy;
}

void TSyntaxDataPlugIn::Assign(const TSyntaxData& Source) {
  // For any other kind of store, or one without an inner store, only the runs are copied and this
  // store keeps its own Inner.
  if (const auto* plug = dynamic_cast<const TSyntaxDataPlugIn*>(&Source); plug && plug != this && plug->Inner) {
    // An existing inner store is reused, otherwise a clone is made, so the two plug-in stores do
    // not share one.
    if (Inner)
      Inner->Assign(*plug->Inner);
    else
      Inner = plug->Inner->Clone();
  }
  TSyntaxData::Assign(Source);
}

void TSyntaxDataPlugIn::Clear(int32_t Scope) {
  if (Scope == -1 && Inner) Inner->Clear(-1);
  // Scope 0 clears the own runs and spares the inner store. The base is given -1 because it
  // ignores any other value.
  if (Scope == -1 || Scope == 0) TSyntaxData::Clear(-1);
}

void TSyntaxDataPlugIn::EndParse(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To) {
  // A parse that has already been ended is ignored, and the two changed positions are then not
  // written.
  if (!Parsing.load()) return;
  // If parsing stopped short of PlugTo, the colouring behind To is dropped; otherwise this store
  // may not claim more than the inner one has parsed. TruncateAt takes the lock and gives it back,
  // and it must run before the merge so that the old runs are already cut.
  if (PlugFrom >= 0 && To < PlugTo)
    TruncateAt(To);
  else if (Inner && Inner->ParsedTo < ParsedTo)
    TruncateAt(Inner->ParsedTo);
  TSyntaxData::EndParse(ChangedFrom, ChangedTo, From, To);
}
