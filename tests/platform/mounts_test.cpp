/*
 * Checks how a path is tied to the file system that holds it. ParseMountInfo turns the kernel's
 * mount table text into entries, and FindMountOf searches them, with the order of the lines
 * deciding between equal mount points. Network and removable media are recognised from a type
 * name, a magic number or a sysfs tree. Literal tables and a fake sysfs keep these results
 * independent of the machine; only the last test asks the real system.
 */
#include "platform/mounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "support/TestFolders.h"

namespace fs = std::filesystem;

TEST(Mounts, ParsesMountInfoWithEscapesAndOptionalFields) {
  const char* text =
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "40 22 8:17 / /media/alice/MY\\040STICK rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
      "41 22 0:50 / /mnt/remote rw - fuse.sshfs alice@host:/home rw\n"
      "garbage line\n"
      "42 22 0:51 / /mnt/nfs rw - nfs4 server:/export rw";
  auto table = plat::ParseMountInfo(text);
  // Five lines go in and four entries come out: the malformed one is skipped without losing those
  // after it, and the last counts although no newline ends it.
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0].MountPoint, "/");
  // The text holds a backslash and the octal code 040, which is 32, a space.
  EXPECT_EQ(table[1].MountPoint, "/media/alice/MY STICK");
  // The lines carry one, two or no optional fields such as shared:5, so the type has no fixed
  // column and is found after the lone hyphen.
  EXPECT_EQ(table[1].FsType, "vfat");
  EXPECT_EQ(table[1].Source, "/dev/sdb1");
  EXPECT_EQ(table[1].Major, 8u);
  EXPECT_EQ(table[1].Minor, 17u);
  EXPECT_EQ(table[2].FsType, "fuse.sshfs");
  EXPECT_EQ(table[3].Source, "server:/export");
}

TEST(Mounts, MountOfAPathIsTheLongestWholeComponentPrefix) {
  auto table = plat::ParseMountInfo(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 8:17 / /media/a rw - vfat /dev/sdb1 rw\n"
      "3 1 8:33 / /media/a rw - vfat /dev/sdc1 rw\n"  // mounted over the one before: it wins
      "4 1 8:49 / /media/a/b rw - vfat /dev/sdd1 rw\n");
  // Prefixes count by whole components: /media/ab/x.txt begins with the characters of /media/a but
  // belongs to the root, and /media/a/bc stays with /media/a rather than /media/a/b.
  struct Row {
    const char* path;
    const char* mountPoint;
    const char* source;
  } rows[] = {
      {"/media/a/x.txt", "/media/a", "/dev/sdc1"}, {"/media/a", "/media/a", "/dev/sdc1"},
      {"/media/ab/x.txt", "/", "/dev/sda1"},       {"/media/a/b/c", "/media/a/b", "/dev/sdd1"},
      {"/media/a/bc", "/media/a", "/dev/sdc1"},    {"/", "/", "/dev/sda1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    auto e = plat::FindMountOf(r.path, table);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->MountPoint, r.mountPoint);
    EXPECT_EQ(e->Source, r.source);
  }
  // This table has no root entry, so no mount covers /x and the result is empty.
  EXPECT_FALSE(plat::FindMountOf("/x", plat::ParseMountInfo("1 0 8:1 / /media rw - ext4 /dev/sda1 rw")));
}

TEST(Mounts, NetworkFileSystemsByTypeAndMagic) {
  for (const char* t : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "9p", "ceph"})
    EXPECT_TRUE(plat::IsNetworkFsType(t)) << t;
  // Names are compared whole: nfsd is not taken for nfs, and a fuse type counts only with a
  // network subtype such as sshfs.
  for (const char* t : {"ext4", "vfat", "btrfs", "tmpfs", "overlay", "fuse", "fuse.gvfsd-fuse", "nfsd"})
    EXPECT_FALSE(plat::IsNetworkFsType(t)) << t;
  for (uint64_t m : {0x6969ull, 0xFF534D42ull, 0xFE534D42ull, 0x517Bull}) EXPECT_TRUE(plat::IsNetworkFsMagic(m)) << m;
  for (uint64_t m : {0xEF53ull, 0x01021994ull, 0x65735546ull}) EXPECT_FALSE(plat::IsNetworkFsMagic(m)) << m;
}

// A fake sysfs: a removable USB disk with a partition, a fixed disk, and a device-mapper device (an
// encrypted volume) on the removable disk's partition.
TEST(Mounts, RemovableBlockDevicesThroughPartitionsAndStackedDevices) {
  testsupport::TTempFolder t;
  fs::path sys = t.Path() / "sys";
  auto disk = [&](const std::string& name, const char* removable) {
    fs::create_directories(sys / "devices" / name);
    testsupport::WriteBytes(sys / "devices" / name / "removable", removable);
  };
  disk("sdb", "1\n");
  disk("sda", "0\n");
  // The partition folder gets a "partition" file but no "removable" one, so the flag has to be
  // read from the disk folder above it.
  fs::create_directories(sys / "devices/sdb/sdb1");
  testsupport::WriteBytes(sys / "devices/sdb/sdb1/partition", "1\n");
  fs::create_directories(sys / "devices/sda/sda1");
  testsupport::WriteBytes(sys / "devices/sda/sda1/partition", "1\n");
  fs::create_directories(sys / "devices/dm-0/slaves");
  // The mapped device itself says 0. It can only be reported as removable by following slaves to
  // sdb1 and from there to sdb.
  testsupport::WriteBytes(sys / "devices/dm-0/removable", "0\n");
  // A relative link target is resolved from the folder that holds the link: from
  // devices/dm-0/slaves, two levels up is devices, which gives devices/sdb/sdb1.
  fs::create_symlink("../../sdb/sdb1", sys / "devices/dm-0/slaves/sdb1");
  fs::create_directories(sys / "dev/block");
  // The link's name is the major and minor number, which is how the lookup starts: device 8, 17
  // leads to sdb1.
  fs::create_symlink("../../devices/sdb/sdb1", sys / "dev/block/8:17");
  fs::create_symlink("../../devices/sdb", sys / "dev/block/8:16");
  fs::create_symlink("../../devices/sda/sda1", sys / "dev/block/8:1");
  fs::create_symlink("../../devices/dm-0", sys / "dev/block/254:0");
  EXPECT_TRUE(plat::IsRemovableBlockDevice(8, 17, sys.string()));
  EXPECT_TRUE(plat::IsRemovableBlockDevice(8, 16, sys.string()));
  EXPECT_TRUE(plat::IsRemovableBlockDevice(254, 0, sys.string()));
  EXPECT_FALSE(plat::IsRemovableBlockDevice(8, 1, sys.string()));
  // No link exists for 9:9, and an unknown device counts as not removable.
  EXPECT_FALSE(plat::IsRemovableBlockDevice(9, 9, sys.string()));
}

TEST(Mounts, MountPointAndVolumeSerialOfRealFolders) {
  testsupport::TTempFolder t;
  fs::create_directories(t.Path() / "sub");
  std::string mp = plat::MountPointOf(t.Bytes("sub"));
  ASSERT_FALSE(mp.empty());
  // The temporary folder may be reached through a symbolic link, while a mount point is a resolved
  // path, so the prefix is compared with the canonical form.
  std::string canonical = fs::canonical(t.Path()).string();
  EXPECT_EQ(canonical.compare(0, mp.size(), mp), 0) << mp << " is not a prefix of " << canonical;
  // A name that does not exist yet is judged by its nearest existing folder.
  EXPECT_EQ(plat::MountPointOf(t.Bytes("sub/not/yet")), mp);
  EXPECT_EQ(plat::MountPointOf("/"), "/");

  auto a = plat::VolumeSerialOf(t.Bytes("sub"));
  ASSERT_TRUE(a);
  EXPECT_EQ(plat::VolumeSerialOf(t.Path().string()), a);
  // Unlike MountPointOf, this does not fall back to the nearest existing folder: a missing name
  // gives no value.
  EXPECT_FALSE(plat::VolumeSerialOf(t.Bytes("missing")));
}
