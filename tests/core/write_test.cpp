// The worker's target stage through whole runs: replace and delete actions executed in place with backups and
// undo records, terms applied one after another, copies into a target folder, the before-write call, and runs
// that must leave files alone (preview, an abort before the write).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../support/TestFolders.h"
#include "ReadTestSupport.h"
#include "core/TarvexTargetCore.h"
#include "platform/SafeFileWriter.h"
#include "platform/strings.h"
#include "support/WaitUntil.h"
#include "textbuffer/VQEditDataStateful.h"

namespace {

using namespace readtest;
namespace fs = std::filesystem;

class WriteStageTest : public ReadTest {
 protected:
  bool Exists(const std::string& Name) const { return fs::exists(Temp.Path() / Name); }
  std::unique_ptr<TTarvexAction> Replace(std::vector<std::u16string> Terms, std::vector<std::u16string> By) {
    return ReplaceAction(std::move(Terms), std::move(By));
  }
  void Execute(const TTarvexAction& A, const std::string& Folder = "src", TExecutionMode Mode = emExecute) {
    auto Sel = Selection(Folder);
    Ended = false;
    Run(A, *Sel, Mode);
    for (const auto& [Name, F] : Sources())
      EXPECT_EQ(F->ErrorType, tveNone) << plat::Utf16ToUtf8(Name) << ": " << plat::Utf16ToUtf8(F->ErrorText);
  }
  // Every worker of the next runs reads files above Limit bytes, and the output of every pass above it,
  // through a forward reader with a tiny window (0: the normal limits).
  void StreamAbove(int64_t Limit) {
    Core.EditSetup().OnWorkerItem = nullptr;
    if (Limit > 0)
      Core.EditSetup().OnWorkerItem = [Limit](TTarvexThread& W) {
        W.MemoryBufferLimit = Limit;
        W.ReaderWindowSize = 16;
      };
  }
  void ExpectNoTempFileLeft() {
    for (const auto& E : fs::recursive_directory_iterator(Temp.Path()))
      EXPECT_EQ(E.path().filename().string().find("Tarvex~Temp~"), std::string::npos) << E.path();
  }
};

// The terms replaced one after another over plain text, as the passes should do it.
std::u16string ReplaceInTurn(std::u16string Text, const std::vector<std::u16string>& Terms,
                             const std::vector<std::u16string>& By) {
  for (size_t i = 0; i < Terms.size(); ++i) {
    std::u16string Out;
    size_t From = 0;
    for (size_t At; (At = Text.find(Terms[i], From)) != std::u16string::npos; From = At + Terms[i].size())
      Out += Text.substr(From, At - From) + By[i];
    Text = Out + Text.substr(From);
  }
  return Text;
}

std::string Utf16LE(std::u16string_view Text) {
  std::string Out;
  for (char16_t C : Text) Out += char(C & 0xFF), Out += char(C >> 8);
  return Out;
}

TEST_F(WriteStageTest, ReplaceInPlaceMakesBackupsAndUndoRecords) {
  Write("src/a.txt", "old cat, old dog");
  Write("src/sub/b.txt", "old");
  Write("src/c.txt", "nothing to change");
  auto A = Replace({u"old"}, {u"new"});
  A->BackupType = btSingleBak;
  Execute(*A);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Read("src/a.txt"), "new cat, new dog");
  EXPECT_EQ(Read("src/a.txt.bak"), "old cat, old dog");
  EXPECT_EQ(Read("src/sub/b.txt"), "new");
  EXPECT_EQ(Read("src/sub/b.txt.bak"), "old");
  // A file without matches is neither written nor backed up.
  EXPECT_EQ(Read("src/c.txt"), "nothing to change");
  EXPECT_FALSE(Exists("src/c.txt.bak"));
  // No temporary file is left beside a target.
  for (const auto& E : fs::recursive_directory_iterator(Temp.Path()))
    EXPECT_EQ(E.path().filename().string().find("Tarvex~Temp~"), std::string::npos) << E.path();

  std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction();
  ASSERT_NE(Undo, nullptr);
  ASSERT_EQ(Undo->FileCount(), 2);
  std::map<std::u16string, TUndoFile*> Files;
  for (auto& F : Undo->Files) Files[F->TargetFile] = F.get();
  TUndoFile* F = Files[PathOf("src/a.txt")];
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->SourceFile, PathOf("src/a.txt"));
  EXPECT_EQ(F->BackupFile, PathOf("src/a.txt.bak"));
  EXPECT_TRUE(F->BackupNeeded);
  EXPECT_FALSE(F->Hexadecimal);
  EXPECT_EQ(F->TargetSize, 16);
  EXPECT_EQ(F->BackupSize, 16);
  EXPECT_GT(F->TargetAge, 0);
  EXPECT_GT(F->BackupAge, 0);
}

TEST_F(WriteStageTest, PassesApplyToWhatTheEarlierPassesProduced) {
  struct Case {
    TActionType Type;
    bool Concurrent;
    const char* Content;
    const char* Want;
  } Cases[] = {
      // One after another: "a" becomes "b", which the second term then turns into "c".
      {atReplace, false, "ab ba", "cc cc"},
      // Together: each place is replaced once, by the term that matched it.
      {atReplace, true, "ab ba", "bc cb"},
      {atDelete, false, "a-b-a", "--"},
  };
  for (const Case& C : Cases) {
    Write("src/f.txt", C.Content);
    auto A = C.Type == atReplace ? Replace({u"a", u"b"}, {u"b", u"c"}) : TermsAction(atDelete, {u"a", u"b"});
    A->TargetType = ttSame;
    A->Concurrent = C.Concurrent;
    Execute(*A);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Read("src/f.txt"), C.Want) << C.Content << (C.Concurrent ? " together" : " one after another");
  }
}

TEST_F(WriteStageTest, PreviewAndQuickExecute) {
  Write("src/f.txt", "old");
  auto A = Replace({u"old"}, {u"new"});
  Execute(*A, "src", emPreview);
  EXPECT_EQ(Read("src/f.txt"), "old");
  EXPECT_EQ(Core.TakeUndoAction(), nullptr);
  // Quick execute counts instead of storing matches, and still writes.
  Execute(*A, "src", emQuick);
  EXPECT_EQ(Read("src/f.txt"), "new");
}

TEST_F(WriteStageTest, CopyModifiedAndCopyAllWriteBelowTheTargetFolder) {
  Write("src/a.txt", "old");
  Write("src/sub/b.txt", "same");
  const std::u16string Out = PathOf("out") + u"/";
  auto A = Replace({u"old"}, {u"new"});
  A->TargetType = ttCopyModified;
  A->TargetDest = tdFolderTree;
  A->TargetLocation = Out;
  Execute(*A);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Read("src/a.txt"), "old");
  EXPECT_EQ(Read("out/a.txt"), "new");
  EXPECT_FALSE(Exists("out/sub/b.txt"));
  std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction();
  ASSERT_NE(Undo, nullptr);
  ASSERT_EQ(Undo->FileCount(), 1);
  EXPECT_FALSE(Undo->Files[0]->BackupNeeded);  // the target did not exist

  // Copy all: the unchanged file too, keeping its date with "PreserveFileDate".
  fs::remove_all(Temp.Path() / "out");
  P.PreserveFileDate = true;
  const auto Old = fs::last_write_time(Temp.Path() / "src/sub/b.txt") - std::chrono::hours(48);
  fs::last_write_time(Temp.Path() / "src/sub/b.txt", Old);
  A->TargetType = ttCopyAll;
  Execute(*A);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Read("out/a.txt"), "new");
  EXPECT_EQ(Read("out/sub/b.txt"), "same");
  EXPECT_EQ(fs::last_write_time(Temp.Path() / "out/sub/b.txt"), Old);
}

TEST_F(WriteStageTest, BeforeWriteCallComesFirstAndAnAbortThereKeepsTheFile) {
  Write("src/f.txt", "old");
  auto A = Replace({u"old"}, {u"new"});
  A->BackupType = btSingleBak;
  std::vector<std::pair<std::u16string, std::u16string>> Calls;
  Core.EditSetup().OnBeforeWrite = [&](const std::u16string& Backup, const std::u16string& Target) {
    // The file is still untouched and not yet backed up when the owner hears of it.
    EXPECT_EQ(Read("src/f.txt"), "old");
    EXPECT_FALSE(Exists("src/f.txt.bak"));
    Calls.emplace_back(Backup, Target);
  };
  Execute(*A);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].first, PathOf("src/f.txt.bak"));
  EXPECT_EQ(Calls[0].second, PathOf("src/f.txt"));
  EXPECT_EQ(Read("src/f.txt"), "new");

  fs::remove(Temp.Path() / "src/f.txt.bak");
  Write("src/f.txt", "old");
  Core.EditSetup().OnBeforeWrite = [&](const std::u16string&, const std::u16string&) { Core.Abort(); };
  Execute(*A);
  EXPECT_EQ(Read("src/f.txt"), "old");
  EXPECT_FALSE(Exists("src/f.txt.bak"));
  EXPECT_EQ(Core.TakeUndoAction(), nullptr);
}

TEST_F(WriteStageTest, PassesStreamedThroughTemporaryFilesMatchTheMemoryPath) {
  // Three passes: the first grows the text, the second works on what it made, the third deletes. The text
  // crosses many windows of the forward reader when the limits are lowered.
  const std::vector<std::u16string> Terms{u"ab", u"bb", u"cx"}, By{u"bbb", u"cx", u""};
  std::u16string Text;
  for (int i = 0; i < 300; ++i) Text += i % 7 == 0 ? u"ab ab-" : u"word b, ";
  const std::u16string Want = ReplaceInTurn(Text, Terms, By);
  ASSERT_NE(Want, Text);
  struct Case {
    const char* Name;
    std::string Content, Expected;
  } Cases[] = {
      {"single-byte text", plat::Utf16ToUtf8(Text), plat::Utf16ToUtf8(Want)},
      // The byte-order mark stays in front of the text, and only there.
      {"UTF-16 with a byte-order mark", "\xFF\xFE" + Utf16LE(Text), "\xFF\xFE" + Utf16LE(Want)},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + plat::Utf16ToUtf8(Text),
       "\xEF\xBB\xBF" + plat::Utf16ToUtf8(Want)},
  };
  for (const Case& C : Cases)
    for (int64_t Limit : {int64_t(0), int64_t(100)}) {
      SCOPED_TRACE(std::string(C.Name) + (Limit ? ", streamed" : ", in memory"));
      StreamAbove(Limit);
      Write("src/f.txt", C.Content);
      auto A = Replace(Terms, By);
      A->Concurrent = false;
      A->BackupType = btSingleBak;
      Execute(*A);
      EXPECT_TRUE(Errors().empty());
      EXPECT_EQ(Read("src/f.txt"), C.Expected);
      EXPECT_EQ(Read("src/f.txt.bak"), C.Content);
      fs::remove(Temp.Path() / "src/f.txt.bak");
      ExpectNoTempFileLeft();
    }
  StreamAbove(0);
}

TEST_F(WriteStageTest, StatefulTargetWrittenThroughUtf16) {
  // A UTF-7 file is searched as UTF-16 and written back in UTF-7, also over several passes.
  P.RuleFormat = static_cast<TVQEditDataFormat>(200);
  const std::u16string Text = u"caf\u00E9 old + older";
  const std::vector<std::u16string> Terms{u"old", u"n\u00E9"}, By{u"n\u00E9", u"\u00FCber"};
  for (int64_t Limit : {int64_t(0), int64_t(8)}) {
    SCOPED_TRACE(Limit ? "streamed" : "in memory");
    StreamAbove(Limit);
    Write("src/f.txt", EncodeStatefulString(static_cast<TVQEditDataFormat>(200), Text, false));
    auto A = Replace(Terms, By);
    A->Concurrent = false;
    Execute(*A);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Read("src/f.txt"),
              EncodeStatefulString(static_cast<TVQEditDataFormat>(200), ReplaceInTurn(Text, Terms, By), false));
    ExpectNoTempFileLeft();
  }
  StreamAbove(0);
}

TEST_F(WriteStageTest, PreviewChainsPassesWithoutWriting) {
  Write("src/f.txt", "ab ba");
  auto A = Replace({u"a", u"b"}, {u"b", u"c"});
  A->Concurrent = false;
  Execute(*A, "src", emPreview);
  EXPECT_EQ(Read("src/f.txt"), "ab ba");
  // The second pass found the "b"s the first one made: two of its own and two made from "a".
  auto* F = Sources()[u"src/f.txt"];
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->MatchCountValue, 6);
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(WriteStageTest, ReplaceAndDeleteRefuseTargetTypesTheyCannotWrite) {
  Write("src/f.txt", "old");
  for (TActionType Type : {atReplace, atDelete})
    for (int T = ttSame; T <= ttPlaceholders; ++T) {
      const auto Target = static_cast<TTargetType>(T);
      SCOPED_TRACE(std::to_string(T) + (Type == atReplace ? " replace" : " delete"));
      auto A = Type == atReplace ? Replace({u"old"}, {u"new"}) : TermsAction(atDelete, {u"old"});
      A->TargetType = Target;
      A->TargetLocation = PathOf("out") + u"/";
      auto Sel = Selection("src");
      const bool Writable = Target == ttSame || Target == ttCopyModified || Target == ttCopyAll || Target == ttNone;
      if (Writable) {
        EXPECT_NO_THROW(Prepare(*A, *Sel));
      } else {
        EXPECT_THROW(Prepare(*A, *Sel), ETarvexValidate);
        EXPECT_THROW(CheckActionTargetType(*A), ETarvexValidate);
      }
    }
  EXPECT_EQ(Read("src/f.txt"), "old");
}

TEST_F(WriteStageTest, ReplaceThroughALinkWritesTheFileItLeadsTo) {
  // The link lies in the searched folder, the file it leads to outside it.
  Write("real/f.txt", "old text");
  fs::create_directories(Temp.Path() / "src");
  fs::create_symlink("../real/f.txt", Temp.Path() / "src/link.txt");
  auto A = Replace({u"old"}, {u"new"});
  A->BackupType = btSingleBak;
  Execute(*A);
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(fs::is_symlink(Temp.Path() / "src/link.txt"));
  EXPECT_EQ(fs::read_symlink(Temp.Path() / "src/link.txt"), "../real/f.txt");
  EXPECT_EQ(Read("real/f.txt"), "new text");
  // The backup holds what the file the link leads to held.
  EXPECT_FALSE(fs::is_symlink(Temp.Path() / "src/link.txt.bak"));
  EXPECT_EQ(Read("src/link.txt.bak"), "old text");
  ExpectNoTempFileLeft();
}

TEST_F(WriteStageTest, TheSelectionLearnsTheNewSizeOfEachTarget) {
  Write("src/a.txt", "old");
  auto A = Replace({u"old"}, {u"newer"});
  Execute(*A);
  ASSERT_EQ(Read("src/a.txt"), "newer");
  auto* Same =
      dynamic_cast<TFSFile*>(Core.WorkingSelection()->FindPath(PathOf("src/a.txt"), false, false, false, false));
  ASSERT_NE(Same, nullptr);
  EXPECT_EQ(Same->FileSize(), 5);
  EXPECT_GT(Same->FileDate(), 0);

  // A copy below the searched folder joins the selection and is not searched again.
  Write("src/b.txt", "old");
  A->TargetType = ttCopyModified;
  A->TargetDest = tdFolderTree;
  A->TargetLocation = PathOf("src/out") + u"/";
  Execute(*A);
  EXPECT_EQ(Read("src/out/b.txt"), "newer");
  auto* Copy =
      dynamic_cast<TFSFile*>(Core.WorkingSelection()->FindPath(PathOf("src/out/b.txt"), false, false, false, false));
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Copy->FileSize(), 5);
  EXPECT_FALSE(Copy->Included);
}

TEST_F(WriteStageTest, CollectAndSearchWriteEachFilesItemsIntoItsOwnTarget) {
  Write("src/a.txt", "x=1; y=22; z=3");
  Write("src/b.txt", "nothing collected here");
  auto A = TermsAction(atCollect, {u"[a-z]=(\\d+)"}, stRegex);
  A->ReplaceText = u"<\\1>";
  A->ReplaceTexts = {A->ReplaceText};
  A->TargetType = ttSame;
  A->BackupType = btSingleBak;
  A->CollectHeaderFooter = true;
  A->CollectTextHeaderSource = u"[%FILENAME%]\n";
  A->CollectTextFooterSource = u"\n[end]";
  A->CollectBetweenType = cbtAll;
  A->CollectTextBetween = u", ";
  Execute(*A);
  EXPECT_TRUE(Errors().empty());
  // The header names the file it was expanded for; the footer follows the last item.
  EXPECT_EQ(Read("src/a.txt"), "[a.txt]\n<1>, <22>, <3>\n[end]");
  EXPECT_EQ(Read("src/a.txt.bak"), "x=1; y=22; z=3");
  // A file with nothing collected gets no target and no backup.
  EXPECT_EQ(Read("src/b.txt"), "nothing collected here");
  EXPECT_FALSE(Exists("src/b.txt.bak"));
  ExpectNoTempFileLeft();
  std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction();
  ASSERT_NE(Undo, nullptr);
  EXPECT_EQ(Undo->FileCount(), 1);

  // A search copies the matched text itself, here one item a line below the target folder; a UTF-16 file keeps its
  // format and byte-order mark.
  Write("src/a.txt", "old and older");
  Write("src/sub/c.txt", "\xFF\xFE" + Utf16LE(u"bold"));
  auto S = TermsAction(atSearch, {u"old"});
  S->TargetType = ttCopyModified;
  S->TargetDest = tdFolderTree;
  S->TargetLocation = PathOf("out") + u"/";
  S->CollectBetweenType = cbtLineBreak;
  S->TargetLineBreakStyle = lbsLF;
  Execute(*S);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Read("out/a.txt"), "old\nold");
  EXPECT_EQ(Read("out/sub/c.txt"), "\xFF\xFE" + Utf16LE(u"old"));
  EXPECT_FALSE(Exists("out/b.txt"));
  EXPECT_EQ(Read("src/a.txt"), "old and older");
}

TEST_F(WriteStageTest, GroupedCollectWritesTheUniqueTextsInTheirOrder) {
  // a three times, c twice, b once.
  const std::pair<TResultsSortMatchesOption, const char*> Cases[] = {
      {rsmAlphaInc, "a, b, c"}, {rsmAlphaDec, "c, b, a"}, {rsmTotalInc, "b, c, a"}, {rsmTotalDec, "a, c, b"}};
  for (const auto& [Sort, Want] : Cases) {
    SCOPED_TRACE(Want);
    Write("src/f.txt", "b a c a a c");
    auto A = TermsAction(atCollect, {u"[abc]"}, stRegex);
    A->TargetType = ttSame;
    A->GroupMatches = true;
    A->CollectSort = Sort;
    A->CollectBetweenType = cbtAll;
    A->CollectTextBetween = u", ";
    Execute(*A);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Read("src/f.txt"), Want);
  }
}

TEST_F(WriteStageTest, GroupedCollectKeepsEqualCountsInTextOrder) {
  // Every text twice: both count orders keep the texts in their text order, as a shared target does.
  for (const TResultsSortMatchesOption Sort : {rsmTotalInc, rsmTotalDec}) {
    SCOPED_TRACE(int(Sort));
    Write("src/f.txt", "c b a a b c");
    auto A = TermsAction(atCollect, {u"[abc]"}, stRegex);
    A->TargetType = ttSame;
    A->GroupMatches = true;
    A->CollectSort = Sort;
    A->CollectBetweenType = cbtAll;
    A->CollectTextBetween = u", ";
    Execute(*A);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Read("src/f.txt"), "a, b, c");
  }
}

}  // namespace

// ---- Another program, a planted link and a journal: the run must never lose or misdirect a write.

// Runs Script under /bin/sh in a real child process with the file's path as $1 and waits for it: the other program
// that writes while the run is between reading a file and replacing it.
void RunOtherProgram(const std::string& Script, const std::u16string& Path) {
  const std::string P = plat::UnicodeToFileName(Path);
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    ::execl("/bin/sh", "sh", "-c", Script.c_str(), "sh", P.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Script;
}

// The other program run by the writer at the last moment before the new file takes the target's place.
std::string gScriptAtReplace;
void RunScriptAtReplace(const std::string& Target) {
  // The backup goes through the writer too: only the file itself gets the other program.
  if (!gScriptAtReplace.empty() && Target.ends_with("/src/f.txt"))
    RunOtherProgram(gScriptAtReplace, plat::FileNameToUnicode(Target));
}

// The other program writes before the run's check, or between the check and the swap: there a write used to be lost,
// in neither the file nor its backup, and a file deleted there was made again. The swap itself now checks the file
// it takes out (its status and a hash of its bytes against what was read) and puts it back. The file was last
// written long before the run, as files are.
TEST_F(WriteStageTest, AFileAnotherProgramChangesDuringTheRunIsLeftAsThatProgramLeftIt) {
  struct Case {
    const char* Name;
    const char* Script;    // what the other program does to "$1" just before the swap
    const char* Expected;  // the file afterwards; null: it must not exist
  } Cases[] = {
      {"append", "printf ' and more' >>\"$1\"", "old text and more"},
      {"rewrite same size", "printf 'odd text' >\"$1\"", "odd text"},
      // Size and time of last write as they were: only the bytes tell (a tool that keeps times, a clock's step).
      {"rewrite keeping size and time", "t=$(stat -c %y \"$1\") && printf 'odd text' >\"$1\" && touch -d \"$t\" \"$1\"",
       "odd text"},
      {"rename over", "printf 'replaced' >\"$1.x\" && mv \"$1.x\" \"$1\"", "replaced"},
      {"delete", "rm \"$1\"", nullptr},
  };
  for (const bool AtSwap : {false, true})
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (AtSwap ? " at the swap" : " before the check"));
      fs::remove_all(Temp.Path() / "src");
      Write("src/f.txt", "old text");
      fs::last_write_time(Temp.Path() / "src/f.txt", fs::file_time_type::clock::now() - std::chrono::hours(1));
      auto A = Replace({u"old"}, {u"new"});
      A->BackupType = btSingleBak;
      if (AtSwap) {
        gScriptAtReplace = C.Script;
        plat::testing_hooks::BeforeReplace = &RunScriptAtReplace;
      } else {
        Core.EditSetup().BeforeTargetSwap = [&](const std::u16string& Path) { RunOtherProgram(C.Script, Path); };
      }
      auto Sel = Selection("src");
      Ended = false;
      Run(*A, *Sel, emExecute);
      Core.EditSetup().BeforeTargetSwap = nullptr;
      plat::testing_hooks::BeforeReplace = nullptr;
      if (C.Expected)
        EXPECT_EQ(Read("src/f.txt"), C.Expected);
      else
        EXPECT_FALSE(Exists("src/f.txt")) << "a file that disappeared was made again";
      EXPECT_FALSE(Exists("src/f.txt.bak"));
      auto* F = Sources()[u"src/f.txt"];
      ASSERT_NE(F, nullptr);
      EXPECT_EQ(F->ErrorType, tveTargetFail);
      EXPECT_NE(F->ErrorText.find(C.Expected ? u"changed by another program during the run" : u"disappeared"),
                std::u16string::npos)
          << plat::Utf16ToUtf8(F->ErrorText);
      EXPECT_EQ(Core.TakeUndoAction(), nullptr);
      ExpectNoTempFileLeft();
    }
}

// A file the searched tree reaches under two names (a link beside the file it leads to, as ncurses.h in
// /usr/include/ncursesw) is replaced once: the second name used to find the file changed "by another program" (by
// the run itself, through the first name) and failed the run. Two workers, so that both names are read at once.
TEST_F(WriteStageTest, AFileReachedThroughTwoNamesIsReplacedOnce) {
  Write("src/a.h", "old text");
  fs::create_directories(Temp.Path() / "src/w");
  fs::create_symlink("../a.h", Temp.Path() / "src/w/a.h");
  Prefs.GrepThreadsMin = 2;
  auto A = Replace({u"old"}, {u"new old"});
  Execute(*A);
  Prefs.GrepThreadsMin = 0;
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Read("src/a.h"), "new old text");
  EXPECT_TRUE(fs::is_symlink(Temp.Path() / "src/w/a.h"));
}

// A run as root over another user's tree: that user's link to a file only root may write is not followed (the file
// is reported as skipped), where it used to have the file replaced and a root copy of its text left as a backup in
// the user's folder. A link of that user to a file of the user's own is still written through. The tree is given to
// uid 65534 by the root test; as another user the case cannot be made.
TEST_F(WriteStageTest, ARunAsRootDoesNotFollowAnotherUsersLinkToAFileThatUserMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "a privileged run over another user's tree needs root";
  Write("victim", "old root text");
  fs::permissions(Temp.Path() / "victim", fs::perms::owner_read | fs::perms::owner_write);
  Write("src/own.txt", "old own text");
  fs::create_symlink(Temp.Path() / "victim", Temp.Path() / "src/link.txt");
  fs::create_symlink(Temp.Path() / "src/own.txt", Temp.Path() / "src/ownlink.txt");
  for (const char* Name : {"src", "src/own.txt", "src/link.txt", "src/ownlink.txt"})
    ASSERT_EQ(::lchown((Temp.Path() / Name).c_str(), 65534, 65534), 0) << Name;
  auto A = Replace({u"old"}, {u"new"});
  A->BackupType = btSingleBak;
  auto Sel = Selection("src");
  Ended = false;
  Run(*A, *Sel, emExecute);
  EXPECT_EQ(Read("victim"), "old root text");
  EXPECT_FALSE(Exists("src/link.txt.bak"));
  EXPECT_TRUE(fs::is_symlink(Temp.Path() / "src/link.txt"));
  auto* F = Sources()[u"src/link.txt"];
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->ErrorType, tveTargetFail);
  EXPECT_NE(F->ErrorText.find(u"skipped"), std::u16string::npos) << plat::Utf16ToUtf8(F->ErrorText);
  // The user's own file, under its own name and through the user's link to it: replaced once.
  EXPECT_EQ(Read("src/own.txt"), "new own text");
  EXPECT_TRUE(fs::is_symlink(Temp.Path() / "src/ownlink.txt"));
}

// A backup folder that is another user's link, or for a run as root another user's folder, is refused with its
// reason: "bk" as a link of uid 65534 to a folder only root may write used to get the backup (root's, with the
// user's text) inside it. A backup folder the run makes itself is used.
TEST_F(WriteStageTest, ABackupFolderOfAnotherUserIsRefusedWithItsReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link or folder of another user can be made only as root";
  struct Case {
    const char* Name;
    bool Link;  // "bk" is a link to "rootonly"; else a folder of its own
    uid_t Owner;
    const char* Reason;  // null: the backup is made
  } Cases[] = {
      {"another user's link", true, 65534, "symbolic link of another user"},
      {"another user's folder", false, 65534, "belongs to another user"},
      {"root's own link", true, 0, nullptr},
      {"a folder the run makes", false, 0, nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    fs::remove_all(Temp.Path() / "src");
    fs::remove_all(Temp.Path() / "rootonly");
    Write("src/normal.txt", "old text");
    fs::create_directories(Temp.Path() / "rootonly");
    fs::permissions(Temp.Path() / "rootonly", fs::perms::owner_all);
    if (C.Link)
      fs::create_directory_symlink(Temp.Path() / "rootonly", Temp.Path() / "src/bk");
    else if (C.Owner != 0)
      fs::create_directories(Temp.Path() / "src/bk");
    if (C.Link || C.Owner != 0) {
      ASSERT_EQ(::lchown((Temp.Path() / "src/bk").c_str(), C.Owner, C.Owner), 0);
    }
    auto A = Replace({u"old"}, {u"new"});
    A->BackupType = btSingleBak;
    A->BackupDest = bdSubfolder;
    A->BackupLocation = u"bk";
    auto Sel = Selection("src");
    Ended = false;
    Run(*A, *Sel, emExecute);
    auto* F = Sources()[u"src/normal.txt"];
    ASSERT_NE(F, nullptr);
    if (C.Reason) {
      EXPECT_FALSE(Exists("rootonly/normal.txt.bak"));
      EXPECT_EQ(Read("src/normal.txt"), "old text");
      EXPECT_EQ(F->ErrorType, tveBackupFail);
      EXPECT_NE(plat::Utf16ToUtf8(F->ErrorText).find(C.Reason), std::string::npos) << plat::Utf16ToUtf8(F->ErrorText);
    } else {
      EXPECT_EQ(F->ErrorType, tveNone) << plat::Utf16ToUtf8(F->ErrorText);
      EXPECT_EQ(Read("src/bk/normal.txt.bak"), "old text");
      EXPECT_EQ(Read("src/normal.txt"), "new text");
    }
  }
}

// The backup folder was checked by its path and then written into by its path: a swap of the folder for a link
// between the two sent the backup wherever the link led. The backup now goes through a descriptor of the folder
// checked. The swap is made at the last moment, once the folder was checked and opened.
std::string gSwappedFolder;
void SwapFolderForLink(std::string Folder) {
  while (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
  if (Folder != gSwappedFolder) return;
  fs::rename(Folder, Folder + ".moved");
  fs::create_directory_symlink(fs::path(Folder).parent_path().parent_path() / "elsewhere", Folder);
}

TEST_F(WriteStageTest, ABackupFolderSwappedForALinkAfterItsCheckIsNotFollowed) {
  Write("src/normal.txt", "old text");
  fs::create_directories(Temp.Path() / "src/bk");
  fs::create_directories(Temp.Path() / "elsewhere");
  auto A = Replace({u"old"}, {u"new"});
  A->BackupType = btSingleBak;
  A->BackupDest = bdSubfolder;
  A->BackupLocation = u"bk";
  gSwappedFolder = (Temp.Path() / "src/bk").string();
  plat::testing_hooks::AfterFolderOpened = [](const std::string& Folder) { SwapFolderForLink(Folder); };
  Execute(*A);
  plat::testing_hooks::AfterFolderOpened = nullptr;
  EXPECT_TRUE(fs::is_empty(Temp.Path() / "elsewhere"));
  EXPECT_TRUE(Errors().empty());
  for (const auto& [Name, F] : Sources()) EXPECT_EQ(F->ErrorType, tveNone) << plat::Utf16ToUtf8(F->ErrorText);
  EXPECT_EQ(Read("src/bk.moved/normal.txt.bak"), "old text");
  EXPECT_EQ(Read("src/normal.txt"), "new text");
}

TEST_F(WriteStageTest, ALinkPlantedAtABackupNameIsReplacedNotWrittenThrough) {
  Write("src/f.txt", "old text");
  Write("private.txt", "not yours");
  fs::permissions(Temp.Path() / "private.txt", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(Temp.Path() / "private.txt", Temp.Path() / "src/f.txt.bak");
  auto A = Replace({u"old"}, {u"new"});
  A->BackupType = btSingleBak;
  Execute(*A);
  EXPECT_EQ(Read("private.txt"), "not yours");
  EXPECT_EQ(fs::status(Temp.Path() / "private.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::is_symlink(Temp.Path() / "src/f.txt.bak"));
  EXPECT_EQ(Read("src/f.txt.bak"), "old text");
  EXPECT_EQ(Read("src/f.txt"), "new text");
}

// A backup the run writes into the searched folder is not a file to search: a worker that comes to the name
// only after the backup is there must leave it, or it would replace the backup's old text as well. Two workers,
// and the one that is given the backup's name waits until the other has made the backup.
TEST_F(WriteStageTest, ABackupTheRunWroteIsNotSearchedByTheSameRun) {
  for (const bool Planted : {false, true}) {
    SCOPED_TRACE(Planted ? "a link stood at the backup name" : "an older backup stood at the backup name");
    fs::remove_all(Temp.Path() / "src");
    Write("src/f.txt", "old text");
    if (Planted) {
      Write("other.txt", "no match here");
      fs::create_symlink(Temp.Path() / "other.txt", Temp.Path() / "src/f.txt.bak");
    } else {
      Write("src/f.txt.bak", "an older backup");
    }
    auto A = Replace({u"old"}, {u"new"});
    A->BackupType = btSingleBak;
    Prefs.GrepThreadsMin = 2;
    Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
      if (W.ItemPath != PathOf("src/f.txt.bak")) return;
      testsupport::WaitUntil([&] {
        return !fs::is_symlink(Temp.Path() / "src/f.txt.bak") &&
               testsupport::ReadBytes(Temp.Path() / "src/f.txt.bak") == "old text";
      });
    };
    Execute(*A);
    Core.EditSetup().OnWorkerItem = nullptr;
    Prefs.GrepThreadsMin = 0;
    EXPECT_EQ(Read("src/f.txt"), "new text");
    EXPECT_EQ(Read("src/f.txt.bak"), "old text");
    EXPECT_FALSE(Exists("src/f.txt.bak.bak"));
    if (Planted) {
      EXPECT_EQ(Read("other.txt"), "no match here");
    }
  }
}

TEST_F(WriteStageTest, FolderTreeBackupsOfFilesReplacedInPlaceKeepTheirFolders) {
  // Two files of one name in two folders: flattened, the second backup would take the first one's place.
  Write("src/a/x.txt", "old a");
  Write("src/b/x.txt", "old b");
  auto A = Replace({u"old"}, {u"new"});
  A->BackupType = btSingleBak;
  A->BackupDest = bdFolderTree;
  A->BackupLocation = PathOf("backups");
  Execute(*A);
  EXPECT_EQ(Read("backups/a/x.txt.bak"), "old a");
  EXPECT_EQ(Read("backups/b/x.txt.bak"), "old b");
}

TEST_F(WriteStageTest, ABackupFolderTheRunMakesIsAsPrivateAsTheFolderOfItsOriginal) {
  Write("src/f.txt", "old");
  fs::permissions(Temp.Path() / "src", fs::perms::owner_all);
  auto A = Replace({u"old"}, {u"new"});
  A->BackupType = btSingleBak;
  A->BackupDest = bdSubfolder;
  A->BackupLocation = u"kept";
  Execute(*A);
  EXPECT_EQ(Read("src/kept/f.txt.bak"), "old");
  EXPECT_EQ(fs::status(Temp.Path() / "src/kept").permissions(), fs::perms::owner_all);
}

TEST_F(WriteStageTest, EachUndoRecordIsInTheJournalBeforeItsTargetIsReplaced) {
  Write("src/a.txt", "old a");
  Write("src/b.txt", "old b");
  const std::u16string History = PathOf("undo.tvu");
  Core.EditSetup().Journal = std::make_unique<TUndoJournal>(History);
  const auto Records = [&] {
    size_t N = 0;
    for (const auto& E : fs::directory_iterator(Temp.Path()))
      if (E.path().filename().string().rfind("undo.tvu.journal.", 0) == 0) {
        std::string Text = Read(E.path().filename().string());
        for (size_t At = 0; (At = Text.find("\nR\t", At)) != std::string::npos; ++At) ++N;
      }
    return N;
  };
  auto A = Replace({u"old"}, {u"new"});
  A->BackupType = btSingleBak;
  Execute(*A);
  EXPECT_EQ(Records(), 2u);
  // As if the run had been killed now: the journal's records come back as an action, with their backups.
  Core.EditSetup().Journal.reset();
  std::vector<std::u16string> Folded;
  std::unique_ptr<TUndoAction> Left = TUndoJournal::Recover(History, Folded);
  ASSERT_NE(Left, nullptr);
  ASSERT_EQ(Left->FileCount(), 2);
  for (const auto& F : Left->Files) {
    EXPECT_EQ(F->BackupFile, F->TargetFile + u".bak");
    EXPECT_TRUE(F->BackupNeeded);
    EXPECT_EQ(F->TargetSize, 5);
  }
  TUndoJournal::Discard(Folded);
  EXPECT_EQ(Records(), 0u);
}

namespace {

// A run that never finishes its journal (as one killed now) leaves in it the record of every file it changed,
// naming the same target and backup as the history would: files replaced in place, a single target written at
// the end of the run, a member replaced inside an archive, and a document rewritten as a whole (its original
// moved aside as the backup).
TEST_F(WriteStageTest, EveryFileARunChangesHasItsRecordInTheJournal) {
  P.ArchiveEnds.push_back({u".docz", afZipDoc});
  const auto ReplaceOld = [&] { return Replace({u"old"}, {u"newer"}); };
  struct Case {
    const char* Name;
    std::function<std::unique_ptr<TTarvexAction>()> Prepare;
    bool Archives;
  } Cases[] = {
      {"in place",
       [&] {
         Write("src/a.txt", "old a");
         return ReplaceOld();
       },
       false},
      {"single target",
       [&] {
         Write("src/a.txt", "old a");
         Write("src/b.txt", "old b");
         Write("out/all.txt", "what was there");
         auto A = TermsAction(atCollect, {u"old"});
         A->TargetType = ttSingle;
         A->TargetLocation = PathOf("out/all.txt");
         return A;
       },
       false},
      {"archive member",
       [&] {
         WriteZip("src/z.zip", {{"x.txt", "old x"}, {"y.txt", "kept"}});
         return ReplaceOld();
       },
       true},
      {"document",
       [&] {
         WriteZip("src/d.docz", {{"content.xml", "<c>old</c>"}});
         return ReplaceOld();
       },
       true},
  };
  using TRecord = std::tuple<std::u16string, std::u16string, bool, int64_t>;  // target, backup, needed, its size
  const auto Records = [](const TUndoAction& A) {
    std::set<TRecord> Out;
    for (const auto& F : A.Files) Out.insert({F->TargetFile, F->BackupFile, F->BackupNeeded, F->BackupSize});
    return Out;
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    fs::remove_all(Temp.Path() / "src");
    fs::remove_all(Temp.Path() / "out");
    std::unique_ptr<TTarvexAction> A = C.Prepare();
    A->BackupType = btSingleBak;
    const std::u16string History = PathOf(std::string("undo-") + C.Name + ".tvu");
    Core.EditSetup().Journal = std::make_unique<TUndoJournal>(History);
    if (C.Archives) {
      auto Sel = ArchiveSelection();
      Run(*A, *Sel, emExecute);
    } else {
      Execute(*A);
    }
    EXPECT_TRUE(Errors().empty());
    std::unique_ptr<TUndoAction> Final = Core.TakeUndoAction();
    ASSERT_NE(Final, nullptr);
    Core.EditSetup().Journal.reset();
    std::vector<std::u16string> Folded;
    std::unique_ptr<TUndoAction> Left = TUndoJournal::Recover(History, Folded);
    ASSERT_NE(Left, nullptr);
    EXPECT_EQ(Records(*Left), Records(*Final));
    TUndoJournal::Discard(Folded);
  }
}

// A run killed after a member's record but before its archive was rewritten changed nothing there: the archive
// still lacks the member's backup, and the record is no work for the undo. Once the archive holds the backup,
// the record is kept.
TEST_F(WriteStageTest, AMemberRecordIsKeptOnlyOnceItsArchiveWasRewritten) {
  for (const bool Rewritten : {false, true}) {
    SCOPED_TRACE(Rewritten ? "rewritten" : "killed before the rewrite");
    fs::remove_all(Temp.Path() / "src");
    if (Rewritten)
      WriteZip("src/z.zip", {{"x.txt", "new x"}, {"x.txt.bak", "old x"}});
    else
      WriteZip("src/z.zip", {{"x.txt", "old x"}});
    const std::u16string History = PathOf("members.tvu"), Zip = PathOf("src/z.zip");
    {
      TUndoJournal Journal(History);
      Journal.Record(Zip + u"::x.txt", Zip + u"::x.txt", Zip + u"::x.txt.bak", false, true, 5, 46000, 5, 46000);
    }
    std::vector<std::u16string> Folded;
    std::unique_ptr<TUndoAction> Left = TUndoJournal::Recover(History, Folded);
    EXPECT_EQ(Left != nullptr, Rewritten);
    TUndoJournal::Discard(Folded);
  }
}

}  // namespace
