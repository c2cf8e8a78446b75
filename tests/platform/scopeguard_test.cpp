// Scope guards: the exit guard runs on both ways out, the failure guard only on an exception, and a failure
// guard made while another exception unwinds (in a destructor) tells that exception from its own scope's.
#include "platform/scopeguard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs a scope holding both guards, leaving it normally or by an exception; counts the cleanups.
void Leave(bool fail, int& exits, int& failures) {
  const plat::TScopeExit exit([&] { ++exits; });
  const plat::TScopeFailure failure([&] { ++failures; });
  if (fail) throw std::runtime_error("leave");
}

}  // namespace

TEST(ScopeGuard, ExitAlwaysFailureOnlyOnAnException) {
  struct Row {
    bool fail;
    int exits, failures;
  } rows[] = {{false, 1, 0}, {true, 1, 1}};
  for (const Row& r : rows) {
    int exits = 0, failures = 0;
    if (r.fail)
      EXPECT_THROW(Leave(true, exits, failures), std::runtime_error);
    else
      Leave(false, exits, failures);
    EXPECT_EQ(exits, r.exits) << "fail " << r.fail;
    EXPECT_EQ(failures, r.failures) << "fail " << r.fail;
  }
}

TEST(ScopeGuard, FailureGuardInsideUnwindingSeesOnlyItsOwnScope) {
  int exits = 0, failures = 0;
  struct TCleanupOnUnwind {
    int* exits;
    int* failures;
    ~TCleanupOnUnwind() { Leave(false, *exits, *failures); }  // runs while "outer" unwinds
  };
  try {
    TCleanupOnUnwind cleanup{&exits, &failures};
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(failures, 0);
}
