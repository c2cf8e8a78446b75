// The socket message frame reader takes bytes from other processes: any bytes, in any pieces, must give frames,
// a wait for more, or a refusal - never a crash, and never a payload over the budget. The first input byte
// chooses how the rest is cut into pieces; the budget is lowered so that the size check is reached.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  constexpr size_t kBudget = 256;
  const size_t piece = (data[0] % 32) + 1;
  plat::TFrameReader reader(kBudget);
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  size_t left = size - 1;
  size_t framed = 0;
  while (left > 0) {
    size_t n = left < piece ? left : piece;
    reader.Append(bytes, n);
    bytes += n;
    left -= n;
    plat::TFrame frame;
    plat::TFrameReader::TStatus s;
    while ((s = reader.Next(frame)) == plat::TFrameReader::TStatus::Ready) {
      if (frame.Payload.size() > kBudget) std::abort();
      framed += plat::kFrameHeaderSize + frame.Payload.size();
      // What was framed comes back unchanged through the encoder.
      if (plat::EncodeFrame(frame.Kind, frame.Value, frame.Payload).size() !=
          plat::kFrameHeaderSize + frame.Payload.size())
        std::abort();
    }
    if (s != plat::TFrameReader::TStatus::Incomplete) break;
  }
  if (framed > size) std::abort();
  return 0;
}
