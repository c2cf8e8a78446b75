// The print preview dialog driven with keys and clicks: page navigation, the range and its up-down controls, the
// odd/even message, partial and complete prints, reverse order, the range following the page count, the
// selection-only box and the text-layout button.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <functional>

#include "PrintFixture.h"
#include "editorservices/TextLayoutForm.h"
#include "editorservices/VQEditPrintPreview.h"
#include "text/MemIniFile.h"

namespace {

using edsvc::TVQEditorPrintPreview;
using printtest::PdfPages;
using printtest::TPrintFixture;

// The dialog with its messages recorded instead of shown.
class TTestPreview : public TVQEditorPrintPreview {
 public:
  std::vector<QString> Messages;

 protected:
  void ShowMessage(const QString& Text) override { Messages.push_back(Text); }
  bool RunPrinterSetup() override { return true; }

 public:
  // Answers the text layout dialog: edits the layouts and the selection, true for OK.
  std::function<bool(edsvc::TTextLayoutConfigList& Layouts, int& Selected)> ChooseLayout;

 protected:
  bool RunLayoutDialog(edsvc::TFormTextLayout&) override { return ChooseLayout(*Layouts, SelectedLayout); }
};

// A shown preview over a numbered text.
struct TPreviewFixture {
  explicit TPreviewFixture(int Lines, bool Select = false)
      : F(printtest::NumberedLines(Lines), 0.25, nullptr, &Dlg.PrinterView()) {
    if (Select) {
      TVQEditorText& panel = F.Panel.Ed();
      TTextCaretPos a, b;
      panel.BeginNoUndo();
      panel.MoveCaretToOffset(a, avMain, false, false, 0);
      panel.MoveCaretToOffset(b, avMain, false, false, 50);
      panel.SetSelection(TTextSelectionRange(a, b));
      panel.EndNoUndo();
    }
    F.Attach();
    Dlg.show();
    QApplication::processEvents();
  }
  ~TPreviewFixture() { Dlg.hide(); }
  edsvc::TVQEditorPrinter& View() { return Dlg.PrinterView(); }

  TTestPreview Dlg;
  TPrintFixture F;
};

TEST(PrintPreview, NavigatesWithKeysAndButtons) {
  TPreviewFixture p(400);
  TTestPreview& d = p.Dlg;
  const int count = p.View().PageCount();
  ASSERT_GE(count, 4);
  EXPECT_EQ(d.LabelPage->text(), QString("Page 1 of %1").arg(count));
  EXPECT_FALSE(d.BtnPageFirst->isEnabled());
  EXPECT_FALSE(d.BtnPageUp->isEnabled());
  EXPECT_TRUE(d.BtnPageDown->isEnabled());
  QTest::mouseClick(d.BtnPageDown, Qt::LeftButton);
  QTest::mouseClick(d.BtnPageDown, Qt::LeftButton);
  EXPECT_EQ(p.View().Page(), 3);
  QTest::mouseClick(d.BtnPageUp, Qt::LeftButton);
  EXPECT_EQ(p.View().Page(), 2);
  QTest::mouseClick(d.BtnPageLast, Qt::LeftButton);
  EXPECT_EQ(p.View().Page(), count);
  EXPECT_FALSE(d.BtnPageDown->isEnabled());
  QTest::mouseClick(d.BtnPageFirst, Qt::LeftButton);
  EXPECT_EQ(p.View().Page(), 1);
  // Page Down and Page Up, with Ctrl to the ends, are the dialog's own.
  d.BtnPrint->setFocus();
  QTest::keyClick(d.BtnPrint, Qt::Key_PageDown);
  EXPECT_EQ(p.View().Page(), 2);
  QTest::keyClick(d.BtnPrint, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(p.View().Page(), count);
  QTest::keyClick(d.BtnPrint, Qt::Key_PageUp);
  EXPECT_EQ(p.View().Page(), count - 1);
  QTest::keyClick(d.BtnPrint, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(p.View().Page(), 1);
  // Home and End change the page and still reach the focused control.
  d.EditTo->setFocus();
  auto* edit = d.EditTo->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  QTest::keyClick(d.EditTo, Qt::Key_End);
  EXPECT_EQ(p.View().Page(), count);
  EXPECT_EQ(edit->cursorPosition(), edit->text().size());
  QTest::keyClick(d.EditTo, Qt::Key_Home);
  EXPECT_EQ(p.View().Page(), 1);
  EXPECT_EQ(edit->cursorPosition(), 0);
  // The keypad's plus and minus zoom.
  const int zoom = p.View().Zoom();
  QTest::keyClick(d.BtnPrint, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_GT(p.View().Zoom(), zoom);
  EXPECT_EQ(d.LabelZoom->text(), QString("%1%").arg(p.View().Zoom()));
  QTest::keyClick(d.BtnPrint, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(p.View().Zoom(), zoom);
}

TEST(PrintPreview, ZoomButtonsStopAtTheLimits) {
  TPreviewFixture p(10);
  TTestPreview& d = p.Dlg;
  for (int i = 0; i < 8; ++i) QTest::mouseClick(d.BtnZoomIn, Qt::LeftButton);
  EXPECT_EQ(p.View().Zoom(), 200);
  EXPECT_FALSE(d.BtnZoomIn->isEnabled());
  EXPECT_EQ(d.LabelZoom->text(), "200%");
  for (int i = 0; i < 10; ++i) QTest::mouseClick(d.BtnZoomOut, Qt::LeftButton);
  EXPECT_EQ(p.View().Zoom(), 33);
  EXPECT_FALSE(d.BtnZoomOut->isEnabled());
  EXPECT_TRUE(d.BtnZoomIn->isEnabled());
}

TEST(PrintPreview, PartialPrintStaysOpenCompletePrintCloses) {
  SKIP_WITHOUT_PDFTOTEXT();
  TPreviewFixture p(400);
  TTestPreview& d = p.Dlg;
  const int count = p.View().PageCount();
  EXPECT_EQ(d.EditFrom->value(), 1);
  EXPECT_EQ(d.EditTo->value(), count);
  // The range 2 to 3 through the up-down controls.
  d.EditFrom->setFocus();
  QTest::keyClick(d.EditFrom, Qt::Key_Up);
  d.EditTo->setFocus();
  for (int i = count; i > 3; --i) QTest::keyClick(d.EditTo, Qt::Key_Down);
  ASSERT_EQ(d.EditFrom->value(), 2);
  ASSERT_EQ(d.EditTo->value(), 3);
  QTest::mouseClick(d.BtnPrint, Qt::LeftButton);
  EXPECT_TRUE(d.Printed());
  EXPECT_TRUE(d.isVisible());
  std::vector<std::string> pages = PdfPages(p.F.Pdf);
  ASSERT_EQ(pages.size(), 2U);
  EXPECT_EQ(printtest::FirstWord(pages[0]), p.F.FirstLineOf(2));
  // The whole document with all pages closes the dialog.
  d.EditFrom->setValue(1);
  d.EditTo->setValue(count);
  QTest::mouseClick(d.BtnPrint, Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(static_cast<int>(PdfPages(p.F.Pdf).size()), count);
}

TEST(PrintPreview, OddOrEvenMismatchIsToldAndNothingPrinted) {
  SKIP_WITHOUT_PDFTOTEXT();
  TPreviewFixture p(400);
  TTestPreview& d = p.Dlg;
  QTest::mouseClick(d.RadioPagesOdd, Qt::LeftButton);
  ASSERT_TRUE(d.RadioPagesOdd->isChecked());
  d.EditFrom->setValue(4);
  d.EditTo->setValue(4);
  QTest::mouseClick(d.BtnPrint, Qt::LeftButton);
  ASSERT_EQ(d.Messages.size(), 1U);
  EXPECT_EQ(d.Messages[0],
            "You chose to print only odd-numbered pages, and print only page 4.\r\nSince page 4 is even-numbered, "
            "nothing will be printed.");
  EXPECT_FALSE(QFileInfo::exists(p.F.Pdf));
  EXPECT_FALSE(d.Printed());
  d.EditFrom->setValue(3);
  d.EditTo->setValue(3);
  QTest::mouseClick(d.BtnPrint, Qt::LeftButton);
  EXPECT_EQ(d.Messages.size(), 1U);
  std::vector<std::string> pages = PdfPages(p.F.Pdf);
  ASSERT_EQ(pages.size(), 1U);
  EXPECT_EQ(printtest::FirstWord(pages[0]), p.F.FirstLineOf(3));
  // The even filter with an odd page.
  QTest::mouseClick(d.RadioPagesEven, Qt::LeftButton);
  QTest::mouseClick(d.BtnPrint, Qt::LeftButton);
  ASSERT_EQ(d.Messages.size(), 2U);
  EXPECT_TRUE(d.Messages[1].startsWith("You chose to print only even-numbered pages, and print only page 3."));
}

TEST(PrintPreview, ReversedRangePrintsBackwards) {
  SKIP_WITHOUT_PDFTOTEXT();
  TPreviewFixture p(400);
  TTestPreview& d = p.Dlg;
  QTest::mouseClick(d.CheckReversed, Qt::LeftButton);
  d.EditTo->setValue(3);
  QTest::mouseClick(d.BtnPrint, Qt::LeftButton);
  const std::vector<std::string> pages = PdfPages(p.F.Pdf);
  ASSERT_EQ(pages.size(), 3U);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(printtest::FirstWord(pages[static_cast<size_t>(i)]), p.F.FirstLineOf(3 - i));
}

TEST(PrintPreview, RangeFollowsThePageCount) {
  TPreviewFixture p(400);
  TTestPreview& d = p.Dlg;
  const int small = p.View().PageCount();
  ASSERT_EQ(d.EditTo->value(), small);
  // Doubled line spacing: more pages, and a range that ended at the last page still does.
  p.View().SetLineSpacing(2.0);
  const int large = p.View().PageCount();
  ASSERT_GT(large, small);
  EXPECT_EQ(d.EditTo->maximum(), large);
  EXPECT_EQ(d.EditTo->value(), large);
  EXPECT_EQ(d.LabelPage->text(), QString("Page 1 of %1").arg(large));
  // Back to fewer pages: the end of the range comes down with them.
  d.EditFrom->setValue(large);
  p.View().SetLineSpacing(1.0);
  EXPECT_EQ(d.EditTo->value(), small);
  EXPECT_EQ(d.EditFrom->value(), small);
  // A range that ends inside the document stays where it is.
  d.EditFrom->setValue(1);
  d.EditTo->setValue(2);
  p.View().SetLineSpacing(2.0);
  EXPECT_EQ(d.EditTo->value(), 2);
}

TEST(PrintPreview, SelectionOnlyNeedsASelection) {
  {
    TPreviewFixture p(400);
    EXPECT_FALSE(p.Dlg.CheckSelectionOnly->isEnabled());
    EXPECT_FALSE(p.View().SelectionOnly());
  }
  TPreviewFixture p(400, true);
  TTestPreview& d = p.Dlg;
  ASSERT_TRUE(d.CheckSelectionOnly->isEnabled());
  const int whole = p.View().PageCount();
  QTest::mouseClick(d.CheckSelectionOnly, Qt::LeftButton);
  EXPECT_TRUE(p.View().SelectionOnly());
  EXPECT_EQ(p.View().PageCount(), 1);
  EXPECT_EQ(d.EditTo->value(), 1);
  QTest::mouseClick(d.CheckSelectionOnly, Qt::LeftButton);
  EXPECT_EQ(p.View().PageCount(), whole);
}

TEST(PrintPreview, TextLayoutButtonFollowsItsHook) {
  TPreviewFixture p(10);
  TTestPreview& d = p.Dlg;
  EXPECT_FALSE(d.BtnTextLayout->isEnabled());
  int calls = 0;
  d.OnTextLayout = [&](TVQEditorPrintPreview&) {
    ++calls;
    return true;
  };
  d.hide();
  d.show();
  QApplication::processEvents();
  ASSERT_TRUE(d.BtnTextLayout->isEnabled());
  QTest::mouseClick(d.BtnTextLayout, Qt::LeftButton);
  EXPECT_EQ(calls, 1);
}

TEST(PrintPreview, ItsOwnTextLayoutsApplyToThePrintOnly) {
  TPreviewFixture p(400);
  TTestPreview& d = p.Dlg;
  TMemIniFile ini;
  d.LoadSettings(ini, u"Print", false, true);
  ASSERT_TRUE(d.Layouts);
  EXPECT_EQ(d.Layouts->Count(), 8) << "the built-in layouts when none are stored";
  d.hide();
  d.show();
  QApplication::processEvents();
  ASSERT_TRUE(d.BtnTextLayout->isEnabled());
  const int pages = p.View().PageCount();
  // Cancel changes nothing; OK with a larger font applies it to the printer view and paginates again.
  d.ChooseLayout = [](edsvc::TTextLayoutConfigList&, int&) { return false; };
  QTest::mouseClick(d.BtnTextLayout, Qt::LeftButton);
  EXPECT_EQ(p.View().PageCount(), pages);
  d.ChooseLayout = [](edsvc::TTextLayoutConfigList& Layouts, int& Selected) {
    Selected = 0;
    Layouts.Config(0).FontSize = 30;
    return true;
  };
  QTest::mouseClick(d.BtnTextLayout, Qt::LeftButton);
  EXPECT_GT(p.View().PageCount(), pages);
  // The layouts are kept with the settings, under the section's own prefix.
  TMemIniFile out;
  d.SaveSettings(out, u"Print", true);
  EXPECT_EQ(out.ReadInteger(u"Print", u"PrintTextLayoutCount", 0), 8);
  EXPECT_EQ(out.ReadInteger(u"PrintTextLayout0", u"FontSize", 0), 30);
  TMemIniFile without;
  d.SaveSettings(without, u"Print");
  EXPECT_EQ(without.ReadInteger(u"Print", u"PrintTextLayoutCount", -1), -1);
}

}  // namespace

namespace {

TEST(PrintPreview, PrinterSetupRereadsThePrinter) {
  TPreviewFixture p(400);
  TTestPreview& d = p.Dlg;
  // The setup dialog answers OK for the application's printer: the view takes it and lays the text out again.
  ASSERT_NE(p.View().Printer(), &edsvc::ApplicationPrinter());
  QTest::mouseClick(d.BtnPrintSetup, Qt::LeftButton);
  EXPECT_EQ(p.View().Printer(), &edsvc::ApplicationPrinter());
  EXPECT_EQ(p.View().Geometry().DpiX, edsvc::ApplicationPrinter().logicalDpiX());
  EXPECT_GE(p.View().PageCount(), 1);
  EXPECT_EQ(d.EditTo->maximum(), p.View().PageCount());
  EXPECT_EQ(d.LabelPage->text(), QString("Page 1 of %1").arg(p.View().PageCount()));
}

}  // namespace
