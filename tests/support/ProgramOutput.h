// Running a helper program from a test (tvresults, pdftotext) and reading what it printed.
//
// Helpers start through the platform layer (posix_spawn), never through QProcess. Qt starts a child with
// clone(CLONE_VM | CLONE_VFORK), which the thread sanitizer's clone interceptor handles as a fork: its child-side
// fork handling runs before the child's exec, in memory the child shares with this process. This process then takes
// itself for a child forked from many threads: it refuses new threads ("starting new threads after multi-threaded
// fork", fatal unless die_after_fork=0) and raises its ignores on the thread that started the helper, so that its
// reports (and their absence) for the rest of the run cannot be trusted.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/strings.h"

namespace testsupport {

struct TProgramOutput {
  int ExitCode = -1;  // -1 when the program did not end in time (it is killed)
  std::string Stdout;
};

// Runs Argv (Argv[0] a path, or a name looked up in PATH), waits at most Timeout and returns its exit code and what
// it wrote to standard output. Its standard error goes to ours.
inline TProgramOutput RunProgram(const std::vector<std::u16string>& Argv,
                                 std::chrono::milliseconds Timeout = std::chrono::seconds(60)) {
  std::string file = (std::filesystem::temp_directory_path() / "tarvex-stdout.XXXXXX").string();
  const int fd = ::mkstemp(file.data());
  if (fd < 0) throw std::filesystem::filesystem_error("mkstemp", std::error_code(errno, std::generic_category()));
  ::close(fd);
  TProgramOutput result;
  try {
    plat::TSpawnOptions options;
    options.StdoutFile = plat::FileNameToUnicode(file);
    const pid_t pid = plat::SpawnProcess(Argv, options);
    if (!plat::WaitProcessFor(pid, Timeout, result.ExitCode)) {
      ::kill(pid, SIGKILL);
      plat::WaitProcess(pid);
      result.ExitCode = -1;
    }
    std::ifstream in(file, std::ios::binary);
    result.Stdout.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (...) {
    std::filesystem::remove(file);
    throw;
  }
  std::filesystem::remove(file);
  return result;
}

}  // namespace testsupport
