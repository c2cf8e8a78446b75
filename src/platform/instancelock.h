// Single instances: a program that must run once per user holds an flock on a lock file in the runtime folder.
//
// The lock goes with the process: when it ends, however it ends, the kernel lets go of the lock, so a crashed
// instance never blocks the next one. The lock file itself stays (removing it would let two processes lock two
// different files of one name).
#pragma once

#include <string>

namespace plat {

class TInstanceLock {
 public:
  // Opens (creating, 0600, no link followed) "<Name>.lock" in Folder, or in the runtime folder when Folder is
  // empty. Raises ERuntimeFolderError or EFCreateError when that cannot be done.
  explicit TInstanceLock(const std::u16string& Name, const std::u16string& Folder = {});
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Takes the lock without waiting; true when this object holds it (also when it already did).
  bool TryAcquire();
  void Release();
  bool Held() const { return held_; }
  const std::u16string& Path() const { return path_; }

 private:
  std::u16string path_;
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace plat
