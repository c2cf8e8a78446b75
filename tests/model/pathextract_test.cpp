// Path placeholders: splitting Linux and Windows paths, every word, token forms with separators, partial
// tokens, relative templates, the 99-level limit, and the digit-run walker.
#include "model/PathExtract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/strings.h"
#include "text/VQEditDataFormats.h"

namespace {

// For single checks; Resolve is off by default, so parent references stay in the result.
std::u16string Expand(std::u16string_view Path, std::u16string_view Template, bool Resolve = false) {
  TPathExtracter E;
  E.SetPath(Path);
  return E.Expand(Template, Resolve);
}

// Holds views only, which is fine here because the cases are built from string literals.
struct Case {
  std::u16string_view Template;
  std::u16string_view Expected;
};

// One extracter serves all templates of a path, so the cases also show that an expansion leaves
// the split path unchanged for the next one.
void ExpectAll(std::u16string_view Path, std::initializer_list<Case> Cases, bool Resolve = false) {
  TPathExtracter E;
  E.SetPath(Path);
  for (const Case& c : Cases) {
    EXPECT_EQ(E.Expand(c.Template, Resolve), c.Expected)
        << plat::Utf16ToUtf8(Path) << " with " << plat::Utf16ToUtf8(c.Template);
    // The 8-bit twin agrees on ASCII text.
    std::string T8(c.Template.begin(), c.Template.end());
    // Copying character by character is right only for ASCII, so a case with other characters
    // cannot go through this helper.
    EXPECT_EQ(E.ExpandAnsi(T8, Resolve), std::string(c.Expected.begin(), c.Expected.end()));
  }
}

}  // namespace

TEST(PathSplit, WindowsPathFromTheStoredDocuments) {
  TPathExtracter E;
  E.SetPath(u"C:\\Data\\Reports\\2010\\file.tar.gz");
  EXPECT_FALSE(E.LinuxForm());
  EXPECT_EQ(E.Drive(), u"C:");
  // The drive is not a folder, and folders are numbered from 1, starting next to the drive.
  EXPECT_EQ(E.FolderCount(), 3);
  EXPECT_EQ(E.Folders(1), u"Data");
  EXPECT_EQ(E.Folders(3), u"2010");
  EXPECT_EQ(E.FolderPath(), u"C:\\Data\\Reports\\2010");
  EXPECT_EQ(E.Folder(), u"Data\\Reports\\2010");
  EXPECT_EQ(E.FileName(), u"file.tar.gz");
  // The variants differ in where they cut: NoExt at the last dot, NoDot at the first, and NoGz
  // only before a compression extension. The long extension is all that follows the first dot.
  EXPECT_EQ(E.FileNameNoExt(), u"file.tar");
  EXPECT_EQ(E.FileNameNoDot(), u"file");
  EXPECT_EQ(E.FileNameNoGz(), u"file.tar");
  EXPECT_EQ(E.FileExt(), u"gz");
  EXPECT_EQ(E.FileLongExt(), u"tar.gz");
  // Head counts from the drive and tail from the file, so with three folders both results contain
  // Reports.
  EXPECT_EQ(E.HeadPaths(2), u"Data\\Reports");
  EXPECT_EQ(E.TailPaths(2), u"Reports\\2010");

  // Setting a new path replaces the whole split. An archive counts as a folder level, and its
  // double colon is kept when the folders are joined.
  E.SetPath(u"C:\\a.zip::sub\\f.txt");
  EXPECT_EQ(E.FolderCount(), 2);
  EXPECT_EQ(E.Folders(1), u"a.zip");
  EXPECT_TRUE(E.ArchiveLevel(1));
  EXPECT_FALSE(E.ArchiveLevel(2));
  EXPECT_EQ(E.Folder(), u"a.zip::sub");

  // In a network path the server takes the place of the drive, which makes the share the first
  // folder.
  E.SetPath(u"\\\\server\\share\\dir\\f.txt");
  EXPECT_EQ(E.Drive(), u"\\\\server");
  EXPECT_EQ(E.Folders(1), u"share");
  EXPECT_EQ(E.FolderPath(), u"\\\\server\\share\\dir");
  EXPECT_EQ(E.Folder(), u"share\\dir");
}

TEST(PathSplit, LinuxPaths) {
  TPathExtracter E;
  E.SetPath(u"/home/ann/back\\slash/report.BZ2");
  EXPECT_TRUE(E.LinuxForm());
  EXPECT_EQ(E.Drive(), u"");
  EXPECT_EQ(E.FolderCount(), 3);
  EXPECT_EQ(E.Folders(3), u"back\\slash");  // a backslash is part of a name here
  EXPECT_EQ(E.FolderPath(), u"/home/ann/back\\slash");
  EXPECT_EQ(E.Folder(), u"home/ann/back\\slash");
  // The compression extension is recognised regardless of letter case.
  EXPECT_EQ(E.FileNameNoGz(), u"report");

  E.SetPath(u"/f.txt");
  EXPECT_EQ(E.FolderCount(), 0);
  // The folder path of a file in the root is empty and not "/". Templates such as
  // /backup%PATH%/%FILENAME% depend on this to avoid a doubled separator.
  EXPECT_EQ(E.FolderPath(), u"");
  EXPECT_EQ(E.Folder(), u"");
  EXPECT_EQ(E.FileName(), u"f.txt");

  E.SetPath(u"/srv/a.tar::inner/x/");  // ends in a separator: no file name
  EXPECT_EQ(E.FolderCount(), 4);
  EXPECT_TRUE(E.ArchiveLevel(2));
  EXPECT_EQ(E.FileName(), u"");
  EXPECT_EQ(E.FileExt(), u"");
  EXPECT_EQ(E.FolderPath(), u"/srv/a.tar::inner/x");
  // The tail starts inside the archive, so the double colon before its first folder is not part of
  // it. The head of three levels below spans the archive and keeps it.
  EXPECT_EQ(E.TailPaths(2), u"inner/x");
  EXPECT_EQ(E.HeadPaths(3), u"srv/a.tar::inner");

  E.SetPath(u"");
  EXPECT_EQ(E.FolderCount(), 0);
  // With an empty path the words are still recognised and vanish, leaving the text around them.
  EXPECT_EQ(E.Expand(u"x%FILE%y%PATH%", false), u"xy");
}

TEST(PathSplit, MoreThan99Levels) {
  std::u16string Path;
  for (int i = 1; i <= 101; ++i) Path += u"/d" + plat::AsciiToUtf16(std::to_string(i));
  Path += u"/f.txt";
  TPathExtracter E;
  E.SetPath(Path);
  // Of 101 folders the first 99 are kept as levels. The other two stay at the front of the file
  // name, so no part of the path is lost.
  EXPECT_EQ(E.FolderCount(), 99);
  EXPECT_EQ(E.Folders(99), u"d99");
  EXPECT_EQ(E.FileName(), u"d100/d101/f.txt");
  EXPECT_EQ(E.FileExt(), u"txt");
  // Counting from the end starts at the last kept level, so this gives d99 and not d101.
  EXPECT_EQ(E.Expand(u"%FOLDER<1%", false), u"d99");
}

TEST(PathExpand, WordsOnAWindowsPath) {
  ExpectAll(u"C:\\Data\\Reports\\2010\\file.tar.gz",
            {{u"%FILE%", u"C:\\Data\\Reports\\2010\\file.tar.gz"},
             {u"%filename%|%FileName%", u"file.tar.gz|file.tar.gz"},
             {u"%FILENAMENOEXT%,%FILENAMENODOT%,%FILENAMENOGZ%", u"file.tar,file,file.tar"},
             {u"%FILEEXT%,%FILELONGEXT%", u"gz,tar.gz"},
             {u"%PATH%|%DRIVE%|%FOLDER%", u"C:\\Data\\Reports\\2010|C:|Data\\Reports\\2010"},
             {u"%FOLDER1%,%FOLDER3%,%FOLDER<1%,%FOLDER<3%", u"Data,2010,2010,Data"},
             {u"[%FOLDER0%][%FOLDER-1%][%FOLDER9%][%PATH0%]", u"[][][][]"},
             {u"%PATH1%|%PATH9%|%PATH-1%|%PATH-3%", u"Data|Data\\Reports\\2010|Reports\\2010|"},
             {u"%PATH<1%|%PATH<9%|%PATH<-1%|%PATH<-5%", u"2010|Data\\Reports\\2010|Data\\Reports|"},
             {u"%DIR%%A%%FOLDERX%%XYZ%%FOLDER<%", u"%DIR%%A%%FOLDERX%%XYZ%%FOLDER<%"},
             {u"%PATH/%", u"C:/Data/Reports/2010/"},
             {u"%FOLDER\\%", u"Data\\Reports\\2010\\"},
             {u"%\\FOLDER%", u"\\Data\\Reports\\2010"},
             {u"%FOLDER1\\FOLDER2%", u"Data\\Reports"},
             {u"%FOLDER1\\FOLDER7%", u"Data"},
             {u"%FOLDER7\\FOLDER2%", u"Reports"},
             {u"<%FOLDER7\\FOLDER8\\%>", u"<>"},
             {u"%XYZ\\FILENAME%", u"%XYZ\\file.tar.gz"},
             {u"%FILE%%FILEEXT%", u"C:\\Data\\Reports\\2010\\file.tar.gzgz"},
             {u"100%%FILEEXT%", u"100%gz"}});
  // A name without a dot has empty extensions. With no folder, the backslash inside %FOLDER\%
  // disappears as well, so the backup path has no doubled separator.
  ExpectAll(u"C:\\report", {{u"%FILENAMENODOT%|%FILENAMENOGZ%|%FILEEXT%|%FILELONGEXT%", u"report|report||"},
                            {u"C:\\Backup\\%FOLDER\\%%FILENAME%", u"C:\\Backup\\report"}});
  ExpectAll(u"\\\\server\\share\\dir\\f.txt",
            {{u"%DRIVE%|%FOLDER1%|%PATH%", u"\\\\server|share|\\\\server\\share\\dir"}});
  // The path ends in a separator, so both words for the file are empty while the folders remain.
  ExpectAll(u"C:\\a\\b\\", {{u"[%FILENAME%%FILEEXT%]%PATH%", u"[]C:\\a\\b"}});
}

TEST(PathExpand, WordsOnALinuxPath) {
  ExpectAll(u"/home/ann/docs/report.txt", {{u"%DRIVE%", u""},
                                           {u"%PATH%", u"/home/ann/docs"},
                                           {u"%FOLDER%", u"home/ann/docs"},
                                           {u"/backup%PATH%/%FILENAME%", u"/backup/home/ann/docs/report.txt"},
                                           {u"/backup/%FOLDER/%%FILENAME%", u"/backup/home/ann/docs/report.txt"},
                                           {u"/backup/%FOLDER\\%%FILENAME%", u"/backup/home\\ann\\docs\\report.txt"},
                                           {u"%PATH2%|%PATH<2%|%FOLDER<1%", u"home/ann|ann/docs|docs"}});
  // A file right below the root: no doubled separator.
  ExpectAll(u"/report.txt", {{u"/backup%PATH%/%FILENAME%", u"/backup/report.txt"},
                             {u"/backup/%FOLDER/%%FILENAME%", u"/backup/report.txt"}});
  // A backslash in a Linux name is not a separator and is not turned into one.
  ExpectAll(u"/a\\b/c.txt", {{u"%FOLDER1%|%PATH/%", u"a\\b|/a\\b/"}});
}

TEST(PathExpand, ValuesAreNotScannedAgain) {
  // The folder name itself looks like it contains a placeholder. It must come out unchanged, since
  // a second scan would insert the full path into it.
  ExpectAll(u"/data/100%FILE%x/f.txt", {{u"%FOLDER2%", u"100%FILE%x"}, {u"%FOLDER2%%FILEEXT%", u"100%FILE%xtxt"}});
}

TEST(PathExpand, RelativeTemplates) {
  // Each leading parent reference climbs one folder from the folder of the file. From C:\a\b\c
  // three of them reach C:\x, and further ones stay at the root. A single leading backslash means
  // the root of the drive. Plain relative names, "..x" and network paths are not resolved.
  ExpectAll(u"C:\\a\\b\\c\\f.txt",
            {{u"..\\x", u"C:\\a\\b\\x"},
             {u"..\\..\\..\\x", u"C:\\x"},
             {u"..\\..\\..\\..\\..\\x", u"C:\\x"},
             {u"\\x", u"C:\\x"},
             {u"..", u"C:\\a\\b"},
             {u"../x", u"C:\\a\\b\\x"},
             {u"x\\y", u"x\\y"},
             {u"..x\\y", u"..x\\y"},
             {u"\\\\srv\\x", u"\\\\srv\\x"},
             {u"..\\%FILENAMENOEXT%.bak", u"C:\\a\\b\\f.bak"}},
            true);
  // The result takes the separators of the path, so a template written with backslashes still
  // gives a Linux path.
  ExpectAll(u"/a/b/c/f.txt",
            {{u"..\\x", u"/a/b/x"}, {u"../x", u"/a/b/x"}, {u"..\\..\\..\\x", u"/x"}, {u"/x", u"/x"}, {u"x", u"x"}},
            true);
  // Without resolution the parent references stay.
  EXPECT_EQ(Expand(u"/a/b/f.txt", u"..\\x"), u"..\\x");
}

TEST(PathExpand, ValidationOfTokens) {
  EXPECT_TRUE(TPathExtracter::ContainsPlaceholders(u"x%FILE%", false));
  EXPECT_TRUE(TPathExtracter::ContainsPlaceholders(u"%folder<3\\PATH-2/%", false));
  // This check is stricter than Expand, which does replace the known part of the same token.
  EXPECT_FALSE(TPathExtracter::ContainsPlaceholders(u"%XYZ\\FILENAME%", false));
  EXPECT_FALSE(TPathExtracter::ContainsPlaceholders(u"%DIR% %FOLDERX%", false));
  EXPECT_FALSE(TPathExtracter::ContainsPlaceholders(u"..x", false));
  // With the second argument set, two leading dots are enough to count, even though Expand leaves
  // a name such as ..x\y alone.
  EXPECT_TRUE(TPathExtracter::ContainsPlaceholders(u"..x", true));
  EXPECT_TRUE(TPathExtracter::ContainsPlaceholdersAnsi("a%FILEEXT%", false));
  // The whole text must be one token, from the first percent sign to the last. %FILE%, with six
  // characters, is the shortest accepted here.
  EXPECT_TRUE(TPathExtracter::IsPlaceholder(u"%FILENAME%"));
  EXPECT_TRUE(TPathExtracter::IsPlaceholder(u"%PATH<1\\%"));
  EXPECT_TRUE(TPathExtracter::IsPlaceholder(u"%FILE%"));
  EXPECT_FALSE(TPathExtracter::IsPlaceholder(u"%ABC%"));  // not longer than five characters
  EXPECT_FALSE(TPathExtracter::IsPlaceholder(u"%MATCH%"));
  EXPECT_FALSE(TPathExtracter::IsPlaceholder(u"FILENAME%"));
}

TEST(PathExpand, NonAsciiValuesInTheAnsiTwin) {
  // The expected bytes are those of code page 1252, so it has to be set before the expansion.
  InitDefaultDataFormats(1252);  // whatever the locale of the test run
  TPathExtracter E;
  E.SetPath(u"/Daten/Gr\u00FC\u00DFe/\u00C4pfel.txt");
  // The literal is split because a hex escape takes in all hex digits that follow, and the e would
  // otherwise become part of \xDF.
  EXPECT_EQ(E.ExpandAnsi("%FOLDER2%-%FILENAMENOEXT%", false),
            "Gr\xFC\xDF"
            "e-\xC4pfel");
}

TEST(ForEachNumber, RunsFromLeftToRight) {
  std::vector<int32_t> Seen;
  // Anything but a digit ends a run, so x333 gives 333. Runs above 2147483647 are skipped and not
  // clamped, and the final 7 shows that the walk goes on after them.
  ForEachNumberInText(u"1,22 x333;0;2147483647;2147483648;99999999999999999999;7",
                      [&](int32_t N) { Seen.push_back(N); });
  EXPECT_EQ(Seen, (std::vector<int32_t>{1, 22, 333, 0, 2147483647, 7}));
}
