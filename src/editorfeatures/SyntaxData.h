// The colouring of one text buffer: a sorted list of runs, each saying that from its position on the text takes
// colour index n of the parser's palette.
//
// Built for large documents that are coloured lazily and edited while they are coloured. Only one contiguous
// region is known to be coloured (the parsed region, ParsedFrom .. ParsedTo). Edits made since the last parse are
// folded into one pending edit (EditStart, EditEnd, EditDelta) instead of shifting every run at once: a stored run
// Start below EditStart is current, one at or beyond EditEnd - EditDelta stands for Start + EditDelta, and runs in
// between describe text that no longer exists. A parse (BeginParse, the parser's AddRun calls, EndParse) merges its
// new runs into the old ones, moves the runs to current positions and reports the smallest changed range, so that
// only that part is repainted.
//
// Variants: TSyntaxDataStatic (runs appended once by their owner, no merging, kept in segments so that a report of
// millions of runs is never copied or moved whole: see SyntaxRunSegments.h), TSyntaxDataThreaded (one lock for
// a parser colouring in a background thread while the editor paints), TSyntaxDataPlugIn (carries the data of a
// parser that another parser hosts). The overlay's data lives with the overlay parser.
//
// Positions are 64-bit byte offsets into the buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "editorfeatures/SyntaxRunSegments.h"

// One run: from Start on, colour index Color.
struct TSyntax {
  int64_t Start = 0;
  int32_t Color = 0;
  friend bool operator==(const TSyntax&, const TSyntax&) = default;
};
using TSyntaxArray = std::vector<TSyntax>;

// Told when a background parse committed runs (Tag as given to BeginParse). Runs on the parsing thread: the
// receiver records the range and posts a repaint; it never paints there.
using TSyntaxParsedEvent = std::function<void(int32_t Tag, bool Terminated, int64_t ChangedFrom, int64_t ChangedTo)>;

class TSyntaxData {
 public:
  // Arrays grow in steps of this many entries.
  static constexpr int32_t kRunGrowth = 4096;
  // How far before a request AdjustParseRange still restarts a parse instead of dropping the colouring.
  static constexpr int64_t kRestartDistance = 5000;

  TSyntaxData() = default;
  virtual ~TSyntaxData() = default;
  TSyntaxData(const TSyntaxData&) = delete;
  TSyntaxData& operator=(const TSyntaxData&) = delete;

  // ---- Virtual operations.
  // Forgets the colouring from Pos on.
  virtual void TruncateAt(int64_t Pos);
  // A new data of the same class with a copy of the runs and the pending edit (not the parsed region).
  virtual std::unique_ptr<TSyntaxData> Clone() const;
  virtual void Assign(const TSyntaxData& Source);
  // No edit pending and [From, To] inside the parsed region.
  virtual bool IsParsed(int64_t From, int64_t To);
  // Scope -1: back to one plain run and nothing parsed; other scopes: nothing here.
  virtual void Clear(int32_t Scope);
  virtual void BeginParse(int32_t Tag, int64_t TextLength, TSyntaxParsedEvent OnParsed);
  virtual void EndParse(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To);
  virtual void Lock() const {}
  virtual void Unlock() const {}

  // ---- Runs.
  // Index of the last run whose stored Start is at most Pos; 0 when there are none or Pos lies before them.
  int32_t FindRun(int64_t Pos) const;
  // No range check: Index < RunCount().
  TSyntax GetRun(int32_t Index) const { return segmented_ ? segments_.Get(Index) : Runs[static_cast<size_t>(Index)]; }
  void GetRun(int32_t Index, TSyntax& Run) const { Run = GetRun(Index); }
  // Appends a new run of the parse in progress (ascending Start).
  void AddRun(int32_t Color, int64_t Start);
  // Colour at a current position and the current start of its run (0 and 0 with no runs).
  int32_t GetRunAt(int64_t& RunStart, int64_t Pos) const;
  // Current start and colour of the run after the one at Pos; -1 when none or at or beyond TextLength.
  int64_t NextRunStart(int32_t& Color, int64_t Pos) const;
  // Colour of the run that starts exactly at Pos, else -1.
  int32_t ColorStartingAt(int64_t Pos) const;
  // Copy of the runs from the one containing From up to the one containing To (without it when it starts at
  // To), re-based so that From is position 0.
  void GetRunsBetween(TSyntaxArray& Result, int64_t From, int64_t To) const;
  static bool RunsEqual(const TSyntax& A, const TSyntax& B) { return A == B; }
  static bool RunsEqualShifted(const TSyntax& Old, const TSyntax& New, int64_t Delta) {
    return Old.Start + Delta == New.Start && Old.Color == New.Color;
  }

  // ---- Edits, folded into the pending edit (the editor calls them after each buffer change).
  void Deleted(int64_t Pos, int64_t Length, int64_t NewTextLength);
  void Inserted(int64_t Pos, int64_t Length, int64_t NewTextLength);
  void Replaced(int64_t Pos, int64_t OldLength, int64_t NewLength, int64_t Delta, int64_t NewTextLength);
  bool HasPendingEdit() const { return EditStart >= 0; }

  // ---- Parsing.
  // Fits a range a parser is asked to colour to what is already coloured (every parser calls it first).
  void AdjustParseRange(int64_t& From, int64_t& To);
  // Widens a parse range to run boundaries, for parsers that re-colour whole runs.
  void FitRangeToRuns(int64_t& From, int64_t& To, int64_t Minimum, int64_t Limit) const;

  // ---- State (read by parsers, editors and tests).
  int32_t RunCount() const { return runCount_; }
  // Runs that fit without growing (the count itself for the segmented store, which grows a segment at a time).
  int32_t RunCapacity() const { return segmented_ ? runCount_ : static_cast<int32_t>(Runs.size()); }
  int32_t NewCount() const { return newCount_; }
  const TSyntax& GetNewRun(int32_t Index) const { return NewRuns[static_cast<size_t>(Index)]; }
  int32_t LastColor = -1;
  int64_t ParsedFrom = -1;
  int64_t ParsedTo = 0;
  int64_t EditStart = -1;
  int64_t EditEnd = 0;
  int64_t EditDelta = 0;
  std::atomic<int64_t> TextLength{0};
  std::atomic<bool> Parsing{false};
  TSyntaxParsedEvent OnParsed;
  int32_t ParseTag = 0;

 protected:
  // The changed part of [From, To] for repainting.
  void TrimChangedRange(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To) const;
  // Runs := the new runs (a plain run in front when they start after 0); parsed region := [From, To].
  void ReplaceAllRuns(int64_t From, int64_t To);
  // The merge of EndParse, without the lock.
  void MergeRuns(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To);
  // Drops a last run at or beyond TextLength, clears the pending edit, ends the parse.
  void FinishParse();
  void ClearPendingEdit() {
    EditStart = -1;
    EditDelta = 0;
    EditEnd = 0;
  }
  void CopyFrom(const TSyntaxData& Source);
  // Ensures room for Count runs (rounded up to kRunGrowth).
  void ReserveRuns(int32_t Count);
  void ClearUnlocked();
  void TruncateAtUnlocked(int64_t Pos);

  TSyntaxArray Runs;     // capacity = size(); used = runCount_ (unused when segmented_)
  TSyntaxArray NewRuns;  // capacity = size(); used = newCount_
  int32_t runCount_ = 0;
  int32_t newCount_ = 0;
  // The runs of TSyntaxDataStatic (runCount_ stays equal to segments_.Count()); the merge never runs on them.
  TSyntaxRunSegments segments_;
  bool segmented_ = false;

  friend class TSyntaxDataStatic;
};

// Lock/Unlock as a scope.
class TSyntaxDataLock {
 public:
  explicit TSyntaxDataLock(const TSyntaxData& Data) : data_(Data) { data_.Lock(); }
  ~TSyntaxDataLock() { data_.Unlock(); }
  TSyntaxDataLock(const TSyntaxDataLock&) = delete;
  TSyntaxDataLock& operator=(const TSyntaxDataLock&) = delete;

 private:
  const TSyntaxData& data_;
};

// Runs filled by their owner; a parse only marks the region as parsed. The runs live in segments: appending
// and taking over another store's runs never copy what is already there (see SyntaxRunSegments.h).
class TSyntaxDataStatic : public TSyntaxData {
 public:
  TSyntaxDataStatic() { segmented_ = true; }
  std::unique_ptr<TSyntaxData> Clone() const override;
  void Clear(int32_t /*Scope*/) override {}
  void EndParse(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To) override;
  virtual void ClearRuns();
  // Appends directly to the runs.
  void AddRun(int32_t Color, int64_t Start);
  // Copies Source's runs FirstIndex .. EndIndex - 1 to the end, shifted so that the first starts at AtPos. From
  // another static store, its whole segments are shared rather than copied (copied when either side changes them).
  void AppendRuns(const TSyntaxData& Source, int32_t FirstIndex, int32_t EndIndex, int64_t AtPos);
  // Adds Delta to the Start of every run from FirstIndex on.
  void ShiftRuns(int32_t FirstIndex, int64_t Delta);
  // Recolours run Index (the caller holds the lock where others read the colours).
  void SetColor(int32_t Index, int32_t Color) { segments_.SetColor(Index, Color); }
  // Room for Count runs, so that filling them never moves the index.
  void Reserve(int64_t Count) { segments_.Reserve(Count); }
  // The segments behind the runs (for tests and benchmarks).
  const TSyntaxRunSegments& Segments() const { return segments_; }
};

// Guarded by one lock: the background thread holds it while it merges, the editor while it paints.
class TSyntaxDataThreaded : public TSyntaxData {
 public:
  std::unique_ptr<TSyntaxData> Clone() const override;
  void Lock() const override { lock_.lock(); }
  void Unlock() const override { lock_.unlock(); }
  // Drops what a stopped parse never committed: the colouring from the pending edit on, and the edit.
  void CancelPending();

 private:
  mutable std::recursive_mutex lock_;
};

// The data of a host parser: Inner is the colouring of the parser it hosts, PlugFrom .. PlugTo the stretch the
// hosted parser colours in the current parse (PlugFrom -1: none).
class TSyntaxDataPlugIn : public TSyntaxData {
 public:
  explicit TSyntaxDataPlugIn(std::unique_ptr<TSyntaxData> AInner) : Inner(std::move(AInner)) {}
  std::unique_ptr<TSyntaxData> Clone() const override;
  void Assign(const TSyntaxData& Source) override;
  // -1: itself and Inner; 0: itself only; others nothing.
  void Clear(int32_t Scope) override;
  void EndParse(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To) override;

  std::unique_ptr<TSyntaxData> Inner;
  int64_t PlugFrom = -1;
  int64_t PlugTo = 0;
};
