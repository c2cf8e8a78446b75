// Any byte string is possible content of a byte buffer in any data format: reading it forward and backward,
// skipping and aligning must stay inside the content and never fail, and the memory buffer and the stream
// reader (with a tiny window, so that it refills everywhere) must read it alike. The same bytes, read as the
// text of an XML element, go through the hexadecimal and base64 decoders. The first byte chooses the format.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataStreamReader.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const TVQEditDataFormat format = static_cast<TVQEditDataFormat>(data[0] % kDataFormatCount);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto memory = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, format);
  TMemoryStream stream(bytes);
  TVQEditorDataStreamReader window(stream, 0, static_cast<int64_t>(bytes.size()), format, false, 16);
  Check(memory->Size == window.Size);

  PosVQEdit a, b;
  while (a.Offset < memory->Size) {
    const int64_t before = a.Offset;
    Check(memory->ReadNextChar(a) == window.ReadNextChar(b) && a.Offset == b.Offset && a.Offset > before &&
          a.Offset <= memory->Size);
  }
  while (a.Offset > 0) {
    const int64_t before = a.Offset;
    Check(memory->ReadPrevChar(a) == window.ReadPrevChar(b) && a.Offset == b.Offset && a.Offset < before &&
          a.Offset >= 0);
  }
  for (int64_t o = -1; o <= memory->Size + 1; ++o) {
    for (bool forward : {true, false}) {
      a.Offset = b.Offset = o;
      memory->AlignPos(a, forward);
      window.AlignPos(b, forward);
      Check(a.Offset >= 0 && a.Offset <= memory->Size);
      Check(a.Offset == b.Offset || (format == 1 && !forward));
    }
    if (o < 0 || o > memory->Size) continue;
    a.Offset = b.Offset = o;
    memory->SkipForward(a, 2);
    window.SkipForward(b, 2);
    Check(a.Offset == b.Offset);
  }

  auto source = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, 1);
  for (bool base64 : {false, true}) {
    PosVQEdit p;
    auto decoded = TVQEditorDataBigBuffer::CreateFromHexText(p, *source, 0, base64);
    Check(p.Offset >= 0 && p.Offset <= source->Size && decoded->Size <= source->Size);
  }
  return 0;
}
