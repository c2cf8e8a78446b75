// glibc's iconv(3) as an independent oracle for the code page tables: decodes a short byte sequence with one
// of glibc's converters and reports the single UTF-16 code unit it gives, or nothing when glibc rejects the
// bytes or gives more or fewer than one code unit. The tables under test come from other sources (Python's
// codecs, charmap files), so a fault in their generator shows up as a difference here.
#pragma once

#include <errno.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

class TIconvDecoder {
 public:
  explicit TIconvDecoder(const char* charset) : cd_(iconv_open("UTF-16LE", charset)) {}
  ~TIconvDecoder() {
    if (Available()) iconv_close(cd_);
  }
  TIconvDecoder(const TIconvDecoder&) = delete;
  TIconvDecoder& operator=(const TIconvDecoder&) = delete;

  // False when this glibc has no converter of that name (the caller skips its test).
  bool Available() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The one code unit `bytes` decode to, or nothing.
  std::optional<char16_t> Decode(std::string_view bytes) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    std::string in(bytes);
    char out[16];
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out;
    size_t outLeft = sizeof out;
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return {};
    if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return {};
    if (sizeof out - outLeft != 2) return {};
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
  }

 private:
  iconv_t cd_;
};
