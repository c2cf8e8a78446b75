// Any bytes may arrive as a collection in the older binary form. Reading must end in a collection or in one of our
// exceptions: counts beyond the data, deep nesting and unknown item types are refused before they cost anything.
#include "ClipFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > clipfuzz::kMaxInputBytes) return 0;
  edsvc::TClipFile file;
  file.MaxDepth = clipfuzz::kFuzzMaxDepth;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(Data), Size));
  try {
    file.LoadBinary(stream);
  } catch (const Exception&) {
  }
  clipfuzz::Exercise(file);
  return 0;
}
