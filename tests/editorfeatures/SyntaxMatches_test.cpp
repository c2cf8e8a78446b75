// Match highlighting: matches and lines in each view, whole words, inversion, byte buffers, and the background
// parse of texts that span lines.
#include "editorfeatures/SyntaxMatches.h"

#include <gtest/gtest.h>

#include "SyntaxTestParsers.h"
#include "editorfeatures/SyntaxRegexMatches.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

using synt::RunsOf;

// Colours the whole text synchronously and returns the runs.
TSyntaxArray Colour(TSyntaxParserMatches& Parser, TVQEditorData& Text) {
  // The order matters: attach the data, open it with BeginParse, parse, then hand EndParse the
  // range that Parse left in from and to. The data is freed on return while callers go on using
  // the parser, so it is detached first.
  auto data = Parser.CreateData();
  Parser.SetData(data.get(), &Text);
  data->BeginParse(0, Text.Size, nullptr);
  int64_t from = 0, to = Text.Size;
  Parser.Parse(from, to, 0, Text.Size, false, false);
  int64_t a = 0, b = 0;
  data->EndParse(a, b, from, to);
  Parser.SetData(nullptr, nullptr);
  return RunsOf(*data);
}

struct TCase {
  std::u16string Text, Search;
  bool WholeWords, Lines, Invert, Caseless;
  TSyntaxArray Runs;  // positions in characters (the string buffer has two bytes each)
};

// The table pins the less obvious rules. In "aaa" the search goes on at 2 after the match at 0, so
// overlapping matches are not found. An underscore belongs to a word, so cat_x is no whole-word
// match for cat. With Lines a run includes its line break, so the line after "one" and CR LF
// starts at 5. With Invert the empty line at 4 stays plain although it has no match.
TEST(SyntaxParserMatches, MatchesAndLines) {
  const TCase cases[] = {
      {u"abab", u"ab", false, false, false, false, {{0, 1}, {2, 1}}},
      {u"aaa", u"aa", false, false, false, false, {{0, 1}, {2, 0}}},
      {u"abc", u"", false, false, false, false, {{0, 0}}},
      {u"xAbx", u"aB", false, false, false, true, {{0, 0}, {1, 1}, {3, 0}}},
      {u"cat concat cat_x", u"cat", true, false, false, false, {{0, 1}, {3, 0}}},
      {u"a cat\nconcat cat\ncat", u"cat", true, true, false, false, {{0, 1}, {6, 0}, {17, 1}}},
      {u"foo\n\nbar\nfoo x\n", u"foo", false, true, true, false, {{0, 0}, {5, 1}, {9, 0}}},
      {u"one\r\ntwo\r\none", u"one", false, true, false, false, {{0, 1}, {5, 0}, {10, 1}}},
  };
  for (const TCase& c : cases) {
    // A fresh parser per case keeps options from leaking into the next one. SetInvert runs after
    // SetLines, so passing false must leave Lines on.
    TSyntaxParserMatches p;
    p.WholeWords = c.WholeWords;
    p.SetCaseless(c.Caseless);
    p.SetLines(c.Lines);
    p.SetInvert(c.Invert);
    p.SetSearchText(c.Search);
    TVQEditorDataUnicodeString text(c.Text);
    TSyntaxArray want = c.Runs;
    for (TSyntax& r : want) r.Start *= 2;
    EXPECT_EQ(Colour(p, text), want) << std::string(c.Text.begin(), c.Text.end());
  }
}

TEST(SyntaxParserMatches, BytesAndOptions) {
  auto text = TVQEditorDataBuffered::CreateFromBytes("xxAbxx ab");
  TSyntaxParserMatches p;
  p.SetSearchBytes("ab");
  EXPECT_EQ(Colour(p, *text), (TSyntaxArray{{0, 0}, {7, 1}}));
  p.SetCaseless(true);
  // Caseless mode folds the stored search itself, bytes to upper case and text to lower case, so
  // the original case cannot come back. Setting a search text also empties the search bytes.
  EXPECT_EQ(p.SearchBytes(), "AB");
  EXPECT_EQ(Colour(p, *text), (TSyntaxArray{{0, 0}, {2, 1}, {4, 0}, {7, 1}}));
  p.SetSearchText(u"XAB");
  EXPECT_EQ(p.SearchText(), u"xab");
  EXPECT_TRUE(p.SearchBytes().empty());
  p.SetCaseless(false);
  EXPECT_EQ(p.SearchText(), u"xab") << "turning caseless off does not restore the case";

  p.SetInvert(true);
  EXPECT_TRUE(p.Lines());
  p.SetLines(false);
  EXPECT_FALSE(p.Invert());

  TSyntaxParserMatches q;
  EXPECT_EQ(q.Threshold, 0x100000);
  EXPECT_EQ(q.ColorMatch.BGColor, 0x00F0FFu);
  EXPECT_EQ(q.ColorMatch.Style, fsUnderline);
  TSyntaxColors palette;
  palette.GetColors(0).FGColor = 0x123456;
  q.SetColors(palette);
  EXPECT_EQ(q.ColorPlain.FGColor, 0x123456u);
  EXPECT_EQ(q.ColorMatch.BGColor, 0x00F0FFu) << "the match keeps its own colours";
  EXPECT_EQ(q.GetColorCount(), 2);
  auto data = q.CreateData();
  data->BeginParse(0, 10, nullptr);
  data->AddRun(1, 0);
  int64_t a, b;
  data->EndParse(a, b, 0, 10);
  data->Clear(-3);
  EXPECT_EQ(data->ParsedFrom, -1) << "scope -3 clears like -1";
}

TEST(SyntaxParserMatches, ALineBreakInTheTextSharesTheData) {
  TSyntaxParserMatches p;
  p.SetSearchText(u"ab");
  EXPECT_TRUE(p.DataPerView);
  p.SetSearchText(u"b\nc");
  EXPECT_FALSE(p.DataPerView);
  // Only shared data can be parsed in the background. The size must exceed the threshold: 0x100000
  // is still parsed synchronously, one more is not.
  EXPECT_FALSE(p.WantsBackgroundParse(false, 0, 10, 0, 0x100000));
  EXPECT_TRUE(p.WantsBackgroundParse(false, 0, 10, 0, 0x100001));
  p.SetLines(true);
  EXPECT_TRUE(p.DataPerView) << "lines are found line by line";
  // Lines has to go off first, because with it on the data would stay per view even for a search
  // that holds a line break.
  p.SetLines(false);
  p.SetSearchBytes("x\r");
  EXPECT_FALSE(p.DataPerView);
}

// A text of Lines lines "line n\n" with "b\nc" at every seventh line end.
std::string BigText(int Lines) {
  std::string s;
  for (int i = 0; i < Lines; ++i) {
    s += "line ";
    s += std::to_string(i);
    s += i % 7 == 0 ? "b\nc" : "\n";
  }
  return s;
}

TEST(SyntaxParserMatches, BackgroundColouringEqualsTheSynchronousResult) {
  const std::string bytes = BigText(500'000);
  ASSERT_GT(bytes.size(), 5'000'000u);
  auto text = TVQEditorDataBuffered::CreateFromBytes(bytes);
  TSyntaxParserMatches p;
  p.SetSearchText(u"b\nc");
  const TSyntaxArray sync = Colour(p, *text);
  ASSERT_GT(sync.size(), 100'000u);

  auto data = p.CreateData();
  p.SetData(data.get(), text.get());
  ASSERT_TRUE(p.WantsBackgroundParse(false, 0, 1000, 0, text->Size));
  // No EndParse follows here, unlike in Colour, because the background thread commits its own
  // results. The runs may be compared only after the wait for the whole text; before that the
  // thread could still be adding to them.
  data->BeginParse(0, text->Size, nullptr);
  p.StartBackgroundParse(false, 0, 1000, 0, text->Size);
  EXPECT_TRUE(p.WaitForPosition(false, 0, 1000));
  EXPECT_TRUE(p.WaitForPosition(false, 0, text->Size));
  EXPECT_EQ(RunsOf(*data), sync);
}

TEST(SyntaxParserMatches, NewSearchTextStopsTheBackgroundParse) {
  auto text = TVQEditorDataBuffered::CreateFromBytes(BigText(300'000));
  TSyntaxParserMatches p;
  p.SetSearchText(u"b\nc");
  auto data = p.CreateData();
  p.SetData(data.get(), text.get());
  data->BeginParse(0, text->Size, nullptr);
  p.StartBackgroundParse(false, 0, 1000, 0, text->Size);
  // No gate holds this parse, so the change can arrive at any point of it. The thread has to end
  // before the pattern it searches with is replaced.
  p.SetSearchText(u"b\nca");
  EXPECT_EQ(p.Thread, nullptr);
  EXPECT_FALSE(p.IsBackgroundParsing());
  EXPECT_EQ(p.SearchText(), u"b\nca");
}

TEST(SyntaxParserRegexMatches, ExpressionsAndOptions) {
  const auto chars = [](TSyntaxArray Runs) {
    for (TSyntax& r : Runs) r.Start *= 2;
    return Runs;
  };
  TVQEditorDataUnicodeString text(u"xaab ab\nxb cat concat");
  TSyntaxParserRegexMatches p;
  ASSERT_TRUE(p.SetRegex(u"a+b"));
  EXPECT_TRUE(p.DataPerView);
  EXPECT_EQ(Colour(p, text), chars({{0, 0}, {1, 1}, {4, 0}, {5, 1}, {7, 0}}));
  ASSERT_TRUE(p.SetRegex(u"^x"));
  EXPECT_EQ(Colour(p, text), chars({{0, 1}, {1, 0}, {8, 1}, {9, 0}})) << "^ holds at line breaks";
  p.WholeWords = true;
  ASSERT_TRUE(p.SetRegex(u"cat"));
  EXPECT_EQ(Colour(p, text), chars({{0, 0}, {11, 1}, {14, 0}}));
  p.SetLines(true);
  EXPECT_EQ(Colour(p, text), chars({{0, 0}, {8, 1}}));
  p.SetLines(false);
  p.WholeWords = false;
  ASSERT_TRUE(p.SetRegex(u"b\\n"));
  EXPECT_FALSE(p.DataPerView) << "a pattern that can match a line break shares the data";
  ASSERT_TRUE(p.SetRegex(u"x*"));
  EXPECT_EQ(Colour(p, text), chars({{0, 1}, {1, 0}, {8, 1}, {9, 0}})) << "empty matches highlight nothing";
  // A pattern that fails to compile also drops the previous one, so the next colouring gives a
  // single plain run.
  EXPECT_FALSE(p.SetRegex(u"(unclosed"));
  EXPECT_FALSE(p.HasPattern());
  EXPECT_TRUE(p.DataPerView);
  EXPECT_EQ(Colour(p, text), (TSyntaxArray{{0, 0}}));
}

}  // namespace
