// The results panel docked in the main window: the panel's frame behind the window's panel calls, and the
// window's side of what the panel asks of it (assistant errors, the caption, showing its dock, the run state,
// the file selector that takes the selection of an opened results file).
#pragma once

#include <QPointer>
#include <string>

#include "mainwindow/FrameResults.h"
#include "windowbase/PanelHost.h"

class TFormTarvex;
class TFileSelectorPanel;
class TUndoPanel;

class TResultsPanel : public wb::IPanel, public TResultsHost {
 public:
  TResultsPanel();
  // The frame goes with the dock that holds it; one never docked goes here.
  ~TResultsPanel() override;
  TResultsPanel(const TResultsPanel&) = delete;
  TResultsPanel& operator=(const TResultsPanel&) = delete;

  // The window, once it is made, and the file selector docked beside the panel; until then requests are dropped.
  void SetWindow(TFormTarvex* Window) { window_ = Window; }
  // The results' files shown and marked there, and refreshed there after a copy, move or delete.
  void SetFileSelector(TFileSelectorPanel* Selector);
  // Where copies and moves of the results' files record their undo actions.
  void SetUndoPanel(TUndoPanel* Undo) { dialogs_.SetUndoPanel(Undo); }
  TFileOperationDialogs& FileDialogs() { return dialogs_; }
  TFrameResults* Results() const { return frame_; }

  // ---- The window's calls.
  QWidget* Frame() override;
  QList<QAction*> Commands() override;
  void LoadState(TMemIniFile& Ini) override;
  void SaveState(TMemIniFile& Ini) override;
  void ApplyPrefs(TTarvexPrefs& Prefs) override;
  void FocusPanel() override;

  // ---- The panel's requests.
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override;
  void ClearAssistantError() override;
  void UpdateCaption() override;
  void ShowResultsPanel() override;
  bool AskRetryMissingFile(const std::u16string& Text) override;
  bool RunActive() override;
  bool ShowBackupFiles() override;
  std::u16string DocumentsFolder() override;
  void ResultsFileLoaded(TTarvexFileSelection& Selection, const TTarvexAction& Action) override;
  void ResultsFreeing() override;
  void ResultsCleared() override;
  // The panel's abort command aborts the window's run (and counts down).
  void AbortRun() override;

 private:
  TFormTarvex* window_ = nullptr;
  TFileSelectorPanel* selector_ = nullptr;
  QPointer<TFrameResults> frame_;
  TFileOperationDialogs dialogs_;
  QList<QAction*> commands_;  // made once: the window asks for them for the toolbar, the menu and the hints
};
