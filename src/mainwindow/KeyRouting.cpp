// The main window's key routing table (see KeyRouting.h).
#include "mainwindow/KeyRouting.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <initializer_list>

#include "editor/VQEditorWindow.h"
#include "editor/VQShortCuts.h"
#include "editorservices/DMSearchModules.h"
#include "mainwindow/FormTarvex.h"

namespace keys {

namespace {

using wb::TPanelId;

// A row applies only when panel, key, modifier sum and keypad flag all match exactly. Command is
// either an action's object name or one of the "#" names that TKeyRouter::Run handles itself.
struct TKeyRow {
  TPanelId Panel;
  int Key, Modifiers;
  bool Keypad;
  const char* Command;
};

// The values are separate bits, so each sum stands for one combination: C + S is 5, A + S is 3, C
// + A + S is 7. That lets IsRoutedKey test single bits while RoutedCommand compares whole sums.
constexpr int C = kCtrl, S = kShift, A = kAlt;

// Commands that most panels share, by key.
constexpr TKeyRow kKeyTable[] = {
    // File selector.
    {TPanelId::FileSelector, Qt::Key_N, C, false, "ActionClear"},
    {TPanelId::FileSelector, Qt::Key_O, C, false, "ActionOpen"},
    {TPanelId::FileSelector, Qt::Key_S, C, false, "ActionSave"},
    {TPanelId::FileSelector, Qt::Key_E, C, false, "ActionEditor"},
    {TPanelId::FileSelector, Qt::Key_E, C + S, false, "ActionKelvaro"},
    {TPanelId::FileSelector, Qt::Key_F4, S, false, "ActionLibrary"},
    // Action.
    {TPanelId::Action, Qt::Key_N, C, false, "ActionClear"},
    {TPanelId::Action, Qt::Key_O, C, false, "ActionOpen"},
    {TPanelId::Action, Qt::Key_S, C, false, "ActionSave"},
    {TPanelId::Action, Qt::Key_P, C, false, "ActionPathPlaceholders"},
    {TPanelId::Action, Qt::Key_P, C + S, false, "ActionMatchPlaceholders"},
    {TPanelId::Action, Qt::Key_F4, S, false, "ActionLibrary"},
    // Sequence.
    {TPanelId::Sequence, Qt::Key_N, C, false, "ActionClear"},
    {TPanelId::Sequence, Qt::Key_O, C, false, "ActionOpen"},
    {TPanelId::Sequence, Qt::Key_S, C, false, "ActionSave"},
    {TPanelId::Sequence, Qt::Key_F4, S, false, "ActionLibrary"},
    // Library.
    {TPanelId::Library, Qt::Key_N, C, false, "ActionNew"},
    {TPanelId::Library, Qt::Key_O, C, false, "ActionOpen"},
    {TPanelId::Library, Qt::Key_S, C, false, "ActionSave"},
    {TPanelId::Library, Qt::Key_F, C, false, kFocusLibrarySearch},
    {TPanelId::Library, Qt::Key_F3, 0, false, "ActionSearchForward"},
    {TPanelId::Library, Qt::Key_F3, S, false, "ActionSearchBackward"},
    // Results.
    {TPanelId::Results, Qt::Key_N, C, false, "ActionClear"},
    {TPanelId::Results, Qt::Key_O, C, false, "ActionOpen"},
    {TPanelId::Results, Qt::Key_S, C, false, "ActionSave"},
    {TPanelId::Results, Qt::Key_S, C + S, false, "ActionExport"},
    {TPanelId::Results, Qt::Key_P, C, false, "ActionPrint"},
    {TPanelId::Results, Qt::Key_E, C, false, "ActionEditor"},
    {TPanelId::Results, Qt::Key_E, C + S, false, "ActionKelvaro"},
    {TPanelId::Results, Qt::Key_F, C, false, kShowResultsSearch},
    {TPanelId::Results, Qt::Key_F3, 0, false, "ActionFindNext"},
    {TPanelId::Results, Qt::Key_F3, S, false, "ActionFindPrev"},
    {TPanelId::Results, Qt::Key_F3, C, false, "ActionFindFirst"},
    {TPanelId::Results, Qt::Key_F6, 0, false, "ActionNextMatch"},
    {TPanelId::Results, Qt::Key_F6, S, false, "ActionPrevMatch"},
    {TPanelId::Results, Qt::Key_F6, C, false, "ActionNextFile"},
    {TPanelId::Results, Qt::Key_F6, C + S, false, "ActionPrevFile"},
    {TPanelId::Results, Qt::Key_F11, 0, false, "ActionWordWrap"},
    {TPanelId::Results, Qt::Key_Minus, C, true, "ActionFold"},
    {TPanelId::Results, Qt::Key_Minus, C + S, true, "ActionFoldAll"},
    {TPanelId::Results, Qt::Key_Plus, C, true, "ActionUnfold"},
    {TPanelId::Results, Qt::Key_Plus, C + S, true, "ActionUnfoldAll"},
    // Editor.
    {TPanelId::Editor, Qt::Key_N, C, false, "ActionNew"},
    {TPanelId::Editor, Qt::Key_O, C, false, "ActionOpen"},
    {TPanelId::Editor, Qt::Key_S, C, false, "ActionSave"},
    {TPanelId::Editor, Qt::Key_S, C + S, false, "ActionSaveAs"},
    {TPanelId::Editor, Qt::Key_P, C, false, "ActionPrint"},
    {TPanelId::Editor, Qt::Key_F, C, false, kShowEditorSearch},
    {TPanelId::Editor, Qt::Key_F3, 0, false, "ActionFindNext"},
    {TPanelId::Editor, Qt::Key_F3, S, false, "ActionFindPrev"},
    {TPanelId::Editor, Qt::Key_F3, C, false, "ActionFindFirst"},
    {TPanelId::Editor, Qt::Key_F3, A, false, "ActionReplaceNext"},
    {TPanelId::Editor, Qt::Key_F3, A + S, false, "ActionReplacePrev"},
    {TPanelId::Editor, Qt::Key_F3, C + A, false, "ActionReplaceAll"},
    {TPanelId::Editor, Qt::Key_F6, 0, false, "ActionNextMatch"},
    {TPanelId::Editor, Qt::Key_F6, S, false, "ActionPrevMatch"},
    {TPanelId::Editor, Qt::Key_F6, C, false, "ActionNextFile"},
    {TPanelId::Editor, Qt::Key_F6, C + S, false, "ActionPrevFile"},
    {TPanelId::Editor, Qt::Key_F6, A, false, "ActionReplace"},
    {TPanelId::Editor, Qt::Key_F6, A + S, false, "ActionRevert"},
    {TPanelId::Editor, Qt::Key_F6, C + A, false, "ActionReplaceFile"},
    {TPanelId::Editor, Qt::Key_F6, C + A + S, false, "ActionRevertFile"},
    {TPanelId::Editor, Qt::Key_F11, 0, false, "ActionWordWrap"},
    {TPanelId::Editor, Qt::Key_F11, S, false, "ActionNumberLines"},
    {TPanelId::Editor, Qt::Key_F11, C + S, false, "ActionAutoIndent"},
    {TPanelId::Editor, Qt::Key_Minus, C, true, "ActionFold"},
    {TPanelId::Editor, Qt::Key_Minus, C + S, true, "ActionFoldAll"},
    {TPanelId::Editor, Qt::Key_Plus, C, true, "ActionUnfold"},
    {TPanelId::Editor, Qt::Key_Plus, C + S, true, "ActionUnfoldAll"},
    // Undo.
    {TPanelId::Undo, Qt::Key_O, C, false, "ActionSelect"},
};

bool In(TPanelId P, std::initializer_list<TPanelId> Set) {
  for (TPanelId Q : Set)
    if (P == Q) return true;
  return false;
}

}  // namespace

// Modifiers other than these three drop out, so Ctrl with the keypad flag still gives 4. Callers
// that care about the keypad read that flag separately.
int ModifierNumber(Qt::KeyboardModifiers Modifiers) {
  return (Modifiers & Qt::ControlModifier ? kCtrl : 0) + (Modifiers & Qt::ShiftModifier ? kShift : 0) +
         (Modifiers & Qt::AltModifier ? kAlt : 0);
}

// This test is wider than the key table on purpose of the routing rule: Ctrl+Shift+O passes here
// although no row has it, so the key is taken from the menus and runs nothing. A key added to the
// table must pass here too, or its row is never reached.
bool IsRoutedKey(int Key, int Modifiers, bool Keypad) {
  switch (Key) {
    case Qt::Key_E:
    case Qt::Key_F:
    case Qt::Key_N:
    case Qt::Key_O:
    case Qt::Key_P:
    case Qt::Key_S: return (Modifiers & kCtrl) && !(Modifiers & kAlt);
    case Qt::Key_Plus:
    case Qt::Key_Minus: return Keypad && (Modifiers & kCtrl) && !(Modifiers & kAlt);
    case Qt::Key_F3:
    case Qt::Key_F6:
    case Qt::Key_F11: return true;
    case Qt::Key_F4: return (Modifiers & kShift) != 0;
    default: return false;
  }
}

// An empty route means that no command runs, not that the key is free: ShortcutOverride claims the
// key in either case. In the results, F6 with modifiers 5 finds "ActionPrevFile"; in the undo
// panel, Ctrl+S is routed but finds no row.
TRoute RoutedCommand(TPanelId Focused, int Key, int Modifiers, bool Keypad) {
  if (!IsRoutedKey(Key, Modifiers, Keypad)) return {};
  // Checked before the table because it holds for every panel. The panel in this route is only a
  // filler, since Window makes Run ask the window for the command.
  if (Key == Qt::Key_N && Modifiers == C + S) return {TPanelId::FileSelector, "ActionNewInstance", true};
  for (const TKeyRow& row : kKeyTable)
    if (row.Panel == Focused && row.Key == Key && row.Modifiers == Modifiers && row.Keypad == Keypad)
      return {Focused, row.Command, false};
  return {};
}

// No application command has the number 0, so eventFilter can use 0 to let a key pass untouched.
int AppCommandOfKey(int Key) {
  switch (Key) {
    case Qt::Key_Back: return acBrowserBackward;
    case Qt::Key_Forward: return acBrowserForward;
    case Qt::Key_Refresh: return acBrowserRefresh;
    case Qt::Key_Stop: return acBrowserStop;
    case Qt::Key_Search: return acBrowserSearch;
    case Qt::Key_Favorites: return acBrowserFavorites;
    case Qt::Key_Help: return acHelp;
    case Qt::Key_Find: return acFind;
    case Qt::Key_New: return acNew;
    case Qt::Key_Open: return acOpen;
    case Qt::Key_Close: return acClose;
    case Qt::Key_Save: return acSave;
    case Qt::Key_Print: return acPrint;
    case Qt::Key_Undo: return acUndo;
    case Qt::Key_Redo: return acRedo;
    case Qt::Key_Copy: return acCopy;
    case Qt::Key_Cut: return acCut;
    case Qt::Key_Paste: return acPaste;
    default: return 0;
  }
}

int AppCommandOfButton(Qt::MouseButton Button) {
  if (Button == Qt::BackButton) return acBrowserBackward;
  if (Button == Qt::ForwardButton) return acBrowserForward;
  return 0;
}

// Most commands depend on the active panel, and an empty route is returned where it has nothing
// suitable. Stop, search, find and help ignore Active, so they still work when the focus is in no
// known panel.
TRoute AppCommandRoute(TPanelId Active, int Command, bool EditorFocused) {
  using P = TPanelId;
  // The two sets serve several cases below: changing one changes each command that tests it. The
  // undo panel is in neither, so open, undo and redo name it separately.
  const bool resultsOrEditor = In(Active, {P::Results, P::Editor});
  const bool fileKinds = In(Active, {P::FileSelector, P::Action, P::Library, P::Results, P::Editor});
  switch (Command) {
    case acBrowserBackward: return resultsOrEditor ? TRoute{Active, "ActionPrevMatch"} : TRoute{};
    case acBrowserForward: return resultsOrEditor ? TRoute{Active, "ActionNextMatch"} : TRoute{};
    case acBrowserRefresh: return Active == P::Results ? TRoute{Active, "ActionUpdate"} : TRoute{};
    case acBrowserStop: return {P::Action, "ActionAbort"};
    case acBrowserSearch:
    case acFind: return {P::Action, "ActionPreview"};
    case acBrowserFavorites: return fileKinds ? TRoute{Active, "ActionFavorites"} : TRoute{};
    case acHelp: return {P::FileSelector, "ActionHelpContents", true};
    case acNew:
    case acClose:
      // New and close share one result per panel: "ActionClear" in the results, "ActionNew" in the
      // editor, and nothing in the undo panel.
      if (In(Active, {P::FileSelector, P::Action, P::Results})) return {Active, "ActionClear"};
      if (In(Active, {P::Library, P::Editor})) return {Active, "ActionNew"};
      return {};
    case acOpen:
      if (fileKinds) return {Active, "ActionOpen"};
      if (Active == P::Undo) return {Active, "ActionSelect"};
      return {};
    case acSave: return fileKinds ? TRoute{Active, "ActionSave"} : TRoute{};
    case acPrint: return resultsOrEditor ? TRoute{Active, "ActionPrint"} : TRoute{};
    case acUndo: return In(Active, {P::Action, P::Editor, P::Undo}) ? TRoute{Active, "ActionUndo"} : TRoute{};
    case acRedo:
      if (In(Active, {P::Action, P::Editor})) return {Active, "ActionRedo"};
      if (Active == P::Undo) return {Active, "ActionUse"};
      return {};
    // Run sends these three to the focused widget and does not use the route's panel, so the focus
    // test here is what ties them to an editor view.
    case acCopy: return EditorFocused ? TRoute{Active, kEditorCopy} : TRoute{};
    case acCut: return EditorFocused ? TRoute{Active, kEditorCut} : TRoute{};
    case acPaste: return EditorFocused ? TRoute{Active, kEditorPaste} : TRoute{};
    default: return {};
  }
}

// ---- The window's side.

TKeyRouter::TKeyRouter(TFormTarvex& Window) : QObject(&Window), window_(Window) { qApp->installEventFilter(this); }

TKeyRouter::~TKeyRouter() { qApp->removeEventFilter(this); }

// Walks from the widget up through its parents, so the innermost dock that belongs to a panel
// decides. Panel is written only on success; a caller that goes on after false must choose a value
// itself.
bool TKeyRouter::PanelOf(const QWidget* Widget, TPanelId& Panel) const {
  for (const QWidget* w = Widget; w; w = w->parentWidget()) {
    if (auto* bar = qobject_cast<const QToolBar*>(w)) {
      const QString name = bar->objectName();
      // The two search toolbars let the walk continue to their dock, so keys typed in a search box
      // count for that panel. Another toolbar ends the walk at once.
      if (name != QLatin1String("BarResultsSearch") && name != QLatin1String("BarEditorSearch")) return false;
    }
    if (qobject_cast<const QDockWidget*>(w))
      for (int i = 0; i < wb::kPanelCount; ++i)
        if (window_.Panel(static_cast<TPanelId>(i)) == w) {
          Panel = static_cast<TPanelId>(i);
          return true;
        }
  }
  return false;
}

// Resolves the name in a fixed order: window command, "#" name, then an action of the panel. The
// result tells whether something was run or focused, but the event handlers ignore it and consume
// the input regardless.
bool TKeyRouter::Run(const TRoute& Route) {
  if (!Route.Command) return false;
  const QString name = QString::fromLatin1(Route.Command);
  QAction* command = nullptr;
  if (Route.Window) {
    command = window_.Command(Route.Command);
  } else if (name == QLatin1String(kShowResultsSearch) || name == QLatin1String(kShowEditorSearch)) {
    QComboBox* combo =
        name == QLatin1String(kShowResultsSearch) ? window_.ComboResultsSearch : window_.ComboEditorSearch;
    // Dropping the "#" gives the toolbar's name: "#BarEditorSearch" becomes "BarEditorSearch". The
    // bar is shown before its box gets the focus, because a hidden widget cannot take it yet.
    if (QToolBar* bar = window_.ToolBar(name.mid(1).toLatin1().constData())) bar->show();
    if (combo) combo->setFocus(Qt::ShortcutFocusReason);
    return true;
  } else if (name == QLatin1String(kFocusLibrarySearch)) {
    if (window_.ComboLibrarySearch) window_.ComboLibrarySearch->setFocus(Qt::ShortcutFocusReason);
    return true;
  } else if (name.startsWith(QLatin1String("#Editor"))) {
    // Copy, cut and paste of an editor view: its own shortcut for them.
    QWidget* focus = QApplication::focusWidget();
    const int key = name == QLatin1String(kEditorCopy)  ? Qt::Key_C
                    : name == QLatin1String(kEditorCut) ? Qt::Key_X
                                                        : Qt::Key_V;
    if (!focus) return false;
    // The press passes through eventFilter again on its way. C, X and V are neither routed keys
    // nor application keys, so the filter lets them through to the view.
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(focus, &press);
    return true;
  } else {
    wb::IPanel& panel = window_.PanelCalls(Route.Panel);
    // The panel's own list is searched first. The loop does not stop at a match, so with two equal
    // names the later action wins.
    for (QAction* a : panel.Commands())
      if (a->objectName() == name) command = a;
    // Covers actions that live in the panel's frame without being in its command list.
    if (!command && panel.Frame()) command = panel.Frame()->findChild<QAction*>(name);
    // The find commands of the results and the editor belong to their search modules.
    const char* module = Route.Panel == TPanelId::Results  ? "DMSearchResults"
                         : Route.Panel == TPanelId::Editor ? "DMSearchEditor"
                                                           : nullptr;
    if (!command && module)
      if (edsvc::TDMSearch* m = edsvc::FindSearchModule(QString::fromLatin1(module).toStdU16String()))
        command = m->findChild<QAction*>(name);
  }
  // A disabled action counts as not run, so the caller gets false instead of a trigger without
  // effect.
  if (!command || !command->isEnabled()) return false;
  command->trigger();
  return true;
}

// Decides who owns a key before Qt looks for a matching shortcut. Returning false leaves the
// decision to Qt and the control. Accepting the event makes Qt skip the shortcuts and deliver the
// key as an ordinary press, which reaches the control unless swallowKey_ is set for it.
bool TKeyRouter::ShortcutOverride(QWidget* Focus, QKeyEvent& Key) {
  TPanelId panel;
  if (!PanelOf(Focus, panel)) return false;
  const int key = Key.key(), mods = ModifierNumber(Key.modifiers());
  const bool keypad = Key.modifiers() & Qt::KeypadModifier;
  bool inToolbar = false;
  // A toolbar found here is one of the two search toolbars, since PanelOf has refused the others.
  // The step for the control's own keys is then skipped, and routed keys act on the panel around
  // the box.
  for (const QWidget* w = Focus; w && !inToolbar; w = w->parentWidget()) inToolbar = qobject_cast<const QToolBar*>(w);
  if (!inToolbar) {
    // The focused control's own keys first.
    if (dynamic_cast<TVQEditorView*>(Focus)) {
      // Not accepted here: the override goes on to the view, which handles its own shortcuts. This
      // comes before the routing test, so an editor shortcut wins over a table row with the same
      // key.
      if (EditorShortCuts().IsEditorShortCut(ShortCutFromKey(key, Key.modifiers()))) return false;
    } else if (mods == kCtrl) {
      const bool edit = qobject_cast<QLineEdit*>(Focus) || qobject_cast<QComboBox*>(Focus);
      const bool list = qobject_cast<QAbstractItemView*>(Focus);
      const bool editKey = key == Qt::Key_X || key == Qt::Key_Z || key == Qt::Key_V || key == Qt::Key_C;
      // Accepted without setting swallowKey_, so the following press still arrives and the control
      // does the editing. Otherwise a menu shortcut on Ctrl+C could take the key. Only plain Ctrl
      // counts: Ctrl+Shift+Z has modifiers 5 and is not kept. Ctrl+A is kept for edit and combo
      // boxes, not for lists.
      if ((edit && (editKey || key == Qt::Key_A)) || (list && editKey)) {
        Key.accept();
        return true;
      }
    }
  }
  if (!IsRoutedKey(key, mods, keypad)) return false;
  // Handled whether or not a command runs: the key reaches no menu and no other shortcut.
  Run(RoutedCommand(panel, key, mods, keypad));
  // The accepted override is followed by a normal press of the same key. The command has already
  // run, so eventFilter must drop that press or the control would also act on it.
  swallowKey_ = key;
  Key.accept();
  return true;
}

// Shift and the keypad flag are tolerated, while Ctrl or Alt with Backspace stays with the menu.
bool TKeyRouter::MenuBackspace(QMenu& Menu, const QKeyEvent& Key) {
  if (Key.key() != Qt::Key_Backspace || (Key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != 0)
    return false;
  // A menu is a window of its own, so its owner is found through the parents, not isAncestorOf.
  const QWidget* owner = Menu.parentWidget();
  while (owner && owner != &window_) owner = owner->parentWidget();
  // The walk ended without meeting the window: the menu belongs elsewhere and keeps its Backspace.
  if (!owner) return false;
  // Backspace names no item: it steps back out of the menu as Escape does (a submenu back to its parent, a menu of
  // the menu bar back to the bar), instead of leaving the menu open.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // This press also returns through eventFilter, but Escape fails the key test above, so it
  // reaches the menu and cannot loop.
  QApplication::sendEvent(&Menu, &escape);
  return true;
}

// Sees the events of the whole application, so it first narrows them by type, window and focus.
// Routed keys are handled at the override stage, application keys at the press stage, and mouse
// buttons directly.
bool TKeyRouter::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type type = Event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::MouseButtonPress) return false;
  // Must come before the window test below: an open menu is its own window and would be turned
  // away there.
  if (type == QEvent::KeyPress)
    if (auto* menu = qobject_cast<QMenu*>(Watched)) return MenuBackspace(*menu, *static_cast<QKeyEvent*>(Event));
  auto* widget = qobject_cast<QWidget*>(Watched);
  if (!widget || widget->window() != &window_) return false;
  // A key goes up the focused control's parents until one takes it: it is judged once, at the focused control.
  if (type != QEvent::MouseButtonPress && QApplication::focusWidget() && widget != QApplication::focusWidget())
    return false;
  if (type == QEvent::ShortcutOverride) return ShortcutOverride(widget, *static_cast<QKeyEvent*>(Event));
  TPanelId panel = TPanelId::FileSelector;
  if (type == QEvent::KeyPress) {
    auto& key = *static_cast<QKeyEvent*>(Event);
    // Cleared on use, so one override drops one press.
    if (swallowKey_ != 0 && key.key() == swallowKey_) {
      swallowKey_ = 0;
      return true;
    }
    const int command = AppCommandOfKey(key.key());
    if (command == 0) return false;
    // The assistant panel is in none of the sets of AppCommandRoute, so it stands for "no usable
    // panel": save does nothing, but stop and help still run.
    if (!PanelOf(QApplication::focusWidget() ? QApplication::focusWidget() : widget, panel))
      panel = TPanelId::Assistant;
    Run(AppCommandRoute(panel, command, dynamic_cast<TVQEditorView*>(QApplication::focusWidget()) != nullptr));
    // The application key is consumed even when its route is empty.
    return true;
  }
  const int command = AppCommandOfButton(static_cast<QMouseEvent*>(Event)->button());
  // Ordinary buttons leave here, so clicks reach their widgets.
  if (command == 0) return false;
  if (!PanelOf(widget, panel)) panel = TPanelId::Assistant;
  // Uses the panel under the pointer, not the focused one. Buttons give only back and forward, so
  // the editor flag has no effect.
  Run(AppCommandRoute(panel, command, false));
  return true;
}

}  // namespace keys
