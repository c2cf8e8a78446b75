// Whole files as bytes, for the converter tests that check what a converter wrote or hand it damaged input.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace filebytes {

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace filebytes
