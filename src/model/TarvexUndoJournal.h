// The undo journal of a run: what the run needs to undo each file it changes, on disk before the change.
//
// A run that keeps undo records writes the record of each file into a journal beside the undo history before
// the file's new content replaces the old (appended and flushed to the device), and the folders where it makes
// temporary files before it makes them. At the normal end the run's action goes into the history and the
// journal is removed. A run that was killed leaves its journal behind: the next run with that history, or the
// undo tool, folds its records into the history as an action of their own, so that every file the killed run
// changed can be undone, and removes the temporary files the killed run left in the folders it noted (only
// names of the run's own patterns, owned by this user and made after the journal began).
//
// Each journal belongs to one process ("HISTORY.journal.PID", locked while the run lives), so runs that share a
// history never mix records. A record is one line of tab-separated fields; a last line without its end (the run
// died while writing it) is dropped: its file was not yet changed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "model/TarvexUndo.h"
#include "platform/lockrules.h"

namespace plat {
class TFlushGroup;
class TJournalFile;
}  // namespace plat

class TUndoJournal {
 public:
  // Starts a journal beside HistoryFile; raises EFCreateError when it cannot be made.
  explicit TUndoJournal(const std::u16string& HistoryFile);
  ~TUndoJournal();

  // Notes a folder where the run is about to make temporary files (once per folder).
  void NoteFolder(const std::u16string& Folder);
  // Notes a backup about to be made (not flushed: it serves a killed process, whose writes the system keeps).
  // A backup without a record is of a file the run never changed: the next run removes it.
  void BackupBegins(const std::u16string& BackupFile);
  // Appends one file's record and flushes it to the device; raises EWriteError. Only after this returns may the
  // target be replaced.
  void Record(const std::u16string& SourceFile, const std::u16string& TargetFile, const std::u16string& BackupFile,
              bool Hexadecimal, bool BackupNeeded, int64_t TargetSize, TDateTime TargetAge, int64_t BackupSize,
              TDateTime BackupAge);
  // Record no longer flushes each record: Group flushes them with the files of the run (a killed process keeps every
  // record appended; a crash of the system may lose those of the last group, with the replacements they name).
  void DeferFlushTo(plat::TFlushGroup* Group);
  // The history holds the run's action now: the journal goes.
  void Finish();

  // The journals left beside HistoryFile by runs that ended without finishing, as one action (null when there
  // are none); their temporary files are removed. Folded names the journals read, for Discard once the action
  // is safely in the history.
  static std::unique_ptr<TUndoAction> Recover(const std::u16string& HistoryFile, std::vector<std::u16string>& Folded);
  static void Discard(const std::vector<std::u16string>& Folded);
  // Recover, then the action into the history file (read, added, saved), then Discard; the number of records
  // folded. Raises what reading or saving the history raises (then nothing is discarded).
  static int FoldInto(const std::u16string& HistoryFile);

 private:
  plat::TMutex syncLock_;                           // one flush at a time
  plat::TMutex lock_ TV_ACQUIRED_AFTER(syncLock_);  // the file's appends and the folders
  uint64_t appended_ TV_GUARDED_BY(lock_) = 0;      // records appended
  uint64_t synced_ TV_GUARDED_BY(syncLock_) = 0;    // records known flushed
  std::unique_ptr<plat::TJournalFile> file_;        // appended to under lock_, flushed under syncLock_
  std::unordered_set<std::u16string> folders_ TV_GUARDED_BY(lock_);
  plat::TFlushGroup* group_ = nullptr;
  std::string folder_;  // the journal's folder and its file system, for group_
  dev_t device_ = 0;
};
