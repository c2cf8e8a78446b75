// The freedesktop trash (see trash.h).
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/SafeFileWriter.h"
#include "platform/datetime.h"
#include "platform/mounts.h"
#include "platform/storage.h"
#include "platform/strings.h"
#include "platform/xdg.h"

namespace plat {

namespace {

[[noreturn]] void Refuse(const std::string& file, const std::string& why) {
  throw ETrashError(u"Cannot move " + FileNameToUnicode(file) + u" to the trash. " + Utf8ToUtf16(why));
}

// A trash folder with files/ and info/ below it, made 0700 where missing. False when it cannot be used.
bool PrepareTrash(const std::string& trash) {
  for (const std::string& dir : {trash, trash + "/files", trash + "/info"}) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  }
  return true;
}

// The nearest existing folder of path (the path itself when it is one): its device tells the file system.
bool DeviceOf(const std::string& path, dev_t& dev) {
  struct stat st;
  std::string p = path;
  for (;;) {
    if (::stat(p.c_str(), &st) == 0) {
      dev = st.st_dev;
      return true;
    }
    if (p == "/" || p.empty()) return false;
    p = FolderOf(p);
  }
}

std::string DeletionDate() {
  std::time_t now = std::time(nullptr);
  // Through the one local-time conversion, which orders the threads' reads of the process's time zone.
  const DateTimeParts local = DecodeDateTime(UnixToLocalDateTime(static_cast<int64_t>(now)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", local.year, local.month, local.day, local.hour,
                local.minute, local.second);
  return buf;
}

}  // namespace

std::string TrashInfoPathEncode(const std::string& Path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : Path) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.' || c == '~' || c == '/';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::u16string MoveToTrash(const std::u16string& FileName) {
  std::string file = UnicodeToFileName(FileName);
  if (file.empty() || file[0] != '/') Refuse(file, "The name is not an absolute path.");
  while (file.size() > 1 && file.back() == '/') file.pop_back();
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) Refuse(file, std::strerror(errno));
  std::string leaf = file.substr(file.rfind('/') + 1);
  if (leaf.empty() || file == "/" || leaf == "." || leaf == "..") Refuse(file, "A root folder cannot be trashed.");
  // The folder is named without links, so that the mount's top folder is a prefix of it; the file itself is not
  // resolved (a link goes as the link).
  {
    char* real = ::realpath(FolderOf(file).c_str(), nullptr);
    if (!real) Refuse(file, std::strerror(errno));
    std::string folder = real;
    std::free(real);
    file = (folder == "/" ? "" : folder) + "/" + leaf;
  }

  // Which trash: the home trash when it lies on the file's file system, else one at the top of its mount.
  std::string trash, infoPath = file;
  std::string home = UnicodeToFileName(XdgDataHome()) + "/Trash";
  dev_t homeDev;
  if (DeviceOf(home, homeDev) && homeDev == st.st_dev) {
    // A fresh account may have no data folder yet: it is made (0700) as the trash is, only when the trash
    // cannot be prepared without it.
    if (!PrepareTrash(home) && !(ForceFolders(XdgDataHome(), 0700) && PrepareTrash(home)))
      Refuse(file, "The home trash cannot be used.");
    trash = home;
  } else {
    std::string top = MountPointOf(FolderOf(file));
    if (top.empty()) Refuse(file, "Its file system has no usable trash.");
    std::string uid = std::to_string(::geteuid());
    std::string shared = (top == "/" ? "" : top) + "/.Trash";
    struct stat ts;
    if (::lstat(shared.c_str(), &ts) == 0 && S_ISDIR(ts.st_mode) && (ts.st_mode & S_ISVTX) &&
        PrepareTrash(shared + "/" + uid)) {
      trash = shared + "/" + uid;
    } else if (PrepareTrash((top == "/" ? "" : top) + "/.Trash-" + uid)) {
      trash = (top == "/" ? "" : top) + "/.Trash-" + uid;
    } else {
      Refuse(file, "Its file system has no usable trash.");
    }
    dev_t trashDev;
    if (!DeviceOf(trash, trashDev) || trashDev != st.st_dev) Refuse(file, "Its file system has no usable trash.");
    if (top != "/") infoPath = file.substr(top.size() + 1);  // relative to the top folder
  }

  const std::string info =
      "[Trash Info]\nPath=" + TrashInfoPathEncode(infoPath) + "\nDeletionDate=" + DeletionDate() + "\n";
  for (int n = 1; n <= kMaxTrashNameTries; ++n) {
    std::string name = n == 1 ? leaf : leaf + "." + std::to_string(n);
    std::string infoFile = trash + "/info/" + name + ".trashinfo";
    std::string target = trash + "/files/" + name;
    struct stat existing;
    if (::lstat(target.c_str(), &existing) == 0) continue;  // a left-over without its information file
    try {
      CreateNewFileExclusively(FileNameToUnicode(infoFile), info);
    } catch (const ETempNameTaken&) {
      continue;
    } catch (const Exception& e) {
      Refuse(file, e.what());
    }
    // Never over an entry of the same name that appeared meanwhile.
    int r = ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (r != 0 && errno == EINVAL) r = ::rename(file.c_str(), target.c_str());  // no such flag on this file system
    if (r != 0) {
      int err = errno;
      ::unlink(infoFile.c_str());
      if (err == EEXIST) continue;
      Refuse(file, std::strerror(err));
    }
    return FileNameToUnicode(target);
  }
  Refuse(file, "The trash has no free name for it.");
}

}  // namespace plat
