// Moving and copying whole files (see filemove.h for the guarantees).
#include "platform/filemove.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/SafeFileWriter.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace plat {

namespace testing_hooks {
int (*MoveRename)(const char* from, const char* to) = &::rename;
}  // namespace testing_hooks

namespace {

std::u16string Message(const char* what, const std::u16string& name, int err) {
  return AsciiToUtf16(what) + name + u". " + Utf8ToUtf16(std::strerror(err));
}

// Flushes a folder after a rename or an unlink in it. The change itself has been made: a folder that cannot
// be flushed does not undo it, so a failure here is not reported.
void SyncFolderQuietly(const std::string& folder) {
  try {
    SyncFolder(folder);
  } catch (const Exception&) {
    // The change is made; see above.
  }
}

// Writes Source's content to Dest through the safe file writer, with Source's mode and times. A copy is a file
// of our own making (a backup, a copy below a target folder): a link found at Dest is replaced, never followed,
// and the mode and times go onto the new file before it takes the name, so nothing else is ever changed.
void CopyWhole(const std::u16string& Source, const std::u16string& Dest, TFlushGroup* Group = nullptr) {
  struct stat st;
  const std::string source = UnicodeToFileName(Source);
  // A pipe or a device would block the read or never end; a folder has no content to copy.
  if (::stat(source.c_str(), &st) != 0) throw EFOpenError(Message("Cannot open file ", Source, errno));
  if (!S_ISREG(st.st_mode))
    throw EFOpenError(Message("Cannot open file ", Source, S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  TFileStream in(Source, TFileStream::fmOpenRead);
  SafeFileWriter out(Dest, TLinkAtName::Replace);
  out.DeferFlushTo(Group);
  const int64_t size = in.Size();
  // Within the kernel (copy_file_range: a shared extent where the file system can, no buffer of ours).
  if (size > 0) out.WriteFrom(in.Handle(), 0, size);
  out.SetMode(st.st_mode & 07777);
  out.SetTimes(st.st_atim, st.st_mtim);
  out.Commit();
}

// A link moved to another file system is made again there as the same link (its text unchanged, never the file it
// points to): first under a temporary name beside Dest, then renamed over it, so Dest is never half made.
bool RecreateLink(const std::string& Source, const std::string& Dest) {
  std::string text(4096, '\0');
  const ssize_t n = ::readlink(Source.c_str(), text.data(), text.size());
  if (n < 0 || size_t(n) >= text.size()) return false;
  text.resize(size_t(n));
  const std::string temp = Dest + ".tvlink-" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  if (::symlink(text.c_str(), temp.c_str()) != 0) return false;
  if (::rename(temp.c_str(), Dest.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool MoveOrCopyFile(const std::u16string& Source, const std::u16string& Dest, bool Move, TFlushGroup* Group) {
  if (!Move) {
    CopyWhole(Source, Dest, Group);
    return true;
  }
  const std::string source = UnicodeToFileName(Source), dest = UnicodeToFileName(Dest);
  if (source.empty() || dest.empty()) return false;
  if (testing_hooks::MoveRename(source.c_str(), dest.c_str()) != 0) {
    if (errno != EXDEV) return false;
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
      if (!RecreateLink(source, dest)) return false;
    } else {
      if (!S_ISREG(st.st_mode)) return false;
      try {
        CopyWhole(Source, Dest);
      } catch (const Exception&) {
        return false;
      }
    }
    // The copy is in place and flushed: only now may the source go.
    if (::unlink(source.c_str()) != 0) return false;
  }
  SyncFolderQuietly(FolderOf(dest));
  if (FolderOf(source) != FolderOf(dest)) SyncFolderQuietly(FolderOf(source));
  StampCreationTime(Dest);
  return true;
}

void StampCreationTime(const std::u16string& FileName) {
  // A link is not followed: the file it points to did not arrive.
  const int fd = ::open(UnicodeToFileName(FileName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    [[maybe_unused]] const int ignored = ::fchmod(fd, st.st_mode & 07777);
  }
  ::close(fd);
}

}  // namespace plat
