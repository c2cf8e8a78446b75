// Records of one size made in large numbers by worker threads and dropped together (a run's matches and
// their contexts): allocated front to back from slabs of fresh memory instead of one heap block each.
//
// Each thread allocates from a slab of its own, so allocation takes no lock; any thread may free. A slab
// counts its live records plus one while a thread still allocates from it; it goes back to the system when
// the count reaches zero. Freed places are not handed out again, so a pool suits records that die with their
// neighbours. A thread's first slab of a pool is small (a run that finds little keeps little); the following
// ones are 2 MB and ask the system for a transparent huge page: where first touches of fresh pages are costly
// (virtual machines), storing a million matches touched some 100 MB one 4 KB page at a time.
//
// Under the sanitizers every record is a heap block of its own, so that their checks still see each one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

class TSlabPool {
 public:
  // Records of Size bytes (rounded up to 16); at most kMaxPools pools exist in a process (static objects).
  explicit TSlabPool(size_t Size);
  TSlabPool(const TSlabPool&) = delete;
  TSlabPool& operator=(const TSlabPool&) = delete;

  // A record's memory (never nullptr; std::bad_alloc when the system refuses), aligned to 16.
  void* Allocate();
  // Gives back memory from Allocate of any pool, from any thread; nullptr is ignored.
  static void Free(void* Record);

  static constexpr int kMaxPools = 8;
  static constexpr size_t kSlabBytes = size_t{2} << 20;  // a slab's most; slabs are aligned to it
  static constexpr size_t kFirstSlabBytes = 256 << 10;   // a thread's first slab of a pool
  // Slabs currently mapped, over all pools (for tests); false from Pooled under the sanitizers.
  static int64_t SlabCount();
  static bool Pooled();

 private:
  size_t size_;
  int index_;
};

}  // namespace plat
