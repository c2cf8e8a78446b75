// Term sets must find exactly what a brute-force search finds: every match of a forward or backward search,
// with each combination of options, as text terms over a UTF-16 string buffer and as byte terms (first match).
//
// Input: byte 0 holds the options (bit 0 case-insensitive, 1 backward, 2 whole words, 3 whole range, 4 byte
// terms); then the terms, separated by byte 1, up to the first NUL byte; then the text. Every other byte
// stands for one of sixteen characters (its low four bits), chosen so that case folding, word edges, marks,
// characters beyond the bytes and equal terms all happen often.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../pattern/TermSetReference.h"
#include "textbuffer/VQEditDataUnicodeString.h"

using namespace termsettest;

namespace {

constexpr int32_t kAlphabet[16] = {'a',  'b',   'A',    'B', ' ', '-',   '_', 0xE4,
                                   0xC4, 0x301, 0x212A, 'k', '0', 0x100, '.', 'c'};

TUnitText Units(const uint8_t* data, size_t size) {
  TUnitText s;
  for (size_t i = 0; i < size; ++i) s.push_back(kAlphabet[data[i] & 15]);
  return s;
}

template <class TSet>
void Compare(TSet& set, const TVQEditorData& data, const std::vector<TFound>& expected, int64_t n, bool backward,
             bool next) {
  const std::vector<TFound> found = SetMatches(set, data, backward ? 2 * n : 0, backward ? 0 : 2 * n, next,
                                               [](int64_t offset) { return offset / 2; });
  if (found != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1024) return 0;
  const uint8_t flags = data[0];
  TTermOptions o;
  o.CaseInsensitive = flags & 1;
  o.Backward = flags & 2;
  o.WholeWords = flags & 4;
  o.WholeRange = flags & 8;
  const bool bytes = flags & 16;

  std::vector<TUnitText> terms;
  size_t i = 1, begin = 1;
  for (; i <= size; ++i) {
    if (i == size || data[i] == 0 || data[i] == 1) {
      terms.push_back(Units(data + begin, i - begin));
      begin = i + 1;
      if (i == size || data[i] == 0) break;
    }
  }
  TUnitText text = i < size ? Units(data + i + 1, size - i - 1) : TUnitText{};
  const auto n = static_cast<int64_t>(text.size());
  TVQEditorDataUnicodeString buffer(std::u16string(text.begin(), text.end()));

  if (!bytes) {
    std::vector<std::u16string> wide;
    for (const auto& t : terms) wide.emplace_back(t.begin(), t.end());
    TPatternStrings set(wide, o.CaseInsensitive, o.Backward, o.WholeWords, o.WholeRange);
    const auto expected =
        ReferenceMatches<TPatternStringsTextUnits>(terms, text, o.Backward ? n : 0, o.Backward ? 0 : n, o, true);
    Compare(set, buffer, expected, n, o.Backward, true);
    return 0;
  }
  std::vector<std::string> byteTerms;
  for (auto& t : terms) {
    std::string s;
    for (int32_t& c : t) {
      c &= 0xFF;  // a byte term holds bytes only
      s += static_cast<char>(c);
    }
    byteTerms.push_back(s);
  }
  for (int32_t& c : text) c = c < 256 ? c : -1;
  TPatternStringsHex set(byteTerms, o.CaseInsensitive, o.Backward, o.WholeWords, o.WholeRange);
  const auto expected =
      ReferenceMatches<TPatternStringsByteUnits>(terms, text, o.Backward ? n : 0, o.Backward ? 0 : n, o, false);
  Compare(set, buffer, expected, n, o.Backward, false);
  return 0;
}
