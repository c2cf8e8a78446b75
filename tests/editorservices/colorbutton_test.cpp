// The colour button and its palette, driven with the mouse and the keys: what opening marks, how the keys walk,
// what a pick hands to the button, the comb and grey row with the brightness slider, the reopen guard after the
// palette lost the focus, and where the palette drops down. Colours are asserted as values, never as pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include "editorservices/ColorCombButton.h"
#include "editorservices/ColorCombForm.h"

namespace {

using namespace edsvc;

constexpr int kRing7 = 1 + 6 * 21;  // the first cell of ring 7: the magenta corner

class ColorButton : public ::testing::Test {
 protected:
  QWidget window;
  TColorCombButton* button = nullptr;
  int64_t now = 1000;
  std::vector<TColor> changes;
  void SetUp() override {
    window.resize(400, 300);
    button = new TColorCombButton(&window);
    button->setText("Colour");
    button->setGeometry(20, 20, 120, 28);
    button->Clock = [this] { return now; };
    button->OnChange = [this](TColorCombButton& B) { changes.push_back(B.SelectedColor()); };
    window.show();
    QApplication::processEvents();
  }
  TColorCombButtonForm& Open(TColor Selected) {
    button->SetSelectedColor(Selected);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_NE(button->Form(), nullptr);
    EXPECT_TRUE(button->Form()->isVisible());
    return *button->Form();
  }
  void Click(TColorCombButtonForm& Form, const QPoint& P) { QTest::mouseClick(&Form, Qt::LeftButton, {}, P); }
};

TEST(ColorComb, CellsAndGreysFollowTheInterpolationRule) {
  const std::vector<TCombCell> comb = CombCells(1.0);
  ASSERT_EQ(comb.size(), 169u);
  EXPECT_EQ(comb[0].Color, 0xFFFFFFu);
  EXPECT_EQ(comb[0].Center, QPointF(74, 74));
  // Ring 1 towards magenta: a seventh of the way from white, 6/7 * 255 = 218.57.
  EXPECT_EQ(comb[1].Color, 0xFFDBFFu);
  // The outer ring starts each sector at its corner: magenta, red, yellow, green, cyan, blue.
  const TColor corners[6] = {0xFF00FF, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(comb[kRing7 + 7 * k].Color, corners[k]) << "corner " << k;
  // Magenta points up, red to the upper right, at R * cos 30 from the centre.
  EXPECT_NEAR(comb[kRing7].Center.x(), 74, 1e-9);
  EXPECT_NEAR(comb[kRing7].Center.y(), 74 - 74 * std::cos(M_PI / 6), 1e-9);
  EXPECT_GT(comb[kRing7 + 7].Center.x(), 74);
  EXPECT_LT(comb[kRing7 + 7].Center.y(), 74);
  // The centre is white times the brightness; the corners keep their colours.
  const std::vector<TCombCell> dark = CombCells(0.0);
  EXPECT_EQ(dark[0].Color, 0x000000u);
  EXPECT_EQ(dark[kRing7].Color, 0xFF00FFu);
  // Greys: black, round(j / 18 * 255) with halves to even (127.5 becomes 128), white.
  const std::pair<int, TColor> greys[] = {{0, 0}, {1, 0x0E0E0E}, {9, 0x808080}, {17, 0xF1F1F1}, {18, 0xFFFFFF}};
  for (const auto& [j, colour] : greys) EXPECT_EQ(GreyCellColor(j), colour) << "grey " << j;
}

TEST_F(ColorButton, OpeningMarksTheColour) {
  // A comb colour that only a darker comb holds.
  const TColor darker = CombCells(17.0 / 18.0)[1].Color;
  for (const TCombCell& c : CombCells(1.0)) ASSERT_NE(c.Color, darker);
  struct TCase {
    const char* What;
    TColor Default, Selected;
    int Item;
    bool Expanded;
    int Choice;
    double Brightness;
  } cases[] = {
      {"clDefault", 0x000000, clDefault, ciDefault, false, 0, 1.0},
      {"clDefault without a Default entry", clNone, clDefault, ciNone, false, 0, 1.0},
      {"clNone", 0x000000, clNone, ciNone, false, 0, 1.0},
      {"blue", clNone, 0x00FF0000, 13, false, 0, 1.0},
      {"white", clNone, 0x00FFFFFF, 39, false, 0, 1.0},
      // A system colour is compared by its current value (here the light-theme value of the window's paper).
      {"a system colour", clNone, clWindow, 39, false, 0, 1.0},
      {"a comb colour", clNone, 0x00FFDBFF, ciMoreColors, true, 2, 1.0},
      {"a grey", clNone, 0x000E0E0E, ciMoreColors, true, -2, 1.0},
      {"a darker comb colour", clNone, darker, ciMoreColors, true, 2, 17.0 / 18.0},
      {"a colour found nowhere", clNone, 0x00563412, ciNone, false, 0, 1.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    button->SetDefaultColor(c.Default);
    TColorCombButtonForm& form = Open(c.Selected);
    EXPECT_EQ(form.SelectedItem(), c.Item);
    EXPECT_EQ(form.Expanded(), c.Expanded);
    EXPECT_EQ(form.CombChoice(), c.Choice);
    EXPECT_DOUBLE_EQ(form.Brightness(), c.Brightness);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    form.SetBrightness(1.0);
  }
  EXPECT_TRUE(changes.empty());
}

TEST_F(ColorButton, AColourFoundNowhereKeepsTheBrightness) {
  TColorCombButtonForm& form = Open(clNone);
  form.SetBrightness(0.5);
  form.SelectColor(0x00563412);
  EXPECT_EQ(form.SelectedItem(), ciNone);
  EXPECT_DOUBLE_EQ(form.Brightness(), 0.5);
  EXPECT_EQ(form.Comb()[0].Color, 0x808080u);
}

TEST_F(ColorButton, ExpandedOnlyWhenMoreColorsIsMarked) {
  TColorCombButtonForm& form = Open(0x00FFDBFF);
  const int expanded = form.height();
  QTest::keyClick(&form, Qt::Key_Escape);
  Open(0x00FF0000);
  EXPECT_LT(form.height(), expanded);
  EXPECT_TRUE(form.SliderRect().isValid());
}

TEST_F(ColorButton, KeysWalkTheCellsAndTheTwoEntries) {
  struct TCase {
    bool Default;
    int From, Key, To;
  } cases[] = {
      {true, 5, Qt::Key_Left, 4},
      {true, 8, Qt::Key_Left, 7},
      {true, 0, Qt::Key_Left, ciDefault},
      {false, 0, Qt::Key_Left, ciMoreColors},
      {true, ciDefault, Qt::Key_Left, ciMoreColors},
      {true, ciMoreColors, Qt::Key_Left, 39},
      {true, 7, Qt::Key_Right, 8},
      {true, 39, Qt::Key_Right, ciMoreColors},
      {true, ciMoreColors, Qt::Key_Right, ciDefault},
      {false, ciMoreColors, Qt::Key_Right, 0},
      {true, ciDefault, Qt::Key_Right, 0},
      {true, 12, Qt::Key_Up, 4},
      {true, 3, Qt::Key_Up, ciDefault},
      {false, 3, Qt::Key_Up, ciMoreColors},
      {true, ciDefault, Qt::Key_Up, ciMoreColors},
      {true, ciMoreColors, Qt::Key_Up, 39},
      {true, 4, Qt::Key_Down, 12},
      {true, 35, Qt::Key_Down, ciMoreColors},
      {true, ciMoreColors, Qt::Key_Down, ciDefault},
      {false, ciMoreColors, Qt::Key_Down, 0},
      {true, ciDefault, Qt::Key_Down, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.From << " key " << std::hex << c.Key);
    button->SetDefaultColor(c.Default ? TColor(0x000000) : clNone);
    // Open on the starting item: a cell's colour, or clDefault for the Default entry; More Colors by walking there.
    TColor start = c.From >= 0 ? kColorCombColors[c.From].Color : clDefault;
    TColorCombButtonForm& form = Open(c.From == ciMoreColors ? kColorCombColors[39].Color : start);
    if (c.From == ciMoreColors) QTest::keyClick(&form, Qt::Key_Right);
    ASSERT_EQ(form.HotItem() != ciNone ? form.HotItem() : form.SelectedItem(), c.From);
    QTest::keyClick(&form, static_cast<Qt::Key>(c.Key));
    EXPECT_EQ(form.HotItem(), c.To);
    QTest::keyClick(&form, Qt::Key_Escape);
  }
  EXPECT_TRUE(changes.empty());
}

TEST_F(ColorButton, EnterPicksTheHotItemEscapePicksNothing) {
  button->SetDefaultColor(0x0000FF);
  TColorCombButtonForm& form = Open(0x00FF0000);  // Blue, cell 13
  QTest::keyClick(&form, Qt::Key_Down);
  QTest::keyClick(&form, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(changes, std::vector<TColor>({kColorCombColors[21].Color}));
  EXPECT_EQ(button->SelectedColor(), kColorCombColors[21].Color);
  // Enter on the marked item without moving picks it again; Default gives clDefault, which the swatch shows as
  // the default colour.
  Open(button->SelectedColor());
  QTest::keyClick(&form, Qt::Key_Space);
  Open(button->SelectedColor());
  for (int i = 0; i < 3; ++i) QTest::keyClick(&form, Qt::Key_Up);  // 21, 13, 5, Default
  EXPECT_EQ(form.HotItem(), ciDefault);
  QTest::keyClick(&form, Qt::Key_Enter);
  EXPECT_EQ(changes, std::vector<TColor>({kColorCombColors[21].Color, kColorCombColors[21].Color, clDefault}));
  EXPECT_EQ(button->SwatchColor(), 0x0000FFu);
  // Escape, and Enter with nothing marked, close without a pick.
  Open(0x00563412);
  QTest::keyClick(&form, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  Open(0x00FF0000);
  QTest::keyClick(&form, Qt::Key_Right);
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_EQ(changes.size(), 3u);
  EXPECT_EQ(button->SelectedColor(), 0x00FF0000u);
}

TEST_F(ColorButton, SettingColoursFromCodeFiresNothing) {
  button->SetSelectedColor(0x123456);
  button->SetDefaultColor(0x00FF00);
  EXPECT_EQ(button->SwatchColor(), 0x123456u);
  button->SetSelectedColor(clDefault);
  EXPECT_EQ(button->SwatchColor(), 0x00FF00u);
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(button->Form(), nullptr);  // the palette is made by the first click
  EXPECT_FALSE(button->Glyph(true).toImage() == button->Glyph(false).toImage());
}

TEST_F(ColorButton, MouseClicksOnCellsAndDefault) {
  button->SetDefaultColor(0x00FF00);
  TColorCombButtonForm& form = Open(clDefault);
  ASSERT_FALSE(form.ItemRect(ciDefault).isEmpty());
  QTest::mouseMove(&form, form.ItemRect(26).center());
  EXPECT_EQ(form.HotItem(), 26);
  Click(form, form.ItemRect(26).center());
  EXPECT_EQ(changes, std::vector<TColor>({0x00FFFF}));
  Open(0x00FFFF);
  EXPECT_EQ(form.SelectedItem(), 26);
  Click(form, form.ItemRect(ciDefault).center());
  EXPECT_EQ(button->SelectedColor(), clDefault);
  // Without a default colour there is no Default entry.
  button->SetDefaultColor(clNone);
  Open(clDefault);
  EXPECT_TRUE(form.ItemRect(ciDefault).isEmpty());
  EXPECT_EQ(form.ItemAt(form.ItemRect(0).center()), 0);
}

TEST_F(ColorButton, MoreColorsOpensTheCombWhereDragsPickAndTheSliderDims) {
  TColorCombButtonForm& form = Open(0x00FF0000);
  const int collapsed = form.height();
  Click(form, form.ItemRect(ciMoreColors).center());
  ASSERT_TRUE(form.isVisible());
  EXPECT_TRUE(form.Expanded());
  EXPECT_GT(form.height(), collapsed);
  EXPECT_EQ(form.SelectedItem(), ciMoreColors);
  // A slider drag sets the brightness by steps of 8 pixels and picks nothing.
  const QRect slider = form.SliderRect();
  const QPoint step9(slider.center().x(), slider.top() + 9 * 8 + 3);
  QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(slider.center().x(), slider.top() + 1));
  EXPECT_DOUBLE_EQ(form.Brightness(), 1.0);
  QTest::mouseMove(&form, step9);
  QTest::mouseRelease(&form, Qt::LeftButton, {}, step9);
  EXPECT_DOUBLE_EQ(form.Brightness(), 1.0 - 9.0 / form.SliderSteps());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(changes.empty());
  // Pressing and releasing on a comb cell picks it from the dimmed comb; opening again finds it there.
  const TColor magenta = form.Comb()[1].Color;
  EXPECT_EQ(magenta, CombCells(form.Brightness())[1].Color);
  Click(form, form.CombCellPos(1));
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(changes, std::vector<TColor>({magenta}));
  form.SetBrightness(1.0);
  TColorCombButtonForm& again = Open(magenta);
  EXPECT_TRUE(again.Expanded());
  EXPECT_EQ(again.CombChoice(), 2);
  EXPECT_DOUBLE_EQ(again.Brightness(), 1.0 - 9.0 / form.SliderSteps());
  // A drag over the comb picks the cell it ends on; ending outside every zone picks nothing.
  QTest::mousePress(&form, Qt::LeftButton, {}, form.CombCellPos(0));
  QTest::mouseMove(&form, form.CombCellPos(5));
  QTest::mouseRelease(&form, Qt::LeftButton, {}, form.CombCellPos(5));
  EXPECT_EQ(button->SelectedColor(), form.Comb()[5].Color);
  Open(magenta);
  QTest::mousePress(&form, Qt::LeftButton, {}, form.CombCellPos(0));
  QTest::mouseMove(&form, form.ItemRect(3).center());
  QTest::mouseRelease(&form, Qt::LeftButton, {}, form.ItemRect(3).center());
  EXPECT_EQ(form.CombChoice(), 0);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(changes.size(), 2u);
  Click(again, again.GreyCellPos(18));
  EXPECT_EQ(button->SelectedColor(), 0xFFFFFFu);
  Open(GreyCellColor(5));
  EXPECT_EQ(form.CombChoice(), -6);
  Click(form, form.GreyCellPos(0));
  EXPECT_EQ(button->SelectedColor(), 0x000000u);
}

TEST_F(ColorButton, MoreColorsOnTheOpenCombAsksForAnyColour) {
  int asked = 0;
  TColor seed = 0;
  button->AskColor = [&](TColor& C) {
    ++asked;
    seed = C;
    C = 0x0A0B0C;
    return true;
  };
  TColorCombButtonForm& form = Open(0x00FFDBFF);  // opens expanded on its comb cell
  Click(form, form.ItemRect(ciMoreColors).center());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(seed, 0xFFDBFFu);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(changes, std::vector<TColor>({0x0A0B0C}));
  // Cancelled: nothing changes.
  button->AskColor = [&](TColor&) { return false; };
  Open(0x00FFDBFF);
  Click(form, form.ItemRect(ciMoreColors).center());
  EXPECT_EQ(changes.size(), 1u);
  // Enter on More Colors picks the comb choice.
  Open(0x00FFDBFF);
  QTest::keyClick(&form, Qt::Key_Return);
  EXPECT_EQ(changes, std::vector<TColor>({0x0A0B0C, 0xFFDBFF}));
}

TEST_F(ColorButton, AClickWithin200MsOfLosingTheFocusDoesNotReopen) {
  TColorCombButtonForm& form = Open(0x00FF0000);
  // A click elsewhere closes the palette.
  QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(-20, -20));
  ASSERT_FALSE(form.isVisible());
  now += 150;
  button->DropDown();
  EXPECT_FALSE(form.isVisible());
  now += 51;
  button->DropDown();
  EXPECT_TRUE(form.isVisible());
  // A click on the button while the palette is open closes it, and the same click does not reopen it.
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
  // A pick or Escape closes the palette without the guard.
  now += 500;
  Open(0x00FF0000);
  QTest::keyClick(&form, Qt::Key_Escape);
  button->DropDown();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(changes.empty());
}

TEST_F(ColorButton, ThePaletteDropsBelowOrAboveAndAlignsToTheMonitor) {
  const QRect monitor = window.screen()->geometry();
  TColorCombButtonForm& form = Open(0x00FF0000);
  EXPECT_EQ(form.pos(), button->mapToGlobal(QPoint(0, button->height())));
  QTest::keyClick(&form, Qt::Key_Escape);
  // At the monitor's bottom-right corner: above the button, right edges aligned.
  window.move(monitor.right() - window.width() + 1, monitor.bottom() - window.height() + 1);
  button->move(window.width() - button->width(), window.height() - button->height());
  QApplication::processEvents();
  Open(0x00FF0000);
  EXPECT_EQ(form.geometry().right(), button->mapToGlobal(QPoint(button->width() - 1, 0)).x());
  EXPECT_EQ(form.geometry().bottom() + 1, button->mapToGlobal(QPoint(0, 0)).y());
}

}  // namespace
