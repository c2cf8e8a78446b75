// The search module's options and actions: the coupling of the options when their actions run, and the enabled
// and checked states of the actions by the texts, the options and the editor shown.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "editorservices/DMSearch.h"
#include "editorservices/DMSearchFixture.h"

namespace {

using namespace edsvc;
using dmtest::Act;

// The twelve options as a string of 0 and 1 in their stored order.
std::string Bits(const TSearchOptions& O) {
  std::string s;
  for (int i = 0; i < TSearchOptions::kCount; ++i) s += O[i] ? '1' : '0';
  return s;
}
TSearchOptions FromBits(const std::string& S) {
  TSearchOptions o;
  for (int i = 0; i < TSearchOptions::kCount; ++i) o[i] = S[static_cast<size_t>(i)] == '1';
  return o;
}

class DMSearchOptions : public ::testing::Test {
 protected:
  dmtest::TCodeWindow Code{"alpha beta\ngamma alpha\n"};
  TDMSearch M;
  void SetUp() override { M.SetView(std::make_shared<TViewSearchTarget>(&Code.View)); }
  bool Enabled(const char* Name) { return Act(M, Name)->isEnabled(); }
  bool Checked(const char* Name) { return Act(M, Name)->isChecked(); }
};

TEST_F(DMSearchOptions, CouplingRulesOfTheOptionActions) {
  // Order: Regex DotAll Case CaseAdaptive Words AllFiles AllProjects Closed Selection Loop Lines Invert.
  struct Case {
    const char* Before;
    const char* Action;
    const char* After;
  };
  const Case cases[] = {
      {"000000000000", "ActionOptionInvert", "000000000011"},    // Invert brings Lines
      {"000000000011", "ActionOptionLines", "000000000000"},     // no Lines, no Invert
      {"000000000010", "ActionOptionInvert", "000000000011"},    //
      {"000000000011", "ActionOptionInvert", "000000000010"},    // Invert off leaves Lines on
      {"000000000000", "ActionOptionClosed", "000001010000"},    // Closed alone turns all files on
      {"000001000000", "ActionOptionClosed", "000001010000"},    // with all files it only toggles
      {"000001010000", "ActionOptionClosed", "000001000000"},    //
      {"000000110000", "ActionOptionClosed", "000000100000"},    // all projects count as all files
      {"000001100000", "ActionOptionAllFiles", "000000000000"},  // from all projects back to one file
      {"000000001000", "ActionOptionAllFiles", "000001000000"},  // all files and a selection exclude each other
      {"000000001000", "ActionOptionAllProjects", "000000100000"},
      {"000000001000", "ActionOptionClosed", "000001010000"},
      {"000001100000", "ActionOptionSelection", "000000001000"},
      {"001000000000", "ActionOptionCaseAdaptive", "001000000000"},  // disabled while case-sensitive
      {"000000000000", "ActionOptionDotAll", "000000000000"},        // disabled without a regex
      {"100000000000", "ActionOptionDotAll", "110000000000"},
      {"000000000000", "ActionOptionLoop", "000000000100"},
  };
  Code.View.IDE().SelectOffsets(false, 0, 5);  // Selection is enabled only with a selection or a range
  for (const Case& c : cases) {
    M.Opt = FromBits(c.Before);
    M.UpdateActions();
    Act(M, c.Action)->trigger();
    EXPECT_EQ(Bits(M.Opt), c.After) << c.Before << " " << c.Action;
  }
}

TEST_F(DMSearchOptions, CheckedStatesShowTheEffectiveOptions) {
  M.Opt = FromBits("011100010000");  // DotAll without Regex, CaseAdaptive with Case, Closed alone
  M.UpdateActions();
  EXPECT_FALSE(Checked("ActionOptionDotAll"));
  EXPECT_FALSE(Enabled("ActionOptionCaseAdaptive"));
  EXPECT_FALSE(Checked("ActionOptionCaseAdaptive"));
  EXPECT_FALSE(Checked("ActionOptionClosed"));
  EXPECT_FALSE(Checked("ActionOptionAllFiles"));
  // Case off: the adaptive case kept all along shows again.
  Act(M, "ActionOptionCase")->trigger();
  EXPECT_TRUE(M.Opt.OptCaseAdaptive);
  EXPECT_TRUE(Enabled("ActionOptionCaseAdaptive"));
  EXPECT_TRUE(Checked("ActionOptionCaseAdaptive"));
  // All projects alone checks the all-files action too.
  Act(M, "ActionOptionAllProjects")->trigger();
  EXPECT_TRUE(Checked("ActionOptionAllFiles"));
  EXPECT_TRUE(Checked("ActionOptionClosed"));
}

TEST_F(DMSearchOptions, SearchCommandsNeedASearchText) {
  const char* commands[] = {"ActionFindFirst",   "ActionFindFirst10",    "ActionFindFirstN",     "ActionFindNext",
                            "ActionFindNext100", "ActionFindPrev",       "ActionFindPrevN",      "ActionFindLast",
                            "ActionReplaceAll",  "ActionReplaceAllNext", "ActionReplaceAllPrev", "ActionCutMatches",
                            "ActionCopyMatches", "ActionCount",          "ActionFold",           "ActionHighlight"};
  for (const char* a : commands) EXPECT_FALSE(Enabled(a)) << a;
  M.SetSearchText(u"alpha");
  for (const char* a : commands) EXPECT_TRUE(Enabled(a)) << a;
  // A regular expression cannot be searched backwards.
  Act(M, "ActionOptionRegex")->trigger();
  for (const char* a : {"ActionFindPrev", "ActionFindPrev10", "ActionReplacePrev", "ActionReplaceAllPrev"})
    EXPECT_FALSE(Enabled(a)) << a;
  EXPECT_TRUE(Enabled("ActionFindNext"));
}

TEST_F(DMSearchOptions, ReplacingNeedsAWritableEditorAndAFoundText) {
  M.SetSearchText(u"alpha");
  EXPECT_TRUE(Enabled("ActionReplaceAll"));
  EXPECT_FALSE(Enabled("ActionReplace"));  // no search has fixed the text yet
  Act(M, "ActionFindNext")->trigger();     // takes the range, even though nothing is found here
  EXPECT_TRUE(Enabled("ActionReplace"));
  EXPECT_TRUE(Enabled("ActionReplaceNext"));
  Code.View.IDE().ReadOnly = true;
  M.UpdateActions();
  for (const char* a :
       {"ActionReplace", "ActionReplaceNext", "ActionReplaceAll", "ActionReplaceAllNext", "ActionCutMatches"})
    EXPECT_FALSE(Enabled(a)) << a;
  EXPECT_TRUE(Enabled("ActionCopyMatches"));
  EXPECT_TRUE(Enabled("ActionCount"));
}

TEST_F(DMSearchOptions, ActionsThatDependOnTheEditorShown) {
  dmtest::THexWindow hex("\x01\x02\x03");
  TVQEditorView* shown = nullptr;
  M.SetView(std::make_shared<TViewSearchTarget>([&] { return shown; }));
  M.SetSearchText(u"x");
  struct Row {
    TVQEditorView* View;
    bool Lines, Fold, Instant;
  };
  const Row rows[] = {{nullptr, false, false, false}, {&hex.View, false, false, true}, {&Code.View, true, true, true}};
  for (const Row& r : rows) {
    shown = r.View;
    M.UpdateActions();
    EXPECT_EQ(Enabled("ActionOptionLines"), r.Lines);
    EXPECT_EQ(Enabled("ActionOptionInvert"), r.Lines);
    EXPECT_EQ(Enabled("ActionFold"), r.Fold);
    EXPECT_EQ(Enabled("ActionInstantNext"), r.Instant);
    EXPECT_EQ(Enabled("ActionInstantHighlight"), r.Instant);
  }
}

TEST_F(DMSearchOptions, SelectionOptionFollowsTheEditorsSelectionAndClearsTheRange) {
  M.UpdateActions();
  EXPECT_FALSE(Enabled("ActionOptionSelection"));
  TVQEditorIDE& ed = Code.View.IDE();
  ed.SelectOffsets(false, 6, 10);
  M.UpdateActions();
  ASSERT_TRUE(Enabled("ActionOptionSelection"));
  Act(M, "ActionOptionSelection")->trigger();
  EXPECT_TRUE(Checked("ActionOptionSelection"));
  ed.SelectionToSearchRange();
  ed.ClearSelection();
  M.UpdateActions();
  ASSERT_TRUE(ed.HasSearchRange());
  EXPECT_TRUE(Enabled("ActionOptionSelection"));  // the range alone keeps it available
  Act(M, "ActionOptionSelection")->trigger();
  EXPECT_FALSE(M.Opt.OptSelection);
  EXPECT_FALSE(ed.HasSearchRange());
  EXPECT_FALSE(Enabled("ActionOptionSelection"));
}

TEST_F(DMSearchOptions, InstantSearchRunsFromItsShortcut) {
  QWidget host;
  host.addActions(M.Actions);
  EXPECT_EQ(Act(M, "ActionInstantNext")->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Down));
  EXPECT_EQ(Act(M, "ActionInstantPrev")->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up));
  host.show();
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  TVQEditorIDE& ed = Code.View.IDE();
  ed.SetCaretOffset(1);  // inside the first "alpha"
  QTest::keyClick(&host, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(ed.GetCaretOffset(), 22);  // the end of the second "alpha", selected
  EXPECT_TRUE(ed.HasSelection());
  QTest::keyClick(&host, Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_LT(ed.GetCaretOffset(), 6);
}

// Counts the search module's refreshes and incremental steps.
class TCountingSearch : public TDMSearch {
 public:
  int Steps = 0, Highlights = 0;
  void HighlightMatches() override { ++Highlights; }

 protected:
  void IncrementalFind() override { ++Steps; }
};

TEST(DMSearchTexts, AnEqualTextChangesNothingAndAClearedIncrementalSearchRestoresTheSelection) {
  dmtest::TCodeWindow code("one two three");
  TCountingSearch m;
  m.SetView(std::make_shared<TViewSearchTarget>(&code.View));
  Act(m, "ActionIncremental")->trigger();
  ASSERT_TRUE(m.Incremental);
  m.SetSearchText(u"two");
  EXPECT_EQ(m.Steps, 1);
  Act(m, "ActionHighlight")->trigger();
  ASSERT_TRUE(m.Highlight);
  const int highlights = m.Highlights;
  m.SetSearchText(u"two");
  EXPECT_EQ(m.Steps, 1);
  EXPECT_EQ(m.Highlights, highlights);
  m.SetSearchText(u"Two");  // letter case is a change
  EXPECT_EQ(m.Steps, 2);
  EXPECT_EQ(m.SearchAnsi, "Two");

  // The selection the editor had when the incremental search began comes back when the text is cleared.
  TVQEditorIDE& ed = code.View.IDE();
  m.StartSelection = std::make_unique<TLinearSelectionRange>(4, 7);
  ed.SelectOffsets(false, 8, 13);
  m.SetSearchText(u"");
  EXPECT_EQ(ed.GetSelection().CloneOffsets()->Equals(TLinearSelectionRange(4, 7)), true);
  EXPECT_EQ(m.Steps, 2);
  EXPECT_TRUE(m.Incremental);
}

}  // namespace
