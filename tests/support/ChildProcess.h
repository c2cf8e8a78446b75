// Test helpers for cases that must run in a process of their own: as an unprivileged user (CI runs as root, which
// bypasses permission checks), or under a resource limit that would otherwise hit the test runner.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

// The exit code a child returns when its case cannot be set up here; the test then skips.
constexpr int kChildSkipped = 77;

// Runs Body in a forked child and returns its exit code (100 + the signal's number when it died of one).
template <class F>
int InChild(F Body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(Body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// The exit code a child returns when, as the unprivileged user, it cannot enter and write its test folder;
// the test then skips and says so.
constexpr int kChildCannotReach = 78;

// The exit code of a child whose check failed (ChildCheckFailed); it names the check on standard error.
constexpr int kChildCheckFailed = 70;

// In a child: a check that failed. Prints What on standard error, which the test's output shows, and gives
// kChildCheckFailed for the child to return; the parent expects 0.
inline int ChildCheckFailed(const char* What) {
  std::fprintf(stderr, "check failed in the child: %s\n", What);
  std::fflush(stderr);
  return kChildCheckFailed;
}

// In a child: becomes the user "nobody" when running as root; false when that is not possible.
inline bool BecomeUnprivileged() {
  if (::geteuid() != 0) return true;
  return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// In a child: BecomeUnprivileged, then kChildSkipped when that failed, kChildCannotReach when the user
// cannot enter and write `folder` (a parent folder is private), 0 when the case can go on.
inline int BecomeUnprivilegedIn(const std::filesystem::path& folder) {
  if (!BecomeUnprivileged()) return kChildSkipped;
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : kChildCannotReach;
}

// The reason a test gives when its child returned kChildSkipped or kChildCannotReach.
inline std::string UnprivilegedSkipReason(int code, const std::filesystem::path& folder) {
  if (code == kChildCannotReach) return "the unprivileged user cannot reach " + folder.string();
  return "cannot run as an unprivileged user here";
}

// Under the thread sanitizer, the names of this process's other threads ("" when there are none, and always
// without the sanitizer): the sanitizer stops a forked child that starts threads when its parent had more than one,
// so a test whose child runs threads skips when this is not empty. A thread an earlier test left winding down is
// given a few seconds to end first.
inline std::string ThreadsBesideAThreadedChild() {
#if defined(__SANITIZE_THREAD__)
  std::string others;
  for (int attempt = 0; attempt < 50; ++attempt) {
    others.clear();
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      if (task.path().filename() == std::to_string(::getpid())) continue;
      std::string name;
      std::getline(std::ifstream(task.path() / "comm"), name);
      others += " " + name;
    }
    if (others.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return others;
#else
  return {};
#endif
}

}  // namespace testsupport
