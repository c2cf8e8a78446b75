// Imported file listings: the seven ways of taking paths from a listing, what counts as a path, importing
// into a selection in the three mark modes, and the "import" element.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/TestFolders.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFileSelection.h"
#include "platform/stream.h"
#include "platform/strings.h"

using testsupport::TTempFolder;

namespace {

// Runs one extraction on a fresh list, so no case inherits a setting from the one before it. An
// empty Regex or RelativeBase means that the case does not use it.
std::vector<std::u16string> Paths(TImportFileListSplit Split, std::u16string_view Text, std::u16string Regex = {},
                                  std::u16string Base = {}) {
  TTarvexImportFileList list;
  list.Split = Split;
  list.Regex = std::move(Regex);
  list.RelativeBase = std::move(Base);
  std::vector<std::u16string> out;
  list.ExtractPaths(Text, out);
  return out;
}

using V = std::vector<std::u16string>;

}  // namespace

TEST(ImportFileList, ExtractPaths) {
  // Only the first line counts: the second starts with spaces, which are not trimmed away, and the
  // third is relative while no base is set.
  EXPECT_EQ(Paths(ifsLine, u"C:\\a.txt\r\n  C:\\b.txt\nrelative\\c.txt"), V{u"C:\\a.txt"});
  // U+2028, vertical tab and form feed end a line just as a line feed does. The empty pieces
  // between adjacent breaks give no entries, and a space inside a path is kept.
  EXPECT_EQ(Paths(ifsLine, u"/a b/c.txt\u2028/d\x0b/e\f\n\n/f"), (V{u"/a b/c.txt", u"/d", u"/e", u"/f"}));
  EXPECT_EQ(Paths(ifsComma, u"C:\\a.txt,C:\\b.txt"), (V{u"C:\\a.txt", u"C:\\b.txt"}));
  EXPECT_EQ(Paths(ifsLine, u"C:\\a.txt,C:\\b.txt"), V{});  // a comma separates no lines
  EXPECT_EQ(Paths(ifsSemicolon, u"/x;;/y;"), (V{u"/x", u"/y"}));
  // The last piece names a server but no share, so it is dropped without an error.
  EXPECT_EQ(Paths(ifsTab, u"/x\t\\\\srv\\share\\f.txt\t\\\\bad"), (V{u"/x", u"\\\\srv\\share\\f.txt"}));
  EXPECT_EQ(Paths(ifsSplit, u"C:\\a|C:\\b|C:\\c", u"\\|"), (V{u"C:\\a", u"C:\\b", u"C:\\c"}));
  // With a group named path, the text of the group is taken and not the whole match. The anchors
  // work per line, so both lines give a path.
  EXPECT_EQ(Paths(ifsRegex, u"file: /var/log/x.log\nfile: /etc/y\n", u"^file: (?<path>.*)$"),
            (V{u"/var/log/x.log", u"/etc/y"}));
  // Without such a group each whole match is a path, wherever it stands in the text.
  EXPECT_EQ(Paths(ifsRegex, u"see /a/b and /c", u"/[a-z]"), (V{u"/a", u"/b", u"/c"}));
  // Search mode picks paths out of running text. Quotes and the bar end a path, and the slashes of
  // a web address do not start one.
  EXPECT_EQ(Paths(ifsSearch,
                  u"Found \"C:\\data\\report.txt\" and \"/home/u/notes.md\" but not http://host/x.\n"
                  u"Also \\\\server\\share\\dir\\f.doc|/tmp/t"),
            (V{u"C:\\data\\report.txt", u"/home/u/notes.md", u"\\\\server\\share\\dir\\f.doc", u"/tmp/t"}));
  // The base only serves entries that begin with a parent reference: "../x.txt" climbs from
  // /base/dir to /base/x.txt, while "sub/y.txt" is still refused.
  EXPECT_EQ(Paths(ifsLine, u"../x.txt\nsub/y.txt", {}, u"/base/dir"), V{u"/base/x.txt"});
  // Both modes depend on an expression, so an empty one must raise the import error and not return
  // an empty list.
  for (TImportFileListSplit mode : {ifsRegex, ifsSplit}) {
    try {
      Paths(mode, u"/x");
      ADD_FAILURE() << "no failure without an expression";
    } catch (const ETarvexOverallException& e) {
      EXPECT_EQ(e.ErrorType, tveImportFileList);
      EXPECT_NE(e.Message().find(u"Please specify the regular expression"), std::u16string::npos);
    }
  }
}

TEST(ImportFileList, ValidPaths) {
  // The shortest accepted forms are a lone slash and a drive with its backslash. A network path
  // needs a share after the server.
  for (std::u16string_view p : {u"/", u"/a", u"C:\\", u"c:\\a\\b.txt", u"\\\\srv 1\\sh$\\x"})
    EXPECT_TRUE(IsValidImportPath(p)) << plat::Utf16ToUtf8(p);
  // Each entry breaks one rule, among them a leading space, a drive without its backslash, a
  // doubled backslash, a wildcard, a server without a share, a digit as drive letter and a line
  // break inside the path.
  for (std::u16string_view p : {u"", u" /a", u"a/b", u"C:", u"C:\\a\\\\b", u"C:\\a*b", u"\\\\srv", u"1:\\x", u"/a\nb"})
    EXPECT_FALSE(IsValidImportPath(p)) << plat::Utf16ToUtf8(p);
}

TEST(ImportFileList, ImportMarksTheListedItems) {
  TTempFolder t;
  const std::string base = t.Path().string();
  std::filesystem::create_directories(t.Path() / "dir" / "sub");
  std::ofstream(t.Path() / "dir" / "sub" / "in.txt") << "x";
  // The stream is a temporary, so the listing is flushed and closed at the end of the statement,
  // before Import opens it. The test creates neither A.txt nor a.txt; they exist only as lines in
  // the listings.
  std::ofstream(t.Path() / "one.lst") << base << "/A.txt\n" << base << "/dir\n" << base << "/a.txt\n";
  std::ofstream(t.Path() / "two.lst") << base << "/a.txt\n";
  TTarvexFileSelection s(true, false);
  s.ImportList->Listings = {t.Name("one.lst"), t.Name("two.lst")};
  // In this mode a listed folder gets Recurse as well as Marked, which the checks on dir rely on.
  s.ImportList->Mark = ifmRecurse;
  s.ImportList->Import(s);
  auto* a = s.FindPath(t.Name("a.txt"), false, false, false, false);
  auto* A = s.FindPath(t.Name("A.txt"), false, false, false, false);
  ASSERT_TRUE(a && A);  // two files that differ in letter case
  EXPECT_NE(a, A);
  EXPECT_TRUE(a->Marked);
  auto* dir = dynamic_cast<TFSFolder*>(s.FindPath(t.Name("dir"), true, false, false, false));
  ASSERT_NE(dir, nullptr);
  EXPECT_TRUE(dir->Marked);
  EXPECT_TRUE(dir->Recurse);

  std::ofstream(t.Path() / "three.lst") << base << "/a.txt\n";
  TTarvexImportFileList unmark;
  unmark.Listings = {t.Name("three.lst")};
  unmark.Mark = ifmUnmark;
  unmark.Import(s);
  // The pointer was obtained before the second import, so this also relies on Import changing the
  // existing item in place. Marked and Unmarked exclude each other after the change.
  EXPECT_TRUE(a->Unmarked);
  EXPECT_FALSE(a->Marked);

  TTarvexImportFileList missing;
  missing.Listings = {t.Name("nope.lst")};
  try {
    missing.Import(s);
    ADD_FAILURE();
  } catch (const ETarvexOverallException& e) {
    EXPECT_EQ(e.ErrorType, tveImportFileList);
    EXPECT_EQ(e.Message(), t.Name("nope.lst") + u" does not exist.");
  }
  // The listing exists and can be read, but its only line is no path. An import that finds nothing
  // at all is reported and does not pass silently.
  std::ofstream(t.Path() / "empty.lst") << "nothing here\n";
  TTarvexImportFileList none;
  none.Listings = {t.Name("empty.lst")};
  try {
    none.Import(s);
    ADD_FAILURE();
  } catch (const ETarvexOverallException& e) {
    EXPECT_EQ(e.Message(), u"No paths can be found in the file listings");
  }
}

TEST(ImportFileList, StoredForm) {
  TTarvexImportFileList list;
  // The empty name in the middle is left out on writing, so two file elements are expected from
  // three entries.
  list.Listings = {u"/a.lst", u"", u"/b.lst"};
  list.Split = ifsSplit;
  list.Regex = u"\\|";
  list.Mark = ifmUnmark;
  list.ClearGlobal = true;
  TMemoryStream stream;
  TTarvexXMLWriter writer(stream, false);
  writer.WriteOpeningTag("import");
  list.SaveToXML(writer);
  writer.WriteClosingTag("import");
  // The bytes are compared only after the flush, so that nothing the writer may still hold is
  // missing from them.
  writer.Flush();
  EXPECT_EQ(stream.Bytes(),
            "<import split=\"split\" regex=\"\\|\" mark=\"unmark\" clearglobal=\"1\"><file>/a.lst</file>"
            "<file>/b.lst</file></import>");
  // Puts an XML header before the text and moves the reader onto the import tag, which is where
  // CreateFromXML takes over. A refusal becomes a null result with its message in Error.
  const auto read = [](const std::string& Text, std::u16string& Error) -> std::unique_ptr<TTarvexImportFileList> {
    TMemoryStream in("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Text);
    TTarvexXMLReader reader(in);
    try {
      reader.ReadHeader();
      reader.ReadTag();
      return TTarvexImportFileList::CreateFromXML(reader);
    } catch (const Exception& e) {
      Error = e.Message();
    }
    return nullptr;
  };
  std::u16string error;
  auto back = read(stream.Bytes(), error);
  ASSERT_NE(back, nullptr) << plat::Utf16ToUtf8(error);
  EXPECT_EQ(back->Listings, (V{u"/a.lst", u"/b.lst"}));
  EXPECT_EQ(back->Split, ifsSplit);
  EXPECT_EQ(back->Mark, ifmUnmark);
  EXPECT_TRUE(back->ClearGlobal);
  // These are an element without any file, an unknown mark value, an unknown attribute and an
  // unknown child element.
  for (const char* bad : {"<import/>", "<import mark=\"mark\"></import>", "<import x=\"1\"><file>/a</file></import>",
                          "<import><folder>/a</folder></import>"}) {
    // Cleared for each case, so that the message of an earlier refusal cannot satisfy the search
    // below.
    error.clear();
    EXPECT_EQ(read(bad, error), nullptr) << bad;
    EXPECT_NE(error.find(u"ImportFileList"), std::u16string::npos) << plat::Utf16ToUtf8(error);
  }
}
