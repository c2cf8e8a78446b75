// PCRE2 as the oracle of the tests that search byte buffers: its matches over the text a buffer reads, as code-unit
// spans, and that text.
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 16
#endif
#include <pcre2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PatternTestBuffers.h"
#include "platform/strings.h"

namespace pcre2spans {

// Every character the buffer reads, from its start to its end.
inline std::u16string BufferText(const TVQEditorData& data) {
  std::u16string text;
  PosVQEdit p;
  while (p.Offset < data.Size) text += data.ReadNextChar(p);
  return text;
}

// PCRE2's matches (UTF-16 with Unicode properties, its plain interpreter, newline the line breaks "." refuses and
// "$" sees) over text, continuing after an empty match as we do; {{-1, -1}} when PCRE2 refuses the regex.
inline std::vector<TSpan> Pcre2Spans(const std::string& regex, const std::u16string& text, uint32_t newline) {
  std::vector<TSpan> out;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, newline);
  int error = 0;
  PCRE2_SIZE offset = 0;
  const std::u16string wide = plat::Utf8ToUtf16(regex);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(wide.data()), wide.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_NO_START_OPTIMIZE, &error, &offset, context);
  pcre2_compile_context_free(context);
  if (!code) return {{-1, -1}};
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  size_t start = 0;
  uint32_t flags = 0;
  while (start <= text.size()) {
    if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, flags, data, nullptr) < 0)
      break;
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
    out.emplace_back(static_cast<int64_t>(v[0]), static_cast<int64_t>(v[1]));
    if (v[0] == v[1]) {
      start = v[0] + 1;
      if (start < text.size() && (text[start] & 0xFC00) == 0xDC00) ++start;
      flags = 0;
    } else {
      start = v[1];
      flags = PCRE2_NOTEMPTY_ATSTART;
    }
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  return out;
}

}  // namespace pcre2spans
