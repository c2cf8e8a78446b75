// The editor control's keys inside a dialog with a line edit before it and a default button after it: Enter with
// and without WantReturns, Tab and Ctrl+Tab with and without WantTabs, and Insert with AllowTypeOver off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "editorservices/VQEditControl.h"

namespace {

struct TDialog {
  TDialog() {
    auto* layout = new QVBoxLayout(&Dialog);
    Before = new QLineEdit(&Dialog);
    Control = new TVQStringEditorControl(&Dialog);
    Ok = new QPushButton("OK", &Dialog);
    Ok->setDefault(true);
    layout->addWidget(Before);
    layout->addWidget(Control);
    layout->addWidget(Ok);
    QObject::connect(Ok, &QPushButton::clicked, [this] { ++Clicks; });
    Dialog.show();
    QApplication::setActiveWindow(&Dialog);
    Control->setFocus();
    QApplication::processEvents();
  }
  void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(K), Mods);
    QApplication::processEvents();
  }
  QDialog Dialog;
  QLineEdit* Before = nullptr;
  TVQStringEditorControl* Control = nullptr;
  QPushButton* Ok = nullptr;
  int Clicks = 0;
};

TEST(EditControlKeys, EnterWithoutWantReturnsPressesTheDefaultButton) {
  struct TCase {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Mods;
    bool WantReturns;
    std::u16string Text;  // after the key
    int Clicks;
  };
  const TCase cases[] = {
      {"Enter to the dialog", Qt::Key_Return, Qt::NoModifier, false, u"ab", 1},
      {"keypad Enter to the dialog", Qt::Key_Enter, Qt::KeypadModifier, false, u"ab", 1},
      {"Shift+Enter breaks the line", Qt::Key_Return, Qt::ShiftModifier, false, u"a\r\nb", 0},
      {"Ctrl+Enter breaks the line", Qt::Key_Return, Qt::ControlModifier, false, u"a\r\nb", 0},
      {"Ctrl+Shift+Enter breaks the page", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, false, u"a\fb", 0},
      {"Enter with WantReturns", Qt::Key_Return, Qt::NoModifier, true, u"a\r\nb", 0},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TDialog d;
    ASSERT_TRUE(d.Control->hasFocus());
    d.Control->WantReturns = k.WantReturns;
    d.Control->SetText(u"ab");
    d.Control->LinearEditor()->SetCaretOffset(2);
    int keyDowns = 0;
    d.Control->OnKeyDown = [&](TVQCustomEditorControl&, QKeyEvent& E, bool&) {
      if (E.key() == k.Key) ++keyDowns;
    };
    d.Key(k.Key, k.Mods);
    EXPECT_EQ(d.Control->Text(), k.Text);
    EXPECT_EQ(d.Clicks, k.Clicks);
    EXPECT_EQ(keyDowns, 1);
  }
}

TEST(EditControlKeys, TabAndCtrlTabTradePlacesWithWantTabs) {
  {
    SCOPED_TRACE("WantTabs");
    TDialog d;
    d.Key(Qt::Key_Tab);
    EXPECT_EQ(d.Control->Text(), u"\t");
    EXPECT_TRUE(d.Control->hasFocus());
    d.Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(d.Ok->hasFocus());
    d.Control->setFocus();
    QApplication::processEvents();
    d.Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(d.Before->hasFocus());
    EXPECT_EQ(d.Control->Text(), u"\t");
  }
  {
    SCOPED_TRACE("without WantTabs");
    TDialog d;
    d.Control->WantTabs = false;
    d.Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(d.Control->Text(), u"\t");
    EXPECT_TRUE(d.Control->hasFocus());
    d.Key(Qt::Key_Tab);
    EXPECT_TRUE(d.Ok->hasFocus());
    EXPECT_EQ(d.Control->Text(), u"\t");
  }
}

TEST(EditControlKeys, InsertTogglesOverwriteEvenWithoutAllowTypeOver) {
  TDialog d;
  d.Control->SetAllowTypeOver(false);
  d.Control->SetText(u"ab");
  d.Control->LinearEditor()->SetCaretOffset(0);
  int modeChanges = 0;
  d.Control->OnModeChanged = [&](TVQEditorView&) { ++modeChanges; };
  d.Key(Qt::Key_Insert);
  EXPECT_TRUE(d.Control->Editor->Overwrite);
  EXPECT_EQ(modeChanges, 1);
  QTest::keyClicks(d.Control, "x");
  EXPECT_EQ(d.Control->Text(), u"xb");
  d.Key(Qt::Key_Insert);
  EXPECT_FALSE(d.Control->Editor->Overwrite);
  EXPECT_EQ(modeChanges, 2);
}

// A control that was never shown has no laid-out lines, so its caret is only an offset until it is shown; the
// first insertion into the empty buffer must still leave that offset behind what was inserted.
TEST(EditControlKeys, TypingIntoAControlNeverShownKeepsTheOrder) {
  TVQStringEditorControl control;
  ASSERT_FALSE(control.isVisible());
  QTest::keyClicks(&control, "ab");
  EXPECT_EQ(control.Text(), u"ab");
  EXPECT_EQ(control.LinearEditor()->GetCaretOffset(), control.GetData()->Size);
  control.TextEditor()->InsertString(u"cd");
  EXPECT_EQ(control.Text(), u"abcd");

  TVQStringEditorControl inserted;
  inserted.TextEditor()->InsertString(u"xy");
  QTest::keyClicks(&inserted, "z");
  EXPECT_EQ(inserted.Text(), u"xyz");

  // Once shown, the caret is placed where the hidden typing left it.
  control.show();
  QApplication::processEvents();
  QTest::keyClicks(&control, "e");
  EXPECT_EQ(control.Text(), u"abcde");
}

}  // namespace
