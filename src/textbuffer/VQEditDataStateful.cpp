// The stateful source reader's state, reading code points from any buffer, and whole-string decoding.
#include "textbuffer/VQEditDataStateful.h"

TVQStatefulSourceReader::TVQStatefulSourceReader(TVQEditDataFormat SourceFormat, TVQEditDataFormat BufferFormat)
    : sourceFormat_(StatefulDataFormats.Contains(SourceFormat) ? SourceFormat : 0), bufferFormat_(BufferFormat) {}

bool TVQStatefulSourceReader::HasPending() const { return tscii_.HasPending(); }

void TVQStatefulSourceReader::Reset() { *this = TVQStatefulSourceReader(sourceFormat_, bufferFormat_); }

char32_t ReadNextCodePoint(const TVQEditorData& Data, PosVQEdit& Pos) {
  const int64_t start = Pos.Offset;
  const char16_t c = Data.ReadNextChar(Pos);
  // Only the high half of one stored four-byte character (two bytes read, up to the position between the
  // halves) joins with what follows.
  const TVQEditDataFormat format = Data.DataFormat;
  if (c < 0xD800 || c > 0xDBFF || Pos.Offset - start != 2 ||
      (format != dfUtf8 && format != dfUtf32LE && format != dfUtf32BE) || Pos.Offset >= Data.Size)
    return c;
  PosVQEdit q = Pos;
  const char16_t low = Data.ReadNextChar(q);
  if (low < 0xDC00 || low > 0xDFFF) return c;
  Pos = q;
  return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (low - 0xDC00);
}

std::u16string DecodeStatefulString(TVQEditDataFormat Format, std::string_view Bytes) {
  // A fixed-width format reads whole characters only, as a buffer does after TruncateToWholeChars.
  const size_t width = (Format == dfUtf32LE || Format == dfUtf32BE)   ? 4
                       : (Format == dfUtf16LE || Format == dfUtf16BE) ? 2
                                                                      : 1;
  TBytesFetch f(Bytes.substr(0, Bytes.size() - Bytes.size() % width));
  TVQStatefulSourceReader reader(Format, Format);
  std::u16string text;
  while (reader.HasMore(f))
    if (std::optional<char16_t> c = reader.ReadSourceChar(f)) text.push_back(*c);
  return text;
}
