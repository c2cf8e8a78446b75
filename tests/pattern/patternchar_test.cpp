// Character-set algebra: the edge cases of bounds and emptiness, and a differential test of every
// operation against a plain 65,536-entry reference map.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pattern/VQPatternChar.h"

namespace {

using Ref = std::vector<bool>;

Ref RefOf(const TPatternChar& set) {
  Ref r(65536);
  for (int c = 0; c < 65536; ++c) r[c] = set.Contains(static_cast<char16_t>(c));
  return r;
}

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

// Every operation against a reference map, on random sets that touch both ends of the code space.
TEST(PatternChar, OperationsAgreeWithAReferenceMap) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    auto a = RandomSet(rng), b = RandomSet(rng);
    Ref ra = RefOf(*a), rb = RefOf(*b);
    ExpectInvariant(*a);

    auto u = a->Union(*b);
    auto i = a->Intersect(*b);
    auto c = a->Complement();
    auto s = a->Clone();
    s->Subtract(*b);
    Ref ru = RefOf(*u), ri = RefOf(*i), rc = RefOf(*c), rs = RefOf(*s);
    bool disjoint = true, same = true;
    for (int ch = 0; ch < 65536; ++ch) {
      ASSERT_EQ(ru[ch], ra[ch] || rb[ch]) << "union " << ch;
      ASSERT_EQ(ri[ch], ra[ch] && rb[ch]) << "intersect " << ch;
      ASSERT_EQ(rc[ch], !ra[ch]) << "complement " << ch;
      ASSERT_EQ(rs[ch], ra[ch] && !rb[ch]) << "subtract " << ch;
      disjoint = disjoint && !(ra[ch] && rb[ch]);
      same = same && ra[ch] == rb[ch];
    }
    EXPECT_EQ(a->IsDisjoint(*b), disjoint);
    EXPECT_EQ(a->SameAs(*b), same);
    EXPECT_TRUE(a->SameAs(*a->Clone()));
    for (auto* r : {u.get(), i.get(), c.get(), s.get()}) ExpectInvariant(*r);
    // Subtract trims: the bounds are members (or the set is empty).
    if (!s->IsEmpty()) {
      EXPECT_TRUE(s->Contains(s->Low) && s->Contains(s->High));
    }
  }
}
