// A system library opened on first use, for libraries that only some runs call into: linking them into the
// program would map and relocate them (and the libraries they bring) at every start.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace plat {

// One library, opened by file name through the dynamic loader's search ("libarchive.so.13") the first time Load
// is called, with the functions its user takes from it into a table of its own. However many threads call Load at
// once, the library is opened and the table filled once; a failure is kept, so later calls answer at once.
class TLazyLibrary {
 public:
  // Takes the library's functions into the user's table; false when one is missing, its name then in Missing.
  using TFill = bool (*)(void* Library, const char*& Missing);

  TLazyLibrary(std::string FileName, TFill Fill);
  TLazyLibrary(const TLazyLibrary&) = delete;
  TLazyLibrary& operator=(const TLazyLibrary&) = delete;

  // True when the library is open and the table filled; false when it is missing or lacks a function.
  bool Load();
  // Why the last Load failed ("libarchive.so.13: cannot open shared object file ..."); empty after a success.
  std::string Error();
  // How many times the library was opened (tests: one however many threads asked at once).
  int Opens();

  // Tests only: the file name the next Load opens, forgetting what earlier ones found. No thread may be using the
  // table meanwhile; a library opened before stays loaded.
  void SetFileNameForTest(std::string FileName);
  const std::string& DefaultFileName() const { return defaultName_; }

 private:
  enum : int { kUntried, kLoaded, kFailed };
  std::atomic<int> state_{kUntried};
  std::mutex lock_;
  const std::string defaultName_;
  std::string fileName_, error_;
  TFill fill_;
  int opens_ = 0;
};

}  // namespace plat
