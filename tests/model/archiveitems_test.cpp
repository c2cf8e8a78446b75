// Archives in the item tree: listings as folders and files (folder entries, zero-size folder names, the
// no-date value, nested archives), archives that are not searched, paths inside archives, and the "archive"
// element.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../support/TestFolders.h"
#include "ArchiveTestPrefs.h"
#include "TreeXML.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexResultsRecords.h"
#include "model/TarvexTypes.h"
#include "platform/fileops.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace fs = std::filesystem;
using testsupport::TTempFolder;

namespace {

// Writes an archive of Files (name, content; a name ending in "/" is a folder entry) through the archive list.
void MakeArchive(const fs::path& Path, const std::vector<std::pair<std::string, std::string>>& Files) {
  std::vector<plat::TArchiveWriteItem> items;
  std::vector<fs::path> sources;
  for (size_t i = 0; i < Files.size(); ++i) {
    const fs::path src = Path.string() + ".src" + std::to_string(i);
    std::ofstream(src, std::ios::binary) << Files[i].second;
    sources.push_back(src);
    plat::TArchiveWriteItem w;
    w.File = plat::FileNameToUnicode(src.string());
    w.RawName = Files[i].first;
    items.push_back(w);
  }
  const std::string ext = Path.extension().string();
  const auto format = ext == ".7z"    ? plat::TArchiveWriteFormat::SevenZip
                      : ext == ".tar" ? plat::TArchiveWriteFormat::Tar
                                      : plat::TArchiveWriteFormat::Zip;
  plat::WriteArchiveFile(plat::FileNameToUnicode(Path.string()), format, {}, items);
  for (auto& s : sources) fs::remove(s);
}

TFSFolder* MarkedFolder(TFSDrive& Drive, const fs::path& Path) {
  auto* folder =
      dynamic_cast<TFSFolder*>(Drive.FindPath(plat::FileNameToUnicode(Path.string()), true, false, false, true, true));
  folder->Marked = folder->Recurse = true;
  folder->UpdateIncluded(true, false, false);
  return folder;
}

std::vector<std::u16string> IncludedPaths(TFSFolder& Top) {
  std::vector<std::u16string> out;
  for (TFSFile* f = Top.FirstIncludedFile(false); f; f = Top.NextIncludedFile(f, false))
    out.push_back(f->GetPath(false));
  return out;
}

}  // namespace

TEST(ArchiveItems, ListingsBecomeFoldersAndFiles) {
  TArchiveTestPrefs prefs;
  TSearchPrefsScope scope(prefs);
  TTempFolder t;
  const fs::path top = t.Path() / "top";
  fs::create_directories(top);
  MakeArchive(t.Path() / "b.7z", {{"c/d.txt", "ddd"}});
  MakeArchive(top / "a.zip", {{"docs/", ""},
                              {"docs/a.txt", "aa"},
                              {"docs", ""},
                              {"excluded.txt", "x"},
                              {"b.7z", std::string()},  // replaced below by the real nested archive
                              {"plain.txt", "p"}});
  {
    TListedArchive* a = ArchiveList.AcquireArchive(plat::FileNameToUnicode((top / "a.zip").string()), false);
    a->AddFile(plat::FileNameToUnicode((t.Path() / "b.7z").string()), u"b.7z", false, true);
    ArchiveList.ReleaseArchive(a, false, false);
  }
  std::ofstream(top / "help.chm") << "not readable as an archive here: searched as a file";
  TFSSelectionBase sel;
  sel.SearchArchives = true;
  TFSDrive drive(&sel);
  TFSFolder* folder = MarkedFolder(drive, top);
  drive.Glob(true, false, {});
  size_t at = 0;
  EXPECT_NE(TFSFolder::FindChild(folder->Files, u"help.chm", at), nullptr);
  TFSFolder* archive = TFSFolder::FindChild(folder->Folders, u"a.zip", at);
  ASSERT_NE(archive, nullptr);
  ASSERT_TRUE(archive->IsArchive());
  EXPECT_TRUE(archive->Exists);
  // "docs/" makes no file, and the zero-size "docs" is the folder's entry, not a file.
  EXPECT_EQ(archive->GetFolderCount(), 2);  // b.7z and docs
  EXPECT_EQ(archive->GetFileCount(), 1);    // plain.txt (excluded.txt is excluded)
  const std::u16string base = plat::FileNameToUnicode((top / "a.zip").string());
  const std::u16string help = plat::FileNameToUnicode((top / "help.chm").string());
  EXPECT_EQ(IncludedPaths(*folder), (std::vector<std::u16string>{help, base + u"::plain.txt", base + u"::b.7z::c/d.txt",
                                                                 base + u"::docs/a.txt"}));
  // A run hands the archive out as one unit, after the folder's files.
  std::vector<std::u16string> runOrder;
  for (TFSItem* i = folder->FirstIncludedItem(false); i; i = folder->NextIncludedItem(i, false))
    runOrder.push_back(i->GetPath(false));
  EXPECT_EQ(runOrder, (std::vector<std::u16string>{help, base}));
  auto* nested = dynamic_cast<TFSArchive*>(drive.FindPath(base + u"::b.7z", true, false, false, false, false));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->Format, af7z);
  std::vector<std::u16string> paths;
  ListIncludedPaths(static_cast<TFSArchive*>(archive), paths);
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"plain.txt", u"b.7z", u"docs/a.txt"}));
  auto* file = dynamic_cast<TFSFile*>(drive.FindPath(base + u"::b.7z::c/d.txt", false, false, false, false, false));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->FileSize(), 3);
  EXPECT_EQ(ArchiveList.Count(), 0);  // listings do not keep archives open
}

TEST(ArchiveItems, EntriesWithoutADateTakeTheArchivesDate) {
  TArchiveTestPrefs prefs;
  TSearchPrefsScope scope(prefs);
  TTempFolder t;
  const fs::path p = t.Path() / "n.zip";
  MakeArchive(p, {{"x.txt", "x"}, {"y.txt", "y"}});
  // Give x.txt the no-date value, as archives written without dates carry it.
  {
    TListedArchive* a = ArchiveList.AcquireArchive(plat::FileNameToUnicode(p.string()), false);
    const std::u16string src = plat::FileNameToUnicode((t.Path() / "old").string());
    std::ofstream(t.Path() / "old") << "x";
    const int64_t noDate = plat::LocalDateTimeToUnix(ArchiveNoDate);
    struct timespec times[2] = {{noDate, 0}, {noDate, 0}};
    ::utimensat(AT_FDCWD, (t.Path() / "old").c_str(), times, 0);
    a->AddFile(src, u"x.txt", false, true);
    ArchiveList.ReleaseArchive(a, false, false);
  }
  TFSSelectionBase sel;
  sel.SearchArchives = true;
  TFSDrive drive(&sel);
  MarkedFolder(drive, t.Path());
  drive.Glob(true, false, {});
  auto* archive =
      dynamic_cast<TFSArchive*>(drive.FindPath(plat::FileNameToUnicode(p.string()), true, false, false, false, false));
  ASSERT_NE(archive, nullptr);
  size_t at = 0;
  TFSFile* x = TFSFolder::FindChild(archive->Files, u"x.txt", at);
  TFSFile* y = TFSFolder::FindChild(archive->Files, u"y.txt", at);
  ASSERT_TRUE(x && y);
  EXPECT_EQ(x->FileDate(), archive->ArchiveDate);
  EXPECT_NE(y->FileDate(), archive->ArchiveDate);
  EXPECT_GT(y->FileDate(), ArchiveNoDate);
}

TEST(ArchiveItems, ArchivesThatAreNotSearchedCountAsOneFile) {
  TArchiveTestPrefs prefs;
  TSearchPrefsScope scope(prefs);
  TTempFolder t;
  MakeArchive(t.Path() / "a.zip", {{"in.txt", "i"}});
  MakeArchive(t.Path() / "d.docx", {{"word/document.xml", "<w/>"}});
  TFSSelectionBase sel;
  sel.SearchArchives = false;
  TFSDrive drive(&sel);
  TFSFolder* folder = MarkedFolder(drive, t.Path());
  drive.Glob(true, false, {});
  size_t at = 0;
  TFSFolder* zip = TFSFolder::FindChild(folder->Folders, u"a.zip", at);
  ASSERT_NE(zip, nullptr);
  EXPECT_TRUE(zip->HasIncluded);
  EXPECT_EQ(zip->IncludedFiles, 0);
  EXPECT_EQ(zip->GetFileCount(), 0);  // never opened
  EXPECT_TRUE(folder->HasIncluded);
  EXPECT_EQ(folder->IncludedFiles, 1);  // the document's one file
  // Both go to a run as units, in name order, and a file of a subfolder follows them.
  fs::create_directories(t.Path() / "sub");
  std::ofstream(t.Path() / "sub" / "s.txt") << "s";
  std::ofstream(t.Path() / "z.txt") << "z";
  drive.Glob(true, false, {});
  std::vector<std::u16string> runOrder;
  for (TFSItem* i = folder->FirstIncludedItem(false); i; i = folder->NextIncludedItem(i, false))
    runOrder.push_back(i->GetRelativePath(folder, false));
  EXPECT_EQ(runOrder, (std::vector<std::u16string>{u"z.txt", u"a.zip", u"d.docx", u"sub/s.txt"}));
  auto* doc = static_cast<TFSArchive*>(TFSFolder::FindChild(folder->Folders, u"d.docx", at));
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IncludedDocument);  // a zipped document is opened whether or not archives are searched
  EXPECT_EQ(doc->IncludedFiles, 1);
  // Unmarked, the document's files go with it.
  doc->Unmarked = true;
  drive.UpdateIncluded(false, true, false);
  EXPECT_FALSE(doc->IncludedDocument);
  EXPECT_EQ(doc->IncludedFiles, 0);
}

// An archive that is on disk but cannot be listed (cut short, not an archive at all, or an entry of another
// archive that is no archive) stays an existing, empty item that a run gets as one unit, so that the worker
// reports it; one that went away is pruned as before.
TEST(ArchiveItems, ArchivesThatCannotBeListedStayAsEmptyUnits) {
  TArchiveTestPrefs prefs;
  TSearchPrefsScope scope(prefs);
  TTempFolder t;
  MakeArchive(t.Path() / "good.zip", {{"in.txt", "i"}, {"bad.zip", "a text, not an archive"}});
  const std::string whole = [&] {
    std::ifstream in(t.Path() / "good.zip", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  std::ofstream(t.Path() / "cut.zip", std::ios::binary) << whole.substr(0, 20);
  std::ofstream(t.Path() / "text.zip") << "plain text that only looks like an archive by its name";
  std::ofstream(t.Path() / "z.txt") << "z";
  TFSSelectionBase sel;
  sel.SearchArchives = true;
  TFSDrive drive(&sel);
  TFSFolder* folder = MarkedFolder(drive, t.Path());
  drive.Glob(true, false, {});
  for (const char16_t* name : {u"cut.zip", u"text.zip"}) {
    size_t at = 0;
    auto* a = dynamic_cast<TFSArchive*>(TFSFolder::FindChild(folder->Folders, name, at));
    ASSERT_NE(a, nullptr) << plat::Utf16ToUtf8(name);
    EXPECT_TRUE(a->Exists) << plat::Utf16ToUtf8(name);
    EXPECT_TRUE(a->Unlisted) << plat::Utf16ToUtf8(name);
    EXPECT_TRUE(a->HasIncluded) << plat::Utf16ToUtf8(name);
    EXPECT_EQ(a->IncludedFiles, 0) << plat::Utf16ToUtf8(name);
    EXPECT_TRUE(a->Folders.empty() && a->Files.empty()) << plat::Utf16ToUtf8(name);
  }
  const std::u16string base = plat::FileNameToUnicode((t.Path() / "good.zip").string());
  auto* good = dynamic_cast<TFSArchive*>(drive.FindPath(base, true, false, false, false, false));
  ASSERT_NE(good, nullptr);
  EXPECT_FALSE(good->Unlisted);
  auto* inner = dynamic_cast<TFSArchive*>(drive.FindPath(base + u"::bad.zip", true, false, false, false, false));
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->Exists);
  EXPECT_TRUE(inner->Unlisted);
  EXPECT_TRUE(inner->HasIncluded);
  std::vector<std::u16string> paths;
  ListIncludedPaths(good, paths);
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"in.txt", u"bad.zip"}));
  // Each archive goes to a run as one unit, after the folder's files.
  std::vector<std::u16string> runOrder;
  for (TFSItem* i = folder->FirstIncludedItem(false); i; i = folder->NextIncludedItem(i, false))
    runOrder.push_back(i->GetRelativePath(folder, false));
  EXPECT_EQ(runOrder, (std::vector<std::u16string>{u"z.txt", u"cut.zip", u"good.zip", u"text.zip"}));
  size_t at = 0;
  auto* text = static_cast<TFSArchive*>(TFSFolder::FindChild(folder->Folders, u"text.zip", at));
  // Unmarked, or outside the marked folder's reach, it is not included; it is unmatched as a unit.
  EXPECT_TRUE(text->IsUnmatchedUnit());
  text->Unmarked = true;
  drive.UpdateIncluded(false, true, false);
  EXPECT_FALSE(text->HasIncluded);
  text->Unmarked = false;
  folder->Marked = false;
  drive.UpdateIncluded(false, true, false);
  EXPECT_FALSE(text->HasIncluded);
  folder->Marked = true;
  drive.UpdateIncluded(false, true, false);
  EXPECT_TRUE(text->HasIncluded);
  // Mended on disk, the next listing reads it; gone from disk, it is pruned.
  fs::copy_file(t.Path() / "good.zip", t.Path() / "text.zip", fs::copy_options::overwrite_existing);
  fs::remove(t.Path() / "cut.zip");
  drive.Glob(true, false, {});
  text = static_cast<TFSArchive*>(TFSFolder::FindChild(folder->Folders, u"text.zip", at));
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->Unlisted);
  EXPECT_EQ(text->IncludedFiles, 1);
  EXPECT_EQ(TFSFolder::FindChild(folder->Folders, u"cut.zip", at), nullptr);
  EXPECT_EQ(ArchiveList.Count(), 0);
}

// A results entry and the tree item it stands for are linked both ways, and either may go first: an entry that
// goes unlinks its item, and an item that goes unlinks its entries, which then stand for nothing.
TEST(ArchiveItems, ResultsEntriesAndTreeItemsMayGoInEitherOrder) {
  TArchiveTestPrefs prefs;
  TSearchPrefsScope scope(prefs);
  TTempFolder t;
  MakeArchive(t.Path() / "a.zip", {{"in.txt", "i"}});
  std::ofstream(t.Path() / "c.txt") << "c";
  for (const bool treeFirst : {true, false}) {
    SCOPED_TRACE(treeFirst ? "the tree goes first" : "the entries go first");
    auto source = std::make_unique<TResultsFileSource>();
    auto target = std::make_unique<TResultsFileTarget>();
    auto fileSource = std::make_unique<TResultsFileSource>();
    TFSSelectionBase sel;
    sel.SearchArchives = false;
    auto drive = std::make_unique<TFSDrive>(&sel);
    TFSFolder* folder = MarkedFolder(*drive, t.Path());
    drive->Glob(true, false, {});
    size_t at = 0;
    auto* a = dynamic_cast<TFSArchive*>(TFSFolder::FindChild(folder->Folders, u"a.zip", at));
    auto* c = dynamic_cast<TFSFile*>(TFSFolder::FindChild(folder->Files, u"c.txt", at));
    ASSERT_TRUE(a && c);
    a->SourceResults = source.get();
    a->TargetResults = target.get();
    source->ArchiveItem = target->ArchiveItem = a;
    c->SetSourceResults(fileSource.get());
    fileSource->FileItem = c;
    if (treeFirst) {
      drive.reset();
      EXPECT_EQ(source->ArchiveItem, nullptr);
      EXPECT_EQ(target->ArchiveItem, nullptr);
      EXPECT_EQ(fileSource->FileItem, nullptr);
      EXPECT_EQ(source->FSItem(), nullptr);
    } else {
      source.reset();
      target.reset();
      fileSource.reset();
      EXPECT_FALSE(a->SourceResults || a->TargetResults || c->SourceResults());
    }
  }
}

// A copied tree shares the entries of the tree it was copied from without owning them (the entries still stand
// for the original items). Whichever of the entries, the original tree and the copy goes first, nothing is left
// pointing at what has gone: the entries clear the copy's links too, and a copy that goes takes its links off.
TEST(ArchiveItems, ACopiedTreeSharingEntriesMayGoInAnyOrder) {
  TArchiveTestPrefs prefs;
  TSearchPrefsScope scope(prefs);
  TTempFolder t;
  MakeArchive(t.Path() / "a.zip", {{"in.txt", "i"}});
  std::ofstream(t.Path() / "c.txt") << "c";
  const std::u16string top = plat::FileNameToUnicode(t.Path().string());
  enum TFirst { Entries, Copy, Original };
  for (const TFirst first : {Entries, Copy, Original}) {
    for (const TFSCopyMode mode : {fcmAll, fcmResults}) {
      SCOPED_TRACE(testing::Message() << "first " << first << ", mode " << mode);
      auto source = std::make_unique<TResultsFileSource>();
      auto target = std::make_unique<TResultsFileTarget>();
      auto fileSource = std::make_unique<TResultsFileSource>();
      TFSSelectionBase sel, copySel;
      sel.SearchArchives = copySel.SearchArchives = false;
      auto drive = std::make_unique<TFSDrive>(&sel);
      TFSFolder* folder = MarkedFolder(*drive, t.Path());
      drive->Glob(true, false, {});
      size_t at = 0;
      auto* a = dynamic_cast<TFSArchive*>(TFSFolder::FindChild(folder->Folders, u"a.zip", at));
      auto* c = dynamic_cast<TFSFile*>(TFSFolder::FindChild(folder->Files, u"c.txt", at));
      ASSERT_TRUE(a && c);
      a->SourceResults = source.get();
      a->TargetResults = target.get();
      source->ArchiveItem = target->ArchiveItem = a;
      c->SetSourceResults(fileSource.get());
      fileSource->FileItem = c;
      a->Matched = c->Matched = true;
      drive->UpdateIncluded(false, true, false);
      drive->CountMatched(true);

      auto copy = std::make_unique<TFSDrive>(&copySel);
      drive->CopyChildren(copy.get(), mode, false);
      copy->CopyMarksFrom(*drive, mode);
      auto* copied = dynamic_cast<TFSFolder*>(copy->FindPath(top, true, false, false, false, false));
      ASSERT_NE(copied, nullptr);
      auto* ca = dynamic_cast<TFSArchive*>(TFSFolder::FindChild(copied->Folders, u"a.zip", at));
      auto* cc = dynamic_cast<TFSFile*>(TFSFolder::FindChild(copied->Files, u"c.txt", at));
      ASSERT_TRUE(ca && cc);
      ASSERT_EQ(ca->SourceResults, source.get());
      ASSERT_EQ(ca->TargetResults, target.get());
      ASSERT_EQ(cc->SourceResults(), fileSource.get());
      EXPECT_EQ(source->ArchiveItem, a);  // the entries still stand for the original items
      EXPECT_EQ(fileSource->FileItem, c);

      switch (first) {
        case Entries:
          source.reset();
          target.reset();
          fileSource.reset();
          EXPECT_FALSE(a->SourceResults || a->TargetResults || c->SourceResults());
          EXPECT_FALSE(ca->SourceResults || ca->TargetResults || cc->SourceResults());
          break;
        case Copy:
          copy.reset();
          EXPECT_EQ(source->ArchiveItem, a);
          EXPECT_EQ(a->SourceResults, source.get());
          break;
        case Original:
          drive.reset();
          EXPECT_EQ(source->ArchiveItem, nullptr);
          EXPECT_EQ(fileSource->FileItem, nullptr);
          EXPECT_EQ(ca->SourceResults, source.get());  // the copy still shows the entries
          EXPECT_EQ(cc->SourceResults(), fileSource.get());
          break;
      }
      // What is left goes in the remaining orders (ASan sees any read of what went before).
      copy.reset();
      source.reset();
      target.reset();
      fileSource.reset();
      drive.reset();
    }
  }
}

// Archives searched as one unit (not opened, or a zipped document) go across copies as a file would: the
// modes of matched, unmatched and target files mark the archive as a whole, and the other modes carry its
// own state (matched, the document's inclusion, its results entries).
TEST(ArchiveItems, CopyModesOfArchivesSearchedAsOneUnit) {
  TArchiveTestPrefs prefs;
  TSearchPrefsScope scope(prefs);
  TTempFolder t;
  MakeArchive(t.Path() / "a.zip", {{"in.txt", "i"}});
  MakeArchive(t.Path() / "b.zip", {{"in.txt", "i"}});
  MakeArchive(t.Path() / "d.docx", {{"word/document.xml", "<w/>"}});
  std::ofstream(t.Path() / "c.txt") << "c";
  TFSSelectionBase sel;
  sel.SearchArchives = false;
  TFSDrive drive(&sel);
  TFSFolder* folder = MarkedFolder(drive, t.Path());
  drive.Glob(true, false, {});
  const auto archiveIn = [](TFSFolder* Folder, std::u16string_view Name) {
    size_t at = 0;
    return Folder ? dynamic_cast<TFSArchive*>(TFSFolder::FindChild(Folder->Folders, Name, at)) : nullptr;
  };
  TFSArchive* a = archiveIn(folder, u"a.zip");
  TFSArchive* b = archiveIn(folder, u"b.zip");
  TFSArchive* d = archiveIn(folder, u"d.docx");
  ASSERT_TRUE(a && b && d);
  TResultsFileSource sourceEntry;
  TResultsFileTarget targetEntry;
  a->Matched = true;
  a->SourceResults = &sourceEntry;
  sourceEntry.ArchiveItem = a;
  b->TargetResults = &targetEntry;
  targetEntry.ArchiveItem = b;
  d->Marked = true;
  drive.UpdateIncluded(false, true, false);
  drive.CountMatched(true);
  ASSERT_TRUE(a->HasIncluded && b->HasIncluded && d->IncludedDocument);
  EXPECT_EQ(folder->MatchedFiles, 1);  // the matched archive counts as a matched file

  const std::u16string top = plat::FileNameToUnicode(t.Path().string());
  struct TCase {
    TFSCopyMode Mode;
    std::vector<std::u16string> Archives;  // copied, in name order
    bool Marked;                           // the copied archives are marked with subfolders
  } cases[] = {
      {fcmMatched, {u"a.zip"}, true}, {fcmUnmatched, {u"b.zip", u"d.docx"}, true},      {fcmTargets, {u"b.zip"}, true},
      {fcmMarks, {u"d.docx"}, false}, {fcmAll, {u"a.zip", u"b.zip", u"d.docx"}, false},
  };
  for (const TCase& c : cases) {
    TFSSelectionBase copySel;
    copySel.SearchArchives = false;
    TFSDrive copy(&copySel);
    drive.CopyChildren(&copy, c.Mode, false);
    copy.CopyMarksFrom(drive, c.Mode);
    auto* copied = dynamic_cast<TFSFolder*>(copy.FindPath(top, true, false, false, false, false));
    ASSERT_NE(copied, nullptr) << c.Mode;
    std::vector<std::u16string> names;
    for (auto& f : copied->Folders) names.push_back(f->Name);
    EXPECT_EQ(names, c.Archives) << c.Mode;
    for (auto& f : copied->Folders) {
      auto* archive = static_cast<TFSArchive*>(f.get());
      if (c.Marked) {
        EXPECT_TRUE(archive->Marked && archive->Recurse) << c.Mode << " " << plat::Utf16ToUtf8(f->Name);
        EXPECT_TRUE(archive->HasIncluded) << c.Mode;
        EXPECT_FALSE(archive->Matched || archive->SourceResults || archive->TargetResults) << c.Mode;
      }
    }
    if (c.Mode == fcmMarks) {
      auto* doc = archiveIn(copied, u"d.docx");
      ASSERT_NE(doc, nullptr);
      EXPECT_TRUE(doc->IncludedDocument);
      EXPECT_TRUE(doc->Marked);
    }
    if (c.Mode == fcmAll) {
      EXPECT_TRUE(archiveIn(copied, u"a.zip")->Matched);
      EXPECT_EQ(archiveIn(copied, u"a.zip")->SourceResults, &sourceEntry);
      EXPECT_EQ(archiveIn(copied, u"b.zip")->TargetResults, &targetEntry);
      EXPECT_EQ(sourceEntry.ArchiveItem, a);  // still the original's
    }
    size_t at = 0;
    if (c.Mode == fcmUnmatched) {
      EXPECT_NE(TFSFolder::FindChild(copied->Files, u"c.txt", at), nullptr);
    }
  }

  // A merge marks by the source's state: b.zip matched now, a.zip no longer.
  TFSSelectionBase mergeSel;
  mergeSel.SearchArchives = false;
  TFSDrive merged(&mergeSel);
  drive.CopyChildren(&merged, fcmAll, false);
  merged.CopyMarksFrom(drive, fcmAll);
  a->Matched = false;
  b->Matched = true;
  drive.CountMatched(true);
  merged.MergeFrom(drive, fcmMatched);
  auto* mergedFolder = dynamic_cast<TFSFolder*>(merged.FindPath(top, true, false, false, false, false));
  ASSERT_NE(mergedFolder, nullptr);
  EXPECT_FALSE(archiveIn(mergedFolder, u"a.zip")->Marked);
  EXPECT_FALSE(archiveIn(mergedFolder, u"a.zip")->HasIncluded);
  EXPECT_TRUE(archiveIn(mergedFolder, u"b.zip")->Marked);
  EXPECT_TRUE(archiveIn(mergedFolder, u"b.zip")->HasIncluded);

  // Taking the results re-points the entries to the copy.
  TFSSelectionBase takeSel;
  takeSel.SearchArchives = false;
  TFSDrive taken(&takeSel);
  drive.CopyChildren(&taken, fcmTakeResults, false);
  auto* takenFolder = dynamic_cast<TFSFolder*>(taken.FindPath(top, true, false, false, false, false));
  ASSERT_NE(takenFolder, nullptr);
  TFSArchive* takenA = archiveIn(takenFolder, u"a.zip");
  ASSERT_NE(takenA, nullptr);
  EXPECT_EQ(takenA->SourceResults, &sourceEntry);
  EXPECT_EQ(sourceEntry.ArchiveItem, takenA);
  EXPECT_EQ(a->SourceResults, nullptr);
  EXPECT_EQ(targetEntry.ArchiveItem, archiveIn(takenFolder, u"b.zip"));
}

// A path that goes on into an existing archive lists it first, nested archives included, so items inside are
// found without a glob; inside an archive nothing is made when the disk is to be checked.
TEST(ArchiveItems, FindPathListsArchivesOnTheWay) {
  TArchiveTestPrefs prefs;
  TSearchPrefsScope scope(prefs);
  TTempFolder t;
  MakeArchive(t.Path() / "inner.zip", {{"x.txt", "xyz"}});
  std::ifstream in(t.Path() / "inner.zip", std::ios::binary);
  const std::string inner((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MakeArchive(t.Path() / "a.zip", {{"inner.zip", inner}, {"sub/y.txt", "y"}});
  TFSSelectionBase sel;
  sel.SearchArchives = true;
  TFSDrive drive(&sel);
  const std::u16string base = plat::FileNameToUnicode((t.Path() / "a.zip").string());
  auto* x = dynamic_cast<TFSFile*>(drive.FindPath(base + u"::inner.zip::x.txt", false, false, false, true, true));
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->Exists);
  EXPECT_EQ(x->FileSize(), 3);
  auto* y = dynamic_cast<TFSFile*>(drive.FindPath(base + u"::sub/y.txt", false, false, false, false, false));
  ASSERT_NE(y, nullptr);  // found: the archive was listed on the way
  EXPECT_TRUE(y->Exists);
  EXPECT_EQ(drive.FindPath(base + u"::sub/none.txt", false, false, false, true, true), nullptr);
  TFSItem* made = drive.FindPath(base + u"::new/none.txt", false, false, false, true, false);
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(made->Exists);
  EXPECT_EQ(ArchiveList.Count(), 0);
}

TEST(ArchiveItems, StoredForm) {
  TFSSelectionBase sel;
  sel.SearchArchives = true;
  TFSDrive drive(&sel);
  TFSFolder* data = drive.AddFolder(u"data");
  data->Exists = true;
  TFSArchive* a = AddArchive(data, u"a.zip", afZipArchive);
  a->Exists = true;
  a->Marked = true;
  a->SetFileInfo(45000.5, 1234);
  TFSFolder* inner = a->AddFolder(u"docs");
  inner->Exists = true;
  TFSArchive* nested = AddArchive(inner, u"b.tar", afTar);
  nested->Exists = true;
  nested->Unmarked = true;
  drive.UpdateIncluded(false, true, false);
  const std::string marks = SaveTree(*data, fssMarks);
  EXPECT_EQ(marks,
            "<folder name=\"data\"><archive format=\"zip\" name=\"a.zip\" marked=\"1\"><folder name=\"docs\">"
            "<archive format=\"tar\" name=\"b.tar\" unmarked=\"1\"/></folder></archive></folder>");
  const std::string all = SaveTree(drive, fssAll);
  EXPECT_NE(all.find("<archive format=\"zip\" filedate="), std::string::npos) << all;
  EXPECT_NE(all.find("filesize=\"1234\""), std::string::npos);

  TFSSelectionBase sel2;
  sel2.SearchArchives = true;
  TFSDrive back(&sel2);
  ASSERT_EQ(LoadTree(all, back), u"");
  back.UpdateIncluded(false, true, false);
  EXPECT_EQ(SaveTree(back, fssAll), all);
  auto* backNested =
      dynamic_cast<TFSArchive*>(back.FindPath(u"data/a.zip::docs/b.tar", true, false, false, false, false));
  ASSERT_NE(backNested, nullptr);
  EXPECT_EQ(backNested->GetPath(false), u"/data/a.zip::docs/b.tar");
  EXPECT_NE(dynamic_cast<TFSArchiveFolder*>(backNested->Parent), nullptr);

  // Refusals: a single compressed file is no archive; a name is required; an archive without "format" takes
  // the format of its name.
  struct TCase {
    std::string Text;
    std::u16string Error;  // a part of the message
  } cases[] = {
      {"<drive name=\"/\"><archive name=\"x.gz\" format=\"gz\"/></drive>", u"FSArchive/format"},
      {"<drive name=\"/\"><archive format=\"zip\"/></drive>", u"FSArchive"},
      {"<drive name=\"/\"><archive name=\"x.zip\" color=\"red\"/></drive>", u"FSArchive"},
      {"<drive name=\"/\"><archive name=\"x.7z\"><bogus/></archive></drive>", u"FSArchive"},
      {"<drive name=\"/\"><archive name=\"x.7z\"><folder name=\"f\" exists=\"0\"/></archive></drive>", u""},
  };
  for (const TCase& c : cases) {
    TFSDrive d(&sel2);
    const std::u16string error = LoadTree(c.Text, d);
    if (c.Error.empty()) {
      EXPECT_EQ(error, u"") << c.Text;
      size_t at = 0;
      auto* x = static_cast<TFSArchive*>(TFSFolder::FindChild(d.Folders, u"x.7z", at));
      ASSERT_NE(x, nullptr);
      EXPECT_EQ(x->Format, af7z);
      EXPECT_FALSE(x->Folders[0]->Exists);
    } else {
      EXPECT_NE(error.find(c.Error), std::u16string::npos) << c.Text << " gave " << plat::Utf16ToUtf8(error);
    }
  }
}
