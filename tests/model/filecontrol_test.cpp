// The file controls: target paths by type and destination, temporary names beside targets, committing and
// saving (a failed commit leaves the old target), copies with gz and bz2, read-only targets, backup names and
// places, deleting without following links, and the run histories shared by workers.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "model/TarvexArchive.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexBackupControl.h"
#include "model/TarvexDeleteControl.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexTargetControl.h"
#include "platform/SafeFileWriter.h"
#include "platform/archive.h"
#include "platform/fileinfo.h"
#include "platform/filetree.h"
#include "platform/strings.h"
#include "support/ChildProcess.h"
#include "support/TestArchives.h"
#include "support/TestFolders.h"
#include "support/TestSearchPrefs.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// Scope is built from Prefs, so it has to stay declared after it: members are constructed in the
// order of declaration and destroyed in reverse, which keeps Prefs alive as long as Scope refers
// to it. U and B give the same file below the temporary folder, once as UTF-16 for the tested code
// and once as bytes for std::filesystem.
class FileControlTest : public ::testing::Test {
 protected:
  testsupport::TTestSearchPrefs Prefs;
  TSearchPrefsScope Scope{Prefs};
  testsupport::TTempFolder Temp;
  std::u16string U(const std::string& Leaf) const { return Temp.Name(Leaf); }
  std::string B(const std::string& Leaf) const { return Temp.Bytes(Leaf); }
  void Put(const std::string& Leaf, const std::string& Bytes) {
    // Missing parent folders are made here, so a test can put a file several levels deep, as the
    // __history files, without preparing the folders.
    fs::create_directories(fs::path(B(Leaf)).parent_path());
    WriteBytes(B(Leaf), Bytes);
  }
};

// The folder item of Path in Drive, made level by level without looking at the disk.
TFSFolder* FolderItem(TFSDrive& Drive, const std::u16string& Path) {
  TFSFolder* F = &Drive;
  size_t At = 0;
  while (At < Path.size()) {
    const size_t Slash = Path.find(u'/', At);
    const size_t End = Slash == std::u16string::npos ? Path.size() : Slash;
    // Empty parts add no level. In "/a/b/" the slash at 0 gives End == At and is skipped, "a" and
    // "b" are added, and after the last slash At is 5, the size, which ends the loop.
    if (End > At) F = F->AddFolder(std::u16string_view(Path).substr(At, End - At));
    At = End + 1;
  }
  return F;
}

// Runs F and turns the exception into a value that can be compared. tveNone means that nothing was
// raised; an exception of another kind passes through and fails the test.
TTarvexErrorType KindOf(const std::function<void()>& F) {
  try {
    F();
  } catch (const ETarvexCoreException& E) {
    return E.ErrorType;
  }
  return tveNone;
}

}  // namespace

// --- Histories ----------------------------------------------------------------------------------------------

TEST_F(FileControlTest, TargetHistoryTellsNamesApartByCase) {
  TTargetFileHistory H;
  H.Add(u"/out/a.txt");
  H.Add(u"/out/A.txt");
  EXPECT_EQ(KindOf([&] { H.Add(u"/out/a.txt"); }), tveTargetDuplicate);
  // Clear ends the run: the name that was just refused as a duplicate can be added again.
  H.Clear();
  H.Add(u"/out/a.txt");
}

TEST_F(FileControlTest, NumberHistoryOverTwoRuns) {
  fs::create_directories(B("Run1"));
  fs::create_directories(B("Run2"));
  TNumberPlaceholderHistory H;
  const std::u16string Template = U("Run%N%/");
  // Run1 and Run2 exist, so 3 is the first free number.
  EXPECT_EQ(H.ExpandNumber(Template), U("Run3/"));
  EXPECT_EQ(H.ExpandNumber(Template), U("Run3/"));  // every file of the run
  fs::create_directories(B("Run3"));
  // Run3 now exists, but the number was chosen earlier in this run and is remembered for the
  // template. Looking at the disk again here would spread the files of one run over several
  // folders. Clear forgets the number, so the next call finds 3 taken and gives 4.
  EXPECT_EQ(H.ExpandNumber(Template), U("Run3/"));
  H.Clear();  // the next run
  EXPECT_EQ(H.ExpandNumber(Template), U("Run4/"));
  // Lower case is numbered too; only the first occurrence.
  EXPECT_EQ(H.ExpandNumber(U("x%n%-%N%")), U("x1-%N%"));
  EXPECT_EQ(H.ExpandNumber(U("plain")), U("plain"));
}

TEST_F(FileControlTest, RootHistoryComputesOnceAndReleasesOnFailure) {
  TSearchRootHistory H;
  std::u16string F, A;
  {
    // Hold lives in a block of its own, so its destructor runs before the threads start. Were the
    // lock for "/r/" still held then, both workers would wait for an entry that nobody adds.
    TSearchRootHistory::THold Hold;
    ASSERT_FALSE(H.FindOrLock(u"/r/", F, A, Hold));
    // A computation that raises gives the lock back with the guard.
  }
  std::atomic<int> Computed{0};
  auto Worker = [&] {
    std::u16string Folder, Archive;
    TSearchRootHistory::THold Hold;
    // False means that the root is not known yet and that this thread now has to compute it,
    // ending with AddAndUnlock. True means that Folder and Archive were filled from the history.
    // Either way Archive has a value for the check below.
    if (!H.FindOrLock(u"/r/", Folder, Archive, Hold)) {
      ++Computed;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a computation that takes a while: the other waits
      H.AddAndUnlock(Hold, u"/r/", u"", u"/out/a2.zip");
      Archive = u"/out/a2.zip";
    }
    EXPECT_EQ(Archive, u"/out/a2.zip");
  };
  std::thread T1(Worker), T2(Worker);
  T1.join();
  T2.join();
  // A count of 1 shows that the second thread waited for the first result instead of computing its
  // own. It is read after both joins, when no thread can still change it.
  EXPECT_EQ(Computed, 1);
}

// --- Target paths ---------------------------------------------------------------------------------------------

TEST_F(FileControlTest, TargetPathsByTypeAndDestination) {
  struct TCase {
    const char* Name;
    TTargetType Type;
    TTargetDest Dest;
    std::string Location, Source, Expected;
  };
  const TCase Cases[] = {
      {"folder tree", ttCopyModified, tdFolderTree, "out", "src/a/b.txt", "out/a/b.txt"},
      {"single folder", ttCopyAll, tdSingleFolder, "out/", "src/a/b.txt", "out/b.txt"},
      {"same", ttSame, tdSingleFolder, "", "src/a/b.txt", "src/a/b.txt"},
      {"single", ttSingle, tdSingleFolder, "all.txt", "src/a/b.txt", "all.txt"},
      {"placeholders", ttCopyModified, tdPlaceholders, "p/%FILENAMENOEXT%.new", "src/a/b.txt", "p/b.new"},
      {"converted document as text", ttCopyModified, tdSingleFolder, "out", "src/c.doc", "out/c.doc.txt"},
  };
  for (const auto& C : Cases) {
    // An empty location must stay empty: U("") would give the name of the temporary folder itself.
    TTargetControl T(false, C.Type, C.Dest, C.Location.empty() ? u"" : U(C.Location), nullptr, nullptr, nullptr,
                     nullptr);
    // The root is what a folder tree takes off the source: "src/a/b.txt" less "src/" is "a/b.txt",
    // which lands below "out". A single folder keeps just the file name, "b.txt".
    T.SetSearchRoot(U("src/"));
    std::u16string Target;
    // The second argument is true in all rows, yet only c.doc gains ".txt"; the sources that
    // already end in .txt keep their names.
    T.PrepareTarget(U(C.Source), true, Target);
    EXPECT_EQ(plat::Utf16ToUtf8(Target), B(C.Expected)) << C.Name;
    EXPECT_EQ(T.FullPath, Target) << C.Name;
  }
}

TEST_F(FileControlTest, PlaceholderTargetsMustStayInside) {
  struct TCase {
    const char* Name;
    std::u16string Location;
  };
  const TCase Cases[] = {
      {"relative", u"%FILENAME%"},
      {"dot dot produced", u"/out/%FILENAMENOEXT%/x"},
      {"windows form", u"C:\\out\\%FILENAME%"},
  };
  for (const auto& C : Cases) {
    TTargetControl T(false, ttPlaceholders, tdPlaceholders, C.Location, nullptr, nullptr, nullptr, nullptr);
    std::u16string Target;
    // The source is named with three dots. Taking off the extension leaves "..", so the second row
    // would expand to "/out/../x" and lead out of the folder. The location itself looks harmless,
    // so the check has to be made on the expanded path.
    EXPECT_EQ(KindOf([&] { T.PrepareTarget(u"/src/...", false, Target); }), tveInvalidTargetPlaceholders) << C.Name;
  }
  // ".." as the name a placeholder gives.
  TTargetControl T(false, ttPlaceholders, tdPlaceholders, u"/out/%FILENAME%/x", nullptr, nullptr, nullptr, nullptr);
  std::u16string Target;
  EXPECT_EQ(KindOf([&] { T.PrepareTarget(u"/src/..", false, Target); }), tveInvalidTargetPlaceholders);
}

TEST_F(FileControlTest, ValidPathTable) {
  struct TCase {
    std::u16string_view Path;
    bool Valid;
  };
  // A valid path is absolute, names a file and has no empty, "." or ".." part, and the part after
  // "::" is held to the same rule on dots. The row with a zero character gives its length, 6,
  // because a view made from the literal alone would stop at the zero and test "/a/b", which is
  // valid.
  const TCase Cases[] = {
      {u"/a/b.txt", true},
      {u"/a.zip::d/b.txt", true},
      {u"a/b.txt", false},
      {u"/a/../b", false},
      {u"/a/./b", false},
      {u"/a//b", false},
      {u"/a/", false},
      {u"/a.zip::../b", false},
      {u"C:\\a\\b.txt", false},
      {u"\\\\srv\\share\\a", false},
      {std::u16string_view(u"/a/b\0c", 6), false},
      {u"/", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(TFileControl::IsValidPath(C.Path), C.Valid) << plat::Utf16ToUtf8(C.Path);
}

TEST_F(FileControlTest, DuplicateTargetsOfOneRun) {
  TTargetFileHistory History;
  // The history is passed by address and belongs to the test, so it is declared first and outlives
  // the control.
  TTargetControl T(false, ttCopyModified, tdSingleFolder, U("out"), &History, nullptr, nullptr, nullptr);
  T.SetSearchRoot(U("src/"));
  std::u16string Target;
  T.PrepareTarget(U("src/a/x.txt"), false, Target);
  // A single folder drops the source's folders, so src/a/x.txt and src/b/x.txt both become
  // out/x.txt. The second must be refused, or it would overwrite the result of the first. X.txt
  // differs in case and is a target of its own.
  EXPECT_EQ(KindOf([&] { T.PrepareTarget(U("src/b/x.txt"), false, Target); }), tveTargetDuplicate);
  T.PrepareTarget(U("src/b/X.txt"), false, Target);
}

TEST_F(FileControlTest, NumberedArchivePerSearchRoot) {
  Put("out.zip", "old");
  TSearchRootHistory Roots;
  TTargetControl A(false, ttCopyModified, tdNumberedArchive, U("out.zip"), nullptr, &Roots, nullptr, nullptr);
  TTargetControl B2(false, ttCopyModified, tdNumberedArchive, U("out.zip"), nullptr, &Roots, nullptr, nullptr);
  // Setting the root is what chooses the archive name. out.zip is taken, so the first numbered
  // name is out2.zip, and the shared history keeps it for "r1/".
  A.SetSearchRoot(U("r1/"));
  B2.SetSearchRoot(U("r1/"));
  EXPECT_EQ(A.RootArchive, U("out2.zip"));
  EXPECT_EQ(B2.RootArchive, U("out2.zip"));  // another worker, the same root
  Put("out2.zip", "taken");
  // A new root needs an archive of its own. With out.zip and out2.zip both on disk, the next free
  // name is out3.zip.
  A.SetSearchRoot(U("r2/"));
  EXPECT_EQ(A.RootArchive, U("out3.zip"));
  // A name without extension gets ".zip"; %N% takes the first free number.
  Put("bk", "x");
  TTargetControl C(false, ttCopyModified, tdNumberedArchive, U("bk"), nullptr, nullptr, nullptr, nullptr);
  C.SetSearchRoot(U("r1/"));
  EXPECT_EQ(C.RootArchive, U("bk2.zip"));
  Put("n1.zip", "x");
  TTargetControl D(false, ttCopyModified, tdNumberedArchive, U("n%N%.zip"), nullptr, nullptr, nullptr, nullptr);
  D.SetSearchRoot(U("r1/"));
  EXPECT_EQ(D.RootArchive, U("n2.zip"));
}

// --- Temporary files and commits --------------------------------------------------------------------------------

TEST_F(FileControlTest, TempNamesBesideTheTargetAndCommit) {
  Put("t/a.txt", "old");
  TTargetControl T(false, ttSame, tdSingleFolder, u"", nullptr, nullptr, nullptr, nullptr);
  std::u16string Target;
  T.PrepareTarget(U("t/a.txt"), false, Target);
  // The counter appears in the names as a hex number: 10 gives A and 11 gives B. Setting it makes
  // the names predictable for the checks below.
  TTargetControl::SetTempCounter(10);
  T.CreateTempFiles(true);
  EXPECT_EQ(T.Temp1, U("t/a.txt.Tarvex~Temp~A"));
  EXPECT_EQ(T.Temp2, U("t/a.txt.Tarvex~Temp~B"));
  EXPECT_TRUE(fs::exists(B("t/a.txt.Tarvex~Temp~A")));
  T.TempStream(1).WriteBuffer("one", 3);
  T.TempStream(2).WriteBuffer("two", 3);
  EXPECT_EQ(ReadBytes(B("t/a.txt")), "old");
  const TDateTime Date = plat::EncodeDateTime({2020, 5, 6, 7, 8, 9, 0});
  // Committing the second file puts its content in place and drops the first. The folder then
  // holds one entry, so neither temporary file is left behind.
  ASSERT_TRUE(T.CommitTempFile(2, Date)) << plat::Utf16ToUtf8(T.ErrorText);
  EXPECT_EQ(ReadBytes(B("t/a.txt")), "two");
  EXPECT_EQ(std::distance(fs::directory_iterator(B("t")), fs::directory_iterator()), 1);
  TDateTime Got = 0;
  int64_t Size = 0;
  ASSERT_TRUE(GetFileDateAndSize(U("t/a.txt"), Got, Size));
  // Dates count in days, so 1.0 / 86400 allows a difference of one second for file systems that
  // store times less exactly.
  EXPECT_NEAR(Got, Date, 1.0 / 86400);
  EXPECT_EQ(Size, 3);
  // A name that is taken is skipped.
  Put("t/a.txt.Tarvex~Temp~C", "someone else's");
  // The counter has reached 12, which is C. That file belongs to someone else, so the control
  // moves on to D and must later delete its own file without touching C.
  T.CreateTempFiles(false);
  EXPECT_EQ(T.Temp1, U("t/a.txt.Tarvex~Temp~D"));
  T.DeleteTempFiles();
  EXPECT_FALSE(fs::exists(B("t/a.txt.Tarvex~Temp~D")));
  EXPECT_EQ(ReadBytes(B("t/a.txt.Tarvex~Temp~C")), "someone else's");
}

TEST_F(FileControlTest, FailedCommitLeavesTheOldTarget) {
  Put("t/a.txt", "old");
  TTargetControl T(false, ttSame, tdSingleFolder, u"", nullptr, nullptr, nullptr, nullptr);
  std::u16string Target;
  T.PrepareTarget(U("t/a.txt"), false, Target);
  T.CreateTempFiles(false);
  T.TempStream(1).WriteBuffer("new content", 11);
  // The hook is shared by the whole process. It is put back straight after the commit, before any
  // check, so that later renames work again.
  auto* Saved = plat::testing_hooks::RenameFile;
  // Behaves as a failing rename does: it returns -1 and leaves the reason in errno. The commit
  // gets as far as the last step, with the new content already written.
  plat::testing_hooks::RenameFile = [](const char*, const char*) {
    errno = EIO;
    return -1;
  };
  const bool Ok = T.CommitTempFile(1, 0);
  plat::testing_hooks::RenameFile = Saved;
  EXPECT_FALSE(Ok);
  EXPECT_NE(T.ErrorText.find(u"Unable to create target file \"" + U("t/a.txt") + u"\""), std::u16string::npos);
  EXPECT_EQ(ReadBytes(B("t/a.txt")), "old");
  // One entry means that the temporary file was removed after the failure as well, not just that
  // the target survived.
  EXPECT_EQ(std::distance(fs::directory_iterator(B("t")), fs::directory_iterator()), 1);
}

TEST_F(FileControlTest, LinkTargetIsWrittenThrough) {
  Put("real/a.txt", "old");
  fs::create_directories(B("t"));
  fs::create_symlink(B("real/a.txt"), B("t/link.txt"));
  TTargetControl T(false, ttSame, tdSingleFolder, u"", nullptr, nullptr, nullptr, nullptr);
  std::u16string Target;
  T.PrepareTarget(U("t/link.txt"), false, Target);
  T.CreateTempFiles(false);
  // rfind with position 0 tests for a prefix. The temporary file lies beside the real file, not
  // beside the link, because renaming it over the link would replace the link with an ordinary
  // file.
  EXPECT_EQ(T.Temp1.rfind(U("real/a.txt.Tarvex~Temp~"), 0), 0u);
  T.TempStream(1).WriteBuffer("new", 3);
  ASSERT_TRUE(T.CommitTempFile(1, 0));
  EXPECT_TRUE(fs::is_symlink(B("t/link.txt")));
  EXPECT_EQ(ReadBytes(B("real/a.txt")), "new");
}

TEST_F(FileControlTest, SaveDataWritesThroughATemporary) {
  TTargetControl T(false, ttCopyModified, tdFolderTree, U("out"), nullptr, nullptr, nullptr, nullptr);
  T.SetSearchRoot(U("src/"));
  std::u16string Target;
  T.PrepareTarget(U("src/d/e.txt"), false, Target);
  auto Data = TVQEditorDataBuffered::CreateFromEncoded("saved", dfUtf8);
  // out/d does not exist at this point, so saving also has to make the folders of the target.
  ASSERT_TRUE(T.SaveData(*Data, dfUtf8, false, 0)) << plat::Utf16ToUtf8(T.ErrorText);
  EXPECT_EQ(ReadBytes(B("out/d/e.txt")), "saved");
  // A gz target is compressed on the way.
  T.PrepareTarget(U("src/d/f.txt.gz"), false, Target);
  ASSERT_TRUE(T.SaveData(*Data, dfUtf8, false, 0));
  ASSERT_TRUE(DecompressFile(U("out/d/f.txt.gz"), U("plain"), afGZ));
  EXPECT_EQ(ReadBytes(B("plain")), "saved");
  // The two entries are e.txt and f.txt.gz. A temporary file left by either save would make it
  // three.
  EXPECT_EQ(std::distance(fs::directory_iterator(B("out/d")), fs::directory_iterator()), 2);
}

TEST_F(FileControlTest, CopySourceFileCompressesByName) {
  const std::string Text(100000, 'x');
  Put("src/plain.txt", Text);
  ASSERT_TRUE(CompressFile(U("src/plain.txt"), U("src/b.txt.gz"), afGZ));
  struct TCase {
    const char* Name;
    std::string Source, Target;
    TArchiveFormat Check;  // the target's compression, to read it back
  };
  const TCase Cases[] = {
      {"gz decompressed", "src/b.txt.gz", "out/b.txt", afNone},
      {"bz2 compressed", "src/plain.txt", "out/c.txt.bz2", afBZ2},
      {"gz to bz2", "src/b.txt.gz", "out/d.txt.bz2", afBZ2},
      {"plain copy", "src/plain.txt", "out/e.txt", afNone},
  };
  for (const auto& C : Cases) {
    TTargetControl T(false, ttSingle, tdSingleFolder, U(C.Target), nullptr, nullptr, nullptr, nullptr);
    std::u16string Target;
    T.PrepareTarget(U(C.Source), false, Target);
    ASSERT_TRUE(T.CopySourceFile(false)) << C.Name << plat::Utf16ToUtf8(T.ErrorText);
    std::string Got = ReadBytes(B(C.Target));
    // A compressed target cannot be compared with Text directly, so it is unpacked to "check"
    // first. Unpacking also proves the format: a plain file that merely has the name .bz2 would
    // fail here. Two rows use "check", the second one overwriting the first.
    if (C.Check != afNone) {
      ASSERT_TRUE(DecompressFile(U(C.Target), U("check"), C.Check)) << C.Name;
      Got = ReadBytes(B("check"));
    }
    EXPECT_EQ(Got, Text) << C.Name;
  }
  // A plain copy keeps the source's date; a move takes the source away.
  EXPECT_EQ(fs::last_write_time(B("out/e.txt")), fs::last_write_time(B("src/plain.txt")));
  TTargetControl M(false, ttSingle, tdSingleFolder, U("out/moved.txt"), nullptr, nullptr, nullptr, nullptr);
  std::u16string Target;
  M.PrepareTarget(U("src/plain.txt"), false, Target);
  ASSERT_TRUE(M.CopySourceFile(true));
  EXPECT_FALSE(fs::exists(B("src/plain.txt")));
  // Damaged data is an error with the compression text, not a crash.
  Put("src/bad.gz", "not gzip at all");
  TTargetControl D(false, ttSingle, tdSingleFolder, U("out/bad"), nullptr, nullptr, nullptr, nullptr);
  D.PrepareTarget(U("src/bad.gz"), false, Target);
  EXPECT_FALSE(D.CopySourceFile(false));
  // The message has to begin with this text and a line break; the detail after it is left open. No
  // target may remain, as a partly unpacked file could be taken for a good one.
  EXPECT_EQ(D.ErrorText.rfind(u"Unable to compress file \"" + U("out/bad") + u"\"\r\n", 0), 0u);
  EXPECT_FALSE(fs::exists(B("out/bad")));
}

// Read-only targets need a user whom permissions bind: the case runs in a child as "nobody" when the tests run
// as root.
TEST_F(FileControlTest, ReadOnlyTargets) {
  testsupport::TTempFolder Shared{testsupport::TReachableByOthers{}};
  // Inside the child, checks return a code instead of using EXPECT, because a failure that gtest
  // records in another process does not reach this one. The code comes back as the result of
  // InChild and is judged at the end.
  const int Code = testsupport::InChild([&] {
    if (int Skip = testsupport::BecomeUnprivilegedIn(Shared.Path())) return Skip;
    const std::string File = Shared.Bytes("ro.txt");
    // The file is written after the change of user, so the unprivileged user owns it and the
    // owner's permission bits apply to the checks.
    WriteBytes(File, "old");
    fs::permissions(File, fs::perms::owner_read | fs::perms::group_read);
    TTargetControl T(false, ttSame, tdSingleFolder, u"", nullptr, nullptr, nullptr, nullptr);
    std::u16string Target;
    Prefs.OverwriteReadOnly = false;
    // The refusal comes from PrepareTarget, before any temporary file is made or content written.
    if (KindOf([&] { T.PrepareTarget(Shared.Name("ro.txt"), false, Target); }) != tveReadOnlyAttr)
      return testsupport::ChildCheckFailed("a read-only target without OverwriteReadOnly is refused as read-only");
    Prefs.OverwriteReadOnly = true;
    T.PrepareTarget(Shared.Name("ro.txt"), false, Target);
    if (!T.ReadOnly)
      return testsupport::ChildCheckFailed("a read-only target with OverwriteReadOnly is marked read-only");
    T.CreateTempFiles(false);
    T.TempStream(1).WriteBuffer("new", 3);
    if (!T.CommitTempFile(1, 0))
      return testsupport::ChildCheckFailed("the temporary file is committed over the read-only target");
    if (ReadBytes(File) != "new") return testsupport::ChildCheckFailed("the read-only target holds the new content");
    // The commit replaces the file, and the new one would normally be writable. The owner's write
    // bit must therefore be taken away again afterwards.
    if ((fs::status(File).permissions() & fs::perms::owner_write) != fs::perms::none)
      return testsupport::ChildCheckFailed("the replaced target is read-only again");
    // A copy over a read-only target.
    WriteBytes(Shared.Bytes("src.txt"), "copied");
    // This starts from the file that the commit left read-only, so the copy meets the same
    // obstacle without any new preparation.
    TTargetControl C(false, ttSingle, tdSingleFolder, Shared.Name("ro.txt"), nullptr, nullptr, nullptr, nullptr);
    C.PrepareTarget(Shared.Name("src.txt"), false, Target);
    if (!C.CopySourceFile(false)) return testsupport::ChildCheckFailed("a copy over a read-only target succeeds");
    if (ReadBytes(File) != "copied")
      return testsupport::ChildCheckFailed("the read-only target holds the copied content");
    if ((fs::status(File).permissions() & fs::perms::owner_write) != fs::perms::none)
      return testsupport::ChildCheckFailed("the copied-over target is read-only again");
    return 0;
  });
  // Two codes mean that the user could not be changed or the folder not reached, which says
  // nothing about the tested code. Any other code but 0 fails the test below.
  if (Code == testsupport::kChildSkipped || Code == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(Code, Shared.Path());
  EXPECT_EQ(Code, 0);
}

// --- Backups --------------------------------------------------------------------------------------------------

TEST_F(FileControlTest, BackupNamesAndPlaces) {
  Put("t/report.txt", "content");
  Put("t/README", "x");
  Put("t/report.txt.bak", "1");
  Put("t/report.txt.bak2", "2");
  Put("t/Backup 1 of report.txt", "1");
  // Versions 3 and 7 leave gaps. The next number is one above the highest, 8, and not the first
  // gap, so a higher number stays a newer version. The name with "x" carries no number and must
  // not disturb the count.
  Put("t/__history/report.txt.~3~", "3");
  Put("t/__history/report.txt.~7~", "7");
  Put("t/__history/report.txt.~x~", "not a number");
  struct TCase {
    const char* Name;
    TBackupType Type;
    TBackupDest Dest;
    std::string Location, Target, Expected;
  };
  const TCase Cases[] = {
      {"single bak", btSingleBak, bdSameFolder, "", "t/report.txt", "t/report.txt.bak"},
      {"single tilde", btSingleTilde, bdSameFolder, "", "t/report.txt", "t/report.~txt"},
      {"single tilde without extension", btSingleTilde, bdSameFolder, "", "t/README", "t/README.~"},
      {"multi bak", btMultiBak, bdSameFolder, "", "t/report.txt", "t/report.txt.bak3"},
      {"multi name", btMultiName, bdSameFolder, "", "t/report.txt", "t/Backup 2 of report.txt"},
      {"history with gaps", btHistory, bdSameFolder, "", "t/report.txt", "t/__history/report.txt.~8~"},
      {"history first", btHistory, bdSameFolder, "", "t/README", "t/__history/README.~1~"},
      {"same name in a subfolder", btSame, bdSubfolder, "/old", "t/report.txt", "t/old/report.txt"},
      {"single folder", btSingleBak, bdSingleFolder, "bk", "t/report.txt", "bk/report.txt.bak"},
      {"placeholders", btPlaceholders, bdSameFolder, "p/%FILENAMENOEXT%.orig", "t/report.txt", "p/report.orig"},
  };
  for (const auto& C : Cases) {
    TTargetControl T(false, ttSame, tdSingleFolder, u"", nullptr, nullptr, nullptr, nullptr);
    std::u16string Target, Backup;
    T.PrepareTarget(U(C.Target), false, Target);
    TBackupControl K(false, C.Type, C.Dest, C.Location.empty() ? u"" : U(C.Location), nullptr, nullptr, nullptr);
    K.SetSearchRoot(U("t/"));
    // The backup name is derived from the prepared target, so PrepareTarget has to come first. The
    // numbered rows meet the files put above: .bak and .bak2 lead to .bak3, and "Backup 1 of"
    // leads to "Backup 2 of".
    K.PrepareBackup(T, false, Backup);
    EXPECT_EQ(plat::Utf16ToUtf8(Backup), B(C.Expected)) << C.Name;
  }
}

TEST_F(FileControlTest, FolderTreeBackupsMirrorBelowTheTargetLocation) {
  Put("out/a/b.txt", "old");
  TTargetControl T(false, ttCopyModified, tdFolderTree, U("out"), nullptr, nullptr, nullptr, nullptr);
  T.SetSearchRoot(U("src/"));
  std::u16string Target, Backup;
  T.PrepareTarget(U("src/a/b.txt"), false, Target);
  TBackupControl K(false, btSingleBak, bdFolderTree, U("bk"), nullptr, nullptr, nullptr);
  K.SetSearchRoot(U("src/"));
  K.PrepareBackup(T, false, Backup);
  // The target out/a/b.txt is taken relative to the location "out", and the remaining a/b.txt is
  // rebuilt below bk.
  EXPECT_EQ(Backup, U("bk/a/b.txt.bak"));
  // Same targets mirror below the search root.
  Put("src/a/c.txt", "x");
  TTargetControl S(false, ttSame, tdSingleFolder, u"", nullptr, nullptr, nullptr, nullptr);
  S.PrepareTarget(U("src/a/c.txt"), false, Target);
  // Here the target is the source itself and there is no target location, so src/a/c.txt is taken
  // relative to the backup control's search root, which leaves a/c.txt.
  K.PrepareBackup(S, false, Backup);
  EXPECT_EQ(Backup, U("bk/a/c.txt.bak"));
  // Making the backup copies the content into a new folder; the target stays in place.
  ASSERT_TRUE(K.CreateBackup(S, true)) << plat::Utf16ToUtf8(K.BackupErrorText);
  EXPECT_EQ(ReadBytes(B("bk/a/c.txt.bak")), "x");
  EXPECT_EQ(ReadBytes(B("src/a/c.txt")), "x");
}

TEST_F(FileControlTest, HistoryNumbers) {
  // 0 stands for "not a history version of this file": no digits, another file's name, or text
  // after the last tilde. A number too large for 32 bits, as 99999999999, also gives 0 instead of
  // a wrapped value.
  EXPECT_EQ(HistoryNumber(u"a.txt.~12~", u"a.txt"), 12);
  EXPECT_EQ(HistoryNumber(u"a.txt.~~", u"a.txt"), 0);
  EXPECT_EQ(HistoryNumber(u"b.txt.~1~", u"a.txt"), 0);
  EXPECT_EQ(HistoryNumber(u"a.txt.~1~x", u"a.txt"), 0);
  EXPECT_EQ(HistoryNumber(u"a.txt.~99999999999~", u"a.txt"), 0);
}

// --- Deleting ---------------------------------------------------------------------------------------------------

TEST_F(FileControlTest, DeletingNeverFollowsLinks) {
  Put("keep/inner.txt", "kept");
  Put("gone/file.txt", "x");
  // The link to keep lies inside the folder to be deleted. A recursive deletion that entered it
  // would empty keep as well.
  fs::create_directory_symlink(B("keep"), B("gone/link"));
  std::u16string Error;
  ASSERT_TRUE(DeleteOrRecycleFolder(U("gone"), false, Error)) << plat::Utf16ToUtf8(Error);
  EXPECT_FALSE(fs::exists(B("gone")));
  EXPECT_EQ(ReadBytes(B("keep/inner.txt")), "kept");
  // A link to a file goes as the link.
  fs::create_symlink(B("keep/inner.txt"), B("l.txt"));
  TDeleteControl D;
  ASSERT_TRUE(D.DeleteFile(U("l.txt"), false));
  EXPECT_TRUE(fs::exists(B("keep/inner.txt")));
  EXPECT_FALSE(D.DeleteFile(U("missing.txt"), false));
  EXPECT_FALSE(D.ErrorText.empty());
  // Contents go, the folder stays; a link inside goes as the link.
  Put("c/x/y.txt", "1");
  Put("c/z.txt", "1");
  fs::create_directory_symlink(B("keep"), B("c/link"));
  TFSSelectionBase Selection;
  TFSDrive Drive(&Selection);
  // The folder item has no children: FolderItem adds just the levels of the path. What is deleted,
  // x/y.txt, z.txt and the link, therefore has to be found on the disk.
  ASSERT_TRUE(DeleteFolderContents(FolderItem(Drive, U("c")), false, Error)) << plat::Utf16ToUtf8(Error);
  EXPECT_TRUE(fs::is_empty(B("c")));
  EXPECT_EQ(ReadBytes(B("keep/inner.txt")), "kept");
  // A folder item that is a link on disk is not emptied: what lies behind the link stays.
  fs::create_directory_symlink(B("keep"), B("linked"));
  EXPECT_FALSE(DeleteFolderContents(FolderItem(Drive, U("linked")), false, Error));
  EXPECT_EQ(ReadBytes(B("keep/inner.txt")), "kept");
}

TEST_F(FileControlTest, RootAndHomeAreNeverEmptied) {
  TFSSelectionBase Selection;
  TFSDrive Drive(&Selection);
  std::u16string Error;
  // The drive item itself stands for the root folder "/".
  EXPECT_FALSE(DeleteFolderContents(&Drive, false, Error));
  EXPECT_FALSE(Error.empty());
  EXPECT_FALSE(DeleteOrRecycleFolder(u"/", true, Error));
  // The sandbox supplies the home folder for this test, so a check that fails to refuse would
  // empty that folder and not the user's own.
  testsupport::TUserSandbox Sandbox;
  const std::u16string Home = plat::FileNameToUnicode(Sandbox.Home().string());
  WriteBytes(Sandbox.Home() / "f", "x");
  EXPECT_FALSE(DeleteFolderContents(FolderItem(Drive, Home), false, Error));
  // The closing slash must not hide that this is the home folder; the comparison has to hold for
  // both spellings.
  EXPECT_FALSE(DeleteOrRecycleFolder(Home + u"/", false, Error));
  EXPECT_TRUE(fs::exists(Sandbox.Home() / "f"));
}

TEST_F(FileControlTest, DeleteToTheTrash) {
  testsupport::TUserSandbox Sandbox;
  const fs::path File = Sandbox.Home() / "doomed.txt";
  WriteBytes(File, "x");
  TDeleteControl D;
  ASSERT_TRUE(D.DeleteFile(plat::FileNameToUnicode(File.string()), true)) << plat::Utf16ToUtf8(D.ErrorText);
  EXPECT_FALSE(fs::exists(File));
  // The trash lies below the home folder, which is why the sandbox is needed: without it the test
  // would leave doomed.txt in the user's real trash.
  EXPECT_TRUE(fs::exists(Sandbox.Home() / ".local/share/Trash/files/doomed.txt"));
}

// --- Inside archives ------------------------------------------------------------------------------------------

using testsupport::MakeZip;
using testsupport::ZipContents;

TEST_F(FileControlTest, ArchiveTargetIsWrittenWhenHandedBack) {
  Put("src/a/b.txt", "b");
  Put("src/a/c.txt", "c");
  fs::create_directories(B("scratch"));
  TTargetControl T(true, ttCopyModified, tdArchive, U("out.zip"), nullptr, nullptr, nullptr, nullptr);
  T.SetSearchRoot(U("src/"));
  int Announced = 0, Done = 0;
  // A positive number announces that many steps and any other value reports one as done. Both are
  // counted, so the test sees whether all announced work was finished.
  T.OnProgress = [&](int32_t N) { N > 0 ? Announced += N : ++Done; };
  for (const char* Leaf : {"a/b.txt", "a/c.txt"}) {
    std::u16string Target;
    T.PrepareTarget(U(std::string("src/") + Leaf), false, Target);
    EXPECT_EQ(Target, U("out.zip") + u"::" + plat::Utf8ToUtf16(Leaf));
    T.CreateTempFiles(false);
    // An item in an archive has no folder on disk where a temporary file could lie beside it, so
    // its content is made in the temporary folder.
    EXPECT_TRUE(T.TempInTempFolder);
    const std::string Data = std::string("new ") + Leaf;
    T.TempStream(1).WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
    ASSERT_TRUE(T.CommitTempFile(1, 0)) << plat::Utf16ToUtf8(T.ErrorText);
  }
  EXPECT_FALSE(fs::exists(B("out.zip")) && fs::file_size(B("out.zip")) > 0);  // written once, when handed back
  T.ReleaseArchives();
  // Two items were committed but one step is announced: both go into out.zip in a single write.
  // Rewriting the archive for each item would cost more with every file added.
  EXPECT_EQ(Announced, 1);
  EXPECT_EQ(Done, 1);
  const auto Contents = ZipContents(B("out.zip"), B("scratch"));
  EXPECT_EQ(Contents, (std::map<std::string, std::string>{{"a/b.txt", "new a/b.txt"}, {"a/c.txt", "new a/c.txt"}}));
}

TEST_F(FileControlTest, BackupsInsideArchives) {
  fs::create_directories(B("scratch"));
  MakeZip(B("x.zip"), {{"d/r.txt", "old"}, {"d/__history/r.txt.~1~", "h"}}, B("scratch"));
  {
    // A backup into the target's own archive renames the item; the new target takes the old name.
    TTargetControl T(true, ttSame, tdSingleFolder, u"", nullptr, nullptr, nullptr, nullptr);
    TBackupControl K(true, btSingleBak, bdSameFolder, u"", nullptr, nullptr, nullptr);
    std::u16string Target, Backup;
    T.PrepareTarget(U("x.zip") + u"::d/r.txt", false, Target);
    K.PrepareBackup(T, true, Backup);
    EXPECT_EQ(Backup, U("x.zip") + u"::d/r.txt.bak");
    // The backup has to come before the commit. It frees the name d/r.txt by renaming the item,
    // and the commit then puts the new content there; the other way round, the backup would hold
    // "new".
    ASSERT_TRUE(K.CreateBackup(T, true)) << plat::Utf16ToUtf8(K.BackupErrorText);
    T.CreateTempFiles(false);
    T.TempStream(1).WriteBuffer("new", 3);
    ASSERT_TRUE(T.CommitTempFile(1, 0)) << plat::Utf16ToUtf8(T.ErrorText);
    // History inside an archive takes the first free number.
    TBackupControl H(true, btHistory, bdSameFolder, u"", nullptr, nullptr, nullptr);
    // Version 1 was packed into x.zip at the start, so the next is 2. H and A merely prepare names
    // here and create no backup.
    H.PrepareBackup(T, true, Backup);
    EXPECT_EQ(Backup, U("x.zip") + u"::d/__history/r.txt.~2~");
    // An archive destination keeps the item's folder inside the backup archive.
    TBackupControl A(true, btSame, bdArchive, U("bk.zip"), nullptr, nullptr, nullptr);
    A.SetSearchRoot(U(""));
    A.PrepareBackup(T, false, Backup);
    EXPECT_EQ(Backup, U("bk.zip") + u"::d/r.txt");
    // A backup of an item into a folder that does not exist yet makes the folder.
    TBackupControl F(true, btSingleBak, bdSingleFolder, U("newbk"), nullptr, nullptr, nullptr);
    F.SetSearchRoot(U(""));
    F.PrepareBackup(T, false, Backup);
    ASSERT_TRUE(F.CreateBackup(T, false)) << plat::Utf16ToUtf8(F.BackupErrorText);
    // The content is already "new" although x.zip has not been handed back yet: a committed item
    // can be read before the archive is released.
    EXPECT_EQ(ReadBytes(B("newbk/r.txt.bak")), "new");
    // The archives are handed back before the file is read again, as the contents checked below
    // are those on disk.
    T.ReleaseArchives();
    K.ReleaseArchives();
    H.ReleaseArchives();
    A.ReleaseArchives();
  }
  const auto Contents = ZipContents(B("x.zip"), B("scratch"));
  EXPECT_EQ(Contents.at("d/r.txt"), "new");
  EXPECT_EQ(Contents.at("d/r.txt.bak"), "old");
}

TEST_F(FileControlTest, DiscardedBackupArchiveKeepsTheTarget) {
  Put("t/a/b/c.txt", "old");
  TTargetControl T(true, ttSame, tdSingleFolder, u"", nullptr, nullptr, nullptr, nullptr);
  TBackupControl K(true, btSame, bdArchive, U("bk.zip"), nullptr, nullptr, nullptr);
  // Answering true tells the control to throw the collected backups away when its archives are
  // released, as after an aborted run.
  K.OnQueryDiscard = [] { return true; };
  K.SetSearchRoot(U("t/"));
  std::u16string Target, Backup;
  T.PrepareTarget(U("t/a/b/c.txt"), false, Target);
  K.PrepareBackup(T, false, Backup);
  EXPECT_EQ(Backup, U("bk.zip") + u"::c.txt");  // the target's folders are not kept
  ASSERT_TRUE(K.CreateBackup(T, true)) << plat::Utf16ToUtf8(K.BackupErrorText);
  // The target has to be copied, not moved, into the backup. With the archive discarded below, a
  // moved file would be lost, since its one remaining copy would go with bk.zip.
  EXPECT_EQ(ReadBytes(B("t/a/b/c.txt")), "old");
  K.ReleaseArchives();  // the run was aborted
  EXPECT_EQ(ReadBytes(B("t/a/b/c.txt")), "old");
  EXPECT_FALSE(fs::exists(B("bk.zip")));
}

TEST_F(FileControlTest, CopiesAndDeletionsInsideArchives) {
  fs::create_directories(B("scratch"));
  Put("plain.txt", "text of b");
  ASSERT_TRUE(CompressFile(U("plain.txt"), U("scratch/b.gz"), afGZ));
  MakeZip(B("x.zip"), {{"b.txt.gz", ReadBytes(B("scratch/b.gz"))}, {"gone.txt", "x"}}, B("scratch"));
  std::u16string Target;
  {
    // Out of an archive onto disk, decompressed.
    TTargetControl T(false, ttSingle, tdSingleFolder, U("out/b.txt"), nullptr, nullptr, nullptr, nullptr);
    // The source ends in .gz and the target out/b.txt does not, so the copy has to extract the
    // item and then decompress it.
    T.PrepareTarget(U("x.zip") + u"::b.txt.gz", false, Target);
    ASSERT_TRUE(T.CopySourceFile(false)) << plat::Utf16ToUtf8(T.ErrorText);
    EXPECT_EQ(ReadBytes(B("out/b.txt")), "text of b");
    // From disk into an archive.
    TTargetControl A(false, ttSingle, tdSingleFolder, U("y.zip") + u"::in/p.txt", nullptr, nullptr, nullptr, nullptr);
    A.PrepareTarget(U("plain.txt"), false, Target);
    ASSERT_TRUE(A.CopySourceFile(false)) << plat::Utf16ToUtf8(A.ErrorText);
    A.ReleaseArchives();
    EXPECT_EQ(ZipContents(B("y.zip"), B("scratch")).at("in/p.txt"), "text of b");
    // An item is deleted from its archive, never to the trash.
    TDeleteControl D;
    // The trash is asked for, but an archive item is not a file on disk that could be moved there,
    // so it is removed from the archive at once. A missing item is reported as a failure, not
    // passed over.
    ASSERT_TRUE(D.DeleteFile(U("x.zip") + u"::gone.txt", true)) << plat::Utf16ToUtf8(D.ErrorText);
    EXPECT_FALSE(D.DeleteFile(U("x.zip") + u"::missing.txt", true));
  }
  const auto Contents = ZipContents(B("x.zip"), B("scratch"));
  EXPECT_EQ(Contents.count("gone.txt"), 0u);
  EXPECT_EQ(Contents.count("b.txt.gz"), 1u);
}

TEST_F(FileControlTest, MembersCopiedAndMovedBetweenArchives) {
  fs::create_directories(B("scratch"));
  Put("plain.txt", "text of b");
  ASSERT_TRUE(CompressFile(U("plain.txt"), U("scratch/b.gz"), afGZ));
  MakeZip(B("x.zip"), {{"b.txt.gz", ReadBytes(B("scratch/b.gz"))}, {"m.txt", "moved"}}, B("scratch"));
  std::u16string Target;
  {
    // Into another archive, decompressed on the way.
    TTargetControl C(false, ttSingle, tdSingleFolder, U("y.zip") + u"::in/b.txt", nullptr, nullptr, nullptr, nullptr);
    C.PrepareTarget(U("x.zip") + u"::b.txt.gz", false, Target);
    ASSERT_TRUE(C.CopySourceFile(false)) << plat::Utf16ToUtf8(C.ErrorText);
    C.ReleaseArchives();
    // A move takes the member out of its archive.
    TTargetControl M(false, ttSingle, tdSingleFolder, U("y.zip") + u"::m.txt", nullptr, nullptr, nullptr, nullptr);
    M.PrepareTarget(U("x.zip") + u"::m.txt", false, Target);
    // The argument true makes the copy a move: m.txt is written to y.zip and taken out of x.zip.
    // b.txt.gz was copied with false and stays in x.zip.
    ASSERT_TRUE(M.CopySourceFile(true)) << plat::Utf16ToUtf8(M.ErrorText);
    M.ReleaseArchives();
    // A member the source archive does not hold fails with the extraction's text.
    TTargetControl F(false, ttSingle, tdSingleFolder, U("y.zip") + u"::f.txt", nullptr, nullptr, nullptr, nullptr);
    F.PrepareTarget(U("x.zip") + u"::missing.txt", false, Target);
    // The failure must leave y.zip usable: the items put there by C and M are read back below.
    EXPECT_FALSE(F.CopySourceFile(false));
    EXPECT_NE(F.ErrorText.find(u"Unable to extract source file"), std::u16string::npos);
    F.ReleaseArchives();
  }
  const auto Copied = ZipContents(B("y.zip"), B("scratch"));
  EXPECT_EQ(Copied.at("in/b.txt"), "text of b");
  EXPECT_EQ(Copied.at("m.txt"), "moved");
  const auto Source = ZipContents(B("x.zip"), B("scratch"));
  EXPECT_EQ(Source.count("m.txt"), 0u);
  EXPECT_EQ(Source.count("b.txt.gz"), 1u);
}

TEST_F(FileControlTest, EmptyingAFolderInsideAnArchive) {
  fs::create_directories(B("scratch"));
  MakeZip(B("scratch/in.zip"), {{"deep.txt", "d"}}, B("scratch"));
  MakeZip(B("x.zip"),
          {{"keep.txt", "k"},
           {"d/a.txt", "a"},
           {"d/e/b.txt", "b"},
           {"d/in.zip", ReadBytes(B("scratch/in.zip"))},
           {"d2/c.txt", "c"}},
          B("scratch"));
  TFSSelectionBase Selection;
  TFSDrive Drive(&Selection);
  // The item tree is built by hand to match the archive, because the deletion works from these
  // items and not from the names in the file alone.
  TFSArchive* X = AddArchive(FolderItem(Drive, Temp.Name("")), u"x.zip", afZipArchive);
  TFSFolder* D = X->AddFolder(u"d");
  D->AddFile(u"a.txt");
  D->AddFile(u"not-in-the-archive.txt");  // an item the listing no longer has is passed over
  D->AddFolder(u"e")->AddFile(u"b.txt");
  AddArchive(D, u"in.zip", afZipArchive)->AddFile(u"deep.txt");
  // "d2" begins like "d" but is another folder. It would be lost if items were matched by the bare
  // prefix "d" instead of "d/".
  X->AddFolder(u"d2")->AddFile(u"c.txt");
  // AddFolder returns the general folder type, while the deletion takes an archive folder. The
  // cast also checks that a folder added below an archive is of that kind.
  auto* Folder = dynamic_cast<TFSArchiveFolder*>(D);
  ASSERT_NE(Folder, nullptr);

  // The acquired archive has to be released before the file is read back, so that the deletions
  // have reached the disk.
  TListedArchive* A = ArchiveList.AcquireArchive(U("x.zip"), false);
  ASSERT_NE(A, nullptr);
  std::u16string Error;
  EXPECT_TRUE(DeleteArchiveFolderItems(Folder, A, Error)) << plat::Utf16ToUtf8(Error);
  ArchiveList.ReleaseArchive(A, true, false);
  // The nested archive went as one item; folders and files outside the folder stayed.
  const auto Contents = ZipContents(B("x.zip"), B("scratch"));
  EXPECT_EQ(Contents, (std::map<std::string, std::string>{{"keep.txt", "k"}, {"d2/c.txt", "c"}}));
  // A folder item inside an archive is not emptied on disk.
  EXPECT_FALSE(DeleteFolderContents(D, false, Error));
  EXPECT_TRUE(fs::exists(B("x.zip")));
}

TEST_F(FileControlTest, FileInfoOnDiskAndInsideArchives) {
  fs::create_directories(B("scratch"));
  const TDateTime When = plat::EncodeDateTime({2021, 3, 4, 5, 6, 8, 0});
  Put("f.txt", "abc");
  ASSERT_TRUE(plat::SetFileLastWriteTime(U("f.txt"), When));
  MakeZip(B("x.zip"), {{"d/in.txt", "12345"}}, B("scratch"));
  // Dates count in days, so the archive file is dated one day after When. Its date can then be
  // told from the item's, which is the time of packing.
  ASSERT_TRUE(plat::SetFileLastWriteTime(U("x.zip"), When + 1));

  TTargetControl T(false, ttSingle, tdSingleFolder, u"", nullptr, nullptr, nullptr, nullptr);
  const auto Info = [&T](const std::u16string& Path, bool Open) {
    T.SetFile(Path);
    if (Open) T.OpenArchive(false);
    // Both values start at -1, so an expected 0 proves that GetFileInfo wrote it and did not just
    // leave the variables alone.
    std::pair<TDateTime, int64_t> Out{-1, -1};
    T.GetFileInfo(Out.first, Out.second);
    return Out;
  };
  EXPECT_EQ(Info(U("f.txt"), false), (std::pair<TDateTime, int64_t>{When, 3}));
  EXPECT_EQ(Info(U("missing.txt"), false), (std::pair<TDateTime, int64_t>{0, 0}));
  EXPECT_EQ(Info(U("x.zip") + u"::d/in.txt", false), (std::pair<TDateTime, int64_t>{0, 0}));  // archive not open
  const auto Item = Info(U("x.zip") + u"::d/in.txt", true);
  // The entry was written just now: the item's own date, not the archive file's.
  EXPECT_NEAR(Item.first, plat::Now(), 600.0 / 86400);
  EXPECT_EQ(Item.second, 5);
  EXPECT_EQ(Info(U("x.zip") + u"::d/none.txt", true), (std::pair<TDateTime, int64_t>{0, 0}));
  T.ReleaseArchives();
}

TEST_F(FileControlTest, TemporaryFolderFromThePreferences) {
  Prefs.UseTempFolder = true;
  Prefs.TempFolder = U("tmp/mine");
  // Changing the preferences is not enough: InitTempFolder has to run for the new folder to be
  // used, and again below after the change back.
  InitTempFolder();
  const std::u16string Name = CreateTempFileName(kTempPrefixTargetFile);
  EXPECT_EQ(Name.rfind(U("tmp/mine/tvt"), 0), 0u);
  // A target whose content is made in the temporary folder is moved into place when committed.
  TTargetControl T(false, ttSingle, tdSingleFolder, U("out/late.txt"), nullptr, nullptr, nullptr, nullptr);
  std::u16string Target;
  T.PrepareTarget(U("src.txt"), false, Target);
  T.CreateTempFilesInTempFolder(false, u"late.txt");
  EXPECT_EQ(T.Temp1.rfind(U("tmp/mine/tvt"), 0), 0u);
  T.TempStream(1).WriteBuffer("late", 4);
  ASSERT_TRUE(T.CommitTempFile(1, 0)) << plat::Utf16ToUtf8(T.ErrorText);
  EXPECT_EQ(ReadBytes(B("out/late.txt")), "late");
  // CreateTempFileName leaves a file on disk, not just a name. It is removed here so that the
  // folder can be empty in the next check.
  fs::remove(plat::UnicodeToFileName(Name));
  EXPECT_TRUE(fs::is_empty(B("tmp/mine")));  // the temporary file was moved, not copied
  Prefs.UseTempFolder = false;
  // The chosen temporary folder lives outside the fixture. Left as it is, it would point into this
  // test's folder and be used by later tests.
  InitTempFolder();
  EXPECT_NE(CreateTempFileName(kTempPrefixTargetFile).rfind(U("tmp/mine/"), 0), 0u);
}
