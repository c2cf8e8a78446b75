// The list of open archives: writing every writable format and reading it back (and with other tools), changes
// written out of place, nested archives, hostile entries, budgets, release rules (empty, Discard, read-only) and
// two threads sharing one archive.
#include "platform/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "../support/ChildProcess.h"
#include "../support/MissingLibrary.h"
#include "../support/TestFolders.h"
#include "ArchiveTestPrefs.h"
#include "model/TarvexArchive.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/fileops.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"

namespace fs = std::filesystem;
using testsupport::TTempFolder;

namespace {

std::string ReadAll(const std::u16string& Name) {
  std::ifstream in(plat::UnicodeToFileName(Name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

// Entries of a hand-made archive: a name, content, and the kind libarchive gives it.
struct TRawEntry {
  std::string Name;
  std::string Data;
  mode_t Type = AE_IFREG;
  std::string LinkTo;
  bool HardLink = false;
};

// Writes a tar or zip archive with exactly the entries given (hostile ones too).
void WriteRaw(const fs::path& Path, const std::vector<TRawEntry>& Entries, bool Zip) {
  archive* w = archive_write_new();
  if (Zip)
    archive_write_set_format_zip(w);
  else
    archive_write_set_format_pax_restricted(w);
  ASSERT_EQ(archive_write_open_filename(w, Path.c_str()), ARCHIVE_OK);
  for (const TRawEntry& e : Entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.Name.c_str());
    archive_entry_set_filetype(en, e.Type);
    archive_entry_set_perm(en, 0644);
    if (!e.LinkTo.empty()) {
      if (e.HardLink)
        archive_entry_set_hardlink(en, e.LinkTo.c_str());
      else
        archive_entry_set_symlink(en, e.LinkTo.c_str());
    }
    archive_entry_set_size(en, static_cast<la_int64_t>(e.Data.size()));
    archive_write_header(w, en);
    if (!e.Data.empty()) archive_write_data(w, e.Data.data(), e.Data.size());
    archive_entry_free(en);
  }
  archive_write_close(w);
  archive_write_free(w);
}

std::vector<std::u16string> ItemNames(TListedArchive* A) {
  std::vector<std::u16string> out;
  for (int i = 0; i < A->ItemCount(); ++i) out.push_back(A->GetItem(i).PackedName);
  return out;
}

bool HaveTool(const char* Name) {
  const std::string cmd = std::string("command -v ") + Name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string RunTool(const std::string& Command) {
  std::string out;
  FILE* p = ::popen(Command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The archive list's budgets, put back after each test.
struct TBudgets {
  TBudgets() = default;
  ~TBudgets() {
    ArchiveList.MaxNesting = kArchiveMaxNesting;
    ArchiveList.MaxItemBytes = kArchiveMaxItemBytes;
    ArchiveList.MaxArchiveBytes = kArchiveMaxArchiveBytes;
    ArchiveList.ExpansionRatio = kArchiveExpansionRatio;
    ArchiveList.MinExpansionBytes = kArchiveMinExpansionBytes;
    ArchiveList.MaxSeconds = kArchiveMaxSeconds;
    ArchiveList.AccountIdle = std::chrono::milliseconds(kArchiveAccountIdleMs);
  }
};

// Makes an archive at Path from name/content pairs through the list itself.
void MakeArchive(const std::u16string& Path, const fs::path& Scratch,
                 const std::vector<std::pair<std::string, std::string>>& Files) {
  TListedArchive* a = ArchiveList.AcquireArchive(Path, true);
  ASSERT_NE(a, nullptr);
  int n = 0;
  for (const auto& [name, data] : Files) {
    const fs::path f = Scratch / ("src" + std::to_string(n++));
    WriteText(f, data);
    a->AddFile(plat::FileNameToUnicode(f.string()), plat::Utf8ToUtf16(name), false, false);
  }
  EXPECT_TRUE(ArchiveList.ReleaseArchive(a, false, false));
}

}  // namespace

TEST(ArchiveNames, Checks) {
  struct TCase {
    std::u16string Name;
    bool Ok;
    std::u16string Clean;
  } cases[] = {
      {u"a.txt", true, u"a.txt"},
      {u"docs\\b.txt", true, u"docs/b.txt"},
      {u"./usr/bin", true, u"usr/bin"},
      {u".\\usr\\bin", true, u"usr/bin"},
      {u"docs/", true, u"docs"},
      {u"../x", false, {}},
      {u"a/../../x", false, {}},
      {u"/etc/passwd", false, {}},
      {u"\\\\server\\x", false, {}},
      {u"C:/x", false, {}},
      {u"c:x", false, {}},
      {u"a::b", false, {}},
      {u"a//b", false, {}},
      {u"a/./b", false, {}},
      {u"", false, {}},
      {u".", false, {}},
      {u"./", false, {}},
      {std::u16string(u"a\0b", 3), false, {}},
  };
  for (const TCase& c : cases) {
    std::u16string clean, reason;
    EXPECT_EQ(CheckArchiveEntryName(c.Name, clean, reason), c.Ok) << plat::Utf16ToUtf8(c.Name);
    if (c.Ok)
      EXPECT_EQ(clean, c.Clean);
    else
      EXPECT_FALSE(reason.empty());
  }
}

// Every writable format: written through the list, read back, and listed by other tools when they are here.
TEST(ArchiveList, WritesAndReadsEveryWritableFormat) {
  TTempFolder dir;
  for (const char* ext : {"zip", "7z", "tar", "tgz", "tbz"}) {
    SCOPED_TRACE(ext);
    const std::u16string path = dir.Name(std::string("a.") + ext);
    MakeArchive(path, dir.Path(), {{"one.txt", "first"}, {"docs/two.txt", std::string(100000, 'x')}});
    ASSERT_TRUE(fs::exists(plat::UnicodeToFileName(path)));
    EXPECT_EQ(ArchiveList.Count(), 0);

    TListedArchive* a = ArchiveList.AcquireArchive(path, false);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->Opened) << plat::Utf16ToUtf8(a->ErrorText);
    EXPECT_EQ(ItemNames(a), (std::vector<std::u16string>{u"one.txt", u"docs/two.txt"}));
    EXPECT_EQ(a->GetItem(1).Size, 100000);
    std::u16string file;
    a->ExtractItem(a->IndexOfItem(u"docs/two.txt"), false, file);
    EXPECT_EQ(ReadAll(file), std::string(100000, 'x'));
    plat::RemoveFile(file);
    EXPECT_EQ(a->IndexOfItem(u"ONE.TXT"), -1);  // letter case counts
    EXPECT_TRUE(ArchiveList.ReleaseArchive(a, false, false));

    const std::string p = plat::UnicodeToFileName(path);
    if (HaveTool("bsdtar")) {
      const std::string listing = RunTool("bsdtar -tf '" + p + "' 2>&1");
      EXPECT_NE(listing.find("docs/two.txt"), std::string::npos) << listing;
    }
    if (std::string(ext) == "zip" && HaveTool("unzip")) {
      EXPECT_EQ(std::system(("unzip -tq '" + p + "' >/dev/null 2>&1").c_str()), 0);
    }
    if (std::string(ext) == "7z" && HaveTool("7z")) {
      EXPECT_EQ(std::system(("7z t '" + p + "' >/dev/null 2>&1").c_str()), 0);
    }
  }
}

// A compressed tar's listing is kept for its next opening: whoever changes the file in between, the next opening
// lists what the file holds then.
TEST(ArchiveList, AnArchiveChangedSinceItWasListedIsListedAgain) {
  TTempFolder dir;
  const std::u16string path = dir.Name("k.tgz");
  MakeArchive(path, dir.Path(), {{"one.txt", "first"}});
  const auto Names = [&] {
    TListedArchive* a = ArchiveList.AcquireArchive(path, false);
    EXPECT_TRUE(a && a->Opened);
    std::vector<std::u16string> names = a ? ItemNames(a) : std::vector<std::u16string>{};
    if (a) ArchiveList.ReleaseArchive(a, false, false);
    return names;
  };
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"one.txt"}));
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"one.txt"}));
  // Written anew by another program: same name, other entries.
  fs::remove(plat::UnicodeToFileName(path));
  MakeArchive(path, dir.Path(), {{"two.txt", "other"}});
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"two.txt"}));
  // Written back by the list itself.
  {
    TListedArchive* a = ArchiveList.AcquireArchive(path, false);
    ASSERT_TRUE(a && a->Opened);
    WriteText(dir.Path() / "three", "third");
    a->AddFile(dir.Name("three"), u"three.txt", false, false);
    EXPECT_TRUE(ArchiveList.ReleaseArchive(a, false, false));
  }
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"two.txt", u"three.txt"}));
}

TEST(ArchiveList, ChangesAreWrittenOnceAtTheLastRelease) {
  TTempFolder dir;
  const std::u16string path = dir.Name("c.tgz");
  MakeArchive(path, dir.Path(), {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}});
  TListedArchive* a = ArchiveList.AcquireArchive(path, false);
  TListedArchive* again = ArchiveList.AcquireArchive(path, false);
  ASSERT_EQ(a, again);
  WriteText(dir.Path() / "new", "NEW");
  a->AddFile(dir.Name("new"), u"b.txt", false, false);  // replaces b.txt
  a->DeleteItem(a->IndexOfItem(u"a.txt"));
  a->RenameItemByName(u"c.txt", u"sub/c2.txt");
  EXPECT_TRUE(a->Pending());
  const auto before = fs::last_write_time(plat::UnicodeToFileName(path));
  EXPECT_FALSE(ArchiveList.ReleaseArchive(again, false, false));
  EXPECT_EQ(fs::last_write_time(plat::UnicodeToFileName(path)), before);  // nothing written yet
  EXPECT_TRUE(ArchiveList.ReleaseArchive(a, false, false));

  a = ArchiveList.AcquireArchive(path, false);
  EXPECT_EQ(ItemNames(a), (std::vector<std::u16string>{u"b.txt", u"sub/c2.txt"}));  // each in its place
  std::u16string f;
  a->ExtractItem(a->IndexOfItem(u"b.txt"), false, f);
  EXPECT_EQ(ReadAll(f), "NEW");
  plat::RemoveFile(f);
  ArchiveList.ReleaseArchive(a, false, false);
}

namespace {

// Every entry of an archive, name and content, in its stored order.
std::vector<std::pair<std::string, std::string>> RawEntries(const fs::path& Path) {
  std::vector<std::pair<std::string, std::string>> out;
  archive* r = archive_read_new();
  archive_read_support_format_all(r);
  archive_read_support_filter_all(r);
  if (archive_read_open_filename(r, Path.c_str(), 10240) != ARCHIVE_OK) return out;
  for (archive_entry* e; archive_read_next_header(r, &e) == ARCHIVE_OK;) {
    std::string data(static_cast<size_t>(archive_entry_size(e)), '\0');
    if (!data.empty()) archive_read_data(r, data.data(), data.size());
    out.emplace_back(archive_entry_pathname(e), data);
  }
  archive_read_free(r);
  return out;
}

}  // namespace

TEST(ArchiveList, TheOrderOfASecondEntryOfANameGoesBeforeItsExtension) {
  const std::pair<std::u16string, std::u16string> cases[] = {{u"a.txt", u"a (2).txt"},
                                                             {u"dir/a.txt", u"dir/a (2).txt"},
                                                             {u"d.x/README", u"d.x/README (2)"},
                                                             {u".profile", u".profile (2)"},
                                                             {u"d/.profile", u"d/.profile (2)"},
                                                             {u"a.tar.gz", u"a (2).tar.gz"},
                                                             {u"v1.2/x.tar.bz2", u"v1.2/x (2).tar.bz2"}};
  for (const auto& [name, listed] : cases) EXPECT_EQ(DuplicateEntryName(name, 2), listed) << plat::Utf16ToUtf8(name);
}

// A zip may hold two entries of one name (Python's zipfile writes them with a warning). Each is an item of its own:
// the first under the name, a later one under the name with its order, clear of a real entry of that name. A run
// that replaces both with backups beside them, and the undo of that run, write each back under the shared name in
// its place, none dropped; before, only the last was listed, and the first was lost when the archive was written.
TEST(ArchiveList, EntriesOfOneNameAreEachAnItemAndWrittenBackInTheirPlaces) {
  TTempFolder dir;
  const fs::path p = dir.Path() / "d.zip";
  WriteRaw(p,
           {{"a.txt", "a", AE_IFREG, "", false},
            {"dup.txt", "first", AE_IFREG, "", false},
            {"dup (2).txt", "real", AE_IFREG, "", false},
            {"dup.txt", "second", AE_IFREG, "", false},
            {"z.txt", "z", AE_IFREG, "", false}},
           true);
  const std::u16string path = plat::FileNameToUnicode(p.string());
  const auto content = [&](TListedArchive* a, std::u16string_view Name) {
    std::u16string f;
    a->ExtractItem(a->IndexOfItem(Name), false, f);
    const std::string text = ReadAll(f);
    plat::RemoveFile(f);
    return text;
  };
  TListedArchive* a = ArchiveList.AcquireArchive(path, false);
  ASSERT_TRUE(a->Opened) << plat::Utf16ToUtf8(a->ErrorText);
  EXPECT_EQ(ItemNames(a),
            (std::vector<std::u16string>{u"a.txt", u"dup.txt", u"dup (2).txt", u"dup (3).txt", u"z.txt"}));
  EXPECT_EQ(content(a, u"dup.txt"), "first");
  EXPECT_EQ(content(a, u"dup (3).txt"), "second");
  // A run with backups in the same folder: each original takes the backup name, the new text is added under its own.
  WriteText(dir.Path() / "new1", "first new");
  WriteText(dir.Path() / "new2", "second new");
  a->RenameItem(a->IndexOfItem(u"dup.txt"), u"dup.txt.bak");
  a->AddFile(dir.Name("new1"), u"dup.txt", false, false);
  a->RenameItem(a->IndexOfItem(u"dup (3).txt"), u"dup (3).txt.bak");
  a->AddFile(dir.Name("new2"), u"dup (3).txt", false, false);
  ASSERT_TRUE(ArchiveList.ReleaseArchive(a, false, false));
  using TEntries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(RawEntries(p), (TEntries{{"a.txt", "a"},
                                     {"dup.txt.bak", "first"},
                                     {"dup.txt", "first new"},
                                     {"dup (2).txt", "real"},
                                     {"dup (3).txt.bak", "second"},
                                     {"dup.txt", "second new"},
                                     {"z.txt", "z"}}));
  // The undo moves each backup back over its original's listed name.
  a = ArchiveList.AcquireArchive(path, false);
  EXPECT_EQ(content(a, u"dup (3).txt"), "second new");
  a->RenameItem(a->IndexOfItem(u"dup.txt.bak"), u"dup.txt");
  a->RenameItem(a->IndexOfItem(u"dup (3).txt.bak"), u"dup (3).txt");
  ASSERT_TRUE(ArchiveList.ReleaseArchive(a, false, false));
  EXPECT_EQ(
      RawEntries(p),
      (TEntries{{"a.txt", "a"}, {"dup.txt", "first"}, {"dup (2).txt", "real"}, {"dup.txt", "second"}, {"z.txt", "z"}}));
  // A replacement in place keeps the place too, and a deleted entry's name taken by a new file keeps its place.
  a = ArchiveList.AcquireArchive(path, false);
  a->AddFile(dir.Name("new2"), u"dup (3).txt", false, false);
  a->DeleteItem(a->IndexOfItem(u"a.txt"));
  a->AddFile(dir.Name("new1"), u"a.txt", false, false);
  ASSERT_TRUE(ArchiveList.ReleaseArchive(a, false, false));
  EXPECT_EQ(RawEntries(p), (TEntries{{"a.txt", "first new"},
                                     {"dup.txt", "first"},
                                     {"dup (2).txt", "real"},
                                     {"dup.txt", "second new"},
                                     {"z.txt", "z"}}));
}

TEST(ArchiveList, HostileEntriesAreNotListedAndSurviveAWriteBack) {
  TTempFolder dir;
  const fs::path p = dir.Path() / "h.tar";
  WriteRaw(p,
           {{"../evil", "x", AE_IFREG, "", false},
            {"/abs", "x", AE_IFREG, "", false},
            {"a::b", "x", AE_IFREG, "", false},
            {"C:\\win.txt", "x", AE_IFREG, "", false},
            {"link", "", AE_IFLNK, "/etc/passwd", false},
            {"hard", "", AE_IFREG, "ok.txt", true},
            {"dev", "", AE_IFCHR, "", false},
            {"./ok.txt", "fine", AE_IFREG, "", false},
            {"docs/", "", AE_IFDIR, "", false}},
           false);
  TListedArchive* a = ArchiveList.AcquireArchive(plat::FileNameToUnicode(p.string()), false);
  ASSERT_TRUE(a->Opened) << plat::Utf16ToUtf8(a->ErrorText);
  EXPECT_EQ(ItemNames(a), (std::vector<std::u16string>{u"ok.txt", u"docs"}));
  EXPECT_TRUE(a->GetItem(1).IsFolder);
  EXPECT_EQ(a->SkippedEntries.size(), 7u);
  WriteText(dir.Path() / "n", "n");
  a->AddFile(dir.Name("n"), u"n.txt", false, false);
  ArchiveList.ReleaseArchive(a, false, false);
  // The entries we do not list are kept as they were.
  std::vector<std::string> names;
  for (const auto& e : plat::ListArchiveFile(plat::FileNameToUnicode(p.string()))) names.push_back(e.RawName);
  EXPECT_EQ(names.size(), 10u);
  EXPECT_NE(std::find(names.begin(), names.end(), "../evil"), names.end());
  EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "evil"));
}

TEST(ArchiveList, BudgetsStopBombsAndDeepNesting) {
  TTempFolder dir;
  TBudgets budgets;
  ArchiveList.AccountIdle = std::chrono::milliseconds(0);  // each opening below counts on its own
  const std::u16string bomb = dir.Name("bomb.zip");
  MakeArchive(bomb, dir.Path(), {{"zeros", std::string(1 << 20, '\0')}, {"small", "s"}});
  EXPECT_LT(fs::file_size(plat::UnicodeToFileName(bomb)), 10000u);
  ArchiveList.MaxItemBytes = 1000;
  TListedArchive* a = ArchiveList.AcquireArchive(bomb, false);
  std::u16string f;
  EXPECT_THROW(a->ExtractItem(a->IndexOfItem(u"zeros"), false, f), plat::EArchiveLimit);
  a->ExtractItem(a->IndexOfItem(u"small"), false, f);  // the archive stays usable
  plat::RemoveFile(f);
  ArchiveList.ReleaseArchive(a, false, false);

  ArchiveList.MaxItemBytes = kArchiveMaxItemBytes;
  ArchiveList.MaxArchiveBytes = 1 << 19;
  a = ArchiveList.AcquireArchive(bomb, false);
  EXPECT_THROW(a->ExtractItems({u"zeros", u"small"}), plat::EArchiveLimit);
  ArchiveList.ReleaseArchive(a, false, false);

  // Archives inside archives, as deep as a self-holding archive would go: the nesting budget ends it.
  ArchiveList.MaxArchiveBytes = kArchiveMaxArchiveBytes;
  std::u16string level = dir.Name("l0.zip");
  MakeArchive(level, dir.Path(), {{"x.txt", "x"}});
  for (int i = 1; i <= 4; ++i) {
    const std::u16string next = dir.Name("l" + std::to_string(i) + ".zip");
    a = ArchiveList.AcquireArchive(next, true);
    a->AddFile(level, u"l.zip", false, true);
    ArchiveList.ReleaseArchive(a, false, false);
    level = next;
  }
  ArchiveList.MaxNesting = 3;
  std::u16string path = level;
  for (int i = 0; i < 3; ++i) path += u"::l.zip";
  TListedArchive* deep = ArchiveList.AcquireArchive(path, false);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(ItemNames(deep), std::vector<std::u16string>{u"l.zip"});
  ArchiveList.ReleaseArchive(deep, false, false);
  EXPECT_THROW(ArchiveList.AcquireArchive(path + u"::l.zip", false), plat::EArchiveLimit);
  EXPECT_EQ(ArchiveList.Count(), 0);
}

// What archives nested in one file extract counts against that file's one budget, so that a small file of many
// nested archives cannot expand without end; and the budget of a small file is a multiple of its size.
TEST(ArchiveList, NestedArchivesShareTheBudgetOfTheirFile) {
  TTempFolder dir;
  TBudgets budgets;
  ArchiveList.AccountIdle = std::chrono::milliseconds(0);  // each row below counts on its own
  const std::string zeros(300000, '\0');
  MakeArchive(dir.Name("i1.zip"), dir.Path(), {{"zeros", zeros}});
  MakeArchive(dir.Name("i2.zip"), dir.Path(), {{"zeros", zeros}});
  const std::u16string outer = dir.Name("outer.zip");
  {
    TListedArchive* a = ArchiveList.AcquireArchive(outer, true);
    a->AddFile(dir.Name("i1.zip"), u"i1.zip", false, true);
    a->AddFile(dir.Name("i2.zip"), u"i2.zip", false, true);
    ArchiveList.ReleaseArchive(a, false, false);
  }
  const auto size = static_cast<int64_t>(fs::file_size(plat::UnicodeToFileName(outer)));
  ASSERT_LT(size, 10000);
  struct TCase {
    const char* name;
    int64_t maxBytes, ratio, floor;
    bool secondFits;
  } cases[] = {
      {"both fit under the cap", 1 << 20, int64_t{1} << 20, 0, true},
      {"each fits, both do not", 1 << 19, int64_t{1} << 20, 0, false},
      {"the file's size times the ratio", kArchiveMaxArchiveBytes, 450000 / size, 0, false},
      {"the floor above the ratio", kArchiveMaxArchiveBytes, 1, 1 << 20, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveList.MaxArchiveBytes = c.maxBytes;
    ArchiveList.ExpansionRatio = c.ratio;
    ArchiveList.MinExpansionBytes = c.floor;
    TListedArchive* first = ArchiveList.AcquireArchive(outer + u"::i1.zip", false);
    ASSERT_NE(first, nullptr);
    std::u16string f;
    first->ExtractItem(first->IndexOfItem(u"zeros"), true, f);
    TListedArchive* second = ArchiveList.AcquireArchive(outer + u"::i2.zip", false);
    ASSERT_NE(second, nullptr);
    if (c.secondFits)
      EXPECT_NO_THROW(second->ExtractItem(second->IndexOfItem(u"zeros"), true, f));
    else
      EXPECT_THROW(second->ExtractItem(second->IndexOfItem(u"zeros"), true, f), plat::EArchiveLimit);
    ArchiveList.ReleaseArchive(second, false, true);
    ArchiveList.ReleaseArchive(first, false, true);
    EXPECT_EQ(ArchiveList.Count(), 0);
  }
}

TEST(ArchiveList, NestedChangesGoBackIntoTheOuterArchive) {
  TTempFolder dir;
  const std::u16string inner = dir.Name("b.zip");
  MakeArchive(inner, dir.Path(), {{"c.txt", "C"}});
  const std::u16string outer = dir.Name("a.tar");
  {
    TListedArchive* a = ArchiveList.AcquireArchive(outer, true);
    a->AddFile(inner, u"sub/b.zip", false, true);
    ArchiveList.ReleaseArchive(a, false, false);
  }
  TListedArchive* b = ArchiveList.AcquireArchive(outer + u"::sub\\b.zip", false);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->Opened);
  EXPECT_EQ(b->Parent->LogicalPath, outer);
  EXPECT_EQ(ItemNames(b), std::vector<std::u16string>{u"c.txt"});
  WriteText(dir.Path() / "d", "D");
  b->AddFile(dir.Name("d"), u"d.txt", false, false);
  EXPECT_EQ(ArchiveList.Count(), 2);
  EXPECT_TRUE(ArchiveList.ReleaseArchive(b, false, false));
  EXPECT_EQ(ArchiveList.Count(), 0);

  b = ArchiveList.AcquireArchive(outer + u"::sub/b.zip", false);
  EXPECT_EQ(ItemNames(b), (std::vector<std::u16string>{u"c.txt", u"d.txt"}));
  // Emptied: the inner archive leaves the outer one.
  b->DeleteItem(1);
  b->DeleteItem(0);
  ArchiveList.ReleaseArchive(b, true, false);
  // ...and the outer archive, emptied by that deletion, goes as well.
  EXPECT_FALSE(fs::exists(plat::UnicodeToFileName(outer)));

  EXPECT_EQ(ArchiveList.AcquireArchive(outer + u"::missing.zip", false), nullptr);
  EXPECT_EQ(ArchiveList.Count(), 0);
}

TEST(ArchiveList, EmptyArchivesAreDeletedOnlyWhenThisProcessMadeThemEmpty) {
  TTempFolder dir;
  const std::u16string fresh = dir.Name("sub/new.zip");
  TListedArchive* a = ArchiveList.AcquireArchive(fresh, true);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->CreatedNew);
  EXPECT_TRUE(a->IsOpenAndEmpty());
  EXPECT_TRUE(ArchiveList.ReleaseArchive(a, false, false));
  EXPECT_FALSE(fs::exists(plat::UnicodeToFileName(fresh)));

  const std::u16string old = dir.Name("old.zip");
  MakeArchive(old, dir.Path(), {{"x", "x"}});
  a = ArchiveList.AcquireArchive(old, false);
  a->DeleteItem(0);
  ArchiveList.ReleaseArchive(a, false, false);  // written empty, kept (no DeleteIfEmpty)
  ASSERT_TRUE(fs::exists(plat::UnicodeToFileName(old)));
  a = ArchiveList.AcquireArchive(old, false);
  ASSERT_TRUE(a->Opened) << plat::Utf16ToUtf8(a->ErrorText);
  EXPECT_TRUE(a->IsOpenAndEmpty());
  ArchiveList.ReleaseArchive(a, true, false);  // empty already: not emptied by this holder
  EXPECT_TRUE(fs::exists(plat::UnicodeToFileName(old)));

  MakeArchive(old, dir.Path(), {{"x", "x"}});
  a = ArchiveList.AcquireArchive(old, false);
  a->DeleteItem(0);
  ArchiveList.ReleaseArchive(a, true, false);
  EXPECT_FALSE(fs::exists(plat::UnicodeToFileName(old)));
}

TEST(ArchiveList, DiscardPutsSnapshotFilesBackAndLeavesTheArchive) {
  TTempFolder dir;
  const std::u16string path = dir.Name("d.zip");
  MakeArchive(path, dir.Path(), {{"x.txt", "old"}});
  const std::string before = ReadAll(path);
  WriteText(dir.Path() / "target.txt", "precious");
  TListedArchive* a = ArchiveList.AcquireArchive(path, false);
  a->AddFile(dir.Name("target.txt"), u"x.txt", true, true);
  EXPECT_FALSE(fs::exists(dir.Path() / "target.txt"));
  EXPECT_TRUE(fs::exists(dir.Path() / "target.txt.~Tarvex~Archive~1"));
  ArchiveList.ReleaseArchive(a, true, true);
  EXPECT_EQ(ReadAll(dir.Name("target.txt")), "precious");
  EXPECT_FALSE(fs::exists(dir.Path() / "target.txt.~Tarvex~Archive~1"));
  EXPECT_EQ(ReadAll(path), before);

  // Committed, the moved-aside file goes with the archive.
  a = ArchiveList.AcquireArchive(path, false);
  a->AddFile(dir.Name("target.txt"), u"x.txt", true, true);
  ArchiveList.ReleaseArchive(a, true, false);
  EXPECT_FALSE(fs::exists(dir.Path() / "target.txt.~Tarvex~Archive~1"));
  a = ArchiveList.AcquireArchive(path, false);
  std::u16string f;
  a->ExtractItem(0, false, f);
  EXPECT_EQ(ReadAll(f), "precious");
  plat::RemoveFile(f);
  ArchiveList.ReleaseArchive(a, false, false);
}

TEST(ArchiveList, ReadOnlyArchivesFollowOverwriteReadOnly) {
  TTempFolder dir{testsupport::TReachableByOthers{}};
  const int code = testsupport::InChild([&] {
    if (int c = testsupport::BecomeUnprivilegedIn(dir.Path())) return c;
    plat::SetTempFolderPreference(dir.Name(""));
    TArchiveTestPrefs prefs;
    TSearchPrefsScope scope(prefs);
    const std::u16string path = dir.Name("r.zip");
    MakeArchive(path, dir.Path(), {{"x.txt", "x"}});
    ::chmod(dir.Bytes("r.zip").c_str(), 0444);
    WriteText(dir.Path() / "n", "n");
    TListedArchive* a = ArchiveList.AcquireArchive(path, false);
    if (!a->ReadOnly || !a->OpenedReadOnly)
      return testsupport::ChildCheckFailed("an archive without write permission opens read-only");
    try {
      a->AddFile(dir.Name("n"), u"n.txt", false, false);
      return testsupport::ChildCheckFailed("adding to a read-only archive is refused");
    } catch (const plat::EArchiveError&) {
    }
    ArchiveList.ReleaseArchive(a, false, false);
    prefs.OverwriteReadOnly = true;
    a = ArchiveList.AcquireArchive(path, false);
    if (a->OpenedReadOnly) return testsupport::ChildCheckFailed("with OverwriteReadOnly the archive opens writable");
    a->AddFile(dir.Name("n"), u"n.txt", false, false);
    ArchiveList.ReleaseArchive(a, false, false);
    if ((fs::status(dir.Path() / "r.zip").permissions() & fs::perms::owner_write) != fs::perms::none)
      return testsupport::ChildCheckFailed("the written archive is read-only again");
    a = ArchiveList.AcquireArchive(path, false);
    const int count = a->ItemCount();
    ArchiveList.ReleaseArchive(a, false, false);
    return count == 2 ? 0 : testsupport::ChildCheckFailed("the archive holds both files after the write");
  });
  if (code == testsupport::kChildSkipped || code == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(code, dir.Path());
  EXPECT_EQ(code, 0);
}

TEST(ArchiveList, TwoThreadsShareOneArchiveAndTheLastReleaseWrites) {
  TTempFolder dir;
  const std::u16string path = dir.Name("t.7z");
  MakeArchive(path, dir.Path(), {{"x.txt", "x"}});
  WriteText(dir.Path() / "f0", "0");
  WriteText(dir.Path() / "f1", "1");
  TListedArchive* got[2] = {};
  std::thread threads[2];
  for (int t = 0; t < 2; ++t)
    threads[t] = std::thread([&, t] {
      got[t] = ArchiveList.AcquireArchive(path, false);
      got[t]->AddFile(dir.Name("f" + std::to_string(t)), plat::AsciiToUtf16("f" + std::to_string(t)), false, false);
    });
  for (auto& t : threads) t.join();
  ASSERT_EQ(got[0], got[1]);
  EXPECT_FALSE(ArchiveList.ReleaseArchive(got[0], false, false));
  EXPECT_TRUE(ArchiveList.ReleaseArchive(got[1], false, false));
  TListedArchive* a = ArchiveList.AcquireArchive(path, false);
  EXPECT_EQ(a->ItemCount(), 3);
  ArchiveList.ReleaseArchive(a, false, false);
}

TEST(ArchiveList, EncryptedEntriesRaiseThePasswordError) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  TTempFolder dir;
  WriteText(dir.Path() / "s.txt", "secret");
  const std::string cmd = "cd '" + dir.Path().string() + "' && zip -q -P pw e.zip s.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TListedArchive* a = ArchiveList.AcquireArchive(dir.Name("e.zip"), false);
  ASSERT_TRUE(a->Opened);
  EXPECT_TRUE(a->GetItem(0).Encrypted);
  std::u16string f;
  try {
    a->ExtractItem(0, false, f);
    ADD_FAILURE() << "no exception";
  } catch (const EArchivePassword& e) {
    EXPECT_EQ(e.Message(), u"Archive is password-protected");
  }
  ArchiveList.ReleaseArchive(a, false, false);
}

// Without libarchive an archive is listed as one that cannot be opened, its error naming the library.
TEST(ArchiveList, WithoutTheArchiveLibraryArchivesAreListedWithItsError) {
  TTempFolder dir;
  const std::u16string path = dir.Name("a.zip");
  MakeArchive(path, dir.Path(), {{"one.txt", "first"}});
  testsupport::TMissingLibrary Missing(plat::ArchiveLibrary());
  TListedArchive* a = ArchiveList.AcquireArchive(path, false);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->Opened);
  EXPECT_NE(a->ErrorText.find(u"libtarvex-no-such-library.so.0"), std::u16string::npos)
      << plat::Utf16ToUtf8(a->ErrorText);
  EXPECT_TRUE(ArchiveList.ReleaseArchive(a, false, false));
  EXPECT_EQ(ArchiveList.Count(), 0);
}

TEST(ArchiveList, UnreadableArchivesStayListedWithTheirError) {
  TTempFolder dir;
  WriteText(dir.Path() / "bad.zip", "this is no archive at all, just text that goes on for a while");
  TListedArchive* a = ArchiveList.AcquireArchive(dir.Name("bad.zip"), false);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->Opened);
  EXPECT_FALSE(a->ErrorText.empty());
  // Inside an archive that cannot be opened: an entry that holds the outer reference.
  TListedArchive* in = ArchiveList.AcquireArchive(dir.Name("bad.zip") + u"::x.zip", false);
  ASSERT_NE(in, nullptr);
  EXPECT_FALSE(in->Opened);
  EXPECT_TRUE(ArchiveList.ReleaseArchive(in, false, false));
  EXPECT_TRUE(ArchiveList.ReleaseArchive(a, false, false));
  EXPECT_EQ(ArchiveList.Count(), 0);
  EXPECT_EQ(ArchiveList.AcquireArchive(dir.Name("missing.zip"), false), nullptr);
}

// Formats that are only read: an ISO image and a Debian package (an ar archive whose tar members name their
// entries "./usr/..."), made by the system's tools when they are here.
TEST(ArchiveList, ReadOnlyFormats) {
  if (!HaveTool("bsdtar") || !HaveTool("ar") || !HaveTool("tar")) GTEST_SKIP() << "bsdtar, ar or tar missing";
  TTempFolder dir;
  const std::string d = dir.Path().string();
  const std::string make = "cd '" + d + "' && mkdir -p src/usr/bin && printf tool >src/usr/bin/tool" +
                           " && bsdtar --format iso9660 -cf img.iso -C src usr" +
                           " && (cd src && tar czf ../data.tar.gz ./usr) && printf '2.0\\n' >debian-binary" +
                           " && tar czf control.tar.gz -C src . && ar rc pkg.deb debian-binary control.tar.gz" +
                           " data.tar.gz";
  ASSERT_EQ(std::system(make.c_str()), 0);
  TListedArchive* iso = ArchiveList.AcquireArchive(dir.Name("img.iso"), false);
  ASSERT_TRUE(iso->Opened) << plat::Utf16ToUtf8(iso->ErrorText);
  EXPECT_TRUE(iso->OpenedReadOnly);
  const int tool = iso->IndexOfItem(u"usr/bin/tool");
  ASSERT_GE(tool, 0);
  std::u16string f;
  iso->ExtractItem(tool, false, f);
  EXPECT_EQ(ReadAll(f), "tool");
  plat::RemoveFile(f);
  EXPECT_THROW(iso->DeleteItem(tool), plat::EArchiveError);
  ArchiveList.ReleaseArchive(iso, false, false);

  TListedArchive* data = ArchiveList.AcquireArchive(dir.Name("pkg.deb") + u"::data.tar.gz", false);
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->Opened) << plat::Utf16ToUtf8(data->ErrorText);
  EXPECT_TRUE(data->OpenedReadOnly);  // its parent cannot be written
  EXPECT_GE(data->IndexOfItem(u"usr/bin/tool"), 0);
  EXPECT_TRUE(data->SkippedEntries.empty());  // "./usr/bin/tool" is listed as "usr/bin/tool"
  ArchiveList.ReleaseArchive(data, false, false);
  EXPECT_EQ(ArchiveList.Count(), 0);
}

TEST(ArchiveList, AReplacedMemberKeepsItsMode) {
  TTempFolder dir;
  const std::string zip = (dir.Path() / "m.zip").string();
  {
    // A zip with an executable script and a private note, as an archiver on Linux stores them.
    archive* w = archive_write_new();
    archive_write_set_format_zip(w);
    ASSERT_EQ(archive_write_open_filename(w, zip.c_str()), ARCHIVE_OK);
    for (const auto& [name, mode] : {std::pair<const char*, int>{"run.sh", 0755}, {"note.txt", 0600}}) {
      archive_entry* e = archive_entry_new();
      archive_entry_set_pathname(e, name);
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, mode);
      archive_entry_set_size(e, 3);
      archive_write_header(w, e);
      archive_write_data(w, "old", 3);
      archive_entry_free(e);
    }
    archive_write_close(w);
    archive_write_free(w);
  }
  const std::u16string path = plat::FileNameToUnicode(zip);
  TListedArchive* a = ArchiveList.AcquireArchive(path, false);
  ASSERT_NE(a, nullptr);
  WriteText(dir.Path() / "new", "new");
  a->AddFile(dir.Name("new"), u"run.sh", false, false);
  a->AddFile(dir.Name("new"), u"note.txt", false, false);
  a->AddFile(dir.Name("new"), u"added.txt", false, false);
  EXPECT_TRUE(ArchiveList.ReleaseArchive(a, false, false));

  std::map<std::string, int> Modes;
  archive* r = archive_read_new();
  archive_read_support_format_zip(r);
  ASSERT_EQ(archive_read_open_filename(r, zip.c_str(), 10240), ARCHIVE_OK);
  for (archive_entry* e; archive_read_next_header(r, &e) == ARCHIVE_OK;)
    Modes[archive_entry_pathname(e)] = int(archive_entry_perm(e));
  archive_read_free(r);
  EXPECT_EQ(Modes["run.sh"], 0755);
  EXPECT_EQ(Modes["note.txt"], 0600);
  EXPECT_EQ(Modes["added.txt"], 0644);
}

// A tar made with "tar -C dir ." names its members "./a.txt": a member replaced by a run, or by the undo of
// one, is written back under that name, not as "a.txt" beside what other tools expect.
TEST(ArchiveList, AReplacedMemberKeepsItsStoredName) {
  TTempFolder dir;
  const fs::path p = dir.Path() / "dot.tar";
  WriteRaw(p, {{"./a.txt", "old a", AE_IFREG, "", false}, {"./sub/b.txt", "old b", AE_IFREG, "", false}}, false);
  const std::u16string path = plat::FileNameToUnicode(p.string());
  WriteText(dir.Path() / "new", "new");
  for (int round = 0; round < 2; ++round) {  // a replacement, then the replacement of that (the undo)
    TListedArchive* a = ArchiveList.AcquireArchive(path, false);
    ASSERT_NE(a, nullptr);
    a->AddFile(dir.Name("new"), u"a.txt", false, false);
    a->AddFile(dir.Name("new"), u"a.txt", false, false);  // twice in one opening
    a->AddFile(dir.Name("new"), u"sub/b.txt", false, false);
    a->AddFile(dir.Name("new"), u"c.txt", false, false);
    ASSERT_TRUE(ArchiveList.ReleaseArchive(a, false, false));
    std::vector<std::string> names;
    for (const auto& e : plat::ListArchiveFile(path)) names.push_back(e.RawName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"./a.txt", "./sub/b.txt", "c.txt"}));
  }
}

// A small file of zips nested wide and deep (the trial: 11 KB, 10x10x10x10, a terabyte unpacked) ran for minutes
// and gave one error per inner archive: each listing of a nested archive opened the outer ones anew, and each
// opening started a fresh budget. The budget now belongs to the file across its openings, an archive of a
// spent file is refused at once, and one caller claims the report. Here 3x3 zips of 200 KB of zeros each
// (1.8 MB unpacked) against a budget of 500 KB, opened as a listing and a run do: one path at a time.
TEST(ArchiveList, AFileOfNestedArchivesSpendsOneBudgetOverAllItsOpenings) {
  TTempFolder dir;
  TBudgets budgets;
  MakeArchive(dir.Name("z.zip"), dir.Path(), {{"zeros", std::string(200000, '\0')}});
  MakeArchive(dir.Name("m.zip"), dir.Path(), {});
  {
    TListedArchive* m = ArchiveList.AcquireArchive(dir.Name("m.zip"), true);
    for (const char16_t* n : {u"z0.zip", u"z1.zip", u"z2.zip"}) m->AddFile(dir.Name("z.zip"), n, false, true);
    ArchiveList.ReleaseArchive(m, false, false);
  }
  const auto makeTop = [&](const std::string& Name) {
    TListedArchive* t = ArchiveList.AcquireArchive(dir.Name(Name), true);
    for (const char16_t* n : {u"m0.zip", u"m1.zip", u"m2.zip"}) t->AddFile(dir.Name("m.zip"), n, false, true);
    ArchiveList.ReleaseArchive(t, false, false);
    return dir.Name(Name);
  };
  ArchiveList.MinExpansionBytes = 500000;
  ArchiveList.ExpansionRatio = 1;
  // Every inner archive, listed and read on its own.
  const auto walk = [&](const std::u16string& Top, std::vector<std::u16string>& Errors) {
    for (const char16_t* m : {u"m0.zip", u"m1.zip", u"m2.zip"})
      for (const char16_t* z : {u"z0.zip", u"z1.zip", u"z2.zip"}) {
        const std::u16string path = Top + u"::" + m + u"::" + z;
        try {
          TListedArchive* a = ArchiveList.AcquireArchive(path, false);
          ASSERT_NE(a, nullptr);
          std::u16string f;
          try {
            a->ExtractItem(a->IndexOfItem(u"zeros"), false, f);
            plat::RemoveFile(f);
          } catch (...) {
            ArchiveList.ReleaseArchive(a, false, true);
            throw;
          }
          ArchiveList.ReleaseArchive(a, false, true);
        } catch (const EArchiveBudgetSpent& e) {
          if (ArchiveList.ClaimLimitReport(path)) Errors.push_back(e.Message());
        }
      }
  };
  const std::u16string top = makeTop("top.zip");
  std::vector<std::u16string> errors;
  walk(top, errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], u"The archive holds more data than the extraction limit allows: " + top);
  // A second walk at once finds the file spent, and the report was claimed already.
  errors.clear();
  walk(top, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(ArchiveList.Count(), 0);

  // The time budget: once the openings of nested archives took it, no more is opened, with the file named.
  ArchiveList.MinExpansionBytes = kArchiveMinExpansionBytes;
  ArchiveList.MaxSeconds = 0;
  const std::u16string slow = makeTop("slow.zip");
  errors.clear();
  walk(slow, errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], u"The archive takes longer to unpack than the time limit allows: " + slow);

  // Left alone, the file gets a new budget: a later run reads what fits again.
  ArchiveList.MaxSeconds = kArchiveMaxSeconds;
  ArchiveList.AccountIdle = std::chrono::milliseconds(0);
  ArchiveList.MinExpansionBytes = int64_t{1} << 30;
  errors.clear();
  walk(slow, errors);
  EXPECT_TRUE(errors.empty());
}
