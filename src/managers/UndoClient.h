// The undo manager's client: what a main program (windowed or not) uses to keep its undo history through the
// undo manager. It connects to the manager (starting it when none runs), opens its history file there, adds
// the actions of its runs, asks for undo, deletion of backups, purge and forget, polls for changes made by
// other instances and passes a preferences notice on.
//
// Requests that expect a reply set the waiting request (the history path asked for, or the current one); the
// reply (the history, or an error text) clears it. Replies arrive as the loop runs: WaitIdle runs the loop until
// nothing waits. An error text goes to OnError, which may clear or change the waiting path; a path still waiting
// afterwards is asked for again. Adding an action is synchronous: the manager's answer says whether it took it.
//
// The client lives on the thread of its loop and is used there only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "convert/CopyDataTalk.h"
#include "convert/ManagerLink.h"
#include "model/TarvexUndo.h"
#include "platform/eventloop.h"

// Longest history the client takes from the manager.
inline constexpr size_t kUndoClientMaxHistory = size_t(512) << 20;
// The file name of the history when the settings name none, in the documents folder.
inline constexpr char16_t kDefaultUndoHistoryName[] = u"Tarvex 4 Undo History.tvu";

// The default history file: the documents folder and kDefaultUndoHistoryName.
std::u16string DefaultUndoHistoryFile();

class TUndoManagerClient {
 public:
  struct TOptions {
    TManagerStartOptions Start;
    std::chrono::milliseconds WaitTimeout{10000};
    int PrefsRetries = 10;
    std::chrono::milliseconds PrefsRetryDelay{50};
  };
  // The history arrived (it is History() now).
  std::function<void()> OnHistory;
  // The manager reported an error; PendingName is the waiting path, which the callback may clear or change.
  std::function<void(const std::u16string& Text, std::u16string& PendingName)> OnError;
  // The manager is ready (the open request goes out now).
  std::function<void()> OnReady;
  // Another instance changed the preferences: re-read them (raising makes the client try again later).
  std::function<void()> OnPrefsChanged = [] { ReloadConvertPrefs(false); };

  TUndoManagerClient(plat::TEventLoop& Loop, std::u16string HistoryFile, TOptions Options);
  TUndoManagerClient(plat::TEventLoop& Loop, std::u16string HistoryFile);
  // Leaves the manager (WM_MANAGERUNREGISTER) when it is connected.
  ~TUndoManagerClient();
  TUndoManagerClient(const TUndoManagerClient&) = delete;
  TUndoManagerClient& operator=(const TUndoManagerClient&) = delete;

  // Connects and registers; the open of the history file waits for the manager's ready message. False when no
  // manager could be reached or it refused the registration.
  bool Start();
  bool Ready() const { return sender_ != nullptr; }
  // The connection is gone (the manager ended or dropped us).
  bool Lost() const;
  // Runs the loop until the manager is ready, at most Timeout.
  bool WaitReady(std::chrono::milliseconds Timeout);
  // Runs the loop until no request waits, at most Timeout; true when none waits.
  bool WaitIdle(std::chrono::milliseconds Timeout);
  bool WaitIdle() { return WaitIdle(options_.WaitTimeout); }

  const std::u16string& WaitingRequest() const { return waiting_; }
  // A request that changes the history (an added action, undo, forget, deletion of backups, purge) went out and
  // no history has come since.
  bool ChangePending() const { return changePending_; }
  const std::u16string& HistoryFile() const { return current_; }
  // The last history the manager sent; null before the first.
  const TTarvexUndo* History() const { return history_.get(); }

  void Open(const std::u16string& Path);
  void SaveAs(const std::u16string& Path);
  // Attaches to Path: while a change is pending the present history is saved there (so the change is not lost
  // with the old file), else Path is opened. While the change's answer is outstanding the save waits for it: the
  // manager answers every request, and the history that answers the change belongs to the file in use.
  void SelectHistory(const std::u16string& Path);
  void Poll();
  void Purge();
  void Forget(int32_t Id, bool Quiet = false);
  void DeleteBackups(int32_t Id, bool Quiet = false);
  void UndoAction(int32_t Id, bool Quiet = false);
  // Writes the history to Path (the manager does); true when it did. Synchronous, no reply.
  bool Export(const std::u16string& Path);
  // Sends a history holding only Action; true when the manager took it (its history then comes as a reply).
  // The action stays the caller's either way.
  bool AddAction(TUndoAction& Action);
  // Tells the manager (and through it the other instances) that the preferences changed.
  void PreferencesChanged();

 private:
  plat::TSocketAnswer Received(const plat::TSocketRequest& Request);
  void PostRequest(plat::TMessageId Msg, int64_t WParam, bool Waits, bool Changes);
  // Hands Text to OnError with the waiting path; the path it leaves is asked for again after this handler.
  void ReportError(const std::u16string& Text);
  void SendWaiting();
  void PostSendWaiting();
  void ReloadPrefs(int Retry);

  plat::TEventLoop& loop_;
  TOptions options_;
  std::unique_ptr<plat::TMessageLink> link_;
  std::unique_ptr<TCopyDataTalk> sender_;
  std::unique_ptr<TTarvexUndo> history_;
  std::u16string current_;
  std::u16string waiting_;
  bool saveAs_ = false;  // the waiting request is a save-as (else an open)
  bool changePending_ = false;
  std::u16string selectAfter_;  // saved as once the outstanding change is answered
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Installs the manager client as the undo client of the windowless run (and of every TTarvexUndoClient made
// afterwards). Options apply to every client made.
void InstallUndoManagerClient(TUndoManagerClient::TOptions Options = {});
