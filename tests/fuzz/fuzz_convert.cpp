// Any byte string may be converted from any data format into any other. Byte 0 chooses the source format, byte 1
// the target, byte 2 how the content is cut into blocks; the rest is the content. ConvertFormat must refuse
// exactly the targets without an encoder and otherwise leave a well-formed chain. For a stateless source, the
// block buffer's own path (ConvertFormat) and the path of any other buffer (CreateConverted of a memory buffer)
// must give the same bytes; and text taken through any Unicode format and back is unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/UnmappableCharFound.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataConvert.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Bytes(const TVQEditorData& b) {
  ByteString s;
  b.GetBytesBetween(s, 0, b.Size);
  return s;
}

// The chain's starts, lengths and size agree, and no block is empty.
void CheckChain(const TVQEditorDataBuffered& b) {
  int64_t start = 0;
  for (const TVQDataBuffer* p = b.FirstBlock; p; p = p->Next) {
    Check(p->Start == start && p->Length > 0 && p->Length <= kDataBlockSize && p->Length <= p->Capacity);
    Check(p->Next || p == b.LastBlock);
    start += p->Length;
  }
  Check(start == b.Size);
}

// Bytes in the given format, cut into blocks of 1 to 8 bytes as Cut says.
TVQEditorDataBufferedPtr BlocksOf(const std::string& bytes, TVQEditDataFormat format, uint8_t cut) {
  auto b = std::make_unique<TVQEditorDataBuffered>();
  b->DataFormat = format;
  b->ApplyFormat();
  for (size_t at = 0, i = 0; at < bytes.size(); ++i) {
    const size_t n = std::min<size_t>(1 + ((cut >> (i % 6)) & 7), bytes.size() - at);
    auto* block = new TVQDataBuffer(b->LastBlock, static_cast<int32_t>(n), -1);
    std::memcpy(block->Bytes.get(), bytes.data() + at, n);
    block->Length = static_cast<int32_t>(n);
    if (!b->FirstBlock) b->FirstBlock = block;
    b->LastBlock = block;
    at += n;
  }
  b->Size = static_cast<int64_t>(bytes.size());
  if (b->FixedCharWidth > 1) b->TruncateToWholeChars();
  return b;
}

// 2 or 4 for the byte-order swaps (UTF-16 or UTF-32 into the other byte order), else 0.
int SwapWidth(int source, int target) {
  if ((source == 6 && target == 7) || (source == 7 && target == 6)) return 2;
  if ((source == 4 && target == 5) || (source == 5 && target == 4)) return 4;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  const auto source = static_cast<TVQEditDataFormat>(data[0] % kDataFormatCount);
  const auto target = static_cast<TVQEditDataFormat>(data[1] % kDataFormatCount);
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const bool stateless = StatelessDataFormats.Contains(source);

  auto b = BlocksOf(bytes, stateless ? source : 0, data[2]);
  try {
    b->ConvertFormat(source, target);
    Check(HasEncodingRule(target));
  } catch (const EConversionError&) {
    Check(!HasEncodingRule(target));
    Check(Bytes(*b) == Bytes(*BlocksOf(bytes, stateless ? source : 0, data[2])));
    return 0;
  }
  CheckChain(*b);
  Check(b->DataFormat == target);

  // Between equal formats, and between the Indic formats (one byte layout), the bytes stay as they are.
  const auto indic = [](int f) { return (f >= 150 && f <= 158) || (f >= 192 && f <= 194); };
  if (source == target || (indic(source) && indic(target))) {
    Check(Bytes(*b) == Bytes(*BlocksOf(bytes, stateless ? source : 0, data[2])));
  } else if (const int width = SwapWidth(source, target)) {
    // A swap of byte order reverses each unit, values no character has (UTF-32 above U+10FFFF) included.
    std::string swapped = bytes.substr(0, bytes.size() - bytes.size() % width);
    for (size_t i = 0; i < swapped.size(); i += width) std::reverse(swapped.begin() + i, swapped.begin() + i + width);
    Check(Bytes(*b) == swapped);
  } else if (stateless) {
    auto memory = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, source);
    Check(Bytes(*TVQEditorDataBuffered::CreateConverted(*memory, target)) == Bytes(*b));
  }
  if (stateless) {
    // Through each Unicode format and back: the same code units.
    auto text = TVQEditorDataBuffered::CreateConverted(*TVQEditorDataBigBuffer::CreateFromEncoded(bytes, source), 6);
    for (TVQEditDataFormat wide : {1, 4, 5, 7}) {
      auto there = TVQEditorDataBuffered::CreateConverted(*text, wide);
      there->ConvertFormat(wide, 6);
      CheckChain(*there);
      Check(Bytes(*there) == Bytes(*text));
    }
  }
  UnmappableCharFound = false;
  return 0;
}
