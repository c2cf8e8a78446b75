// Targets fed by several files through whole runs: one file for the whole run in each target order, targets by
// computed path (split), merged files, the list of found files, grouped texts, a stateful encoding; what a failed
// file and an abort leave; backups once per target in a sequence; the results and undo records of the targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../support/TestFolders.h"
#include "ReadTestSupport.h"
#include "core/TarvexTargetShared.h"
#include "model/TarvexFileControl.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

using namespace readtest;
namespace fs = std::filesystem;

// Runs actions over small files under src and compares the bytes of the targets they leave under
// out, along with the run's results, errors and undo records. A test writes its inputs, builds an
// action, and Execute searches src in the chosen mode; the checks then read the target files and
// Core.RunResults(). Setup hooks and limits go onto Core.EditSetup() before the run and stay for
// later runs of the same test. The last test works without a run: it commits hand-made parts to
// TSharedTargets and asks for the fault found.
class SharedTargetTest : public ReadTest {
 protected:
  // Several workers let files finish out of order, so a target in the right order shows that the
  // run sorted it. A test that needs a single worker sets this back to 1.
  SharedTargetTest() { P.GrepThreadsMin = 4; }

  bool Exists(const std::string& Name) const { return fs::exists(Temp.Path() / Name); }

  // A collect of "x" and a digit into the single target out/all.txt, with texts around items, files and the
  // target.
  std::unique_ptr<TTarvexAction> CollectAll(TTargetOrder Order) {
    auto A = TermsAction(atCollect, {u"x[0-9]"}, stRegex);
    A->TargetType = ttSingle;
    A->TargetLocation = PathOf("out/all.txt");
    A->TargetOrder = Order;
    // The dual form uses one text between items of a file and another between files. With the
    // headers and footers below, "x1 x2" in one file and "x3" in the next become "[<x1,x2>|<x3>]".
    A->CollectBetweenType = cbtDual;
    A->CollectTextBetween = u",";
    A->CollectTextBetweenFiles = u"|";
    A->CollectHeaderFooter = true;
    A->CollectTextHeaderSource = u"<";
    A->CollectTextFooterSource = u">";
    A->CollectTextHeaderTarget = u"[";
    A->CollectTextFooterTarget = u"]";
    return A;
  }
  // The match counts 2, 1 and 3 differ and do not follow the names, so orders by total and by name
  // give different results. d.txt has no match and must leave neither an empty "<>" nor an extra
  // "|".
  void ThreeFiles() {
    Write("src/a.txt", "x1 x2");
    Write("src/b.txt", "x3");
    Write("src/sub/c.txt", "x4 x5 x6");
    Write("src/d.txt", "nothing");
  }
  void Execute(const TTarvexAction& A, TExecutionMode Mode = emExecute) {
    // Selecting src alone keeps targets that an earlier run wrote to out from being searched as
    // input.
    auto Sel = Selection("src");
    Run(A, *Sel, Mode);
  }
  // Files whose names hold Part anywhere below the test's folders (its files and its temporary folder).
  int FilesNamed(const std::string& Part) const {
    int n = 0;
    // Folder names count too, and a file would count twice if one root lay inside the other.
    // Callers therefore compare the result with zero.
    for (const fs::path& Root : {Temp.Path(), TempDir})
      for (const auto& E : fs::recursive_directory_iterator(Root))
        n += E.path().filename().string().find(Part) != std::string::npos ? 1 : 0;
    return n;
  }
  // Every match that landed in a target must point at its own text there.
  void ExpectMatchesPointIntoTargets() {
    // TargetStart and TargetStop are byte offsets into the finished file, header texts included:
    // in "[<x1,x2>" the match x1 spans 2 to 4. The comparison uses the match's own text, so it
    // suits actions that write matches unchanged. A target without replacements passes unchecked,
    // so tests that depend on their presence must count them separately.
    for (TResultsFileTarget* T : Core.RunResults()->TargetFiles) {
      const std::string Content = testsupport::ReadBytes(plat::Utf16ToUtf8(T->FileName));
      for (TResultsMatch* M : T->Replacements) {
        // Checked first because substr throws when the start lies past the end. A failure here
        // leaves this helper, not the calling test.
        ASSERT_LE(M->TargetStop, int64_t(Content.size()));
        EXPECT_EQ(Content.substr(size_t(M->TargetStart), size_t(M->TargetStop - M->TargetStart)),
                  plat::Utf16ToUtf8(M->Text));
      }
    }
  }
};

TEST_F(SharedTargetTest, SingleTargetInEveryOrder) {
  ThreeFiles();
  struct Case {
    TTargetOrder Order;
    const char* Want;
  };
  // By total the files rank b.txt (1), a.txt (2), sub/c.txt (3); by name they rank a.txt, b.txt,
  // sub/c.txt.
  const Case Cases[] = {
      {toAlphaInc, "[<x1,x2>|<x3>|<x4,x5,x6>]"},
      {toAlphaDec, "[<x4,x5,x6>|<x3>|<x1,x2>]"},
      {toTotalInc, "[<x3>|<x1,x2>|<x4,x5,x6>]"},
      {toTotalDec, "[<x4,x5,x6>|<x1,x2>|<x3>]"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Order));
    Execute(*CollectAll(C.Order));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Read("out/all.txt"), C.Want);
    ASSERT_EQ(Core.RunResults()->TargetFiles.Count(), 1);
    TResultsFileTarget* T = *Core.RunResults()->TargetFiles.begin();
    EXPECT_EQ(T->FileName, PathOf("out/all.txt"));
    // 2 + 1 + 3 matches. The combined files number three because d.txt contributed nothing.
    EXPECT_EQ(T->Replacements.size(), 6u);
    ASSERT_NE(T->CombinedFiles, nullptr);
    EXPECT_EQ(T->CombinedFiles->Count(), 3);
    ExpectMatchesPointIntoTargets();
  }
}

TEST_F(SharedTargetTest, ArrivalOrderKeepsEachFilesItemsTogether) {
  // Four workers finish files in any order; each file's items stay together whatever the order.
  for (int i = 0; i < 12; ++i) Write("src/f" + std::to_string(i) + ".txt", "x1 x2 x3");
  for (TTargetOrder Order : {toNone, toNoneGroup}) {
    Execute(*CollectAll(Order));
    // The twelve files hold the same text, so the expected target does not depend on which worker
    // finishes first, while items of two files mixed together would still break a "<x1,x2,x3>"
    // group.
    EXPECT_EQ(
        Read("out/all.txt"), "[" + [] {
          std::string S;
          for (int i = 0; i < 12; ++i) S += std::string(i ? "|" : "") + "<x1,x2,x3>";
          return S;
        }() + "]");
    ExpectMatchesPointIntoTargets();
  }
}

TEST_F(SharedTargetTest, SplitRoutesMatchesIntoTheFilesTheirNamesGive) {
  Write("src/a.txt", "red:1 blue:2 red:3");
  Write("src/b.txt", "blue:4 nowhere:5");
  auto A = TermsAction(atSplit, {u"(red|blue|nowhere):[0-9]"}, stRegex);
  // Group 1 of a match names its target, but the whole match is written: "red:1" goes to
  // out/red.txt as "red:1", not as "red".
  A->ReplaceText = plat::Utf8ToUtf16(plat::Utf16ToUtf8(PathOf("out/")) + "\\1.txt");
  A->ReplaceTexts = {A->ReplaceText};
  A->TargetOrder = toAlphaInc;
  A->CollectBetweenType = cbtLineBreak;
  A->TargetLineBreakStyle = lbsLF;
  Write("out/nowhere.txt/keep", "");  // "nowhere.txt" is a folder: that target fails alone
  Execute(*A);
  EXPECT_EQ(Read("out/red.txt"), "red:1\nred:3");
  EXPECT_EQ(Read("out/blue.txt"), "blue:2\nblue:4");
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].first, tveTargetFail);
  // The failed target is absent from the results; red.txt and blue.txt remain.
  EXPECT_EQ(Core.RunResults()->TargetFiles.Count(), 2);
  ExpectMatchesPointIntoTargets();
  EXPECT_EQ(FilesNamed("Tarvex~Temp~"), 0);
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(SharedTargetTest, MergeAppendsWholeFilesAndFindListsThem) {
  Write("src/a.txt", "one needle");
  Write("src/sub/b.txt", "two needles");
  Write("src/c.txt", "none here");
  auto M = TermsAction(atMerge, {u"needle"});
  M->TargetType = ttSingle;
  M->TargetLocation = PathOf("out/merged.txt");
  // Descending order puts sub/b.txt before a.txt, the reverse of the order in which they were
  // written above.
  M->TargetOrder = toAlphaDec;
  M->CollectBetweenType = cbtFile;
  M->CollectTextBetweenFiles = u"\n--\n";
  Execute(*M);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Read("out/merged.txt"), "two needles\n--\none needle");

  struct Case {
    TPathPart Part;
    std::string Want;
  };
  const Case Cases[] = {
      {ppRelative, "a.txt;sub/b.txt"},
      {ppName, "a.txt;b.txt"},
      {ppFull, plat::Utf16ToUtf8(PathOf("src/a.txt")) + ";" + plat::Utf16ToUtf8(PathOf("src/sub/b.txt"))},
  };
  for (const Case& C : Cases) {
    auto F = TermsAction(atFind, {u"needle"});
    F->TargetType = ttSingle;
    F->TargetLocation = PathOf("out/list.txt");
    F->TargetOrder = toAlphaInc;
    F->PathPart = C.Part;
    F->CollectBetweenType = cbtAll;
    F->CollectTextBetween = u";";
    // The three cases share one target path, so this also shows that a run replaces an existing
    // list instead of appending to it.
    Execute(*F);
    // A UTF-8 single target without a data-format rule starts with a byte-order mark.
    EXPECT_EQ(Read("out/list.txt"), "\xEF\xBB\xBF" + C.Want);
  }
}

TEST_F(SharedTargetTest, GroupedTextsOfAllFiles) {
  Write("src/a.txt", "cat dog cat");
  Write("src/b.txt", "dog cat bird");
  auto A = TermsAction(atCollect, {u"[a-z]+"}, stRegex);
  // Grouping across files adds up the counts of both: cat 2 + 1, dog 1 + 1, bird 1. The totals 3,
  // 2 and 1 have no tie, so the descending order is fully determined.
  A->GroupMatches = A->GroupFiles = true;
  A->CollectSort = rsmTotalDec;
  A->TargetType = ttSingle;
  A->TargetLocation = PathOf("out/words.txt");
  A->CollectBetweenType = cbtAll;
  A->CollectTextBetween = u" ";
  Execute(*A);
  EXPECT_EQ(Read("out/words.txt"),
            "\xEF\xBB\xBF"
            "cat dog bird");
  ASSERT_EQ(Core.RunResults()->TargetFiles.Count(), 1);
  EXPECT_EQ((*Core.RunResults()->TargetFiles.begin())->Collected.size(), 3u);
}

TEST_F(SharedTargetTest, AStatefulSingleTargetIsWrittenThroughUTF16) {
  P.RuleFormat = TVQEditDataFormat(dfUtf8);
  Write("src/a.txt", "caf\xC3\xA9 x1");
  // The dot must take the accented letter as one character, although it is two bytes in the file.
  auto A = TermsAction(atCollect, {u"caf.|x1"}, stRegex);
  A->TargetType = ttSingle;
  A->TargetLocation = PathOf("out/u7.txt");
  A->TargetEncoding = dfUtf7;
  A->CollectBetweenType = cbtAll;
  A->CollectTextBetween = u" + ";
  Execute(*A);
  EXPECT_TRUE(Errors().empty());
  TMemoryStream Want;
  // UTF-7 switches between plain and encoded stretches, so its bytes depend on what came before.
  // The expected bytes therefore come from encoding the whole text at once, separator included,
  // and the target must equal them.
  TVQEditorDataBuffered::CreateFromText(u"caf\u00E9 + x1", dfUtf16LE)->WriteStateful(Want, dfUtf7, true);
  std::string WantBytes(size_t(Want.Size()), '\0');
  // Writing left the position at the end; reading has to start from the beginning.
  Want.SetPosition(0);
  Want.ReadBuffer(WantBytes.data(), Want.Size());
  EXPECT_EQ(Read("out/u7.txt"), WantBytes);
  // UTF-7 uses 7-bit bytes, so the UTF-8 lead byte of the accented letter must not appear.
  EXPECT_EQ(WantBytes.find("\xC3"), std::string::npos);
}

TEST_F(SharedTargetTest, AFileThatFailsLeavesNoTrace) {
  ThreeFiles();
  // bad.txt has an item in its first window, then shrinks under the forward reader: a read error after it
  // already wrote to its part.
  std::string Bad = "x9 " + std::string(5000, 'a') + " x8";
  Write("src/bad.txt", Bad);
  Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
    // The file has 3 + 5000 + 3 = 5006 bytes, over this limit, so it is read in windows of 64. The
    // item x9 is found in the first window, long before the missing end is reached.
    W.MemoryBufferLimit = 1000;
    W.ReaderWindowSize = 64;
    W.OnBufferLoaded = [&](TTarvexThread& Worker) {
      if (Worker.ItemPath.ends_with(u"bad.txt")) fs::resize_file(Temp.Path() / "src/bad.txt", 2000);
    };
  };
  for (TTargetOrder Order : {toNone, toAlphaInc}) {
    Execute(*CollectAll(Order));
    EXPECT_EQ(Sources()[u"src/bad.txt"]->ErrorType, tveFileRead);
    const std::string Out = Read("out/all.txt");
    EXPECT_EQ(Out.find("x9"), std::string::npos) << Out;
    // Lengths are compared because toNone may put the files in any order. An empty "<>" or an
    // extra "|" left by the failed file would change the length.
    EXPECT_EQ(Out.size(), std::string("[<x1,x2>|<x3>|<x4,x5,x6>]").size()) << Out;
    // Restores the full length for the next order. Otherwise the file would already have 2000
    // bytes when loaded, the resize would change nothing and no read error would occur.
    Write("src/bad.txt", Bad);
  }
}

TEST_F(SharedTargetTest, AnAbortLeavesNoTargetAndNoTemporaryFile) {
  for (int i = 0; i < 20; ++i) Write("src/f" + std::to_string(i) + ".txt", "x1 x2");
  // Atomic because the hook runs on several worker threads.
  std::atomic<int> Items{0};
  // The run is aborted between two files, where no match runs that would need stopping.
  Core.EditSetup().OnWorkerItem = [&](TTarvexThread&) {
    // Exactly one worker sees the count reach 10, so the abort is requested once, with files still
    // left to do.
    if (++Items == 10) Core.Abort();
  };
  Execute(*CollectAll(toAlphaInc));
  EXPECT_FALSE(Exists("out/all.txt"));
  EXPECT_EQ(TempFilesLeft(), 0);
  EXPECT_EQ(FilesNamed("Tarvex~Temp~"), 0);
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors().back().first, tveAbortedByUser);
}

TEST_F(SharedTargetTest, AnExistingTargetIsBackedUpOncePerSequence) {
  ThreeFiles();
  Write("out/all.txt", "old content");
  auto First = CollectAll(toAlphaInc);
  First->BackupType = btSingleBak;
  auto Second = CollectAll(toAlphaInc);
  Second->BackupType = btSingleBak;
  // A different opening bracket shows which step wrote the final file.
  Second->CollectTextHeaderTarget = u"{";
  TTarvexSequence Seq;
  Seq.Steps.push_back(std::make_unique<TTarvexSequenceStep>(Selection("src"), std::move(First)));
  Seq.Steps.push_back(std::make_unique<TTarvexSequenceStep>(Selection("src"), std::move(Second)));
  // The core receives a pointer, so Seq has to live until the run has ended.
  Core.SetSequence(&Seq);
  auto Sel = Selection("src");
  Core.SetFileSelection(*Sel);
  Core.Compile();
  Start(emExecute);
  EXPECT_EQ(Finished, 2);
  EXPECT_EQ(Read("out/all.txt"), "{<x1,x2>|<x3>|<x4,x5,x6>]");
  // A second backup would have replaced this text with the output of the first step.
  EXPECT_EQ(Read("out/all.txt.bak"), "old content");
  std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction();
  ASSERT_NE(Undo, nullptr);
  ASSERT_EQ(Undo->FileCount(), 1);  // the second step wrote a target the first one recorded
  EXPECT_EQ(Undo->Files[0]->TargetFile, PathOf("out/all.txt"));
  EXPECT_EQ(Undo->Files[0]->BackupFile, PathOf("out/all.txt.bak"));
  EXPECT_TRUE(Undo->Files[0]->BackupNeeded);
}

TEST_F(SharedTargetTest, PreviewAndQuickExecution) {
  ThreeFiles();
  Execute(*CollectAll(toAlphaInc), emPreview);
  EXPECT_FALSE(Exists("out/all.txt"));
  EXPECT_EQ(Core.RunResults()->TargetFiles.Count(), 0);
  // Quick execution writes the target but keeps counts only.
  Execute(*CollectAll(toAlphaInc), emQuick);
  EXPECT_EQ(Read("out/all.txt"), "[<x1,x2>|<x3>|<x4,x5,x6>]");
  ASSERT_EQ(Core.RunResults()->TargetFiles.Count(), 1);
  EXPECT_TRUE((*Core.RunResults()->TargetFiles.begin())->Replacements.empty());
}

TEST_F(SharedTargetTest, PartsOverTheMemoryLimitGoThroughTemporaryFiles) {
  std::string Big;
  for (int i = 0; i < 2000; ++i) Big += "x" + std::to_string(i % 10) + " ";
  Write("src/big.txt", Big);
  Write("src/small.txt", "x1");
  // The limit is set before the run; the run keeps it.
  Core.EditSetup().SharedPartMemoryLimit = 100;
  // The part of big.txt is 2 brackets, 4000 bytes of items and 1999 commas, 6001 bytes and far
  // over the limit; "<x1>" of small.txt has 4 bytes and stays below it. The target is thus joined
  // from parts on both sides of the limit.
  Execute(*CollectAll(toAlphaInc));
  const std::string Out = Read("out/all.txt");
  // Commas stand between the 2000 items of big.txt; small.txt has one item and adds none.
  EXPECT_EQ(std::count(Out.begin(), Out.end(), ','), 1999);
  EXPECT_TRUE(Out.ends_with("|<x1>]"));
  ExpectMatchesPointIntoTargets();
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(SharedTargetTest, NewestOrOldestFileFirst) {
  ThreeFiles();
  const auto Now = fs::file_time_type::clock::now();
  // Times are set explicitly because files written in quick succession can share a timestamp. By
  // age the order is c, a, b, which differs from the order by name.
  fs::last_write_time(Temp.Path() / "src/sub/c.txt", Now - std::chrono::hours(3));
  fs::last_write_time(Temp.Path() / "src/a.txt", Now - std::chrono::hours(2));
  fs::last_write_time(Temp.Path() / "src/b.txt", Now - std::chrono::hours(1));
  Execute(*CollectAll(toNewOld));
  EXPECT_EQ(Read("out/all.txt"), "[<x3>|<x1,x2>|<x4,x5,x6>]");
  Execute(*CollectAll(toOldNew));
  EXPECT_EQ(Read("out/all.txt"), "[<x4,x5,x6>|<x1,x2>|<x3>]");
}

TEST_F(SharedTargetTest, TargetsCombinedByTheirComputedPath) {
  Write("src/a.txt", "x1");
  Write("src/b.log", "x2");
  Write("src/c.txt", "x3 x4");
  auto A = CollectAll(toAlphaInc);
  A->TargetType = ttPlaceholders;
  A->TargetLocation = PathOf("out/by-%FILEEXT%.list");
  A->CollectHeaderFooter = false;
  Execute(*A);
  EXPECT_TRUE(Errors().empty());
  // Contents are compared without file names, so the test does not fix how the extension is
  // spelled in the path. A multiset is needed because directory iteration has no defined order; a
  // stray file in out would also show up.
  std::multiset<std::string> Contents;
  for (const auto& E : fs::directory_iterator(Temp.Path() / "out")) Contents.insert(testsupport::ReadBytes(E.path()));
  EXPECT_EQ(Contents, (std::multiset<std::string>{"x1|x3,x4", "x2"}));
  EXPECT_EQ(Core.RunResults()->TargetFiles.Count(), 2);
  ExpectMatchesPointIntoTargets();
}

TEST_F(SharedTargetTest, BeforeWriteAndBackups) {
  ThreeFiles();
  Write("out/all.txt", "old content");
  std::vector<std::pair<std::u16string, std::u16string>> Calls;
  Core.EditSetup().OnBeforeWrite = [&](const std::u16string& Backup, const std::u16string& Target) {
    Calls.emplace_back(Backup, Target);
  };
  auto A = CollectAll(toAlphaInc);
  A->BackupType = btSingleBak;
  Execute(*A);
  // One target means one call, although three files feed it.
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0], std::make_pair(PathOf("out/all.txt.bak"), PathOf("out/all.txt")));
  EXPECT_EQ(Read("out/all.txt.bak"), "old content");

  // A backup that cannot be made leaves the target as it was: only that target is lost.
  Write("out/all.txt", "old content");
  // The backup file has to go first so that a folder can take its name; that folder then blocks
  // the new backup.
  fs::remove(Temp.Path() / "out/all.txt.bak");
  Write("out/all.txt.bak/blocker", "");
  Execute(*A);
  EXPECT_EQ(Read("out/all.txt"), "old content");
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].first, tveBackupFail);
  EXPECT_EQ(Core.RunResults()->TargetFiles.Count(), 0);
  EXPECT_EQ(FilesNamed("Tarvex~Temp~"), 0);
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(SharedTargetTest, EachFilesUniqueTextsInCollectOrder) {
  Write("src/a.txt", "b a b c b");
  Write("src/z.txt", "q q p");
  auto A = TermsAction(atCollect, {u"[a-z]"}, stRegex);
  // Without GroupFiles the texts are unique per file: a.txt gives c, b, a and z.txt gives q, p,
  // sorted descending within their own file. That makes the 5 collected entries checked below.
  A->GroupMatches = true;
  A->CollectSort = rsmAlphaDec;
  A->TargetType = ttSingle;
  A->TargetLocation = PathOf("out/u.txt");
  A->TargetOrder = toAlphaInc;
  A->CollectBetweenType = cbtDual;
  A->CollectTextBetween = u" ";
  A->CollectTextBetweenFiles = u"/";
  Execute(*A);
  EXPECT_EQ(Read("out/u.txt"), "c b a/q p");
  ASSERT_EQ(Core.RunResults()->TargetFiles.Count(), 1);
  EXPECT_EQ((*Core.RunResults()->TargetFiles.begin())->Collected.size(), 5u);
}

TEST_F(SharedTargetTest, WhenTheResultsRunOutOfMemoryTargetsKeepTheirTextButNoMatches) {
  // The pattern takes this text as one match, whose text alone exceeds the one-megabyte limit set
  // below.
  Write("src/a-huge.txt", std::string(1200000, 'x'));
  Write("src/b-small.txt", "x1");
  P.GrepThreadsMin = 1;
  auto A = TermsAction(atCollect, {u"x+[0-9]?"}, stRegex);
  A->TargetType = ttSingle;
  A->TargetLocation = PathOf("out/all.txt");
  A->TargetOrder = toAlphaInc;
  A->CollectBetweenType = cbtAll;
  A->CollectTextBetween = u",";
  auto Sel = Selection("src");
  Ended = false;
  // Preparing and starting are separate here because the limit belongs to the results object,
  // which must exist before it can be changed and must be changed before the run starts.
  Prepare(*A, *Sel);
  Core.RunResults()->MemoryLimitMegabytes = 1;
  Start(emExecute);
  EXPECT_TRUE(Core.RunResults()->TooManyMatches);
  const std::string Out = Read("out/all.txt");
  // 1200000 characters, one comma and the two characters of "x1".
  EXPECT_EQ(Out.size(), 1200003u);
  // Comparing inside EXPECT_TRUE keeps a failure from printing the whole text; the last ten
  // characters are shown instead.
  EXPECT_TRUE(Out == std::string(1200000, 'x') + ",x1") << Out.substr(Out.size() - 10);
  ASSERT_EQ(Core.RunResults()->TargetFiles.Count(), 1);
  EXPECT_TRUE((*Core.RunResults()->TargetFiles.begin())->Replacements.empty());
}

TEST_F(SharedTargetTest, MergedFilesGoWhereTheirMatchNamesThem) {
  Write("src/a.txt", "name:red first");
  Write("src/b.txt", "name:blue second");
  Write("src/c.txt", "name:red third");
  auto A = TermsAction(atMerge, {u"name:([a-z]+)"}, stRegex);
  A->TargetType = ttReplacement;
  // The match picks the target and the whole file goes there: a.txt and c.txt both name red, so
  // they are joined in out/red.txt.
  A->ReplaceText = PathOf("out/") + u"\\1.txt";
  A->ReplaceTexts = {A->ReplaceText};
  A->TargetOrder = toAlphaInc;
  A->CollectBetweenType = cbtFile;
  A->CollectTextBetweenFiles = u"|";
  Execute(*A);
  EXPECT_EQ(Read("out/red.txt"), "name:red first|name:red third");
  EXPECT_EQ(Read("out/blue.txt"), "name:blue second");
  EXPECT_EQ(Core.RunResults()->TargetFiles.Count(), 2);
}

}  // namespace

// The rules the run checks before it finishes the targets: what committed parts may hold.
TEST_F(SharedTargetTest, LandingsOutsideTheirPartOrWithoutAnItemAreFaults) {
  TResultsMatch Match;
  struct Case {
    const char* name;
    // A landing holds a match or a unique entry, then its start and stop within the part. The
    // parts below have 4 bytes, so 1 to 3 fits, 2 to 9 runs past the end and 3 to 1 is reversed.
    TSharedLanding landing;
    std::string fault;
  } cases[] = {
      {"inside", {&Match, nullptr, 1, 3}, ""},
      {"past the part", {&Match, nullptr, 2, 9}, "a landing outside its part"},
      {"stop before start", {&Match, nullptr, 3, 1}, "a landing outside its part"},
      {"no item", {nullptr, nullptr, 0, 1}, "a landing with neither or both of a match and a unique entry"},
  };
  InitTempFolder();  // this fixture's folder for the spools (a run would set it)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the targets that use it, so it is destroyed after them. New targets for each
    // case keep one case's fault out of the next.
    plat::TMutex lock;
    TSharedTargets targets(lock);
    for (const char16_t* path : {u"a.txt", u"b.txt"}) {
      TSharedTargetPart part;
      part.Path = path;
      part.Write("abcd");
      part.Landings.push_back({&Match, nullptr, 0, 4});
      targets.Commit(part);
    }
    // The landings so far run from 0 to 4 in parts of 4 bytes: a stop equal to the part's size is
    // valid. This also ties any later fault to the part committed next.
    EXPECT_EQ(targets.Fault(), "");
    TSharedTargetPart part;
    part.Path = u"a.txt";
    part.Write("abcd");
    part.Landings.push_back(c.landing);
    targets.Commit(part);
    EXPECT_EQ(targets.Fault(), c.fault);
    // No run finishes these targets, so the committed parts are dropped here.
    targets.DiscardAll();
  }
}
