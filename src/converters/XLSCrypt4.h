// MD5 and RC4, the two primitives that protected binary workbooks use: TMD5 (Init, Update, Store over a
// TMD5Context) and the RC4 key schedule and keystream over a TRC4Key. Both are the published algorithms; they
// are used only to read workbooks, never to protect anything of ours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct TMD5Context {
  std::array<uint32_t, 4> State{};
  uint64_t Bytes = 0;  // total length so far
  std::array<uint8_t, 64> Buffer{};
};

using TMD5Digest = std::array<uint8_t, 16>;

class TMD5 {
 public:
  static void Init(TMD5Context& Ctx);
  static void Update(TMD5Context& Ctx, const void* Data, size_t Count);
  // Pads, finishes and writes the digest; the context must be initialised again before it is reused.
  static void Store(TMD5Context& Ctx, TMD5Digest& Digest);
  // The digest of one buffer.
  static TMD5Digest Of(const void* Data, size_t Count);
};

struct TRC4Key {
  std::array<uint8_t, 256> S{};
  uint8_t I = 0, J = 0;
};

// The key schedule: Key of KeyLen bytes (1 to 256).
void RC4Init(TRC4Key& Key, const uint8_t* KeyData, size_t KeyLen);
// XORs Count bytes of Data with the keystream (encrypting and decrypting are the same).
void RC4Crypt(TRC4Key& Key, uint8_t* Data, size_t Count);
// Discards Count bytes of keystream.
void RC4Skip(TRC4Key& Key, size_t Count);
