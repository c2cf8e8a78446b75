// The file selector's hand-over to a run and back: automatic marks, mask checks, results taken back, and the
// selection given to a sequence step or named on the command line.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <atomic>
#include <chrono>
#include <thread>

#include "fileselector_fixture.h"
#include "model/TarvexSequence.h"

namespace fstest {
namespace {

class FileSelectorRun : public FileSelector {
 protected:
  void SetUp() override {
    FileSelector::SetUp();
    WriteFile(Root() / "sub" / "a.txt");
    WriteFile(Root() / "sub" / "b.log");
  }
};

TEST_F(FileSelectorRun, NothingMarkedAndNothingSelectedRefusesTheRun) {
  Panel->Tree->clearSelection();
  EXPECT_FALSE(Panel->PrepareRun(true));
  ASSERT_EQ(Host.Errors.size(), 1u);
  EXPECT_EQ(Host.Errors[0].first, kNoFilesIncludedTitle);
  EXPECT_EQ(Host.Errors[0].second, kNoFilesIncludedText);
  EXPECT_EQ(Host.RunSelection, nullptr);
  // A run that needs no marks starts all the same.
  EXPECT_TRUE(Panel->PrepareRun(false));
}

TEST_F(FileSelectorRun, ASelectedFolderIsMarkedForTheRunOnlyAndItsCountsStay) {
  Select({"sub"});
  ASSERT_TRUE(Panel->PrepareRun(true));
  EXPECT_TRUE(Panel->AutomaticMarks());
  auto* sub = static_cast<TFSFolder*>(Item("sub"));
  EXPECT_TRUE(sub->Marked && sub->Recurse);
  EXPECT_EQ(Host.RunSelection, &Panel->Selection());
  // The run ends with results: the copy it hands back drops the automatic mark and keeps the counts.
  TTarvexFileSelection& run = Panel->BeginRun();
  Panel->EndRun();
  run.UpdateIncluded(false);
  auto copy = TTarvexFileSelection::CreateCopy(run, false, true, fcmAll);
  static_cast<TFSFolder*>(copy->FindPath(P("sub"), true, false, false, false))->MatchedFiles = 1;
  copy->ResultsAvailable = true;
  Panel->LoadSelection(*copy, false);
  EXPECT_FALSE(Panel->AutomaticMarks());
  EXPECT_FALSE(sub->Marked);
  EXPECT_EQ(sub->MatchedFiles, 1);
}

TEST_F(FileSelectorRun, ARunsSelectionIsMergedOnAThreadAndWaitedForByWhatNeedsIt) {
  ShowPanel();
  Select({"sub"});
  ASSERT_TRUE(Panel->PrepareRun(true));
  const auto runCopy = [&] {
    TTarvexFileSelection& run = Panel->BeginRun();
    run.UpdateIncluded(false);
    std::shared_ptr<TTarvexFileSelection> copy = TTarvexFileSelection::CreateCopy(run, false, true, fcmAll);
    static_cast<TFSFolder*>(copy->FindPath(P("sub"), true, false, false, false))->MatchedFiles = 1;
    copy->ResultsAvailable = true;
    return copy;
  };
  // The panel keeps the run's selection alive itself: the caller lets go at once. The held-back change notices
  // wait for the merge too.
  Panel->LoadRunSelection(runCopy());
  Panel->EndRun();
  QElapsedTimer waited;
  waited.start();
  while (Panel->ListingBusy() && waited.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(Panel->ListingBusy());
  auto* sub = static_cast<TFSFolder*>(Item("sub"));
  EXPECT_FALSE(sub->Marked);
  EXPECT_EQ(sub->MatchedFiles, 1);
  // The tree shows the merged items again, the selected folder still current.
  ASSERT_NE(Panel->NodeOf(sub), nullptr);
  EXPECT_EQ(TFrameFileSelector::ItemOf(Panel->Tree->currentItem()), sub);
  EXPECT_TRUE(Panel->Tree->updatesEnabled());

  // A command right after the hand-over finds the merge done.
  ASSERT_TRUE(Panel->PrepareRun(true));
  Panel->LoadRunSelection(runCopy());
  Panel->EndRun();
  EXPECT_TRUE(Panel->Selection().ResultsAvailable);
  EXPECT_FALSE(Panel->ListingBusy());
  EXPECT_EQ(static_cast<TFSFolder*>(Item("sub"))->MatchedFiles, 1);
}

// The run copies the selection on a thread of its own: the start does not wait for it, and an edit or a listing
// asked for meanwhile waits until the copy is made, so the run searches the selection as it stood at the start.
TEST_F(FileSelectorRun, EditsAndListingsWaitUntilTheRunHasCopiedTheSelection) {
  WriteFile(Root() / "sub" / "deep" / "c.txt");
  ShowPanel();
  Select({"sub"});
  Panel->ActionMarkRecurse->trigger();
  auto* sub = static_cast<TFSFolder*>(Item("sub"));
  QTreeWidgetItem* deep = Show("sub/deep");
  ASSERT_NE(deep, nullptr);
  Select({"sub"});
  Host.KeepTaken = true;
  ASSERT_TRUE(Panel->PrepareRun(true));
  ASSERT_TRUE(Host.Taken);
  EXPECT_TRUE(Panel->ListingBusy());
  EXPECT_EQ(&Panel->BeginRun(), Host.RunSelection);  // the start goes on without the copy
  // A folder opened now is listed once the copy is made.
  deep->setExpanded(true);
  QApplication::processEvents();
  EXPECT_EQ(deep->childCount(), 0) << "no listing may start yet";

  std::atomic<bool> markedWhenCopied{false};
  std::thread copier([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the point: the copy comes while Unmark waits for it
    markedWhenCopied = sub->Marked;
    Host.Taken();
  });
  Panel->ActionUnmark->trigger();  // waits for the copy, then unmarks
  copier.join();
  EXPECT_TRUE(markedWhenCopied.load());
  EXPECT_FALSE(sub->Marked);
  QElapsedTimer waited;
  waited.start();
  while (Panel->ListingBusy() && waited.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(Captions(deep), std::vector<std::string>{"c.txt"});
  Panel->EndRun();
}

TEST_F(FileSelectorRun, AnInvalidMaskOfAMarkedFolderStopsTheRunAndShowsTheFolder) {
  ShowPanel();
  Panel->Selection().SetGlobalMasks({}, {}, false, false, false);
  Panel->RefreshView(false);
  Select({"sub"});
  Panel->ActionMarkRecurse->trigger();
  Panel->CheckMasksRegex->setChecked(true);
  QTest::keyClicks(Panel->EditMasksInclude, "(unclosed");
  Panel->Tree->clearSelection();
  EXPECT_FALSE(Panel->PrepareRun(true));
  ASSERT_FALSE(Host.Errors.empty());
  EXPECT_EQ(Host.Errors.back().first, kInvalidMaskTitle);
  EXPECT_FALSE(Host.Errors.back().second.empty());
  EXPECT_EQ(TFrameFileSelector::ItemOf(Panel->Tree->currentItem()), Item("sub"));
}

TEST_F(FileSelectorRun, GlobalMasksGoIntoTheirHistoriesWhenARunStarts) {
  Panel->Selection().SetGlobalMasks(u"*.txt", u"*.bak", false, true, false);
  Select({"sub"});
  Panel->ActionMarkRecurse->trigger();
  ASSERT_TRUE(Panel->PrepareRun(true));
  EXPECT_EQ(Panel->HistoryMasksInclude->GetItem(0), u"*.txt");
  EXPECT_EQ(Panel->HistoryMasksExclude->GetItem(0), u"*.bak");
}

TEST_F(FileSelectorRun, AStepGetsACopyOnlyWhenSomethingIsMarked) {
  TTarvexSequenceStep step;
  Panel->StoreInStep(step);
  EXPECT_EQ(step.FileSelection, nullptr);
  Select({"sub/a.txt"});
  Panel->ActionMark->trigger();
  Panel->StoreInStep(step);
  ASSERT_NE(step.FileSelection, nullptr);
  EXPECT_NE(step.FileSelection.get(), &Panel->Selection());
  EXPECT_TRUE(step.FileSelection->HasMarks());
}

TEST_F(FileSelectorRun, SelectPathMarksOnlyThatPathAndShowsIt) {
  Select({"sub/a.txt"});
  Panel->ActionMark->trigger();
  Panel->SelectPath(P("sub"), false);
  EXPECT_FALSE(Item("sub/a.txt")->Marked);
  auto* sub = static_cast<TFSFolder*>(Item("sub"));
  EXPECT_TRUE(sub->Marked);
  EXPECT_FALSE(sub->Recurse);
  EXPECT_EQ(TFrameFileSelector::ItemOf(Panel->Tree->currentItem()), sub);
  EXPECT_EQ(Panel->EditPath->text().toStdU16String(), P("sub"));
}

}  // namespace
}  // namespace fstest
