// The editor panel docked in the main window with the real file selector, action, results and undo panels: a run
// that writes the file open in the panel, with a worker waiting in the before-write hook while the user aborts the
// run from the results panel; and a match of the finished run opened in the panel from the results text.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>

#include "FormFixture.h"
#include "UndoPanelFixture.h"
#include "convert/TarvexConvertPrefs.h"
#include "core/TarvexCore.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/EditorPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvexRun.h"
#include "mainwindow/ResultsPanel.h"
#include "mainwindow/TarvexMatchesEditor.h"
#include "mainwindow/UndoPanel.h"
#include "model/TarvexAction.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsRecords.h"
#include "model/TarvexSearchPrefs.h"
#include "panels/FrameAction.h"
#include "platform/qtdispatcher.h"
#include "text/MemIniFile.h"
#include "windowbase/TarvexProgress.h"

namespace {

using wb::TPanelId;

// Lets Qt's loop sleep for a few milliseconds, so that the plain loop hosted in it does its work.
void SpinEditorRun(int Ms = 5) {
  QEventLoop loop;
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The message box shown now, if any.
QMessageBox* OpenQuestion() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

class EditorRunForm : public undo_fixture::UndoWindowTest {
 protected:
  void SetUp() override {
    plat::SetMainThreadDispatcher(&dispatcher_);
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
    setup.Panels[size_t(TPanelId::Editor)] = &Editor;
    setup.Loop = &Loop;
    Window = std::make_unique<TFormTarvex>(setup);
    Selector.SetWindow(Window.get());
    Action.SetWindow(Window.get());
    Results.SetWindow(Window.get());
    Undo.SetWindow(Window.get());
    Editor.Connect(Window.get(), &Results);
    Undo.Undo()->ClientOptions = Options();
    TMemIniFile ini;
    ini.WriteString(kUndoSection, kUndoFileKey, U("history.tvu"));
    Undo.Undo()->LoadSettings(ini);
    Undo.Undo()->AskUndoError = [](const std::u16string&, bool) { return int(TFrameUndo::aCancel); };
    Undo.Undo()->AskUndoFail = Undo.Undo()->AskUndoError;
    Window->Runs().ShowError = [](const std::u16string&) {};
    Window->resize(1200, 800);
    Window->show();
    Put("tree/a.txt", "one needle, two needles\n");
    Put("tree/b.txt", "needle\n");
    Selector.Selector()->SelectPath(U("tree"), true);
  }
  void TearDown() override {
    Window.reset();
    plat::SetMainThreadDispatcher(nullptr);
  }

  TFrameEditor& Frame() { return *Editor.Editor(); }
  TFrameResults& ResultsFrame() { return *Results.Results(); }

  void LoadReplace() {
    TTarvexAction a;
    a.Reset();
    a.ActionType = atReplace;
    a.SearchType = stLiteral;
    a.SearchText = u"needle";
    a.SearchTexts = {u"needle"};
    a.TextEnabled = {true};
    a.ReplaceText = u"pin";
    a.ReplaceTexts = {u"pin"};
    a.TargetType = ttSame;
    a.BackupType = btSingleBak;
    Action.Action()->LoadAction(a, false);
  }
  // Runs the loops until the run has ended and its text is built; false after a minute.
  bool WaitForRunShown() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!Window->Runs().IsRunning() && ResultsFrame().ProgressResults->isHidden() &&
          !ResultsFrame().ResultsView->Building())
        return true;
      SpinEditorRun();
    }
    return false;
  }

  plat::TQtMainThreadDispatcher dispatcher_;
  TTarvexConvertPrefs RunPrefs;
  TSearchPrefsScope RunScope{RunPrefs};
  TFileSelectorPanel Selector;
  TActionPanel Action;
  TResultsPanel Results;
  TUndoPanel Undo{Loop};
  TEditorPanel Editor;
  std::unique_ptr<TFormTarvex> Window;
};

TEST_F(EditorRunForm, AWorkerWaitingOnTheEditorsQuestionIsReleasedWhenTheUserAbortsTheRun) {
  ASSERT_TRUE(Frame().OpenFile(U("tree/a.txt")));
  Frame().Editor->LinearEditor()->SetCaretOffset(0);
  Frame().Editor->LinearEditor()->InsertString(u"edited ");
  ASSERT_TRUE(Frame().Modified());
  LoadReplace();

  // The question comes up on the window thread while a worker waits; the user then presses the results
  // panel's abort, leaving the question open.
  bool asked = false, aborted = false, stuck = false;
  std::chrono::steady_clock::time_point abortedAt;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QMessageBox* box = OpenQuestion();
    if (!box) return;
    if (aborted) {
      // A question that outlives the abort keeps the worker waiting: the test ends it to report the fault.
      if (std::chrono::steady_clock::now() - abortedAt > std::chrono::seconds(10)) stuck = true, box->reject();
      return;
    }
    abortedAt = std::chrono::steady_clock::now();
    asked = box->text().contains(QStringLiteral("about to be written to"));
    aborted = true;
    // The results panel's abort command, as its toolbar offers it during the run.
    ResultsFrame().UpdateActions();
    EXPECT_TRUE(ResultsFrame().ActionAbort->isEnabled());
    ResultsFrame().ActionAbort->trigger();
  });
  watch.start(20);
  const auto start = std::chrono::steady_clock::now();
  Action.Action()->ActionExecute->trigger();
  ASSERT_TRUE(WaitForRunShown()) << "the run did not end: the worker stayed in the hook";
  watch.stop();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(aborted);
  EXPECT_FALSE(stuck) << "the question stayed open after the abort";
  EXPECT_EQ(OpenQuestion(), nullptr) << "the question was taken down";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // The open file was neither written by the run nor lost in the editor.
  EXPECT_EQ(testsupport::ReadBytes(P("tree/a.txt")), "one needle, two needles\n");
  EXPECT_EQ(Frame().FileName(), U("tree/a.txt"));
  EXPECT_TRUE(Frame().Modified());
}

TEST_F(EditorRunForm, AnUnchangedOpenFileIsClosedForTheRunAndAMatchOfTheResultsOpensInThePanel) {
  ASSERT_TRUE(Frame().OpenFile(U("tree/b.txt")));
  LoadReplace();
  Action.Action()->ActionExecute->trigger();
  ASSERT_TRUE(WaitForRunShown());
  EXPECT_EQ(testsupport::ReadBytes(P("tree/b.txt")), "pin\n");
  EXPECT_TRUE(Frame().FileName().empty()) << "the run's file was let go of without a question";

  // A match of the results text opens its file in the panel with the match selected.
  TTarvexResults* results = ResultsFrame().Results();
  ASSERT_NE(results, nullptr);
  const TResultsMatch* match = nullptr;
  const TResultsFile* file = nullptr;
  for (int32_t i = 0; i < results->SourceFiles.Count() && !match; ++i) {
    TResultsFileSource* f = results->SourceFiles.GetItem(i);
    if (f->FileName == U("tree/a.txt") && f->Matches.size() > 1) file = f, match = f->Matches[1].get();
  }
  ASSERT_NE(match, nullptr);
  ASSERT_TRUE(ResultsFrame().OnOpenInEditor);
  // As for results read from a file: the panel was never handed them, the results panel's record still opens.
  Frame().ClearResultsLink();
  ResultsFrame().OnOpenInEditor(*file, match, nullptr, false);
  EXPECT_EQ(Frame().FileName(), U("tree/a.txt"));
  EXPECT_TRUE(Frame().Editor->Core().IsLinkedToResults());
  auto* ed = Frame().Editor->LinearEditor();
  EXPECT_TRUE(ed->HasSelection());
  EXPECT_EQ(Frame().Editor->Core().ResultsFile(), file);
}

}  // namespace
