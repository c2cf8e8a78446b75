// The array a reader loads files into, kept from one file to the next.
//
// Memory that a process touches for the first time is costly (the system supplies and clears every page on
// its first write), often more so than reading the file into it. A search worker loads its files one after
// another, and each file's buffer is gone before the next is loaded, so it keeps the array the last file was
// read into and reads the next one into the same pages. The array grows to the largest file seen up to a
// budget; a file above the budget gets an array of its own that is freed with its buffer, so what a worker
// keeps stays bounded however large its files are.
//
// An array is handed out again only when no buffer holds it any more: a buffer that outlives its file (kept by
// a caller) keeps its bytes, and the next file simply gets a new array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class TVQLoadArray {
 public:
  TVQLoadArray() = default;
  explicit TVQLoadArray(size_t Kept) : KeptBytes(Kept) {}

  // The largest array kept between files (16 MiB).
  static constexpr size_t kDefaultKeptBytes = size_t{16} << 20;

  // An array of at least Size bytes (contents undefined) that no buffer holds: the kept one when it is free
  // and large enough; otherwise a new one, which is kept instead when Size is within KeptBytes.
  std::shared_ptr<uint8_t[]> Take(size_t Size);

  // The bytes of the array kept now (0: none).
  size_t KeptCapacity() const { return kept_ ? capacity_ : 0; }
  // Drops the kept array (its memory is freed once no buffer holds it).
  void Release();

  // The budget; tests lower it.
  size_t KeptBytes = kDefaultKeptBytes;

 private:
  std::shared_ptr<uint8_t[]> kept_;
  size_t capacity_ = 0;
};
