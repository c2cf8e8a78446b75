// A converter program reads requests from its client: any bytes must split into three paths or be refused, never
// crash; what is accepted encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/TarvexConvertPipeCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kConverterMessageLimit) return 0;
  const std::string message(reinterpret_cast<const char*>(data), size);
  TConverterRequest request;
  if (SplitRequest(message, request)) {
    if (request.InputPath.empty() || request.OutputPath.empty()) std::abort();
    if (EncodeRequest(request) != message) std::abort();
  }
  return 0;
}
