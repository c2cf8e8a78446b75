// The bytes one UTF-16 code unit is stored as in the Unicode data formats, for scans that look for characters
// by their bytes.
#pragma once

#include <string>

#include "text/VQEditDataFormats.h"

// Appends the bytes of c in format f (UTF-8: the one- to three-byte form of a code unit; UTF-16 and UTF-32 of
// either byte order); false, and nothing appended, for any other format.
inline bool AppendUnitBytes(char16_t c, TVQEditDataFormat f, std::string& out) {
  const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
  switch (f) {
    case dfUtf8:
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
      return true;
    case dfUtf16LE: out += lo, out += hi; return true;
    case dfUtf16BE: out += hi, out += lo; return true;
    case dfUtf32LE: out += lo, out += hi, out.append(2, '\0'); return true;
    case dfUtf32BE: out.append(2, '\0'), out += hi, out += lo; return true;
    default: return false;
  }
}
