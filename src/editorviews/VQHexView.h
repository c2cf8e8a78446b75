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

  TVQEditorHex& Hex() const { return *static_cast<TVQEditorHex*>(Editor); }

 protected:
  TVQViewableEditor* CreateEditor() override;
  void DestroyEditor() override;

 private:
  std::unique_ptr<TVQEditorHex> own_;
  bool alternate_ = false;
};
