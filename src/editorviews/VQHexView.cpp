// The hex editor's window (see VQHexView.h).
#include "editorviews/VQHexView.h"

TVQHexView::TVQHexView(QWidget* Parent) : TVQEditorView(Parent) { SetScrollBars(ssBoth); }

TVQHexView::TVQHexView(TVQHexView& Main, QWidget* Parent) : TVQEditorView(Parent), alternate_(true) {
  SetScrollBars(ssBoth);
  setFont(Main.font());
  ViewIndex = avAlternate;
  Editor = Main.Editor;
  if (Editor != nullptr) Editor->SetAlternateView(this, true);
}

TVQHexView::~TVQHexView() {
  if (alternate_) {
    if (Editor != nullptr && Editor->Views[avAlternate] == this) Editor->SetAlternateView(nullptr, false);
    Editor = nullptr;
    return;
  }
  DestroyEditor();
}

TVQViewableEditor* TVQHexView::CreateEditor() {
  own_ = std::make_unique<TVQEditorHex>(this);
  return own_.get();
}

void TVQHexView::DestroyEditor() {
  if (own_ != nullptr && own_->Views[avAlternate] != nullptr) {
    // The alternate window outlives nothing of ours: it is told the editor is gone.
    own_->Views[avAlternate]->Editor = nullptr;
  }
  Editor = nullptr;
  own_.reset();
}
