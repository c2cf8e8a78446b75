// Any bytes may arrive as a clip collection document (the clipboard, drag and drop). Reading must end in a
// collection or in one of our exceptions, never a crash, a hang or an unbounded allocation; the first byte chooses
// strict or lenient reading.
#include "ClipFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0 || Size > clipfuzz::kMaxInputBytes) return 0;
  clipfuzz::Run(Data + 1, Size - 1, false, (Data[0] & 1) != 0);
  return 0;
}
