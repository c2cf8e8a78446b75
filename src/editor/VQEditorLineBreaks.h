// Line breaks in UTF-16 text: the entry of the editor's line tables, the scanner that finds the breaks, and
// TVQEditorLineStarts, the paragraph table of an append-only text kept by its writer as it writes.
//
// A text of hundreds of megabytes takes the editor's layout worker a long while to scan; a writer that records
// the line starts while it writes (the scan costs little next to making the text) lets the editor show any line
// of the finished text at once. A text made by taking over stretches of another recorded text takes the other
// table's entries for them too, reading only the units at the stretch's edges.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// One entry of a line table: where a paragraph or display line starts and the line break that ends the previous
// entry's text (0 none: the first entry, a wrap point, the end entry; 1 CR LF, 2 LF, 3 CR, 4 FF, 5 NEL, 6 LS,
// 7 PS). Packed into 8 bytes: offsets stay below 2^55.
struct TVQEditorLineBreak {
  int64_t Start : 56;
  uint64_t Kind : 8;
  bool operator==(const TVQEditorLineBreak& O) const { return Start == O.Start && Kind == O.Kind; }
};
static_assert(sizeof(TVQEditorLineBreak) == 8, "a line-table entry is one 64-bit word");

// A table's entries are written before they are read (the Count fields say how many are in use): growing a table
// leaves the new entries unset instead of zeroing them, so that a table can grow by millions of entries (the hole
// before a tail laid out at the end of a long text) without touching their memory.
template <class T>
struct TUnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUnsetAllocator<U>;
  };
  TUnsetAllocator() = default;
  template <class U>
  TUnsetAllocator(const TUnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* P) noexcept {
    ::new (static_cast<void*>(P)) U;
  }
  template <class U, class... A>
  void construct(U* P, A&&... Args) {
    ::new (static_cast<void*>(P)) U(std::forward<A>(Args)...);
  }
};
using TVQEditorLineBreakArray = std::vector<TVQEditorLineBreak, TUnsetAllocator<TVQEditorLineBreak>>;

// Finds the line breaks of UTF-16 units fed in order, across any number of calls: a CR waits for the next unit,
// which decides whether it ends a CR LF break or one of its own.
struct TLineBreakScanner {
  bool PendingCR = false;
  int64_t CREnd = 0;  // the offset after the waiting CR

  // Unit(i) is unit i of N, End(i) the offset just after it; Add(Start, Kind) receives every break found.
  template <class FUnit, class FEnd, class FAdd>
  void Scan(size_t N, FUnit Unit, FEnd End, FAdd Add) {
    for (size_t i = 0; i < N; ++i) {
      const char16_t c = Unit(i);
      if (PendingCR) {
        PendingCR = false;
        if (c == u'\n') {
          Add(End(i), 1);
          continue;
        }
        Add(CREnd, 3);
      }
      // Most units are none of the break characters.
      if (c > u'\r' && c != u'\u0085' && (c | 1) != u'\u2029') continue;
      switch (c) {
        case u'\r':
          PendingCR = true;
          CREnd = End(i);
          break;
        case u'\n': Add(End(i), 2); break;
        case u'\f': Add(End(i), 4); break;
        case u'\u0085': Add(End(i), 5); break;
        case u'\u2028': Add(End(i), 6); break;
        case u'\u2029': Add(End(i), 7); break;
        default: break;
      }
    }
  }
  // The end of the text: a waiting CR is a break of its own.
  template <class FAdd>
  void Finish(FAdd Add) {
    if (PendingCR) Add(CREnd, 3);
    PendingCR = false;
  }
};

// The paragraph starts of a UTF-16 LE text written from start to end, in byte offsets: the table a full scan of
// the text would find. One thread writes it; readers come after the writing (or between appends on that thread).
class TVQEditorLineStarts {
 public:
  TVQEditorLineStarts() { entries_.push_back({0, 0}); }

  // Count bytes (an even count) appended at the end of the text.
  void Append(const uint8_t* Bytes, size_t Count);
  // Count bytes appended at the end that are Source's bytes from its offset SourceAt on: Source's entries for
  // them are taken over, and only the units where a CR LF could span the stretch's edges are read.
  void AppendFrom(const TVQEditorLineStarts& Source, int64_t SourceAt, const uint8_t* Bytes, size_t Count);

  // The bytes recorded.
  int64_t Size() const { return size_; }
  // The number of entries of the table (TableInto writes them): the paragraph starts, a CR waiting at the end,
  // and the end entry {Size, 0}.
  size_t TableSize() const { return entries_.size() + (scan_.PendingCR ? 1 : 0) + 1; }
  void TableInto(TVQEditorLineBreak* Out) const;
  // The CR LF, LF and CR breaks of the table (index = kind).
  std::array<int64_t, 4> Counts() const;
  // Makes the table in the form an editor keeps it (the TableSize entries, then Spare zeroed ones) for one editor
  // to take whole: a table of a million entries then changes hands by a pointer instead of being copied on the
  // window thread. The writer calls it once the text is complete; an append drops it.
  void MakeTable(size_t Spare);
  // The table MakeTable made, to its first taker; null after that, and when none was made or an append dropped
  // it (the taker copies with TableInto then). Readers call it after the writing, all on one thread.
  std::shared_ptr<TVQEditorLineBreakArray> TakeTable() const { return std::move(made_); }

 private:
  void Add(int64_t Start, int Kind) {
    entries_.push_back({Start, static_cast<uint64_t>(Kind)});
    if (Kind >= 1 && Kind <= 3) ++counts_[static_cast<size_t>(Kind)];
  }
  // Scans units First .. Stop - 1 of Bytes, whose unit 0 lies at offset Base.
  void ScanUnits(const uint8_t* Bytes, size_t First, size_t Stop, int64_t Base);

  TVQEditorLineBreakArray entries_;  // the first entry is {0, 0}
  TLineBreakScanner scan_;
  std::array<int64_t, 4> counts_{};
  int64_t size_ = 0;
  // Taken through a pointer to the const table: the table's entries stay as they were, only the copy goes.
  mutable std::shared_ptr<TVQEditorLineBreakArray> made_;
};
