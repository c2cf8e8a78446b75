// The working selection copied on a thread of its own (SetFileSelectionAsync): a Start that comes before the copy
// returns at once and the copying thread starts the run; the run searches the selection as it stood when it was
// handed over; an abort, or the controller going, while the copy waits still ends everything cleanly.
//
// The test holds the source selection's lock for writing, which keeps the copy waiting for as long as it needs.
//
// A run may also start while the copy goes on, once the selection's outline is in place: its listing follows the
// copy folder by folder and finds what a run over the complete copy finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "RunTestSupport.h"
#include "model/TarvexAction.h"
#include "platform/events.h"

using namespace runtest;

namespace {

class RunSelectionCopy : public RunTest {
 protected:
  void SetUp() override {
    Write("a/one.txt", "cat");
    Write("a/two.txt", "cat and cat");
    Write("b/three.txt", "cat");
    Source = Selection("a");
  }
  // Hands the source over and starts a preview while the test holds the source's lock: nothing can be copied.
  void StartWhileCopyWaits(TTarvexCore& C, const std::function<void()>& Taken) {
    TFSWriteHold hold(&Source->Lock, false);
    C.SetAction(*SearchAction(u"cat"));
    C.SetFileSelectionAsync(*Source, Taken);
    C.Compile();
    C.Start(emPreview);
    EXPECT_TRUE(C.IsRunning());
    EXPECT_FALSE(TakenYet.load()) << "the copy cannot have been made under the test's lock";
    // Checked while the lock still holds the copy back: once it is let go the run may list and end at any moment.
    EXPECT_EQ(LiveListings(), 0u);
    EXPECT_EQ(Finished, 0);
  }
  // Marks "b" too, as the owner's edit that waited for the copy would.
  void MarkB() {
    auto* B = dynamic_cast<TFSFolder*>(Source->FindPath(PathOf("b"), true, false, true, true));
    ASSERT_NE(B, nullptr);
    B->Marked = B->Recurse = true;
    B->UpdateIncluded(true, false, false);
  }

  std::unique_ptr<TTarvexFileSelection> Source;
  std::atomic<bool> TakenYet{false};
};

TEST_F(RunSelectionCopy, AStartBeforeTheCopyReturnsAndTheRunSearchesTheSelectionAsHandedOver) {
  StartWhileCopyWaits(Core, [this] {
    TakenYet = true;
    MarkB();  // on the copying thread, once the copy is made: the run must not see it
  });
  WaitForEnd();
  EXPECT_TRUE(TakenYet.load());
  EXPECT_EQ(Finished, 1);
  EXPECT_TRUE(Errors().empty());
  const auto S = Sources();
  ASSERT_EQ(S.size(), 2u);
  EXPECT_TRUE(S.count(u"a/one.txt") && S.count(u"a/two.txt"));
  EXPECT_EQ(Core.RunResults()->MatchCount, 3);
  // The source changed after the copy was taken, the working selection did not.
  EXPECT_TRUE(Source->FindPath(PathOf("b"), true, false, false, false)->Marked);
  EXPECT_EQ(Core.WorkingSelection()->FindPath(PathOf("b"), true, false, false, false), nullptr);

  // The next hand-over of the same controller copies the source as it is now.
  Core.SetFileSelectionAsync(*Source, nullptr);
  Core.Compile();
  Ended = false;
  Start();
  EXPECT_EQ(Sources().size(), 3u);
}

TEST_F(RunSelectionCopy, AbortOrTheControllerGoingWhileTheCopyWaitsEndsEverything) {
  // An abort right after the start: the run ends once the copy is made, with nothing searched.
  StartWhileCopyWaits(Core, [this] { TakenYet = true; });
  Core.Abort();
  WaitForEnd();
  EXPECT_TRUE(TakenYet.load());
  EXPECT_EQ(Finished, 1);
  const auto E = Errors();
  ASSERT_EQ(E.size(), 1u);
  EXPECT_EQ(E[0].first, tveAbortedByUser);
  EXPECT_EQ(Core.Progress().FilesSearched, 0);

  // A controller destroyed while its copy waits finishes the copy (the owner waits for Taken) and gives up the
  // run it started. Another thread holds the lock here, as the destructor waits for the copy.
  TakenYet = false;
  plat::TManualResetEvent Held, Release;
  std::thread Holder([&] {
    TFSWriteHold hold(&Source->Lock, false);
    Held.Set();
    Release.Wait();
    // The point: the lock goes while the destructor waits for the copy (nothing shows that wait from here).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(Held.WaitFor(std::chrono::seconds(30)));
  auto Own = std::make_unique<TTarvexCore>();
  Own->SetAction(*SearchAction(u"cat"));
  Own->SetFileSelectionAsync(*Source, [this] { TakenYet = true; });
  Own->Compile();
  Own->Start(emPreview);
  EXPECT_FALSE(TakenYet.load());
  Release.Set();
  Own.reset();
  EXPECT_TRUE(TakenYet.load());
  Holder.join();
}

// What a run found, for comparing two runs over the same files.
struct TRunFindings {
  std::vector<std::u16string> Files;  // in the order of the results
  int64_t Matches = 0;
  int32_t Searched = 0, Included = 0;
  bool operator==(const TRunFindings&) const = default;
};

class RunBeforeCopyEnds : public RunSelectionCopy {
 protected:
  // 40 folders of 5 files below "t", listed and kept in the source as the file selector keeps them, so the run
  // lists nothing from disk and the copy is all there is before the first file.
  void SetUp() override {
    RunSelectionCopy::SetUp();
    for (int d = 0; d < 40; ++d)
      for (int f = 0; f < 5; ++f)
        Write("t/d" + std::to_string(d) + "/s/f" + std::to_string(f) + ".txt", (d + f) % 3 ? "dog" : "cat and cat");
    Tree = Selection("t");
    Tree->KeepListings = true;
    auto* Top = dynamic_cast<TFSFolder*>(Tree->FindPath(PathOf("t"), true, false, false, false));
    ASSERT_NE(Top, nullptr);
    Top->Drive->Glob(true, false, {});
    ASSERT_TRUE(dynamic_cast<TFSFolder*>(Tree->FindPath(PathOf("t/d7/s"), true, false, false, false))->Scanned);
  }
  TRunFindings Findings() {
    TRunFindings R;
    for (TResultsFileSource* F : Core.RunResults()->SourceFiles) R.Files.push_back(F->FileName);
    R.Matches = Core.RunResults()->MatchCount;
    R.Searched = Core.Progress().FilesSearched;
    R.Included = Core.WorkingSelection()->Drives.front()->IncludedFiles;
    return R;
  }
  TRunFindings RunOverWholeCopy() {
    Ended = false;
    Run(*SearchAction(u"cat"), *Tree);
    return Findings();
  }

  std::unique_ptr<TTarvexFileSelection> Tree;
};

TEST_F(RunBeforeCopyEnds, TheListingFollowsTheCopyAndFindsWhatARunOverTheWholeCopyFinds) {
  struct TCase {
    int32_t Workers;
    bool StartBeforeOutline;  // the copying thread starts the run; otherwise the owner's Start does
  };
  for (const TCase C : {TCase{1, true}, TCase{1, false}, TCase{2, true}, TCase{2, false}}) {
    SCOPED_TRACE(testing::Message() << C.Workers << " workers, start before the outline: " << C.StartBeforeOutline);
    Prefs.GrepThreadsMin = C.Workers;
    TRunFindings Whole = RunOverWholeCopy();
    ASSERT_EQ(Whole.Searched, 200);
    ASSERT_FALSE(Whole.Files.empty());

    // The copy stops after its outline until the test has seen the listing running.
    plat::TManualResetEvent Outlined, GoOn;
    Core.EditSetup().OnSelectionOutlined = [&] {
      Outlined.Set();
      GoOn.WaitFor(std::chrono::seconds(60));
    };
    TakenYet = false;
    Ended = false;
    Core.SetAction(*SearchAction(u"cat"));
    {
      TFSWriteHold hold(C.StartBeforeOutline ? &Tree->Lock : nullptr, false);
      Core.SetFileSelectionAsync(*Tree, [this] { TakenYet = true; });
      Core.Compile();
      if (C.StartBeforeOutline) Core.Start(emPreview);
    }
    ASSERT_TRUE(Outlined.WaitFor(std::chrono::seconds(60)));
    if (!C.StartBeforeOutline) Core.Start(emPreview);
    EXPECT_EQ(LiveListings(), 1u) << "the listing waits for the copy, it does not wait to start";
    EXPECT_FALSE(TakenYet.load());
    EXPECT_EQ(Core.Progress().FilesSearched, 0);
    GoOn.Set();
    WaitForEnd();
    Core.EditSetup().OnSelectionOutlined = nullptr;
    EXPECT_TRUE(TakenYet.load());
    EXPECT_TRUE(Errors().empty());
    TRunFindings Early = Findings();
    if (C.Workers > 1) {
      // Several workers finish files in any order.
      std::sort(Whole.Files.begin(), Whole.Files.end());
      std::sort(Early.Files.begin(), Early.Files.end());
    }
    EXPECT_EQ(Early, Whole);
  }
}

}  // namespace
