// Texts of words for the scan tests: words of letters of one to four bytes in UTF-8, digits and the underscore
// between spaces of several kinds, in UTF-8, a byte-per-character code page or UTF-16 LE.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "pattern/VQPatternByteScan.h"
#include "regex_support.h"
#include "text/VQEditDataFormats.h"

namespace scantest {

using regextest::N;
using regextest::W;

// Words of one to eight characters (so runs of exactly five and of six stand side by side) from letters of one,
// two, three and four bytes in UTF-8, digits and the underscore, between spaces, tabs, line breaks, no-break and
// ideographic spaces and punctuation; in UTF-8 now and then a malformed sequence.
inline std::string MakeWords(TVQEditDataFormat format, size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  const std::u16string letters[] = {u"a", u"b", u"z", u"Q", u"é", u"ß", u"Ω", u"中", u"7", u"_", u"😀", u"ﬀ"};
  const std::u16string gaps[] = {u" ",    u" ",      u" ",      u"  ", u"\t", u"\n",
                                 u"\r\n", u"\u00A0", u"\u3000", u", ", u".",  u"-"};
  const char* const malformed[] = {"\xA9", "\xC3", "\xE2\x28\xA1", "\xC0\xAF", "\xF0\x9F\x98"};
  const bool utf8 = format == DataFormatFromName(W("utf8"));
  const bool single = IsSingleByteReadFormat(format, 1);
  std::u16string text;
  std::string out;
  auto flush = [&] {
    if (utf8)
      out += N(text);
    else if (single)
      for (const char16_t c : text) out += static_cast<char>(c < 0x100 ? c : '?');
    else  // UTF-16 LE
      for (const char16_t c : text) out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
    text.clear();
  };
  while (out.size() + text.size() < size) {
    // Mostly plain ASCII words, so that long stretches run through the byte table alone.
    const uint32_t length = 1 + rng() % 8;
    const bool ascii = rng() % 3 != 0;
    for (uint32_t i = 0; i < length; ++i) text += ascii ? letters[rng() % 4] : letters[rng() % std::size(letters)];
    text += gaps[rng() % std::size(gaps)];
    if (utf8 && rng() % 40 == 0) {
      flush();
      out += malformed[rng() % std::size(malformed)];
    }
  }
  flush();
  return out;
}

}  // namespace scantest
