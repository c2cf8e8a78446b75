// Messages between the programs over Unix-domain sockets in the runtime folder.
//
// A program listens on a socket named for its role: "<role>.<pid>.sock" for programs that may run more than
// once (the main windows; finding them is listing their sockets), "<role>.sock" for a single instance that also
// holds its lock file. A message is a data code and bytes, framed (platform/frames.h). Send waits, at most a
// given time, for a numeric answer and optional bytes; Post only delivers. Both sides check the other's user id
// (SO_PEERCRED) and close the connection on a stranger, on a bad frame and on a payload over the budget, so a
// process of another user can neither talk to us nor answer for us.
//
// The server runs on an event loop: it accepts and reads on the loop's thread and calls its handler there, one
// message at a time. The client calls are blocking and may be made from any thread.
//
// A link (TMessageLink) is a lasting connection on which both ends send and post, as two windows that know each
// other do: the managers and their clients. It belongs to the thread of the loop it is attached to. A Send on it
// waits for the answer and meanwhile answers the peer's own sends at once (the peer may be waiting on us just
// the same), while the peer's posts wait until the loop hands them over, in their order.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/eventloop.h"
#include "platform/exceptions.h"
#include "platform/frames.h"

namespace plat {

class ESocketError : public Exception {
 public:
  using Exception::Exception;
};

// How long a server waits for a slow client to take an answer before it drops the connection.
inline constexpr std::chrono::milliseconds kAnswerWriteTimeout(2000);
// Connections a server keeps open at once; more are closed at once.
inline constexpr size_t kMaxServerConnections = 64;

struct TSocketRequest {
  uint32_t Code = 0;
  std::string Bytes;
  bool WantsAnswer = false;  // a Send; a Post's answer is not delivered
};
struct TSocketAnswer {
  int64_t Value = 0;
  std::string Bytes;
};
using TSocketHandler = std::function<TSocketAnswer(const TSocketRequest&)>;

class TMessageServer {
 public:
  // Owner of Loop only. Listens at SocketPath (any length: see TSocketAddress in platform/socketaddress.h). A socket
  // file left there by a program that is gone is replaced; one that still answers raises ESocketError, as does any
  // system failure.
  TMessageServer(TEventLoop& Loop, const std::u16string& SocketPath, TSocketHandler Handler,
                 size_t MaxPayload = kMaxMessagePayload);
  // Closes every connection and removes the socket file when it is still ours.
  ~TMessageServer();
  TMessageServer(const TMessageServer&) = delete;
  TMessageServer& operator=(const TMessageServer&) = delete;

  const std::u16string& Path() const { return path_; }
  // Connections closed because the peer was another user, or sent a bad or oversize frame.
  int Refused() const { return refused_; }

 private:
  struct TConnection;
  void Accept();
  void Readable(int Fd);
  void Close(int Fd);

  TEventLoop& loop_;
  std::u16string path_;
  std::string bytes_;
  TSocketHandler handler_;
  size_t maxPayload_;
  std::unique_ptr<class TListeningSocket> socket_;
  TEventLoop::TWatchId listenWatch_ = 0;
  std::map<int, TConnection*> connections_;
  int refused_ = 0;
};

// A listening socket file of ours: made under a name of its own and renamed into place once it listens, removed
// again (when it is still ours) by the destructor. One that still answers raises ESocketError; one that nobody
// answers on was left by a program that is gone and is replaced.
class TListeningSocket {
 public:
  explicit TListeningSocket(const std::string& Path);
  ~TListeningSocket();
  TListeningSocket(const TListeningSocket&) = delete;
  TListeningSocket& operator=(const TListeningSocket&) = delete;
  int Fd() const { return fd_; }
  // The next waiting connection of a peer of our user id, non-blocking and close-on-exec; -1 when none waits.
  // Connections of other users are closed and counted in Refused.
  int AcceptPeer(int& Refused);

 private:
  std::string path_;
  int fd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

enum class TSendStatus {
  Answered,     // Send: Value and Bytes hold the answer
  Delivered,    // Post: the frame went out
  Unreachable,  // no such socket, or nobody listens on it
  Stranger,     // the listener belongs to another user
  Timeout,      // no (complete) answer in time
  BadAnswer,    // the answer was no valid frame, too large, or the peer closed mid-answer
};

struct TSocketReply {
  TSendStatus Status = TSendStatus::Unreachable;
  int64_t Value = 0;
  std::string Bytes;
};

TSocketReply SendSocketMessage(const std::u16string& SocketPath, uint32_t Code, std::string_view Bytes,
                               std::chrono::milliseconds Timeout, size_t MaxPayload = kMaxMessagePayload);
TSocketReply PostSocketMessage(const std::u16string& SocketPath, uint32_t Code, std::string_view Bytes,
                               std::chrono::milliseconds Timeout);

class TMessageLink {
 public:
  using THandler = std::function<TSocketAnswer(const TSocketRequest&)>;

  // Connects to the listener at SocketPath. Null when nobody listens there (Status Unreachable) or the listener
  // is another user's (Stranger).
  static std::unique_ptr<TMessageLink> Connect(const std::u16string& SocketPath, TSendStatus& Status,
                                               size_t MaxPayload = kMaxMessagePayload);
  // Takes over a connected stream socket whose peer was checked (made non-blocking here).
  TMessageLink(int Fd, size_t MaxPayload);
  ~TMessageLink();
  TMessageLink(const TMessageLink&) = delete;
  TMessageLink& operator=(const TMessageLink&) = delete;

  // Owner of Loop only. From now on the peer's messages are handed to Handler on the loop's thread, one at a
  // time, posts and sends in the order they came; a send's answer goes back at once. OnClosed is posted to the
  // loop once, when the peer is gone or broke the rules (a bad or oversize frame, an answer nobody asked for);
  // the link is closed then and the owner may destroy it.
  void Attach(TEventLoop& Loop, THandler Handler, std::function<void()> OnClosed);
  // False when the link is closed or the frame could not be written within Timeout.
  bool Post(uint32_t Code, std::string_view Bytes, std::chrono::milliseconds Timeout = kAnswerWriteTimeout);
  // Writes the message and waits at most Timeout for its answer, answering the peer's sends meanwhile. A closed
  // link gives Unreachable at once. An answer that comes after the timeout is dropped when it arrives.
  TSocketReply Send(uint32_t Code, std::string_view Bytes, std::chrono::milliseconds Timeout);
  bool Closed() const { return fd_ < 0; }
  // The largest frame the peer may send from now on; a larger one breaks the rules.
  void SetMaxPayload(size_t MaxPayload) { reader_.SetMaxPayload(MaxPayload); }
  // A limit by each frame's kind, value and payload prefix besides it (see TFrameReader::SetPayloadLimit).
  void SetPayloadLimit(TFrameReader::TPayloadLimit Limit) { reader_.SetPayloadLimit(std::move(Limit)); }
  // The process at the other end (as the kernel saw it at connection time); -1 when unknown.
  pid_t PeerProcessId() const { return peerPid_; }
  // True when the link was closed because the peer broke the rules.
  bool BrokeRules() const { return brokeRules_; }
  // Closes the connection (the peer sees end-of-file); OnClosed is not called.
  void Close();

 private:
  enum class TNext { Frame, None, Failed };
  // The next frame of the peer: from the buffered bytes, else (Wait > 0) from the socket within Wait.
  TNext Receive(TFrame& Frame, std::chrono::steady_clock::time_point Deadline, bool Wait);
  // Handles a post or a send of the peer; false when the link closed meanwhile or the handler destroyed it.
  bool Handle(TFrame& Frame);
  void Readable();
  void Dispatch();
  void Fail(bool BrokeRules);

  int fd_ = -1;
  pid_t peerPid_ = -1;
  TFrameReader reader_;
  std::vector<TFrame> posts_;  // posts that came while a send waited for its answer
  size_t lateAnswers_ = 0;
  bool brokeRules_ = false;
  TEventLoop* loop_ = nullptr;
  TEventLoop::TWatchId watch_ = 0;
  THandler handler_;
  std::function<void()> onClosed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Accepts links on a socket file (see TListeningSocket) and hands each to OnAccept on the loop's thread.
class TLinkListener {
 public:
  using TAccept = std::function<void(std::unique_ptr<TMessageLink> Link)>;
  // Owner of Loop only.
  TLinkListener(TEventLoop& Loop, const std::u16string& SocketPath, TAccept OnAccept,
                size_t MaxPayload = kMaxMessagePayload);
  ~TLinkListener();
  TLinkListener(const TLinkListener&) = delete;
  TLinkListener& operator=(const TLinkListener&) = delete;
  // Connections closed at once because their peer was another user.
  int Refused() const { return refused_; }

 private:
  TEventLoop& loop_;
  TListeningSocket socket_;
  TAccept onAccept_;
  size_t maxPayload_;
  TEventLoop::TWatchId watch_ = 0;
  int refused_ = 0;
};

// The socket of this process in the runtime folder for Role ("<role>.<pid>.sock"), and of a single instance.
std::u16string InstanceSocketPath(const std::u16string& Role);
std::u16string SingleInstanceSocketPath(const std::u16string& Role);
// The sockets of the running programs of Role in Folder (the runtime folder when empty), this process's own
// among them; sockets whose program is gone are skipped and removed.
std::vector<std::u16string> ListRunningInstances(const std::u16string& Role, const std::u16string& Folder = {});

}  // namespace plat
