// Literal matching and searching inherited by every buffer: both directions, fixed and variable widths, case
// folding, limits and abort; checked against a plain model on random texts.
#include <gtest/gtest.h>

#include <random>

#include "TestBuffers.h"

namespace {

using Str = TVQEditorDataUnicodeString;

// The third a of aaab breaks the match after aa, but that a and the one before it already form the
// start of the next candidate. A search that began again after the mismatch would miss the match
// at character 1.
TEST(FindText, AabInAaabInEveryWidth) {
  Str wide(u"aaab");
  TTestBytes single("aaab", 10), utf8("aaab", 1);
  struct Row {
    const TVQEditorData* buffer;
    int64_t w;  // bytes per character
  } rows[] = {{&single, 1}, {&utf8, 1}, {&wide, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.w * 10 + r.buffer->FixedCharWidth);
    PosVQEdit p = At(0);
    EXPECT_EQ(r.buffer->FindText(u"aab", p, 4 * r.w), 1 * r.w);
    EXPECT_EQ(p.Offset, 4 * r.w);
    p = At(4 * r.w);
    // Searching downward, the result is the end of the match that is met first, 4 characters in,
    // and Pos stops at its other end, 1 character in. Forward, the two swap roles.
    EXPECT_EQ(r.buffer->FindText(u"aab", p, 0), 4 * r.w);
    EXPECT_EQ(p.Offset, 1 * r.w);
    p = At(0);
    EXPECT_EQ(r.buffer->FindText(u"aac", p, 4 * r.w), -1);
    EXPECT_EQ(p.Offset, 4 * r.w) << "Pos is left where the scan stopped";
  }
}

// The bytes are x at 0, three é at 1, 3 and 5, € at 7, then é é € from 10 to 17. The first match
// therefore covers 3 to 10, and the backward search finds the one from 10 to 17.
TEST(FindText, Utf8ResultIsTheByteOffsetAfterFallBacks) {
  // "é" takes 2 bytes and "€" 3: the partial matches of "éé€" fall back several times before it is found.
  const std::u16string text = u"xééé€éé€";
  TTestBytes b(Utf8(text), 1);
  PosVQEdit p = At(0);
  EXPECT_EQ(b.FindText(u"éé€", p, b.Size), 3);  // x(1) é(2) then the match
  EXPECT_EQ(p.Offset, 1 + 2 + 2 + 2 + 3);
  p = At(b.Size);
  EXPECT_EQ(b.FindText(u"éé€", p, 0), b.Size);
  EXPECT_EQ(p.Offset, b.Size - 7);
}

TEST(FindText, LimitInsideTheLastCharacter) {
  TTestBytes b(Utf8(u"aéb"), 1);  // 61 C3 A9 62
  PosVQEdit p = At(0);
  EXPECT_EQ(b.FindText(u"aé", p, 2), 0) << "the character straddling Limit is still read";
  p = At(0);
  EXPECT_EQ(b.FindText(u"aéb", p, 2), -1) << "a match needing characters beyond Limit is not found";
  p = At(0);
  // An empty string is never found by a search, although MatchText accepts it as a match.
  EXPECT_EQ(b.FindText(u"", p, 4), -1);
}

// A buffer that asks for an abort while it is being read, after a given number of reads.
class TAbortingBytes : public TTestBytes {
 public:
  using TTestBytes::TTestBytes;
  // Mutable because the reading methods that count are const.
  mutable int Reads = 0;
  int AbortAfter = 3;
  char16_t ReadNextChar(PosVQEdit& Pos) const override {
    // The request comes from inside the read, which still completes and moves Pos. The equality
    // test makes the request only once per buffer unless Reads is reset.
    if (++Reads == AbortAfter) AbortSearch(this);
    return TTestBytes::ReadNextChar(Pos);
  }
  char16_t ReadPrevChar(PosVQEdit& Pos) const override {
    if (++Reads == AbortAfter) AbortSearch(this);
    return TTestBytes::ReadPrevChar(Pos);
  }
};

TEST(FindText, AbortStopsAtTheNextCharacterInEveryMode) {
  for (TVQEditDataFormat format : {TVQEditDataFormat(10), TVQEditDataFormat(1)}) {
    for (bool forward : {true, false}) {
      for (bool ignoreCase : {false, true}) {
        SCOPED_TRACE(testing::Message() << int(format) << forward << ignoreCase);
        TAbortingBytes b("aaaaaaaaaaaaaaaaaaaa", format);
        AbortSearch(&b);  // an abort before the search starts is lost
        PosVQEdit p = At(forward ? 0 : b.Size);
        const int64_t limit = forward ? b.Size : 0;
        const int64_t r = ignoreCase ? b.FindTextIgnoreCase(u"ab", p, limit) : b.FindText(u"ab", p, limit);
        EXPECT_EQ(r, -1);
        // The text has no b, so without the abort the search would go on through all 20
        // characters. Exactly three reads show both that the early request was dropped and that no
        // fourth character was fetched.
        EXPECT_EQ(b.Reads, 3);
        EXPECT_EQ(p.Offset, forward ? 3 : b.Size - 3);
      }
    }
  }
  AbortSearch(nullptr);  // ignored
}

// No argument names the direction: a limit below the position means matching backward, from the
// last character of the string to its first.
TEST(MatchText, DirectionsLimitsAndWherePosStops) {
  TTestBytes b("abcdef", 10);
  struct Row {
    std::u16string s;
    int64_t pos, limit;
    bool result;
    int64_t posAfter;
  } rows[] = {
      {u"abc", 0, 6, true, 3},   {u"abx", 0, 6, false, 3}, {u"axc", 0, 6, false, 2},  // stops after the mismatch
      {u"def", 6, 0, true, 3},   {u"xef", 6, 0, false, 3}, {u"dxf", 6, 3, false, 4},  // backward from S's end
      {u"abcd", 0, 3, false, 0},                                                      // range too short: no move
      {u"", 2, 4, true, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.s.begin(), r.s.end()) + " from " + std::to_string(r.pos));
    PosVQEdit p = At(r.pos);
    EXPECT_EQ(b.MatchText(r.s, p, r.limit), r.result);
    EXPECT_EQ(p.Offset, r.posAfter);
  }
  PosVQEdit p = At(0);
  EXPECT_TRUE(b.MatchTextIgnoreCase(u"abc", p, 6));
  TTestBytes upper("ABC", 10);
  p = At(0);
  EXPECT_TRUE(upper.MatchTextIgnoreCase(u"abc", p, 3));
  p = At(0);
  EXPECT_FALSE(upper.MatchText(u"abc", p, 3));
}

TEST(FindText, IgnoringCaseMapsTheTextThroughTheSimpleLowercaseTable) {
  Str s(u"\u00C4RGER mit \u212Aelvin und \u017Fonne");
  PosVQEdit p = At(0);
  EXPECT_EQ(s.FindTextIgnoreCase(u"\u00E4rger", p, s.Size), 0);
  p = At(0);
  EXPECT_EQ(s.FindTextIgnoreCase(u"kelvin", p, s.Size), 2 * 10) << "the Kelvin sign lowercases to k";
  p = At(0);
  EXPECT_EQ(s.FindTextIgnoreCase(u"sonne", p, s.Size), -1) << "long s lowercases to itself";
  p = At(0);
  EXPECT_EQ(s.FindText(u"kelvin", p, s.Size), -1);
}

TEST(MatchText, AComparisonCutShortByLimitIsNoMatch) {
  TTestBytes b(Utf8(u"ééx"), 1);  // 2 bytes pass the length test, but only one character lies before Limit
  PosVQEdit p = At(0);
  EXPECT_FALSE(b.MatchText(u"éé", p, 2));
  // The first é was compared before Limit ended the match, so Pos has moved past it. A range
  // rejected by the length test leaves Pos where it was.
  EXPECT_EQ(p.Offset, 2);
}

TEST(EqualsText, WholeContentOnly) {
  Str s(u"abc");
  EXPECT_TRUE(s.EqualsText(u"abc"));
  EXPECT_FALSE(s.EqualsText(u"ab")) << "the buffer holds more than S";
  EXPECT_FALSE(s.EqualsText(u"abcd"));
  EXPECT_TRUE(Str().EqualsText(u""));
  EXPECT_FALSE(Str().EqualsText(u"a"));
}

TEST(FindTextRange, ReportsBothEndsOrLeavesThemAlone) {
  Str s(u"xxabxx");
  int64_t nearEnd = -7, farEnd = -7;
  EXPECT_TRUE(s.FindTextRange(u"ab", 0, 12, nearEnd, farEnd));
  EXPECT_EQ(nearEnd, 4);
  EXPECT_EQ(farEnd, 8);
  EXPECT_TRUE(s.FindTextRangeIgnoreCase(u"ab", 12, 0, nearEnd, farEnd));
  EXPECT_EQ(nearEnd, 8);
  EXPECT_EQ(farEnd, 4);
  // Values that no search returns make a write to either output visible. The search then starts at
  // byte 6, on the b of the only match, so nothing is found.
  nearEnd = farEnd = -7;
  EXPECT_FALSE(s.FindTextRange(u"ab", 6, 12, nearEnd, farEnd));
  EXPECT_EQ(nearEnd, -7);
  EXPECT_EQ(farEnd, -7);
}

// The model: the text as characters with their byte ranges; a search reads the characters that start before
// Limit (forward) or end after Limit (backward), from the start position on.
struct TModel {
  std::u16string chars;
  // Parallel to chars, as byte offsets: end[i] equals start[i + 1], and the last end is the size
  // of the content.
  std::vector<int64_t> start, end;

  // A width of 0 selects UTF-8 lengths. For example, aé€ gives starts 0, 1, 3 and ends 1, 3, 6.
  static TModel Of(std::u16string_view text, int64_t width) {
    TModel m;
    int64_t o = 0;
    for (char16_t c : text) {
      const int64_t w = width ? width : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
      m.chars.push_back(c), m.start.push_back(o), m.end.push_back(o + w);
      o += w;
    }
    return m;
  }
  // Folding ASCII alone is enough for the random alphabet, whose other characters, é and €, are
  // not upper case.
  static char16_t Fold(char16_t c, bool ic) { return ic && c >= 'A' && c <= 'Z' ? c + 32 : c; }
  // The caller must ensure that i + s.size() does not exceed the number of characters. Only the
  // text is folded, so s must already be lower case when ic is set.
  bool At(size_t i, std::u16string_view s, bool ic) const {
    for (size_t k = 0; k < s.size(); ++k)
      if (Fold(chars[i + k], ic) != s[k]) return false;
    return true;
  }
  // Returns {result, pos after}.
  std::pair<int64_t, int64_t> Find(std::u16string_view s, size_t from, int64_t limit, bool forward, bool ic) const {
    const size_t n = chars.size(), m = s.size();
    if (forward) {
      // A character that starts before limit counts as readable even if it ends after it, so a
      // limit inside é still includes é.
      size_t last = from;  // characters from..last-1 are readable
      while (last < n && start[last] < limit) ++last;
      for (size_t i = from; i + m <= last; ++i)
        if (At(i, s, ic)) return {start[i], end[i + m - 1]};
      return {-1, last < n ? start[last] : (n ? end[n - 1] : 0)};
    }
    size_t first = from;  // characters first..from-1 are readable, read backward
    while (first > 0 && end[first - 1] > limit) --first;
    // Here e is the index just past the candidate. Comparing it with first + m keeps e - m from
    // wrapping below zero, and e > 0 does the same for e - 1 when s is empty.
    for (size_t e = from; e >= first + m && e > 0; --e)
      if (At(e - m, s, ic)) return {end[e - 1], start[e - m]};
    return {-1, first < n ? start[first] : (n ? end[n - 1] : 0)};
  }
};

// The fixed seed repeats the same rounds on each run. Six letters and patterns of one to three
// characters make matches and near misses frequent.
TEST(FindTextRandom, AgreesWithTheModelInBothDirectionsAndWidths) {
  std::mt19937 rng(99);
  const std::u16string alphabet = u"aAbB\u00E9\u20AC";
  for (int round = 0; round < 3000; ++round) {
    const size_t n = rng() % 24;
    std::u16string text(n, u'a');
    for (auto& c : text) c = alphabet[rng() % alphabet.size()];
    std::u16string s(1 + rng() % 3, u'a');
    for (auto& c : s) c = alphabet[rng() % alphabet.size()];
    const bool ic = rng() % 2;
    // The pattern is folded beforehand because the model compares it unchanged with the folded
    // text.
    if (ic)
      for (auto& c : s) c = TModel::Fold(c, true);
    const bool forward = rng() % 2;
    const bool utf8 = rng() % 2;
    std::unique_ptr<TVQEditorData> buf;
    if (utf8)
      buf = std::make_unique<TTestBytes>(Utf8(text), 1);
    else
      buf = std::make_unique<Str>(text);
    const TModel model = TModel::Of(text, utf8 ? 0 : 2);
    const size_t from = n ? rng() % (n + 1) : 0;
    // from may equal n, the position after the last character, which has no entry in start.
    const int64_t fromOffset = from < n ? model.start[from] : buf->Size;
    // The limit is any byte offset from the start position to the end of the content, or down to
    // 0, both included. In UTF-8 it can fall inside a character.
    const int64_t limit = forward ? fromOffset + static_cast<int64_t>(rng() % (buf->Size - fromOffset + 1))
                                  : static_cast<int64_t>(rng() % (fromOffset + 1));
    SCOPED_TRACE(testing::Message() << "round " << round);
    PosVQEdit p = At(fromOffset);
    const int64_t r = ic ? buf->FindTextIgnoreCase(s, p, limit) : buf->FindText(s, p, limit);
    // When fromOffset equals limit the range is empty, and the model returns -1 in either
    // direction.
    const auto [expected, posAfter] = model.Find(s, from, limit, forward && fromOffset < limit, ic);
    ASSERT_EQ(r, expected);
    // Pos is compared only after a match; where it stops after a failed search is not checked
    // here.
    if (r >= 0) {
      ASSERT_EQ(p.Offset, posAfter);
    }
  }
}

}  // namespace
