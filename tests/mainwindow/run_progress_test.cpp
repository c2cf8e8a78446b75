// What the results panel shows of a run in progress: the percentage, the caption by phase and step, and the
// spacing of rebuilds while the run goes on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mainwindow/RunProgress.h"
#include "platform/strings.h"

namespace {

TEST(RunProgress, PercentOfBytesRoundsHalvesToEven) {
  struct TRow {
    int64_t Done, Total;
    int32_t Percent;
  } rows[] = {
      {50, 200, 25},                   // a quarter
      {0, 0, 0},                       // nothing to search yet
      {10, 0, 0},                      // a total not known yet
      {1, 200, 0},                     // 0.5: to the even 0
      {3, 200, 2},                     // 1.5: to the even 2
      {5, 200, 2},                     // 2.5: to the even 2
      {7, 200, 4},                     // 3.5: to the even 4
      {251, 1000, 25},                 // 25.1
      {259, 1000, 26},                 // 25.9
      {1999, 2000, 100},               // 99.95
      {300, 200, 100},                 // more searched than listed (a file grew) stays at the end
      {INT64_MAX / 2, INT64_MAX, 50},  // sizes near the 64-bit range do not overflow
  };
  for (const TRow& r : rows) EXPECT_EQ(ProgressPercent(r.Done, r.Total), r.Percent) << r.Done << "/" << r.Total;
}

TEST(RunProgress, CaptionByPhaseWithTheStepInFront) {
  TRunProgressCounters listing;
  listing.FilesListed = 40;
  listing.FilesToSearch = 12;
  listing.BytesToSearch = 2048;
  TRunProgressCounters searching = listing;
  searching.Searching = true;
  searching.FilesSearched = 3;
  searching.BytesSearched = 100;
  TRunProgressCounters stillListing = searching;
  stillListing.Listing = true;
  TRunProgressCounters archives;
  archives.Phase = kPhaseArchives;
  archives.ArchivesCreated = 1;
  archives.ArchivesTotal = 4;
  TRunProgressCounters step = listing;
  step.Step = 0;
  auto phase = [](TRunPhase P) {
    TRunProgressCounters c;
    c.Phase = P;
    return c;
  };
  struct TRow {
    TRunProgressCounters Counters;
    const char16_t* Caption;
  } rows[] = {
      {listing, u"Globbed 12 of 40 files (2.00 kB to grep)"},
      {searching, u"Grepped 3 of 12 files, 100 B of 2.00 kB"},
      {stillListing, u"Grepped 3 of 12 files, 100 B of 2.00 kB; still globbing"},
      {archives, u"Creating target and backup archives (1 of 4)"},
      {phase(kPhaseAddingFiles), u"Adding files to results..."},
      {phase(kPhasePruning), u"Pruning matches with less than the required minimum number of occurrences..."},
      {phase(kPhaseSavingTargets), u"Saving target file..."},
      {phase(kPhaseUpdatingSelector), u"Updating File Selector..."},
      {step, u"Step 1: Globbed 12 of 40 files (2.00 kB to grep)"},
  };
  for (const TRow& r : rows)
    EXPECT_EQ(plat::Utf16ToUtf8(RunProgressCaption(r.Counters, u'.')), plat::Utf16ToUtf8(r.Caption));
}

TEST(RunProgress, RebuildsWaitForThreeBuildDurations) {
  // The last build began at 1000 ms and took 200 ms: a rebuild is due only after 1600 ms.
  EXPECT_FALSE(RebuildDue(1200, 1000, 200));
  EXPECT_FALSE(RebuildDue(1600, 1000, 200));
  EXPECT_TRUE(RebuildDue(1601, 1000, 200));
  // A monotonic clock far from its start (no 32-bit wrap to confuse the comparison).
  const int64_t late = int64_t(1) << 40;
  EXPECT_FALSE(RebuildDue(late + 2999, late, 1000));
  EXPECT_TRUE(RebuildDue(late + 3001, late, 1000));
}

// Texts built ahead wait as rebuilds do, but follow each other once the listing is over and little is left to search.
TEST(RunProgress, BuildsAheadFollowEachOtherNearTheRunsEnd) {
  struct TCase {
    bool Listing;
    int64_t ToSearch, Searched, Spacing;
  };
  const TCase cases[] = {
      {true, 1000, 990, kRebuildSpacing},   // the listing may still find more
      {false, 0, 0, kRebuildSpacing},       // nothing listed to search
      {false, 1000, 849, kRebuildSpacing},  // more than kNearEndPercent left
      {false, 1000, 850, 1},
      {false, 1000, 1000, 1},
      {false, int64_t(1) << 40, (int64_t(1) << 40) - 1, 1},  // byte counts past 32 bits
  };
  for (const TCase& c : cases) {
    TRunProgressCounters counters;
    counters.Listing = c.Listing;
    counters.BytesToSearch = c.ToSearch;
    counters.BytesSearched = c.Searched;
    EXPECT_EQ(StageSpacing(counters), c.Spacing) << c.Listing << " " << c.ToSearch << " " << c.Searched;
  }
}

TEST(RunProgress, ProgressIsShownAtMostEveryIntervalUnlessThePhaseChanges) {
  struct TCase {
    int64_t Now, Shown;
    TRunPhase ShownPhase, Phase;
    bool Due;
  };
  const int64_t late = int64_t(1) << 40;
  const TCase cases[] = {
      {5, -1, kPhaseListing, kPhaseListing, true},                                  // the first message of a run
      {1000 + kProgressIntervalMs - 1, 1000, kPhaseListing, kPhaseListing, false},  // too soon after the last shown
      {1000 + kProgressIntervalMs, 1000, kPhaseListing, kPhaseListing, true},
      {1001, 1000, kPhaseListing, kPhaseAddingFiles, true},  // a new phase shows at once
      {late + 1, late, kPhaseUpdatingSelector, kPhaseUpdatingSelector, false},
      {late + kProgressIntervalMs, late, kPhaseUpdatingSelector, kPhaseUpdatingSelector, true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ProgressShowDue(c.Now, c.Shown, c.ShownPhase, c.Phase), c.Due) << c.Now << " after " << c.Shown;
}

}  // namespace
