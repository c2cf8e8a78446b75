// The run controller at the start of a step: a step that searches the target files of an earlier step (with and
// without targets), file listings imported into the selection, and running out of memory while listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/TestFolders.h"
#include "ReadTestSupport.h"
#include "model/TarvexImportFileList.h"
#include "platform/strings.h"

namespace {

using namespace readtest;
namespace fs = std::filesystem;

class RunStepsTest : public ReadTest {
 protected:
  // A collect of "x" and a digit into out/all.txt.
  std::unique_ptr<TTarvexAction> CollectInto(const std::string& Target) {
    auto A = TermsAction(atCollect, {u"x[0-9]"}, stRegex);
    A->TargetType = ttSingle;
    A->TargetLocation = PathOf(Target);
    A->TargetOrder = toAlphaInc;
    A->CollectBetweenType = cbtAll;
    A->CollectTextBetween = u" ";
    return A;
  }
  // Runs a sequence of the given steps (the first over src/) and waits for its end.
  void RunSequence(TTarvexSequence& Seq, TExecutionMode Mode) {
    Core.SetSequence(&Seq);
    auto Sel = Selection("src");
    Core.SetFileSelection(*Sel);
    Core.Compile();
    Ended = false;
    Start(Mode);
  }
  // The files a step searched, relative to the temporary folder, with their match counts.
  std::map<std::string, int64_t> Searched(const TTarvexResults& R) const {
    std::map<std::string, int64_t> M;
    const std::string Base = Temp.Path().string() + "/";
    for (TResultsFileSource* F : R.SourceFiles) M[plat::Utf16ToUtf8(F->FileName).substr(Base.size())] = F->MatchCount();
    return M;
  }
};

TEST_F(RunStepsTest, AStepSearchesTheTargetsOfAnEarlierStep) {
  Write("src/a.txt", "x1 x2");
  Write("src/b.txt", "x3");
  struct Case {
    TExecutionMode Mode;
    std::map<std::string, int64_t> Want;  // what the second step searched
  };
  // In preview the first step writes no target, so the second searches nothing and still ends normally.
  const Case Cases[] = {{emExecute, {{"out/all.txt", 3}}}, {emPreview, {}}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Mode));
    fs::remove_all(Temp.Path() / "out");
    TTarvexSequence Seq;
    Seq.Steps.push_back(std::make_unique<TTarvexSequenceStep>(Selection("src"), CollectInto("out/all.txt")));
    Seq.Steps.push_back(std::make_unique<TTarvexSequenceStep>(nullptr, TermsAction(atSearch, {u"x[0-9]"}, stRegex)));
    Seq.GetStep(1)->FileSelectionType = sfsStepTargets;
    Seq.GetStep(1)->FileSelectionStep = 0;
    RunSequence(Seq, C.Mode);
    std::unique_ptr<TTarvexResults> Taken;
    std::shared_ptr<TTarvexFileSelection> TakenSelection;
    Core.DetachResults(Taken, TakenSelection);  // the last step keeps its results
    ASSERT_NE(Seq.GetStep(1)->Results, nullptr);
    EXPECT_EQ(Searched(*Seq.GetStep(1)->Results), C.Want);
    EXPECT_EQ(Seq.GetStep(1)->Results->ErrorCount(), 0);
  }
}

TEST_F(RunStepsTest, FileListingsAreImportedBeforeTheListing) {
  Write("src/a.txt", "needle");
  Write("src/b.txt", "needle");
  Write("src/c.txt", "needle");
  Write("lists/one.txt", plat::Utf16ToUtf8(PathOf("src/a.txt")) + "\n" + plat::Utf16ToUtf8(PathOf("src/c.txt")) + "\n");
  struct Case {
    std::string Listing;
    std::map<std::string, int64_t> Want;
    bool Error;
  };
  const Case Cases[] = {
      {"lists/one.txt", {{"src/a.txt", 1}, {"src/c.txt", 1}}, false},
      {"lists/missing.txt", {}, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Listing);
    // A selection without marks: only what the listing names is searched.
    auto Sel = std::make_unique<TTarvexFileSelection>(true, false);
    Sel->ImportList = std::make_unique<TTarvexImportFileList>();
    Sel->ImportList->Listings = {PathOf(C.Listing)};
    Ended = false;
    Run(*TermsAction(atSearch, {u"needle"}), *Sel);
    EXPECT_EQ(Searched(*Core.RunResults()), C.Want);
    EXPECT_EQ(Core.RunResults()->ErrorCount() > 0, C.Error);
  }
}

// Preferences whose file exclusion runs out of memory for one name, as the listing asks about every file.
class TOutOfMemoryPrefs : public TReadPrefs {
 public:
  bool IsExcludedFile(std::u16string_view, std::u16string_view Name) override {
    if (Name == u"huge.txt") throw std::bad_alloc();
    return false;
  }
};

TEST_F(RunStepsTest, RunningOutOfMemoryWhileListingStopsTheRun) {
  Write("src/a.txt", "x1");
  Write("src/huge.txt", "x2");
  TOutOfMemoryPrefs Prefs;
  TSearchPrefsScope Scope(Prefs);
  auto Sel = Selection("src");
  Run(*CollectInto("out/all.txt"), *Sel, emExecute);
  EXPECT_EQ(Finished, 1);
  EXPECT_TRUE(Core.Stopped());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].first, tveOutOfMemory) << int(Errors()[0].first) << plat::Utf16ToUtf8(Errors()[0].second);
  // A stopped run searches nothing more and writes no target.
  EXPECT_TRUE(Sources().empty());
  EXPECT_FALSE(fs::exists(Temp.Path() / "out/all.txt"));
  EXPECT_EQ(TempFilesLeft(), 0);
}

}  // namespace
