// The font combo box over a fixed list of families (kinds, duplicates, a vertical "@" variant, names differing in
// case), driven as a user would: opening the list, moving with the keys, choosing, closing with Escape, and
// choosing in the closed box. The last test fills it from the system's font database.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QTest>

#include "editorservices/FontComboBox.h"

namespace {

using namespace edsvc;

std::vector<TFontFamily> FixtureFamilies(bool) {
  return {{"Verdana", ftTrueTypeAnsi},     {"Symbol", ftTrueTypeSymbol},  {"Arial", ftTrueTypeAnsi},
          {"@MS Mincho", ftTrueTypeAnsi},  {"MS Mincho", ftTrueTypeAnsi}, {"Fixedsys", ftRaster},
          {"Arial", ftTrueTypeAnsi},       {"courier", ftRaster},         {"Courier New", ftTrueTypeAnsi},
          {"Wingdings", ftTrueTypeSymbol}, {"Tahoma", ftTrueTypeAnsi},    {"Georgia", ftTrueTypeAnsi},
          {"Impact", ftTrueTypeAnsi},      {"Terminal", ftRaster},        {"Book Antiqua", ftTrueTypeAnsi}};
}

// The entries as "name=tag", recent ones first.
QStringList Entries(const TscFontComboBox& Box) {
  QStringList out;
  for (int i = 0; i < Box.count(); ++i) out << Box.ItemName(i) + "=" + Box.ItemTag(i);
  return out;
}
QStringList Recent(const TscFontComboBox& Box) { return Entries(Box).mid(0, Box.RecentCount()); }

class FontCombo : public ::testing::Test {
 protected:
  TscFontComboBox box;
  int clicks = 0;
  void SetUp() override {
    box.Source = FixtureFamilies;
    box.OnClick = [this](TscFontComboBox&) { ++clicks; };
    box.FillFonts();
  }
  // Chooses Name as the user does: open the list, walk to the entry with the keys, Enter.
  void Choose(const QString& Name) {
    box.showPopup();
    QAbstractItemView* view = box.view();
    const int target = box.findText(Name, Qt::MatchFixedString);
    ASSERT_GE(target, 0) << Name.toStdString();
    while (view->currentIndex().row() != target) {
      const int before = view->currentIndex().row();
      QTest::keyClick(view, before < target ? Qt::Key_Down : Qt::Key_Up);
      ASSERT_NE(view->currentIndex().row(), before);
    }
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_FALSE(box.ListOpen());
    ASSERT_FALSE(box.ClosingUp());
  }
};

TEST_F(FontCombo, ListsTheKindsAskedForSortedWithoutVerticalFontsOrDuplicates) {
  struct TCase {
    TFontTypes Types;
    QStringList Expected;
  } cases[] = {
      {ftTrueTypeAnsi | ftTrueTypeSymbol,
       {"Arial=TA", "Book Antiqua=TA", "Courier New=TA", "Georgia=TA", "Impact=TA", "MS Mincho=TA", "Symbol=TS",
        "Tahoma=TA", "Verdana=TA", "Wingdings=TS"}},
      // The layout dialog's choice when bitmap fonts are allowed: no symbol fonts.
      {ftTrueTypeAnsi | ftRaster,
       {"Arial=TA", "Book Antiqua=TA", "courier=R", "Courier New=TA", "Fixedsys=R", "Georgia=TA", "Impact=TA",
        "MS Mincho=TA", "Tahoma=TA", "Terminal=R", "Verdana=TA"}},
      {ftTrueTypeSymbol, {"Symbol=TS", "Wingdings=TS"}},
      {ftRaster, {"courier=R", "Fixedsys=R", "Terminal=R"}},
      {0, {}},
  };
  for (const TCase& c : cases) {
    box.FontTypes = c.Types;
    box.FillFonts();
    EXPECT_EQ(Entries(box), c.Expected) << "types " << int(c.Types);
    EXPECT_EQ(box.RecentCount(), 0);
  }
}

TEST_F(FontCombo, KindsAndPrinterFontsTakeEffectAtTheNextRefill) {
  bool askedForPrinter = false;
  box.Source = [&](bool Printer) {
    askedForPrinter = Printer;
    return FixtureFamilies(Printer);
  };
  const int before = box.count();
  box.FontTypes = ftRaster;
  box.PrinterFonts = true;
  EXPECT_EQ(box.count(), before);
  box.FillFonts();
  EXPECT_TRUE(askedForPrinter);
  EXPECT_EQ(box.count(), 3);
  // Switching through SetFontKinds refills only on a change, keeping the chosen font where it is still listed.
  box.SetFontName("Terminal");
  ASSERT_EQ(box.RecentCount(), 1);
  box.SetFontKinds(ftRaster, true);
  EXPECT_EQ(box.RecentCount(), 1);
  box.SetFontKinds(ftRaster | ftTrueTypeAnsi, true);
  EXPECT_EQ(box.RecentCount(), 0);
  EXPECT_EQ(box.count(), 11);
  EXPECT_EQ(box.currentText(), "Terminal");
  box.SetFontKinds(ftTrueTypeAnsi, false);
  EXPECT_FALSE(askedForPrinter);
  EXPECT_EQ(box.currentIndex(), -1);
  EXPECT_EQ(box.FontName(), "Terminal");  // the owner decides what replaces a font no longer listed
}

TEST_F(FontCombo, RecentFontsMoveToTheTopNewestFirstUpToMaxUsed) {
  // The first entry is already at the top: choosing it makes no recent entry.
  Choose("Arial");
  EXPECT_EQ(box.RecentCount(), 0);
  EXPECT_EQ(box.FontName(), "Arial");
  const int listed = box.count();
  for (const char* name : {"Verdana", "Georgia", "Impact", "Tahoma", "Symbol", "Book Antiqua"}) Choose(name);
  EXPECT_EQ(Recent(box), QStringList({"Book Antiqua=TA", "Symbol=TS", "Tahoma=TA", "Impact=TA", "Georgia=TA"}));
  EXPECT_EQ(box.count(), listed + 5);
  EXPECT_EQ(box.currentIndex(), 0);
  EXPECT_EQ(box.FontName(), "Book Antiqua");
  // A recent font chosen again (here at its alphabetical place) moves up without a second entry.
  Choose("Impact");
  EXPECT_EQ(Recent(box), QStringList({"Impact=TA", "Book Antiqua=TA", "Symbol=TS", "Tahoma=TA", "Georgia=TA"}));
  EXPECT_EQ(box.count(), listed + 5);
  EXPECT_EQ(clicks, 8);
  // Every refill forgets them.
  box.FillFonts();
  EXPECT_EQ(box.RecentCount(), 0);
  EXPECT_EQ(box.count(), listed);
  EXPECT_EQ(box.FontName(), "Impact");
  EXPECT_EQ(box.currentText(), "Impact");
}

TEST_F(FontCombo, MaxUsedZeroKeepsEveryRecentFontAndMoveUsedToTopOffKeepsNone) {
  box.MaxUsed = 0;
  for (const char* name : {"Verdana", "Georgia", "Impact", "Tahoma", "Symbol", "Book Antiqua", "MS Mincho"})
    box.SetFontName(name);
  EXPECT_EQ(box.RecentCount(), 7);
  box.FillFonts();
  box.MoveUsedToTop = false;
  box.SetFontName("Tahoma");
  EXPECT_EQ(box.RecentCount(), 0);
  EXPECT_EQ(box.currentText(), "Tahoma");
  EXPECT_EQ(box.FontName(), "Tahoma");
}

TEST_F(FontCombo, FontNameSelectsIgnoringCaseAndRecordsTheFontAsRecent) {
  box.SetFontName("verdana");
  EXPECT_EQ(box.FontName(), "Verdana");
  EXPECT_EQ(Recent(box), QStringList({"Verdana=TA"}));
  box.SetFontName("arial");  // listed second now, below the recent Verdana
  EXPECT_EQ(box.FontName(), "Arial");
  EXPECT_EQ(Recent(box), QStringList({"Arial=TA", "Verdana=TA"}));
  // A name not listed changes nothing.
  box.SetFontName("No Such Font");
  EXPECT_EQ(box.FontName(), "Arial");
  EXPECT_EQ(box.currentIndex(), 0);
  EXPECT_EQ(box.RecentCount(), 2);
  EXPECT_EQ(clicks, 0);  // only the user's choices are reported
}

TEST_F(FontCombo, TheSampleWindowFollowsTheHighlightedFontWhileTheListIsOpen) {
  box.resize(200, 24);
  box.show();
  int dropDowns = 0;
  box.OnDropDown = [&](TscFontComboBox& B) {
    ++dropDowns;
    EXPECT_TRUE(B.ListOpen());
  };
  TFormExampleFont& sample = box.SampleWindow();
  box.showPopup();
  EXPECT_EQ(dropDowns, 1);
  ASSERT_TRUE(sample.isVisible());
  EXPECT_EQ(sample.size(), QSize(240, 60));
  EXPECT_EQ(sample.pos(), box.mapToGlobal(QPoint(box.width(), box.height())));
  EXPECT_EQ(sample.PanelPreview->text(), "AaBbYyZz");
  QTest::keyClick(box.view(), Qt::Key_Down);
  const QString highlighted = box.ItemName(box.view()->currentIndex().row());
  EXPECT_EQ(sample.PanelFontName->text(), highlighted);
  EXPECT_EQ(sample.PanelPreview->font().family(), highlighted);
  // Moving in the open list neither chooses nor reports.
  EXPECT_EQ(box.FontName(), "");
  EXPECT_EQ(clicks, 0);
  QTest::keyClick(box.view(), Qt::Key_Return);
  EXPECT_FALSE(sample.isVisible());
  EXPECT_EQ(box.FontName(), highlighted);
  EXPECT_EQ(clicks, 1);
  // The sample's text and size follow the properties at once; a blank text shows the default sample.
  box.SetPreviewText("Quick fox");
  box.SetPreviewWidth(300);
  box.SetShowPreviewFontName(false);
  EXPECT_EQ(sample.PanelPreview->text(), "Quick fox");
  EXPECT_EQ(sample.width(), 300);
  EXPECT_TRUE(sample.PanelFontName->isHidden());
  box.SetPreviewText("   ");
  EXPECT_EQ(sample.PanelPreview->text(), "AaBbYyZz");
  box.ShowPreview = false;
  box.showPopup();
  EXPECT_FALSE(sample.isVisible());
  box.hidePopup();
}

TEST_F(FontCombo, EscapeClosesTheListAndCommitsTheEntryItOpenedOn) {
  box.SetFontName("Tahoma");
  clicks = 0;
  box.showPopup();
  QTest::keyClick(box.view(), Qt::Key_Down);
  QTest::keyClick(box.view(), Qt::Key_Escape);
  EXPECT_TRUE(box.ClosingUp());
  QApplication::processEvents();
  EXPECT_FALSE(box.ClosingUp());
  EXPECT_EQ(box.FontName(), "Tahoma");
  EXPECT_EQ(Recent(box), QStringList({"Tahoma=TA"}));
  EXPECT_EQ(clicks, 1);
}

TEST_F(FontCombo, ChoosingInTheClosedBoxReportsAtOnceWithoutARecentEntry) {
  box.show();
  box.setFocus();
  box.setCurrentIndex(2);
  QTest::keyClick(&box, Qt::Key_Down);
  EXPECT_EQ(box.FontName(), box.ItemName(3));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(box.RecentCount(), 0);
  QApplication::processEvents();
  EXPECT_EQ(clicks, 1);
}

// The open list drops down below the box with twelve whole rows, as tall as the box's font needs: no row is cut
// at the list's bottom edge and no entry's name loses its feet, with the usual font and with a large one.
TEST_F(FontCombo, TheOpenListDropsDownTwelveWholeRowsBelowTheBox) {
  box.SetFontKinds(ftTrueTypeAnsi | ftTrueTypeSymbol | ftRaster, false);
  ASSERT_GT(box.count(), 12);
  box.move(10, 10);
  box.resize(200, 24);
  box.show();
  for (const int pixels : {0, 30}) {
    SCOPED_TRACE(pixels);
    if (pixels > 0) {
      QFont f = box.font();
      f.setPixelSize(pixels);
      box.setFont(f);
    }
    const int row = box.ItemHeight();
    EXPECT_GE(row, 18);
    EXPECT_GE(row, box.fontMetrics().height());
    box.showPopup();
    QAbstractItemView* view = box.view();
    const QRect boxOnScreen(box.mapToGlobal(QPoint(0, 0)), box.size());
    EXPECT_GE(view->window()->geometry().top(), boxOnScreen.bottom());
    const QRect viewport = view->viewport()->rect();
    EXPECT_GE(viewport.height(), 12 * row);
    EXPECT_LT(viewport.height(), 13 * row);
    for (int i = 0; i < 12; ++i) {
      const QRect item = view->visualRect(view->model()->index(i, 0));
      EXPECT_EQ(item.height(), row) << i;
      EXPECT_TRUE(viewport.contains(item)) << i;
    }
    box.hidePopup();
    QApplication::processEvents();
  }
}

TEST(FontComboSystem, ListsTheFamiliesOfTheFontDatabase) {
  TscFontComboBox box;
  box.FontTypes = ftTrueTypeAnsi | ftTrueTypeSymbol | ftRaster;
  box.FillFonts();
  // Each family once, by its name without the foundry the database adds when several foundries made it.
  QStringList families;
  for (const QString& f : QFontDatabase::families())
    if (!QFontDatabase::isPrivateFamily(f) && !families.contains(FamilyWithoutFoundry(f)))
      families.push_back(FamilyWithoutFoundry(f));
  EXPECT_EQ(box.count(), families.size());
  for (int i = 0; i < box.count(); ++i) {
    EXPECT_TRUE(families.contains(box.ItemName(i))) << box.ItemName(i).toStdString();
    EXPECT_FALSE(box.ItemName(i).startsWith('@'));
    if (i > 0) {
      EXPECT_LE(box.ItemName(i - 1).compare(box.ItemName(i), Qt::CaseInsensitive), 0);
    }
  }
  // The scalable fonts are what the default kinds list.
  TscFontComboBox scalable;
  scalable.FillFonts();
  for (int i = 0; i < scalable.count(); ++i) EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(scalable.ItemName(i)));
}

TEST(FontComboSystem, FoundryTagsGoAndPictureFontsAreKnownByName) {
  const struct {
    const char* Family;
    const char* Name;
    bool Pictures;
  } cases[] = {{"Nimbus Sans [UKWN]", "Nimbus Sans", false},
               {"Nimbus Sans [urw]", "Nimbus Sans", false},
               {"DejaVu Sans", "DejaVu Sans", false},
               {"Odd [name", "Odd [name", false},
               {"Standard Symbols PS", "Standard Symbols PS", true},
               {"D050000L", "D050000L", false},
               {"Noto Color Emoji", "Noto Color Emoji", true},
               {"Wingdings 2 [x]", "Wingdings 2", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(FamilyWithoutFoundry(c.Family).toStdString(), c.Name);
    EXPECT_EQ(IsPictureFontName(c.Family), c.Pictures) << c.Family;
  }
}

}  // namespace
