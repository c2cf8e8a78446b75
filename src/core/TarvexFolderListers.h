// Listers that read a drive's folders ahead of its glob, so that the one thread building the tree no longer
// waits for readdir and a status per entry.
//
// The glob names each folder it will come to (Ahead), in the reverse of the order it visits them. Helpers take
// the folder named or found last first, which is the glob's own depth-first order, list it with
// plat::ListFolder and queue its real subfolders (in reverse name order) as folders the glob will probably
// want, so the reading runs deeper than the glob has come. Whether a folder is visited stays the glob's
// decision alone (exclusion masks, marks, links): once the glob has taken a folder's entries and named the
// subfolders it will visit, the guessed subfolders it did not name are dropped with everything read below them.
//
// When the glob reaches a folder (List) it takes the entries read for it, waits for a helper that is reading
// it, or reads it itself when no helper has started on it: the entries, the error text and the folders that
// cannot be listed are those of one thread listing alone, and the tree is still built by the glob alone, in its
// order. Work the glob would do on each listing before it builds from it (leaving entries out, ordering them)
// can be given as Prepare: a helper does it, on its own thread, to every listing it reads.
//
// Helpers never touch the tree. They stop reading ahead once Unread folders are listed and not yet taken (the
// memory a fast disk and a slow glob could otherwise fill), while the run is paused, and for good once it is
// aborted or stopped (the glob then reads what it still asks for itself). The destructor lets a helper finish
// the folder it reads and joins them. Helpers run at the glob's priority, which threads inherit from their
// creator.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/dirlist.h"

struct TTarvexRunFlags;

class TFolderListers {
 public:
  // Folders listed ahead and not yet taken, at most.
  static constexpr size_t Unread = 256;

  // What is done to the entries of a folder (Path as listed) once it is read, on the thread that read it.
  using TPrepare = std::function<void(const std::u16string& Path, std::vector<plat::TDirEntry>& Entries)>;

  // Helpers: threads besides the glob; IncludeHidden: the glob's own choice (a List that asks otherwise reads
  // the folder itself); Detail: what every listing reads of each entry; Prepare: done to every listing List
  // hands over (none when empty).
  TFolderListers(int32_t Helpers, bool IncludeHidden, std::shared_ptr<TTarvexRunFlags> Flags,
                 plat::TListDetail Detail = plat::TListDetail::Full, TPrepare Prepare = {});
  ~TFolderListers();
  TFolderListers(const TFolderListers&) = delete;
  TFolderListers& operator=(const TFolderListers&) = delete;

  // A folder the glob will list later (Path as the glob lists it, with its final slash).
  void Ahead(const std::u16string& Path);
  // The entries of Path as plat::ListFolder gives them, prepared.
  bool List(const std::u16string& Path, bool IncludeHidden, std::vector<plat::TDirEntry>& Entries,
            std::u16string& Error);

  // Counts for tests: folders the helpers listed, those the glob took from them, guessed folders dropped.
  struct TCounts {
    int64_t Listed = 0, Taken = 0, Dropped = 0;
  };
  TCounts Counts();

 private:
  enum class TState : uint8_t { Queued, Listing, Listed, Taken };
  struct TSlot {
    std::u16string Path;
    TState State = TState::Queued;
    bool Named = false;    // the glob said it will list it
    bool Dropped = false;  // the glob will not: nothing below it is read
    bool Listed = false;   // plat::ListFolder's answer
    std::vector<plat::TDirEntry> Entries;
    std::u16string Error;
    std::vector<std::shared_ptr<TSlot>> Guessed;  // subfolders queued from its entries
  };
  void Help();
  bool Halted() const;
  // Under lock_: wakes up to N sleeping helpers that no earlier call woke already. A helper that is awake
  // looks at the queue before it sleeps again, so waking it is never needed.
  void Wake(size_t N);
  // plat::ListFolder, then Prepare when the folder was listed.
  bool ListPrepared(const std::u16string& Path, bool IncludeHidden, std::vector<plat::TDirEntry>& Entries,
                    std::u16string& Error);
  // Under lock_: queues a folder (false when it is queued already).
  std::shared_ptr<TSlot> Queue(const std::u16string& Path);
  // Under lock_: the folders guessed below Slot that the glob did not name are dropped.
  void Settle(TSlot& Slot);

  const bool includeHidden_;
  const plat::TListDetail detail_;
  const TPrepare prepare_;
  const std::shared_ptr<TTarvexRunFlags> flags_;
  std::mutex lock_;
  std::condition_variable work_;                                      // helpers: a folder was queued or taken, the end
  std::condition_variable listed_;                                    // the glob: a helper finished a folder
  std::vector<std::shared_ptr<TSlot>> queue_;                         // the back is read first
  std::unordered_map<std::u16string, std::shared_ptr<TSlot>> slots_;  // queued or read, not yet taken, by path
  std::shared_ptr<TSlot> lastTaken_;                                  // settled when the glob asks for the next folder
  size_t unread_ = 0;
  size_t sleepers_ = 0;             // helpers waiting on work_
  size_t woken_ = 0;                // of them, those already notified and not yet back
  const TSlot* awaited_ = nullptr;  // the slot the glob waits on listed_ for, if any
  bool stop_ = false;
  TCounts counts_;
  std::vector<std::thread> helpers_;
};
