#include "platform/slabpool.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <new>
#include <stdexcept>
#include <utility>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVEX_SLABS_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TARVEX_SLABS_OFF 1
#endif
#endif

namespace plat {

namespace {

// The head of a slab, at its start; records follow from kHeadBytes on.
struct TSlab {
  std::atomic<int64_t> Live{1};  // records not yet freed, plus one while a thread allocates from it
  size_t Bytes = 0;
  char* Next = nullptr;
  char* End = nullptr;
  int Pool = 0;
};
constexpr size_t kHeadBytes = 64;
static_assert(sizeof(TSlab) <= kHeadBytes);

std::atomic<int> poolCount{0};
std::atomic<int64_t> slabCount{0};
std::atomic<int64_t> poolBytes[TSlabPool::kMaxPools] = {};  // bytes of the slabs each pool has in use
// A small slab of each pool whose records all went, kept mapped for the pool's next small slab: a run that lets go
// of its records as it goes reuses pages already touched instead of faulting in fresh ones for every slab.
std::atomic<void*> spareSlab[TSlabPool::kMaxPools] = {};

// Bytes (at most kSlabBytes) of fresh memory aligned to kSlabBytes: a record finds its slab's (or chunk's) head by
// masking.
[[maybe_unused]] char* MapAligned(size_t Bytes, bool Huge) {
  // Reserved twice the alignment, then trimmed to the aligned part.
  const size_t reserved = Bytes + TSlabPool::kSlabBytes;
  void* base = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  const auto from = reinterpret_cast<uintptr_t>(base);
  const uintptr_t start = (from + TSlabPool::kSlabBytes - 1) & ~(uintptr_t{TSlabPool::kSlabBytes} - 1);
  if (start > from) ::munmap(base, start - from);
  if (from + reserved > start + Bytes)
    ::munmap(reinterpret_cast<void*>(start + Bytes), from + reserved - start - Bytes);
  char* memory = reinterpret_cast<char*>(start);
  if (Huge && Bytes == TSlabPool::kSlabBytes) ::madvise(memory, Bytes, MADV_HUGEPAGE);  // a hint; refused is fine
  return memory;
}

// A pool's next slab: small while the pool holds little, so that records freed soon after they are made (a
// run that lets go of each file's matches) keep few pages resident; a huge page once it holds a lot.
[[maybe_unused]] TSlab* MapSlab(int Pool) {
  const bool large = poolBytes[Pool].load(std::memory_order_relaxed) >= TSlabPool::kLargeSlabsFrom;
  const size_t bytes = large ? TSlabPool::kSlabBytes : TSlabPool::kFirstSlabBytes;
  void* spare = large ? nullptr : spareSlab[Pool].exchange(nullptr, std::memory_order_acquire);
  char* memory = spare ? static_cast<char*>(spare) : MapAligned(bytes, large);
  auto* slab = new (memory) TSlab;
  slab->Bytes = bytes;
  slab->Next = memory + kHeadBytes;
  slab->End = memory + bytes;
  slab->Pool = Pool;
  poolBytes[Pool].fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
  slabCount.fetch_add(1, std::memory_order_relaxed);
  return slab;
}

// Spare: whether a small slab whose records all went may be kept as its pool's spare.
[[maybe_unused]] void Release(TSlab* Slab, bool Spare = true) {
  if (Slab->Live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  const size_t bytes = Slab->Bytes;
  const int pool = Slab->Pool;
  poolBytes[pool].fetch_sub(static_cast<int64_t>(bytes), std::memory_order_relaxed);
  slabCount.fetch_sub(1, std::memory_order_relaxed);
  Slab->~TSlab();
  void* none = nullptr;
  if (Spare && bytes == TSlabPool::kFirstSlabBytes &&
      spareSlab[pool].compare_exchange_strong(none, Slab, std::memory_order_release, std::memory_order_relaxed))
    return;
  ::munmap(Slab, bytes);
}

// The slab each pool allocates from in this thread; given up when the thread ends.
struct TThreadSlabs {
  TSlab* Current[TSlabPool::kMaxPools] = {};
  // A thread that ends is mostly one of a run's workers, whose run is ending: the spares go with it too.
  ~TThreadSlabs() {
    for (int pool = 0; pool < TSlabPool::kMaxPools; ++pool) {
      if (Current[pool]) Release(std::exchange(Current[pool], nullptr), false);
      if (void* spare = spareSlab[pool].exchange(nullptr, std::memory_order_acquire))
        ::munmap(spare, TSlabPool::kFirstSlabBytes);
    }
  }
};

}  // namespace

TSlabPool::TSlabPool(size_t Size) : size_((Size + 15) & ~size_t{15}), index_(poolCount.fetch_add(1)) {
  if (index_ >= kMaxPools) throw std::logic_error("too many slab pools");
  if (size_ == 0 || size_ > kFirstSlabBytes - kHeadBytes) throw std::logic_error("record too large for a slab pool");
}

void* TSlabPool::Allocate() {
#ifdef TARVEX_SLABS_OFF
  return ::operator new(size_);
#else
  thread_local TThreadSlabs slabs;
  TSlab*& slab = slabs.Current[index_];
  if (!slab || slab->Next + size_ > slab->End) {
    TSlab* fresh = MapSlab(index_);
    if (slab) Release(slab);
    slab = fresh;
  }
  void* record = slab->Next;
  slab->Next += size_;
  slab->Live.fetch_add(1, std::memory_order_relaxed);  // this thread's own reference keeps it above zero
  return record;
#endif
}

void TSlabPool::Free(void* Record) {
  if (!Record) return;
#ifdef TARVEX_SLABS_OFF
  ::operator delete(Record);
#else
  Release(reinterpret_cast<TSlab*>(reinterpret_cast<uintptr_t>(Record) & ~(uintptr_t{kSlabBytes} - 1)));
#endif
}

int64_t TSlabPool::SlabCount() { return slabCount.load(std::memory_order_relaxed); }

int64_t TSlabPool::MappedBytes() const { return poolBytes[index_].load(std::memory_order_relaxed); }

bool TSlabPool::Pooled() {
#ifdef TARVEX_SLABS_OFF
  return false;
#else
  return true;
#endif
}

// ---------------------------------------------------------------------------------------------------------
// TBlockPool

namespace {

// The head of a block pool's chunk, at its start; blocks follow from kHeadBytes on.
struct TChunkHead {
  TBlockPool* Pool;
};

std::atomic<int64_t> blockPoolCount{0};

constexpr size_t kFirstChunkBytes = 64 << 10;

// The free list of a size: sizes in 8-byte steps.
[[maybe_unused]] size_t BlockClass(size_t Size) { return (std::max<size_t>(Size, 8) + 7) / 8 - 1; }

}  // namespace

TBlockPool::TBlockPool() { blockPoolCount.fetch_add(1, std::memory_order_relaxed); }

TBlockPool::~TBlockPool() {
  for (const auto& [memory, bytes] : chunks_) ::munmap(memory, bytes);
  blockPoolCount.fetch_sub(1, std::memory_order_relaxed);
}

TBlockPool& TBlockPool::Shared() {
  static TBlockPool* shared = new TBlockPool;  // blocks may be freed by static destructors: never deleted
  return *shared;
}

void* TBlockPool::Allocate(size_t Size) {
  if (Size == 0 || Size > kMaxBlock) throw std::logic_error("block size out of a block pool's range");
#ifdef TARVEX_SLABS_OFF
  return ::operator new(Size);
#else
  const size_t cls = BlockClass(Size);
  const size_t bytes = (cls + 1) * 8;
  std::lock_guard<std::mutex> hold(lock_);
  void* block = free_[cls];
  if (block) {
    free_[cls] = *static_cast<void**>(block);
  } else {
    if (static_cast<size_t>(end_ - next_) < bytes) {
      // Each chunk four times the last, up to a huge page; the rest of the last one is left unused.
      const size_t chunk =
          chunks_.empty() ? kFirstChunkBytes : std::min(chunks_.back().second * 4, TSlabPool::kSlabBytes);
      char* memory = MapAligned(chunk, false);
      chunks_.emplace_back(memory, chunk);
      new (memory) TChunkHead{this};
      next_ = memory + kHeadBytes;
      end_ = memory + chunk;
    }
    block = next_;
    next_ += bytes;
  }
  ++live_;
  return block;
#endif
}

void TBlockPool::Free(void* Block, [[maybe_unused]] size_t Size) {
  if (!Block) return;
#ifdef TARVEX_SLABS_OFF
  ::operator delete(Block);
#else
  const uintptr_t chunk = reinterpret_cast<uintptr_t>(Block) & ~(uintptr_t{TSlabPool::kSlabBytes} - 1);
  TBlockPool* pool = reinterpret_cast<TChunkHead*>(chunk)->Pool;
  const size_t cls = BlockClass(Size);
  bool finished = false;
  {
    std::lock_guard<std::mutex> hold(pool->lock_);
    *static_cast<void**>(Block) = pool->free_[cls];
    pool->free_[cls] = Block;
    --pool->live_;
    finished = pool->Finished();
  }
  if (finished) delete pool;
#endif
}

void TBlockPool::Release() {
  bool finished = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
    finished = Finished();
  }
  if (finished) delete this;
}

int64_t TBlockPool::LiveBlocks() {
  std::lock_guard<std::mutex> hold(lock_);
  return live_;
}

int64_t TBlockPool::Chunks() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int64_t>(chunks_.size());
}

int64_t TBlockPool::PoolCount() { return blockPoolCount.load(std::memory_order_relaxed); }

}  // namespace plat
