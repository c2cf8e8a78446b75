// Socket messages between the programs (see socketmsg.h).
#include "platform/socketmsg.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/runtimefolder.h"
#include "platform/strings.h"

namespace plat {

namespace {

constexpr size_t kReadChunk = 1 << 16;

[[noreturn]] void SocketFailed(const char* what, const std::string& path, int err) {
  throw ESocketError(Utf8ToUtf16(what) + FileNameToUnicode(path) + u". " + Utf8ToUtf16(std::strerror(err)));
}

bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

// A non-blocking connection to path; -1 with errno set when nobody listens there.
int Connect(const std::string& path) {
  TSocketAddress addr(path);
  if (!addr.Ok()) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A Unix socket connects at once, or says EAGAIN when the listener's backlog is full (it is alive then).
  if (::connect(fd, addr.Get(), addr.Size()) != 0 && errno != EAGAIN) {
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

int MillisLeft(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

// Writes all of data before the deadline; false on a timeout or a closed peer.
bool WriteAll(int fd, std::string_view data, std::chrono::steady_clock::time_point deadline) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    pollfd p{fd, POLLOUT, 0};
    int left = MillisLeft(deadline);
    if (left == 0 || ::poll(&p, 1, left) <= 0) return false;
  }
  return true;
}

struct TFd {
  int Fd;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

TSocketReply Deliver(const std::u16string& socketPath, TFrameKind kind, uint32_t code, std::string_view bytes,
                     std::chrono::milliseconds timeout, size_t maxPayload) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  TSocketReply reply;
  TFd s{Connect(UnicodeToFileName(socketPath))};
  if (s.Fd < 0) return reply;  // Unreachable
  if (!PeerIsUs(s.Fd)) {
    reply.Status = TSendStatus::Stranger;
    return reply;
  }
  if (!WriteAll(s.Fd, EncodeFrame(kind, code, bytes), deadline)) {
    reply.Status = MillisLeft(deadline) == 0 ? TSendStatus::Timeout : TSendStatus::Unreachable;
    return reply;
  }
  if (kind == TFrameKind::Post) {
    reply.Status = TSendStatus::Delivered;
    return reply;
  }
  TFrameReader reader(maxPayload);
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    TFrame frame;
    switch (reader.Next(frame)) {
      case TFrameReader::TStatus::Ready:
        if (frame.Kind != TFrameKind::Answer) {
          reply.Status = TSendStatus::BadAnswer;
          return reply;
        }
        reply.Status = TSendStatus::Answered;
        reply.Value = frame.Value;
        reply.Bytes = std::move(frame.Payload);
        return reply;
      case TFrameReader::TStatus::BadHeader:
      case TFrameReader::TStatus::TooLarge: reply.Status = TSendStatus::BadAnswer; return reply;
      case TFrameReader::TStatus::Incomplete: break;
    }
    ssize_t n = ::recv(s.Fd, chunk.data(), chunk.size(), 0);
    if (n > 0) {
      reader.Append(chunk.data(), static_cast<size_t>(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      reply.Status = TSendStatus::BadAnswer;  // closed before a whole answer
      return reply;
    }
    if (errno == EINTR) continue;
    pollfd p{s.Fd, POLLIN, 0};
    int left = MillisLeft(deadline);
    if (left == 0 || ::poll(&p, 1, left) == 0) {
      reply.Status = TSendStatus::Timeout;
      return reply;
    }
  }
}

}  // namespace

struct TMessageServer::TConnection {
  explicit TConnection(size_t maxPayload) : Reader(maxPayload) {}
  TFrameReader Reader;
  TEventLoop::TWatchId Watch = 0;
};

TMessageServer::TMessageServer(TEventLoop& Loop, const std::u16string& SocketPath, TSocketHandler Handler,
                               size_t MaxPayload)
    : loop_(Loop),
      path_(SocketPath),
      bytes_(UnicodeToFileName(SocketPath)),
      handler_(std::move(Handler)),
      maxPayload_(MaxPayload) {
  // One that still answers is in use; one that nobody answers on was left by a program that is gone.
  struct stat st;
  if (::lstat(bytes_.c_str(), &st) == 0) {
    int probe = Connect(bytes_);
    if (probe >= 0) {
      ::close(probe);
      SocketFailed("Cannot listen on socket ", bytes_, EADDRINUSE);
    }
  }
  // The socket is made under a name of its own and renamed into place once it listens, so that nobody finds the
  // name without a listener behind it (which a lister would take for a stale socket and remove).
  std::string fresh = bytes_ + ".new";
  TSocketAddress addr(fresh);
  if (!addr.Ok()) SocketFailed("Cannot listen on socket ", bytes_, ENAMETOOLONG);
  listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_ < 0) SocketFailed("Cannot listen on socket ", bytes_, errno);
  ::unlink(fresh.c_str());  // a left-over of an earlier start that failed halfway
  int err = 0;
  if (::bind(listen_, addr.Get(), addr.Size()) != 0) err = errno;
  if (!err && ::listen(listen_, SOMAXCONN) != 0) err = errno;
  if (!err && ::rename(fresh.c_str(), bytes_.c_str()) != 0) err = errno;
  if (!err && ::lstat(bytes_.c_str(), &st) != 0) err = errno;
  if (err) {
    ::close(listen_);
    ::unlink(fresh.c_str());
    SocketFailed("Cannot listen on socket ", bytes_, err);
  }
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  listenWatch_ = loop_.AddFdWatch(listen_, EPOLLIN, [this](uint32_t) { Accept(); });
}

TMessageServer::~TMessageServer() {
  while (!connections_.empty()) Close(connections_.begin()->first);
  loop_.RemoveFdWatch(listenWatch_);
  ::close(listen_);
  struct stat st;
  if (::lstat(bytes_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(bytes_.c_str());
}

void TMessageServer::Accept() {
  for (;;) {
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN: all taken; other errors: the peer went away meanwhile
    if (!PeerIsUs(fd) || connections_.size() >= kMaxServerConnections) {
      ++refused_;
      ::close(fd);
      continue;
    }
    auto* c = new TConnection(maxPayload_);
    connections_[fd] = c;
    c->Watch = loop_.AddFdWatch(fd, EPOLLIN, [this, fd](uint32_t) { Readable(fd); });
  }
}

void TMessageServer::Close(int Fd) {
  auto it = connections_.find(Fd);
  if (it == connections_.end()) return;
  loop_.RemoveFdWatch(it->second->Watch);
  delete it->second;
  connections_.erase(it);
  ::close(Fd);
}

void TMessageServer::Readable(int Fd) {
  auto it = connections_.find(Fd);
  if (it == connections_.end()) return;
  TConnection* c = it->second;
  char chunk[kReadChunk];
  ssize_t n = ::recv(Fd, chunk, sizeof chunk, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    Close(Fd);
    return;
  }
  c->Reader.Append(chunk, static_cast<size_t>(n));
  for (;;) {
    TFrame frame;
    TFrameReader::TStatus status = c->Reader.Next(frame);
    if (status == TFrameReader::TStatus::Incomplete) return;
    if (status != TFrameReader::TStatus::Ready || frame.Kind == TFrameKind::Answer || frame.Value < 0 ||
        frame.Value > UINT32_MAX) {
      ++refused_;
      Close(Fd);
      return;
    }
    TSocketRequest request{static_cast<uint32_t>(frame.Value), std::move(frame.Payload),
                           frame.Kind == TFrameKind::Send};
    TSocketAnswer answer = handler_(request);
    if (request.WantsAnswer) {
      std::string out = EncodeFrame(TFrameKind::Answer, answer.Value, answer.Bytes);
      if (!WriteAll(Fd, out, std::chrono::steady_clock::now() + kAnswerWriteTimeout)) {
        Close(Fd);
        return;
      }
    }
  }
}

TSocketReply SendSocketMessage(const std::u16string& SocketPath, uint32_t Code, std::string_view Bytes,
                               std::chrono::milliseconds Timeout, size_t MaxPayload) {
  return Deliver(SocketPath, TFrameKind::Send, Code, Bytes, Timeout, MaxPayload);
}

TSocketReply PostSocketMessage(const std::u16string& SocketPath, uint32_t Code, std::string_view Bytes,
                               std::chrono::milliseconds Timeout) {
  return Deliver(SocketPath, TFrameKind::Post, Code, Bytes, Timeout, kMaxMessagePayload);
}

std::u16string InstanceSocketPath(const std::u16string& Role) {
  return RuntimeFolder() + u"/" + Role + u"." + AsciiToUtf16(std::to_string(::getpid())) + u".sock";
}

std::u16string SingleInstanceSocketPath(const std::u16string& Role) { return RuntimeFolder() + u"/" + Role + u".sock"; }

std::vector<std::u16string> ListRunningInstances(const std::u16string& Role, const std::u16string& Folder) {
  std::string folder = UnicodeToFileName(Folder.empty() ? RuntimeFolder() : Folder);
  std::string prefix = UnicodeToFileName(Role) + ".";
  std::vector<std::string> found;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string_view name(e->d_name);
      if (name.size() <= prefix.size() + 5 || name.substr(0, prefix.size()) != prefix ||
          name.substr(name.size() - 5) != ".sock")
        continue;
      std::string_view pid = name.substr(prefix.size(), name.size() - prefix.size() - 5);
      if (!std::all_of(pid.begin(), pid.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) continue;
      found.emplace_back(name);
    }
    ::closedir(d);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::u16string> running;
  for (const std::string& name : found) {
    std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) continue;
    int fd = Connect(path);
    if (fd >= 0) {
      ::close(fd);
      running.push_back(FileNameToUnicode(path));
    } else if (errno == ECONNREFUSED) {
      ::unlink(path.c_str());  // its program is gone
    }
  }
  return running;
}

}  // namespace plat
