// Any byte string is possible content in the multi-byte, escape, Indic and Vietnamese formats: the text
// buffers' reading rules must read it forward and backward and align at every offset without fetching
// outside the content, every read must move, backward reading must give the characters of forward reading
// in the other order, and alignment must go to the ends of those characters. The first byte chooses the
// format. The cursor checks its bounds in every build type.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <vector>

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

  // start[o] and end[o]: the character that holds byte o, as forward reading found it.
  std::vector<int64_t> start(bytes.size()), end(bytes.size());
  std::vector<char16_t> chars;
  TCheckedFetch forward(bytes, 0);
  while (forward.Offset() < length) {
    const int64_t from = forward.Offset();
    const uint8_t b0 = forward.FetchNextByte();
    chars.push_back(cjk ? ReadNextCharCJK(forward, format, b0) : ReadNextCharEscapeIndic(forward, format, b0));
    if (forward.Offset() <= from) std::abort();
    for (int64_t o = from; o < forward.Offset(); ++o) start[o] = from, end[o] = forward.Offset();
  }
  TCheckedFetch backward(bytes, length);
  while (backward.Offset() > 0) {
    const int64_t to = backward.Offset();
    const uint8_t c = backward.FetchPrevByte();
    const char16_t read = cjk ? ReadPrevCharCJK(backward, format, c) : ReadPrevCharEscapeIndic(backward, format, c);
    if (backward.Offset() >= to || chars.empty() || read != chars.back() || backward.Offset() != start[to - 1] ||
        end[to - 1] != to)
      std::abort();
    chars.pop_back();
  }
  for (int64_t p = 1; p < length; ++p) {
    for (bool toEnd : {true, false}) {
      TCheckedFetch at(bytes, p);
      const int64_t target = cjk ? AlignOffsetCJK(at, format, p, toEnd) : AlignOffsetEscapeIndic(at, format, p, toEnd);
      if (target != (start[p] == p ? p : toEnd ? end[p] : start[p])) std::abort();
    }
  }
  return 0;
}
