// Any byte string is possible content of a byte buffer in any data format: reading it forward and backward,
// skipping and aligning must stay inside the content and never fail, and the memory buffer and the stream
// reader (with a tiny window, so that it refills everywhere) must read it alike. Reading backward from the end
// gives exactly the characters that reading forward gives, in the other order, and alignment finds the ends
// of those characters; both on the bytes as they come and on the well-formed bytes that the characters read
// from them encode to in the same format. The same bytes, read as the text of an XML element, go through the
// hexadecimal and base64 decoders. The first byte chooses the format.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/UnmappableCharFound.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataConvert.h"
#include "textbuffer/VQEditDataStreamReader.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// One character as forward reading found it: its bytes Start .. End and its code unit.
struct TSegment {
  int64_t Start, End;
  char16_t Char;
};

std::vector<TSegment> ReadForward(const TVQEditorData& b) {
  std::vector<TSegment> segments;
  PosVQEdit p;
  while (p.Offset < b.Size) {
    const int64_t start = p.Offset;
    const char16_t c = b.ReadNextChar(p);
    segments.push_back({start, p.Offset, c});
  }
  return segments;
}

// Backward from the end: the same characters with the same bytes. Alignment at an offset inside a character
// goes to its end or its start, and stays at an offset between two characters.
void CheckAgreement(const TVQEditorData& b, const std::vector<TSegment>& forward, bool withAlignment) {
  PosVQEdit p;
  p.Offset = b.Size;
  for (auto s = forward.rbegin(); s != forward.rend(); ++s) {
    const char16_t c = b.ReadPrevChar(p);
    Check(c == s->Char && p.Offset == s->Start);
  }
  if (!withAlignment) return;
  for (const TSegment& s : forward) {
    for (int64_t o = s.Start; o < s.End; ++o) {
      for (bool toEnd : {true, false}) {
        p.Offset = o;
        b.AlignPos(p, toEnd);
        Check(p.Offset == (o == s.Start ? o : toEnd ? s.End : s.Start));
      }
    }
  }
}

// UTF-8's rule for malformed sequences takes the bytes after a lead byte whatever they are (C3 28 is one
// character), which reading backward from the 28 cannot see; in UTF-8 only well-formed text must agree.
constexpr bool ReadsAlikeBothWaysOnAnyBytes(TVQEditDataFormat format) { return format != 1; }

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

  const std::vector<TSegment> segments = ReadForward(*memory);
  if (ReadsAlikeBothWaysOnAnyBytes(format)) CheckAgreement(*memory, segments, true);

  // The characters read, written back in the format: well-formed bytes, which read alike both ways.
  if (HasEncodingRule(format)) {
    std::u16string text;
    for (const TSegment& s : segments) text += s.Char;
    auto encoded = TVQEditorDataBuffered::CreateConverted(*TVQEditorDataBigBuffer::CreateFromText(text), format);
    ByteString wellFormed;
    encoded->GetBytesBetween(wellFormed, 0, encoded->Size);
    auto reread = TVQEditorDataBigBuffer::CreateFromEncoded(wellFormed, format);
    CheckAgreement(*reread, ReadForward(*reread), ReadsAlikeBothWaysOnAnyBytes(format));
    UnmappableCharFound = false;
  }

  auto source = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, 1);
  for (bool base64 : {false, true}) {
    PosVQEdit p;
    auto decoded = TVQEditorDataBigBuffer::CreateFromHexText(p, *source, 0, base64);
    Check(p.Offset >= 0 && p.Offset <= source->Size && decoded->Size <= source->Size);
  }
  return 0;
}
