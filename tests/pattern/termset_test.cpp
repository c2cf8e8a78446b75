// Tests of the term sets: the documented choices (leftmost, then longest, then the first of equal terms),
// the options at the edges of the text and of a sub-range, the byte variant's folding and its characters
// that are no bytes, the trie's layout and size, and a differential test against a brute-force search over
// UTF-16 and UTF-8 buffers and over block buffers in a code page and a double-byte format (cut into small
// blocks, so that the scan's runs of characters meet seams everywhere), forward and backward, with every
// combination of options.
#include <gtest/gtest.h>

#include <random>

#include "../textbuffer/decode_buffers.h"
#include "PatternTestBuffers.h"
#include "TermSetReference.h"
#include "platform/strings.h"

namespace termset_test {

using namespace termsettest;

namespace {

std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }

std::string Text(const std::vector<TFound>& found) {
  std::string s;
  for (const TFound& f : found)
    s += (s.empty() ? "" : " ") + std::to_string(f.Index) + ":" + std::to_string(f.Start) + "-" + std::to_string(f.End);
  return s;
}

TTermOptions Options(const std::string& flags) {
  TTermOptions o;
  o.CaseInsensitive = flags.find('i') != std::string::npos;
  o.Backward = flags.find('b') != std::string::npos;
  o.WholeWords = flags.find('w') != std::string::npos;
  o.WholeRange = flags.find('r') != std::string::npos;
  return o;
}

TPatternStrings TextSet(const std::vector<std::u16string>& terms, const TTermOptions& o) {
  return TPatternStrings(terms, o.CaseInsensitive, o.Backward, o.WholeWords, o.WholeRange);
}

// Every match in a whole UTF-16 text, as character indexes.
std::string FindAll(const std::vector<std::string>& terms, const std::string& text, const std::string& flags) {
  std::vector<std::u16string> wide;
  for (const auto& t : terms) wide.push_back(W(t));
  const TTermOptions o = Options(flags);
  TPatternStrings set = TextSet(wide, o);
  TVQEditorDataUnicodeString data(W(text));
  return Text(SetMatches(set, data, o.Backward ? data.Size : 0, o.Backward ? 0 : data.Size, true,
                         [](int64_t offset) { return offset / 2; }));
}

struct TCase {
  std::vector<std::string> terms;
  const char* text;
  const char* flags;  // i case-insensitive, b backward, w whole words, r whole range
  const char* found;  // index:start-end of every match
};

const TCase kCases[] = {
    // Leftmost, then longest.
    {{"he", "hello", "help"}, "helpful", "", "2:0-4"},
    {{"he", "hello", "help"}, "hello world", "", "1:0-5"},
    {{"he", "hello", "help"}, "hell", "", "0:0-2"},
    {{"abc", "bcd"}, "abcd", "", "0:0-3"},
    {{"b", "abc"}, "abd", "", "0:1-2"},
    {{"bcdef", "abcx", "c"}, "abcdef", "", "0:1-6"},
    {{"a", "ab"}, "abab", "", "1:0-2 1:2-4"},
    {{"aa"}, "aaaaa", "", "0:0-2 0:2-4"},
    // Equal terms: the first index.
    {{"cat", "cat", "dog"}, "a cat", "", "0:2-5"},
    {{"x", "Cat", "cat"}, "a CAT", "i", "1:2-5"},
    // Empty lists and empty terms.
    {{}, "abc", "", ""},
    {{"", "b"}, "abc", "", "1:1-2"},
    {{"b"}, "", "", ""},
    // Whole words, also at the ends of the text; marks are word characters.
    {{"cat"}, "concatenate", "w", ""},
    {{"cat"}, "a cat.", "w", "0:2-5"},
    {{"cat"}, "cat", "w", "0:0-3"},
    {{"cat", "cats"}, "cats cat", "w", "1:0-4 0:5-8"},
    {{"cafe"}, "cafe\xCC\x81 cafe", "w", "0:6-10"},
    {{"a b"}, "xa b a b", "w", "0:5-8"},
    {{"_x"}, "a_x _x", "w", "0:4-6"},
    // Whole range: only a term that fills the range; nothing after it.
    {{"ab", "abc"}, "abc", "r", "1:0-3"},
    {{"ab", "abc"}, "abcd", "r", ""},
    {{"bc"}, "abc", "r", ""},
    {{"ABC"}, "abc", "ir", "0:0-3"},
    // Backward: the last occurrence first; Start is the higher offset.
    {{"ab"}, "ab ab ab", "b", "0:8-6 0:5-3 0:2-0"},
    {{"he", "hello", "llo"}, "hello", "b", "1:5-0"},
    {{"b", "abc"}, "abd", "b", "0:2-1"},
    {{"cat"}, "cat concat", "bw", "0:3-0"},
    {{"ab", "xab"}, "xab", "br", "1:3-0"},
    // Case-insensitive through the lowercase map, beyond ASCII ("K" also as the Kelvin sign).
    {{"ÄPFEL", "straße"}, "äpfel STRASSE STRAßE", "i", "0:0-5 1:14-20"},
    {{"k"}, "\xE2\x84\xAA K k", "i", "0:0-1 0:2-3 0:4-5"},
    {{"ÄPFEL"}, "äpfel", "", ""},
    {{"Σ"}, "σς", "i", "0:0-1"},
    // Terms that are prefixes, suffixes or overlaps of each other: the match that starts first wins even when a
    // later-starting term ends first, and a failed longer path falls back through several shorter suffixes.
    {{"abcd", "bc", "c"}, "abce", "", "1:1-3"},
    {{"abcde", "bcd", "cdx"}, "abcdx", "", "1:1-4"},
    {{"abcdef", "cde", "bcdefg"}, "abcdefg", "", "0:0-6"},
    {{"cde", "bcdefg"}, "abcdefg", "", "1:1-7"},
    {{"aaab", "aab", "ab", "b"}, "aaaab", "", "0:1-5"},
    {{"aaab", "aab", "ab", "b"}, "aaacaab", "", "1:4-7"},
    {{"abab", "babc"}, "abababc", "", "0:0-4"},
    {{"abab", "babc"}, "abbabc", "", "1:2-6"},
    {{"xyz", "y", "xyza"}, "xyxyzb", "", "1:1-2 0:2-5"},
    {{"he", "she", "his", "hers"}, "ushers", "", "1:1-4"},
    {{"ab", "ab", "b", "b"}, "bab", "", "2:0-1 0:1-3"},
    // Whole words: the longest term at a start that fails falls back to a shorter one there, not to a later start.
    {{"ab", "abc", "bc"}, "ab c abc", "w", "0:0-2 1:5-8"},
    {{"a", "a b", "a bc"}, "a bcd", "w", "0:0-1"},
    {{"bc", "abc"}, "xabc abc", "w", "1:5-8"},
    {{"b c", "c"}, "ab c", "w", "1:3-4"},
    // Backward through the same chains, and case folding on them.
    {{"abcd", "bc", "c"}, "abce", "b", "1:3-1"},
    {{"AAAB", "aab"}, "aaaab", "bi", "0:5-1"},
    {{"HE", "SHE", "HERS"}, "ushers", "i", "1:1-4"},
};

TEST(TermSet, DocumentedChoicesAndOptions) {
  for (const TCase& c : kCases) EXPECT_EQ(FindAll(c.terms, c.text, c.flags), c.found) << c.text << " /" << c.flags;
}

TEST(TermSet, SubRangeEndsCountAsEdges) {
  TVQEditorDataUnicodeString data(u"xcatx cat");
  auto run = [&](const std::vector<std::u16string>& terms, const std::string& flags, int64_t start, int64_t limit) {
    TPatternStrings set = TextSet(terms, Options(flags));
    return Text(SetMatches(set, data, 2 * start, 2 * limit, true, [](int64_t o) { return o / 2; }));
  };
  // Whole words treat the range's ends as word edges, whatever lies outside.
  EXPECT_EQ(run({u"cat"}, "w", 1, 4), "0:1-4");
  EXPECT_EQ(run({u"cat"}, "w", 0, 9), "0:6-9");
  EXPECT_EQ(run({u"cat"}, "bw", 4, 1), "0:4-1");
  // A term that would cross the limit is not found.
  EXPECT_EQ(run({u"catx"}, "", 0, 4), "");
  EXPECT_EQ(run({u"catx", u"cat"}, "", 0, 4), "1:1-4");
  // Whole range over a sub-range, in both directions.
  EXPECT_EQ(run({u"cat"}, "r", 1, 4), "0:1-4");
  EXPECT_EQ(run({u"cat"}, "br", 4, 1), "0:4-1");
  EXPECT_EQ(run({u"cat"}, "r", 0, 4), "");
}

TEST(TermSet, DataIsForgottenWhenNothingIsFound) {
  TPatternStrings set({u"ab"}, false, false, false, false);
  TVQEditorDataUnicodeString data(u"ab ab");
  PosVQEdit start;
  EXPECT_EQ(set.FindFirst(start, &data, data.Size), 0);
  EXPECT_EQ(set.Data, &data);
  EXPECT_EQ(set.FindNext(), 0);
  EXPECT_EQ(set.MatchEnd.Offset, data.Size);
  EXPECT_EQ(set.FindNext(), -1);  // the last match ended at the limit
  EXPECT_EQ(set.FindFirst(start, &data, 2), -1);
  EXPECT_EQ(set.Data, nullptr);
  EXPECT_EQ(set.FindNext(), -1);
}

TEST(TermSet, TrieIsBreadthFirstSortedAndSizedByTheTerms) {
  TPatternStrings set({u"help", u"he", u"hello", u"a", u"he"}, false, false, false, false);
  // a, h | e | l | l, p | o
  ASSERT_EQ(set.NodeCount, 7);
  const auto& n = *set.Nodes;
  EXPECT_EQ(set.RootFirst, 0);
  EXPECT_EQ(set.RootLast, 1);
  EXPECT_EQ(n[0].Char, u'a');
  EXPECT_EQ(n[0].TermIndex, 3);
  EXPECT_EQ(n[0].FirstChild, -1);
  EXPECT_EQ(n[1].Char, u'h');
  EXPECT_EQ(n[1].FirstChild, 2);
  EXPECT_EQ(n[2].TermIndex, 1);  // "he": the first of the two
  EXPECT_EQ(n[3].Char, u'l');
  EXPECT_EQ(n[3].FirstChild, 4);
  EXPECT_EQ(n[3].LastChild, 5);
  EXPECT_EQ(n[4].Char, u'l');
  EXPECT_EQ(n[5].Char, u'p');
  EXPECT_EQ(n[5].TermIndex, 0);
  EXPECT_EQ(n[6].TermIndex, 2);
  EXPECT_EQ(set.MaxLength, 5);
  EXPECT_EQ(set.TermCount, 5);

  // Disjoint terms need every character: the node array is exactly the total term length, far below
  // MaxLength x TermCount when one term is long.
  std::vector<std::u16string> terms{std::u16string(1000, u'z')};
  for (char16_t c = u'a'; c < u'y'; ++c) terms.push_back(std::u16string(1, c));
  TPatternStrings wide(terms, false, false, false, false);
  EXPECT_EQ(wide.NodeCount, 1024);
  EXPECT_EQ(wide.Nodes->capacity(), 1024u);

  // Backward sets hold the terms from their ends.
  TPatternStrings back({u"ab", u"cb"}, false, true, false, false);
  EXPECT_EQ(back.NodeCount, 3);
  EXPECT_EQ((*back.Nodes)[0].Char, u'b');
}

TEST(TermSet, CopiesShareNodesAndSearchIndependently) {
  TPatternStrings set({u"ab", u"b"}, false, false, false, false);
  auto copy = TPatternStrings::CreateCopy(set);
  EXPECT_EQ(copy->Nodes.get(), set.Nodes.get());
  TVQEditorDataUnicodeString one(u"xab"), two(u"bb");
  PosVQEdit start;
  EXPECT_EQ(set.FindFirst(start, &one, one.Size), 0);
  EXPECT_EQ(copy->FindFirst(start, &two, two.Size), 1);
  EXPECT_EQ(set.FindNext(), -1);
  EXPECT_EQ(copy->FindNext(), 1);
  EXPECT_EQ(set.MatchStart.Offset, 2);
}

TEST(TermSet, AbortStopsTheSearch) {
  TPatternStrings set({u"needle"}, false, false, false, false);
  TVQEditorDataUnicodeString data(std::u16string(3 * kTermSetAbortInterval, u'x') + u"needle");
  set.Abort();  // FindFirst clears an earlier request
  PosVQEdit start;
  EXPECT_EQ(set.FindFirst(start, &data, data.Size), 0);
}

// ---- The byte variant

TEST(TermSetHex, FoldsOnlyAsciiLettersAndStopsAtNonBytes) {
  const auto run = [](const std::vector<std::string>& terms, const std::string& flags, const TVQEditorData& data) {
    const TTermOptions o = Options(flags);
    TPatternStringsHex set(terms, o.CaseInsensitive, o.Backward, o.WholeWords, o.WholeRange);
    const int64_t width = data.MinCharWidth;
    return Text(SetMatches(set, data, o.Backward ? data.Size : 0, o.Backward ? 0 : data.Size, false,
                           [width](int64_t offset) { return offset / width; }));
  };
  TPatternTestBytes bytes(std::string("xx ABC \xC4\xE4 a_b"), 0);
  EXPECT_EQ(run({"abc"}, "i", bytes), "0:3-6");
  EXPECT_EQ(run({"abc"}, "", bytes), "");
  EXPECT_EQ(run({"\xE4"}, "i", bytes), "0:8-9");  // not folded: only ASCII letters are
  EXPECT_EQ(run({"\xC4"}, "i", bytes), "0:7-8");
  EXPECT_EQ(run({"b"}, "w", bytes), "");  // "_" is a word character
  EXPECT_EQ(run({"a_b", "xx"}, "bw", bytes), "0:13-10");
  // In a UTF-16 buffer a character above 255 is no byte: it matches nothing and counts as a word character.
  TVQEditorDataUnicodeString wide(u"ab\u0161c a\u0100 ab");
  EXPECT_EQ(run({"bc", "b\x61"}, "", wide), "");
  EXPECT_EQ(run({"a"}, "w", wide), "");
  EXPECT_EQ(run({"ab"}, "w", wide), "0:8-10");
  EXPECT_EQ(run({"AB"}, "ib", wide), "0:10-8");
}

// ---- Differential tests against the brute-force search

template <class TUnits>
TUnitText RandomUnits(std::mt19937& random, const std::vector<int32_t>& alphabet, int maxLength) {
  TUnitText s(random() % (maxLength + 1));
  for (auto& c : s) c = alphabet[random() % alphabet.size()];
  return s;
}

// UTF-8 of a BMP text, with the byte offset of every character boundary.
std::string Utf8(const TUnitText& text, std::vector<int64_t>& boundaries) {
  std::string s;
  boundaries.assign(1, 0);
  for (const int32_t c : text) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | c >> 6);
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | c >> 12);
      s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
    boundaries.push_back(static_cast<int64_t>(s.size()));
  }
  return s;
}

std::string Describe(const std::vector<TUnitText>& terms, const TUnitText& text, const std::string& flags,
                     int64_t start, int64_t limit) {
  const auto show = [](const TUnitText& s) {
    std::string r;
    for (const int32_t c : s)
      r += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">";
    return r;
  };
  std::string d = "flags '" + flags + "' range " + std::to_string(start) + ".." + std::to_string(limit) + " text '" +
                  show(text) + "' terms";
  for (const auto& t : terms) d += " '" + show(t) + "'";
  return d;
}

// One round of the text differential tests: terms and a text over an alphabet, a set of options, and a range in
// the options' direction (the whole text every other round).
struct TTextRound {
  std::vector<TUnitText> Terms;
  TUnitText Text;
  std::string Flags;
  TTermOptions O;
  int64_t Start = 0, Limit = 0;
};

TTextRound RandomTextRound(std::mt19937& random, int round, const std::vector<int32_t>& alphabet, size_t maxTerms,
                           int termLength, int textLength) {
  static const std::string flagSets[] = {"", "i", "w", "r", "iw", "ir", "wr", "b", "bi", "bw", "br", "biw", "bwr"};
  TTextRound r;
  r.Terms.resize(random() % maxTerms);
  for (auto& t : r.Terms) t = RandomUnits<TPatternStringsTextUnits>(random, alphabet, termLength);
  r.Text = RandomUnits<TPatternStringsTextUnits>(random, alphabet, textLength);
  r.Flags = flagSets[random() % std::size(flagSets)];
  r.O = Options(r.Flags);
  const auto n = static_cast<int64_t>(r.Text.size());
  r.Start = random() % (n + 1), r.Limit = random() % (n + 1);
  if (round % 2 == 0) r.Start = 0, r.Limit = n;
  if (r.O.Backward != (r.Start > r.Limit)) std::swap(r.Start, r.Limit);
  return r;
}

TEST(TermSet, MatchesBruteForceOverUtf16AndUtf8) {
  // Few terms over characters that fold, mark and break words in many ways; or many terms over close
  // characters, whose nodes get many children (looked up by table).
  const std::vector<int32_t> mixed = {'a', 'b', 'A', 'B', 0xE4, 0xC4, ' ', '-', 0x301, 0x212A, 'k'};
  const std::vector<int32_t> close = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'j', 'k', 'm', 'n', 'D', ' '};
  std::mt19937 random(117);
  for (int round = 0; round < 3000; ++round) {
    const bool many = round % 3 == 2;
    const auto [terms, text, flags, o, start, limit] =
        RandomTextRound(random, round, many ? close : mixed, many ? 400 : 6, many ? 3 : 4, 30);

    const std::vector<TFound> expected = ReferenceMatches<TPatternStringsTextUnits>(terms, text, start, limit, o, true);
    std::vector<std::u16string> wideTerms;
    for (const auto& t : terms) wideTerms.emplace_back(t.begin(), t.end());
    TPatternStrings set = TextSet(wideTerms, o);
    TVQEditorDataUnicodeString wide(std::u16string(text.begin(), text.end()));
    EXPECT_EQ(Text(SetMatches(set, wide, 2 * start, 2 * limit, true, [](int64_t x) { return x / 2; })), Text(expected))
        << "UTF-16 " << Describe(terms, text, flags, start, limit);

    std::vector<int64_t> boundaries;
    TPatternTestBytes utf8(Utf8(text, boundaries), 1, true);
    const auto unitOf = [&](int64_t offset) {
      return static_cast<int64_t>(std::lower_bound(boundaries.begin(), boundaries.end(), offset) - boundaries.begin());
    };
    EXPECT_EQ(Text(SetMatches(set, utf8, boundaries[start], boundaries[limit], true, unitOf)), Text(expected))
        << "UTF-8 " << Describe(terms, text, flags, start, limit);
  }
}

// The text scan over block buffers whose blocks are a few bytes long: Windows-1252 (one byte a character,
// letters that fold outside ASCII) and GBK (one or two bytes), each with an alphabet the format holds, so that
// the buffer decodes to the very text the brute force searches.
TEST(TermSet, MatchesBruteForceOverBlockBuffers) {
  struct TFormatCase {
    TVQEditDataFormat Format;
    std::vector<int32_t> Alphabet;
  };
  const TFormatCase formats[] = {
      {10, {'a', 'b', 'A', 'B', 0xE4, 0xC4, ' ', '-', 'k', 0x20AC, 0x160, 0x161}},
      {102, {'a', 'b', 'A', 'B', ' ', '-', 0x4E00, 0x4E8C, 0x410, 0x430, 0xFF21, 0xFF41}},
  };
  std::mt19937 random(4117);
  for (int round = 0; round < 2000; ++round) {
    const TFormatCase& f = formats[round % 2];
    const bool many = round % 3 == 2;
    const auto [terms, text, flags, o, start, limit] =
        RandomTextRound(random, round, f.Alphabet, many ? 200 : 6, many ? 3 : 4, 40);

    ByteString bytes;
    TVQEditorDataBuffered::CreateFromText(std::u16string(text.begin(), text.end()), f.Format)
        ->GetEncoded(f.Format, bytes);
    auto data = MakeBlockBuffer(std::string(bytes.begin(), bytes.end()), f.Format, {3, 1, 4, 1, 5}, round % 4 == 1);
    std::vector<int64_t> boundaries(1, 0);
    std::u16string decoded;
    for (PosVQEdit p = PosIn(*data, 0); p.Offset < data->Size; boundaries.push_back(p.Offset))
      decoded += data->ReadNextChar(p);
    ASSERT_EQ(decoded, std::u16string(text.begin(), text.end())) << "format " << f.Format;
    const auto unitOf = [&](int64_t offset) {
      return static_cast<int64_t>(std::lower_bound(boundaries.begin(), boundaries.end(), offset) - boundaries.begin());
    };

    std::vector<std::u16string> wideTerms;
    for (const auto& t : terms) wideTerms.emplace_back(t.begin(), t.end());
    TPatternStrings set = TextSet(wideTerms, o);
    const std::vector<TFound> expected = ReferenceMatches<TPatternStringsTextUnits>(terms, text, start, limit, o, true);
    EXPECT_EQ(Text(SetMatches(set, *data, boundaries[start], boundaries[limit], true, unitOf)), Text(expected))
        << "format " << f.Format << " " << Describe(terms, text, flags, start, limit);
    // The match's positions are placed in their blocks, ready for the next read.
    PosVQEdit from = PosIn(*data, boundaries[start]);
    if (set.FindFirst(from, data.get(), boundaries[limit]) >= 0) {
      EXPECT_TRUE(data->IsValidPos(set.MatchStart) && data->IsValidPos(set.MatchEnd));
      EXPECT_TRUE(set.MatchEnd.Block && set.MatchEnd.Block->Start + set.MatchEnd.BlockOffset == set.MatchEnd.Offset);
    }
  }
}

TEST(TermSetHex, MatchesBruteForce) {
  const std::vector<int32_t> bytesAlphabet = {'a', 'b', 'A', 'B', '_', ' ', 0xE4, 0xC4, 0};
  std::vector<int32_t> letters = {'_', ' ', 0xE4};
  for (int b = 'a'; b <= 'p'; ++b) letters.push_back(b);
  const std::vector<int32_t> wideAlphabet = {'a', 'b', 'A', '_', ' ', 0xE4, 0x100, 0x161};
  const std::string flagSets[] = {"", "i", "w", "r", "iw", "b", "bi", "bw", "br", "biwr"};
  std::mt19937 random(3117);
  for (int round = 0; round < 3000; ++round) {
    const bool wideText = round % 3 == 0;
    const bool many = round % 4 == 3;
    const auto& alphabet = wideText ? wideAlphabet : many ? letters : bytesAlphabet;
    std::vector<TUnitText> terms(random() % (many ? 400 : 6));
    for (auto& t : terms) t = RandomUnits<TPatternStringsByteUnits>(random, many ? letters : bytesAlphabet, 3);
    TUnitText text = RandomUnits<TPatternStringsByteUnits>(random, alphabet, 30);
    const std::string& flags = flagSets[random() % std::size(flagSets)];
    const TTermOptions o = Options(flags);
    const auto n = static_cast<int64_t>(text.size());
    int64_t start = o.Backward ? n : 0, limit = o.Backward ? 0 : n;

    std::vector<std::string> byteTerms;
    for (const auto& t : terms) byteTerms.emplace_back(t.begin(), t.end());
    TPatternStringsHex set(byteTerms, o.CaseInsensitive, o.Backward, o.WholeWords, o.WholeRange);
    std::vector<TFound> found;
    if (wideText) {
      TVQEditorDataUnicodeString data(std::u16string(text.begin(), text.end()));
      found = SetMatches(set, data, 2 * start, 2 * limit, false, [](int64_t x) { return x / 2; });
      for (auto& c : text) c = c < 256 ? c : -1;
    } else {
      TPatternTestBytes data(std::string(text.begin(), text.end()), 0);
      found = SetMatches(set, data, start, limit, false, [](int64_t x) { return x; });
      // Raw bytes in a code page's block buffer with small blocks: the same matches.
      auto blocks = MakeBlockBuffer(std::string(text.begin(), text.end()), 10, {2, 5, 1, 3}, false);
      EXPECT_EQ(Text(SetMatches(set, *blocks, start, limit, false, [](int64_t x) { return x; })), Text(found))
          << "block buffer " << Describe(terms, text, flags, start, limit);
    }
    EXPECT_EQ(Text(found), Text(ReferenceMatches<TPatternStringsByteUnits>(terms, text, start, limit, o, false)))
        << Describe(terms, text, flags, start, limit);
  }
}

}  // namespace

}  // namespace termset_test
