// The hex editor's window: an editor window (TVQEditorView) that makes and owns a TVQEditorHex, with the colours
// of the byte under the caret. Both scroll bars are shown, since a row is often wider than the window.
//
// The second window of a split editor shows the first one's editor: TVQHexView(Main) attaches itself as the
// editor's alternate view and detaches on destruction.
#pragma once

#include <QColor>
#include <memory>

#include "editor/VQEditorWindow.h"
#include "editorviews/VQEditHex.h"

class TVQHexView : public TVQEditorView {
 public:
  // A window with its own editor (InitEditor makes it).
  explicit TVQHexView(QWidget* Parent = nullptr);
  // The alternate window of Main's editor.
  TVQHexView(TVQHexView& Main, QWidget* Parent);
  ~TVQHexView() override;

  // The byte under the caret; invalid: the font colour and the window colour.
  QColor CurrentByteColor, CurrentByteTextColor;
  // Set before the editor is made: the window's own editor colours its bytes (TVQEditorHexSyntax).
  bool Coloured = false;

  TVQEditorHex& Hex() const { return *static_cast<TVQEditorHex*>(Editor); }

  // Hex rows are mostly runs of digits, spaces and ASCII: with a fixed-pitch font whose advance is the cell width
  // such a run is drawn in one piece rather than cell by cell (the result is the same, the paint much faster).
  void PaintTextSpaced(const QPoint& Pos, const QSize& Size, int UnitWidth, TFontStyleIndex Style,
                       const QColor& Background, const QColor& TextColor, std::u16string_view Text) override;

 protected:
  TVQViewableEditor* CreateEditor() override;
  void DestroyEditor() override;

 private:
  std::unique_ptr<TVQEditorHex> own_;
  bool alternate_ = false;
  // The font for which the one-piece drawing was checked, and the advance it has then (0: not fixed-pitch).
  QFont checkedFont_;
  int fixedAdvance_ = -1;
};
