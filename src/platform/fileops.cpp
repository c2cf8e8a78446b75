// Folders, file removal and symbolic links (see fileops.h).
#include "platform/fileops.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/strings.h"

namespace plat {

// Takes away only the name: a symbolic link goes while its target stays, and a folder gives false.
bool RemoveFile(const std::u16string& Name) { return ::unlink(UnicodeToFileName(Name).c_str()) == 0; }

bool RemoveEmptyFolder(const std::u16string& Name) { return ::rmdir(UnicodeToFileName(Name).c_str()) == 0; }

void ForceFolders(const std::u16string& Folder) {
  std::error_code ec;
  // Missing parent folders are made too, and a folder that already exists leaves ec clear.
  std::filesystem::create_directories(UnicodeToFileName(Folder), ec);
  if (ec) throw Exception(u"Cannot create folder " + Folder);
}

bool ReplaceBySymbolicLink(const std::u16string& Name, const std::u16string& Target) {
  const std::string name = UnicodeToFileName(Name), target = UnicodeToFileName(Target);
  const std::string folder = UnicodeToFileName(ExtractFilePath(Name));
  const std::string leaf = UnicodeToFileName(ExtractFileName(Name));
  std::random_device rd;
  for (int attempt = 0; attempt < kLinkNameAttempts; ++attempt) {
    // The link is made beside Name so that the rename stays within one file system. Cutting the
    // leaf to 200 bytes bounds the temporary name at 1 + 200 + 5 + 9 = 215 bytes, below the usual
    // limit of 255.
    std::string temp = folder + "." + leaf.substr(0, 200) + ".tvx-" + std::to_string(rd() % 1000000000u);
    if (::symlink(target.c_str(), temp.c_str()) != 0) {
      // Only a taken name is worth another random number; other errors end the attempts.
      if (errno == EEXIST) continue;
      return false;
    }
    // Replaces Name in one step, so a failure leaves the old file there.
    if (std::rename(temp.c_str(), name.c_str()) != 0) {
      ::unlink(temp.c_str());
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace plat
