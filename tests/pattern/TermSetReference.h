// A brute-force reference of the term sets, for the differential tests and the fuzz target: at every start
// in scan direction, every term is compared in full, and the first start with a match gives the longest term
// there (among equal terms the lowest index). Backward searches run forward over the reversed text with
// reversed terms. Texts and terms are units: UTF-16 code units for text sets, bytes for byte sets, -1 for a
// character that is no byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "pattern/VQPatternStrings.h"

namespace termsettest {

using TUnitText = std::vector<int32_t>;

struct TFound {
  int32_t Index;
  int64_t Start, End;  // unit indexes; for backward searches Start is the higher one
  bool operator==(const TFound&) const = default;
};

struct TTermOptions {
  bool CaseInsensitive = false, Backward = false, WholeWords = false, WholeRange = false;
};

// Every match of FindFirst and then FindNext (for byte sets: only the first) between unit indexes start and
// limit, the limit above the start for forward searches and below it for backward ones.
template <class TUnits>
std::vector<TFound> ReferenceMatches(const std::vector<TUnitText>& terms, TUnitText text, int64_t start, int64_t limit,
                                     const TTermOptions& o, bool next) {
  const auto n = static_cast<int64_t>(text.size());
  const auto fold = [&](int32_t c) { return c < 0 ? c : static_cast<int32_t>(TUnits::Fold(c, o.CaseInsensitive)); };
  std::vector<TUnitText> keys = terms;
  if (o.Backward) {
    std::reverse(text.begin(), text.end());
    for (auto& k : keys) std::reverse(k.begin(), k.end());
    start = n - start;
    limit = n - limit;
  }
  const auto word = [&](int64_t i) { return TUnits::IsWordUnit(text[i]); };
  std::vector<TFound> found;
  int64_t p = start;
  bool prevWord = false;
  while (p < limit) {
    TFound best{-1, 0, 0};
    for (int64_t s = p; s < limit && best.Index < 0; ++s) {
      if (o.WholeRange && s != start) break;
      if (o.WholeWords && (!word(s) || (s == p ? prevWord : word(s - 1)))) continue;
      for (size_t i = 0; i < keys.size(); ++i) {
        const auto len = static_cast<int64_t>(keys[i].size());
        const int64_t e = s + len;
        if (len == 0 || e > limit || (o.WholeRange && e != limit)) continue;
        if (o.WholeWords && (!word(e - 1) || (e < limit && word(e)))) continue;
        bool same = true;
        for (int64_t k = 0; k < len && same; ++k) same = fold(text[s + k]) == fold(keys[i][k]) && text[s + k] >= 0;
        if (same && (best.Index < 0 || e > best.End)) best = {static_cast<int32_t>(i), s, e};
      }
    }
    if (best.Index < 0) break;
    found.push_back(best);
    if (!next || o.WholeRange) break;
    p = best.End;
    prevWord = o.WholeWords;
  }
  if (o.Backward)
    for (auto& f : found) f = {f.Index, n - f.Start, n - f.End};
  return found;
}

// Every match the set finds in data between two byte offsets; offsetToUnit maps a byte offset to its unit index.
template <class TSet>
std::vector<TFound> SetMatches(TSet& set, const TVQEditorData& data, int64_t start, int64_t limit, bool next,
                               const std::function<int64_t(int64_t)>& offsetToUnit) {
  std::vector<TFound> found;
  PosVQEdit pos;
  pos.Offset = start;
  int32_t index = set.FindFirst(pos, &data, limit);
  for (int guard = 0; index >= 0 && guard < 100000; ++guard) {
    found.push_back({index, offsetToUnit(set.MatchStart.Offset), offsetToUnit(set.MatchEnd.Offset)});
    if (!next) break;
    if constexpr (requires { set.FindNext(); })
      index = set.FindNext();
    else
      break;
  }
  return found;
}

}  // namespace termsettest
