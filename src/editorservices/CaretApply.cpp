// The carets made for a window from a caret configuration.
#include <QPalette>

#include "editor/VQCaret.h"
#include "editor/VQEditorWindow.h"
#include "editorservices/CaretConfig.h"
#include "editorviews/SyntaxViewColors.h"

namespace edsvc {

QColor ResolveCaretColor(TColor Value, const TVQEditorView& View) {
  const QColor text = View.palette().color(QPalette::Text);
  if (Value == clDefault) return text;
  const TColor background = ColorFromQColor(View.palette().color(QPalette::Base));
  if (ColorToRGB(Value) == background) return text;
  // clNone has no colour to draw in either.
  const QColor own = SyntaxQColor(Value);
  return own.isValid() ? own : text;
}

namespace {

// The painted shape of a configured shape (anything outside 0..5 is a bar).
TCaretShape PaintedShape(int32_t Shape) {
  switch (Shape) {
    case kCaretShapeFlag: return csFlag;
    case kCaretShapeUnderbar: return csBottom;
    case kCaretShapeHalf: return csHalf;
    case kCaretShapeBlock: return csSquare;
    default: return csBar;
  }
}

TCaretBehaviour Behaviour(int32_t Blinking) {
  if (Blinking == kCaretSteady) return cbSteady;
  if (Blinking == kCaretAlternating) return cbAlternating;
  return cbBlinking;
}

// The sizes a shape uses.
void SetSizes(TVQCaretPainted& Caret, const TCaretConfig& Config) {
  switch (Caret.Shape) {
    case csBar: Caret.SetWidth(Config.Width); break;
    case csFlag:
      Caret.SetWidth(Config.Width);
      Caret.SetFlagSize(Config.FlagSize);
      break;
    case csBottom: Caret.SetHeight(Config.Height); break;
    case csHalf:
    case csSquare: break;
  }
}

// Puts Made in the slot through Set and deletes the caret it replaced when View owned it.
template <class TSet>
void Replace(TVQEditorView& View, TVQCaret* Old, TVQCaret* Made, TSet Set) {
  (View.*Set)(Made);
  if (Old != nullptr && Old != Made && Old->parent() == &View) delete Old;
}

}  // namespace

void ApplyCaretConfig(const TCaretConfig& Config, TVQEditorView& View) {
  const QColor color = ResolveCaretColor(Config.Color, View);
  const QColor alternate = ResolveCaretColor(Config.ColorAlternate, View);
  const QColor ghostColor = ResolveCaretColor(Config.ColorGhost, View);

  TVQCaretPainted* caret = nullptr;
  if (Config.Shape == kCaretShapeSystem) {
    // The platform-style caret has no configured colour: it takes the text colour, as an inverting caret would
    // show on the editor's paper. Blinking and the colours do not apply.
    caret = new TVQCaretWindows(&View);
    caret->SetWidth(Config.Width);
    caret->SetColor(View.palette().color(QPalette::Text));
  } else {
    caret = NewPaintedCaret(PaintedShape(Config.Shape), Behaviour(Config.Blinking), &View);
    SetSizes(*caret, Config);
    caret->SetColor(color);
    if (auto* alternating = dynamic_cast<TVQCaretAlternating*>(caret)) alternating->SetColorAlternate(alternate);
  }
  Replace(View, View.Caret(), caret, &TVQEditorView::SetCaret);

  // The ghost caret is always steady; the platform-style caret's ghost is a bar.
  TVQCaretPainted* ghost = NewPaintedCaret(PaintedShape(Config.Shape), cbSteady, &View);
  SetSizes(*ghost, Config);
  ghost->SetColor(ghostColor);
  Replace(View, View.CaretGhost(), ghost, &TVQEditorView::SetCaretGhost);
}

void RemoveCarets(TVQEditorView& View) {
  Replace(View, View.Caret(), nullptr, &TVQEditorView::SetCaret);
  Replace(View, View.CaretGhost(), nullptr, &TVQEditorView::SetCaretGhost);
}

}  // namespace edsvc
