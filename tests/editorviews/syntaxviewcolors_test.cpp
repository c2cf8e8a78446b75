// The colouring model on the windows: colour values as QColors, system colours from the application palette,
// cursor shapes, and a palette applied to an editor window.
#include "editorviews/SyntaxViewColors.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "editor/VQEditorWindow.h"
#include "editorfeatures/SyntaxPresets.h"

namespace {

// A window without an editor: only its colours are looked at.
class TColourView : public TVQEditorView {
 protected:
  TVQViewableEditor* CreateEditor() override { return nullptr; }
  void DestroyEditor() override {}
};

TEST(SyntaxViewColors, ColourValues) {
  EXPECT_FALSE(SyntaxQColor(clDefault).isValid());
  EXPECT_FALSE(SyntaxQColor(clNone).isValid());
  EXPECT_EQ(SyntaxQColor(0x0000FF), QColor(255, 0, 0)) << "red in the low byte";
  EXPECT_EQ(SyntaxQColor(0x804020), QColor(0x20, 0x40, 0x80));
  EXPECT_EQ(ColorFromQColor(QColor(0x20, 0x40, 0x80)), 0x804020u);

  QPalette saved = QApplication::palette();
  QPalette p = saved;
  p.setColor(QPalette::Base, QColor(1, 2, 3));
  p.setColor(QPalette::Highlight, QColor(4, 5, 6));
  QApplication::setPalette(p);
  InstallQtSystemColors();
  EXPECT_EQ(SyntaxQColor(clWindow), QColor(1, 2, 3));
  EXPECT_EQ(ColorToRGB(clHighlight), 0x060504u);
  SetSystemColorResolver(nullptr);
  QApplication::setPalette(saved);
}

TEST(SyntaxViewColors, CursorShapes) {
  const std::pair<TCursor, Qt::CursorShape> table[] = {
      {cursor::Default, Qt::ArrowCursor},  {cursor::HandPoint, Qt::PointingHandCursor},
      {cursor::IBeam, Qt::IBeamCursor},    {cursor::SizeNS, Qt::SizeVerCursor},
      {cursor::HourGlass, Qt::WaitCursor}, {cursor::NoCursor, Qt::BlankCursor},
      {cursor::Help, Qt::WhatsThisCursor}, {static_cast<TCursor>(-99), Qt::ArrowCursor},
  };
  for (const auto& [number, shape] : table) EXPECT_EQ(SyntaxCursorShape(number), shape) << number;
}

TEST(SyntaxViewColors, ApplyToView) {
  TColourView view;
  TSyntaxColorsWOB dark;
  dark.AddEditorColors(true, true, true, false, true, false);
  ApplyToView(dark, view);
  EXPECT_EQ(view.palette().color(QPalette::Text), QColor(255, 255, 255));
  EXPECT_EQ(view.palette().color(QPalette::Base), QColor(0, 0, 0));
  EXPECT_EQ(view.SelectionColor, SyntaxQColor(0xFFC0C0));
  EXPECT_EQ(view.ActiveLineColor, SyntaxQColor(0x606060));
  EXPECT_FALSE(view.ActiveLineTextColor.isValid());
  EXPECT_EQ(view.SearchRangeColor, SyntaxQColor(0xC0C0C0));
  EXPECT_EQ(view.SearchRangeTextColor, SyntaxQColor(0x000000));
  EXPECT_EQ(view.PageBreakColor, SyntaxQColor(0xFFFFFF));

  // An active line that looks like the text itself is no highlight; defaults fall back to the system colours.
  TSyntaxColors base;
  base.AddEditorColors(false, false, false, false, false, false);
  base.ActiveLine->BGColor = clDefault;
  ApplyToView(base, view);
  EXPECT_FALSE(view.ActiveLineColor.isValid());
  EXPECT_EQ(view.SelectionColor, SyntaxQColor(clHighlight));
  EXPECT_EQ(view.palette().color(QPalette::Base), SyntaxQColor(clWindow));
}

}  // namespace
