// The run controller with its listing threads and workers: whole runs over files on disk (find without terms,
// searches, files that vanish, a pattern that gives up), the thread rules and priority, pause and abort, giving up on a
// worker that hangs, sequences, and the worker's progress and before-write calls on their own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "../support/ChildProcess.h"
#include "RunTestSupport.h"
#include "core/TarvexThreadBase.h"
#include "model/TarvexAction.h"
#include "platform/events.h"
#include "textbuffer/VQEditDataBuffered.h"

using namespace runtest;

namespace {

// The largest number of live workers that any worker saw while it handled an item.
struct TWorkerWatch {
  std::atomic<int> MaxWorkers{0};
  std::atomic<bool> ListingSeen{false};  // an item was handled while a listing ran
  std::mutex Lock;
  std::set<TTarvexThread*> Seen;

  void Install(TTarvexCore& Core) {
    Core.EditSetup().OnWorkerItem = [this, &Core](TTarvexThread& W) {
      plat::TLockHold hold(Core.ThreadLock);
      MaxWorkers = std::max<int>(MaxWorkers, int(Core.WorkerList().size()));
      if (!Core.ListingThreadList().empty()) ListingSeen = true;
      std::lock_guard<std::mutex> l(Lock);
      Seen.insert(&W);
    };
  }
};

}  // namespace

TEST_F(RunTest, FindWithoutTermsListsEveryIncludedFileUnopened) {
  Write("a.txt", "alpha");
  Write("sub/b.txt", "beta");
  Write("sub/deep/c.txt", "gamma");
  Write("locked.txt", "x");
  fs::permissions(Temp.Path() / "locked.txt", fs::perms::none);  // opening it would fail (unless root)
  auto Sel = Selection();
  Run(*FindFilesAction(), *Sel);
  auto S = Sources();
  ASSERT_EQ(S.size(), 4u);
  for (auto& [Name, F] : S) {
    EXPECT_TRUE(F->Matched) << plat::Utf16ToUtf8(Name);
    EXPECT_EQ(F->ErrorType, tveNone) << plat::Utf16ToUtf8(Name);
  }
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Core.Progress().FilesListed, 4);
  EXPECT_EQ(Core.Progress().FilesSearched, 4);
  EXPECT_EQ(Core.Progress().BytesSearched, Core.Progress().BytesListed);
  EXPECT_EQ(Core.Progress().BytesListed, 5 + 4 + 5 + 1);
  EXPECT_EQ(Core.CurrentPhase(), kPhaseUpdatingSelector);
  EXPECT_FALSE(Core.IsRunning());
  EXPECT_EQ(Finished, 1);
  EXPECT_GT(Progress, 0);
  // The working selection knows what matched.
  EXPECT_EQ(Core.WorkingSelection()->GetDrive(0)->MatchedFiles, 4);
}

TEST_F(RunTest, SearchStoresMatchesPerFileAndReportsFailuresPerFile) {
  Write("one.txt", "a cat and a cat");
  Write("two.txt", "no match here");
  Write("sub/three.txt", "category");
  Write("gone.txt", "cat");
  // The file disappears between listing and reading: an error record, and the run goes on.
  Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
    if (W.ItemPath == PathOf("gone.txt")) fs::remove(Temp.Path() / "gone.txt");
  };
  Core.SetAutoUpdate(true);
  auto Sel = Selection();
  Run(*SearchAction(u"cat"), *Sel);
  auto S = Sources();
  ASSERT_EQ(S.size(), 4u);
  EXPECT_EQ(S[u"one.txt"]->MatchCount(), 2);
  ASSERT_EQ(S[u"one.txt"]->Matches.size(), 2u);
  EXPECT_EQ(S[u"one.txt"]->Matches[1]->FileStart, 12);
  EXPECT_EQ(S[u"one.txt"]->Matches[1]->Text, u"cat");
  EXPECT_FALSE(S[u"two.txt"]->Matched);
  EXPECT_EQ(S[u"sub/three.txt"]->MatchCount(), 1);
  EXPECT_EQ(S[u"gone.txt"]->ErrorType, tveFileOpen);
  EXPECT_FALSE(S[u"gone.txt"]->ErrorText.empty());
  EXPECT_EQ(Core.RunResults()->MatchCount, 3);
  EXPECT_EQ(Core.Progress().FilesSearched, 4);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Changed, 4);  // automatic update: one per file
}

TEST_F(RunTest, APatternThatGivesUpEndsTheRunNamingTheFile) {
  Write("a.txt", "nothing");
  Write("b.txt", std::string(400, 'a') + "b");
  Prefs.GrepThreadsMin = 1;
  auto Sel = Selection();
  Run(*SearchAction(u"(a|aa)+$", stRegex), *Sel);
  const auto E = Errors();
  ASSERT_EQ(E.size(), 1u);
  EXPECT_EQ(E[0].first, tveRegexTooComplexSearch);
  EXPECT_EQ(E[0].second, PathOf("b.txt"));
  EXPECT_TRUE(Core.Stopped());
  EXPECT_EQ(Sources().count(u"b.txt"), 0u);  // the file's record is dropped
}

TEST_F(RunTest, ASelectionWithoutMarksFinishesAtOnce) {
  Write("a.txt", "cat");
  TTarvexFileSelection Empty(true, false);
  Begin(*SearchAction(u"cat"), Empty);
  // Finished on the calling thread, no thread started; the message is already queued.
  EXPECT_FALSE(Core.IsRunning());
  EXPECT_EQ(LiveListings(), 0u);
  EXPECT_EQ(LiveWorkers(), 0u);
  Loop.ProcessPending();
  EXPECT_EQ(Finished, 1);
  EXPECT_EQ(Core.RunResults()->SourceFiles.Count(), 0);
}

// The thread rules on this system's one drive.
TEST_F(RunTest, ThreadRules) {
  for (int i = 0; i < 40; ++i) Write("f" + std::to_string(i) + ".txt", "cat");
  struct TCase {
    int Min;
    bool PerDrive;
    int Workers;        // the most live workers
    bool AfterListing;  // no item before every listing ended
  } Cases[] = {
      {1, false, 1, true},   // single-thread mode
      {4, false, 4, false},  // shared workers up to the minimum
      {2, true, 2, false},   // a dedicated worker, then shared ones up to the minimum
      {1, true, 1, false},   // a dedicated worker alone
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Min) + (C.PerDrive ? " per drive" : ""));
    Prefs.GrepThreadsMin = C.Min;
    Prefs.GrepThreadsLocalDrives = C.PerDrive;
    TWorkerWatch Watch;
    Watch.Install(Core);
    Ended = false;
    auto Sel = Selection();
    Run(*SearchAction(u"cat"), *Sel);
    EXPECT_EQ(Core.IsSingleThreaded(), C.Min == 1 && !C.PerDrive);
    EXPECT_EQ(Watch.MaxWorkers, C.Workers);
    if (C.AfterListing) {
      EXPECT_FALSE(Watch.ListingSeen);
    }
    EXPECT_EQ(Core.RunResults()->MatchCount, 40);
    EXPECT_EQ(Core.Progress().FilesSearched, 40);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(LiveWorkers(), 0u);
  }
}

TEST_F(RunTest, AbortWhilePausedEndsTheRun) {
  for (int i = 0; i < 20; ++i) Write("f" + std::to_string(i) + ".txt", "cat");
  Prefs.GrepThreadsMin = 1;
  plat::TManualResetEvent Entered, Release;
  Core.EditSetup().OnWorkerItem = [&](TTarvexThread&) {
    Entered.Set();
    Release.Wait();
  };
  auto Sel = Selection();
  Begin(*SearchAction(u"cat"), *Sel);
  ASSERT_TRUE(Entered.WaitFor(std::chrono::seconds(30)));
  Core.Pause();
  EXPECT_TRUE(Core.Paused());
  Release.Set();  // the worker stops at its next check
  Core.Abort();   // resumes the threads so that they see the flag
  EXPECT_FALSE(Core.Paused());
  WaitForEnd();
  const auto E = Errors();
  ASSERT_EQ(E.size(), 1u);
  EXPECT_EQ(E[0].first, tveAbortedByUser);
  EXPECT_LT(Core.Progress().FilesSearched, 20);
  EXPECT_FALSE(Core.IsRunning());
}

TEST_F(RunTest, AbortDuringListingLeavesOnlyTheAbortEntry) {
  for (int i = 0; i < 200; ++i) Write("d" + std::to_string(i) + "/f.txt", "cat");
  auto Sel = Selection();
  Begin(*SearchAction(u"cat"), *Sel);
  Core.Abort();
  WaitForEnd();
  const auto E = Errors();
  ASSERT_EQ(E.size(), 1u);
  EXPECT_EQ(E[0].first, tveAbortedByUser);
  EXPECT_EQ(Finished, 1);
}

// The listing stops after the first folder it handed out until a worker has taken a file: workers that waited
// for the whole listing would never take one in time.
TEST_F(RunTest, WorkersTakeFilesWhileTheListingGoesOn) {
  for (int i = 0; i < 20; ++i) Write("d" + std::to_string(i) + "/f.txt", "cat");
  for (bool PerDrive : {false, true}) {
    SCOPED_TRACE(PerDrive ? "a dedicated worker" : "shared workers");
    Prefs.GrepThreadsLocalDrives = PerDrive;
    plat::TManualResetEvent Taken;
    std::atomic<int> HandOffs{0};
    std::atomic<bool> TakenInTime{false};
    Core.EditSetup().OnWorkerItem = [&](TTarvexThread&) { Taken.Set(); };
    Core.EditSetup().OnFilesHandedOut = [&] {
      if (HandOffs++ == 0) TakenInTime = Taken.WaitFor(std::chrono::seconds(30));
    };
    Ended = false;
    auto Sel = Selection();
    Run(*SearchAction(u"cat"), *Sel);
    EXPECT_TRUE(TakenInTime);
    EXPECT_EQ(HandOffs, 20);
    EXPECT_EQ(Core.Progress().FilesSearched, 20);
    EXPECT_EQ(Core.RunResults()->MatchCount, 20);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(LiveWorkers(), 0u);
  }
}

// An abort while the listing still hands out files: the worker that searches and the one waiting for files
// both end, and the abort is the run's only entry.
TEST_F(RunTest, AbortWhileTheListingHandsOutFiles) {
  for (int i = 0; i < 30; ++i) Write("d" + std::to_string(i) + "/f.txt", "cat");
  plat::TManualResetEvent Taken, Release;
  std::atomic<int> HandOffs{0};
  Core.EditSetup().OnWorkerItem = [&](TTarvexThread&) { Taken.Set(); };
  Core.EditSetup().OnFilesHandedOut = [&] {
    if (HandOffs++ == 0) Release.WaitFor(std::chrono::seconds(30));
  };
  auto Sel = Selection();
  Begin(*SearchAction(u"cat"), *Sel);
  ASSERT_TRUE(Taken.WaitFor(std::chrono::seconds(30)));
  Core.Abort();
  Release.Set();
  WaitForEnd();
  const auto E = Errors();
  ASSERT_EQ(E.size(), 1u);
  EXPECT_EQ(E[0].first, tveAbortedByUser);
  EXPECT_EQ(Finished, 1);
  EXPECT_LT(Core.Progress().FilesSearched, 30);
  EXPECT_EQ(LiveWorkers(), 0u);
  EXPECT_EQ(LiveListings(), 0u);
}

TEST_F(RunTest, PauseDuringListingKeepsTheCounts) {
  for (int i = 0; i < 50; ++i) Write("d" + std::to_string(i) + "/f.txt", "cat");
  auto Sel = Selection();
  Prepare(*SearchAction(u"cat"), *Sel);
  Core.Pause();
  Core.Start(emPreview);
  // Paused from the start: the listing stops at its first folder.
  EXPECT_FALSE(Loop.RunUntil([&] { return Ended; }, std::chrono::milliseconds(100)));
  EXPECT_TRUE(Core.IsRunning());
  EXPECT_LE(Core.Progress().FilesListed, 1);
  Core.Resume();
  WaitForEnd();
  EXPECT_EQ(Core.Progress().FilesListed, 50);
  EXPECT_EQ(Core.Progress().FilesSearched, 50);
  EXPECT_EQ(Core.RunResults()->MatchCount, 50);
}

// A worker that hangs after an abort is given up on: its file is reported as a lock-up, the run ends, and the
// worker never touches the results when it returns.
TEST_F(RunTest, TerminateThreadsGivesUpOnAHangingWorker) {
  Write("a.txt", "cat");
  Write("b.txt", "cat");
  Prefs.GrepThreadsMin = 1;
  plat::TManualResetEvent Entered, Release;
  std::shared_ptr<TTarvexThread> Hanging;
  Core.EditSetup().OnWorkerItem = [&](TTarvexThread&) {
    {
      plat::TLockHold hold(Core.ThreadLock);
      Hanging = Core.WorkerList().front();
    }
    Entered.Set();
    Release.Wait();
  };
  auto Sel = Selection();
  Begin(*SearchAction(u"cat"), *Sel);
  ASSERT_TRUE(Entered.WaitFor(std::chrono::seconds(30)));
  Core.Abort();
  // While another thread holds the thread lock the attempt fails and can be repeated.
  {
    plat::TManualResetEvent Held, Done;
    std::thread Holder([&] {
      plat::TLockHold hold(Core.ThreadLock);
      Held.Set();
      Done.Wait();
    });
    Held.Wait();
    EXPECT_FALSE(Core.TerminateThreads());
    Done.Set();
    Holder.join();
  }
  EXPECT_TRUE(Core.TerminateThreads());
  WaitForEnd();
  auto E = Errors();
  ASSERT_EQ(E.size(), 2u);
  EXPECT_EQ(E[0], std::make_pair(tveLockup, PathOf("a.txt")));
  EXPECT_EQ(E[1].first, tveAbortedByUser);
  EXPECT_FALSE(Core.IsRunning());
  const int64_t Files = Core.RunResults()->SourceFiles.Count();
  const int32_t Searched = Core.Progress().FilesSearched;
  // The owner takes the results and the selection; the worker comes back and must leave them alone.
  std::unique_ptr<TTarvexResults> Taken;
  std::shared_ptr<TTarvexFileSelection> TakenSelection;
  Core.DetachResults(Taken, TakenSelection);
  Release.Set();
  Hanging->WaitFor();
  EXPECT_TRUE(Hanging->Abandoned());
  Hanging.reset();
  EXPECT_EQ(Taken->SourceFiles.Count(), Files);
  EXPECT_EQ(Taken->PendingCount(), 0u);
  EXPECT_EQ(Core.Progress().FilesSearched, Searched);
  Taken.reset();
}

// A test that returns while its run goes on (as one whose guard timed out does) leaves the run to the fixture:
// by the time the fixture's own members go, every thread of the run has ended, so none reads the preferences or
// the loop after they are freed.
class LeftRunningTest : public RunTest {
 protected:
  ~LeftRunningTest() override {
    for (const auto& T : Threads) EXPECT_TRUE(T->Finished());
  }
  std::vector<std::shared_ptr<plat::TThread>> Threads;
  std::atomic<int> Items{0};  // a member: the workers count on after the test's body has returned
};

TEST_F(LeftRunningTest, TheFixtureEndsARunTheTestLeftGoing) {
  for (int i = 0; i < 40; ++i) Write("f" + std::to_string(i) + ".txt", "cat");
  Core.EditSetup().OnWorkerItem = [this](TTarvexThread&) {
    ++Items;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the point: a run that is still going when left
  };
  auto Sel = Selection();
  Begin(*SearchAction(u"cat"), *Sel);
  ASSERT_TRUE(Loop.RunUntil([&] { return Items > 0; }, std::chrono::seconds(60)));
  plat::TLockHold hold(Core.ThreadLock);
  Threads.assign(Core.WorkerList().begin(), Core.WorkerList().end());
  ASSERT_FALSE(Threads.empty());
}

TEST_F(RunTest, AThreeStepSequencePostsThreeTimes) {
  Write("one/a.txt", "cat dog");
  Write("two/b.txt", "dog");
  Write("three/c.txt", "bird");
  TTarvexSequence Seq;
  const std::pair<const char*, const char16_t*> Steps[] = {{"one", u"cat"}, {"two", u"dog"}, {"three", u"bird"}};
  for (auto [Folder, Term] : Steps)
    Seq.Steps.push_back(std::make_unique<TTarvexSequenceStep>(Selection(Folder), SearchAction(Term)));
  auto Sel = Selection();
  Core.SetSequence(&Seq);
  Core.SetFileSelection(*Sel);
  Core.Compile();
  Start();
  EXPECT_EQ(Finished, 3);
  EXPECT_EQ(RunningAtFinish, (std::vector<bool>{true, true, false}));
  std::unique_ptr<TTarvexResults> Taken;
  std::shared_ptr<TTarvexFileSelection> TakenSelection;
  Core.DetachResults(Taken, TakenSelection);
  EXPECT_EQ(Taken, nullptr);  // each step keeps its own
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(Seq.GetStep(i)->Results, nullptr);
    EXPECT_EQ(Seq.GetStep(i)->Results->MatchCount, 1) << i;
    EXPECT_EQ(Seq.GetStep(i)->Results->SourceFiles.Count(), 1) << i;
  }
}

TEST_F(RunTest, AStepSearchesTheFilesThatMatchedInAnEarlierStep) {
  Write("a.txt", "cat dog");
  Write("b.txt", "cat");
  Write("c.txt", "dog");
  TTarvexSequence Seq;
  Seq.Steps.push_back(std::make_unique<TTarvexSequenceStep>(Selection(), SearchAction(u"cat")));
  Seq.Steps.push_back(std::make_unique<TTarvexSequenceStep>(nullptr, SearchAction(u"dog")));
  Seq.GetStep(1)->FileSelectionType = sfsStepMatched;
  Seq.GetStep(1)->FileSelectionStep = 0;
  auto Sel = Selection();
  Core.SetSequence(&Seq);
  Core.SetFileSelection(*Sel);
  Core.Compile();
  Start();
  EXPECT_EQ(Finished, 2);
  std::unique_ptr<TTarvexResults> Taken;
  std::shared_ptr<TTarvexFileSelection> TakenSelection;
  Core.DetachResults(Taken, TakenSelection);
  const TTarvexResults& Second = *Seq.GetStep(1)->Results;
  EXPECT_EQ(Second.SourceFiles.Count(), 2);  // a.txt and b.txt, not c.txt
  EXPECT_EQ(Second.MatchCount, 1);
}

TEST_F(RunTest, ACompileErrorOfTheThirdStepNamesIt) {
  TTarvexSequence Seq;
  Seq.Steps.push_back(std::make_unique<TTarvexSequenceStep>(Selection(), SearchAction(u"cat")));
  Seq.Steps.push_back(std::make_unique<TTarvexSequenceStep>(Selection(), SearchAction(u"dog")));
  Seq.Steps.push_back(std::make_unique<TTarvexSequenceStep>(Selection(), SearchAction(u"(unclosed", stRegex)));
  auto Sel = Selection();
  Core.SetSequence(&Seq);
  Core.SetFileSelection(*Sel);
  try {
    Core.Compile();
    FAIL() << "no compile error";
  } catch (const EQVXRegexParser& e) {
    EXPECT_EQ(e.Step, 2);
  }
}

// Searched bytes inside a file are reported each time a match has passed the last report by more than the
// step, and the rest when the file ends.
TEST_F(RunTest, ProgressInsideALargeFile) {
  std::string Text;
  while (Text.size() < 3500000) Text += "a line with cat in it\n";
  Text.resize(3500000);
  Write("big.txt", Text);
  Prefs.GrepThreadsMin = 1;
  std::vector<int64_t> Reports;
  auto Sel = Selection();
  Prepare(*SearchAction(u"cat"), *Sel);
  // The worker's counts as the progress messages see them are not exact; the searched bytes are counted
  // directly by watching the controller's total from the worker's own thread before and after each report.
  auto Worker = std::make_shared<TTarvexThread>(Core, Core.CloneForWorker(), emPreview);
  Worker->ItemSize = 3500000;
  Worker->Data = TVQEditorDataBuffered::CreateFromEncoded(Text, dfWin1252);
  int64_t Last = 0;
  for (size_t At = Text.find("cat"); At != std::string::npos; At = Text.find("cat", At + 1)) {
    Worker->ReportProgress(int64_t(At + 3));
    if (Core.Progress().BytesSearched != Last) {
      Reports.push_back(Core.Progress().BytesSearched - Last);
      Last = Core.Progress().BytesSearched;
    }
  }
  ASSERT_EQ(Reports.size(), 3u);
  for (int64_t R : Reports) {
    EXPECT_GT(R, kProgressStepBytes);
    EXPECT_LT(R, kProgressStepBytes + 30);
  }
  EXPECT_EQ(Worker->ReportedBytes, Last);
  // A whole run over the file ends with every byte reported.
  Run(*SearchAction(u"cat"), *Sel);
  EXPECT_EQ(Core.Progress().BytesSearched, 3500000);
  EXPECT_EQ(Core.Progress().BytesListed, 3500000);
}

// The before-write call runs on the owner's thread while the worker waits; an abort from the handler makes
// it answer false, a pause waits for the resume and calls the handler again.
TEST_F(RunTest, BeforeWriteRunsOnTheOwnersThread) {
  Write("a.txt", "x");
  auto Sel = Selection();
  Prepare(*SearchAction(u"cat"), *Sel);
  auto Worker = std::make_shared<TTarvexThread>(Core, Core.CloneForWorker(), emPreview);
  {
    plat::TLockHold hold(Core.ThreadLock);
    Core.WorkerList().push_back(Worker);  // so that Pause and Resume reach it
  }
  std::vector<std::u16string> Calls;
  std::thread::id HandlerThread;
  int Mode = 0;  // 0 nothing, 1 abort, 2 pause (resumed by a timer)
  Core.EditSetup().OnBeforeWrite = [&](const std::u16string& Backup, const std::u16string& Target) {
    HandlerThread = std::this_thread::get_id();
    Calls.push_back(Backup + u"|" + Target);
    if (Mode == 1) Core.Abort();
    if (Mode == 2 && Calls.size() == 1) {
      Core.Pause();
      Loop.AddTimer(
          std::chrono::milliseconds(20), [&] { Core.Resume(); }, false);
    }
  };
  for (int M : {0, 2, 1}) {
    SCOPED_TRACE(M);
    Mode = M;
    Calls.clear();
    std::atomic<int> Answer{-1};
    std::thread T([&] { Answer = Worker->NotifyBeforeWrite(u"b", u"t") ? 1 : 0; });
    EXPECT_TRUE(Loop.RunUntil([&] { return Answer >= 0; }, std::chrono::seconds(30)));
    T.join();
    EXPECT_EQ(HandlerThread, std::this_thread::get_id());
    EXPECT_EQ(Answer, M == 1 ? 0 : 1);
    EXPECT_EQ(Calls.size(), M == 2 ? 2u : 1u);
    EXPECT_EQ(Calls[0], u"b|t");
  }
  plat::TLockHold hold(Core.ThreadLock);
  Core.WorkerList().clear();
}

// The results memory: a match as large as the limit is accounted at once; from then on matches are counted,
// not stored.
TEST_F(RunTest, AfterTheMemoryLimitMatchesAreOnlyCounted) {
  Write("a-huge.txt", std::string(1200000, 'x'));
  Write("b-small.txt", "cat cat cat");
  Prefs.GrepThreadsMin = 1;
  auto Sel = Selection();
  Prepare(*SearchAction(u"x+|cat", stRegex), *Sel);
  Core.RunResults()->MemoryLimitMegabytes = 1;
  Start();
  auto S = Sources();
  EXPECT_TRUE(Core.RunResults()->TooManyMatches);
  ASSERT_EQ(S.count(u"b-small.txt"), 1u);
  EXPECT_EQ(S[u"b-small.txt"]->MatchCount(), 3);
  EXPECT_TRUE(S[u"b-small.txt"]->Matches.empty());
  EXPECT_EQ(Core.RunResults()->MatchCount, 4);
}

// A folder that cannot be listed gives one listing error naming it; the other folders are searched.
TEST_F(RunTest, AFolderThatCannotBeListedIsReported) {
  if (const std::string Others = testsupport::ThreadsBesideAThreadedChild(); !Others.empty())
    GTEST_SKIP() << "the thread sanitizer cannot start threads in a child forked beside:" << Others;
  testsupport::TTempFolder Open{testsupport::TReachableByOthers{}};
  for (const char* Name : {"a.txt", "locked/b.txt", "sub/c.txt"}) {
    fs::create_directories((Open.Path() / Name).parent_path());
    testsupport::WriteBytes(Open.Path() / Name, "cat");
    fs::permissions(Open.Path() / Name, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }
  fs::permissions(Open.Path() / "sub", fs::perms::all);
  fs::permissions(Open.Path() / "locked", fs::perms::owner_all);
  const int Code = testsupport::InChild([&] {
    if (int C = testsupport::BecomeUnprivilegedIn(Open.Path())) return C;
    // Everything in the child is its own: loop, controller and selection.
    plat::TEventLoop L;
    plat::SetMainThreadDispatcher(&L);
    struct TUninstall {
      ~TUninstall() { plat::SetMainThreadDispatcher(nullptr); }
    } Uninstall;  // before the loop goes
    bool Done = false;
    plat::TEndpoint O(L, [&](plat::TMessageId Msg, intptr_t, intptr_t) -> intptr_t {
      Done = Done || Msg == plat::WM_RUNFINISHED;
      return 0;
    });
    TTarvexCore C;
    C.EditSetup().OwnerWindow = O.Ref();
    auto S = std::make_unique<TTarvexFileSelection>(true, false);
    auto* F = dynamic_cast<TFSFolder*>(S->FindPath(Open.Name(""), true, false, true, true));
    if (!F) return testsupport::ChildCheckFailed("the shared folder is in the selection");
    F->Marked = F->Recurse = true;
    F->UpdateIncluded(true, false, false);
    C.SetAction(*SearchAction(u"cat"));
    C.SetFileSelection(*S);
    C.Compile();
    C.Start(emPreview);
    if (!L.RunUntil([&] { return Done; }, std::chrono::seconds(60)))
      return testsupport::ChildCheckFailed("the run finishes");
    if (C.RunResults()->ErrorCount() != 1 || C.RunResults()->GetErrorType(0) != tveGlob)
      return testsupport::ChildCheckFailed("the unreadable folder is the one listing error");
    if (C.RunResults()->GetErrorText(0).rfind(GlobErrorText(Open.Name("locked") + u"/", u""), 0) != 0)
      return testsupport::ChildCheckFailed("the error names the unreadable folder");
    return C.RunResults()->MatchCount == 2 ? 0 : testsupport::ChildCheckFailed("both readable matches are found");
  });
  if (Code == testsupport::kChildSkipped || Code == testsupport::kChildCannotReach) GTEST_SKIP();
  EXPECT_EQ(Code, 0);
}

// Undo records: made on the first changed file, none with "noundo", and added in front of a history file.
TEST_F(RunTest, UndoRecordsAndTheHistoryFile) {
  Write("a.txt", "cat");
  auto Sel = Selection();
  Prepare(*SearchAction(u"cat"), *Sel);
  const std::u16string History = PathOf("history.tvu");
  for (int Run = 1; Run <= 2; ++Run) {
    Core.RecordUndoFile(PathOf("a.txt"), PathOf("a.txt"), PathOf("a.bak"), false, true, 3, 0, 3, 0);
    Core.RecordUndoFile(PathOf("b.txt"), PathOf("b.txt"), {}, false, false, 1, 0, 0, 0);
    EXPECT_EQ(Core.UndoFileCount(), 2);
    Core.SaveUndoToFile(History);
    EXPECT_EQ(Core.UndoFileCount(), 0);
    auto H = TTarvexUndo::CreateFromFile(History);
    ASSERT_EQ(H->ActionCount(), Run);
    EXPECT_EQ(H->GetAction(0)->FileCount(), 2);
  }
  // A history that cannot be read is never replaced (its earlier actions would be lost): the save fails with the
  // reader's error and the file stays as it was.
  testsupport::WriteBytes(Temp.Path() / "history.tvu", "not a history");
  Core.RecordUndoFile(PathOf("a.txt"), PathOf("a.txt"), {}, false, false, 3, 0, 0, 0);
  EXPECT_THROW(Core.SaveUndoToFile(History), Exception);
  EXPECT_EQ(testsupport::ReadBytes(Temp.Path() / "history.tvu"), "not a history");
  Core.EditSetup().NoUndo = true;
  Core.RecordUndoFile(PathOf("a.txt"), PathOf("a.txt"), {}, false, false, 3, 0, 0, 0);
  EXPECT_EQ(Core.TakeUndoAction(), nullptr);
}

// In single-thread mode the one worker counts every term over the whole run.
TEST_F(RunTest, SingleThreadModeCountsTermsOverTheRun) {
  Write("a.txt", "cat dog cat");
  Write("b.txt", "dog");
  Prefs.GrepThreadsMin = 1;
  auto A = SearchAction(u"cat");
  A->SearchType = stLiteralList;
  A->SearchTexts = {u"cat", u"dog"};
  A->TextEnabled = {true, true};
  A->Concurrent = true;
  auto Sel = Selection();
  Run(*A, *Sel);
  EXPECT_EQ(Core.RunTermTotals(), (std::vector<int64_t>{2, 2}));
  EXPECT_EQ(Core.RunResults()->MatchCount, 4);
}

// A controller destroyed while its run goes on gives its threads up first; they end later on their own.
TEST_F(RunTest, DestroyingTheControllerDuringARunGivesUpItsThreads) {
  Write("a.txt", "cat");
  Prefs.GrepThreadsMin = 1;
  plat::TManualResetEvent Entered, Release;
  std::shared_ptr<TTarvexThread> Hanging;
  auto Own = std::make_unique<TTarvexCore>();
  Own->EditSetup().OnWorkerItem = [&](TTarvexThread&) {
    {
      plat::TLockHold hold(Own->ThreadLock);
      Hanging = Own->WorkerList().front();
    }
    Entered.Set();
    Release.Wait();
  };
  auto Sel = Selection();
  Own->SetAction(*SearchAction(u"cat"));
  Own->SetFileSelection(*Sel);
  Own->Compile();
  Own->Start(emPreview);
  ASSERT_TRUE(Entered.WaitFor(std::chrono::seconds(30)));
  Own.reset();
  Release.Set();
  Hanging->WaitFor();
  EXPECT_TRUE(Hanging->Abandoned());
}

// A window's run keeps its listing and its workers below the window's thread; a run without the setting leaves
// them at the process's own priority.
TEST_F(RunTest, BackgroundThreadsRunBelowTheOwnersThread) {
  const auto OwnNice = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
  const int Base = OwnNice();
  for (int f = 0; f < 4; ++f) Write("d" + std::to_string(f) + "/a.txt", "cat");
  auto Sel = Selection();
  for (const bool Background : {true, false}) {
    SCOPED_TRACE(Background);
    std::atomic<int> WorkerNice{-100}, ListingNice{-100};
    Core.EditSetup().BackgroundThreads = Background;
    Core.EditSetup().OnWorkerItem = [&](TTarvexThread&) { WorkerNice = OwnNice(); };
    Core.EditSetup().OnFilesHandedOut = [&] { ListingNice = OwnNice(); };
    Ended = false;
    Run(*SearchAction(u"cat"), *Sel);
    const int Expected = Background ? std::min(Base + plat::kBackgroundNice, 19) : Base;
    EXPECT_EQ(WorkerNice.load(), Expected);
    EXPECT_EQ(ListingNice.load(), Expected);
    EXPECT_EQ(OwnNice(), Base);
  }
  Core.EditSetup().OnWorkerItem = nullptr;
  Core.EditSetup().OnFilesHandedOut = nullptr;
}

// A window lowers a run's threads only when they would keep every processor busy (its workers and its listing
// thread): a run that leaves one free keeps the window's priority and its share of a busy machine.
TEST(RunThreads, RunFillsProcessorsOnlyWithAThreadForEveryProcessor) {
  struct TCase {
    int32_t Workers;
    int Processors;
    bool Fills;
  };
  const TCase cases[] = {{3, 8, false}, {6, 8, false}, {7, 8, true},  {12, 8, true}, {2, 6, false},
                         {0, 2, true},  {1, 2, true},  {1, 4, false}, {1, 1, true}};
  for (const TCase& c : cases) {
    TTarvexRunSetup setup;
    setup.GrepThreadsMin = c.Workers;
    EXPECT_EQ(RunFillsProcessors(setup, c.Processors), c.Fills) << c.Workers << " on " << c.Processors;
    // A drive's own worker comes out of the least number: the switch alone adds none.
    setup.GrepThreadsLocalDrives = true;
    EXPECT_EQ(RunFillsProcessors(setup, c.Processors), c.Fills) << c.Workers << " on " << c.Processors;
  }
}
