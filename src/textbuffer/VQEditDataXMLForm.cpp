// Hexadecimal and base64 text of byte buffers.
#include "textbuffer/VQEditDataXMLForm.h"

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Splits 24 bits into four 6-bit indexes, high bits first: FF 00 01 gives 63, 48, 0, 1, so "/wAB".
void AppendGroup(uint8_t a, uint8_t b, uint8_t c, std::string& out) {
  out += kBase64Alphabet[a >> 2];
  out += kBase64Alphabet[(a & 0x03) << 4 | b >> 4];
  out += kBase64Alphabet[(b & 0x0F) << 2 | c >> 6];
  out += kBase64Alphabet[c & 0x3F];
}
}  // namespace

void AppendHexText(const uint8_t* Bytes, size_t Count, std::string& Out) {
  const size_t at = Out.size();
  // Sized once, before p is taken, because a later reallocation would leave p dangling.
  Out.resize(at + 2 * Count);
  char* p = Out.data() + at;
  for (size_t i = 0; i < Count; ++i) {
    *p++ = kHexDigits[Bytes[i] >> 4];
    *p++ = kHexDigits[Bytes[i] & 0x0F];
  }
}

void TBase64Carry::Encode(const uint8_t* Bytes, size_t Count, bool Final, std::string& Out) {
  size_t i = 0;
  // No group completes here, so the bytes only join the carry; the old Pending picks First or
  // Second.
  if (static_cast<size_t>(Pending) + Count < 3) {
    for (; i < Count; ++i) (Pending++ == 0 ? First : Second) = Bytes[i];
  } else {
    Out.reserve(Out.size() + (static_cast<size_t>(Pending) + Count) / 3 * 4 + 3);
    // Pending + Count is at least 3 here, so the bytes read to complete the carried group exist.
    if (Pending == 2) {
      AppendGroup(First, Second, Bytes[0], Out);
      i = 1;
    } else if (Pending == 1) {
      AppendGroup(First, Bytes[0], Bytes[1], Out);
      i = 2;
    }
    for (; i + 3 <= Count; i += 3) AppendGroup(Bytes[i], Bytes[i + 1], Bytes[i + 2], Out);
    // Zero to two bytes remain: Pending 1 with Count 6 leaves i at 5 and carries one.
    Pending = static_cast<int32_t>(Count - i);
    if (Pending >= 1) First = Bytes[i];
    if (Pending == 2) Second = Bytes[i + 1];
  }
  if (!Final || Pending == 0) return;
  Out += kBase64Alphabet[First >> 2];
  if (Pending == 1) {
    // The missing low bits are zero: a lone FF ends as "/w".
    Out += kBase64Alphabet[(First & 0x03) << 4];
  } else {
    Out += kBase64Alphabet[(First & 0x03) << 4 | Second >> 4];
    Out += kBase64Alphabet[(Second & 0x0F) << 2];
  }
  // Empties the carry so that the next text starts on a fresh group.
  Pending = 0;
}
