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

#include "platform/SafeFileWriter.h"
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

namespace {

// A new file of the private temporary folder named Prefix and six random characters, made exclusively (mode
// 0600); its open descriptor, and its name in Name.
int MakeTempFile(const std::u16string& Prefix, std::string& Name) {
  std::string templ = UnicodeToFileName(PrivateTempFolder() + u"/" + Prefix) + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  const int fd = ::mkostemp(buf.data(), O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
  if (fd < 0) CreateFailed(templ, errno);
  Name = buf.data();
  return fd;
}

// An unnamed file of the private temporary folder, open for reading and writing.
int OpenUnnamedTempFile() {
  const int fd = ::open(UnicodeToFileName(PrivateTempFolder()).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without unnamed files: a named one, exclusive as every other, gone from its folder at once.
  std::string name;
  const int named = MakeTempFile(kTempPrefixSpill, name);
  ::unlink(name.c_str());
  return named;
}

// An unnamed file of Folder, open for reading and writing (and linkable); -1 when it cannot be made there.
int OpenUnnamedIn(const std::u16string& Folder) {
  const std::string Name = UnicodeToFileName(Folder.empty() ? u"." : Folder);
  return ::open(Name.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

}  // namespace

std::u16string CreateTempFileName(const std::u16string& Prefix) {
  std::string name;
  ::close(MakeTempFile(Prefix, name));
  return FileNameToUnicode(name);
}

TUnnamedTempFile::TUnnamedTempFile() : TFileStream(OpenUnnamedTempFile(), PrivateTempFolder() + u"/") {}

TUnnamedTempFile::TUnnamedTempFile(const std::u16string& Folder) : TUnnamedTempFile(OpenUnnamedIn(Folder), Folder) {}

// A descriptor of -1: the file could not be made in Folder, and is made as any other.
TUnnamedTempFile::TUnnamedTempFile(int Fd, const std::u16string& Folder)
    : TFileStream(Fd >= 0 ? Fd : OpenUnnamedTempFile(), (Fd >= 0 ? Folder : PrivateTempFolder()) + u"/"),
      inFolderAsked_(Fd >= 0) {}

bool TUnnamedTempFile::GiveTo(SafeFileWriter& Out) { return Out.AdoptUnnamed(Handle()); }

int64_t TUnnamedTempFile::Append(const void* Data, size_t Size) {
  const int64_t at = size_;
  Seek(at, TSeekOrigin::soBeginning);
  WriteBuffer(Data, static_cast<int64_t>(Size));
  size_ += static_cast<int64_t>(Size);
  return at;
}

void TUnnamedTempFile::Read(int64_t Offset, void* Data, size_t Size) {
  Seek(Offset, TSeekOrigin::soBeginning);
  ReadBuffer(Data, static_cast<int64_t>(Size));
}

}  // namespace plat
