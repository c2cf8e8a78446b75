// Any byte string is a possible Linux file name: it must survive the trip to UTF-16 and back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (plat::UnicodeToFileName(plat::FileNameToUnicode(bytes)) != bytes) std::abort();
  (void)plat::Utf8ToUtf16(bytes);
  return 0;
}
