// The load array kept from one file to the next (see the header).
#include "textbuffer/VQEditDataLoadArray.h"

#include <algorithm>
#include <atomic>

#include "platform/hugearray.h"

namespace {

// Arrays are made in whole steps of this many bytes, so that files of slightly different sizes share one.
constexpr size_t kArrayStep = size_t{64} << 10;

}  // namespace

std::shared_ptr<uint8_t[]> TVQLoadArray::Take(size_t Size) {
  if (kept_ && capacity_ >= Size && kept_.use_count() == 1) {
    // The last holder let go on another thread, perhaps: its reads of the bytes come before our writes.
    // ThreadSanitizer does not model fences (GCC refuses one under it); there the copy returned below orders
    // them instead, through the acquire-release increment that libstdc++ makes on the count.
#if !defined(__SANITIZE_THREAD__)
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
    return kept_;
  }
  if (Size > KeptBytes) return plat::MakeHugePageArray(Size);
  const size_t capacity = std::min(KeptBytes, (Size + kArrayStep - 1) / kArrayStep * kArrayStep);
  kept_ = plat::MakeHugePageArray(capacity);
  capacity_ = capacity;
  return kept_;
}

void TVQLoadArray::Release() {
  kept_.reset();
  capacity_ = 0;
}
