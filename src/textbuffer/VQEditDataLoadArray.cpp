// The load array kept from one file to the next (see the header).
#include "textbuffer/VQEditDataLoadArray.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {

// Arrays are made in whole steps of this many bytes, so that files of slightly different sizes share one.
constexpr size_t kArrayStep = size_t{64} << 10;

// Arrays from this size on are mapped on 2 MiB boundaries and ask for transparent huge pages: one large file
// is read into fresh memory, and a first touch per 4 KiB page cost more than the read itself (one per 2 MiB
// page instead). The sanitizers keep their own heap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kHugeFrom = SIZE_MAX;
#else
constexpr size_t kHugeFrom = size_t{8} << 20;
#endif
constexpr size_t kHugePage = size_t{2} << 20;

// An array of Size bytes on huge pages where the system grants them, else from the heap.
std::shared_ptr<uint8_t[]> MakeArray(size_t Size) {
  Size = std::max<size_t>(Size, 1);
  if (Size < kHugeFrom) return std::make_shared_for_overwrite<uint8_t[]>(Size);
  const size_t bytes = (Size + kHugePage - 1) / kHugePage * kHugePage;
  const size_t reserved = bytes + kHugePage;
  void* base = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return std::make_shared_for_overwrite<uint8_t[]>(Size);
  // Trimmed to an aligned stretch: huge pages cover only whole aligned 2 MiB.
  const auto from = reinterpret_cast<uintptr_t>(base);
  const uintptr_t start = (from + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  if (start > from) ::munmap(base, start - from);
  if (from + reserved > start + bytes)
    ::munmap(reinterpret_cast<void*>(start + bytes), from + reserved - start - bytes);
  auto* memory = reinterpret_cast<uint8_t*>(start);
  ::madvise(memory, bytes, MADV_HUGEPAGE);  // a hint; refused is fine
  return std::shared_ptr<uint8_t[]>(memory, [bytes](uint8_t* p) { ::munmap(p, bytes); });
}

}  // namespace

std::shared_ptr<uint8_t[]> TVQLoadArray::Take(size_t Size) {
  if (kept_ && capacity_ >= Size && kept_.use_count() == 1) {
    // The last holder let go on another thread, perhaps: its reads of the bytes come before our writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    return kept_;
  }
  if (Size > KeptBytes) return MakeArray(Size);
  const size_t capacity = std::min(KeptBytes, (Size + kArrayStep - 1) / kArrayStep * kArrayStep);
  kept_ = MakeArray(capacity);
  capacity_ = capacity;
  return kept_;
}

void TVQLoadArray::Release() {
  kept_.reset();
  capacity_ = 0;
}
