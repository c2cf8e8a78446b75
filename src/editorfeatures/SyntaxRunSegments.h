// The runs of a colouring that its owner fills from start to end (a report of millions of runs), kept in
// segments of at most kSegmentRuns runs each and found through an index of the segments, by run number or by
// position.
//
// Why segments: appending never moves the runs already written (only the last segment grows, and it never
// grows past kSegmentRuns); a stretch of another store's runs is taken over by sharing that store's whole
// segments, the index entry carrying the shift to the new positions, instead of copying every run; and a
// change (a recolour, a shift, a truncation) touches the one segment it falls in and, for a shift, the index
// entries after it, never the runs of the other segments.
//
// Sharing: a segment may be held by several stores (a rebuilt report that took over its predecessor's runs,
// the copy for a second view of one text). A shared segment never changes: a store that changes a run in it
// (its colour, its start, or drops it) first takes a copy of that one segment, so that every store behaves
// as if it held runs of its own. The copy replaces the store's index entry, so a store that another thread
// reads is changed only under its data's lock, which those readers hold too.
//
// Positions are 64-bit byte offsets; run numbers are 32-bit like the rest of the run store's. Starts are
// expected in ascending order (equal starts allowed: a run of no length), which the position search relies on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct TSyntax;

class TSyntaxRunSegments {
 public:
  // The most runs one segment holds.
  static constexpr int32_t kSegmentRuns = 4096;
  // A whole segment of another store is shared when it holds at least this many runs; smaller ones are copied,
  // so that the index never fills with tiny segments.
  static constexpr int32_t kShareRuns = kSegmentRuns / 4;

  int32_t Count() const { return count_; }
  int32_t SegmentCount() const { return static_cast<int32_t>(index_.size()); }
  // Run Index (0 <= Index < Count()) at its current position.
  TSyntax Get(int32_t Index) const;
  // The last run whose start is at most Pos; 0 when there are no runs or Pos lies before them.
  int32_t Find(int64_t Pos) const;

  // Appends one run (Start at least the last run's).
  void Append(int32_t Color, int64_t Start);
  // Appends runs First .. End - 1 of Source moved by Shift, sharing Source's segments that lie wholly inside.
  void AppendFrom(const TSyntaxRunSegments& Source, int32_t First, int32_t End, int64_t Shift);
  // Sets the colour of run Index (its segment copied first when shared).
  void SetColor(int32_t Index, int32_t Color);
  // Adds Delta to the start of every run from FirstIndex on.
  void Shift(int32_t FirstIndex, int64_t Delta);
  // Keeps the first Count runs.
  void Truncate(int32_t Count);
  void Clear();
  // Room in the index for Count runs, so that the index does not grow while they are appended.
  void Reserve(int64_t Count);
  // Shares every segment of Source (a copy that costs the index only).
  void AssignShared(const TSyntaxRunSegments& Source);
  // All runs at their current positions, in order.
  void CopyTo(std::vector<TSyntax>& Runs) const;
  // Whether run Index lies in a segment that another store holds too, and how many runs do.
  bool IsShared(int32_t Index) const;
  int32_t SharedCount() const;

 private:
  struct TSegment;
  struct TEntry {
    std::shared_ptr<TSegment> Segment;
    int64_t Shift = 0;       // added to every start stored in the segment
    int64_t FirstStart = 0;  // the current start of the segment's first run
    int32_t First = 0;       // the run number of the segment's first run
  };

  // The entry that holds run Index.
  size_t EntryOf(int32_t Index) const;
  int32_t SizeOf(const TEntry& Entry) const;
  // Makes the segment of entry E this store's alone (a copy when another store holds it).
  void Unshare(TEntry& E);

  std::vector<TEntry> index_;
  int32_t count_ = 0;
};
