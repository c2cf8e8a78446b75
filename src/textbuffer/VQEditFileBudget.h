// The size from which a file buffer reads its file on demand, lowered by tests.
//
// TVQEditorFile::LazyLoadThreshold is the size in use; a test lowers it for the process (TLazyLoadThreshold) so that a
// file of a few blocks takes the paths of one of many megabytes, without writing and reading that much. The value is
// read once per open, from any thread.
#pragma once

#include <cstdint>

// The size at and above which an open with KeepOpen keeps the file open (TVQEditorFile::LazyLoadThreshold unless a
// test lowered it).
int64_t EditFileLazyLoadThreshold();

// Lowers (or raises) the threshold while it lives and puts the earlier value back when it goes; nested ones go in
// the order they came.
class TLazyLoadThreshold {
 public:
  explicit TLazyLoadThreshold(int64_t Bytes);
  ~TLazyLoadThreshold();
  TLazyLoadThreshold(const TLazyLoadThreshold&) = delete;
  TLazyLoadThreshold& operator=(const TLazyLoadThreshold&) = delete;

 private:
  int64_t earlier_;
};
