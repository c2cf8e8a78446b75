// The file-system item tree: inclusion under marks, masks and filters; scans and globs of real folders with
// links, special files, hidden files and names that differ in letter case; path lookup; tree order; counts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "../support/ChildProcess.h"
#include "../support/TestFolders.h"
#include "../support/WaitUntil.h"
#include "StubSearchPrefs.h"
#include "TreeXML.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexResultsRecords.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexTypes.h"
#include "platform/slabpool.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace fs = std::filesystem;
using testsupport::TTempFolder;
using testsupport::WriteBytes;

namespace {

// Preferences that know three archive formats by extension and exclude folders named "excluded".
class TFakePrefs : public TTarvexSearchPrefsDefaults {
 public:
  bool IsExcludedFile(std::u16string_view, std::u16string_view Name) override { return Name == u"excluded.txt"; }
  bool IsExcludedFolder(std::u16string_view, std::u16string_view Name) override { return Name == u"excluded"; }
  TArchiveFormat ArchiveFormatOf(std::u16string_view, std::u16string_view Name) override {
    if (Name.ends_with(u".gz")) return afGZ;
    if (Name.ends_with(u".docx")) return afZipDoc;
    return afNone;
  }
  TVQEditDataFormat ReadFormatOf(std::u16string_view, std::u16string_view, bool&, bool&, bool&, bool&, bool&) override {
    return TVQEditDataFormat{};
  }
  bool WriteBOMOf(std::u16string_view, bool, bool) override { return false; }
};

TFSFile* AddExistingFile(TFSFolder* f, std::u16string_view name, int64_t size = 10, TDateTime date = 45000) {
  TFSFile* file = f->AddFile(name);
  file->Exists = true;
  file->SetFileInfo(date, size);
  return file;
}

TFSFolder* AddExistingFolder(TFSFolder* f, std::u16string_view name) {
  TFSFolder* sub = f->AddFolder(name);
  sub->Exists = true;
  return sub;
}

std::vector<std::u16string> Names(const std::vector<std::unique_ptr<TFSFile>>& list) {
  std::vector<std::u16string> out;
  for (auto& i : list) out.push_back(i->Name);
  return out;
}

}  // namespace

TEST(FSItems, InclusionUnderMarksAndMasks) {
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  TFSFolder* data = AddExistingFolder(&drive, u"data");
  data->Marked = true;
  data->Recurse = true;
  data->SetMasks(u"*.txt", u"secret*", false, true, false);
  TFSFile* a = AddExistingFile(data, u"a.txt", 5);
  TFSFile* log = AddExistingFile(data, u"b.log", 7);
  TFSFile* secret = AddExistingFile(data, u"secret.txt");
  TFSFolder* deep = AddExistingFolder(data, u"deep");
  TFSFile* deepTxt = AddExistingFile(deep, u"d.txt", 3);
  TFSFolder* cut = AddExistingFolder(data, u"cut");
  cut->Unmarked = true;
  TFSFile* cutTxt = AddExistingFile(cut, u"c.txt");
  TFSFolder* cutBelow = AddExistingFolder(cut, u"below");
  TFSFile* marked = AddExistingFile(cutBelow, u"m.log", 100);
  marked->Marked = true;
  TFSFile* missing = data->AddFile(u"gone.txt");
  drive.UpdateIncluded(false, true, false);

  struct Row {
    TFSFile* file;
    bool included;
  } rows[] = {{a, true},       {log, false},   {secret, false}, {deepTxt, true},
              {cutTxt, false}, {marked, true}, {missing, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.file->GetPath(false)));
    EXPECT_EQ(r.file->Included, r.included);
  }
  EXPECT_EQ(drive.IncludedFiles, 3);
  EXPECT_EQ(drive.IncludedSize, 5 + 3 + 100);
  EXPECT_TRUE(drive.HasMarks);
  EXPECT_EQ(cut->MarkedAncestor(false), nullptr);
  EXPECT_EQ(deep->MarkedAncestor(false), data);
  data->Recurse = false;
  EXPECT_EQ(deep->MarkedAncestor(false), nullptr);
  EXPECT_EQ(data->MarkedAncestor(true), nullptr);
  EXPECT_EQ(a->GetPath(false), u"/data/a.txt");
  EXPECT_EQ(deepTxt->GetRelativePath(data, false), u"deep/d.txt");
  EXPECT_EQ(deepTxt->GetRelativePath(data, true), u"deep/d.txt");  // a file takes no slash
  EXPECT_EQ(deep->GetRelativePath(data, true), u"deep/");
  EXPECT_EQ(cutBelow->GetRelativePath(data, false), u"cut/below");
  EXPECT_EQ(data->GetRelativePath(data, true), u"");
  EXPECT_EQ(a->GetRelativePath(&drive, false), a->GetPath(false).substr(drive.GetPath(true).size()));

  // Clearing the marks of the whole tree leaves nothing included and clears the masks.
  data->Recurse = true;
  drive.ClearMarks(true, true, false);
  EXPECT_EQ(drive.IncludedFiles, 0);
  EXPECT_FALSE(drive.HasMarks);
  EXPECT_TRUE(data->IncludeMasks.empty());
  EXPECT_FALSE(cut->Unmarked);
}

TEST(FSItems, DateAndSizeFilters) {
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  TFSFolder* data = AddExistingFolder(&drive, u"data");
  data->Marked = true;
  TFSFile* f = AddExistingFile(data, u"f.txt", 100, 45000.5);
  struct Row {
    const char* what;
    TTimeSpanType span;
    TDateTime start, stop;
    bool negate;
    int64_t min, max;
    bool included;
  } rows[] = {
      {"no filters", tstNone, 0, 0, false, 0, 0, true},
      {"since before", tstSince, 45000, 0, false, 0, 0, true},
      {"since after", tstSince, 45001, 0, false, 0, 0, false},
      {"between the day", tstBetween, 45000, 45001, false, 0, 0, true},
      {"between the day negated", tstBetween, 45000, 45001, true, 0, 0, false},
      {"days span negated", tstDays, 45001, 0, true, 0, 0, true},
      {"max 0 is no limit", tstNone, 0, 0, false, 0, 0, true},
      {"exactly the minimum", tstNone, 0, 0, false, 100, 0, true},
      {"below the minimum", tstNone, 0, 0, false, 101, 0, false},
      {"above the maximum", tstNone, 0, 0, false, 0, 99, false},
      {"exactly the maximum", tstNone, 0, 0, false, 0, 100, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    sel.TimeSpan = r.span;
    sel.TimeSpanStart = sel.RelativeStart = r.start;
    sel.TimeSpanStop = r.stop;
    sel.TimeSpanNegate = r.negate;
    sel.MinSize = r.min;
    sel.MaxSize = r.max;
    f->UpdateIncluded(true, false, false);
    EXPECT_EQ(f->Included, r.included);
    EXPECT_EQ(data->IncludedFiles, r.included ? 1 : 0);
  }
}

TEST(FSItems, CompressedFilesAndResultsOnly) {
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  TFSFolder* data = AddExistingFolder(&drive, u"data");
  data->Marked = true;
  TFSFile* gz = AddExistingFile(data, u"a.gz");
  gz->Compressed = afGZ;
  TFSFile* txt = AddExistingFile(data, u"b.txt");
  txt->Matched = true;
  drive.UpdateIncluded(false, true, false);
  EXPECT_FALSE(gz->Included);
  sel.SearchArchives = true;
  drive.UpdateIncluded(false, true, false);
  EXPECT_TRUE(gz->Included);
  sel.OnlyFilesWithResults = sel.ResultsAvailable = true;
  drive.UpdateIncluded(false, true, false);
  EXPECT_FALSE(gz->Included);
  EXPECT_TRUE(txt->Included);

  // Marking the matched files marks exactly those; unmarking them excludes them.
  sel.OnlyFilesWithResults = false;
  drive.MarkMatched();
  EXPECT_FALSE(data->Marked);
  EXPECT_TRUE(txt->Marked);
  EXPECT_FALSE(gz->Included);
  EXPECT_EQ(drive.IncludedFiles, 1);
  drive.CountMatched(true);
  EXPECT_EQ(drive.MatchedFiles, 1);
  drive.UnmarkMatched();
  EXPECT_TRUE(txt->Unmarked);
  EXPECT_EQ(drive.IncludedFiles, 0);
  drive.DetachResults();
  EXPECT_FALSE(txt->Matched);
}

TEST(FSItems, FindArchiveSeparator) {
  struct Row {
    std::u16string path;
    int pos;
  } rows[] = {{u"C:\\a.zip::b.txt", 9}, {u"ab::c", 0},           {u"C:\\a.txt", 0},
              {u"/d/a.zip::b::c", 12},  {u"/d/a.zip::b.txt", 9}, {u"abc::d", 4}};
  for (const Row& r : rows) EXPECT_EQ(FindArchiveSeparator(r.path), r.pos) << plat::Utf16ToUtf8(r.path);
}

TEST(FSItems, GlobOfARealTree) {
  TFakePrefs prefs;
  prefs.HiddenFiles = false;
  TSearchPrefsScope scope(prefs);
  TTempFolder t;
  const fs::path top = t.Path() / "top";
  fs::create_directories(top / "sub" / "deeper");
  fs::create_directories(top / "excluded");
  fs::create_directories(top / "$Recycle.Bin" / "x");
  WriteBytes(top / "a.txt", "a");
  WriteBytes(top / "A.txt", "AA");
  WriteBytes(top / ".hidden", "h");
  WriteBytes(top / "excluded.txt", "e");
  WriteBytes(top / "excluded" / "in.txt", "i");
  WriteBytes(top / "sub" / "deeper" / "d.txt", "ddd");
  WriteBytes(top / "$Recycle.Bin" / "x" / "r.txt", "r");
  WriteBytes(top / std::string("bad\xff.txt"), "b");
  fs::create_symlink(".", top / "sub" / "loop");
  fs::create_symlink("/", top / "sub" / "root");
  fs::create_symlink("../a.txt", top / "sub" / "link.txt");
  ASSERT_EQ(::mkfifo((top / "fifo").c_str(), 0600), 0);

  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  auto* folder =
      dynamic_cast<TFSFolder*>(drive.FindPath(plat::FileNameToUnicode(top.string()), true, false, false, true, true));
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(folder->Exists);
  folder->Marked = true;
  folder->Recurse = true;
  folder->UpdateIncluded(true, false, false);
  int errors = 0, done = 0;
  int32_t includedReported = 0;
  int64_t bytesReported = 0;
  TFSGlobCallbacks cb;
  cb.OnError = [&](const std::u16string&, const std::u16string&) { ++errors; };
  cb.OnFolderDone = [&](int32_t Included, int32_t, int64_t Bytes) {
    ++done;
    includedReported += Included;
    bytesReported += Bytes;
    return true;
  };
  drive.Glob(true, false, cb);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(Names(folder->Files),
            (std::vector<std::u16string>{u"A.txt", u"a.txt", plat::FileNameToUnicode("bad\xff.txt")}));
  ASSERT_EQ(folder->GetFolderCount(), 2);  // "$Recycle.Bin" is only skipped right below a root
  EXPECT_EQ(folder->GetFolder(0)->Name, u"$Recycle.Bin");
  TFSFolder* sub = folder->GetFolder(1);
  EXPECT_EQ(Names(sub->Files), (std::vector<std::u16string>{u"link.txt"}));
  EXPECT_EQ(sub->GetFile(0)->FileSize(), 1);  // the link's target's size
  ASSERT_EQ(sub->GetFolderCount(), 1);        // the folder links are not items
  // Only their names are kept, to be shown.
  EXPECT_EQ(sub->FolderLinks, (std::vector<std::u16string>{u"loop", u"root"}));
  EXPECT_EQ(drive.IncludedFiles, 6);
  EXPECT_GE(done, 5);
  // Each folder reports its own files once, so the reports add up to the totals.
  EXPECT_EQ(includedReported, 6);
  EXPECT_EQ(bytesReported, drive.IncludedSize);

  // Tree order: files of a folder first, then its subfolders depth first.
  std::vector<std::u16string> order;
  for (TFSFile* f = drive.FirstIncludedFile(false); f; f = drive.NextIncludedFile(f, false))
    order.push_back(f->GetRelativePath(folder, false));
  EXPECT_EQ(order, (std::vector<std::u16string>{u"A.txt", u"a.txt", plat::FileNameToUnicode("bad\xff.txt"),
                                                u"$Recycle.Bin/x/r.txt", u"sub/link.txt", u"sub/deeper/d.txt"}));
  // The run's hand-out order is the same while no archive is listed.
  std::vector<std::u16string> runOrder;
  for (TFSItem* i = drive.FirstIncludedItem(false); i; i = drive.NextIncludedItem(i, false))
    runOrder.push_back(i->GetRelativePath(folder, false));
  EXPECT_EQ(runOrder, order);
  for (size_t i = 1; i < order.size(); ++i) {
    TFSItem* x = folder->FindPath(order[i - 1], false, false, false, false, false);
    TFSItem* y = folder->FindPath(order[i], false, false, false, false, false);
    ASSERT_TRUE(x && y);
    EXPECT_EQ(CompareItems(x, y), -1);
    EXPECT_EQ(CompareItems(y, x), 1);
  }

  // A path that is not on disk is not created with the disk check, and is created without it.
  EXPECT_EQ(folder->FindPath(u"nothere.txt", false, false, false, true, true), nullptr);
  TFSItem* made = folder->FindPath(u"nothere.txt", false, false, false, true, false);
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(made->Exists);

  // Listings are not kept here: nothing counts until the count lists the folders itself.
  EXPECT_EQ(folder->GetFileCountText(false, false), u"files not counted");
  folder->Prune();
  EXPECT_EQ(folder->GetFileCountText(true, false), u"6 files; 9 bytes");
}

// A recursive glob that keeps no listing makes items only for the files it includes (and keeps the items made
// before it); what it includes, and the number of files it reports as listed, are those of a glob that keeps an
// item for every file. Masks on the name and on the path below the marked folder, an exclude mask, the size
// filter and compressed files searched or not all decide before an item is made.
TEST(FSItems, AGlobThatKeepsNoListingMakesItemsOnlyForIncludedFiles) {
  TFakePrefs prefs;
  TSearchPrefsScope scope(prefs);
  TTempFolder t;
  const fs::path top = t.Path() / "top";
  fs::create_directories(top / "sub" / "deeper");
  for (const char* name :
       {"a.h", "a.c", "old.h", "z.gz", "sub/b.h", "sub/pre.c", "sub/deeper/c.h", "sub/deeper/c.txt", "sub/c.txt"})
    WriteBytes(top / name, "abc");
  WriteBytes(top / "tiny.h", "t");

  struct TGlob {
    std::vector<std::u16string> Included;
    std::vector<std::pair<int64_t, TDateTime>> Info;  // each included file's size and date
    int32_t Listed = 0;
    int32_t Items = 0;
  };
  const auto glob = [&](bool Keep, bool SearchArchives, int64_t MinSize = 2, bool SkipsFileInfo = false) {
    TFSSelectionBase sel;
    sel.KeepListings = Keep;
    sel.SkipsFileInfo = SkipsFileInfo;
    sel.SearchArchives = SearchArchives;
    sel.MinSize = MinSize;
    TFSDrive drive(&sel);
    auto* folder =
        dynamic_cast<TFSFolder*>(drive.FindPath(plat::FileNameToUnicode(top.string()), true, false, false, true, true));
    EXPECT_NE(folder, nullptr);
    TGlob r;
    if (!folder) return r;
    folder->Marked = true;
    folder->Recurse = true;
    folder->SetMasks(u"*.h;*.gz;sub/deeper/*.txt", u"old*", false, true, false);
    // Items made before the glob: a marked file the masks would leave out, an unmarked file no longer on disk.
    TFSFolder* sub = folder->AddFolder(u"sub");
    sub->Exists = true;
    sub->AddFile(u"pre.c")->Marked = true;
    sub->AddFile(u"gone.txt")->Unmarked = true;
    drive.UpdateIncluded(false, true, false);
    TFSGlobCallbacks cb;
    cb.OnFolderDone = [&](int32_t, int32_t Files, int64_t) {
      r.Listed += Files;
      return true;
    };
    drive.Glob(true, false, cb);
    for (TFSFile* f = drive.FirstIncludedFile(false); f; f = drive.NextIncludedFile(f, false)) {
      r.Included.push_back(f->GetRelativePath(folder, false));
      r.Info.emplace_back(f->FileSize(), f->FileDate());
    }
    std::vector<TFSFolder*> stack{folder};
    while (!stack.empty()) {
      TFSFolder* f = stack.back();
      stack.pop_back();
      r.Items += f->GetFileCount();
      for (auto& c : f->Folders) stack.push_back(c.get());
    }
    return r;
  };
  for (const bool archives : {false, true}) {
    SCOPED_TRACE(archives ? "compressed files searched" : "compressed files not searched");
    const TGlob kept = glob(true, archives), lean = glob(false, archives);
    std::vector<std::u16string> expected{u"a.h", u"sub/b.h", u"sub/pre.c", u"sub/deeper/c.h", u"sub/deeper/c.txt"};
    if (archives) expected.insert(expected.begin() + 1, u"z.gz");
    EXPECT_EQ(kept.Included, expected);
    EXPECT_EQ(lean.Included, expected);
    // Ten files on disk and the unmarked item that is gone; the lean glob lists as many.
    EXPECT_EQ(kept.Listed, 11);
    EXPECT_EQ(lean.Listed, 11);
    EXPECT_EQ(kept.Items, 11);
    EXPECT_EQ(lean.Items, int32_t(expected.size()) + 1);
    // The lean glob reads sizes and dates for the files it keeps only, and they are those of a full listing.
    EXPECT_EQ(lean.Info, kept.Info);
    for (const auto& [Size, Date] : lean.Info) {
      EXPECT_EQ(Size, 3);
      EXPECT_GT(Date, 0);
    }
  }
  // Without a size filter the lean glob reads no size to choose with; the file too small before is in.
  const TGlob kept = glob(true, false, 0), lean = glob(false, false, 0);
  EXPECT_EQ(lean.Included, kept.Included);
  EXPECT_EQ(lean.Info, kept.Info);
  EXPECT_NE(std::find(lean.Included.begin(), lean.Included.end(), u"tiny.h"), lean.Included.end());
  // A glob told that no file's date or size is read includes the same files without reading their status; a
  // size filter still gets what it needs, and decides as before.
  const TGlob statusless = glob(false, false, 0, true);
  EXPECT_EQ(statusless.Included, kept.Included);
  EXPECT_EQ(statusless.Listed, kept.Listed);
  for (const auto& [Size, Date] : statusless.Info) {
    EXPECT_EQ(Size, 0);
    EXPECT_EQ(Date, 0);
  }
  const TGlob filtered = glob(false, false, 2, true), keptFiltered = glob(true, false, 2);
  EXPECT_EQ(filtered.Included, keptFiltered.Included);
  EXPECT_EQ(filtered.Info, keptFiltered.Info);
}

TEST(FSItems, UnreadableFolderGivesOneErrorAndTheGlobGoesOn) {
  // The glob runs as an unprivileged user, whom a private folder above the checkout's would stop at once.
  TTempFolder t{testsupport::TReachableByOthers{}};
  const fs::path top = t.Path() / "top";
  fs::create_directories(top / "closed");
  fs::create_directories(top / "open");
  WriteBytes(top / "open" / "a.txt", "a");
  WriteBytes(top / "closed" / "b.txt", "b");
  ::chmod((top / "closed").c_str(), 0);
  const std::u16string topName = plat::FileNameToUnicode(top.string());
  const int rc = testsupport::InChild([&] {
    if (const int code = testsupport::BecomeUnprivilegedIn(t.Path())) return code;
    TFSSelectionBase sel;
    TFSDrive drive(&sel);
    auto* folder = dynamic_cast<TFSFolder*>(drive.FindPath(topName, true, false, false, true, true));
    if (!folder) return testsupport::ChildCheckFailed("the top folder is found");
    folder->Marked = folder->Recurse = true;
    folder->UpdateIncluded(true, false, false);
    int errors = 0;
    TFSGlobCallbacks cb;
    cb.OnError = [&](const std::u16string&, const std::u16string&) { ++errors; };
    drive.Glob(true, false, cb);
    if (errors != 1) return testsupport::ChildCheckFailed("the closed folder is reported once");
    return drive.IncludedFiles == 1 ? 0 : testsupport::ChildCheckFailed("the readable file is included");
  });
  ::chmod((top / "closed").c_str(), 0700);
  if (rc == testsupport::kChildSkipped || rc == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(rc, t.Path());
  EXPECT_EQ(rc, 0);
}

TEST(FSItems, DrivesLockIsHeldAndReleased) {
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  ASSERT_NE(drive.Lock, nullptr);
  TFSFolder* data = AddExistingFolder(&drive, u"data");
  data->Marked = true;
  AddExistingFile(data, u"a.txt");
  data->UpdateIncluded(true, true, false);
  drive.ClearMarks(true, true, false);
  EXPECT_EQ(drive.Lock->State(), plat::TtdReadWriteSync::TState{});
  TFSSelectionBase plain;
  plain.ThreadSafe = false;
  TFSDrive unlocked(&plain);
  EXPECT_EQ(unlocked.Lock, nullptr);
}

TEST(FSItems, StoredFormRoundTrip) {
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  TFSFolder* data = AddExistingFolder(&drive, u"data");
  data->Marked = data->Recurse = true;
  data->SetMasks(u"*.txt", u"", false, true, false);
  const std::u16string odd = plat::FileNameToUnicode("odd\xff.txt");
  TFSFile* a = AddExistingFile(data, odd, 12, 45000.25);
  AddExistingFile(data, u"b.log", 3);
  TFSFile* gz = AddExistingFile(data, u"c.gz", 4);
  gz->Compressed = afGZ;
  gz->Unmarked = true;
  TFSFolder* gone = data->AddFolder(u"gone");
  gone->Unmarked = true;
  drive.UpdateIncluded(false, true, false);
  ASSERT_TRUE(a->Included);

  EXPECT_EQ(SaveTree(*data, fssMarks),
            "<folder name=\"data\" marked=\"1\" recursemasks=\"1\" includemasks=\"*.txt\">"
            "<folder name=\"gone\" unmarked=\"1\"/><file name=\"c.gz\" unmarked=\"1\"/></folder>");
  const std::string all = SaveTree(drive, fssAll);
  EXPECT_NE(all.find("<folder name=\"gone\" unmarked=\"1\" exists=\"0\" includedfiles=\"0\""), std::string::npos);
  EXPECT_NE(all.find("compressed=\"gz\""), std::string::npos);

  TFSSelectionBase sel2;
  TFSDrive back(&sel2);
  ASSERT_EQ(LoadTree(all, back), u"");
  back.UpdateIncluded(false, true, false);
  std::string expected = all;  // the missing folder is read back as existing
  expected.erase(expected.find(" exists=\"0\""), 11);
  EXPECT_EQ(SaveTree(back, fssAll), expected);
  auto* backGone = dynamic_cast<TFSFolder*>(back.FindPath(u"data/gone", true, false, false, false, false));
  ASSERT_NE(backGone, nullptr);
  EXPECT_TRUE(backGone->Exists);  // a stored folder counts as existing until it is scanned
  auto* backOdd = dynamic_cast<TFSFile*>(back.FindPath(u"data/" + odd, false, false, false, false, false));
  ASSERT_NE(backOdd, nullptr);
  EXPECT_EQ(plat::UnicodeToFileName(backOdd->Name), "odd\xff.txt");
  EXPECT_EQ(backOdd->FileSize(), 12);
  EXPECT_TRUE(backOdd->Included);
}

TEST(FSItems, StoredFormRefusals) {
  struct Row {
    const char* text;
    bool accepted;
  } rows[] = {
      {"<drive name=\"/\"><file name=\"a\" compressed=\"bz2\"/><file name=\"b\" compressed=\"doczip\"/></drive>", true},
      {"<drive name=\"/\"><file name=\"a\" compressed=\"zip\"/></drive>", false},
      {"<drive name=\"/\"><file name=\"a\" colour=\"red\"/></drive>", false},
      {"<drive name=\"/\"><file marked=\"1\"/></drive>", false},
      {"<drive name=\"/\"><file name=\"a\"><file name=\"b\"/></file></drive>", false},
      {"<drive name=\"/\"><folder name=\"x\" exists=\"0\" includedfiles=\"3\" includedsize=\"9\"/></drive>", true},
      {"<drive name=\"/\"><folder name=\"x\" size=\"1\"/></drive>", false},
      {"<drive name=\"/\"><archive2 name=\"x\"/></drive>", false},
      {"<drive name=\"/\"><file name=\"a\" resultsrole=\"x\"/></drive>", false},
      {"<drive name=\"/\"><folder name=\"x\" marked=\"1\" includemasks=\"[\" regexmasks=\"1\"/></drive>", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    TFSSelectionBase sel;
    TFSDrive drive(&sel);
    const std::u16string error = LoadTree(r.text, drive);
    EXPECT_EQ(error.empty(), r.accepted) << plat::Utf16ToUtf8(error);
  }
  // An invalid mask goes together with its text.
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  ASSERT_EQ(LoadTree(rows[9].text, drive), u"");
  EXPECT_TRUE(drive.GetFolder(0)->IncludeMasks.empty());
}

TEST(FSItems, StoredNestingIsBounded) {
  std::string text;
  const int depth = 5000;
  for (int i = 0; i < depth; ++i) text += "<folder name=\"f\">";
  for (int i = 0; i < depth; ++i) text += "</folder>";
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  EXPECT_NE(LoadTree("<drive name=\"/\">" + text + "</drive>", drive), u"");
}

namespace {

// "/data" marked with a.txt (matched), b.txt (included, not matched), c.log (unmarked), and "/data/sub" with
// d.txt (matched) and e.txt; "/other" without marks holding f.txt.
struct TResultsTree {
  TFSSelectionBase sel;
  TFSDrive drive{&sel};
  TFSFile *a, *b, *c, *d, *e;
  TResultsTree() {
    TFSFolder* data = AddExistingFolder(&drive, u"data");
    data->Marked = data->Recurse = true;
    a = AddExistingFile(data, u"a.txt", 1);
    b = AddExistingFile(data, u"b.txt", 2);
    c = AddExistingFile(data, u"c.log", 4);
    c->Unmarked = true;
    TFSFolder* sub = AddExistingFolder(data, u"sub");
    d = AddExistingFile(sub, u"d.txt", 8);
    e = AddExistingFile(sub, u"e.txt", 16);
    AddExistingFile(AddExistingFolder(&drive, u"other"), u"f.txt");
    a->Matched = d->Matched = true;
    drive.UpdateIncluded(false, true, false);
    drive.CountMatched(true);
  }
};

std::vector<std::u16string> AllFiles(TFSFolder& Root) {
  std::vector<std::u16string> out;
  std::vector<TFSFolder*> stack{&Root};
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    for (auto& file : f->Files)
      out.push_back(file->GetPath(false) + (file->Marked ? u" M" : u"") + (file->Unmarked ? u" U" : u"") +
                    (file->Included ? u" I" : u""));
    for (auto it = f->Folders.rbegin(); it != f->Folders.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

}  // namespace

TEST(FSItems, CopyModes) {
  TResultsTree t;
  struct Row {
    TFSCopyMode mode;
    std::vector<std::u16string> files;
    int32_t includedFiles;
  } rows[] = {
      {fcmAll, {u"/data/a.txt I", u"/data/b.txt I", u"/data/c.log U", u"/data/sub/d.txt I", u"/data/sub/e.txt I"}, 4},
      {fcmMarks, {u"/data/c.log U"}, 4},
      {fcmResults, {}, 0},  // folders go across only with results entries below, and there are none
      {fcmMatched, {u"/data/a.txt M I", u"/data/sub/d.txt M I"}, 2},
      {fcmUnmatched, {u"/data/b.txt M I", u"/data/sub/e.txt M I"}, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.mode));
    TFSSelectionBase sel;
    TFSDrive copy(&sel);
    t.drive.CopyChildren(&copy, r.mode, false);
    copy.CopyMarksFrom(t.drive, r.mode);
    EXPECT_EQ(AllFiles(copy), r.files);
    EXPECT_EQ(copy.IncludedFiles, r.includedFiles);
    EXPECT_EQ(copy.FindPath(u"other", true, false, false, false, false), nullptr);
    if (r.files.empty()) continue;
    auto* data = dynamic_cast<TFSFolder*>(copy.FindPath(u"data", true, false, false, false, false));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Marked, r.mode == fcmAll || r.mode == fcmMarks);
  }
  // With CopyAll every item goes across.
  TFSSelectionBase sel;
  TFSDrive copy(&sel);
  t.drive.CopyChildren(&copy, fcmMatched, true);
  EXPECT_EQ(AllFiles(copy).size(), 6u);
}

TEST(FSItems, MergeKeepsOrDropsWhatTheSourceLacks) {
  TResultsTree source;
  for (bool scanned : {false, true}) {
    SCOPED_TRACE(scanned);
    TFSSelectionBase sel;
    TFSDrive dest(&sel);
    TFSFolder* data = AddExistingFolder(&dest, u"data");
    data->Scanned = scanned;
    TFSFile* only = AddExistingFile(data, u"only-here.txt");
    only->Marked = true;
    TFSFile* both = AddExistingFile(data, u"b.txt");
    dest.MergeFrom(source.drive, fcmAll);
    EXPECT_EQ(data->FindPath(u"only-here.txt", false, false, false, false, false) != nullptr, !scanned);
    EXPECT_EQ(data->FindPath(u"b.txt", false, false, false, false, false), both);  // merged in place
    EXPECT_TRUE(both->Included);
    EXPECT_NE(dest.FindPath(u"data/sub/d.txt", false, false, false, false, false), nullptr);
    EXPECT_TRUE(data->Marked);
    EXPECT_EQ(dest.IncludedFiles, 4);
  }
}

TEST(FSItems, ChangeWatching) {
  TTempFolder t;
  fs::create_directories(t.Path() / "top" / "a");
  fs::create_directories(t.Path() / "top" / "b");
  TFSSelectionBase sel;
  sel.KeepListings = sel.Watching = true;
  TFSDrive drive(&sel);
  std::vector<std::u16string> watched;
  drive.AddWatch = [&](const std::u16string& f) {
    watched.push_back(f);
    return true;
  };
  const std::u16string top = plat::FileNameToUnicode((t.Path() / "top").string());
  auto* folder = dynamic_cast<TFSFolder*>(drive.FindPath(top, true, false, false, true, true));
  ASSERT_NE(folder, nullptr);
  folder->Scan(false, false, false);
  for (auto& f : folder->Folders) f->Scan(false, false, false);
  ASSERT_EQ(folder->GetFolderCount(), 2);
  TFSFolder* a = folder->GetFolder(0);
  TFSFolder* b = folder->GetFolder(1);
  EXPECT_EQ(watched, (std::vector<std::u16string>{top, top + u"/a", top + u"/b"}));
  ASSERT_TRUE(folder->Scanned && a->Scanned && b->Scanned);

  using C = plat::TFolderChange;
  // Two reports for one folder; a report for a folder the tree does not hold changes nothing.
  drive.HandleChanges(
      {{C::Changed, top + u"/a", {}}, {C::Changed, top + u"/a", {}}, {C::Changed, top + u"/nothere", {}}});
  EXPECT_FALSE(a->Scanned);
  EXPECT_TRUE(b->Scanned && folder->Scanned);

  // Deferred: the reports queue, sorted and once each, until they are applied.
  a->Scanned = true;
  sel.DeferChanges = true;
  drive.HandleChanges({{C::Changed, top + u"/b", {}}, {C::Changed, top, {}}, {C::Changed, top + u"/b", {}}});
  EXPECT_TRUE(b->Scanned && folder->Scanned);
  const std::u16string rel = top.substr(1);
  EXPECT_EQ(drive.PendingFolders, (std::vector<std::u16string>{rel, rel + u"/b"}));
  drive.ApplyPendingChanges();
  EXPECT_FALSE(b->Scanned || folder->Scanned);
  EXPECT_TRUE(a->Scanned);
  EXPECT_TRUE(drive.PendingFolders.empty());

  // An overflow clears every listing of the drive, at once or when applied.
  folder->Scanned = b->Scanned = true;
  drive.HandleChanges({{C::Overflow, u"", {}}});
  EXPECT_TRUE(a->Scanned);
  drive.ApplyPendingChanges();
  EXPECT_FALSE(a->Scanned || b->Scanned || folder->Scanned);
  sel.DeferChanges = false;
  a->Scanned = true;
  drive.HandleChanges({{C::Overflow, u"", {}}});
  EXPECT_FALSE(a->Scanned);
  EXPECT_EQ(drive.Lock->State(), plat::TtdReadWriteSync::TState{});

  // A watch that cannot be added: the drive keeps no listings from then on.
  drive.AddWatch = [](const std::u16string&) { return false; };
  a->Scan(false, false, false);
  EXPECT_TRUE(drive.WatchFailed);
  EXPECT_FALSE(a->Scanned);
  b->Scan(false, false, false);
  EXPECT_FALSE(b->Scanned);
}

TEST(FSItems, WatchThreadClearsAChangedListing) {
  TTempFolder t;
  fs::create_directories(t.Path() / "top" / "sub");
  TFSSelectionBase sel;
  sel.KeepListings = sel.Watching = true;
  TFSDrive drive(&sel);
  TFSWatchThread watcher(drive);
  const std::u16string top = plat::FileNameToUnicode((t.Path() / "top").string());
  auto* folder = dynamic_cast<TFSFolder*>(drive.FindPath(top, true, false, false, true, true));
  ASSERT_NE(folder, nullptr);
  folder->Scan(false, false, false);
  ASSERT_EQ(folder->GetFolderCount(), 1);
  TFSFolder* sub = folder->GetFolder(0);
  sub->Scan(false, false, false);
  // Read under the drive's lock: the watcher thread may write it at any time from here on.
  auto scanned = [&](TFSFolder* f) {
    TFSReadHold hold(drive.Lock.get(), false);
    return f->Scanned;
  };
  ASSERT_TRUE(scanned(folder) && scanned(sub));
  ASSERT_FALSE(drive.WatchFailed);

  // A file created in the subfolder: the thread's report clears its listing.
  { std::ofstream(t.Path() / "top" / "sub" / "new.txt") << "x"; }
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !scanned(sub); }, std::chrono::seconds(20)));
  // Listed again, the new file is there and the folder is watched again.
  sub->Scan(false, false, false);
  EXPECT_TRUE(scanned(sub));
  EXPECT_NE(sub->FindPath(u"new.txt", false, false, false, false, false), nullptr);
}

TEST(FSItems, CopyOfADriveWhoseWatchingFailedKeepsNoListings) {
  TTempFolder t;
  fs::create_directories(t.Path() / "top");
  TFSSelectionBase sel;
  sel.KeepListings = true;
  TFSDrive drive(&sel);
  const std::u16string top = plat::FileNameToUnicode((t.Path() / "top").string());
  auto* folder = dynamic_cast<TFSFolder*>(drive.FindPath(top, true, false, false, true, true));
  ASSERT_NE(folder, nullptr);
  folder->Scan(false, false, false);
  ASSERT_TRUE(folder->Scanned);
  const std::u16string rel = top.substr(1);
  for (bool failed : {false, true}) {
    SCOPED_TRACE(failed);
    drive.WatchFailed = failed;
    TFSSelectionBase copySel;
    copySel.KeepListings = true;
    TFSDrive copy(&copySel);
    drive.CopyChildren(&copy, fcmAll, true);
    EXPECT_EQ(copy.WatchFailed, failed);
    auto* copied = dynamic_cast<TFSFolder*>(copy.FindPath(rel, true, false, false, false, false));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Scanned, !failed);
  }
  // A scanned copy in a watching selection is watched; when that fails the listing is dropped.
  drive.WatchFailed = false;
  TFSSelectionBase watchSel;
  watchSel.KeepListings = watchSel.Watching = true;
  TFSDrive watched(&watchSel);
  std::vector<std::u16string> asked;
  watched.AddWatch = [&](const std::u16string& f) {
    asked.push_back(f);
    return f != top;
  };
  drive.CopyChildren(&watched, fcmAll, true);
  EXPECT_NE(std::find(asked.begin(), asked.end(), top), asked.end());
  EXPECT_TRUE(watched.WatchFailed);
  auto* copied = dynamic_cast<TFSFolder*>(watched.FindPath(rel, true, false, false, false, false));
  ASSERT_NE(copied, nullptr);
  EXPECT_FALSE(copied->Scanned);
}

TEST(FSItems, NetworkNodeLoadsAndFindsNothing) {
  const std::string stored =
      "<network marked=\"1\"><server name=\"\\\\host\" recursemasks=\"1\">"
      "<drive name=\"docs\" marked=\"1\"><folder name=\"sub\"/></drive><drive name=\"Arch\"/></server>"
      "<server name=\"\\\\b\"/></network>";
  TFSSelectionBase sel;
  TFSNetwork network(&sel);
  ASSERT_EQ(LoadTree(stored, network), u"");
  EXPECT_TRUE(network.Marked && network.Exists);
  EXPECT_EQ(network.GetPath(true), u"");
  ASSERT_EQ(network.GetFolderCount(), 2);
  TFSNetServer* host = network.GetServer(1);
  EXPECT_EQ(host->Name, u"\\\\host");
  EXPECT_TRUE(host->Recurse);
  ASSERT_EQ(host->GetFolderCount(), 2);
  TFSDrive* docs = host->GetShare(1);
  EXPECT_EQ(docs->Name, u"docs");
  EXPECT_EQ(docs->GetPath(false), u"\\\\host\\docs");
  EXPECT_EQ(docs->GetFolder(0)->GetPath(false), u"\\\\host\\docs\\sub");
  EXPECT_TRUE(docs->Marked && docs->IsRemote());
  // Written back, and read again to the same form.
  const std::string all = SaveTree(network, fssAll);
  EXPECT_TRUE(all.starts_with("<network marked=\"1\" includedfiles=\"0\""));
  EXPECT_NE(all.find("<server name=\"\\\\host\" recursemasks=\"1\""), std::string::npos) << all;
  EXPECT_NE(all.find("<drive name=\"docs\" marked=\"1\""), std::string::npos) << all;
  TFSNetwork back(&sel);
  ASSERT_EQ(LoadTree(all, back), u"");
  EXPECT_EQ(SaveTree(back, fssAll), all);

  // Listing the network finds nothing and asks nothing; it only counts as started.
  network.Glob(true);
  EXPECT_TRUE(network.Scanned);
  EXPECT_EQ(network.GetFolderCount(), 2);

  // Refusals: a network holds servers only, a server needs a name and holds drives only.
  for (const char* bad : {"<network><folder name=\"x\"/></network>", "<network><server/></network>",
                          "<network><server name=\"\\\\h\"><folder name=\"x\"/></server></network>"}) {
    SCOPED_TRACE(bad);
    TFSNetwork n(&sel);
    const std::u16string error = LoadTree(bad, n);
    EXPECT_NE(error.find(u"FSNetServer"), std::u16string::npos) << plat::Utf16ToUtf8(error);
  }
}

TEST(FSItems, RemoteDrivesAndCaptions) {
  TFSSelectionBase sel;
  TFSDrive local(&sel);
  EXPECT_FALSE(local.IsRemote());
  local.Caption = u"Data";
  EXPECT_FALSE(local.IsRemote());
  local.Caption = u"\\\\host\\share";
  EXPECT_TRUE(local.IsRemote());
  local.Caption.clear();
  local.WatchFailed = true;
  EXPECT_TRUE(local.IsRemote());
  // A copy keeps the caption and the failed watching.
  local.Caption = u"Data";
  auto copy = local.CreateCopy(nullptr);
  auto* drive = dynamic_cast<TFSDrive*>(copy.get());
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(drive->Caption, u"Data");
  EXPECT_TRUE(drive->WatchFailed);
  EXPECT_EQ(drive->GetPath(true), u"/");
}

TEST(FSItems, CheckMasksAndFirstMarkedItem) {
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  TFSFolder* data = AddExistingFolder(&drive, u"data");
  TFSFolder* sub = AddExistingFolder(data, u"sub");
  TFSFile* f = AddExistingFile(sub, u"x.txt");
  EXPECT_EQ(drive.FirstMarkedItem(), nullptr);
  f->Marked = true;
  drive.UpdateIncluded(false, true, false);
  EXPECT_EQ(drive.FirstMarkedItem(), f);
  sub->Marked = true;
  drive.UpdateIncluded(false, true, false);
  EXPECT_EQ(drive.FirstMarkedItem(), sub);

  bool inInclude = false;
  std::u16string error;
  int pos = 0, len = 0;
  sub->SetMasks(u"\\.txt$", u"(", false, false, true);
  EXPECT_FALSE(sub->CheckMasks(inInclude, error, false, pos, len));
  EXPECT_FALSE(inInclude);
  EXPECT_FALSE(error.empty());
  sub->SetMasks(u"[", u"", false, false, true);
  EXPECT_FALSE(sub->CheckMasks(inInclude, error, false, pos, len));
  EXPECT_TRUE(inInclude);
  sub->SetMasks(u"*.txt", u"*.bak", false, false, false);
  EXPECT_TRUE(sub->CheckMasks(inInclude, error, false, pos, len));
  EXPECT_NE(sub->IncludeFileMasks, nullptr);
}

// Items are blocks of their selection's pool: a tree dropped and built again reuses the blocks it freed, and a
// subtree taken out of the tree stays intact after its selection is gone, the pool going with its last item.
TEST(FSItems, ItemsLiveInTheirSelectionsPool) {
  if (!plat::TSlabPool::Pooled()) GTEST_SKIP() << "items are heap blocks under the sanitizers";
  plat::TBlockPool::Shared();  // the pool of names, made once in a process: counted from the start
  const int64_t pools = plat::TBlockPool::PoolCount();
  auto sel = std::make_unique<TFSSelectionBase>();
  auto drive = std::make_unique<TFSDrive>(sel.get());
  plat::TBlockPool& pool = *sel->ItemPool;
  const auto fill = [&drive] {
    for (int d = 0; d < 20; ++d) {
      TFSFolder* folder = AddExistingFolder(drive.get(), u"folder" + plat::AsciiToUtf16(std::to_string(d)));
      for (int f = 0; f < 500; ++f) AddExistingFile(folder, u"file" + plat::AsciiToUtf16(std::to_string(f)) + u".c");
    }
  };
  fill();
  const int64_t live = pool.LiveBlocks(), chunks = pool.Chunks();
  EXPECT_EQ(live, 20 + 2 * 20 * 500);  // a file given a date and size holds a side record for them
  EXPECT_GT(chunks, 1);
  drive->Folders.clear();
  EXPECT_EQ(pool.LiveBlocks(), 0);
  fill();
  EXPECT_EQ(pool.LiveBlocks(), live);
  EXPECT_EQ(pool.Chunks(), chunks);  // the freed blocks served the new items

  std::unique_ptr<TFSFolder> kept = std::move(drive->Folders[7]);
  drive.reset();
  sel.reset();
  EXPECT_EQ(plat::TBlockPool::PoolCount(), pools + 1);
  ASSERT_EQ(kept->GetFileCount(), 500);
  EXPECT_EQ(kept->Name, u"folder15");                // in name order
  EXPECT_EQ(kept->GetFile(499)->Name, u"file99.c");  // the last in name order
  EXPECT_EQ(kept->GetFile(499)->Parent, kept.get());
  kept.reset();
  EXPECT_EQ(plat::TBlockPool::PoolCount(), pools);
}

// A file's date, size and results entries live in a side record of the selection's pool, made on the first value
// written and let go once every value is back to none: whichever way a value goes (written over, its entry freed,
// the item freed first), the item reads what was last written and the pool holds the record only while needed.
TEST(FSItems, AFileHoldsItsSideRecordOnlyWhileItHasAValue) {
  auto sel = std::make_unique<TFSSelectionBase>();
  auto drive = std::make_unique<TFSDrive>(sel.get());
  TFSFolder* folder = AddExistingFolder(drive.get(), u"f");
  plat::TBlockPool& pool = *sel->ItemPool;
  auto source = std::make_unique<TResultsFileSource>();
  auto target = std::make_unique<TResultsFileTarget>();
  struct TCase {
    const char* Name;
    std::function<void(TFSFile&)> Write;
    bool Holds;
    TDateTime Date;
    int64_t Size;
    bool Source, Target;
  };
  const std::vector<TCase> cases = {
      {"nothing", [](TFSFile&) {}, false, 0, 0, false, false},
      {"a zero date and size", [](TFSFile& f) { f.SetFileInfo(0, 0); }, false, 0, 0, false, false},
      {"a date", [](TFSFile& f) { f.SetFileDate(45000); }, true, 45000, 0, false, false},
      {"a size", [](TFSFile& f) { f.SetFileSize(7); }, true, 0, 7, false, false},
      {"date and size, then both zero",
       [](TFSFile& f) {
         f.SetFileInfo(45000, 7);
         f.SetFileDate(0);
         f.SetFileSize(0);
       },
       false, 0, 0, false, false},
      {"a source entry", [&](TFSFile& f) { f.SetSourceResults(source.get()); }, true, 0, 0, true, false},
      {"a target entry", [&](TFSFile& f) { f.SetTargetResults(target.get()); }, true, 0, 0, false, true},
      {"both entries, then cleared",
       [&](TFSFile& f) {
         f.SetSourceResults(source.get());
         f.SetTargetResults(target.get());
         f.ClearAll();
       },
       false, 0, 0, false, false},
      {"a size, then an entry linked and unlinked",
       [&](TFSFile& f) {
         f.SetFileSize(7);
         f.SetSourceResults(source.get());
         f.SetSourceResults(nullptr);
       },
       true, 0, 7, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFSFile* file = folder->AddFile(u"file.c");
    const int64_t items = pool.LiveBlocks();
    c.Write(*file);
    EXPECT_EQ(file->HoldsInfo(), c.Holds);
    if (plat::TSlabPool::Pooled()) {
      EXPECT_EQ(pool.LiveBlocks(), items + (c.Holds ? 1 : 0));
    }
    EXPECT_EQ(file->FileDate(), c.Date);
    EXPECT_EQ(file->FileSize(), c.Size);
    EXPECT_EQ(file->SourceResults(), c.Source ? source.get() : nullptr);
    EXPECT_EQ(file->TargetResults(), c.Target ? target.get() : nullptr);
    folder->Files.clear();  // also unlinks the entries
  }

  // An entry that goes first clears the link of the file it names and of a copy sharing it; the file it names
  // lets its side record go.
  const int64_t empty = pool.LiveBlocks();
  TFSFile* file = folder->AddFile(u"a.c");
  TFSFile* copy = folder->AddFile(u"b.c");
  source->FileItem = file;
  file->SetSourceResults(source.get());
  copy->SetSourceResults(source.get());
  source.reset();
  EXPECT_EQ(file->SourceResults(), nullptr);
  EXPECT_EQ(copy->SourceResults(), nullptr);
  EXPECT_FALSE(file->HoldsInfo());
  // A file that goes first leaves its entry naming no item, and the entry can go after it.
  target->FileItem = file;
  file->SetTargetResults(target.get());
  folder->Files.clear();
  EXPECT_EQ(target->FileItem, nullptr);
  target.reset();
  if (plat::TSlabPool::Pooled()) {
    EXPECT_EQ(pool.LiveBlocks(), empty);
  }
}

// A name keeps short texts in place and longer ones in a pool block (the largest a block takes, then the heap);
// every change between them keeps the text, also when the new text is a piece of the old one.
TEST(FSItems, NamesKeepTheirTextInPlaceOrInABlock) {
  const std::u16string longest(plat::TBlockPool::kMaxBlock / 2, u'b');  // the largest text a block takes
  const std::vector<std::u16string> texts = {
      u"", u"a", u"abcdef", u"abcdefg", u"Makefile.rules", longest, longest + u'c', std::u16string(3000, u'x')};
  for (const std::u16string& from : texts)
    for (const std::u16string& to : texts) {
      SCOPED_TRACE(std::to_string(from.size()) + " to " + std::to_string(to.size()));
      TFSName name(from);
      EXPECT_EQ(name, from);
      name = to;
      EXPECT_EQ(name.View(), to);
      TFSName copy(name), moved(std::move(name));
      EXPECT_EQ(copy, to);
      EXPECT_EQ(moved, to);
      EXPECT_TRUE(name.empty());
      moved = copy;
      copy = std::move(moved);
      EXPECT_EQ(copy, to);
    }
  // The new text lies in the old one: taken before the old block goes.
  for (const std::u16string& text : texts) {
    if (text.size() < 2) continue;
    SCOPED_TRACE(text.size());
    TFSName name(text);
    name = name.substr(1);
    EXPECT_EQ(name, std::u16string_view(text).substr(1));
    name = name.substr(0, 3);
    EXPECT_EQ(name, std::u16string_view(text).substr(1, 3));
  }
}
