// The desktop's default application for a file, read from desktop files and MIME application lists that the test
// writes into XDG folders of its own.
#include <gtest/gtest.h>

#include "mainwindow/PopupExternalEditorsDesktop.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

namespace {

class DesktopApps : public ::testing::Test {
 protected:
  testsupport::TUserSandbox Sandbox;
  std::filesystem::path Config, Data, SystemData;

  void SetUp() override {
    Config = Sandbox.Home() / ".config";
    Data = Sandbox.Home() / ".local/share";
    SystemData = Sandbox.Temp().Path() / "system";
    std::filesystem::create_directories(Data / "applications");
    std::filesystem::create_directories(SystemData / "applications");
    // The system's folder stays last: the MIME type database lives there.
    Sandbox.Env().Set("XDG_DATA_DIRS", SystemData.string() + ":/usr/share");
    Sandbox.Env().Set("XDG_CONFIG_DIRS", (Sandbox.Temp().Path() / "etc").string());
    Sandbox.Env().Set("XDG_CURRENT_DESKTOP", "Test");
  }
  void Write(const std::filesystem::path& Path, const std::string& Text) {
    std::filesystem::create_directories(Path.parent_path());
    testsupport::WriteBytes(Path, Text);
  }
  void App(const std::string& Id, const std::string& Extra) {
    Write(SystemData / "applications" / Id,
          "[Desktop Entry]\nType=Application\nName=" + Id + "\nExec=" + Id + " %U\n" + Extra);
  }
  static std::string Found(const TDesktopApp& A) { return plat::Utf16ToUtf8(A.Id); }
};

TEST_F(DesktopApps, TheDefaultApplicationFollowsTheListsInTheirOrder) {
  App("pad.desktop",
      "Actions=new;edit;\n\n[Desktop Action new]\nExec=pad --new\n\n[Desktop Action edit]\nName=Edit\n"
      "Exec=pad --edit %f\n");
  App("viewer.desktop", "");
  App("hidden.desktop", "Hidden=true\n");
  App("cached.desktop", "");
  // The system list names an application that is not installed first, then one that is.
  Write(SystemData / "applications/mimeapps.list",
        "[Default Applications]\ntext/plain=missing.desktop;viewer.desktop;\nimage/png=viewer.desktop\n");
  Write(SystemData / "applications/mimeinfo.cache", "[MIME Cache]\napplication/x-thing=cached.desktop;\n");
  EXPECT_EQ(Found(DefaultApplicationForType(u"text/plain")), "viewer.desktop");
  // The user's list comes first; a desktop's own list before it; a hidden application is none.
  Write(Config / "mimeapps.list", "[Default Applications]\ntext/plain=pad.desktop\nimage/png=hidden.desktop\n");
  const TDesktopApp pad = DefaultApplicationForType(u"text/plain");
  EXPECT_EQ(Found(pad), "pad.desktop");
  EXPECT_EQ(pad.EditExec, u"pad --edit %f");
  EXPECT_EQ(Found(DefaultApplicationForType(u"image/png")), "viewer.desktop");
  Write(Config / "test-mimeapps.list", "[Default Applications]\ntext/plain=viewer.desktop\n");
  EXPECT_EQ(Found(DefaultApplicationForType(u"text/plain")), "viewer.desktop");
  EXPECT_TRUE(DefaultApplicationForType(u"text/plain").EditExec.empty()) << "no edit action named";
  // Without a default: the cache of the applications folders; without any: none.
  EXPECT_EQ(Found(DefaultApplicationForType(u"application/x-thing")), "cached.desktop");
  EXPECT_FALSE(DefaultApplicationForType(u"application/x-nothing").Valid());
}

TEST_F(DesktopApps, AFileFallsBackToTheTypesItDerivesFrom) {
  App("pad.desktop", "");
  Write(Config / "mimeapps.list", "[Default Applications]\ntext/plain=pad.desktop\n");
  // A C source is plain text too; a file inside an archive goes by its name.
  EXPECT_EQ(Found(DefaultApplicationForFile(u"/nowhere/x.c")), "pad.desktop");
  EXPECT_EQ(Found(DefaultApplicationForFile(u"/nowhere/a.zip::dir/x.txt")), "pad.desktop");
  EXPECT_FALSE(DefaultApplicationForFile(u"/nowhere/x.png").Valid());
}

TEST_F(DesktopApps, DesktopFilesAndTheirArguments) {
  EXPECT_FALSE(ReadDesktopApp("[Desktop Entry]\nType=Link\nExec=x\n", u"l.desktop").Valid());
  EXPECT_FALSE(ReadDesktopApp("[Desktop Entry]\nType=Application\nName=x\n", u"n.desktop").Valid());
  EXPECT_FALSE(ReadDesktopApp("garbage", u"g.desktop").Valid());
  // An action group header must start a line.
  const TDesktopApp a = ReadDesktopApp(
      "[Desktop Entry]\nType=Application\nName=A\nExec=a %f\nComment=[Desktop Action edit]\nActions=edit\n", u"a");
  EXPECT_TRUE(a.EditExec.empty());
  EXPECT_EQ(DesktopAppArguments(u"pad --line 1 %f", u"/d/-x $(y) \"q\".txt"),
            (std::vector<std::u16string>{u"pad", u"--line", u"1", u"/d/-x $(y) \"q\".txt"}));
  EXPECT_EQ(DesktopAppArguments(u"\"/opt/my app/run\" %U", u"/f"),
            (std::vector<std::u16string>{u"/opt/my app/run", u"/f"}));
  EXPECT_FALSE(FindDesktopApp(u"../escape.desktop").Valid());
}

}  // namespace
