// The text layout dialog driven as a user would: New, renaming, the layout kind, OK and Cancel over the clones of
// the layouts and carets, the direction rule for the other layout, the caret dialog behind the caret buttons,
// fallback fonts, and the form it takes for printing (no carets, printer fonts).
#include "editorservices/TextLayoutForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "editor/VQEditorText.h"
#include "editorservices/FontComboBox.h"
#include "editorservices/VQEditControl.h"

namespace edsvc {
namespace {

// Runs the layout dialog on a list of three layouts and checks what it leaves in the caller's
// lists and indices. Run queues the test's steps and then enters Execute, so the steps act on the
// open dialog and the checks after Run see the state once it has closed. Layouts 0 and 1 read left
// to right and 2 right to left, which decides the expected other layout. Some tests open the same
// form repeatedly, and what one run accepted is the input of the next.
std::unique_ptr<TTextLayoutConfig> Layout(uint8_t Kind) {
  auto c = std::make_unique<TTextLayoutConfig>();
  c->TextLayout = Kind;
  c->FontName = u"Fixed Sans";
  c->FontSize = 10;
  // The two carets differ and both exist among the five defaults, so a test can tell which of the
  // two combo boxes has changed.
  c->CaretInsert = 1;
  c->CaretOverwrite = 3;
  return c;
}

// Ignores its argument and returns fixed names, so the tests do not depend on the installed fonts.
std::vector<TFontFamily> Families(bool) {
  return {{"Fixed Sans", ftTrueTypeAnsi}, {"Fallback One", ftTrueTypeAnsi}, {"Fallback Two", ftTrueTypeAnsi}};
}

class LayoutDialog : public ::testing::Test {
 protected:
  TTextLayoutConfigList layouts;
  TCaretConfigList carets;
  // Declared after the lists, the form is destroyed before them and cannot outlive what it was
  // given to edit.
  TFormTextLayout form;
  void SetUp() override {
    layouts.Add(u"Plain", Layout(kLayoutLTR));
    layouts.Add(u"Shaped", Layout(kLayoutComplexLTR));
    layouts.Add(u"Right", Layout(kLayoutComplexRTL));
    carets.LoadDefaults();
    // The form fills these boxes when it is constructed, before Source can be replaced, so they
    // must be filled again.
    for (TscFontComboBox* combo : {form.ComboFontMain, form.ComboFontFallback}) {
      combo->Source = Families;
      combo->FillFonts();
    }
  }
  // Execute returns only after the dialog closes, so the steps have to be queued beforehand; the
  // zero timer fires once the dialog's event loop runs. A failed ASSERT inside Steps leaves just
  // that lambda. The dialog is then still visible and is rejected, so Run returns false instead of
  // waiting forever.
  bool Run(TCaretConfigList* Carets, int& Selected, int& Other, std::function<void()> Steps) {
    QTimer::singleShot(0, &form, [this, Steps] {
      Steps();
      if (form.isVisible()) form.reject();
    });
    return form.Execute(layouts, Carets, Selected, Other);
  }
  static void Click(QAbstractButton* B) {
    // Radio buttons and check boxes take clicks on their indicator and caption only.
    QTest::mouseClick(B, Qt::LeftButton, Qt::NoModifier, QPoint(5, B->height() / 2));
  }
};

TEST_F(LayoutDialog, NewItemRenamedAndReshapedReachesTheListOnOk) {
  int selected = 0, other = 2;
  ASSERT_TRUE(Run(&carets, selected, other, [this] {
    EXPECT_EQ(form.ListLayouts->currentRow(), 0);
    EXPECT_TRUE(form.RadioLTR->isChecked());
    EXPECT_FALSE(form.GroupFallback->isEnabled());
    QTest::mouseClick(form.BtnNew, Qt::LeftButton);
    ASSERT_EQ(form.ListLayouts->count(), 4);
    EXPECT_EQ(form.ListLayouts->currentRow(), 3);
    EXPECT_EQ(form.EditName->text(), "New text layout configuration");
    // Selects the default name so that the typed text replaces it instead of being added to it.
    form.EditName->selectAll();
    QTest::keyClicks(form.EditName, "Mine");
    // Changing the kind takes effect at once, before OK: the fallback group opens and the sample's
    // editor switches direction.
    Click(form.RadioUniscribeRTL);
    EXPECT_TRUE(form.GroupFallback->isEnabled());
    EXPECT_EQ(form.EditSample->TextEditor()->TextLayout, kLayoutComplexRTL);
    Click(form.CheckBold);
    QTest::mouseClick(form.BtnOK, Qt::LeftButton);
  }));
  ASSERT_EQ(layouts.Count(), 4);
  EXPECT_EQ(layouts.Name(3), u"Mine");
  EXPECT_EQ(layouts.Config(3).TextLayout, kLayoutComplexRTL);
  EXPECT_EQ(layouts.Config(3).Style, fsBold);
  EXPECT_EQ(layouts.Config(0), *Layout(kLayoutLTR));
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(other, 0);  // "Right" had the new selection's direction: the previous selection takes its place
  // After closing, the form has dropped its rows and its current layout, so it keeps nothing of
  // the finished run and can be opened again.
  EXPECT_EQ(form.ListLayouts->count(), 0);
  EXPECT_EQ(form.Current(), nullptr);
}

TEST_F(LayoutDialog, OtherDirectionRuleOnOk) {
  struct TCase {
    int Selected, Other, Choose, WantOther;
  };
  // The steps choose a row without editing it, so the three layouts stay the same from case to
  // case. In {0, 1, 1} layouts 0 and 1 read the same way, so neither can be the other one and the
  // search finds 2.
  const TCase cases[] = {
      {0, 2, 1, 2},    // the other layout still has the other direction: it stays
      {0, 2, 2, 0},    // chose the other layout itself: the previous selection becomes the other
      {1, 2, 2, 1},    // the same from the shaped left-to-right layout
      {0, 1, 1, 2},    // neither has the other direction: the last layout that has it
      {0, -1, 1, -1},  // a negative Other stays when the previous selection cannot take its place
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Selected << "/" << c.Other << " choose " << c.Choose);
    int selected = c.Selected, other = c.Other;
    ASSERT_TRUE(Run(&carets, selected, other, [this, &c] {
      form.ListLayouts->setCurrentRow(c.Choose);
      form.BtnOK->click();
    }));
    EXPECT_EQ(selected, c.Choose);
    EXPECT_EQ(other, c.WantOther);
  }
  // Every layout of one direction: no other layout.
  int selected = 2, other = 1;
  ASSERT_TRUE(Run(&carets, selected, other, [this] {
    // Each click changes the layout of the current row. With 0 and 1 turned, all three read right
    // to left and no candidate is left. OK stores this in the shared list, so it has to come after
    // the cases above.
    for (int row : {0, 1}) {
      form.ListLayouts->setCurrentRow(row);
      Click(form.RadioUniscribeRTL);
    }
    form.BtnOK->click();
  }));
  EXPECT_EQ(other, -1);
}

TEST_F(LayoutDialog, CancelAfterEditsLeavesLayoutsAndCarets) {
  const TTextLayoutConfigList before = layouts;
  // Takes the place of the caret dialog and returns true, as if the user had confirmed there. The
  // deletion must still be undone when the layout dialog itself is cancelled.
  form.EditCarets = [](TCaretConfigList& List, int& Index) {
    List.Delete(0);
    Index = 0;
    return true;
  };
  int selected = 1, other = 2;
  EXPECT_FALSE(Run(&carets, selected, other, [this] {
    Click(form.RadioLTRMono);
    QTest::mouseClick(form.BtnCaretInsert, Qt::LeftButton);
    // The combo box already shows four carets while the caller's list still has five after Cancel:
    // the deletion was made in the dialog's clone.
    EXPECT_EQ(form.ComboCaretInsert->count(), 4);
    QTest::mouseClick(form.BtnDelete, Qt::LeftButton);
    QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
  }));
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(other, 2);
  EXPECT_EQ(carets.Count(), 5);
  ASSERT_EQ(layouts.Count(), before.Count());
  for (int i = 0; i < layouts.Count(); ++i) EXPECT_EQ(layouts.Config(i), before.Config(i)) << i;
}

TEST_F(LayoutDialog, CaretButtonEditsTheSharedCaretList) {
  form.EditCarets = [](TCaretConfigList& List, int& Index) {
    // Index carries the caret in both directions: it comes in as the layout's insert caret and
    // goes out as the caret to use from now on.
    EXPECT_EQ(Index, 1);  // the insert caret of the layout
    List.Add(u"Extra", List.Config(0).Clone());
    Index = List.Count() - 1;
    return true;
  };
  int selected = 0, other = 2;
  ASSERT_TRUE(Run(&carets, selected, other, [this] {
    EXPECT_EQ(form.ComboCaretInsert->currentIndex(), 1);
    EXPECT_EQ(form.ComboCaretOverwrite->currentIndex(), 3);
    QTest::mouseClick(form.BtnCaretInsert, Qt::LeftButton);
    // Both combo boxes list the new caret, since they share one caret list, but only the insert
    // box moves, from 1 to 5.
    EXPECT_EQ(form.ComboCaretInsert->count(), 6);
    EXPECT_EQ(form.ComboCaretOverwrite->count(), 6);
    EXPECT_EQ(form.ComboCaretInsert->currentIndex(), 5);
    EXPECT_EQ(form.ComboCaretOverwrite->currentIndex(), 3);
    form.BtnOK->click();
  }));
  ASSERT_EQ(carets.Count(), 6);
  EXPECT_EQ(carets.Name(5), u"Extra");
  EXPECT_EQ(layouts.Config(0).CaretInsert, 5);
  EXPECT_EQ(layouts.Config(0).CaretOverwrite, 3);
}

TEST_F(LayoutDialog, ForPrintingNoCaretsAndPrinterFonts) {
  int selected = 1, other = 2;
  // A null caret list puts the dialog into its printing form.
  ASSERT_TRUE(Run(nullptr, selected, other, [this] {
    EXPECT_FALSE(form.EditingCarets());
    EXPECT_TRUE(form.ComboFontMain->PrinterFonts);
    for (QWidget* w : {static_cast<QWidget*>(form.GroupCaretDirection), static_cast<QWidget*>(form.GroupWordChars),
                       static_cast<QWidget*>(form.GroupSelect), static_cast<QWidget*>(form.GroupCarets)})
      EXPECT_FALSE(w->isEnabled());
    // Both buttons of the pair are off, so the disabled group does not show a direction as chosen.
    EXPECT_FALSE(form.RadioCaretBiDi->isChecked());
    EXPECT_FALSE(form.RadioCaretMonoDi->isChecked());
    EXPECT_EQ(form.EditSample->Caret(), nullptr);
    form.BtnOK->click();
  }));
  EXPECT_EQ(layouts.Count(), 3);
  // Opened again for the screen, the groups come back.
  ASSERT_TRUE(Run(&carets, selected, other, [this] {
    EXPECT_FALSE(form.ComboFontMain->PrinterFonts);
    EXPECT_TRUE(form.GroupCarets->isEnabled());
    EXPECT_NE(form.EditSample->Caret(), nullptr);
    form.BtnOK->click();
  }));
}

// Does not use the LayoutDialog fixture, because its SetUp would replace the lists that this test
// wants to see as the constructor left them.
TEST(LayoutDialogFonts, TheFontListsAreFilledWhenTheDialogIsMade) {
  TFormTextLayout form;
  EXPECT_GT(form.ComboFontMain->count(), 0);
  EXPECT_GT(form.ComboFontFallback->count(), 0);
}

TEST_F(LayoutDialog, ShapedKindsTakeFallbackFontsAndNoBitmapFonts) {
  int selected = 0, other = 2;
  ASSERT_TRUE(Run(&carets, selected, other, [this] {
    Click(form.CheckFontBitmap);
    ASSERT_TRUE(form.CheckFontBitmap->isChecked());
    // A shaped kind clears and disables the bitmap choice but remembers it: going back to RadioLTR
    // below brings the check mark back.
    Click(form.RadioUniscribeLTR);
    EXPECT_FALSE(form.CheckFontBitmap->isChecked());
    EXPECT_FALSE(form.CheckFontBitmap->isEnabled());
    // The lower-case name is stored later as "Fallback Two", the spelling of the family list.
    form.ComboFontFallback->SetFontName("fallback two");
    form.ComboFontFallback->OnClick(*form.ComboFontFallback);
    ASSERT_TRUE(form.BtnFontAdd->isEnabled());
    QTest::mouseClick(form.BtnFontAdd, Qt::LeftButton);
    EXPECT_FALSE(form.BtnFontAdd->isEnabled());  // already listed
    form.ComboFontFallback->SetFontName("Fallback One");
    form.ComboFontFallback->OnClick(*form.ComboFontFallback);
    QTest::mouseClick(form.BtnFontAdd, Qt::LeftButton);
    // The font just added is the current one, so moving it up puts "Fallback One" before "Fallback
    // Two".
    QTest::mouseClick(form.BtnFontUp, Qt::LeftButton);
    EXPECT_EQ(form.ListFonts->currentRow(), 0);
    Click(form.RadioLTR);
    EXPECT_TRUE(form.CheckFontBitmap->isEnabled());
    EXPECT_TRUE(form.CheckFontBitmap->isChecked());
    // The fallback fonts survive the detour through a plain kind, so they are still there to be
    // saved when the layout is shaped again.
    Click(form.RadioUniscribeLTR);
    form.BtnOK->click();
  }));
  EXPECT_EQ(layouts.Config(0).TextLayout, kLayoutComplexLTR);
  EXPECT_EQ(layouts.Config(0).Fallback, (std::vector<std::u16string>{u"Fallback One", u"Fallback Two"}));
}

}  // namespace
}  // namespace edsvc
