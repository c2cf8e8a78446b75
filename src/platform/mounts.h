// Mounted file systems: which one holds a path, what kind of drive it is, and its volume number.
//
// A "drive" here is a mounted file system, named by its mount point. The program's location code asks
// three questions of the file system that holds the program: where it is mounted (the drive), whether it
// lies on a network (NFS, SMB, sshfs, ...) and whether its block device is removable (a USB stick, a card,
// an optical disc). The answers come from /proc/self/mountinfo, statfs and sysfs. The parsers and the
// decisions are pure functions over text and numbers, so tests can feed them tables and a fake sysfs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Deepest chain of stacked block devices (device mapper over a partition, ...) searched for a removable
// disk.
inline constexpr int kMaxBlockDeviceDepth = 8;

// One line of /proc/self/mountinfo (octal escapes such as "\040" decoded).
struct TMountEntry {
  std::string MountPoint;
  std::string FsType;  // with its subtype for FUSE file systems: "fuse.sshfs"
  std::string Source;  // "/dev/sdb1", "server:/export", ...
  unsigned Major = 0, Minor = 0;
};

std::vector<TMountEntry> ParseMountInfo(std::string_view text);
// The mount table of this process; empty when /proc is not mounted.
std::vector<TMountEntry> ReadMountTable();

// The entry whose mount point is the longest whole-component prefix of an absolute, canonical path; of
// equal mount points the last one (it hides the earlier ones). nullopt when none matches.
std::optional<TMountEntry> FindMountOf(std::string_view canonicalPath, const std::vector<TMountEntry>& table);

// The mount point of the file system holding path (bytes). A path that does not exist is judged by its
// nearest existing folder. Without a mount table, the topmost folder on the same device is taken.
// Empty when the path is relative or nothing of it exists.
std::string MountPointOf(const std::string& path);

// A folder where removable media are mounted, one medium per subfolder ("/mnt/<name>"); PerUser: a first
// level named after the user holds the media ("/media/<user>/<label>", "/run/media/<user>/<label>").
struct TMediaFolder {
  std::string Folder;
  bool PerUser = false;
};
// "/media" and "/run/media" (per user), "/mnt".
std::vector<TMediaFolder> DefaultMediaFolders();
// The mount point a medium holding path would have, when path lies in one of the media folders below such a
// mount point ("/media/ann/STICK" for "/media/ann/STICK/a.txt" with user "ann"); empty for any other path.
std::string MediaMountPointFor(std::string_view path, const std::vector<TMediaFolder>& mediaFolders,
                               std::string_view userName);
// The login name of this process's user; empty when the system does not say.
std::string CurrentUserName();

// File-system type names and statfs magic numbers of network file systems.
bool IsNetworkFsType(std::string_view fsType);
bool IsNetworkFsMagic(uint64_t magic);

// True when the block device major:minor, or a device below it (a partition's disk, the devices under a
// device-mapper or RAID device), has sysfs attribute "removable" set. sysRoot is "/sys" except in tests.
bool IsRemovableBlockDevice(unsigned major, unsigned minor, const std::string& sysRoot = "/sys");

enum class TDriveKind { Fixed, Removable, Network };

// The kind of drive holding path: Network by file-system type, Removable by the block device, Fixed
// otherwise (also for file systems without a block device, such as tmpfs or overlay).
TDriveKind DriveKindOf(const std::string& path);

// A stable 32-bit number of the file system holding path: its file-system id (which most disk file
// systems derive from their UUID), or its device number when the id is 0. nullopt when the path cannot
// be examined.
std::optional<uint32_t> VolumeSerialOf(const std::string& path);

}  // namespace plat
