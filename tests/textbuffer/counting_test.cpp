// What every buffer inherits beyond searching: widths per format, counting characters and line breaks,
// line-break conversion through the edit operations, letter-case classification and range text.
#include <gtest/gtest.h>

#include <random>

#include "TestBuffers.h"

namespace {

using Str = TVQEditorDataUnicodeString;

// ApplyFormat sets these fields from the format alone, so an empty buffer is enough to check them.
// All lengths are in bytes. In the rows for UTF-8, entries 5 to 7 of the break lengths are 2, 3
// and 3, which are the encoded lengths of U+0085, U+2028 and U+2029.
TEST(ApplyFormat, WidthsAndLineBreakLengthsPerFormat) {
  struct Row {
    // fixed is 0 when the width varies; otherwise it equals both min and max.
    int format, min, max, fixed;
    // Indexed by the kind of line break. Entry 0 is always 0, and entry 1 is twice the length of
    // entry 2, since it holds a break of two characters: 2 bytes in UTF-8, 4 in UTF-16, 8 in
    // UTF-32.
    std::array<int32_t, 8> breaks;
  } rows[] = {
      {1, 1, 3, 0, {0, 2, 1, 1, 1, 2, 3, 3}},   {4, 4, 4, 4, {0, 8, 4, 4, 4, 4, 4, 4}},
      {5, 4, 4, 4, {0, 8, 4, 4, 4, 4, 4, 4}},   {6, 2, 2, 2, {0, 4, 2, 2, 2, 2, 2, 2}},
      {7, 2, 2, 2, {0, 4, 2, 2, 2, 2, 2, 2}},   {100, 1, 2, 0, {0, 2, 1, 1, 1, 1, 1, 1}},
      {107, 1, 2, 0, {0, 2, 1, 1, 1, 1, 1, 1}}, {108, 1, 4, 0, {0, 2, 1, 1, 1, 1, 1, 1}},
      {140, 1, 6, 0, {0, 2, 1, 1, 1, 6, 6, 6}}, {141, 1, 8, 0, {0, 2, 1, 1, 1, 6, 8, 8}},
      {142, 1, 8, 0, {0, 2, 1, 1, 1, 6, 7, 7}}, {143, 1, 10, 0, {0, 2, 1, 1, 1, 6, 7, 7}},
      {150, 1, 2, 0, {0, 2, 1, 1, 1, 1, 1, 1}}, {160, 1, 2, 0, {0, 2, 1, 1, 1, 1, 1, 1}},
      {161, 1, 3, 0, {0, 2, 1, 1, 1, 1, 1, 1}}, {190, 1, 2, 0, {0, 2, 1, 1, 1, 1, 1, 1}},
      {192, 1, 2, 0, {0, 2, 1, 1, 1, 1, 1, 1}}, {196, 1, 2, 0, {0, 2, 1, 1, 1, 1, 1, 1}},
      {0, 1, 1, 1, {0, 2, 1, 1, 1, 1, 1, 1}},   {10, 1, 1, 1, {0, 2, 1, 1, 1, 1, 1, 1}},
      {130, 1, 1, 1, {0, 2, 1, 1, 1, 1, 1, 1}}, {159, 1, 1, 1, {0, 2, 1, 1, 1, 1, 1, 1}},
      {230, 1, 1, 1, {0, 2, 1, 1, 1, 1, 1, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    TTestBytes b("", static_cast<TVQEditDataFormat>(r.format));
    EXPECT_EQ(b.MinCharWidth, r.min);
    EXPECT_EQ(b.MaxCharWidth, r.max);
    EXPECT_EQ(b.FixedCharWidth, r.fixed);
    EXPECT_EQ(b.LineBreakLengths, r.breaks);
  }
}

// The end of the content counts as a valid offset, because a position may stand behind the last
// character. In UTF-16 the three letters take 6 bytes: 3 is refused for splitting a code unit, 6
// is accepted as the end, and 8 is refused although it is even.
TEST(IsValidOffset, BoundsAndWidths) {
  TTestBytes utf8("abcdef", 1);
  Str utf16(u"abc");
  EXPECT_TRUE(utf8.IsValidOffset(3));
  EXPECT_FALSE(utf16.IsValidOffset(3));
  EXPECT_TRUE(utf16.IsValidOffset(4));
  EXPECT_TRUE(utf16.IsValidOffset(6));
  EXPECT_FALSE(utf16.IsValidOffset(8));
  EXPECT_FALSE(utf8.IsValidOffset(-1));
  EXPECT_FALSE(utf8.IsValidPos(At(7)));
  EXPECT_TRUE(utf8.IsValidPos(At(6)));
}

// A CR directly followed by LF is one break, so CR CR LF LF holds three: the lone CR, the pair,
// and the lone LF.
TEST(CountLineBreaks, EveryKindOnceAndCrLfOnce) {
  struct Row {
    std::u16string text;
    int64_t expected;
  } rows[] = {
      {u"a\r\nb\rc\nd\u2028", 4}, {u"abc\r", 1}, {u"\n\n", 2},      {u"\v\f\u0085\u2029", 4},
      {u"\r\r\n\n", 3},           {u"", 0},      {u"no breaks", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.text.size());
    Str s(r.text);
    EXPECT_EQ(s.CountLineBreaks(0, s.Size), r.expected);
  }
  // Byte offsets in UTF-16: a 0, CR 2, LF 4, b 6, CR 8, c 10. Offset 4 cuts the CR LF pair, so the
  // two partial counts add up to 3 while the whole text has 2 breaks. Code that sums counts over
  // adjoining ranges must not cut between a CR and its LF.
  Str s(u"a\r\nb\rc");
  EXPECT_EQ(s.CountLineBreaks(0, 4), 1) << "up to Stop";
  EXPECT_EQ(s.CountLineBreaks(4, s.Size), 2) << "an LF at Start is counted on its own";
}

// Style 1 writes CR LF, 2 writes LF and 3 writes CR; the other numbers tried, 0 and 4, leave the
// text alone. Only CR, LF and CR LF are converted, while U+2028, form feed and U+0085 stay. LF
// followed by CR is two breaks, not a pair.
TEST(ConvertLineBreaks, ThreeStylesOnMixedInput) {
  struct Row {
    std::u16string input;
    int style;
    std::u16string expected;
  } rows[] = {
      {u"a\rb\nc\r\n", 1, u"a\r\nb\r\nc\r\n"},
      {u"a\rb\nc\r\n", 2, u"a\nb\nc\n"},
      {u"a\rb\nc\r\n", 3, u"a\rb\rc\r"},
      {u"\n\r", 1, u"\r\n\r\n"},
      {u"\n\r", 2, u"\n\n"},
      {u"\n\r", 3, u"\r\r"},
      {u"\r\r\n\n\r", 1, u"\r\n\r\n\r\n\r\n"},
      {u"\r\r\n\n\r", 2, u"\n\n\n\n"},
      {u"\r\r\n\n\r", 3, u"\r\r\r\r"},
      {u"a\u2028\f\u0085b", 2, u"a\u2028\f\u0085b"},
      {u"a\rb\n", 0, u"a\rb\n"},
      {u"a\rb\n", 4, u"a\rb\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "style " << r.style << " on " << r.input.size() << " characters");
    Str s(r.input);
    s.ConvertLineBreaks(r.style);
    EXPECT_EQ(s.Text(), r.expected);
  }
}

// Going from LF to CR LF takes one insertion, not a deletion and a new break, so the observer gets
// a single Inserted followed by Changed.
TEST(ConvertLineBreaks, EachChangeIsAnEditTheObserverSees) {
  Str s(u"a\nb");
  TRecordingObserver obs;
  s.Observer = &obs;
  s.ConvertLineBreaks(1);
  EXPECT_EQ(s.Text(), u"a\r\nb");
  EXPECT_EQ(obs.Names(), (std::vector<std::string>{"Inserted", "Changed"}));
  EXPECT_TRUE(s.Modified);
}

TEST(ConvertLineBreaks, RandomTextsMatchAModel) {
  std::mt19937 rng(7);
  const std::u16string alphabet = u"ab\r\n";
  // Texts of 0 to 11 characters, about half of them CR or LF, make adjoining and mixed breaks
  // frequent.
  for (int round = 0; round < 500; ++round) {
    std::u16string text(rng() % 12, u'a');
    for (auto& c : text) c = alphabet[rng() % 4];
    // The model: split into lines at CR LF, CR and LF, join with the style's break.
    std::vector<std::u16string> lines(1);
    std::vector<bool> broken;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\r' || text[i] == u'\n') {
        // Steps over the LF of a pair, so that it does not open a second line.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        lines.emplace_back();
      } else {
        lines.back() += text[i];
      }
    }
    for (int style = 1; style <= 3; ++style) {
      const std::u16string br = style == 1 ? u"\r\n" : style == 2 ? u"\n" : u"\r";
      std::u16string expected;
      // The break goes before each line but the first. A text ending in a break has an empty last
      // line, which keeps that break: "a" CR LF splits into "a" and "", and style 2 joins them to
      // "a" LF.
      for (size_t i = 0; i < lines.size(); ++i) expected += (i ? br : u"") + lines[i];
      Str s(text);
      s.ConvertLineBreaks(style);
      ASSERT_EQ(s.Text(), expected) << "round " << round << " style " << style;
    }
  }
}

// The results are 1 for all capitals, 2 for all small letters, 3 for every word capitalised, 4 for
// a capital on the first letter only, and 0 for no clear pattern. A hyphen starts a new word, but
// an apostrophe or underscore does not, so the D in "Mc_Donald" is a capital inside a word. A lone
// "A" fits several patterns and gives 0.
TEST(GetRangeCaseKind, Patterns) {
  struct Row {
    std::u16string text;
    int expected;
  } rows[] = {
      {u"Hello", 4},
      {u"Hello World", 3},
      {u"HELLO", 1},
      {u"hello", 2},
      {u"A", 0},
      {u"123", 0},
      {u"don't stop", 2},
      {u"Don't Stop", 3},
      {u"DON'T", 1},
      {u"Don\u2019t", 4},
      {u"hello World", 0},
      {u"Hello world", 4},
      {u"x-Ray", 0},
      {u"X-Ray", 3},
      {u"Mc_Donald", 0},
      {u"HeLLo", 0},
      {u"\u041F\u0440\u0438\u0432\u0435\u0442", 4},
      {u"\u0394\u0395\u039B\u03A4\u0391", 1},
      {u"\u01C5ungla", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.text.begin(), r.text.end()));
    Str s(r.text);
    EXPECT_EQ(s.GetRangeCaseKind(At(0), s.Size), r.expected);
    // The bounds may come in either order.
    EXPECT_EQ(s.GetCaseKindBetween(s.Size, 0), r.expected);
  }
  Str s(u"abc DEF");
  // Offsets are bytes: "abc " fills 0 to 8, so 8 to 14 is "DEF".
  EXPECT_EQ(s.GetCaseKindBetween(8, 14), 1) << "a part of the text";
  EXPECT_EQ(Str().GetRangeCaseKind(At(0), 0), 0);
}

TEST(CharCount, FixedAndVariableWidths) {
  Str wide(u"abcdef");
  // (10 - 4) / 2 bytes per character gives 3, whichever bound comes first.
  EXPECT_EQ(wide.CharCountBetween(10, 4), 3);
  EXPECT_EQ(wide.CharCountBetween(4, 4), 0);
  TTestBytes utf8(Utf8(u"a\u00E9\u20ACb"), 1);  // 1 + 2 + 3 + 1 bytes
  EXPECT_EQ(utf8.CharCountBetween(0, 7), 4);
  EXPECT_EQ(utf8.CharCountBetween(7, 1), 3);
  PosVQEdit p = At(0);
  // CountCharsTo moves the position it is given, so each call below starts where the one before it
  // stopped. The characters start at 0, 1, 3 and 6; the walk towards 4 reaches 1, then 3, then 6.
  EXPECT_EQ(utf8.CountCharsTo(p, 4), 3) << "Target inside the euro sign: it is passed and counted";
  EXPECT_EQ(p.Offset, 6);
  EXPECT_EQ(utf8.CountCharsTo(p, 0), 3);
  EXPECT_EQ(p.Offset, 0);
  EXPECT_EQ(utf8.CountCharsTo(p, 100), 4) << "Target beyond the end is the end";
  EXPECT_EQ(p.Offset, 7);
}

TEST(CharCount, FourByteUtf8SequencesCountOnceEach) {
  // Readers take a four-byte sequence as one character, longer than UTF-8's MaxCharWidth of 3.
  std::string bytes;
  for (int i = 0; i < 50; ++i) bytes += "\xF0\x9F\x98\x80";
  TTestBytes utf8(bytes, 1);
  EXPECT_EQ(utf8.CharCountBetween(0, utf8.Size), 50);
  // (200 - 8) / 4 bytes leaves 48 sequences.
  EXPECT_EQ(utf8.CharCountBetween(utf8.Size, 8), 48);
}

TEST(CharCount, RandomUtf8AgreesWithCharacterByCharacterCounting) {
  std::mt19937 rng(3);
  const char* pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    std::vector<int64_t> starts;
    for (size_t n = rng() % 40; n > 0; --n) {
      starts.push_back(static_cast<int64_t>(bytes.size()));
      bytes += pieces[rng() % 4];
    }
    // The end is a boundary too. It also keeps the list from being empty, so the modulo below
    // never divides by zero.
    starts.push_back(static_cast<int64_t>(bytes.size()));
    TTestBytes b(bytes, 1);
    const size_t i = rng() % starts.size(), j = rng() % starts.size();
    // The number of characters between two boundaries is the distance of their indexes. The casts
    // come before the subtraction because unsigned values would wrap when i is below j.
    ASSERT_EQ(b.CharCountBetween(starts[i], starts[j]), std::abs(static_cast<int64_t>(i) - static_cast<int64_t>(j)));
  }
}

TEST(RangeText, StraddlingCharacterIncludedAndEmptyRanges) {
  TTestBytes utf8(Utf8(u"a\u20ACb"), 1);
  std::u16string s;
  // The stop at 2 falls inside the euro sign, which fills bytes 1 to 3; a character that starts
  // before the stop is delivered whole.
  utf8.GetRangeText(At(0), s, 2);
  EXPECT_EQ(s, u"a\u20AC");
  utf8.GetTextBetween(s, 5, 5);
  EXPECT_EQ(s, u"");
  utf8.GetText(s);
  EXPECT_EQ(s, u"a\u20ACb");
  TTestBytes empty("", 1);
  // Old content in the output string shows that an empty buffer clears it instead of leaving it
  // untouched.
  s = u"stale";
  empty.GetText(s);
  EXPECT_EQ(s, u"");
}

}  // namespace
