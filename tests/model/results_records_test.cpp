// The results records: the orders matches, contexts and unique entries keep, the position searches, pruning,
// count placeholders, display columns, offset correction, orphan contexts, the memory estimate, target
// files, and the results file list with its sorted views.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <random>

#include "model/TarvexResultsRecords.h"
#include "platform/slabpool.h"
#include "primitives/VQOffsetCorrector.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

std::vector<std::pair<int64_t, int64_t>> Ranges(const TResultsFileSource& F) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& m : F.Matches) out.emplace_back(m->FileStart, m->FileStop);
  return out;
}

TResultsMatch* Add(TResultsFileSource& F, int64_t Start, int64_t Stop, std::u16string Text = u"x") {
  return F.AddMatch(0, std::move(Text), 0, 0, {}, Start, Stop);
}

}  // namespace

TEST(ResultsRecords, MatchesKeepStartStopAndArrivalOrder) {
  TResultsFileSource f;
  TResultsMatch* a = Add(f, 10, 20);
  TResultsMatch* b = Add(f, 5, 9);
  TResultsMatch* c = Add(f, 5, 7);
  using R = std::vector<std::pair<int64_t, int64_t>>;
  EXPECT_EQ(Ranges(f), (R{{5, 7}, {5, 9}, {10, 20}}));
  TResultsMatch* d = Add(f, 5, 7);
  EXPECT_EQ(f.Matches[0].get(), c);
  EXPECT_EQ(f.Matches[1].get(), d);  // an equal range goes behind the earlier one
  EXPECT_EQ(f.Matches[2].get(), b);
  EXPECT_EQ(f.Matches[3].get(), a);
  EXPECT_EQ(f.MatchCount(), 4);
  EXPECT_TRUE(f.HasDetails);
  EXPECT_TRUE(f.GroupingStale);
  EXPECT_EQ(f.IndexOfMatch(d), 1);
}

TEST(ResultsRecords, PositionSearches) {
  TResultsFileSource f;
  Add(f, 2, 4);
  Add(f, 4, 4);  // empty: never found
  Add(f, 6, 9);
  Add(f, 9, 12);
  Add(f, 20, 25);
  struct Case {
    int64_t P;
    int64_t AtStart;  // -1: none
    int64_t AfterStart;
    int64_t BeforeStart;
  };
  const Case cases[] = {
      {0, -1, 2, -1},   {2, 2, 2, -1},
      {3, 2, 6, 2},     {4, -1, 6, 2},  // (2,4) ends at 4, but the empty (4,4) starts there
      {5, -1, 6, 2},    {9, 9, 9, 6},   // (6,9) ends at 9 but (9,12) starts there
      {12, 9, 20, 9},   {13, -1, 20, 9},
      {25, 20, -1, 20}, {30, -1, -1, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.P);
    const TResultsMatch* at = f.FindMatchAt(c.P);
    EXPECT_EQ(at ? at->FileStart : -1, c.AtStart);
    const TResultsMatch* after = f.FindMatchAtOrAfter(c.P);
    EXPECT_EQ(after ? after->FileStart : -1, c.AfterStart);
    const TResultsMatch* before = f.FindMatchBefore(c.P);
    EXPECT_EQ(before ? before->FileStart : -1, c.BeforeStart);
  }
  int32_t first = 0, last = 0;
  f.FindMatchesInRange(5, 12, first, last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 3);
  f.FindMatchesInRange(5, 8, first, last);
  EXPECT_EQ(first, -1);
  f.FindMatchesInRange(26, 40, first, last);
  EXPECT_EQ(first, -1);
}

TEST(ResultsRecords, OverlappingMatchFoundFromAnEarlierStart) {
  TResultsFileSource f;
  Add(f, 0, 100);
  Add(f, 10, 12);
  Add(f, 50, 55);
  EXPECT_EQ(f.FindMatchAt(30)->FileStart, 0);  // the long match still covers 30
  EXPECT_EQ(f.FindMatchAt(11)->FileStart, 0);  // the first covering one wins
}

TEST(ResultsRecords, UniqueTextsWithAndWithoutCase) {
  for (bool caseSensitive : {false, true}) {
    TResultsFileSource f;
    f.AddUniqueText(u"Abc", caseSensitive);
    f.AddUniqueText(u"abc", caseSensitive);
    f.AddUniqueText(u"b", caseSensitive);
    EXPECT_EQ(f.MatchCount(), 3);
    ASSERT_EQ(f.UniqueMatchCount, caseSensitive ? 3 : 2);
    EXPECT_EQ(f.UniqueMatches[0]->MatchCount, caseSensitive ? 1 : 2);
    EXPECT_EQ(f.UniqueMatches.back()->Text, u"b");
    EXPECT_FALSE(f.HasDetails);
  }
  TResultsFileSource b;
  b.Binary = true;
  b.AddUniqueBytes("AB", false);
  b.AddUniqueBytes("ab", false);
  b.AddUniqueBytes("ab", true);
  EXPECT_EQ(b.UniqueMatches.size(), 2u);
}

TEST(ResultsRecords, GroupingMatchesAndCountOrder) {
  TResultsFileSource f;
  for (auto [s, t] : {std::pair{0, u"b"}, {5, u"a"}, {10, u"b"}, {15, u"c"}, {20, u"b"}, {25, u"a"}})
    Add(f, s, s + 1, t);
  f.Matches[5]->Replacement = u"z";
  f.UpdateUniqueMatches(true, false);
  ASSERT_EQ(f.UniqueMatches.size(), 3u);
  EXPECT_EQ(f.UniqueMatchCount, 3);
  EXPECT_EQ(f.UniqueMatches[1]->MatchCount, 3);
  EXPECT_EQ(f.UniqueMatches[1]->Matches.size(), 3u);
  EXPECT_EQ(f.Matches[0]->UniqueMatch, f.UniqueMatches[1].get());
  // By count ascending: c (1), a (2), b (3).
  EXPECT_EQ(f.UniqueMatchesByCount[0]->Text, u"c");
  EXPECT_EQ(f.UniqueMatchesByCount[2]->Text, u"b");
  EXPECT_FALSE(f.GroupingStale);

  // Equal counts come out in the reverse of their text order.
  TResultsFileSource g;
  g.AddUniqueText(u"a", true);
  g.AddUniqueText(u"b", true);
  g.AddUniqueText(u"c", true);
  g.UpdateUniqueMatches(true, false);
  EXPECT_EQ(g.UniqueMatchesByCount[0]->Text, u"c");
  EXPECT_EQ(g.UniqueMatchesByCount[2]->Text, u"a");

  // With the replacement as the key.
  TResultsFileSource r;
  Add(r, 0, 1, u"a")->Replacement = u"X";
  Add(r, 2, 3, u"b")->Replacement = u"X";
  r.UpdateUniqueMatches(true, true);
  ASSERT_EQ(r.UniqueMatches.size(), 1u);
  EXPECT_EQ(r.UniqueMatches[0]->Text, u"X");
}

TEST(ResultsRecords, PruneBelowMinimum) {
  TResultsFileSource f;
  const std::pair<const char16_t*, int> counts[] = {{u"one", 1}, {u"two", 2}, {u"three", 3}, {u"five", 5}};
  for (auto [text, n] : counts)
    for (int i = 0; i < n; ++i) f.AddUniqueText(text, true);
  f.UpdateUniqueMatches(true, false);
  const int64_t before = f.MatchCount();
  f.PruneBelowMinimum(1);
  EXPECT_EQ(f.UniqueMatches.size(), 4u);
  f.PruneBelowMinimum(3);
  EXPECT_EQ(f.MatchCount(), before - 3);
  EXPECT_EQ(f.DeletedMatchCount, 3);
  EXPECT_EQ(f.DeletedUniqueMatchCount, 2);
  EXPECT_EQ(f.UniqueMatchCount, 2);
  ASSERT_EQ(f.UniqueMatches.size(), 2u);
  EXPECT_EQ(f.UniqueMatchesByCount.size(), 2u);
  EXPECT_EQ(f.UniqueMatchesByCount[0]->MatchCount, 3);
}

TEST(ResultsRecords, ExpandMatchCount) {
  struct Case {
    std::u16string In, Out;
    bool Changed;
  };
  const Case cases[] = {
      {u"total %MATCHCOUNT%", u"total 7", true},
      {u"%matchcount% and %MATCHCOUNT%", u"7 and %MATCHCOUNT%", true},  // lower case found; only the first
      {u"n=%MatchCount:4Z%.", u"n=0007.", true},
      {u"%MATCHCOUNT:4Z", u"%MATCHCOUNT:4Z", false},  // no closing "%"
      {u"%MATCHCOUNT", u"%MATCHCOUNT", false},
      {u"%MATCHCOUNTX%", u"%MATCHCOUNTX%", false},
      {u"plain", u"plain", false},
  };
  for (const Case& c : cases) {
    TResultsUniqueMatch u;
    u.Text = c.In;
    u.MatchCount = 7;
    EXPECT_EQ(u.ExpandMatchCount(), c.Changed);
    EXPECT_EQ(u.Text, c.Out);
  }
  TResultsUniqueMatch b;
  b.Bytes = "[%matchcount%]";
  b.MatchCount = 12;
  EXPECT_TRUE(b.ExpandMatchCount());
  EXPECT_EQ(b.Bytes, "[12]");
  // A count beyond 32 bits is shown saturated.
  TResultsUniqueMatch big;
  big.Text = u"%MATCHCOUNT%";
  big.MatchCount = int64_t{1} << 40;
  big.ExpandMatchCount();
  EXPECT_EQ(big.Text, u"2147483647");
}

TEST(ResultsRecords, DisplayColumns) {
  struct Case {
    std::u16string Context;
    int32_t Start;
    int32_t Column;
  };
  const Case cases[] = {
      {u"\tabcd-match", 6, 12},                     // a tab to 8, then four characters
      {u"ab\tc", 4, 8},         {u"ab\ncd", 5, 2},  // the line break ends the walk
      {u"e\u0301xy", 4, 2},                         // a combining mark takes no room
      {u"abc", 100, 3},                             // a start past the text stops at its end
  };
  for (const Case& c : cases) {
    TResultsFileSource f;
    TResultsContext* ctx = f.InsertContext(0, 1, 0, 0, 0, 10, {}, c.Context);
    TResultsMatch* m = Add(f, 0, 1);
    m->SetContext(ctx, c.Start);
    f.ComputeColumns(8);
    EXPECT_EQ(m->DisplayColumn, c.Column) << c.Start;
    EXPECT_EQ(f.MaxColumn, c.Column);
  }
  TResultsFileSource binary;
  binary.Binary = true;
  TResultsContext* ctx = binary.InsertContext(0, 1, 0, 0, 0, 10, {}, u"\tabc");
  TResultsMatch* m = Add(binary, 0, 1);
  m->SetContext(ctx, 3);
  binary.ComputeColumns(8);
  EXPECT_EQ(m->DisplayColumn, 0);
}

TEST(ResultsRecords, FindAndInsertContexts) {
  TResultsFileSource f;
  TResultsContext* found = nullptr;
  EXPECT_EQ(f.FindContext(0, 0, 10, 20, found), 0);
  EXPECT_EQ(found, nullptr);
  TResultsContext* a = f.InsertContext(0, 1, 0, 0, 10, 20, {}, u"a");
  EXPECT_EQ(f.FindContext(0, 0, 30, 40, found), 1);
  TResultsContext* c = f.InsertContext(1, 3, 0, 0, 30, 40, {}, u"c");
  EXPECT_EQ(f.FindContext(0, 0, 10, 20, found), 0);
  EXPECT_EQ(found, a);
  // The same range of another step is a context of its own, placed behind.
  EXPECT_EQ(f.FindContext(0, 1, 10, 20, found), 1);
  EXPECT_EQ(found, nullptr);
  TResultsContext* a1 = f.InsertContext(1, 1, 1, 0, 10, 20, {}, u"a1");
  EXPECT_EQ(f.FindContext(0, 1, 10, 20, found), 1);
  EXPECT_EQ(found, a1);
  EXPECT_EQ(f.FindContext(0, 0, 5, 8, found), 0);
  EXPECT_EQ(f.IndexOfContext(c), 2);
  EXPECT_EQ(f.IndexOfContext(a1), 1);
  EXPECT_EQ(c->Text, u"c");
}

TEST(ResultsRecords, CorrectOffsets) {
  TResultsFileSource f;
  TResultsContext* c = f.InsertContext(0, 1, 0, 0, 10, 30, {}, u"ctx");
  Add(f, 12, 14);
  Add(f, 20, 25);
  TOffsetCorrector none;
  f.CorrectOffsets(none);
  EXPECT_EQ(f.Matches[0]->FileStart, 12);
  EXPECT_EQ(c->FileStop, 30);

  TOffsetCorrector k;
  k.AddChange(15, 5);  // five inserted at 15
  f.CorrectOffsets(k);
  using R = std::vector<std::pair<int64_t, int64_t>>;
  EXPECT_EQ(Ranges(f), (R{{12, 14}, {25, 30}}));
  EXPECT_EQ(c->FileStart, 10);
  EXPECT_EQ(c->FileStop, 35);

  TResultsFileTarget t;
  TResultsMatch m1, m2;
  m1.TargetStart = 0, m1.TargetStop = 4;
  m2.TargetStart = 10, m2.TargetStop = 12;
  t.AddReplacement(&m2);
  t.AddReplacement(&m1);
  TOffsetCorrector del;
  del.AddChange(2, -4);  // positions 2..6 deleted
  t.CorrectOffsets(del);
  EXPECT_EQ(m1.TargetStart, 0);
  EXPECT_EQ(m1.TargetStop, 2);
  EXPECT_EQ(m2.TargetStart, 6);
  EXPECT_EQ(t.Replacements[0], &m1);
}

TEST(ResultsRecords, RemoveOrphanContexts) {
  TResultsFileSource f;
  for (int i = 0; i < 6; ++i) f.InsertContext(i, i + 1, 0, 0, i * 10, i * 10 + 10, {}, u"line");
  std::vector<TResultsContext*> c;
  for (auto& x : f.Contexts) c.push_back(x.get());
  // A match spanning contexts 1 to 2 with extras 0 and 3; context 5 holds another; context 4 holds none.
  TResultsMatch* m = Add(f, 15, 25);
  m->SetFirstContext(c[1], 5);
  m->SetLastContext(c[2], 5);
  m->SetFirstContextExtra(c[0]);
  m->SetLastContextExtra(c[3]);
  Add(f, 51, 52)->SetContext(c[5], 2);
  f.RemoveOrphanContexts();
  ASSERT_EQ(f.Contexts.size(), 5u);
  EXPECT_EQ(f.Contexts[3].get(), c[3]);
  EXPECT_EQ(f.Contexts[4].get(), c[5]);
}

// The estimate counts blocks as glibc's malloc hands them out (request plus an 8-byte header, rounded up to 16,
// at least 32), pooled records at their size rounded up to 16, strings' characters only past the string's own
// room (7 UTF-16 units, 15 bytes), and an optional string's object only when it holds something.
TEST(ResultsRecords, MemoryUsageFollowsTheFormula) {
  const auto block = [](int64_t Request) { return std::max<int64_t>(32, (Request + 8 + 15) & ~int64_t{15}); };
  const auto pooled = [](size_t Size) { return static_cast<int64_t>((Size + 15) & ~size_t{15}); };
  TResultsFileSource f;
  f.Contexts.reserve(2);
  f.Matches.reserve(4);
  f.InsertContext(0, 1, 0, 0, 0, 5, "", u"hello");
  f.InsertContext(1, 2, 0, 0, 6, 30, "", u"a line of twenty-four ch");  // 24 units: 50 bytes out of line
  TResultsMatch* m = f.AddMatch(0, u"he", 0, 0, "xyz", 0, 2);
  m->SetReplacement(u"HE");
  m->SetReplaceBytes("q");
  f.AddMatch(0, u"twenty-four", 0, 0, {}, 16, 27);  // 11 units: 24 bytes out of line
  const int64_t record = block(sizeof(TResultsFileSource));
  const int64_t lists = (block(24) + block(2 * 8)) + (block(24) + block(4 * 8));
  const int64_t contexts = pooled(sizeof(TResultsContext)) + (pooled(sizeof(TResultsContext)) + block(50));
  const int64_t optional = block(32);  // a held string object, its characters inside it
  const int64_t matches = (pooled(sizeof(TResultsMatch)) + 3 * optional) + (pooled(sizeof(TResultsMatch)) + block(24));
  EXPECT_EQ(f.MemoryUsage(), record + lists + contexts + matches);

  TResultsFileSource u;
  u.AddUniqueText(u"word", true);
  EXPECT_EQ(u.MemoryUsage(), record + block(24) + block(8) + block(sizeof(TResultsUniqueFileMatch)));
  TResultsFileTarget t;
  EXPECT_EQ(t.MemoryUsage(), static_cast<int64_t>(sizeof(TResultsFileTarget)));
}

// Neither a search without replacement nor a text file pays for the strings it does not use.
TEST(ResultsRecords, AMatchWithoutBytesOrReplacementHoldsNoStringsForThem) {
  TResultsFileSource f;
  TResultsMatch* m = f.AddMatch(0, u"a text longer than the inline room", 0, 0, {}, 0, 34);
  EXPECT_FALSE(m->Bytes.Held());
  EXPECT_FALSE(m->Replacement.Held());
  EXPECT_FALSE(m->ReplaceBytes.Held());
  EXPECT_EQ(m->Bytes[0], '\0');  // an absent string reads as an empty one, its terminating null included
  EXPECT_EQ(m->Replacement.data()[0], u'\0');
  m->SetReplacement(u"R");
  EXPECT_TRUE(m->Replacement.Held());
  EXPECT_EQ(m->Replacement, u"R");
  m->SetReplacement(u"");  // an empty value gives its block back
  EXPECT_FALSE(m->Replacement.Held());
  EXPECT_TRUE(m->Replacement.empty());
  EXPECT_EQ(f.MemoryUsage(), f.MemoryUsageWalked());
}

// The estimate against what the records really take: the heap's bytes in use (glibc counts every arena, and
// blocks it maps apart) plus the pooled records, which a slab hands out back to back at their size. Two shapes:
// one long match per line (a regular expression over source code) and many short matches per line (every word).
TEST(ResultsRecords, MemoryUsageTellsWhatTheRecordsTake) {
  if (!plat::TSlabPool::Pooled()) GTEST_SKIP() << "under the sanitizers every record is a heap block of its own";
  const auto heapInUse = [] {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
  };
  const auto pooled = [](size_t Size) { return static_cast<int64_t>((Size + 15) & ~size_t{15}); };
  struct Case {
    const char* what;
    std::u16string line;
    size_t matchChars, step;  // matches of matchChars units every step units
  } cases[] = {
      {"one long match a line", u"\tstatic int probe_device(struct platform_device *pdev, int flags);", 24, 1000},
      {"a word after every blank", u"The quick brown fox jumps over the lazy dog and runs far away.", 5, 6},
  };
  constexpr int kLines = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t before = heapInUse();
    auto f = std::make_unique<TResultsFileSource>();
    f->FileName = u"/some/folder/of/a/tree/file.c";
    const auto lineSize = static_cast<int64_t>(c.line.size());
    for (int i = 0; i < kLines; ++i) {
      const int64_t at = i * (lineSize + 1);
      TResultsContext* context = f->InsertContext(i, i + 1, 0, 0, at, at + lineSize, {}, std::u16string(c.line));
      for (size_t k = 0; k + c.matchChars <= c.line.size(); k += c.step) {
        const int64_t start = at + static_cast<int64_t>(k);
        TResultsMatch* m =
            f->AddMatch(0, c.line.substr(k, c.matchChars), 0, 0, {}, start, start + static_cast<int64_t>(c.matchChars));
        m->SetContext(context, static_cast<int32_t>(k) + 1);
      }
    }
    const int64_t real = heapInUse() - before +
                         static_cast<int64_t>(f->Contexts.size()) * pooled(sizeof(TResultsContext)) +
                         static_cast<int64_t>(f->Matches.size()) * pooled(sizeof(TResultsMatch));
    const int64_t estimate = f->MemoryUsage();
    EXPECT_GT(f->Matches.size(), size_t(kLines) - 1);
    EXPECT_NEAR(double(estimate) / double(real), 1.0, 0.1) << "estimate " << estimate << ", real " << real;
  }
}

// The estimate keeps a running total of the matches and contexts; after every change it equals a full walk.
TEST(ResultsRecords, MemoryUsageTotalFollowsEveryChange) {
  TResultsFileSource f;
  TResultsFileTarget t;
  std::vector<TResultsMatch*> kept;
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      {"contexts", [&] { f.InsertContext(0, 1, 0, 0, 0, 9, "", u"line one"); }},
      {"bytes context", [&] { f.InsertContext(1, 2, 0, 0, 10, 19, "raw", u""); }},
      {"matches",
       [&] {
         kept = {Add(f, 0, 4, u"line"), Add(f, 10, 13, u"raw"), Add(f, 5, 8, u"one")};
       }},
      {"a replacement", [&] { kept[0]->SetReplacement(u"LINE!"); }},
      {"a shorter replacement", [&] { kept[0]->SetReplacement(u"L"); }},
      {"replace bytes", [&] { kept[1]->SetReplaceBytes("RAWRAW"); }},
      {"landed in a target", [&] { kept[2]->AddToTargetText(&t, u"ONE", true, 0, 3); }},
      {"bytes landed", [&] { kept[1]->AddToTargetBytes(&t, "r", true, 3, 4); }},
      {"adopted records",
       [&] {
         auto m = std::make_unique<TResultsMatch>();
         m->Text = u"adopted";
         m->Replacement = u"x";
         f.AdoptMatch(std::move(m));
         auto c = std::make_unique<TResultsContext>();
         c->Text = u"adopted context";
         f.AdoptContext(std::move(c));
       }},
      {"removed matches",
       [&] {
         t.ClearMatches();
         std::vector<TResultsMatch*> gone = {kept[0], kept[2]};
         f.RemoveMatches(gone);
       }},
      {"orphan contexts", [&] { f.RemoveOrphanContexts(); }},
      {"a unique entry", [&] { f.AddUniqueText(u"word", true); }},
      {"a leading part dropped",
       [&] {
         f.InsertContext(9, 3, 0, 0, 30, 60, "", u"a line longer than a string object holds");
         Add(f, 30, 40, u"longer than a string object holds");
         Add(f, 41, 45, u"kept")->SetReplacement(u"a replacement past the room inside");
         f.DropLeading(f.Matches.size() - 1, f.Contexts.size() - 1);
       }},
      {"dropped", [&] { f.DropMatchesAndContexts(); }},
      {"refilled", [&] { Add(f, 1, 2, u"again")->SetReplacement(u"AGAIN"); }},
      {"cleared", [&] { f.ClearResults(); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.run();
    EXPECT_EQ(f.MemoryUsage(), f.MemoryUsageWalked());
  }
  EXPECT_TRUE(f.Matches.empty());
}

// A part handed over leaves the records after it; a thread that recycles makes its next records where the
// dropped ones were, front to back, keeps no more than its bound and gives them back when its scope ends.
TEST(ResultsRecords, DroppedRecordsAreRemadeInPlaceWhileAThreadRecycles) {
  if (!plat::TSlabPool::Pooled()) GTEST_SKIP() << "under the sanitizers every record goes at once";
  const auto fill = [](TResultsFileSource& F, int Lines) {
    for (int i = 0; i < Lines; ++i) {
      F.InsertContext(i, i + 1, 0, 0, i * 10, i * 10 + 9, {}, u"line");
      Add(F, i * 10, i * 10 + 2, u"li");
      Add(F, i * 10 + 3, i * 10 + 5, u"ne");
    }
  };
  const auto addresses = [](const auto& List, size_t Count) {
    std::vector<const void*> out;
    for (size_t i = 0; i < Count; ++i) out.push_back(List[i].get());
    return out;
  };
  {
    TResultsFileSource f;
    fill(f, 4);
    const TResultsMatch* last = f.Matches.back().get();
    f.DropLeading(7, 3);
    ASSERT_EQ(f.Matches.size(), 1u);
    EXPECT_EQ(f.Matches[0].get(), last);
    ASSERT_EQ(f.Contexts.size(), 1u);
    EXPECT_EQ(f.Contexts[0]->FileStart, 30);
    EXPECT_EQ(f.MemoryUsage(), f.MemoryUsageWalked());
    EXPECT_EQ(TRecordRecycling::KeptMatches(), 0) << "no scope: freed records go back to their pool";
  }
  {
    const TRecordRecycling scope;
    TResultsFileSource f;
    fill(f, 100);
    const auto matches = addresses(f.Matches, 199);
    const auto contexts = addresses(f.Contexts, 99);
    f.DropLeading(199, 99);
    EXPECT_EQ(TRecordRecycling::KeptMatches(), 199);
    EXPECT_EQ(TRecordRecycling::KeptContexts(), 99);
    {
      const TRecordRecycling inner;  // nested: the outer scope keeps the records
    }
    EXPECT_EQ(TRecordRecycling::KeptMatches(), 199);
    TResultsFileSource g;
    fill(g, 99);
    EXPECT_EQ(addresses(g.Matches, 198), std::vector<const void*>(matches.begin(), matches.begin() + 198));
    EXPECT_EQ(addresses(g.Contexts, 99), contexts);
    EXPECT_EQ(TRecordRecycling::KeptMatches(), 1);
    EXPECT_EQ(TRecordRecycling::KeptContexts(), 0);
  }
  EXPECT_EQ(TRecordRecycling::KeptMatches(), 0) << "the scope's end gives the kept records back";
  {
    const TRecordRecycling scope;
    const auto most = TRecordRecycling::kKeptBytes / static_cast<int64_t>((sizeof(TResultsMatch) + 15) & ~size_t{15});
    TResultsFileSource f;
    for (int64_t i = 0; i < most + 10; ++i) Add(f, i, i + 1);
    f.DropMatchesAndContexts();
    EXPECT_EQ(TRecordRecycling::KeptMatches(), most);
  }
  EXPECT_EQ(TRecordRecycling::KeptMatches(), 0);
}

TEST(ResultsRecords, TargetOrdersAndMerging) {
  TResultsFileSource s1, s2;
  TResultsMatch* a = Add(s1, 0, 1);
  TResultsMatch* b = Add(s1, 5, 6);
  TResultsFileTarget t;
  t.SourceFile = &s1;
  b->AddToTargetText(&t, u"B", true, 10, 12);
  a->AddToTargetText(&t, u"A", true, 0, 2);
  EXPECT_EQ(t.Replacements[0], a);
  EXPECT_EQ(b->Replacement, u"B");
  EXPECT_TRUE(b->TargetReplaced);
  EXPECT_EQ(t.FindMatchAt(11), b);
  EXPECT_EQ(t.FindMatchBefore(10), a);

  TResultsFileTarget other;
  other.SourceFile = &s2;
  TResultsMatch* c = Add(s2, 0, 1);
  c->AddToTarget(&other, false, 0, 3);
  t.AppendTarget(other, true, 100);
  ASSERT_EQ(t.Replacements.size(), 3u);
  EXPECT_EQ(c->TargetStart, 100);
  EXPECT_EQ(c->Target, &t);
  EXPECT_TRUE(other.Replacements.empty());
  EXPECT_EQ(t.SourceFile, nullptr);
  ASSERT_TRUE(t.CombinedFiles);
  EXPECT_EQ(t.CombinedFiles->Count(), 2);
  EXPECT_EQ(t.CombinedFiles->GetItem(0), &s1);

  TResultsUniqueMatch u1, u2;
  u1.CollectStart = 5, u1.CollectStop = 9;
  u2.CollectStart = 0, u2.CollectStop = 5;
  TResultsFileTarget col;
  col.AddUniqueMatch(&u1);
  col.AddUniqueMatch(&u2);
  EXPECT_EQ(col.Collected[0], &u2);
  EXPECT_EQ(col.FindCollectedAtOrAfter(1), &u1);
  EXPECT_EQ(col.FindCollectedBefore(5), &u2);
  col.ClearTargetPositions();
  EXPECT_EQ(u1.CollectStop, 0);
}

TEST(ResultsRecords, CorrectMatchOffsetsOnlyMovesEarlierSteps) {
  TResultsFileSource s;
  TResultsMatch* early = Add(s, 0, 1);
  TResultsMatch* now = Add(s, 2, 3);
  now->MainStep = 1;
  TResultsFileTarget t;
  early->AddToTarget(&t, true, 10, 12);
  now->AddToTarget(&t, true, 20, 22);
  TOffsetCorrector k;
  k.BeginPass();
  k.AddChange(5, 3);
  t.CorrectMatchOffsets(k, 1, 0);
  EXPECT_EQ(early->TargetStart, 13);
  EXPECT_EQ(now->TargetStart, 20);
}

TEST(ResultsRecords, StoredCountsSaturate) {
  EXPECT_EQ(StoredCount(5), 5);
  EXPECT_EQ(StoredCount(int64_t{3000000000}), 2147483647);
  EXPECT_EQ(StoredCount(-1), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The file list

namespace {

struct TListFixture {
  TFSSelectionBase Selection;
  TFSDrive Drive{&Selection};
  std::vector<std::unique_ptr<TResultsFileSource>> Files;
  TResultsFileList<TResultsFileSource> List{false};

  TResultsFileSource* Add(const char16_t* Path, int64_t Count, TDateTime Date) {
    auto f = std::make_unique<TResultsFileSource>();
    f->FileItem = dynamic_cast<TFSFile*>(Drive.FindPath(Path, false, false, false, true, false));
    f->FileItem->SetFileDate(Date);
    f->FileName = Path;
    f->MatchCountValue = Count;
    f->HasDetails = true;
    List.Add(f.get());
    Files.push_back(std::move(f));
    return Files.back().get();
  }
  std::u16string Walk(int Order, bool All = true) {
    List.PrepareSortOrder(Order);
    std::u16string names;
    for (const TResultsFileSource* f = List.FirstFile(Order, All); f; f = List.NextFile(f, Order, All))
      names += f->FileItem->Name.substr(0, 1);
    return names;
  }
};

}  // namespace

TEST(ResultsFileList, EightOrders) {
  TListFixture x;
  x.Add(u"/d/b.txt", 2, 3);
  x.Add(u"/d/a.txt", 5, 1);
  x.Add(u"/d/c.txt", 1, 2);
  const std::pair<int, const char16_t*> cases[] = {{0, u"bac"}, {1, u"cab"}, {2, u"abc"}, {3, u"cba"},
                                                   {4, u"cba"}, {5, u"abc"}, {6, u"bca"}, {7, u"acb"}};
  for (auto [order, names] : cases) EXPECT_EQ(x.Walk(order), names) << order;
  EXPECT_EQ(x.List.GetItemInSortOrder(0, 3)->FileItem->Name, u"c.txt");
  EXPECT_EQ(x.List.GetItemInTargetOrder(0, 1), x.List.GetItemInTargetOrder(0, 0));
  EXPECT_EQ(x.List.GetItemInTargetOrder(0, 1)->FileItem->Name, u"b.txt");
}

TEST(ResultsFileList, TiesKeepAddedOrderAcrossExtensions) {
  TListFixture x;
  x.Add(u"/p.txt", 3, 0);
  x.Add(u"/q.txt", 1, 0);
  EXPECT_EQ(x.Walk(4), u"qp");
  x.Add(u"/r.txt", 3, 0);  // placed later, ties with p: stays behind it
  x.Add(u"/s.txt", 1, 0);
  EXPECT_EQ(x.List.ByCountCount(), 2);
  EXPECT_EQ(x.Walk(4), u"qspr");
  EXPECT_EQ(x.Walk(5), u"rpsq");
  EXPECT_EQ(x.List.ByCountCount(), 4);
  EXPECT_EQ(x.List.ByNameCount(), 0);  // views are made only when asked for
}

// Records without an item (results read back without their file selection) sort by path as the item tree
// does: a folder's own files before its subfolders, names in file-name order. Both lists must walk alike.
TEST(ResultsFileList, PathsWithoutItemsSortInTreeOrder) {
  const char16_t* paths[] = {u"/n/ideas/colours.md", u"/n/todo.txt",  u"/n/B.txt",  u"/n/a/z/deep.txt",
                             u"/n/ideas/empty.txt",  u"/n/ideas.txt", u"/m.txt",    u"/n/a.b/x.txt",
                             u"/n/a-b.txt",          u"/o/a.txt",     u"/n/a/y.txt"};
  TListFixture items;
  TResultsFileList<TResultsFileSource> bare{false};
  std::vector<std::unique_ptr<TResultsFileSource>> bareFiles;
  for (const char16_t* p : paths) {
    items.Add(p, 1, 0);
    bareFiles.push_back(std::make_unique<TResultsFileSource>());
    bareFiles.back()->FileName = p;
    bare.Add(bareFiles.back().get());
  }
  for (int order : {2, 3}) {
    items.List.PrepareSortOrder(order);
    bare.PrepareSortOrder(order);
    std::vector<std::u16string> want, got;
    for (int32_t i = 0; i < items.List.Count(); ++i) {
      want.push_back(items.List.GetItemInSortOrder(i, order)->FileName);
      got.push_back(bare.GetItemInSortOrder(i, order)->FileName);
    }
    EXPECT_EQ(got, want) << order;
  }
  EXPECT_EQ(bare.GetItemInSortOrder(0, 2)->FileName, u"/m.txt");
  EXPECT_EQ(bare.GetItemInSortOrder(1, 2)->FileName, u"/n/a-b.txt");
  EXPECT_EQ(bare.GetItemInSortOrder(4, 2)->FileName, u"/n/todo.txt");  // before every subfolder of /n
  EXPECT_EQ(bare.GetItemInSortOrder(5, 2)->FileName, u"/n/a/y.txt");   // "a" before "a.b", whatever "/" codes as
}

// The name view grows batch by batch while a run adds files: after every extension it holds all files in the order
// of one stable sort by CompareResultsFilesByItem, whatever the batches (files before and after the placed ones,
// one file of a folder against a subfolder, the same item twice, records without an item among them).
TEST(ResultsFileList, NameViewExtendedInBatchesIsOneStableSort) {
  TListFixture x;
  std::vector<std::unique_ptr<TResultsFileSource>> bare;
  const char16_t* names[] = {u"a", u"B", u"c.d", u"a-b", u"\u00e9t\u00e9", u"z"};
  std::mt19937 rng(131);
  const auto name = [&] { return std::u16string(names[rng() % std::size(names)]); };
  const int batches[] = {1, 3, 17, 60, 1, 120};
  for (int batch : batches) {
    for (int i = 0; i < batch; ++i) {
      std::u16string path;
      for (int depth = 1 + static_cast<int>(rng() % 4); depth > 0; --depth) path += u"/" + name();
      path += u"/" + name() + u".txt";
      if (rng() % 8 == 0) {
        bare.push_back(std::make_unique<TResultsFileSource>());
        bare.back()->FileName = path;
        x.List.Add(bare.back().get());
      } else {
        x.Add(path.c_str(), 1, 0);
      }
    }
    std::vector<TResultsFileSource*> want(x.List.begin(), x.List.end());
    std::stable_sort(want.begin(), want.end(), [](const TResultsFileSource* A, const TResultsFileSource* B) {
      return CompareResultsFilesByItem(A, B) < 0;
    });
    for (int order : {rsfAlphaInc, rsfAlphaDec}) {
      x.List.PrepareSortOrder(order);
      ASSERT_EQ(x.List.ByNameCount(), x.List.Count());
      std::vector<TResultsFileSource*> got;
      for (int32_t i = 0; i < x.List.Count(); ++i) got.push_back(x.List.GetItemInSortOrder(i, order));
      if (order == rsfAlphaDec) std::reverse(got.begin(), got.end());
      ASSERT_EQ(got, want) << "after " << x.List.Count() << " files, order " << order;
    }
  }
}

TEST(ResultsFileList, NextFileEdges) {
  TListFixture x;
  TResultsFileSource* a = x.Add(u"/a", 1, 0);
  TResultsFileSource* b = x.Add(u"/b", 0, 0);
  TResultsFileSource* c = x.Add(u"/c", 2, 0);
  TResultsFileSource outside;
  EXPECT_EQ(x.List.NextFile(c, 0, true), nullptr);
  EXPECT_EQ(x.List.NextFile(&outside, 0, true), nullptr);
  for (int order = 0; order < 8; ++order) {
    x.List.PrepareSortOrder(order);
    EXPECT_EQ(x.Walk(order, false).find(u'b'), std::u16string::npos) << order;
  }
  EXPECT_EQ(x.List.NextFile(a, 0, false), c);
  EXPECT_EQ(x.List.NextFile(a, 0, true), b);
  x.List.ReorderItems(toAlphaDec);
  EXPECT_EQ(x.List.GetItem(0), c);
}

TEST(ResultsRecords, CollectedTextsAppendToTheTarget) {
  auto text = std::make_unique<TVQEditorDataUnicodeString>(u"head");
  TResultsUniqueMatch u;
  u.Text = u"abc";
  u.Bytes = "zz";
  EXPECT_EQ(u.AppendToTarget(*text, 1000), 1000 + 14);  // UTF-16: two bytes per character
  EXPECT_EQ(u.CollectStart, 1008);
  std::u16string all;
  text->GetText(all);
  EXPECT_EQ(all, u"headabc");

  auto raw = TVQEditorDataBuffered::CreateFromBytes("\x01");
  EXPECT_EQ(u.AppendToTarget(*raw, 0), 3);
  EXPECT_EQ(u.CollectStart, 1);
}

TEST(ResultsRecords, TargetLinkedWithItsItem) {
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  auto* source = dynamic_cast<TFSFile*>(drive.FindPath(u"/in/a.txt", false, false, false, true, false));
  auto* written = dynamic_cast<TFSFile*>(drive.FindPath(u"/out/a.txt", false, false, false, true, false));
  source->Included = written->Included = true;
  TResultsFileSource s;
  s.FileItem = source;
  auto t = std::make_unique<TResultsFileTarget>();
  t->SourceFile = &s;
  t->SetFileItem(written);
  EXPECT_EQ(written->TargetResults(), t.get());
  EXPECT_FALSE(written->Included);  // a written target is not searched again
  EXPECT_TRUE(written->Parent->HasResults);
  TResultsFileTarget same;
  same.SourceFile = &s;
  same.SetFileItem(source);
  EXPECT_TRUE(source->Included);  // the source's own item stays included
  same.FileItem = nullptr;
  source->SetTargetResults(nullptr);
  t.reset();
  EXPECT_EQ(written->TargetResults(), nullptr);
  s.FileItem = nullptr;
}
