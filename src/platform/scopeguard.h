// Scope guards: a cleanup that runs when a scope ends, instead of a hand-written try/catch that cleans up and
// rethrows. TScopeExit runs it however the scope ends; TScopeFailure only when the scope is left by an
// exception (the cleanup of a step that did not complete). The cleanup must not throw.
#pragma once

#include <exception>
#include <utility>

namespace plat {

template <class Cleanup>
class [[nodiscard]] TScopeExit {
 public:
  explicit TScopeExit(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
  ~TScopeExit() { cleanup_(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  Cleanup cleanup_;
};

template <class Cleanup>
class [[nodiscard]] TScopeFailure {
 public:
  explicit TScopeFailure(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
  ~TScopeFailure() {
    if (std::uncaught_exceptions() > uncaught_) cleanup_();
  }
  TScopeFailure(const TScopeFailure&) = delete;
  TScopeFailure& operator=(const TScopeFailure&) = delete;

 private:
  Cleanup cleanup_;
  int uncaught_ = std::uncaught_exceptions();
};

}  // namespace plat
