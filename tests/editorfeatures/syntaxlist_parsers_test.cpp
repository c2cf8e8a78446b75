// The list parsers: items, labels, terms and replacements split by their delimiters, error-coloured delimiters,
// references in replacements checked against their term, and the regex list's nodes kept across edits.
#include <gtest/gtest.h>

#include "editorfeatures/SyntaxListParsers.h"
#include "editorfeatures/SyntaxRegexColors.h"
#include "syntaxinput_box.h"

namespace {

using inputbox::Narrow;
using inputbox::TBox;
using inputbox::TSelection;
using inputbox::TSpan;
using Spans = std::vector<TSpan>;

struct TLayout {
  std::u16string Prefix;
  std::u16string Item;
  std::u16string Replace;
  int32_t PerRegex = 0;
  bool Pairs = false;
};

template <class Parser>
void Apply(Parser& P, const TLayout& L) {
  P.DelimiterPrefix = L.Prefix;
  P.DelimiterRegex = L.Item;
  P.DelimiterReplace = L.Replace;
  P.ReplacementsPerRegex = L.PerRegex;
}

const TLayout kPairs{u"", u"", u"=", 1};

TEST(SyntaxListParsers, RegexListLayout) {
  struct TCase {
    TLayout Layout;
    std::u16string Text;
    Spans Expected;
  };
  const TLayout labelled{u":", u"", u"=", 1};
  const TLayout regexPairs{u"", u"", u"=", 1, true};
  const TLayout two{u"", u";", u"=", 2};
  const TCase cases[] = {
      {kPairs, u"a=b", {{u"a", 0}, {u"=", 12}, {u"b", 0}}},
      {kPairs, u"a\nb=c", {{u"a", 0}, {u"\n", 3}, {u"b", 0}, {u"=", 12}, {u"c", 0}}},
      {kPairs, u"=b", {{u"=", 3}, {u"b", 0}}},
      {kPairs, u"a=\r\nb=", {{u"a", 0}, {u"=\r\n", 12}, {u"b", 0}, {u"=", 12}}},
      {kPairs, u"a=b=c", {{u"a", 0}, {u"=", 12}, {u"b=c", 0}}},
      {{}, u"a\n\nb", {{u"a", 0}, {u"\n", 12}, {u"\n", 3}, {u"b", 0}}},
      {labelled, u"lbl:a+=x", {{u"lbl:", 4}, {u"a", 0}, {u"+", 2}, {u"=", 12}, {u"x", 0}}},
      {regexPairs, u"a=(x", {{u"a", 0}, {u"=", 12}, {u"(", 3}, {u"x", 0}}},
      {kPairs, u"a=(x", {{u"a", 0}, {u"=", 12}, {u"(x", 0}}},
      {kPairs, u"(a)=$2$1$0", {{u"(", 7}, {u"a", 0}, {u")", 7}, {u"=", 12}, {u"$2", 3}, {u"$1$0", 2}}},
      {kPairs, u"(?<n>a)=${n}${m}", {{u"(?<n>", 7}, {u"a", 0}, {u")", 7}, {u"=", 12}, {u"${n}", 2}, {u"${m}", 3}}},
      {two,
       u"a=b=c;d=e;f",
       {{u"a", 0},
        {u"=", 12},
        {u"b", 0},
        {u"=", 12},
        {u"c", 0},
        {u";", 12},
        {u"d", 0},
        {u"=", 12},
        {u"e", 0},
        {u";", 3},
        {u"f", 0}}},
      {kPairs, u"[a-z", {{u"[", 3}, {u"a-z", 5}}},
      {kPairs, u"", {{u"", 0}}},
  };
  for (const auto& c : cases) {
    TBox<TSyntaxParserRegexList> box;
    Apply(box.P, c.Layout);
    box.P.RegexPairs = c.Layout.Pairs;
    box.Set(c.Text);
    Spans expected = c.Expected;
    if (c.Text.empty()) expected.clear();
    EXPECT_EQ(box.Spans(), expected) << Narrow(c.Text);
  }
}

TEST(SyntaxListParsers, EmptyTermAsksTheOwner) {
  // Without a term the replacement's references belong to another part of the action: the owner decides.
  std::vector<std::u16string> asked;
  TBox<TSyntaxParserRegexList> box;
  Apply(box.P, kPairs);
  box.Set(u"=$1");
  EXPECT_EQ(box.Spans(), (Spans{{u"=$1", 3}}));
  box.P.OnCheckBackRef = [&](const std::u16string& Ref, bool Replacement, bool& Ok) {
    asked.push_back(Ref);
    Ok = Replacement && Ref == u"1";
  };
  box.Set(u"=$1\n(a)=$1$2");
  EXPECT_EQ(
      box.Spans(),
      (Spans{{u"=", 3}, {u"$1", 2}, {u"\n", 3}, {u"(", 7}, {u"a", 0}, {u")", 7}, {u"=", 12}, {u"$1", 2}, {u"$2", 3}}));
  // A reference by number is never passed on when the term has text.
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"1"}));
}

TEST(SyntaxListParsers, LiteralListLayout) {
  struct TCase {
    TLayout Layout;
    std::u16string Text;
    Spans Expected;
  };
  const TLayout labelled{u":", u"", u"=", 1};
  const TCase cases[] = {
      {kPairs, u"a=b", {{u"a", 0}, {u"=", 5}, {u"b", 0}}},
      {kPairs, u"a\nb", {{u"a", 0}, {u"\n", 3}, {u"b", 0}}},
      {kPairs, u"=b", {{u"=", 3}, {u"b", 0}}},
      {{}, u"a\n\nb", {{u"a", 0}, {u"\n", 5}, {u"\n", 3}, {u"b", 0}}},
      {labelled, u"lbl:a%p%=x", {{u"lbl:", 4}, {u"a", 0}, {u"%p%", 2}, {u"=", 5}, {u"x", 0}}},
      {{u"", u"|", u"", 0}, u"a|%q%|", {{u"a", 0}, {u"|", 5}, {u"%q%", 0}, {u"|", 5}}},
  };
  for (const auto& c : cases) {
    TBox<TSyntaxParserLiteralReplaceList> box;
    Apply(box.P, c.Layout);
    box.P.OnCheckPlaceholder = [](const std::u16string& S, bool& Ok) { Ok = S == u"%p%"; };
    box.Set(c.Text);
    EXPECT_EQ(box.Spans(), c.Expected) << Narrow(c.Text);
  }
  TSyntaxParserLiteralReplaceList p;
  EXPECT_EQ(p.GetColorCount(), 6);
  EXPECT_EQ(p.GetColorName(5), u"List delimiter");
  TSyntaxColors editor;
  p.SetColors(editor);
  EXPECT_EQ(p.ColorDelimiter.BGColor, editor.GetColors(27).BGColor);
  EXPECT_EQ(p.ColorError.BGColor, editor.GetColors(31).BGColor);
  p.SetColors(TSyntaxColorsRegexListWOB());
  EXPECT_EQ(p.ColorDelimiter.BGColor, 0xFFFFFFu);
}

// The tokenizer calls one parse makes.
int64_t Calls() { return SharedRegexParserSyntax().ParseCount + SharedRegexReplaceParserSyntax().ParseCount; }

TEST(SyntaxListParsers, EditsTokenizeOnlyTheTouchedParts) {
  TBox<TSyntaxParserRegexList> box;
  Apply(box.P, kPairs);
  box.Set(u"(a)=$1\n(b)=$1\n(c)=$1\n(d)=$1\n(e)=$1");
  EXPECT_EQ(static_cast<TSyntaxDataRegexList*>(box.Data.get())->ItemCount(), 10u);
  struct TEdit {
    int64_t Pos;
    std::u16string Text;
    int64_t ExpectedCalls;
  };
  // Typing in the third term tokenizes that term and its replacement; typing in its replacement only that. A line
  // break typed in the last replacement ends it early and starts a new term.
  const TEdit edits[] = {{16, u"x", 2}, {20, u"$2", 1}, {0, u"z", 2}, {37, u"q", 1}, {38, u"\n", 2}};
  for (const auto& e : edits) {
    const int64_t before = Calls();
    box.Insert(e.Pos, e.Text);
    EXPECT_EQ(Calls() - before, e.ExpectedCalls) << e.Pos;
    TBox<TSyntaxParserRegexList> fresh;
    Apply(fresh.P, kPairs);
    fresh.Set(box.Text.Text());
    EXPECT_EQ(box.Spans(), fresh.Spans()) << Narrow(box.Text.Text());
  }
  // Deleting an item delimiter joins two items: the joined replacement and the term after it are read again.
  const std::u16string joined = box.Text.Text();
  const int64_t lineBreak = static_cast<int64_t>(joined.find(u'\n'));
  const int64_t before = Calls();
  box.Delete(lineBreak, 1);
  EXPECT_LE(Calls() - before, 2);
  TBox<TSyntaxParserRegexList> fresh;
  Apply(fresh.P, kPairs);
  fresh.Set(box.Text.Text());
  EXPECT_EQ(box.Spans(), fresh.Spans()) << Narrow(box.Text.Text());
  // A group added to a term makes its replacement's "$2" valid: the replacement is checked again.
  box.Set(u"(a)=$2");
  EXPECT_EQ(box.Spans().back(), (TSpan{u"$2", 3}));
  box.Insert(3, u"(b)");
  EXPECT_EQ(box.Spans().back(), (TSpan{u"$2", 2}));
}

TEST(SyntaxListParsers, ClicksAndBracketsFindTheirItem) {
  TSelection sel;
  TBox<TSyntaxParserRegexList> box;
  Apply(box.P, kPairs);
  box.Set(u"a\n(bc)=x");
  EXPECT_TRUE(box.Click(2));
  EXPECT_EQ(std::make_pair(sel.Start, sel.Stop), std::make_pair(int64_t{2}, int64_t{6}));
  int64_t bs = 5 * 2, be = 0, ms = 0, me = 0;
  uint8_t state = 1;
  box.P.FindBracketMatch(true, false, false, bs, be, ms, me, state);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(bs, 10);
  EXPECT_EQ(ms, 4);
  // The replacement is no regex: no brackets there.
  bs = 7 * 2;
  box.P.FindBracketMatch(true, false, false, bs, be, ms, me, state);
  EXPECT_EQ(bs, -1);
  EXPECT_EQ(box.P.GetColorName(12), u"List delimiter");
  TSyntaxColors editor;
  box.P.SetColors(editor);
  EXPECT_EQ(box.P.ColorDelimiter.BGColor, editor.GetColors(27).BGColor);
  TSyntaxColorsRegex noDelimiter;
  box.P.SetColors(noDelimiter);
  EXPECT_EQ(box.P.ColorDelimiter.BGColor, editor.GetColors(27).BGColor);
}

}  // namespace
