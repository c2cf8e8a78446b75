// The search around the interpreter: ranges and limits, whole words, start checks and first characters,
// token hooks, the step and stack budgets, aborting, deep nesting, and the group queries after a match.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

#include "PatternTestBuffers.h"

namespace {

using B = TPatternBuilder;

std::unique_ptr<TPattern> Text(std::u16string_view s) {
  B b;
  b.Text(s);
  return b.Finish();
}

// A hook that returns the code its object points to and counts its calls.
struct THookProbe {
  THookCode code = kHookContinue;
  int calls = 0;
  int32_t lastCount = -1;
  int64_t lastPos = -1;
  static THookCode Call(void* object, TBackTrackInfo& state) {
    auto* p = static_cast<THookProbe*>(object);
    ++p->calls;
    p->lastCount = state.Count;
    p->lastPos = state.Pos.Offset;
    return p->code;
  }
  TPatternTokenCallback Callback() { return {&Call, this}; }
};

}  // namespace

TEST(MatcherSearch, WholeWordsHoldAtBothLimits) {
  auto whole = [] {
    auto p = Text(u"ab");
    p->SetWholeWords(true);
    return p;
  };
  EXPECT_EQ(MatchesIn(whole(), u"ab xab ab_ ab-ab"), (std::vector<TSpan>{{0, 2}, {11, 13}, {14, 16}}));

  // Inside a longer text, the limits decide: the characters outside them are not looked at.
  TPatternMatcher m(whole());
  TVQEditorDataUnicodeString data(u"xabx");
  EXPECT_FALSE(m.FindFirst(&data));
  ASSERT_TRUE(m.FindInRangeLimited(2, 2, false, &data, 6, 2));  // starts at LimitStart, ends at LimitEnd
  EXPECT_EQ(m.MatchStart.Offset, 2);
  EXPECT_EQ(m.MatchEnd.Offset, 6);
  EXPECT_FALSE(m.FindInRangeLimited(2, 2, false, &data, 8, 2));  // followed by "x" inside the limits
  EXPECT_FALSE(m.FindInRangeLimited(2, 2, false, &data, 6, 0));  // preceded by "x" inside the limits
}

TEST(MatcherSearch, LookbehindReadsBeforeTheRangeDownToLimitStart) {
  auto pattern = [] {
    B b;
    b.Open(B::kLookbehind).Char(u'x').Close().Char(u'y');
    return b.Finish();
  };
  TPatternMatcher m(pattern());
  TVQEditorDataUnicodeString data(u"xy");
  ASSERT_TRUE(m.FindInRangeLimited(2, 4, false, &data, 4, 0));
  EXPECT_EQ(m.MatchStart.Offset, 2);
  EXPECT_FALSE(m.FindInRangeLimited(2, 4, false, &data, 4, 2));
  EXPECT_EQ(m.Data, nullptr);  // a failed search forgets the buffer
}

TEST(MatcherSearch, RangeEndIsTheLastStartAndLimitEndTheLastRead) {
  TPatternMatcher m(Text(u"abc"));
  TVQEditorDataUnicodeString data(u"xxabcxabc");
  // A match may start at RangeEnd and run past it up to LimitEnd.
  ASSERT_TRUE(m.FindInRange(0, 4, &data));
  EXPECT_EQ(m.MatchStart.Offset, 4);
  EXPECT_FALSE(m.FindInRange(0, 2, &data));
  EXPECT_FALSE(m.FindInRangeLimited(0, 4, false, &data, 8, 0));  // would read past LimitEnd
  ASSERT_TRUE(m.FindInRange(6, 18, &data));
  EXPECT_EQ(m.MatchStart.Offset, 12);
  EXPECT_FALSE(m.FindNext());
}

TEST(MatcherSearch, RefuseEmptyAtStart) {
  B b;
  b.Char(u'a').Star();
  TPatternMatcher m(b.Finish());
  TVQEditorDataUnicodeString data(u"ba");
  ASSERT_TRUE(m.FindInRangeLimited(0, 4, true, &data, 4, 0));
  EXPECT_EQ(m.MatchStart.Offset, 2);
  EXPECT_EQ(m.MatchEnd.Offset, 4);
}

TEST(MatcherSearch, StartChecksAndFirstCharsAndAnchoring) {
  // What the optimiser will produce: "(?<=x)a" with the lookbehind moved to the start checks.
  B b;
  b.Char(u'a');
  auto p = b.Finish();
  B look;
  look.Open(B::kLookbehind).Char(u'x').Close();
  auto checks = look.Finish();
  p->StartChecks = checks->Root;
  checks->Root = nullptr;
  EXPECT_EQ(MatchesIn(std::move(p), u"aa xa xaa"), (std::vector<TSpan>{{4, 5}, {7, 8}}));

  // First characters skip what cannot start a match without changing the matches.
  for (bool negated : {false, true}) {
    B f;
    f.Class(u"bc").Plus().Char(u'd');
    auto q = f.Finish();
    q->FirstChars =
        negated ? TPatternChar::CreateRange(u'b', u'c')->Complement() : TPatternChar::CreateFromChars(u"bc");
    q->FirstCharsNegated = negated;
    EXPECT_EQ(MatchesIn(std::move(q), u"abd xcbd bx"), (std::vector<TSpan>{{1, 3}, {5, 8}}));
  }

  // An anchored pattern is tried at RangeStart only.
  B a;
  a.Add(TPatternToken::CreateSubjectEdge(true)).Char(u'a').Or().Add(TPatternToken::CreateSubjectEdge(true)).Char(u'b');
  auto anchored = a.Finish();
  anchored->Anchored = true;
  TPatternMatcher m(std::move(anchored));
  TVQEditorDataUnicodeString data(u"ab");
  ASSERT_TRUE(m.FindFirst(&data));
  EXPECT_EQ(m.MatchEnd.Offset, 2);
  EXPECT_FALSE(m.FindNext());
  EXPECT_FALSE(m.FindInRange(2, 4, &data));  // \A does not hold there, and nothing later is tried
}

TEST(MatcherSearch, HookCodes) {
  // 5 ends the whole search.
  {
    THookProbe probe{kHookStopSearch};
    B b;
    b.Char(u'a');
    b.Last()->OnMatched = probe.Callback();
    TPatternMatcher m(b.Finish());
    TVQEditorDataUnicodeString data(u"xaa");
    EXPECT_FALSE(m.FindFirst(&data));
    EXPECT_TRUE(m.Stopped);
    EXPECT_FALSE(m.Found);
    EXPECT_EQ(probe.calls, 1);
  }
  // 3 treats the token as failed: the next alternative is taken. 1 continues.
  {
    THookProbe reject{kHookBacktrack}, accept{kHookContinue};
    B b;
    b.Char(u'a');
    b.Last()->OnMatched = reject.Callback();
    b.Or().Text(u"ab");
    b.Last()->OnMatched = accept.Callback();
    EXPECT_EQ(MatchesIn(b.Finish(), u"ab"), (std::vector<TSpan>{{0, 2}}));
    EXPECT_EQ(accept.lastPos, 4);  // the position after the token
    EXPECT_EQ(accept.lastCount, 1);
  }
  // 2 ends the attempt with a match at once; 4 ends it without one (the search goes on).
  {
    THookProbe done{kHookMatch};
    B b;
    b.Char(u'a');
    b.Last()->OnMatched = done.Callback();
    b.Text(u"zz");
    EXPECT_EQ(MatchesIn(b.Finish(), u"ab"), (std::vector<TSpan>{{0, 1}}));
    THookProbe no{kHookNoMatch};
    B c;
    c.Char(u'a');
    c.Last()->OnMatched = no.Callback();
    EXPECT_EQ(MatchesIn(c.Finish(), u"aa"), (std::vector<TSpan>{}));
    EXPECT_EQ(no.calls, 2);
  }
  // OnFailed: 1 raises, other codes go on backtracking.
  {
    THookProbe raise{kHookContinue};
    B b;
    b.Char(u'x').Char(u'q');
    b.Last()->OnFailed = raise.Callback();
    TPatternMatcher m(b.Finish());
    TVQEditorDataUnicodeString data(u"xyxq");
    try {
      m.FindFirst(&data);
      FAIL() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"not yet implemented");
    }
    THookProbe quiet{kHookBacktrack};
    B c;
    c.Char(u'x').Char(u'q');
    c.Last()->OnFailed = quiet.Callback();
    EXPECT_EQ(MatchesIn(c.Finish(), u"xyxq"), (std::vector<TSpan>{{2, 4}}));
    EXPECT_EQ(quiet.calls, 1);
  }
}

// "(a|aa)*b" over a run of "a" without "b" takes exponential time; the step budget stops the first
// attempt and no further attempt is made.
TEST(MatcherSearch, StepBudgetSetsTooComplex) {
  THookProbe attempts;
  B b;
  b.Empty();
  b.Last()->OnMatched = attempts.Callback();
  b.Open(B::kPlain).Char(u'a').Or().Text(u"aa").Close().Star().Char(u'b');
  TPatternMatcher m(b.Finish());
  m.StepLimit = 2000;
  TVQEditorDataUnicodeString data(std::u16string(40, u'a'));
  EXPECT_FALSE(m.FindFirst(&data));
  EXPECT_TRUE(m.TooComplex);
  EXPECT_EQ(attempts.calls, 1);

  // The allowance grows with the text matched so far: the same limit passes a linear pattern.
  B lin;
  lin.Open(B::kPlain).Char(u'a').Close().Star().Char(u'b');
  TPatternMatcher ok(lin.Finish());
  ok.StepLimit = 10;
  TVQEditorDataUnicodeString text(std::u16string(5000, u'a') + u"b");
  EXPECT_TRUE(ok.FindFirst(&text));
  EXPECT_FALSE(ok.TooComplex);
}

// Every iteration of a repeated group keeps a stack entry; the absolute cap on the stack ends the search
// even while the allowance that grows with the text would still permit more.
TEST(MatcherSearch, StackCapSetsTooComplex) {
  B b;
  b.Open(B::kPlain).Char(u'a').Close().Star().Char(u'b');
  TPatternMatcher m(b.Finish());
  m.StackLimit = 1000;
  m.StackCap = 30000;
  TVQEditorDataUnicodeString data(std::u16string(100000, u'a') + u"b");
  EXPECT_FALSE(m.FindFirst(&data));
  EXPECT_TRUE(m.TooComplex);
  EXPECT_LE(m.StackCapacity(), 30000);

  m.StackCap = kPatternStackCap;  // the default cap lets it through
  EXPECT_TRUE(m.FindFirst(&data));
  EXPECT_FALSE(m.TooComplex);
}

TEST(MatcherSearch, AbortEndsTheSearch) {
  struct TAbortHook {
    TPatternMatcher* m = nullptr;
    static THookCode Call(void* object, TBackTrackInfo&) {
      static_cast<TAbortHook*>(object)->m->Abort();
      return kHookContinue;
    }
  } hook;
  B b;
  b.Char(u'a');
  b.Last()->OnMatched = {&TAbortHook::Call, &hook};
  b.Char(u'b');
  TPatternMatcher m(b.Finish());
  hook.m = &m;
  TVQEditorDataUnicodeString data(u"aab");
  EXPECT_FALSE(m.FindFirst(&data));
  EXPECT_TRUE(m.Aborted);

  // From another thread while a long scan runs (the scan looks at the flag as it goes).
  B slow;
  slow.Class(u"z").Char(u'q');
  TPatternMatcher n(slow.Finish());
  TVQEditorDataUnicodeString big(std::u16string(5'000'000, u'a'));
  std::thread aborter([&] { n.Abort(); });
  n.FindFirst(&big);
  aborter.join();
  EXPECT_FALSE(n.Found);
}

TEST(MatcherSearch, HundredThousandNestedGroupsMatch) {
  constexpr int kDepth = 100000;
  for (bool captures : {false, true}) {
    B b;
    for (int i = 0; i < kDepth; ++i) b.Open(captures && i % 1000 == 0 ? B::kCapture : B::kPlain);
    b.Char(u'a').Plus();
    for (int i = 0; i < kDepth; ++i) b.Close();
    b.Char(u'b');
    TPatternMatcher m(b.Finish());
    TVQEditorDataUnicodeString data(u"xaab");
    ASSERT_TRUE(m.FindFirst(&data));
    EXPECT_EQ(m.MatchStart.Offset, 2);
    EXPECT_EQ(m.MatchEnd.Offset, 8);
    auto copy = m.Pattern->Copy();
    TPatternMatcher c(std::move(copy));
    EXPECT_TRUE(c.FindFirst(&data));
  }
}

TEST(MatcherSearch, DeleteMatch) {
  TPatternMatcher m(Text(u"b"));
  TVQEditorDataUnicodeString data(u"abcb");
  ASSERT_TRUE(m.FindFirst(&data));
  m.DeleteMatch();
  EXPECT_EQ(data.Text(), u"acb");
  EXPECT_EQ(m.MatchEnd.Offset, m.MatchStart.Offset);
  EXPECT_EQ(m.LimitEnd, 6);
  ASSERT_TRUE(m.FindNext());
  EXPECT_EQ(m.MatchStart.Offset, 4);
  m.DeleteMatch();
  EXPECT_EQ(data.Text(), u"ac");
  EXPECT_FALSE(m.FindNext());

  B e;
  e.Char(u'x').Star();
  TPatternMatcher empty(e.Finish());
  TVQEditorDataUnicodeString text(u"ab");
  ASSERT_TRUE(empty.FindFirst(&text));
  empty.DeleteMatch();  // an empty match changes nothing
  EXPECT_EQ(text.Text(), u"ab");
  EXPECT_EQ(empty.LimitEnd, 4);

  // After a deleted match the search goes on where the match was: the next "b" right there is found.
  TPatternMatcher again(Text(u"b"));
  TVQEditorDataUnicodeString bb(u"bbab");
  for (bool found = again.FindFirst(&bb); found; found = again.FindNext()) again.DeleteMatch();
  EXPECT_EQ(bb.Text(), u"a");
}

TEST(MatcherSearch, GroupQueries) {
  B b;
  b.Open(B::kCapture)
      .Char(u'a')
      .Close()
      .Open(B::kCapture)
      .Char(u'x')
      .Close()
      .Optional()
      .Open(B::kCapture)
      .Char(u'b')
      .Close();
  TPatternMatcher m(b.Finish());
  TVQEditorDataUnicodeString data(u"zab");
  ASSERT_TRUE(m.FindFirst(&data));
  EXPECT_EQ(m.GetGroupText(nullptr), u"ab");
  EXPECT_EQ(m.GetGroupTextByNumber(1), u"a");
  EXPECT_EQ(m.GetGroupTextByNumber(2), u"");  // did not take part
  EXPECT_EQ(m.GetGroupTextByNumber(9), u"");  // no such group
  EXPECT_EQ(m.GetLastMatchedGroup()->Number, 3);
  EXPECT_EQ(m.GetGroupData(m.Pattern->Groups->FindByNumber(2)), nullptr);
  TVQEditorData* copy = m.GetGroupData(m.Pattern->Groups->FindByNumber(3));
  ASSERT_NE(copy, nullptr);
  std::u16string text;
  copy->GetText(text);
  EXPECT_EQ(text, u"b");
  EXPECT_EQ(copy, m.GetGroupData(m.Pattern->Groups->FindByNumber(3)));  // cached

  // Saved texts outlive the buffer.
  TPatternMatcher s(Text(u"ab"));
  ASSERT_TRUE(s.FindInString(u"xaby", true));
  EXPECT_EQ(s.Data, nullptr);
  EXPECT_EQ(s.GetGroupText(nullptr), u"ab");

  // Snapshots restore the last captures into another buffer.
  TPatternGroupSaved* saved = TPatternGroupSaved::SaveChain(m.Pattern->Groups);
  m.ResetGroups();
  EXPECT_FALSE(m.Pattern->Groups->TookPart());
  TPatternGroupSaved::RestoreChain(m.Pattern->Groups, saved, data);
  EXPECT_EQ(m.Pattern->Groups->FindByNumber(1)->LastStart(), 2);
  EXPECT_FALSE(m.Pattern->Groups->FindByNumber(2)->TookPart());
  EXPECT_EQ(m.GetGroupTextByNumber(3), u"b");
  delete saved;
}

// FindInString keeps one buffer for short texts: a shorter text after a longer one, one above the limit and
// the saved group texts must all come out as from a buffer of their own.
TEST(MatcherSearch, FindInStringGivesTheResultsOfAFreshBuffer) {
  const std::u16string longText = std::u16string(kScratchTextLimit, u'y') + u"zab";
  const std::u16string texts[] = {u"xxxxxxxxab", u"ab", u"", u"xa", longText, u"b ab", longText + u"y", u"zzab"};
  TPatternMatcher reused(Text(u"ab"));
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(::testing::Message() << "length " << text.size());
    TPatternMatcher fresh(Text(u"ab"));
    TVQEditorDataUnicodeString data(text);
    const bool expected = fresh.FindFirst(&data);
    ASSERT_EQ(reused.FindInString(text, true), expected);
    EXPECT_EQ(reused.Data, nullptr);
    if (!expected) continue;
    EXPECT_EQ(reused.MatchStart.Offset, fresh.MatchStart.Offset);
    EXPECT_EQ(reused.GetGroupText(nullptr), u"ab");
  }
}

// The matcher skips work that cannot change a result: giving back repetitions of a greedy token where its
// continuation cannot start (or where a fixed-width tail cannot reach the end of the text), and attempts
// inside the run of a leading greedy token (alone or in a capturing group) after a failed attempt, and
// testing again the leading word boundaries that the scan for a start found holding.
// A hook on the tokens turns both off; every match must be the same with and without them.
TEST(MatcherSearch, SkippedWorkNeverChangesAResult) {
  auto noop = [](void*, TBackTrackInfo&) -> THookCode { return kHookContinue; };
  const std::function<void(B&)> patterns[] = {
      [](B& b) { b.Dot().Star().Char(u'x'); },
      [](B& b) { b.Dot().Star().Text(u"ab"); },
      [](B& b) { b.Dot().Star().Text(u"XA", true); },
      [](B& b) { b.Class(u"ab").Star().Char(u'x'); },
      [](B& b) { b.Class(u"ab").Plus().Class(u"x\n"); },
      [](B& b) { b.Any().Star().Char(u'x'); },
      [](B& b) { b.Any().Star().Char(u'x').Dot().Star().Char(u'b'); },
      [](B& b) { b.Dot().Star().Possessive().Char(u'x'); },
      [](B& b) { b.Char(u'a').Star().Char(u'a'); },
      [](B& b) { b.Dot().Plus().Char(u'x'); },
      [](B& b) { b.Dot().Star().Lazy().Char(u'x'); },
      [](B& b) { b.Class(u"ab").Star().Open(B::kCapture).Char(u'x').Close(); },
      [](B& b) { b.Dot().Star().Char(u'x').Add(TPatternToken::CreateLineEnd()); },
      [](B& b) { b.Dot().Star().Open(B::kLookbehind).Char(u'a').Close().Char(u'b'); },
      [](B& b) { b.Dot().Repeat(0, 3).Char(u'x'); },
      [](B& b) { b.Open(B::kCapture).Class(u"ab").Plus().Close().Char(u'x'); },
      [](B& b) { b.Open(B::kCapture).Dot().Star().Close().Char(u'x').Dot(); },
      [](B& b) { b.Dot().Star().Text(u"ab").Add(TPatternToken::CreateSubjectEdge(false)); },
      [](B& b) { b.Any().Plus().Char(u'x').Dot().Add(TPatternToken::CreateSubjectEdge(false)); },
      [](B& b) { b.Class(u"ab").Star().Add(TPatternToken::CreateSubjectEdge(false)); },
      [](B& b) { b.Add(TPatternToken::CreateWordBoundary(kWordBoundary)).Class(u"ab").Plus().Char(u'x'); },
      [](B& b) { b.Add(TPatternToken::CreateWordBoundary(kNotWordBoundary)).Char(u'a').Dot(); },
  };
  std::mt19937 rng(7);
  const char16_t alphabet[] = {u'a', u'b', u'x', u'X', u'\n'};
  for (size_t pi = 0; pi < std::size(patterns); ++pi) {
    for (int round = 0; round < 60; ++round) {
      std::u16string text(rng() % 40, u'a');
      for (char16_t& c : text) c = alphabet[rng() % std::size(alphabet)];
      SCOPED_TRACE(::testing::Message() << "pattern " << pi << " text \"" << plat::Utf16ToUtf8(text) << "\"");
      for (bool whole : {false, true}) {
        B plain, hooked;
        patterns[pi](plain);
        patterns[pi](hooked);
        auto p = plain.Finish(), h = hooked.Finish();
        h->Root->OnMatched = {noop, nullptr};
        if (h->Root->Next) h->Root->Next->OnMatched = {noop, nullptr};
        p->SetWholeWords(whole);
        h->SetWholeWords(whole);
        TPatternMatcher pm(std::move(p)), hm(std::move(h));
        TVQEditorDataUnicodeString data(text);
        TPatternTestBytes bytes(UnicodeToByteString(text), 0, true);
        const auto expected = AllMatches(hm, data, 2);
        EXPECT_EQ(AllMatches(pm, data, 2), expected);
        EXPECT_EQ(AllMatches(pm, bytes, 1), expected);
      }
    }
  }
}
