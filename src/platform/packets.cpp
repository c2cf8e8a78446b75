// Message channels to helper programs (see packets.h).
#include "platform/packets.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process.h"
#include "platform/strings.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Makes LimitHelperProcess leave the address space unlimited.
#define TARVEX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TARVEX_SANITIZED 1
#endif
#endif

namespace plat {

namespace {

// poll on one descriptor for readiness, retried on EINTR with the time left.
int PollIn(int Fd, std::chrono::milliseconds Timeout) {
  const bool forever = Timeout.count() < 0;
  // The deadline is fixed once, so signals cannot stretch the wait: with 500 ms given and an
  // interruption after 200, the next poll gets about 300.
  const auto deadline = std::chrono::steady_clock::now() + (forever ? std::chrono::milliseconds(0) : Timeout);
  for (;;) {
    int wait = -1;
    if (!forever) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // A deadline already passed becomes 0, which still polls once without waiting; a negative
      // value would make poll wait forever.
      wait = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
    }
    pollfd p{Fd, POLLIN, 0};
    int r = ::poll(&p, 1, wait);
    // A hang-up or socket error counts as ready, so that the receive that follows can tell what
    // happened. Only an invalid descriptor is a failure here.
    if (r >= 0) return r == 0 ? 0 : ((p.revents & POLLNVAL) ? -1 : 1);
    if (errno != EINTR) return -1;
  }
}

}  // namespace

void CreatePacketPair(int& Ours, int& Theirs) { CreateSocketPair(Ours, Theirs, true); }

bool SendPacket(int Fd, std::string_view Message) {
  if (Fd < 0) return false;
  for (;;) {
    ssize_t n = ::send(Fd, Message.data(), Message.size(), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<size_t>(n) == Message.size();
    if (errno != EINTR) return false;
  }
}

TPacketStatus ReceivePacket(int Fd, std::string& Message, size_t MaxBytes, std::chrono::milliseconds Timeout) {
  Message.clear();
  if (Fd < 0) return TPacketStatus::Failed;
  int ready = PollIn(Fd, Timeout);
  if (ready < 0) return TPacketStatus::Failed;
  if (ready == 0) return TPacketStatus::Timeout;
  // One byte more than allowed, and MSG_TRUNC to learn the real length: a longer message is refused whole.
  Message.resize(MaxBytes + 1);
  for (;;) {
    // With MaxBytes 10, a message of 50 bytes makes recv return 50 although the buffer holds 11.
    // MSG_DONTWAIT matters when another reader took the message after the poll: the call would
    // otherwise block beyond Timeout. That case is reported as Timeout.
    ssize_t n = ::recv(Fd, Message.data(), Message.size(), MSG_TRUNC | MSG_DONTWAIT);
    if (n > 0 && static_cast<size_t>(n) <= MaxBytes) {
      Message.resize(static_cast<size_t>(n));
      return TPacketStatus::Ok;
    }
    if (n > 0) {
      Message.clear();
      return TPacketStatus::TooLarge;
    }
    if (n < 0 && errno == EINTR) continue;
    Message.clear();
    if (n == 0 || errno == ECONNRESET || errno == EPIPE) return TPacketStatus::Closed;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return TPacketStatus::Timeout;
    return TPacketStatus::Failed;
  }
}

// A failed poll also gives true, so the caller goes on to ReceivePacket and gets the error there
// instead of waiting again.
bool WaitPacketReady(int Fd, std::chrono::milliseconds Timeout) { return PollIn(Fd, Timeout) != 0; }

bool IsPacketChannel(int Fd) {
  int type = 0;
  socklen_t len = sizeof type;
  return Fd >= 0 && ::getsockopt(Fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_SEQPACKET;
}

void CloseChannel(int& Fd) {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
}

int CountOpenDescriptors() {
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return -1;
  int count = 0;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++count;
  ::closedir(d);
  return count - 1;  // the listing's own descriptor
}

bool LimitHelperProcess(uint64_t Bytes) {
  rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
#ifdef TARVEX_SANITIZED
  (void)Bytes;
  return false;
#else
  // With the hard limit lowered too, an unprivileged process cannot raise the limit again.
  rlimit as{static_cast<rlim_t>(Bytes), static_cast<rlim_t>(Bytes)};
  return ::setrlimit(RLIMIT_AS, &as) == 0;
#endif
}

void UseHugeHeapPages(const char* const* argv) {
  const char* now = ::getenv("GLIBC_TUNABLES");
  std::string tunables = now ? now : "";
  // This ends the restart: the program started again comes through here, finds the setting in its
  // environment and goes on. A setting with another value counts as well, so a user's choice is
  // kept.
  if (tunables.find("glibc.malloc.hugetlb") != std::string::npos) return;
  // The C library separates tunables by colons, so settings already present stay in force.
  if (!tunables.empty()) tunables += ':';
  tunables += kHugeHeapTunable;
  // The program's own path, not /proc/self/exe, so that the process keeps its name.
  char self[PATH_MAX];
  // readlink writes no NUL; the byte held back leaves room for it.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = '\0';
  if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
  ::execv(self, const_cast<char* const*>(argv));
  // Not started again: go on as we are, without the setting.
  if (now)
    ::setenv("GLIBC_TUNABLES", now, 1);
  else
    ::unsetenv("GLIBC_TUNABLES");
}

uint64_t AddressSpaceLimit() {
  rlimit as{};
  // A failed query is reported like a missing limit.
  if (::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return as.rlim_cur;
}

}  // namespace plat
