// The stateful source reader's state, reading code points from any buffer, and whole-string decoding.
#include "textbuffer/VQEditDataStateful.h"

TVQStatefulSourceReader::TVQStatefulSourceReader(TVQEditDataFormat SourceFormat, TVQEditDataFormat BufferFormat)
    : sourceFormat_(StatefulDataFormats.Contains(SourceFormat) ? SourceFormat : 0), bufferFormat_(BufferFormat) {}

bool TVQStatefulSourceReader::HasPending() const { return hasLowSurrogate_ || tscii_.HasPending(); }

void TVQStatefulSourceReader::Reset() { *this = TVQStatefulSourceReader(sourceFormat_, bufferFormat_); }

char32_t ReadNextCodePoint(const TVQEditorData& Data, PosVQEdit& Pos) {
  const int64_t start = Pos.Offset;
  const char16_t c = Data.ReadNextChar(Pos);
  // Only a whole four-byte character can stand for a code point above U+FFFF.
  const TVQEditDataFormat format = Data.DataFormat;
  if (c != vqdecode::kReplacement || Pos.Offset - start != 4 ||
      (format != dfUtf8 && format != dfUtf32LE && format != dfUtf32BE))
    return c;
  ByteString bytes;
  Data.GetBytesBetween(bytes, start, Pos.Offset);
  TBytesFetch f(bytes);
  TVQStatefulSourceReader reader(format, format);
  const char16_t high = *reader.ReadSourceChar(f);
  if (!reader.HasPending()) return high;
  const char16_t low = *reader.ReadSourceChar(f);
  return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (low - 0xDC00);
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
