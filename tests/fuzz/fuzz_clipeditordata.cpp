// The editor data block comes from other programs through the clipboard and drag and drop: any bytes must give a
// buffer or none - never a crash - and a buffer must survive what a paste does with it (its text, the hexadecimal
// text of its bytes, the line-break conversion, the paragraph count) and give back its content unchanged in the
// block it would write.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editor/EditorClipboard.h"
#include "textbuffer/VQEditDataBuffered.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  uint8_t style = 0, kind = 0;
  TVQEditorDataPtr buffer = TVQEditorDataBuffered::DataFromClipboardHandle(block, style, kind);
  if (!buffer) return 0;
  if (block.size() < 2 || buffer->DataFormat != static_cast<uint8_t>(block[1])) std::abort();
  // The content comes back in the block the buffer writes (a partial last character may be dropped).
  const std::string again = buffer->GetClipboardHandle(true, style, kind);
  const size_t header = static_cast<uint8_t>(block[0]) + 1;
  if (again.size() - 4 > block.size() - header ||
      again.compare(4, std::string::npos, block, header, again.size() - 4) != 0)
    std::abort();
  std::u16string text;
  buffer->GetText(text);
  ByteString bytes;
  buffer->GetBytesBetween(bytes, 0, buffer->Size);
  if (HexTextOfBytes(bytes).size() != (bytes.empty() ? 0 : 2 * bytes.size() + (bytes.size() - 1) / 16 * 2))
    std::abort();
  if (ParagraphCountOf(*buffer) < 1) std::abort();
  TVQEditorDataPtr pasted = std::move(buffer);
  ConvertClipboardLineBreaks(pasted, static_cast<uint8_t>(1 + style % 3));
  return 0;
}
