// The edit bracket and its worker threads: restart, pause and resume, stop, nesting, the SafeSynchronize
// exemption, registration during a bracket, ClearData and destruction with workers, the watchdog. The workers
// read the buffer's text all the time, so that ThreadSanitizer (tsan preset) sees any read that overlaps an
// edit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "TestBuffers.h"
#include "platform/eventloop.h"
#include "support/WaitUntil.h"
#include "textbuffer/VQEditDataThread.h"

namespace {

using namespace std::chrono_literals;
using Str = TVQEditorDataUnicodeString;

// Ends the test process when a test hangs, instead of leaving it to the ctest timeout.
class THangGuard {
 public:
  explicit THangGuard(std::chrono::seconds limit) {
    thread_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
        std::fprintf(stderr, "bracket test hung\n");
        std::_Exit(2);
      }
    });
  }
  ~THangGuard() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

template <class Pred>
bool Eventually(Pred pred, std::chrono::milliseconds limit = 5000ms) {
  return testsupport::WaitUntil(pred, limit);
}

// A worker that keeps reading its buffer's text and answers restarts as its mode says.
class TTestWorker : public TThreadVQEditData {
 public:
  enum TMode {
    kPause,          // pauses for every edit
    kStop,           // stops at the first edit
    kSlowPause,      // pauses, but only after ignoring the request for a while (for the watchdog)
    kEndUnasked,     // leaves Execute at the first request without answering it
    kSyncWhenAsked,  // at a request, first synchronises with the main thread, then pauses
    kEagerPause      // pauses for every edit, as soon as it sees the request (it reads nothing)
  };

  TTestWorker(TVQEditorData& buffer, TMode mode) : TThreadVQEditData(buffer), mode_(mode) {}
  ~TTestWorker() override { Shutdown(); }

  std::atomic<int> Restarts{0}, Pauses{0}, Resumes{0}, Reads{0}, Syncs{0};
  std::atomic<bool> SyncNow{false};  // the worker calls SafeSynchronize once, at its next round
  std::mutex DeltasLock;
  std::vector<int64_t> Deltas;

  void Restart(int64_t Offset) override {
    ++Restarts;
    TThreadVQEditData::Restart(Offset);
    // As if the editing thread lost the processor right after the request: the worker begins to pause
    // before the edit looks at it.
    if (mode_ == kEagerPause) {
      const auto end = std::chrono::steady_clock::now() + 1s;
      while (!Paused.load() && std::chrono::steady_clock::now() < end) {
      }
    }
  }
  void DataChanged(int64_t Delta) override {
    std::lock_guard lock(DeltasLock);
    Deltas.push_back(Delta);
  }
  std::vector<int64_t> DeltasSoFar() {
    std::lock_guard lock(DeltasLock);
    return Deltas;
  }

 protected:
  void Execute() override {
    std::u16string text;
    while (!Terminated()) {
      if (mode_ == kEagerPause) {
        if (!RestartPending.load()) {
          std::this_thread::yield();
          continue;
        }
        ++Pauses;
        if (!PauseForRestart()) return;
        ++Resumes;
        continue;
      }
      Buffer()->GetText(text);  // a read that must never overlap an edit
      ++Reads;
      if (SyncNow.exchange(false)) Sync();
      if (!RestartPending.load()) {
        std::this_thread::yield();
        continue;
      }
      switch (mode_) {
        case kStop: StopForRestart(); return;
        case kEndUnasked: return;
        case kSlowPause: std::this_thread::sleep_for(300ms); break;  // the point: a worker slow to answer
        case kSyncWhenAsked:
          Sync();
          if (!RestartPending.load()) continue;  // answered by SafeSynchronize
          break;
        default: break;
      }
      ++Pauses;
      if (!PauseForRestart()) return;
      ++Resumes;
    }
  }

 private:
  void Sync() {
    SafeSynchronize([this] { ++Syncs; });
  }
  TMode mode_;
};

class Bracket : public ::testing::Test {
 protected:
  THangGuard guard{60s};
  Str buf{u"hello"};
};

TEST_F(Bracket, WithoutWorkersItOnlyCounts) {
  buf.BeginChange(0);
  buf.BeginChange(2);
  EXPECT_EQ(buf.CurrentChangeDepth(), 2);
  buf.EndChange(1);
  buf.EndChange(1);
  EXPECT_EQ(buf.CurrentChangeDepth(), 0);
  EXPECT_EQ(buf.WorkerCount(), 0u);
}

TEST_F(Bracket, AnEditWaitsForThePauseAndResumesTheWorker) {
  TTestWorker w(buf, TTestWorker::kPause);
  w.Start();
  ASSERT_TRUE(Eventually([&] { return w.Reads > 0; }));
  struct TCheck : TRecordingObserver {
    TTestWorker* worker;
    bool pausedDuringEdit = false;
    void Changed() override { pausedDuringEdit = worker->Paused.load() && worker->IdleEvent.IsSet(); }
  } obs;
  obs.worker = &w;
  buf.Observer = &obs;
  buf.AppendText(u" world");
  EXPECT_TRUE(obs.pausedDuringEdit);
  EXPECT_EQ(w.RestartOffset.load(), 10);
  EXPECT_EQ(w.DeltasSoFar(), std::vector<int64_t>{12});
  ASSERT_TRUE(Eventually([&] { return w.Resumes == 1; }));
  EXPECT_FALSE(w.IdleEvent.IsSet()) << "reset at the end of the bracket for the next one";
  const int reads = w.Reads;
  ASSERT_TRUE(Eventually([&] { return w.Reads > reads; })) << "running again";
  EXPECT_EQ(buf.Text(), u"hello world");
}

TEST_F(Bracket, AStoppingWorkerEndsAndLeavesTheList) {
  TTestWorker w(buf, TTestWorker::kStop);
  w.Start();
  buf.AppendText(u"!");
  w.WaitFor();
  EXPECT_TRUE(w.Terminated());
  EXPECT_TRUE(w.DeltasSoFar().empty()) << "a terminated worker is not told the change";
  EXPECT_EQ(buf.WorkerCount(), 0u);
  EXPECT_FALSE(w.IsRegistered());
  buf.AppendText(u"?");  // nothing left to wait for
  EXPECT_EQ(buf.Text(), u"hello!?");
}

TEST_F(Bracket, OnlyTheOutermostBracketRestartsAndReports) {
  TTestWorker w(buf, TTestWorker::kPause);
  w.Start();
  buf.BeginChange(4);
  buf.BeginChange(0);
  PosVQEdit p;
  buf.InsertText(p, u"ab");  // a third level inside
  buf.EndChange(3);
  EXPECT_TRUE(w.Paused.load());
  buf.EndChange(7);
  EXPECT_EQ(w.Restarts, 1);
  EXPECT_EQ(w.RestartOffset.load(), 4);
  EXPECT_EQ(w.DeltasSoFar(), std::vector<int64_t>{7}) << "the Delta given to the outermost EndChange";
  ASSERT_TRUE(Eventually([&] { return w.Resumes == 1; }));
}

TEST_F(Bracket, AWorkerAlreadyPausedIsNotWaitedFor) {
  TTestWorker w(buf, TTestWorker::kPause);
  w.Start();
  buf.BeginChange(0);
  ASSERT_TRUE(w.Paused.load());
  // Pretend the worker missed its resume: it stays paused into the next bracket.
  w.ResumeWanted.store(false);
  buf.EndChange(0);
  EXPECT_TRUE(w.Paused.load());
  w.ResumeWanted.store(true);
  buf.AppendText(u"x");  // returns although the paused worker cannot answer
  EXPECT_EQ(w.Restarts, 2);
  ASSERT_TRUE(Eventually([&] { return w.Resumes == 1; }));
}

// A worker that answers at once is often caught between setting Paused and signalling IdleEvent when the edit
// looks at it. It must still be waited for: passed over, its resume could be set before it reset ResumeEvent,
// and the next edit then waited forever for a worker that slept. The watchdog reports such a wait and wakes
// the worker, so that the test fails instead of hanging.
TEST_F(Bracket, AWorkerCaughtPausingIsWaitedForAndResumed) {
  TTestWorker w(buf, TTestWorker::kEagerPause);
  std::atomic<int> stuck{0};
  TVQEditorData::SetBracketWatchdog(2000ms, [&](const std::string&) {
    ++stuck;
    w.ResumeEvent.Set();
  });
  w.Start();
  constexpr int kEdits = 2000;
  int unanswered = 0;  // edits that began before the worker had answered
  for (int i = 0; i < kEdits && stuck == 0; ++i) {
    buf.BeginChange(0);
    if (!w.IdleEvent.IsSet()) ++unanswered;
    buf.EndChange(0);
  }
  TVQEditorData::SetBracketWatchdog(TVQEditorData::kBracketWatchdogInterval, nullptr);
  EXPECT_EQ(stuck, 0) << "an edit waited for a worker whose resume was lost";
  EXPECT_EQ(unanswered, 0);
  EXPECT_EQ(w.Pauses, kEdits) << "every edit waited for the worker's answer";
}

TEST_F(Bracket, AWorkerNotYetStartedDoesNotHoldUpAnEdit) {
  TTestWorker w(buf, TTestWorker::kPause);
  buf.AppendText(u"x");
  EXPECT_EQ(w.Restarts, 0);
  EXPECT_EQ(w.DeltasSoFar(), std::vector<int64_t>{2}) << "its offsets are still kept current";
  w.Start();
  buf.AppendText(u"y");
  EXPECT_EQ(w.Restarts, 1);
}

TEST_F(Bracket, AWorkerThatEndsWithoutAnsweringReleasesTheEdit) {
  TTestWorker w(buf, TTestWorker::kEndUnasked);
  w.Start();
  buf.AppendText(u"x");
  w.WaitFor();
  EXPECT_EQ(buf.WorkerCount(), 0u);
  EXPECT_FALSE(w.RestartPending.load());
}

TEST_F(Bracket, RegistrationInsideAnOpenBracket) {
  buf.BeginChange(0);
  {
    TTestWorker same(buf, TTestWorker::kPause);  // on the editing thread: registers at once
    EXPECT_EQ(buf.WorkerCount(), 1u);
    buf.EndChange(5);
    EXPECT_EQ(same.DeltasSoFar(), std::vector<int64_t>{5});
  }
  EXPECT_EQ(buf.WorkerCount(), 0u) << "a worker that never ran leaves the list when destroyed";

  buf.BeginChange(0);
  std::atomic<bool> registered{false};
  std::unique_ptr<TTestWorker> other;
  std::thread t([&] {
    other = std::make_unique<TTestWorker>(buf, TTestWorker::kPause);
    registered = true;
  });
  std::this_thread::sleep_for(50ms);  // nothing to wait for: the time in which a wrong registration would show
  EXPECT_FALSE(registered) << "another thread registers only once the bracket is closed";
  buf.EndChange(0);
  t.join();
  EXPECT_TRUE(registered);
  other->Start();
  buf.AppendText(u"z");
  EXPECT_EQ(other->Restarts, 1);
}

TEST_F(Bracket, ClearDataWakesAndEndsPausedWorkers) {
  TTestWorker a(buf, TTestWorker::kPause), b(buf, TTestWorker::kPause);
  a.Start();
  b.Start();
  buf.BeginChange(0);
  ASSERT_TRUE(a.Paused.load() && b.Paused.load());
  buf.ClearData();
  EXPECT_TRUE(a.Finished());
  EXPECT_TRUE(b.Finished());
  EXPECT_EQ(buf.WorkerCount(), 0u);
  buf.EndChange(-10);
  EXPECT_TRUE(a.DeltasSoFar().empty());
  EXPECT_EQ(buf.Size, 0);
}

TEST_F(Bracket, DestroyingTheBufferEndsItsWorkersFirst) {
  auto owned = std::make_unique<Str>(u"text");
  TTestWorker running(*owned, TTestWorker::kPause), paused(*owned, TTestWorker::kPause);
  running.Start();
  paused.Start();
  owned->BeginChange(0);
  paused.ResumeWanted = false;  // as if its resume had been missed: it stays paused after the bracket
  owned->EndChange(0);
  ASSERT_TRUE(Eventually([&] { return running.Resumes == 1; }));
  EXPECT_TRUE(paused.Paused.load());
  owned.reset();
  EXPECT_TRUE(running.Finished());
  EXPECT_TRUE(paused.Finished());
  EXPECT_FALSE(running.IsRegistered());
}  // the workers outlive the buffer and end without touching it

TEST_F(Bracket, AnEditRaisingInsideTheBracketStillResumesTheWorkers) {
  TTestWorker w(buf, TTestWorker::kPause);
  w.Start();
  TThrowingObserver obs;
  buf.Observer = &obs;
  EXPECT_THROW(buf.AppendText(u"x"), Exception);
  EXPECT_EQ(buf.CurrentChangeDepth(), 0);
  ASSERT_TRUE(Eventually([&] { return w.Resumes == 1; }));
  EXPECT_EQ(w.DeltasSoFar(), std::vector<int64_t>{2});
}

TEST_F(Bracket, TheWatchdogReportsAWorkerThatDoesNotAnswer) {
  std::mutex lock;
  std::vector<std::string> reports;
  TVQEditorData::SetBracketWatchdog(50ms, [&](const std::string& m) {
    std::lock_guard g(lock);
    reports.push_back(m);
  });
  TTestWorker w(buf, TTestWorker::kSlowPause);
  w.Start();
  buf.AppendText(u"x");
  TVQEditorData::SetBracketWatchdog(TVQEditorData::kBracketWatchdogInterval, nullptr);
  std::lock_guard g(lock);
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports[0].find("has not answered a restart request"), std::string::npos);
  EXPECT_EQ(w.Pauses, 1) << "the edit still waited for the answer";
}

// ---- With a main-thread event loop: the SafeSynchronize exemption.

class BracketWithLoop : public Bracket {
 protected:
  plat::TEventLoop loop;
  void SetUp() override { plat::SetMainThreadDispatcher(&loop); }
  void TearDown() override { plat::SetMainThreadDispatcher(nullptr); }
};

TEST_F(BracketWithLoop, AnEditOnTheMainThreadSparesASynchronizingWorker) {
  TTestWorker w(buf, TTestWorker::kPause);
  w.Start();
  w.SyncNow = true;
  ASSERT_TRUE(Eventually([&] { return w.Synchronizing.load(); }));
  buf.AppendText(u"!");  // the worker waits for this thread: no restart, no wait
  EXPECT_EQ(w.Restarts, 0);
  EXPECT_EQ(w.DeltasSoFar(), std::vector<int64_t>{2});
  ASSERT_TRUE(loop.RunUntil([&] { return w.Syncs == 1; }, 5000ms));
  // Cleared on the main thread as the call completes: the worker may already be reading again, so the very
  // next edit must restart it and wait for it.
  EXPECT_FALSE(w.Synchronizing.load());
  buf.AppendText(u"?");
  EXPECT_EQ(w.Restarts, 1) << "once back, the worker is restarted again";
}

TEST_F(BracketWithLoop, AnEditOnAnotherThreadWaitsForASynchronizingWorker) {
  TTestWorker w(buf, TTestWorker::kPause);
  w.Start();
  w.SyncNow = true;
  ASSERT_TRUE(Eventually([&] { return w.Synchronizing.load(); }));
  std::atomic<bool> edited{false};
  std::thread editor([&] {
    buf.AppendText(u"!");
    edited = true;
  });
  std::this_thread::sleep_for(50ms);  // nothing to wait for: the time in which an edit that did not wait would end
  EXPECT_FALSE(edited) << "the editor waits for the worker, which waits for the main thread";
  ASSERT_TRUE(loop.RunUntil([&] { return edited.load(); }, 5000ms));
  editor.join();
  EXPECT_EQ(w.Restarts, 1);
  EXPECT_EQ(w.Pauses, 1);
  EXPECT_EQ(w.Syncs, 1);
}

TEST_F(BracketWithLoop, AWorkerThatSynchronizesBeforeAnsweringDoesNotDeadlockTheMainThread) {
  // The worker is restarted while running, then calls SafeSynchronize before it reaches a safe point; the
  // main thread waits in BeginChange and could not serve the call.
  TTestWorker w(buf, TTestWorker::kSyncWhenAsked);
  w.Start();
  buf.AppendText(u"!");
  EXPECT_EQ(w.Restarts, 1);
  ASSERT_TRUE(loop.RunUntil([&] { return w.Syncs == 1; }, 5000ms));
  EXPECT_EQ(w.Pauses, 0) << "the synchronisation answered the restart";
  EXPECT_EQ(buf.Text(), u"hello!");
}

TEST_F(BracketWithLoop, ClearDataOnTheMainThreadEndsAWorkerBlockedInSynchronize) {
  TTestWorker w(buf, TTestWorker::kPause);
  w.Start();
  w.SyncNow = true;
  ASSERT_TRUE(Eventually([&] { return w.Synchronizing.load(); }));
  buf.ClearData();  // waiting for the worker's end serves its synchronize call
  EXPECT_TRUE(w.Finished());
  EXPECT_EQ(w.Syncs, 1);
}

// Many edits from the main thread and from another thread while workers of every kind read, pause, stop
// and synchronise. Run under the tsan preset this shows that no read overlaps an edit.
TEST_F(BracketWithLoop, StressEditsWhileWorkersReadPauseStopAndSynchronize) {
  std::vector<std::unique_ptr<TTestWorker>> workers;
  for (int i = 0; i < 4; ++i) workers.push_back(std::make_unique<TTestWorker>(buf, TTestWorker::kPause));
  workers.push_back(std::make_unique<TTestWorker>(buf, TTestWorker::kSyncWhenAsked));
  workers.push_back(std::make_unique<TTestWorker>(buf, TTestWorker::kStop));
  for (auto& w : workers) w->Start();
  // Edits come from one thread at a time: first the main thread, then another one.
  for (int i = 0; i < 150; ++i) {
    loop.ProcessPending();
    buf.AppendText(u"m");
    PosVQEdit p;
    if (i % 3 == 0) buf.DeleteRange(p, 2);
    if (i % 10 == 0) workers[i % 5]->SyncNow = true;
  }
  std::atomic<bool> otherDone{false};
  std::thread other([&] {
    for (int i = 0; i < 150; ++i) {
      buf.AppendText(u"o");
      if (i % 10 == 0) workers[i % 5]->SyncNow = true;
    }
    otherDone = true;
  });
  ASSERT_TRUE(loop.RunUntil([&] { return otherDone.load(); }, 30000ms));
  other.join();
  EXPECT_EQ(buf.Size, 2 * (5 + 150 + 150 - 50));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    int64_t sum = 0;
    for (int64_t d : workers[i]->DeltasSoFar()) sum += d;
    EXPECT_EQ(sum, buf.Size - 10) << "every change was told to the worker";
  }
  workers.clear();
  EXPECT_EQ(buf.WorkerCount(), 0u);
}

}  // namespace
