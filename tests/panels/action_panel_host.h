// The action panel on a window of its own, with a stand-in for the main window: assistant errors, the caption
// and the dock requests are recorded, the run controller is a fake whose flags a test sets, and the answer to
// "does not seem to exist any longer" is scripted.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QScrollArea>
#include <QToolButton>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "actionpart_host.h"
#include "panels/FrameAction.h"
#include "panels/FrameSearchList.h"
#include "text/MemIniFile.h"

namespace actest {

using namespace panels;
using aptest::Choose;
using aptest::U;

class TFakeRuns : public wb::IRunHost {
 public:
  bool HasRunController() const override { return Controller; }
  bool IsRunning() const override { return Controller && Running; }
  bool IsPaused() const override { return Controller && Paused; }
  void StartRun(bool Sequence, wb::TRunMode Mode) override { Starts.push_back({Sequence, Mode}); }
  void AbortRun() override { ++Aborts; }
  void PauseRun() override { ++Pauses; }
  void ResumeRun() override { ++Resumes; }

  bool Controller = false, Running = false, Paused = false;
  std::vector<std::pair<bool, wb::TRunMode>> Starts;
  int Aborts = 0, Pauses = 0, Resumes = 0;
};

class TFakeWindow : public TActionPanelHost {
 public:
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override {
    ErrorTitle = Title;
    ErrorText = Text;
  }
  void ClearAssistantError() override {
    ErrorTitle.clear();
    ErrorText.clear();
    ++Clears;
  }
  void UpdateCaption() override { ++Captions; }
  void ShowActionPanel() override { ++Shows; }
  bool MayTakeFocus() override { return true; }
  bool AskRetryMissingFile(const std::u16string& Text) override {
    RetryTexts.push_back(Text);
    if (OnAsk) OnAsk();
    if (RetryAnswers.empty()) return false;
    const bool answer = RetryAnswers.front();
    RetryAnswers.pop_front();
    return answer;
  }
  TTarvexPrefs* Prefs() override { return &prefs.Prefs; }
  wb::IRunHost* Runs() override { return WithRuns ? &RunHost : nullptr; }
  void WriteFileSelection(TTarvexXMLWriter& Writer) override {
    if (!WithSelection) return;
    Writer.WriteOpeningTag("fileselection");
    Writer.WriteClosingTag("fileselection");
  }
  void LoadFileSelection(TTarvexFileSelection&) override { ++SelectionsLoaded; }
  void TextLayoutChanged() override { ++LayoutChanges; }
  bool AddToLibrary(const TTarvexAction& Action) override {
    Library.push_back(Action.Comments);
    return true;
  }

  aptest::TTestPrefs prefs;
  TFakeRuns RunHost;
  bool WithRuns = true, WithSelection = false;
  int LayoutChanges = 0;
  std::u16string ErrorTitle, ErrorText;
  int Clears = 0, Captions = 0, Shows = 0, SelectionsLoaded = 0;
  std::deque<bool> RetryAnswers;
  std::vector<std::u16string> RetryTexts;
  std::function<void()> OnAsk;  // runs while the question is shown
  std::vector<std::u16string> Library;
};

// The panel at a given size, shown with an action of the given type.
struct TPanel {
  explicit TPanel(int Width = 900, int Height = 1400) : Frame(Window) {
    Frame.resize(Width, Height);
    Frame.RefreshFromAction();
    Frame.show();
    QApplication::processEvents();
  }
  TTarvexAction& A() { return Frame.Action(); }
  // Replaces the action's content as a loader does.
  void Load(const TTarvexAction& Source) { Frame.LoadAction(Source, false); }
  void Load(const std::unique_ptr<TTarvexAction>& Source) { Frame.LoadAction(*Source, false); }
  const TActionLayoutMetrics& M() const { return Frame.ActionLayoutMetrics(); }

  TFakeWindow Window;
  TFrameAction Frame;
};

inline std::unique_ptr<TTarvexAction> ActionOf(TActionType Type, TTargetType Target = ttNone) {
  auto a = std::make_unique<TTarvexAction>();
  a->Reset();
  a->ActionType = Type;
  a->TargetType = Target;
  return a;
}

inline void Click(QCheckBox* Box) { QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(4, Box->height() / 2)); }

}  // namespace actest
