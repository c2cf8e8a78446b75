// Any bytes as a Lotus 1-2-3 file, then laid out as text. Loading and the layout end normally or with the
// readers' errors; the cell budget and the text budget are lowered so that every input stays small, and the
// stored cells never pass the budget.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SheetFuzz.h"
#include "convert/Lotus123.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxSheetInputBytes) return 0;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TLotus123 file(FuzzSheetBudget());
  try {
    file.LoadFromStream(stream);
  } catch (const Exception&) {
  }
  CheckSheets(file);
  return 0;
}
