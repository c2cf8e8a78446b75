// The input-box parsers: colour runs of placeholders, replacement texts and regexes, clicks, bracket pairs, the
// palettes and their INI form, and the limit above which a text stays uncoloured.
#include <gtest/gtest.h>

#include "editorfeatures/SyntaxListParsers.h"
#include "editorfeatures/SyntaxRegexColors.h"
#include "syntaxinput_box.h"
#include "text/MemIniFile.h"

namespace {

using inputbox::TBox;
using inputbox::TSelection;
using inputbox::TSpan;
using Spans = std::vector<TSpan>;

TSyntaxRegexPlaceholderEvent Only(std::vector<std::u16string> Accepted) {
  return [Accepted](const std::u16string& S, bool& Ok) {
    Ok = std::find(Accepted.begin(), Accepted.end(), S) != Accepted.end();
  };
}

TEST(SyntaxInputParsers, Placeholders) {
  struct TCase {
    std::u16string Text;
    bool WithEvent;
    Spans Expected;
  };
  const TCase cases[] = {
      {u"50% off", true, {{u"50% off", 0}}},
      {u"%a%b%", true, {{u"%a", 0}, {u"%b%", 2}}},
      {u"x%b%%b%y", true, {{u"x", 0}, {u"%b%", 2}, {u"%b%", 2}, {u"y", 0}}},
      {u"%b%", false, {{u"%b%", 0}}},
  };
  for (const auto& c : cases) {
    TBox<TSyntaxParserPlaceholders> box;
    if (c.WithEvent) box.P.OnCheckPlaceholder = Only({u"%b%"});
    box.Set(c.Text);
    EXPECT_EQ(box.Spans(), c.Expected) << inputbox::Narrow(c.Text);
  }
  // A click on a placeholder selects it; elsewhere nothing happens.
  TSelection sel;
  TBox<TSyntaxParserPlaceholders> box;
  box.P.OnCheckPlaceholder = Only({u"%b%"});
  box.Set(u"ab %b% cd");
  EXPECT_FALSE(box.Click(1));
  EXPECT_TRUE(box.Click(4));
  EXPECT_EQ(sel.Start, 3);
  EXPECT_EQ(sel.Stop, 6);
  // An empty box is one plain run.
  box.Set(u"");
  EXPECT_EQ(box.Data->RunCount(), 1);
  EXPECT_EQ(box.Data->GetRun(0).Color, 0);
  EXPECT_FALSE(box.Click(0));
}

TEST(SyntaxInputParsers, RegexColours) {
  struct TCase {
    std::u16string Regex;
    Spans Expected;
  };
  const TCase cases[] = {
      {u"a.b", {{u"a", 0}, {u".", 2}, {u"b", 0}}},
      {u"(a(b)c)", {{u"(", 7}, {u"a", 0}, {u"(", 8}, {u"b", 0}, {u")", 8}, {u"c", 0}, {u")", 7}}},
      {u"((((((a))))))",
       {{u"(", 7},
        {u"(", 8},
        {u"(", 9},
        {u"(", 10},
        {u"(", 11},
        {u"(", 7},
        {u"a", 0},
        {u")", 7},
        {u")", 11},
        {u")", 10},
        {u")", 9},
        {u")", 8},
        {u")", 7}}},
      {u"[a-z", {{u"[", 3}, {u"a-z", 5}}},
      {u"[a-z]+", {{u"[a-z]", 5}, {u"+", 2}}},
      {u"[\\d\\n]", {{u"[", 5}, {u"\\d\\n", 6}, {u"]", 5}}},
      {u"(ab", {{u"(", 3}, {u"ab", 0}}},
      {u"(a|b)|c", {{u"(", 7}, {u"a", 0}, {u"|", 7}, {u"b", 0}, {u")", 7}, {u"|", 2}, {u"c", 0}}},
      {u"a(?#x)\\q", {{u"a", 0}, {u"(?#x)", 4}, {u"\\q", 3}}},
      {u"(a)*\\1", {{u"(", 7}, {u"a", 0}, {u")*", 7}, {u"\\1", 2}}},
  };
  for (const auto& c : cases) {
    TBox<TSyntaxParserRegex> box;
    box.Set(c.Regex);
    EXPECT_EQ(box.Spans(), c.Expected) << inputbox::Narrow(c.Regex);
  }
  // The box's modes come from OnOptions: free-spacing makes "#" a comment.
  TBox<TSyntaxParserRegex> box;
  box.P.OnOptions = [](bool&, bool&, bool&, bool& FreeSpacing) { FreeSpacing = true; };
  box.Set(u"a #b");
  EXPECT_EQ(box.Spans(), (Spans{{u"a ", 0}, {u"#b", 4}}));
  // A range the owner refuses is an error.
  struct TNoRanges : TSyntaxParserRegex {
    bool IsInvalidRange(TSyntaxRegexToken*) override { return true; }
  };
  TBox<TNoRanges> ranges;
  ranges.Set(u"[a-z]");
  EXPECT_EQ(ranges.Spans(), (Spans{{u"[a", 5}, {u"-", 3}, {u"z]", 5}}));
}

TEST(SyntaxInputParsers, ReplacementColours) {
  TBox<TSyntaxParserRegexReplace> box;
  box.P.OnCheckBackRef = [](const std::u16string& Ref, bool Replacement, bool& Ok) { Ok = Replacement && Ref != u"9"; };
  box.Set(u"x\\\\$1\\n$9");
  EXPECT_EQ(box.Spans(), (Spans{{u"x", 0}, {u"\\\\$1\\n", 2}, {u"$9", 3}}));
}

TEST(SyntaxInputParsers, ClicksAndBrackets) {
  TSelection sel;
  TBox<TSyntaxParserRegex> box;
  box.Set(u"x(ab)*y");
  // A click on the opening part selects the whole group, a click inside selects the token there.
  EXPECT_TRUE(box.Click(1));
  EXPECT_EQ(std::make_pair(sel.Start, sel.Stop), std::make_pair(int64_t{1}, int64_t{6}));
  EXPECT_TRUE(box.Click(3));
  EXPECT_EQ(std::make_pair(sel.Start, sel.Stop), std::make_pair(int64_t{2}, int64_t{4}));
  // The caret on ")*" highlights ")*" and the matching "(".
  struct TCase {
    int64_t Pos;
    int64_t BracketStart, BracketEnd, MatchStart, MatchEnd;
  };
  const TCase cases[] = {{4, 4, 6, 1, 2}, {5, 4, 6, 1, 2}, {1, 1, 2, 4, 6}, {2, -1, 0, -1, 0}, {6, -1, 0, -1, 0}};
  for (const auto& c : cases) {
    int64_t bs = c.Pos * 2, be = 0, ms = 0, me = 0;
    uint8_t state = 9;
    box.P.FindBracketMatch(true, false, false, bs, be, ms, me, state);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(bs, c.BracketStart < 0 ? -1 : c.BracketStart * 2) << c.Pos;
    EXPECT_EQ(ms, c.MatchStart < 0 ? -1 : c.MatchStart * 2) << c.Pos;
    if (c.BracketStart >= 0) {
      EXPECT_EQ(be, c.BracketEnd * 2);
      EXPECT_EQ(me, c.MatchEnd * 2);
    }
  }
  // Brackets of a class inside a group.
  box.Set(u"([ab])");
  int64_t bs = 2 * 1, be = 0, ms = 0, me = 0;
  uint8_t state = 0;
  box.P.FindBracketMatch(true, false, false, bs, be, ms, me, state);
  EXPECT_EQ(bs, 2);
  EXPECT_EQ(ms, 8);
  // Nothing to click on in a plain text.
  box.Set(u"abc");
  EXPECT_FALSE(box.Click(1));
}

TEST(SyntaxInputParsers, Palettes) {
  // The three presets, their names and their INI form.
  TSyntaxColorsRegexList list;
  EXPECT_EQ(list.Count(), 13);
  EXPECT_EQ(TSyntaxColorsRegex().Count(), 12);
  std::vector<std::u16string> names;
  list.ListNames(names, true);
  ASSERT_EQ(names.size(), 13u);
  EXPECT_EQ(names[1], u"Editor: Selected text");
  EXPECT_EQ(names[2], u"Regex: Metacharacter");
  EXPECT_EQ(names[12], u"Regex: List delimiter");
  EXPECT_EQ(list.GetColors(4).Style, fsBold | fsItalic);
  // The list delimiter: bold text on light grey, readable where white on black was a block.
  EXPECT_EQ(list.GetColors(12).FGColor, clWindowText);
  EXPECT_EQ(list.GetColors(12).BGColor, 0xD0D0D0u);
  TSyntaxColorsRegexListWOB wob;
  EXPECT_EQ(wob.GetColors(0).BGColor, 0x000000u);
  EXPECT_EQ(wob.GetColors(12).BGColor, 0xFFFFFFu);
  TSyntaxColorsRegexListNone none;
  EXPECT_EQ(none.GetColors(3).BGColor, clDefault);
  EXPECT_EQ(none.GetColors(12).Style, fsBold);
  EXPECT_EQ(none.GetColors(12).BGColor, 0xD0D0D0u);
  EXPECT_EQ(CreateRegexPreset(1)->GetColors(2).FGColor, 0xFFE0E0u);

  TMemIniFile ini;
  wob.SaveToIni(ini, u"RegexColors4");
  TSyntaxColorsRegexList loaded;
  loaded.LoadFromIni(ini, u"RegexColors4");
  for (int i = 0; i < 13; ++i) EXPECT_TRUE(loaded.GetColors(i).SameAs(wob.GetColors(i))) << i;

  // A regex palette gives every style whole; an editor palette only plain text, errors and comments.
  TSyntaxParserRegex parser;
  TSyntaxColorsRegexList regexPalette;
  regexPalette.GetColors(2).Cursor = cursor::HandPoint;
  parser.SetColors(regexPalette);
  EXPECT_EQ(parser.ColorSpecial.Cursor, cursor::HandPoint);
  const TColor special = parser.ColorSpecial.BGColor;
  TSyntaxColors editor;
  editor.GetColors(0).FGColor = 0x123456;
  parser.SetColors(editor);
  EXPECT_EQ(parser.ColorPlain.FGColor, 0x123456u);
  EXPECT_EQ(parser.ColorError.BGColor, editor.GetColors(31).BGColor);
  EXPECT_EQ(parser.ColorComment.FGColor, editor.GetColors(10).FGColor);
  EXPECT_EQ(parser.ColorSpecial.BGColor, special);
  EXPECT_EQ(parser.GetColorCount(), 12);
  EXPECT_EQ(parser.GetColorName(9), u"Group (nesting level 3)");
  EXPECT_EQ(parser.GetColor(9), &parser.ColorNest3);
}

// A pasted term nested very deep is coloured, clicked and matched by loops: every level gets its colour.
TEST(SyntaxInputParsers, DeepNestingIsColouredWithoutRecursion) {
  constexpr int kDepth = 100000;
  std::u16string regex(kDepth, u'(');
  regex += u'a';
  regex.append(kDepth, u')');
  TBox<TSyntaxParserRegex> box;
  box.Set(regex);
  const Spans spans = box.Spans();
  ASSERT_EQ(spans.size(), static_cast<size_t>(2 * kDepth + 1));
  EXPECT_EQ(spans[5], (TSpan{u"(", 7}));
  EXPECT_EQ(spans[kDepth], (TSpan{u"a", 0}));
  int64_t bs = (2 * kDepth) * 2, be = 0, ms = 0, me = 0;
  uint8_t state = 0;
  box.P.FindBracketMatch(true, false, false, bs, be, ms, me, state);
  EXPECT_EQ(ms, 0);
  TBox<TSyntaxParserRegexList> list;
  list.Set(u"x\n" + regex);
  EXPECT_EQ(list.Spans().size(), static_cast<size_t>(2 * kDepth + 3));
}

// A text whose offsets the tokens cannot hold is left as one plain run (the limit lowered here).
TEST(SyntaxInputParsers, TextAboveTheOffsetLimitStaysPlain) {
  TBox<TSyntaxParserRegex> box;
  box.P.MaxTextSize = 8;
  box.Set(u"(a)b");
  EXPECT_EQ(box.Spans().size(), 4u);
  box.Set(u"(a)bc");
  EXPECT_EQ(box.Spans(), (Spans{{u"(a)bc", 0}}));
  EXPECT_FALSE(box.Click(1));
}

}  // namespace
