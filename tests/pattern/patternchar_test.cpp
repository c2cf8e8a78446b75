// Character sets: the edge cases of bounds and emptiness, a differential test of the set algebra against
// plain membership, the sets built from Unicode properties and code pages, and the shared sets.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pattern/VQPatternChar.h"

namespace {

// The map invariant: exactly High - Low + 1 entries, none for the empty range.
void ExpectInvariant(const TPatternChar& set) {
  if (set.High < set.Low)
    EXPECT_TRUE(set.Map.empty());
  else
    EXPECT_EQ(set.Map.size(), size_t(set.High - set.Low + 1));
}

// A random set: a few ranges and single characters, sometimes far apart, sometimes at the ends.
std::unique_ptr<TPatternChar> RandomSet(std::mt19937& rng) {
  auto set = std::make_unique<TPatternChar>();
  int pieces = rng() % 5;
  for (int i = 0; i < pieces; ++i) {
    int kind = rng() % 4;
    char16_t a = kind == 0 ? 0 : kind == 1 ? 0xFFFF - rng() % 8 : static_cast<char16_t>(rng() % 400);
    char16_t b = static_cast<char16_t>(std::min<int>(0xFFFF, a + rng() % 40));
    for (int c = a; c <= b; ++c)
      if (rng() % 3) set->Include(static_cast<char16_t>(c));
  }
  if (rng() % 4 == 0 && !set->IsEmpty()) set->Exclude(set->Low);
  return set;
}

}  // namespace

TEST(PatternChar, UnionOfTwoDistantCharactersKeepsTheGapEmpty) {
  auto u = TPatternChar::Create(u'a')->Union(*TPatternChar::Create(u'z'));
  EXPECT_EQ(u->Low, u'a');
  EXPECT_EQ(u->High, u'z');
  EXPECT_EQ(u->MemberCount(), 2);
  EXPECT_TRUE(u->Contains(u'a') && u->Contains(u'z') && !u->Contains(u'm'));
  ExpectInvariant(*u);
}

TEST(PatternChar, SubtractOfItselfIsEmpty) {
  auto set = TPatternChar::CreateFromChars(u"+-0123456789");
  set->Subtract(*set->Clone());
  EXPECT_LT(set->High, set->Low);
  EXPECT_TRUE(set->IsEmpty());
  ExpectInvariant(*set);
}

TEST(PatternChar, SubtractTrimsToTheMembersLeft) {
  auto set = TPatternChar::CreateRange(u'a', u'z');
  set->Subtract(*TPatternChar::CreateRange(u'a', u'c')->Union(*TPatternChar::CreateRange(u'x', u'z')));
  EXPECT_EQ(set->Low, u'd');
  EXPECT_EQ(set->High, u'w');
  ExpectInvariant(*set);
}

TEST(PatternChar, ComplementAtTheEndsOfTheCodeSpace) {
  auto all = TPatternChar::CreateRange(0, 0xFFFF);
  EXPECT_TRUE(all->Complement()->IsEmpty());

  auto everything = TPatternChar().Complement();
  EXPECT_EQ(everything->Low, 0);
  EXPECT_EQ(everything->High, 0xFFFF);
  EXPECT_EQ(everything->MemberCount(), 65536);

  // A set holding 0..5 and 65535: the complement starts after the leading run and ends before 65535.
  auto edges = TPatternChar::CreateRange(0, 5);
  edges->Include(0xFFFF);
  auto c = edges->Complement();
  EXPECT_EQ(c->Low, 6);
  EXPECT_EQ(c->High, 0xFFFE);
  ExpectInvariant(*c);
}

TEST(PatternChar, ConstructorsAndInPlaceEdits) {
  auto r = TPatternChar::CreateRange(u'z', u'a');  // either order
  EXPECT_EQ(r->Low, u'a');
  EXPECT_EQ(r->High, u'z');
  auto f = TPatternChar::CreateFromChars(u"09AF");
  EXPECT_EQ(f->Low, u'0');
  EXPECT_EQ(f->High, u'F');
  EXPECT_EQ(f->MemberCount(), 4);
  EXPECT_TRUE(TPatternChar::CreateFromChars(u"")->IsEmpty());

  auto set = TPatternChar::Create(u'm');
  set->Include(u'a');  // widens at the front
  set->Include(u'z');  // and at the back
  EXPECT_EQ(set->Low, u'a');
  EXPECT_EQ(set->High, u'z');
  set->Exclude(u'm');
  set->Exclude(u'Q');  // outside the range: nothing happens
  EXPECT_EQ(set->MemberCount(), 2);
  ExpectInvariant(*set);

  // A covered range whose entries are all unset is still empty.
  auto holey = TPatternChar::Create(u'x');
  holey->Exclude(u'x');
  EXPECT_TRUE(holey->IsEmpty());
  EXPECT_TRUE(holey->SameAs(TPatternChar()));
}

TEST(PatternChar, SameAsIgnoresTheCoveredRange) {
  auto narrow = TPatternChar::CreateFromChars(u"bd");
  auto wide = TPatternChar::CreateRange(u'a', u'e');
  wide->Subtract(*TPatternChar::CreateFromChars(u"ace"));
  wide->Include(u'a');
  wide->Exclude(u'a');  // same members, wider map
  EXPECT_TRUE(narrow->SameAs(*wide));
  EXPECT_TRUE(wide->SameAs(*narrow));
  wide->Include(u'e');
  EXPECT_FALSE(narrow->SameAs(*wide));
}

// Every operation against a reference map, on random sets that touch both ends of the code space. The
// random sets live in 0..440 and 0xFFF8..0xFFFF, so those ranges and a stride through the middle are
// compared (the whole code space makes the test slow under the sanitizers without finding more).
TEST(PatternChar, OperationsAgreeWithAReferenceMap) {
  std::vector<char16_t> probes;
  for (int c = 0; c < 600; ++c) probes.push_back(static_cast<char16_t>(c));
  for (int c = 600; c < 0xFF00; c += 97) probes.push_back(static_cast<char16_t>(c));
  for (int c = 0xFF00; c <= 0xFFFF; ++c) probes.push_back(static_cast<char16_t>(c));
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    auto a = RandomSet(rng), b = RandomSet(rng);
    ExpectInvariant(*a);

    auto u = a->Union(*b);
    auto i = a->Intersect(*b);
    auto c = a->Complement();
    auto s = a->Clone();
    s->Subtract(*b);
    bool disjoint = true, same = true;
    for (char16_t ch : probes) {
      const bool ia = a->Contains(ch), ib = b->Contains(ch);
      ASSERT_EQ(u->Contains(ch), ia || ib) << "union " << int(ch);
      ASSERT_EQ(i->Contains(ch), ia && ib) << "intersect " << int(ch);
      ASSERT_EQ(c->Contains(ch), !ia) << "complement " << int(ch);
      ASSERT_EQ(s->Contains(ch), ia && !ib) << "subtract " << int(ch);
      disjoint = disjoint && !(ia && ib);
      same = same && ia == ib;
    }
    EXPECT_EQ(a->IsDisjoint(*b), disjoint);
    EXPECT_EQ(a->SameAs(*b), same);
    EXPECT_TRUE(a->SameAs(*a->Clone()));
    EXPECT_EQ(c->MemberCount(), 65536 - a->MemberCount());
    for (auto* r : {u.get(), i.get(), c.get(), s.get()}) ExpectInvariant(*r);
    // Subtract trims: the bounds are members (or the set is empty).
    if (!s->IsEmpty()) {
      EXPECT_TRUE(s->Contains(s->Low) && s->Contains(s->High));
    }
  }
}

TEST(PatternChar, BothCasesFromTheCaseMaps) {
  auto a = TPatternChar::CreateBothCases(u'a');
  EXPECT_EQ(a->Low, u'A');
  EXPECT_EQ(a->High, u'a');
  EXPECT_EQ(a->MemberCount(), 2);
  // No case variants: a one-element set.
  for (char16_t c : {u'1', u'_', char16_t(0x00DF), char16_t(0x4E00)}) {
    SCOPED_TRACE(int(c));
    auto one = TPatternChar::CreateBothCases(c);
    EXPECT_EQ(one->MemberCount(), 1);
    EXPECT_TRUE(one->Contains(c));
  }
  // Long s lowercases to itself and uppercases to S: the set holds S and long s, not s.
  auto longS = TPatternChar::CreateBothCases(0x017F);
  EXPECT_TRUE(longS->Contains(u'S') && longS->Contains(0x017F) && !longS->Contains(u's'));

  auto range = TPatternChar::CreateRange(u'a', u'c')->BothCases();
  EXPECT_EQ(range->MemberCount(), 6);
  EXPECT_TRUE(range->Contains(u'B') && range->Contains(u'b'));
}

TEST(PatternChar, BlocksCategoriesAndScripts) {
  // A negated block holds everything outside it, nothing inside, not even its last two code units.
  struct Row {
    uint8_t block;
    char16_t first, last;
  } rows[] = {{1, 0x0000, 0x007F}, {49, 0x2000, 0x206F}, {105, 0xFFF0, 0xFFFF}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.block);
    auto in = TPatternChar::CreateBlock(r.block, false);
    auto out = TPatternChar::CreateBlock(r.block, true);
    EXPECT_EQ(in->Low, r.first);
    EXPECT_EQ(in->High, r.last);
    for (char16_t c : {r.first, char16_t(r.last - 1), r.last}) {
      EXPECT_TRUE(in->Contains(c));
      EXPECT_FALSE(out->Contains(c));
    }
    EXPECT_EQ(out->MemberCount(), 65536 - (r.last - r.first + 1));
    EXPECT_TRUE(in->IntersectsBlock(r.block));
    EXPECT_FALSE(out->IntersectsBlock(r.block));
  }

  constexpr uint32_t kNd = 1u << 8, kZs = 1u << 22;
  auto digits = TPatternChar::CreateCategories(kNd);
  EXPECT_EQ(digits->Low, u'0');
  EXPECT_TRUE(digits->Contains(0x0660) && !digits->Contains(u'a'));
  EXPECT_TRUE(TPatternChar::CreateCategories(3u << 30)->IsEmpty());  // bits 30 and 31 select nothing
  auto spaces = TPatternChar::CreateCategories(kZs);
  EXPECT_TRUE(spaces->Contains(u' ') && spaces->Contains(0x3000) && spaces->Contains(0x180E));
  EXPECT_TRUE(spaces->IntersectsCategories(kZs | kNd));
  EXPECT_FALSE(spaces->IntersectsCategories(kNd));
  // A set asked for again is the caller's own copy: changing one leaves the next one asked for whole.
  digits->Exclude(u'5');
  digits->Include(u'x');
  auto again = TPatternChar::CreateCategories(kNd);
  EXPECT_TRUE(again->Contains(u'5') && !again->Contains(u'x'));
  EXPECT_FALSE(again->Shared);

  constexpr uint8_t kGreek = 14, kLatin = 27;
  auto greek = TPatternChar::CreateScript(kGreek, false);
  EXPECT_TRUE(greek->Contains(0x03B1) && !greek->Contains(u'a'));
  EXPECT_TRUE(greek->IntersectsScript(kGreek));
  EXPECT_FALSE(greek->IntersectsScript(kLatin));
  auto notGreek = TPatternChar::CreateScript(kGreek, true);
  EXPECT_TRUE(notGreek->Contains(u'a') && !notGreek->Contains(0x03B1));
  EXPECT_EQ(greek->MemberCount() + notGreek->MemberCount(), 65536);
}

TEST(PatternChar, BytesOfSingleByteFormats) {
  constexpr TVQEditDataFormat kWin1252 = 10, kRaw = 0;
  TPatternBytes bytes;
  bytes.set(0x80).set('a');
  // In Windows 1252 byte 0x80 is the euro sign; in raw bytes it is U+0080.
  auto set = TPatternChar::CreateFromChars(u"a\u20AC");
  set->Include(0x80);
  set->ExcludeBytes(bytes, kWin1252);
  EXPECT_FALSE(set->Contains(0x20AC));
  EXPECT_FALSE(set->Contains(u'a'));
  EXPECT_TRUE(set->Contains(0x80));

  auto euro = TPatternChar::Create(0x20AC);
  TPatternBytes covered = bytes;
  euro->RemoveCoveredBytes(covered, kWin1252);
  EXPECT_FALSE(covered.test(0x80));
  EXPECT_TRUE(covered.test('a'));
  covered = bytes;
  euro->RemoveCoveredBytes(covered, kRaw);
  EXPECT_TRUE(covered.test(0x80));
}

TEST(PatternChar, SharedSets) {
  struct Row {
    TSharedCharSet set;
    int count;
    const char16_t* some;
    const char16_t* none;
  } rows[] = {
      {TSharedCharSet::Digits, 10, u"09", u"a"},
      {TSharedCharSet::SignedDigits, 12, u"+-5", u"."},
      {TSharedCharSet::HexUpper, 16, u"0F", u"f"},
      {TSharedCharSet::HexLower, 16, u"0f", u"F"},
      {TSharedCharSet::HexDigits, 22, u"9Ff", u"g"},
      {TSharedCharSet::Upper, 26, u"AZ", u"a"},
      {TSharedCharSet::Lower, 26, u"az", u"A"},
      {TSharedCharSet::Letters, 52, u"Az", u"0"},
      {TSharedCharSet::LowerDigits, 36, u"z9", u"Z"},
      {TSharedCharSet::UpperDigits, 36, u"Z9", u"z"},
      {TSharedCharSet::LettersDigits, 62, u"aZ0", u"_"},
      {TSharedCharSet::AsciiWord, 63, u"_a0", u"-"},
      {TSharedCharSet::LineBreaks, 4, u"\n\v\f\r", u"\t"},
      {TSharedCharSet::SpaceControls, 6, u"\t ", u"\u00A0"},
      {TSharedCharSet::Whitespace, -1, u"\t\r \u00A0\u3000\u2028\u2029", u"\u0085\u200C"},
      {TSharedCharSet::Ascii, 128, u"\u007F", u"\u0080"},
      {TSharedCharSet::Blank, 2, u"\t ", u"\n"},
      {TSharedCharSet::Controls, 33, u"\u0000\u001F\u007F", u" "},
      {TSharedCharSet::Graphic, 94, u"!~", u" "},
      {TSharedCharSet::Printable, 95, u" ~", u"\u007F"},
      {TSharedCharSet::Punctuation, 32, u"!/:@[`{~", u"0aA"},
      {TSharedCharSet::XmlNameStart, 54, u"a:_", u"-"},
      {TSharedCharSet::XmlNameChars, 66, u"-.:_9", u" "},
  };
  ASSERT_EQ(std::size(rows), size_t(kSharedCharSetCount));
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.set));
    const TPatternChar* s = SharedCharSet(r.set);
    EXPECT_TRUE(s->Shared);
    EXPECT_EQ(s, SharedCharSet(r.set));  // built once
    if (r.count >= 0) {
      EXPECT_EQ(s->MemberCount(), r.count);
    }
    for (const char16_t* c = r.some; *c; ++c) EXPECT_TRUE(s->Contains(*c)) << int(*c);
    for (const char16_t* c = r.none; *c; ++c) EXPECT_FALSE(s->Contains(*c)) << int(*c);
    ExpectInvariant(*s);
  }
  EXPECT_TRUE(SharedCharSet(TSharedCharSet::Controls)->Contains(0));
}
