// The offset corrector: a record of the edits made to a text, which maps positions across them.
//
// A run of replacements, or an editor's typing, changes a text while positions recorded before the changes
// (matches, contexts, bookmarks, navigation ranges) must still find their text, and positions in the
// changed text must be traced back. Every change is stored as a position and a length change, in the order
// made, grouped in passes: within a pass the changes ascend, so a mapping can stop at the first change
// beyond its position, and two sweep mappers take a series of ascending positions through all passes in
// time linear in positions plus changes. Merging keeps typing and backspacing to one change per run of keys.
//
// The corrector is plain data with no lock: each search worker and each editor owns its own.
#pragma once

#include <cstdint>
#include <vector>

// One change: at Position (in the text as it was just before this change) the text became Delta positions
// longer; Delta > 0 is an insertion of Delta positions at Position, Delta < 0 the deletion of -Delta
// positions starting at Position.
struct TOffsetCorrectorChange {
  int64_t Position = 0;
  int64_t Delta = 0;

  friend bool operator==(const TOffsetCorrectorChange&, const TOffsetCorrectorChange&) = default;
};

// Invariants: 0 <= LastPassStart() <= Count(); the pass starts ascend, the first is 0 and the last equals
// LastPassStart(); every change's Position is in the coordinates left by all earlier changes. Within a pass
// recorded through AddChange each change lies at or after the end of the one before it (its Position, plus
// its Delta when that is positive); Append and AddReplace leave that order to the caller.
class TOffsetCorrector {
 public:
  // Entries by which the change array grows at least (it grows by half its size when that is more, so
  // appending stays amortised constant time on a million changes).
  static constexpr int32_t kChangeGrowth = 4096;
  // Entries by which the pass-start array grows at least.
  static constexpr int32_t kPassGrowth = 256;
  // Counts and indexes are 32-bit; appending beyond this raises std::length_error.
  static constexpr int32_t kMaxChanges = INT32_MAX - 1;

  // Records a change, merged into the last change of the current pass where possible: an exact undo of the
  // last change removes it, an insertion at the end of the last insertion extends it (typing), a deletion
  // that ends where the last deletion began extends it backward (backspacing). A change that lies before
  // the end of the last one starts a new pass. A change with Delta 0 records nothing.
  void AddChange(int64_t Position, int64_t Delta);
  // Records that OldLength positions at Position were replaced by NewLength positions: one change at
  // Position + min(OldLength, NewLength) with Delta = NewLength - OldLength, appended without merging or
  // pass checks (callers of a replacement pass give ascending positions); nothing when the lengths are equal.
  void AddReplace(int64_t Position, int64_t OldLength, int64_t NewLength);
  // Appends a change as it stands, without merging or pass checks.
  void Append(int64_t Position, int64_t Delta);
  // Starts a new pass when the current one holds changes. The first call after Clear records pass start 0;
  // when changes were recorded before it, those form the first pass and a second one starts here.
  void BeginPass();
  // Forgets every change and pass; the arrays keep their memory.
  void Clear();

  // Undoes changes UpTo - 1 down to DownTo on a position of the text after them. A position inside an
  // inserted text or at its end maps to the insertion point; a position at a deletion point maps to the end
  // of the deleted text. Indexes outside 0..Count() are a caller's bug: they assert and are clamped.
  int64_t MapToBefore(int32_t UpTo, int32_t DownTo, int64_t Pos) const;
  // Applies changes From to UpTo - 1 to a position of the text before them. A position at an insertion
  // point moves behind the inserted text; a position inside a deleted text or at its end maps to the
  // deletion point. Within each pass the walk stops at the first change beyond the position and goes on at
  // the next pass. Indexes outside 0..Count() assert and are clamped.
  int64_t MapToAfter(int32_t From, int32_t UpTo, int64_t Pos) const;
  int64_t MapAllToAfter(int64_t Pos) const { return MapToAfter(0, Count(), Pos); }

  // Linear mapping of ascending positions (in the text before the current pass) through the current pass.
  void BeginLinearMap();
  // Maps the next position, continuing where the previous call stopped. A position inside a deleted text
  // (or at its end) maps to the deletion point carried through the later changes, and leaves the cursor
  // where it is.
  int64_t LinearMapToAfter(int64_t Pos);
  // The same mapping without moving the cursor (for the end of a range whose start was just mapped).
  int64_t LinearPeekToAfter(int64_t Pos) const;

  int32_t Count() const { return static_cast<int32_t>(changes_.size()); }
  int32_t Capacity() const { return static_cast<int32_t>(changes_.capacity()); }
  int32_t PassCount() const { return static_cast<int32_t>(passStarts_.size()); }
  int32_t LastPassStart() const { return lastPassStart_; }
  bool HasChanges() const { return !changes_.empty(); }
  bool LastPassHasChanges() const { return Count() > lastPassStart_; }
  const TOffsetCorrectorChange& Change(int32_t Index) const;
  int32_t PassStart(int32_t Index) const;
  const std::vector<TOffsetCorrectorChange>& Changes() const { return changes_; }
  const std::vector<int32_t>& PassStarts() const { return passStarts_; }

 private:
  int32_t ClampIndex(int32_t Index) const;
  void PushPassStart(int32_t Start);

  std::vector<TOffsetCorrectorChange> changes_;
  std::vector<int32_t> passStarts_;
  int32_t lastPassStart_ = 0;
  int32_t linearIndex_ = 0;
  int64_t linearShift_ = 0;
};

// What both sweep mappers keep: per pass a cursor (the next change not passed), the pass's end and a shift
// accumulated over the changes passed. Invariants: for every pass k, its start <= cursor[k] <= passEnd[k].
// The corrector must not change while a mapper is used (Reset after it did); positions given to one mapper
// between two Resets ascend.
class TOffsetCorrectorSweep {
 protected:
  TOffsetCorrectorSweep(const TOffsetCorrector& Corrector, bool WithOpenPass);
  // Takes the corrector's passes afresh; with WithOpenPass the pass still being recorded counts too.
  void Reset();
  // Asserts the ascending order of the positions mapped.
  void NoteMapped(int64_t Pos);

  const TOffsetCorrector* corrector_;
  bool withOpenPass_;
  std::vector<int32_t> cursor_;
  std::vector<int32_t> passEnd_;
  std::vector<int64_t> shift_;
  int32_t passes_ = 0;
  int64_t lastPos_ = INT64_MIN;
};

// Maps a series of ascending positions of the text before all changes to the text after them, in one sweep,
// so n positions through m changes cost O(n + m). shift[k] is the sum of the deltas of pass k's changes
// before cursor[k]. The open pass counts: with no change recorded every position maps to itself.
class TOffsetCorrectorMultiLinearToAfter : private TOffsetCorrectorSweep {
 public:
  explicit TOffsetCorrectorMultiLinearToAfter(const TOffsetCorrector& Corrector)
      : TOffsetCorrectorSweep(Corrector, true) {}

  using TOffsetCorrectorSweep::Reset;
  // Maps the next position and moves the cursors past the changes it passed. A position strictly inside a
  // deleted text maps to the deletion point carried through the rest of that pass, and leaves that pass's
  // cursor before the deletion.
  int64_t Map(int64_t Pos);
  // The same mapping without moving any cursor (for the end of a range whose start was just mapped); a
  // position inside a deleted text or at its end maps to the deletion point. No position below the last
  // mapped one.
  int64_t Peek(int64_t Pos) const;
};

// Maps a series of ascending positions of the text after all closed passes back to the text before them,
// in one sweep. Only the passes closed by BeginPass count (callers call BeginPass first): the open pass is
// the one being built while its positions are mapped. shift[k] undoes pass k's changes before cursor[k].
class TOffsetCorrectorMultiLinearToBefore : private TOffsetCorrectorSweep {
 public:
  explicit TOffsetCorrectorMultiLinearToBefore(const TOffsetCorrector& Corrector)
      : TOffsetCorrectorSweep(Corrector, false) {}

  using TOffsetCorrectorSweep::Reset;
  // Maps the next position. A position inside an inserted text maps to the insertion point and leaves that
  // pass's cursor before the insertion; a position at a deletion point maps to the end of the deleted text.
  int64_t Map(int64_t Pos);
};
