/*
 * Runs one of three file dialogs on the given items and reduces the outcome to whether something
 * was done. Dialogs are kept between runs, and those for copying and moving return their undo
 * actions through Record.
 */
#include "mainwindow/FileOperationDialogs.h"

#include "mainwindow/FormCopyFiles.h"
#include "mainwindow/FormDeleteFiles.h"
#include "mainwindow/FrameUndo.h"
#include "mainwindow/UndoPanel.h"
#include "model/TarvexUndo.h"

void TFileOperationDialogs::Record(std::unique_ptr<TUndoAction> Action) {
  // Without an undo panel, or once its frame is gone, the action is destroyed here and the
  // operation cannot be undone from there.
  if (undo_ && undo_->Undo()) undo_->Undo()->SubmitActionOnce(std::move(Action));
}

TFormCopyFiles& TFileOperationDialogs::CopyDialog() {
  if (!copy_) {
    copy_ = new TFormCopyFiles(parent_);
    // undo_ is read when the callback fires, so SetUndoPanel may also come after the dialog was
    // made.
    copy_->UndoCallback = [this](std::unique_ptr<TUndoAction> Action) { Record(std::move(Action)); };
  }
  return *copy_;
}

TFormMoveFiles& TFileOperationDialogs::MoveDialog() {
  if (!move_) {
    move_ = new TFormMoveFiles(parent_);
    move_->UndoCallback = [this](std::unique_ptr<TUndoAction> Action) { Record(std::move(Action)); };
  }
  return *move_;
}

TFormDeleteFiles& TFileOperationDialogs::DeleteDialog() {
  if (!delete_) delete_ = new TFormDeleteFiles(parent_);
  return *delete_;
}

bool TFileOperationDialogs::Run(TFileOperation Operation, const std::vector<TFSItem*>& Items) {
  if (Items.empty()) return false;
  switch (Operation) {
    case TFileOperation::Copy: return CopyDialog().Execute(Items);
    case TFileOperation::Move: return MoveDialog().Execute(Items);
    case TFileOperation::Delete: {
      TFormDeleteFiles& dialog = DeleteDialog();
      // Yes with every deletion failing changed nothing on disk.
      return dialog.Execute(Items) && dialog.Outcome().Deleted;
    }
  }
  return false;
}
