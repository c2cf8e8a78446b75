// The copy, move and delete dialogs as the file selector and the results panel use them: each panel has its own
// set, each dialog made on first use; copies and moves record into the undo panel.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TFSItem;
class TFormCopyFiles;
class TFormDeleteFiles;
class TFormMoveFiles;
class TUndoAction;
class TUndoPanel;

enum class TFileOperation { Copy, Move, Delete };

class TFileOperationDialogs {
 public:
  // Parent: the panel's frame, which the dialogs are centred on and go with.
  explicit TFileOperationDialogs(QWidget* Parent) : parent_(Parent) {}

  // Where copies and moves hand their undo action (the undo panel's one-attempt submit); unset, nothing records.
  void SetUndoPanel(TUndoPanel* Undo) { undo_ = Undo; }
  // Runs the dialog on Items; true when it copied, moved or deleted something.
  bool Run(TFileOperation Operation, const std::vector<TFSItem*>& Items);

  // The dialogs, made on first use (tests answer them before Run shows them).
  TFormCopyFiles& CopyDialog();
  TFormMoveFiles& MoveDialog();
  TFormDeleteFiles& DeleteDialog();

 private:
  void Record(std::unique_ptr<TUndoAction> Action);

  QWidget* parent_;
  TUndoPanel* undo_ = nullptr;
  QPointer<TFormCopyFiles> copy_;
  QPointer<TFormMoveFiles> move_;
  QPointer<TFormDeleteFiles> delete_;
};
