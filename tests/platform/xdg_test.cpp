/*
 * Feeds chosen environment values, a sample of user-dirs text and a real config file to the folder
 * lookups and compares the paths they give. The expected paths carry no trailing slash, and
 * relative values give way to a default or to an empty result.
 */
#include "platform/xdg.h"

#include <gtest/gtest.h>

#include "support/TestFolders.h"

using testsupport::TScopedEnv;

TEST(Xdg, BaseFoldersFromTheEnvironmentOrHome) {
  TScopedEnv env;
  env.Set("HOME", "/home/u/");
  env.Set("XDG_CONFIG_HOME", "/cfg/");
  env.Set("XDG_DATA_HOME", "relative/ignored");
  // An empty variable counts as unset, so the cache folder falls back to the one under HOME.
  env.Set("XDG_CACHE_HOME", "");
  env.Set("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(plat::HomeFolder(), u"/home/u");
  EXPECT_EQ(plat::XdgConfigHome(), u"/cfg");
  EXPECT_EQ(plat::XdgDataHome(), u"/home/u/.local/share");
  EXPECT_EQ(plat::XdgCacheHome(), u"/home/u/.cache");
  EXPECT_EQ(plat::XdgRuntimeDir(), u"");
  env.Set("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(plat::XdgRuntimeDir(), u"/run/user/1000");
}

TEST(Xdg, FolderListsDropRelativeEntriesAndFallBack) {
  TScopedEnv env;
  // "rel" and the two empty entries after the last colons are dropped, which leaves two folders in
  // their given order.
  env.Set("XDG_DATA_DIRS", "/opt/share:rel:/usr/share/::");
  EXPECT_EQ(plat::XdgDataDirs(), (std::vector<std::u16string>{u"/opt/share", u"/usr/share"}));
  // With its only entry dropped the list would be empty, so the defaults apply as if the variable
  // were unset.
  env.Set("XDG_DATA_DIRS", "rel");
  EXPECT_EQ(plat::XdgDataDirs(), (std::vector<std::u16string>{u"/usr/local/share", u"/usr/share"}));
  env.Set("XDG_CONFIG_DIRS", std::nullopt);
  EXPECT_EQ(plat::XdgConfigDirs(), std::vector<std::u16string>{u"/etc/xdg"});
}

TEST(Xdg, UserDirsEntries) {
  // An entry counts only if it is quoted, closed, and absolute or led by "$HOME/". "$HOMEX/pics"
  // shows that a longer variable name must not be taken for $HOME followed by "X/pics".
  const char* text =
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n"
      "XDG_MUSIC_DIR=\"/srv/music/\"\n"
      "XDG_VIDEOS_DIR=\"videos\"\n"
      "XDG_PICTURES_DIR=\"$HOMEX/pics\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/unclosed\n"
      "XDG_TEMPLATES_DIR=\"$HOME/\"\n";
  struct Row {
    const char* name;
    const char16_t* expected;
  } rows[] = {
      {"DESKTOP", u"/home/u/Schreibtisch"},
      {"DOCUMENTS", u"/home/u/My \"Docs\""},
      {"MUSIC", u"/srv/music"},
      {"VIDEOS", u""},
      {"PICTURES", u""},
      {"DOWNLOAD", u""},
      {"TEMPLATES", u"/home/u"},
      {"PUBLICSHARE", u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(plat::ParseUserDirsEntry(text, r.name, u"/home/u"), r.expected);
  }
}

TEST(Xdg, UserDirFromTheConfigFileWithFallbacks) {
  testsupport::TUserSandbox box;
  std::u16string home = plat::FileNameToUnicode(box.Home().string());
  EXPECT_EQ(plat::XdgUserDir("DOCUMENTS"), home);
  EXPECT_EQ(plat::XdgUserDir("DESKTOP"), home + u"/Desktop");
  // Written after the first lookups, so the same call must now give the new folder and not an
  // earlier answer.
  testsupport::WriteBytes(box.Home() / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(plat::XdgUserDir("DOCUMENTS"), home + u"/Dokumente");
}

TEST(Xdg, TempFolder) {
  TScopedEnv env;
  env.Set("TMPDIR", "/var/tmp/");
  EXPECT_EQ(plat::TempFolder(), u"/var/tmp");
  env.Set("TMPDIR", std::nullopt);
  EXPECT_EQ(plat::TempFolder(), u"/tmp");
}
