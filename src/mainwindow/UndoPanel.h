// The undo panel docked in the main window: the panel's frame behind the window's panel calls, and the window's
// side of what the panel asks of it. Loading an action into the action, sequence and file selector panels and
// opening a file in the editor panel go through callbacks that those panels' owners set; unset, the panel
// only shows the action.
#pragma once

#include <QPointer>
#include <functional>
#include <string>

#include "mainwindow/FrameUndo.h"
#include "windowbase/PanelHost.h"

class TFormTarvex;

class TUndoPanel : public wb::IPanel, public TFrameUndoHost {
 public:
  explicit TUndoPanel(plat::TEventLoop& Loop);
  // The frame goes with the dock that holds it; one never docked goes here.
  ~TUndoPanel() override;
  TUndoPanel(const TUndoPanel&) = delete;
  TUndoPanel& operator=(const TUndoPanel&) = delete;

  void SetWindow(TFormTarvex* Window) { window_ = Window; }
  TFrameUndo* Undo() const { return frame_; }

  // Set by the owners of the other panels.
  std::function<void(const TUndoAction& Action)> OnUseAction;
  std::function<bool(const std::u16string& Path)> OnOpenInEditor;

  // ---- The window's calls.
  QWidget* Frame() override;
  QList<QAction*> Commands() override;
  void LoadState(TMemIniFile& Ini) override;
  void SaveState(TMemIniFile& Ini) override;
  void ApplyPrefs(TTarvexPrefs& Prefs) override;
  void FocusPanel() override;
  void Freshen(bool WasHidden) override;

  // ---- The panel's requests.
  void UseAction(const TUndoAction& Action) override;
  bool OpenInEditor(const std::u16string& Path) override;
  std::u16string DocumentsFolder() override;

 private:
  TFormTarvex* window_ = nullptr;
  QPointer<TFrameUndo> frame_;
};
