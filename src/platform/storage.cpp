// Memory, free space and folders (see storage.h).
#include "platform/storage.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/strings.h"

namespace plat {

uint64_t PhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

int64_t FreeSpaceOf(const std::u16string& Path) {
  std::string path = UnicodeToFileName(Path);
  if (path.empty() || path[0] != '/') return -1;
  // The nearest existing folder: the path may name a folder not made yet.
  for (;;) {
    struct statvfs vfs;
    if (::statvfs(path.c_str(), &vfs) == 0) return static_cast<int64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (errno != ENOENT && errno != ENOTDIR) return -1;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (path == "/" || slash == std::string::npos) return -1;
    path.resize(slash == 0 ? 1 : slash);
  }
}

bool FolderExists(const std::u16string& Path) {
  struct stat st;
  return ::stat(UnicodeToFileName(Path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceFolders(const std::u16string& Folder, mode_t Mode, bool Exact) {
  const std::string folder = UnicodeToFileName(Folder);
  if (folder.empty()) return false;
  // Each component from the top: no recursion, and a component made by someone else meanwhile is fine.
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (part.empty()) {
    } else if (::mkdir(part.c_str(), Exact ? 0700 : Mode) == 0) {
      // Made private first, then opened to exactly Mode: the umask plays no part and no one gets in between.
      if (Exact) ::chmod(part.c_str(), Mode & 07777);
    } else if (errno != EEXIST) {
      struct stat st;
      if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    if (end == std::string::npos) break;
  }
  return FolderExists(Folder);
}

TFolderFault CheckOwnFolder(const std::string& Folder, mode_t OpenBits) {
  struct stat st;
  if (::lstat(Folder.c_str(), &st) != 0) return TFolderFault::Missing;
  if (S_ISLNK(st.st_mode)) return TFolderFault::Link;
  if (!S_ISDIR(st.st_mode)) return TFolderFault::NotFolder;
  if (st.st_uid != ::geteuid()) return TFolderFault::OtherOwner;
  if ((st.st_mode & OpenBits & 077) != 0) return TFolderFault::OpenToOthers;
  return TFolderFault::None;
}

const char* FolderFaultText(TFolderFault Fault) {
  switch (Fault) {
    case TFolderFault::None: return "";
    case TFolderFault::Missing: return "It does not exist.";
    case TFolderFault::Link: return "It is a symbolic link.";
    case TFolderFault::NotFolder: return "It is not a folder.";
    case TFolderFault::OtherOwner: return "It belongs to another user.";
    case TFolderFault::OpenToOthers: return "It is open to other users.";
  }
  return "";
}

}  // namespace plat
