// The colouring views (the text view and the hex view with syntax) keep positions of their own (colour runs,
// bracket highlights) that must follow every edit of the buffer before the view itself lays out again. This
// template puts that order in one place: each of the four buffer notifications first calls TrackEdit, then the
// view's own handling.
#pragma once

#include <cstdint>
#include <utility>

#include "textbuffer/IVQLinearEditor.h"

template <class View>
class TVQEditTrackingView : public View {
 public:
  using View::View;

 protected:
  // Kind 0 insertion, 1 deletion, 2 replacement at Pos; OldLength bytes became NewLength. Called before the view
  // adjusts to the edit, so the buffer already holds the new text while the view still shows the old layout.
  virtual void TrackEdit(int Kind, int64_t Pos, int64_t OldLength, int64_t NewLength) = 0;

  void Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) override {
    TrackEdit(1, Offset, Length, 0);
    View::Deleted(std::move(OldData), Length, Offset);
  }
  void Inserted(TVQEditorDataPtr NewData, int64_t Length, int64_t Offset) override {
    TrackEdit(0, Offset, 0, Length);
    View::Inserted(std::move(NewData), Length, Offset);
  }
  void Appended(const TVQEditorData* NewData, int64_t Length) override {
    TrackEdit(0, this->DataSize() - Length, 0, Length);
    View::Appended(NewData, Length);
  }
  void Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                int64_t Offset) override {
    TrackEdit(2, Offset, OldLength, NewLength);
    View::Replaced(std::move(OldData), std::move(NewData), NewLength, OldLength, Offset);
  }
};
