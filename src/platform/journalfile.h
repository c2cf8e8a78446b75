// A journal file: records appended by one living process, readable by the next one once that process is gone.
//
// A run that changes files writes what it needs to undo them into a journal before each change, so that a run
// killed at any moment leaves enough on disk to be undone. The file is made exclusively (O_EXCL, no link
// followed, mode 0600) and stays locked (flock) by its writer for as long as it is open: a journal whose lock can
// be taken belongs to a process that ended, and only such a journal is read back and taken over. Appends are
// single write calls (the kernel keeps them when the process dies); Sync also survives a crash of the system.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

namespace plat {

class TJournalFile {
 public:
  // Creates FileName (it must not exist) and locks it; raises EFCreateError.
  explicit TJournalFile(const std::u16string& FileName);
  ~TJournalFile();
  TJournalFile(const TJournalFile&) = delete;
  TJournalFile& operator=(const TJournalFile&) = delete;

  // Appends Bytes in one write; raises EWriteError (a short write is undone by truncating back).
  void Append(std::string_view Bytes);
  // Flushes what was appended to the device; raises EWriteError.
  void Sync();
  // Closes and removes the file (the records went where they belong). Never raises.
  void Remove() noexcept;
  const std::u16string& FileName() const { return fileName_; }

 private:
  std::u16string fileName_;
  int fd_ = -1;
  off_t size_ = 0;
};

// A journal left by a process that ended: its whole content, its owner and modification time.
struct TLeftJournal {
  std::string Bytes;
  uid_t Owner = 0;
};

// Reads FileName when it is a regular file of ours (no link, owned by this user) whose lock is free, holding the
// lock while reading; false when it is missing, foreign or still in use.
bool ReadLeftJournal(const std::u16string& FileName, TLeftJournal& Journal);

}  // namespace plat
