// The delete dialog of the file selector and the results panel: the items given are deleted, to the trash or
// for good, after the user said Yes. Items inside an archive are removed from it (never to the trash), each
// archive written once after its last item. A drive or any other folder that must never be emptied is refused;
// a link is removed as the link. Whatever could not be deleted is listed to the user at the end.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class TFSItem;

struct TDeleteOutcome {
  // Something was deleted (the file selector then refreshes).
  bool Deleted = false;
  // One line per item that stays: its path and why.
  std::vector<std::u16string> Failed;
};

// Deletes Items in order (to the trash with Recycle).
TDeleteOutcome DeleteFileItems(const std::vector<TFSItem*>& Items, bool Recycle);

class TFormDeleteFiles : public QDialog {
 public:
  explicit TFormDeleteFiles(QWidget* Parent = nullptr);

  // Lists Items and asks; on Yes deletes them and lists the failures. True when the answer was Yes.
  bool Execute(const std::vector<TFSItem*>& Items);
  // What the last Execute did (tests, and callers that refresh only when something was deleted).
  const TDeleteOutcome& Outcome() const { return outcome_; }

  // Shows the items that could not be deleted; default: a message box.
  std::function<void(const std::u16string& Text)> ShowFailures;

  QLabel *Label1 = nullptr, *Label2 = nullptr;
  QListWidget* List = nullptr;
  QCheckBox* CheckRecycle = nullptr;
  QPushButton *BtnYes = nullptr, *BtnNo = nullptr;

 private:
  TDeleteOutcome outcome_;
};
