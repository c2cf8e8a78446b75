// Searching by sections through whole runs: line, line-break, split and section sections, empty lines, line
// breaks of every kind, "invertresults", "findall" taking counts back, "replacesections" and delete type second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadTestSupport.h"
#include "platform/strings.h"

namespace {

using namespace readtest;

std::vector<std::u16string> Texts(const TResultsFileSource& F) {
  std::vector<std::u16string> R;
  for (const auto& M : F.Matches) R.push_back(M->Text);
  return R;
}

class SectionsTest : public OneFileTest {
 protected:
  static std::unique_ptr<TTarvexAction> Sectioned(TActionType Type, std::vector<std::u16string> Terms,
                                                  TSectionType Sections) {
    auto A = TermsAction(Type, std::move(Terms));
    A->Sectioning.SectionType = Sections;
    return A;
  }
};

TEST_F(SectionsTest, LineSectionsAreNumberedByLineAndEveryBreakEndsOne) {
  struct Case {
    const char* Content;
    std::vector<int32_t> Lines;  // the line number of each match's context
  } Cases[] = {
      {"x\n\nx\nx", {1, 3, 4}},       // an empty line counts; the last line without a break is searched
      {"a\r\nx\rx\nx\n", {2, 3, 4}},  // CR LF, a lone CR and a lone LF each end one line
      {"\n\n\nx", {4}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Content);
    auto A = Sectioned(atSearch, {u"x"}, sctLine);
    A->Context.ContextType = ctLine;
    A->Context.Numbering = true;
    TResultsFileSource& F = RunOne(*A, C.Content);
    std::vector<int32_t> lines;
    for (const auto& M : F.Matches) lines.push_back(M->ContextNumber);
    EXPECT_EQ(lines, C.Lines);
  }
}

TEST_F(SectionsTest, InvertResultsGivesTermZeroOverWholeSections) {
  auto A = Sectioned(atSearch, {u"x"}, sctLine);
  A->Sectioning.InvertResults = true;
  TResultsFileSource& F = RunOne(*A, "ax\nbb\n\ncx\ndd");
  EXPECT_EQ(Texts(F), (std::vector<std::u16string>{u"bb", u"dd"}));
  for (const auto& M : F.Matches) EXPECT_EQ(M->SearchTerm, 0);
  EXPECT_EQ(F.MatchCount(), 2);
}

TEST_F(SectionsTest, SplitSectionsSkipEmptyOnesAndKeepTheRest) {
  // A delimiter at the very start gives no empty first section; the text after the last one is a section.
  auto A = Sectioned(atSearch, {u"x"}, sctSplit);
  A->Sectioning.SearchText = u";";
  A->Sectioning.SearchType = stLiteral;
  A->Sectioning.InvertResults = true;
  TResultsFileSource& F = RunOne(*A, ";a;;x;b");
  EXPECT_EQ(Texts(F), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST_F(SectionsTest, SectionTermsMakeTheSections) {
  auto A = Sectioned(atSearch, {u"x"}, sctSection);
  A->Sectioning.SearchText = u"<[^>]*>";
  A->Sectioning.SearchType = stRegex;
  A->Context.ContextType = ctSection;
  TResultsFileSource& F = RunOne(*A, "x <axb> x <x>");
  ASSERT_EQ(F.Matches.size(), 2u);
  EXPECT_EQ(F.Matches[0]->FileStart, 4);
  EXPECT_EQ(F.Matches[0]->FirstContext->Text, u"<axb>");
  EXPECT_EQ(F.Matches[1]->FirstContext->Text, u"<x>");
}

TEST_F(SectionsTest, FindAllTakesBackSectionsMissingATerm) {
  auto A = Sectioned(atSearch, {u"alpha", u"beta"}, sctLine);
  A->FindAll = true;
  TResultsFileSource& F = RunOne(*A, "alpha only\nbeta and alpha\nbeta beta\n");
  EXPECT_EQ(Texts(F), (std::vector<std::u16string>{u"beta", u"alpha"}));
  EXPECT_EQ(F.MatchCount(), 2);
  EXPECT_TRUE(F.Matched);

  TResultsFileSource& None = RunOne(*A, "alpha\nbeta\n");
  EXPECT_EQ(None.MatchCount(), 0);
  EXPECT_FALSE(None.Matched);
}

TEST_F(SectionsTest, FindAllWithInvertListsSectionsMissingATerm) {
  auto A = Sectioned(atSearch, {u"alpha", u"beta"}, sctLine);
  A->FindAll = true;
  A->Sectioning.InvertResults = true;
  A->Sectioning.ReplaceSections = true;
  TResultsFileSource& F = RunOne(*A, "alpha beta\nalpha\nnone\n");
  EXPECT_EQ(Texts(F), (std::vector<std::u16string>{u"alpha", u"none"}));
}

TEST_F(SectionsTest, ReplaceSectionsReplacesWholeLines) {
  auto A = Sectioned(atReplace, {u"b"}, sctLine);
  A->ReplaceText = u"-";
  A->Sectioning.ReplaceSections = true;
  TResultsFileSource& F = RunOne(*A, "abc\nxyz\nbb");
  ASSERT_EQ(F.Matches.size(), 2u);
  EXPECT_EQ(F.Matches[0]->Text, u"abc");
  EXPECT_EQ(F.Matches[0]->Replacement, u"-");
  EXPECT_EQ(F.Matches[1]->Text, u"bb");
}

TEST_F(SectionsTest, DeleteSecondKeepsTheFirstLineWithAMatch) {
  auto Whole = Sectioned(atDelete, {u"x"}, sctLineBreaks);
  Whole->DeleteType = dtSecond;
  Whole->Sectioning.ReplaceSections = true;
  TResultsFileSource& F = RunOne(*Whole, "a\nx1\nb\nx2\nx3\n");
  ASSERT_EQ(F.Matches.size(), 3u);
  // The line break goes with the line.
  EXPECT_EQ(F.Matches[0]->Text, u"x1\n");
  EXPECT_EQ(F.Matches[0]->Replacement, u"x1\n");
  EXPECT_EQ(F.Matches[1]->Text, u"x2\n");
  EXPECT_EQ(F.Matches[1]->Replacement, u"");
  EXPECT_EQ(F.Matches[2]->Replacement, u"");

  auto Matched = Sectioned(atDelete, {u"x"}, sctLineBreaks);
  Matched->DeleteType = dtSecond;
  TResultsFileSource& G = RunOne(*Matched, "a\nx1\nb\nx2\n");
  ASSERT_EQ(G.Matches.size(), 2u);
  EXPECT_EQ(G.Matches[1]->Text, u"x");  // only the matched text goes
  EXPECT_EQ(G.Matches[1]->Replacement, u"");
}

TEST_F(SectionsTest, ExtraLinesAroundLineSections) {
  auto A = Sectioned(atSearch, {u"x"}, sctLine);
  A->Context.ContextType = ctLine;
  A->Context.Numbering = true;
  A->Context.ExtraBefore = 1;
  A->Context.ExtraAfter = 1;
  TResultsFileSource& F = RunOne(*A, "l1\nl2\nx3\nl4\nl5");
  ASSERT_EQ(F.Matches.size(), 1u);
  ASSERT_NE(F.Matches[0]->FirstContextExtra, nullptr);
  ASSERT_NE(F.Matches[0]->LastContextExtra, nullptr);
  EXPECT_EQ(F.Matches[0]->FirstContextExtra->Text, u"l2");
  EXPECT_EQ(F.Matches[0]->LastContextExtra->Text, u"l4");
  EXPECT_EQ(F.Matches[0]->LastContextExtra->ContextNumber, 4);
}

TEST_F(SectionsTest, FindStopsAtTheFirstMatchingSection) {
  auto A = Sectioned(atFind, {u"x"}, sctLine);
  TResultsFileSource& F = RunOne(*A, "a\nx\nx\n");
  EXPECT_TRUE(F.Matched);
  auto Inv = Sectioned(atFind, {u"x"}, sctLine);
  Inv->Sectioning.InvertResults = true;
  TResultsFileSource& G = RunOne(*Inv, "x\nx\n");
  EXPECT_FALSE(G.Matched);
}

}  // namespace

namespace {

// "findall" over lines with every way a match is kept: grouped texts, collected texts, only counted. The lines
// missing a term give nothing, whatever the matches of the others became.
TEST_F(SectionsTest, FindAllTakesBackGroupedCollectedAndCountedMatches) {
  const char* content = "alpha only\nbeta and alpha\nbeta beta\nalpha beta\n";
  struct Case {
    const char* Name;
    TActionType Type;
    bool Group;
    TExecutionMode Mode;
    int64_t Count;
    std::vector<std::u16string> Uniques;  // "text:count"
  } Cases[] = {
      {"grouped", atSearch, true, emPreview, 4, {u"alpha:2", u"beta:2"}},
      {"collected and grouped", atCollect, true, emPreview, 4, {u"<alpha>:2", u"<beta>:2"}},
      {"counted", atSearch, false, emQuick, 4, {}},
      {"grouped and counted", atSearch, true, emQuick, 4, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto A = Sectioned(C.Type, {u"alpha", u"beta"}, sctLine);
    A->FindAll = true;
    A->GroupMatches = C.Group;
    if (C.Type == atCollect) {
      A->SearchType = stRegexList;
      A->SearchTexts = {u"(alpha)", u"(beta)"};
      A->ReplaceTexts = {u"<\\1>", u"<\\1>"};
    }
    Write("f.txt", content);
    auto Sel = Selection();
    Run(*A, *Sel, C.Mode);
    TResultsFileSource* F = Sources()[u"f.txt"];
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->MatchCount(), C.Count);
    std::vector<std::u16string> uniques;
    for (const auto& U : F->UniqueMatches)
      uniques.push_back(U->Text + u":" + plat::Utf8ToUtf16(std::to_string(U->MatchCount)));
    std::sort(uniques.begin(), uniques.end());
    EXPECT_EQ(uniques, C.Uniques);
  }
}

}  // namespace

namespace {

TEST_F(SectionsTest, EveryPassInsideASectionFindsItsLines) {
  // Terms searched one after another go back to the section's start; the lines keep their file numbers.
  auto A = Sectioned(atSearch, {u"b", u"a"}, sctSplit);
  A->Concurrent = false;
  A->Sectioning.SearchType = stLiteral;
  A->Sectioning.SearchText = u";";
  A->Context.ContextType = ctLine;
  A->Context.Numbering = true;
  TResultsFileSource& F = RunOne(*A, "xa\nb;a\nb");
  std::vector<std::string> found;
  for (const auto& M : F.Matches)
    found.push_back(std::to_string(M->FileStart) + "@" + std::to_string(M->ContextNumber));
  EXPECT_EQ(found, (std::vector<std::string>{"1@1", "3@2", "5@2", "7@3"}));
}

}  // namespace

namespace {

TEST_F(SectionsTest, LongLineSectionsGiveContextsOfTheLimit) {
  // A line section longer than the limit is shown in pieces of the limit, each with the line's number.
  P.ContextLimit = 1000;
  std::string content = "short x\n" + std::string(5000, 'a') + "\nend";
  content[8 + 2500] = 'x';
  auto A = Sectioned(atSearch, {u"x"}, sctLine);
  A->Context.ContextType = ctLine;
  A->Context.Numbering = true;
  A->Context.ExtraAfter = 1;
  TResultsFileSource& F = RunOne(*A, content);
  ASSERT_EQ(F.Matches.size(), 2u);
  EXPECT_EQ(F.Matches[0]->FirstContext->Text, u"short x");
  // Its extra line is the first piece of the long line.
  ASSERT_NE(F.Matches[0]->LastContextExtra, nullptr);
  EXPECT_EQ(F.Matches[0]->LastContextExtra->Text.size(), 1000u);
  const TResultsMatch& M = *F.Matches[1];
  EXPECT_EQ(M.FirstContext->Text.size(), 1000u);
  EXPECT_EQ(M.FirstContext->FileStart, 8 + 2000);
  EXPECT_EQ(M.ContextNumber, 2);
  EXPECT_EQ(M.ContextStart, 501);
  ASSERT_NE(M.LastContextExtra, nullptr);
  EXPECT_EQ(M.LastContextExtra->Text.size(), 1000u);
  EXPECT_EQ(M.LastContextExtra->ContextNumber, 2);
}

}  // namespace
