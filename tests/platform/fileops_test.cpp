// Link status and targets, lookup failures, folder listings, and creating and removing folders, files and links.
#include "platform/fileops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/TestFolders.h"
#include "platform/exceptions.h"
#include "platform/fileinfo.h"
#include "platform/strings.h"

namespace fs = std::filesystem;
using testsupport::TTempFolder;
using testsupport::WriteBytes;

TEST(FileOps, LinkStatusTargetsAndLookupFailures) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "abc");
  fs::create_directories(t.Path() / "sub");
  fs::create_symlink("../a.txt", t.Path() / "sub" / "rel");  // relative to the link's folder
  fs::create_symlink(t.Path() / "gone", t.Path() / "dangling");
  plat::TFileStatus s;
  bool isLink = true;
  ASSERT_TRUE(plat::GetLinkStatus(t.Name("a.txt"), s, isLink));
  EXPECT_FALSE(isLink);
  EXPECT_TRUE(s.IsRegular);
  ASSERT_TRUE(plat::GetLinkStatus(t.Name("dangling"), s, isLink));  // the name itself exists
  EXPECT_TRUE(isLink);
  EXPECT_FALSE(s.IsRegular);
  EXPECT_FALSE(plat::GetLinkStatus(t.Name("none"), s, isLink));

  std::u16string target;
  ASSERT_TRUE(plat::ReadSymbolicLink(t.Name("sub/rel"), target));
  EXPECT_EQ(target, t.Name("a.txt"));
  EXPECT_FALSE(plat::ReadSymbolicLink(t.Name("a.txt"), target));  // no link

  struct Row {
    std::u16string name;
    bool found;
    plat::TLookupFailure failure;
  } rows[] = {
      {t.Name("sub/rel"), true, plat::TLookupFailure::None},
      {t.Name("none"), false, plat::TLookupFailure::Missing},
      {t.Name("a.txt/x"), false, plat::TLookupFailure::Missing},  // a file on the way
      {t.Name("dangling"), false, plat::TLookupFailure::Missing},
      {u"", false, plat::TLookupFailure::Missing},
      {t.Name(std::string(5000, 'x')), false, plat::TLookupFailure::NameTooLong},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.name).substr(0, 200));
    plat::TLookupFailure failure = plat::TLookupFailure::Other;
    EXPECT_EQ(plat::GetFileStatus(r.name, s, failure), r.found);
    EXPECT_EQ(failure, r.failure);
    EXPECT_EQ(plat::FileExists(r.name), r.found);
  }

  bool isFolder = false;
  EXPECT_TRUE(plat::FolderListsName(t.Name(""), u"sub", isFolder));
  EXPECT_TRUE(isFolder);
  EXPECT_TRUE(plat::FolderListsName(t.Name(""), u"dangling", isFolder));
  EXPECT_FALSE(isFolder);
  EXPECT_FALSE(plat::FolderListsName(t.Name(""), u"A.txt", isFolder));  // exact names only
  EXPECT_FALSE(plat::FolderListsName(t.Name("none"), u"a.txt", isFolder));
}

TEST(FileOps, FoldersFilesAndLinks) {
  TTempFolder t;
  plat::ForceFolders(t.Name("x/y/z"));
  EXPECT_TRUE(fs::is_directory(t.Path() / "x" / "y" / "z"));
  EXPECT_NO_THROW(plat::ForceFolders(t.Name("x/y")));  // existing folders are no failure
  WriteBytes(t.Path() / "file", "f");
  EXPECT_THROW(plat::ForceFolders(t.Name("file/sub")), Exception);

  EXPECT_FALSE(plat::RemoveEmptyFolder(t.Name("x")));  // not empty
  EXPECT_TRUE(plat::RemoveEmptyFolder(t.Name("x/y/z")));
  EXPECT_FALSE(fs::exists(t.Path() / "x" / "y" / "z"));
  EXPECT_TRUE(plat::RemoveFile(t.Name("file")));
  EXPECT_FALSE(plat::RemoveFile(t.Name("file")));

  // A link replaces an existing file under its name, and a second one replaces the first.
  WriteBytes(t.Path() / "target1", "1");
  WriteBytes(t.Path() / "shortcut", "old");
  ASSERT_TRUE(plat::ReplaceBySymbolicLink(t.Name("shortcut"), t.Name("target1")));
  EXPECT_EQ(fs::read_symlink(t.Path() / "shortcut"), t.Path() / "target1");
  ASSERT_TRUE(plat::ReplaceBySymbolicLink(t.Name("shortcut"), u"relative"));
  EXPECT_EQ(fs::read_symlink(t.Path() / "shortcut"), fs::path("relative"));
  EXPECT_FALSE(plat::ReplaceBySymbolicLink(t.Name("missing/shortcut"), u"x"));  // no folder to put it in
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(t.Path())) entries += e.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0u);  // no temporary link is left behind
}
