// The per-user runtime folder (see runtimefolder.h).
#include "platform/runtimefolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/strings.h"
#include "platform/xdg.h"

namespace plat {

namespace {
[[noreturn]] void Refuse(const std::string& folder, const std::string& why) {
  throw ERuntimeFolderError(u"The runtime folder " + FileNameToUnicode(folder) + u" cannot be used. " +
                            Utf8ToUtf16(why));
}
}  // namespace

void CheckPrivateFolder(const std::string& Folder) {
  struct stat st;
  if (::lstat(Folder.c_str(), &st) != 0) Refuse(Folder, std::strerror(errno));
  if (S_ISLNK(st.st_mode)) Refuse(Folder, "It is a symbolic link.");
  if (!S_ISDIR(st.st_mode)) Refuse(Folder, "It is not a folder.");
  if (st.st_uid != ::geteuid()) Refuse(Folder, "It belongs to another user.");
  if ((st.st_mode & 077) != 0) Refuse(Folder, "It is open to other users.");
}

std::u16string RuntimeFolder() {
  std::u16string base = XdgRuntimeDir();
  std::u16string folder =
      base.empty() ? TempFolder() + u"/" + kRuntimeFolderName + u"-" + AsciiToUtf16(std::to_string(::geteuid()))
                   : base + u"/" + kRuntimeFolderName;
  std::string bytes = UnicodeToFileName(folder);
  if (::mkdir(bytes.c_str(), 0700) != 0 && errno != EEXIST) Refuse(bytes, std::strerror(errno));
  CheckPrivateFolder(bytes);
  return folder;
}

}  // namespace plat
