// Private temporary subfolders: made in the preference's folder, mode 0700, never the same name twice, and a
// failure raised rather than a shared folder used.
#include "platform/privatefolders.h"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
