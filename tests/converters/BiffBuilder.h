// A small writer of binary workbook streams for tests: records in, the bytes of a workbook stream out, with
// helpers for the records the reader turns into cells, RC4 encryption of a finished stream, and the wrapping
// in a compound file. Test-only code: it trusts its caller.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../support/CompoundFileWriter.h"
#include "converters/XLSCrypt4.h"

namespace biff {

inline std::string U16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string U32(uint32_t v) { return U16(static_cast<uint16_t>(v)) + U16(static_cast<uint16_t>(v >> 16)); }
inline std::string F64(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}
// A BIFF8 string body: option byte and characters (16-bit when any is above 255).
inline std::string Chars(std::u16string_view t) {
  bool wide = false;
  for (char16_t c : t) wide |= c > 0xFF;
  std::string s(1, wide ? '\1' : '\0');
  for (char16_t c : t) s += wide ? U16(c) : std::string(1, static_cast<char>(c));
  return s;
}
inline std::string Cell(uint16_t row, uint16_t col, uint16_t xf) { return U16(row) + U16(col) + U16(xf); }

class TBiffBuilder {
 public:
  std::string Bytes;

  TBiffBuilder& Rec(uint16_t id, const std::string& body) {
    Bytes += U16(id) + U16(static_cast<uint16_t>(body.size())) + body;
    return *this;
  }
  TBiffBuilder& BOF(uint16_t type, uint16_t id = 0x0809, uint16_t version = 0x0600) {
    return Rec(id, U16(version) + U16(type) + U16(0x0DBB) + U16(1996) + U32(0) + U32(6));
  }
  TBiffBuilder& EOF_() { return Rec(0x000A, ""); }
  TBiffBuilder& Boundsheet(std::u16string_view name, uint8_t type = 0) {
    return Rec(0x0085, U32(0) + std::string(1, '\0') + std::string(1, static_cast<char>(type)) +
                           std::string(1, static_cast<char>(name.size())) + Chars(name));
  }
  TBiffBuilder& Number(uint16_t r, uint16_t c, double v, uint16_t xf = 15) {
    return Rec(0x0203, Cell(r, c, xf) + F64(v));
  }
  TBiffBuilder& Label(uint16_t r, uint16_t c, std::u16string_view t, uint16_t xf = 15) {
    return Rec(0x0204, Cell(r, c, xf) + U16(static_cast<uint16_t>(t.size())) + Chars(t));
  }
  TBiffBuilder& Blank(uint16_t r, uint16_t c, uint16_t xf = 15) { return Rec(0x0201, Cell(r, c, xf)); }
  TBiffBuilder& RK(uint16_t r, uint16_t c, uint32_t rk, uint16_t xf = 15) {
    return Rec(0x027E, Cell(r, c, xf) + U32(rk));
  }
  // A number formula with the cached value (tokens: one integer).
  TBiffBuilder& NumFormula(uint16_t r, uint16_t c, double v, uint16_t xf = 15) {
    return Rec(0x0006, Cell(r, c, xf) + F64(v) + U16(0) + U32(0) + U16(3) + "\x1E" + U16(1));
  }
  // A formula whose result kind is special (0 text, 1 boolean, 2 error, 3 empty text) with value byte v.
  TBiffBuilder& SpecialFormula(uint16_t r, uint16_t c, uint8_t kind, uint8_t v = 0, uint16_t flags = 0,
                               std::string tokens = "\x1E\x01\x00") {
    std::string result = std::string(1, static_cast<char>(kind)) + '\0' + std::string(1, static_cast<char>(v)) +
                         std::string(3, '\0') + "\xFF\xFF";
    return Rec(0x0006,
               Cell(r, c, 15) + result + U16(flags) + U32(0) + U16(static_cast<uint16_t>(tokens.size())) + tokens);
  }
  TBiffBuilder& String(std::u16string_view t) { return Rec(0x0207, U16(static_cast<uint16_t>(t.size())) + Chars(t)); }

  // A workbook of sheets, each a list of cell records (already built bytes).
  static std::string Workbook(const std::vector<std::pair<std::u16string, std::string>>& sheets,
                              const std::string& globals = "") {
    TBiffBuilder b;
    b.BOF(0x0005);
    b.Bytes += globals;
    for (const auto& s : sheets) b.Boundsheet(s.first);
    b.EOF_();
    for (const auto& s : sheets) {
      b.BOF(0x0010);
      b.Bytes += s.second;
      b.EOF_();
    }
    return b.Bytes;
  }
};

inline std::string InCompoundFile(const std::string& stream, std::u16string name = u"Workbook") {
  testsupport::TCompoundFileWriter w;
  w.AddStream(0, std::move(name), stream);
  return w.Build();
}

// The RC4 key of block `block` under a password and salt, as the format derives it.
inline TRC4Key BlockKey(std::u16string_view password, const uint8_t* salt, uint32_t block) {
  std::string pw;
  for (char16_t c : password) pw += U16(c);
  TMD5Digest d = TMD5::Of(pw.data(), pw.size());
  std::string buf;
  for (int i = 0; i < 16; ++i)
    buf += std::string(reinterpret_cast<char*>(d.data()), 5) + std::string(reinterpret_cast<const char*>(salt), 16);
  TMD5Digest inter = TMD5::Of(buf.data(), buf.size());
  std::string k(reinterpret_cast<char*>(inter.data()), 5);
  k += U32(block);
  TMD5Digest key = TMD5::Of(k.data(), k.size());
  TRC4Key rc4;
  RC4Init(rc4, key.data(), 16);
  return rc4;
}

// Encrypts a workbook stream whose first record is the globals BOF: a FILEPASS record is put after it, and every
// later record body but BOF bodies is encrypted with the keystream of its stream position.
inline std::string Encrypt(const std::string& plain, std::u16string_view password) {
  const uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint8_t verifier[32] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                          0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01};
  TMD5Digest h = TMD5::Of(verifier, 16);
  std::memcpy(verifier + 16, h.data(), 16);
  TRC4Key k0 = BlockKey(password, salt, 0);
  RC4Crypt(k0, verifier, 32);
  const size_t bofEnd = 4 + (static_cast<uint8_t>(plain[2]) | static_cast<uint8_t>(plain[3]) << 8);
  std::string filepass = U16(1) + U16(1) + U16(1) + std::string(reinterpret_cast<const char*>(salt), 16) +
                         std::string(reinterpret_cast<char*>(verifier), 32);
  std::string out = plain.substr(0, bofEnd) + U16(0x002F) + U16(static_cast<uint16_t>(filepass.size())) + filepass;
  const size_t encryptFrom = out.size();
  out += plain.substr(bofEnd);
  // Which bytes are encrypted: record bodies after FILEPASS, except BOF bodies.
  std::vector<bool> mask(out.size(), false);
  for (size_t p = encryptFrom; p + 4 <= out.size();) {
    const uint16_t id = static_cast<uint8_t>(out[p]) | static_cast<uint8_t>(out[p + 1]) << 8;
    const size_t len = static_cast<uint8_t>(out[p + 2]) | static_cast<uint8_t>(out[p + 3]) << 8;
    if ((id & 0xFF) != 0x09)
      for (size_t i = p + 4; i < p + 4 + len && i < out.size(); ++i) mask[i] = true;
    p += 4 + len;
  }
  for (size_t block = 0; block * 1024 < out.size(); ++block) {
    TRC4Key k = BlockKey(password, salt, static_cast<uint32_t>(block));
    uint8_t ks[1024] = {};
    RC4Crypt(k, ks, sizeof ks);
    for (size_t i = 0; i < 1024 && block * 1024 + i < out.size(); ++i)
      if (mask[block * 1024 + i]) out[block * 1024 + i] = static_cast<char>(out[block * 1024 + i] ^ ks[i]);
  }
  return out;
}

}  // namespace biff
