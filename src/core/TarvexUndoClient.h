// The undo manager's client as the windowless run sees it: made with the history file and two callbacks,
// asked to wait until it is connected or idle, given the run's undo action.
//
// The manager's client itself lives above this library; a program installs it with SetUndoClientFactory and
// every client made afterwards talks to the manager through it. Without one installed (tests of this library)
// the client never connects: the windowless run waits for the connection until its timeout and reports that
// the manager cannot be reached. Waits block on the caller's event loop with a timeout (messages are still
// dispatched meanwhile), never in a polling loop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "model/TarvexUndo.h"
#include "platform/eventloop.h"

class TTarvexUndoClient;
using TUndoConnectedCallback = std::function<void(TTarvexUndoClient& Client)>;
// PendingName is the history file whose answer is outstanding; emptying it stops the wait for that answer.
using TUndoErrorCallback =
    std::function<void(TTarvexUndoClient& Client, const std::u16string& ErrorText, std::u16string& PendingName)>;

// How long the windowless run waits for the connection, and for an outstanding answer at the end of a run.
inline constexpr std::chrono::milliseconds kUndoConnectTimeout(10000);
inline constexpr std::chrono::milliseconds kUndoIdleTimeout(10000);

// The connection to the undo manager that a program installs.
class TUndoManagerLink {
 public:
  virtual ~TUndoManagerLink() = default;
  // True when no answer of the manager is outstanding.
  virtual bool Idle() const = 0;
  // True when the manager took the action (it stays the caller's).
  virtual bool AddAction(TUndoAction& Action) = 0;
};
// Makes the link of Owner on Loop for HistoryFile (empty: the default history file). It tells Owner of the
// connection and of error texts through Owner.Connected and Owner.ReportError.
using TUndoManagerLinkFactory = std::function<std::unique_ptr<TUndoManagerLink>(
    plat::TEventLoop& Loop, const std::u16string& HistoryFile, TTarvexUndoClient& Owner)>;
// Installs the factory for every client made afterwards (an empty one removes it).
void SetUndoManagerLinkFactory(TUndoManagerLinkFactory Factory);

class TTarvexUndoClient {
 public:
  // Without HistoryFile the client uses the default history file.
  TTarvexUndoClient(plat::TEventLoop& Loop, std::u16string HistoryFile, TUndoConnectedCallback OnConnected,
                    TUndoErrorCallback OnError);
  ~TTarvexUndoClient();
  TTarvexUndoClient(const TTarvexUndoClient&) = delete;
  TTarvexUndoClient& operator=(const TTarvexUndoClient&) = delete;

  const std::u16string& HistoryFile() const { return historyFile_; }
  // Runs the loop until Connected gives true or Timeout passes; gives Connected's last answer.
  bool WaitConnected(const std::function<bool()>& Connected, std::chrono::milliseconds Timeout);
  // True at once when no answer is outstanding; else waits up to Timeout.
  bool WaitIdle(std::chrono::milliseconds Timeout = kUndoIdleTimeout);
  // Takes the action over; gives back its stored form when the manager did not accept it (null when it did).
  std::unique_ptr<std::string> AddAction(std::unique_ptr<TUndoAction> Action);

  // Called by the link: the manager is ready; it reported ErrorText while PendingName waited.
  void Connected();
  void ReportError(const std::u16string& ErrorText, std::u16string& PendingName);

 private:
  plat::TEventLoop* loop_;
  std::u16string historyFile_;
  TUndoConnectedCallback onConnected_;
  TUndoErrorCallback onError_;
  std::u16string pendingName_;
  std::unique_ptr<TUndoManagerLink> link_;
};
