// The freedesktop trash: the home trash with its information files, two files of one name, links, the trash of
// another mount, and a mount whose trash cannot be used (the file must stay, never be deleted).
#include "platform/trash.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "support/ChildProcess.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

// Slashes stay as separators and the other bytes outside letters, digits and "-_.~" become %XX,
// one for each UTF-8 byte: "ü" is the bytes C3 BC, so it gives %C3%BC. The percent sign itself
// must become %25, or a name holding "%20" would decode to a space.
TEST(Trash, InfoPathEncoding) {
  EXPECT_EQ(plat::TrashInfoPathEncode("/home/u/a b/ü%.txt"), "/home/u/a%20b/%C3%BC%25.txt");
  EXPECT_EQ(plat::TrashInfoPathEncode("plain-name_1.~"), "plain-name_1.~");
}

TEST(Trash, HomeTrashTakesFilesLinksAndTwoFilesOfOneName) {
  testsupport::TUserSandbox box;
  fs::path docs = box.Home() / "my docs";
  fs::create_directories(docs / "one");
  fs::create_directories(docs / "two");
  testsupport::WriteBytes(docs / "one" / "report.txt", "first");
  testsupport::WriteBytes(docs / "two" / "report.txt", "second");
  testsupport::WriteBytes(docs / "pointed", "target stays");
  // The link's target lies beside it, so a move that followed the link would take "pointed" away
  // and the later read of its bytes would fail.
  fs::create_symlink(docs / "pointed", docs / "link");

  fs::path trash = box.Home() / ".local/share/Trash";
  EXPECT_EQ(plat::MoveToTrash(plat::FileNameToUnicode((docs / "one" / "report.txt").string())),
            plat::FileNameToUnicode((trash / "files" / "report.txt").string()));
  // The first move already holds the name report.txt, so this one gets ".2" after the whole name,
  // extension included. The order of the two calls decides which file keeps the plain name.
  EXPECT_EQ(plat::MoveToTrash(plat::FileNameToUnicode((docs / "two" / "report.txt").string())),
            plat::FileNameToUnicode((trash / "files" / "report.txt.2").string()));
  plat::MoveToTrash(plat::FileNameToUnicode((docs / "link").string()));

  EXPECT_EQ(testsupport::ReadBytes(trash / "files" / "report.txt"), "first");
  EXPECT_EQ(testsupport::ReadBytes(trash / "files" / "report.txt.2"), "second");
  EXPECT_TRUE(fs::is_symlink(trash / "files" / "link")) << "a link goes as the link";
  EXPECT_EQ(testsupport::ReadBytes(docs / "pointed"), "target stays");
  std::string info = testsupport::ReadBytes(trash / "info" / "report.txt.2.trashinfo");
  // The encoded path goes into a regular expression, where a bare dot would match any character,
  // so its dots are escaped below.
  std::string encoded = plat::TrashInfoPathEncode((docs / "two" / "report.txt").string());
  // regex_match must cover the whole text, so an extra line or a missing final newline fails too.
  EXPECT_TRUE(std::regex_match(
      info, std::regex("\\[Trash Info\\]\nPath=" + std::regex_replace(encoded, std::regex("[.]"), "\\.") +
                       "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
      << info;
  // The pattern above is built with the encoder itself; this literal shows independently that the
  // space was encoded.
  EXPECT_NE(info.find("my%20docs"), std::string::npos);
  EXPECT_EQ(fs::status(trash).permissions(), fs::perms::owner_all);

  EXPECT_THROW(plat::MoveToTrash(plat::FileNameToUnicode((docs / "missing").string())), plat::ETrashError);
  EXPECT_THROW(plat::MoveToTrash(u"relative/name"), plat::ETrashError);
}

TEST(Trash, AMissingDataFolderIsMadeForTheHomeTrash) {
  testsupport::TUserSandbox box;
  // Removing .local also takes .local/share, so the move has to create the parents of the trash as
  // well.
  fs::remove_all(box.Home() / ".local");
  testsupport::WriteBytes(box.Home() / "note.txt", "x");
  plat::MoveToTrash(plat::FileNameToUnicode((box.Home() / "note.txt").string()));
  EXPECT_EQ(testsupport::ReadBytes(box.Home() / ".local/share/Trash/files/note.txt"), "x");
  // owner_all is mode 0700, expected of the data folder made on the way and not just of the trash.
  EXPECT_EQ(fs::status(box.Home() / ".local/share").permissions(), fs::perms::owner_all);
}

// A mount of its own (a tmpfs in a private mount namespace of a child running as root) has no home trash: the
// file goes to "$topdir/.Trash-$uid", or to "$topdir/.Trash/$uid" when the administrator made that sticky folder.
// Read-only, the mount has no usable trash, and the file stays.
TEST(Trash, OtherMountsUseTheirTopFolderAndNeverDelete) {
  testsupport::TUserSandbox box;
  fs::path mnt = box.Temp().Path() / "mnt";
  fs::create_directories(mnt);
  // The checks in the child return a code instead of using EXPECT, and the parent judges that code
  // after the call.
  int code = testsupport::InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0) return testsupport::kChildSkipped;
    // Where the root mount is shared, a new namespace still passes its mounts on to the old one.
    // Making the whole tree private first keeps the tmpfs and the read-only remount inside the
    // child.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return testsupport::kChildSkipped;
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) return testsupport::kChildSkipped;
    std::string uid = std::to_string(::geteuid());
    fs::create_directories(mnt / "sub");
    testsupport::WriteBytes(mnt / "sub" / "a.txt", "a");
    try {
      plat::MoveToTrash(plat::FileNameToUnicode((mnt / "sub" / "a.txt").string()));
    } catch (...) {
      return testsupport::ChildCheckFailed("a file on another mount moves to its trash");
    }
    if (testsupport::ReadBytes(mnt / (".Trash-" + uid) / "files" / "a.txt") != "a")
      return testsupport::ChildCheckFailed("the file lies in the mount's .Trash-UID/files");
    std::string info = testsupport::ReadBytes(mnt / (".Trash-" + uid) / "info" / "a.txt.trashinfo");
    // The newlines on both sides make this match a complete line, so an absolute path that merely
    // ends in sub/a.txt does not pass.
    if (info.find("\nPath=sub/a.txt\n") == std::string::npos)
      return testsupport::ChildCheckFailed(
          "its trash info holds the path relative to the mount's top folder");  // relative to the top folder

    // Made only after the first move, because its presence changes which trash is chosen. The mode
    // is set by a separate chmod, since creation is subject to the umask and does not set the
    // sticky bit.
    fs::create_directories(mnt / ".Trash");
    ::chmod((mnt / ".Trash").c_str(), 01777);
    testsupport::WriteBytes(mnt / "b.txt", "b");
    plat::MoveToTrash(plat::FileNameToUnicode((mnt / "b.txt").string()));
    if (testsupport::ReadBytes(mnt / ".Trash" / uid / "files" / "b.txt") != "b")
      return testsupport::ChildCheckFailed("with a shared .Trash the file goes to .Trash/UID/files");

    // The file must be written and both trash folders removed while the mount is still writable;
    // after the remount neither would work, and a leftover trash folder would blur what is being
    // tested.
    testsupport::WriteBytes(mnt / "c.txt", "c");
    fs::remove_all(mnt / ".Trash");
    fs::remove_all(mnt / (".Trash-" + uid));
    if (::mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return testsupport::ChildCheckFailed("the mount could be made read-only");
    try {
      plat::MoveToTrash(plat::FileNameToUnicode((mnt / "c.txt").string()));
      // Reached only when the move returns normally; the ETrashError caught below is the expected
      // outcome.
      return testsupport::ChildCheckFailed("a mount without a usable trash refuses the move");
    } catch (const plat::ETrashError&) {
    }
    if (testsupport::ReadBytes(mnt / "c.txt") != "c")
      return testsupport::ChildCheckFailed("a refused move leaves the file where it was");  // still there, not deleted
    return 0;
  });
  // A skip code means that the namespace or a mount could not be set up, which says nothing about
  // the trash, so it is sorted out before the code is compared with 0.
  if (code == testsupport::kChildSkipped) GTEST_SKIP() << "needs a private mount namespace (root)";
  EXPECT_EQ(code, 0);
}
