// Private temporary subfolders: made in the preference's folder, mode 0700, never the same name twice, and a
// failure raised rather than a shared folder used.
#include "platform/privatefolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/exceptions.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"
#include "support/TestFolders.h"

namespace {

namespace fs = std::filesystem;

TEST(PrivateFolders, SubfoldersAreNewPrivateAndInTheTemporaryFolder) {
  testsupport::TTempFolder t;
  fs::create_directories(t.Path() / "pref");
  plat::SetTempFolderPreference(plat::FileNameToUnicode((t.Path() / "pref").string()));
  const fs::path a = plat::UnicodeToFileName(plat::CreatePrivateTempSubfolder(u"tvz"));
  const fs::path b = plat::UnicodeToFileName(plat::CreatePrivateTempSubfolder(u"tvz"));
  EXPECT_NE(a, b);
  for (const fs::path& p : {a, b}) {
    EXPECT_EQ(p.parent_path(), t.Path() / "pref");
    EXPECT_EQ(p.filename().string().rfind("tvz", 0), 0u);
    EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_all);
  }
  // A folder that cannot hold it: an error, not a folder elsewhere.
  plat::SetTempFolderPreference(plat::FileNameToUnicode((t.Path() / "missing").string()));
  EXPECT_THROW(plat::CreatePrivateTempSubfolder(u"tvz"), EFCreateError);
  plat::SetTempFolderPreference({});
}

// A temporary file without a name: what is appended reads back at its offsets, nothing shows in the folder, and a
// folder that cannot hold it raises.
TEST(PrivateFolders, UnnamedTemporaryFilesReadBackAndLeaveNoName) {
  testsupport::TTempFolder t;
  fs::create_directories(t.Path() / "pref");
  plat::SetTempFolderPreference(plat::FileNameToUnicode((t.Path() / "pref").string()));
  {
    plat::TUnnamedTempFile File;
    const std::string First = "first piece", Second(100000, 'x');
    EXPECT_EQ(File.Append(First.data(), First.size()), 0);
    EXPECT_EQ(File.Append(Second.data(), Second.size()), static_cast<int64_t>(First.size()));
    EXPECT_EQ(File.Size(), static_cast<int64_t>(First.size() + Second.size()));
    EXPECT_TRUE(fs::is_empty(t.Path() / "pref"));
    std::string Back(Second.size(), '\0');
    File.Read(static_cast<int64_t>(First.size()), Back.data(), Back.size());
    EXPECT_EQ(Back, Second);
    Back.assign(First.size(), '\0');
    File.Read(0, Back.data(), Back.size());
    EXPECT_EQ(Back, First);
    // Past the end: fewer bytes than asked.
    EXPECT_THROW(File.Read(File.Size() - 1, Back.data(), 2), EReadError);
  }
  EXPECT_TRUE(fs::is_empty(t.Path() / "pref"));
  plat::SetTempFolderPreference(plat::FileNameToUnicode((t.Path() / "missing").string()));
  EXPECT_THROW(plat::TUnnamedTempFile(), EFCreateError);
  plat::SetTempFolderPreference({});
}

}  // namespace
