/*
 * Registers and removes shell verbs as desktop entries in a throwaway user home, then inspects the
 * files on disk. Registration checks the names, finds the MIME types of the file type in the
 * globs2 databases, writes an entry named after owner, verb and type, and records it in a
 * manifest. Removal relies on that manifest, so a file it does not list, or one changed since,
 * stays. The fixture sets up the databases and the environment before a test makes its first call.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestFolders.h"
#include "text/AppLocation.h"
#include "text/VQWinShell.h"

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// A user whose data home and shared MIME database live in a temporary folder: ".xyz" files have a type
// in the user's database, ".Abc" (case-sensitive) and ".txt" in the system's one.
class ShellVerbs : public ::testing::Test {
 protected:
  // Each globs2 line is weight, type and pattern, with cs marking a case-sensitive one. The
  // pattern *.xyz stands in both databases, with weight 60 for the user and 40 for the system, so
  // a lookup that ignored weights or read one database alone could be noticed.
  ShellVerbs() {
    fs::create_directories(box_.Home() / ".local/share/mime");
    WriteBytes(box_.Home() / ".local/share/mime/globs2", "# user\n60:application/x-xyz:*.xyz\n");
    fs::path system = box_.Temp().Path() / "system-share";
    fs::create_directories(system / "mime");
    WriteBytes(system / "mime/globs2", "50:text/plain:*.txt\n50:application/x-abc:*.Abc:cs\n40:text/x-low:*.xyz\n");
    box_.Env().Set("XDG_DATA_DIRS", system.string());
    // Only the paths are set here. The folders are left for registration to create, because one
    // test checks that refused names do not even bring the applications folder into being.
    apps_ = box_.Home() / ".local/share/applications";
    manifest_ = box_.Home() / ".local/share/Tarvex/desktop-files.list";
  }
  fs::path Entry(const std::string& leaf) const { return apps_ / leaf; }

  testsupport::TUserSandbox box_;
  fs::path apps_, manifest_;
};

}  // namespace

TEST_F(ShellVerbs, FolderVerbIsADesktopEntryWithItsMimeType) {
  TCommandArgs command = {u"/opt/My Tarvex/Tarvex4", u"/contextfolder", u"%1"};
  // The ampersand that marks a menu shortcut is dropped from the name, %1 turns into %f, and the
  // empty description leaves out the Comment line altogether.
  RegisterShellVerb(u"tarvex", u"Folder", u"", u"Tarvex", u"Search with &Tarvex 4...", command);
  EXPECT_EQ(ReadBytes(Entry("Tarvex-tarvex-folder.desktop")),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Search with Tarvex 4...\n"
            "Exec=\"/opt/My Tarvex/Tarvex4\" /contextfolder %f\n"
            "MimeType=inode/directory;\n"
            "NoDisplay=true\n");
  EXPECT_NE(ReadBytes(manifest_).find("Tarvex-tarvex-folder.desktop\t"), std::string::npos);
}

TEST_F(ShellVerbs, MimeTypesOfTheTypes) {
  EXPECT_EQ(ShellVerbMimeTypes(u"*"), u"application/octet-stream;text/plain;");
  EXPECT_EQ(ShellVerbMimeTypes(u"FOLDER"), u"inode/directory;");
  EXPECT_EQ(ShellVerbMimeTypes(u".xyz"), u"application/x-xyz;");  // the heavier glob wins
  // The *.txt pattern ignores case, so .TXT matches, while the case-sensitive *.Abc matches .Abc
  // and not .abc. A type without a match gives an empty string, which registration treats as a
  // failure.
  EXPECT_EQ(ShellVerbMimeTypes(u".TXT"), u"text/plain;");
  EXPECT_EQ(ShellVerbMimeTypes(u".Abc"), u"application/x-abc;");
  EXPECT_EQ(ShellVerbMimeTypes(u".abc"), u"");
  EXPECT_EQ(ShellVerbMimeTypes(u".unknown"), u"");
}

// Registering twice keeps one entry; removing it then leaves nothing behind, not even the manifest.
TEST_F(ShellVerbs, RegisterTwiceThenRemove) {
  RegisterShellVerb(u"tarvex", u".xyz", u"XYZ data", u"Tarvex", u"Search", {u"/opt/t/Tarvex4", u"%1"});
  RegisterShellVerb(u"tarvex", u".xyz", u"XYZ data", u"Tarvex", u"Search again", {u"/opt/t/Tarvex4", u"%1"});
  // Counting the whole folder also shows that replacing the entry left no second or temporary file
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(apps_), fs::directory_iterator()), 1);
  std::string entry = ReadBytes(Entry("Tarvex-tarvex-ext-xyz.desktop"));
  EXPECT_NE(entry.find("Name=Search again\n"), std::string::npos);
  EXPECT_NE(entry.find("Comment=XYZ data\n"), std::string::npos);
  EXPECT_NE(entry.find("MimeType=application/x-xyz;\n"), std::string::npos);

  // A second verb of the same owner is recorded beside the first.
  RegisterShellVerb(u"tarvexrecurse", u"*", u"", u"Tarvex", u"", {});
  std::string all = ReadBytes(Entry("Tarvex-tarvexrecurse-all.desktop"));
  // An empty caption falls back to the verb, and an empty command to this program with the file as
  // its argument.
  EXPECT_NE(all.find("Name=tarvexrecurse\n"), std::string::npos);
  EXPECT_NE(all.find("Exec=" + plat::Utf16ToUtf8(FormatExecLine({AppExeName, u"%1"})) + "\n"), std::string::npos);

  // The type is written in another case than at registration; it still finds the entry because
  // file names use the lower-case form.
  UnregisterShellVerb(u"tarvex", u".XYZ", u"Tarvex");
  EXPECT_FALSE(fs::exists(Entry("Tarvex-tarvex-ext-xyz.desktop")));
  // The manifest has to stay while it lists the second verb. Once that is removed too, the
  // manifest and its folder go.
  EXPECT_TRUE(fs::exists(manifest_));
  UnregisterShellVerb(u"tarvexrecurse", u"*", u"Tarvex");
  EXPECT_TRUE(fs::is_empty(apps_));
  EXPECT_FALSE(fs::exists(manifest_.parent_path()));
  UnregisterShellVerb(u"tarvexrecurse", u"*", u"Tarvex");  // removing again does nothing
}

// Removal deletes only what registration created and nobody changed since.
TEST_F(ShellVerbs, FilesThatAreNotOursStay) {
  fs::create_directories(apps_);
  WriteBytes(Entry("Tarvex-open-folder.desktop"), "someone else's entry");
  // Caught by hand instead of with EXPECT_THROW because the message is checked as well.
  try {
    RegisterShellVerb(u"open", u"Folder", u"", u"Tarvex", u"Open", {u"/x", u"%1"});
    ADD_FAILURE() << "registered over a foreign file";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), kShellVerbFailedMessage);
  }
  UnregisterShellVerb(u"open", u"Folder", u"Tarvex");
  EXPECT_EQ(ReadBytes(Entry("Tarvex-open-folder.desktop")), "someone else's entry");

  RegisterShellVerb(u"edited", u"Folder", u"", u"Tarvex", u"Edited", {u"/x", u"%1"});
  // The entry is still listed in the manifest, but its content is no longer what registration
  // wrote, so removal drops the record and keeps the file.
  WriteBytes(Entry("Tarvex-edited-folder.desktop"), "changed by the user");
  UnregisterShellVerb(u"edited", u"Folder", u"Tarvex");
  EXPECT_EQ(ReadBytes(Entry("Tarvex-edited-folder.desktop")), "changed by the user");
  EXPECT_FALSE(fs::exists(manifest_));  // forgotten all the same

  // A manifest edited to name files elsewhere, or files that are not plain names, deletes nothing.
  fs::create_directories(manifest_.parent_path());
  WriteBytes(box_.Home() / "victim.desktop", "x");
  WriteBytes(manifest_, "../../victim.desktop\t0\n../victim.desktop\t0\n");
  UnregisterShellVerb(u"victim", u"Folder", u"Tarvex");
  EXPECT_TRUE(fs::exists(box_.Home() / "victim.desktop"));
}

// Names become part of a file name, so slashes, blanks, line breaks and empty names are refused,
// as is a type other than Folder that lacks its leading dot or has an empty part, such as .a..b.
// Refusal shows in three ways: an empty file name, an exception when registering, and a silent
// return when removing.
TEST_F(ShellVerbs, NamesAreValidatedBeforeAnyPathIsBuilt) {
  struct Row {
    const char16_t *verb, *ext, *owner;
  } rows[] = {
      {u"../x", u"Folder", u"Tarvex"}, {u"a/b", u"Folder", u"Tarvex"}, {u"a\\b", u"Folder", u"Tarvex"},
      {u"", u"Folder", u"Tarvex"},     {u"a b", u"Folder", u"Tarvex"}, {u"a\nb", u"Folder", u"Tarvex"},
      {u"v", u"..", u"Tarvex"},        {u"v", u"./x", u"Tarvex"},      {u"v", u".a/b", u"Tarvex"},
      {u"v", u"txt", u"Tarvex"},       {u"v", u".a..b", u"Tarvex"},    {u"v", u".", u"Tarvex"},
      {u"v", u"Folder", u"../.."},     {u"v", u"Folder", u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(std::u16string(r.verb) + u" | " + r.ext + u" | " + r.owner));
    EXPECT_EQ(ShellVerbFileName(r.verb, r.ext, r.owner), u"");
    EXPECT_THROW(RegisterShellVerb(r.verb, r.ext, u"", r.owner, u"x", {u"/x"}), Exception);
    EXPECT_NO_THROW(UnregisterShellVerb(r.verb, r.ext, r.owner));
  }
  // Checked after all rows: a refused registration must stop before it creates the folder.
  EXPECT_FALSE(fs::exists(apps_));
  EXPECT_EQ(ShellVerbFileName(u"open_2", u".tar.gz", u"Tarvex"), u"Tarvex-open_2-ext-tar.gz.desktop");
  EXPECT_EQ(ShellVerbFileName(u"v", u".C++", u"T"), u"T-v-ext-c++.desktop");
  // A type without a MIME type here cannot be registered.
  EXPECT_THROW(RegisterShellVerb(u"v", u".unknown", u"", u"Tarvex", u"x", {u"/x"}), Exception);
}

// Text that reaches the entry is escaped so that it can neither break the file nor the command.
TEST_F(ShellVerbs, ValuesAreEscaped) {
  TCommandArgs command = {u"/opt/a \"b\"/$HOME`x`", u"--caption=two\nlines", u"%1", u"\\"};
  RegisterShellVerb(u"v", u"Folder", u" lead\nX-Injected=1", u"Tarvex", u"Cap\ntion", command);
  std::string text = ReadBytes(Entry("Tarvex-v-folder.desktop"));
  EXPECT_EQ(text.find("\nX-Injected"), std::string::npos);
  auto keys = ParseDesktopEntry(text);
  EXPECT_EQ(keys.count("X-Injected"), 0u);
  EXPECT_EQ(keys["Comment"], u" lead\nX-Injected=1");
  EXPECT_EQ(keys["Name"], u"Cap\ntion");
  // Two layers are undone in turn: parsing the entry removes the value escapes, then expanding the
  // line removes the quoting. The lone backslash and the line break inside an argument come back
  // intact only if both layers were written in the matching order.
  EXPECT_EQ(ExpandExecLine(keys["Exec"], {u"/the folder"}),
            (TCommandArgs{u"/opt/a \"b\"/$HOME`x`", u"--caption=two\nlines", u"/the folder", u"\\"}));
}
