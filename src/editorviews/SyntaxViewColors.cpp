// System colours through the application palette, cursor shapes, and a palette applied to an editor window.
#include "editorviews/SyntaxViewColors.h"

#include <QGuiApplication>

#include "editor/VQEditorWindow.h"

// Carries colours and cursors between the colouring model and Qt. The resolver that
// InstallQtSystemColors registers takes a system role through QtPaletteRole to the application
// palette and packs the result with ColorFromQColor. SyntaxQColor goes the other way, letting
// ColorToRGB resolve system colours first. ApplyToView builds on it: it replaces unset text, paper
// and selection colours by system ones, then stores the results in the view, so a later palette
// change reaches those stored colours only when ApplyToView runs again.
QPalette::ColorRole QtPaletteRole(TSystemColorRole Role) {
  switch (Role) {
    case TSystemColorRole::Window: return QPalette::Window;
    case TSystemColorRole::WindowText: return QPalette::WindowText;
    case TSystemColorRole::Base: return QPalette::Base;
    case TSystemColorRole::Text: return QPalette::Text;
    case TSystemColorRole::Button: return QPalette::Button;
    case TSystemColorRole::ButtonText: return QPalette::ButtonText;
    case TSystemColorRole::Highlight: return QPalette::Highlight;
    case TSystemColorRole::HighlightedText: return QPalette::HighlightedText;
    case TSystemColorRole::Light: return QPalette::Light;
    case TSystemColorRole::Midlight: return QPalette::Midlight;
    case TSystemColorRole::Mid: return QPalette::Mid;
    case TSystemColorRole::Dark: return QPalette::Dark;
    case TSystemColorRole::Shadow: return QPalette::Shadow;
    case TSystemColorRole::ToolTipBase: return QPalette::ToolTipBase;
    case TSystemColorRole::ToolTipText: return QPalette::ToolTipText;
    case TSystemColorRole::Link: return QPalette::Link;
    case TSystemColorRole::PlaceholderText: return QPalette::PlaceholderText;
  }
  return QPalette::Window;
}

// Red takes the lowest byte: QColor(255, 128, 0) becomes 0x0080FF. Alpha is dropped, and an
// invalid QColor becomes 0, the same as black.
TColor ColorFromQColor(const QColor& C) {
  return static_cast<TColor>(C.red()) | static_cast<TColor>(C.green()) << 8 | static_cast<TColor>(C.blue()) << 16;
}

// The two markers are tested before ColorToRGB, so they stay distinguishable from real colours
// through isValid().
QColor SyntaxQColor(TColor C) {
  if (C == clDefault || C == clNone) return {};
  const TColor rgb = ColorToRGB(C);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb >> 16 & 0xFF));
}

// The lambda reads the palette at each call and keeps nothing, so the next lookup follows a
// changed palette.
void InstallQtSystemColors() {
  SetSystemColorResolver(
      [](TSystemColorRole Role) { return ColorFromQColor(QGuiApplication::palette().color(QtPaletteRole(Role))); });
}

Qt::CursorShape SyntaxCursorShape(TCursor Cursor) {
  switch (Cursor) {
    case cursor::NoCursor: return Qt::BlankCursor;
    case cursor::Cross: return Qt::CrossCursor;
    case cursor::IBeam: return Qt::IBeamCursor;
    case cursor::SizeNESW: return Qt::SizeBDiagCursor;
    case cursor::SizeNS: return Qt::SizeVerCursor;
    case cursor::SizeNWSE: return Qt::SizeFDiagCursor;
    case cursor::SizeWE: return Qt::SizeHorCursor;
    case cursor::UpArrow: return Qt::UpArrowCursor;
    case cursor::HourGlass: return Qt::WaitCursor;
    case cursor::Drag: return Qt::DragMoveCursor;
    case cursor::NoDrop: return Qt::ForbiddenCursor;
    case cursor::HSplit: return Qt::SplitHCursor;
    case cursor::VSplit: return Qt::SplitVCursor;
    case cursor::MultiDrag: return Qt::DragCopyCursor;
    case cursor::SQLWait: return Qt::BusyCursor;
    case cursor::No: return Qt::ForbiddenCursor;
    case cursor::AppStart: return Qt::BusyCursor;
    case cursor::Help: return Qt::WhatsThisCursor;
    case cursor::HandPoint: return Qt::PointingHandCursor;
    case cursor::SizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

void ApplyToView(const TSyntaxColors& Colors, TVQEditorView& View) {
  const TSyntaxColor& plain = Colors.GetColors(0);
  // Resolved up front because the active line is compared with these two values further down.
  const TColor font = plain.FGColor == clDefault ? clWindowText : plain.FGColor;
  const TColor paper = plain.BGColor == clDefault ? clWindow : plain.BGColor;
  View.BeginFontChange();
  // Works on a copy of the view's palette, so roles other than Text and Base keep their colours.
  QPalette palette = View.palette();
  palette.setColor(QPalette::Text, SyntaxQColor(font));
  palette.setColor(QPalette::Base, SyntaxQColor(paper));
  View.setPalette(palette);
  View.EndFontChange();

  const TSyntaxColor& selected = Colors.GetColors(1);
  View.SelectionTextColor = SyntaxQColor(selected.FGColor == clDefault ? clHighlightText : selected.FGColor);
  View.SelectionColor = SyntaxQColor(selected.BGColor == clDefault ? clHighlight : selected.BGColor);
  if (const TSyntaxColor* line = Colors.ActiveLine) {
    // Only a line colour that differs from the text's own shows as a highlight.
    const bool differs =
        (line->FGColor != clDefault && line->FGColor != font) || (line->BGColor != clDefault && line->BGColor != paper);
    // With default plain colours, a line entry that sets only a yellow background gives a yellow
    // ActiveLineColor and an invalid text colour. The comparison is by TColor value, so a system
    // colour differs from an RGB value that looks the same.
    View.ActiveLineColor = differs ? SyntaxQColor(line->BGColor) : QColor();
    View.ActiveLineTextColor = differs ? SyntaxQColor(line->FGColor) : QColor();
  }
  if (const TSyntaxColor* range = Colors.SearchRange) {
    View.SearchRangeColor = SyntaxQColor(range->BGColor);
    View.SearchRangeTextColor = SyntaxQColor(range->FGColor);
  }
  if (Colors.PageBreak) View.PageBreakColor = SyntaxQColor(Colors.PageBreak->FGColor);
  View.update();
}
