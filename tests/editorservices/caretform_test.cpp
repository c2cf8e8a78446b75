// The caret configuration dialog driven as a user would: New, renaming, shape and blinking, the size edits, moving
// and deleting items, OK and Cancel over the clones it edits, and the controls each shape enables.
#include "editorservices/CaretForm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <typeinfo>

#include "editor/VQCaret.h"
#include "editor/VQEditorText.h"
#include "editorservices/ColorCombButton.h"
#include "editorservices/TextLayoutConfig.h"
#include "editorservices/VQEditControl.h"

namespace edsvc {
namespace {

std::vector<std::u16string> Names(const TCaretConfigList& l) {
  std::vector<std::u16string> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l.Name(i));
  return out;
}

class CaretDialog : public ::testing::Test {
 protected:
  TCaretConfigList list;
  TFormCaret form;
  void SetUp() override { list.LoadDefaults(); }
  // Runs Execute with Index, doing Steps once the dialog is shown; the steps end it with OK or Cancel.
  bool Run(int& Index, std::function<void()> Steps) {
    QTimer::singleShot(0, &form, [this, Steps] {
      Steps();
      // A failed expectation must not leave the dialog open.
      if (form.isVisible()) form.reject();
    });
    return form.Execute(list, Index);
  }
  // A radio button takes clicks on its indicator and caption only, not on the rest of its row.
  static void ClickRadio(QAbstractButton* B) {
    QTest::mouseClick(B, Qt::LeftButton, Qt::NoModifier, QPoint(5, B->height() / 2));
  }
  void ClickShape(int Shape) { ClickRadio(form.RadioShape->button(Shape)); }
  void ClickBlinking(int B) { ClickRadio(form.RadioBlinking->button(B)); }
  // The sample's caret: its behaviour class and its shape.
  void ExpectSampleCaret(const std::type_info& Type, TCaretShape Shape) {
    auto* caret = dynamic_cast<TVQCaretPainted*>(form.EditSample->Caret());
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(typeid(*caret), Type);
    EXPECT_EQ(caret->Shape, Shape);
  }
};

TEST_F(CaretDialog, NewItemIsACloneThatOkHandsBackRenamedAndReshaped) {
  int index = 1;  // the flag caret
  const bool ok = Run(index, [this] {
    EXPECT_EQ(form.ListCarets->currentRow(), 1);
    EXPECT_EQ(form.EditName->text(), "Bidirectional insertion cursor");
    // The sample shows the selected caret on the two-direction text in complex-script layout.
    EXPECT_EQ(form.EditSample->Text(), kCaretSampleText);
    EXPECT_EQ(form.EditSample->TextEditor()->TextLayout, kLayoutComplexLTR);
    ExpectSampleCaret(typeid(TVQCaretBlinking), csFlag);

    QTest::mouseClick(form.BtnNew, Qt::LeftButton);
    ASSERT_EQ(form.ListCarets->count(), 6);
    EXPECT_EQ(form.ListCarets->currentRow(), 5);
    EXPECT_EQ(form.EditName->text(), "New cursor configuration");
    EXPECT_EQ(form.EditFlagSize->value(), 4);

    form.EditName->selectAll();
    QTest::keyClicks(form.EditName, "Mine");
    EXPECT_EQ(form.ListCarets->item(5)->text(), "Mine");
    ClickShape(kCaretShapeBlock);
    ExpectSampleCaret(typeid(TVQCaretBlinking), csSquare);
    ClickBlinking(kCaretAlternating);
    ExpectSampleCaret(typeid(TVQCaretAlternating), csSquare);
    EXPECT_TRUE(form.BtnColorAlternate->isEnabled());
    form.EditFlagSize->setValue(9);  // stored even while the flag controls are disabled
    QTest::mouseClick(form.BtnOK, Qt::LeftButton);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(index, 5);
  ASSERT_EQ(list.Count(), 6);
  EXPECT_EQ(list.Name(5), u"Mine");
  TCaretConfigList defaults;
  defaults.LoadDefaults();
  TCaretConfig expected = defaults.Config(1);
  expected.Shape = kCaretShapeBlock;
  expected.Blinking = kCaretAlternating;
  expected.FlagSize = 9;
  EXPECT_EQ(list.Config(5), expected);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.Config(i), defaults.Config(i)) << i;
  // The dialog keeps nothing of the list after a run.
  EXPECT_EQ(form.ListCarets->count(), 0);
  EXPECT_EQ(form.Current(), nullptr);
  EXPECT_EQ(form.Items().Count(), 0);
}

TEST_F(CaretDialog, CancelAfterEditsLeavesListAndIndex) {
  const TCaretConfigList before = list;
  int index = 2;
  const bool ok = Run(index, [this] {
    form.EditWidth->setValue(11);
    form.EditName->selectAll();
    QTest::keyClicks(form.EditName, "Renamed");
    QTest::mouseClick(form.BtnDelete, Qt::LeftButton);
    QTest::mouseClick(form.BtnNew, Qt::LeftButton);
    QTest::mouseClick(form.BtnUp, Qt::LeftButton);
    QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(index, 2);
  ASSERT_EQ(Names(list), Names(before));
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Config(i), before.Config(i)) << i;
}

TEST_F(CaretDialog, SelectingItemsStoresNothingIntoThem) {
  // Showing an item fills the controls; that must not write into it, even where a size edit cannot show the
  // stored value (sizes from a hand-edited settings file beyond the edit's range), nor into the other items.
  list.Config(0).Width = 7;
  list.Config(1).Width = 3;
  list.Config(1).Color = 0x00123456;
  list.Config(2).Height = 500;
  list.Config(2).FlagSize = -4;
  int index = 0;
  ASSERT_TRUE(Run(index, [this] {
    form.ListCarets->setCurrentRow(1);
    EXPECT_EQ(form.EditWidth->value(), 3);
    EXPECT_EQ(form.BtnColor->SelectedColor(), 0x00123456u);
    form.ListCarets->setCurrentRow(2);
    form.ListCarets->setCurrentRow(0);
    EXPECT_EQ(form.EditWidth->value(), 7);
    form.BtnOK->click();
  }));
  EXPECT_EQ(list.Config(0).Width, 7);
  EXPECT_EQ(list.Config(1).Width, 3);
  EXPECT_EQ(list.Config(0).Color, clDefault);
  EXPECT_EQ(list.Config(2).Height, 500);
  EXPECT_EQ(list.Config(2).FlagSize, -4);
  EXPECT_EQ(index, 0);
}

TEST_F(CaretDialog, MovingAndDeletingKeepTheSelectionAndTheLastItem) {
  int index = 0;
  ASSERT_TRUE(Run(index, [this] {
    EXPECT_FALSE(form.BtnUp->isEnabled());
    EXPECT_TRUE(form.BtnDown->isEnabled());
    QTest::mouseClick(form.BtnDown, Qt::LeftButton);
    EXPECT_EQ(form.ListCarets->currentRow(), 1);
    EXPECT_EQ(form.EditName->text(), "Insertion cursor");
    EXPECT_TRUE(form.BtnUp->isEnabled());
    EXPECT_TRUE(form.BtnDown->isEnabled());
    form.ListCarets->setCurrentRow(4);
    EXPECT_FALSE(form.BtnDown->isEnabled());
    QTest::mouseClick(form.BtnUp, Qt::LeftButton);
    EXPECT_EQ(form.ListCarets->currentRow(), 3);
    EXPECT_TRUE(form.BtnDown->isEnabled());
    // Deleting the last row selects the new last one; deleting down to one item disables Delete.
    form.ListCarets->setCurrentRow(4);
    QTest::mouseClick(form.BtnDelete, Qt::LeftButton);
    EXPECT_EQ(form.ListCarets->currentRow(), 3);
    form.ListCarets->setCurrentRow(1);
    QTest::mouseClick(form.BtnDelete, Qt::LeftButton);
    EXPECT_EQ(form.ListCarets->currentRow(), 1);
    EXPECT_EQ(form.EditName->text(), "Underbar cursor");
    while (form.BtnDelete->isEnabled()) QTest::mouseClick(form.BtnDelete, Qt::LeftButton);
    EXPECT_EQ(form.ListCarets->count(), 1);
    form.BtnDelete->click();  // even when called directly, the last item stays
    EXPECT_EQ(form.ListCarets->count(), 1);
    EXPECT_NE(form.Current(), nullptr);
    form.BtnOK->click();
  }));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(index, 0);
}

TEST_F(CaretDialog, OrderAfterMovesReachesTheList) {
  int index = 3;
  ASSERT_TRUE(Run(index, [this] {
    QTest::mouseClick(form.BtnUp, Qt::LeftButton);
    QTest::mouseClick(form.BtnUp, Qt::LeftButton);
    form.BtnOK->click();
  }));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(Names(list),
            (std::vector<std::u16string>{u"Insertion cursor", u"Overwrite cursor", u"Bidirectional insertion cursor",
                                         u"Underbar cursor", u"Standard Windows cursor"}));
  EXPECT_EQ(list.Config(1).Shape, kCaretShapeHalf);
}

TEST_F(CaretDialog, EachShapeEnablesTheControlsItUses) {
  struct TCase {
    int Shape, Blinking;
    bool BlinkingBox, Width, Height, Flag, Color, Alternate;
  };
  const TCase cases[] = {
      {0, 2, false, true, false, false, false, false},  // the system caret: width only
      {1, 1, true, true, false, false, true, false},   {1, 2, true, true, false, false, true, true},
      {2, 0, true, true, false, true, true, false},    {3, 2, true, false, true, false, true, true},
      {4, 1, true, false, false, false, true, false},  {5, 2, true, false, false, false, true, true},
      {7, 1, true, true, false, false, true, false},  // drawn as a bar, so edited as one
  };
  list.Clear();
  for (const TCase& c : cases) {
    auto config = std::make_unique<TCaretConfig>();
    config->Shape = c.Shape;
    config->Blinking = c.Blinking;
    list.Add(u"c", std::move(config));
  }
  int index = 0;
  Run(index, [this, &cases] {
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
      const TCase& c = cases[i];
      SCOPED_TRACE(testing::Message() << "shape " << c.Shape << " blinking " << c.Blinking);
      form.ListCarets->setCurrentRow(i);
      EXPECT_EQ(form.BoxBlinking->isEnabled(), c.BlinkingBox);
      EXPECT_EQ(form.EditWidth->isEnabled(), c.Width);
      EXPECT_EQ(form.LabelWidth->isEnabled(), c.Width);
      EXPECT_EQ(form.EditHeight->isEnabled(), c.Height);
      EXPECT_EQ(form.EditFlagSize->isEnabled(), c.Flag);
      EXPECT_EQ(form.BtnColor->isEnabled(), c.Color);
      EXPECT_EQ(form.BtnColorAlternate->isEnabled(), c.Alternate);
      EXPECT_TRUE(form.BtnColorGhost->isEnabled());
    }
    // Clicking a shape changes the enabling at once: the flag caret after the underbar.
    form.ListCarets->setCurrentRow(4);
    ClickShape(kCaretShapeFlag);
    EXPECT_TRUE(form.EditFlagSize->isEnabled());
    EXPECT_FALSE(form.EditHeight->isEnabled());
    ClickBlinking(kCaretSteady);
    EXPECT_FALSE(form.BtnColorAlternate->isEnabled());
    form.BtnCancel->click();
  });
  // The shape 7 item was shown as a bar but not rewritten by showing it.
  EXPECT_EQ(list.Config(7).Shape, 7);
}

}  // namespace
}  // namespace edsvc
