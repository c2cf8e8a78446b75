// The display lines of a text whose layout has reached only part of it (the background worker lays the rest out
// later): the lines laid out so far, and for the bytes not reached yet as many lines per byte as the part laid out
// has. Counting by bytes rather than by paragraphs keeps the estimate sound where a few paragraphs are very long:
// such a paragraph counts as the many lines it wraps into, not as one. The scroll bar shows this count while the
// worker runs; the lines above the top line are always laid out, so the top line keeps its index and only the
// bar's range moves as the estimate is corrected.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

struct TLineEstimate {
  // Bytes per display line assumed while nothing is laid out yet.
  static constexpr int64_t kBytesPerLineUnknown = 80;

  int64_t Lines = 0;    // display lines laid out: those before the layout's frontier
  int64_t Covered = 0;  // where the frontier lies: the bytes those lines hold
  int64_t Size = 0;     // the text's bytes
  bool Complete = false;

  // The display lines of the whole text: exact once the layout is complete; before that at least one more than
  // laid out (the frontier's own line), and never beyond what a line index can hold.
  int64_t Total() const {
    if (Complete) return Lines;
    const int64_t rest = std::max<int64_t>(0, Size - std::max<int64_t>(0, Covered));
    double more = Lines > 0 && Covered > 0
                      ? static_cast<double>(rest) * static_cast<double>(Lines) / static_cast<double>(Covered)
                      : static_cast<double>(rest) / kBytesPerLineUnknown;
    more = std::clamp(more, 1.0, static_cast<double>(INT_MAX));
    return std::min<int64_t>(INT_MAX - 1, Lines + static_cast<int64_t>(more + 0.5));
  }
};
