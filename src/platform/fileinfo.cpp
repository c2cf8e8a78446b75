// File status queries (see fileinfo.h).
#include "platform/fileinfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/openread.h"
#include "platform/strings.h"

namespace plat {

namespace {

// Answers questions about files by path or open handle and changes their write permission. UTF-16
// names are converted before each system call, and the results of stat, lstat and fstat all pass
// through one function that copies the raw fields. That function leaves ReadOnly alone, so its
// callers must set it: the path query that follows links tests actual write access, the others
// store false.
void Fill(const struct stat& st, TFileStatus& Status) {
  Status.Identity = {st.st_dev, st.st_ino};
  Status.IsFolder = S_ISDIR(st.st_mode);
  Status.IsRegular = S_ISREG(st.st_mode);
  Status.Mode = st.st_mode & 07777;
  Status.Owner = st.st_uid;
  Status.Size = static_cast<int64_t>(st.st_size);
  Status.LastWrite = st.st_mtim;
  Status.StatusChange = st.st_ctim;
}

bool MayWrite(const std::string& path) {
  // AT_EACCESS tests the effective user and group, which also decide whether an open succeeds;
  // without it the real ones would be tested.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
  // Only a refusal makes a file read-only; any other failure (it vanished meanwhile) says nothing about it.
  return errno != EACCES && errno != EROFS && errno != EPERM;
}

}  // namespace

bool GetFileStatus(const std::u16string& FileName, TFileStatus& Status) {
  TLookupFailure failure;
  return GetFileStatus(FileName, Status, failure);
}

bool GetFileStatus(const std::u16string& FileName, TFileStatus& Status, TLookupFailure& Failure) {
  const std::string path = UnicodeToFileName(FileName);
  struct stat st;
  if (path.empty()) {
    Failure = TLookupFailure::Missing;
    return false;
  }
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR counts as missing too: in "/a/file/x" a plain file stands where a folder is needed,
    // so nothing can exist there.
    Failure = errno == ENOENT || errno == ENOTDIR ? TLookupFailure::Missing
              : errno == ENAMETOOLONG             ? TLookupFailure::NameTooLong
                                                  : TLookupFailure::Other;
    return false;
  }
  Failure = TLookupFailure::None;
  Fill(st, Status);
  Status.ReadOnly = !MayWrite(path);
  return true;
}

bool GetLinkStatus(const std::u16string& FileName, TFileStatus& Status, bool& IsSymbolicLink) {
  const std::string path = UnicodeToFileName(FileName);
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
  Fill(st, Status);
  // Not tested, because MayWrite follows links and would answer for the target instead of the
  // link.
  Status.ReadOnly = false;
  IsSymbolicLink = S_ISLNK(st.st_mode);
  return true;
}

uid_t EffectiveUserId() { return ::geteuid(); }

bool FileExists(const std::u16string& FileName) { return ::access(UnicodeToFileName(FileName).c_str(), F_OK) == 0; }

bool ReadSymbolicLink(const std::u16string& FileName, std::u16string& Target) {
  const std::string name = UnicodeToFileName(FileName);
  std::error_code ec;
  std::filesystem::path target = std::filesystem::read_symlink(name, ec);
  if (ec) return false;
  // A relative target counts from the link's own folder, not the current one: "../c" read from
  // "/a/b/link" gives "/a/c".
  if (target.is_relative()) target = (std::filesystem::path(name).parent_path() / target).lexically_normal();
  Target = FileNameToUnicode(target.string());
  return true;
}

bool FolderListsName(const std::u16string& Folder, const std::u16string& Leaf, bool& IsFolder) {
  DIR* d = ::opendir(Folder.empty() ? "." : UnicodeToFileName(Folder).c_str());
  if (!d) return false;
  const std::string wanted = UnicodeToFileName(Leaf);
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (wanted == e->d_name) {
      found = true;
      // Describes the entry itself, so a link to a folder gives false. When no entry matches,
      // IsFolder keeps the caller's value.
      IsFolder = e->d_type == DT_DIR;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::u16string ExpandFileName(const std::u16string& FileName) {
  if (FileName.empty()) return {};
  std::error_code ec;
  // Absolute first: weakly_canonical leaves a relative path relative when its first part does not exist.
  const std::filesystem::path absolute = std::filesystem::absolute(UnicodeToFileName(FileName), ec);
  std::filesystem::path p = std::filesystem::weakly_canonical(absolute, ec);
  // If links cannot be resolved, the path is tidied as text only: "/a/./b/../c" becomes "/a/c".
  if (ec) p = absolute.lexically_normal();
  return FileNameToUnicode(p.string());
}

std::u16string ExecutableFileName() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::u16string() : FileNameToUnicode(p.string());
}

bool GetHandleStatus(int Handle, TFileStatus& Status) {
  struct stat st;
  if (Handle < 0 || ::fstat(Handle, &st) != 0) return false;
  StatusOfStat(st, Status);
  return true;
}

void StatusOfStat(const struct stat& St, TFileStatus& Status) {
  Fill(St, Status);
  // A stat record carries no path to test write access with, so this false does not mean the file
  // is writable.
  Status.ReadOnly = false;
}

TDateTime LocalDateTimeOf(const struct timespec& Time) {
  return UnixToLocalDateTime(static_cast<int64_t>(Time.tv_sec), static_cast<int>(Time.tv_nsec));
}

bool GetFileLastWriteTime(const std::u16string& FileName, TDateTime& Time) {
  TFileStatus s;
  if (!GetFileStatus(FileName, s) || s.IsFolder) return false;
  Time = LocalDateTimeOf(s.LastWrite);
  return true;
}

bool ClearReadOnlyAttribute(const std::u16string& FileName) {
  const std::string path = UnicodeToFileName(FileName);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  if (MayWrite(path)) return true;
  // Adds only the owner's write bit: 0444 becomes 0644. That bit need not help a caller who is not
  // the owner, hence the second test below.
  if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return false;
  return MayWrite(path);
}

bool SetReadOnlyAttribute(const std::u16string& FileName) {
  const std::string path = UnicodeToFileName(FileName);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  // Clears write permission for owner, group and others, keeping the other bits: 0775 becomes
  // 0555.
  return ::chmod(path.c_str(), (st.st_mode & 07777) & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool SameFile(const std::u16string& A, const std::u16string& B) {
  // Equal names match without a lookup, even if no such file exists. Different names match when
  // both lead to the same device and inode, as hard links and symbolic links do.
  if (A == B) return true;
  TFileStatus a, b;
  return GetFileStatus(A, a) && GetFileStatus(B, b) && a.Identity == b.Identity;
}

}  // namespace plat
