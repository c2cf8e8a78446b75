// Private temporary files (see tempfiles.h).
#include "platform/tempfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/exceptions.h"
#include "platform/strings.h"
#include "platform/xdg.h"

namespace plat {

namespace {

std::mutex gMutex;
std::u16string gPreference;  // under gMutex
std::string gProcessFolder;  // under gMutex; made once
pid_t gFolderOwner = 0;      // the process that made it: a forked child that exits leaves it alone

[[noreturn]] void CreateFailed(const std::string& path, int err) {
  throw EFCreateError(u"Cannot create file " + FileNameToUnicode(path) + u". " + Utf8ToUtf16(std::strerror(err)));
}

// Removes this process's folder at exit, without following links out of it.
void RemoveProcessFolder() {
  std::string folder;
  {
    std::lock_guard lock(gMutex);
    folder = gProcessFolder;
  }
  if (folder.empty() || ::getpid() != gFolderOwner) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace

void SetTempFolderPreference(const std::u16string& Folder) {
  std::lock_guard lock(gMutex);
  gPreference = Folder;
}

std::u16string PrivateTempFolder() {
  std::lock_guard lock(gMutex);
  if (!gPreference.empty()) return gPreference;
  if (gProcessFolder.empty()) {
    std::string templ = UnicodeToFileName(TempFolder()) + "/tarvex4-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) CreateFailed(templ, errno);  // mode 0700
    gProcessFolder = buf.data();
    gFolderOwner = ::getpid();
    std::atexit(RemoveProcessFolder);
  }
  return FileNameToUnicode(gProcessFolder);
}

std::u16string CreateTempFileName(const std::u16string& Prefix) {
  std::string templ = UnicodeToFileName(PrivateTempFolder() + u"/" + Prefix) + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
  if (fd < 0) CreateFailed(templ, errno);
  ::close(fd);
  return FileNameToUnicode(buf.data());
}

TUnnamedTempFile::TUnnamedTempFile() {
  const std::string folder = UnicodeToFileName(PrivateTempFolder());
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
  // A file system without unnamed files: a named one, exclusive as every other, gone from its folder at once.
  std::string templ = folder + "/" + UnicodeToFileName(kTempPrefixSpill) + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd_ < 0) CreateFailed(templ, errno);
  ::unlink(buf.data());
}

TUnnamedTempFile::~TUnnamedTempFile() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TUnnamedTempFile::Append(const void* Data, size_t Size) {
  const int64_t at = size_;
  const char* from = static_cast<const char*>(Data);
  size_t done = 0;
  while (done < Size) {
    const ssize_t n = ::pwrite(fd_, from + done, Size - done, static_cast<off_t>(at + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      throw EWriteError(u"Cannot write to a temporary file. " + Utf8ToUtf16(std::strerror(err)));
    }
    done += static_cast<size_t>(n);
  }
  size_ += static_cast<int64_t>(Size);
  return at;
}

void TUnnamedTempFile::Read(int64_t Offset, void* Data, size_t Size) const {
  char* to = static_cast<char*>(Data);
  size_t done = 0;
  while (done < Size) {
    const ssize_t n = ::pread(fd_, to + done, Size - done, static_cast<off_t>(Offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw EReadError(u"Cannot read from a temporary file. " + Utf8ToUtf16(std::strerror(n < 0 ? errno : EIO)));
    done += static_cast<size_t>(n);
  }
}

}  // namespace plat
