// Keys and application commands routed to the focused panel's commands: the table itself, then the window driven
// with QTest over panels whose commands record what ran. Each panel's frame holds an edit box, an editable combo
// box, a list and a toolbar with an edit box; the window carries commands bound to Ctrl+C, Ctrl+E and Ctrl+O that
// must never fire while the routing or a control takes those keys. Also Backspace in the window's open menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/FrameAssistant.h"
#include "mainwindow/KeyRouting.h"
#include "text/AppLocation.h"

namespace key_routing_test {

using wb::TPanelId;

// Asks the routing functions directly, with no window or panel built. The first table passes a
// panel, a key with its modifiers and the keypad flag to RoutedCommand. The second passes an
// active panel and an application command to AppCommandRoute. Both answer with a route whose
// Command is a name, or null when nothing should run.
TEST(KeyRoutingTable, RoutedKeysCommandsAndApplicationCommands) {
  const int C = keys::kCtrl, S = keys::kShift, A = keys::kAlt;
  struct TCase {
    TPanelId Panel;
    int Key, Mods;
    bool Keypad;
    const char* Command;  // null: nothing runs
  } cases[] = {
      {TPanelId::Sequence, Qt::Key_O, C, false, "ActionOpen"},
      {TPanelId::Undo, Qt::Key_O, C, false, "ActionSelect"},
      {TPanelId::Action, Qt::Key_P, C + S, false, "ActionMatchPlaceholders"},
      {TPanelId::Library, Qt::Key_F3, S, false, "ActionSearchBackward"},
      {TPanelId::Results, Qt::Key_F6, C + S, false, "ActionPrevFile"},
      {TPanelId::Editor, Qt::Key_F6, C + A + S, false, "ActionRevertFile"},
      {TPanelId::Editor, Qt::Key_F11, C + S, false, "ActionAutoIndent"},
      {TPanelId::Results, Qt::Key_Minus, C, true, "ActionFold"},
      {TPanelId::Results, Qt::Key_Minus, C, false, nullptr},  // the main keyboard's minus is not routed
      {TPanelId::Results, Qt::Key_Plus, C + S, true, "ActionUnfoldAll"},
      {TPanelId::FileSelector, Qt::Key_F4, S, false, "ActionLibrary"},
      {TPanelId::FileSelector, Qt::Key_F4, 0, false, nullptr},  // F4 needs Shift
      {TPanelId::Action, Qt::Key_O, C + A, false, nullptr},     // Alt is never routed with letters
      {TPanelId::Assistant, Qt::Key_E, C, false, nullptr},
      {TPanelId::Forum, Qt::Key_N, C + S, false, "ActionNewInstance"},
      {TPanelId::Editor, Qt::Key_N, C + S, false, "ActionNewInstance"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.Panel)) + " key " + std::to_string(c.Key) + " mods " + std::to_string(c.Mods));
    const keys::TRoute r = keys::RoutedCommand(c.Panel, c.Key, c.Mods, c.Keypad);
    // A std::string must not be built from a null pointer, so both sides turn null into an empty
    // string first. Ctrl with the main keyboard's minus in Results thus passes by comparing ""
    // with "", while the keypad's minus compares "ActionFold" with itself.
    EXPECT_EQ(std::string(r.Command ? r.Command : ""), std::string(c.Command ? c.Command : ""));
  }
  // This question takes no panel: F3 counts as a routed key even with all three modifiers held,
  // while Ctrl+X does not and stays with the control.
  EXPECT_TRUE(keys::IsRoutedKey(Qt::Key_F3, C + A + S, false));
  EXPECT_FALSE(keys::IsRoutedKey(Qt::Key_X, C, false));

  // Active is the panel the command arrives in and Target the one that should run it. They differ
  // in one row: Stop in Results is answered by ActionAbort of the Action panel. Editor is handed
  // on as the third argument; Copy gives kEditorCopy in the row that sets it and nothing in the
  // Results row that does not.
  struct TApp {
    TPanelId Active;
    int Command;
    bool Editor;
    TPanelId Target;
    const char* Name;
  } apps[] = {
      {TPanelId::Results, keys::acBrowserBackward, false, TPanelId::Results, "ActionPrevMatch"},
      {TPanelId::Action, keys::acBrowserBackward, false, TPanelId::Action, nullptr},
      {TPanelId::Results, keys::acBrowserStop, false, TPanelId::Action, "ActionAbort"},
      {TPanelId::Library, keys::acClose, false, TPanelId::Library, "ActionNew"},
      {TPanelId::Undo, keys::acOpen, false, TPanelId::Undo, "ActionSelect"},
      {TPanelId::Undo, keys::acRedo, false, TPanelId::Undo, "ActionUse"},
      {TPanelId::Sequence, keys::acSave, false, TPanelId::Sequence, nullptr},
      {TPanelId::Results, keys::acCopy, false, TPanelId::Results, nullptr},
      {TPanelId::Editor, keys::acCopy, true, TPanelId::Editor, keys::kEditorCopy},
  };
  for (const TApp& a : apps) {
    SCOPED_TRACE(std::to_string(a.Command));
    const keys::TRoute r = keys::AppCommandRoute(a.Active, a.Command, a.Editor);
    EXPECT_EQ(std::string(r.Command ? r.Command : ""), std::string(a.Name ? a.Name : ""));
    // The panel of a route is compared only when there is a command, so the Target written in rows
    // with a null Name is not checked.
    if (r.Command) {
      EXPECT_EQ(r.Panel, a.Target);
    }
  }
  EXPECT_EQ(keys::AppCommandOfKey(Qt::Key_Favorites), keys::acBrowserFavorites);
  EXPECT_EQ(keys::AppCommandOfButton(Qt::ForwardButton), keys::acBrowserForward);
}

// A panel whose commands write "Panel.Command" into the log when they run.
class TCommandPanel : public wb::IPanel {
 public:
  // The frame starts without a parent, and this class does not delete it. The toolbar, controls
  // and actions become its children and go when it goes; BarEdit gets its parent from addWidget.
  TCommandPanel(const std::string& Name, std::vector<std::string>& Log) {
    frame_ = new QWidget;
    auto* layout = new QVBoxLayout(frame_);
    Bar = new QToolBar(frame_);
    Bar->setObjectName(QStringLiteral("BarOwn"));
    BarEdit = new QLineEdit;
    Bar->addWidget(BarEdit);
    Edit = new QLineEdit(frame_);
    Combo = new QComboBox(frame_);
    Combo->setEditable(true);
    List = new QTreeView(frame_);
    for (QWidget* w : std::initializer_list<QWidget*>{Bar, Edit, Combo, List}) layout->addWidget(w);
    for (const char* command :
         {"ActionOpen", "ActionClear", "ActionNew", "ActionSave", "ActionLibrary", "ActionPrevMatch", "ActionNextMatch",
          "ActionFold", "ActionFindNext", "ActionSelect", "ActionEditor"}) {
      auto* a = new QAction(frame_);
      a->setObjectName(QLatin1String(command));
      // The log is captured by reference and has to outlive the actions, while the entry text,
      // such as "Results.ActionFold", is built once here and kept by value.
      QObject::connect(a, &QAction::triggered, [&Log, entry = Name + "." + command] { Log.push_back(entry); });
      commands_ << a;
    }
  }
  QWidget* Frame() override { return frame_; }
  QList<QAction*> Commands() override { return commands_; }
  // Gives null for a name that is not in the constructor's list, so a caller that uses the result
  // at once must pass a listed name.
  QAction* Named(const char* Name) const {
    for (QAction* a : commands_)
      if (a->objectName() == QLatin1String(Name)) return a;
    return nullptr;
  }
  QToolBar* Bar;
  QLineEdit *BarEdit, *Edit;
  QComboBox* Combo;
  QTreeView* List;

 private:
  QWidget* frame_;
  QList<QAction*> commands_;
};

// Builds the window over recording panels and sends it keys. The setup hands the window raw
// pointers into own_, so the panels have to outlive W; declaring own_ before W keeps that order
// even if TearDown does not run.
class KeyRouting : public form_fixture::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    TFormTarvexSetup setup;
    setup.Screens = Screens;
    for (int i = 0; i < wb::kPanelCount; ++i) {
      // The assistant gets no recording panel and its slot in own_ stays null, so P must not be
      // called with that id. The test reaches the assistant through W->FrameAssistant() instead.
      if (i == int(TPanelId::Assistant)) continue;
      own_[size_t(i)] = std::make_unique<TCommandPanel>(form_fixture::kPanelNames[i], Log);
      setup.Panels[size_t(i)] = own_[size_t(i)].get();
    }
    W = std::make_unique<TFormTarvex>(setup);
    // Commands of the window bound to keys that the routing or the controls take first.
    for (const char* key : {"Ctrl+C", "Ctrl+E", "Ctrl+O", "Ctrl+Z"}) {
      auto* probe = new QAction(W.get());
      probe->setShortcut(QKeySequence(QLatin1String(key)));
      // The application context lets these shortcuts fire wherever the focus sits in the window,
      // so a key that neither the routing nor a control takes shows up in the log as, for example,
      // "window Ctrl+O".
      probe->setShortcutContext(Qt::ApplicationShortcut);
      QObject::connect(probe, &QAction::triggered, [this, key] { Log.push_back(std::string("window ") + key); });
      W->addAction(probe);
    }
    W->resize(1200, 800);
    W->show();
    // Keyboard focus takes effect only in the active window; without this the focus check in Press
    // would fail.
    QApplication::setActiveWindow(W.get());
    for (int i = 0; i < wb::kPanelCount; ++i) W->Panel(TPanelId(i))->show();
  }
  void TearDown() override {
    // The window goes first, while the panels it points to and the base fixture's state still
    // exist.
    W.reset();
    FormTest::TearDown();
  }
  TCommandPanel& P(TPanelId Id) { return *own_[size_t(Id)]; }
  // The log of what ran after Key in Widget (focused first).
  std::vector<std::string> Press(QWidget* Widget, int Key, Qt::KeyboardModifiers Mods) {
    // The panel has to be showing before setFocus, since a hidden widget cannot take the focus.
    W->ShowPanel(DockOf(Widget));
    Widget->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), Widget);
    // Cleared only after the panel is shown and focused, so the returned log holds just what the
    // key itself caused.
    Log.clear();
    if (keys::AppCommandOfKey(Key) != 0) {
      // The application keys have no text, which QTest cannot make: the key press as the platform sends it.
      QKeyEvent press(QEvent::KeyPress, Key, Mods);
      // Only a press is sent, straight to the widget, with no release after it.
      QApplication::sendEvent(Widget, &press);
    } else {
      QTest::keyClick(Widget, Qt::Key(Key), Mods);
    }
    return Log;
  }
  // Finds the panel whose dock contains the widget. A widget inside none of them yields
  // FileSelector, and Press then brings that panel forward.
  TPanelId DockOf(QWidget* Widget) {
    for (int i = 0; i < wb::kPanelCount; ++i)
      if (W->Panel(TPanelId(i))->isAncestorOf(Widget)) return TPanelId(i);
    return TPanelId::FileSelector;
  }

  std::array<std::unique_ptr<TCommandPanel>, wb::kPanelCount> own_;
  std::unique_ptr<TFormTarvex> W;
};

using TLog = std::vector<std::string>;

// The expected log tells three outcomes apart. "Panel.Command" means the routing ran a panel's
// command, an empty log means the key was used up without running a command, and "window ..."
// means it went on to the window's shortcut. The last is wanted in one case only, the edit box in
// a panel's own toolbar.
TEST_F(KeyRouting, KeysGoToTheFocusedPanelsCommandsAfterTheControlsEditingKeys) {
  const auto Ctrl = Qt::ControlModifier, Shift = Qt::ShiftModifier, None = Qt::NoModifier;
  struct TCase {
    const char* Name;
    QWidget* Focus;
    int Key;
    Qt::KeyboardModifiers Mods;
    TLog Expected;
  } cases[] = {
      {"Ctrl+O in the sequence list", P(TPanelId::Sequence).List, Qt::Key_O, Ctrl, {"Sequence.ActionOpen"}},
      {"Ctrl+O in the results view", P(TPanelId::Results).List, Qt::Key_O, Ctrl, {"Results.ActionOpen"}},
      {"Ctrl+O in the undo panel", P(TPanelId::Undo).Edit, Qt::Key_O, Ctrl, {"Undo.ActionSelect"}},
      {"Ctrl+N from an edit box", P(TPanelId::Action).Edit, Qt::Key_N, Ctrl, {"Action.ActionClear"}},
      {"Shift+F4 in the sequence panel", P(TPanelId::Sequence).Combo, Qt::Key_F4, Shift, {"Sequence.ActionLibrary"}},
      {"Ctrl+C in a combo box copies", P(TPanelId::FileSelector).Combo, Qt::Key_C, Ctrl, {}},
      {"Ctrl+Z in an edit box undoes", P(TPanelId::Action).Edit, Qt::Key_Z, Ctrl, {}},
      {"Ctrl+C in a list", P(TPanelId::Results).List, Qt::Key_C, Ctrl, {}},
      {"Ctrl+E in the assistant reaches no menu", W->FrameAssistant()->HTMLabel, Qt::Key_E, Ctrl, {}},
      {"Ctrl+O in a panel without the command reaches no menu", P(TPanelId::Forum).List, Qt::Key_O, Ctrl, {}},
      {"a panel's own toolbar leaves the key alone", P(TPanelId::Action).BarEdit, Qt::Key_O, Ctrl, {"window Ctrl+O"}},
      {"F3 in the editor search combo", W->ComboEditorSearch, Qt::Key_F3, None, {"Editor.ActionFindNext"}},
      {"F3 in the results search combo", W->ComboResultsSearch, Qt::Key_F3, None, {"Results.ActionFindNext"}},
      {"the keypad's minus folds",
       P(TPanelId::Results).List,
       Qt::Key_Minus,
       Ctrl | Qt::KeypadModifier,
       {"Results.ActionFold"}},
      {"the Back key in the editor panel", P(TPanelId::Editor).List, Qt::Key_Back, None, {"Editor.ActionPrevMatch"}},
      {"the Open key in the undo panel", P(TPanelId::Undo).List, Qt::Key_Open, None, {"Undo.ActionSelect"}},
      {"the Save key in the sequence panel does nothing", P(TPanelId::Sequence).List, Qt::Key_Save, None, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Press uses the widget at once, so a missing control has to end the test here.
    ASSERT_NE(c.Focus, nullptr);
    EXPECT_EQ(Press(c.Focus, c.Key, c.Mods), c.Expected);
  }
  // A disabled command does nothing, and the key still reaches no menu.
  P(TPanelId::FileSelector).Named("ActionOpen")->setEnabled(false);
  EXPECT_EQ(Press(P(TPanelId::FileSelector).List, Qt::Key_O, Ctrl), TLog{});
}

// An empty log alone would not show that the control acted, so this also checks the text: cutting
// the selection empties "abc" and undo brings it back, although the window has a shortcut on
// Ctrl+Z.
TEST_F(KeyRouting, ControlsKeepTheirEditingKeys) {
  QLineEdit* edit = P(TPanelId::Action).Edit;
  edit->setText(QStringLiteral("abc"));
  edit->setFocus();
  edit->selectAll();
  Log.clear();
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(edit->text(), QString());
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit->text(), QStringLiteral("abc"));
  EXPECT_EQ(Log, TLog{});
}

TEST_F(KeyRouting, MouseBackAndForwardButtonsAndNewInstance) {
  QTreeView* view = P(TPanelId::Results).List;
  W->ShowPanel(TPanelId::Results);
  Log.clear();
  // A tree view receives its mouse events on the viewport, so the click is sent there and not to
  // the view itself.
  QTest::mouseClick(view->viewport(), Qt::BackButton);
  QTest::mouseClick(view->viewport(), Qt::ForwardButton);
  EXPECT_EQ(Log, (TLog{"Results.ActionPrevMatch", "Results.ActionNextMatch"}));
  // Ctrl+Shift+N starts a new instance from every panel (here a program that does nothing).
  const std::u16string program = AppExeName;
  AppExeName = u"/bin/true";
  int started = 0;
  // New instance is the window's own command, not one of the recording panels' commands. That is
  // why each Press must return an empty log while this counter reaches three, one for each panel
  // tried.
  QObject::connect(W->Command("ActionNewInstance"), &QAction::triggered, [&started] { ++started; });
  for (TPanelId id : {TPanelId::Action, TPanelId::Editor, TPanelId::Forum}) {
    EXPECT_EQ(Press(P(id).List, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier), TLog{});
  }
  EXPECT_EQ(started, 3);
  // AppExeName outlives this test, so the old value is put back for the tests that follow. The
  // checks above are EXPECTs, which do not return early, so a failed one still lets this line run.
  AppExeName = program;
}

// Backspace steps out of one open menu of the window (a submenu back to its parent), and leaves menus of others
// alone; Ctrl+Backspace is not the menu's.
TEST_F(KeyRouting, BackspaceClosesTheWindowsOpenMenu) {
  // The window is this menu's parent, which is what sets it apart from the parentless menu further
  // down.
  auto* top = new QMenu(W.get());
  QMenu* sub = top->addMenu(QStringLiteral("Sub"));
  sub->addAction(QStringLiteral("Inner"));
  top->addAction(QStringLiteral("Outer"));
  top->popup(W->mapToGlobal(QPoint(100, 100)));
  top->setActiveAction(sub->menuAction());  // opens the submenu
  ASSERT_TRUE(top->isVisible());
  ASSERT_TRUE(sub->isVisible());
  QTest::keyClick(sub, Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_TRUE(sub->isVisible());
  QTest::keyClick(sub, Qt::Key_Backspace);
  EXPECT_FALSE(sub->isVisible());
  EXPECT_TRUE(top->isVisible());
  // Unlike Ctrl, Shift does not exempt the key: with the submenu already gone, Shift+Backspace
  // closes the top menu.
  QTest::keyClick(top, Qt::Key_Backspace, Qt::ShiftModifier);
  EXPECT_FALSE(top->isVisible());

  QMenu stranger;
  stranger.addAction(QStringLiteral("Other"));
  stranger.popup(QPoint(100, 100));
  ASSERT_TRUE(stranger.isVisible());
  QTest::keyClick(&stranger, Qt::Key_Backspace);
  EXPECT_TRUE(stranger.isVisible());
  // The menu is still open at this point because Backspace left it alone, so the test closes it
  // itself.
  stranger.hide();
  EXPECT_EQ(Log, TLog{});
}

}  // namespace key_routing_test
