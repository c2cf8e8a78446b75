#include "platform/slabpool.h"

#include <sys/mman.h>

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
};
constexpr size_t kHeadBytes = 64;
static_assert(sizeof(TSlab) <= kHeadBytes);

std::atomic<int> poolCount{0};
std::atomic<int64_t> slabCount{0};

[[maybe_unused]] TSlab* MapSlab(size_t Bytes) {
  // Reserved twice the alignment, then trimmed to an aligned slab: a record finds its slab's head by masking.
  const size_t reserved = Bytes + TSlabPool::kSlabBytes;
  void* base = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  const auto from = reinterpret_cast<uintptr_t>(base);
  const uintptr_t start = (from + TSlabPool::kSlabBytes - 1) & ~(uintptr_t{TSlabPool::kSlabBytes} - 1);
  if (start > from) ::munmap(base, start - from);
  if (from + reserved > start + Bytes)
    ::munmap(reinterpret_cast<void*>(start + Bytes), from + reserved - start - Bytes);
  char* memory = reinterpret_cast<char*>(start);
  if (Bytes == TSlabPool::kSlabBytes) ::madvise(memory, Bytes, MADV_HUGEPAGE);  // a hint; refused is fine
  auto* slab = new (memory) TSlab;
  slab->Bytes = Bytes;
  slab->Next = memory + kHeadBytes;
  slab->End = memory + Bytes;
  slabCount.fetch_add(1, std::memory_order_relaxed);
  return slab;
}

[[maybe_unused]] void Release(TSlab* Slab) {
  if (Slab->Live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  const size_t bytes = Slab->Bytes;
  Slab->~TSlab();
  ::munmap(Slab, bytes);
  slabCount.fetch_sub(1, std::memory_order_relaxed);
}

// The slab each pool allocates from in this thread; given up when the thread ends.
struct TThreadSlabs {
  TSlab* Current[TSlabPool::kMaxPools] = {};
  ~TThreadSlabs() {
    for (TSlab*& s : Current)
      if (s) Release(std::exchange(s, nullptr));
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
    TSlab* fresh = MapSlab(slab ? kSlabBytes : kFirstSlabBytes);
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

bool TSlabPool::Pooled() {
#ifdef TARVEX_SLABS_OFF
  return false;
#else
  return true;
#endif
}

}  // namespace plat
