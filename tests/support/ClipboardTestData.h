// Small builders for clipboard tests: text buffers of the kinds a copy hands over, their text, and little-endian
// numbers for hand-made clipboard blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace testsupport {

// A block buffer in UTF-16 LE, as the text editors copy.
inline TVQEditorDataPtr Utf16Buffer(std::u16string_view Text) {
  return TVQEditorDataBuffered::CreateFromText(Text, dfUtf16LE);
}

// A string buffer, which the clipboard holds as plain text.
inline TVQEditorDataPtr StringBuffer(std::u16string Text) {
  return std::make_unique<TVQEditorDataUnicodeString>(std::move(Text));
}

inline std::u16string TextOf(const TVQEditorData& Data) {
  std::u16string s;
  Data.GetText(s);
  return s;
}

// Value as Bytes little-endian bytes.
inline std::string LE(uint64_t Value, int Bytes) {
  std::string s;
  for (int i = 0; i < Bytes; ++i) s += static_cast<char>((Value >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace testsupport
