// Any bytes may stand where a workbook stream holds its shared string table: a record header whose body is
// read as an SST record, then whatever records follow as its CONTINUE records. Reading must end with the
// table filled or with the table's own error, never a crash or an allocation the bytes do not pay for; every
// string read must come back equal when added again by value, and letting go of all of them must free them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "converters/SST4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TXLSMemoryRecordSource src(bytes);
  uint16_t id, length;
  if (!src.ReadHeader(id, length)) return 0;
  TSST2 sst;
  try {
    sst.Read(src, length);
  } catch (const EXLSError&) {
  }
  if (sst.Count() > sst.IndexCount()) std::abort();
  std::vector<TXLSString*> added;
  for (int i = 0; i < sst.IndexCount(); ++i) {
    TXLSString* entry = sst.Indexed(i);
    if (!entry || entry->Len > 0xFFFF) std::abort();
    std::u16string text = entry->Text();
    TXLSString* again = sst.AddString(text);
    if (again->Text() != text) std::abort();
    if (entry->RunCount == 0 && entry->ExtSize == 0 && again != entry) std::abort();
    added.push_back(again);
  }
  sst.AfterFileRead();
  for (TXLSString* s : added) {
    if (s->Index == TXLSString::kIndexByValue && s->RefCount == 1) {
      int before = sst.Count();
      sst.Delete(s);
      if (sst.Count() != before - 1) std::abort();
    } else {
      sst.Delete(s);
    }
  }
  return 0;
}
