// Records of one size made in large numbers by worker threads and dropped together (a run's matches and
// their contexts): allocated front to back from slabs of fresh memory instead of one heap block each.
//
// Each thread allocates from a slab of its own, so allocation takes no lock; any thread may free. A slab
// counts its live records plus one while a thread still allocates from it; it goes back to the system when
// the count reaches zero. Freed places are not handed out again, so a pool suits records that die with their
// neighbours. Slabs are small (64 KB) while their pool holds little: a run that finds little keeps little, and
// one that lets go of each file's records soon after making them keeps only the pages its threads fill now. Once
// a pool's slabs pass 4 MB, new ones are 2 MB and ask the system for a transparent huge page: where first
// touches of fresh pages are costly (virtual machines), storing a million matches touched some 100 MB one 4 KB
// page at a time. A huge page is resident whole from its first record on, which is why small pools do without.
// One small slab a pool whose records all went stays mapped for the pool's next one (its pages are touched
// already); SlabCount and MappedBytes count only slabs in use.
//
// Under the sanitizers every record is a heap block of its own, so that their checks still see each one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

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
  static constexpr size_t kFirstSlabBytes = 64 << 10;    // a slab of a pool that holds little
  static constexpr int64_t kLargeSlabsFrom = 4 << 20;    // slabs of a pool past which new ones are large
  // Bytes of the slabs a pool has mapped (for tests).
  int64_t MappedBytes() const;
  // Slabs currently mapped, over all pools (for tests); false from Pooled under the sanitizers.
  static int64_t SlabCount();
  static bool Pooled();

 private:
  size_t size_;
  int index_;
};

// Small blocks of assorted sizes that belong to one owner and mostly die with it (the items of a file selection):
// carved front to back from chunks of fresh memory, a freed block kept on a list of its size for the next block
// of that size. A block costs no header: it finds its pool through the head of its chunk (chunks are aligned to
// TSlabPool::kSlabBytes). The first chunk is small (most owners hold little); later ones grow fourfold up to 2 MB,
// without the huge-page hint the slabs take: the unused rest of a huge page cost a large tree more memory than
// its page faults cost it time.
//
// Any thread may allocate and free (one lock per pool). The owner lets go with Release: the pool and its chunks
// go back to the system with the last block then, at once when none is left, so a block that outlives its
// owner stays valid. Under the sanitizers every block is a heap block of its own, and a pool goes with its
// Release (its blocks do not know it).
class TBlockPool {
 public:
  static TBlockPool* Create() { return new TBlockPool; }
  // The pool of the blocks that belong to no owner; never released.
  static TBlockPool& Shared();
  TBlockPool(const TBlockPool&) = delete;
  TBlockPool& operator=(const TBlockPool&) = delete;

  // Memory for Size bytes (1 to kMaxBlock), aligned to 8; std::bad_alloc when the system refuses.
  void* Allocate(size_t Size);
  // Gives back a block of any pool, with the Size it was allocated with, from any thread; nullptr is ignored.
  static void Free(void* Block, size_t Size);
  void Release();

  static constexpr size_t kMaxBlock = 512;
  // Blocks not yet freed and chunks mapped (for tests).
  int64_t LiveBlocks();
  int64_t Chunks();
  // Pools not yet gone back to the system, over the process (for tests).
  static int64_t PoolCount();

 private:
  TBlockPool();
  ~TBlockPool();
  // Called with the lock held; true when the pool is to be deleted once the lock is let go. Under the sanitizers
  // nothing is counted: the pool goes at once.
  bool Finished() const { return released_ && live_ == 0; }

  std::mutex lock_;
  void* free_[kMaxBlock / 8] = {};  // per size in 8-byte steps: freed blocks, each naming the next
  char* next_ = nullptr;            // the unused rest of the newest chunk
  char* end_ = nullptr;
  std::vector<std::pair<char*, size_t>> chunks_;
  int64_t live_ = 0;
  bool released_ = false;
};

}  // namespace plat
