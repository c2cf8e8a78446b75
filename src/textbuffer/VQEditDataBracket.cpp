// The editing side of the edit bracket: BeginChange restarts the workers and waits for them, EndChange tells
// them the change and resumes them, StopWorkers (the base ClearData) ends them.
#include <cassert>
#include <cstdio>
#include <mutex>
#include <typeinfo>

#include "platform/dispatcher.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataThread.h"

namespace {

struct TWatchdogSettings {
  std::mutex Lock;
  std::chrono::milliseconds Interval = TVQEditorData::kBracketWatchdogInterval;
  TVQEditorData::TBracketWatchdogLog Log;
};

TWatchdogSettings& Watchdog() {
  static TWatchdogSettings settings;
  return settings;
}

void DefaultWatchdogLog(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

// Waits for the IdleEvent of every worker of Waiting, reporting every watchdog interval the workers that have
// not answered yet. The wait itself has no limit: an edit must not run while a worker reads.
void WaitForWorkers(const std::vector<TThreadVQEditData*>& Waiting) {
  if (Waiting.empty()) return;
  std::vector<const plat::TManualResetEvent*> events;
  events.reserve(Waiting.size());
  for (TThreadVQEditData* w : Waiting) events.push_back(&w->IdleEvent);
  std::chrono::milliseconds interval;
  TVQEditorData::TBracketWatchdogLog log;
  {
    std::lock_guard lock(Watchdog().Lock);
    interval = Watchdog().Interval;
    log = Watchdog().Log ? Watchdog().Log : DefaultWatchdogLog;
  }
  int64_t waited = 0;
  while (!plat::WaitForAll(events, interval)) {
    waited += interval.count();
    for (TThreadVQEditData* w : Waiting) {
      if (w->IdleEvent.IsSet()) continue;
      char message[256];
      std::snprintf(message, sizeof message,
                    "Edit bracket: worker %p (%s) has not answered a restart request for %lld ms",
                    static_cast<void*>(w), typeid(*w).name(), static_cast<long long>(waited));
      log(message);
    }
  }
}

}  // namespace

void TVQEditorData::SetBracketWatchdog(std::chrono::milliseconds Interval, TBracketWatchdogLog Log) {
  std::lock_guard lock(Watchdog().Lock);
  Watchdog().Interval = Interval.count() > 0 ? Interval : kBracketWatchdogInterval;
  Watchdog().Log = std::move(Log);
}

size_t TVQEditorData::WorkerCount() const {
  std::lock_guard lock(ThreadLock);
  return Threads.size();
}

void TVQEditorData::BeginChange(int64_t Offset) {
  ThreadLock.lock();
  if (++ChangeDepth != 1 || Threads.empty()) return;
  try {
    const bool onMain = plat::IsMainThread();
    std::vector<TThreadVQEditData*> restarted;
    for (TThreadVQEditData* w : Threads) {
      // A worker that has not been started reads nothing yet and could not answer.
      if (!w->Started()) continue;
      std::lock_guard sync(w->syncLock_);
      // A worker blocked in SafeSynchronize waits for this very thread: leave it alone.
      if (onMain && w->Synchronizing.load()) continue;
      // Only a worker paused before this request is spared the wait. One that sets Paused after it is in
      // the middle of answering: passed over, it could reset ResumeEvent after this bracket's end had set
      // it, sleep on, and leave the next edit waiting for it forever.
      const bool pausedBefore = w->Paused.load();
      w->restartFromMain_.store(onMain);
      w->Restart(Offset);
      if (!pausedBefore) restarted.push_back(w);
    }
    std::vector<TThreadVQEditData*> waiting;
    for (TThreadVQEditData* w : restarted)
      if (!w->Terminated()) waiting.push_back(w);
    WaitForWorkers(waiting);
  } catch (...) {
    --ChangeDepth;
    ThreadLock.unlock();
    throw;
  }
}

void TVQEditorData::EndChange(int64_t Delta) {
  assert(ChangeDepth > 0 && ThreadLock.HeldByCurrentThread() && "EndChange without its BeginChange");
  struct TRelease {
    plat::TReentrantLock& Lock;
    ~TRelease() { Lock.unlock(); }
  } release{ThreadLock};
  if (--ChangeDepth == 0) {
    for (TThreadVQEditData* w : Threads) {
      w->IdleEvent.Reset();
      if (!w->Terminated()) w->DataChanged(Delta);
      if (w->ResumeWanted.exchange(false)) {
        w->Paused.store(false);
        w->ResumeEvent.Set();
      }
    }
  }
}

void TVQEditorData::StopWorkers() {
  std::lock_guard lock(ThreadLock);
  if (Threads.empty()) return;
  std::vector<TThreadVQEditData*> list;
  list.swap(Threads);
  // Off the list first, so that a worker ending meanwhile does not wait for the lock held here.
  for (TThreadVQEditData* w : list) w->registered_.store(false);
  ThreadLock.NotifyWaiters();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    TThreadVQEditData* w = *it;
    w->Terminate();
    w->Restart(0);
    w->WakeIfPaused();
    w->WaitFor();
  }
}
