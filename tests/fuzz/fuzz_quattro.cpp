// Any bytes as a Quattro Pro file, then laid out as text. Input that starts with the compound file signature
// is read as it stands; otherwise the first byte chooses: odd wraps the rest as the main stream of a
// compound workbook (so the fuzzer reaches the workbook records directly), even reads it as a record file.
// Loading and the layout end normally or with the readers' errors, within the lowered budgets.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../support/CompoundFileWriter.h"
#include "SheetFuzz.h"
#include "convert/QuattroPro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 18) return 0;
  std::string input(reinterpret_cast<const char*>(data), size), file;
  if (size >= 8 && data[0] == 0xD0 && data[1] == 0xCF) {
    file = input;
  } else if (data[0] & 1) {
    testsupport::TCompoundFileWriter writer;
    writer.AddStream(0, u"NativeContent_MAIN", input.substr(1));
    file = writer.Build();
  } else {
    file = input.substr(1);
  }
  TMemoryStream stream(file);
  TQuattroPro reader(FuzzSheetBudget());
  try {
    reader.LoadFromStream(stream);
  } catch (const Exception&) {
  }
  CheckSheets(reader);
  return 0;
}
