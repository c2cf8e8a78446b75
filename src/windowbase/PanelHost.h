// How the panels of the main window and the window reach each other.
//
// Each panel (file selector, action, sequence, ...) hands the window one IPanel: the frame shown in its docking
// panel, its toolbar's commands, and the calls the window makes at the fixed moments of its life (restoring
// and saving state, applying preferences, taking the focus when its docking panel becomes active). The window in
// turn offers the panels IWindowHost: caption updates, links, errors in the assistant, whether a run is active.
// Until a panel's own frame exists the window fills its place with a placeholder.
#pragma once

#include <QList>
#include <string>
#include <string_view>

class QAction;
class QWidget;
class TMemIniFile;
class TTarvexPrefs;

namespace wb {

// The nine panels, in the order the window creates them.
enum class TPanelId { FileSelector, Assistant, Action, Sequence, Library, Results, Editor, Undo, Forum };
inline constexpr int kPanelCount = 9;

class IPanel {
 public:
  virtual ~IPanel() = default;
  // The frame the docking panel holds (owned by the panel side until the window takes it into its dock).
  virtual QWidget* Frame() = 0;
  // The commands of the panel's toolbar (the window keeps the toolbar above the frame); the assistant explains
  // their hints.
  virtual QList<QAction*> Commands() { return {}; }
  // State in the settings file, read once at start and written at every save of the window state.
  virtual void LoadState(TMemIniFile& Ini) { (void)Ini; }
  virtual void SaveState(TMemIniFile& Ini) { (void)Ini; }
  // The preferences changed (and once after loading).
  virtual void ApplyPrefs(TTarvexPrefs& Prefs) { (void)Prefs; }
  // The docking panel became the active one while visible: move the focus into the frame.
  virtual void FocusPanel() {}
  // The panel is about to be shown by its command (WasHidden: it was not visible), or the program became active
  // again while the panel is visible: a panel showing a file or a history that may have changed freshens it.
  virtual void Freshen(bool WasHidden) { (void)WasHidden; }
  // The file the panel has open (full path), empty for none; the caption lists it.
  virtual std::u16string OpenFile() const { return {}; }
  // The window is closing: save a changed file (asking the user) before the state is written.
  virtual void CloseFile() {}
};

// What the panels may ask of the main window.
class IWindowHost {
 public:
  virtual ~IWindowHost() = default;
  // A panel's open file changed.
  virtual void UpdateCaption() = 0;
  // Follows an assistant or hint link: "Help.Start", "FileSelector.Tree", ...
  virtual void OpenHelpLink(std::u16string_view Link, bool FromAssistant) = 0;
  // An error the user must fix in a panel, shown in the assistant with a "Dismiss" link.
  virtual void ShowAssistantError(const std::u16string& Title, const std::u16string& Message) = 0;
  virtual void ClearAssistantError() = 0;
  virtual bool IsRunActive() const = 0;
};

}  // namespace wb
