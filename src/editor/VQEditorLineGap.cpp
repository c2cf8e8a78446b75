// The line table with a hole between the part laid out from the start and a tail laid out at the end; the
// invariants are described in VQEditorLineGap.h.
#include "editor/VQEditorLineGap.h"

#include <algorithm>
#include <cassert>

namespace {

// Keeps one line table usable while only its head and a separately laid out tail are known. Place
// sets the tail behind a hole, AppendHead and Prepend fill the hole from its two ends, and Drop
// makes the table plain again. The caller owns the entries and the optional indents; this object
// holds just the marks, kept so that Head <= Base <= Count. The vectors grow here but do not
// shrink, so Count, not size(), bounds the entries in use.
void Reserve(TVQEditorLineBreakArray& T, std::vector<int>* Indents, int N) {
  if (static_cast<int>(T.size()) < N) T.resize(static_cast<size_t>(N));
  if (Indents && static_cast<int>(Indents->size()) < N) Indents->resize(static_cast<size_t>(N));
}

}  // namespace

void TLineGap::Place(TVQEditorLineBreakArray& T, std::vector<int>* Indents, int HeadCount, int TailBase,
                     const TVQEditorLineBreakArray& Tail, const std::vector<int>* TailIndents) {
  assert(HeadCount >= 1 && Tail.size() >= 2 && Tail.front().Start > T[static_cast<size_t>(HeadCount - 1)].Start &&
         "a tail starts after the head's frontier and holds a line");
  Head = HeadCount;
  // An estimate below the head's size is raised to it, so the tail cannot overwrite the head:
  // HeadCount 100 with TailBase 80 gives Base 100 and an empty hole.
  Base = std::max(TailBase, HeadCount);
  Count = Base + static_cast<int>(Tail.size());
  Start = Tail.front().Start;
  // The hole's entries stay unset: nothing reads them, and a hole of millions of lines costs no memory traffic.
  Reserve(T, Indents, Count);
  std::copy(Tail.begin(), Tail.end(), T.begin() + Base);
  if (Indents) {
    for (size_t i = 0; i < Tail.size(); ++i)
      (*Indents)[static_cast<size_t>(Base) + i] = TailIndents && i < TailIndents->size() ? (*TailIndents)[i] : 0;
  }
}

void TLineGap::Drop() {
  Count = Head;
  Base = Head;
  Start = -1;
}

void TLineGap::MoveTail(TVQEditorLineBreakArray& T, std::vector<int>* Indents, int To) {
  const int n = Count - Base;
  Reserve(T, Indents, To + n);
  auto move = [&](auto& V) {
    const auto from = V.begin() + Base, to = V.begin() + To;
    // Old and new place may overlap, so a move down copies from the front and a move up from the
    // back; each entry is read before it is overwritten.
    if (To < Base)
      std::copy(from, from + n, to);
    else
      std::copy_backward(from, from + n, to + n);
  };
  move(T);
  if (Indents) move(*Indents);
  Base = To;
  Count = To + n;
}

int TLineGap::AppendHead(TVQEditorLineBreakArray& T, std::vector<int>* Indents, const TVQEditorLineBreakArray& Entries,
                         const std::vector<int>* EntryIndents, int Room) {
  // The head's layout passes through the tail's start: the entries before it join the head, the tail follows.
  const auto before = static_cast<int>(
      std::lower_bound(Entries.begin(), Entries.end(), Start,
                       [](const TVQEditorLineBreak& E, int64_t O) { return static_cast<int64_t>(E.Start) < O; }) -
      Entries.begin());
  const bool closes = before < static_cast<int>(Entries.size());
  const int oldBase = Base;
  // The tail moves before the head's entries are written, since they may land in its slots. With
  // Head 10, Base 12, Room 100 and five entries short of Start, it goes to index 115, a shift of
  // 103.
  if (closes)
    MoveTail(T, Indents, Head + before);
  else if (Head + before > Base)
    MoveTail(T, Indents, Head + before + std::max(0, Room));
  std::copy(Entries.begin(), Entries.begin() + before, T.begin() + Head);
  if (Indents)
    for (int i = 0; i < before; ++i)
      (*Indents)[static_cast<size_t>(Head + i)] =
          EntryIndents && static_cast<size_t>(i) < EntryIndents->size() ? (*EntryIndents)[static_cast<size_t>(i)] : 0;
  Head += before;
  // Taken before Drop, which sets Base to Head.
  const int shift = Base - oldBase;
  if (closes) {
    Head = Count;
    Drop();
  }
  return shift;
}

int TLineGap::Prepend(TVQEditorLineBreakArray& T, std::vector<int>* Indents, const TVQEditorLineBreakArray& Entries,
                      const std::vector<int>* EntryIndents) {
  const int n = std::min(static_cast<int>(Entries.size()), Base - Head);
  // Without a tail Base equals Head, so nothing joins.
  if (n <= 0) return 0;
  // With three free slots and five entries the first two are skipped: the joined lines must touch
  // the tail.
  const size_t skip = Entries.size() - static_cast<size_t>(n);
  assert(Entries.back().Start < Start && "lines laid out before the tail");
  Base -= n;
  std::copy(Entries.begin() + static_cast<std::ptrdiff_t>(skip), Entries.end(), T.begin() + Base);
  if (Indents)
    for (int i = 0; i < n; ++i) {
      const size_t from = skip + static_cast<size_t>(i);
      (*Indents)[static_cast<size_t>(Base + i)] =
          EntryIndents && from < EntryIndents->size() ? (*EntryIndents)[from] : 0;
    }
  Start = T[static_cast<size_t>(Base)].Start;
  return n;
}
