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
#include "platform/socketaddress.h"
#include "platform/strings.h"

namespace plat {

namespace {

// Carries framed messages over Unix sockets, either one message per connection or many over a
// lasting link. Senders connect, check the peer's user id, write a frame and, for a send, feed
// received bytes to a frame reader until an answer is whole. The server and the links do the same
// from event-loop watches, passing requests to a handler and writing its answer back. Sockets are
// non-blocking, so waiting is done by poll against a deadline fixed at the start. Link callbacks
// may destroy the link, so code that runs after them first checks a shared alive flag.
constexpr size_t kReadChunk = 1 << 16;
// Messages of one link handled in one go before the loop serves others.
constexpr int kLinkBatch = 64;

// The caller passes the error number in, since the string conversions here could change errno
// before it is read.
[[noreturn]] void SocketFailed(const char* what, const std::string& path, int err) {
  throw ESocketError(Utf8ToUtf16(what) + FileNameToUnicode(path) + u". " + Utf8ToUtf16(std::strerror(err)));
}

// A failed query counts as a stranger, so a peer whose user id is unknown is turned away.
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
    // Callers read errno after -1: ListRunningInstances removes a socket file on ECONNREFUSED, so
    // a path that cannot be addressed needs an error of its own.
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A Unix socket connects at once, or says EAGAIN when the listener's backlog is full (it is alive then).
  if (::connect(fd, addr.Get(), addr.Size()) != 0 && errno != EAGAIN) {
    // close may overwrite errno, and the callers need the reason connect gave.
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Rounds up, so 0 means the deadline has really passed: 0.3 ms left gives 1, while 5 ms overdue
// gives 0. The upper clamp keeps very long waits within the int that poll takes.
int MillisLeft(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

// Writes all of data before the deadline; false on a timeout or a closed peer.
bool WriteAll(int fd, std::string_view data, std::chrono::steady_clock::time_point deadline) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE would by
    // default end the process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      // A stream socket may take only part: of 100000 bytes with 65536 taken, the next round sends
      // the remaining 34464.
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    pollfd p{fd, POLLOUT, 0};
    // The deadline is looked at only when the socket is full, so even a zero timeout writes what
    // the kernel takes at once.
    int left = MillisLeft(deadline);
    if (left == 0 || ::poll(&p, 1, left) <= 0) return false;
  }
  return true;
}

// Closes the descriptor on whichever return path Deliver takes; a negative one, from a failed
// connect, is left alone.
struct TFd {
  int Fd;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

TSocketReply Deliver(const std::u16string& socketPath, TFrameKind kind, uint32_t code, std::string_view bytes,
                     std::chrono::milliseconds timeout, size_t maxPayload) {
  // One deadline covers both writing the message and waiting for the answer, so a slow write
  // shortens the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  TSocketReply reply;
  TFd s{Connect(UnicodeToFileName(socketPath))};
  if (s.Fd < 0) return reply;  // Unreachable
  if (!PeerIsUs(s.Fd)) {
    reply.Status = TSendStatus::Stranger;
    return reply;
  }
  if (!WriteAll(s.Fd, EncodeFrame(kind, code, bytes), deadline)) {
    // WriteAll gives only false, so the clock tells the two causes apart: time used up means
    // Timeout, time left means the peer closed or the socket failed.
    reply.Status = MillisLeft(deadline) == 0 ? TSendStatus::Timeout : TSendStatus::Unreachable;
    return reply;
  }
  // Delivered means that the kernel took the whole frame; nothing is read back, so the peer may
  // not have handled it yet.
  if (kind == TFrameKind::Post) {
    reply.Status = TSendStatus::Delivered;
    return reply;
  }
  TFrameReader reader(maxPayload);
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    TFrame frame;
    // The reader is asked before each recv, because an answer may arrive in pieces. Bytes after
    // the first whole answer are dropped with the connection.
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
    // End of file is tested first, since recv sets errno only when it returns -1.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      reply.Status = TSendStatus::BadAnswer;  // closed before a whole answer
      return reply;
    }
    if (errno == EINTR) continue;
    pollfd p{s.Fd, POLLIN, 0};
    int left = MillisLeft(deadline);
    // Only a zero result is a timeout; an interrupted poll goes round again with the time that is
    // left.
    if (left == 0 || ::poll(&p, 1, left) == 0) {
      reply.Status = TSendStatus::Timeout;
      return reply;
    }
  }
}

}  // namespace

// Each connection keeps its own reader, since a frame may be spread over several reads. The
// server's map owns the object and Close deletes it.
struct TMessageServer::TConnection {
  explicit TConnection(size_t maxPayload) : Reader(maxPayload) {}
  TFrameReader Reader;
  TEventLoop::TWatchId Watch = 0;
};

TListeningSocket::TListeningSocket(const std::string& Path) : path_(Path) {
  // One that still answers is in use; one that nobody answers on was left by a program that is gone.
  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0) {
    int probe = Connect(path_);
    if (probe >= 0) {
      ::close(probe);
      SocketFailed("Cannot listen on socket ", path_, EADDRINUSE);
    }
  }
  // The socket is made under a name of its own and renamed into place once it listens, so that nobody finds the
  // name without a listener behind it (which a lister would take for a stale socket and remove).
  std::string fresh = path_ + ".new";
  TSocketAddress addr(fresh);
  if (!addr.Ok()) SocketFailed("Cannot listen on socket ", path_, ENAMETOOLONG);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) SocketFailed("Cannot listen on socket ", path_, errno);
  ::unlink(fresh.c_str());  // a left-over of an earlier start that failed halfway
  // The first failure skips the later steps and is kept here, as the cleanup calls could change
  // errno. The cleanup is done in place because a constructor that throws never gets its
  // destructor run.
  int err = 0;
  if (::bind(fd_, addr.Get(), addr.Size()) != 0) err = errno;
  if (!err && ::listen(fd_, SOMAXCONN) != 0) err = errno;
  if (!err && ::rename(fresh.c_str(), path_.c_str()) != 0) err = errno;
  if (!err && ::lstat(path_.c_str(), &st) != 0) err = errno;
  if (err) {
    ::close(fd_);
    ::unlink(fresh.c_str());
    SocketFailed("Cannot listen on socket ", path_, err);
  }
  // Device and inode identify the file just put in place, so that the destructor can tell it from
  // a later one of the same name.
  dev_ = st.st_dev;
  ino_ = st.st_ino;
}

// Another program may have renamed its own socket over this path meanwhile; the device and inode
// check leaves that one in place.
TListeningSocket::~TListeningSocket() {
  ::close(fd_);
  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
}

// Strangers are passed over within the loop, so one of them at the head of the queue does not hide
// a peer of ours behind it.
int TListeningSocket::AcceptPeer(int& Refused) {
  for (;;) {
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return -1;  // EAGAIN: all taken; other errors: the peer went away meanwhile
    if (PeerIsUs(fd)) return fd;
    ++Refused;
    ::close(fd);
  }
}

TMessageServer::TMessageServer(TEventLoop& Loop, const std::u16string& SocketPath, TSocketHandler Handler,
                               size_t MaxPayload)
    : loop_(Loop),
      path_(SocketPath),
      bytes_(UnicodeToFileName(SocketPath)),
      handler_(std::move(Handler)),
      maxPayload_(MaxPayload),
      socket_(std::make_unique<TListeningSocket>(bytes_)) {
  // The watch is added last: when the listening socket throws, no callback that holds this pointer
  // is left in the loop.
  listenWatch_ = loop_.AddFdWatch(socket_->Fd(), TEventLoop::kFdReadable, [this](uint32_t) { Accept(); });
}

// Close erases its entry, so taking the first one each time ends with an empty map. The listening
// watch goes before socket_ closes its descriptor, which happens after this body.
TMessageServer::~TMessageServer() {
  while (!connections_.empty()) Close(connections_.begin()->first);
  loop_.RemoveFdWatch(listenWatch_);
}

void TMessageServer::Accept() {
  for (;;) {
    int fd = socket_->AcceptPeer(refused_);
    if (fd < 0) return;
    // With 64 connections open, the 65th is accepted only to be closed, and it counts in refused_
    // as strangers do.
    if (connections_.size() >= kMaxServerConnections) {
      ++refused_;
      ::close(fd);
      continue;
    }
    auto* c = new TConnection(maxPayload_);
    connections_[fd] = c;
    // The callback holds the descriptor instead of the object, and Readable looks it up, so it
    // never follows a pointer that Close has deleted.
    c->Watch = loop_.AddFdWatch(fd, TEventLoop::kFdReadable, [this, fd](uint32_t) { Readable(fd); });
  }
}

// The watch is removed while the descriptor is still open; once closed, its number can be given to
// a new connection. A descriptor no longer in the map is ignored.
void TMessageServer::Close(int Fd) {
  auto it = connections_.find(Fd);
  if (it == connections_.end()) return;
  loop_.RemoveFdWatch(it->second->Watch);
  delete it->second;
  connections_.erase(it);
  ::close(Fd);
}

// Reads once, up to 65536 bytes, then handles every whole frame the reader holds; a partial one
// waits there for the next call. The handler must leave the server alive, since the connection is
// used again after it returns.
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
    // A client may only send or post, and the value must fit the 32-bit code it is cast to below:
    // -1 or 4294967296 ends the connection.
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
      // This blocks the loop's thread for up to 2000 ms when the client does not read its answers.
      if (!WriteAll(Fd, out, std::chrono::steady_clock::now() + kAnswerWriteTimeout)) {
        // Close deletes the connection and its reader, so the frame loop must not go on.
        Close(Fd);
        return;
      }
    }
  }
}

std::unique_ptr<TMessageLink> TMessageLink::Connect(const std::u16string& SocketPath, TSendStatus& Status,
                                                    size_t MaxPayload) {
  // The qualifier is needed: inside this class plain Connect would name the member function.
  int fd = plat::Connect(UnicodeToFileName(SocketPath));
  if (fd < 0) {
    Status = TSendStatus::Unreachable;
    return nullptr;
  }
  if (!PeerIsUs(fd)) {
    ::close(fd);
    Status = TSendStatus::Stranger;
    return nullptr;
  }
  // No message has gone out yet; here the status only tells the caller that the link was made.
  Status = TSendStatus::Delivered;
  return std::make_unique<TMessageLink>(fd, MaxPayload);
}

// The link owns the descriptor from here on. A negative one makes a link that is closed from the
// start.
TMessageLink::TMessageLink(int Fd, size_t MaxPayload) : fd_(Fd), reader_(MaxPayload) {
  if (fd_ < 0) return;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) peerPid_ = cred.pid;
}

// The flag is cleared first, so tasks still queued in the loop and a Handle or Send further up the
// stack find the link gone and leave its members alone.
TMessageLink::~TMessageLink() {
  *alive_ = false;
  Close();
}

void TMessageLink::Close() {
  if (fd_ < 0) return;
  if (loop_ && watch_) loop_->RemoveFdWatch(watch_);
  watch_ = 0;
  ::close(fd_);
  fd_ = -1;
}

// The check on fd_ lets only the first failure through, so OnClosed is posted at most once. It is
// posted, not called, so that Receive or Send can finish before the owner destroys the link.
void TMessageLink::Fail(bool BrokeRules) {
  if (fd_ < 0) return;
  brokeRules_ = brokeRules_ || BrokeRules;
  Close();
  if (loop_ && onClosed_) {
    std::weak_ptr<bool> alive = alive_;
    // The task carries its own copy of the callback, which stays valid while it runs even if it
    // destroys the link.
    auto onClosed = onClosed_;
    loop_->Post([alive, onClosed] {
      if (auto a = alive.lock(); a && *a) onClosed();
    });
  }
}

void TMessageLink::Attach(TEventLoop& Loop, THandler Handler, std::function<void()> OnClosed) {
  loop_ = &Loop;
  handler_ = std::move(Handler);
  onClosed_ = std::move(OnClosed);
  if (fd_ < 0) {
    Fail(false);
    return;
  }
  watch_ = Loop.AddFdWatch(fd_, TEventLoop::kFdReadable, [this](uint32_t) { Readable(); });
  // Frames may have arrived (and been buffered by a send) before the link was attached.
  if (!posts_.empty() || reader_.Buffered() > 0) {
    std::weak_ptr<bool> alive = alive_;
    // Posted so that the handler is not called from within Attach, while the owner may still be
    // setting up.
    Loop.Post([this, alive] {
      if (auto a = alive.lock(); a && *a) Dispatch();
    });
  }
}

bool TMessageLink::Post(uint32_t Code, std::string_view Bytes, std::chrono::milliseconds Timeout) {
  if (fd_ < 0) return false;
  if (WriteAll(fd_, EncodeFrame(TFrameKind::Post, Code, Bytes), std::chrono::steady_clock::now() + Timeout))
    return true;
  // Part of the frame may have gone out, and the peer would read the next frame as its remainder,
  // so the link cannot be kept.
  Fail(false);
  return false;
}

// Buffered frames come before new reads. None means no whole frame yet, and the bytes of a partial
// one stay in the reader for the next call; after Failed the link is closed.
TMessageLink::TNext TMessageLink::Receive(TFrame& Frame, std::chrono::steady_clock::time_point Deadline, bool Wait) {
  char chunk[kReadChunk];
  for (;;) {
    if (fd_ < 0) return TNext::Failed;
    switch (reader_.Next(Frame)) {
      case TFrameReader::TStatus::Ready:
        if (Frame.Value < 0 || Frame.Value > UINT32_MAX) {
          Fail(true);
          return TNext::Failed;
        }
        return TNext::Frame;
      case TFrameReader::TStatus::BadHeader:
      case TFrameReader::TStatus::TooLarge: Fail(true); return TNext::Failed;
      case TFrameReader::TStatus::Incomplete: break;
    }
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      reader_.Append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) {
      Fail(false);
      return TNext::Failed;
    }
    if (!Wait) return TNext::None;
    pollfd p{fd_, POLLIN, 0};
    int left = MillisLeft(Deadline);
    if (left == 0 || ::poll(&p, 1, left) == 0) return TNext::None;
  }
}

// Takes the payload out of Frame, which is spent afterwards. The weak pointer is a local copy
// because the handler may destroy the link, and then no member may be read.
bool TMessageLink::Handle(TFrame& Frame) {
  std::weak_ptr<bool> alive = alive_;
  TSocketRequest request{static_cast<uint32_t>(Frame.Value), std::move(Frame.Payload), Frame.Kind == TFrameKind::Send};
  // Before Attach there is no handler; a peer's send then gets the answer 0 without bytes, so it
  // does not wait in vain.
  TSocketAnswer answer = handler_ ? handler_(request) : TSocketAnswer{};
  auto a = alive.lock();
  if (!a || !*a || fd_ < 0) return false;
  if (request.WantsAnswer && !WriteAll(fd_, EncodeFrame(TFrameKind::Answer, answer.Value, answer.Bytes),
                                       std::chrono::steady_clock::now() + kAnswerWriteTimeout)) {
    Fail(false);
    return false;
  }
  return true;
}

TSocketReply TMessageLink::Send(uint32_t Code, std::string_view Bytes, std::chrono::milliseconds Timeout) {
  TSocketReply reply;
  if (fd_ < 0) return reply;  // Unreachable
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  if (!WriteAll(fd_, EncodeFrame(TFrameKind::Send, Code, Bytes), deadline)) {
    reply.Status = MillisLeft(deadline) == 0 ? TSendStatus::Timeout : TSendStatus::Unreachable;
    Fail(false);
    return reply;
  }
  std::weak_ptr<bool> alive = alive_;
  for (;;) {
    TFrame frame;
    switch (Receive(frame, deadline, true)) {
      case TNext::Failed: reply.Status = TSendStatus::BadAnswer; return reply;
      case TNext::None:
        // The answer may still come, so it is counted. If send A times out and B follows, the
        // first answer to arrive is taken as A's and dropped, the second as B's. This relies on
        // the peer answering in order.
        ++lateAnswers_;
        reply.Status = TSendStatus::Timeout;
        return reply;
      case TNext::Frame: break;
    }
    if (frame.Kind == TFrameKind::Answer) {
      if (lateAnswers_ > 0) {
        --lateAnswers_;  // the answer to an earlier send that gave up waiting
        continue;
      }
      reply.Status = TSendStatus::Answered;
      reply.Value = frame.Value;
      reply.Bytes = std::move(frame.Payload);
      break;
    }
    if (frame.Kind == TFrameKind::Post) {
      // Posts are kept for Dispatch, so the caller of Send does not get unrelated messages handled
      // in the middle of its call.
      posts_.push_back(std::move(frame));
      continue;
    }
    // The peer sends to us while we wait for it: answer now, as a window does while it sends.
    if (!Handle(frame)) {
      // When the handler destroyed the link, only locals may be used, and the reply keeps its
      // initial Unreachable.
      if (auto a = alive.lock(); a && *a) reply.Status = TSendStatus::BadAnswer;
      return reply;
    }
  }
  // Posts that came meanwhile, and frames read along with the answer, are not signalled by the socket again.
  if ((!posts_.empty() || reader_.Buffered() > 0) && loop_) {
    // Without a loop the frames stay where they are until Attach finds them and posts this same
    // task.
    loop_->Post([this, alive] {
      if (auto a = alive.lock(); a && *a) Dispatch();
    });
  }
  return reply;
}

void TMessageLink::Readable() { Dispatch(); }

// Runs from the watch and from posted tasks, so it may find nothing to do. After Handle gives
// false it returns without touching a member, as the link may no longer exist.
void TMessageLink::Dispatch() {
  for (int handled = 0;; ++handled) {
    TFrame frame;
    // With 100 frames buffered, 64 are handled now and the other 36 by the task posted here.
    if (handled == kLinkBatch) {
      // A peer that floods us gets its turn again after the other descriptors and tasks of the loop.
      std::weak_ptr<bool> alive = alive_;
      if (!posts_.empty() || reader_.Buffered() > 0)
        loop_->Post([this, alive] {
          if (auto a = alive.lock(); a && *a) Dispatch();
        });
      return;
    }
    // Posts set aside by Send were read before whatever is still in the reader or the socket, so
    // they go first to keep their order.
    if (!posts_.empty()) {
      frame = std::move(posts_.front());
      posts_.erase(posts_.begin());
    } else if (fd_ < 0 || Receive(frame, std::chrono::steady_clock::now(), false) != TNext::Frame) {
      return;
    }
    if (frame.Kind == TFrameKind::Answer) {
      // An answer to a send that timed out may arrive when no Send is waiting; it is expected and
      // uses up one count.
      if (lateAnswers_ > 0) {
        --lateAnswers_;
        continue;
      }
      Fail(true);  // an answer nobody asked for
      return;
    }
    if (!Handle(frame)) return;
  }
}

TLinkListener::TLinkListener(TEventLoop& Loop, const std::u16string& SocketPath, TAccept OnAccept, size_t MaxPayload)
    : loop_(Loop), socket_(UnicodeToFileName(SocketPath)), onAccept_(std::move(OnAccept)), maxPayload_(MaxPayload) {
  watch_ = loop_.AddFdWatch(socket_.Fd(), TEventLoop::kFdReadable, [this](uint32_t) {
    // Takes all waiting peers in one go. OnAccept gets a link not yet attached to a loop and must
    // leave the listener alive, as the next round uses it again.
    for (int fd; (fd = socket_.AcceptPeer(refused_)) >= 0;) onAccept_(std::make_unique<TMessageLink>(fd, maxPayload_));
  });
}

// The watch goes first; socket_ closes its descriptor only after this body.
TLinkListener::~TLinkListener() { loop_.RemoveFdWatch(watch_); }

TSocketReply SendSocketMessage(const std::u16string& SocketPath, uint32_t Code, std::string_view Bytes,
                               std::chrono::milliseconds Timeout, size_t MaxPayload) {
  return Deliver(SocketPath, TFrameKind::Send, Code, Bytes, Timeout, MaxPayload);
}

TSocketReply PostSocketMessage(const std::u16string& SocketPath, uint32_t Code, std::string_view Bytes,
                               std::chrono::milliseconds Timeout) {
  // Deliver returns before it makes a reader for a post, so the payload limit passed here has no
  // effect.
  return Deliver(SocketPath, TFrameKind::Post, Code, Bytes, Timeout, kMaxMessagePayload);
}

// Role "main" in process 4321 gives "main.4321.sock", the form that ListRunningInstances looks
// for.
std::u16string InstanceSocketPath(const std::u16string& Role) {
  return RuntimeFolder() + u"/" + Role + u"." + AsciiToUtf16(std::to_string(::getpid())) + u".sock";
}

std::u16string SingleInstanceSocketPath(const std::u16string& Role) { return RuntimeFolder() + u"/" + Role + u".sock"; }

std::vector<std::u16string> ListRunningInstances(const std::u16string& Role, const std::u16string& Folder) {
  std::string folder = UnicodeToFileName(Folder.empty() ? RuntimeFolder() : Folder);
  std::string prefix = UnicodeToFileName(Role) + ".";
  std::vector<std::string> found;
  // A folder that cannot be opened gives an empty list, not an error.
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string_view name(e->d_name);
      // 5 is the length of ".sock", and the size test demands at least one character between the
      // dots: for role "main", "main.7.sock" passes while "main.sock", the single-instance name,
      // does not.
      if (name.size() <= prefix.size() + 5 || name.substr(0, prefix.size()) != prefix ||
          name.substr(name.size() - 5) != ".sock")
        continue;
      std::string_view pid = name.substr(prefix.size(), name.size() - prefix.size() - 5);
      // Keeps out roles that merely begin alike: "main.tool.12.sock" leaves "tool.12", which is
      // not all digits.
      if (!std::all_of(pid.begin(), pid.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) continue;
      found.emplace_back(name);
    }
    ::closedir(d);
  }
  // readdir gives no fixed order. The names are sorted as text, so "main.10.sock" comes before
  // "main.9.sock".
  std::sort(found.begin(), found.end());
  std::vector<std::u16string> running;
  for (const std::string& name : found) {
    std::string path = folder + "/" + name;
    struct stat st;
    // Looks at the entry itself, not at a link's target, so that only socket files of our own user
    // are probed and perhaps removed.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // Only a refused connection proves that nobody listens; after another error the file is left
    // out of the list but stays on disk.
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
