// The frame of an editing command of the text editor: one undo step of the command's kind around its edits, and
// the update lock while they run, both ended on every path (the lock first, so that the step takes the carets and
// selections as the user sees them afterwards).
#pragma once

#include "editor/VQEditorText.h"
#include "platform/scopeguard.h"

class TEditStep {
 public:
  explicit TEditStep(TVQEditorText& E) : e_(E) {}
  TEditStep(const TEditStep&) = delete;
  TEditStep& operator=(const TEditStep&) = delete;
  ~TEditStep() {
    if (updating_) e_.EndUpdate();
    if (own_) e_.EndUndoEdit();
  }

  // Starts an undo step of kind TEdit when undo can be recorded and no other step is being recorded (that one
  // then holds the edits), then takes the update lock. The step made here, or null.
  template <class TEdit>
  TEdit* Begin(bool ChangeBracket = false) {
    TEdit* edit = nullptr;
    if (e_.CanRecordUndo() && !e_.CurrentEdit) {
      edit = ChangeBracket ? &e_.BeginUndoEditChange<TEdit>(false, 0) : &e_.BeginUndoEdit<TEdit>();
      own_ = true;
    }
    e_.BeginUpdate();
    updating_ = true;
    return edit;
  }
  bool Own() const { return own_; }

 private:
  TVQEditorText& e_;
  bool own_ = false, updating_ = false;
};
