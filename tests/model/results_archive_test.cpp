// Results records of archives as a whole: the record and the archive item point at each other, the record's
// date is the archive's (so newest-first lists place it among files by that date), matching marks the item,
// written targets stop the archive from being searched again, and destroying the record clears the item.
#include <gtest/gtest.h>

#include <memory>

#include "model/TarvexArchiveItems.h"
#include "model/TarvexResults.h"

namespace {

struct TTree {
  TFSSelectionBase Selection;
  TFSDrive Drive{&Selection};

  // A one-level folder of the drive ("/d"), made when missing (nothing on disk is looked at).
  TFSFolder* Folder(std::u16string_view Path) { return Drive.AddFolder(Path.substr(1)); }
  TFSFile* File(std::u16string_view Path, TDateTime Date) {
    auto* f = dynamic_cast<TFSFile*>(Drive.FindPath(Path, false, false, false, true, false));
    f->SetFileDate(Date);
    return f;
  }
  TFSArchive* Archive(std::u16string_view Folder, std::u16string_view Name, TDateTime Date) {
    TFSArchive* a = AddArchive(this->Folder(Folder), Name, afZipArchive);
    a->SetFileInfo(Date, 100);
    return a;
  }
};

}  // namespace

TEST(ResultsArchives, SourceRecordLinksBothWaysAndTakesTheArchivesDate) {
  TTree tree;
  TFSArchive* archive = tree.Archive(u"/data", u"a.zip", 45000.5);
  TTarvexResults r;
  auto f = r.CreateArchiveSource(archive);
  EXPECT_EQ(f->FileName, u"/data/a.zip");
  EXPECT_EQ(f->ArchiveItem, archive);
  EXPECT_EQ(archive->SourceResults, f.get());
  EXPECT_EQ(f->FSItem(), archive);
  EXPECT_EQ(f->FileDate(), 45000.5);
  f->MarkMatched();
  EXPECT_TRUE(archive->Matched);
  f->MarkUnmatched();
  EXPECT_FALSE(archive->Matched);
  f.reset();
  EXPECT_EQ(archive->SourceResults, nullptr);  // no dangling back pointer

  TResultsFileSource unlinked;
  EXPECT_EQ(unlinked.FileDate(), 0);
  EXPECT_EQ(unlinked.FSItem(), nullptr);
}

TEST(ResultsArchives, ArchiveErrorsAreListedWithTheirItem) {
  TTree tree;
  TFSArchive* archive = tree.Archive(u"/data", u"broken.zip", 45000);
  {
    TTarvexResults r;
    r.AddArchiveError(archive, tveZipOpen, u"Cannot open the archive");
    ASSERT_EQ(r.SourceFiles.Count(), 1);
    TResultsFileSource* f = r.SourceFiles.GetItem(0);
    EXPECT_EQ(f->ErrorType, tveZipOpen);
    EXPECT_EQ(f->ErrorText, u"Cannot open the archive");
    EXPECT_EQ(archive->SourceResults, f);
    const std::vector<TFSItem*> unmatched = r.ListSourceItems(false, true);
    ASSERT_EQ(unmatched.size(), 1u);
    EXPECT_EQ(unmatched[0], archive);
    EXPECT_TRUE(r.ListSourceItems(true, false).empty());
  }
  EXPECT_EQ(archive->SourceResults, nullptr);  // the results went first and took their links with them
}

TEST(ResultsArchives, NewestFirstPlacesArchivesByTheirOwnDate) {
  TTree tree;
  TTarvexResults r;
  const struct {
    const char16_t* Path;
    bool IsArchive;
    TDateTime Date;
  } cases[] = {
      {u"/d/old.txt", false, 100},
      {u"a.zip", true, 300},
      {u"/d/new.txt", false, 400},
      {u"b.zip", true, 200},
  };
  for (const auto& c : cases) {
    if (c.IsArchive) {
      r.AddFile(r.CreateArchiveSource(tree.Archive(u"/d", c.Path, c.Date)), 0);
    } else {
      r.AddFile(r.CreateFileSource(tree.File(c.Path, c.Date)), 0);
    }
  }
  r.SourceFiles.PrepareSortOrder(rsfNewOld);
  std::vector<std::u16string> order;
  for (int32_t i = 0; i < r.SourceFiles.Count(); ++i) order.push_back(r.SourceFiles.GetItemByDate(i)->FileName);
  EXPECT_EQ(order, (std::vector<std::u16string>{u"/d/new.txt", u"/d/a.zip", u"/d/b.zip", u"/d/old.txt"}));
}

TEST(ResultsArchives, WrittenArchiveTargetIsNotSearchedAgain) {
  TTree tree;
  TFSArchive* source = tree.Archive(u"/in", u"a.zip", 1);
  TFSArchive* written = tree.Archive(u"/out", u"a.zip", 2);
  source->HasIncluded = written->HasIncluded = true;
  TTarvexResults r;
  auto s = r.CreateArchiveSource(source);
  auto t = std::make_unique<TResultsFileTarget>();
  t->SourceFile = s.get();
  t->SetFileItem(written);
  EXPECT_EQ(written->TargetResults, t.get());
  EXPECT_EQ(t->FSItem(), written);
  EXPECT_EQ(t->FileDate(), 2);
  EXPECT_FALSE(written->HasIncluded);  // cleared: a written target is not searched again
  EXPECT_TRUE(written->Parent->HasResults);

  auto same = std::make_unique<TResultsFileTarget>();
  same->SourceFile = s.get();
  same->SetFileItem(source);
  EXPECT_TRUE(source->HasIncluded);  // the source's own archive stays included
  EXPECT_EQ(source->TargetResults, same.get());
  same.reset();
  EXPECT_EQ(source->TargetResults, nullptr);
  t.reset();
  EXPECT_EQ(written->TargetResults, nullptr);
}
