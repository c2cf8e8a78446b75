// A sparse file for the benchmarks of large files: Size bytes, holes except 64 KB of varied bytes at each of the
// given offsets, in a folder of its own under the temporary folder (TARVEX_TEST_TMP when set), removed at exit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>

class TBenchSparseFile {
 public:
  static constexpr int64_t kBlockSize = 65536;

  TBenchSparseFile(const std::string& Tag, int64_t Size, std::initializer_list<int64_t> BlocksAt) {
    const char* base = std::getenv("TARVEX_TEST_TMP");
    folder_ = std::filesystem::path(base != nullptr ? base : std::filesystem::temp_directory_path().string()) /
              (Tag + "." + std::to_string(Size));
    std::filesystem::create_directories(folder_);
    Name = folder_ / "sparse.bin";
    std::ofstream out(Name, std::ios::binary | std::ios::trunc);
    std::string block(kBlockSize, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    int64_t end = 0;
    for (int64_t at : BlocksAt) {
      out.seekp(at);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      end = std::max(end, at + kBlockSize);
    }
    // A last byte gives the file its size when no block reaches the end.
    if (end < Size) {
      out.seekp(Size - 1);
      out.put('\0');
    }
  }
  ~TBenchSparseFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TBenchSparseFile(const TBenchSparseFile&) = delete;
  TBenchSparseFile& operator=(const TBenchSparseFile&) = delete;

  std::filesystem::path Name;

 private:
  std::filesystem::path folder_;
};
