// The matches of a pattern over a buffer, with the start scans on or off: the fast paths of the matcher are
// compared with the plain reading through this one walk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pattern/VQPatternByteScan.h"
#include "pattern/VQPatternMatcher.h"

namespace scantest {

// A match and the span of group 1 (-1 when it took no part).
struct TFound {
  int64_t start, end, groupStart, groupEnd;
  bool operator==(const TFound&) const = default;
};

// Every match from start to end (reading up to limitEnd), at most 20,000; the pattern stays the caller's. A search
// that gave up as too complex fails the test: it would compare two empty lists.
inline std::vector<TFound> Matches(TPattern& pattern, TVQEditorData& data, bool fast, int64_t start, int64_t end,
                                   int64_t limitEnd, int64_t byteWindow = kByteScanWindow) {
  TPatternMatcher m;
  m.FastScans = fast;
  m.ByteWindow = byteWindow;
  m.Pattern.reset(&pattern);
  std::vector<TFound> found;
  for (bool ok = m.FindInRangeLimited(start, end, false, &data, limitEnd, 0); ok && found.size() < 20000;
       ok = m.FindNext()) {
    TPatternGroup* g = pattern.Groups->FindByNumber(1);
    const bool took = g && g->TookPart();
    found.push_back({m.MatchStart.Offset, m.MatchEnd.Offset, took ? g->LastStart() : -1, took ? g->LastEnd() : -1});
  }
  EXPECT_FALSE(m.TooComplex);
  m.ReleaseData();
  (void)m.Pattern.release();
  return found;
}

}  // namespace scantest
