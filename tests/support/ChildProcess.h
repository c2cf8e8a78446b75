// Test helpers for cases that must run in a process of their own: as an unprivileged user (CI runs as root, which
// bypasses permission checks), or under a resource limit that would otherwise hit the test runner.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

}  // namespace testsupport
