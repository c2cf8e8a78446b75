// Any bytes as a compound file: opening it, listing every storage (without recursion) and reading every
// stream must end normally or with ECompoundFileError, never with a crash, a loop or an allocation larger
// than the input justifies. The directory budget is lowered so the limit is reached with small inputs.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/CompoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  TMemoryStream file(std::string(reinterpret_cast<const char*>(data), size));
  TCompoundFileBudget budget;
  budget.MaxDirectoryEntries = 64;
  try {
    TCompoundFile cf(file, budget);
    std::vector<uint32_t> storages{TCompoundFile::kRootEntry};
    std::vector<bool> listed(cf.EntryCount());
    std::string buffer(4096, '\0');
    while (!storages.empty()) {
      uint32_t storage = storages.back();
      storages.pop_back();
      for (uint32_t e : cf.Elements(storage)) {
        const TCompoundEntry& entry = cf.Entry(e);
        if (entry.IsStorage()) {
          // A storage reached twice would be a loop across storages: list each once.
          if (!listed[e]) storages.push_back(e), listed[e] = true;
          continue;
        }
        auto stream = cf.OpenStream(e);
        if (stream->Size() > static_cast<int64_t>(size)) std::abort();
        int64_t total = 0;
        for (int64_t got; (got = stream->Read(buffer.data(), 4096)) > 0;) total += got;
        if (total != stream->Size()) std::abort();
        cf.Find(storage, entry.Name);
      }
    }
  } catch (const ECompoundFileError&) {
  }
  return 0;
}
