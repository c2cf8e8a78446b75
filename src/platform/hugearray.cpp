// Large arrays on transparent huge pages (see the header).
#include "platform/hugearray.h"

#include <sys/mman.h>

#include <algorithm>

namespace plat {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMapped = false;
#else
constexpr bool kMapped = true;
#endif

}  // namespace

std::shared_ptr<uint8_t[]> MakeHugePageArray(size_t Size) {
  Size = std::max<size_t>(Size, 1);
  if (!kMapped || Size < kHugeArrayFrom) return std::make_shared_for_overwrite<uint8_t[]>(Size);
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

}  // namespace plat
