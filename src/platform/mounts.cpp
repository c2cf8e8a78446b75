// Mounted file systems (see mounts.h).
#include "platform/mounts.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace plat {

namespace {

// Every FUSE file system reports this one number, local or remote, so DriveKindOf takes it only as
// a hint and lets the type name from the mount table decide.
constexpr uint64_t kFuseMagic = 0x65735546;
// Most sysfs device folders looked at for one question (a guard against odd, cyclic sysfs trees).
constexpr size_t kMaxBlockDevicesVisited = 64;

// mountinfo escapes space, tab, newline and backslash as a backslash and three octal digits.
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte ("\377" is 255). "\040" gives 0 *
    // 64 + 4 * 8 + 0 = 32, a space. A backslash without three such digits is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' && s[i + 2] <= '7' &&
        s[i + 3] >= '0' && s[i + 3] <= '7') {
      out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Splits at runs of spaces, so no field is empty. The views point into line and hold only as long
// as its text does.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> f;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) f.push_back(line.substr(i, j - i));
    i = j;
  }
  return f;
}

// A prefix must end at a component border: "/mnt" covers "/mnt" and "/mnt/a" but not "/mntx". The
// root needs its own case because it ends in the slash that the last test looks for after the
// prefix.
bool IsComponentPrefix(std::string_view prefix, std::string_view path) {
  if (prefix == "/") return !path.empty() && path[0] == '/';
  if (path.size() < prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

// The canonical form of path or of its nearest existing ancestor; empty when there is none.
std::string CanonicalExisting(std::string path) {
  // Each round drops the last component: "/a/b/c", "/a/b", "/a", "/". Any failure of realpath
  // climbs, not just a missing name. A relative path of which nothing resolves ends at the current
  // folder.
  while (!path.empty()) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf)) return buf;
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
      path = ".";
      if (::realpath(path.c_str(), buf)) return buf;
      return {};
    }
    // Cutting at slash 0 would leave an empty text and skip the root, so the root is tried by
    // name. When even that has failed there is nothing left to climb to.
    if (slash == 0) {
      if (path == "/") return {};
      path = "/";
    } else {
      path.resize(slash);
    }
  }
  return {};
}

// Reads to the end of the stream instead of asking for a size first, since files in /proc report
// size 0. A file that cannot be opened gives the same empty text as an empty one.
std::string ReadSmallFile(const std::string& name) {
  std::ifstream f(name);
  if (!f) return {};
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

std::vector<TMountEntry> ParseMountInfo(std::string_view text) {
  std::vector<TMountEntry> table;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack its newline; it is still parsed, and the emptied text then ends the
    // loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    std::vector<std::string_view> f = Fields(line);
    // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source, ...
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // The number of optional fields varies, so type and source are counted from the dash. In "40
    // 25 8:17 / /mnt/a rw shared:1 - ext4 /dev/sdb1 rw" the dash is field 7, the type field 8 and
    // the source field 9. Lines without a dash or a type are skipped.
    if (f.size() < 6 || dash + 1 >= f.size()) continue;
    TMountEntry e;
    // strtoul needs a terminating NUL, which a view into the table's text does not have, hence the
    // copy. The first call stops at the colon by itself.
    std::string devs(f[2]);
    size_t colon = devs.find(':');
    if (colon == std::string::npos) continue;
    e.Major = static_cast<unsigned>(std::strtoul(devs.c_str(), nullptr, 10));
    e.Minor = static_cast<unsigned>(std::strtoul(devs.c_str() + colon + 1, nullptr, 10));
    e.MountPoint = Unescape(f[4]);
    e.FsType = Unescape(f[dash + 1]);
    if (dash + 2 < f.size()) e.Source = Unescape(f[dash + 2]);
    table.push_back(std::move(e));
  }
  return table;
}

std::vector<TMountEntry> ReadMountTable() { return ParseMountInfo(ReadSmallFile("/proc/self/mountinfo")); }

std::optional<TMountEntry> FindMountOf(std::string_view canonicalPath, const std::vector<TMountEntry>& table) {
  const TMountEntry* best = nullptr;
  for (const TMountEntry& e : table) {
    if (!IsComponentPrefix(e.MountPoint, canonicalPath)) continue;
    if (!best || e.MountPoint.size() >= best->MountPoint.size()) best = &e;
  }
  if (!best) return std::nullopt;
  // best points into table, which may be a temporary of the caller (as in MountPointOf), so the
  // entry is returned as a copy.
  return *best;
}

std::vector<TMediaFolder> DefaultMediaFolders() { return {{"/media", true}, {"/run/media", true}, {"/mnt", false}}; }

// Works on the text alone: nothing is looked up on disk, so the answer does not depend on the
// medium being mounted.
std::string MediaMountPointFor(std::string_view path, const std::vector<TMediaFolder>& mediaFolders,
                               std::string_view userName) {
  for (const TMediaFolder& m : mediaFolders) {
    if (!IsComponentPrefix(m.Folder, path) || path.size() == m.Folder.size()) continue;
    // The levels below the media folder: the mount point takes one (or two for the user's own level) and
    // must still lie above the file.
    size_t at = m.Folder == "/" ? 1 : m.Folder.size() + 1;
    size_t end = path.find('/', at);
    // No slash after this level means that the path itself is the would-be mount point or a file
    // directly in the media folder, such as "/media/a.txt".
    if (end == std::string_view::npos) continue;
    // For user "ann", "/media/ann/STICK/a.txt" has its first slash at 10 and moves on to the one
    // at 16, giving "/media/ann/STICK". In "/media/STICK/a.txt" the first level is not the user's,
    // so it is taken as the medium: "/media/STICK".
    if (m.PerUser && !userName.empty() && path.substr(at, end - at) == userName) {
      end = path.find('/', end + 1);
      if (end == std::string_view::npos) continue;
    }
    return std::string(path.substr(0, end));
  }
  return {};
}

std::string CurrentUserName() {
  struct passwd pw;
  struct passwd* result = nullptr;
  char buf[4096];
  // A user without an entry gives return value 0 with a null result, so both are tested. The name
  // lies in buf and must be copied out before returning. An entry too large for buf counts as no
  // name.
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_name) return result->pw_name;
  return {};
}

std::string MountPointOf(const std::string& path) {
  std::string canonical = CanonicalExisting(path);
  if (canonical.empty()) return {};
  if (auto e = FindMountOf(canonical, ReadMountTable())) return e->MountPoint;
  // No mount table: climb while the parent lies on the same device.
  struct stat st;
  if (::stat(canonical.c_str(), &st) != 0) return {};
  std::string dir = canonical;
  // canonical is absolute and loses a component each round, so the loop ends at "/" at the latest.
  // A bind mount from the same device cannot be noticed this way, as its device number does not
  // change.
  while (dir != "/") {
    size_t slash = dir.find_last_of('/');
    std::string parent = slash == 0 ? "/" : dir.substr(0, slash);
    struct stat pst;
    if (::stat(parent.c_str(), &pst) != 0 || pst.st_dev != st.st_dev) break;
    dir = parent;
  }
  return dir;
}

// Compares whole names, case included. A FUSE type without a listed subtype, plain "fuse" for one,
// does not count as a network.
bool IsNetworkFsType(std::string_view fsType) {
  static constexpr std::string_view kTypes[] = {"nfs",           "nfs4",
                                                "cifs",          "smb3",
                                                "smbfs",         "ncpfs",
                                                "ncp",           "afs",
                                                "coda",          "9p",
                                                "ceph",          "glusterfs",
                                                "lustre",        "davfs",
                                                "sshfs",         "fuse.sshfs",
                                                "fuse.rclone",   "rclone",
                                                "fuse.s3fs",     "s3fs",
                                                "fuse.gcsfuse",  "fuse.glusterfs",
                                                "fuse.davfs2",   "fuse.curlftpfs",
                                                "fuse.smbnetfs", "fuse.cephfs",
                                                "fuse.ceph"};
  for (std::string_view t : kTypes)
    if (t == fsType) return true;
  return false;
}

bool IsNetworkFsMagic(uint64_t magic) {
  static constexpr uint64_t kMagic[] = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x564C,      // NCP
      0x5346414F,  // AFS
      0x6B414653,  // kAFS
      0x73757245,  // Coda
      0x01021997,  // 9P
      0x00C36400,  // Ceph
  };
  for (uint64_t m : kMagic)
    if (m == magic) return true;
  return false;
}

bool IsRemovableBlockDevice(unsigned major, unsigned minor, const std::string& sysRoot) {
  // Explicit stack of (sysfs folder, depth): the device, then the disks and devices below it.
  std::vector<std::pair<std::string, int>> todo;
  todo.emplace_back(sysRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor), 0);
  size_t visited = 0;
  while (!todo.empty() && visited < kMaxBlockDevicesVisited) {
    // The pair is copied, not referenced, because pop_back destroys the element.
    auto [dir, depth] = todo.back();
    todo.pop_back();
    ++visited;
    char buf[PATH_MAX];
    // The entry under dev/block is a symbolic link. Only its resolved path has the disk as the
    // parent folder, which the step for partitions relies on; names from "slaves" are links too.
    // Entries that do not resolve still count as visited.
    if (!::realpath(dir.c_str(), buf)) continue;
    std::string real = buf;
    // A partition has the attribute "partition"; its disk is the folder above it.
    struct stat st;
    if (::stat((real + "/partition").c_str(), &st) == 0) real = real.substr(0, real.find_last_of('/'));
    std::string removable = ReadSmallFile(real + "/removable");
    // The attribute's text ends in a newline, so only its first character is compared.
    if (!removable.empty() && removable[0] == '1') return true;
    // The device asked about has depth 0, so devices down to depth kMaxBlockDeviceDepth are still
    // examined, but what lies below them is not.
    if (depth >= kMaxBlockDeviceDepth) continue;
    // Devices stacked on others (device mapper, RAID) name them in "slaves"; a loop device names none.
    std::string slaves = real + "/slaves";
    if (DIR* d = ::opendir(slaves.c_str())) {
      while (dirent* ent = ::readdir(d)) {
        std::string n = ent->d_name;
        if (n == "." || n == "..") continue;
        todo.emplace_back(slaves + "/" + n, depth + 1);
      }
      ::closedir(d);
    }
  }
  return false;
}

TDriveKind DriveKindOf(const std::string& path) {
  std::string canonical = CanonicalExisting(path);
  if (canonical.empty()) return TDriveKind::Fixed;
  std::optional<TMountEntry> mount = FindMountOf(canonical, ReadMountTable());
  struct statfs sfs;
  if (::statfs(canonical.c_str(), &sfs) == 0) {
    // f_type can be a signed 32-bit number on some platforms. Going through uint32_t keeps a value
    // such as 0xFF534D42 from being sign-extended and missing its entry in the table.
    uint64_t magic = static_cast<uint64_t>(static_cast<uint32_t>(sfs.f_type));
    if (IsNetworkFsMagic(magic)) return TDriveKind::Network;
    if (magic == kFuseMagic && mount && IsNetworkFsType(mount->FsType)) return TDriveKind::Network;
  }
  // Also reached when statfs failed or gave an unlisted number; the type name alone then decides.
  if (mount && IsNetworkFsType(mount->FsType)) return TDriveKind::Network;
  unsigned major = 0, minor = 0;
  if (mount && mount->Major != 0) {
    major = mount->Major, minor = mount->Minor;
  } else {
    struct stat st;
    // File systems with an anonymous device number (btrfs) name their block device as the source.
    if (mount && mount->Source.rfind("/dev/", 0) == 0 && ::stat(mount->Source.c_str(), &st) == 0 &&
        S_ISBLK(st.st_mode)) {
      // st_rdev is the number of the device that the node stands for; st_dev would be that of the
      // file system holding the node.
      major = ::major(st.st_rdev), minor = ::minor(st.st_rdev);
    } else if (::stat(canonical.c_str(), &st) == 0) {
      major = ::major(st.st_dev), minor = ::minor(st.st_dev);
    }
  }
  // Major 0 means that no block device was found, as with tmpfs, so sysfs is not asked.
  if (major != 0 && IsRemovableBlockDevice(major, minor)) return TDriveKind::Removable;
  return TDriveKind::Fixed;
}

std::optional<uint32_t> VolumeSerialOf(const std::string& path) {
  struct statfs sfs;
  struct stat st;
  // Unlike DriveKindOf, this does not fall back to an existing parent folder: a missing path gives
  // nullopt.
  if (::statfs(path.c_str(), &sfs) != 0 || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  int words[2];
  static_assert(sizeof(words) == sizeof(sfs.f_fsid));
  // The members of f_fsid have no portable names, so its bytes are copied. The two halves are then
  // folded into 32 bits by XOR.
  std::memcpy(words, &sfs.f_fsid, sizeof words);
  uint32_t id = static_cast<uint32_t>(words[0]) ^ static_cast<uint32_t>(words[1]);
  if (id != 0) return id;
  // Device 8:17 gives (8 << 20) ^ 17 = 8388625.
  return static_cast<uint32_t>((::major(st.st_dev) << 20) ^ ::minor(st.st_dev));
}

}  // namespace plat
