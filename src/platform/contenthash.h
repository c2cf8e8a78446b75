// A fast 64-bit hash of a file's bytes, to tell whether a file still holds what was read from it: a writer compares
// the hash of what a run read with the file it is about to replace. It is no cryptographic hash: it tells apart the
// writes of another program, not content crafted to collide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// The hash of a byte sequence fed in pieces of any size: the same bytes give the same value however they are cut.
class TContentHash {
 public:
  void Add(const void* Bytes, size_t Size);
  uint64_t Value() const;

 private:
  void Stripe(const uint8_t* P);
  uint64_t lanes_[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull};
  uint8_t tail_[32] = {};
  size_t tailSize_ = 0;
  uint64_t total_ = 0;
};

uint64_t ContentHashOf(const void* Bytes, size_t Size);
// The hash of everything the open file Fd holds, read from its start (the position is left at its end); false when
// it cannot be read.
bool ContentHashOfFile(int Fd, uint64_t& Hash);
// The same for the file at Path, opened without following a link at its name.
bool ContentHashOfFile(const std::string& Path, uint64_t& Hash);

}  // namespace plat
