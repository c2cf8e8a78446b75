// The library panel docked in the main window: the panel's frame behind the window's panel calls, the window's
// side of what the panel asks of it, and the library as the action panel's term lists and the file selector see
// it (their add-to-library and use-from-library commands).
#pragma once

#include <QPointer>

#include "mainwindow/PanelLinks.h"
#include "panels/FrameLibrary.h"
#include "panels/FrameSearchList.h"
#include "windowbase/PanelHost.h"

class TLibraryPanel : public wb::IPanel,
                      public TPanelLinks,
                      public wb::IClosingPanel,
                      public panels::TSearchListLibrary {
 public:
  TLibraryPanel();
  // The frame goes with the dock that holds it; one never docked goes here.
  ~TLibraryPanel() override;
  TLibraryPanel(const TLibraryPanel&) = delete;
  TLibraryPanel& operator=(const TLibraryPanel&) = delete;

  panels::TFrameLibrary* Library() const { return frame_; }
  // Hooks the other panels' library commands to this panel (after SetPanels).
  void ConnectPanels();

  // ---- The window's calls.
  QWidget* Frame() override;
  QList<QAction*> Commands() override;
  void LoadState(TMemIniFile& Ini) override;
  void SaveState(TMemIniFile& Ini) override;
  void ApplyPrefs(TTarvexPrefs& Prefs) override;
  void FocusPanel() override;
  void Freshen(bool WasHidden) override;
  std::u16string OpenFile() const override;
  // Unsaved changes: asks to save them; false when the user keeps the window open.
  bool CanCloseFile() override;

  // ---- The term lists' library.
  void AddActionPart(const TTarvexActionPartStorage& Part) override;
  bool SelectedPart(TTarvexActionPartStorage& Part) override;

 protected:
  const QWidget* OwnFrame() const override { return frame_; }

 private:
  QPointer<panels::TFrameLibrary> frame_;
  QList<QAction*> commands_;
};
