// A fast hash of a file's bytes: see contenthash.h. Four lanes of multiply and rotate over 32-byte stripes, so that
// the multiplications of neighbouring words overlap; the tail and the length are folded in at the end.
#include "platform/contenthash.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace plat {

namespace {

// Input collects in a 32-byte tail; each full stripe updates four running lanes, and the final
// value is computed from lanes, length and leftover bytes. The file functions feed blocks through
// the same path, so short reads do not alter the result.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

// R must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
uint64_t Rotate(uint64_t X, int R) { return (X << R) | (X >> (64 - R)); }

uint64_t Word(const uint8_t* P) {
  uint64_t w;
  // P may be unaligned, hence the copy; the word takes the machine's byte order.
  std::memcpy(&w, P, sizeof w);
  return w;
}

uint64_t Mix(uint64_t H) {
  H ^= H >> 33;
  H *= kPrime2;
  H ^= H >> 29;
  H *= kPrime1;
  H ^= H >> 32;
  return H;
}

}  // namespace

void TContentHash::Stripe(const uint8_t* P) {
  for (int i = 0; i < 4; ++i) lanes_[i] = Rotate(lanes_[i] + Word(P + 8 * i) * kPrime2, 31) * kPrime1;
}

void TContentHash::Add(const void* Bytes, size_t Size) {
  const auto* p = static_cast<const uint8_t*>(Bytes);
  total_ += Size;
  if (tailSize_ > 0) {
    // With 20 bytes held and 50 arriving, 12 complete the stripe, the loop takes 32 and 6 stay in
    // the tail.
    const size_t take = std::min(Size, sizeof tail_ - tailSize_);
    std::memcpy(tail_ + tailSize_, p, take);
    tailSize_ += take;
    p += take;
    Size -= take;
    // Going on would reset tailSize_ to 0 and lose the bytes gathered so far.
    if (tailSize_ < sizeof tail_) return;
    Stripe(tail_);
    tailSize_ = 0;
  }
  for (; Size >= sizeof tail_; p += sizeof tail_, Size -= sizeof tail_) Stripe(p);
  std::memcpy(tail_, p, Size);
  tailSize_ = Size;
}

// Changes no state, so more bytes may be added afterwards. A 13-byte tail folds in as one word,
// then five single bytes.
uint64_t TContentHash::Value() const {
  uint64_t h = Rotate(lanes_[0], 1) + Rotate(lanes_[1], 7) + Rotate(lanes_[2], 12) + Rotate(lanes_[3], 18);
  h = (h ^ total_) * kPrime1;
  size_t i = 0;
  for (; i + 8 <= tailSize_; i += 8) h = Rotate(h ^ (Word(tail_ + i) * kPrime2), 27) * kPrime1;
  for (; i < tailSize_; ++i) h = Rotate(h ^ (tail_[i] * kPrime1), 11) * kPrime2;
  return Mix(h);
}

uint64_t ContentHashOf(const void* Bytes, size_t Size) {
  TContentHash h;
  h.Add(Bytes, Size);
  return h.Value();
}

bool ContentHashOfFile(int Fd, uint64_t& Hash) {
  // A pipe cannot seek, so it fails here before any read.
  if (::lseek(Fd, 0, SEEK_SET) != 0) return false;
  constexpr size_t kBlock = 256 * 1024;
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kBlock]);
  TContentHash h;
  while (true) {
    const ssize_t n = ::read(Fd, buf.get(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    h.Add(buf.get(), static_cast<size_t>(n));
  }
  // Hash is written only on success.
  Hash = h.Value();
  return true;
}

bool ContentHashOfFile(const std::string& Path, uint64_t& Hash) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool ok = ContentHashOfFile(fd, Hash);
  ::close(fd);
  return ok;
}

}  // namespace plat
