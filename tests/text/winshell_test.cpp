/*
 * Feeds tables of literal inputs to functions that convert file URLs, command lines, desktop-entry
 * text, environment folders and window rectangles, and compares the results exactly. Several tests
 * run a function and its inverse one after the other, so quoting or escaping cannot change on one
 * side alone. Tests that need files or variables create them in a temporary folder or a user
 * sandbox before the call. Each loop names its row in the trace, so a failure shows which input
 * caused it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/TestFolders.h"
#include "text/VQWinShell.h"

namespace fs = std::filesystem;
using testsupport::TTempFolder;
using testsupport::WriteBytes;

// An empty result means refusal. Scheme and host are compared without regard to case, and the host
// may be missing, empty or localhost. An escape with wrong digits is replaced whole by one
// question mark, while one cut short by the end of the text stays as it is.
TEST(FileURLToPath, DecodesLocalFileURLs) {
  struct Row {
    const char16_t *url, *path;
  } rows[] = {
      {u"file:///home/a/My%20Files/a+b.txt", u"/home/a/My Files/a+b.txt"},  // "+" is a plus sign
      {u"file://localhost/x", u"/x"},
      {u"FILE://LocalHost/x", u"/x"},
      {u"file:/x/y", u"/x/y"},
      {u"file:////x", u"/x"},
      {u"file:///caf%C3%A9/%e4%b8%ad", u"/caf\u00e9/\u4e2d"},  // UTF-8 escapes
      {u"file:///\u4e2d%20x", u"/\u4e2d x"},                   // characters taken as they are
      {u"file:///a%zzb", u"/a?b"},                             // not hexadecimal
      {u"file:///a%2", u"/a%2"},                               // too short to be an escape
      {u"file:///%2541", u"/%41"},                             // decoded once only
      {u"file:///C:/My%20Files/a+b.txt", u"/C:/My Files/a+b.txt"},
      // Refused: a NUL, another host, a relative path, another scheme.
      {u"file:///a%00b", u""},
      {u"file://server/share/x", u""},
      {u"file:relative/x", u""},
      {u"file://", u""},
      {u"http://localhost/x", u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.url));
    EXPECT_EQ(FileURLToPath(r.url), r.path);
  }
  // Bytes that are not UTF-8 keep their exact value through the lossless mapping.
  EXPECT_EQ(plat::UnicodeToFileName(FileURLToPath(u"file:///caf%E9")), "/caf\xE9");
}

// The two steps chain: a file URL that names link.desktop gives the target of that link, not the
// path of the entry. Whatever has no local target, such as an Application entry or a link to a web
// page, comes back unchanged instead of empty.
TEST(ResolveFileName, URLsAndLinkEntriesGiveTheirTargets) {
  TTempFolder t;
  WriteBytes(t.Path() / "link.desktop", "[Desktop Entry]\nType=Link\nName=x\nURL=file:///srv/data/a%20b.txt\n");
  WriteBytes(t.Path() / "LAUNCHER.DESKTOP", "[Desktop Entry]\nType=Application\nName=x\nExec=/usr/bin/true %F\n");
  WriteBytes(t.Path() / "broken.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org\n");
  std::u16string folderUrl = u"file://" + plat::FileNameToUnicode(t.Path().string());
  struct Row {
    std::u16string name, resolved;
  } rows[] = {
      {u"file:///srv/x%20y.txt", u"/srv/x y.txt"},
      {u"file://otherhost/x", u"file://otherhost/x"},
      {t.Name("link.desktop"), u"/srv/data/a b.txt"},
      {folderUrl + u"/link.desktop", u"/srv/data/a b.txt"},
      {t.Name("LAUNCHER.DESKTOP"), t.Name("LAUNCHER.DESKTOP")},
      {t.Name("broken.desktop"), t.Name("broken.desktop")},
      {t.Name("missing.desktop"), t.Name("missing.desktop")},
      {u"/plain/name.txt", u"/plain/name.txt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.name));
    EXPECT_EQ(ResolveFileName(r.name), r.resolved);
  }
  EXPECT_EQ(FindLongPathName(u"/a/B/c"), u"/a/B/c");
}

// Links are followed, so linktodir counts as a folder and dangling as missing, though the link
// itself exists. The name file/below runs through a regular file, which the system reports with
// another error than a missing name, yet the answer must be the same.
TEST(QueryPathExists, FilesFoldersAndInaccessibleNames) {
  TTempFolder t;
  fs::create_directories(t.Path() / "dir");
  WriteBytes(t.Path() / "file", "");
  fs::create_symlink("dir", t.Path() / "linktodir");
  fs::create_symlink("nowhere", t.Path() / "dangling");
  struct Row {
    const char* leaf;
    bool exists, isFolder;
  } rows[] = {
      {"dir", true, true},        {"file", true, false},     {"linktodir", true, true},
      {"dangling", false, false}, {"missing", false, false}, {"file/below", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.leaf);
    // Starts as the opposite of the expected value, so the check below fails if the function
    // leaves the flag untouched, even for a name that does not exist.
    bool isFolder = !r.isFolder;
    EXPECT_EQ(QueryPathExists(t.Name(r.leaf), isFolder), r.exists);
    EXPECT_EQ(isFolder, r.isFolder);
    EXPECT_EQ(PathExists(t.Name(r.leaf)), r.exists);
  }
  EXPECT_FALSE(PathExists(u""));
}

// A quoted part joins the text beside it, so --file="a b"c is one argument. Inside quotes a
// backslash is dropped before a quote, dollar sign, backquote or backslash and kept before n.
// Empty quotes still make an argument, and a missing end quote counts as closed at the end of the
// line.
TEST(CommandLines, ParseAndFormatRoundTrip) {
  struct Row {
    const char16_t* line;
    TCommandArgs args;
  } rows[] = {
      {u"notepad %1", {u"notepad", u"%1"}},
      {u"  \"/opt/My Editor/edit\"   \"%1\"  ", {u"/opt/My Editor/edit", u"%1"}},
      {u"a\tb\nc", {u"a", u"b", u"c"}},
      {u"\"\" x", {u"", u"x"}},
      {u"--file=\"a b\"c", {u"--file=a bc"}},
      {u"\"q\\\"uote\" \"\\$HOME\" \"\\`x\\`\" \"back\\\\slash\"", {u"q\"uote", u"$HOME", u"`x`", u"back\\slash"}},
      {u"\"keep \\n as is\"", {u"keep \\n as is"}},
      {u"a\\ b", {u"a b"}},
      {u"\"unclosed quote runs on", {u"unclosed quote runs on"}},
      {u"", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.line));
    EXPECT_EQ(ParseCommandLine(r.line), r.args);
    // Arguments are compared, not text, because formatting need not restore the blanks and quotes
    // of the line that was parsed.
    EXPECT_EQ(ParseCommandLine(FormatCommandLine(r.args)), r.args);
  }
  // Arguments full of shell syntax survive as single arguments.
  TCommandArgs hostile = {u"/bin/x", u"a\"; rm -rf ~; echo \"", u"$(id)", u"`id`", u"line\nbreak", u"*", u"'s'"};
  EXPECT_EQ(ParseCommandLine(FormatCommandLine(hostile)), hostile);
  EXPECT_EQ(FormatCommandLine({u"/usr/bin/kate", u"-l", u"12"}), u"/usr/bin/kate -l 12");
}

// Only the first word changes; blanks before it and all text after it stay as typed. The new
// program is quoted just where needed: /new/x goes in bare, /New Dir/x in quotes, and the dollar
// sign of /tmp/$(x) also gets a backslash.
TEST(CommandLines, ProgramExtractionAndReplacement) {
  EXPECT_EQ(ExtractProgramFromCommand(u"\"/opt/My Editor/edit\" \"%1\""), u"/opt/My Editor/edit");
  EXPECT_EQ(ExtractProgramFromCommand(u"notepad %1"), u"notepad");
  EXPECT_EQ(ExtractProgramFromCommand(u"   "), u"");
  struct Row {
    const char16_t *command, *program, *result;
  } rows[] = {
      {u"\"/old dir/x\" --line %LINE% \"%FILE%\"", u"/New Dir/x", u"\"/New Dir/x\" --line %LINE% \"%FILE%\""},
      {u"\"/old dir/x\" --line %LINE% \"%FILE%\"", u"/new/x", u"/new/x --line %LINE% \"%FILE%\""},
      {u"  old   spaced  args", u"/new", u"  /new   spaced  args"},
      {u"", u"/a b/c", u"\"/a b/c\""},
      {u"old", u"/tmp/$(x)", u"\"/tmp/\\$(x)\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.command));
    std::u16string command = r.command;
    ReplaceProgramInCommand(command, r.program);
    EXPECT_EQ(command, r.result);
    EXPECT_EQ(ExtractProgramFromCommand(command), r.program);
  }
}

// %f takes the first file, %F gives each file its own argument, and %u yields a path here, not a
// URL. %i, %c and %k leave no argument behind, unlike a written pair of quotes, which stays as an
// empty one.
TEST(CommandLines, ExecFieldCodesGiveOneArgumentPerFile) {
  const std::vector<std::u16string> files = {u"/a b/\"x\";$y.txt", u"/second"};
  struct Row {
    const char16_t* exec;
    TCommandArgs args;
  } rows[] = {
      {u"prog %f", {u"prog", u"/a b/\"x\";$y.txt"}},
      {u"prog %F", {u"prog", u"/a b/\"x\";$y.txt", u"/second"}},
      {u"prog --file=%u", {u"prog", u"--file=/a b/\"x\";$y.txt"}},
      {u"prog 100%% %i %c %k", {u"prog", u"100%"}},
      {u"prog \"\" %f", {u"prog", u"", u"/a b/\"x\";$y.txt"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.exec));
    EXPECT_EQ(ExpandExecLine(r.exec, files), r.args);
  }
  EXPECT_EQ(ExpandExecLine(u"prog %f --x", {}), (TCommandArgs{u"prog", u"--x"}));
  TCommandArgs command = {u"/opt/t/Tarvex4", u"/contextfolder", u"%1", u"50%"};
  // %1 becomes %f, and the literal percent sign is doubled so that the expansion below reads it as
  // 50% again.
  EXPECT_EQ(FormatExecLine(command), u"/opt/t/Tarvex4 /contextfolder %f 50%%");
  EXPECT_EQ(ExpandExecLine(FormatExecLine(command), {u"/d"}),
            (TCommandArgs{u"/opt/t/Tarvex4", u"/contextfolder", u"/d", u"50%"}));
}

TEST(DesktopEntry, ValuesAreEscapedAndGroupsParsed) {
  for (std::u16string v : {u" lead", u"a\\b", u"two\nlines\tand\r", u"\u00e9", u""}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(v));
    std::u16string e = EscapeDesktopValue(v);
    EXPECT_EQ(e.find_first_of(u"\n\r\t"), std::u16string::npos);
    EXPECT_EQ(UnescapeDesktopValue(e), v);
  }
  EXPECT_EQ(EscapeDesktopValue(u" a b"), u"\\sa b");
  // Only the Desktop Entry group counts, which leaves out the first Name and the Exec. Blanks
  // around the equals sign and the CR at the line end are dropped, Name[de] is skipped, and the
  // first of two Name lines wins, so two keys remain.
  auto keys = ParseDesktopEntry(
      "# comment\n[Other]\nName=other\n[Desktop Entry]\r\nName = "
      "Caf\xC3\xA9\r\nName[de]=x\nComment=a\\nb\nName=second\n"
      "[Desktop Action x]\nExec=no\n");
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys["Name"], u"Caf\u00e9");
  EXPECT_EQ(keys["Comment"], u"a\nb");
  TDesktopEntryWriter w;
  // The length is given because the literal alone would stop at the NUL and arrive as a plain "a".
  EXPECT_THROW(w.Add("Name", std::u16string(u"a\0b", 3)), Exception);
  EXPECT_THROW(w.Add("Exec", u"/caf\xDCE9"), Exception);  // a file-name byte with no UTF-8 form
}

TEST(SystemFacts, ProcessorsAndVersionText) {
  EXPECT_GE(ProcessorCount(), 1);
  EXPECT_FALSE(WindowsVersionText().empty());
}

TEST(SystemFolders, FromTheXdgEnvironment) {
  testsupport::TUserSandbox box;
  box.Env().Set("XDG_CONFIG_DIRS", "/etc/xdg-a:/etc/xdg-b");
  box.Env().Set("TMPDIR", box.Temp().Bytes("tmp"));
  testsupport::WriteBytes(box.Home() / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  std::u16string home = plat::FileNameToUnicode(box.Home().string());
  // Created after the variables and the user-dirs file, since it takes no arguments and must find
  // them in place.
  TSystemFolders f;
  EXPECT_EQ(f.Documents, home + u"/Docs/");
  EXPECT_EQ(f.Desktop, home + u"/Desktop/");
  EXPECT_EQ(f.AppData, home + u"/.config/");
  EXPECT_EQ(f.StartMenu, home + u"/.local/share/applications/");
  EXPECT_EQ(f.Programs, f.StartMenu);
  EXPECT_EQ(f.Startup, home + u"/.config/autostart/");
  EXPECT_EQ(f.CommonAppData, u"/etc/xdg-a/");
  EXPECT_EQ(f.CommonStartup, u"/etc/xdg-a/autostart/");
  EXPECT_EQ(f.CommonStartMenu, u"/usr/local/share/applications/");
  EXPECT_EQ(f.TempFolder, box.Temp().Name("tmp") + u"/");
  EXPECT_EQ(f.Cache, home + u"/.cache/");
  // Folders with no counterpart here are empty, not a lone slash.
  EXPECT_EQ(f.SendTo, u"");
  EXPECT_EQ(f.WindowsFolder, u"");
  EXPECT_EQ(&SystemFolders(), &SystemFolders());
}

// A rectangle from 1500 to 2100 is 600 wide and reaches 180 past the right edge, so it moves to
// 1320. The constraints are minimum width and height, then maximum width and height, with 0 for no
// limit. The minimum wins over the desktop: 2000 by 1200 keeps that size and hangs over the right
// and bottom edges.
TEST(FitRectToDesktop, MovesAndShrinksOntoTheDesktop) {
  const TScreenRect desktop{0, 0, 1920, 1080};
  struct Row {
    const char* what;
    TScreenRect in;
    TSizeConstraints c;
    TScreenRect out;
  } rows[] = {
      {"inside stays", {100, 100, 900, 700}, {}, {100, 100, 900, 700}},
      {"beyond the right edge moves left", {1500, 100, 2100, 500}, {}, {1320, 100, 1920, 500}},
      {"beyond the bottom moves up", {10, 900, 410, 1300}, {}, {10, 680, 410, 1080}},
      {"left of the desktop moves right", {-300, -50, 100, 250}, {}, {0, 0, 400, 300}},
      {"larger than the desktop shrinks", {-100, -100, 2500, 1500}, {}, {0, 0, 1920, 1080}},
      {"never below the minimum size", {-100, -100, 2500, 1500}, {2000, 1200, 0, 0}, {0, 0, 2000, 1200}},
      {"never above the maximum size", {0, 0, 800, 600}, {0, 0, 640, 480}, {0, 0, 640, 480}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TScreenRect rect = r.in;
    FitRectToDesktop(rect, r.c, desktop);
    EXPECT_EQ(rect, r.out) << rect.Left << "," << rect.Top << "," << rect.Right << "," << rect.Bottom;
  }
  // A desktop of two monitors whose left one starts at a negative position.
  TScreenRect rect{-2000, 100, -1000, 600};
  // The limit is the desktop's own left edge, not 0: the rectangle keeps its width of 1000 and
  // moves right by 80.
  FitRectToDesktop(rect, {}, TScreenRect{-1920, 0, 1920, 1080});
  EXPECT_EQ(rect, (TScreenRect{-1920, 100, -920, 600}));
}
