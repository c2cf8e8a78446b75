// Libraries opened on first use (see lazylibrary.h).
#include "platform/lazylibrary.h"

#include <dlfcn.h>

#include <utility>

namespace plat {

TLazyLibrary::TLazyLibrary(std::string FileName, TFill Fill)
    : defaultName_(FileName), fileName_(std::move(FileName)), fill_(Fill) {}

bool TLazyLibrary::Load() {
  int State = state_.load(std::memory_order_acquire);
  if (State != kUntried) return State == kLoaded;
  std::lock_guard Guard(lock_);
  State = state_.load(std::memory_order_relaxed);
  if (State != kUntried) return State == kLoaded;
  ++opens_;
  // Bound now and kept local: a missing symbol shows here, not as a crash at a later call, and the library's
  // names never stand in for anybody else's.
  void* Library = ::dlopen(fileName_.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* Missing = nullptr;
  if (Library == nullptr) {
    const char* Reason = ::dlerror();
    error_ = Reason != nullptr ? Reason : fileName_ + ": cannot be loaded";
  } else if (!fill_(Library, Missing)) {
    error_ = fileName_ + ": no function " + (Missing != nullptr ? Missing : "(unnamed)");
  } else {
    error_.clear();
  }
  State = error_.empty() ? kLoaded : kFailed;
  state_.store(State, std::memory_order_release);
  return State == kLoaded;
}

std::string TLazyLibrary::Error() {
  std::lock_guard Guard(lock_);
  return error_;
}

int TLazyLibrary::Opens() {
  std::lock_guard Guard(lock_);
  return opens_;
}

void TLazyLibrary::SetFileNameForTest(std::string FileName) {
  std::lock_guard Guard(lock_);
  fileName_ = std::move(FileName);
  error_.clear();
  opens_ = 0;
  state_.store(kUntried, std::memory_order_release);
}

}  // namespace plat
