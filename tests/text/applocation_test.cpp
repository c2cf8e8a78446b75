/*
 * Exercises the process-wide record of where the running program lies: its name, folder, drive,
 * drive kind and volume serial, and the moving of stored paths from a remembered drive to the
 * current one. The first test reads the globals as start-up left them. The later ones overwrite
 * them, through InitAppLocation or by direct assignment, and check what the functions under test
 * make of them. Since that state is shared by the whole process, each test runs on a fixture that
 * restores it, so the tests do not depend on their order.
 */
#include "text/AppLocation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace {

// Saves the process-wide location and puts it back after each test.
class AppLocationTest : public ::testing::Test {
 protected:
  void TearDown() override {
    AppExeName = exe_, AppFolder = folder_, AppDrive = drive_, RememberedDrive = remembered_;
    IsRemovableDrive = removable_, IsNetworkDrive = network_, AppVolumeSerial = serial_;
  }
  testsupport::TTempFolder temp_;

 private:
  // These initializers run when the fixture is constructed, before the test body, and googletest
  // constructs a new fixture for each test. A further global that tests change needs a copy here
  // and a line in TearDown.
  std::u16string exe_ = AppExeName, folder_ = AppFolder, drive_ = AppDrive, remembered_ = RememberedDrive;
  bool removable_ = IsRemovableDrive, network_ = IsNetworkDrive;
  uint32_t serial_ = AppVolumeSerial;
};

}  // namespace

TEST_F(AppLocationTest, StartUpRecordsTheRunningProgram) {
  EXPECT_EQ(AppExeName, plat::FileNameToUnicode(fs::read_symlink("/proc/self/exe").string()));
  // Holds only while the test executable is named text_tests; AppFolder brings its own trailing
  // slash.
  EXPECT_EQ(AppFolder + u"text_tests", AppExeName);
  ASSERT_FALSE(AppDrive.empty());
  EXPECT_EQ(AppFolder.compare(0, AppDrive.size(), AppDrive), 0);
  EXPECT_EQ(AppDrive, plat::FileNameToUnicode(plat::MountPointOf(plat::UnicodeToFileName(AppFolder))));
}

TEST_F(AppLocationTest, NameFolderAndDriveOfAGivenProgram) {
  fs::create_directories(temp_.Path() / "bin");
  fs::create_directories(temp_.Path() / "links");
  testsupport::WriteBytes(temp_.Path() / "bin/Tarvex4", "");
  // The link target is relative to links/, the folder holding the link, not to the current folder.
  fs::create_symlink("../bin/Tarvex4", temp_.Path() / "links/tarvex");
  // Canonical, because the temporary folder may itself be reached through a symlink, while
  // AppExeName is expected fully resolved.
  std::u16string real = plat::FileNameToUnicode(fs::canonical(temp_.Path() / "bin/Tarvex4").string());

  InitAppLocation(temp_.Name("links/tarvex"), plat::TDriveKind::Fixed);
  EXPECT_EQ(AppExeName, real);
  // 7 is the length of "Tarvex4", so ".../bin/Tarvex4" leaves ".../bin/" with its slash.
  EXPECT_EQ(AppFolder, real.substr(0, real.size() - 7));
  EXPECT_EQ(AppFolder.back(), u'/');

  // A relative name is taken from the current folder.
  fs::path old = fs::current_path();
  // The current folder belongs to the whole process, so it is put back before anything is checked.
  fs::current_path(temp_.Path());
  InitAppLocation(u"bin/../bin/Tarvex4", plat::TDriveKind::Fixed);
  fs::current_path(old);
  EXPECT_EQ(AppExeName, real);
  EXPECT_EQ(AppVolumeSerial, plat::VolumeSerialOf(plat::UnicodeToFileName(AppDrive)).value());
}

TEST_F(AppLocationTest, PortableModeFromTheMarkerFileOrTheDriveKind) {
  struct Row {
    const char* what;
    bool marker;
    plat::TDriveKind kind;
    bool removable, network;
  } rows[] = {
      {"fixed disk", false, plat::TDriveKind::Fixed, false, false},
      {"USB stick", false, plat::TDriveKind::Removable, true, false},
      {"network share", false, plat::TDriveKind::Network, false, true},
      {"marker on a fixed disk", true, plat::TDriveKind::Fixed, true, false},
      {"marker on a network share", true, plat::TDriveKind::Network, true, false},
  };
  testsupport::WriteBytes(temp_.Path() / "Tarvex4", "");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The rows share one folder, so each sets or clears the marker itself; removing a missing file
    // is no error. With the marker present, a network share counts as removable and not as
    // network.
    if (r.marker)
      testsupport::WriteBytes(temp_.Path() / "RemovableDrive.sys", "");
    else
      fs::remove(temp_.Path() / "RemovableDrive.sys");
    InitAppLocation(temp_.Name("Tarvex4"), r.kind);
    EXPECT_EQ(IsRemovableDrive, r.removable);
    EXPECT_EQ(IsNetworkDrive, r.network);
  }
  // The marker is looked for by its exact name.
  fs::remove(temp_.Path() / "RemovableDrive.sys");
  testsupport::WriteBytes(temp_.Path() / "removabledrive.sys", "");
  InitAppLocation(temp_.Name("Tarvex4"), plat::TDriveKind::Fixed);
  EXPECT_FALSE(IsRemovableDrive);
}

TEST_F(AppLocationTest, VolumeSerialOfAnUnreadableDriveIsTheUnknownValue) {
  // Nothing creates "gone", so no serial can be read there; the empty leaf below names the
  // existing temporary folder itself.
  AppDrive = temp_.Name("gone");
  ReadAppVolumeSerial();
  EXPECT_EQ(AppVolumeSerial, 0xDEADBEEFu);
  AppDrive = temp_.Name("");
  ReadAppVolumeSerial();
  EXPECT_NE(AppVolumeSerial, 0xDEADBEEFu);
}

TEST_F(AppLocationTest, RememberedDriveIsKeptOnlyWhenItDiffers) {
  AppDrive = u"/media/alice/STICK";
  RememberOldDrive(u"/media/alice/STICK");
  EXPECT_EQ(RememberedDrive, u"");
  // A difference in case alone makes another drive. The empty name afterwards must clear this
  // remembered value, so the order of the calls matters.
  RememberOldDrive(u"/media/alice/stick");
  EXPECT_EQ(RememberedDrive, u"/media/alice/stick");
  RememberOldDrive(u"");
  EXPECT_EQ(RememberedDrive, u"");
}

// The remembered prefix is replaced only where it ends at a component boundary: from /media/a to
// /media/b, "/media/a/Data/x.txt" keeps "/Data/x.txt", while "/media/ab/x.txt" stays as it is.
// Mount points compare by exact case, drive letters and share names regardless of case, and the
// rest keeps its own separators, hence "/mnt/share\x".
TEST_F(AppLocationTest, RelocatePathAtWholeComponents) {
  struct Row {
    const char16_t *remembered, *drive, *path, *expected;
  } rows[] = {
      // Mount points.
      {u"/media/a", u"/media/b", u"/media/a/Data/x.txt", u"/media/b/Data/x.txt"},
      {u"/media/a", u"/media/b", u"/media/a", u"/media/b"},
      {u"/media/a", u"/media/b", u"/media/ab/x.txt", u"/media/ab/x.txt"},
      {u"/media/a", u"/media/b", u"/media/A/x.txt", u"/media/A/x.txt"},
      {u"/media/a", u"/media/b", u"relative/x.txt", u"relative/x.txt"},
      {u"/media/a", u"/", u"/media/a/x.txt", u"/x.txt"},
      {u"/", u"/media/b", u"/home/x.txt", u"/media/b/home/x.txt"},
      {u"/media/a/", u"/media/b", u"/media/a/x", u"/media/b/x"},
      // Drives stored by an installation on Windows.
      {u"E:", u"F:", u"e:\\Data\\x.txt", u"F:\\Data\\x.txt"},
      {u"E:", u"F:", u"G:\\x.txt", u"G:\\x.txt"},
      {u"E:", u"F:", u"x.txt", u"x.txt"},
      {u"\\\\srv\\share", u"/mnt/share", u"\\\\SRV\\Share\\x", u"/mnt/share\\x"},
      {u"\\\\srv\\share", u"/mnt/share", u"\\\\srv\\share2\\x", u"\\\\srv\\share2\\x"},
      // Nothing remembered.
      {u"", u"/media/b", u"/media/a/x.txt", u"/media/a/x.txt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(std::u16string(r.remembered) + u" -> " + r.drive + u": " + r.path));
    // Assigned directly, not through RememberOldDrive, so that each row's value reaches
    // RelocatePath exactly as written, trailing slash included.
    RememberedDrive = r.remembered;
    AppDrive = r.drive;
    EXPECT_EQ(RelocatePath(r.path), r.expected);
  }
}
