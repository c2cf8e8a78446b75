// The panel's side of the request threads: a thread that is still posting notices while the panel is destroyed
// must never reach the panel once its destruction has begun, and the client state it works on must stay alive for
// as long as it runs. Meant to be run under the thread and address sanitizers as well, which see what a plain run
// cannot (a racing read of the panel, a post into a freed panel, a lock of a freed state).
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "forum/FrameForum.h"
#include "forum/StuckForumThread.h"
#include "platform/qtdispatcher.h"
#include "support/HangGuard.h"

using namespace forum;

using forumtest::TStuckThreadLog;

class ForumPanelThreads : public ::testing::Test {
 public:
  ForumPanelThreads() { plat::SetMainThreadDispatcher(&dispatcher_); }
  ~ForumPanelThreads() override { plat::SetMainThreadDispatcher(nullptr); }

 private:
  plat::TQtMainThreadDispatcher dispatcher_;
};

TEST_F(ForumPanelThreads, APanelDestroyedWhileAThreadKeepsPostingIsLeftAlone) {
  const int hang = static_cast<int>(testsupport::HangGuard(std::chrono::seconds(90)).count());
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    auto log = std::make_shared<TStuckThreadLog>();
    auto panel = std::make_unique<TFrameForumDXUni>();
    // The thread outlives the close bound, and the panel with it.
    panel->SetCloseBound(std::chrono::milliseconds(1));
    const std::weak_ptr<TForumClientState> state = panel->State.weak_from_this();
    forumtest::StartStuckThread(panel->State, log);
    // The panel has taken the thread's notices: its row shows the thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->ProgressRow(forumtest::TStuckForumThread::kKind) >= 0; }, hang));
    panel.reset();
    EXPECT_FALSE(state.expired()) << "the thread still holds the state";
    log->Release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->Ended.load(); }, hang));
    EXPECT_GT(log->Rounds, 0);
    EXPECT_TRUE(log->SawClosed);
    EXPECT_TRUE(log->MadeNothing) << "a closed state makes no thread";
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.expired(); }, hang)) << "the last thread frees the state";
  }
}
