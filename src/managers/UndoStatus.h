// Undo statuses: whether each recorded file and action can still be undone, kept current in the background.
//
// A file's status comes from its backup and its target as they are now: a drive that is not there, a backup
// that is gone or changed, a target that is gone or changed (a date more than two whole seconds away from the
// recorded one, or another size). An action's status comes from its files' statuses. Final statuses
// (nobackupcreated, backupdeleted and undone files; no, alldeleted and allundone actions) are never recomputed.
//
// Each loaded history has a status thread that recomputes what is not current, in slices of at most
// SliceMs under the history's lock, PauseMs apart while work remains, and looks again every IdleMs when there
// is none; after every slice that found work it tells the history's clients (OnSlice). The change watching of
// the drive table clears the Current flags of the records whose files changed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "managers/UndoControl.h"
#include "model/TarvexUndo.h"

// The tick count of the status slices: milliseconds of a steady clock.
uint64_t UndoTickCount();

// Whether two recorded dates differ by more than two whole seconds.
bool UndoDatesDiffer(TDateTime A, TDateTime B);

// Recomputes Record's status and sets its Current flag; indexes it in the trees of its drives. Any failure
// gives the status error.
void CheckStatus(TUndoControls& Controls, TUndoFile& Record);
// Recomputes Action's status, computing the files that are not current first, newest file last; gives up
// (false, the action left not current) when the tick count passes Deadline after a file. The controls'
// archives are handed back in every case.
bool CheckStatus(TUndoControls& Controls, TUndoAction& Action, uint64_t Deadline);
// Enters Record into the target tree of its target's drive and the backup tree of its backup's drive (an
// action a client added, whose statuses are current).
void IndexInDrives(TUndoControls& Controls, TUndoFile& Record);

// Budgets of the status thread; tests lower them.
struct TUndoStatusBudgets {
  uint64_t SliceMs = 1000;
  uint64_t PauseMs = 100;
  uint64_t IdleMs = 1000;
  // How often the records of folders that cannot be watched are marked for a look.
  uint64_t UnwatchedRecheckMs = 10000;
};

class TUndoHistoryStatusThread {
 public:
  // HistoryLock guards History; OnSlice marks the history's clients changed (called with the lock held).
  TUndoHistoryStatusThread(TUndoControls& Controls, TTarvexUndo& History, std::mutex& HistoryLock,
                           std::function<void()> OnSlice, TUndoStatusBudgets Budgets = {});
  // Terminates and waits.
  ~TUndoHistoryStatusThread();
  TUndoHistoryStatusThread(const TUndoHistoryStatusThread&) = delete;
  TUndoHistoryStatusThread& operator=(const TUndoHistoryStatusThread&) = delete;

  void Start();
  void Terminate();
  // Ends the current pause at once (a client added or changed something).
  void Wake();
  // Slices that found work so far.
  int Slices() const { return slices_.load(); }

 private:
  void Execute();

  TUndoControls& controls_;
  TTarvexUndo& history_;
  std::mutex& historyLock_;
  std::function<void()> onSlice_;
  TUndoStatusBudgets budgets_;
  std::mutex waitLock_;
  std::condition_variable wake_;
  bool terminated_ = false;
  bool woken_ = false;
  std::atomic<int> slices_ = 0;
  std::thread thread_;
};
