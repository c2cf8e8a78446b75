// MD5 (RFC 1321) and RC4, written out plainly (see XLSCrypt4.h).
#include "converters/XLSCrypt4.h"

#include <cstring>
#include <utility>

namespace {

// Computes MD5 digests and runs the RC4 stream cipher over buffers. For MD5, a context carries the
// running state, the byte count and a partly filled 64-byte block from Init through the Update
// calls to Store, and Transform folds in each block as it fills. For RC4, RC4Init builds the
// permutation in a TRC4Key, and RC4Crypt and RC4Skip both advance it, so the order and lengths of
// the calls decide which keystream byte meets which data byte.
constexpr uint32_t kMD5T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr unsigned kMD5R[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                                14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                                4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

// n must stay within 1 to 31, because shifting a 32-bit value by 32 is undefined; kMD5R holds 4 to
// 23.
uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

void Transform(std::array<uint32_t, 4>& st, const uint8_t* block) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
           uint32_t(block[i * 4 + 3]) << 24;
  uint32_t a = st[0], b = st[1], c = st[2], d = st[3];
  for (unsigned i = 0; i < 64; ++i) {
    uint32_t f;
    unsigned g;
    // Each run of 16 steps reads all 16 message words once, in its own order: step 16 takes word
    // (5 * 16 + 1) % 16 = 1, step 32 word 5 and step 48 word 0.
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kMD5T[i] + m[g], kMD5R[i]);
    a = t;
  }
  st[0] += a;
  st[1] += b;
  st[2] += c;
  st[3] += d;
}

}  // namespace

void TMD5::Init(TMD5Context& Ctx) {
  Ctx.State = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  Ctx.Bytes = 0;
}

void TMD5::Update(TMD5Context& Ctx, const void* Data, size_t Count) {
  const auto* p = static_cast<const uint8_t*>(Data);
  size_t have = Ctx.Bytes % 64;
  Ctx.Bytes += Count;
  while (Count > 0) {
    size_t k = std::min(Count, 64 - have);
    std::memcpy(Ctx.Buffer.data() + have, p, k);
    have += k;
    p += k;
    Count -= k;
    if (have == 64) {
      Transform(Ctx.State, Ctx.Buffer.data());
      have = 0;
    }
  }
}

void TMD5::Store(TMD5Context& Ctx, TMD5Digest& Digest) {
  // Taken before the padding, because the Update calls below raise Ctx.Bytes too. A 3-byte message
  // gives 24 bits; 0x80, 52 zeros and the 8 length bytes then fill one block exactly.
  const uint64_t bits = Ctx.Bytes * 8;
  const uint8_t pad = 0x80;
  Update(Ctx, &pad, 1);
  const uint8_t zero = 0;
  while (Ctx.Bytes % 64 != 56) Update(Ctx, &zero, 1);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (8 * i));
  Update(Ctx, len, 8);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) Digest[static_cast<size_t>(i * 4 + k)] = static_cast<uint8_t>(Ctx.State[i] >> (8 * k));
}

TMD5Digest TMD5::Of(const void* Data, size_t Count) {
  TMD5Context ctx;
  Init(ctx);
  Update(ctx, Data, Count);
  TMD5Digest d;
  Store(ctx, d);
  return d;
}

void RC4Init(TRC4Key& Key, const uint8_t* KeyData, size_t KeyLen) {
  for (int i = 0; i < 256; ++i) Key.S[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (size_t i = 0; i < 256; ++i) {
    // A short key repeats: with 5 bytes, step 7 uses byte 2. KeyLen 0 would divide by zero.
    j = static_cast<uint8_t>(j + Key.S[i] + KeyData[i % KeyLen]);
    std::swap(Key.S[i], Key.S[j]);
  }
  Key.I = Key.J = 0;
}

void RC4Crypt(TRC4Key& Key, uint8_t* Data, size_t Count) {
  uint8_t i = Key.I, j = Key.J;
  for (size_t n = 0; n < Count; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + Key.S[i]);
    std::swap(Key.S[i], Key.S[j]);
    Data[n] ^= Key.S[static_cast<uint8_t>(Key.S[i] + Key.S[j])];
  }
  // Kept so that the next call goes on with the following keystream byte: two calls of 10 bytes
  // equal one of 20.
  Key.I = i;
  Key.J = j;
}

void RC4Skip(TRC4Key& Key, size_t Count) {
  // Running RC4Crypt over a throwaway buffer moves the key state on; 600 bytes go as 256, 256 and
  // 88.
  uint8_t buf[256];
  while (Count > 0) {
    size_t k = std::min(Count, sizeof buf);
    std::memset(buf, 0, k);
    RC4Crypt(Key, buf, k);
    Count -= k;
  }
}
