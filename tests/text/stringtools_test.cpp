// Tests of the string tools: the letter-case operations of search-and-replace in both string kinds (the word
// rule of title case differs between them), case-insensitive comparison through the Unicode 4.0 tables,
// line-break scanning with its 1-based positions, width folding, hexadecimal text and the byte-size text.
#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <string>

#include "text/VQStringTools.h"

namespace {

std::string Utf8(std::u16string_view s) { return plat::Utf16ToUtf8(s); }

TEST(UnicodeCase, UpperLowerKeepTheLengthAndMapOneToOne) {
  // Sharp s has no one-unit uppercase; long s uppercases to S; dotted capital I lowercases to i; surrogates
  // and unassigned code points stay.
  const std::u16string s = u"a\u00DF\u017F\u0130\U0001F600\xDC80\u0237Z";
  EXPECT_EQ(UnicodeUpperCase(s), u"A\u00DFS\u0130\U0001F600\xDC80\u0237Z");
  EXPECT_EQ(UnicodeLowerCase(s), u"a\u00DF\u017Fi\U0001F600\xDC80\u0237z");
  EXPECT_EQ(UnicodeUpperCase(u""), u"");
  EXPECT_EQ(UnicodeInvertCase(u"Hello \u01C5"), u"hELLO \u01C6");
}

TEST(UnicodeCase, CompareText) {
  struct Row {
    std::u16string a, b;
    int expected;
  } rows[] = {
      {u"abc", u"ABC", 0},
      {u"\u212A", u"k", 0},             // Kelvin sign lowercases to k
      {u"\u017F", u"s", 0x017F - 's'},  // long s lowercases to itself
      {u"\u03C2", u"\u03C3", -1},       // final sigma is not sigma
      {u"ab", u"abcd", -2},             // a prefix: length difference
      {u"", u"xyz", -3},
      {u"b", u"A", 1},                  // lowered: b - a
      {u"\uFFFF", u"a", 0xFFFF - 'a'},  // unsigned 16-bit values
      {u"\u00C9cole", u"\u00E9COLE", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Utf8(r.a) + " vs " + Utf8(r.b));
    EXPECT_EQ(UnicodeCompareText(r.a, r.b), r.expected);
    EXPECT_EQ(UnicodeSameText(r.a, r.b), r.expected == 0);
  }
}

TEST(UnicodeCase, TitleAndSentenceCase) {
  struct Row {
    std::u16string in, title, sentence;
  } rows[] = {
      {u"\u00C9COLE \u00C9T\u00C9", u"\u00C9cole \u00C9t\u00E9", u"\u00C9cole \u00E9t\u00E9"},
      {u"hello-world (test)", u"Hello-World (Test)", u"Hello-world (test)"},
      {u"x/y", u"X/y", u"X/y"},
      {u"a)b?c", u"A)b?c", u"A)b?c"},  // neither ')' nor '?' separates words in UTF-16 strings
      {u"o'neil", u"O'neil", u"O'neil"},
      {u"'tis", u"'Tis", u"'Tis"},  // the apostrophe leaves the word start pending
      {u"2nd place", u"2nd Place", u"2Nd place"},
      {u"123 abc", u"123 Abc", u"123 Abc"},  // sentence case raises the first letter, wherever it is
      {u"a\u00B7b[c{d<e", u"A\u00B7B[C{D<E", u"A\u00B7b[c{d<e"},
      {u"", u"", u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Utf8(r.in));
    EXPECT_EQ(UnicodeTitleCase(r.in), r.title);
    EXPECT_EQ(UnicodeSentenceCase(r.in), r.sentence);
  }
}

TEST(UnicodeCase, ConvertCaseKinds) {
  const std::u16string s = u"hELLO wORLD";
  EXPECT_EQ(UnicodeConvertCase(s, ckUpper), u"HELLO WORLD");
  EXPECT_EQ(UnicodeConvertCase(s, ckLower), u"hello world");
  EXPECT_EQ(UnicodeConvertCase(s, ckTitle), u"Hello World");
  EXPECT_EQ(UnicodeConvertCase(s, ckSentence), u"Hello world");
  for (CaseKind k : {ckNone, ckInvert, CaseKind{6}, CaseKind{255}}) EXPECT_EQ(UnicodeConvertCase(s, k), s) << int(k);
  EXPECT_EQ(ByteConvertCase("hELLO wORLD", ckTitle), "Hello World");
  EXPECT_EQ(ByteConvertCase("hELLO wORLD", ckInvert), "hELLO wORLD");
}

// The adaptation in both string kinds: one table, checked through the UTF-16 and the byte variant.
TEST(AdaptCase, BothVariants) {
  struct Row {
    const char* found;
    const char* replacement;
    const char* expected;
  } rows[] = {
      {"abc", "XyZ", "xyz"},
      {"ABC", "XyZ", "XYZ"},
      {"Abc", "XyZ", "Xyz"},
      {"A", "XyZ", "XYZ"},  // upper case is tested before sentence case
      {"aBc", "XyZ", "XyZ"},
      {"123", "XyZ", "xyz"},
      {"", "XyZ", "xyz"},
      {"Abc Def", "xyz uvw", "Xyz Uvw"},
      {"Abc def", "xyz UVW", "Xyz uvw"},
      {"abc", "", ""},
      {"ABC DEF", "xyz uvw", "XYZ UVW"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.found) + " / " + r.replacement);
    EXPECT_EQ(Utf8(UnicodeAdaptCase(plat::AsciiToUtf16(r.found), plat::AsciiToUtf16(r.replacement))), r.expected);
    EXPECT_EQ(ByteAdaptCase(r.found, r.replacement), r.expected);
  }
  // A found text with non-ASCII letters: only the Unicode variant sees their case. "\xE9T\xE9" is mixed case
  // in UTF-16 (the replacement stays) but all upper case as bytes (a byte above 7F is no letter).
  EXPECT_EQ(UnicodeAdaptCase(u"\u00E9T\u00E9", u"abc"), u"abc");
  EXPECT_EQ(ByteAdaptCase("\xE9T\xE9", "abc"), "ABC");
}

TEST(ByteCase, OnlyAsciiLettersChange) {
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  const std::string upper = ByteUpperCase(all), lower = ByteLowerCase(all), inverted = ByteInvertCase(all);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    // The C library in the "C" locale is an independent source for ASCII case.
    const int cUpper = i < 128 ? std::toupper(i) : i, cLower = i < 128 ? std::tolower(i) : i;
    EXPECT_EQ(static_cast<unsigned char>(upper[i]), cUpper);
    EXPECT_EQ(static_cast<unsigned char>(lower[i]), cLower);
    EXPECT_EQ(static_cast<unsigned char>(inverted[i]), cUpper != i ? cUpper : cLower);
  }
}

TEST(ByteCase, TitleAndSentenceCase) {
  struct Row {
    const char* in;
    const char* title;
    const char* sentence;
  } rows[] = {
      {"a)b?c", "A)B?C", "A)b?c"},  // ')' and '?' separate words in byte strings
      {"hello-world (test)", "Hello-World (Test)", "Hello-world (test)"},
      {"o'neil", "O'neil", "O'neil"},
      {"x/y", "X/y", "X/y"},
      {"2nd \xE9t\xE9 z", "2nd \xE9t\xE9 Z", "2Nd \xE9t\xE9 z"},  // a byte above 7F starts and ends a word
      {"a\xB7"
       "b",
       "A\xB7"
       "B",
       "A\xB7"
       "b"},
      {"", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(ByteTitleCase(r.in), r.title);
    EXPECT_EQ(ByteSentenceCase(r.in), r.sentence);
  }
}

TEST(ByteCompare, StrTextAndPos) {
  EXPECT_EQ(ByteCompareStr("abc", "abd"), 'c' - 'd');
  EXPECT_EQ(ByteCompareStr("\xFF", "a"), 0xFF - 'a');  // unsigned bytes
  EXPECT_EQ(ByteCompareStr("ab", "abcde"), -3);
  EXPECT_EQ(ByteCompareStr("", ""), 0);
  EXPECT_EQ(ByteCompareText("HeLLo", "hello"), 0);
  EXPECT_EQ(ByteCompareText("\xE9", "\xC9"), 0xE9 - 0xC9);
  // Letters compare as upper case, so '_' (0x5F) sorts after 'a' (read as 0x41); a comparison that lowers
  // letters, as strcasecmp does, orders them the other way round.
  EXPECT_GT(ByteCompareText("_", "a"), 0);
  EXPECT_LT(strcasecmp("_", "a"), 0);

  struct Row {
    const char *sub, *s;
    ptrdiff_t offset, expected;
  } rows[] = {{"b", "abcabc", 1, 2}, {"b", "abcabc", 3, 5}, {"b", "abcabc", 6, 0}, {"abc", "abcabc", 4, 4},
              {"", "abc", 1, 0},     {"a", "", 1, 0},       {"a", "abc", 0, 0},    {"a", "abc", -5, 0},
              {"c", "abc", 4, 0},    {"cd", "abc", 3, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(BytePosEx(r.sub, r.s, r.offset), r.expected) << r.sub << " in " << r.s << " from " << r.offset;
  }
}

TEST(StringKinds, ConversionWithoutCodePage) {
  EXPECT_EQ(UnicodeToByteString(u"A\u00E9\u0141\uFFFF"), std::string("A\xE9\x41\xFF"));
  EXPECT_EQ(ByteToUnicodeString(std::string("A\xE9\0\xFF", 4)), std::u16string(u"A\u00E9\0\u00FF", 4));
  EXPECT_EQ(UnicodeToByteString(u""), "");
}

TEST(CharTests, LineBreakCharsPlainAsciiFirstLine) {
  for (char16_t c : {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029}) EXPECT_TRUE(IsLineBreakChar(c)) << int(c);
  for (char16_t c : {0x09, 0x0E, 0x20, 0x84, 0x2027, 0x202A}) EXPECT_FALSE(IsLineBreakChar(c)) << int(c);
  EXPECT_TRUE(IsPlainASCII(u"abc"));
  EXPECT_TRUE(IsPlainASCII(u""));
  EXPECT_FALSE(IsPlainASCII(u"ab\u007F"));
  EXPECT_FALSE(IsPlainASCII(u"\u00E9"));
  EXPECT_EQ(FirstLine(u"one\vtwo"), u"one");
  EXPECT_EQ(FirstLine(u"one\u2029two\nthree"), u"one");
  EXPECT_EQ(FirstLine(u"single"), u"single");
  EXPECT_EQ(FirstLine(u"\nx"), u"");
}

TEST(CharTests, CountNonMarkChars) {
  // e + combining acute (Mn), a + Devanagari sign visarga (Mc), enclosing circle (Me), x.
  const std::u16string s = u"e\u0301a\u0903\u20DDx";
  struct Row {
    ptrdiff_t first, last, expected;
  } rows[] = {{1, 6, 3}, {2, 2, 0}, {1, 1, 1}, {3, 6, 2}, {4, 3, 0}, {0, 100, 3}, {7, 9, 0}};
  for (const Row& r : rows) EXPECT_EQ(CountNonMarkChars(s, r.first, r.last), r.expected) << r.first << ".." << r.last;
}

TEST(WidthFolding, CharToFullWidth) {
  struct Row {
    char16_t from, to;
  } rows[] = {{0x0041, 0xFF21},
              {0x0020, 0x3000},
              {0x0021, 0xFF01},
              {0x007E, 0xFF5E},
              {0xFFCA, 0x3155},
              {0xFF9E, 0x3099},
              {0xFF9F, 0x309A},
              {0xFF61, 0x3002},
              {0xFF65, 0x30FB},
              {0xFF70, 0x30FC},
              {0xFF71, 0x30A2},
              {0xFF76, 0x30AB},
              {0xFFA0, 0x3164},
              {0xFFA1, 0x3131},
              {0xFFBE, 0x314E},
              {0xFFC2, 0x314F},
              {0xFFDC, 0x3163},
              {0x00A2, 0xFFE0},
              {0x00A6, 0xFFE4},
              {0x00AF, 0xFFE3},
              {0x20A9, 0xFFE6},
              {0x2985, 0xFF5F},
              {0x2986, 0xFF60},
              {0xFFE8, 0x2502},
              {0xFFEE, 0x25CB},
              // unchanged: a Latin letter, controls, DEL, gaps in the half-width Hangul, full-width forms
              {0x00E9, 0x00E9},
              {0x0009, 0x0009},
              {0x007F, 0x007F},
              {0xFFBF, 0xFFBF},
              {0xFFC8, 0xFFC8},
              {0xFF21, 0xFF21},
              {0x3000, 0x3000},
              {0xFFFF, 0xFFFF},
              {0x0000, 0x0000}};
  for (const Row& r : rows) EXPECT_EQ(int(CharToFullWidth(r.from)), int(r.to)) << std::hex << int(r.from);
  EXPECT_EQ(StringToFullWidth(u"Ab 1\u00E9"), u"\uFF21\uFF42\u3000\uFF11\u00E9");
  // Folding is idempotent: a full-width form has no further full-width form.
  for (unsigned c = 0; c < 0x10000; ++c) {
    const char16_t once = CharToFullWidth(static_cast<char16_t>(c));
    ASSERT_EQ(CharToFullWidth(once), once) << std::hex << c;
  }
}

TEST(LineBreaks, NextLineBreak) {
  struct Row {
    std::u16string s;
    ptrdiff_t pos, expectedPos;
    TLineBreakKind kind;
  } rows[] = {
      {u"a\r\nb", 1, 3, lbCRLF}, {u"a\u0085b", 1, 2, lbNEL}, {u"a\vb", 1, 4, lbNone},   {u"a\rb", 1, 2, lbCR},
      {u"a\nb", 1, 2, lbLF},     {u"a\fb", 1, 2, lbFF},      {u"\u2028", 1, 1, lbLS},   {u"x\u2029", 1, 2, lbPS},
      {u"a\r", 1, 2, lbCR},      {u"a\r\nb\n", 3, 3, lbLF},  {u"a\r\nb\n", 4, 5, lbLF}, {u"", 1, 1, lbNone},
      {u"\nb", 0, 1, lbLF},      {u"ab", 7, 3, lbNone},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Utf8(r.s) + " from " + std::to_string(r.pos));
    ptrdiff_t pos = r.pos;
    TLineBreakKind kind = 99;
    NextLineBreak(r.s, pos, kind);
    EXPECT_EQ(pos, r.expectedPos);
    EXPECT_EQ(kind, r.kind);
    pos = r.pos;
    SkipToLineBreak(r.s, pos);
    EXPECT_EQ(pos, r.expectedPos);
  }
}

TEST(LineBreaks, FindLineBreakInStopsAtLast) {
  struct Row {
    std::u16string s;
    ptrdiff_t pos, last, expectedPos, length;
  } rows[] = {
      {u"ab\r\ncd", 1, 6, 4, 2},  // CR LF: Pos on the LF
      {u"ab\r\ncd", 1, 3, 3, 1},  // the LF lies past Last: the CR alone
      {u"ab\r\ncd", 1, 2, 3, 0},  // none up to Last: Pos = Last + 1
      {u"ab\ncd\n", 4, 6, 6, 1}, {u"ab\vcd", 1, 5, 6, 0},
      {u"ab", 1, 10, 11, 0},  // a Last past the end scans the string only
      {u"a\u2028", 1, 10, 2, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Utf8(r.s) + " " + std::to_string(r.pos) + ".." + std::to_string(r.last));
    ptrdiff_t pos = r.pos, length = -1;
    FindLineBreakIn(r.s, pos, r.last, length);
    EXPECT_EQ(pos, r.expectedPos);
    EXPECT_EQ(length, r.length);
  }
}

TEST(LineBreaks, SplittingIntoLinesWithFindLineBreakIn) {
  // The way callers split a text into lines: every line, the last one without a break included.
  const std::u16string s = u"one\r\ntwo\rthree\n\nfour";
  std::vector<std::u16string> lines;
  ptrdiff_t pos = 1, last = static_cast<ptrdiff_t>(s.size()), length = 0;
  while (pos <= last) {
    const ptrdiff_t start = pos;
    FindLineBreakIn(s, pos, last, length);
    lines.push_back(s.substr(start - 1, pos - start - (length == 2 ? 1 : 0)));
    ++pos;
  }
  const std::vector<std::u16string> expected = {u"one", u"two", u"three", u"", u"four"};
  EXPECT_EQ(lines, expected);
}

TEST(LineBreaks, Conversion) {
  struct Row {
    std::u16string in, crlf, lf, cr;
  } rows[] = {
      {u"a\nb", u"a\r\nb", u"a\nb", u"a\rb"},
      {u"a\rb\r\nc", u"a\r\nb\r\nc", u"a\nb\nc", u"a\rb\rc"},
      {u"a\fb", u"a\fb", u"a\fb", u"a\fb"},
      {u"a\vb", u"a\vb", u"a\vb", u"a\vb"},
      {u"\u0085\u2028\u2029", u"\r\n\r\n\r\n", u"\n\n\n", u"\r\r\r"},
      {u"\r\r\n\n", u"\r\n\r\n\r\n", u"\n\n\n", u"\r\r\r"},
      {u"", u"", u"", u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Utf8(r.in));
    EXPECT_EQ(LineBreaksToCRLF(r.in), r.crlf);
    EXPECT_EQ(LineBreaksToLF(r.in), r.lf);
    EXPECT_EQ(LineBreaksToCR(r.in), r.cr);
  }
  EXPECT_EQ(LineBreakTexts[lbNone], u"");
  EXPECT_EQ(LineBreakTexts[lbCRLF], u"\r\n");
  EXPECT_EQ(LineBreakTexts[lbPS], u"\u2029");
}

TEST(OtherTools, TrimSpacesAndQuotes) {
  EXPECT_EQ(TrimSpacesAndQuotes(u"  \"C:\\Some Folder\\\" \t"), u"C:\\Some Folder\\");
  EXPECT_EQ(TrimSpacesAndQuotes(u" \"\" \" "), u"");
  EXPECT_EQ(TrimSpacesAndQuotes(u""), u"");
  EXPECT_EQ(TrimSpacesAndQuotes(u"a \"b\" c"), u"a \"b\" c");
  EXPECT_EQ(TrimSpacesAndQuotes(u"\x01x\x7F"), u"x\x7F");
}

TEST(OtherTools, Hex) {
  EXPECT_EQ(HexToBytes(u"4a 6B7"), "\x4A\x6B");
  EXPECT_EQ(HexToBytes(u"7"), "");
  EXPECT_EQ(HexToBytes(u""), "");
  EXPECT_EQ(HexToBytes(u"g0-0\u0660ff"), std::string("\x00\xFF", 2));  // an Arabic-Indic digit is no digit
  EXPECT_EQ(BytesToHex(""), u"");
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  const std::u16string hex = BytesToHex(all);
  EXPECT_EQ(hex.substr(0, 6), u"000102");
  EXPECT_EQ(hex.substr(hex.size() - 4), u"FEFF");
  EXPECT_EQ(HexToBytes(hex), all);
  EXPECT_EQ(HexToBytes(UnicodeLowerCase(hex)), all);
}

TEST(OtherTools, FormatByteSize) {
  struct Row {
    int64_t n;
    const char* text;  // with ',' standing for the decimal separator
  } rows[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {-5, "-5 B"},
      {INT64_MIN, "-9223372036854775808 B"},
      {1024, "1,00 kB"},
      {1152, "1,13 kB"},  // 1.125: rounded half away from zero
      {10239, "10,00 kB"},
      {10240, "10,0 kB"},
      {102399, "100,0 kB"},
      {102400, "100 kB"},
      {1048575, "1023 kB"},
      {1048576, "1,00 MB"},
      {10485760, "10,0 MB"},
      {104857600, "100 MB"},
      {1073741823, "1023 MB"},
      {1073741824, "1,00 GB"},
      {10737418240, "10,0 GB"},
      {107374182399, "100,0 GB"},
      {107374182400, "100 GB"},
      {INT64_MAX, "8589934591 GB"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(Utf8(FormatByteSize(r.n, u',')), r.text);
    std::string dotted = r.text;
    for (char& c : dotted) c = c == ',' ? '.' : c;
    EXPECT_EQ(Utf8(FormatByteSize(r.n, u'.')), dotted);
  }
}

}  // namespace
