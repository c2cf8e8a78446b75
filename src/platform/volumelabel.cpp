/*
 * Finds the label of the root file system by comparing device numbers. The mount table gives the
 * major and minor number behind "/", and a scan of the by-label folder looks for the block device
 * with the same pair. The name of the matching entry, with its escapes decoded, is the label.
 */
#include "platform/volumelabel.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <system_error>

#include "platform/mounts.h"
#include "platform/strings.h"

namespace plat {

std::u16string UnescapeLabel(std::string_view Name) {
  std::string bytes;
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < Name.size(); ++i) {
    if (Name[i] == '\\' && i + 3 < Name.size() && Name[i + 1] == 'x' && hex(Name[i + 2]) >= 0 &&
        hex(Name[i + 3]) >= 0) {
      bytes += static_cast<char>(hex(Name[i + 2]) * 16 + hex(Name[i + 3]));
      // The loop's own step passes the fourth byte, so a decoded backslash never starts another
      // escape: "\x5cx20" becomes the text "\x20".
      i += 3;
    } else {
      bytes += Name[i];
    }
  }
  return FileNameToUnicode(bytes);
}

std::u16string LabelOfDevice(const std::string& Folder, unsigned Major, unsigned Minor) {
  std::error_code error;
  // An unreadable folder sets error instead of throwing, which ends the loop with an empty label.
  for (std::filesystem::directory_iterator it(Folder, error), end; !error && it != end; it.increment(error)) {
    struct stat st {};
    // The target must be the block device itself: a link to anything else names no label.
    if (::stat(it->path().c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
    if (major(st.st_rdev) == Major && minor(st.st_rdev) == Minor) return UnescapeLabel(it->path().filename().string());
  }
  return {};
}

std::u16string RootVolumeLabel() {
  const std::optional<TMountEntry> root = FindMountOf("/", ReadMountTable());
  if (!root || root->Major == 0) return {};  // no block device: tmpfs, overlay, a network root
  return LabelOfDevice("/dev/disk/by-label", root->Major, root->Minor);
}

}  // namespace plat
