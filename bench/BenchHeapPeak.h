// Heap accounting for benchmarks that report a peak of allocated bytes: every operator new and delete of the
// process passes through the replacements below, which keep the bytes in use (gHeap) and their peak (gPeak).
// Include it in exactly one file of a benchmark program (the replacements are not inline).
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace benchheap {

inline std::atomic<int64_t> gHeap{0}, gPeak{0};

inline void Note(int64_t delta) {
  int64_t now = gHeap.fetch_add(delta) + delta;
  int64_t peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace benchheap

void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  benchheap::Note(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  benchheap::Note(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
