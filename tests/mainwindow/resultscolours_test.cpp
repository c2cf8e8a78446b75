// Colouring and clicks of the results texts: every category to its palette colour, a click on each kind of
// piece to the event that names its record, and the colour sample's runs on their words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResultsFixture.h"
#include "editorfeatures/SyntaxPresets.h"
#include "mainwindow/SyntaxParserTarvex.h"

using namespace results_fixture;

namespace {

TEST(ResultsColours, EveryCategoryTakesItsPaletteColour) {
  // A palette whose colour i has the foreground i, so that each category shows where its colour came from.
  TSyntaxColorsTarvex palette;
  ASSERT_EQ(palette.Count(), TSyntaxParserTarvex::kPaletteSize);
  for (int i = 0; i < palette.Count(); ++i) palette.GetColors(i).FGColor = static_cast<TColor>(i);
  TSyntaxParserTarvex parser;
  parser.SetColors(palette);
  EXPECT_EQ(parser.GetColorCount(), 24);
  // Each kind of text to the palette entry the preferences name for it.
  struct TCase {
    int32_t Category;
    TResultsCategory PaletteEntry;
  };
  const TCase cases[] = {
      {kCatPlain, rcPlainText},
      {kCatMatch, rcMatchedText},
      {kCatReplaced, rcReplacedText},
      {kCatReplacement, rcCollectedText},
      {kCatFountain, rcFountain1},  // a match of the first search term
      {kCatFountain + 5, rcFountain6},
      {kCatFountain + 9, rcFountain10},
      {kCatError, rcErrorMessage},
      {kCatSourcePath, rcFileName},
      {kCatTargetPath, rcFileName},
      {kCatBackupPath, rcFileName},
      {kCatNumber, rcSectionNumber},
      {kCatNumber + 1, rcSectionNumber},
      {kCatGroupCount, rcMatchCount},
      {kCatTotals, rcMatchCount},
      {kCatNote, rcWarningMessage},
      {TSyntaxParserTarvex::kCatStepHeader, rcStepHeader},
      {TSyntaxParserTarvex::kCatStepHeader + 1, rcPlainText},  // no category: plain
      {-1, rcPlainText},
      {1000, rcPlainText},
  };
  for (const TCase& c : cases) {
    ASSERT_NE(parser.GetColor(c.Category), nullptr);
    EXPECT_EQ(parser.GetColor(c.Category)->FGColor, static_cast<TColor>(c.PaletteEntry)) << c.Category;
  }
  EXPECT_EQ(parser.GetColorName(1), u"");
}

// What a click reports, recorded as text.
struct TClicks {
  std::vector<std::string> Seen;
  void Attach(TSyntaxParserTarvex& P) {
    P.OnFile = [this](const TResultsFile& F) { Seen.push_back("file " + Utf8(F.FileName)); };
    P.OnContext = [this](const TResultsContext& C) { Seen.push_back("context " + Utf8(C.Text)); };
    P.OnMatch = [this](const TResultsMatch& M, bool Target) {
      Seen.push_back(std::string(Target ? "target " : "match ") + Utf8(M.Text));
    };
    P.OnUniqueFileMatch = [this](const TResultsUniqueFileMatch&) { Seen.push_back("file unique"); };
    P.OnUniqueGlobalMatch = [this](const TResultsUniqueGlobalMatch&) { Seen.push_back("global unique"); };
  }
};

// The byte offset of the first occurrence of Word in the text, plus Into characters.
int64_t At(const TTarvexData& D, const std::u16string& Word, int64_t Into = 0) {
  const size_t at = D.Text().find(Word);
  EXPECT_NE(at, std::u16string::npos) << Utf8(Word);
  return 2 * (static_cast<int64_t>(at) + Into);
}

TEST(ResultsColours, ClicksReportTheRecordUnderThem) {
  TTarvexResults r;
  r.ActionType = atReplace;
  TResultsFileSource* a = AddFile(r, u"/d/a.txt", {u"one needle"}, u"needle");
  a->Matches[0]->SetReplacement(u"pin");
  TResultsFileSource* b = AddFile(r, u"/d/B.txt", {u"needle two"}, u"needle");
  b->Matches[0]->SetReplacement(u"pin");
  TResultsFileTarget inPlace;  // b was changed in place: its target has its path, in another case
  inPlace.FileName = u"/D/b.TXT";
  b->TargetFile = &inPlace;

  TSyntaxParserTarvex parser;
  TClicks clicks;
  clicks.Attach(parser);
  TTarvexData d(&r, Opts(rdoMatchContextNumber, rgoFile, rtoNone, rsfNone, rsmNone, rroInline), false);
  d.BuildResults(nullptr);
  ASSERT_EQ(Lines(d), "/d/a.txt\n       1  one needlepin\n/d/B.txt\nTARGET:   /D/b.TXT\n       1  needlepin two\n");
  struct TCase {
    int64_t Offset;
    bool Followed;
    const char* Seen;
  };
  const TCase cases[] = {
      {At(d, u"/d/a.txt", 3), true, "file /d/a.txt"},
      {At(d, u"/D/b.TXT"), true, "file /D/b.TXT"},  // the target
      {At(d, u"1"), true, "context one needle"},    // the context number
      {At(d, u"one"), true, "context one needle"},
      {At(d, u"needlepin", 2), true, "match needle"},
      {At(d, u"needlepin", 7), true, "target needle"},      // the replacement
      {At(d, u"needlepin two", 1), true, "target needle"},  // a file changed in place
      {At(d, u"\r\n"), false, ""},                          // a line break shows no record
      {d.Size, false, ""},
  };
  for (const TCase& c : cases) {
    clicks.Seen.clear();
    EXPECT_EQ(parser.Follow(d, c.Offset), c.Followed) << c.Offset;
    EXPECT_EQ(clicks.Seen, c.Followed ? std::vector<std::string>{c.Seen} : std::vector<std::string>{}) << c.Offset;
  }
  // Through the parser's own text, as the editor calls it.
  parser.SetData(&d.Runs(), &d);
  clicks.Seen.clear();
  EXPECT_TRUE(parser.DoAction(nullptr, At(d, u"one")));
  EXPECT_EQ(clicks.Seen, std::vector<std::string>{"context one needle"});

  // Groups of identical matches: over all files, and within one file.
  TTarvexData groups(&r, Opts(rdoMatch, rgoMatch, rtoGroup), false);
  groups.BuildResults(nullptr);
  clicks.Seen.clear();
  EXPECT_TRUE(parser.Follow(groups, At(groups, u"needle")));
  TTarvexData inFile(&r, Opts(rdoMatch, rgoFileMatch, rtoNone, rsfNone, rsmAlphaInc), false);
  inFile.BuildResults(nullptr);
  EXPECT_TRUE(parser.Follow(inFile, At(inFile, u"needle")));
  EXPECT_EQ(clicks.Seen, (std::vector<std::string>{"global unique", "file unique"}));
  b->TargetFile = nullptr;
}

TEST(ResultsColours, SampleRunsStartOnTheirWords) {
  std::u16string text;
  TSyntaxDataStatic runs;
  ResultsColorSample(text, runs);
  struct TCase {
    int32_t Category;
    const char16_t* Word;
  };
  const TCase cases[] = {{23, u"First and only step"},
                         {15, u"C:\\My Documents\\source"},
                         {18, u"1"},
                         {1, u"match"},
                         {18, u"2"},
                         {2, u"before"},
                         {3, u"after"},
                         {21, u"2 matches"},
                         {22, u"Warning"},
                         {14, u"Error"},
                         {15, u"C:\\My Documents\\fountain"},
                         {4, u"one"},
                         {5, u"two"},
                         {6, u"three"},
                         {7, u"four"},
                         {8, u"five"},
                         {9, u"six"},
                         {10, u"seven"},
                         {11, u"eight"},
                         {12, u"nine"},
                         {13, u"ten"},
                         {21, u"10 matches"}};
  size_t found = 0;
  for (int32_t i = 0; i < runs.RunCount(); ++i) {
    const TSyntax& run = runs.GetRun(i);
    ASSERT_EQ(run.Start % 2, 0);
    if (run.Color == 0) continue;
    ASSERT_LT(found, std::size(cases));
    const TCase& c = cases[found++];
    EXPECT_EQ(run.Color, c.Category) << i;
    EXPECT_EQ(text.substr(static_cast<size_t>(run.Start / 2), std::u16string_view(c.Word).size()), c.Word) << i;
  }
  EXPECT_EQ(found, std::size(cases));
}

}  // namespace
