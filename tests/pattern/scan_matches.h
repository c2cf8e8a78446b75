// The matches of a pattern over a buffer, with the start scans on or off: the fast paths of the matcher are
// compared with the plain reading through this one walk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pattern/VQPatternByteScan.h"
#include "pattern/VQPatternMatcher.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace scantest {

// A match and the span of group 1 (-1 when it took no part).
struct TFound {
  int64_t start, end, groupStart, groupEnd;
  bool operator==(const TFound&) const = default;
};

// Every match from start to end (reading up to limitEnd), at most 20,000; the pattern stays the caller's. A search
// that gave up as too complex fails the test: it would compare two empty lists.
// requiredSteps: the steps after which an attempt looks ahead for what every match must read.
inline std::vector<TFound> Matches(TPattern& pattern, TVQEditorData& data, bool fast, int64_t start, int64_t end,
                                   int64_t limitEnd, int64_t byteWindow = kByteScanWindow,
                                   int64_t requiredSteps = kRequiredCheckSteps) {
  TPatternMatcher m;
  m.FastScans = fast;
  m.ByteWindow = byteWindow;
  m.RequiredCheckSteps = requiredSteps;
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

// The matches of a find-previous walk from the end of data: one search per place from the end toward the start, each
// for a match starting at that place and ending by the start of the match found last (by MatchEndLimit), as the
// editor's "find previous" searches again and again; the match spans, last first. stamp is the matcher's
// TextStamp for the whole walk; fast switches the start scans. A walk that gave up as too complex fails the test.
inline std::vector<TFound> PreviousMatches(TPattern& pattern, TVQEditorData& data, int64_t requiredSteps, int64_t stamp,
                                           bool fast = true) {
  TPatternMatcher m;
  m.FastScans = fast;
  m.RequiredCheckSteps = requiredSteps;
  m.TextStamp = stamp;
  m.Pattern.reset(&pattern);
  std::vector<TFound> found;
  PosVQEdit s;
  s.Offset = data.Size;
  data.InitPos(s);
  int64_t limit = data.Size;
  for (;;) {
    m.MatchEndLimit = limit;
    const bool at = m.FindInRangeLimited(s.Offset, s.Offset, !found.empty() && s.Offset == limit, &data, data.Size, 0);
    if (m.TooComplex) break;
    if (at) {
      found.push_back({m.MatchStart.Offset, m.MatchEnd.Offset, -1, -1});
      limit = s.Offset = m.MatchStart.Offset;
      data.InitPos(s);
    }
    m.ReleaseData();
    if (s.Offset <= 0) break;
    data.ReadPrevChar(s);
  }
  EXPECT_FALSE(m.TooComplex);
  m.ReleaseData();
  (void)m.Pattern.release();
  return found;
}

// The text in utf8, win1252 (Latin-1 letters as themselves, anything else "?"), utf16le or utf16be.
inline std::string Encode(const std::u16string& text, const std::string& format) {
  if (format == "utf8") return plat::Utf16ToUtf8(text);
  std::string out;
  for (const char16_t c : text) {
    if (format == "win1252") {
      out += static_cast<char>(c < 0x80 || (c >= 0xA0 && c < 0x100) ? c : u'?');
    } else {
      const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
      out += format == "utf16le" ? std::string{low, high} : std::string{high, low};
    }
  }
  return out;
}

// The matches of pattern over the whole of a UTF-8 text in a memory buffer must be the spans expected (byte offsets),
// with the fast paths and without.
inline void ExpectUtf8Spans(TPattern& pattern, const std::string& text,
                            const std::vector<std::pair<int64_t, int64_t>>& expected) {
  auto data = TVQEditorDataBigBuffer::CreateFromEncoded(text, DataFormatFromName(plat::Utf8ToUtf16("utf8")));
  for (const bool fast : {true, false}) {
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const TFound& f : Matches(pattern, *data, fast, 0, data->Size, data->Size)) spans.emplace_back(f.start, f.end);
    EXPECT_EQ(spans, expected) << (fast ? "fast" : "plain");
  }
}

}  // namespace scantest
