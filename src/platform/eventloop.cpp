// The plain event loop: task and send queues, timers, descriptor readiness and the termination signals.
#include "platform/eventloop.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/endpoint.h"
#include "platform/exceptions.h"
#include "platform/loopshared.h"

namespace plat {

struct TSignalMask {
  sigset_t Set{};
};

static_assert(TEventLoop::kFdReadable == EPOLLIN && TEventLoop::kFdWritable == EPOLLOUT &&
              TEventLoop::kFdError == EPOLLERR && TEventLoop::kFdHangUp == EPOLLHUP);

}  // namespace plat

namespace plat {

namespace {
// How long RunUntil sleeps at most before it tests its condition again.
constexpr std::chrono::milliseconds kRunUntilSlice(5);
// Descriptor events taken from epoll in one wait.
constexpr int kEpollBatch = 32;
// The epoll tag of the wake-up descriptor; watches are numbered from 1.
constexpr uint64_t kWakeTag = 0;

[[noreturn]] void SystemFailed(const char* what) {
  throw EInOutError(std::string("Event loop: ") + what + " failed. " + std::strerror(errno));
}
}  // namespace

TLoopShared::~TLoopShared() {
  if (EventFd >= 0) ::close(EventFd);
}

void TLoopShared::WakeUp() const {
  uint64_t one = 1;
  // A full counter (never reached: it holds 2^64 - 2) would only mean the loop is awake already.
  if (EventFd >= 0 && ::write(EventFd, &one, sizeof one) < 0) return;
}

TEventLoop::TEventLoop() : shared_(std::make_shared<TLoopShared>()) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) SystemFailed("epoll_create1");
  shared_->EventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (shared_->EventFd < 0) {
    ::close(epoll_);
    SystemFailed("eventfd");
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeTag;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, shared_->EventFd, &ev) != 0) {
    ::close(epoll_);
    SystemFailed("epoll_ctl");  // the shared block closes the wake-up descriptor
  }
}

TEventLoop::~TEventLoop() {
  std::deque<TTask> dropped;
  {
    std::lock_guard lock(shared_->Mutex);
    shared_->Destroyed = true;
    dropped.swap(shared_->Tasks);
  }
  shared_->RefuseWaitingSends();
  dropped.clear();
  if (signalFd_ >= 0) ::close(signalFd_);
  if (signalsBlocked_) ::pthread_sigmask(SIG_SETMASK, &oldMask_->Set, nullptr);
  ::close(epoll_);
}

void TEventLoop::Post(TTask Task) {
  [[maybe_unused]] bool queued = shared_->Post(std::move(Task));
  assert(queued && "a live loop takes every post");
}

void TEventLoop::WakeMainThread() {
  {
    std::lock_guard lock(shared_->Mutex);
    shared_->Wake = true;
  }
  shared_->WakeUp();
}

void TEventLoop::Quit() {
  {
    std::lock_guard lock(shared_->Mutex);
    shared_->Quit = true;
  }
  shared_->WakeUp();
}

int TEventLoop::ServeSends() {
  int served = 0;
  for (;;) {
    std::shared_ptr<TSendCall> call;
    {
      std::lock_guard lock(shared_->Mutex);
      // Once Quit is called the loop answers no more sends: Run refuses them as it returns.
      if (shared_->Sends.empty() || shared_->Quit) break;
      call = std::move(shared_->Sends.front());
      shared_->Sends.pop_front();
    }
    if (!call->Start()) continue;  // the sender gave up before its turn
    TEndpoint* target = call->Target->Target;
    if (!target) {
      call->Finish(TSendCall::Failed);
      continue;
    }
    try {
      call->Finish(TSendCall::Done, TEndpointAccess::Call(*target, call->Msg, call->WParam, call->LParam));
    } catch (...) {
      call->Finish(TSendCall::Failed);
      throw;
    }
    ++served;
  }
  return served;
}

int TEventLoop::ProcessPending() {
  assert(IsMainThread() && "only the loop's owner runs its tasks");
  std::deque<TTask> now;
  {
    std::lock_guard lock(shared_->Mutex);
    shared_->Wake = false;
    now.swap(shared_->Tasks);
  }
  CheckSynchronize();
  ServeSends();
  int ran = 0;
  while (!now.empty()) {
    TTask t = std::move(now.front());
    now.pop_front();
    try {
      t();
    } catch (...) {
      // The tasks behind the failing one go back to the head of the queue, so that a host loop that reports the
      // error and goes on (the Qt host) loses none of them.
      if (!now.empty()) {
        {
          std::lock_guard lock(shared_->Mutex);
          shared_->Tasks.insert(shared_->Tasks.begin(), std::make_move_iterator(now.begin()),
                                std::make_move_iterator(now.end()));
        }
        shared_->WakeUp();
      }
      throw;
    }
    ++ran;
    CheckSynchronize();
    ServeSends();
  }
  RunDueTimers();
  Wait(std::chrono::milliseconds(0));
  return ran;
}

void TEventLoop::RunDueTimers() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<TTimerId> due;
  for (auto& [id, t] : timers_)
    if (t.Due <= now) due.push_back(id);
  for (TTimerId id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // removed by a timer that ran before it
    TTask task = it->second.Task;       // a copy: the timer may remove itself while it runs
    if (it->second.Repeat)
      it->second.Due = now + it->second.Interval;
    else
      timers_.erase(it);
    task();
  }
}

bool TEventLoop::HasPendingWork() const {
  std::lock_guard lock(shared_->Mutex);
  return !shared_->Tasks.empty() || !shared_->Sends.empty() || shared_->Wake;
}

std::chrono::milliseconds TEventLoop::NextTimeout() const {
  if (timers_.empty()) return std::chrono::milliseconds(-1);
  auto next = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
                return a.second.Due < b.second.Due;
              })->second.Due;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

void TEventLoop::Wait(std::chrono::milliseconds Timeout) {
  int ms = Timeout.count() < 0 ? -1 : static_cast<int>(std::min<int64_t>(Timeout.count(), INT32_MAX));
  if (int64_t left = NextTimeout().count(); left >= 0 && (ms < 0 || left < ms))
    ms = static_cast<int>(std::min<int64_t>(left, INT32_MAX));
  epoll_event events[kEpollBatch];
  int n = ::epoll_wait(epoll_, events, kEpollBatch, ms);
  if (n < 0) {
    if (errno == EINTR) return;
    SystemFailed("epoll_wait");
  }
  for (int i = 0; i < n; ++i) {
    // A copy: epoll_event is packed, so its 64-bit field may be misaligned and must not be bound to a reference.
    const uint64_t tag = events[i].data.u64;
    if (tag == kWakeTag) {
      uint64_t count;
      while (::read(shared_->EventFd, &count, sizeof count) > 0) {
      }
      continue;
    }
    auto it = watches_.find(tag);
    if (it == watches_.end()) continue;  // removed by a handler that ran before it
    TFdHandler handler = it->second.Handler;
    handler(events[i].events);
  }
}

void TEventLoop::Run() {
  {
    std::lock_guard lock(shared_->Mutex);
    shared_->RefuseSends = false;
  }
  for (;;) {
    ProcessPending();
    bool idle;
    {
      std::lock_guard lock(shared_->Mutex);
      if (shared_->Quit) {
        shared_->Quit = false;
        break;
      }
      idle = shared_->Tasks.empty() && shared_->Sends.empty() && !shared_->Wake;
    }
    Wait(idle ? std::chrono::milliseconds(-1) : std::chrono::milliseconds(0));
  }
  shared_->RefuseWaitingSends();
}

bool TEventLoop::RunUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
  {
    std::lock_guard lock(shared_->Mutex);
    shared_->RefuseSends = false;
  }
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    ProcessPending();
    if (Done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    bool idle;
    {
      std::lock_guard lock(shared_->Mutex);
      idle = shared_->Tasks.empty() && shared_->Sends.empty() && !shared_->Wake;
    }
    // Done() may turn true on another thread without a task arriving: look again after a short slice.
    auto slice = std::min(kRunUntilSlice, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    Wait(idle ? slice : std::chrono::milliseconds(0));
  }
}

TEventLoop::TTimerId TEventLoop::AddTimer(std::chrono::milliseconds Interval, TTask Task, bool Repeat) {
  assert(IsMainThread() && "timers belong to the loop's owner");
  TTimerId id = nextId_++;
  timers_[id] = TTimer{std::chrono::steady_clock::now() + Interval, Interval, std::move(Task), Repeat};
  return id;
}

void TEventLoop::RemoveTimer(TTimerId Id) { timers_.erase(Id); }

TEventLoop::TWatchId TEventLoop::AddFdWatch(int Fd, uint32_t Events, TFdHandler Handler) {
  assert(IsMainThread() && "descriptor watches belong to the loop's owner");
  TWatchId id = nextId_++;
  epoll_event ev{};
  ev.events = Events;
  ev.data.u64 = id;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, Fd, &ev) != 0) SystemFailed("epoll_ctl");
  watches_[id] = TWatch{Fd, std::move(Handler)};
  return id;
}

void TEventLoop::RemoveFdWatch(TWatchId Id) {
  auto it = watches_.find(Id);
  if (it == watches_.end()) return;
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.Fd, nullptr);
  watches_.erase(it);
}

void TEventLoop::DeliverSignals(const TEndpoint& Target) {
  assert(IsMainThread() && "signals are delivered on the loop's owner");
  if (signalFd_ < 0) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (!oldMask_) oldMask_ = std::make_unique<TSignalMask>();
    if (::pthread_sigmask(SIG_BLOCK, &set, &oldMask_->Set) != 0) SystemFailed("pthread_sigmask");
    signalsBlocked_ = true;
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd_ < 0) SystemFailed("signalfd");
  } else {
    RemoveFdWatch(signalWatch_);
  }
  TEndpointRef ref = Target.Ref();
  int fd = signalFd_;
  signalWatch_ = AddFdWatch(fd, EPOLLIN, [fd, ref](uint32_t) {
    signalfd_siginfo info;
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      PostMessage(ref, kMsgSignal, static_cast<intptr_t>(info.ssi_signo), 0);
  });
}

}  // namespace plat
