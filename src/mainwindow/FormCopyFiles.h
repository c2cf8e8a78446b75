// The copy and move dialog of the file selector and the results panel: the files, archives and folders given are
// copied (or moved) to a target destination through the same target and backup controls as a run, an existing
// target is moved to its backup first, and everything done is recorded as one undo action, handed over even when
// an error stops the copy halfway.
//
// The work itself (checking the choices, grouping the items by drive, copying) is plain code below the dialog,
// so it can be driven without one.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/TarvexRunHistories.h"
#include "model/TarvexWords.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class TFSItem;
class TUndoAction;
namespace wb {
class THistoryComboBox;
}

// What the dialog asks.
struct TCopyFilesChoice {
  bool Move = false;
  TTargetDest TargetDest = tdSingleFolder;
  std::u16string TargetLocation;
  TBackupType BackupType = btNone;
  TBackupDest BackupDest = bdSameFolder;
  std::u16string BackupLocation;
};

// The kinds of location box: none, a folder, an archive, placeholders, a subfolder name.
enum TLocationKind { lkNone = 0, lkFolder = 1, lkArchive = 2, lkPlaceholders = 3, lkSubfolder = 4 };
TLocationKind TargetLocationKind(TTargetDest Dest);
TLocationKind BackupLocationKind(TBackupType Type, TBackupDest Dest);

// A choice the copy cannot start with: the error's title and its message.
struct TCopyFilesError {
  std::u16string Title, Message;
};
// Checks the target and backup locations of Choice; nothing when the copy may start.
std::optional<TCopyFilesError> CheckCopyChoice(const TCopyFilesChoice& Choice);

// The histories that number placeholders and numbered archives across uses of the dialog.
struct TCopyRunHistories {
  TSearchRootHistory TargetRoots, BackupRoots;
  TNumberPlaceholderHistory TargetArchives, TargetFolders, BackupArchives, BackupFolders;
};

// The deepest folder that holds every item of a group (never above the items' drive), with its trailing "/".
std::u16string CommonSearchRoot(const std::vector<TFSItem*>& Group);

// Copies or moves Items as Choice says. Submit receives the undo action when it records at least one file, also
// when an error stopped the copy; the error's text is returned (empty when everything was done).
std::u16string CopyFileItems(const std::vector<TFSItem*>& Items, const TCopyFilesChoice& Choice,
                             TCopyRunHistories& Histories,
                             const std::function<void(std::unique_ptr<TUndoAction>)>& Submit);

// The line of the item lists: a folder with "/" and its file count, an archive with its file count, a file.
std::u16string FileItemListText(TFSItem& Item);

class TFormCopyFiles : public QDialog {
 public:
  explicit TFormCopyFiles(QWidget* Parent = nullptr);
  ~TFormCopyFiles() override;

  // Groups Items by drive, lists them, shows the dialog; on OK copies (or moves) them. True when closed with OK.
  bool Execute(const std::vector<TFSItem*>& Items);

  // Set by the panel that made the dialog: the undo panel's callback for new actions.
  std::function<void(std::unique_ptr<TUndoAction>)> UndoCallback;
  // Shows an error (title, message); default: a message box. Tests record instead.
  std::function<void(const std::u16string& Title, const std::u16string& Text)> ShowError;

  // ---- Controls.
  QListWidget* List = nullptr;
  QComboBox *ComboTargetDest = nullptr, *ComboBackupType = nullptr, *ComboBackupDest = nullptr;
  wb::THistoryComboBox *ComboTargetLocation = nullptr, *ComboBackupLocation = nullptr;
  QLabel *LabelTargetLocation = nullptr, *LabelBackupDest = nullptr, *LabelBackupLocation = nullptr;
  QPushButton *BtnTargetLocation = nullptr, *BtnBackupLocation = nullptr, *BtnOK = nullptr, *BtnCancel = nullptr;

  // The choices the controls show now.
  TCopyFilesChoice Choice() const;
  // The OK button: checks the choices and closes the dialog with OK only when they pass.
  void BtnOKClick();

 protected:
  bool move_ = false;

 private:
  void ComboTargetDestChange();
  void ComboBackupChange();
  void BtnTargetLocationClick();
  // Swaps the location box's text and items for another kind's.
  void SwapLocation(wb::THistoryComboBox& Box, std::array<QString, 5>& Texts, std::array<QStringList, 5>& Lists,
                    int OldKind, int NewKind);

  std::vector<TFSItem*> items_;
  int targetKind_ = lkFolder, backupKind_ = lkNone;
  std::array<QString, 5> targetTexts_, backupTexts_;
  std::array<QStringList, 5> targetLists_, backupLists_;
  std::unique_ptr<TCopyRunHistories> histories_;
  bool updating_ = false;
};

// The copy dialog that moves.
class TFormMoveFiles : public TFormCopyFiles {
 public:
  explicit TFormMoveFiles(QWidget* Parent = nullptr);
};
