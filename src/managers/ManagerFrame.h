// The frame of a manager program, shared by the undo manager and the conversion manager: the start (the
// argument check, the lock file, handing over to a manager that already runs), the clients and their
// connections, replies that go out only after the request's handler, the preferences notice and the end.
//
// A manager runs once per user: it holds "<Name>.lock" and listens on "<Name>.sock" in the runtime folder. Every
// connection of a peer with our user id is a record; it becomes a client with WM_MANAGERREGISTER (answered 1,
// followed by a posted WM_MANAGERREADY) and stops being one with WM_MANAGERUNREGISTER or when the connection
// ends. A client is known by its connection only: the manager numbers its records itself, and numbers a client
// names in its messages identify nobody. When the last client leaves the manager stops listening, lets go of
// its lock and quits; SIGTERM ends it the same way at once. A manager that no client reaches within
// FirstClientTimeout of its start quits as well.
//
// Replies: a handler queues at most one reply on the client's sender (replacing what waits there); after the
// handler the frame posts WM_SENDPENDING to its own endpoint, and the reply is sent when that arrives. A client
// that does not take a reply within ReplyTimeout is dropped, so one stuck client cannot hold up the others.
//
// Threads: everything here runs on the loop's thread; ClientListLock guards the client list for threads of the
// derived manager (status threads mark clients changed).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/CopyDataTalk.h"
#include "convert/ManagerLink.h"
#include "platform/endpoint.h"
#include "platform/eventloop.h"
#include "platform/instancelock.h"
#include "platform/lockrules.h"

class TTarvexConvertPrefs;

// Longest request a manager takes from a client (an added action of many files); longer ones end the connection.
// Each request is held to what its kind needs (TManagerFrame::MaxRequestBytes), so this much is buffered only for
// a kind that can need it, and only once for all clients together.
inline constexpr size_t kManagerMaxRequest = size_t(64) << 20;
// Longest request that carries a text (a path, a query): a full path in UTF-16 with room to spare.
inline constexpr size_t kManagerMaxTextRequest = size_t(64) << 10;
// A request that carries its parameter alone, and an answer of a client.
inline constexpr size_t kManagerMaxParamRequest = 8;
inline constexpr size_t kManagerMaxAnswer = size_t(4) << 10;
inline constexpr std::chrono::milliseconds kManagerReplyTimeout(10000);
inline constexpr std::chrono::milliseconds kManagerFirstClientTimeout(30000);
// Longest request a connection may send before it registers (a registration, a hand-over query): a stranger's
// connection cannot make the manager buffer a large frame.
inline constexpr size_t kManagerMaxUnregisteredRequest = size_t(64) << 10;
// Connections a manager keeps at once; more are closed at once.
inline constexpr size_t kManagerMaxConnections = 256;

struct TManagerTexts {
  std::u16string Caption;
  std::u16string Usage;          // a start by hand
  std::u16string Communication;  // another manager holds the lock but does not answer
};

// True when Args (without the program) are "Tarvex4" and IntegerCount integers.
bool ManagerArgumentsValid(const std::vector<std::string>& Args, int IntegerCount);
// Prints "CAPTION: TEXT" on standard error, CR LF as line ends.
void PrintManagerBox(const std::u16string& Caption, const std::u16string& Text);
// The main function of a manager program: the argument check (usage box and exit status 2 when it fails), the
// preferences the manager follows (the defaults, then the main program's settings file, installed as the search
// preferences), then Serve, whose result is the exit status.
int RunManagerProgram(int argc, char** argv, const TManagerTexts& Texts, int IntegerCount,
                      const std::function<int(plat::TEventLoop& Loop, TTarvexConvertPrefs& Prefs)>& Serve);

struct TManagerOptions {
  std::u16string RuntimeFolder;  // empty: the real one
  size_t MaxPayload = kManagerMaxRequest;
  size_t UnregisteredMaxPayload = kManagerMaxUnregisteredRequest;
  std::chrono::milliseconds ReplyTimeout = kManagerReplyTimeout;
  std::chrono::milliseconds FirstClientTimeout = kManagerFirstClientTimeout;
  // A preferences reload that fails is tried again this often, this far apart.
  int PrefsRetries = 10;
  std::chrono::milliseconds PrefsRetryDelay{50};
  // How long and how often a second start looks for the running manager's answer or for its lock to come free.
  std::chrono::milliseconds HandOverTimeout{5000};
  std::chrono::milliseconds HandOverDelay{50};
};

class TManagerClient {
 public:
  TManagerClient(intptr_t Id, std::unique_ptr<plat::TMessageLink> Link, std::chrono::milliseconds ReplyTimeout);
  virtual ~TManagerClient();
  TManagerClient(const TManagerClient&) = delete;
  TManagerClient& operator=(const TManagerClient&) = delete;

  const intptr_t Id;  // the manager's own number for the connection
  plat::TMessageLink& Link() { return *link_; }
  TCopyDataTalk Sender;
  bool Registered = false;

 private:
  std::unique_ptr<plat::TMessageLink> link_;
};

enum class TManagerStart {
  Serve,             // this process is the manager and listens
  HandedOver,        // another manager runs and answers
  CannotCommunicate  // another manager holds the lock but does not answer, or the runtime folder is unusable
};

class TManagerFrame {
 public:
  // Owner of Loop only.
  TManagerFrame(plat::TEventLoop& Loop, std::u16string Name, TManagerOptions Options);
  virtual ~TManagerFrame();
  TManagerFrame(const TManagerFrame&) = delete;
  TManagerFrame& operator=(const TManagerFrame&) = delete;

  TManagerStart Start();
  // Serves until the manager quits.
  void Run();
  // Registered clients now.
  size_t ClientCount();
  // Connections refused because their peer was another user.
  int Refused() const;

  // Starts a manager program: Start, then the boxes of Texts or Run; the exit status.
  static int Main(TManagerFrame& Frame, const TManagerTexts& Texts);

 protected:
  // A message of a registered client other than the frame's own; the answer (0 for a post). Replies are queued
  // on Client.Sender.
  virtual int64_t HandleClientMessage(TManagerClient& Client, const TLinkMessage& Message) = 0;
  virtual std::unique_ptr<TManagerClient> CreateClient(intptr_t Id, std::unique_ptr<plat::TMessageLink> Link);
  // The longest payload (the parameter and the data) a registered client's request of this message and data
  // code may have; a longer one ends its connection before it is buffered. By default WM_COPYDATA carries a
  // text and every other message its parameter alone.
  virtual size_t MaxRequestBytes(plat::TMessageId Msg, int64_t DataCode) const;
  // Reloads the preferences; raises on failure (the frame tries again).
  virtual void ReloadPreferences() = 0;
  // The record of Id among the registered clients, or null. Loop thread; takes ClientListLock.
  TManagerClient* FindClient(intptr_t Id);
  void QueueErrorText(TManagerClient& Client, const std::u16string& Text);
  // Hooks for a manager that keeps state per client.
  // A registered client left (it unregistered or its connection ended); Last: no registered client is left.
  virtual void ClientLeaving(TManagerClient& /*Client*/, bool /*Last*/) {}
  // The manager is about to quit (its last client left, SIGTERM, or nobody came) and still holds its lock.
  virtual void Quitting() {}

  plat::TEventLoop& Loop;
  const TManagerOptions Options;
  plat::TMutex ClientListLock;
  std::vector<std::unique_ptr<TManagerClient>> Clients
      TV_GUARDED_BY(ClientListLock);  // every connection, registered or not

 private:
  void Accept(std::unique_ptr<plat::TMessageLink> Link);
  plat::TSocketAnswer Received(intptr_t Id, const plat::TSocketRequest& Request);
  // The longest payload client Id's frame may have (see MaxRequestBytes); Length is what its header announces.
  size_t RequestLimit(intptr_t Id, plat::TFrameKind Kind, int64_t Value, std::string_view Prefix, size_t Length);
  intptr_t OwnMessage(plat::TMessageId Msg, intptr_t WParam, intptr_t LParam);
  void PreferencesChanged(int Retry, intptr_t From);
  void Remove(intptr_t Id);
  void Quit();

  std::u16string name_;
  plat::TEndpoint self_;
  std::unique_ptr<plat::TInstanceLock> lock_;
  std::unique_ptr<plat::TLinkListener> listener_;
  // The long requests being received, by client: the length each announced (loop thread).
  std::unordered_map<intptr_t, size_t> longRequests_;
  std::vector<std::unique_ptr<TManagerClient>> leaving_;  // freed by a posted task, after their handler
  intptr_t nextId_ = 1;
  bool everRegistered_ = false;
  bool quitting_ = false;
};
