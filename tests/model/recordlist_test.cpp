// The record lists that exist only from their first entry: an absent list reads as an empty vector, every way
// of adding makes it (also an insert at the iterators of the absent list, which point into a shared empty
// vector that must never be written), and a record without entries keeps no vector at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "model/TarvexRecordList.h"
#include "model/TarvexResultsRecords.h"

namespace {

TEST(RecordList, AnAbsentListReadsAsEmptyAndEveryAddMakesIt) {
  TRecordList<int> L;
  EXPECT_TRUE(L.empty());
  EXPECT_EQ(L.size(), 0u);
  EXPECT_EQ(L.capacity(), 0u);
  EXPECT_EQ(L.begin(), L.end());
  EXPECT_TRUE(static_cast<const std::vector<int>&>(L).empty());
  // What reads or removes over an absent list leaves it absent and the shared empty vector untouched.
  L.erase(std::remove_if(L.begin(), L.end(), [](int) { return true; }), L.end());
  std::sort(L.begin(), L.end());
  L.resize(0);
  L.reserve(0);
  L.clear();
  EXPECT_EQ(L.capacity(), 0u);

  L.insert(L.begin(), 3);  // at the absent list's own iterator
  L.insert(L.end(), 5);
  L.insert(L.begin() + 1, 4);
  L.push_back(6);
  L.emplace_back(7);
  EXPECT_EQ(L.Items(), (std::vector<int>{3, 4, 5, 6, 7}));
  L.erase(L.begin());
  L.erase(std::remove_if(L.begin(), L.end(), [](int v) { return v % 2 == 0; }), L.end());
  EXPECT_EQ(L.Items(), (std::vector<int>{5, 7}));
  EXPECT_EQ(L.front() + L.back() + L[1], 19);

  TRecordList<int> Other;
  const std::vector<int> More{1, 2};
  Other.insert(Other.end(), More.begin(), More.end());
  EXPECT_EQ(Other.Items(), More);
  Other = std::vector<int>{};
  EXPECT_EQ(Other.capacity(), 0u) << "an empty vector assigned leaves the list absent";

  // A fresh absent list still reads empty: nothing above wrote into the shared empty vector.
  const TRecordList<int> Fresh;
  EXPECT_TRUE(Fresh.empty());
  EXPECT_EQ(Fresh.begin(), Fresh.end());
}

TEST(RecordList, AFileRecordWithoutMatchesHoldsNoLists) {
  TResultsFileSource F;
  EXPECT_EQ(F.Matches.capacity() + F.Contexts.capacity() + F.UniqueMatches.capacity(), 0u);
  F.AddMatch(0, u"x", 0, 0, {}, 4, 5);
  F.AddMatch(0, u"y", 0, 0, {}, 1, 2);
  ASSERT_EQ(F.Matches.size(), 2u);
  EXPECT_EQ(F.Matches[0]->FileStart, 1) << "kept in file order";
  EXPECT_EQ(F.Contexts.capacity() + F.UniqueMatches.capacity(), 0u) << "only the list that got entries exists";
  // Each absent list costs one pointer where a vector cost three.
  EXPECT_EQ(sizeof(TRecordList<std::unique_ptr<TResultsMatch>>), sizeof(void*));
}

}  // namespace
