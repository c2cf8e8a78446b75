// The frame of an editing command of the hex editor: one undo step of the command's kind around its edits (unless
// another command's step is being recorded, which then holds them), and the update lock while they run, both
// ended on every path (the lock first, so that the step takes the carets and selections as they end up).
#pragma once

#include "editorviews/VQEditHex.h"

class THexEditStep {
 public:
  explicit THexEditStep(TVQEditorHex& E) : e_(E) {}
  THexEditStep(const THexEditStep&) = delete;
  THexEditStep& operator=(const THexEditStep&) = delete;
  ~THexEditStep() {
    if (updating_) e_.EndUpdate();
    if (own_) e_.EndUndoEdit();
  }

  // Starts the step when undo can be recorded and none is open, then takes the update lock. The step, or null.
  template <class TEdit>
  TEdit* Begin() {
    TEdit* edit = nullptr;
    if (e_.CanRecordUndo() && !e_.CurrentEdit) {
      edit = &e_.BeginUndoEdit<TEdit>();
      own_ = true;
    }
    e_.BeginUpdate();
    updating_ = true;
    return edit;
  }

 private:
  TVQEditorHex& e_;
  bool own_ = false, updating_ = false;
};
