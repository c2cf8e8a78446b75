// The panel's side of the request threads: a thread that is still posting notices while the panel is destroyed
// must never reach the panel once its destruction has begun. Meant to be run under the thread and address
// sanitizers as well, which see what a plain run cannot (a racing read of the panel, a post into a freed panel).
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "forum/FrameForum.h"
#include "platform/qtdispatcher.h"

using namespace forum;

namespace {

// What a stuck thread leaves for the test, which reads it after the panel and its client state have gone.
struct TStuckThreadLog {
  std::atomic<int> Rounds{0};         // posting rounds while the panel was still there
  std::atomic<int> RoundsWithout{0};  // rounds after the panel had let go of the threads
  std::atomic<bool> Ended{false};
};

// A request thread that does not heed a stop, as one stuck in a call that ignores the abort would not: it keeps
// setting its status (each change a notice to the panel) until the panel has let go of the threads, and goes on
// for a while after that, so that the whole destruction of the panel runs beside it.
class TStuckForumThread : public TForumThread {
 public:
  static constexpr int kKind = kForumListForums;
  TStuckForumThread(TForumClientState& State, std::shared_ptr<TStuckThreadLog> Log)
      : TForumThread(State), log_(std::move(Log)) {}
  const char16_t* ErrorCaption() const override { return u""; }
  int Kind() const override { return kKind; }
  void Stop() override {}

 protected:
  void Run() override {
    constexpr int kRoundsWithout = 2000;
    for (bool odd = false; log_->RoundsWithout < kRoundsWithout; odd = !odd) {
      (FState.Panel() ? log_->Rounds : log_->RoundsWithout)++;
      SetStatus(odd ? TForumStatus::Connecting : TForumStatus::Transferring);
      std::this_thread::yield();
    }
    log_->Ended = true;
  }
  bool PrepareRequest() override { return false; }
  void ProcessReply() override {}

 private:
  std::shared_ptr<TStuckThreadLog> log_;
};

}  // namespace

class ForumPanelThreads : public ::testing::Test {
 public:
  ForumPanelThreads() { plat::SetMainThreadDispatcher(&dispatcher_); }
  ~ForumPanelThreads() override { plat::SetMainThreadDispatcher(nullptr); }

 private:
  plat::TQtMainThreadDispatcher dispatcher_;
};

TEST_F(ForumPanelThreads, APanelDestroyedWhileAThreadKeepsPostingIsLeftAlone) {
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    auto log = std::make_shared<TStuckThreadLog>();
    std::shared_ptr<plat::TThread> thread;
    auto panel = std::make_unique<TFrameForumDXUni>();
    // The thread outlives the close bound; the client state's own shutdown waits for it to end.
    panel->CloseBound = std::chrono::milliseconds(1);
    {
      std::lock_guard slots(panel->State.SlotLock);
      bool created = false;
      panel->State.ThreadFor<TStuckForumThread>(created, log);
      thread = panel->State.Slots[TStuckForumThread::kKind];
    }
    plat::TThread::StartDetached(thread);
    // The panel has taken the thread's notices: its row shows the thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->ProgressRow(TStuckForumThread::kKind) >= 0; }, 90000));
    panel.reset();
    EXPECT_TRUE(log->Ended) << "the client state waits for its threads";
    EXPECT_GT(log->Rounds, 0);
  }
}
