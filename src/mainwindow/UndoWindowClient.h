// The undo manager's client as the main window uses it: the manager client (managers/UndoClient.h) with the
// history file taken from the settings, the request being waited for, whether a change is outstanding, and
// waits that keep the window painting.
//
// Two rules keep the conversation with the manager in order:
// - Nothing is sent from inside a handler of the manager's messages. A request made while a history is being
//   handed to OnHistoryArrived goes out once the handler has returned; an error text is handed to OnError
//   only after the message that carried it was answered (OnError usually asks the user, in a modal dialog).
// - A wait runs a local Qt event loop (so the window repaints and the plain loop of the platform layer keeps
//   receiving the manager's messages) without user input, for at most the given time; callers keep their
//   commands disabled while Waiting() is true.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "managers/UndoClient.h"

class TMemIniFile;

// The section and key of the settings file that name the attached history file.
inline constexpr char16_t kUndoSection[] = u"Undo";
inline constexpr char16_t kUndoFileKey[] = u"UndoFile";

// The history file when none is named: beside the program in portable mode, else in the documents folder.
std::u16string DefaultUndoHistoryFileName();
// "UndoFile" of "Undo" (Default when missing), moved to the program's drive in portable mode; the default
// history file when the result is empty or its folder does not exist.
std::u16string ReadUndoFileSetting(const TMemIniFile& Ini, const std::u16string& Default);

// The stored form of a history that holds only Action (what the user saves when the manager cannot take it).
std::string UndoActionAsHistory(std::unique_ptr<TUndoAction> Action);

class TUndoWindowClient {
 public:
  // The longest a wait for the manager lasts.
  static constexpr std::chrono::milliseconds kWaitTimeout{10000};
  // How often a wait looks at the client's state.
  static constexpr std::chrono::milliseconds kWaitStep{10};

  // PendingFile: the history file whose request failed; the callback leaves it (ask again), changes it (ask
  // for another file) or clears it (ask nothing; the client becomes idle).
  using TErrorCallback = std::function<void(TUndoWindowClient& Client, const std::u16string& Text,
                                            std::u16string& PendingFile, bool ChangePending)>;
  using THistoryCallback = std::function<void(TUndoWindowClient& Client)>;

  // HistoryFile empty: the one the settings file names (ReadUndoFileSetting). The client does not connect
  // before Start.
  TUndoWindowClient(plat::TEventLoop& Loop, std::u16string HistoryFile, THistoryCallback OnHistoryArrived,
                    TErrorCallback OnError, TUndoManagerClient::TOptions Options = {});
  // Leaves the manager.
  ~TUndoWindowClient();
  TUndoWindowClient(const TUndoWindowClient&) = delete;
  TUndoWindowClient& operator=(const TUndoWindowClient&) = delete;

  // Connects to the manager, starting it when none runs; the history file is opened once it is ready. False
  // when no manager could be reached (the client then never becomes idle).
  bool Start();

  // The last history received; null before the first.
  const TTarvexUndo* History() const { return client_.History(); }
  // The history file the client is attached to (empty before the first history).
  const std::u16string& HistoryFile() const { return client_.HistoryFile(); }
  // The history file of the outstanding request, or of the failed one while OnError is still to decide.
  const std::u16string& PendingFile() const { return deciding_ ? errorPending_ : client_.WaitingRequest(); }
  bool ChangePending() const { return client_.ChangePending(); }
  bool IsIdle() const { return !deciding_ && client_.WaitingRequest().empty(); }
  // A wait of this client is running.
  bool Waiting() const { return waits_ > 0; }
  // Called when a wait begins or ends (the panel updates its commands).
  std::function<void()> OnWaitChanged;
  // Called once the client became idle after a request (also when the answer was only "unchanged", which brings
  // no history).
  std::function<void()> OnIdle;

  // Runs a local event loop until the client is idle, at most Timeout; gives IsIdle.
  bool WaitIdle(std::chrono::milliseconds Timeout = kWaitTimeout);
  // The same until Done holds; gives Done's last answer.
  bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout = kWaitTimeout);

  // Hands a new action to the manager. Null when it took it (its history follows); otherwise the stored form
  // of a history that holds the action, for the caller to save elsewhere. The action is consumed either way.
  std::unique_ptr<std::string> AddAction(std::unique_ptr<TUndoAction> Action);
  // Quiet requests change nothing here and bring no history: the caller ends a series of them with one
  // ordinary request, whose answer brings the history after all of them.
  void Undo(int32_t ActionId, bool Quiet);
  void Forget(int32_t ActionId, bool Quiet);
  void DeleteBackups(int32_t ActionId, bool Quiet);
  void Clean();
  // Asks for the history if it changed; false (nothing sent) while a request is outstanding.
  bool Poll();
  // Attaches to FileName (saving the present history there while a change is outstanding).
  void SelectHistory(const std::u16string& FileName);
  void NotifyPrefsChanged();

  // The underlying client (tests).
  TUndoManagerClient& ManagerClient() { return client_; }

 private:
  // Runs Send now, or after the handler that is running.
  void Request(std::function<void()> Send);
  void TakeError(const std::u16string& Text, std::u16string& Pending);
  void DecideError();

  plat::TEventLoop& loop_;
  TUndoManagerClient client_;
  THistoryCallback onHistory_;
  TErrorCallback onError_;
  bool inHandler_ = false;
  // An error text waits for OnError: its text and the file of the request that failed.
  bool deciding_ = false;
  std::u16string errorText_, errorPending_;
  int waits_ = 0;
  // Work queued for later goes with the client.
  QObject context_;
  // Looks at the idle state while a request is outstanding.
  QTimer idleWatch_;
  void WatchIdle();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
