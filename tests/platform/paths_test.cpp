/*
 * Checks path functions that work on the text alone, so none of the names has to exist. Both the
 * slash and the backslash separate components, and drive letters and UNC names are understood on
 * this platform too.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "platform/strings.h"

TEST(Paths, SplittingNamesFoldersAndExtensions) {
  // The folder keeps its last separator, so folder plus name gives the path back. The extension
  // starts at the last dot of the name: .gz for b.tar.gz, but none for .profile or for a dot in a
  // folder.
  struct Row {
    const char16_t *path, *folder, *name, *ext;
  } rows[] = {
      {u"/a/b.txt", u"/a/", u"b.txt", u".txt"},
      {u"b.tar.gz", u"", u"b.tar.gz", u".gz"},
      {u"/a/b/", u"/a/b/", u"", u""},
      {u"/a/.profile", u"/a/", u".profile", u""},
      {u"/a.d/readme", u"/a.d/", u"readme", u""},
      {u"C:\\Dir\\x.TXT", u"C:\\Dir\\", u"x.TXT", u".TXT"},
      {u"", u"", u"", u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.path));
    EXPECT_EQ(plat::ExtractFilePath(r.path), r.folder);
    EXPECT_EQ(plat::ExtractFileName(r.path), r.name);
    EXPECT_EQ(plat::ExtractFileExt(r.path), r.ext);
  }
}

TEST(Paths, TrailingSeparatorsAndAbsolutePaths) {
  EXPECT_EQ(plat::IncludeTrailingPathDelimiter(u"/a"), u"/a/");
  EXPECT_EQ(plat::IncludeTrailingPathDelimiter(u"/a/"), u"/a/");
  EXPECT_EQ(plat::IncludeTrailingPathDelimiter(u""), u"");
  // All trailing separators go, except that the root keeps its own.
  EXPECT_EQ(plat::ExcludeTrailingPathDelimiter(u"/a//"), u"/a");
  EXPECT_EQ(plat::ExcludeTrailingPathDelimiter(u"/"), u"/");
  for (const char16_t* p : {u"/x", u"C:\\x", u"c:/x", u"\\\\srv\\share"}) EXPECT_TRUE(plat::IsAbsolutePath(p));
  // "C:x" has a drive but no separator after it, and a digit is no drive letter.
  for (const char16_t* p : {u"", u"x/y", u"C:x", u"1:\\x"}) EXPECT_FALSE(plat::IsAbsolutePath(p));
  EXPECT_TRUE(plat::SameTextAscii(u"Tarvex.INI", u"tarvex.ini"));
  // Only ASCII letters are folded, so these two cases of one letter stay different.
  EXPECT_FALSE(plat::SameTextAscii(u"\u00C4", u"\u00E4"));
  EXPECT_TRUE(plat::StartsWithTextAscii(u"FILE://x", u"file://"));
}
