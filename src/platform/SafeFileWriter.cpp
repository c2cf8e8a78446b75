// The safe file writer (see SafeFileWriter.h for the guarantees).
#include "platform/SafeFileWriter.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "platform/contenthash.h"
#include "platform/flushgroup.h"

namespace plat {

namespace testing_hooks {
int (*RenameFile)(const char* from, const char* to) = &::rename;
void (*BeforeReplace)(const std::string& target) = nullptr;
void (*AfterFolderOpened)(const std::string& folder) = nullptr;
}  // namespace testing_hooks

namespace {

// Longest file-name prefix copied into a temporary name, so that the name stays below NAME_MAX.
constexpr size_t kTempLeafBytes = 200;

std::u16string Message(const char* what, const std::string& path, int err) {
  return AsciiToUtf16(what) + FileNameToUnicode(path) + u". " + Utf8ToUtf16(std::strerror(err));
}

[[noreturn]] void CreateFailed(const std::string& path, int err) {
  throw EFCreateError(Message("Cannot create file ", path, err));
}
[[noreturn]] void WriteFailed(const std::string& path, int err) {
  throw EWriteError(Message("Cannot write file ", path, err));
}

// The process's umask without changing it (umask() itself would race with other threads).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  }
  return 022;
}

// Gives the temporary file the owner and mode of the existing target, or the mode a new file gets.
// The owner is copied where we may (root, or a group we belong to); a refusal is not an error, as a
// user cannot give files away. The mode is set last, because a change of owner clears set-id bits.
void CopyAttributes(int fd, const std::string& model, const std::string& temp, bool noFollow) {
  struct stat st;
  // A name of our own whose link was planted by someone else gives nothing: not the owner, not the mode.
  const bool found =
      noFollow ? ::lstat(model.c_str(), &st) == 0 && S_ISREG(st.st_mode) : ::stat(model.c_str(), &st) == 0;
  if (found) {
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0) WriteFailed(temp, errno);
  } else {
    if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0) WriteFailed(temp, errno);
  }
}

// Copies the content of the temporary file into the target in place (for a target that cannot be
// replaced by a rename), then flushes it.
void CopyIntoTarget(const std::string& temp, const std::string& target) {
  int in = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) WriteFailed(target, errno);
  // The target is the end of its chain: a link found there now was put there since, and is not written through.
  int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (out < 0) {
    int err = errno;
    ::close(in);
    WriteFailed(target, err);
  }
  int64_t pos = 0;
  int err = CopyDescriptorRange(in, 0, out, 0, INT64_MAX, pos);
  if (!err && ::ftruncate(out, pos) != 0) err = errno;
  if (!err && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && !err && errno != EINTR) err = errno;
  ::close(in);
  if (err) WriteFailed(target, err);
}

// The name of a temporary file beside target, its last six characters "XXXXXX" to be made unique.
std::string TempTemplate(const std::string& target) {
  std::string folder = FolderOf(target);
  size_t slash = target.rfind('/');
  std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
  if (leaf.size() > kTempLeafBytes) leaf.resize(kTempLeafBytes);
  return (folder == "/" ? std::string() : folder) + "/." + leaf + ".tvx-XXXXXX";
}

// Creates the temporary file beside target; returns its descriptor and sets tempPath.
int CreateTemp(const std::string& target, std::string& tempPath) {
  std::string templ = TempTemplate(target);
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
  if (fd < 0) CreateFailed(target, errno);
  tempPath.assign(buf.data());
  return fd;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) WriteFailed(folder, errno);
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot flush a folder; the rename itself has then done all there is to do.
  if (err && err != EINVAL && err != ENOTSUP) WriteFailed(folder, err);
}

bool IsTrustedLinkOwner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

namespace {

// True when user may write a file of this status as the permission bits grant it (its groups from the user database).
bool UserMayWrite(uid_t user, const struct stat& st) {
  if (user == 0) return true;
  if (st.st_uid == user) return (st.st_mode & S_IWUSR) != 0;
  if ((st.st_mode & S_IWGRP) != 0) {
    std::vector<char> buf(16384);
    struct passwd pw, *found = nullptr;
    if (::getpwuid_r(user, &pw, buf.data(), buf.size(), &found) == 0 && found) {
      int count = 64;
      std::vector<gid_t> groups(static_cast<size_t>(count));
      if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        ::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count);
      }
      for (int i = 0; i < count && i < static_cast<int>(groups.size()); ++i)
        if (groups[static_cast<size_t>(i)] == st.st_gid) return true;
    }
  }
  return (st.st_mode & S_IWOTH) != 0;
}

// Raises ELinkNotFollowed for the first of the chain's links that lies in a folder of another user who could not
// write the chain's end (nor make it in its folder), when the process is root's.
void CheckLinksOfOthers(const std::vector<std::string>& links, const std::string& end) {
  if (links.empty() || ::geteuid() != 0) return;
  struct stat endStatus, endFolder;
  const bool exists = ::lstat(end.c_str(), &endStatus) == 0;
  const bool folderKnown = exists || ::stat(FolderOf(end).c_str(), &endFolder) == 0;
  for (const std::string& link : links) {
    struct stat folder;
    if (::stat(FolderOf(link).c_str(), &folder) != 0 || folder.st_uid == 0) continue;
    if (folderKnown && UserMayWrite(folder.st_uid, exists ? endStatus : endFolder)) continue;
    throw ELinkNotFollowed(AsciiToUtf16("The file ") + FileNameToUnicode(link) +
                           u" is a symbolic link in a folder of another user to a file that user may not write (" +
                           FileNameToUnicode(end) + u"): a run as root does not follow it, and the file was skipped");
  }
}

// The end of the chain of links from path. ownOnly: stops at a link of another user. links: gets every link passed.
std::string FollowLinks(const std::string& path, bool ownOnly, std::vector<std::string>* links = nullptr) {
  std::string p = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) return p;
      CreateFailed(p, errno);
    }
    if (!S_ISLNK(st.st_mode)) return p;
    if (links) links->push_back(p);
    if (ownOnly && !IsTrustedLinkOwner(st.st_uid)) return p;
    if (hops >= kMaxSymlinkHops) CreateFailed(path, ELOOP);
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0) CreateFailed(p, errno);
    if (static_cast<size_t>(n) >= buf.size()) CreateFailed(p, ENAMETOOLONG);
    std::string link(buf.data(), static_cast<size_t>(n));
    if (link.empty()) CreateFailed(p, ENOENT);
    if (link[0] == '/') {
      p = link;
    } else {
      std::string folder = FolderOf(p);
      p = (folder == "/" ? std::string() : folder) + "/" + link;
    }
  }
}

}  // namespace

std::string ResolveLinkChain(const std::string& path) { return FollowLinks(path, false); }

std::string ResolveOwnLinkChain(const std::string& path) { return FollowLinks(path, true); }

// Creates the caller's temporary file exclusively; returns its descriptor.
static int CreateNamedTemp(const std::string& temp) {
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) throw ETempNameTaken(Message("Cannot create file ", temp, EEXIST));
  if (fd < 0) CreateFailed(temp, errno);
  return fd;
}

SafeFileWriter::Prepared SafeFileWriter::Prepare(const std::u16string& fileName, const std::u16string* tempName,
                                                 TLinkAtName links) {
  Prepared p;
  std::string given = UnicodeToFileName(fileName);
  if (given.empty()) CreateFailed(given, ENOENT);
  std::vector<std::string> passed;
  p.target = links == TLinkAtName::Replace ? given : FollowLinks(given, links == TLinkAtName::FollowOwn, &passed);
  if (links == TLinkAtName::Follow) CheckLinksOfOthers(passed, p.target);
  struct stat st;
  // A chain that stopped at a link of another user ends in that link, which the new file replaces.
  const bool replace = links == TLinkAtName::Replace ||
                       (links == TLinkAtName::FollowOwn && ::lstat(p.target.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  p.replaceLink = replace;
  // With Replace a link at the name is no obstacle (the rename replaces the link itself); anything else that
  // is not a regular file still is.
  if ((replace ? ::lstat(p.target.c_str(), &st) : ::stat(p.target.c_str(), &st)) == 0 && !S_ISLNK(st.st_mode)) {
    if (!S_ISREG(st.st_mode)) CreateFailed(p.target, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (::faccessat(AT_FDCWD, p.target.c_str(), W_OK, AT_EACCESS) != 0) CreateFailed(p.target, errno);
  }
  if (tempName) {
    p.temp = UnicodeToFileName(*tempName);
    p.fd = CreateNamedTemp(p.temp);
  } else {
    p.fd = CreateTemp(p.target, p.temp);
  }
  return p;
}

SafeFileWriter::SafeFileWriter(const std::u16string& fileName, TLinkAtName links)
    : SafeFileWriter(Prepare(fileName, nullptr, links)) {}

SafeFileWriter::SafeFileWriter(const std::u16string& fileName, const std::u16string& tempName, TLinkAtName links)
    : SafeFileWriter(Prepare(fileName, &tempName, links)) {}

// The base class owns the descriptor from here on and reports errors under the target's name.
SafeFileWriter::SafeFileWriter(Prepared p)
    : TFileStream(p.fd, FileNameToUnicode(p.target)),
      target_(std::move(p.target)),
      temp_(std::move(p.temp)),
      replaceLink_(p.replaceLink) {
  tempName_ = FileNameToUnicode(temp_);
  struct stat st;
  if (::fstat(Handle(), &st) == 0) tempDev_ = st.st_dev, tempIno_ = st.st_ino;
}

SafeFileWriter::~SafeFileWriter() { Abandon(); }

namespace {

bool SameWriteTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when now is still the file expected describes.
bool Unchanged(const struct stat& now, const TFileStatus& expected) {
  return S_ISREG(now.st_mode) && now.st_dev == expected.Identity.Device && now.st_ino == expected.Identity.Inode &&
         now.st_size == expected.Size && SameWriteTime(now.st_mtim, expected.LastWrite);
}

[[noreturn]] void TargetChanged(const std::string& target, bool gone) {
  throw ETargetChanged(FileNameToUnicode(target) + (gone ? u": the file disappeared during the run"
                                                         : u": the file was changed by another program during the run"),
                       gone);
}

}  // namespace

bool SafeFileWriter::StillAsRead(const std::string& Path) const {
  struct stat now;
  if (::lstat(Path.c_str(), &now) != 0 || !Unchanged(now, expected_)) return false;
  uint64_t hash = 0;
  return !expectedContent_ || (ContentHashOfFile(Path, hash) && hash == *expectedContent_);
}

// The closed temporary takes the target's place only if the target is still the file expected. False when the file
// system cannot exchange two names: the target was found unchanged just now, and the caller renames.
bool SafeFileWriter::ExchangeIfUnchanged() {
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
    const int err = errno;
    if (err == ENOENT) TargetChanged(target_, true);
    if (err != EINVAL && err != ENOSYS && err != EXDEV && err != EBUSY) WriteFailed(target_, err);
    // No exchange here: the check comes just before a plain rename.
    struct stat now;
    if (::lstat(target_.c_str(), &now) != 0) TargetChanged(target_, true);
    if (!StillAsRead(target_)) TargetChanged(target_, false);
    return false;
  }
  // The old file is at the temporary name now; the new one is in place.
  if (StillAsRead(temp_)) {
    ::unlink(temp_.c_str());
    return true;
  }
  // Another program changed it, or put another file at its name: that file goes back, ours is removed by Abandon.
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0)
    WriteFailed(target_, errno);
  TargetChanged(target_, false);
}

std::u16string RefusedFolder(std::u16string Folder, const std::u16string& Base) {
  while (Folder.size() > 1 && Folder.back() == u'/') Folder.pop_back();
  size_t From = Folder.rfind(u'/');
  if (!Base.empty() && Folder.size() > Base.size() && Folder.compare(0, Base.size(), Base) == 0)
    From = Base.back() == u'/' ? Base.size() - 1 : Base.size();
  if (From == std::u16string::npos) From = 0;
  const bool root = ::geteuid() == 0;
  for (size_t end = Folder.find(u'/', From + 1);; end = Folder.find(u'/', end + 1)) {
    const std::u16string level = Folder.substr(0, end);
    const std::string bytes = UnicodeToFileName(level);
    struct stat st;
    if (::lstat(bytes.c_str(), &st) != 0) return {};  // the caller makes the rest
    if (S_ISLNK(st.st_mode)) {
      if (!IsTrustedLinkOwner(st.st_uid))
        return u"The folder " + level + u" is a symbolic link of another user and is not followed";
      if (::stat(bytes.c_str(), &st) != 0) return {};
    }
    if (root && st.st_uid != 0)
      return u"The folder " + level + u" belongs to another user, and a run as root does not write into it";
    if (end == std::u16string::npos) return {};
  }
}

TOpenedFolder::TOpenedFolder(const std::u16string& Folder, const std::u16string& Base) {
  why_ = RefusedFolder(Folder, Base);
  if (!why_.empty()) return;
  const std::string bytes = UnicodeToFileName(Folder);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(bytes.c_str(), nullptr), &std::free);
  if (!real) return;  // not there (yet)
  const std::string path = real.get();
  const auto refuse = [&](std::u16string Text) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    why_ = std::move(Text);
  };
  fd_ = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t start = 1; fd_ >= 0 && start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string level = path.substr(start, end - start);
    const int next = ::openat(fd_, level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd_);
    fd_ = next;
    if (next < 0) {
      refuse(u"The folder " + FileNameToUnicode(path.substr(0, end)) +
             u" was replaced or removed while it was checked, and is not written into");
      return;
    }
    start = end + 1;
  }
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISDIR(st.st_mode)) {
    refuse(u"The folder " + Folder + u" cannot be opened");
    return;
  }
  if (::geteuid() == 0 && st.st_uid != 0) {
    refuse(u"The folder " + Folder + u" belongs to another user, and a run as root does not write into it");
    return;
  }
  if (testing_hooks::AfterFolderOpened) testing_hooks::AfterFolderOpened(bytes);
}

TOpenedFolder::~TOpenedFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::u16string TOpenedFolder::PathOf(const std::u16string& Name) const {
  return u"/proc/self/fd/" + AsciiToUtf16(std::to_string(fd_)) + u"/" + Name;
}

void SafeFileWriter::Commit() {
  if (committed_ || removed_ || Handle() < 0)
    throw EWriteError(AsciiToUtf16("Cannot write file ") + FileNameToUnicode(target_) + u". The file is closed");
  try {
    CopyAttributes(Handle(), attributesFrom_.empty() ? target_ : attributesFrom_, temp_, replaceLink_);
    if (mode_ >= 0 && ::fchmod(Handle(), static_cast<mode_t>(mode_)) != 0) WriteFailed(temp_, errno);
    if (hasTimes_ && ::futimens(Handle(), times_) != 0) WriteFailed(temp_, errno);
    if (flushGroup_)
      flushGroup_->Note(FolderOf(target_), tempDev_);
    else
      Sync();
    Close();
    if (testing_hooks::BeforeReplace) testing_hooks::BeforeReplace(target_);
    if (hasExpected_ && ExchangeIfUnchanged()) {
      // In place.
    } else if (testing_hooks::RenameFile(temp_.c_str(), target_.c_str()) != 0) {
      int err = errno;
      if (err != EXDEV && err != EBUSY) WriteFailed(target_, err);
      CopyIntoTarget(temp_, target_);
      ::unlink(temp_.c_str());
    }
    committed_ = true;
    if (syncFolder_ && !flushGroup_) SyncFolder(FolderOf(target_));
  } catch (...) {
    if (!committed_) Abandon();
    throw;
  }
}

namespace {

// Gives the unnamed file at fd a new name of the template's form beside target; false when it cannot be linked.
// The link never replaces a name: a name that exists is tried again with other characters, as mkostemp does.
bool LinkUnderTempName(int fd, const std::string& target, std::string& tempPath) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = TempTemplate(target);
    for (size_t i = name.size() - 6; i < name.size(); ++i) name[i] = kLetters[random() % (sizeof kLetters - 1)];
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      tempPath = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

bool SafeFileWriter::AdoptUnnamed(int Fd) {
  if (committed_ || removed_ || Handle() < 0) return false;
  struct stat st;
  if (::fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 0 || st.st_dev != tempDev_) return false;
  std::string name;
  if (!LinkUnderTempName(Fd, target_, name)) return false;
  // The stream's descriptor becomes one of the adopted file; the writer's own empty temporary goes.
  if (::dup3(Fd, Handle(), O_CLOEXEC) < 0) {
    ::unlink(name.c_str());
    return false;
  }
  struct stat own;
  if (::lstat(temp_.c_str(), &own) == 0 && own.st_dev == tempDev_ && own.st_ino == tempIno_) ::unlink(temp_.c_str());
  temp_ = std::move(name);
  tempName_ = FileNameToUnicode(temp_);
  tempDev_ = st.st_dev, tempIno_ = st.st_ino;
  Seek(0, TSeekOrigin::soEnd);
  return true;
}

void SafeFileWriter::Abandon() noexcept {
  if (committed_ || removed_) return;
  removed_ = true;
  try {
    Close();
  } catch (...) {
    // Abandoning must not throw; the temporary is removed below whether or not it closed cleanly.
  }
  struct stat st;
  if (!temp_.empty() && ::lstat(temp_.c_str(), &st) == 0 && st.st_dev == tempDev_ && st.st_ino == tempIno_)
    ::unlink(temp_.c_str());
}

void CreateNewFileExclusively(const std::u16string& fileName, std::string_view bytes) {
  std::string path = UnicodeToFileName(fileName);
  int fd = CreateNamedTemp(path);
  int err = 0;
  for (std::string_view rest = bytes; !rest.empty() && !err;) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      err = n < 0 ? errno : ENOSPC;
    else
      rest.remove_prefix(static_cast<size_t>(n));
  }
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err && errno != EINTR) err = errno;
  if (err) {
    ::unlink(path.c_str());
    WriteFailed(path, err);
  }
}

void WriteFileAtomically(const std::u16string& fileName, std::string_view bytes, TLinkAtName links) {
  SafeFileWriter w(fileName, links);
  w.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  w.Commit();
}

}  // namespace plat
