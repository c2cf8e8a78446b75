// Any byte string is possible text in the complex-script formats: every format must decode it, and the
// text decoded must encode again, without tripping the TSCII state machines' invariants or reading
// outside the data. The first byte chooses the format.
#include <cstdint>
#include <string_view>

#include "text/VQEditMappingsComplex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  constexpr TVQEditDataFormat kFormats[] = {150, 151, 152, 153, 154, 155, 156, 157, 158, 161, 192, 193, 194, 230};
  TVQEditDataFormat format = kFormats[data[0] % std::size(kFormats)];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::u16string text = DecodeComplexString(format, bytes);
  (void)EncodeComplexString(format, text);
  // The bytes read as UTF-16 code units: arbitrary text for the encoders, lone surrogates and U+FFFF included.
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  (void)EncodeComplexString(format, units);
  return 0;
}
