// The editor panel docked in the main window: the panel's frame behind the window's panel calls, the window's side
// of what the panel asks (questions, file dialogs, the caption, the results panel's order), the run's part
// (IRunEditorPanel) and the results panel's link to the panel (opening at a file, match or context, the replaced
// flags the panel changes shown in the results text).
#pragma once

#include <QPointer>
#include <string>

#include "mainwindow/FormTarvexRun.h"
#include "mainwindow/FrameEditor.h"
#include "windowbase/PanelHost.h"

class TFormTarvex;
class TResultsPanel;

class TEditorPanel : public wb::IPanel, public TEditorHost, public IRunEditorPanel {
 public:
  TEditorPanel();
  // The frame goes with the dock that holds it; one never docked goes here.
  ~TEditorPanel() override;
  TEditorPanel(const TEditorPanel&) = delete;
  TEditorPanel& operator=(const TEditorPanel&) = delete;

  TFrameEditor* Editor() const { return frame_; }
  // Joins the panel with the window (its run side included) and the results panel; either may be null.
  void Connect(TFormTarvex* Window, TResultsPanel* Results);
  // Opens a file in the panel at Line (1-based, 0: none), showing the panel: the external editors menu's item.
  bool OpenInEditorPanel(const std::u16string& Path, int64_t Line);

  // ---- The window's calls.
  QWidget* Frame() override;
  QList<QAction*> Commands() override;
  void LoadState(TMemIniFile& Ini) override;
  void SaveState(TMemIniFile& Ini) override;
  void ApplyPrefs(TTarvexPrefs& Prefs) override;
  void FocusPanel() override;
  std::u16string OpenFile() const override;
  void CloseFile() override;

  // ---- The panel's requests.
  int AskCanClose(const std::u16string& Text) override;
  int AskRunWrites(const std::u16string& Text, const std::function<bool()>& Released) override;
  bool AskRetryMissingFile(const std::u16string& Text) override;
  std::u16string AskOpenFile(const std::u16string& StartName) override;
  std::u16string AskSaveFile(const std::u16string& StartName) override;
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override;
  void ShowEditorPanel() override;
  bool MayTakeFocus() override;
  void UpdateCaption() override;
  int ResultsFileOrder() override;
  void ShowInResults(const TResultsFile& File, const TResultsMatch* Match) override;
  void AbortRun(TTarvexCore& Core) override;
  void PauseRun(TTarvexCore& Core) override;

  // ---- The run.
  void RunStarting(TTarvexCore& Core) override;
  void RunResults(TTarvexFileSelection* Selection, TTarvexResults* Results) override;

 private:
  QWidget* DialogParent() const;

  TFormTarvex* window_ = nullptr;
  TResultsPanel* results_ = nullptr;
  QPointer<TFrameEditor> frame_;
  QList<QAction*> commands_;
};
