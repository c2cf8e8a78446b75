// The histories that all worker threads of one run share, so that they agree on target names and numbered
// paths: no two sources may produce one target (TTargetFileHistory), every file of one search root goes into
// the same numbered target or backup archive (TSearchRootHistory), and every file whose path comes from one
// %N% template gets the same number (TNumberPlaceholderHistory).
//
// The run controller keeps one of each (root and number histories separately for targets and for backups),
// clears them before every run or sequence step and hands them to the file controls of its workers. Paths are
// told apart as file names are on this system: "/out/a.txt" and "/out/A.txt" are two paths.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/lockrules.h"

// The target files produced so far in a run.
class TTargetFileHistory {
 public:
  // Records FileName; one recorded before raises ETarvexCoreException of kind tveTargetDuplicate with the
  // per-file message for FileName.
  void Add(const std::u16string& FileName);
  void Clear();

 private:
  plat::TMutex lock_;
  std::set<std::u16string> paths_ TV_GUARDED_BY(lock_);
};

// Per search root, the target (or backup) folder and archive computed for it.
//
// The lookup protocol: FindOrLock; when it gives false the caller holds Hold (the history's lock) while it
// computes the folder or archive for the root, then AddAndUnlock records them. Two workers that meet a new root
// at once compute it once: the second waits and finds the first's result. Hold is a scope guard: a computation
// that raises releases the lock with it.
class TSearchRootHistory {
 public:
  using THold = std::unique_lock<std::mutex>;
  // True with Folder and Archive when Root is known (Hold stays empty); false with the lock held in Hold.
  bool FindOrLock(const std::u16string& Root, std::u16string& Folder, std::u16string& Archive, THold& Hold);
  // Records Root after a false FindOrLock and releases Hold.
  void AddAndUnlock(THold& Hold, const std::u16string& Root, const std::u16string& Folder,
                    const std::u16string& Archive);
  void Clear();

 private:
  std::mutex lock_;
  std::map<std::u16string, std::pair<std::u16string, std::u16string>> roots_;
};

// Paths already produced from %N% templates in this run.
class TNumberPlaceholderHistory {
 public:
  // Template with its first %N% (either letter case) replaced by a number: the first N whose path was produced
  // before in this run, or else the first for which nothing exists on disk (that path is then recorded). A
  // template without %N% is returned as it is.
  std::u16string ExpandNumber(std::u16string_view Template);
  void Clear();

 private:
  plat::TMutex lock_;
  std::set<std::u16string> paths_ TV_GUARDED_BY(lock_);
};

// The position of the first "%N%" or "%n%" in Text; npos when none.
size_t FindNumberPlaceholder(std::u16string_view Text);
// Text with the placeholder at Pos (three characters) replaced by the decimal N.
std::u16string InsertNumber(std::u16string_view Text, size_t Pos, int N);
// Whether anything (a file, a folder, a link, even a dangling one) is at Path.
bool PathIsTaken(const std::u16string& Path);
