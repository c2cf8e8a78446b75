// Placeholders whose values change while a file is searched, through whole runs: match numbers before each search,
// the match itself for its replacement, the section or line and its number, the file's size; and the named groups
// of the file filter and of the sections, which the main part refers to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadTestSupport.h"
#include "platform/strings.h"

namespace {

using namespace readtest;

std::vector<int64_t> Starts(const TResultsFileSource& F) {
  std::vector<int64_t> R;
  for (const auto& M : F.Matches) R.push_back(M->FileStart);
  return R;
}

using PlaceholderTest = OneFileTest;

TEST_F(PlaceholderTest, ReplacementsTakeTheValuesOfTheirMatch) {
  struct Case {
    const char* Name;
    TSectionType Sections;
    const char16_t* Search;
    const char16_t* Replace;
    const char* Content;
    std::vector<std::u16string> Expected;
  } Cases[] = {
      {"match numbers", sctWholeFile, u"x", u"%MATCHN%", "x x x", {u"1", u"2", u"3"}},
      {"match start", sctWholeFile, u"x", u"%MATCHSTART%", "ax bx", {u"1", u"4"}},
      {"line numbers", sctLine, u"x", u"<%LINEN%>", "a\nx\n\nxx", {u"<2>", u"<4>", u"<4>"}},
      {"numbers in a line", sctLine, u"x", u"%MATCHSECTIONN%", "xx\nx", {u"1", u"2", u"1"}},
      {"the line", sctLine, u"x", u"[%LINE%]", "ax\nxb", {u"[ax]", u"[xb]"}},
      {"the file size", sctWholeFile, u"x", u"%FILESIZE%", "x and x", {u"7", u"7"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto A = TermsAction(atReplace, {C.Search});
    A->ReplaceText = C.Replace;
    A->Sectioning.SectionType = C.Sections;
    EXPECT_EQ(Replacements(RunOne(*A, C.Content)), C.Expected);
  }
}

TEST_F(PlaceholderTest, SplitSectionsGiveTheirTextAndNumber) {
  auto A = TermsAction(atReplace, {u"b"});
  A->ReplaceText = u"%SECTIONN%:%SECTION%";
  A->Sectioning.SectionType = sctSplit;
  A->Sectioning.SearchType = stLiteral;
  A->Sectioning.SearchText = u";";
  EXPECT_EQ(Replacements(RunOne(*A, ";ab;;cb;d")), (std::vector<std::u16string>{u"1:ab", u"2:cb"}));
}

TEST_F(PlaceholderTest, SplitDelimitersTakeTheNumberOfTheSectionToCome) {
  // "#1" ends section 1 and "#2" section 2; no "#3" follows, so "c#1d" is section 3.
  auto A = TermsAction(atSearch, {u"#1"});
  A->Sectioning.SectionType = sctSplit;
  A->Sectioning.SearchType = stLiteral;
  A->Sectioning.SearchText = u"#%SECTIONN%";
  EXPECT_EQ(Starts(RunOne(*A, "a#1b#2c#1d")), (std::vector<int64_t>{7}));
}

TEST_F(PlaceholderTest, LiteralTermsAreRebuiltBeforeEachSearch) {
  // The term names the number of the match it looks for: "item1", then "item2" after it, then "item3".
  auto A = TermsAction(atSearch, {u"item%MATCHN%"});
  EXPECT_EQ(Starts(RunOne(*A, "item1 item3 item2 item3")), (std::vector<int64_t>{0, 12, 18}));
}

TEST_F(PlaceholderTest, MainPartRefersToNamedGroupsOfFilterAndSections) {
  // The filter captures the key at the top of the file; the main part replaces each "?" with it.
  auto A = TermsAction(atReplace, {u"\\?"}, stRegex);
  A->ReplaceText = u"${key}";
  A->FileFilter.FilterType = ftAny;
  A->FileFilter.SearchType = stRegex;
  A->FileFilter.SearchText = u"key=(?<key>\\w+)";
  A->FileFilter.TextEnabled.assign(1, true);
  EXPECT_EQ(Replacements(RunOne(*A, "key=abc\n? and ?")), (std::vector<std::u16string>{u"abc", u"abc"}));
  // Through a forward reader whose window has long left the capture behind.
  Core.EditSetup().OnWorkerItem = [](TTarvexThread& W) {
    W.MemoryBufferLimit = 10;
    W.ReaderWindowSize = 16;
  };
  EXPECT_EQ(Replacements(RunOne(*A, "key=abc\n" + std::string(200, '.') + "?")), (std::vector<std::u16string>{u"abc"}));
  Core.EditSetup().OnWorkerItem = nullptr;

  // Each section's own capture.
  auto S = TermsAction(atReplace, {u"\\?"}, stRegex);
  S->ReplaceText = u"${name}";
  S->Sectioning.SectionType = sctSection;
  S->Sectioning.SearchType = stRegex;
  S->Sectioning.SearchText = u"(?<name>[a-z]+):[^;]*";
  EXPECT_EQ(Replacements(RunOne(*S, "one: ?;two: ? ?")), (std::vector<std::u16string>{u"one", u"two", u"two"}));
}

}  // namespace
