// The dialog that edits the import settings of a file selection: the listing files whose paths are marked, how
// the paths are cut out of them, whether they are absolute or relative to a folder, and what happens to the paths
// found. It previews the paths of the selected listing, can import at once, and can keep the listings in the
// selection so that every run imports them again.
//
// The dialog edits an import list of its own, made on first use and kept between uses.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "model/TarvexImportFileList.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TTarvexFileSelection;

class TFormImportFileListing : public QDialog {
 public:
  explicit TFormImportFileListing(QWidget* Parent = nullptr);
  ~TFormImportFileListing() override;

  // Shows the dialog for the selection's import list; true when the selection may have changed (an import was
  // tried).
  bool Execute(TTarvexFileSelection& Selection);

  // Hooks for tests and the window: the modal loop (default exec), the error dialog, the file and folder pickers.
  std::function<int(TFormImportFileListing& Form)> OnShowModal;
  std::function<void(const std::u16string& Message)> OnShowError;
  std::function<std::vector<std::u16string>()> OnAskListings;
  std::function<std::u16string(const std::u16string& Start)> OnAskFolder;

  const TTarvexImportFileList& List() const { return *list_; }
  void AddListings(const std::vector<std::u16string>& Files);
  void BtnFilesDelClick();
  void RefreshPreview();
  // Reports a pending error (when the dialog comes back after a failed import).
  void FormActivate();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  // The controls carry their names as object names: tests find them by those.
  QListWidget* ListFiles;
  QPushButton *BtnFilesAdd, *BtnFilesDel;
  QRadioButton *RadioLine, *RadioComma, *RadioSemicolon, *RadioTab, *RadioSearch, *RadioRegex, *RadioSplit;
  QLineEdit* EditRegex;
  QRadioButton *RadioAbsolute, *RadioRelative;
  QLineEdit* EditRelative;
  QPushButton* BtnRelative;
  QRadioButton *RadioMark, *RadioUnmark;
  QCheckBox *CheckRecurse, *CheckClearMarked, *CheckClearUnmarked, *CheckClearMasks;
  QCheckBox *CheckNow, *CheckExecute;
  QListWidget* ListPaths;
  QPlainTextEdit* EditContents;
  QPushButton *BtnOK, *BtnCancel;

  // The dialog's parts: the listings and how they split, where the paths lie and what they select, the preview
  // and the buttons; then the controls' handlers.
  void BuildListingGroups(QGridLayout* Layout);
  void BuildPathGroups(QGridLayout* Layout);
  void BuildPreviewAndButtons(QGridLayout* Layout);
  void ConnectControls();
  void SetControls();
  void SplitClicked();
  void RelativeClicked();
  void MarkClicked();
  int ShowModal();

  std::unique_ptr<TTarvexImportFileList> list_;
  bool updating_ = false;
  std::u16string pendingError_;
};
