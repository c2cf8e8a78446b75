// The conversion cache's answers, holders, outcomes, trimming and clearing, played through its public calls as
// the manager program feeds them from its clients.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "ConversionCacheFixture.h"

namespace fs = std::filesystem;
using namespace cachetest;

namespace {

constexpr auto kConv = TCacheList::Converter;
constexpr auto kIF = TCacheList::IFilter;

TEST_F(CacheTest, FirstSlotsAndTheirSubfolders) {
  EXPECT_EQ(cache_.Query(kConv, u"/d/a.doc", 1), -4096);
  EXPECT_TRUE(fs::is_directory(CacheFolder() / "00001"));
  EXPECT_EQ(TextPath(4096), CacheFolder() / "00001/00001000.txt");
  // The same path in the other list is another item with its own slot.
  EXPECT_EQ(cache_.Query(kIF, u"/d/a.doc", 1), -4097);
  EXPECT_EQ(cache_.NextId(), 4098);
  // The copy-data codes name the lists; any other code answers 4 and makes nothing.
  EXPECT_EQ(cache_.QueryByDataCode(cdQueryConvert, u"/d/a.doc", 1), -4096);
  EXPECT_EQ(cache_.QueryByDataCode(cdQueryIFilter, u"/d/a.doc", 1), -4097);
  EXPECT_EQ(cache_.QueryByDataCode(7, u"/d/a.doc", 1), 4);
  EXPECT_EQ(cache_.NextId(), 4098);

  // Slot 8192 is the first of the next block and makes its subfolder.
  TCacheIndex index;
  index.NextId = 8192;
  ASSERT_TRUE(cache_.LoadFrom(index));
  EXPECT_EQ(cache_.Query(kConv, u"/d/b.doc", 1), -8192);
  EXPECT_TRUE(fs::is_directory(CacheFolder() / "00002"));
}

TEST_F(CacheTest, HandingOutASlotRemakesAMissingSubfolderAndRemovesOldFiles) {
  // Files that a lost item left in slot 4096 (a manager killed before it wrote its index).
  MakeFile(TextPath(4096), 10);
  MakeFile(SidePath(4096), 1);
  MakeFile(TextPath(4097), 10);
  EXPECT_EQ(cache_.Query(kConv, u"/d/a.doc", 1), -4096);
  EXPECT_FALSE(fs::exists(TextPath(4096)));
  EXPECT_FALSE(fs::exists(SidePath(4096)));
  EXPECT_TRUE(fs::exists(TextPath(4097)));  // only the slot handed out is cleaned

  fs::remove_all(CacheFolder() / "00001");
  EXPECT_EQ(cache_.Query(kConv, u"/d/b.doc", 1), -4097);
  EXPECT_TRUE(fs::is_directory(CacheFolder() / "00001"));
}

TEST_F(CacheTest, HoldersAnswersAndReconversion) {
  const std::u16string doc = u"/d/a.doc";
  cache_.Times[doc] = 45000.5;
  ASSERT_EQ(cache_.Query(kConv, doc, 1), -4096);
  // While client 1 converts, client 2 is told "busy"; client 1 asking again converts on.
  EXPECT_EQ(cache_.Query(kConv, doc, 2), kCacheAnswerBusy);
  EXPECT_EQ(cache_.Query(kConv, doc, 1), -4096);
  MakeFile(TextPath(4096), 1000);
  MakeFile(SidePath(4096), 1);
  cache_.RecordOutcome(kConv, -4096, coStored, 1);
  EXPECT_EQ(cache_.TotalSize(), 1000);
  EXPECT_EQ(Item(doc)->Status, csStored);

  // Client 2 now reads the cached text and holds it until it reports; client 3 waits meanwhile.
  EXPECT_EQ(cache_.Query(kConv, doc, 2), 4096);
  EXPECT_EQ(cache_.HeldCount(2), 1u);
  EXPECT_EQ(cache_.Query(kConv, doc, 2), 4096);
  EXPECT_EQ(cache_.Query(kConv, doc, 3), kCacheAnswerBusy);
  cache_.RecordOutcome(kConv, 4096, coCacheUsed, 2);
  EXPECT_EQ(cache_.HeldCount(2), 0u);
  EXPECT_EQ(cache_.Query(kConv, doc, 3), 4096);
  cache_.RecordOutcome(kConv, 4096, coCacheUsed, 3);

  // The source saved again: the same slot is handed out, its old files gone, the size no longer counted. An
  // older copy put back counts as a change too.
  for (TDateTime time : {45001.0, 44000.0}) {
    SCOPED_TRACE(time);
    cache_.Times[doc] = time;
    EXPECT_EQ(cache_.Query(kConv, doc, 4), -4096);
    EXPECT_FALSE(fs::exists(TextPath(4096)));
    EXPECT_FALSE(fs::exists(SidePath(4096)));
    EXPECT_EQ(cache_.TotalSize(), 0);
    EXPECT_EQ(cache_.Query(kConv, doc, 5), kCacheAnswerBusy);
    MakeFile(TextPath(4096), 700);
    cache_.RecordOutcome(kConv, -4096, coStored, 4);
    EXPECT_EQ(cache_.TotalSize(), 700);
    EXPECT_EQ(Item(doc)->FileTime, time);
  }
  // A source whose time cannot be read keeps the cached text.
  cache_.Times.erase(doc);
  EXPECT_EQ(cache_.Query(kConv, doc, 6), 4096);
}

TEST_F(CacheTest, OutcomesTable) {
  struct Case {
    int32_t code;
    int32_t laterAnswer;  // what another client hears afterwards; 0 here: the item is gone
  };
  const Case cases[] = {
      {coNoText, 2},
      {coPassword, 3},
      {coFailed, 4},
      {7, 7},
      {kMaxRecordedStatus, kMaxRecordedStatus},
      {coNotStored, 0},
      {coAborted, 0},
      {coCacheUnreadable, 0},
      {coCacheUsed, 0},  // "read from the cache" for a slot handed out to convert: nothing was stored
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const std::u16string doc = u"/d/" + plat::Utf8ToUtf16(std::to_string(n++)) + u".doc";
    const int32_t answer = cache_.Query(kConv, doc, 1);
    ASSERT_LT(answer, 0);
    MakeFile(TextPath(-answer), 5);
    MakeFile(SidePath(-answer), 1);
    cache_.RecordOutcome(kConv, answer, c.code, 1);
    EXPECT_EQ(cache_.HeldCount(1), 0u);
    if (c.laterAnswer != 0) {
      // The status sticks: every later query answers it without converting.
      EXPECT_EQ(cache_.Query(kConv, doc, 2), c.laterAnswer);
      EXPECT_EQ(cache_.Query(kConv, doc, 3), c.laterAnswer);
    } else {
      EXPECT_EQ(Item(doc), nullptr);
      EXPECT_FALSE(fs::exists(TextPath(-answer)));
      EXPECT_FALSE(fs::exists(SidePath(-answer)));
      // Asked again, the file gets a new slot.
      const int32_t next = cache_.NextId();
      EXPECT_EQ(cache_.Query(kConv, doc, 2), -next);
      cache_.RecordOutcome(kConv, -next, coFailed, 2);
    }
  }
}

TEST_F(CacheTest, AVerdictLastsUntilTheSourceChangesAndAFailureNamesItsSlot) {
  for (int32_t code : {coNoText, coPassword, coFailed}) {
    SCOPED_TRACE(code);
    const std::u16string doc = u"/d/verdict" + plat::Utf8ToUtf16(std::to_string(code)) + u".doc";
    cache_.Times[doc] = 45000.0;
    // Clients of this case only.
    const TCacheClient first = 10 * code + 1, other = first + 1, third = first + 2;
    const int32_t answer = cache_.Query(kConv, doc, first);
    ASSERT_LT(answer, 0);
    // While the converting client holds it, no failure's slot is named.
    EXPECT_EQ(cache_.QueryByDataCode(cdFailureConvert, doc, other), csFailed);
    cache_.RecordOutcome(kConv, answer, code, first);
    EXPECT_EQ(cache_.Query(kConv, doc, other), code);
    // Only a failure names its slot (where its client left the reason), and only in its own list.
    EXPECT_EQ(cache_.QueryByDataCode(cdFailureConvert, doc, other), code == coFailed ? -answer : csFailed);
    EXPECT_EQ(cache_.QueryByDataCode(cdFailureIFilter, doc, other), csFailed);
    EXPECT_EQ(cache_.HeldCount(other), 0u);
    // The source saved again: converted anew into the same slot.
    cache_.Times[doc] = 45001.0;
    EXPECT_EQ(cache_.Query(kConv, doc, other), answer);
    EXPECT_EQ(cache_.Query(kConv, doc, third), kCacheAnswerBusy);
  }
  EXPECT_EQ(cache_.QueryByDataCode(cdFailureConvert, u"/d/unknown.doc", 1), csFailed);
}

TEST_F(CacheTest, OutcomesThatAreIgnored) {
  ASSERT_EQ(cache_.Query(kConv, u"/d/a.doc", 1), -4096);
  // Codes that would read as "convert", as a slot, or that no client sends; INT32_MIN has no absolute value;
  // another client, another list and an unknown slot have no say about this item.
  cache_.RecordOutcome(kConv, -4096, 0, 1);
  cache_.RecordOutcome(kConv, -4096, -3, 1);
  cache_.RecordOutcome(kConv, -4096, kFirstCacheSlotId, 1);
  cache_.RecordOutcome(kConv, -4096, INT32_MAX, 1);
  cache_.RecordOutcome(kConv, INT32_MIN, coNotStored, 1);
  cache_.RecordOutcome(kConv, -4096, coNotStored, 2);
  cache_.RecordOutcome(kIF, -4096, coNotStored, 1);
  cache_.RecordOutcome(kConv, -4097, coNotStored, 1);
  ASSERT_NE(Item(u"/d/a.doc"), nullptr);
  EXPECT_EQ(cache_.HeldCount(1), 1u);
  EXPECT_EQ(cache_.Query(kConv, u"/d/a.doc", 1), -4096);
}

TEST_F(CacheTest, TheAnswersSignDoesNotMatter) {
  for (int32_t answer : {-4096, 4096}) {
    SCOPED_TRACE(answer);
    const std::u16string doc = answer < 0 ? u"/d/a.doc" : u"/d/b.doc";
    const int32_t slot = -cache_.Query(kConv, doc, 1);
    cache_.RecordOutcome(kConv, answer < 0 ? -slot : slot, coPassword, 1);
    EXPECT_EQ(Item(doc)->Status, csPassword);
  }
}

TEST_F(CacheTest, PathsDifferingInLetterCaseAreTwoItems) {
  EXPECT_EQ(cache_.Query(kConv, u"/d/a.doc", 1), -4096);
  EXPECT_EQ(cache_.Query(kConv, u"/d/A.doc", 2), -4097);
}

TEST_F(CacheTest, AClientThatLeavesAbandonsItsConversionsAndReleasesItsReads) {
  const int32_t stored = Store(u"/d/stored.doc", 10);
  ASSERT_EQ(cache_.Query(kConv, u"/d/stored.doc", 7), stored);
  ASSERT_EQ(cache_.Query(kConv, u"/d/new.doc", 7), -4097);
  MakeFile(TextPath(4097), 3);  // half written when the client died
  ASSERT_EQ(cache_.Query(kIF, u"/d/new.doc", 7), -4098);
  cache_.ClientLeft(7);
  EXPECT_EQ(cache_.HeldCount(7), 0u);
  EXPECT_EQ(Item(u"/d/new.doc"), nullptr);
  EXPECT_EQ(Item(u"/d/new.doc", kIF), nullptr);
  EXPECT_FALSE(fs::exists(TextPath(4097)));
  // The text it was reading stays, free for the next client.
  EXPECT_EQ(cache_.Query(kConv, u"/d/stored.doc", 8), stored);
  EXPECT_EQ(cache_.TotalSize(), 10);
  // The abandoned file is converted afresh instead of answering "busy" for ever.
  EXPECT_EQ(cache_.Query(kConv, u"/d/new.doc", 8), -4099);
  cache_.ClientLeft(99);  // a client that held nothing
}

TEST_F(CacheTest, TrimmingDeletesTheLeastRecentlyUsedUntilTheRestFits) {
  prefs_.ConvertCacheSizeMBRunning = 1000;
  const int32_t a = Store(u"/d/a.doc", 40 * kMB);  // oldest
  const int32_t b = Store(u"/d/b.doc", 30 * kMB);
  const int32_t c = Store(u"/d/c.doc", 20 * kMB, 1, kIF);
  EXPECT_EQ(cache_.TotalSize(), 90 * kMB);
  cache_.Trim(60);
  EXPECT_EQ(Item(u"/d/a.doc"), nullptr);
  EXPECT_FALSE(fs::exists(TextPath(a)));
  EXPECT_FALSE(fs::exists(SidePath(a)));
  EXPECT_NE(Item(u"/d/b.doc"), nullptr);
  EXPECT_NE(Item(u"/d/c.doc", kIF), nullptr);
  EXPECT_TRUE(fs::exists(TextPath(b)));
  EXPECT_TRUE(fs::exists(TextPath(c)));
  EXPECT_EQ(cache_.TotalSize(), 50 * kMB);
  // Under the limit nothing goes.
  cache_.Trim(50);
  EXPECT_EQ(cache_.TotalSize(), 50 * kMB);
}

TEST_F(CacheTest, TrimmingFollowsLastUseNotTheOrderOfCreation) {
  prefs_.ConvertCacheSizeMBRunning = 1000;
  Store(u"/d/a.doc", 40 * kMB);
  Store(u"/d/b.doc", 30 * kMB);
  Store(u"/d/c.doc", 20 * kMB);
  // Using a again makes b the oldest: dropping b alone brings 90 MB to 60.
  cache_.RecordOutcome(kConv, cache_.Query(kConv, u"/d/a.doc", 2), coCacheUsed, 2);
  cache_.Trim(60);
  EXPECT_NE(Item(u"/d/a.doc"), nullptr);
  EXPECT_EQ(Item(u"/d/b.doc"), nullptr);
  EXPECT_NE(Item(u"/d/c.doc"), nullptr);
}

TEST_F(CacheTest, TrimmingAfterAStoredTextUsesTheRunningLimit) {
  prefs_.ConvertCacheSizeMBRunning = 50;
  Store(u"/d/a.doc", 30 * kMB);
  Store(u"/d/b.doc", 30 * kMB);  // 60 MB: the older one goes at once
  EXPECT_EQ(Item(u"/d/a.doc"), nullptr);
  EXPECT_NE(Item(u"/d/b.doc"), nullptr);
  EXPECT_EQ(cache_.TotalSize(), 30 * kMB);
}

TEST_F(CacheTest, HeldItemsAreNeverTrimmedOrCleared) {
  prefs_.ConvertCacheSizeMBRunning = 1000;
  const int32_t a = Store(u"/d/a.doc", 40 * kMB);
  const int32_t b = Store(u"/d/b.doc", 30 * kMB);
  ASSERT_EQ(cache_.Query(kConv, u"/d/a.doc", 2), a);
  ASSERT_EQ(cache_.Query(kConv, u"/d/b.doc", 3), b);
  ASSERT_EQ(cache_.Query(kConv, u"/d/c.doc", 4), -4098);
  cache_.Trim(10);
  cache_.Trim(0);
  cache_.Clear();
  EXPECT_NE(Item(u"/d/a.doc"), nullptr);
  EXPECT_NE(Item(u"/d/b.doc"), nullptr);
  EXPECT_NE(Item(u"/d/c.doc"), nullptr);
  EXPECT_TRUE(fs::exists(TextPath(a)));
  EXPECT_EQ(cache_.TotalSize(), 70 * kMB);
  EXPECT_EQ(cache_.NextId(), 4099);  // not empty: slots keep counting
}

TEST_F(CacheTest, ClearingDeletesEverythingUnheldAndStartsAgainAtTheFirstSlot) {
  Store(u"/d/a.doc", 100);
  Store(u"/d/b.doc", 100, 1, kIF);
  cache_.RecordOutcome(kConv, cache_.Query(kConv, u"/d/c.doc", 1), coNoText, 1);
  cache_.Clear();
  EXPECT_EQ(cache_.List(kConv).Count() + cache_.List(kIF).Count(), 0u);
  EXPECT_EQ(cache_.TotalSize(), 0);
  EXPECT_EQ(cache_.NextId(), kFirstCacheSlotId);
  EXPECT_FALSE(fs::exists(CacheFolder() / "00001"));  // the emptied subfolder is removed
  EXPECT_EQ(cache_.Query(kConv, u"/d/z.doc", 1), -4096);
  cache_.RecordOutcome(kConv, -4096, coNoText, 1);
  // Trimming to 0 MB is clearing.
  Store(u"/d/y.doc", 100);
  cache_.Trim(0);
  EXPECT_EQ(cache_.List(kConv).Count(), 0u);
  cache_.Trim(10);  // an empty cache: nothing to do
}

TEST_F(CacheTest, TheLastClientLeavingTrimsToThePersistentLimitAndWritesTheIndex) {
  prefs_.ConvertCacheSizeMBRunning = 1000;
  prefs_.ConvertCacheSizeMBPersist = 50;
  Store(u"/d/a.doc", 40 * kMB);
  Store(u"/d/b.doc", 30 * kMB);
  cache_.ClientLeft(1);
  ASSERT_TRUE(cache_.LastClientLeft());
  EXPECT_EQ(cache_.TotalSize(), 30 * kMB);
  TTestCache next(prefs_);
  ASSERT_TRUE(next.LoadIndex());
  EXPECT_EQ(next.List(kConv).Count(), 1u);
  EXPECT_NE(next.List(kConv).Find(u"/d/b.doc"), nullptr);
  EXPECT_EQ(next.TotalSize(), 30 * kMB);
  EXPECT_EQ(next.NextId(), 4098);
}

}  // namespace
