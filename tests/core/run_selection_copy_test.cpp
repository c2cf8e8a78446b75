// The working selection copied on a thread of its own (SetFileSelectionAsync): a Start that comes before the copy
// returns at once and the copying thread starts the run; the run searches the selection as it stood when it was
// handed over; an abort, or the controller going, while the copy waits still ends everything cleanly.
//
// The test holds the source selection's lock for writing, which keeps the copy waiting for as long as it needs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
  EXPECT_EQ(LiveListings(), 0u);
  EXPECT_EQ(Finished, 0);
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
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the destructor is waiting by now, most likely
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

}  // namespace
