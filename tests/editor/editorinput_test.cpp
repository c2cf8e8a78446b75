// The editor window's input over a recording editor: the key table and its scrolling modes, Ctrl+accent
// composition, clicks, drags, double and triple clicks, the right-button rule, auto-scroll, middle-button scrolling,
// the wheel modes, context menus, and dropping a selection within and between windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <QWheelEvent>

#include "editor/InputEditor.h"

namespace {

using edtest::TInputView;

struct TKeyCase {
  int Key;
  Qt::KeyboardModifiers Mods;
  std::string Expected;  // the last command logged; empty: the key is left to the parent
};

bool Press(QWidget& W, int Key, Qt::KeyboardModifiers Mods, const QString& Text = {}) {
  return edtest::SendKey(W, Key, Mods, Text);
}

void RunKeyTable(TInputView& V, const std::vector<TKeyCase>& Cases) {
  for (const TKeyCase& c : Cases) {
    V.Ed().Log.clear();
    const bool accepted = Press(V, c.Key, c.Mods);
    SCOPED_TRACE(testing::Message() << "key " << std::hex << c.Key << " mods " << c.Mods.toInt());
    EXPECT_EQ(accepted, !c.Expected.empty());
    EXPECT_EQ(V.Ed().Last(), c.Expected);
  }
}

constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;

TEST(EditorInput, TheKeyTableRunsTheEditorCommands) {
  TInputView v;
  RunKeyTable(v, {
                     {Qt::Key_Clear, kNone, "CenterCaret"},
                     {Qt::Key_Return, kNone, "NewLine"},
                     {Qt::Key_Enter, kCtrl, "InsertPageBreak"},
                     {Qt::Key_PageUp, kNone, "CaretUp:17"},  // WholePage, ScrollAlong
                     {Qt::Key_PageDown, kShift, "CaretDown:25"},
                     {Qt::Key_Home, kNone, "CaretHome:0"},
                     {Qt::Key_End, kCtrl | kShift, "CaretEnd:12"},  // WholeText, ExpandSel
                     {Qt::Key_Left, kCtrl, "CaretLeft:2"},
                     {Qt::Key_Right, kAlt | kShift, "CaretRight:40"},  // Alt makes the selection rectangular
                     {Qt::Key_Up, kNone, "CaretUp:0"},
                     {Qt::Key_Down, kCtrl, "CaretDown:2"},
                     {Qt::Key_Up, kAlt, "NavigateAtCaret:up"},
                     {Qt::Key_Down, kCtrl | kAlt, "InstantSearch"},
                     {Qt::Key_Up, kCtrl | kAlt, "InstantSearch:back"},
                     {Qt::Key_Insert, kCtrl, "Copy"},
                     {Qt::Key_Insert, kShift, "Paste"},
                     {Qt::Key_Delete, kNone, "EnsureCaretVisible"},
                     {Qt::Key_Tab, kNone, "Tab"},
                     {Qt::Key_Backtab, kShift, "Tab:back"},
                     {Qt::Key_Tab, kCtrl, ""},  // the dialog's
                     {Qt::Key_Backspace, kNone, "Backspace"},
                     {Qt::Key_Backspace, kCtrl, "BeheadWord"},
                     {Qt::Key_Backspace, kCtrl | kShift, "BeheadLine"},
                     {Qt::Key_Home, kAlt, ""},  // Alt alone: the menus'
                     {Qt::Key_F, kAlt, ""},
                     {Qt::Key_Escape, kNone, ""},
                 });
  // Delete runs its command and then brings the caret into view.
  v.Ed().Log.clear();
  Press(v, Qt::Key_Delete, kNone);
  EXPECT_EQ(v.Ed().Log, (std::vector<std::string>{"DeleteChar", "EnsureCaretVisible"}));
  v.Ed().Log.clear();
  Press(v, Qt::Key_Delete, kShift);
  Press(v, Qt::Key_Delete, kCtrl | kShift);
  Press(v, Qt::Key_Delete, kCtrl);
  EXPECT_EQ(v.Ed().Log, (std::vector<std::string>{"Cut", "EnsureCaretVisible", "TruncateLine", "EnsureCaretVisible",
                                                  "TruncateWord", "EnsureCaretVisible"}));
}

TEST(EditorInput, ASelectionIsDeletedUnlessItPersists) {
  TInputView v;
  v.Ed().Select(0, 3);
  RunKeyTable(v, {{Qt::Key_Backspace, kNone, "DeleteSelection"}, {Qt::Key_Backspace, kCtrl, "DeleteSelection"}});
  v.Ed().Log.clear();
  Press(v, Qt::Key_Delete, kNone);
  EXPECT_EQ(v.Ed().Log.front(), "DeleteSelection");
  v.Ed().Options.Include(editPersistentSelection);
  RunKeyTable(v, {{Qt::Key_Backspace, kNone, "Backspace"}, {Qt::Key_Backspace, kCtrl, "BeheadWord"}});
  v.Ed().Log.clear();
  Press(v, Qt::Key_Delete, kNone);
  EXPECT_EQ(v.Ed().Log.front(), "DeleteChar");
  v.Ed().Log.clear();
  Press(v, Qt::Key_Delete, kCtrl);  // Ctrl+Delete takes the selection even when it persists
  EXPECT_EQ(v.Ed().Log.front(), "DeleteSelection");
}

TEST(EditorInput, CtrlScrollingAndScrollLockScrollInsteadOfMovingTheCaret) {
  TInputView v;
  v.Ed().Options.Include(editCtrlScroll);
  v.Ed().Log.clear();
  Press(v, Qt::Key_Up, kCtrl);
  EXPECT_EQ(v.Ed().Log, (std::vector<std::string>{"ScrollBy:4:1", "CaretIntoView"}));
  RunKeyTable(v, {{Qt::Key_Down, kNone, "CaretDown:0"}, {Qt::Key_Down, kShift, "CaretDown:8"}});
  v.Ed().Log.clear();
  Press(v, Qt::Key_PageDown, kCtrl);
  EXPECT_EQ(v.Ed().Log, (std::vector<std::string>{"CaretIntoView", "CaretDown:1"}));
  v.CaretFollowsScroll = 0;
  RunKeyTable(v, {{Qt::Key_PageDown, kCtrl, "ScrollBy:8:1:page"}, {Qt::Key_Up, kCtrl, "ScrollBy:4:1"}});

  // Scroll Lock turns the plain keys into scrolling ones, and Ctrl back into caret keys.
  v.CaretFollowsScroll = 1;
  v.Ed().Options = TVQEditorOptions{editScrollLock};
  Press(v, Qt::Key_ScrollLock, kNone);
  ASSERT_TRUE(v.ScrollLockToggled);
  v.Ed().Log.clear();
  Press(v, Qt::Key_Home, kNone);
  EXPECT_EQ(v.Ed().Log, (std::vector<std::string>{"ScrollBy:4:1:end", "CaretIntoView"}));
  RunKeyTable(v, {{Qt::Key_Down, kNone, "CaretIntoView"}, {Qt::Key_Down, kCtrl, "CaretDown:0"}});
  Press(v, Qt::Key_ScrollLock, kNone);
  RunKeyTable(v, {{Qt::Key_Home, kNone, "CaretHome:0"}});
}

TEST(EditorInput, InsertTogglesOverwriteAndAltBackspaceUndoesAndRedoes) {
  TInputView v;
  int modeChanges = 0;
  v.OnModeChanged = [&](TVQEditorView&) { ++modeChanges; };
  Press(v, Qt::Key_Insert, kNone);
  EXPECT_TRUE(v.Ed().Overwrite);
  EXPECT_EQ(modeChanges, 1);
  Press(v, Qt::Key_Insert, kNone);
  EXPECT_FALSE(v.Ed().Overwrite);

  EXPECT_TRUE(Press(v, Qt::Key_Backspace, kAlt));  // nothing to undo: consumed all the same
  Press(v, Qt::Key_X, kNone, "x");
  EXPECT_EQ(v.Text().substr(0, 2), u"xa");
  Press(v, Qt::Key_Backspace, kAlt);
  EXPECT_EQ(v.Text().substr(0, 2), u"al");
  Press(v, Qt::Key_Backspace, kAlt | kShift);
  EXPECT_EQ(v.Text().substr(0, 2), u"xa");
}

TEST(EditorInput, CtrlWithAnAccentComposesWithTheNextLetter) {
  struct TCase {
    int AccentKey;
    Qt::KeyboardModifiers AccentMods;
    int Key;
    QString Typed;
    std::u16string Expected;
  };
  const TCase cases[] = {
      {Qt::Key_Apostrophe, kCtrl, Qt::Key_E, "e", u"é"},
      {Qt::Key_Apostrophe, kCtrl, Qt::Key_1, "1", u"1"},  // no entry: the digit itself
      {Qt::Key_Slash, kCtrl, Qt::Key_3, "3", u"¾"},
      {Qt::Key_Colon, kCtrl | kShift, Qt::Key_U, "U", u"Ü"},
      {Qt::Key_Apostrophe, kCtrl, Qt::Key_D, "d", u"ð"},
      {Qt::Key_At, kCtrl | kShift, Qt::Key_W, "w", u"ẘ"},
      {Qt::Key_Ampersand, kCtrl | kShift, Qt::Key_S, "s", u"ß"},
      {Qt::Key_AsciiTilde, kCtrl | kShift, Qt::Key_N, "N", u"Ñ"},
  };
  for (const TCase& c : cases) {
    TInputView v(u"");
    EXPECT_TRUE(Press(v, c.AccentKey, c.AccentMods));
    EXPECT_NE(v.PendingAccent, 0);
    Press(v, Qt::Key_Shift, kShift);  // a modifier alone keeps the accent
    EXPECT_TRUE(Press(v, c.Key, Qt::NoModifier, c.Typed));
    EXPECT_EQ(v.Text(), c.Expected) << c.Typed.toStdString();
    EXPECT_EQ(v.PendingAccent, 0);
  }
  // A consumed key in between drops the accent; Ctrl+Alt types the inverted question and exclamation marks.
  TInputView v(u"");
  Press(v, Qt::Key_Apostrophe, kCtrl);
  Press(v, Qt::Key_Left, kNone);
  Press(v, Qt::Key_E, kNone, "e");
  Press(v, Qt::Key_Question, kCtrl | kAlt | kShift);
  Press(v, Qt::Key_Exclam, kCtrl | kAlt | kShift);
  EXPECT_EQ(v.Text(), u"e¿¡");
  // Control characters are swallowed; Ctrl with a letter types nothing.
  EXPECT_TRUE(Press(v, Qt::Key_unknown, kNone, QString(QChar(0x7F))));
  EXPECT_FALSE(Press(v, Qt::Key_Q, kCtrl, QString(QChar(0x11))));
  EXPECT_EQ(v.Text(), u"e¿¡");
  EXPECT_EQ(ComposeAccent(u'^', u'z'), u'ž');
  EXPECT_EQ(ComposeAccent(u':', u't'), u'ẗ');
  EXPECT_EQ(ComposeAccent(u'x', u'a'), u'a');
}

TEST(EditorInput, TabStaysInTheWindowAndItsKeysWinOverShortcuts) {
  QWidget parent;
  auto* v = new TInputView;
  v->setParent(&parent);
  auto* other = new QWidget(&parent);
  other->setFocusPolicy(Qt::StrongFocus);
  parent.show();
  QApplication::setActiveWindow(&parent);
  v->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(v->hasFocus());
  v->Ed().Log.clear();
  Press(*v, Qt::Key_Tab, kNone);
  Press(*v, Qt::Key_Backtab, kShift);
  EXPECT_EQ(v->Ed().Log, (std::vector<std::string>{"Tab", "Tab:back"}));
  EXPECT_TRUE(v->hasFocus());
  EXPECT_FALSE(Press(*v, Qt::Key_Tab, kCtrl));  // Ctrl+Tab is the parent's (tab pages)

  auto overrides = [&](int Key, Qt::KeyboardModifiers Mods, const QString& Text = {}) {
    QKeyEvent e(QEvent::ShortcutOverride, Key, Mods, Text);
    e.ignore();
    QCoreApplication::sendEvent(v, &e);
    return e.isAccepted();
  };
  EXPECT_TRUE(overrides(Qt::Key_Delete, kNone));
  EXPECT_TRUE(overrides(Qt::Key_Z, kCtrl));  // an editor shortcut
  EXPECT_TRUE(overrides(Qt::Key_Left, kAlt));
  EXPECT_FALSE(overrides(Qt::Key_Home, kAlt));  // Alt alone: the menus'
  EXPECT_FALSE(overrides(Qt::Key_F5, kNone));
  EXPECT_TRUE(overrides(Qt::Key_S, kNone, "s"));  // typing
  EXPECT_FALSE(overrides(Qt::Key_S, kAlt, "s"));
  EXPECT_FALSE(overrides(Qt::Key_D, kCtrl | kShift));  // run by the editor, yet left to a menu that has it
}

// ---- Mouse ----

struct TMouseFixture : testing::Test {
  TInputView v;
  edtest::TInputEditor& e = v.Ed();
  QPoint At(int Line, int Column) const { return e.PointAt(Line, Column); }
};

TEST_F(TMouseFixture, AClickPlacesTheCaretAndADragSelects) {
  QTest::mousePress(&v, Qt::LeftButton, kNone, At(0, 2));
  EXPECT_EQ(e.Caret(), 2);
  EXPECT_EQ(e.Sel(), std::make_pair(int64_t{2}, int64_t{2}));
  EXPECT_TRUE(v.LeftButtonDown);
  QTest::mouseMove(&v, At(1, 3));
  EXPECT_EQ(e.Sel(), std::make_pair(int64_t{2}, e.At(1, 3)));
  EXPECT_EQ(e.Caret(), e.At(1, 3));
  EXPECT_TRUE(v.AutoScrollTimer.isActive());
  QTest::mouseRelease(&v, Qt::LeftButton, kNone, At(1, 3));
  EXPECT_FALSE(v.LeftButtonDown);
  EXPECT_FALSE(v.AutoScrollTimer.isActive());
  EXPECT_EQ(e.MouseAnchor, nullptr);
  EXPECT_EQ(e.Last(), "EnsureCaretVisible");

  // Shift+click extends from the old selection's start; with Ctrl to whole paragraphs.
  QTest::mouseClick(&v, Qt::LeftButton, kShift, At(2, 1));
  EXPECT_EQ(e.Sel(), std::make_pair(int64_t{2}, e.At(2, 1)));
  QTest::mouseClick(&v, Qt::LeftButton, kShift | kCtrl, At(2, 1));
  EXPECT_EQ(e.Sel(), std::make_pair(int64_t{0}, e.At(2, 7)));
}

TEST_F(TMouseFixture, APressInTheSelectionDragsItOrBecomesAClick) {
  e.Select(0, 5);
  QTest::mousePress(&v, Qt::LeftButton, kNone, At(0, 2));
  EXPECT_TRUE(v.DragPending);
  EXPECT_EQ(e.Sel(), std::make_pair(int64_t{0}, int64_t{5}));  // kept until the release
  QTest::mouseRelease(&v, Qt::LeftButton, kNone, At(0, 2));
  EXPECT_FALSE(v.DragPending);
  EXPECT_EQ(e.Caret(), 2);
  EXPECT_FALSE(e.HasSelection());

  e.Select(0, 5);
  QTest::mousePress(&v, Qt::LeftButton, kNone, At(0, 2));
  const int threshold = QApplication::startDragDistance();
  QTest::mouseMove(&v, At(0, 2) + QPoint(threshold, 0));  // not further than the threshold
  EXPECT_EQ(v.Drags, 0);
  QTest::mouseMove(&v, At(0, 2) + QPoint(threshold + 1, 0));
  EXPECT_EQ(v.Drags, 1);
  EXPECT_FALSE(v.DragPending);
  EXPECT_FALSE(v.LeftButtonDown);
  QTest::mouseRelease(&v, Qt::LeftButton, kNone, At(0, 2));

  // Dragging disabled: a press in the selection is a plain click.
  v.DragEnabled = false;
  e.Select(0, 5);
  QTest::mousePress(&v, Qt::LeftButton, kNone, At(0, 2));
  EXPECT_FALSE(v.DragPending);
  EXPECT_FALSE(e.HasSelection());
}

// A mouse move with the buttons given (QTest moves the system cursor instead when no button is down).
void Move(QWidget& W, const QPoint& P, Qt::MouseButtons Buttons = Qt::NoButton) {
  QMouseEvent ev(QEvent::MouseMove, P, W.mapToGlobal(P), Qt::NoButton, Buttons, kNone);
  QCoreApplication::sendEvent(&W, &ev);
}

// A double click whose button is still down.
void DoubleDown(QWidget& W, const QPoint& P) {
  QTest::mouseClick(&W, Qt::LeftButton, kNone, P);
  QMouseEvent ev(QEvent::MouseButtonDblClick, P, W.mapToGlobal(P), Qt::LeftButton, Qt::LeftButton, kNone);
  QCoreApplication::sendEvent(&W, &ev);
}

TEST_F(TMouseFixture, DoubleClicksSelectWordsAndATripleClickTheParagraph) {
  DoubleDown(v, At(1, 7));
  EXPECT_TRUE(v.WordMode);
  EXPECT_EQ(e.Sel(), std::make_pair(e.At(1, 6), e.At(1, 11)));  // "delta"
  // Dragging after a double click extends by words.
  Move(v, At(1, 2), Qt::LeftButton);
  EXPECT_EQ(e.Sel(), std::make_pair(e.At(1, 0), e.At(1, 11)));
  QTest::mouseRelease(&v, Qt::LeftButton, kNone, At(1, 2));

  QTest::mouseDClick(&v, Qt::LeftButton, kNone, At(1, 7));
  QTest::mousePress(&v, Qt::LeftButton, kNone, At(1, 7) + QPoint(4, 4));
  EXPECT_TRUE(v.LineMode);
  EXPECT_FALSE(v.WordMode);
  EXPECT_EQ(e.Sel(), std::make_pair(e.At(1, 0), e.At(1, 11)));
  QTest::mouseRelease(&v, Qt::LeftButton, kNone, At(1, 7));

  // Five pixels away, or too late, it is a plain click (in the word's selection: a click once released).
  QTest::mouseDClick(&v, Qt::LeftButton, kNone, At(1, 7));
  QTest::mouseClick(&v, Qt::LeftButton, kNone, At(1, 7) + QPoint(5, 0));
  EXPECT_FALSE(v.LineMode);
  EXPECT_FALSE(e.HasSelection());
  v.TripleClickTime = 0;
  QTest::mouseDClick(&v, Qt::LeftButton, kNone, At(1, 7));
  QTest::mouseClick(&v, Qt::LeftButton, kNone, At(1, 7));
  EXPECT_FALSE(v.LineMode);
  EXPECT_FALSE(e.HasSelection());
}

TEST_F(TMouseFixture, TheRightButtonMovesTheCaretOnlyWithoutASelection) {
  QTest::mouseClick(&v, Qt::RightButton, kNone, At(1, 4));
  EXPECT_EQ(e.Caret(), e.At(1, 4));
  e.Select(0, 3);
  QTest::mouseClick(&v, Qt::RightButton, kNone, At(2, 4));
  EXPECT_EQ(e.Sel(), std::make_pair(int64_t{0}, int64_t{3}));
}

TEST_F(TMouseFixture, DraggingOutsideTheTextScrollsOnEveryTick) {
  QTest::mousePress(&v, Qt::LeftButton, kNone, At(1, 2));
  QTest::mouseMove(&v, QPoint(At(1, 2).x(), v.TextRect.bottom() + 10));
  EXPECT_EQ(v.Directions, sdDown);
  QTest::mouseMove(&v, QPoint(v.TextRect.right() + 5, v.TextRect.top() - 3));
  EXPECT_EQ(v.Directions, sdUp | sdRight);
  EXPECT_TRUE(v.AutoScrollTimer.isActive());
  e.Log.clear();
  v.AutoScrollTick();
  EXPECT_EQ(e.Log.front(), "ScrollBy:6:1");
  EXPECT_EQ(e.Sel().first, e.At(1, 2));  // the selection follows the mouse from the anchor
  EXPECT_EQ(e.Caret(), e.At(0, 10));
  e.ScrollResult = false;  // at the end: the directions are dropped
  v.AutoScrollTick();
  EXPECT_EQ(v.Directions, 0);
  e.Log.clear();
  e.BeginUpdate();  // nothing happens while the editor is changing
  v.AutoScrollTick();
  e.EndUpdate();
  EXPECT_TRUE(e.Log.empty());
  QTest::mouseRelease(&v, Qt::LeftButton, kNone, At(1, 2));
  EXPECT_FALSE(v.AutoScrollTimer.isActive());
}

TEST_F(TMouseFixture, TheMiddleButtonScrollsByTheDistanceFromItsAnchor) {
  v.resize(300, 400);
  QApplication::sendPostedEvents();
  v.UpdateTextRect();
  const QPoint anchor(100, 150);
  QTest::mousePress(&v, Qt::MiddleButton, kNone, anchor);
  QTest::mouseRelease(&v, Qt::MiddleButton, kNone, anchor);
  EXPECT_TRUE(v.MiddleScrolling);
  EXPECT_EQ(v.MiddleAnchor, anchor);
  Move(v, anchor + QPoint(0, 10));  // in the dead zone
  EXPECT_EQ(v.MiddleStep, 0);
  EXPECT_FALSE(v.MiddleScrollTimer.isActive());
  Move(v, anchor + QPoint(0, 16 + 50));
  EXPECT_EQ(v.MiddleStep, 1);
  // span min(200, bottom - anchor - 16), distance 50: interval 0.01 * span / 50 seconds.
  const int span = std::min(200, v.TextRect.bottom() - anchor.y() - 16);
  EXPECT_EQ(v.MiddleInterval, static_cast<int>(std::clamp(0.01 * span / 50, 0.01, 0.3) * 1000));
  EXPECT_TRUE(v.MiddleScrollTimer.isActive());
  Move(v, anchor - QPoint(0, 16 + 66));
  EXPECT_EQ(v.MiddleStep, -1);
  EXPECT_EQ(v.MiddleInterval, 20);  // span 132 (the room above), distance 66
  Move(v, QPoint(anchor.x(), 0));
  EXPECT_EQ(v.MiddleInterval, 10);  // the whole room above: the fastest
  e.Log.clear();
  v.MiddleScrollTick();
  EXPECT_EQ(e.Log, (std::vector<std::string>{"ScrollBy:4:1"}));
  EXPECT_EQ(v.MiddleScrollTimer.interval(), 10);
  e.ScrollResult = false;
  v.MiddleScrollTick();
  EXPECT_FALSE(v.MiddleScrollTimer.isActive());
  // Any press ends it without clicking.
  const int64_t caret = e.Caret();
  QTest::mouseClick(&v, Qt::LeftButton, kNone, At(2, 3));
  EXPECT_FALSE(v.MiddleScrolling);
  EXPECT_EQ(e.Caret(), caret);
}

bool Wheel(QWidget& W, int Delta, Qt::KeyboardModifiers Mods) { return edtest::SendWheel(W, Delta, Mods); }

TEST_F(TMouseFixture, TheWheelMovesTheCaretWithShiftAndPagesWithCtrl) {
  e.Log.clear();
  EXPECT_TRUE(Wheel(v, -120, kShift));
  EXPECT_TRUE(Wheel(v, -120, kShift | kCtrl));
  EXPECT_TRUE(Wheel(v, 120, kCtrl));
  EXPECT_EQ(e.Log, (std::vector<std::string>{"CaretDown:2", "CaretDown:3", "ScrollBy:4:1:page"}));
  // Shift + wheel up in a window that is not the active view scrolls.
  e.ActiveView = avAlternate;
  e.Log.clear();
  Wheel(v, 120, kShift);
  EXPECT_EQ(e.Last().rfind("ScrollBy:4:", 0), 0u);
  e.ActiveView = avMain;
  v.CaretFollowsScroll = 2;
  Wheel(v, 120, kNone);
  EXPECT_EQ(e.Last(), "CaretIntoView");
}

TEST_F(TMouseFixture, ContextMenusByMarginSelectionAndKeyboard) {
  QMenu general, selection, margin;
  auto menuAt = [&](QContextMenuEvent::Reason Reason, const QPoint& P) {
    v.Shown = nullptr;
    QContextMenuEvent ev(Reason, P, v.mapToGlobal(P));
    QCoreApplication::sendEvent(&v, &ev);
    return v.Shown;
  };
  EXPECT_EQ(menuAt(QContextMenuEvent::Mouse, At(0, 1)), nullptr);  // no menu set
  v.PopupMenu = &general;
  v.SelectionPopupMenu = &selection;
  v.MarginPopupMenu = &margin;
  e.Select(0, 5);
  EXPECT_EQ(menuAt(QContextMenuEvent::Mouse, At(0, 1)), &selection);
  EXPECT_EQ(menuAt(QContextMenuEvent::Mouse, At(0, 5)), &general);  // the selection's end is outside
  e.Margin = true;
  EXPECT_EQ(menuAt(QContextMenuEvent::Mouse, At(0, 1)), &margin);
  e.Margin = false;
  // From the keyboard: at the caret's bottom right, the selection menu while the caret lies in the selection.
  e.Select(5, 0);
  EXPECT_EQ(menuAt(QContextMenuEvent::Keyboard, QPoint(-1, -1)), &selection);
  QRect caret;
  e.GetCaretRect(caret);
  EXPECT_EQ(v.ShownAt, caret.bottomRight());
  e.Select(0, 5);
  EXPECT_EQ(menuAt(QContextMenuEvent::Keyboard, QPoint(-1, -1)), &general);
}

TEST_F(TMouseFixture, DroppingASelectionMovesCopiesOrTransfersIt) {
  e.Select(0, 5);
  TVQCaretBar ghost;
  v.SetCaretGhost(&ghost);
  EXPECT_FALSE(v.DragOverFrom(&v, At(0, 3), false));  // into its own selection
  EXPECT_FALSE(ghost.Visible);
  EXPECT_FALSE(v.DragOverFrom(&v, At(0, 5), false));  // its end too
  EXPECT_TRUE(v.DragOverFrom(&v, At(0, 5), true));    // with Ctrl only the inside refuses
  EXPECT_TRUE(v.DragOverFrom(&v, At(1, 2), false));
  EXPECT_TRUE(ghost.Visible);
  EXPECT_EQ(ghost.Rect.topLeft(), e.PointAt(1, 2) - QPoint(0, edtest::kLineH / 2));
  EXPECT_TRUE(v.DropScroll);
  v.DragLeft();
  EXPECT_FALSE(ghost.Visible);
  EXPECT_FALSE(v.DropScroll);

  e.Log.clear();
  v.DropFrom(&v, At(0, 3), false);  // into the selection: nothing
  v.DropFrom(&v, At(1, 2), false);
  v.DropFrom(&v, At(0, 5), true);
  v.DropFrom(&v, At(0, 3), true);  // strictly inside: nothing
  TInputView other;
  v.DropFrom(&other, At(2, 1), false);
  v.DropFrom(&other, At(2, 1), true);
  EXPECT_EQ(e.Log, (std::vector<std::string>{"MoveSelection:" + std::to_string(e.At(1, 2)), "DuplicateSelection:5",
                                             "TransferSelection:" + std::to_string(e.At(2, 1)) + ":move",
                                             "TransferSelection:" + std::to_string(e.At(2, 1)) + ":copy"}));
}

}  // namespace
