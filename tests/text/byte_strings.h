// Small helpers for tests that compare byte strings: building one from byte values, and printing one as hex
// so that a failing comparison shows readable bytes.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

// The bytes given as values, e.g. Bytes({0x8E, 0xB1}).
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int b : values) s += static_cast<char>(b);
  return s;
}

// "8E B1 " for the bytes 0x8E 0xB1.
inline std::string Hex(std::string_view bytes) {
  std::string s;
  for (unsigned char b : bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X ", b);
    s += buf;
  }
  return s;
}
