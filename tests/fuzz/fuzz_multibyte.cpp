// Any byte string is possible text in a double-byte or EUC format: decoding must never read past the end or
// fail, gives at most one character per byte, agrees with the character-by-character decoder, and the text
// it gives can always be encoded again. The first byte chooses the format.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/UnmappableCharFound.h"
#include "text/VQMultiByteStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr TVQEditDataFormat kFormats[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 190, 191, 195, 196};
  if (size == 0) return 0;
  const TVQEditDataFormat format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::u16string text = DecodeMultiByteString(format, bytes);
  if (text.size() > bytes.size()) std::abort();
  size_t pos = 0, index = 0, used = 0;
  for (; pos < bytes.size(); pos += used, ++index) {
    const char16_t c = DecodeMultiByteChar(format, data + 1 + pos, bytes.size() - pos, used);
    if (used == 0 || used > kMaxMultiByteCharBytes || index >= text.size() || text[index] != c) std::abort();
  }
  if (pos != bytes.size() || index != text.size()) std::abort();
  (void)EncodeMultiByteString(format, text);
  UnmappableCharFound = false;
  return 0;
}
