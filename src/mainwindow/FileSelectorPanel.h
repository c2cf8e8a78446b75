// The file selector docked in the main window: the panel's frame behind the window's panel calls, and the
// window's side of what the panel asks of it (assistant errors, the caption, showing its dock, the focus rule).
#pragma once

#include <QPointer>
#include <string>

#include "mainwindow/FileOperationDialogs.h"
#include "panels/FileSelectorHost.h"
#include "panels/FrameFileSelector.h"
#include "windowbase/PanelHost.h"

class TFormTarvex;

class TFileSelectorPanel : public wb::IPanel, public TFileSelectorHost {
 public:
  TFileSelectorPanel();
  // The frame goes with the dock that holds it; one never docked goes here.
  ~TFileSelectorPanel() override;
  TFileSelectorPanel(const TFileSelectorPanel&) = delete;
  TFileSelectorPanel& operator=(const TFileSelectorPanel&) = delete;

  // The window, once it is made (it takes the panel at its making): until then requests of it are dropped.
  void SetWindow(TFormTarvex* Window) { window_ = Window; }
  TFrameFileSelector* Selector() const { return frame_; }
  // Where copies and moves of the selected items record their undo actions.
  void SetUndoPanel(TUndoPanel* Undo) { dialogs_.SetUndoPanel(Undo); }
  TFileOperationDialogs& FileDialogs() { return dialogs_; }

  // ---- The window's calls.
  QWidget* Frame() override;
  QList<QAction*> Commands() override;
  void LoadState(TMemIniFile& Ini) override;
  void SaveState(TMemIniFile& Ini) override;
  void FocusPanel() override;
  void ApplyPrefs(TTarvexPrefs& Prefs) override;

  // ---- The panel's requests.
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override;
  void ClearAssistantError() override;
  void UpdateCaption() override;
  void ShowFileSelector() override;
  bool MayTakeFocus() override;
  void SetRunSelection(TTarvexFileSelection& Selection, std::function<void()> Taken) override;
  bool AskRetryMissingFile(const std::u16string& Text) override;
  int RememberSearchTerms() override;
  std::u16string DocumentsFolder() override;
  TTarvexPrefs* Prefs() override;

 private:
  TFormTarvex* window_ = nullptr;
  QPointer<TFrameFileSelector> frame_;
  TFileOperationDialogs dialogs_;
  QList<QAction*> commands_;  // made once: the window asks for them for the toolbar, the menu and the hints
};
