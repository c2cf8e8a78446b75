// The results model: adding files without waiting (the queue while a reader holds the lock, several writers
// at once), counters, the memory limit, quick execute, the settings taken from an action, global unique
// entries and navigation.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "model/TarvexAction.h"
#include "model/TarvexResults.h"

namespace {

std::unique_ptr<TResultsFileSource> MatchedFile(int64_t Counted, int Stored, std::u16string Name = u"/f") {
  auto f = std::make_unique<TResultsFileSource>();
  f->FileName = std::move(Name);
  for (int i = 0; i < Stored; ++i) f->AddMatch(0, u"m", 0, 0, {}, i, i + 1);
  f->MatchCountValue = Counted;
  f->Matched = true;
  return f;
}

}  // namespace

TEST(ResultsModel, AddFileQueuesWhileAReaderHoldsTheLock) {
  TTarvexResults r;
  r.AddFile(MatchedFile(2, 2), 0);
  EXPECT_EQ(r.SourceFiles.Count(), 1);
  r.Lock.BeginRead();
  r.AddFile(MatchedFile(3, 3), 0);  // returns at once
  EXPECT_EQ(r.PendingCount(), 1u);
  EXPECT_EQ(r.SourceFiles.Count(), 1);
  r.Lock.EndRead();
  r.AddFile(MatchedFile(4, 4), 0);  // the next adder drains the queue first
  EXPECT_EQ(r.PendingCount(), 0u);
  ASSERT_EQ(r.SourceFiles.Count(), 3);
  EXPECT_EQ(r.SourceFiles.GetItem(1)->MatchCount(), 3);
  EXPECT_EQ(r.MatchCount, 9);
  EXPECT_EQ(r.MatchedFileCount, 3);
  EXPECT_EQ(r.StoredMatchCount, 9);

  r.Lock.BeginRead();
  r.AddFile(MatchedFile(1, 1), 0);
  r.Lock.EndRead();
  r.FlushQueue();
  EXPECT_EQ(r.SourceFiles.Count(), 4);
}

TEST(ResultsModel, FlushQueueClearsTooManyMatchesOnlyWhenAllAreStored) {
  for (auto [stored, cleared] : {std::pair{1000, true}, {900, false}}) {
    TTarvexResults r;
    r.TooManyMatches = true;
    r.Lock.BeginRead();
    r.AddFile(MatchedFile(1000, stored), 0);
    r.Lock.EndRead();
    r.FlushQueue();
    EXPECT_EQ(r.MatchCount, 1000);
    EXPECT_EQ(r.StoredMatchCount, stored);
    EXPECT_EQ(r.TooManyMatches.load(), !cleared) << stored;
  }
}

TEST(ResultsModel, MemoryLimit) {
  // Twice the estimate is compared with the limit: 60 MB against 100 MB is too much.
  TTarvexResults r;
  r.MemoryLimitMegabytes = 100;
  EXPECT_FALSE(r.AccountMemory(40 * 1048576));
  EXPECT_FALSE(r.TooManyMatches);
  EXPECT_TRUE(r.AccountMemory(20 * 1048576));
  EXPECT_TRUE(r.TooManyMatches);

  // A first file whose records are estimated above half the limit.
  TTarvexResults s;
  s.MemoryLimitMegabytes = 1;
  auto f = MatchedFile(1, 0);
  f->AddMatch(0, std::u16string(300000, u'x'), 0, 0, {}, 0, 300000);  // about 600 KB
  s.AddFile(std::move(f), 0);
  EXPECT_TRUE(s.TooManyMatches);
  EXPECT_GT(s.MemoryUsed(), 600000);

  // A large match is accounted at once; PreviousMemory keeps it from being counted twice.
  TTarvexResults t;
  t.MemoryLimitMegabytes = 3;
  auto g = MatchedFile(1, 0);
  TResultsMatch* big = g->AddMatch(0, {}, 0, 0, std::string(2 * kResultsLargeMatchBytes, 'b'), 0, 1);
  int64_t reported = 0;
  EXPECT_TRUE(t.AccountMatch(*big, reported));
  EXPECT_TRUE(t.TooManyMatches);
  EXPECT_EQ(reported, big->MemoryUsage());
  TResultsMatch* small = g->AddMatch(0, u"s", 0, 0, {}, 5, 6);
  EXPECT_FALSE(t.AccountMatch(*small, reported));
  const int64_t estimate = g->MemoryUsage();
  t.AddFile(std::move(g), reported);
  EXPECT_EQ(t.MemoryUsed(), estimate);

  // Quick execute and the find actions keep no details: nothing is accounted.
  TTarvexResults q;
  q.Mode = emQuick;
  q.AddFile(MatchedFile(5, 5), 0);
  EXPECT_EQ(q.MemoryUsed(), 0);

  // A searched file's record that is dropped (nothing found, no empty files kept) counts nothing, and takes back
  // what its worker reported for it; a kept one stays counted.
  TTarvexResults e;
  e.KeepsEmptyFiles = false;
  e.NoteMemory(1000);
  e.AddFile(std::make_unique<TResultsFileSource>(), 1000);
  EXPECT_EQ(e.MemoryUsed(), 0);
  auto kept = MatchedFile(1, 0);
  const int64_t keptEstimate = kept->MemoryUsage();
  e.AddFile(std::move(kept), 0);
  EXPECT_EQ(e.MemoryUsed(), keptEstimate);
}

TEST(ResultsModel, QuickExecuteKeepsCountsOnly) {
  TTarvexResults r;
  r.Mode = emQuick;
  auto f = MatchedFile(3, 3);
  auto t = std::make_unique<TResultsFileTarget>();
  t->SourceFile = f.get();
  for (auto& m : f->Matches) m->AddToTarget(t.get(), true, m->FileStart, m->FileStop);
  TResultsFileSource* raw = f.get();
  r.AddFile(std::move(f), 0);
  r.AddFile(std::move(t), 0);
  EXPECT_EQ(r.MatchCount, 3);
  EXPECT_EQ(r.StoredMatchCount, 3);
  EXPECT_TRUE(raw->Matches.empty());
  EXPECT_FALSE(raw->HasDetails);
  EXPECT_TRUE(r.TargetFiles.GetItem(0)->Replacements.empty());
}

TEST(ResultsModel, FilteredAndUnmatchedFiles) {
  TTarvexResults r;
  auto filtered = std::make_unique<TResultsFileSource>();
  filtered->Filtered = true;
  r.AddFile(std::move(filtered), 0);
  r.AddFile(std::make_unique<TResultsFileSource>(), 0);
  auto deleted = MatchedFile(4, 0);
  deleted->DeletedMatchCount = 2;
  deleted->DeletedUniqueMatchCount = 1;
  r.AddFile(std::move(deleted), 0);
  EXPECT_EQ(r.FilteredFileCount, 1);
  EXPECT_EQ(r.MatchedFileCount, 1);
  EXPECT_EQ(r.DeletedMatchCount, 2);
  EXPECT_EQ(r.DeletedUniqueMatchCount, 1);
  EXPECT_TRUE(r.HasFileUniques);
  r.AddError(tveGlob, u"oops", false);
  EXPECT_EQ(r.ErrorCount(), 1);
  EXPECT_EQ(r.GetErrorText(0), u"oops");
}

TEST(ResultsModel, SetupForAction) {
  TTarvexAction a;
  a.ActionType = atCollect;
  a.GroupMatches = true;
  a.GroupFiles = true;
  a.CollectMinimum = 3;
  a.CaseSensitive = true;
  TTarvexResults r;
  r.SetupForAction(a);
  EXPECT_TRUE(r.GroupMatches);
  EXPECT_TRUE(r.GroupFiles);
  EXPECT_EQ(r.CollectMinimum, 3);
  EXPECT_TRUE(r.CaseSensitive);
  EXPECT_FALSE(r.NumberContexts);

  a.ActionType = atReplace;  // grouping only for simple, search and collect
  a.Context.Numbering = true;
  a.Context.ContextType = ctLine;
  a.SearchType = stHex;
  r.SetupForAction(a);
  EXPECT_FALSE(r.GroupMatches);
  EXPECT_FALSE(r.GroupFiles);
  EXPECT_EQ(r.CollectMinimum, 0);
  EXPECT_TRUE(r.NumberContexts);
  EXPECT_TRUE(r.Binary);
  a.Context.ContextType = ctSection;
  a.Sectioning.SectionType = sctSplit;
  r.SetupForAction(a);
  EXPECT_FALSE(r.NumberContexts);
  a.Context.Extra = ceLines;
  r.SetupForAction(a);
  EXPECT_TRUE(r.NumberContexts);
}

TEST(ResultsModel, GlobalUniquesFromFilesAndGroupedFiles) {
  // Without grouping by files: entries stay with the files and are merged on request.
  TTarvexResults r;
  for (const char16_t* name : {u"/a", u"/b"}) {
    auto f = std::make_unique<TResultsFileSource>();
    f->FileName = name;
    f->Matched = true;
    f->AddUniqueText(u"x", false);
    f->AddUniqueText(u"y", false);
    if (name[1] == u'b') f->AddUniqueText(u"X", false);
    r.AddFile(std::move(f), 0);
  }
  r.UpdateUniqueMatches(false, false);
  ASSERT_EQ(r.UniqueMatches.size(), 2u);
  EXPECT_EQ(r.UniqueMatchCount, 2);
  EXPECT_EQ(r.GetUniqueMatch(0)->MatchCount, 3);
  EXPECT_EQ(r.GetUniqueMatch(0)->FileCount, 2);
  EXPECT_EQ(r.GetUniqueMatchByCount(0)->Text, u"y");
  EXPECT_EQ(r.GetUniqueMatch(5), nullptr);
  r.PruneBelowMinimum(1);
  EXPECT_EQ(r.UniqueMatches.size(), 2u);
  r.PruneBelowMinimum(3);
  EXPECT_EQ(r.UniqueMatches.size(), 1u);
  EXPECT_EQ(r.DeletedMatchCount, 2);
  r.ClearGlobalUniques();
  EXPECT_TRUE(r.UniqueMatches.empty());

  // Grouping by files merges at once and frees the files' entries.
  TTarvexResults g;
  g.GroupFiles = g.GroupMatches = true;
  for (int i = 0; i < 2; ++i) {
    auto f = MatchedFile(0, 0);
    f->AddUniqueText(u"total %MATCHCOUNT%", true);
    f->AddUniqueText(i == 0 ? u"a" : u"b", true);
    f->MatchCountValue = 2;
    g.AddFile(std::move(f), 0);
  }
  EXPECT_EQ(g.UniqueMatchCount, 3);
  EXPECT_TRUE(g.SourceFiles.GetItem(0)->UniqueMatches.empty());
  EXPECT_EQ(g.UniqueMatches.back()->FileCount, 2);  // "total" was found in both files
  g.ShareGlobalUniqueTexts();
  EXPECT_EQ(g.UniqueMatches.back()->Text, u"total 2");
}

TEST(ResultsModel, NavigationInSortOrders) {
  TTarvexResults r;
  for (auto [name, count] : {std::pair{u"/c", 1}, {u"/a", 3}, {u"/b", 2}})
    r.AddFile(MatchedFile(count, count, name), 0);
  const TResultsFile* first = r.SourceFiles.GetItem(0);
  // Order 4 (total inc) walked backwards from the most matches.
  const TResultsFile* a = r.SourceFiles.GetItem(1);
  const TResultsFile* b = r.PreviousFile(a, rsfTotalInc, true);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->FileName, u"/b");
  EXPECT_EQ(r.PreviousFile(b, rsfTotalInc, true), first);
  EXPECT_EQ(r.PreviousFile(first, rsfTotalInc, true), nullptr);
  EXPECT_EQ(r.NextFile(first, rsfNone, true)->FileName, u"/a");
  EXPECT_EQ(r.Lock.State(), plat::TtdReadWriteSync::TState{});
  EXPECT_EQ(r.ListSourceItems(true, true).size(), 0u);  // unlinked records have no items
}

TEST(ResultsModel, ListsItemsOfTheSelection) {
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  TTarvexResults r;
  auto* x = dynamic_cast<TFSFile*>(drive.FindPath(u"/x.txt", false, false, false, true, false));
  auto* y = dynamic_cast<TFSFile*>(drive.FindPath(u"/y.txt", false, false, false, true, false));
  auto fx = r.CreateFileSource(x);
  fx->MarkMatched();
  EXPECT_TRUE(x->Matched);
  EXPECT_EQ(x->SourceResults(), fx.get());
  EXPECT_EQ(fx->FileName, u"/x.txt");
  r.AddFile(std::move(fx), 0);
  r.AddFile(r.CreateFileSource(y), 0);
  EXPECT_EQ(r.ListSourceItems(true, false), std::vector<TFSItem*>{x});
  EXPECT_EQ(r.ListSourceItems(false, true), std::vector<TFSItem*>{y});
  r.SourceFiles.Clear();
  EXPECT_EQ(x->SourceResults(), nullptr);  // a freed record clears the item's pointer
}

// Results that keep no empty records drop, as they are handed over, every record that says nothing beyond the
// file having been searched; anything else stays and counts as it would, and a dropped record leaves no pointer
// behind in its item. A dropped record is freed at once, so the estimate counts nothing for it.
TEST(ResultsModel, EmptyRecordsAreDroppedWhenNotKept) {
  TResultsFileTarget target;
  struct Row {
    const char* what;
    std::function<void(TResultsFileSource&)> make;
    bool kept;
  } rows[] = {
      {"searched, nothing found", [](TResultsFileSource&) {}, false},
      {"skipped as binary", [](TResultsFileSource& f) { f.SkippedBinary = f.Binary = true; }, false},
      {"matched",
       [](TResultsFileSource& f) {
         f.AddMatch(0, u"m", 0, 0, {}, 0, 1);
         f.MarkMatched();
       },
       true},
      {"found, no match kept", [](TResultsFileSource& f) { f.MarkMatched(); }, true},
      {"counted only", [](TResultsFileSource& f) { f.MatchCountValue = 5; }, true},
      {"in error", [](TResultsFileSource& f) { f.ErrorType = tveFileOpen; }, true},
      {"filtered out", [](TResultsFileSource& f) { f.MarkFiltered(); }, true},
      {"with a target", [&](TResultsFileSource& f) { f.TargetFile = &target; }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TFSSelectionBase sel;
    TFSDrive drive(&sel);
    auto* item = dynamic_cast<TFSFile*>(drive.FindPath(u"/x.txt", false, false, false, true, false));
    TTarvexResults r;
    r.KeepsEmptyFiles = false;
    auto f = r.CreateFileSource(item);
    row.make(*f);
    const int64_t estimate = f->MemoryUsage();
    const bool filtered = f->Filtered;
    r.AddFile(std::move(f), 0);
    EXPECT_EQ(r.SourceFiles.Count(), row.kept ? 1 : 0);
    EXPECT_EQ(item->SourceResults() != nullptr, row.kept);
    EXPECT_EQ(r.MemoryUsed(), row.kept ? estimate : 0);
    EXPECT_EQ(r.FilteredFileCount, filtered ? 1 : 0);
  }
}

// A record let go leaves the results and its item, from the added order and from a sort view that had placed
// it, while every count and the memory estimate stay as its adding made them. The hook may let go of the record
// it is handed, which is not placed in any view yet.
TEST(ResultsModel, LettingGoOfARecordKeepsTheCounts) {
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  TTarvexResults r;
  TFSFile* items[3] = {};
  int64_t estimate = 0;
  const auto add = [&](int i, const char16_t* path, int64_t counted) {
    items[i] = dynamic_cast<TFSFile*>(drive.FindPath(path, false, false, false, true, false));
    auto f = r.CreateFileSource(items[i]);
    f->AddMatch(0, u"m", 0, 0, {}, 0, 1);
    f->MatchCountValue = counted;
    f->MarkMatched();
    estimate += f->MemoryUsage();
    r.AddFile(std::move(f), 0);
  };
  add(0, u"/a.txt", 2);
  add(1, u"/b.txt", 3);
  r.SourceFiles.PrepareSortOrder(rsfAlphaInc);
  ASSERT_EQ(r.SourceFiles.ByNameCount(), 2);
  r.Lock.BeginWrite();
  r.LetGoSourceFile(items[0]->SourceResults());
  r.Lock.EndWrite();
  r.OnSourceAdded = [&r](TResultsFileSource& f) { r.LetGoSourceFile(&f); };
  add(2, u"/c.txt", 4);
  EXPECT_EQ(items[0]->SourceResults(), nullptr);
  EXPECT_EQ(items[2]->SourceResults(), nullptr);
  ASSERT_EQ(r.SourceFiles.Count(), 1);
  EXPECT_EQ(r.SourceFiles.GetItem(0), items[1]->SourceResults());
  r.SourceFiles.PrepareSortOrder(rsfAlphaInc);
  EXPECT_EQ(r.SourceFiles.ByNameCount(), 1);
  EXPECT_EQ(r.SourceFiles.GetItemInSortOrder(0, rsfAlphaInc), items[1]->SourceResults());
  EXPECT_EQ(r.MatchedFileCount, 3);
  EXPECT_EQ(r.MatchCount, 9);
  EXPECT_EQ(r.StoredMatchCount, 3);
  EXPECT_EQ(r.MemoryUsed(), estimate);
  TResultsFileSource outside;
  r.LetGoSourceFile(&outside);  // not in the results: left alone
  EXPECT_EQ(r.SourceFiles.Count(), 1);
}

// Several workers add files while a reader holds the lock: none waits, and every file arrives once the
// reader is gone and the queue is flushed. Run under ThreadSanitizer too.
TEST(ResultsModel, WritersNeverWaitForAReader) {
  constexpr int kThreads = 4, kFiles = 250;
  TTarvexResults r;
  r.Lock.BeginRead();
  std::atomic<int> done = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < kFiles; ++i) r.AddFile(MatchedFile(2, 2), 0);
      ++done;
    });
  for (auto& w : workers) w.join();  // they finished while the read lock was still held
  EXPECT_EQ(done.load(), kThreads);
  EXPECT_EQ(r.PendingCount(), static_cast<size_t>(kThreads * kFiles));
  r.Lock.EndRead();

  // Then writers and readers at once.
  std::atomic<bool> stop = false;
  std::thread reader([&] {
    while (!stop) {
      r.Lock.BeginRead();
      volatile int32_t n = r.SourceFiles.Count();
      (void)n;
      r.Lock.EndRead();
    }
  });
  workers.clear();
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < kFiles; ++i) r.AddFile(MatchedFile(1, 1), 0);
    });
  for (auto& w : workers) w.join();
  stop = true;
  reader.join();
  r.FlushQueue();
  EXPECT_EQ(r.SourceFiles.Count(), 2 * kThreads * kFiles);
  EXPECT_EQ(r.MatchCount, 3 * kThreads * kFiles);
  EXPECT_EQ(r.StoredMatchCount, r.MatchCount);
  EXPECT_EQ(r.PendingCount(), 0u);
}

TEST(ResultsModel, PrunedEntriesLeaveTheTargetsThatCollectedThem) {
  TTarvexResults r;
  r.GroupFiles = r.GroupMatches = true;
  auto f = MatchedFile(0, 0);
  for (const char16_t* t : {u"rare", u"common", u"common"}) f->AddUniqueText(t, true);
  r.AddFile(std::move(f), 0);
  r.UpdateUniqueMatches(true, true);
  TResultsFileTarget t;
  for (auto& g : r.UniqueMatches) {
    g->Target = &t;
    t.AddUniqueMatch(g.get());
  }
  r.PruneBelowMinimum(2);
  ASSERT_EQ(t.Collected.size(), 1u);
  EXPECT_EQ(t.Collected[0]->Text, u"common");
}
