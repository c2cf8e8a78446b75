// Which command a key or an application command runs in the main window, as data: several panels share keys
// (Ctrl+O opens a file selection in the file selector but an action in the action panel), so the window sends a
// fixed set of keys to the panel that holds the focus, and the application keys of keyboards and mice (back,
// forward, open, save, undo ...) to the active panel's commands.
//
// Keys are Qt's (Qt::Key_O, Qt::Key_F3; the numeric pad's plus and minus are Qt::Key_Plus and Qt::Key_Minus with
// the keypad flag); modifiers are a number: Ctrl 4, Shift 1, Alt 2, added.
#pragma once

#include <QObject>
#include <Qt>

#include "windowbase/PanelHost.h"

class QKeyEvent;
class QMenu;
class QWidget;
class TFormTarvex;

namespace keys {

inline constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// The modifier number of Qt's modifiers (the keypad flag ignored).
int ModifierNumber(Qt::KeyboardModifiers Modifiers);

// The commands a routed key or an application command can name besides a panel's own QActions.
inline constexpr char kShowResultsSearch[] = "#BarResultsSearch";  // shows the results search toolbar
inline constexpr char kShowEditorSearch[] = "#BarEditorSearch";    // shows the editor search toolbar
inline constexpr char kFocusLibrarySearch[] = "#ComboLibrarySearch";
inline constexpr char kEditorCopy[] = "#EditorCopy", kEditorCut[] = "#EditorCut", kEditorPaste[] = "#EditorPaste";

// True when the key goes on to the panels at all: E, F, N, O, P, S and the numeric pad's plus and minus with
// Ctrl and without Alt (Shift allowed); F3, F6 and F11 with any modifiers; F4 with Shift. Keypad: the key came
// from the numeric pad.
bool IsRoutedKey(int Key, int Modifiers, bool Keypad);

struct TRoute {
  // The panel whose command runs; the window's own commands (ActionNewInstance, ActionHelpContents) name
  // FileSelector with Window set.
  wb::TPanelId Panel = wb::TPanelId::FileSelector;
  const char* Command = nullptr;  // null: nothing runs
  bool Window = false;
};

// The command a routed key runs in the focused panel (Ctrl+Shift+N starts a new instance in every panel).
TRoute RoutedCommand(wb::TPanelId Focused, int Key, int Modifiers, bool Keypad);

// Application command numbers.
enum TAppCommand {
  acBrowserBackward = 1,
  acBrowserForward = 2,
  acBrowserRefresh = 3,
  acBrowserStop = 4,
  acBrowserSearch = 5,
  acBrowserFavorites = 6,
  acHelp = 27,
  acFind = 28,
  acNew = 29,
  acOpen = 30,
  acClose = 31,
  acSave = 32,
  acPrint = 33,
  acUndo = 34,
  acRedo = 35,
  acCopy = 36,
  acCut = 37,
  acPaste = 38,
};

// The application command of one of Qt's application keys (Qt::Key_Back ... Qt::Key_Paste); 0 for other keys.
int AppCommandOfKey(int Key);
// The application command of a mouse button (back and forward); 0 for the others.
int AppCommandOfButton(Qt::MouseButton Button);
// What an application command does with Active the active panel; EditorFocused: an editor view holds the focus
// (copy, cut and paste act there only).
TRoute AppCommandRoute(wb::TPanelId Active, int Command, bool EditorFocused);

// The window's side: watches the keys and mouse buttons of the window's widgets (an event filter on the
// application) and runs what the tables say. Editing keys of edit boxes, combo boxes and list views (Ctrl with
// X, Z, V, A or C) and the editor's own shortcuts stay with the control; a routed key goes to the focused panel's
// command (also when the panel has none: it reaches no menu then); a focused toolbar other than the two search
// toolbars leaves every key alone. Backspace in an open menu of the window closes that menu.
class TKeyRouter : public QObject {
 public:
  explicit TKeyRouter(TFormTarvex& Window);
  ~TKeyRouter() override;
  TKeyRouter(const TKeyRouter&) = delete;
  TKeyRouter& operator=(const TKeyRouter&) = delete;

  // The panel whose dock holds Widget; false when none does or a toolbar other than the search toolbars does.
  bool PanelOf(const QWidget* Widget, wb::TPanelId& Panel) const;
  // Runs a route's command; true when one ran.
  bool Run(const TRoute& Route);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  bool ShortcutOverride(QWidget* Focus, QKeyEvent& Key);
  // Backspace in one of the window's open menus closes that menu; true when it did.
  bool MenuBackspace(QMenu& Menu, const QKeyEvent& Key);

  TFormTarvex& window_;
  int swallowKey_ = 0;  // the key press after an override that ran a routed key
};

}  // namespace keys
