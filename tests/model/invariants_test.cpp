// The invariant checks of the results and the file selection: sound data passes, each broken rule is named, and
// the check stops the program when one breaks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "model/TarvexFileSelection.h"
#include "model/TarvexInvariants.h"
#include "model/TarvexResults.h"

namespace {

// A matched source record with matches at the given ranges, in the order given.
TResultsFileSource* AddSource(TTarvexResults& R, std::u16string Name,
                              std::initializer_list<std::pair<int64_t, int64_t>> Ranges) {
  auto f = std::make_unique<TResultsFileSource>();
  f->FileName = std::move(Name);
  for (const auto& [Start, Stop] : Ranges) f->AddMatch(0, u"m", 0, 0, {}, Start, Stop);
  f->MatchCountValue = static_cast<int64_t>(Ranges.size());
  f->Matched = true;
  TResultsFileSource* Added = f.get();
  R.SourceFiles.Add(f.release());
  return Added;
}

// Results with two sources whose matches are in file order (equal starts ordered by stop) and one target.
void FillResults(TTarvexResults& R) {
  AddSource(R, u"/a", {{0, 3}, {5, 5}, {5, 9}});
  AddSource(R, u"/b", {});
  R.TargetFiles.Add(new TResultsFileTarget);
  R.MatchCount = 3;
  R.MatchedFileCount = 1;
  R.AddError(tveWarnNoResults, {}, false);
}

// A selection with folders and files under its one drive.
void FillSelection(TTarvexFileSelection& S) {
  TFSFolder* a = S.GetDrive(0)->AddFolder(u"a");
  S.GetDrive(0)->AddFolder(u"b");
  a->AddFile(u"x.txt");
  a->AddFile(u"y.txt");
  a->AddFolder(u"deep")->AddFile(u"z.txt");
}

}  // namespace

TEST(Invariants, SoundResultsAndSelectionPass) {
  TTarvexResults R;
  FillResults(R);
  EXPECT_EQ(ResultsFault(R), "");
  TTarvexFileSelection S(true, false);
  FillSelection(S);
  EXPECT_EQ(FileSelectionFault(S), "");
  // And the checks return.
  CheckInvariants(R, "a sound step");
  CheckInvariants(S, "a sound step");
}

TEST(Invariants, EachBrokenRuleOfTheResultsIsNamed) {
  const struct {
    const char* Fault;
    std::function<void(TTarvexResults&)> Break;
  } kCases[] = {
      {"a source record's matches out of file order",
       [](TTarvexResults& R) {
         std::swap(R.SourceFiles.GetItem(0)->Matches[1], R.SourceFiles.GetItem(0)->Matches[2]);
       }},
      {"a source record keeps more matches than it counted",
       [](TTarvexResults& R) { R.SourceFiles.GetItem(0)->MatchCountValue = 2; }},
      {"error types and texts differ in number", [](TTarvexResults& R) { R.ErrorTexts.emplace_back(u"x"); }},
      {"a bookmark whose kind and object disagree",
       [](TTarvexResults& R) {
         R.Bookmarks[3] = {rbkMatch, nullptr};
       }},
      {"a negative run-wide count", [](TTarvexResults& R) { R.StoredMatchCount = -1; }},
  };
  for (const auto& C : kCases) {
    TTarvexResults R;
    FillResults(R);
    C.Break(R);
    EXPECT_EQ(ResultsFault(R), C.Fault);
  }
}

TEST(Invariants, EachBrokenRuleOfTheSelectionIsNamed) {
  const struct {
    const char* Fault;
    std::function<void(TTarvexFileSelection&)> Break;
  } kCases[] = {
      {"a folder's items out of name order",
       [](TTarvexFileSelection& S) {
         TFSFolder* a = S.GetDrive(0)->GetFolder(0);
         std::swap(a->Files[0], a->Files[1]);
       }},
      {"an item whose parent is not the folder that holds it",
       [](TTarvexFileSelection& S) {
         // Deep in the tree, so the walk must reach it.
         TFSFolder* deep = S.GetDrive(0)->GetFolder(0)->GetFolder(0);
         deep->GetFile(0)->Parent = S.GetDrive(0);
       }},
      {"a folder with a negative count",
       [](TTarvexFileSelection& S) { S.GetDrive(0)->GetFolder(1)->MatchedFiles = -1; }},
      {"drives out of name order",
       [](TTarvexFileSelection& S) {
         auto d = std::make_unique<TFSDrive>(&S);
         d->Name = S.GetDrive(0)->Name;
         S.Drives.push_back(std::move(d));
       }},
  };
  for (const auto& C : kCases) {
    TTarvexFileSelection S(true, false);
    FillSelection(S);
    C.Break(S);
    EXPECT_EQ(FileSelectionFault(S), C.Fault);
  }
}

TEST(InvariantsDeathTest, TheCheckStopsTheProgramAtABrokenRule) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TTarvexResults R;
  FillResults(R);
  std::swap(R.SourceFiles.GetItem(0)->Matches[0], R.SourceFiles.GetItem(0)->Matches[1]);
  EXPECT_DEATH(CheckInvariants(R, "the test step"),
               "results broken after the test step: a source record's matches out of file order");
  TTarvexFileSelection S(true, false);
  FillSelection(S);
  S.GetDrive(0)->GetFolder(0)->IncludedFiles = -1;
  EXPECT_DEATH(CheckInvariants(S, "the test step"),
               "file selection broken after the test step: a folder with a negative count");
}
