// Bracket highlighting of the syntax-coloured editor: the plain scans over ( ) [ ] { } (at the caret, around the
// caret, the scan cap), the highlight following edits, the bracket commands, and a bracket-aware scheme parser.
#include <gtest/gtest.h>

#include "editorfeatures/customscheme_fixtures.h"
#include "editorsyntax_fixture.h"

using namespace syntest;

namespace {

// Caret and the expected starts are character offsets into Text. State is 2 when a bracket was
// found without its partner, but 0 both for a complete pair and for no bracket at all, so it has
// to be read together with Bracket.
struct TBracketCase {
  const char* Name;
  const char* Text;
  int64_t Caret;
  bool AtCaret, Enclosing;
  int64_t Bracket, Match;  // starts; -1 none
  int State;
};

TEST(EditorSyntaxBrackets, PlainScans) {
  const TBracketCase cases[] = {
      {"opening after the caret", "a(b[c]d)e", 1, true, false, 1, 7, 0},
      {"closing before the caret", "a(b[c]d)e", 8, true, false, 7, 1, 0},
      {"the bracket after the caret wins", "(a)(b)", 3, true, false, 3, 5, 0},
      {"other pairs do not count", "([)]", 0, true, false, 0, 2, 0},
      {"unmatched opening", "a(b(c)", 1, true, false, 1, -1, 2},
      {"no bracket at the caret", "a(b)c", 5, true, false, -1, -1, 0},
      {"enclosing pair", "x(a[b]c)y", 6, false, true, 1, 7, 0},
      {"enclosing skips closed pairs", "{a(b)c}", 5, false, true, 0, 6, 0},
      {"enclosing closing ahead", "a)b", 0, false, true, 1, -1, 2},
      {"at caret first, then enclosing", "(ab)", 2, true, true, 0, 3, 0},
      {"nothing encloses", "ab(c)d", 6, false, true, -1, -1, 0},
  };
  for (const TBracketCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSyntaxFixture f(c.Text);
    f.E->SetMatchBracketAtCaret(c.AtCaret);
    f.E->SetMatchEnclosingBrackets(c.Enclosing);
    f.Caret(c.Caret);
    f.E->UpdateBrackets(false);
    const TVQEditorSyntax::TBracketHighlight& b = f.E->Brackets(avMain);
    EXPECT_EQ(b.BracketStart, c.Bracket);
    EXPECT_EQ(b.MatchStart, c.Match);
    EXPECT_EQ(b.State, c.State);
    // A plain bracket is one character long, so its end follows from its start. Rows that expect
    // no bracket (-1) have no end to compare.
    if (b.BracketStart >= 0) {
      EXPECT_EQ(b.BracketEnd, b.BracketStart + 1);
    }
  }
}

TEST(EditorSyntaxBrackets, PartnerBeyondTheScanCapIsUnmatched) {
  // The opening bracket takes offset 0, so the closing one sits at far + 1, the cap plus 11.
  // Deriving the length from the cap keeps the partner out of reach if the cap changes.
  const int64_t far = TVQEditorSyntax::kBracketScanCap + 10;
  std::string text = "(" + std::string(static_cast<size_t>(far), 'x') + ")";
  TSyntaxFixture f(text);
  f.E->SetMatchBrackets(true);
  f.E->UpdateBrackets(false);
  EXPECT_EQ(f.E->Brackets(avMain).BracketStart, 0);
  EXPECT_EQ(f.E->Brackets(avMain).MatchStart, -1);
  // Giving up at the cap looks the same as a missing partner: the bracket itself stays
  // highlighted, with state 2.
  EXPECT_EQ(f.E->Brackets(avMain).State, 2);
  // Within the cap the partner is found.
  TSyntaxFixture g("(" + std::string(1000, 'x') + ")");
  g.E->SetMatchBrackets(true);
  g.E->UpdateBrackets(false);
  // The filler takes offsets 1 to 1000, which puts the partner at 1001.
  EXPECT_EQ(g.E->Brackets(avMain).MatchStart, 1001);
}

// UpdateBrackets is not called here: the caret move and the edits must refresh the highlight by
// themselves.
TEST(EditorSyntaxBrackets, HighlightFollowsEdits) {
  TSyntaxFixture f("ab(cd)ef");
  f.E->SetMatchBracketAtCaret(true);
  f.Caret(2);
  ASSERT_EQ(f.E->Brackets(avMain).BracketStart, 2);
  // Text typed before the bracket moves it and its partner.
  f.E->InsertString(u"xy");
  EXPECT_EQ(f.E->Brackets(avMain).BracketStart, 4);
  EXPECT_EQ(f.E->Brackets(avMain).MatchStart, 7);
  // Deleting the bracket removes the highlight.
  f.E->SelectOffsets(false, 4, 5);
  f.E->DeleteSelection();
  // The text is now "abxycd)ef" with the caret between y and c. The closing bracket at 6 remains,
  // but in this mode only a bracket touching the caret counts.
  EXPECT_EQ(f.E->Brackets(avMain).BracketStart, -1);
  EXPECT_EQ(f.E->Brackets(avMain).MatchStart, -1);
}

TEST(EditorSyntaxBrackets, Commands) {
  {
    SCOPED_TRACE("go to the partner and back; both options switched on");
    TSyntaxFixture f("x(a(b)c)y");
    f.Caret(1);
    f.E->GoToMatchingBracket();
    EXPECT_EQ(f.E->GetCaretOffset(), 7);
    // The test set neither option beforehand; the command turns both on.
    EXPECT_TRUE(f.E->MatchBracketAtCaret() && f.E->MatchEnclosingBrackets());
    f.E->GoToMatchingBracket();
    EXPECT_EQ(f.E->GetCaretOffset(), 1);
  }
  {
    SCOPED_TRACE("select to the partner, then the pair around it");
    TSyntaxFixture f("x(a(b)c)y");
    f.Caret(3);
    f.E->SelectToMatchingBracket();
    // Both brackets are included: 3 to 6 is "(b)", the high end lying one past the partner.
    // Repeating the command widens this to 1 to 8, "(a(b)c)".
    EXPECT_EQ(f.E->Selection(avMain).LowOffset(), 3);
    EXPECT_EQ(f.E->Selection(avMain).HighOffset(), 6);
    f.E->SelectToMatchingBracket();
    EXPECT_EQ(f.E->Selection(avMain).LowOffset(), 1);
    EXPECT_EQ(f.E->Selection(avMain).HighOffset(), 8);
    EXPECT_TRUE(f.E->MatchBracketAtCaret());
  }
  struct TInsert {
    const char* Text;
    int64_t Caret;
    const char* After;
  };
  const TInsert inserts[] = {
      {"f(a, b", 6, "f(a, b)"},  // an unmatched opening bracket gets its partner
      {"[x{y", 4, "[x{y}"},      // the nearest one
      {"a(b)c", 5, "a(b)c"},     // nothing encloses: nothing inserted
      {"(a)", 3, "(a)"},
  };
  for (const TInsert& c : inserts) {
    SCOPED_TRACE(c.Text);
    TSyntaxFixture f(c.Text);
    f.Caret(c.Caret);
    f.E->InsertMatchingBracket();
    ByteString b;
    // Reading the whole buffer also proves that the rows with nothing to insert leave their text
    // unchanged.
    f.Buffer->GetBytesBetween(b, 0, f.Buffer->Size);
    EXPECT_EQ(std::string(b.begin(), b.end()), c.After);
  }
}

TEST(EditorSyntaxBrackets, BracketAwareParserFindsThePairs) {
  using namespace cscs;
  El begin, end;
  begin.regex = "begin";
  end.regex = "end";
  Scheme s = With({begin, end});
  s.pairs = {Pair{"begin", "end", true, 0}};
  const auto parser = Load(s);
  ASSERT_TRUE(parser->HasBrackets);
  TSyntaxFixture f("begin x begin y end end");
  f.E->SetSyntaxParser(parser.get());
  f.E->SetMatchBrackets(true);
  f.Caret(0);
  f.E->UpdateBrackets(false);
  const TVQEditorSyntax::TBracketHighlight& b = f.E->Brackets(avMain);
  EXPECT_EQ(b.BracketStart, 0);
  EXPECT_EQ(b.BracketEnd, 5);
  // The inner begin at 8 takes the end at 16, so the outer one pairs with the end at 20. The
  // highlight spans whole tokens, five and three characters long, unlike the plain brackets.
  EXPECT_EQ(b.MatchStart, 20);
  EXPECT_EQ(b.MatchEnd, 23);
  f.E->SetSyntaxParser(nullptr);
}

}  // namespace
