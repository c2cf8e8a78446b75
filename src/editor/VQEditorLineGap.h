// A line table of a long text whose layout has reached only its first part, with a second part laid out out of
// turn: the head, laid out from the start up to the layout's frontier; the tail, a window laid out from a line
// start further on (the user jumped past the frontier, to the end); and between them a gap of lines not laid out
// yet. The gap's line count is estimated, so that every line has an index in the numbering of the whole text: a
// view can show the tail, its scroll bar can place it, and its caret can move in it before the background layout
// gets there.
//
// Indexes stay put while the layout goes on. Lines laid out into the gap from either side (the head's layout going
// on, the tail growing upward as the user scrolls up) take gap indexes; only when the estimate proves too low, or
// when the head reaches the tail and the gap closes, do the tail's indexes move, all by one shift that the owner
// applies to the indexes it keeps (top lines, carets). After the gap closes the table is exact and plain again.
//
// Entries are those of the editor's tables: a line start and the break before it. The head's last entry is its
// frontier: the start of the first line not laid out yet, which is the gap's first line while there is a tail.
// The tail's first entry is a paragraph start (the head's layout passes through it), its last entry the text's
// end entry {size, 0}: the tail always runs to the end of the text.
#pragma once

#include <cstdint>
#include <utility>

#include "editor/VQEditorLineBreaks.h"

class TLineGapTable {
 public:
  enum TPart : uint8_t { lpHead, lpGap, lpTail };
  struct TPlace {
    TPart Part = lpHead;
    int64_t Local = 0;  // index in the head or the tail; in the gap, lines after the head's frontier line
  };

  // A plain table without a tail. Head must hold one entry at least.
  void Reset(TVQEditorLineBreakArray Head);
  bool HasTail() const { return !Tail_.empty(); }
  const TVQEditorLineBreakArray& Head() const { return Head_; }
  const TVQEditorLineBreakArray& Tail() const { return Tail_; }
  // Entries in the whole numbering: the head's, the gap's estimated lines after the head's frontier line, the
  // tail's.
  int64_t Count() const { return HasTail() ? Base_ + static_cast<int64_t>(Tail_.size()) : HeadCount(); }
  int64_t HeadCount() const { return static_cast<int64_t>(Head_.size()); }
  // The index of the tail's first line (without a tail: the head's count).
  int64_t TailBase() const { return HasTail() ? Base_ : HeadCount(); }
  // Where the gap's bytes begin and end: the head's frontier and the tail's first line start (equal: no gap).
  int64_t GapStart() const { return Head_.back().Start; }
  int64_t GapEnd() const { return HasTail() ? static_cast<int64_t>(Tail_.front().Start) : GapStart(); }

  TPlace Locate(int64_t Index) const;
  // The entry at Index (0 <= Index < Count()): exact in the head and the tail. In the gap an estimate spread
  // evenly over the gap's bytes, Kind 0, which is no line start: only for placing a scroll bar or a jump.
  TVQEditorLineBreak Entry(int64_t Index) const;
  // The index of the last line starting at or before Offset. In the gap an estimate; Exact says which.
  int64_t IndexOfOffset(int64_t Offset, bool* Exact = nullptr) const;

  // Places a tail (its first entry a paragraph start after the head's frontier, its last the end entry) with its
  // first line at the estimated index Base; the gap holds the frontier's line at least, so Base is raised to the
  // head's count when lower. Replaces any tail there was.
  void PlaceTail(TVQEditorLineBreakArray Tail, int64_t Base);
  // Lets the tail go: the table is the head alone again (its indexes never moved).
  void DropTail();

  // The head's layout went on: Entries follow its frontier, the last of them the new frontier. Returns the shift of
  // the tail's indexes: 0 while the estimate holds; more when the head's lines outgrew it; when the head reaches the
  // tail's first line the gap closes and the shift makes the tail's indexes exact.
  int64_t AppendHead(const TVQEditorLineBreakArray& Entries);
  // Lines laid out upward from the tail: Entries start at a paragraph start at or after the head's frontier and end
  // before the tail's first line, which they reach. Earlier tail indexes keep theirs; returns their shift as above
  // (starting at the frontier itself, the prepended lines close the gap).
  int64_t PrependTail(const TVQEditorLineBreakArray& Entries);
  // An edit laid out again: Removed entries from Index on (all in the head or all in the tail) give way to New, and
  // the entries after them, the tail's too, move by Delta bytes. An edit in the head shifts the tail's indexes by
  // the lines it added; returns the shift of the indexes after the edit.
  int64_t Splice(int64_t Index, int64_t Removed, const TVQEditorLineBreakArray& New, int64_t Delta);
  // An edit inside the gap's bytes: the tail's entries move by Delta bytes, its indexes stay.
  void GapEdited(int64_t Delta);

 private:
  // The head met the tail (the head's entries reach the tail's first line start): one table, exact indexes.
  // Returns the shift of the tail's indexes.
  int64_t Close();
  // Keeps the frontier's line inside the gap; returns the shift this made.
  int64_t KeepGapLine();

  TVQEditorLineBreakArray Head_{{0, 0}};
  TVQEditorLineBreakArray Tail_;
  int64_t Base_ = 0;  // the index of Tail_[0]
};
