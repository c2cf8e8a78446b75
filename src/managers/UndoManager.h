// The undo manager: keeps the undo histories of every running main program, once each however many clients
// use it, saves them on every change, undoes actions and deletes backups on request, keeps the statuses current
// in the background and tells every client when its history changed.
//
// Messages (WM_USER + n) and data codes are those of the undo manager's protocol; the frame (ManagerFrame.h)
// registers the clients and delivers the replies. A history is keyed by its file path compared as file names
// are here (exactly: "a.tvu" and "A.tvu" are two histories), loaded on first use and kept while the manager
// runs; its status thread is started with it. Every history file is written through the safe writer.
//
// Locks, in the order they nest: the copy-data lock (one WM_COPYDATA at a time), a history's own lock (every
// request that reads or changes it, and each pass of its status thread), then the history-list lock or the
// client-list lock. The controls' own lock is taken inside, by the status and undo functions.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "managers/ManagerFrame.h"
#include "managers/UndoStatus.h"
#include "model/TarvexUndo.h"

inline constexpr char16_t kUndoManagerName[] = u"TarvexUndoManager4";

inline constexpr plat::TMessageId WM_UNDOPURGE = plat::WM_USER + 104;
inline constexpr plat::TMessageId WM_UNDOFORGET = plat::WM_USER + 105;
inline constexpr plat::TMessageId WM_UNDODELETEBACKUPS = plat::WM_USER + 106;
inline constexpr plat::TMessageId WM_UNDOACTION = plat::WM_USER + 107;
inline constexpr plat::TMessageId WM_UNDOPOLL = plat::WM_USER + 108;
inline constexpr plat::TMessageId WM_UNDOUNCHANGED = plat::WM_USER + 109;
inline constexpr plat::TMessageId WM_UNDOFORGETQUIET = plat::WM_USER + 110;
inline constexpr plat::TMessageId WM_UNDODELETEBACKUPSQUIET = plat::WM_USER + 111;
inline constexpr plat::TMessageId WM_UNDOACTIONQUIET = plat::WM_USER + 112;

inline constexpr uint32_t cdOpenHistory = 2;
inline constexpr uint32_t cdHistory = 3;
inline constexpr uint32_t cdAddAction = 4;
inline constexpr uint32_t cdSaveHistoryAs = 5;
inline constexpr uint32_t cdExportHistory = 6;

// The texts of a manager started by hand and of one that cannot reach the running manager.
const TManagerTexts& UndoManagerTexts();

// The error texts of failures while a client's file is read (Name: the file name without its folder).
std::u16string UndoRequestErrorText(const std::exception& Error, const std::u16string& Name);

class TManagedUndoHistory : public TTarvexUndo {
 public:
  // Stops the status thread before the actions go.
  ~TManagedUndoHistory() override;
  std::mutex Lock;
  std::unique_ptr<TUndoHistoryStatusThread> StatusThread;
};

class TUndoInstance : public TManagerClient {
 public:
  using TManagerClient::TManagerClient;
  TManagedUndoHistory* History = nullptr;
  std::u16string FileName;
  std::atomic<bool> Changed = false;
};

class TUndoManager : public TManagerFrame {
 public:
  TUndoManager(plat::TEventLoop& Loop, TManagerOptions Options, TUndoStatusBudgets Budgets = {},
               TManagedUndoDrives::TOptions Drives = {});
  ~TUndoManager() override;

  // The history operations the handlers use (the caller holds the locks named).
  // Makes Record use the history of Path (loaded, or made empty in a folder made for it). Raises the history's
  // own error or the reader's; the record then keeps what it had.
  void AttachHistory(TUndoInstance& Record, const std::u16string& Path);
  // The record's history as the file holds it; clears its Changed flag. History lock.
  std::unique_ptr<TMemoryStream> Serialize(TUndoInstance& Record);
  // Writes the history to the record's file; the bytes written. History lock.
  std::unique_ptr<TMemoryStream> SaveHistory(TUndoInstance& Record);
  // Writes the history to Path; when Path is another file, the history and every record attached to it move
  // there. History lock.
  std::unique_ptr<TMemoryStream> SaveHistoryAs(TUndoInstance& Record, const std::u16string& Path);
  // Reads a history a client sent and adds its first action in front, indexed in the drive table. History lock.
  TUndoAction* AddActionFromStream(TManagedUndoHistory& History, TStream& Stream);
  static bool Purge(TTarvexUndo& History);
  static bool Forget(TTarvexUndo& History, int32_t Id);
  static TUndoAction* FindAction(TTarvexUndo& History, int32_t Id);
  static void ExportHistory(TTarvexUndo& History, const std::u16string& Path);
  void MarkChanged(TManagedUndoHistory& History);

  size_t HistoryCount();

 protected:
  int64_t HandleClientMessage(TManagerClient& Client, const TLinkMessage& Message) override;
  std::unique_ptr<TManagerClient> CreateClient(intptr_t Id, std::unique_ptr<plat::TMessageLink> Link) override;
  // An added action may be large; every other copy carries a path.
  size_t MaxRequestBytes(plat::TMessageId Msg, int64_t DataCode) const override;
  void ReloadPreferences() override;

 private:
  int64_t CopyData(TUndoInstance& Record, const TLinkMessage& Message);
  void HistoryRequest(TUndoInstance& Record, const TLinkMessage& Message);

  TUndoStatusBudgets budgets_;
  TUndoControls controls_;
  plat::TMutex copyDataLock_ TV_ACQUIRED_BEFORE(historyListLock_, ClientListLock);
  plat::TMutex historyListLock_;
  // Declared after the controls: the histories (and their records in the drive trees) go first.
  std::vector<std::pair<std::u16string, std::unique_ptr<TManagedUndoHistory>>> histories_
      TV_GUARDED_BY(historyListLock_);
};
