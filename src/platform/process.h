// Starting other programs.
//
// Programs are started with an argument vector through posix_spawn, never through a shell, so that a file
// name holding quotes, "$", ";" or a line break reaches the program as one argument and cannot become a
// command of its own. The child inherits the environment and no descriptor of ours (every descriptor
// the platform layer opens is close-on-exec). Waiting is the caller's choice: a started program that is
// never waited for stays a zombie until this process ends, so long-lived callers reap with
// TryWaitProcess.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace plat {

// Failure to start a program; the message names the program and the system's reason.
class EProcessError : public Exception {
 public:
  using Exception::Exception;
};

struct TSpawnOptions {
  // Folder the program starts in; empty: ours.
  std::u16string WorkingFolder;
  // When not empty, the program's standard output goes to this file (created or truncated, mode 0600).
  std::u16string StdoutFile;
  // Look a program name without "/" up in PATH.
  bool SearchPath = true;
  // When not -1, this descriptor (one end of CreateSocketPair) is the program's kInheritedChannelFd: the
  // request channel of a converter, with no name that another program could squat on.
  int InheritedFd = -1;
};

// The descriptor number at which a started program finds its inherited channel.
inline constexpr int kInheritedChannelFd = 3;

// A connected pair of stream sockets, both close-on-exec: one end for us, one to hand to SpawnProcess. Raises
// EProcessError when the system refuses.
// Packets: message boundaries kept (SOCK_SEQPACKET) instead of a byte stream.
void CreateSocketPair(int& Ours, int& Theirs, bool Packets = false);

// Starts argv[0] with the arguments argv[1...] (argv[0] is also the program's own argv[0]). Raises
// EProcessError when argv is empty or the program cannot be started (not found, not executable).
pid_t SpawnProcess(const std::vector<std::u16string>& argv, const TSpawnOptions& options = {});

// Starts a program that lives on by itself (a second window of ours): nobody waits for its end, and a thread of
// this process reaps it when it ends so that it never stays a zombie. Raises EProcessError as SpawnProcess does.
void StartDetachedProcess(const std::vector<std::u16string>& argv, const TSpawnOptions& options = {});

// Waits for a started program: its exit code, or 128 plus the signal number that ended it. Raises
// EProcessError when pid is not a child of ours.
int WaitProcess(pid_t pid);
// Without waiting: true and the exit code (as WaitProcess) when the program has ended.
bool TryWaitProcess(pid_t pid, int& exitCode);
// Waits at most Timeout: true and the exit code when the program ended in time. Raises EProcessError when pid
// is not a child of ours.
bool WaitProcessFor(pid_t pid, std::chrono::milliseconds Timeout, int& exitCode);
// The id of this process.
pid_t CurrentProcessId();
// How long Pid's main thread has been ready to run but waiting for a processor since it started (the kernel's
// scheduler statistics); -1 when the system does not tell. On a busy machine a program may wait seconds this way
// before it gets to do anything: a bound on its answer that counts only the rest gives up on programs that hang,
// not on programs the machine has not run yet.
std::chrono::nanoseconds ProcessRunQueueWait(pid_t pid);
// Ends a started program at once (SIGKILL); it still wants WaitProcess to be reaped. A program that has ended
// already is no error.
void KillProcess(pid_t pid);

}  // namespace plat
