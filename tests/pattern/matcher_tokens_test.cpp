// What single tokens match: repetition counts (seen through an OnMatched hook), reading leftward inside
// lookbehinds, the any-character skip by arithmetic, back-references, placeholders and byte classes.
#include <gtest/gtest.h>

#include "PatternTestBuffers.h"
#include "pattern/VQPatternPlaceholder.h"

namespace {

using B = TPatternBuilder;

// Records the repetition count and position that a token's OnMatched hook sees.
struct TCountProbe {
  int32_t count = -1;
  int64_t pos = -1;
  static THookCode Call(void* object, TBackTrackInfo& state) {
    auto* p = static_cast<TCountProbe*>(object);
    p->count = state.Count;
    p->pos = state.Pos.Offset;
    return kHookContinue;
  }
};

// Runs a single token with counts {min, max} over text (UTF-16) from its start, anchored; gives whether it
// matched and the count and end (in characters) that the hook saw.
struct TSingle {
  bool found;
  int32_t count;
  int64_t end;
};
TSingle RunSingle(TPatternToken* token, int32_t min, int32_t max, std::u16string text) {
  TCountProbe probe;
  token->SetRepeat(min, max, false, false);
  token->OnMatched = {&TCountProbe::Call, &probe};
  B b;
  b.Add(token);
  auto p = b.Finish();
  p->Anchored = true;
  TPatternMatcher m(std::move(p));
  TVQEditorDataUnicodeString data(std::move(text));
  const bool found = m.FindFirst(&data);
  return {found, probe.count, probe.pos / 2};
}

}  // namespace

TEST(MatcherTokens, LineBreakJoinsCRLF) {
  struct Row {
    const char16_t* text;
    int32_t count;
    int64_t end;
  } rows[] = {{u"\r\n", 1, 2}, {u"\r\n\r\n", 2, 4}, {u"\n\r", 2, 2}, {u"\r\r\n", 2, 3}, {u"\rx", 1, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.text));
    TSingle s = RunSingle(TPatternToken::CreateLineBreak(), 1, 2, r.text);
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.count, r.count);
    EXPECT_EQ(s.end, r.end);
  }
  EXPECT_FALSE(RunSingle(TPatternToken::CreateLineBreak(), 1, 2, u"\f").found);  // CR, LF and CR LF only

  // Read leftward inside a lookbehind: "\r\n" is one line break, so one repetition is enough.
  B b;
  b.Open(B::kLookbehind).Char(u'a').Add(TPatternToken::CreateLineBreak()).Close().Char(u'x');
  EXPECT_EQ(MatchesIn(b.Finish(), u"a\r\nx a\nx a\n\rx"), (std::vector<TSpan>{{3, 4}, {7, 8}}));
}

TEST(MatcherTokens, GraphemeTakesTheMarksAfterItsBase) {
  TSingle s = RunSingle(TPatternToken::CreateGrapheme(), 1, 1, u"e\u0301\u0302x");
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.end, 3);  // one repetition: the base and both marks
  EXPECT_FALSE(RunSingle(TPatternToken::CreateGrapheme(), 1, 1, u"\u0301").found);
  s = RunSingle(TPatternToken::CreateGrapheme(), 0, kUnboundedCount, u"ae\u0301\u0302x\u0300");
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.end, 6);

  // Leftward: back over the marks to their base.
  B b;
  b.Open(B::kLookbehind).Char(u'a').Add(TPatternToken::CreateGrapheme()).Close().Char(u'!');
  EXPECT_EQ(MatchesIn(b.Finish(), u"ae\u0301\u0302! a\u0301!"), (std::vector<TSpan>{{4, 5}}));
}

// The any-character token over fixed-width text takes its repetitions by arithmetic on the offset: no
// character is read. Over variable-width text it reads them one by one.
TEST(MatcherTokens, AnyCharacterSkipsByArithmeticOnFixedWidthText) {
  for (bool variable : {false, true}) {
    SCOPED_TRACE(variable);
    B b;
    b.Any().Repeat(0, 1000);
    auto p = b.Finish();
    p->Anchored = true;
    TPatternMatcher m(std::move(p));
    TPatternTestBytes data("0123456789", 0, variable);
    ASSERT_TRUE(m.FindFirst(&data));
    EXPECT_EQ(m.MatchEnd.Offset, 10);
    // Variable-width text: one read per character, and one more where the repetition point looks whether it
    // stands between the halves of a pair.
    EXPECT_EQ(data.Reads, variable ? 11 : 0);
  }
  TSingle s = RunSingle(TPatternToken::CreateAnyChar(), 0, 1000, u"0123456789");
  EXPECT_EQ(s.count, 10);
  EXPECT_EQ(s.end, 10);
  // Giving repetitions back one at a time still works after the jump.
  B b;
  b.Any().Star().Char(u'5');
  EXPECT_EQ(MatchesIn(b.Finish(), u"0123456789"), (std::vector<TSpan>{{0, 6}}));
}

TEST(MatcherTokens, BackReferences) {
  // A group that captured the empty string: the reference matches anywhere, also at the very end.
  B b;
  b.Open(B::kCapture).Char(u'b').Star().Close().Char(u'a').BackRef(1).Add(TPatternToken::CreateSubjectEdge(false));
  EXPECT_EQ(MatchesIn(b.Finish(), u"a"), (std::vector<TSpan>{{0, 1}}));
  // A group that did not take part: the reference never matches.
  B n;
  n.Open(B::kCapture).Char(u'x').Close().Optional().Char(u'a').BackRef(1);
  EXPECT_EQ(MatchesIn(n.Finish(), u"a ax"), (std::vector<TSpan>{}));
  // Regression: as the first token of an attempt the reference is found by the forward scan, which once
  // let a reference to a group without a capture match the empty string ("(\1a)" matched "a").
  B self;
  self.Open(B::kCapture).BackRef(1).Char(u'a').Close();
  EXPECT_EQ(MatchesIn(self.Finish(), u"aa"), (std::vector<TSpan>{}));
  // Repeated references and references read leftward.
  B r;
  r.Open(B::kCapture).Class(u"ab").Close().BackRef(1).Repeat(2, 3);
  EXPECT_EQ(MatchesIn(r.Finish(), u"aab bbbb"), (std::vector<TSpan>{{4, 8}}));
  B l;
  l.Open(B::kCapture).Char(u'c').Close().Open(B::kLookbehind).BackRef(1).Char(u'c').Close().Char(u'!');
  EXPECT_EQ(MatchesIn(l.Finish(), u"c! cc!"), (std::vector<TSpan>{{4, 6}}));
}

TEST(MatcherTokens, NegatedByteMatchesACharacterWithoutAByte) {
  B b;
  b.Add(TPatternToken::CreateByte('a', true, false));
  EXPECT_EQ(MatchesIn(b.Finish(), u"a\u4E00b"), (std::vector<TSpan>{{1, 2}, {2, 3}}));
  B c;
  c.Byte('q', true);  // ignoring case: the byte is stored upper case and a lower-case byte folds to it
  EXPECT_EQ(MatchesIn(c.Finish(), u"xQq"), (std::vector<TSpan>{{1, 2}, {2, 3}}));
}

TEST(MatcherTokens, ClassWithBytes) {
  // Bytes 0x80 and 'A' (ignoring case: 'a' too) or the characters e-acute and the euro sign.
  auto pattern = [](bool negated) {
    auto* bytes = new TPatternBytes;
    bytes->set(0x80).set('A');
    B b;
    b.Add(
        TPatternToken::CreateClassWithBytes(bytes, negated, TPatternChar::CreateFromChars(u"\u00E9\u20AC").release()));
    b.Last()->IgnoreCase = true;
    return b.Finish();
  };
  // In a Windows 1252 byte buffer, byte 0xE9 decodes to e-acute; 0x80 matches as a byte.
  {
    TPatternMatcher m(pattern(false));
    TPatternTestBytes data(std::string("xa\x80\xE9"
                                       "b",
                                       5),
                           10);
    EXPECT_EQ(AllMatches(m, data, 1), (std::vector<TSpan>{{1, 2}, {2, 3}, {3, 4}}));
  }
  // In UTF-16 text a character above 255 is tested as a character; one below 256 is a byte first, then
  // (not in the byte set) a character lowercased: E-acute finds e-acute.
  EXPECT_EQ(MatchesIn(pattern(false), u"x\u20ACA\u00C9"), (std::vector<TSpan>{{1, 2}, {2, 3}, {3, 4}}));
  EXPECT_EQ(MatchesIn(pattern(true), u"x\u20ACA\u4E00"), (std::vector<TSpan>{{0, 1}, {3, 4}}));
}

TEST(MatcherTokens, PlaceholderValues) {
  TPatternPlaceholder ph;
  ph.SetText(u"Ab");
  ph.SetAnsi("Ab");
  auto pattern = [&](bool ignoreCase) {
    B b;
    b.Char(u'<').Add(TPatternToken::CreatePlaceholder(&ph, ignoreCase)).Char(u'>');
    return b.Finish();
  };
  EXPECT_EQ(MatchesIn(pattern(false), u"<ab><Ab>"), (std::vector<TSpan>{{4, 8}}));
  EXPECT_EQ(MatchesIn(pattern(true), u"<ab><AB>"), (std::vector<TSpan>{{0, 4}, {4, 8}}));
  {  // raw bytes compare the 8-bit value
    TPatternMatcher m(pattern(true));
    TPatternTestBytes data("<aB>", 0);
    EXPECT_EQ(AllMatches(m, data, 1), (std::vector<TSpan>{{0, 4}}));
  }
  // As the first token the value is found by the buffer's literal search; an empty value matches at once.
  B first;
  first.Add(TPatternToken::CreatePlaceholder(&ph, false)).Char(u'!');
  ph.SetText(u"Ab");
  EXPECT_EQ(MatchesIn(first.Finish(), u"xAb!Ab"), (std::vector<TSpan>{{1, 4}}));
  TPatternPlaceholder empty;
  B e;
  e.Char(u'a').Add(TPatternToken::CreatePlaceholder(&empty, false));
  EXPECT_EQ(MatchesIn(e.Finish(), u"ba"), (std::vector<TSpan>{{1, 2}}));  // also at the end of the text
}

TEST(MatcherTokens, CategoriesScriptsAndBlocks) {
  B b;
  b.Add(TPatternToken::CreateCategories(1u << 8)).Plus();  // Nd
  EXPECT_EQ(MatchesIn(b.Finish(), u"a12\u0663b"), (std::vector<TSpan>{{1, 4}}));
  B g;
  g.Add(TPatternToken::CreateScript(14, false)).Plus();  // Greek
  EXPECT_EQ(MatchesIn(g.Finish(), u"a\u03B1\u03B2b"), (std::vector<TSpan>{{1, 3}}));
  B k;
  k.Add(TPatternToken::CreateBlock(1, true));  // not Basic Latin
  EXPECT_EQ(MatchesIn(k.Finish(), u"a\u00E9\u007F"), (std::vector<TSpan>{{1, 2}}));
}

TEST(MatcherTokens, WordBoundaryEdgeTests) {
  // The four kinds at the start and the end of the limits, for a text starting and ending with a word
  // character, with a non-word character, and an empty text.
  struct Row {
    const char16_t* text;
    bool startHolds[5];  // index = kind
    bool endHolds[5];
  } rows[] = {
      {u"ab", {false, true, false, true, false}, {false, true, false, false, true}},
      {u"-a-", {false, false, true, false, false}, {false, false, true, false, false}},
      {u"", {false, false, true, false, false}, {false, false, true, false, false}},
  };
  for (const Row& r : rows) {
    for (uint8_t kind = 1; kind <= 4; ++kind) {
      SCOPED_TRACE(::testing::Message() << plat::Utf16ToUtf8(r.text) << " kind " << int(kind));
      TPatternMatcher m(std::make_unique<TPattern>());
      TVQEditorDataUnicodeString data(r.text);
      m.FindFirst(&data);
      m.Data = &data;
      m.LimitStart = 0;
      m.LimitEnd = data.Size;
      EXPECT_EQ(m.WordBoundaryAtStart(kind), r.startHolds[kind]);
      EXPECT_EQ(m.WordBoundaryAtEnd(kind), r.endHolds[kind]);
      if (kind >= 3) {
        const bool nonSpaceStart = r.text[0] != 0;
        EXPECT_EQ(m.TermBoundaryAtStart(kind), kind == 3 && nonSpaceStart);
        EXPECT_EQ(m.TermBoundaryAtEnd(kind), kind == 4 && nonSpaceStart);
      }
    }
  }
}
