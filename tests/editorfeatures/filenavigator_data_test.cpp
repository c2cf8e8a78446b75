// The navigation tree: children merged and sorted by the locale's collation, ranges kept sorted in the array
// and in each node's chain, moves, the range found at a position, the deferred starts and ends, and a tree
// far deeper than any call stack.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "editorfeatures/FileNavigatorData.h"
#include "platform/strings.h"
#include "text/VQCollate.h"

namespace {

std::string Children(const TFileNavigatorDataNode& Node) {
  std::string s;
  for (const TFileNavigatorDataNode* c = Node.FirstChild; c; c = c->NextSibling)
    s += plat::Utf16ToUtf8(c->Caption) + " ";
  return s;
}

std::string Ranges(const TFileNavigatorData& D) {
  std::string s;
  for (int32_t i = 0; i < D.RangeCount(); ++i)
    s += std::to_string(D.GetRange(i)->Start) + "-" + std::to_string(D.GetRange(i)->End) + " ";
  return s;
}

}  // namespace

TEST(FileNavigatorData, ChildrenMergedAndSorted) {
  TFileNavigatorData d;
  // Sorted children (the first child's template decides): caption order without regard to case.
  for (const char16_t* c : {u"delta", u"Bravo", u"alpha", u"charlie"}) d.AddChild(c, false, true, false);
  EXPECT_EQ(Children(d), "alpha Bravo charlie delta ");
  EXPECT_TRUE(d.ChildrenSorted);
  // A merged caption is reused and the order stays.
  TFileNavigatorDataNode* bravo = d.FirstChild->NextSibling;
  EXPECT_EQ(d.AddChild(u"bravo", true, true, false), bravo);
  EXPECT_EQ(d.AddChild(u"Bravo", true, true, true), bravo);
  TFileNavigatorDataNode* lower = d.AddChild(u"bravo", true, true, true);  // case-sensitive: another caption
  EXPECT_NE(lower, bravo);
  d.AddChild(u"beta", false, false, false);  // sorted children stay sorted whatever the new child's template says
  EXPECT_EQ(d.NodeCount(), 6);
  std::string lowered = Children(d);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lowered, "alpha beta bravo bravo charlie delta ");

  // Unsorted children keep their order of arrival; a merge finds an equal caption wherever it stands.
  TFileNavigatorDataNode* p = d.FirstChild;
  TFileNavigatorDataNode* z = p->AddChild(u"z", true, false, false);
  p->AddChild(u"a", true, false, false);
  EXPECT_EQ(p->AddChild(u"z", true, false, false), z);
  p->AddChild(u"m", false, false, false);
  EXPECT_EQ(Children(*p), "z a m ");
  EXPECT_FALSE(p->ChildrenSorted);
  EXPECT_EQ(p->LastChild->Caption, u"m");
  EXPECT_EQ(p->LastChild->Parent, p);
}

TEST(FileNavigatorData, SortedChildrenAgreeWithAWalkFromTheFirstChild) {
  // Sorted children are found by bisection; a walk from the first child (stop at the first greater caption, a
  // merge takes the first equal one) is the reference. Captions repeat and differ in case; merges and plain
  // additions mix, so equal captions stand side by side.
  const char16_t* const words[] = {u"b", u"B", u"a", u"ab", u"Ab", u"c", u"ba", u"bA", u"z", u"Z", u"m"};
  for (bool caseSensitive : {false, true}) {
    TFileNavigatorData d;
    std::vector<std::pair<std::u16string, TFileNavigatorDataNode*>> walk;  // the reference list
    uint32_t seed = caseSensitive ? 7 : 3;
    for (int i = 0; i < 400; ++i) {
      seed = seed * 1103515245u + 12345u;
      const std::u16string caption = words[(seed >> 8) % std::size(words)];
      const bool merge = (seed >> 20) % 3 != 0;
      TFileNavigatorDataNode* got = d.AddChild(caption, merge, true, caseSensitive);
      size_t k = 0;
      TFileNavigatorDataNode* expected = nullptr;
      for (; k < walk.size(); ++k) {
        const int order = LocaleCompareText(walk[k].first, caption, caseSensitive);
        if (merge && order == 0) {
          expected = walk[k].second;
          break;
        }
        if (order > 0) break;
      }
      if (expected) {
        ASSERT_EQ(got, expected) << "step " << i;
        continue;
      }
      walk.insert(walk.begin() + static_cast<ptrdiff_t>(k), {caption, got});
      size_t at = 0;
      for (TFileNavigatorDataNode* c = d.FirstChild; c; c = c->NextSibling, ++at)
        ASSERT_EQ(c, walk[at].second) << "step " << i << " child " << at;
      ASSERT_EQ(at, walk.size());
    }
  }
}

TEST(FileNavigatorData, RangesStaySortedInTheArrayAndTheChain) {
  TFileNavigatorData d;
  TFileNavigatorDataNode* n = d.AddChild(u"n", false, false, false);
  TFileNavigatorDataRange* first = d.AddRange(n, true, false, 50, 10);
  TFileNavigatorDataRange* inner = d.AddRange(n, false, false, 30, 10);
  TFileNavigatorDataRange* later = d.AddRange(nullptr, true, false, 90, 60);
  TFileNavigatorDataRange* early = d.AddRange(n, false, true, 5, 0);
  TFileNavigatorDataRange* twin = d.AddRange(n, false, false, 50, 10);
  EXPECT_EQ(Ranges(d), "0-5 10-30 10-50 10-50 60-90 ");
  // The array puts a new range after equal ones, the chain before them.
  EXPECT_EQ(d.GetRange(2), first);
  EXPECT_EQ(d.GetRange(3), twin);
  EXPECT_EQ(n->FirstRange, early);
  EXPECT_EQ(early->Next, inner);
  EXPECT_EQ(inner->Next, twin);
  EXPECT_EQ(twin->Next, first);
  EXPECT_EQ(n->LastRange, first);
  EXPECT_EQ(first->Prev, twin);
  // The first range is the main one until a range that overrides.
  EXPECT_EQ(n->MainRange, early);
  EXPECT_EQ(later->Node, nullptr);
  EXPECT_FALSE(later->IsLinked());
  EXPECT_EQ(d.IndexOfRange(twin), 3);

  d.MoveRange(inner, 95, 70);
  EXPECT_EQ(Ranges(d), "0-5 10-50 10-50 60-90 70-95 ");
  EXPECT_EQ(d.GetRange(4), inner);
  EXPECT_EQ(early->Next, inner);  // the chain is left as it was
  d.MoveRange(twin, 50, 10);      // unchanged: stays
  EXPECT_EQ(d.GetRange(2), twin);

  // The array grows 1024 entries at a time.
  EXPECT_EQ(d.Capacity(), TFileNavigatorData::kRangeGrowth);
  for (int i = 0; i < 1100; ++i) d.AddRange(nullptr, false, false, 1000 + i, 1000 + i);
  EXPECT_EQ(d.Capacity(), 2 * TFileNavigatorData::kRangeGrowth);
}

TEST(FileNavigatorData, RangeAtAPosition) {
  TFileNavigatorData d;
  TFileNavigatorDataNode* a = d.AddChild(u"a", false, false, false);
  TFileNavigatorDataNode* b = d.AddChild(u"b", false, false, false);
  d.AddRange(a, false, false, 100, 0);       // 0: a, linked
  d.AddRange(nullptr, true, false, 60, 10);  // 1: a fold range inside it
  d.AddRange(b, false, false, 40, 20);       // 2: b, alone
  d.AddRange(a, false, false, 300, 200);     // 3: a's second range
  struct Case {
    int64_t pos;
    bool preferLinked;
    int32_t index;
  };
  for (const Case& c : {Case{5, false, 0}, Case{15, false, 1}, Case{30, false, 2}, Case{30, true, 0}, Case{15, true, 0},
                        Case{60, false, 1}, Case{150, false, -1}, Case{250, true, 3}, Case{400, false, -1}}) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(d.FindRangeAt(c.preferLinked, c.pos), c.index);
  }
  // An unlinked outer range gives way to a linked one around the position, inside it or not.
  TFileNavigatorData e;
  TFileNavigatorDataNode* x = e.AddChild(u"x", false, false, false);
  e.AddRange(nullptr, true, false, 50, 0);
  e.AddRange(x, false, false, 80, 20);
  e.AddRange(x, false, false, 200, 150);
  EXPECT_EQ(e.FindRangeAt(false, 30), 0);
  EXPECT_EQ(e.FindRangeAt(true, 30), 1);
}

TEST(FileNavigatorData, DeferredStartsAndEnds) {
  // top1 [10, 20) with children c1 and c2, top2 [100, 120).
  TFileNavigatorData d;
  TFileNavigatorDataNode* top1 = d.AddChild(u"top1", false, false, false);
  TFileNavigatorDataNode* c1 = top1->AddChild(u"c1", false, false, false);
  TFileNavigatorDataNode* c2 = top1->AddChild(u"c2", false, false, false);
  TFileNavigatorDataNode* top2 = d.AddChild(u"top2", false, false, false);
  TFileNavigatorDataRange* r1 = d.AddRange(top1, false, false, 20, 10);
  TFileNavigatorDataRange* rc1 = d.AddRange(c1, false, false, 40, 30);
  TFileNavigatorDataRange* rc2 = d.AddRange(c2, false, false, 60, 50);
  TFileNavigatorDataRange* r2 = d.AddRange(top2, false, false, 120, 100);
  rc1->DeferredStart = 1;  // first child: the parent's end
  rc2->DeferredStart = 1;  // the previous sibling's end
  r2->DeferredStart = 2;   // top level: 0
  d.ResolveDeferredStarts();
  EXPECT_EQ(rc1->Start, 20);
  EXPECT_EQ(rc2->Start, 40);
  EXPECT_EQ(r2->Start, 0);
  EXPECT_EQ(Ranges(d), "0-120 10-20 20-40 40-60 ");  // moved within the array

  r1->DeferredEnd = 5;   // the last child's end
  rc1->DeferredEnd = 1;  // the next sibling's start
  rc2->DeferredEnd = 1;  // no next sibling: the parent's next sibling
  r2->DeferredEnd = 1;   // nothing follows: the text's end
  d.ResolveDeferredEnds(1000);
  EXPECT_EQ(rc1->End, 40);
  EXPECT_EQ(rc2->End, 0);
  EXPECT_EQ(r2->End, 1000);
  EXPECT_EQ(r1->End, 60);  // c2's end as it stood when top1 was reached (its children come after it)
  rc2->DeferredEnd = 2;    // the next node above the parent's level
  rc1->DeferredEnd = 4;    // no children: as 1
  d.MoveRange(rc1, 0, rc1->Start);
  d.ResolveDeferredEnds(1000);
  EXPECT_EQ(rc2->End, 0);
  EXPECT_EQ(rc1->End, 40);
  for (int32_t i = 1; i < d.RangeCount(); ++i) {
    const TFileNavigatorDataRange* a = d.GetRange(i - 1);
    const TFileNavigatorDataRange* b = d.GetRange(i);
    EXPECT_TRUE(a->Start < b->Start || (a->Start == b->Start && a->End <= b->End));
  }
}

TEST(FileNavigatorData, DeepTreeWalksAndFreesWithoutRecursion) {
  auto d = std::make_unique<TFileNavigatorData>();
  const int depth = 200000;
  TFileNavigatorDataNode* n = d.get();
  for (int i = 0; i < depth; ++i) {
    n = n->AddChild(u"n", false, false, false);
    TFileNavigatorDataRange* r = d->AddRange(n, true, false, i + 1, i);
    r->DeferredEnd = 1;
    r->DeferredStart = 3;
  }
  d->ResolveDeferredStarts();
  EXPECT_EQ(n->MainRange->Start, n->Parent->MainRange->End);
  d->ResolveDeferredEnds(5000000);
  EXPECT_EQ(d->FirstChild->MainRange->End, 5000000);  // nothing follows any node
  EXPECT_EQ(n->MainRange->End, 5000000);
  EXPECT_EQ(d->FindRangeAt(false, 5), 5);  // the innermost of the ranges around 5
  d.reset();
}

TEST(FileNavigatorData, RangeLookupAgreesWithAPlainWalkAfterChanges) {
  // The lookup bisects over the running largest end; a plain walk from the first range is the reference. Ranges
  // are added out of order and moved, so that the index is rebuilt after each change.
  auto plain = [](const TFileNavigatorData& D, bool PreferLinked, int64_t Pos) {
    int32_t i = 0;
    while (i < D.RangeCount() && D.GetRange(i)->End < Pos && D.GetRange(i)->Start <= Pos) ++i;
    if (i == D.RangeCount() || D.GetRange(i)->Start > Pos) return -1;
    for (int32_t j = i + 1; j < D.RangeCount() && D.GetRange(j)->Start <= Pos; ++j) {
      const TFileNavigatorDataRange* a = D.GetRange(i);
      const TFileNavigatorDataRange* b = D.GetRange(j);
      if (b->End < Pos) continue;
      const bool within = b->Start >= a->Start && b->End <= a->End;
      if (PreferLinked ? (a->IsLinked() ? within && b->IsLinked() : within || b->IsLinked()) : within) i = j;
    }
    return i;
  };
  uint32_t seed = 12345;
  auto next = [&](uint32_t N) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int64_t>((seed >> 8) % N);
  };
  TFileNavigatorData data;
  std::vector<TFileNavigatorDataNode*> nodes;
  for (int n = 0; n < 20; ++n)
    nodes.push_back(data.AddChild(u"n" + plat::Utf8ToUtf16(std::to_string(n)), false, false, false));
  std::vector<TFileNavigatorDataRange*> added;
  auto probe = [&](int Round) {
    for (int k = 0; k < 10; ++k) {
      const int64_t pos = next(1400) - 2;
      for (bool linked : {false, true})
        ASSERT_EQ(data.FindRangeAt(linked, pos), plain(data, linked, pos)) << "round " << Round << " pos " << pos;
    }
  };
  for (int round = 0; round < 200; ++round) {
    const int64_t start = next(1000) - 1, end = start + next(300);
    added.push_back(
        data.AddRange(next(3) == 0 ? nullptr : nodes[static_cast<size_t>(next(20))], false, false, end, start));
    probe(round);
    if (round % 3 == 0) {
      TFileNavigatorDataRange* r = added[static_cast<size_t>(next(static_cast<uint32_t>(added.size())))];
      const int64_t s = next(1000);
      data.MoveRange(r, s + next(200), s);
      probe(round);
    }
  }
}
