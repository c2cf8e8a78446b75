// The worker's searching stage through whole runs: matches by action type, empty matches, "findall", the
// delete types, grouping, the stop rule of find, inverted finds and quick runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadTestSupport.h"
#include "platform/strings.h"

namespace {

using namespace readtest;

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class SearchStageTest : public ReadTest {
 protected:
  TResultsFileSource& RunOne(const TTarvexAction& A, const std::string& Content, TExecutionMode Mode = emPreview) {
    Write("f.txt", Content);
    auto Sel = Selection();
    Ended = false;
    Run(A, *Sel, Mode);
    auto* F = Sources()[u"f.txt"];
    EXPECT_NE(F, nullptr);
    static TResultsFileSource none;
    return F ? *F : none;
  }
};

TEST_F(SearchStageTest, EmptyMatchesAreSkippedBySearchesAndReplacedByReplaces) {
  auto S = TermsAction(atSearch, {u"x*"}, stRegex);
  TResultsFileSource& Found = RunOne(*S, "axb");
  EXPECT_EQ(Found.MatchCount(), 1);  // only "x"
  EXPECT_EQ(Found.Matches.size(), 1u);

  auto R = TermsAction(atReplace, {u"x*"}, stRegex);
  R->ReplaceText = u"-";
  TResultsFileSource& Replaced = RunOne(*R, "ab");
  // An empty match at every position, the end included: each inserts the replacement.
  ASSERT_EQ(Replaced.Matches.size(), 3u);
  for (const auto& M : Replaced.Matches) {
    EXPECT_TRUE(M->IsEmpty());
    EXPECT_EQ(M->Replacement, u"-");
  }
  EXPECT_EQ(Replaced.Matches[1]->FileStart, 1);
  EXPECT_EQ(Replaced.Matches[2]->FileStart, 2);
}

TEST_F(SearchStageTest, FindAllNeedsEveryTerm) {
  auto A = TermsAction(atSearch, {u"alpha", u"beta"});
  A->FindAll = true;
  TResultsFileSource& One = RunOne(*A, "alpha alpha");
  EXPECT_FALSE(One.Matched);
  EXPECT_EQ(One.MatchCount(), 0);
  EXPECT_TRUE(One.Matches.empty());
  TResultsFileSource& Both = RunOne(*A, "alpha beta alpha");
  EXPECT_TRUE(Both.Matched);
  EXPECT_EQ(Both.MatchCount(), 3);
}

TEST_F(SearchStageTest, DeleteTypesKeepWhatTheyShould) {
  struct Case {
    TDeleteType Type;
    std::vector<std::u16string> Terms;
    const char* Content;
    std::vector<std::u16string> Kept;  // per match: what stays in its place
  } Cases[] = {
      // Case ignored: "A" repeats "a".
      {dtDuplicate, {u"a", u"b"}, "a A b a b", {u"a", u"", u"b", u"", u""}},
      {dtDuplicateTerm, {u"a", u"b"}, "a b a b", {u"a", u"b", u"", u""}},
      {dtSecond, {u"a", u"b"}, "b a b a", {u"b", u"", u"", u""}},
      {dtSecondTerm, {u"a", u"b"}, "a a b a b", {u"a", u"", u"b", u"", u""}},
      {dtAll, {u"a"}, "a a", {u"", u""}},
  };
  for (const Case& C : Cases) {
    auto A = TermsAction(atDelete, C.Terms);
    A->Concurrent = true;
    A->DeleteType = C.Type;
    TResultsFileSource& F = RunOne(*A, C.Content);
    EXPECT_EQ(Replacements(F), C.Kept) << "delete type " << int(C.Type);
    EXPECT_TRUE(F.Matched);
  }
}

TEST_F(SearchStageTest, FindStopsAtTheFirstPassThatDecides) {
  // One worker: the run-wide counts per term show which passes ran.
  P.GrepThreadsMin = 1;
  for (bool findAll : {false, true}) {
    auto A = TermsAction(atFind, {u"alpha", u"beta"});
    A->FindAll = findAll;
    TResultsFileSource& F = RunOne(*A, "alpha beta alpha beta");
    EXPECT_TRUE(F.Matched);
    ASSERT_EQ(Core.RunTermTotals().size(), 2u);
    EXPECT_EQ(Core.RunTermTotals()[0], 1) << "findall " << findAll;  // the first match decides its pass
    EXPECT_EQ(Core.RunTermTotals()[1], findAll ? 1 : 0) << "findall " << findAll;
  }
  // Inverted: found because it lacks the terms.
  auto Inv = TermsAction(atFind, {u"alpha"});
  Inv->Sectioning.InvertResults = true;
  EXPECT_FALSE(RunOne(*Inv, "alpha").Matched);
  EXPECT_TRUE(RunOne(*Inv, "gamma").Matched);
}

TEST_F(SearchStageTest, GroupingCountsUniqueTextsAndDropsRareOnes) {
  auto A = TermsAction(atSearch, {u"[a-c]"}, stRegex);
  A->GroupMatches = true;
  TResultsFileSource& F = RunOne(*A, "a b a c a b");
  EXPECT_TRUE(F.Matched);
  EXPECT_EQ(F.MatchCount(), 6);
  EXPECT_EQ(F.UniqueMatchCount, 3);
  A->CollectMinimum = 2;
  TResultsFileSource& Pruned = RunOne(*A, "a b a c a b");
  EXPECT_EQ(Pruned.UniqueMatchCount, 2);  // "c" occurs once
  EXPECT_EQ(Pruned.MatchCount(), 5);
  A->CollectMinimum = 4;
  EXPECT_FALSE(RunOne(*A, "a b a c a b").Matched);
}

TEST_F(SearchStageTest, CollectBuildsItsTextAndQuickRunsOnlyCount) {
  auto C = TermsAction(atCollect, {u"(\\d+)"}, stRegex);
  C->ReplaceText = u"<\\1>";
  TResultsFileSource& F = RunOne(*C, "a 12 b 345");
  EXPECT_EQ(Replacements(F), (std::vector<std::u16string>{u"<12>", u"<345>"}));

  auto S = TermsAction(atSearch, {u"needle"});
  TResultsFileSource& Quick = RunOne(*S, "needle needle needle", emQuick);
  EXPECT_EQ(Quick.MatchCount(), 3);
  EXPECT_TRUE(Quick.Matches.empty());
  EXPECT_TRUE(Quick.Matched);
}

// A quick run counts the matches after the first at once when it only counts them: the counts are those a preview
// finds one by one, for runs of a character test (counted at once) and for other regexes (match by match), over
// words with characters beyond ASCII, a word at the very end and a text that is one word.
TEST_F(SearchStageTest, QuickRunsCountWhatAPreviewFinds) {
  const std::string text =
      "caf\xC3\xA9 au lait, I\xC2\xB2"
      "C bus_2 \xE2\x80\x94 x y z\nend";
  struct Row {
    const char16_t* regex;
    std::string content;
    int64_t count;
  } rows[] = {
      {u"\\w+", text, 10},
      {u"[a-z]+", text, 10},
      {u"\\w{3,}", text, 5},
      {u"\\w+\\b", text, 10},
      {u"\\w+", "one", 1},
      {u"\\d+", "a1b22c333", 3},
      // Long enough for whole blocks of units, a letter beyond ASCII and a malformed byte in every few words.
      {u"\\w+", Repeat("ab cd\xC3\xA9 fg\xC3 ", 3000), 9000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.regex) + " in " + r.content);
    auto A = TermsAction(atSearch, {r.regex}, stRegex);
    TResultsFileSource& Preview = RunOne(*A, r.content);
    EXPECT_EQ(Preview.MatchCount(), r.count);
    EXPECT_EQ(static_cast<int64_t>(Preview.Matches.size()), r.count);
    TResultsFileSource& Quick = RunOne(*A, r.content, emQuick);
    EXPECT_EQ(Quick.MatchCount(), r.count);
    EXPECT_TRUE(Quick.Matches.empty());
  }
}

TEST_F(SearchStageTest, FindByNameWithAFilterSearchesTheName) {
  auto A = TermsAction(atFindName, {u"f.t"});
  SetFileFilter(*A, ftAny, {u"inside"});
  EXPECT_TRUE(RunOne(*A, "text inside").Matched);
  TResultsFileSource& Dropped = RunOne(*A, "nothing");
  EXPECT_FALSE(Dropped.Matched);
  EXPECT_TRUE(Dropped.Filtered);
}

}  // namespace
