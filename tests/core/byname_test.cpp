// Find by name and rename through whole runs: the name, the relative path or the full path searched; renames
// executed with undo records, refused when the new name is unsafe or belongs to another file, letter-case
// renames; found files and archives copied, moved and deleted as a whole (to the trash too), links acted on as
// links, items of archives deleted from their archive, and a document found once by content.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../support/ChildProcess.h"
#include "../support/TestFolders.h"
#include "ReadTestSupport.h"
#include "model/TarvexUndo.h"
#include "platform/archive.h"
#include "platform/strings.h"

namespace {

using namespace readtest;
namespace fs = std::filesystem;

std::string U8(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

class ByNameTest : public ReadTest {
 protected:
  ByNameTest() {
    // Deletes to the trash go to a trash of this test.
    const char* Old = std::getenv("XDG_DATA_HOME");
    if (Old) oldDataHome_ = Old, hadDataHome_ = true;
    fs::create_directories(Temp.Path() / "data");
    ::setenv("XDG_DATA_HOME", (Temp.Path() / "data").c_str(), 1);
  }
  ~ByNameTest() override {
    if (hadDataHome_)
      ::setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }

  bool Exists(const std::string& Name) const { return fs::exists(fs::symlink_status(Temp.Path() / Name)); }
  // Every file and link below Folder of the temporary folder, relative to it.
  std::set<std::string> Files(const std::string& Folder) const {
    std::set<std::string> S;
    const fs::path Base = Temp.Path() / Folder;
    if (!fs::exists(Base)) return S;
    for (const auto& E : fs::recursive_directory_iterator(Base))
      if (!E.is_directory() || E.is_symlink()) S.insert(E.path().lexically_relative(Base).string());
    return S;
  }
  std::unique_ptr<TTarvexAction> Rename(std::u16string Term, std::u16string By, TPathPart Part = ppName,
                                        TSearchType Type = stLiteral) {
    auto A = TermsAction(atRename, {std::move(Term)}, Type);
    A->ReplaceText = By;
    A->ReplaceTexts = {By};
    A->PathPart = Part;
    A->TargetType = ttMove;
    return A;
  }
  std::unique_ptr<TTarvexAction> FindName(std::u16string Term, TTargetType Target = ttNone) {
    auto A = TermsAction(atFindName, {std::move(Term)});
    A->TargetType = Target;
    return A;
  }
  void Execute(const TTarvexAction& A, const std::string& Folder = "src", TExecutionMode Mode = emExecute) {
    auto Sel = Selection(Folder);
    Run(A, *Sel, Mode);
  }
  // The records with an error, as "name: kind".
  std::set<std::string> FileErrors() const {
    std::set<std::string> S;
    for (const auto& [Name, F] : Sources())
      if (F->ErrorType != tveNone) S.insert(U8(Name) + ": " + std::string(ErrorTypeWords[F->ErrorType]));
    return S;
  }
  std::set<std::string> Matched() const {
    std::set<std::string> S;
    for (const auto& [Name, F] : Sources())
      if (F->Matched) S.insert(U8(Name));
    return S;
  }

 private:
  std::string oldDataHome_;
  bool hadDataHome_ = false;
};

TEST_F(ByNameTest, RenameSearchesThePartOfThePathItIsGiven) {
  struct Case {
    TPathPart Part;
    const char* Term;
    const char* By;
    std::vector<const char*> Before;  // the first one is renamed
    const char* Renamed;
    std::set<std::string> After;
  } Cases[] = {
      // The folder named old is not searched: only the name is.
      {ppName, "old", "new", {"old/old.txt", "old/keep.txt"}, "old/new.txt", {"old/new.txt", "old/keep.txt"}},
      // The path below the marked folder: the file moves into another folder, made for it.
      {ppRelative, "old/", "new/", {"old/a.txt", "b.txt"}, "new/a.txt", {"new/a.txt", "b.txt"}},
      // The whole path.
      {ppFull, "/src/one/", "/src/two/", {"one/f.txt"}, "two/f.txt", {"two/f.txt"}},
  };
  for (const Case& C : Cases) {
    fs::remove_all(Temp.Path() / "src");
    for (const char* Name : C.Before) Write(std::string("src/") + Name, Name);
    auto A = Rename(plat::Utf8ToUtf16(C.Term), plat::Utf8ToUtf16(C.By), C.Part);
    Execute(*A);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(FileErrors().empty()) << *FileErrors().begin();
    EXPECT_EQ(Files("src"), C.After) << C.Term;
    // The content moved with the name.
    EXPECT_EQ(Read(std::string("src/") + C.Renamed), C.Before[0]);
    std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction();
    ASSERT_NE(Undo, nullptr);
    ASSERT_EQ(Undo->FileCount(), 1);
    EXPECT_EQ(Undo->Files[0]->SourceFile, PathOf(std::string("src/") + C.Before[0]));
    EXPECT_EQ(Undo->Files[0]->TargetFile, PathOf(std::string("src/") + C.Renamed));
    EXPECT_FALSE(Undo->Files[0]->BackupNeeded);
  }
}

TEST_F(ByNameTest, RenamePreviewShowsTheNewNameAndTwoPassesChain) {
  Write("src/ab.txt", "x");
  auto A = TermsAction(atRename, {u"a", u"b"});
  A->ReplaceTexts = {u"b", u"c"};
  A->ReplaceText = u"b";
  A->Concurrent = false;
  A->TargetType = ttMove;
  Execute(*A, "src", emPreview);
  EXPECT_EQ(Files("src"), std::set<std::string>{"ab.txt"});
  auto* F = Sources()[u"src/ab.txt"];
  ASSERT_NE(F, nullptr);
  EXPECT_TRUE(F->Matched);
  ASSERT_GE(F->Matches.size(), 1u);
  EXPECT_EQ(F->Matches[0]->Replacement, u"b");
  // The second term searches what the first one made: "ab" becomes "bb", then "cc".
  Execute(*A);
  EXPECT_EQ(Files("src"), std::set<std::string>{"cc.txt"});
  // Quick execute renames too.
  Execute(*Rename(u"cc", u"dd"), "src", emQuick);
  EXPECT_EQ(Files("src"), std::set<std::string>{"dd.txt"});
}

TEST_F(ByNameTest, UnsafeNewNamesAreRefused) {
  struct Case {
    TPathPart Part;
    const char* By;
  } Cases[] = {
      {ppName, "../x"},     {ppName, "sub/x"},     {ppName, ".."},        {ppName, ""},     {ppRelative, "../x"},
      {ppRelative, "a//x"}, {ppRelative, "a/./x"}, {ppFull, "/tmp/../x"}, {ppName, "a::b"},
  };
  for (const Case& C : Cases) {
    fs::remove_all(Temp.Path() / "src");
    Write("src/victim.txt", "v");
    // A full-path rename replaces the whole path.
    auto A = C.Part == ppFull ? Rename(u".*", plat::Utf8ToUtf16(C.By), ppFull, stRegex)
                              : Rename(u"victim.txt", plat::Utf8ToUtf16(C.By), C.Part);
    Execute(*A);
    EXPECT_EQ(Files("src"), std::set<std::string>{"victim.txt"}) << C.By;
    EXPECT_EQ(FileErrors(), std::set<std::string>{"src/victim.txt: invalidtargetreplacement"}) << C.By;
    EXPECT_FALSE(fs::exists(Temp.Path() / "x")) << C.By;
  }
}

TEST_F(ByNameTest, ANameAnotherFileHasIsNeverSilentlyTaken) {
  // Without a backup the rename is refused and both files stay as they were.
  Write("src/a.txt", "A");
  Write("src/b.txt", "B");
  auto A = Rename(u"a.txt", u"b.txt");
  Execute(*A);
  EXPECT_EQ(FileErrors(), std::set<std::string>{"src/a.txt: targetfail"});
  EXPECT_EQ(Read("src/a.txt"), "A");
  EXPECT_EQ(Read("src/b.txt"), "B");
  EXPECT_EQ(Core.TakeUndoAction(), nullptr);

  // With one the other file is backed up first, after the before-write call.
  A->BackupType = btSingleBak;
  std::vector<std::u16string> Calls;
  Core.EditSetup().OnBeforeWrite = [&](const std::u16string& Backup, const std::u16string&) {
    Calls.push_back(Backup);
  };
  Execute(*A);
  EXPECT_TRUE(FileErrors().empty());
  EXPECT_EQ(Files("src"), (std::set<std::string>{"b.txt", "b.txt.bak"}));
  EXPECT_EQ(Read("src/b.txt"), "A");
  EXPECT_EQ(Read("src/b.txt.bak"), "B");
  EXPECT_EQ(Calls, std::vector<std::u16string>{PathOf("src/b.txt.bak")});
  std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction();
  ASSERT_NE(Undo, nullptr);
  ASSERT_EQ(Undo->FileCount(), 1);
  EXPECT_TRUE(Undo->Files[0]->BackupNeeded);
  EXPECT_EQ(Undo->Files[0]->BackupFile, PathOf("src/b.txt.bak"));

  // Two files renamed to one name: the second is a duplicate target, and stays.
  fs::remove_all(Temp.Path() / "src");
  Write("src/x1.txt", "1");
  Write("src/x2.txt", "2");
  Execute(*Rename(u"x\\d", u"y", ppName, stRegex));
  EXPECT_EQ(Files("src").size(), 2u);
  EXPECT_TRUE(Exists("src/y.txt"));
  const std::set<std::string> E = FileErrors();
  ASSERT_EQ(E.size(), 1u);
  EXPECT_TRUE(*E.begin() == "src/x1.txt: targetduplicate" || *E.begin() == "src/x2.txt: targetduplicate") << *E.begin();
}

TEST_F(ByNameTest, LetterCaseRenames) {
  // Only the letter case changes: no backup and no before-write call, the file keeps its content.
  Write("src/Readme.txt", "r");
  auto A = Rename(u"Readme", u"README");
  A->CaseSensitive = true;
  A->BackupType = btSingleBak;
  int Calls = 0;
  Core.EditSetup().OnBeforeWrite = [&](const std::u16string&, const std::u16string&) { ++Calls; };
  Execute(*A);
  EXPECT_TRUE(FileErrors().empty());
  EXPECT_EQ(Files("src"), std::set<std::string>{"README.txt"});
  EXPECT_EQ(Read("src/README.txt"), "r");
  EXPECT_EQ(Calls, 0);

  // Here a name differing in case is another file: it is an existing target, backed up before it is replaced.
  fs::remove_all(Temp.Path() / "src");
  Write("src/Readme.txt", "new");
  Write("src/README.txt", "other");
  Execute(*A);
  EXPECT_TRUE(FileErrors().empty());
  EXPECT_EQ(Files("src"), (std::set<std::string>{"README.txt", "README.txt.bak"}));
  EXPECT_EQ(Read("src/README.txt"), "new");
  EXPECT_EQ(Read("src/README.txt.bak"), "other");
  EXPECT_EQ(Calls, 1);
}

TEST_F(ByNameTest, FindByNameSearchesTheChosenPart) {
  Write("src/needle/a.txt", "");
  Write("src/b-needle.txt", "");
  Write("src/c.txt", "needle inside");
  auto A = FindName(u"needle");
  Execute(*A, "src", emPreview);
  EXPECT_EQ(Matched(), std::set<std::string>{"src/b-needle.txt"});
  A->PathPart = ppRelative;
  Execute(*A, "src", emPreview);
  EXPECT_EQ(Matched(), (std::set<std::string>{"src/b-needle.txt", "src/needle/a.txt"}));
  // Inverted: the files whose name lacks the term.
  A->PathPart = ppName;
  A->Sectioning.InvertResults = true;
  Execute(*A, "src", emPreview);
  EXPECT_EQ(Matched(), (std::set<std::string>{"src/c.txt", "src/needle/a.txt"}));
  // A file filter first, then the name.
  A->Sectioning.InvertResults = false;
  A->PathPart = ppRelative;
  SetFileFilter(*A, ftAny, {u"inside"});
  Write("src/needle/c.txt", "inside");
  Execute(*A, "src", emPreview);
  EXPECT_EQ(Matched(), std::set<std::string>{"src/needle/c.txt"});
}

TEST_F(ByNameTest, FoundFilesAreDeletedToTheTrashOrForGood) {
  Write("src/a-gone.txt", "a");
  Write("src/keep.txt", "k");
  Write("outside.txt", "o");
  fs::create_symlink(Temp.Path() / "outside.txt", Temp.Path() / "src/link-gone.txt");
  auto A = FindName(u"gone", ttDelete);
  P.UseRecycleBin = true;
  Execute(*A);
  EXPECT_TRUE(FileErrors().empty());
  EXPECT_EQ(Files("src"), std::set<std::string>{"keep.txt"});
  // The link went as the link; the file it led to stays.
  EXPECT_EQ(Read("outside.txt"), "o");
  EXPECT_EQ(Files("data/Trash/files"), (std::set<std::string>{"a-gone.txt", "link-gone.txt"}));
  EXPECT_TRUE(fs::is_symlink(Temp.Path() / "data/Trash/files/link-gone.txt"));
  EXPECT_TRUE(Exists("data/Trash/info/a-gone.txt.trashinfo"));

  // Without the trash the file is removed for good.
  Write("src/b-gone.txt", "b");
  P.UseRecycleBin = false;
  Execute(*A);
  EXPECT_EQ(Files("src"), std::set<std::string>{"keep.txt"});
  EXPECT_EQ(Files("data/Trash/files").size(), 2u);

  // A trash that cannot take the file keeps it, and the record says so.
  fs::remove_all(Temp.Path() / "data/Trash");
  Write("data/Trash", "not a folder");
  Write("src/c-gone.txt", "c");
  P.UseRecycleBin = true;
  Execute(*A);
  EXPECT_EQ(FileErrors(), std::set<std::string>{"src/c-gone.txt: targetfail"});
  EXPECT_EQ(Read("src/c-gone.txt"), "c");
}

TEST_F(ByNameTest, FoundFilesAreCopiedOrMovedIntoTheTargetFolder) {
  Write("src/sub/hit.txt", "h");
  Write("src/miss.txt", "m");
  Write("outside.txt", "o");
  fs::create_symlink(Temp.Path() / "outside.txt", Temp.Path() / "src/hit-link");
  const auto Old = fs::last_write_time(Temp.Path() / "src/sub/hit.txt") - std::chrono::hours(48);
  fs::last_write_time(Temp.Path() / "src/sub/hit.txt", Old);
  auto A = FindName(u"hit", ttCopyModified);
  A->TargetDest = tdFolderTree;
  A->TargetLocation = PathOf("out") + u"/";
  Execute(*A);
  EXPECT_TRUE(FileErrors().empty());
  EXPECT_EQ(Files("out"), (std::set<std::string>{"hit-link", "sub/hit.txt"}));
  EXPECT_EQ(Read("out/sub/hit.txt"), "h");
  EXPECT_TRUE(Exists("src/sub/hit.txt"));
  // A copy is new unless "PreserveFileDate" asks for the source's date.
  EXPECT_NE(fs::last_write_time(Temp.Path() / "out/sub/hit.txt"), Old);
  std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction();
  ASSERT_NE(Undo, nullptr);
  EXPECT_EQ(Undo->FileCount(), 2);

  // A copy over an earlier one backs that up first.
  testsupport::WriteBytes(Temp.Path() / "out/sub/hit.txt", "earlier");
  A->BackupType = btSingleBak;
  Execute(*A);
  EXPECT_TRUE(FileErrors().empty());
  EXPECT_EQ(Read("out/sub/hit.txt"), "h");
  EXPECT_EQ(Read("out/sub/hit.txt.bak"), "earlier");
  A->BackupType = btNone;

  // A move keeps the date and moves a link as the link.
  fs::remove_all(Temp.Path() / "out");
  A->TargetType = ttMove;
  Execute(*A);
  EXPECT_TRUE(FileErrors().empty());
  EXPECT_EQ(Files("src"), std::set<std::string>{"miss.txt"});
  EXPECT_EQ(Files("out"), (std::set<std::string>{"hit-link", "sub/hit.txt"}));
  EXPECT_EQ(fs::last_write_time(Temp.Path() / "out/sub/hit.txt"), Old);
  EXPECT_TRUE(fs::is_symlink(Temp.Path() / "out/hit-link"));
  EXPECT_EQ(Read("outside.txt"), "o");
}

TEST_F(ByNameTest, ArchivesByName) {
  WriteZip("src/z.zip", {{"a-hit.txt", "a"}, {"dir/b.txt", "b"}, {"c-hit.txt", "c"}});
  // Searched inside: the items are found by name, and deleted from the archive.
  auto Sel = ArchiveSelection();
  auto A = FindName(u"hit");
  Run(*A, *Sel);
  EXPECT_EQ(Matched(), (std::set<std::string>{"src/z.zip::a-hit.txt", "src/z.zip::c-hit.txt"}));
  A->TargetType = ttDelete;
  Sel = ArchiveSelection();
  Run(*A, *Sel, emExecute);
  EXPECT_TRUE(FileErrors().empty());
  std::set<std::string> Left;
  for (const auto& E : plat::ListArchiveFile(PathOf("src/z.zip")))
    if (E.Type == plat::TArchiveEntryType::File) Left.insert(E.RawName);
  EXPECT_EQ(Left, std::set<std::string>{"dir/b.txt"});
  EXPECT_EQ(ArchiveList.Count(), 0);

  // An item renamed inside its archive; a name another item has is refused.
  WriteZip("src/r.zip", {{"old-a.txt", "a"}, {"old-b.txt", "b"}, {"new-b.txt", "other"}});
  Sel = ArchiveSelection();
  Run(*Rename(u"old", u"new"), *Sel, emExecute);
  EXPECT_EQ(FileErrors(), std::set<std::string>{"src/r.zip::old-b.txt: targetfail"});
  Left.clear();
  for (const auto& E : plat::ListArchiveFile(PathOf("src/r.zip"))) Left.insert(E.RawName);
  EXPECT_EQ(Left, (std::set<std::string>{"new-a.txt", "new-b.txt", "old-b.txt"}));
  fs::remove(Temp.Path() / "src/r.zip");

  // Not searched inside: the archive is an item of its own, copied whole when its name matches.
  auto C = FindName(u"z.zip", ttCopyModified);
  C->TargetDest = tdFolderTree;
  C->TargetLocation = PathOf("out") + u"/";
  Sel = ArchiveSelection(false, false);
  Run(*C, *Sel, emExecute);
  EXPECT_TRUE(FileErrors().empty());
  EXPECT_EQ(Matched(), std::set<std::string>{"src/z.zip"});
  EXPECT_EQ(Read("out/src/z.zip"), Read("src/z.zip"));
}

TEST_F(ByNameTest, FoundByContentADocumentCountsOnce) {
  P.ArchiveEnds.push_back({u".docz", afZipDoc});
  WriteZip("src/report.docz", {{"part1.xml", "needle"}, {"part2.xml", "needle"}, {"part3.xml", "none"}});
  Write("src/plain.txt", "needle");
  auto A = TermsAction(atFind, {u"needle"});
  auto Sel = ArchiveSelection();
  Run(*A, *Sel);
  EXPECT_EQ(Matched(), (std::set<std::string>{"src/plain.txt", "src/report.docz"}));
  for (const auto& [Name, F] : Sources()) EXPECT_EQ(Name.find(u"::"), std::u16string::npos) << U8(Name);

  // A document inside another archive: found once, and the rest of that archive is searched on.
  const std::string Doc = Read("src/report.docz");
  fs::remove(Temp.Path() / "src/report.docz");
  WriteZip("src/outer.zip", {{"a.txt", "needle"}, {"report.docz", Doc}, {"z.txt", "needle"}});
  Sel = ArchiveSelection();
  Run(*A, *Sel);
  EXPECT_EQ(Matched(), (std::set<std::string>{"src/outer.zip::a.txt", "src/outer.zip::report.docz",
                                              "src/outer.zip::z.txt", "src/plain.txt"}));
  EXPECT_EQ(Sources().count(u"src/outer.zip::report.docz::part1.xml"), 0u);
  fs::remove(Temp.Path() / "src/outer.zip");
  WriteZip("src/report.docz", {{"part1.xml", "needle"}, {"part2.xml", "needle"}, {"part3.xml", "none"}});

  // Found files deleted by a find on content: the document as a whole, a found item of an archive from it.
  WriteZip("src/box.zip", {{"hit.txt", "needle"}, {"miss.txt", "none"}});
  A->TargetType = ttDelete;
  P.UseRecycleBin = false;
  Sel = ArchiveSelection();
  Run(*A, *Sel, emExecute);
  EXPECT_TRUE(FileErrors().empty());
  EXPECT_FALSE(Exists("src/report.docz"));
  EXPECT_FALSE(Exists("src/plain.txt"));
  std::set<std::string> Left;
  for (const auto& E : plat::ListArchiveFile(PathOf("src/box.zip"))) Left.insert(E.RawName);
  EXPECT_EQ(Left, std::set<std::string>{"miss.txt"});
}

}  // namespace

// As a user who may not change the folder, a rename and deletes (for good and to the trash) fail on the file's
// record and leave the file where it was.
TEST_F(ByNameTest, FailuresStayOnTheFileRecord) {
  testsupport::TTempFolder Open{testsupport::TReachableByOthers{}};
  const fs::path Folder = Open.Path() / "ro", File = Folder / "old.txt";
  fs::create_directories(Folder);
  fs::create_directories(Open.Path() / "data");
  testsupport::WriteBytes(File, "x");
  fs::permissions(Open.Path() / "data", fs::perms::all);
  fs::permissions(File, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  // Nobody may change the folder, its owner neither (when the tests run as an ordinary user).
  const auto Listable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(Folder, Listable);
  auto RenameIt = Rename(u"old", u"new");
  auto DeleteIt = FindName(u"old", ttDelete);
  if (const std::string Others = testsupport::ThreadsBesideAThreadedChild(); !Others.empty())
    GTEST_SKIP() << "the thread sanitizer cannot start threads in a child forked beside:" << Others;
  const int Code = testsupport::InChild([&] {
    if (int C = testsupport::BecomeUnprivilegedIn(Open.Path())) return C;
    ::setenv("XDG_DATA_HOME", (Open.Path() / "data").c_str(), 1);
    plat::TEventLoop L;
    plat::SetMainThreadDispatcher(&L);
    struct TUninstall {
      ~TUninstall() { plat::SetMainThreadDispatcher(nullptr); }
    } Uninstall;  // before the loop goes
    int Step = 0;
    for (bool Recycle : {false, true, false}) {
      const TTarvexAction& A = Step == 0 ? *RenameIt : *DeleteIt;
      P.UseRecycleBin = Recycle;
      bool Done = false;
      plat::TEndpoint O(L, [&](plat::TMessageId Msg, intptr_t, intptr_t) -> intptr_t {
        Done = Done || Msg == plat::WM_RUNFINISHED;
        return 0;
      });
      TTarvexCore C;
      C.EditSetup().OwnerWindow = O.Ref();
      auto S = std::make_unique<TTarvexFileSelection>(true, false);
      auto* F = dynamic_cast<TFSFolder*>(S->FindPath(Open.Name("ro"), true, false, true, true));
      if (!F) return testsupport::ChildCheckFailed("the read-only folder is in the selection");
      F->Marked = F->Recurse = true;
      F->UpdateIncluded(true, false, false);
      C.SetAction(A);
      C.SetFileSelection(*S);
      C.Compile();
      C.Start(emExecute);
      if (!L.RunUntil([&] { return Done; }, std::chrono::seconds(60)))
        return testsupport::ChildCheckFailed("the run finishes");
      int Records = 0, Failed = 0;
      for (TResultsFileSource* R : C.RunResults()->SourceFiles) {
        ++Records;
        Failed += R->ErrorType == tveTargetFail ? 1 : 0;
      }
      if (Records != 1) return testsupport::ChildCheckFailed("one record for the file");
      if (Failed != 1) return testsupport::ChildCheckFailed("the file's record says its target failed");
      if (!fs::exists(File) || fs::exists(Folder / "new.txt"))
        return testsupport::ChildCheckFailed("the file keeps its name");
      ++Step;
    }
    return 0;
  });
  fs::permissions(Folder, fs::perms::owner_all);
  if (Code == testsupport::kChildSkipped || Code == testsupport::kChildCannotReach) GTEST_SKIP();
  EXPECT_EQ(Code, 0);
}
