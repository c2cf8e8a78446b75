// The printer view's page geometry: margins against the unprintable border and dragged with the mouse, line
// spacing, zoom steps and fit zooms, the mapping into the preview, the settings and the printing colours.
#include <gtest/gtest.h>

#include <QTest>

#include "PrintFixture.h"
#include "text/MemIniFile.h"

namespace {

using edsvc::TVQEditorPrinter;
using printtest::TPrintFixture;

TEST(PrinterGeometry, ReadsTheSheetAndKeepsMarginsOffTheBorder) {
  TPrintFixture f("x\n");
  const edsvc::TPrinterGeometry& g = f.View->Geometry();
  EXPECT_EQ(g.DpiX, 300);
  EXPECT_EQ(g.PhysicalWidth, 2550);
  EXPECT_EQ(g.PhysicalHeight, 3300);
  EXPECT_EQ(g.OffsetX, 75);
  EXPECT_EQ(g.PrintableRight(), 2550 - 75);
  // A margin inside the 0.25-inch border is raised to it, also when it comes from the settings.
  f.View->SetMargins(0.1, 2, 0.1, 0.5);
  EXPECT_DOUBLE_EQ(f.View->MarginLeft(), 0.25);
  EXPECT_DOUBLE_EQ(f.View->MarginTop(), 2);
  EXPECT_DOUBLE_EQ(f.View->MarginRight(), 0.25);
  EXPECT_DOUBLE_EQ(f.View->MarginBottom(), 0.5);
  EXPECT_EQ(f.View->TextRect, QRect(75, 600, 2550 - 150, 3300 - 600 - 150));
  TMemIniFile ini;
  ini.WriteString(u"Print", u"MarginLeft", u"0.1");
  ini.WriteString(u"Print", u"MarginTop", u"1.5");
  f.View->LoadSettings(ini, u"Print");
  EXPECT_DOUBLE_EQ(f.View->MarginLeft(), 0.25);
  EXPECT_DOUBLE_EQ(f.View->MarginTop(), 1.5);
}

TEST(PrinterGeometry, LineSpacingIsLimitedAndCutToOneDecimal) {
  TPrintFixture f("x\n");
  struct TCase {
    double Set, Expected;
  };
  // Applied in order: each starts from the one before.
  const TCase cases[] = {{1.26, 1.2}, {1.25, 1.2}, {0.5, 0.8}, {7, 5}, {2.3, 2.3}, {2.39, 2.3}, {1.0, 1.0}};
  for (const TCase& c : cases) {
    f.View->SetLineSpacing(c.Set);
    EXPECT_NEAR(f.View->LineSpacing(), c.Expected, 1e-9) << c.Set;
  }
}

TEST(PrinterGeometry, WiderLineSpacingGivesMorePages) {
  TPrintFixture f(printtest::NumberedLines(300));
  f.Attach();
  const int single = f.View->PageCount();
  ASSERT_GE(single, 2);
  f.View->SetLineSpacing(2.0);
  EXPECT_GE(f.View->PageCount(), 2 * single - 1);
  f.View->SetLineSpacing(1.0);
  EXPECT_EQ(f.View->PageCount(), single);
}

TEST(PrinterZoom, StepsAndFitZooms) {
  TPrintFixture f("x\n");
  TVQEditorPrinter& v = *f.View;
  // Letter at zoom 100 is 816 preview pixels wide: 986 pixels of area fit zoom 120.
  v.SetAvailableSize(986, 10);
  EXPECT_EQ(v.FitWidthZoom(), 120);
  EXPECT_EQ(v.FitHeightZoom(), 33);
  v.SetZoom(100);
  v.ZoomIn();
  EXPECT_EQ(v.Zoom(), 120);
  v.ZoomIn();
  EXPECT_EQ(v.Zoom(), 150);
  v.ZoomIn();
  EXPECT_EQ(v.Zoom(), 200);
  v.ZoomIn();
  EXPECT_EQ(v.Zoom(), 200);
  for (int expected : {150, 120, 100, 75, 50, 33, 33}) {
    v.ZoomOut();
    EXPECT_EQ(v.Zoom(), expected);
  }
  // A zoom that stood at a fit zoom follows it when the area changes.
  v.SetZoom(120);
  v.SetAvailableSize(6, 6);
  EXPECT_EQ(v.FitWidthZoom(), 33);
  EXPECT_EQ(v.Zoom(), 33);
  v.SetAvailableSize(100000, 100000);
  EXPECT_EQ(v.FitWidthZoom(), 200);
  EXPECT_EQ(v.FitHeightZoom(), 200);
}

TEST(PrinterZoom, MapsPagePixelsIntoThePreview) {
  TPrintFixture f("x\n");
  TVQEditorPrinter& v = *f.View;
  v.SetZoom(100);
  EXPECT_EQ(v.PageToScreen(QPoint(300, 3300)), QPoint(96, 1056));
  EXPECT_EQ(v.PreviewSize(), QSize(816 + 5, 1056 + 5));
  EXPECT_EQ(v.size(), v.PreviewSize());
  v.SetZoom(50);
  EXPECT_EQ(v.PageToScreen(QPoint(2550, 1)), QPoint(408, 0));
}

TEST(PrinterMargins, DraggingStaysInsideThePrintableAreaAndKeepsAnInch) {
  TPrintFixture f(printtest::NumberedLines(100));
  f.Attach();
  TVQEditorPrinter& v = *f.View;
  v.SetDraggableMargins(true);
  v.SetZoom(100);
  v.show();
  QApplication::processEvents();
  int changed = 0;
  v.OnMarginChanged = [&](TVQEditorPrinter&) { ++changed; };
  // The left guide of a 1-inch margin lies at 96 preview pixels; hovering it shows the margin.
  QTest::mouseMove(&v, QPoint(96, 500));
  EXPECT_EQ(v.MarginHint(), "2.54 cm; 1.00 in");
  QTest::mousePress(&v, Qt::LeftButton, {}, QPoint(96, 500));
  EXPECT_EQ(v.DragMargin(), edsvc::pmLeft);
  // Past the right margin: stops one inch left of it.
  QTest::mouseMove(&v, QPoint(800, 500));
  EXPECT_DOUBLE_EQ(v.MarginLeft(), (2550.0 - 300 - 300) / 300);
  // Left of the printable area: stops at its edge.
  QTest::mouseMove(&v, QPoint(2, 500));
  EXPECT_DOUBLE_EQ(v.MarginLeft(), 0.25);
  QTest::mouseMove(&v, QPoint(192, 500));
  QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(192, 500));
  EXPECT_DOUBLE_EQ(v.MarginLeft(), 2.0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(v.DragMargin(), edsvc::pmNone);
  EXPECT_EQ(v.TextRect.left(), 600);
  // The bottom margin dragged above the top one keeps an inch of text height.
  const int bottom = v.PageToScreen(QPoint(0, 3300 - 300)).y();
  QTest::mousePress(&v, Qt::LeftButton, {}, QPoint(400, bottom));
  EXPECT_EQ(v.DragMargin(), edsvc::pmBottom);
  QTest::mouseMove(&v, QPoint(400, 10));
  QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(400, 10));
  EXPECT_DOUBLE_EQ(v.MarginBottom(), (3300.0 - 300 - 300) / 300);
  EXPECT_EQ(v.TextRect.height(), 300);
  EXPECT_EQ(changed, 2);
}

TEST(PrinterSettings, RoundTripAndTheZoomKeys) {
  TPrintFixture f("x\n");
  TVQEditorPrinter& v = *f.View;
  v.SetAvailableSize(986, 700);  // fit width 120, fit height 65
  v.SetMargins(1.5, 0.75, 1.25, 2);
  v.SetLineSpacing(1.5);
  v.SetSyntaxColoring(false);
  v.SetOnlyVisible(true);
  v.SetZoom(v.FitWidthZoom());
  TMemIniFile ini;
  v.SaveSettings(ini, u"Print");
  // "ZoomFull" records the fit-width zoom, "ZoomWidth" the fit-height zoom.
  EXPECT_TRUE(ini.ReadBool(u"Print", u"ZoomFull", false));
  EXPECT_FALSE(ini.ReadBool(u"Print", u"ZoomWidth", true));
  EXPECT_EQ(ini.ReadInteger(u"Print", u"Zoom", 0), 120);
  EXPECT_EQ(ini.ReadString(u"Print", u"LineSpacing", u""), u"1.5");

  TPrintFixture g("x\n");
  TVQEditorPrinter& w = *g.View;
  w.SetAvailableSize(986, 700);
  w.LoadSettings(ini, u"Print");
  EXPECT_DOUBLE_EQ(w.MarginLeft(), 1.5);
  EXPECT_DOUBLE_EQ(w.MarginTop(), 0.75);
  EXPECT_DOUBLE_EQ(w.MarginRight(), 1.25);
  EXPECT_DOUBLE_EQ(w.MarginBottom(), 2);
  EXPECT_NEAR(w.LineSpacing(), 1.5, 1e-9);
  EXPECT_FALSE(w.SyntaxColoring());
  EXPECT_TRUE(w.OnlyVisible());
  EXPECT_EQ(w.Zoom(), 120);
  ini.WriteBool(u"Print", u"ZoomFull", false);
  ini.WriteBool(u"Print", u"ZoomWidth", true);
  w.LoadSettings(ini, u"Print");
  EXPECT_EQ(w.Zoom(), w.FitHeightZoom());
  ini.WriteBool(u"Print", u"ZoomWidth", false);
  ini.WriteInteger(u"Print", u"Zoom", 150);
  w.LoadSettings(ini, u"Print");
  EXPECT_EQ(w.Zoom(), 150);
  // A zoom out of range is limited.
  ini.WriteInteger(u"Print", u"Zoom", 0);
  w.LoadSettings(ini, u"Print");
  EXPECT_EQ(w.Zoom(), 33);
}

TEST(PrinterColors, ColouringOffPrintsBlackOnWhite) {
  const QColor window = Qt::white, windowText = Qt::black;
  struct TCase {
    bool Coloring;
    QColor Back, Text, ExpectedBack, ExpectedText;
  };
  const QColor red = Qt::red, yellow = Qt::yellow, blue = Qt::blue;
  const TCase cases[] = {
      {true, yellow, red, yellow, red},
      {false, yellow, red, Qt::white, Qt::black},
      {true, blue, blue, blue, Qt::black},               // text equal to its background
      {true, window, windowText, Qt::white, Qt::black},  // the window colours
      {true, QColor(), QColor(), Qt::white, Qt::black},  // the defaults
  };
  for (const TCase& c : cases) {
    QColor back, text;
    edsvc::PrintColors(c.Coloring, c.Back, c.Text, window, windowText, back, text);
    EXPECT_EQ(back, c.ExpectedBack) << c.Back.name().toStdString();
    EXPECT_EQ(text, c.ExpectedText) << c.Text.name().toStdString();
  }
}

}  // namespace
