// A request thread that does not heed a stop, for the tests of what outlives whom when a client state's owner (the
// panel, or a test) lets go while a thread still runs.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "forum/ForumThreads.h"

namespace forumtest {

// What a stuck thread leaves for the test, which reads it after the owner of the state has gone.
struct TStuckThreadLog {
  std::atomic<int> Rounds{0};            // posting rounds while the state still had its panel
  std::atomic<int> RoundsWithout{0};     // rounds after the state had dropped the panel
  std::atomic<bool> SawClosed{false};    // the state said it was closed in every round without the panel
  std::atomic<bool> MadeNothing{false};  // the refreshes of those rounds made no thread
  std::atomic<bool> Release{false};      // set by the test: the thread may end once it has done its rounds
  std::atomic<bool> Ended{false};
};

// Stuck as one in a call that ignores the abort would be: it keeps setting its status (each change a notice to the
// panel) until the state has dropped its panel, and goes on after that, working on the state (its data lock, its
// copy, a refresh), so that the owner's whole release runs beside it. It ends only once the test lets it.
class TStuckForumThread : public forum::TForumThread {
 public:
  static constexpr int kKind = forum::kForumListForums;
  TStuckForumThread(forum::TForumClientState& State, std::shared_ptr<TStuckThreadLog> Log)
      : TForumThread(State), log_(std::move(Log)) {}
  const char16_t* ErrorCaption() const override { return u""; }
  int Kind() const override { return kKind; }
  void Stop() override {}

 protected:
  void Run() override {
    constexpr int kRoundsWithout = 2000;
    bool closed = true;
    for (bool odd = false; log_->RoundsWithout < kRoundsWithout || !log_->Release; odd = !odd) {
      if (FState.Panel()) {
        log_->Rounds++;
      } else {
        log_->RoundsWithout++;
        closed = closed && FState.Closed();
        FState.Refresh();
      }
      SetStatus(odd ? forum::TForumStatus::Connecting : forum::TForumStatus::Transferring);
      std::this_thread::yield();
    }
    log_->SawClosed = closed;
    {
      std::lock_guard slots(FState.SlotLock);
      log_->MadeNothing =
          std::all_of(FState.Slots.begin(), FState.Slots.end(), [&](const auto& t) { return !t || t.get() == this; });
    }
    log_->Ended = true;
  }
  bool PrepareRequest() override { return false; }
  void ProcessReply() override {}

 private:
  std::shared_ptr<TStuckThreadLog> log_;
};

// Puts a stuck thread in its slot of State and starts it; the test keeps no reference to it.
inline void StartStuckThread(forum::TForumClientState& State, const std::shared_ptr<TStuckThreadLog>& Log) {
  std::shared_ptr<plat::TThread> thread;
  {
    std::lock_guard slots(State.SlotLock);
    bool created = false;
    State.ThreadFor<TStuckForumThread>(created, Log);
    thread = State.Slots[TStuckForumThread::kKind];
  }
  plat::TThread::StartDetached(thread);
}

}  // namespace forumtest
