// A line table of a long text whose layout has reached only its first part, with a second part laid out out of
// turn: the head, laid out from the start up to the layout's frontier; the tail, laid out from a line start further
// on to the end of the text (the user jumped to the end); and between them a hole of lines not laid out yet. The
// hole's size is an estimate of their count, so every line has its index in the numbering of the whole text: a view
// shows the tail, its scroll bar places it and its caret moves in it before the background layout gets there.
//
// The table stays one array, so every index names the same entry as before; a lookup by offset searches the head or
// the tail (an offset in the gap falls on the head's frontier line). The frontier's line and the hole's lines are
// not laid out: their entries are placeholders that must not be shown or walked (LaidOut says which lines are).
//
// Indexes stay put while the layout goes on. The head's layout fills the hole from below and lines laid out upward
// from the tail fill it from above; only when the head outgrows the hole, or reaches the tail and the gap closes,
// does the tail move, all of it by one shift that the owner applies to the indexes it keeps (top lines, carets).
// After the gap closes the table is exact and plain again.
//
// Entries are those of the editor's tables: a line start and the break before it. Indents, when kept, run parallel
// to the entries.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/VQEditorLineBreaks.h"

struct TLineGap {
  // The entries in use of a table with a hole: Head from the start (the frontier's last), the hole up to Base, the
  // tail from Base to Count. Start: the tail's first line start; -1 while there is no tail.
  int Head = 0, Base = 0, Count = 0;
  int64_t Start = -1;

  bool HasTail() const { return Start >= 0; }
  // Line I is laid out: in the head before its frontier, or in the tail.
  bool LaidOut(int I) const { return !HasTail() || I < Head - 1 || I >= Base; }

  // Places Tail (its first entry a line start after the head's frontier, its last the end entry) at the estimated
  // index Base, kept after the head's entries. T holds Count entries from the start (its frontier the last); it
  // grows as needed.
  void Place(TVQEditorLineBreakArray& T, std::vector<int>* Indents, int Count, int Base,
             const TVQEditorLineBreakArray& Tail, const std::vector<int>* TailIndents);
  // Lets the tail go: the table is the head alone again (the head's indexes never moved).
  void Drop();
  // The head's layout went on: Entries follow its frontier, the last of them the new frontier. Returns the shift of
  // the tail's indexes: 0 while the hole holds them; positive when the head outgrew the hole (the tail moves up by
  // Room more than needed, so that this stays rare); when the head reaches the tail's start the gap closes, the
  // head's entries from there on give way to the tail's, and the shift makes the tail's indexes exact.
  int AppendHead(TVQEditorLineBreakArray& T, std::vector<int>* Indents, const TVQEditorLineBreakArray& Entries,
                 const std::vector<int>* EntryIndents, int Room);
  // Lines laid out upward from the tail, ending just before its first line: the last of them that fit in the hole
  // join the tail (the frontier's line stays in the gap), and the tail's earlier indexes keep theirs. Returns how
  // many joined.
  int Prepend(TVQEditorLineBreakArray& T, std::vector<int>* Indents, const TVQEditorLineBreakArray& Entries,
              const std::vector<int>* EntryIndents);

 private:
  // Moves the tail to index To.
  void MoveTail(TVQEditorLineBreakArray& T, std::vector<int>* Indents, int To);
};
