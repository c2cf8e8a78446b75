// Any bytes may stand in the conversion cache's index file. Decoding must end in an index or a reason, a refused
// file must leave the index empty, and an index read must be written and read back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "managers/ConversionCacheIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 1024 * 1024) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  TCacheIndex index;
  std::u16string error;
  if (!DecodeCacheIndex(bytes, index, error)) {
    if (error.empty() || !index.Lists[0].empty() || !index.Lists[1].empty()) std::abort();
    return 0;
  }
  for (const auto& list : index.Lists)
    for (const TCacheIndexItem& item : list)
      if (item.Name.empty() || item.Name.size() > static_cast<size_t>(kMaxCacheIndexNameLength)) std::abort();
  // Compared as bytes, so that a NaN time read from the file still compares equal to itself.
  const std::string written = EncodeCacheIndex(index);
  TCacheIndex again;
  if (!DecodeCacheIndex(written, again, error) || EncodeCacheIndex(again) != written) std::abort();
  return 0;
}
