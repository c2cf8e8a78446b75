// Runs from the main window, end to end: the real file selector, action, results and undo panels docked in the
// window, a folder the test builds, the run commands pressed on the action panel's toolbar, and the loop run
// until the results are shown. The results text is compared with the text written out for the folder;
// an execute's files, backups and the undo manager's history are read back. Compile errors, the abort countdown
// with a worker that never returns, the command line's save and quit flags and the suspend inhibitor are driven
// through the window too.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "FormFixture.h"
#include "UndoPanelFixture.h"
#include "convert/TarvexConvertPrefs.h"
#include "core/TarvexCommandLine.h"
#include "core/TarvexCompileErrors.h"
#include "core/TarvexCore.h"
#include "core/TarvexThread.h"
#include "editor/VQEditLinear.h"
#include "editorservices/VQEditControl.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormCopyFiles.h"
#include "mainwindow/FormDeleteFiles.h"
#include "mainwindow/FormTarvexRun.h"
#include "mainwindow/FrameAssistant.h"
#include "mainwindow/ResultsPanel.h"
#include "mainwindow/RunProgress.h"
#include "mainwindow/SequencePanel.h"
#include "mainwindow/SuspendInhibitor.h"
#include "mainwindow/UndoPanel.h"
#include "mainwindow/UndoWindowClient.h"
#include "model/TarvexAction.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "panels/FrameAction.h"
#include "panels/FrameActionParts.h"
#include "panels/FrameSequence.h"
#include "platform/qtdispatcher.h"
#include "platform/strings.h"
#include "support/TestPaths.h"
#include "support/WaitUntil.h"
#include "support/WidgetParts.h"
#include "text/MemIniFile.h"
#include "windowbase/TarvexPrefs.h"
#include "windowbase/TarvexProgress.h"

using testsupport::Part;

namespace {

namespace fs = std::filesystem;
using wb::TPanelId;

// A sleep inhibitor that records what the window asks of it.
class TFakeInhibitor : public ISuspendInhibitor {
 public:
  void Hold() override { ++Holds, holding_ = true; }
  void Release() override { holding_ = false; }
  bool Holding() const override { return holding_; }
  int Holds = 0;

 private:
  bool holding_ = false;
};

class FormRun : public undo_fixture::UndoWindowTest {
 protected:
  void SetUp() override {
    plat::SetMainThreadDispatcher(&dispatcher_);
    // The build's undo manager, wherever this test program lies: before the window is made, which may start the
    // panel's client already.
    Undo.Undo()->ClientOptions = Options();
    RunPrefs.LoadDefaults();
    RunPrefs.GrepThreadsMin = 2;
    Action.SetFileSelector(&Selector);
    Results.SetFileSelector(&Selector);
    TFormTarvexSetup setup;
    setup.Screens = std::make_shared<form_fixture::TFakeScreens>();
    setup.Panels[size_t(TPanelId::FileSelector)] = &Selector;
    setup.Panels[size_t(TPanelId::Action)] = &Action;
    setup.Panels[size_t(TPanelId::Results)] = &Results;
    setup.Panels[size_t(TPanelId::Undo)] = &Undo;
    setup.Panels[size_t(TPanelId::Sequence)] = &Sequence;
    setup.Loop = &Loop;
    Window = std::make_unique<TFormTarvex>(setup);
    Sequence.SetPanels({Window.get(), &Selector, &Action, &Results, nullptr, &Sequence});
    Selector.SetWindow(Window.get());
    Action.SetWindow(Window.get());
    Results.SetWindow(Window.get());
    Undo.SetWindow(Window.get());
    TMemIniFile ini;
    ini.WriteString(kUndoSection, kUndoFileKey, U("history.tvu"));
    Undo.Undo()->LoadSettings(ini);
    // The undo panel's dialogs answer Cancel and are recorded: a run must not need them.
    Undo.Undo()->AskUndoError = [this](const std::u16string& Text, bool) {
      Errors.push_back(Text);
      return int(TFrameUndo::aCancel);
    };
    Undo.Undo()->AskUndoFail = Undo.Undo()->AskUndoError;
    Undo.Undo()->ChooseSaveFile = [](std::u16string&) { return false; };
    Undo.Undo()->ChooseOpenFile = [](std::u16string&) { return false; };
    Window->Runs().Quit = [this](int Code) { QuitCodes.push_back(Code); };
    Window->Runs().ShowError = [this](const std::u16string& Text) { Errors.push_back(Text); };
    Window->resize(1200, 800);
    Window->show();

    Put("tree/a.txt", "one needle, two needles\n");
    Put("tree/b.txt", "nothing here\n");
    Put("tree/sub/c.txt", "needle\nhay\nneedle\n");
    Selector.Selector()->SelectPath(U("tree"), true);
  }
  void TearDown() override {
    Window.reset();
    plat::SetMainThreadDispatcher(nullptr);
  }

  TFrameResults& Frame() { return *Results.Results(); }
  panels::TFrameAction& ActionFrame() { return *Action.Action(); }

  void LoadAction(const std::unique_ptr<TTarvexAction>& A) { ActionFrame().LoadAction(*A, false); }
  static std::unique_ptr<TTarvexAction> SearchFor(std::u16string Term, TSearchType Type = stLiteral) {
    auto a = std::make_unique<TTarvexAction>();
    a->Reset();
    a->ActionType = atSearch;
    a->SearchType = Type;
    a->SearchText = Term;
    a->SearchTexts = {Term};
    a->TextEnabled = {true};
    return a;
  }
  static std::unique_ptr<TTarvexAction> ReplaceBy(std::u16string Term, std::u16string By) {
    auto a = SearchFor(std::move(Term));
    a->ActionType = atReplace;
    a->ReplaceText = By;
    a->ReplaceTexts = {By};
    a->TargetType = ttSame;
    a->BackupType = btSingleBak;
    return a;
  }

  // Presses the command's button on the action panel's toolbar as the user would.
  void Press(QAction* Command) {
    ASSERT_TRUE(Command->isEnabled()) << Command->objectName().toStdString();
    QToolBar* bar = Window->ToolBar("BarAction");
    QWidget* button = bar ? bar->widgetForAction(Command) : nullptr;
    if (button && button->isVisible())
      QTest::mouseClick(button, Qt::LeftButton);
    else
      Command->trigger();
  }

  // Lets Qt's loop run (and sleep) for a few milliseconds: the plain loop hosted in it looks for its work when Qt is
  // about to sleep, which a busy processEvents never does.
  static void Spin(int Ms = 5) {
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
  }

  // Runs the loops until the run has ended and its results text is built.
  void WaitForRunShown() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline &&
           (Window->Runs().IsRunning() || !Frame().ProgressResults->isHidden() || Frame().ResultsView->Building() ||
            Frame().MessagesView->Building())) {
      Spin();
    }
    ASSERT_FALSE(Window->Runs().IsRunning())
        << "the run did not end: " << Frame().ProgressResults->Caption().toStdString();
    ASSERT_TRUE(Frame().ProgressResults->isHidden()) << "the final text was not built";
    QApplication::processEvents();
  }

  // The text the panel's default options give for Files of the folder the test built (path below it, the lines
  // shown for it: each a line number right aligned in 8 columns, two spaces and the line) and the grand total.
  struct TShownFile {
    const char* Path;
    std::vector<const char*> Lines;
    int Matches;
    bool Target = false;
  };
  std::string DefaultText(const std::vector<TShownFile>& Files, const char* Total) {
    std::string text;
    for (const TShownFile& f : Files) {
      const std::string path = P(f.Path).string();
      text += path + "\r\n";
      if (f.Target) text += "TARGET:   " + path + "\r\n";
      for (const char* line : f.Lines) text += line + std::string("\r\n");
      text += std::to_string(f.Matches) + (f.Matches == 1 ? " match in " : " matches in ") + path + "\r\n";
    }
    return text + "TOTAL:    " + Total + "\r\n";
  }
  std::u16string Shown() { return Frame().ResultsView->Data().Text(); }
  static void Settle() {
    for (int i = 0; i < 20; ++i) Spin(2);
  }
  // Waits until the undo manager's history lists Count actions.
  const TTarvexUndo* HistoryWith(size_t Count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      Undo.Undo()->PollHistory();
      const TTarvexUndo* h = Undo.Undo()->Client() ? Undo.Undo()->Client()->History() : nullptr;
      if (h && h->Actions.size() >= Count) return h;
      Spin();
    }
    return nullptr;
  }

  plat::TQtMainThreadDispatcher dispatcher_;
  // The preferences runs read (the program's, which outlive the window).
  TTarvexConvertPrefs RunPrefs;
  TSearchPrefsScope RunScope{RunPrefs};
  TFileSelectorPanel Selector;
  TActionPanel Action;
  TResultsPanel Results;
  TUndoPanel Undo{Loop};
  TSequencePanel Sequence;
  std::unique_ptr<TFormTarvex> Window;
  std::vector<int> QuitCodes;
  std::vector<std::u16string> Errors;
};

TEST_F(FormRun, PreviewShowsTheMatchesOfTheFolderAndWritesNothing) {
  LoadAction(SearchFor(u"needle"));
  Press(ActionFrame().ActionPreview);
  EXPECT_TRUE(Window->Runs().HasRunController());
  WaitForRunShown();
  ASSERT_TRUE(Frame().HasResults());
  EXPECT_EQ(Frame().Results()->MatchCount, 4);
  const std::u16string shown = Shown();
  EXPECT_EQ(plat::Utf16ToUtf8(shown),
            DefaultText({{"tree/a.txt", {"       1  one needle, two needles"}, 2},
                         {"tree/sub/c.txt", {"       1  needle", "       3  needle"}, 2}},
                        "4 matches in 2 files  (1 other file without matches is not listed)"));
  EXPECT_EQ(Get("tree/a.txt"), "one needle, two needles\n");
  EXPECT_FALSE(fs::exists(P("tree/a.txt.bak")));
  // The run commands are back; the file selector got the run's results marks.
  EXPECT_TRUE(ActionFrame().ActionPreview->isEnabled());
  EXPECT_FALSE(ActionFrame().ActionAbort->isEnabled());
  EXPECT_TRUE(Selector.Selector()->Selection().ResultsAvailable);
  EXPECT_FALSE(Window->IsRunActive());
  EXPECT_TRUE(Errors.empty());

  // A second run over the same window reuses its controller and replaces the results shown.
  LoadAction(SearchFor(u"hay"));
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  EXPECT_EQ(Frame().Results()->MatchCount, 1);
  EXPECT_EQ(plat::Utf16ToUtf8(Shown()),
            DefaultText({{"tree/sub/c.txt", {"       2  hay"}, 1}},
                        "1 match in 1 file  (2 other files without matches are not listed)"));
}

// The run copies the file selector's selection on a thread of its own (a big tree's copy would keep the window):
// an edit of the selector right after the start waits for that copy, so the run searches what was marked at the
// start.
TEST_F(FormRun, AnEditOfTheSelectorRightAfterTheStartDoesNotChangeWhatTheRunSearches) {
  for (int i = 0; i < 3000; ++i) Put("tree/many/f" + std::to_string(i) + ".txt", "hay\n");
  Put("other/d.txt", "needle\n");
  LoadAction(SearchFor(u"needle"));
  // The first run leaves the listing of every file in the selector: the next start copies all of them.
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  ASSERT_EQ(Frame().Results()->MatchCount, 4);
  Press(ActionFrame().ActionPreview);
  EXPECT_TRUE(Window->Runs().IsRunning());
  Selector.Selector()->SelectPath(U("other"), true);
  WaitForRunShown();
  // Every file of "tree" searched, and "other" not.
  EXPECT_EQ(Frame().Results()->MatchCount, 4);
  EXPECT_EQ(Frame().Results()->SourceFiles.Count(), 3003);
  EXPECT_TRUE(Errors.empty());
}

// Rebuilds during a run wait three build durations of at least a second each, so that a shown text is not
// replaced too often. A first text without a match (the first file searched held none) must not hold back the
// first match for those seconds: here the run cannot go on until that match is shown.
TEST_F(FormRun, TheFirstMatchShowsAtOnceAfterAFirstTextWithoutMatches) {
  TFormTarvexRuns& runs = Window->Runs();
  LoadAction(SearchFor(u"needle"));
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  // b.txt (no match) goes through at once; a.txt waits until the first text is shown, c.txt until the test ends.
  // Three workers, so that b.txt finds one free whichever files the others hold.
  RunPrefs.GrepThreadsMin = 3;
  std::mutex m;
  std::condition_variable cv;
  bool firstShown = false, release = false;
  runs.Core()->EditSetup().OnWorkerItem = [&](TTarvexThread& Worker) {
    if (!Worker.Item) return;
    const std::u16string path = Worker.Item->GetPath(false);
    const bool a = path.find(u"a.txt") != std::u16string::npos, c = path.find(u"c.txt") != std::u16string::npos;
    if (!a && !c) return;
    std::unique_lock<std::mutex> hold(m);
    cv.wait(hold, [&] { return release || (a && firstShown); });
  };
  auto let = [&](bool& Flag) {
    {
      std::lock_guard<std::mutex> hold(m);
      Flag = true;
    }
    cv.notify_all();
  };
  Press(ActionFrame().ActionPreview);
  auto waitFor = [&](auto Done) {
    for (int i = 0; i < 1000 && !Done(); ++i) Spin(10);
    return Done();
  };
  const bool built = waitFor([&] { return Frame().HasResults() && !Frame().ResultsView->Building(); });
  EXPECT_TRUE(built && Shown().find(u"needle") == std::u16string::npos)
      << "no first text without a match to start from: " << QString::fromStdU16String(Shown()).toStdString();
  let(firstShown);
  const bool shownWhileRunning = waitFor([&] { return Shown().find(u"needle") != std::u16string::npos; });
  EXPECT_TRUE(runs.IsRunning());
  let(release);
  EXPECT_TRUE(shownWhileRunning) << "the match of a.txt waited for the end of the run";
  WaitForRunShown();
  EXPECT_EQ(Frame().Results()->MatchCount, 4);
}

TEST_F(FormRun, ExecuteAndQuickExecuteWriteFilesBackupsAndUndoHistory) {
  struct TCase {
    const char* Name;
    QAction* panels::TFrameAction::*Command;
    const char16_t* By;
  } cases[] = {{"execute", &panels::TFrameAction::ActionExecute, u"pin"},
               {"quick execute", &panels::TFrameAction::ActionQuickExecute, u"nail"}};
  size_t actions = 0;
  std::string before = Get("tree/a.txt");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::u16string term = actions == 0 ? u"needle" : u"pin";
    LoadAction(ReplaceBy(term, c.By));
    Press(ActionFrame().*c.Command);
    WaitForRunShown();
    ++actions;
    const std::string by = plat::Utf16ToUtf8(c.By);
    EXPECT_EQ(Get("tree/a.txt"), "one " + by + ", two " + by + "s\n");
    EXPECT_EQ(Get("tree/sub/c.txt"), by + "\nhay\n" + by + "\n");
    EXPECT_EQ(Get("tree/b.txt"), "nothing here\n");
    EXPECT_EQ(Get("tree/a.txt.bak"), before);  // the backup holds the file as this run found it
    EXPECT_FALSE(fs::exists(P("tree/b.txt.bak")));
    before = Get("tree/a.txt");
    // Each replacement shown after its match; a quick execute keeps no matches, only the totals.
    const bool quick = actions == 2;
    const std::string inline1 = "       1  one " + plat::Utf16ToUtf8(term) + by + ", two " + plat::Utf16ToUtf8(term) +
                                by + "s",
                      inlineC1 = "       1  " + plat::Utf16ToUtf8(term) + by,
                      inlineC3 = "       3  " + plat::Utf16ToUtf8(term) + by;
    EXPECT_EQ(
        plat::Utf16ToUtf8(Shown()),
        DefaultText({{"tree/a.txt", quick ? std::vector<const char*>{} : std::vector{inline1.c_str()}, 2, true},
                     {"tree/sub/c.txt",
                      quick ? std::vector<const char*>{} : std::vector{inlineC1.c_str(), inlineC3.c_str()}, 2, true}},
                    "4 matches in 2 files  (1 other file without matches is not listed)"));
    // The run's undo action went to the real manager through the undo panel.
    const TTarvexUndo* history = HistoryWith(actions);
    ASSERT_NE(history, nullptr) << "the undo manager did not list the run"
                                << (Errors.empty() ? std::string() : plat::Utf16ToUtf8(Errors.back()));
    EXPECT_EQ(history->Actions.size(), actions);
    EXPECT_EQ(history->Actions.front()->FileCount(), 2);
  }
}

// After a run the results panel copies the matched files through the real copy dialog (one undo action in the
// manager's history), deletes the unmatched file through the real delete dialog (No first: nothing happens), and
// marks a file in the file selector; the file selector's own copy command reaches its dialog too.
TEST_F(FormRun, ResultsFileOperationsGoThroughTheDialogsAndTheUndoPanel) {
  Results.SetUndoPanel(&Undo);
  Selector.SetUndoPanel(&Undo);
  LoadAction(SearchFor(u"needle"));
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  ASSERT_TRUE(Frame().HasResults());
  Frame().UpdateActions();

  TFormCopyFiles& copy = Results.FileDialogs().CopyDialog();
  QTimer::singleShot(0, &copy, [&] {
    copy.ComboTargetDest->setCurrentIndex(tdSingleFolder);
    copy.ComboTargetLocation->setEditText(QString::fromStdU16String(U("out")));
    copy.ComboBackupType->setCurrentIndex(btNone);
    copy.BtnOK->click();
  });
  ASSERT_TRUE(Frame().ActionCopyMatchedFiles->isEnabled());
  Frame().ActionCopyMatchedFiles->trigger();
  EXPECT_EQ(Get("out/a.txt"), "one needle, two needles\n");
  EXPECT_EQ(Get("out/c.txt"), "needle\nhay\nneedle\n");
  EXPECT_FALSE(fs::exists(P("out/b.txt")));
  const TTarvexUndo* history = HistoryWith(1);
  ASSERT_NE(history, nullptr) << "the copy was not recorded";
  EXPECT_EQ(history->Actions.front()->FileCount(), 2);

  TFormDeleteFiles& remove = Results.FileDialogs().DeleteDialog();
  remove.CheckRecycle->setChecked(false);
  ASSERT_TRUE(Frame().ActionDeleteUnmatchedFiles->isEnabled());
  QTimer::singleShot(0, &remove, [&] { remove.BtnNo->click(); });
  Frame().ActionDeleteUnmatchedFiles->trigger();
  EXPECT_TRUE(fs::exists(P("tree/b.txt")));
  QTimer::singleShot(0, &remove, [&] { remove.BtnYes->click(); });
  Frame().ActionDeleteUnmatchedFiles->trigger();
  EXPECT_FALSE(fs::exists(P("tree/b.txt")));
  EXPECT_TRUE(fs::exists(P("tree/a.txt")));

  // The file at the caret unmarked in the file selector, then marked again.
  TFSItem* item = Selector.Selector()->Selection().FindPath(U("tree/a.txt"), false, false, false, false);
  ASSERT_NE(item, nullptr);
  const TTarvexData& text = Frame().ResultsView->Data();
  Frame().ResultsView->ResultsEditor().SetCaretOffset(0);
  for (int32_t i = 0; i < text.Count(); ++i)
    if (const TResultsFile* f = text.ResultsFileOfItem(i, false); f && f->FSItem() == item) {
      Frame().ResultsView->ResultsEditor().SetCaretOffset(text.StartOf(i));
      break;
    }
  Frame().UpdateActions();
  ASSERT_TRUE(Frame().ActionFileSelExclude->isEnabled());
  Frame().ActionFileSelExclude->trigger();
  EXPECT_TRUE(item->Unmarked);
  Frame().ActionFileSelInclude->trigger();
  EXPECT_TRUE(item->Marked);

  // The file selector's copy command opens its own dialog; Cancel copies nothing.
  TFormCopyFiles& selectorCopy = Selector.FileDialogs().CopyDialog();
  EXPECT_NE(&selectorCopy, &copy);
  Selector.Selector()->SelectItem(item);
  QApplication::processEvents();
  ASSERT_TRUE(Selector.Selector()->ActionCopyFiles->isEnabled());
  bool shown = false;
  QTimer::singleShot(0, &selectorCopy, [&] {
    shown = selectorCopy.isVisible();
    selectorCopy.BtnCancel->click();
  });
  Selector.Selector()->ActionCopyFiles->trigger();
  EXPECT_TRUE(shown);
}

// The undo panel's "Use" puts a run's action and its file selection back into their panels.
TEST_F(FormRun, UseInTheUndoPanelLoadsTheRunsActionAndSelection) {
  LoadAction(ReplaceBy(u"needle", u"pin"));
  Press(ActionFrame().ActionExecute);
  WaitForRunShown();
  ASSERT_NE(HistoryWith(1), nullptr);
  TFrameUndo& undo = *Undo.Undo();
  undo.PollHistory();
  ASSERT_GT(undo.List->topLevelItemCount(), 0);
  // Something else in the panels first.
  LoadAction(SearchFor(u"other"));
  Selector.Selector()->SelectPath(U("tree/sub"), true);
  undo.List->setCurrentItem(undo.List->topLevelItem(0));
  undo.List->topLevelItem(0)->setSelected(true);
  undo.UpdateActions();
  ASSERT_TRUE(undo.ActionUse->isEnabled());
  undo.ActionUse->trigger();
  EXPECT_EQ(ActionFrame().Action().ActionType, atReplace);
  EXPECT_EQ(ActionFrame().Action().SearchText, u"needle");
  EXPECT_EQ(ActionFrame().Action().ReplaceText, u"pin");
  TFSItem* root = Selector.Selector()->Selection().FindPath(U("tree"), true, false, false, false);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->Marked);
}

// While the run goes on its progress bar can be seen below the results, a line of text high.
TEST_F(FormRun, TheProgressBarCanBeSeenWhileTheRunGoesOn) {
  TFormTarvexRuns& runs = Window->Runs();
  LoadAction(SearchFor(u"needle"));
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  std::atomic<bool> go{false};
  runs.Core()->EditSetup().OnWorkerItem = [&](TTarvexThread&) {
    testsupport::WaitUntil([&] { return go.load(); }, std::chrono::seconds(60));
  };
  Press(ActionFrame().ActionPreview);
  ASSERT_TRUE(runs.IsRunning());
  Settle();
  const wb::TTarvexProgress& bar = *Frame().ProgressResults;
  EXPECT_TRUE(bar.isVisible());
  EXPECT_GE(bar.height(), bar.fontMetrics().height());
  EXPECT_GT(bar.width(), 0);
  go = true;
  WaitForRunShown();
  runs.Core()->EditSetup().OnWorkerItem = nullptr;
  EXPECT_FALSE(bar.isVisible());
}

// What the run could not search is told below the results, in view: the skipped binary file that holds the
// text (the preferences list them by default), and after an abort that the results are partial.
TEST_F(FormRun, SkippedFilesAndAnAbortAreToldBelowTheResults) {
  Window->Prefs().ShowSkippedBinaryFiles = true;
  Window->ApplyPrefs();
  Put("tree/bin.dat", std::string("needle\0\x01\x02\x03 binary\n", 18));
  LoadAction(SearchFor(u"needle"));
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  TTarvexResultsView& messages = *Frame().MessagesView;
  const std::u16string listed = messages.Data().Text();
  EXPECT_NE(listed.find(u"Binary file " + U("tree/bin.dat") + u" skipped"), std::u16string::npos)
      << plat::Utf16ToUtf8(listed);
  EXPECT_TRUE(messages.isVisible());
  EXPECT_GE(messages.height(), 3 * messages.fontMetrics().height());

  TFormTarvexRuns& runs = Window->Runs();
  std::atomic<bool> go{false};
  runs.Core()->EditSetup().OnWorkerItem = [&](TTarvexThread&) {
    testsupport::WaitUntil([&] { return go.load(); }, std::chrono::seconds(60));
  };
  Press(ActionFrame().ActionPreview);
  ASSERT_TRUE(runs.IsRunning());
  Press(ActionFrame().ActionAbort);
  go = true;
  WaitForRunShown();
  runs.Core()->EditSetup().OnWorkerItem = nullptr;
  Settle();
  const std::u16string aborted = messages.Data().Text();
  EXPECT_NE(aborted.find(u"Operation aborted because you clicked the Abort button"), std::u16string::npos)
      << plat::Utf16ToUtf8(aborted);
  EXPECT_TRUE(messages.isVisible());
  EXPECT_GE(messages.height(), 3 * messages.fontMetrics().height());
}

// A run that does not compile starts nothing and leaves the last results shown.
TEST_F(FormRun, APreviewThatDoesNotCompileKeepsTheLastResults) {
  LoadAction(SearchFor(u"needle"));
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  const std::u16string before = Shown();
  LoadAction(SearchFor(u"ab(c", stRegex));
  Press(ActionFrame().ActionPreview);
  Settle();
  EXPECT_FALSE(Window->Runs().IsRunning());
  EXPECT_TRUE(Window->FrameAssistant()->ShowingError());
  ASSERT_TRUE(Frame().HasResults());
  EXPECT_EQ(Frame().Results()->MatchCount, 4);
  EXPECT_EQ(Shown(), before);
  EXPECT_TRUE(Frame().ProgressResults->isHidden());
}

TEST_F(FormRun, CompileErrorsSelectTheFaultyBoxAndStartNothing) {
  // A regular expression that does not compile: the main search box, the range selected, the assistant's title.
  LoadAction(SearchFor(u"ab(c", stRegex));
  Press(ActionFrame().ActionPreview);
  Settle();
  EXPECT_FALSE(Window->Runs().IsRunning());
  EXPECT_TRUE(Frame().ProgressResults->isHidden());
  TFrameAssistant& assistant = *Window->FrameAssistant();
  EXPECT_TRUE(assistant.ShowingError());
  EXPECT_TRUE(assistant.HTMLabel->toPlainText().contains(QString::fromStdU16String(kRegexSyntaxErrorTitle)));
  EXPECT_TRUE(ActionFrame().FrameMain->EditSearchText->hasFocus() || !Window->isActiveWindow());

  // A context collect term that is not a single backreference: the context part's collection box (kind 8).
  auto a = SearchFor(u"needle");
  a->Context.ContextType = ctCollect;
  a->Context.SearchType = stRegex;
  a->Context.SearchText = u"n(e+)dle";
  a->Context.SearchTexts = {u"n(e+)dle"};
  a->Context.TextEnabled = {true};
  a->Context.ReplaceText = u"xyz";
  a->Context.ReplaceTexts = {u"xyz"};
  LoadAction(a);
  Press(ActionFrame().ActionPreview);
  Settle();
  EXPECT_FALSE(Window->Runs().IsRunning());
  ASSERT_TRUE(assistant.ShowingError());
  EXPECT_TRUE(assistant.HTMLabel->toPlainText().contains(QStringLiteral("Invalid context collect")));
  TVQFileEditorControl* box = ActionFrame().FrameContext->EditReplaceText;
  EXPECT_TRUE(box->hasFocus() || !Window->isActiveWindow());

  // The next good run clears the error.
  LoadAction(SearchFor(u"needle"));
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  EXPECT_FALSE(assistant.ShowingError());
}

TEST_F(FormRun, CommandLineSaveAndQuitFollowTheRunButNotAnAbort) {
  TFormTarvexRuns& runs = Window->Runs();
  // A finished run saves where the command line said, then ends the program.
  LoadAction(SearchFor(u"needle"));
  runs.SaveFileName = U("saved.txt");
  runs.QuitAfterRun = true;
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  EXPECT_EQ(QuitCodes, std::vector<int>{0});
  EXPECT_NE(Get("saved.txt").find("sub/c.txt"), std::string::npos)
      << Get("saved.txt") << (Errors.empty() ? std::string() : plat::Utf16ToUtf8(Errors.back()));
  EXPECT_TRUE(runs.SaveFileName.empty());
  // Without the flags a run neither saves nor quits.
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  EXPECT_EQ(QuitCodes.size(), 1u);

  // An aborted run neither saves nor quits. Its worker waits until the abort is known.
  std::atomic<bool> go{false};
  runs.Core()->EditSetup().OnWorkerItem = [&](TTarvexThread&) {
    testsupport::WaitUntil([&] { return go.load(); }, std::chrono::seconds(60));
  };
  runs.SaveFileName = U("aborted.txt");
  runs.QuitAfterRun = true;
  Press(ActionFrame().ActionPreview);
  ASSERT_TRUE(runs.IsRunning());
  Press(ActionFrame().ActionAbort);
  EXPECT_EQ(Frame().AbortCount(), kAbortCountdownSeconds);
  EXPECT_EQ(Frame().ProgressResults->Caption(), QStringLiteral("Aborting..."));
  go = true;
  WaitForRunShown();
  runs.Core()->EditSetup().OnWorkerItem = nullptr;
  EXPECT_EQ(QuitCodes.size(), 1u);
  EXPECT_FALSE(fs::exists(P("aborted.txt")));
  EXPECT_FALSE(Frame().TimerAbort->isActive());  // a run that ended by itself stops the countdown
}

TEST_F(FormRun, AWorkerThatNeverReturnsIsGivenUpOnAtTheEndOfTheCountdown) {
  TFormTarvexRuns& runs = Window->Runs();
  LoadAction(SearchFor(u"needle"));
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  // The worker that takes c.txt hangs until the test lets it go, long after the run was given up on. What it
  // waits on is shared with the hook (the worker keeps its own copy of the hook), so it outlives this test body
  // however late the abandoned worker wakes.
  struct THang {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> hanging{false};
    std::atomic<bool> left{false};
  };
  auto hang = std::make_shared<THang>();
  runs.Core()->EditSetup().OnWorkerItem = [hang](TTarvexThread& Worker) {
    if (!Worker.Item || Worker.Item->GetPath(false).find(u"c.txt") == std::u16string::npos) return;
    std::unique_lock<std::mutex> hold(hang->m);
    hang->hanging = true;
    hang->cv.wait(hold, [&] { return hang->release; });
    hang->left = true;
  };
  Press(ActionFrame().ActionPreview);
  // Abort only once the worker hangs: an abort that came first would end the run before c.txt was taken.
  for (int i = 0; i < 3000 && !hang->hanging; ++i) Spin(10);
  ASSERT_TRUE(hang->hanging);
  Press(ActionFrame().ActionAbort);
  // The countdown's ticks, without waiting ten seconds: the last one gives up on the threads.
  for (int tick = 0; tick < kAbortCountdownSeconds + 50 && runs.IsRunning(); ++tick) {
    Frame().TimerAbortTimer();
    Spin(20);
  }
  WaitForRunShown();
  ASSERT_TRUE(Frame().HasResults());
  bool lockup = false;
  for (int32_t i = 0; i < Frame().Results()->ErrorCount(); ++i)
    lockup |= Frame().Results()->GetErrorType(i) == tveLockup &&
              Frame().Results()->GetErrorText(i).find(u"c.txt") != std::u16string::npos;
  EXPECT_TRUE(lockup) << "the hanging file is not listed with the lock-up error";
  EXPECT_FALSE(Frame().MessagesView->isHidden());
  {
    std::lock_guard<std::mutex> hold(hang->m);
    hang->release = true;
  }
  hang->cv.notify_all();
  // The abandoned worker goes on alone after its hook returns; it must not reach the window being torn down.
  for (int i = 0; i < 500 && !hang->left; ++i) Spin(2);
  EXPECT_TRUE(hang->left);
  runs.Core()->EditSetup().OnWorkerItem = nullptr;
}

TEST_F(FormRun, ASuspendPausesTheRunWhichStaysPaused) {
  TFormTarvexRuns& runs = Window->Runs();
  auto owned = std::make_unique<TFakeInhibitor>();
  TFakeInhibitor& inhibitor = *owned;
  runs.SetSuspendInhibitor(std::move(owned));
  LoadAction(SearchFor(u"needle"));
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  EXPECT_EQ(inhibitor.Holds, 1);
  EXPECT_FALSE(inhibitor.Holding());  // released at the end of the run

  std::atomic<bool> go{false};
  runs.Core()->EditSetup().OnWorkerItem = [&](TTarvexThread&) {
    testsupport::WaitUntil([&] { return go.load(); }, std::chrono::seconds(60));
  };
  Press(ActionFrame().ActionPreview);
  ASSERT_TRUE(inhibitor.Holding());
  inhibitor.OnSuspending();  // the system sleeps anyway
  EXPECT_TRUE(runs.IsPaused());
  go = true;
  // Waking up changes nothing: the run waits for the user.
  for (int i = 0; i < 50; ++i) Spin(2);
  EXPECT_TRUE(runs.IsRunning());
  EXPECT_TRUE(runs.IsPaused());
  ActionFrame().UpdateActions();
  Press(ActionFrame().ActionResume);
  WaitForRunShown();
  runs.Core()->EditSetup().OnWorkerItem = nullptr;
  EXPECT_EQ(Frame().Results()->MatchCount, 4);
  EXPECT_FALSE(inhibitor.Holding());
}

TEST_F(FormRun, AThreeStepSequenceRunsFromItsPanelAndEveryStepKeepsItsResults) {
  // Step 1 searches the file selector's files for "needle" (a.txt and sub/c.txt match, b.txt does not); step 2
  // searches the files step 1 matched for "o", step 3 those it did not match for "h". Over every file, "o" would
  // also match b.txt and "h" sub/c.txt: the counts show where each step took its files from.
  TTarvexSequence sequence;
  auto add = [&](std::unique_ptr<TTarvexAction> A, TSequenceFileSelection Kind) {
    auto step = std::make_unique<TTarvexSequenceStep>();
    step->Action = std::move(A);
    step->FileSelectionType = Kind;
    step->FileSelectionStep = 0;
    sequence.Steps.push_back(std::move(step));
  };
  add(SearchFor(u"needle"), sfsFileSelector);
  add(SearchFor(u"o"), sfsStepMatched);
  add(SearchFor(u"h"), sfsStepUnmatched);
  panels::TFrameSequence& frame = *Sequence.Sequence();
  frame.LoadSequence(sequence, true);
  frame.UpdateActions();
  Press(frame.ActionPreview);
  EXPECT_TRUE(Window->IsRunActive());
  WaitForRunShown();
  EXPECT_FALSE(Window->IsRunActive());
  EXPECT_TRUE(Errors.empty()) << plat::Utf16ToUtf8(Errors.empty() ? u"" : Errors.back());

  struct TExpected {
    int64_t Matches, Files;
  } expected[] = {{4, 2}, {2, 1}, {2, 1}};
  TTarvexSequence& ran = frame.Sequence();
  ASSERT_EQ(ran.StepCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const TTarvexSequenceStep& step = *ran.GetStep(i);
    ASSERT_NE(step.Results, nullptr) << "the step's results were not kept";
    ASSERT_NE(step.FileSelection, nullptr);
    EXPECT_EQ(step.Results->MatchCount, expected[i].Matches);
    EXPECT_EQ(step.Results->MatchedFileCount, expected[i].Files);
    // The step's row shows its results.
    EXPECT_EQ(Part<QTreeWidget>(frame, "List")->topLevelItem(i)->text(panels::scResults).toStdU16String(),
              panels::StepResultsSummary(step));
    EXPECT_FALSE(Part<QTreeWidget>(frame, "List")->topLevelItem(i)->text(panels::scResults).isEmpty());
  }
  // The results panel shows the last step's results, which stay the step's.
  EXPECT_EQ(Frame().Results(), ran.GetStep(2)->Results.get());
  EXPECT_EQ(Get("tree/a.txt"), "one needle, two needles\n");

  // A second run clears the steps' results first and keeps the new ones.
  Press(frame.ActionPreview);
  WaitForRunShown();
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(ran.GetStep(i)->Results, nullptr);
    EXPECT_EQ(ran.GetStep(i)->Results->MatchCount, expected[i].Matches);
  }
}

TEST_F(FormRun, TheSampleCommandLinePreviewsTheSampleActionOverItsFolder) {
  // As ./run.sh starts the window: the sample action beside a copy of samples/, a preview over that folder.
  const fs::path samples = P("samples");
  fs::copy(TARVEX_SAMPLES_DIR, samples, fs::copy_options::recursive);
  fs::copy_file(samples / "actions/colour.tva", P("colour.tva"));
  fs::remove_all(samples / "actions");
  std::vector<std::u16string> boxes;
  Window->ShowCommandLineMessage = [&](const std::u16string&, const std::u16string& Text) { boxes.push_back(Text); };
  auto commandLine = std::make_unique<TTarvexCommandLine>();
  commandLine->Parse(
      JoinCommandLine({u"Tarvex4", U("colour.tva"), u"/preview", u"/folderrecurse", samples.u16string()}));
  ASSERT_EQ(commandLine->ErrorText, u"");
  Window->SetCommandLine(std::move(commandLine));
  Window->OpenFiles(true);
  EXPECT_TRUE(Window->IsRunActive());
  WaitForRunShown();
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(Errors.empty());
  EXPECT_TRUE(QuitCodes.empty());  // a preview without "save" never ends the program

  // The file selector: the folder marked with its subfolders.
  TFSItem* folder = Selector.Selector()->Selection().FindPath(samples.u16string(), true, false, false, false);
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(folder->Marked);
  ASSERT_NE(dynamic_cast<TFSFolder*>(folder), nullptr);
  EXPECT_TRUE(static_cast<TFSFolder*>(folder)->Recurse);
  // The action panel: the sample action.
  EXPECT_EQ(ActionFrame().Action().SearchText, u"colour");
  // The results panel: the matches of every sample that holds the word, archives and compressed files included.
  ASSERT_TRUE(Frame().HasResults());
  EXPECT_EQ(Frame().Results()->MatchedFileCount, 9);
  const std::u16string shown = Shown();
  for (const char16_t* name : {u"welcome-utf8.txt", u"old-notes.zip", u"server.log.gz", u"colours.md"})
    EXPECT_NE(shown.find(name), std::u16string::npos) << plat::Utf16ToUtf8(name);
  EXPECT_NE(shown.find(u"20 matches in 9 files"), std::u16string::npos);
}

TEST_F(FormRun, ACommandLineRunThatDoesNotStartKeepsNeitherItsSaveNorItsQuit) {
  // The regular expression does not compile: the run is refused at its start.
  auto commandLine = std::make_unique<TTarvexCommandLine>();
  commandLine->Parse(JoinCommandLine({u"Tarvex4", u"/preview", u"/regex", u"/searchtext", u"ab(c", u"/folder",
                                      U("tree"), u"/save", U("never.txt"), u"utf8", u"/quit"}));
  ASSERT_EQ(commandLine->ErrorText, u"");
  Window->SetCommandLine(std::move(commandLine));
  Window->OpenFiles(true);
  Settle();
  EXPECT_FALSE(Window->IsRunActive());
  EXPECT_TRUE(Window->FrameAssistant()->ShowingError());
  EXPECT_TRUE(Window->Runs().SaveFileName.empty());
  EXPECT_FALSE(Window->Runs().QuitAfterRun);
  // The next run the user starts neither saves there nor ends the program.
  LoadAction(SearchFor(u"needle"));
  Press(ActionFrame().ActionPreview);
  WaitForRunShown();
  EXPECT_TRUE(QuitCodes.empty());
  EXPECT_FALSE(fs::exists(P("never.txt")));
}

}  // namespace
