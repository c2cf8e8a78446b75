// The path placeholder dialogs. TFormPathPlaceholders lists the placeholders of path templates (%FILENAME%,
// %FOLDER1%, ...) with what each gives for an example path, so that the user can pick one to insert into a search
// or replacement box. TFormLocationPlaceholders edits a whole target or backup location and shows what it expands
// to for the example. The examples come from the same extracter the runs use.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "model/PathExtract.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace wb {

class THistoryComboBox;

// One row of the placeholder list: a placeholder ("%...%") or a heading over the rows that follow.
struct TPlaceholderRow {
  std::u16string Text, Description;
};
const std::vector<TPlaceholderRow>& PathPlaceholderRows();
// What each row shows for the path: a placeholder's value (relative paths resolved), a heading's own text.
std::vector<std::u16string> PlaceholderExamples(TPathExtracter& Extracter, std::u16string_view Path,
                                                const std::vector<TPlaceholderRow>& Rows);

class TFormPathPlaceholders : public QDialog {
 public:
  explicit TFormPathPlaceholders(QWidget* Parent = nullptr);

  // Asks for an example file starting at the given one; empty: none chosen. A file dialog unless a test sets
  // another.
  std::function<QString(const QString& Start)> ChooseExample;

  // The selected row's placeholder; empty for none or a heading.
  QString SelectedPlaceholder() const;
  // Fills the example column for the example path.
  virtual void UpdateExamples();
  // The browse button: the chosen file becomes the example path.
  void BrowseExample();

 protected:
  // A double click picks the row and closes the dialog.
  virtual void RowDoubleClicked();
  TPathExtracter Extracter;
  // The controls carry their names as object names: tests find them by those.
  QLabel* LabelPlaceholders = nullptr;
  QTreeWidget* ListPlaceholders = nullptr;  // placeholder, description, example
  QLabel* LabelExample = nullptr;
  QLineEdit* EditExample = nullptr;
  QPushButton* BtnExample = nullptr;
  QPushButton* BtnOK = nullptr;
  QPushButton* BtnCancel = nullptr;
};

class TFormLocationPlaceholders : public TFormPathPlaceholders {
 public:
  explicit TFormLocationPlaceholders(QWidget* Parent = nullptr);

  // The location being edited, offered with the caller's history of locations.
  void SetLocation(const QStringList& History, const QString& Location);
  QString Location() const;
  void UpdateExamples() override;

 protected:
  // A double click inserts the placeholder in place of the location's selection and keeps the dialog open.
  void RowDoubleClicked() override;

 private:
  THistoryComboBox* ComboLocation = nullptr;  // the location being edited, with the caller's history
  QLineEdit* EditResult = nullptr;            // the location expanded for the example path
};

}  // namespace wb
