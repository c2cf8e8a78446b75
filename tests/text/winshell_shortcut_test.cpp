/*
 * Saves shortcuts through TShellLink in a temporary folder, loads them into a fresh object and
 * also checks the result on disk by other means. The saved name picks the form: a .desktop name
 * gives a desktop entry, the other names saved here a symbolic link. Names that cannot be loaded
 * or saved must raise an Exception, while ResolveShortcut hands such a name back unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestFolders.h"
#include "text/DesktopEntry.h"
#include "text/ShellLink.h"

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::TTempFolder;
using testsupport::WriteBytes;

TEST(ShellLink, LauncherRoundTripKeepsEveryStoredField) {
  TTempFolder t;
  TShellLink out;
  out.Path = u"/opt/My Apps/Tarvex4";
  // The inner quotes and the percent sign are the hard part: in an Exec line % starts a field
  // code, so a literal one needs escaping on the way out and must come back as 100%.
  out.Arguments = u"/sendto \"a \\\"quoted\\\" arg\" 100%";
  out.Description = u"Search\nwith Tarvex";
  out.IconPath = u"/opt/My Apps/tarvex.png";
  out.WorkingDirectory = u"/home/u/work dir";
  out.HotKey = 0x0641;
  out.Save(t.Name("Tarvex.desktop"));

  // The file is a desktop entry whose Exec gives the target, the arguments and then the dropped files.
  auto keys = ParseDesktopEntry(ReadBytes(t.Path() / "Tarvex.desktop"));
  EXPECT_EQ(keys["Type"], u"Application");
  // No field supplies this name; it matches the file name without .desktop.
  EXPECT_EQ(keys["Name"], u"Tarvex");
  EXPECT_EQ(ExpandExecLine(keys["Exec"], {u"/x y"}),
            (TCommandArgs{u"/opt/My Apps/Tarvex4", u"/sendto", u"a \"quoted\" arg", u"100%", u"/x y"}));

  TShellLink in;
  in.Load(t.Name("Tarvex.desktop"));
  EXPECT_EQ(in.Kind, TShortcutKind::Launcher);
  EXPECT_EQ(in.Path, out.Path);
  // Compared as split arguments, so the loaded text may be quoted differently as long as it yields
  // the same list.
  EXPECT_EQ(ParseCommandLine(in.Arguments), ParseCommandLine(out.Arguments));
  EXPECT_EQ(in.Description, out.Description);
  EXPECT_EQ(in.IconPath, out.IconPath);
  EXPECT_EQ(in.WorkingDirectory, out.WorkingDirectory);
  EXPECT_EQ(in.HotKey, 0);  // has no place in the file
}

TEST(ShellLink, OtherNamesAreSymbolicLinks) {
  TTempFolder t;
  fs::create_directories(t.Path() / "sendto");
  WriteBytes(t.Path() / "sendto/Tarvex", "an old regular file in the way");
  TShellLink out;
  out.Path = u"/opt/t/Tarvex4";
  out.Save(t.Name("sendto/Tarvex"));
  EXPECT_TRUE(fs::is_symlink(t.Path() / "sendto/Tarvex"));
  EXPECT_EQ(fs::read_symlink(t.Path() / "sendto/Tarvex"), "/opt/t/Tarvex4");
  out.Path = u"/opt/t2/Tarvex4";
  out.Save(t.Name("sendto/Tarvex"));  // replaced, never missing in between
  EXPECT_EQ(fs::read_symlink(t.Path() / "sendto/Tarvex"), "/opt/t2/Tarvex4");
  // A single entry shows that replacing the link twice left no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Path() / "sendto"), fs::directory_iterator()), 1);

  fs::create_symlink("../target.txt", t.Path() / "sendto/rel");
  TShellLink in;
  in.Load(t.Name("sendto/rel"));
  EXPECT_EQ(in.Kind, TShortcutKind::SymbolicLink);
  // The relative target counts from the link's own folder: sendto/../target.txt becomes target.txt
  // in the temporary folder, which need not exist.
  EXPECT_EQ(in.Path, t.Name("target.txt"));

  // A link cannot carry arguments or a start folder: saving one would lose them.
  out.Arguments = u"/sendto";
  EXPECT_THROW(out.Save(t.Name("sendto/WithArgs")), Exception);
  EXPECT_FALSE(fs::exists(t.Path() / "sendto/WithArgs"));
}

TEST(ShellLink, LoadAndSaveFailuresNameTheFile) {
  TTempFolder t;
  WriteBytes(t.Path() / "plain.txt", "not a shortcut");
  WriteBytes(t.Path() / "noexec.desktop", "[Desktop Entry]\nType=Application\nName=x\n");
  WriteBytes(t.Path() / "web.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org/\n");
  fs::create_directories(t.Path() / "dir.desktop");
  for (const char* leaf : {"plain.txt", "noexec.desktop", "web.desktop", "missing.desktop", "dir.desktop"}) {
    SCOPED_TRACE(leaf);
    TShellLink link;
    try {
      link.Load(t.Name(leaf));
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Cannot load " + t.Name(leaf));
    }
    EXPECT_EQ(ResolveShortcut(t.Name(leaf)), t.Name(leaf));
  }
  TShellLink noTarget;
  EXPECT_THROW(noTarget.Save(t.Name("x.desktop")), Exception);
  TShellLink link;
  // With a target set, the folder at that name is the only obstacle left.
  link.Path = u"/opt/t";
  try {
    link.Save(t.Name("dir.desktop"));
    ADD_FAILURE() << "saved over a folder";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Cannot save " + t.Name("dir.desktop"));
  }
}
