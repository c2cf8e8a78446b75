// The text form of a byte buffer's content inside an XML element: upper-case hexadecimal, or base64 with the
// standard alphabet, no padding and no line breaks.
//
// The memory buffer writes its content in one piece, the block buffers block by block; base64 therefore keeps
// the one or two bytes that did not complete a group of three as a carry into the next piece, and only the
// final piece writes an incomplete group (two characters for one byte, three for two). The output is the same
// however the content is cut into pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends two upper-case hexadecimal digits per byte, high half first.
void AppendHexText(const uint8_t* Bytes, size_t Count, std::string& Out);

// The base64 encoder with its carry between pieces. Invariant: Pending is 0, 1 or 2; First holds the first
// carried byte when Pending >= 1, Second the second when Pending = 2.
struct TBase64Carry {
  int32_t Pending = 0;
  uint8_t First = 0, Second = 0;

  // Appends the characters of the groups completed by Bytes; with Final, also the carry left at the end.
  void Encode(const uint8_t* Bytes, size_t Count, bool Final, std::string& Out);
};
