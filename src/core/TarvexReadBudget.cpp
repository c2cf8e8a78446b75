// The workers' budget for whole-file reads (see the header).
#include "core/TarvexReadBudget.h"

#include <cassert>

TTarvexReadBudget& TTarvexReadBudget::Workers() {
  static TTarvexReadBudget budget(int64_t{24} << 20);
  return budget;
}

bool TTarvexReadBudget::Acquire(int64_t Bytes, const std::function<bool()>& Stop) {
  assert(Bytes >= 0 && "a negative read");
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    if (held_ == 0 || held_ + Bytes <= limit_) {
      held_ += Bytes;
      return true;
    }
    freed_.wait_for(hold, WaitStep);
    if (held_ == 0 || held_ + Bytes <= limit_ || !Stop) continue;
    // Asked without the lock: the question may take locks of its own.
    hold.unlock();
    const bool stop = Stop();
    hold.lock();
    if (stop) return false;
  }
}

void TTarvexReadBudget::Release(int64_t Bytes) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    assert(Bytes >= 0 && Bytes <= held_ && "more given back than taken");
    held_ -= Bytes;
  }
  freed_.notify_all();
}

int64_t TTarvexReadBudget::Held() const {
  std::lock_guard<std::mutex> hold(lock_);
  return held_;
}
