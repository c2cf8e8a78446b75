// Durability in groups: a run that replaces many files flushes them to the device together, not one by one.
//
// The safe file writer flushes each new file before it renames it over its target, and the folder after; a replace
// over thousands of files then spends most of its time waiting for the device, one file after another. A writer
// that defers its flushes to a group (SafeFileWriter::DeferFlushTo) still writes, renames and closes in the same
// order, so a process that is killed at any moment leaves each file whole, old or new (the system keeps what was
// written); it only leaves the flush to the group, which flushes every file system it was told of at once
// (syncfs) when the group is due (so many files, or so many seconds since the last flush) and at the end of the run.
// A crash of the whole system may then lose the replacements of the last group not yet flushed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace plat {

class TFlushGroup {
 public:
  // A group is due after FilesPerFlush files or Seconds seconds since its last flush, whichever comes first.
  explicit TFlushGroup(int FilesPerFlush = 2000, double Seconds = 5.0);
  ~TFlushGroup();
  TFlushGroup(const TFlushGroup&) = delete;
  TFlushGroup& operator=(const TFlushGroup&) = delete;

  // Notes a file written (and not flushed) in Folder, on the file system Device.
  void Note(const std::string& Folder, dev_t Device);
  // Counts one finished file and flushes the group when it is due; raises EWriteError when the flush fails. A
  // worker that finds another one flushing goes on.
  void FileDone();
  // Flushes every file system noted since the last flush; raises EWriteError when one cannot be flushed.
  void Flush();

 private:
  void FlushHeld();  // Flush with flushLock_ held
  const int filesPerFlush_;
  const std::chrono::steady_clock::duration interval_;
  std::mutex lock_;       // the notes below
  std::mutex flushLock_;  // one flush at a time
  struct TSystem {
    int Fd = -1;         // a folder opened on the file system (-1: none could be opened)
    bool Dirty = false;  // written since the last flush
  };
  std::map<dev_t, TSystem> systems_;
  int files_ = 0;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace plat
