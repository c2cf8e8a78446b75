// Wildcard and file-mask colouring: wildcards, classes, placeholders, the mask-list rules (separators, quotes,
// characters no file name holds, line breaks) and lists of regular-expression masks.
#include <gtest/gtest.h>

#include "editorfeatures/SyntaxRegexColors.h"
#include "editorfeatures/SyntaxWildcard.h"
#include "syntaxinput_box.h"

namespace syntaxwildcard_parsers_test {

namespace {

using inputbox::Narrow;
using inputbox::TBox;
using inputbox::TSelection;
using inputbox::TSpan;
using Spans = std::vector<TSpan>;

struct TCase {
  std::u16string Text;
  Spans Expected;
};

// Stands for the owner's placeholder check. It assigns Ok for any name, so "%q%" is refused
// explicitly and stays text.
void AcceptP(const std::u16string& S, bool& Ok) { Ok = S == u"%p%"; }

// Shared by the three parsers. Each case gets a new box, so no parser state passes from one text
// to the next, and the placeholder check is installed before the text is set.
template <class Parser>
void Check(const TCase* Begin, const TCase* End) {
  for (const TCase* c = Begin; c != End; ++c) {
    TBox<Parser> box;
    box.P.OnCheckPlaceholder = &AcceptP;
    box.Set(c->Text);
    EXPECT_EQ(box.Spans(), c->Expected) << Narrow(c->Text);
  }
}

TEST(SyntaxWildcardParsers, Wildcards) {
  // A "]" right after "[" is a member, so the class in "[]a]b" ends at the second bracket. Without
  // a closing bracket the rest turns into an error, colour 3. Separators mean nothing in a single
  // wildcard: "a;b c" is one span.
  const TCase cases[] = {
      {u"*.txt", {{u"*", 2}, {u".txt", 0}}},
      {u"a?b*", {{u"a", 0}, {u"?", 2}, {u"b", 0}, {u"*", 2}}},
      {u"[a-z", {{u"[a-z", 3}}},
      {u"x[a-z]*", {{u"x", 0}, {u"[a-z]", 4}, {u"*", 2}}},
      {u"[]a]b", {{u"[]a]", 4}, {u"b", 0}}},
      {u"%p%.%q%", {{u"%p%", 2}, {u".%q%", 0}}},
      {u"a;b c", {{u"a;b c", 0}}},
  };
  Check<TSyntaxParserWildcard>(std::begin(cases), std::end(cases));
  // Without the owner's check "%p%" is text.
  TBox<TSyntaxParserWildcard> box;
  box.Set(u"%p%");
  EXPECT_EQ(box.Spans(), (Spans{{u"%p%", 0}}));
  // The class around the caret.
  box.Set(u"a[bc]d");
  // Byte offsets again: 8 is the "]" at index 4, and its partner at index 1 comes back as 2. The
  // state starts at 9 so that the 0 expected below must have been written by the call.
  int64_t bs = 4 * 2, be = 0, ms = 0, me = 0;
  uint8_t state = 9;
  box.P.FindBracketMatch(true, false, false, bs, be, ms, me, state);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(bs, 8);
  EXPECT_EQ(ms, 2);
  // The position is both input and output. Offset 0 lies outside the class, and the call reports
  // that with -1 and state 2.
  bs = 0;
  box.P.FindBracketMatch(true, false, false, bs, be, ms, me, state);
  EXPECT_EQ(bs, -1);
  EXPECT_EQ(state, 2);
  EXPECT_FALSE(box.P.HasBrackets);
}

TEST(SyntaxWildcardParsers, FileMaskWildcards) {
  // Quotes and classes protect separators, but "|" is an error even inside a class and cuts its
  // span in two. A "\r\n" pair is one separator, a tab is none, and the blank after a comma
  // belongs to the next mask.
  const TCase cases[] = {
      {u"*.txt;*.htm", {{u"*", 2}, {u".txt", 0}, {u";", 5}, {u"*", 2}, {u".htm", 0}}},
      {u"\"a;b\".txt", {{u"\"", 2}, {u"a;b", 0}, {u"\"", 2}, {u".txt", 0}}},
      {u"\";\"", {{u"\"", 2}, {u";", 0}, {u"\"", 2}}},
      {u"a|b", {{u"a", 0}, {u"|", 3}, {u"b", 0}}},
      {u"[;,]x", {{u"[;,]", 4}, {u"x", 0}}},
      {u"[a|b]", {{u"[a", 4}, {u"|", 3}, {u"b]", 4}}},
      {u"a\r\nb\tc", {{u"a", 0}, {u"\r\n", 5}, {u"b\tc", 0}}},
      {u"a, b", {{u"a", 0}, {u",", 5}, {u" b", 0}}},
      {u"%p%;[x", {{u"%p%", 2}, {u";", 5}, {u"[x", 3}}},
  };
  Check<TSyntaxParserFileMaskWildcard>(std::begin(cases), std::end(cases));
  TSyntaxParserFileMaskWildcard p;
  EXPECT_EQ(p.GetColorCount(), 6);
  p.SetColors(TSyntaxColorsRegexListWOB());
  EXPECT_EQ(p.ColorDelimiter.BGColor, 0xFFFFFFu);
  EXPECT_EQ(p.ColorCharClass.BGColor, 0x8080C0u);
  TSyntaxColors editor;
  // The second call has to replace the preset colours set above. The results are compared with the
  // editor's own slots, so the test doesn't depend on their default values.
  p.SetColors(editor);
  EXPECT_EQ(p.ColorError.BGColor, editor.GetColors(31).BGColor);
  EXPECT_EQ(p.ColorDelimiter.BGColor, editor.GetColors(27).BGColor);
}

TEST(SyntaxWildcardParsers, FileMaskRegexes) {
  // Each mask is checked as a regex of its own: in "(a)\1;\1" the first reference is valid and the
  // second is an error, because the group belongs to the mask before. An escaped separator or one
  // inside a class doesn't end a mask. Neighbouring separators share one span.
  const TCase cases[] = {
      {u"a.*;b", {{u"a", 0}, {u".*", 2}, {u";", 12}, {u"b", 0}}},
      // The group left open at ";" is an error; the next mask's ")" has no "(".
      {u"a(b;c)", {{u"a", 0}, {u"(", 3}, {u"b", 0}, {u";", 12}, {u"c", 0}, {u")", 3}}},
      {u"[;]", {{u"[;]", 5}}},
      {u"a\\;b", {{u"a\\;b", 0}}},
      {u";;a", {{u";;", 12}, {u"a", 0}}},
      {u"a\nb", {{u"a", 0}, {u"\n", 12}, {u"b", 0}}},
      {u"a<b", {{u"a", 0}, {u"<", 3}, {u"b", 0}}},
      {u"(a)\\1;\\1", {{u"(", 7}, {u"a", 0}, {u")", 7}, {u"\\1", 2}, {u";", 12}, {u"\\1", 3}}},
      {u"%p%,x", {{u"%p%", 2}, {u",", 12}, {u"x", 0}}},
  };
  Check<TSyntaxParserFileMaskRegex>(std::begin(cases), std::end(cases));
  TSelection sel;
  TBox<TSyntaxParserFileMaskRegex> box;
  box.Set(u"x;(ab)");
  EXPECT_EQ(static_cast<TSyntaxDataRegexList*>(box.Data.get())->ItemCount(), 2u);
  EXPECT_TRUE(box.Click(2));
  // The selection counts characters, 2 to 6 for "(ab)", whereas the bracket search below works in
  // bytes, where the same brackets are at 4 and 10.
  EXPECT_EQ(std::make_pair(sel.Start, sel.Stop), std::make_pair(int64_t{2}, int64_t{6}));
  int64_t bs = 5 * 2, be = 0, ms = 0, me = 0;
  uint8_t state = 1;
  box.P.FindBracketMatch(true, false, false, bs, be, ms, me, state);
  EXPECT_EQ(bs, 10);
  EXPECT_EQ(ms, 4);
  box.Set(u";");
  // Separators alone make no mask, yet they are still coloured.
  EXPECT_EQ(static_cast<TSyntaxDataRegexList*>(box.Data.get())->ItemCount(), 0u);
  EXPECT_EQ(box.Spans(), (Spans{{u";", 12}}));
}

}  // namespace

}  // namespace syntaxwildcard_parsers_test
