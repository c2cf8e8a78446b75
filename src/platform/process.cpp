// Starting other programs (see process.h).
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/strings.h"

extern char** environ;

namespace plat {

namespace {

[[noreturn]] void Fail(const std::u16string& program, int err) {
  throw EProcessError(u"Cannot start program " + program + u". " + Utf8ToUtf16(std::strerror(err)));
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// posix_spawn's helper objects, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

pid_t SpawnProcess(const std::vector<std::u16string>& argv, const TSpawnOptions& options) {
  if (argv.empty() || argv[0].empty()) Fail(u"", ENOENT);
  std::vector<std::string> bytes;
  bytes.reserve(argv.size());
  for (const std::u16string& a : argv) bytes.push_back(UnicodeToFileName(a));
  std::vector<char*> args;
  for (std::string& b : bytes) args.push_back(b.data());
  args.push_back(nullptr);

  SpawnSetup setup;
  // The child starts with default signal handling, whatever this process has set.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::string folder = UnicodeToFileName(options.WorkingFolder);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, folder.c_str());
  std::string out = UnicodeToFileName(options.StdoutFile);
  if (!out.empty())
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  int spare = -1;  // dup2 onto the same number would keep close-on-exec: a channel that is 3 already goes via a copy
  if (options.InheritedFd >= 0) {
    int from = options.InheritedFd;
    if (from == kInheritedChannelFd) {
      spare = ::fcntl(from, F_DUPFD_CLOEXEC, kInheritedChannelFd + 1);
      if (spare < 0) Fail(argv[0], errno);
      from = spare;
    }
    posix_spawn_file_actions_adddup2(&setup.actions, from, kInheritedChannelFd);
  }
  // Descriptors this process inherited without close-on-exec (from whoever started it) do not reach the program
  // either: it gets the standard three and its channel.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions,
                                           options.InheritedFd >= 0 ? kInheritedChannelFd + 1 : STDERR_FILENO + 1);

  pid_t pid = 0;
  bool search = options.SearchPath && bytes[0].find('/') == std::string::npos;
  int err = search ? posix_spawnp(&pid, bytes[0].c_str(), &setup.actions, &setup.attr, args.data(), environ)
                   : posix_spawn(&pid, bytes[0].c_str(), &setup.actions, &setup.attr, args.data(), environ);
  if (spare >= 0) ::close(spare);
  if (err != 0) Fail(argv[0], err);
  return pid;
}

void StartDetachedProcess(const std::vector<std::u16string>& argv, const TSpawnOptions& options) {
  const pid_t pid = SpawnProcess(argv, options);
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

int WaitProcess(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) return ExitCodeOf(status);
    if (r < 0 && errno == EINTR) continue;
    throw EProcessError(u"Cannot wait for process " + AsciiToUtf16(std::to_string(pid)) + u". " +
                        Utf8ToUtf16(std::strerror(errno)));
  }
}

bool TryWaitProcess(pid_t pid, int& exitCode) {
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r != pid) return false;
  exitCode = ExitCodeOf(status);
  return true;
}

void CreateSocketPair(int& Ours, int& Theirs, bool Packets) {
  int fds[2];
  if (::socketpair(AF_UNIX, (Packets ? SOCK_SEQPACKET : SOCK_STREAM) | SOCK_CLOEXEC, 0, fds) != 0)
    throw EProcessError(u"Cannot create a socket pair. " + Utf8ToUtf16(std::strerror(errno)));
  Ours = fds[0];
  Theirs = fds[1];
}

bool WaitProcessFor(pid_t pid, std::chrono::milliseconds Timeout, int& exitCode) {
  if (TryWaitProcess(pid, exitCode)) return true;
  // A process descriptor turns readable when the program ends: a blocking wait with a timeout, no polling.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    if (errno != ENOSYS) {
      exitCode = WaitProcess(pid);  // no such process: raises as WaitProcess does
      return true;
    }
    // A kernel without process descriptors: look in short steps.
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      ::usleep(5000);
      if (TryWaitProcess(pid, exitCode)) return true;
    }
    return false;
  }
  pollfd p{pidfd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(Timeout.count(), INT32_MAX)));
  } while (r < 0 && errno == EINTR);
  ::close(pidfd);
  if (r <= 0) return false;
  exitCode = WaitProcess(pid);
  return true;
}

void KillProcess(pid_t pid) {
  if (pid > 0) ::kill(pid, SIGKILL);
}

pid_t CurrentProcessId() { return ::getpid(); }

std::chrono::nanoseconds ProcessRunQueueWait(pid_t pid) {
  // "/proc/PID/schedstat": the time on a processor, the time waiting on a run queue (both in nanoseconds), and
  // the number of time slices.
  const std::string path = "/proc/" + std::to_string(pid) + "/schedstat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::chrono::nanoseconds(-1);
  char text[128];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return std::chrono::nanoseconds(-1);
  text[n] = '\0';
  unsigned long long running = 0, waiting = 0;
  if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return std::chrono::nanoseconds(-1);
  return std::chrono::nanoseconds(static_cast<int64_t>(waiting));
}

}  // namespace plat
