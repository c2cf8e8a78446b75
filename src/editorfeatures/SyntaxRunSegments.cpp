// The segmented run store (see SyntaxRunSegments.h).
#include "editorfeatures/SyntaxRunSegments.h"

#include <algorithm>
#include <cassert>

#include "editorfeatures/SyntaxData.h"

// The runs of one segment, with starts relative to the shift of the entry that holds it.
struct TSyntaxRunSegments::TSegment {
  // Starts in here are relative, so two entries with different shifts can hold one segment. A
  // write therefore has to wait until a single entry holds it, or it would show through the
  // others.
  std::vector<TSyntax> Runs;
};

int32_t TSyntaxRunSegments::SizeOf(const TEntry& Entry) const {
  return static_cast<int32_t>(Entry.Segment->Runs.size());
}

// Finds the first entry whose First is above Index and steps back one. With First values 0, 4096
// and 5000, Index 4500 stops at entry 2 and gives 1. The asserted range also rules out an empty
// index, where the step back would wrap around.
size_t TSyntaxRunSegments::EntryOf(int32_t Index) const {
  assert(Index >= 0 && Index < count_);
  const auto it =
      std::upper_bound(index_.begin(), index_.end(), Index, [](int32_t I, const TEntry& E) { return I < E.First; });
  return static_cast<size_t>(it - index_.begin()) - 1;
}

TSyntax TSyntaxRunSegments::Get(int32_t Index) const {
  const TEntry& e = index_[EntryOf(Index)];
  TSyntax r = e.Segment->Runs[static_cast<size_t>(Index - e.First)];
  // The shift is added to the returned copy; the stored start stays relative.
  r.Start += e.Shift;
  return r;
}

int32_t TSyntaxRunSegments::Find(int64_t Pos) const {
  // The last segment that starts at or before Pos holds the answer (a later one starting at the same
  // position counts, as its runs come after).
  const auto e =
      std::upper_bound(index_.begin(), index_.end(), Pos, [](int64_t P, const TEntry& E) { return P < E.FirstStart; });
  if (e == index_.begin()) return 0;
  const TEntry& entry = *(e - 1);
  const std::vector<TSyntax>& runs = entry.Segment->Runs;
  // The entry's shift is taken off Pos once, so the search can compare stored starts as they are.
  const int64_t local = Pos - entry.Shift;
  const auto r =
      std::upper_bound(runs.begin(), runs.end(), local, [](int64_t P, const TSyntax& S) { return P < S.Start; });
  // With First 4096, Shift 100 and Pos 250, the local position is 150; among stored starts 100,
  // 150, 150, 180 the search stops at 3, giving run 4098, the later of the two equal starts.
  return entry.First + static_cast<int32_t>(r - runs.begin()) - 1;
}

void TSyntaxRunSegments::Append(int32_t Color, int64_t Start) {
  TEntry* last = index_.empty() ? nullptr : &index_.back();
  // The last segment takes the run while it is this store's alone and has room; a shared one stays as it is.
  if (!last || SizeOf(*last) >= kSegmentRuns || last->Segment.use_count() > 1) {
    TEntry e;
    e.Segment = std::make_shared<TSegment>();
    e.FirstStart = Start;
    // The new segment's first run gets the next free number, so count_ must not be raised before
    // this.
    e.First = count_;
    index_.push_back(std::move(e));
    last = &index_.back();
  }
  // The start is stored without the entry's shift, which Get adds again: with Shift 100, Start 250
  // is stored as 150.
  last->Segment->Runs.push_back({Start - last->Shift, Color});
  ++count_;
}

void TSyntaxRunSegments::AppendFrom(const TSyntaxRunSegments& Source, int32_t First, int32_t End, int64_t Shift) {
  if (End <= First) return;
  assert(&Source != this);
  assert(First >= 0 && End <= Source.count_);
  for (size_t k = Source.EntryOf(First); k < Source.index_.size() && Source.index_[k].First < End; ++k) {
    const TEntry& e = Source.index_[k];
    const int32_t size = SizeOf(e);
    const int32_t from = std::max(First, e.First), to = std::min(End, e.First + size);
    // Sharing needs the whole segment inside First .. End - 1, since an entry cannot describe part
    // of a segment. The cut segments at either end, and small ones, go through Append run by run.
    if (from == e.First && to == e.First + size && size >= kShareRuns) {
      // The source's shift and the new one add up: an entry with Shift 100 and FirstStart 600,
      // moved by 50, becomes 150 and 650.
      index_.push_back({e.Segment, e.Shift + Shift, e.FirstStart + Shift, count_});
      count_ += size;
      continue;
    }
    for (int32_t i = from; i < to; ++i) {
      const TSyntax& r = e.Segment->Runs[static_cast<size_t>(i - e.First)];
      Append(r.Color, r.Start + e.Shift + Shift);
    }
  }
}

void TSyntaxRunSegments::SetColor(int32_t Index, int32_t Color) {
  TEntry& e = index_[EntryOf(Index)];
  // Setting the colour a run already has returns before Unshare, so it costs no copy.
  if (e.Segment->Runs[static_cast<size_t>(Index - e.First)].Color == Color) return;
  Unshare(e);
  e.Segment->Runs[static_cast<size_t>(Index - e.First)].Color = Color;
}

void TSyntaxRunSegments::Unshare(TEntry& E) {
  // The count also covers two entries of this same store, which arise when AppendFrom takes one
  // segment twice; a change through one entry must not reach the other.
  if (E.Segment.use_count() > 1) E.Segment = std::make_shared<TSegment>(*E.Segment);
}

void TSyntaxRunSegments::Shift(int32_t FirstIndex, int64_t Delta) {
  FirstIndex = std::max(FirstIndex, 0);
  if (FirstIndex >= count_ || Delta == 0) return;
  size_t k = EntryOf(FirstIndex);
  // When FirstIndex is the segment's first run, this block is skipped and the loop below moves the
  // whole segment through its entry, without a copy.
  if (TEntry& e = index_[k]; FirstIndex > e.First) {
    // Part of a segment moves: its own runs change, in a copy of their own when the segment is shared.
    Unshare(e);
    auto& runs = e.Segment->Runs;
    for (size_t i = static_cast<size_t>(FirstIndex - e.First); i < runs.size(); ++i) runs[i].Start += Delta;
    ++k;
  }
  // FirstStart moves with Shift, because Find picks the entry by FirstStart and then searches
  // inside it by Shift.
  for (; k < index_.size(); ++k) {
    index_[k].Shift += Delta;
    index_[k].FirstStart += Delta;
  }
}

void TSyntaxRunSegments::Truncate(int32_t Count) {
  Count = std::max(Count, 0);
  if (Count >= count_) return;
  if (Count == 0) {
    Clear();
    return;
  }
  const size_t k = EntryOf(Count);
  TEntry& e = index_[k];
  // With segments starting at runs 0, 4096 and 8192, a Count of 4096 drops entry 1 and all after
  // it, so no empty segment stays in the index. A Count of 5000 keeps 904 runs of entry 1.
  if (Count == e.First) {
    index_.resize(k);
  } else {
    const size_t keep = static_cast<size_t>(Count - e.First);
    // A shared segment is not shortened in place; the kept runs alone are copied, which spares
    // copying the part to be dropped.
    if (e.Segment.use_count() > 1) {
      auto part = std::make_shared<TSegment>();
      part->Runs.assign(e.Segment->Runs.begin(), e.Segment->Runs.begin() + static_cast<std::ptrdiff_t>(keep));
      e.Segment = std::move(part);
    } else {
      e.Segment->Runs.resize(keep);
    }
    index_.resize(k + 1);
  }
  count_ = Count;
}

void TSyntaxRunSegments::Clear() {
  index_.clear();
  count_ = 0;
}

void TSyntaxRunSegments::Reserve(int64_t Count) {
  // Counts one entry for each kShareRuns runs, the smallest segment that is shared whole: 10000
  // runs make room for 10 entries.
  const int64_t entries = Count / kShareRuns + 1;
  if (entries > static_cast<int64_t>(index_.capacity())) index_.reserve(static_cast<size_t>(entries));
}

void TSyntaxRunSegments::AssignShared(const TSyntaxRunSegments& Source) {
  if (&Source == this) return;
  // Copying the entries raises the use count of each segment, which makes later changes in either
  // store copy first.
  index_ = Source.index_;
  count_ = Source.count_;
}

void TSyntaxRunSegments::CopyTo(std::vector<TSyntax>& Runs) const {
  Runs.clear();
  Runs.reserve(static_cast<size_t>(count_));
  for (const TEntry& e : index_)
    for (const TSyntax& r : e.Segment->Runs) Runs.push_back({r.Start + e.Shift, r.Color});
}

bool TSyntaxRunSegments::IsShared(int32_t Index) const { return index_[EntryOf(Index)].Segment.use_count() > 1; }

int32_t TSyntaxRunSegments::SharedCount() const {
  int32_t n = 0;
  for (const TEntry& e : index_)
    if (e.Segment.use_count() > 1) n += SizeOf(e);
  return n;
}
