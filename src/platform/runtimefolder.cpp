// The per-user runtime folder (see runtimefolder.h).
#include "platform/runtimefolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/storage.h"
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
  const TFolderFault fault = CheckOwnFolder(Folder, 077);
  // The reason comes from errno, so no call that may change it can go between CheckOwnFolder and
  // this line.
  if (fault == TFolderFault::Missing) Refuse(Folder, std::strerror(errno));
  if (fault != TFolderFault::None) Refuse(Folder, FolderFaultText(fault));
}

std::u16string RuntimeFolder() {
  std::u16string base = XdgRuntimeDir();
  std::u16string folder =
      base.empty() ? TempFolder() + u"/" + kRuntimeFolderName + u"-" + AsciiToUtf16(std::to_string(::geteuid()))
                   : base + u"/" + kRuntimeFolderName;
  std::string bytes = UnicodeToFileName(folder);
  // mkdir makes one level only, so a missing base folder ends in Refuse. EEXIST passes because an
  // earlier run may have made the folder; it says nothing of what stands there or whose it is,
  // which is why the check below follows in both cases.
  if (::mkdir(bytes.c_str(), 0700) != 0 && errno != EEXIST) Refuse(bytes, std::strerror(errno));
  CheckPrivateFolder(bytes);
  return folder;
}

}  // namespace plat
