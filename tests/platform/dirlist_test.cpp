// Folder listing: entry kinds without following links to folders, FIFOs never opened, hidden names, names
// that are not UTF-8, an unreadable folder, a folder too large for one read; and the order of file names, also
// as the keyed sort of a listing gives it.
#include "platform/dirlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/ChildProcess.h"
#include "../support/TestFolders.h"
#include "platform/strings.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using testsupport::TTempFolder;
using testsupport::WriteBytes;

TEST(DirList, KindsWithoutFollowingFolderLinks) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "abc");
  WriteBytes(t.Path() / "A.txt", "ABCD");
  WriteBytes(t.Path() / ".hidden", "");
  fs::create_directories(t.Path() / "sub");
  fs::create_symlink("a.txt", t.Path() / "filelink");
  fs::create_symlink(".", t.Path() / "loop");
  fs::create_symlink("/", t.Path() / "root");
  fs::create_symlink("gone", t.Path() / "dangling");
  ASSERT_EQ(::mkfifo((t.Path() / "fifo").c_str(), 0600), 0);
  WriteBytes(t.Path() / std::string("bad\xff\xfe"), "x");

  std::vector<plat::TDirEntry> entries;
  std::u16string error;
  ASSERT_TRUE(plat::ListFolder(plat::FileNameToUnicode(t.Path().string()), true, entries, error));
  std::map<std::u16string, plat::TDirEntry> byName;
  for (auto& e : entries) byName[e.Name] = e;
  using K = plat::TDirEntryKind;
  struct Row {
    const char* name;
    K kind;
    int64_t size;
  } rows[] = {{"a.txt", K::File, 3},      {"A.txt", K::File, 4},     {".hidden", K::File, 0},
              {"sub", K::Folder, 0},      {"filelink", K::File, 3},  {"loop", K::FolderLink, 0},
              {"root", K::FolderLink, 0}, {"dangling", K::Other, 0}, {"fifo", K::Other, 0},
              {"bad\xff\xfe", K::File, 1}};
  EXPECT_EQ(entries.size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto it = byName.find(plat::FileNameToUnicode(r.name));
    ASSERT_NE(it, byName.end());
    EXPECT_EQ(it->second.Kind, r.kind);
    if (r.kind == K::File) {
      EXPECT_EQ(it->second.Size, r.size);
    }
    // the lossless mapping gives the same bytes back
    EXPECT_EQ(plat::UnicodeToFileName(it->first), r.name);
  }
  EXPECT_TRUE(byName[u".hidden"].Hidden);
  EXPECT_TRUE(byName[u"filelink"].IsLink);

  ASSERT_TRUE(plat::ListFolder(plat::FileNameToUnicode(t.Path().string()), false, entries, error));
  EXPECT_EQ(entries.size(), std::size(rows) - 1);  // the dot file is left out

  plat::TDirEntry e;
  ASSERT_TRUE(plat::GetEntryKind(t.Name("loop"), e));
  EXPECT_EQ(e.Kind, K::FolderLink);
  EXPECT_FALSE(plat::GetEntryKind(t.Name("missing"), e));

  // Reading kinds only: the same kinds; plain files and folders come without a status (their size read later),
  // links and special files with one, as in a full listing.
  ASSERT_TRUE(
      plat::ListFolder(plat::FileNameToUnicode(t.Path().string()), true, entries, error, plat::TListDetail::KindOnly));
  EXPECT_EQ(entries.size(), std::size(rows));
  for (plat::TDirEntry& k : entries) {
    const plat::TDirEntry& full = byName[k.Name];
    SCOPED_TRACE(plat::UnicodeToFileName(k.Name));
    EXPECT_EQ(k.Kind, full.Kind);
    EXPECT_EQ(k.IsLink, full.IsLink);
    EXPECT_EQ(k.Hidden, full.Hidden);
    const bool plain = !full.IsLink && (full.Kind == K::File || full.Kind == K::Folder);
    EXPECT_EQ(k.Stated, !plain);
    ASSERT_TRUE(
        plat::FillEntryDetails(plat::FileNameToUnicode((t.Path() / plat::UnicodeToFileName(k.Name)).string()), k));
    EXPECT_TRUE(k.Stated);
    EXPECT_EQ(k.Kind, full.Kind);
    EXPECT_EQ(k.Size, full.Size);
    EXPECT_EQ(k.LastWrite, full.LastWrite);
  }
  // A file removed after the listing: nothing to fill, and the caller leaves it out.
  ASSERT_TRUE(
      plat::ListFolder(plat::FileNameToUnicode(t.Path().string()), true, entries, error, plat::TListDetail::KindOnly));
  fs::remove(t.Path() / "a.txt");
  for (plat::TDirEntry& k : entries)
    if (k.Name == u"a.txt") {
      EXPECT_FALSE(plat::FillEntryDetails(t.Name("a.txt"), k));
    }
}

TEST(DirList, UnreadableAndMissingFolders) {
  TTempFolder t;
  fs::create_directories(t.Path() / "closed");
  ::chmod((t.Path() / "closed").c_str(), 0);
  const std::u16string closed = t.Name("closed");
  const int rc = testsupport::InChild([&] {
    if (!testsupport::BecomeUnprivileged()) return testsupport::kChildSkipped;
    std::vector<plat::TDirEntry> entries;
    std::u16string error;
    if (plat::ListFolder(closed, true, entries, error))
      return testsupport::ChildCheckFailed("a closed folder cannot be listed");
    return error.empty() ? testsupport::ChildCheckFailed("the failure says why") : 0;
  });
  ::chmod((t.Path() / "closed").c_str(), 0700);
  if (rc == testsupport::kChildSkipped) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(rc, 0);
  std::vector<plat::TDirEntry> entries;
  std::u16string error;
  EXPECT_FALSE(plat::ListFolder(t.Name("missing"), true, entries, error));
  EXPECT_FALSE(error.empty());
}

// A folder whose entries take many reads of the listing's buffer: every entry once, of either detail.
TEST(DirList, AFolderOfManyReadsIsListedWhole) {
  TTempFolder t;
  const std::string Long(120, 'n');
  constexpr int Count = 1500;  // about 200 KB of entries
  for (int i = 0; i < Count; ++i) WriteBytes(t.Path() / (Long + std::to_string(i)), "");
  for (const plat::TListDetail Detail : {plat::TListDetail::Full, plat::TListDetail::KindOnly}) {
    std::vector<plat::TDirEntry> entries;
    std::u16string error;
    ASSERT_TRUE(plat::ListFolder(plat::FileNameToUnicode(t.Path().string()), true, entries, error, Detail));
    std::set<std::u16string> names;
    for (const auto& e : entries) {
      EXPECT_EQ(e.Kind, plat::TDirEntryKind::File);
      names.insert(e.Name);
    }
    EXPECT_EQ(entries.size(), size_t(Count));
    EXPECT_EQ(names.size(), size_t(Count));
    EXPECT_EQ(names.count(plat::FileNameToUnicode(Long + std::to_string(Count - 1))), 1u);
  }
}

TEST(DirList, FileNameOrder) {
  struct Row {
    std::u16string a, b;
    int order, ignoringCase;
  } rows[] = {
      {u"a.txt", u"a.txt", 0, 0},
      {u"A.txt", u"a.txt", -1, 0},
      {u"a.txt", u"B.txt", -1, -1},
      {u"b", u"A", 1, 1},
      {u"ab", u"a", 1, 1},
      {u"\u00C9t\u00E9", u"\u00E9t\u00E9", -1, 0},
      {u"\xDCFF", u"z", 1, 1},
      {u"", u"a", -1, -1},
      // Long shared starts, passed over unit by unit as they stand; a pair split by that pass still folds whole
      // (the Deseret capital and small letter are alike but for case).
      {u"snd-soc-intel-Foo.c", u"snd-soc-intel-foo.h", -1, -1},
      {u"drivers_Common_X", u"drivers_common_x", -1, 0},
      {u"abc\xD801\xDC00z",
       u"abc\xD801\xDC28"
       u"a",
       1, 1},
      {u"abc\xD801\xDC00", u"abc\xD801\xDC28", -1, 0},
      {u"abcdefg\xD801\xDC28",
       u"abcdefg\xD801\xDC00"
       u"b",
       -1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.a) + " / " + plat::Utf16ToUtf8(r.b));
    EXPECT_EQ(plat::CompareFileNames(r.a, r.b), r.order);
    EXPECT_EQ(plat::CompareFileNames(r.b, r.a), -r.order);
    EXPECT_EQ(plat::CompareFileNamesIgnoringCase(r.a, r.b), r.ignoringCase);
    EXPECT_EQ(plat::SameFileName(r.a, r.b), r.order == 0);
  }
}

const char* TarvexTestData();

namespace {

// The order a plain sort with CompareFileNames gives: the reference for the keyed sort.
std::vector<std::u16string> SortedByComparison(std::vector<std::u16string> Names) {
  std::sort(Names.begin(), Names.end(),
            [](const std::u16string& a, const std::u16string& b) { return plat::CompareFileNames(a, b) < 0; });
  return Names;
}

void ExpectKeyedSortAgrees(std::vector<std::u16string> Names, unsigned Seed) {
  std::mt19937 random(Seed);
  const std::vector<std::u16string> expected = SortedByComparison(Names);
  for (int round = 0; round < 3; ++round) {
    std::shuffle(Names.begin(), Names.end(), random);
    std::vector<std::u16string> sorted = Names;
    plat::SortByFileName(sorted, [](const std::u16string& n) -> const std::u16string& { return n; });
    ASSERT_EQ(sorted, expected);
  }
}

}  // namespace

// Keys decide only where the full comparison would decide alike: names that fold alike over their first eight
// units, punctuation between the upper and lower case letters ('[', '_', '`'), units beyond ASCII that fold to
// ASCII letters (the Kelvin sign, the dotted capital I), lone surrogates, NUL units against a shorter name.
TEST(DirList, KeyedSortKeepsTheFileNameOrder) {
  const std::vector<std::u16string> tricky = {
      u"",
      u"a",
      u"A",
      u"b",
      u"B",
      u"Z",
      u"z",
      u"_",
      u"[",
      u"`",
      u"{",
      u"@",
      u"~",
      u"0",
      u"9",
      u"a_b",
      u"A_B",
      u"a[b",
      u"aZ",
      u"az",
      u"a`",
      u"a{",
      u"abcdefgh",
      u"ABCDEFGH",
      u"abcdefgA",
      u"abcdefghi",
      u"abcdefgh_",
      u"ABCDEFGHz",
      u"abcdefgh[",
      u"abcdefg",
      u"Makefile",
      u"makefile",
      u"MAKEFILE",
      u"Kconfig",
      u"kconfig",
      u"\u212Aconfig",
      u"k\u212A",
      u"\u0130x",
      u"ix",
      u"Ix",
      u"\u00C9t\u00E9",
      u"\u00E9t\u00E9",
      u"\u00E9",
      u"e\u00E9",
      u"abcdefg\u00E9",
      u"abcdefgh\u00E9",
      u"\xDCFF",
      u"a\xD800",
      u"a\xD83D\xDE00",
      u"a\xDBFF",
      u"\x7F",
      u"a\x7F",
      u"a\0b"s,
      u"a\0"s,
      u"a.c",
      u"a.h",
      u"A.H",
      u"a-b",
      u"a+b",
      u"a b",
      u"abcdefg\xD801\xDC00",
      u"abcdefg\xD801\xDC28",
      u"ABCDEFGH\xD801\xDC28",
      u"abcdefgh\xD801\xDC00",
      u"snd-soc-intel-Foo.c",
      u"snd-soc-intel-foo.c",
      u"snd-soc-intel-foo",
      u"snd-soc-intel-",
  };
  ExpectKeyedSortAgrees(tricky, 1);

  // Every pair: where both names have keys that differ, the keys' order is the comparison's.
  for (const auto& a : tricky)
    for (const auto& b : tricky) {
      uint64_t ka = 0, kb = 0;
      if (!plat::FileNameSortKey(a, ka) || !plat::FileNameSortKey(b, kb) || ka == kb) continue;
      SCOPED_TRACE(plat::Utf16ToUtf8(a) + " / " + plat::Utf16ToUtf8(b));
      EXPECT_EQ(ka < kb, plat::CompareFileNamesIgnoringCase(a, b) < 0);
      EXPECT_EQ(ka < kb, plat::CompareFileNames(a, b) < 0);
    }

  // Made-up names of pieces around the eighth unit, so that keys often tie and the full comparison decides.
  const std::u16string pieces[] = {u"a", u"A", u"_", u"[", u"z", u"Z", u"1", u".", u"abcdefg", u"\u212A", u"\u00E9"};
  std::mt19937 random(7);
  std::set<std::u16string> made;
  for (int i = 0; i < 3000; ++i) {
    std::u16string name;
    for (int k = 1 + int(random() % 5); k > 0; --k) name += pieces[random() % std::size(pieces)];
    made.insert(name);
  }
  ExpectKeyedSortAgrees({made.begin(), made.end()}, 2);
}

TEST(DirList, KeyedSortKeepsTheOrderOfTheCheckoutsNames) {
  // Every file and folder name of the checkout, as one list and folder by folder.
  const fs::path root = fs::path(TarvexTestData()).parent_path().parent_path().parent_path();
  std::set<std::u16string> all;
  std::map<fs::path, std::vector<std::u16string>> folders;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string top = it->path().filename().string();
    if (it.depth() == 0 && (top == "build" || top == ".git")) {
      it.disable_recursion_pending();
      continue;
    }
    const std::u16string name = plat::FileNameToUnicode(it->path().filename().string());
    all.insert(name);
    folders[it->path().parent_path()].push_back(name);
  }
  ASSERT_GT(all.size(), 1000u);
  ExpectKeyedSortAgrees({all.begin(), all.end()}, 3);
  for (auto& [folder, names] : folders) {
    SCOPED_TRACE(folder.string());
    ExpectKeyedSortAgrees(std::move(names), 4);
  }
}
