// The line table with a gap between the part laid out from the start and a window laid out further on; the
// invariants are described in VQEditorLineGap.h.
#include "editor/VQEditorLineGap.h"

#include <algorithm>
#include <cassert>

namespace {

// The index of the last entry of T starting at or before Offset (0 when none does).
int64_t LastStartAtOrBefore(const TVQEditorLineBreakArray& T, int64_t Offset) {
  const auto it = std::upper_bound(T.begin(), T.end(), Offset,
                                   [](int64_t O, const TVQEditorLineBreak& E) { return O < E.Start; });
  return std::max<int64_t>(0, (it - T.begin()) - 1);
}

// Entries from From on move by Delta bytes.
void ShiftFrom(TVQEditorLineBreakArray& T, size_t From, int64_t Delta) {
  if (Delta == 0) return;
  for (size_t i = From; i < T.size(); ++i) T[i].Start = T[i].Start + Delta;
}

}  // namespace

void TLineGapTable::Reset(TVQEditorLineBreakArray Head) {
  assert(!Head.empty() && "a line table holds one entry at least");
  Head_ = std::move(Head);
  Tail_.clear();
  Base_ = 0;
}

TLineGapTable::TPlace TLineGapTable::Locate(int64_t Index) const {
  if (Index < HeadCount() || !HasTail()) return {lpHead, Index};
  if (Index < Base_) return {lpGap, Index - (HeadCount() - 1)};
  return {lpTail, Index - Base_};
}

TVQEditorLineBreak TLineGapTable::Entry(int64_t Index) const {
  const TPlace p = Locate(Index);
  if (p.Part == lpHead) return Head_[static_cast<size_t>(p.Local)];
  if (p.Part == lpTail) return Tail_[static_cast<size_t>(p.Local)];
  // The gap's lines, the frontier's first, share its bytes evenly: line k starts at the first byte that
  // IndexOfOffset puts on it.
  const __int128 lines = Base_ - (HeadCount() - 1);
  const __int128 bytes = GapEnd() - GapStart();
  return {GapStart() + static_cast<int64_t>((p.Local * bytes + lines - 1) / lines), 0};
}

int64_t TLineGapTable::IndexOfOffset(int64_t Offset, bool* Exact) const {
  if (Exact) *Exact = true;
  if (!HasTail() || Offset < GapStart()) return LastStartAtOrBefore(Head_, Offset);
  if (Offset >= GapEnd()) return Base_ + LastStartAtOrBefore(Tail_, Offset);
  if (Exact) *Exact = false;
  const __int128 lines = Base_ - (HeadCount() - 1);
  const __int128 bytes = GapEnd() - GapStart();
  return HeadCount() - 1 + static_cast<int64_t>((Offset - GapStart()) * lines / bytes);
}

void TLineGapTable::PlaceTail(TVQEditorLineBreakArray Tail, int64_t Base) {
  assert(Tail.size() >= 2 && Tail.front().Start > GapStart() && "a tail starts after the frontier and has a line");
  Tail_ = std::move(Tail);
  Base_ = std::max(Base, HeadCount());
}

void TLineGapTable::DropTail() {
  Tail_.clear();
  Base_ = 0;
}

int64_t TLineGapTable::KeepGapLine() {
  if (Base_ >= HeadCount()) return 0;
  const int64_t shift = HeadCount() - Base_;
  Base_ = HeadCount();
  return shift;
}

int64_t TLineGapTable::Close() {
  // The head's entries from the tail's first line on are the tail's own lines (the same layout of the same text):
  // the tail's entries take their place, and the tail's first line gets the head's index for it.
  const int64_t first = GapEnd();
  const auto k = static_cast<int64_t>(
      std::lower_bound(Head_.begin(), Head_.end(), first,
                       [](const TVQEditorLineBreak& E, int64_t O) { return static_cast<int64_t>(E.Start) < O; }) -
      Head_.begin());
  Head_.resize(static_cast<size_t>(k));
  Head_.insert(Head_.end(), Tail_.begin(), Tail_.end());
  const int64_t shift = k - Base_;
  DropTail();
  return shift;
}

int64_t TLineGapTable::AppendHead(const TVQEditorLineBreakArray& Entries) {
  if (Entries.empty()) return 0;
  // The entries follow the frontier, which becomes a line laid out.
  Head_.insert(Head_.end(), Entries.begin(), Entries.end());
  if (!HasTail()) return 0;
  if (GapStart() >= GapEnd()) return Close();
  return KeepGapLine();
}

int64_t TLineGapTable::PrependTail(const TVQEditorLineBreakArray& Entries) {
  if (Entries.empty() || !HasTail()) return 0;
  assert(Entries.front().Start >= GapStart() && Entries.back().Start < GapEnd() && "lines laid out inside the gap");
  Tail_.insert(Tail_.begin(), Entries.begin(), Entries.end());
  Base_ -= static_cast<int64_t>(Entries.size());
  if (Entries.front().Start == GapStart()) {
    // The frontier's own line: the head's last entry is the prepended first one.
    Head_.pop_back();
    const int64_t shift = HeadCount() - Base_;
    Head_.insert(Head_.end(), Tail_.begin(), Tail_.end());
    DropTail();
    return shift;
  }
  return KeepGapLine();
}

int64_t TLineGapTable::Splice(int64_t Index, int64_t Removed, const TVQEditorLineBreakArray& New, int64_t Delta) {
  const int64_t shift = static_cast<int64_t>(New.size()) - Removed;
  const TPlace p = Locate(Index);
  assert(p.Part != lpGap && "an edit in the gap is laid out by neither part");
  TVQEditorLineBreakArray& t = p.Part == lpHead ? Head_ : Tail_;
  assert(p.Local + Removed <= static_cast<int64_t>(t.size()) && "an edit stays inside its part");
  const auto at = t.begin() + p.Local;
  const auto kept = t.erase(at, at + Removed) - t.begin();
  t.insert(t.begin() + kept, New.begin(), New.end());
  ShiftFrom(t, static_cast<size_t>(kept) + New.size(), Delta);
  if (p.Part == lpHead && HasTail()) {
    ShiftFrom(Tail_, 0, Delta);
    Base_ += shift;
  }
  return shift;
}

void TLineGapTable::GapEdited(int64_t Delta) { ShiftFrom(Tail_, 0, Delta); }
