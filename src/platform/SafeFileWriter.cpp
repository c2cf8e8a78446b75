// The safe file writer (see SafeFileWriter.h for the guarantees).
#include "platform/SafeFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "platform/flushgroup.h"

namespace plat {

namespace testing_hooks {
int (*RenameFile)(const char* from, const char* to) = &::rename;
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
void CopyIntoTarget(const std::string& temp, const std::string& target, bool noFollow) {
  int in = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) WriteFailed(target, errno);
  int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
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

std::string ResolveLinkChain(const std::string& path) {
  std::string p = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) return p;
      CreateFailed(p, errno);
    }
    if (!S_ISLNK(st.st_mode)) return p;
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
  const bool replace = links == TLinkAtName::Replace;
  p.target = replace ? given : ResolveLinkChain(given);
  struct stat st;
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
    : SafeFileWriter(Prepare(fileName, nullptr, links)) {
  replaceLink_ = links == TLinkAtName::Replace;
}

SafeFileWriter::SafeFileWriter(const std::u16string& fileName, const std::u16string& tempName, TLinkAtName links)
    : SafeFileWriter(Prepare(fileName, &tempName, links)) {
  replaceLink_ = links == TLinkAtName::Replace;
}

// The base class owns the descriptor from here on and reports errors under the target's name.
SafeFileWriter::SafeFileWriter(Prepared p)
    : TFileStream(p.fd, FileNameToUnicode(p.target)), target_(std::move(p.target)), temp_(std::move(p.temp)) {
  tempName_ = FileNameToUnicode(temp_);
  struct stat st;
  if (::fstat(Handle(), &st) == 0) tempDev_ = st.st_dev, tempIno_ = st.st_ino;
}

SafeFileWriter::~SafeFileWriter() { Abandon(); }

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
    if (testing_hooks::RenameFile(temp_.c_str(), target_.c_str()) != 0) {
      int err = errno;
      if (err != EXDEV && err != EBUSY) WriteFailed(target_, err);
      CopyIntoTarget(temp_, target_, replaceLink_);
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
