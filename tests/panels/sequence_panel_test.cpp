// The sequence panel offscreen with a stand-in window: steps added, deleted, moved and checked with their rows
// renumbered, the kinds of file source and the steps they may name, validation selecting the faulty step and
// term, runs started through the window, step results kept, shown, released and saved, sequence files and the
// stored state.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "actionpart_host.h"
#include "model/TarvexResults.h"
#include "panel_exchange_host.h"
#include "panels/FrameSequence.h"
#include "support/TestFolders.h"
#include "support/WidgetParts.h"
#include "text/MemIniFile.h"
#include "windowbase/TarvexPrefs.h"

using testsupport::Part;

namespace seqtest {

using panels::TFrameSequence;

// Drives the sequence frame as a user would, with a recording window in place of the main one.
// SearchAction builds the action that window offers as the action panel's, and adding a step takes
// it from there. The tests check three places against each other: the steps in Frame.Sequence(),
// the rows of the tree, and the calls and errors the window records. Step indexes count from 0 in
// code, while the rows and captions show them from 1. Saved files and stored state are checked by
// loading them into a second frame.
std::unique_ptr<TTarvexAction> SearchAction(const std::u16string& Comments, TActionType Type = atSearch) {
  auto a = std::make_unique<TTarvexAction>();
  a->Reset();
  a->ActionType = Type;
  a->SearchType = stLiteral;
  a->SearchText = u"word";
  a->Comments = Comments;
  return a;
}

struct SequencePanel : ::testing::Test {
  // Comes before Frame, which is built from it and is destroyed first.
  pxtest::TExchangeWindow Window;
  TFrameSequence Frame{Window};

  // Adds a step after the selected one holding an action with these comments.
  void Add(const std::u16string& Comments) {
    Window.PanelAction = SearchAction(Comments);
    Frame.ActionStepAddExecute();
  }
  std::string Column(int Row, int Col) const {
    return Part<QTreeWidget>(Frame, "List")->topLevelItem(Row)->text(Col).toStdString();
  }
  std::vector<std::string> Comments() const {
    std::vector<std::string> out;
    for (int r = 0; r < Part<QTreeWidget>(Frame, "List")->topLevelItemCount(); ++r) {
      // Reading the comments also checks the numbering, so a list comparison in the tests covers
      // renumbering too.
      EXPECT_EQ(Column(r, panels::scNumber), std::to_string(r + 1)) << "rows are numbered in order";
      out.push_back(Column(r, panels::scComments));
    }
    return out;
  }
};

TEST_F(SequencePanel, StepsAreAddedDeletedMovedAndRenumbered) {
  Add(u"a\nsecond line");
  Add(u"b");
  // Just the first line of a comment is shown: the step holding two lines reads a.
  EXPECT_EQ(Comments(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Frame.SelectedStep(), 1);
  // Nothing selected: the new step becomes step 1.
  Frame.SelectStep(-1);
  Add(u"c");
  EXPECT_EQ(Comments(), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(Frame.SelectedStep(), 0);
  EXPECT_EQ(Column(0, panels::scFiles), "File Selector");
  EXPECT_FALSE(Column(0, panels::scAction).empty()) << "the action's title";
  // False moves the selected step down and true moves it up; the selection goes with it.
  Frame.MoveStep(false);
  EXPECT_EQ(Comments(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(Frame.SelectedStep(), 1);
  Frame.MoveStep(true);
  Frame.MoveStep(true);  // already first: nothing
  EXPECT_EQ(Comments(), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_FALSE(Frame.ActionStepUp->isEnabled());
  Frame.ActionStepDeleteExecute();
  EXPECT_EQ(Comments(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Frame.SelectedStep(), 0) << "the row now at that place";
  Frame.SelectStep(1);
  Frame.ActionStepDeleteExecute();
  EXPECT_EQ(Frame.SelectedStep(), 0) << "the new last row";
  // The check boxes are the steps' enabled flags.
  Add(u"d");
  Frame.CheckAll(false);
  for (const auto& s : Frame.Sequence().Steps) EXPECT_FALSE(s->Enabled);
  Part<QTreeWidget>(Frame, "List")->topLevelItem(1)->setCheckState(panels::scNumber, Qt::Checked);
  EXPECT_TRUE(Frame.Sequence().GetStep(1)->Enabled);
  // Typing comments into a step without an action gives it the action panel's action first.
  Frame.Sequence().GetStep(0)->Action.reset();
  Frame.SelectStep(0);
  Window.PanelAction = SearchAction(u"from the panel");
  Part<TVQStringEditorControl>(Frame, "EditComments")->SetText(u"typed");
  ASSERT_TRUE(Frame.Sequence().GetStep(0)->Action);
  // The search text shows that the panel's action was taken, while its own comments have been
  // replaced by the typed ones.
  EXPECT_EQ(Frame.Sequence().GetStep(0)->Action->SearchText, u"word");
  EXPECT_EQ(Column(0, panels::scComments), "typed");
}

TEST(SequenceReferableSteps, LaterStepsAreOfferedOnlyWhenTheirFilesAreKnownBeforeTheRun) {
  TTarvexSequence sequence;
  // The step being edited is index 2. Before it stand numbers 1 and 2; after it, number 4 has a
  // selection of its own and number 5 depends on the matches of another step.
  const TSequenceFileSelection kinds[] = {sfsFileSelector, sfsOwn, sfsStep, sfsOwn, sfsStepMatched};
  for (TSequenceFileSelection k : kinds) {
    sequence.Steps.push_back(std::make_unique<TTarvexSequenceStep>());
    sequence.Steps.back()->FileSelectionType = k;
  }
  struct TCase {
    TSequenceFileSelection Kind;
    std::vector<int> Offered;
  };
  // Offered numbers count from 1. Naming a step's files works for 1, 2 and also 4, whose own
  // selection exists before the run. Matched, unmatched and target files come out of a run, so
  // only steps that run earlier qualify and 4 drops out.
  const TCase cases[] = {{sfsFileSelector, {}},      {sfsOwn, {}},
                         {sfsStep, {1, 2, 4}},       {sfsStepMatched, {1, 2}},
                         {sfsStepUnmatched, {1, 2}}, {sfsStepTargets, {1, 2}}};
  for (const TCase& c : cases) EXPECT_EQ(panels::ReferableSteps(sequence, 2, c.Kind), c.Offered) << int(c.Kind);
}

TEST_F(SequencePanel, AnotherKindOfFileSourceTakesTheMarkedSelectionAndOffersSteps) {
  Add(u"a");
  Add(u"b");
  Add(u"c");
  TTarvexFileSelection marked(false, false);
  Window.Marked = &marked;
  ASSERT_EQ(Frame.SelectedStep(), 2);
  Frame.ComboFileSelectionChange(sfsStep);
  TTarvexSequenceStep& step = *Frame.Sequence().GetStep(2);
  EXPECT_EQ(step.FileSelectionType, sfsStep);
  EXPECT_TRUE(step.FileSelection) << "a copy of the file selector's marked selection";
  ASSERT_EQ(Part<QComboBox>(Frame, "ComboFileSelectionStep")->count(), 2);
  EXPECT_TRUE(Part<QComboBox>(Frame, "ComboFileSelectionStep")->isEnabled());
  // Entry 1 is the second step offered; it is stored as index 1 and shown as step 2.
  Frame.ComboFileSelectionStepChange(1);
  EXPECT_EQ(step.FileSelectionStep, 1);
  EXPECT_EQ(Column(2, panels::scFiles), "Step (2)");
  Frame.ComboFileSelectionChange(sfsFileSelector);
  EXPECT_FALSE(Part<QComboBox>(Frame, "ComboFileSelectionStep")->isEnabled());
  EXPECT_EQ(Part<QComboBox>(Frame, "ComboFileSelectionStep")->count(), 0);
}

TEST_F(SequencePanel, DoubleClickLoadsTheStepsSelectionWhenEveryStepUsesTheFileSelector) {
  Add(u"a");
  Frame.Sequence().GetStep(0)->FileSelection = std::make_unique<TTarvexFileSelection>(false, false);
  Frame.ListDblClick();
  // Compares addresses: the window must receive the step's own selection object, not a copy.
  EXPECT_EQ(Window.UsedSelection, Frame.Sequence().GetStep(0)->FileSelection.get());
  EXPECT_EQ(Window.Used.front(), "action a") << "the step's action goes to the action panel too";
}

TEST_F(SequencePanel, ValidationSelectsTheFaultyStepAndTermAndBlocksRunsAndTheLibrary) {
  Add(u"a");
  Add(u"b");
  Add(u"c");
  Frame.CheckAll(false);
  EXPECT_FALSE(Frame.PrepareRun());
  EXPECT_FALSE(Window.ErrorTitle.empty()) << "every step unchecked";
  Frame.CheckAll(true);
  // A blank second term in step 3's list.
  TTarvexAction& action = *Frame.Sequence().GetStep(2)->Action;
  action.SearchType = stLiteralList;
  action.SearchTexts = {u"x", u""};
  action.TextEnabled = {true, true};
  action.TextLabels = {u"", u""};
  // Selecting another step first makes the jump to step 3 the work of the validation.
  Frame.SelectStep(0);
  Window.ErrorTitle.clear();
  Frame.ActionLibraryExecute();
  EXPECT_EQ(Frame.SelectedStep(), 2);
  EXPECT_EQ(Window.InvalidTerm.second, 1);
  EXPECT_FALSE(Window.ErrorTitle.empty());
  EXPECT_EQ(std::count(Window.Used.begin(), Window.Used.end(), "library 3"), 0) << "not added to the library";
  // With both terms filled in, the same command goes through, which ties the refusal to the blank
  // term.
  action.SearchTexts = {u"x", u"y"};
  Window.ErrorTitle.clear();
  Frame.ActionLibraryExecute();
  EXPECT_EQ(Window.Used.back(), "library 3");
  // A step that names a step after it that is not a selection of its own fails, naming that step.
  Frame.Sequence().GetStep(0)->FileSelectionType = sfsStepMatched;
  // Index 2 is the third step, which runs later and uses the file selector, so it cannot supply
  // matches to the first. Step 3 is selected beforehand so that the selection has to move.
  Frame.Sequence().GetStep(0)->FileSelectionStep = 2;
  Frame.SelectStep(2);
  EXPECT_FALSE(Frame.PrepareRun());
  EXPECT_EQ(Frame.SelectedStep(), 0);
}

TEST_F(SequencePanel, RunsStartThroughTheWindowAndStepsKeepTheirResults) {
  Add(u"find");
  // A find action makes step 1 report files alone, while step 2 reports matches and files.
  Frame.Sequence().GetStep(0)->SetAction(*SearchAction(u"find", atFind));
  Add(u"search");
  Frame.ActionPreview->trigger();
  Frame.ActionQuickExecute->trigger();
  using R = std::pair<bool, wb::TRunMode>;
  EXPECT_EQ(Window.RunHost.Starts, (std::vector<R>{{true, wb::TRunMode::Preview}, {true, wb::TRunMode::QuickExecute}}));
  Window.RunHost.Running = true;
  // The enabled states are brought up to date here, so the change in the running flag is checked
  // after this call.
  Frame.UpdateActions();
  EXPECT_FALSE(Frame.ActionExecute->isEnabled());
  EXPECT_FALSE(Frame.ActionStepAdd->isEnabled());
  Window.RunHost.Running = false;

  struct TCase {
    int Step;
    int64_t Matches, Files;
    const char* Summary;
  };
  // Nine matches in three files read 3 files found for the find step. For the search step the two
  // nouns take their plural separately, as in 1 match in 2 files.
  const TCase cases[] = {{0, 1, 1, "1 file found"},       {0, 9, 3, "3 files found"},
                         {1, 1, 1, "1 match in 1 file"},  {1, 4, 1, "4 matches in 1 file"},
                         {1, 1, 2, "1 match in 2 files"}, {1, 7, 3, "7 matches in 3 files"}};
  TTarvexFileSelection searched(false, false);
  for (const TCase& c : cases) {
    auto results = std::make_unique<TTarvexResults>();
    results->MatchCount = c.Matches;
    results->MatchedFileCount = c.Files;
    // Kept for its address: after the new results are stored the old object may be gone, so it is
    // compared and not read.
    const TTarvexResults* old = Frame.Sequence().GetStep(c.Step)->Results.get();
    Window.Released.clear();
    Frame.StoreRunResults(c.Step, searched, std::move(results));
    EXPECT_EQ(Column(c.Step, panels::scResults), c.Summary);
    // The first row for each step has no earlier results, so there is no old object to look for.
    if (old) {
      EXPECT_EQ(Window.Released, (std::vector<const TTarvexResults*>{old})) << "old results released first";
    }
  }
  Frame.SelectStep(1);
  Frame.ListDblClick();
  EXPECT_EQ(Window.ShownResults, Frame.Sequence().GetStep(1)->Results.get());
  // A step's results exported as text in the chosen encoding.
  Frame.OnAskExportFile = [](const std::u16string&, int& Format) {
    Format = 1200;
    return std::u16string(u"/out/step.txt");
  };
  Frame.ActionResultsExport->trigger();
  const TTarvexResults* shown = Frame.Sequence().GetStep(1)->Results.get();
  EXPECT_EQ(Window.Exported, std::make_tuple(shown, std::u16string(u"/out/step.txt"), 1200));
  Window.Released.clear();
  Frame.ActionResultsClearAllExecute();
  EXPECT_EQ(Window.Released.size(), 2u);
  for (int r = 0; r < 2; ++r) EXPECT_EQ(Column(r, panels::scResults), "");
  EXPECT_FALSE(Frame.ActionResultsClearAll->isEnabled());
}

TEST_F(SequencePanel, SequenceFilesKeepStepsAndResultsAndTheStateRemembersThem) {
  testsupport::TTempFolder temp;
  Add(u"a");
  Add(u"b");
  TTarvexFileSelection searched(false, false);
  auto results = std::make_unique<TTarvexResults>();
  results->MatchCount = 5;
  results->MatchedFileCount = 2;
  Frame.StoreRunResults(0, searched, std::move(results));
  const std::u16string plain = temp.Name("s.tvsa"), withResults = temp.Name("s.tvsr");
  Frame.OnAskSaveFile = [&](const char* Kind, const std::u16string&) {
    return std::string_view(Kind) == "results" ? withResults : plain;
  };
  Frame.ActionSaveExecute();
  Frame.ActionSaveResultsExecute();
  // The last file saved becomes the sequence's name, and it is the one the stored state refers to
  // below.
  EXPECT_EQ(Frame.FileName(), withResults);

  struct TCase {
    std::u16string File;
    const char* Summary;
  };
  // Loaded into a fresh frame, so nothing can be left over from the one that saved. Just the
  // results file brings back the counts stored on step 1.
  for (const TCase& c : {TCase{plain, ""}, TCase{withResults, "5 matches in 2 files"}}) {
    pxtest::TExchangeWindow window;
    TFrameSequence other(window);
    ASSERT_TRUE(other.OpenSequenceFile(c.File)) << plat::Utf16ToUtf8(window.ErrorText);
    ASSERT_EQ(Part<QTreeWidget>(other, "List")->topLevelItemCount(), 2);
    EXPECT_EQ(Part<QTreeWidget>(other, "List")->topLevelItem(0)->text(panels::scResults).toStdString(), c.Summary);
    EXPECT_EQ(Part<QTreeWidget>(other, "List")->topLevelItem(1)->text(panels::scComments).toStdString(), "b");
  }
  // Not a sequence: the error names the file's kind and the panel keeps its steps.
  std::ofstream(temp.Bytes("x.tvsa")) << "<?xml version=\"1.0\"?><tvr:tarvex xmlns:tvr=\"urn:velmora:tarvex:4.2\" "
                                         "version=\"4.2\"><libraryfile/></tvr:tarvex>";
  // The temporary stream was closed at the end of its statement, so the text is on disk by now. It
  // is well-formed XML, but its content is a libraryfile element.
  EXPECT_FALSE(Frame.OpenSequenceFile(temp.Name("x.tvsa")));
  EXPECT_EQ(Window.ErrorTitle, panels::kUnableToOpenSequenceTitle);
  EXPECT_EQ(Part<QTreeWidget>(Frame, "List")->topLevelItemCount(), 2);

  // The state keeps the sequence itself (1) or its file (2).
  aptest::TTestPrefs prefs;
  Window.PrefsInForce = &prefs.Prefs;
  for (int remember : {1, 2}) {
    prefs.Prefs.RememberSearchTerms = remember;
    // A new store each time, so a key left from the other setting cannot satisfy the check.
    TMemIniFile ini;
    Frame.SaveState(ini);
    EXPECT_EQ(ini.ValueExists(u"Sequence", u"Sequence"), remember == 1);
    EXPECT_EQ(ini.ValueExists(u"Sequence", u"SequenceFile"), remember == 2);
    pxtest::TExchangeWindow window;
    window.PrefsInForce = &prefs.Prefs;
    TFrameSequence other(window);
    // With 2 the steps are read again from the saved file, which needs the temporary folder to
    // still exist; with 1 they come from the store alone.
    other.LoadState(ini);
    ASSERT_EQ(Part<QTreeWidget>(other, "List")->topLevelItemCount(), 2) << remember;
    EXPECT_EQ(Part<QTreeWidget>(other, "List")->topLevelItem(1)->text(panels::scComments).toStdString(), "b");
  }
}

}  // namespace seqtest
