// The results records of targets written file by file: each written target joins the results linked with its
// file's record and with its item in the file selection, and its replacements, collected entries and the file's
// contexts point at their ranges in the target as finally written, however many passes rewrote it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ReadTestSupport.h"
#include "core/TarvexTargetCore.h"
#include "model/TarvexFileSelection.h"
#include "platform/archive.h"
#include "platform/strings.h"

namespace {

using namespace readtest;
namespace fs = std::filesystem;

class TargetRecordTest : public ReadTest {
 protected:
  TargetRecordTest() { P.ContextLimit = 10000; }
  std::unique_ptr<TTarvexAction> Replace(std::vector<std::u16string> Terms, std::vector<std::u16string> By) {
    return ReplaceAction(std::move(Terms), std::move(By));
  }
  void Execute(const TTarvexAction& A, TExecutionMode Mode = emExecute) {
    Sel = Selection("src");
    Run(A, *Sel, Mode);
    for (const auto& [Name, F] : Sources())
      EXPECT_EQ(F->ErrorType, tveNone) << plat::Utf16ToUtf8(Name) << ": " << plat::Utf16ToUtf8(F->ErrorText);
  }
  // The target record written to Name (a path below the temporary folder).
  TResultsFileTarget* TargetOf(const std::string& Name) const {
    for (TResultsFileTarget* T : Core.RunResults()->TargetFiles)
      if (T->FileName == PathOf(Name)) return T;
    return nullptr;
  }
  // The bytes of the written file in a target range.
  std::string Range(const std::string& Name, int64_t Start, int64_t Stop) const {
    const std::string All = Read(Name);
    if (Start < 0 || Stop < Start || Stop > int64_t(All.size())) return "<out of range>";
    return All.substr(size_t(Start), size_t(Stop - Start));
  }
  std::unique_ptr<TTarvexFileSelection> Sel;
};

// Each replacement's range holds the text that replaced it, after every later pass moved the text around it.
TEST_F(TargetRecordTest, ReplacementsPointIntoTheTextTheLastPassWrote) {
  struct Case {
    const char* Name;
    std::vector<std::u16string> Terms, By;
    bool Concurrent;
    const char* Content;
    const char* Want;
  } Cases[] = {
      {"one pass", {u"cat"}, {u"tiger"}, false, "cat dog cat", "tiger dog tiger"},
      // The second pass lengthens and shortens the text before, between and after the first pass's replacements.
      {"two passes", {u"cat", u"dog"}, {u"tiger", u"ox"}, false, "dog cat dog cat dog", "ox tiger ox tiger ox"},
      {"three passes", {u"a", u"bb", u"c"}, {u"xyz", u"", u"cccc"}, false, "a bb c a", "xyz  cccc xyz"},
      {"together", {u"cat", u"dog"}, {u"tiger", u"ox"}, true, "dog cat dog", "ox tiger ox"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Write("src/f.txt", C.Content);
    auto A = Replace(C.Terms, C.By);
    A->Concurrent = C.Concurrent;
    Execute(*A);
    ASSERT_EQ(Read("src/f.txt"), C.Want);
    TResultsFileTarget* T = TargetOf("src/f.txt");
    ASSERT_NE(T, nullptr);
    TResultsFileSource* S = Sources()[u"src/f.txt"];
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(T->SourceFile, S);
    EXPECT_EQ(S->TargetFile, T);
    ASSERT_EQ(T->Replacements.size(), S->Matches.size());
    int64_t Last = -1;
    for (TResultsMatch* M : T->Replacements) {
      EXPECT_EQ(M->Target, T);
      EXPECT_TRUE(M->TargetReplaced);
      EXPECT_GE(M->TargetStart, Last);  // in target order
      Last = M->TargetStart;
      EXPECT_EQ(Range("src/f.txt", M->TargetStart, M->TargetStop), plat::Utf16ToUtf8(M->Replacement))
          << plat::Utf16ToUtf8(M->Text) << " at " << M->TargetStart;
    }
    // The written target is linked with its item, which stays the searched file's own.
    ASSERT_NE(T->FileItem, nullptr);
    EXPECT_EQ(T->FileItem, S->FileItem);
    EXPECT_EQ(T->FileItem->TargetResults(), T);
  }
}

// The contexts of a file rewritten by two passes lie on the lines as they were finally written, those found by
// the first pass as well as those the second found in the first one's text; in line sections too, where each
// pass walks the lines the one before wrote.
TEST_F(TargetRecordTest, ContextsTakeTheirLinesInTheFinalText) {
  for (const bool Sectioned : {false, true}) {
    SCOPED_TRACE(Sectioned ? "line sections" : "whole file");
    Write("src/f.txt", "cat dog\nthe cat\nno match\ndog");
    auto A = Replace({u"cat", u"dog"}, {u"tiger", u"ox"});
    A->Context.ContextType = ctLine;
    A->Context.Numbering = true;
    A->BackupType = btSingleBak;
    if (Sectioned) A->Sectioning.SectionType = sctLine;
    Execute(*A);
    ASSERT_EQ(Read("src/f.txt"), "tiger ox\nthe tiger\nno match\nox");
    TResultsFileTarget* T = TargetOf("src/f.txt");
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->BackupFileName, PathOf("src/f.txt.bak"));
    TResultsFileSource* S = Sources()[u"src/f.txt"];
    ASSERT_NE(S, nullptr);
    ASSERT_FALSE(S->Contexts.empty());
    std::vector<std::string> Lines;
    for (const auto& C : S->Contexts) Lines.push_back(Range("src/f.txt", C->TargetStart, C->TargetStop));
    for (const std::string& L : Lines) EXPECT_TRUE(L == "tiger ox" || L == "the tiger" || L == "ox") << L;
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "the tiger"), Lines.end());
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "ox"), Lines.end());
    ASSERT_EQ(T->Replacements.size(), 4u);
    for (TResultsMatch* M : T->Replacements)
      EXPECT_EQ(Range("src/f.txt", M->TargetStart, M->TargetStop), plat::Utf16ToUtf8(M->Replacement));
    fs::remove(Temp.Path() / "src/f.txt.bak");
  }
}

// Many contexts over three passes that lengthen, shorten and delete, with extra lines around each match (so that
// contexts are stored out of the order of their places): each context's range in the written file is the line of
// its number there.
TEST_F(TargetRecordTest, ManyContextsLandOnTheirLinesAfterThreePasses) {
  std::mt19937 Rng(84);
  const std::vector<std::string> Words = {"cat", "dog", "emu", "the", "a", "of", "catdog", "emu emu"};
  std::string Content;
  for (int Line = 0; Line < 600; ++Line) {
    for (int W = int(Rng() % 7); W >= 0; --W) Content += Words[Rng() % Words.size()] + " ";
    Content += Line % 3 == 0 ? "\r\n" : "\n";
  }
  Write("src/f.txt", Content);
  auto A = Replace({u"cat", u"dog", u"emu"}, {u"tiger", u"", u"e"});
  A->Context.ContextType = ctLine;
  A->Context.Numbering = true;
  A->Context.ExtraBefore = 2;
  A->Context.ExtraAfter = 1;
  Execute(*A);
  const std::string Written = Read("src/f.txt");
  ASSERT_EQ(Written.find("cat"), std::string::npos);
  std::vector<std::string> Lines;
  for (size_t At = 0; At <= Written.size();) {
    const size_t End = std::min(Written.find('\n', At), Written.size());
    Lines.push_back(Written.substr(At, End - At - (End > At && Written[End - 1] == '\r' ? 1 : 0)));
    At = End + 1;
  }
  TResultsFileSource* S = Sources()[u"src/f.txt"];
  ASSERT_NE(S, nullptr);
  ASSERT_GT(S->Contexts.size(), 300u);
  for (const auto& C : S->Contexts) {
    ASSERT_GE(C->ContextNumber, 1);
    ASSERT_LE(size_t(C->ContextNumber), Lines.size());
    EXPECT_EQ(Range("src/f.txt", C->TargetStart, C->TargetStop), Lines[size_t(C->ContextNumber - 1)])
        << "context " << C->ContextNumber << " at " << C->FileStart;
  }
}

// Copies below a target folder: the record names the copy, whose item in the selection is made and linked with
// it, and not searched; a file copied unchanged by "copy all" gets a record without replacements.
TEST_F(TargetRecordTest, CopiesAreRecordedWithTheirOwnItems) {
  Write("src/a.txt", "old old");
  Write("src/b.txt", "same");
  auto A = Replace({u"old"}, {u"newer"});
  A->TargetType = ttCopyAll;
  A->TargetDest = tdFolderTree;
  A->TargetLocation = PathOf("out") + u"/";
  Execute(*A);
  EXPECT_EQ(Read("out/a.txt"), "newer newer");
  EXPECT_EQ(Read("out/b.txt"), "same");
  TResultsFileTarget* T = TargetOf("out/a.txt");
  ASSERT_NE(T, nullptr);
  ASSERT_EQ(T->Replacements.size(), 2u);
  for (TResultsMatch* M : T->Replacements) EXPECT_EQ(Range("out/a.txt", M->TargetStart, M->TargetStop), "newer");
  ASSERT_NE(T->FileItem, nullptr);
  EXPECT_EQ(T->FileItem->GetPath(false), PathOf("out/a.txt"));
  EXPECT_EQ(T->FileItem->TargetResults(), T);
  EXPECT_FALSE(T->FileItem->Included);
  TResultsFileTarget* U = TargetOf("out/b.txt");
  ASSERT_NE(U, nullptr);
  EXPECT_TRUE(U->Replacements.empty());
  ASSERT_NE(U->SourceFile, nullptr);
  EXPECT_EQ(U->SourceFile->FileName, PathOf("src/b.txt"));
}

// Collected items and grouped texts land where the target holds them, behind the header and between texts.
TEST_F(TargetRecordTest, CollectedItemsPointAtTheirPlaceInTheTarget) {
  Write("src/a.txt", "x=1; y=22; z=3; w=22");
  auto A = TermsAction(atCollect, {u"[a-z]=(\\d+)"}, stRegex);
  A->ReplaceText = u"<\\1>";
  A->ReplaceTexts = {A->ReplaceText};
  A->TargetType = ttSame;
  A->CollectHeaderFooter = true;
  A->CollectTextHeaderSource = u"[%FILENAME%]\n";
  A->CollectBetweenType = cbtAll;
  A->CollectTextBetween = u", ";
  Execute(*A);
  ASSERT_EQ(Read("src/a.txt"), "[a.txt]\n<1>, <22>, <3>, <22>");
  TResultsFileTarget* T = TargetOf("src/a.txt");
  ASSERT_NE(T, nullptr);
  ASSERT_EQ(T->Replacements.size(), 4u);
  for (TResultsMatch* M : T->Replacements) {
    EXPECT_FALSE(M->TargetReplaced);
    EXPECT_EQ(Range("src/a.txt", M->TargetStart, M->TargetStop), plat::Utf16ToUtf8(M->Replacement));
  }

  // Grouped: each distinct text once, its collect range on it.
  Write("src/a.txt", "x=1; y=22; z=3; w=22");
  A->GroupMatches = true;
  A->CollectSort = rsmAlphaInc;
  Execute(*A);
  ASSERT_EQ(Read("src/a.txt"), "[a.txt]\n<1>, <22>, <3>");
  T = TargetOf("src/a.txt");
  ASSERT_NE(T, nullptr);
  ASSERT_EQ(T->Collected.size(), 3u);
  for (TResultsUniqueMatch* U : T->Collected) {
    EXPECT_EQ(U->Target, T);
    EXPECT_EQ(Range("src/a.txt", U->CollectStart, U->CollectStop), plat::Utf16ToUtf8(U->Text));
  }
}

// Targets that are not written leave no record, and the file's matches point at none.
TEST_F(TargetRecordTest, NoRecordForATargetNotWritten) {
  Write("src/f.txt", "old");
  auto A = Replace({u"old"}, {u"new"});
  Execute(*A, emPreview);
  EXPECT_EQ(Core.RunResults()->TargetFiles.Count(), 0);
  TResultsFileSource* S = Sources()[u"src/f.txt"];
  ASSERT_NE(S, nullptr);
  ASSERT_EQ(S->Matches.size(), 1u);
  EXPECT_EQ(S->Matches[0]->Target, nullptr);
  EXPECT_EQ(S->TargetFile, nullptr);

  // An abort during the before-write call: nothing written, nothing recorded.
  Core.EditSetup().OnBeforeWrite = [this](const std::u16string&, const std::u16string&) { Core.Abort(); };
  Execute(*A);
  EXPECT_EQ(Read("src/f.txt"), "old");
  EXPECT_EQ(Core.RunResults()->TargetFiles.Count(), 0);
  S = Sources()[u"src/f.txt"];
  if (S) {
    EXPECT_EQ(S->TargetFile, nullptr);
    for (const auto& M : S->Matches) EXPECT_EQ(M->Target, nullptr);
  }
}

}  // namespace

namespace {

// Documents that are archives are written as a whole: the document's copy holds every part, each changed part is
// rewritten in it, the document is recorded once (undo and results); a document whose backup cannot be made is
// left alone with an error on it, and none of its parts is written.
class DocumentTargetTest : public TargetRecordTest {
 protected:
  DocumentTargetTest() { P.ArchiveEnds.push_back({u".docz", afZipDoc}); }
  void ExecuteDocuments(const TTarvexAction& A) {
    Sel = ArchiveSelection();
    Run(A, *Sel, emExecute);
  }
  // The items of the zip at Path (below the temporary folder), by name.
  std::map<std::string, std::string> Items(const std::string& Name) {
    std::map<std::string, std::string> Out;
    const std::string Zip = Read(Name);
    int64_t Total = 1 << 20;
    plat::TZipMemoryReader Reader(Zip, 1 << 20, Total);
    for (std::string Entry; Reader.NextEntry(Entry);)
      while (Reader.ReadBlock(Out[Entry])) {
      }
    return Out;
  }
};

TEST_F(DocumentTargetTest, CopiesHoldEveryPartAndTheDocumentIsRecordedOnce) {
  WriteZip("src/d.docz", {{"content.xml", "<c>old and old</c>"}, {"styles.xml", "<s/>"}, {"meta.xml", "<m>old</m>"}});
  WriteZip("src/quiet.docz", {{"content.xml", "<c>nothing</c>"}});
  auto A = Replace({u"old"}, {u"new"});
  A->TargetType = ttCopyAll;
  A->TargetDest = tdFolderTree;
  A->TargetLocation = PathOf("out") + u"/";
  ExecuteDocuments(*A);
  EXPECT_TRUE(Errors().empty());
  using Parts = std::map<std::string, std::string>;
  EXPECT_EQ(Items("out/src/d.docz"),
            (Parts{{"content.xml", "<c>new and new</c>"}, {"styles.xml", "<s/>"}, {"meta.xml", "<m>new</m>"}}));
  EXPECT_EQ(Items("out/src/quiet.docz"), (Parts{{"content.xml", "<c>nothing</c>"}}));
  EXPECT_EQ(Items("src/d.docz")["content.xml"], "<c>old and old</c>");
  // One undo record per document, none for its parts.
  std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction();
  ASSERT_NE(Undo, nullptr);
  std::set<std::u16string> Recorded;
  for (auto& F : Undo->Files) Recorded.insert(F->SourceFile);
  EXPECT_EQ(Recorded, (std::set<std::u16string>{PathOf("src/d.docz"), PathOf("src/quiet.docz")}));
  for (auto& F : Undo->Files) EXPECT_GT(F->TargetSize, 0) << plat::Utf16ToUtf8(F->TargetFile);
  // The results hold the document's target and each rewritten part's, the part's replacements in it.
  EXPECT_NE(TargetOf("out/src/d.docz"), nullptr);
  TResultsFileTarget* Part = nullptr;
  for (TResultsFileTarget* T : Core.RunResults()->TargetFiles)
    if (T->FileName == PathOf("out/src/d.docz") + u"::content.xml") Part = T;
  ASSERT_NE(Part, nullptr);
  EXPECT_EQ(Part->Replacements.size(), 2u);
}

TEST_F(DocumentTargetTest, ADocumentWhoseBackupFailsIsLeftAlone) {
  WriteZip("src/d.docz", {{"content.xml", "<c>old</c>"}, {"meta.xml", "<m>old</m>"}});
  Write("blocked", "a file where the backup folder should be");
  const std::string Before = Read("src/d.docz");
  auto A = Replace({u"old"}, {u"new"});
  A->BackupType = btSingleBak;
  A->BackupDest = bdSingleFolder;
  A->BackupLocation = PathOf("blocked") + u"/";
  ExecuteDocuments(*A);
  EXPECT_EQ(Read("src/d.docz"), Before);
  bool Reported = false;
  for (const auto& [Kind, Text] : Errors()) Reported |= Kind == tveBackupFail;
  for (const auto& [Name, F] : Sources()) Reported |= F->ErrorType == tveBackupFail;
  EXPECT_TRUE(Reported);
  EXPECT_EQ(Core.TakeUndoAction(), nullptr);
}

}  // namespace
