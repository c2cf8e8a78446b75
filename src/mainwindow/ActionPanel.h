// The action panel docked in the main window: the panel's frame behind the window's panel calls, and the window's
// side of what the panel asks of it (assistant errors, the caption, showing its dock, the focus rule, the file
// selection of an action file, the run interface).
//
// Runs go to the window, which owns the run controller; before the window is there the start commands start
// nothing, and abort, pause and resume stay disabled.
#pragma once

#include <QPointer>
#include <functional>
#include <string>

#include "panels/FrameAction.h"
#include "windowbase/PanelHost.h"
#include "windowbase/RunHost.h"

class TFileSelectorPanel;
class TFormTarvex;

class TActionPanel : public wb::IPanel, public panels::TActionPanelHost {
 public:
  TActionPanel();
  // The frame goes with the dock that holds it; one never docked goes here.
  ~TActionPanel() override;
  TActionPanel(const TActionPanel&) = delete;
  TActionPanel& operator=(const TActionPanel&) = delete;

  // The window, once it is made: until then requests of it are dropped.
  void SetWindow(TFormTarvex* Window);
  // The file selector whose selection an action file carries; none: action files carry no selection.
  void SetFileSelector(TFileSelectorPanel* Selector) { selector_ = Selector; }
  panels::TFrameAction* Action() const { return frame_; }
  // The library whose stored term lists the panel's search lists offer.
  void SetSearchListLibrary(panels::TSearchListLibrary* Library);

  // ---- The window's calls.
  QWidget* Frame() override;
  QList<QAction*> Commands() override;
  void LoadState(TMemIniFile& Ini) override;
  void SaveState(TMemIniFile& Ini) override;
  void ApplyPrefs(TTarvexPrefs& Prefs) override;
  void FocusPanel() override;
  std::u16string OpenFile() const override;

  // ---- The panel's requests.
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override;
  void ClearAssistantError() override;
  void UpdateCaption() override;
  void ShowActionPanel() override;
  bool MayTakeFocus() override;
  bool AskRetryMissingFile(const std::u16string& Text) override;
  TTarvexPrefs* Prefs() override;
  wb::IRunHost* Runs() override;
  void SetRunAction(const TTarvexAction& Action) override;
  void WriteFileSelection(TTarvexXMLWriter& Writer) override;
  void LoadFileSelection(TTarvexFileSelection& Selection) override;
  // Library panel: set by the library panel; unset, the action panel has no library.
  std::function<bool(const TTarvexAction& Action)> OnAddToLibrary;
  bool AddToLibrary(const TTarvexAction& Action) override { return OnAddToLibrary && OnAddToLibrary(Action); }

 private:
  TFormTarvex* Window() const;
  TFormTarvex* window_ = nullptr;
  TFileSelectorPanel* selector_ = nullptr;
  QPointer<panels::TFrameAction> frame_;
  QList<QAction*> commands_;  // made once: the window asks for them for the toolbar, the menu and the hints
};
