// Test helpers for the file buffer: files made in a test's own folder (large ones sparse, so that tests of the
// 50,000,000-byte threshold stay fast) and a child process for the cases that need an unprivileged user or a
// limit on file size.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/ChildProcess.h"
#include "../support/TestFolders.h"

namespace filefixtures {

namespace fs = std::filesystem;

using testsupport::Listing;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// A sparse file of Size bytes (zeros) with Marks written at their offsets; its last-write time is put an hour
// back, so that any later write shows in it even within one tick of the file-system clock.
inline void MakeSparse(const fs::path& p, int64_t Size,
                       const std::vector<std::pair<int64_t, std::string>>& Marks = {}) {
  const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, Size), 0);
  for (const auto& [at, bytes] : Marks)
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Puts a file's last-write time an hour back (see MakeSparse).
inline void AgeFile(const fs::path& p) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

inline struct stat StatOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st;
}

using testsupport::BecomeUnprivileged;
using testsupport::InChild;
constexpr int kSkipped = testsupport::kChildSkipped;

}  // namespace filefixtures
