// The compiled pattern model: node constructors, the thread copy, freeing without native recursion, the
// literal questions, the wrappers and the line-break question.
#include <gtest/gtest.h>

#include <functional>
#include <unordered_map>
#include <vector>

#include "pattern/VQPattern.h"
#include "pattern/VQPatternBuilder.h"
#include "pattern/VQPatternPlaceholder.h"

namespace {

// Walks source and copy in step and checks that the copy has the same shape and fields, shares only the
// shared sets, and links Parent and shared continuations inside itself.
void ExpectIndependentCopy(const TPattern& source, const TPattern& copy) {
  // The map doubles as the visited set and, once the walk is done, as the translation from a
  // source token to its copy.
  std::unordered_map<const TPatternToken*, const TPatternToken*> map;
  std::vector<std::pair<const TPatternToken*, const TPatternToken*>> work;
  // ASSERT_EQ in a lambda returns from the lambda alone, so a link that is null on one side is
  // reported and skipped while the walk goes on.
  auto push = [&](const TPatternToken* s, const TPatternToken* c) {
    ASSERT_EQ(s == nullptr, c == nullptr);
    if (s && !map.count(s)) work.push_back({s, c});
  };
  push(source.Root, copy.Root);
  push(source.StartChecks, copy.StartChecks);
  // Parent and Next can lead to tokens not paired yet, so these links are collected here and
  // compared after the map is complete.
  std::vector<std::pair<const TPatternToken*, const TPatternToken*>> checkLinks;
  while (!work.empty()) {
    auto [s, c] = work.back();
    work.pop_back();
    // push sees just the pairs already popped, so a token reachable by two links can be queued
    // twice; its second turn ends here.
    if (map.count(s)) continue;
    map[s] = c;
    EXPECT_NE(s, c);
    EXPECT_EQ(s->Kind(), c->Kind());
    EXPECT_EQ(s->Text, c->Text);
    EXPECT_EQ(s->Char, c->Char);
    EXPECT_EQ(s->MinCount, c->MinCount);
    EXPECT_EQ(s->MaxCount, c->MaxCount);
    EXPECT_EQ(s->IgnoreCase, c->IgnoreCase);
    EXPECT_EQ(s->Backward, c->Backward);
    EXPECT_EQ(s->SharedNext, c->SharedNext);
    EXPECT_EQ(s->Negated, c->Negated);
    if (s->CharSet) {
      // A shared set must be the very same object in both patterns. A set of the token's own must
      // be a different object with the same members, and SameAs does not mind if the covered
      // ranges differ.
      if (s->CharSet->Shared) {
        EXPECT_EQ(s->CharSet, c->CharSet);
      } else {
        EXPECT_NE(s->CharSet, c->CharSet);
        EXPECT_TRUE(s->CharSet->SameAs(*c->CharSet));
      }
    }
    if (s->ByteSet) {
      EXPECT_NE(s->ByteSet, c->ByteSet);
      EXPECT_EQ(*s->ByteSet, *c->ByteSet);
    }
    checkLinks.push_back({s, c});
    push(s->Child, c->Child);
    push(s->Alternative, c->Alternative);
    push(s->Next, c->Next);
  }
  for (auto [s, c] : checkLinks) {
    // A source Parent that the walk never reached gives null from the map, so a copy whose Parent
    // is set fails here.
    if (s->Parent) {
      EXPECT_EQ(map[s->Parent], c->Parent);
    }
    // This catches a continuation copied twice. If two branch ends share one tail, the map holds
    // one copy of it, and a second copy hanging from the other branch end would not equal that
    // entry.
    if (s->Next) {
      EXPECT_EQ(map[s->Next], c->Next);
    }
  }
}

// Null links are queued freely and dropped when popped. The Next of a token marked SharedNext is
// not followed, so a continuation shared by several branch ends counts once, through the end that
// lacks the mark.
int CountTokens(const TPatternToken* root) {
  int n = 0;
  std::vector<const TPatternToken*> work{root};
  while (!work.empty()) {
    const TPatternToken* t = work.back();
    work.pop_back();
    if (!t) continue;
    ++n;
    work.push_back(t->Child);
    work.push_back(t->Alternative);
    if (!t->SharedNext) work.push_back(t->Next);
  }
  return n;
}

}  // namespace

TEST(PatternToken, ConstructorsSetTheirKindAndCountsOfOne) {
  // The group and the placeholder are locals that some of the tokens point to, so they must stay
  // alive until the loop below has deleted every token.
  TPatternGroup g(u"", 1);
  TPatternPlaceholder ph;
  struct Row {
    TPatternToken* token;
    TTokenKind kind;
  } rows[] = {
      {TPatternToken::Create(), TTokenKind::Empty},
      {TPatternToken::CreateSearchStart(), TTokenKind::SearchStart},
      {TPatternToken::CreateAnyChar(), TTokenKind::AnyChar},
      {TPatternToken::CreateGrapheme(), TTokenKind::Grapheme},
      {TPatternToken::CreateBackReference(&g, false), TTokenKind::BackRef},
      {TPatternToken::CreateCondition(&g), TTokenKind::Condition},
      {TPatternToken::CreateClassWithBytes(new TPatternBytes, false, nullptr), TTokenKind::ClassWithBytes},
      {TPatternToken::CreateClass(SharedCharSet(TSharedCharSet::Digits), false), TTokenKind::Class},
      {TPatternToken::CreateLineEnd(), TTokenKind::LineEnd},
      {TPatternToken::CreateFinalBreakEnd(), TTokenKind::FinalBreakEnd},
      {TPatternToken::CreateTermBoundary(kWordStart), TTokenKind::TermBoundary},
      {TPatternToken::CreateLineBreak(), TTokenKind::LineBreak},
      {TPatternToken::CreateText(u"ab", false), TTokenKind::Text},
      {TPatternToken::CreateByte(0, false, false), TTokenKind::Byte},
      {TPatternToken::CreateChar(0, false, false), TTokenKind::Char},
      {TPatternToken::CreatePlaceholder(&ph, false), TTokenKind::Placeholder},
      {TPatternToken::CreateBlock(1, false), TTokenKind::Block},
      {TPatternToken::CreateCategories(1), TTokenKind::Categories},
      {TPatternToken::CreateScript(27, false), TTokenKind::Script},
      {TPatternToken::CreateLineStart(), TTokenKind::LineStart},
      {TPatternToken::CreateSubjectEdge(true), TTokenKind::SubjectStart},
      {TPatternToken::CreateSubjectEdge(false), TTokenKind::SubjectEnd},
      {TPatternToken::CreateWordBoundary(kWordBoundary), TTokenKind::WordBoundary},
  };
  for (const Row& r : rows) {
    // The kind goes into the trace because the checks look alike for every row; a failure then
    // tells which constructor it came from.
    SCOPED_TRACE(int(r.kind));
    EXPECT_EQ(r.token->Kind(), r.kind);
    EXPECT_EQ(r.token->MinCount, 1);
    EXPECT_EQ(r.token->MaxCount, 1);
    delete r.token;
  }
  EXPECT_TRUE(g.Used);  // back-references and conditions mark their group
}

// IgnoreCase survives in a token just when the literal has case variants. The literal is then
// stored folded, so its stored form differs from the one passed in.
TEST(PatternToken, CaseFoldingOfLiterals) {
  std::unique_ptr<TPatternToken> t(TPatternToken::CreateText(u"AbC", true));
  EXPECT_EQ(t->Text, u"abc");
  EXPECT_TRUE(t->IgnoreCase);
  t.reset(TPatternToken::CreateText(u"1-2", true));  // no case variants: case-sensitive
  EXPECT_FALSE(t->IgnoreCase);
  t.reset(TPatternToken::CreateChar(u'Q', false, true));
  EXPECT_EQ(t->Char, u'q');
  EXPECT_TRUE(t->IgnoreCase);
  t.reset(TPatternToken::CreateChar(u'Q', false, false));
  EXPECT_EQ(t->Char, u'Q');
  // Bytes fold to upper case while characters fold to lower: 'q' is stored as 'Q' here, but u'Q'
  // became u'q' above. Code that compares a byte token with its input has to fold in the same
  // direction.
  t.reset(TPatternToken::CreateByte('q', true, true));
  EXPECT_EQ(t->ByteValue, 'Q');
  EXPECT_TRUE(t->IgnoreCase && t->Negated);
  t.reset(TPatternToken::CreateByte('%', false, true));
  EXPECT_FALSE(t->IgnoreCase);
}

TEST(PatternCopy, SharedSetsStaySharedAndTheRestIsIndependent) {
  TPatternBuilder b;
  b.Class(TSharedCharSet::Digits).Plus();
  b.Open(TPatternBuilder::kCapture).Class(u"xyz").Or().Text(u"ab", true).Close().Star();
  b.Open(TPatternBuilder::kLookbehind).Char(u'q').Text(u"rs").Close();
  // This token carries a byte set and a character set of its own, so the copy has to duplicate
  // both; release() hands over the raw pointer to the range.
  b.Add(TPatternToken::CreateClassWithBytes(new TPatternBytes(0xF0), true,
                                            TPatternChar::CreateRange(u'a', u'f').release()));
  b.BackRef(1);
  auto source = b.Finish();
  // Root is the digit class, its Next the capture group, and the group's Child the class of the
  // first branch. The raw pointer is kept to read the source's set after the copy is gone.
  TPatternChar* sourceSet = source->Root->Next->Child->CharSet;

  auto copy = source->Copy();
  ExpectIndependentCopy(*source, *copy);
  // The copy refers to its own groups.
  EXPECT_EQ(copy->Root->Next->CaptureGroup, copy->Groups->FindByNumber(1));
  // Both chains hold a group numbered 1, so comparing numbers would not show a copy that still
  // points into the source; comparing addresses does.
  EXPECT_NE(copy->Root->Next->CaptureGroup, source->Groups->FindByNumber(1));

  // Freeing the copy leaves the source's sets alive (ASan would catch a double free or a dangling read).
  copy.reset();
  EXPECT_TRUE(sourceSet->Contains(u'y'));
  // The copy pointed at this set directly instead of at a duplicate, so freeing the copy must
  // leave it alone.
  EXPECT_TRUE(SharedCharSet(TSharedCharSet::Digits)->Contains(u'5'));
}

TEST(PatternCopy, SharedContinuationsAreRedirectedToTheCopy) {
  // Two branch ends share one continuation, as the optimiser leaves them after dissolving a group.
  auto p = std::make_unique<TPattern>();
  // The shape is a|b with both branches running on into "zz". The mark on b says that its Next is
  // also reached from elsewhere, so walks such as CountTokens get to the tail through a.
  TPatternToken* a = TPatternToken::CreateChar(u'a', false, false);
  TPatternToken* b = TPatternToken::CreateChar(u'b', false, false);
  TPatternToken* tail = TPatternToken::CreateText(u"zz", false);
  a->Alternative = b;
  a->Next = tail;
  b->Next = tail;
  b->SharedNext = true;
  p->Root = a;
  // The callback sees every token once.
  int seen = 0;
  auto copy = p->Copy(
      nullptr, nullptr, [](void* tag, const TPatternToken&, TPatternToken&) { ++*static_cast<int*>(tag); }, &seen);
  // The tokens are a, b and the tail. Following Next from both branches without noticing the
  // sharing would give 4.
  EXPECT_EQ(seen, 3);
  ExpectIndependentCopy(*p, *copy);
  EXPECT_EQ(copy->Root->Next, copy->Root->Alternative->Next);
  EXPECT_TRUE(copy->Root->Alternative->SharedNext);
}

TEST(PatternCopy, GroupsMapThroughTheExternalChainFirst) {
  // Named groups kept in an external chain: old -> new by position; own groups by position too.
  TPatternGroup* oldExternal = new TPatternGroup(u"x", 1);
  oldExternal->AppendGroup(new TPatternGroup(u"y", 2));
  // CopyChain keeps the order, so the second group of the old chain corresponds to the second of
  // the new one. Copy relies on this pairing by position.
  TPatternGroup* newExternal = oldExternal->CopyChain();

  TPatternBuilder b;
  b.Char(u'a').CaptureLast(1);
  auto source = b.Finish();
  TPatternToken* ref = TPatternToken::CreateBackReference(oldExternal->Next, false);
  // The back-reference is hooked on by hand because its group lives in the external chain, not
  // among the groups the builder made.
  source->Root->Next = ref;
  source->AddNamedGroup(oldExternal->Next);
  source->WholeWords = true;
  source->Anchored = true;
  source->FirstChars = TPatternChar::Create(u'a');
  source->FirstCharsNegated = true;

  auto copy = source->Copy(oldExternal, newExternal);
  EXPECT_EQ(copy->Root->Next->BackRef, newExternal->Next);
  // The new chain was made before the back-reference marked the old group, so the mark seen here
  // has to come from Copy itself.
  EXPECT_TRUE(newExternal->Next->Used);
  // The external group "x" is also numbered 1. The capture must still lead to the copy's own
  // group, so numbers alone do not identify a group across chains.
  EXPECT_EQ(copy->Root->CaptureGroup, copy->Groups->FindByNumber(1));
  ASSERT_EQ(copy->NamedGroupCount(), 1);
  EXPECT_EQ(copy->NamedGroup(0), newExternal->Next);
  EXPECT_TRUE(copy->WholeWords && copy->Anchored && copy->FirstCharsNegated);
  EXPECT_NE(copy->FirstChars.get(), source->FirstChars.get());
  EXPECT_TRUE(copy->FirstChars->Contains(u'a'));
  // The external chains belong to the test. Both patterns are destroyed after this point, so
  // freeing a pattern must not touch external groups that it refers to.
  TPatternGroup::FreeChain(oldExternal);
  TPatternGroup::FreeChain(newExternal);
}

// 100,000 nested groups: built, copied and freed with explicit work lists (a recursive walk would
// overflow the native stack long before).
TEST(PatternCopy, DeepNestingCopiesAndFreesWithoutRecursion) {
  constexpr int kDepth = 100000;
  TPatternBuilder b;
  for (int i = 0; i < kDepth; ++i) b.Open(TPatternBuilder::kPlain);
  b.Char(u'a');
  for (int i = 0; i < kDepth; ++i) b.Close();
  auto p = b.Finish();
  auto copy = p->Copy();
  // One token for each of the 100,000 groups, plus the single character inside.
  EXPECT_EQ(CountTokens(copy->Root), kDepth + 1);
  // The innermost token's Parent is the copy's innermost group.
  const TPatternToken* t = copy->Root;
  while (t->Child) t = t->Child;
  EXPECT_EQ(t->Char, u'a');
  EXPECT_TRUE(t->Parent && t->Parent->Child == t);
  copy.reset();
  p.reset();
}

TEST(PatternModel, GroupChains) {
  TPattern p;
  // AddGroup appends behind an entry that the pattern already has: group 2 is found two links from
  // the head below, not one.
  p.AddGroup(new TPatternGroup(u"", 1));
  p.AddGroup(new TPatternGroup(u"name", 2));
  EXPECT_EQ(p.Groups->FindByNumber(2)->Name, u"name");
  EXPECT_EQ(p.Groups->FindByName(u"name")->Number, 2);
  EXPECT_EQ(p.Groups->FindByName(u"Name"), nullptr);  // case-sensitive
  EXPECT_EQ(p.Groups->FindByNumber(7), nullptr);
  TPatternGroup* copy = p.Groups->CopyChain();
  EXPECT_EQ(copy->Next->Next->Name, u"name");
  // CopyChain gives the caller a chain of its own, which has to be freed separately from the
  // pattern's.
  TPatternGroup::FreeChain(copy);
  p.AddNamedGroup(p.Groups->Next->Next);
  // Adding the same group again leaves the list as it was, hence a count of 1.
  p.AddNamedGroup(p.Groups->Next->Next);
  EXPECT_EQ(p.NamedGroupCount(), 1);
}

TEST(PatternModel, LiteralText) {
  TPatternBuilder b;
  b.Char(u'a', true).Repeat(3, 3).Text(u"Bc", true).Char(u'D', true);
  auto p = b.Finish();
  // The fixed repeat is written out and each part is in folded form: "aaa" from the repeated
  // character, "bc" from "Bc", "d" from 'D'.
  EXPECT_EQ(p->GetLiteralText(), u"aaabcd");
  bool ignoreCase = false;
  // With false as the second argument the pattern must already have the caller's case mode. The
  // pattern ignores case and the variable says otherwise, so the answer is no and the variable
  // keeps its value.
  EXPECT_FALSE(p->IsLiteral(ignoreCase, false));
  EXPECT_FALSE(ignoreCase);
  EXPECT_TRUE(p->IsLiteral(ignoreCase, true));  // adopts the pattern's case mode
  EXPECT_TRUE(ignoreCase);

  struct Row {
    std::function<void(TPatternBuilder&)> build;
    bool literal;
  } rows[] = {
      {[](TPatternBuilder& b) { b.Text(u"ab").Char(u'c'); }, true},
      {[](TPatternBuilder& b) { b.Text(u"ab").Char(u'c').Repeat(1, 2); }, false},
      {[](TPatternBuilder& b) { b.Text(u"ab").NotChar(u'c'); }, false},
      {[](TPatternBuilder& b) { b.Text(u"ab").Or().Char(u'c'); }, false},
      {[](TPatternBuilder& b) { b.Text(u"ab").Class(u"c"); }, false},
      {[](TPatternBuilder& b) { b.Text(u"ab").Char(u'x', true); }, false},  // mixed case modes
      {[](TPatternBuilder& b) { b.Text(u"ab").Add(TPatternToken::CreateLineEnd()); }, false},
      {[](TPatternBuilder&) {}, false},  // no Root
  };
  // Each row gets a fresh builder and a case-sensitive start value, so no row can inherit the case
  // mode of the one before.
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    TPatternBuilder rb;
    rows[i].build(rb);
    bool ic = false;
    EXPECT_EQ(rb.Finish()->IsLiteral(ic, false), rows[i].literal);
  }
}

TEST(PatternModel, WholeMatchAppendsAnEndTestToEveryBranch) {
  TPatternBuilder b;
  b.Char(u'a').Or().Text(u"bc").Or().Open(TPatternBuilder::kCapture).Char(u'd').Close();
  auto p = b.Finish();
  // Each top-level branch needs its own end test. With one on the last branch alone, the first
  // branch would still accept the "a" of "ax".
  p->MakeWholeMatch();
  EXPECT_TRUE(p->Anchored);
  int ends = 0;
  for (TPatternToken* alt = p->Root; alt; alt = alt->Alternative) {
    TPatternToken* t = alt;
    while (t->Next) t = t->Next;
    EXPECT_EQ(t->Kind(), TTokenKind::SubjectEnd);
    ++ends;
  }
  // The count makes sure that the loop really visited all three branches, since a broken
  // Alternative chain would end it early without a failed check.
  EXPECT_EQ(ends, 3);
  // The group's body is left alone: its branch end still leads back to the group.
  EXPECT_EQ(p->Root->Alternative->Alternative->Child->Next, nullptr);
}

TEST(PatternModel, WholeWordsAndWordBounds) {
  TPatternBuilder b;
  b.Text(u"ab").Or().Char(u'c');
  auto p = b.Finish();
  p->SetWholeWords(true);
  p->SetWholeWords(true);  // only once
  EXPECT_TRUE(p->WholeWords);
  for (TPatternToken* alt = p->Root; alt; alt = alt->Alternative) {
    ASSERT_TRUE(alt->Next);
    // SetWholeWords puts a test of its own kind, recognised by WholeWordsTest, at the end of each
    // branch. AddWordBounds further down inserts ordinary word-boundary tokens instead.
    EXPECT_TRUE(alt->Next->WholeWordsTest && alt->Next->ZeroWidth);
    EXPECT_EQ(alt->Next->Categories, kNonWordCategories);
    EXPECT_EQ(alt->Next->Next, nullptr);
  }

  TPatternBuilder w;
  w.Text(u"ab")
      .Or()
      .Add(TPatternToken::CreateWordBoundary(kWordStart))
      .Char(u'c')
      .Add(TPatternToken::CreateWordBoundary(kWordBoundary));
  auto q = w.Finish();
  // A start boundary is added in front of the whole alternation unless all branches begin with
  // one, whereas end boundaries are decided branch by branch.
  q->AddWordBounds();
  ASSERT_EQ(q->Root->WordBoundary, kWordStart);  // not every alternative started with a boundary
  // The new start test has become Root, so the old first branch is now its Next and the other
  // branches hang from there, not from Root.
  EXPECT_EQ(q->Root->Next->Text, u"ab");
  EXPECT_EQ(q->Root->Next->Next->WordBoundary, kWordEnd);
  // The second branch is its own start boundary, then 'c', then the boundary it was built with.
  // That last one stays as it was and no kWordEnd follows it.
  const TPatternToken* second = q->Root->Next->Alternative;
  EXPECT_EQ(second->Next->Next->WordBoundary, kWordBoundary);
  EXPECT_EQ(second->Next->Next->Next, nullptr);  // already ended in a boundary

  // A pattern without tokens gets the start test as its Root and no end test behind it.
  TPattern empty;
  empty.AddWordBounds();
  EXPECT_EQ(empty.Root->WordBoundary, kWordStart);
  EXPECT_EQ(empty.Root->Next, nullptr);
}

TEST(PatternModel, TokenCanMatchLineBreak) {
  // A row is true when some token, in whichever branch or group body, can take one of LF, VT, FF,
  // CR, NEL, LS or PS. Tests that consume nothing, such as line start and line end, do not count.
  struct Row {
    std::function<void(TPatternBuilder&)> build;
    bool expected;
  } rows[] = {
      {[](TPatternBuilder& b) { b.Text(u"abc"); }, false},
      {[](TPatternBuilder& b) { b.Text(u"a\u2028"); }, true},
      {[](TPatternBuilder& b) { b.Add(TPatternToken::CreateLineBreak()); }, true},  // the line-break token
      // "." excludes LF, VT, FF and CR only: it can still match NEL, LS and PS.
      {[](TPatternBuilder& b) { b.Dot(); }, true},
      {[](TPatternBuilder& b) { b.Class(u"\n\v\f\r\u0085\u2028\u2029", true); }, false},
      {[](TPatternBuilder& b) { b.Class(u"\n", true); }, true},  // [^\n] still takes CR
      {[](TPatternBuilder& b) { b.Class(u"\r"); }, true},
      {[](TPatternBuilder& b) { b.Any(); }, true},
      {[](TPatternBuilder& b) { b.Add(TPatternToken::CreateGrapheme()); }, true},
      {[](TPatternBuilder& b) { b.NotChar(u'x'); }, true},
      {[](TPatternBuilder& b) { b.Char(u'\v'); }, true},
      {[](TPatternBuilder& b) { b.Byte('\r'); }, true},
      {[](TPatternBuilder& b) { b.Byte('r'); }, false},
      {[](TPatternBuilder& b) { b.Add(TPatternToken::CreateCategories(1u << 23)); }, true},  // Zl: U+2028
      {[](TPatternBuilder& b) { b.Add(TPatternToken::CreateCategories(1u << 0)); }, false},
      {[](TPatternBuilder& b) { b.Add(TPatternToken::CreateScript(1, false)); }, true},    // Common
      {[](TPatternBuilder& b) { b.Add(TPatternToken::CreateScript(27, false)); }, false},  // Latin
      {[](TPatternBuilder& b) { b.Add(TPatternToken::CreateScript(27, true)); }, true},
      {[](TPatternBuilder& b) { b.Add(TPatternToken::CreateBlock(49, false)); }, true},  // General Punctuation
      {[](TPatternBuilder& b) { b.Add(TPatternToken::CreateBlock(3, false)); }, false},
      {[](TPatternBuilder& b) { b.Add(TPatternToken::CreateLineEnd()).Add(TPatternToken::CreateLineStart()); }, false},
      {[](TPatternBuilder& b) { b.Text(u"a").Or().Text(u"b").Or().Char(u'\n'); }, true},  // in an alternative
      {[](TPatternBuilder& b) { b.Open(TPatternBuilder::kPlain).Text(u"x").Or().Char(u'\f').Close(); }, true},
      {[](TPatternBuilder& b) { b.Text(u"a").Open(TPatternBuilder::kCapture).Text(u"b").Close().Char(u'\r'); }, true},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    TPatternBuilder b;
    rows[i].build(b);
    // The finished pattern is a temporary that lives until the end of the full expression, so its
    // tokens are still there while the function walks them.
    EXPECT_EQ(TokenCanMatchLineBreak(b.Finish()->Root), rows[i].expected);
  }
  // A pattern without a Root has nothing that could take a line break.
  EXPECT_FALSE(TokenCanMatchLineBreak(nullptr));
}

TEST(PatternBuilder, LookbehindBodiesAreChainedFromTheirLastToken) {
  TPatternBuilder b;
  // Written in reading order, x then "yz", or w. Close has to turn each branch around, because a
  // lookbehind is matched leftward from the current position: before the 'a' in "xyza" comes "yz"
  // first, then "x".
  b.Open(TPatternBuilder::kLookbehind).Char(u'x').Text(u"yz").Or().Char(u'w').Close().Char(u'a');
  auto p = b.Finish();
  const TPatternToken* look = p->Root;
  EXPECT_TRUE(look->ZeroWidth && look->Backward);
  // First branch, read leftward: "yz" then "x"; "x" ends the branch and leads back to the group.
  const TPatternToken* t = look->Child;
  EXPECT_EQ(t->Text, u"yz");
  EXPECT_TRUE(t->Backward);
  // The token written first is now the last of its chain, so it is the one whose Parent has to
  // lead back to the group.
  EXPECT_EQ(t->Next->Char, u'x');
  EXPECT_EQ(t->Next->Parent, look);
  // The second branch hangs from the first branch's head.
  EXPECT_EQ(t->Alternative->Char, u'w');
  // A branch of one token is head and end at once, so it carries both the place in the Alternative
  // chain and the way back to the group.
  EXPECT_EQ(t->Alternative->Parent, look);
  EXPECT_EQ(look->Next->Char, u'a');
  // The direction is stored in each token, and the one added after Close must read forward again.
  EXPECT_FALSE(look->Next->Backward);
}
