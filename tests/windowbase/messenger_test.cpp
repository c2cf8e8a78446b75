// The message dialog: its layout worked out from measurements alone, and the real dialog driven offscreen with
// QTest (what is stored back for which button, choices, the edit line, laying an open dialog out again, copying
// the message, the factory the search modules use).
#include "windowbase/Messenger.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/WidgetParts.h"
#include "windowbase/MessengerLayout.h"

using testsupport::Part;

namespace {

using namespace wb;

TMessengerMeasures Measures() {
  TMessengerMeasures m;
  m.MessageHeight = [](int) { return 16; };
  return m;
}

TEST(MessengerLayout, WidthsAndPlaces) {
  // Nothing at all: a square of twice the spacing.
  TMessengerPlaces empty = ArrangeMessenger(Measures());
  EXPECT_EQ(empty.Client, QSize(24, 24));
  // Three buttons of 100 with S = 12: a row of 324, centred in 348.
  TMessengerMeasures m = Measures();
  m.HasLines = true;
  m.WidestLine = 50;
  m.Buttons = 3;
  TMessengerPlaces three = ArrangeMessenger(m);
  EXPECT_EQ(three.Client.width(), 348);
  ASSERT_EQ(three.Buttons.size(), 3u);
  EXPECT_EQ(three.Buttons[0], QRect(12, 12 + 16 + 12, 100, 28));
  EXPECT_EQ(three.Buttons[2].right() + 1 + 12, 348);
  EXPECT_EQ(three.Client.height(), 12 + 16 + 12 + 28 + 12);
  EXPECT_EQ(three.Message, QRect(12, 12, 348 - 24, 16));
  // A long line stops at a tenth of the smaller of 6 screen widths and 8 screen heights.
  struct Limit {
    QSize Screen;
    int Width;
  } limits[] = {{{1920, 1080}, 864}, {{1280, 1024}, 768}, {{800, 2000}, 480}};
  for (const Limit& l : limits) {
    TMessengerMeasures w = Measures();
    w.HasLines = true;
    w.WidestLine = 100000;
    w.Screen = l.Screen;
    EXPECT_EQ(ArrangeMessenger(w).Client.width(), l.Width) << l.Screen.width();
  }
  // Above 96 dots per inch spacing and buttons grow with the screen.
  m.Dpi = 144;
  TMessengerPlaces hi = ArrangeMessenger(m);
  EXPECT_EQ(hi.S, 18);
  EXPECT_EQ(hi.Buttons[0].size(), QSize(150, 42));
  EXPECT_EQ(hi.Client.width(), 3 * 150 + 2 * 18 + 2 * 18);
}

TEST(MessengerLayout, PictureGaugeEditChoicesAndBox) {
  TMessengerMeasures m = Measures();
  m.HasLines = true;
  m.WidestLine = 200;
  m.Picture = QSize(32, 32);
  m.Gauge = true;
  m.Edit = true;
  m.EditHeight = 22;
  m.ChoiceWidths = {100, 500};
  m.ChoiceHeight = 20;
  m.DontShowAgain = true;
  m.Buttons = 1;
  const TMessengerPlaces p = ArrangeMessenger(m);
  const int cw = 500 + 4 * 12;  // the widest choice decides
  EXPECT_EQ(p.Client.width(), cw);
  EXPECT_EQ(p.Picture, QRect(12, 12, 32, 32));
  EXPECT_EQ(p.Message, QRect(32 + 24, 12 + 8, cw - 56 - 12, 16));  // centred on the picture
  int h = 32;
  EXPECT_EQ(p.Gauge, QRect(12, 24 + h, cw - 24, 25));
  h += 12 + 25;
  EXPECT_EQ(p.Edit, QRect(12, 24 + h, cw - 24, 22));
  h += 12 + 22;
  ASSERT_EQ(p.Choices.size(), 2u);
  EXPECT_EQ(p.Choices[0], QRect(12, 24 + h, cw - 24, 20));
  EXPECT_EQ(p.Choices[1].top(), 24 + h + 20);
  h += 40 + 12;
  EXPECT_EQ(p.Buttons[0], QRect((cw - 100) / 2, h + 24, 100, 28));
  EXPECT_EQ(p.DontShowAgain, QRect(2, h + 24 + 28 + 12, cw, 17));
  EXPECT_EQ(p.Client.height(), h + 24 + 28 + 12 + 17);
  // A gauge alone widens the dialog to four gauge heights.
  TMessengerMeasures g = Measures();
  g.Gauge = true;
  EXPECT_EQ(ArrangeMessenger(g).Client, QSize(4 * 25 + 24, 24 + 25 + 12));
}

// Runs Step once the modal dialog of M is open (and the event loop runs), then Execute's result.
int ExecuteWith(TMessenger& M, std::function<void(TMessengerForm&)> Step) {
  QTimer::singleShot(0, [&M, Step] {
    ASSERT_NE(M.Form(), nullptr);
    Step(*M.Form());
  });
  return M.Execute();
}

QPushButton* ButtonNamed(TMessengerForm& F, const QString& Caption) {
  for (QPushButton* b : F.ShownButtons())
    if (b->text() == Caption) return b;
  return nullptr;
}

void YesNo(TMessenger& M) {
  M.Buttons[0].SetKind(bkYes);
  M.Buttons[1].SetKind(bkNo);
  M.Buttons[1].Visible = true;
  M.Buttons[2].SetKind(bkRetry);
  M.Buttons[2].Visible = true;
  M.Buttons[3].SetKind(bkCancel);
  M.Buttons[3].Visible = true;
}

TEST(Messenger, StoresBackOnlyForButtonsThatContinue) {
  const std::pair<const char*, bool> cases[] = {{"&Yes", true}, {"&No", false}, {"&Retry", true}, {"Cancel", false}};
  for (const auto& [caption, stores] : cases) {
    SCOPED_TRACE(caption);
    TMessenger m;
    m.Screen = TScreenMetrics{};
    YesNo(m);
    m.Lines = {"Replace?"};
    m.DontShowAgain.Visible = true;
    m.DontShowAgain.Caption = "Do not ask again";
    m.Edit.Visible = true;
    m.Edit.Text = "old";
    m.Choices = {"one", "two", "three"};
    const int result = ExecuteWith(m, [caption = QString(caption)](TMessengerForm& F) {
      Part<QCheckBox>(F, "DontShowAgain")->setChecked(true);
      Part<QLineEdit>(F, "Edit")->setText("typed");
      F.ShownChoices()[2]->setChecked(true);
      ASSERT_NE(ButtonNamed(F, caption), nullptr);
      QTest::mouseClick(ButtonNamed(F, caption), Qt::LeftButton);
    });
    EXPECT_EQ(result,
              stores ? (QString(caption) == "&Yes" ? mrYes : mrRetry) : (QString(caption) == "&No" ? mrNo : mrCancel));
    EXPECT_EQ(m.DontShowAgainChecked(), stores);
    EXPECT_EQ(m.EditText(), stores ? "typed" : "old");
    EXPECT_EQ(m.ChoiceIndex(), stores ? 2 : 0);
    EXPECT_EQ(m.Form(), nullptr);  // the dialog is gone in every case
  }
}

TEST(Messenger, ChoicesWithNoneCheckedGiveMinusOne) {
  TMessenger m;
  m.Choices = {"a", "b"};
  const int result = ExecuteWith(m, [](TMessengerForm& F) {
    EXPECT_TRUE(F.ShownChoices()[0]->isChecked());
    for (QRadioButton* r : F.ShownChoices()) {
      r->setAutoExclusive(false);
      r->setChecked(false);
    }
    QTest::mouseClick(F.ShownButtons()[0], Qt::LeftButton);
  });
  // A new messenger's one button is an OK button that closes the dialog.
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(m.ChoiceIndex(), -1);
  // Out of bounds: refused when the dialog is laid out and when set on an open dialog.
  try {
    m.Execute();
    ADD_FAILURE() << "no exception";
  } catch (const EMessenger& e) {
    EXPECT_STREQ(e.what(), "TMessengerForm.ChoiceIndex out of bounds");
  }
  m.SetChoiceIndex(1);
  ExecuteWith(m, [&m](TMessengerForm& F) {
    EXPECT_TRUE(F.ShownChoices()[1]->isChecked());
    EXPECT_THROW(m.SetChoiceIndex(2), EMessenger);
    m.SetChoiceIndex(0);
    EXPECT_TRUE(F.ShownChoices()[0]->isChecked());
    QTest::mouseClick(F.ShownButtons()[0], Qt::LeftButton);
  });
  EXPECT_EQ(m.ChoiceIndex(), 0);
}

TEST(Messenger, ShowModelessLaysAnOpenModalDialogOutAgain) {
  TMessenger m;
  m.Buttons[0].SetKind(bkOK);
  m.Lines = {"First error"};
  int before = 0, after = 0;
  QString shown;
  const int result = ExecuteWith(m, [&](TMessengerForm& F) {
    before = F.height();
    m.Lines << "Second error"
            << "Third error";
    m.ShowModeless();
    after = F.height();
    shown = Part<QLabel>(F, "Message")->text();
    EXPECT_TRUE(F.isVisible());
    QTest::mouseClick(F.ShownButtons()[0], Qt::LeftButton);
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_GT(after, before);
  EXPECT_EQ(shown, "First error\nSecond error\nThird error");
  // Without a modal dialog it shows one that does not wait.
  m.ShowModeless();
  ASSERT_NE(m.Form(), nullptr);
  EXPECT_TRUE(m.Form()->isVisible());
  EXPECT_FALSE(m.Form()->isModal());
}

TEST(Messenger, CopyMessageTakesTheTrimmedTextOrTheEditSelection) {
  QWidget mainWindow;
  TMessenger m(&mainWindow);
  m.Buttons[0].SetKind(bkOK);
  m.SetMessageText(u"  \r\nThe file changed.\r\nReload it?\r\n\r\n");
  EXPECT_EQ(m.Lines.size(), 4);
  EXPECT_EQ(m.GetMessageText(), u"  \r\nThe file changed.\r\nReload it?\r\n\r\n");
  QApplication::clipboard()->clear();
  ExecuteWith(m, [&](TMessengerForm& F) {
    EXPECT_EQ(F.parentWidget(), &mainWindow);  // modal over the main window, not always on top
    EXPECT_FALSE(F.windowFlags() & Qt::WindowStaysOnTopHint);
    QTest::keyClick(&F, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "The file changed.\nReload it?");
    Part<QAction>(F, "CopyAction")->trigger();  // the menu item does the same
    QTest::mouseClick(F.ShownButtons()[0], Qt::LeftButton);
  });
  EXPECT_EQ(QApplication::clipboard()->text(), "The file changed.\nReload it?");
  m.Edit.Visible = true;
  m.Edit.Text = "abcdef";
  ExecuteWith(m, [&](TMessengerForm& F) {
    EXPECT_EQ(Part<QLineEdit>(F, "Edit")->selectedText(), "abcdef");  // the edit line starts with its text selected
    F.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&F));
    EXPECT_TRUE(Part<QLineEdit>(F, "Edit")->hasFocus());  // it is the active control
    Part<QLineEdit>(F, "Edit")->setSelection(1, 3);
    m.CopyMessage();
    QTest::mouseClick(F.ShownButtons()[0], Qt::LeftButton);
  });
  EXPECT_EQ(QApplication::clipboard()->text(), "bcd");
}

TEST(Messenger, UnknownButtonAndEvents) {
  TMessenger m;
  m.Buttons[0].SetKind(bkOK);
  std::vector<int> clicked;
  int shows = 0, hides = 0;
  m.OnButtonClick = [&](TMessenger&, int Button) { clicked.push_back(Button); };
  m.OnShow = [&](TMessenger&, TMessengerForm&) { ++shows; };
  m.OnHide = [&](TMessenger&, TMessengerForm&) { ++hides; };
  m.Buttons[2].SetKind(bkIgnore);
  m.Buttons[2].Visible = true;
  QPushButton stranger;
  ExecuteWith(m, [&](TMessengerForm& F) {
    EXPECT_THROW(m.ButtonClicked(&stranger), EMessenger);
    QTest::mouseClick(F.ShownButtons()[1], Qt::LeftButton);
  });
  EXPECT_EQ(clicked, std::vector<int>{2});  // the third messenger button, the second shown
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(hides, 1);
  // Escape presses the cancel button when there is one, else cancels.
  EXPECT_EQ(ExecuteWith(m, [](TMessengerForm& F) { QTest::keyClick(&F, Qt::Key_Escape); }), mrCancel);
}

TEST(Messenger, AssignCopiesAllButChoicesAndEvents) {
  TMessenger a, b;
  a.Caption = "Title";
  a.Lines = {"x"};
  a.Choices = {"c"};
  a.SetBitmap(QPixmap(8, 8));
  a.Gauge.Visible = true;
  a.Spacing = 7;
  a.OnButtonClick = [](TMessenger&, int) {};
  b.Assign(a);
  EXPECT_EQ(b.Caption, "Title");
  EXPECT_EQ(b.Lines, a.Lines);
  EXPECT_TRUE(b.Choices.isEmpty());
  EXPECT_EQ(b.BitmapType, btCustom);
  EXPECT_TRUE(b.Gauge.Visible);
  EXPECT_EQ(b.Spacing, 7);
  EXPECT_FALSE(b.OnButtonClick);
  a.BitmapType = btError;
  b.Assign(a);
  EXPECT_TRUE(b.Bitmap().isNull());
  b.SetBitmap(QPixmap());
  EXPECT_EQ(b.BitmapType, btNone);
}

TEST(Messenger, TheSearchModulesGetItThroughTheFactory) {
  InstallMessengerFactory();
  std::unique_ptr<edsvc::IMessenger> m = edsvc::MakeMessenger("Find", true);
  edsvc::SetMessengerFactory(nullptr);
  auto* messenger = dynamic_cast<TMessenger*>(m.get());
  ASSERT_NE(messenger, nullptr);
  EXPECT_TRUE(messenger->Edit.Visible);
  m->SetText(u"7");
  const int result = ExecuteWith(*messenger, [](TMessengerForm& F) {
    Part<QLineEdit>(F, "Edit")->setText("12");
    QTest::keyClick(Part<QLineEdit>(F, "Edit"), Qt::Key_Return);
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(m->GetText(), u"12");
  EXPECT_EQ(dynamic_cast<TMessenger*>(edsvc::MakeMessenger("Count", false).get()), nullptr);
}

}  // namespace
