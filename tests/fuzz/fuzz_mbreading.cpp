// Any byte string is possible content in the multi-byte, escape, Indic and Vietnamese formats: the text
// buffers' reading rules must read it forward and backward and align at every offset without fetching
// outside the content, every read must move, and every alignment must stay between P and the content's
// ends. The first byte chooses the format. The cursor checks its bounds in every build type.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "textbuffer/VQEditDataDecodeCJK.h"
#include "textbuffer/VQEditDataDecodeEscapeIndic.h"

namespace {

class TCheckedFetch {
 public:
  TCheckedFetch(std::string_view bytes, int64_t offset) : inner_(bytes, offset) {}
  int64_t Offset() const { return inner_.Offset(); }
  int64_t Size() const { return inner_.Size(); }
  void SetOffset(int64_t offset) {
    if (offset < 0 || offset > Size()) std::abort();
    inner_.SetOffset(offset);
  }
  uint8_t FetchNextByte() {
    if (Offset() >= Size()) std::abort();
    return inner_.FetchNextByte();
  }
  uint8_t FetchPrevByte() {
    if (Offset() <= 0) std::abort();
    return inner_.FetchPrevByte();
  }
  uint8_t FetchContinuationByte() { return inner_.FetchContinuationByte(); }

 private:
  TBytesFetch inner_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr TVQEditDataFormat kFormats[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 190, 191,
                                                   195, 196, 140, 141, 142, 143, 150, 151, 152, 153, 154,
                                                   155, 156, 157, 158, 160, 161, 192, 193, 194};
  if (size == 0 || size > 1024) return 0;
  const TVQEditDataFormat format = kFormats[data[0] % std::size(kFormats)];
  const bool cjk = MultiByteDataFormats.Contains(format);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const int64_t length = static_cast<int64_t>(bytes.size());

  TCheckedFetch forward(bytes, 0);
  while (forward.Offset() < length) {
    const int64_t start = forward.Offset();
    const uint8_t b0 = forward.FetchNextByte();
    cjk ? ReadNextCharCJK(forward, format, b0) : ReadNextCharEscapeIndic(forward, format, b0);
    if (forward.Offset() <= start) std::abort();
  }
  TCheckedFetch backward(bytes, length);
  while (backward.Offset() > 0) {
    const int64_t end = backward.Offset();
    const uint8_t c = backward.FetchPrevByte();
    cjk ? ReadPrevCharCJK(backward, format, c) : ReadPrevCharEscapeIndic(backward, format, c);
    if (backward.Offset() >= end) std::abort();
  }
  for (int64_t p = 1; p < length; ++p) {
    for (bool toEnd : {true, false}) {
      TCheckedFetch at(bytes, p);
      const int64_t target = cjk ? AlignOffsetCJK(at, format, p, toEnd) : AlignOffsetEscapeIndic(at, format, p, toEnd);
      if (toEnd ? target < p || target > length : target > p || target < 0) std::abort();
    }
  }
  return 0;
}
