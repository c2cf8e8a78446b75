/*
 * Lists the path placeholders, each with its meaning and what it gives for an example path, and in
 * a second form lets the user build a location from them. PathPlaceholderRows drives both the list
 * and the examples, which are matched by position. A change of the example path, typed or browsed,
 * runs UpdateExamples, which hands the trimmed path to Extracter and expands the rows with it.
 * TFormLocationPlaceholders adds a history box and a read-only result to the same grid and expands
 * the box's text with that Extracter too.
 */
#include "windowbase/PathPlaceholders.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editorservices/QtText.h"
#include "windowbase/ControlNames.h"
#include "windowbase/HistoryBox.h"

namespace wb {

namespace {

// The order matches the header labels and the strings each list item is built from.
enum TColumn { colPlaceholder, colDescription, colExample };

using edsvc::ToQ;

}  // namespace

// Built once and shared by reference. A text that does not start with % is a heading and has no
// description. The list items and their examples both follow this order.
const std::vector<TPlaceholderRow>& PathPlaceholderRows() {
  static const std::vector<TPlaceholderRow> rows = {
      {u"File name", u""},
      {u"%FILE%", u"The whole path"},
      {u"%FILENAME%", u"The file name with its extension"},
      {u"%FILENAMENOEXT%", u"The file name without its last extension"},
      {u"%FILENAMENODOT%", u"The file name up to its first dot"},
      {u"%FILENAMENOGZ%", u"The file name without a final .gz"},
      {u"%FILEEXT%", u"The last extension"},
      {u"%FILELONGEXT%", u"Everything after the file name's first dot"},
      {u"Folders", u""},
      {u"%DRIVE%", u"The drive or server of a Windows path (empty for a Linux path)"},
      {u"%PATH%", u"The folder of the file, from the root"},
      {u"%FOLDER%", u"The folder of the file, without the root"},
      {u"%FOLDER1%", u"The first folder (%FOLDER2% the second, and so on)"},
      {u"%FOLDER<1%", u"The last folder (%FOLDER<2% the one above it, and so on)"},
      {u"%PATH2%", u"The first two folders as a path"},
      {u"%PATH<2%", u"The last two folders as a path"},
      {u"%FOLDER1\\FOLDER2%", u"Several words in one placeholder, joined"},
  };
  return rows;
}

// Returns one text for each row, in row order, so that the caller can match them by index.
// Headings come back as their own text instead of being expanded, and the empty test keeps [0]
// from reading an empty text. Extracter stays on Path afterwards.
std::vector<std::u16string> PlaceholderExamples(TPathExtracter& Extracter, std::u16string_view Path,
                                                const std::vector<TPlaceholderRow>& Rows) {
  Extracter.SetPath(Path);
  std::vector<std::u16string> out;
  out.reserve(Rows.size());
  for (const TPlaceholderRow& row : Rows)
    out.push_back(!row.Text.empty() && row.Text[0] == u'%' ? Extracter.Expand(row.Text, true) : row.Text);
  return out;
}

TFormPathPlaceholders::TFormPathPlaceholders(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(tr("Path placeholders"));
  auto* layout = new QGridLayout(this);
  LabelPlaceholders = new QLabel(tr("&Placeholders:"), this);
  ListPlaceholders = new QTreeWidget(this);
  ListPlaceholders->setColumnCount(3);
  ListPlaceholders->setHeaderLabels({tr("Placeholder"), tr("Meaning"), tr("Example")});
  ListPlaceholders->setRootIsDecorated(false);
  ListPlaceholders->setAllColumnsShowFocus(true);
  LabelPlaceholders->setBuddy(ListPlaceholders);
  for (const TPlaceholderRow& row : PathPlaceholderRows()) {
    auto* item = new QTreeWidgetItem(ListPlaceholders, {ToQ(row.Text), ToQ(row.Description), QString()});
    if (row.Text.empty() || row.Text[0] != u'%') {
      QFont bold = item->font(colPlaceholder);
      bold.setBold(true);
      item->setFont(colPlaceholder, bold);
    }
  }
  LabelExample = new QLabel(tr("&Example path:"), this);
  EditExample = new QLineEdit(QStringLiteral("/home/user/projects/tarvex/readme.txt.gz"), this);
  LabelExample->setBuddy(EditExample);
  BtnExample = new QPushButton(tr("&Browse..."), this);
  auto* buttons = new QDialogButtonBox(this);
  BtnOK = buttons->addButton(QDialogButtonBox::Ok);
  BtnCancel = buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(LabelPlaceholders, 0, 0, 1, 2);
  layout->addWidget(ListPlaceholders, 1, 0, 1, 2);
  layout->addWidget(LabelExample, 2, 0, 1, 2);
  layout->addWidget(EditExample, 3, 0);
  layout->addWidget(BtnExample, 3, 1);
  // Row 10 leaves rows 4 to 9 free; TFormLocationPlaceholders puts its controls in 4 to 7, above
  // these buttons.
  layout->addWidget(buttons, 10, 0, 1, 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(EditExample, &QLineEdit::textChanged, this, [this] { UpdateExamples(); });
  connect(BtnExample, &QPushButton::clicked, this, [this] { BrowseExample(); });
  connect(ListPlaceholders, &QTreeWidget::itemDoubleClicked, this, [this] { RowDoubleClicked(); });
  // The file dialog sits behind a replaceable function; BrowseExample does nothing when it is
  // empty.
  ChooseExample = [this](const QString& Start) {
    return QFileDialog::getOpenFileName(this, tr("Example file"), Start);
  };
  for (auto [Control, Name] :
       std::initializer_list<std::pair<QObject*, const char*>>{{LabelPlaceholders, "LabelPlaceholders"},
                                                               {ListPlaceholders, "ListPlaceholders"},
                                                               {LabelExample, "LabelExample"},
                                                               {EditExample, "EditExample"},
                                                               {BtnExample, "BtnExample"},
                                                               {BtnOK, "BtnOK"},
                                                               {BtnCancel, "BtnCancel"}})
    Control->setObjectName(Name);
  ListPlaceholders->resizeColumnToContents(colDescription);
  resize(820, 520);
  // The qualified call runs just this class's step. The location form's own controls do not exist
  // yet, so its constructor makes its own call at the end.
  TFormPathPlaceholders::UpdateExamples();
}

// Gives an empty string when there is no current row or it is a heading; both RowDoubleClicked
// methods take that as nothing to do.
QString TFormPathPlaceholders::SelectedPlaceholder() const {
  const QTreeWidgetItem* item = ListPlaceholders->currentItem();
  if (!item || !item->text(colPlaceholder).startsWith('%')) return {};
  return item->text(colPlaceholder);
}

void TFormPathPlaceholders::UpdateExamples() {
  const std::vector<std::u16string> examples =
      PlaceholderExamples(Extracter, EditExample->text().trimmed().toStdU16String(), PathPlaceholderRows());
  // The index i serves both the list and the examples, which holds because both are made from
  // PathPlaceholderRows. The direction of the loop does not matter.
  for (int i = ListPlaceholders->topLevelItemCount(); i-- > 0;)
    ListPlaceholders->topLevelItem(i)->setText(colExample, ToQ(examples[static_cast<size_t>(i)]));
  ListPlaceholders->resizeColumnToContents(colPlaceholder);
}

void TFormPathPlaceholders::BrowseExample() {
  if (!ChooseExample) return;
  const QString chosen = ChooseExample(EditExample->text().trimmed());
  // A cancelled dialog returns an empty string and leaves the example alone. Otherwise setText
  // fires textChanged, which refreshes the examples.
  if (!chosen.isEmpty()) EditExample->setText(chosen);
}

void TFormPathPlaceholders::RowDoubleClicked() {
  if (!SelectedPlaceholder().isEmpty()) accept();
}

TFormLocationPlaceholders::TFormLocationPlaceholders(QWidget* Parent) : TFormPathPlaceholders(Parent) {
  setWindowTitle(tr("Location"));
  // The cast relies on the base constructor having installed a QGridLayout.
  auto* layout = static_cast<QGridLayout*>(this->layout());
  auto* labelLocation = new QLabel(tr("&Location (double-click a placeholder to insert it):"), this);
  ComboLocation = new THistoryComboBox(this);
  labelLocation->setBuddy(ComboLocation);
  auto* labelResult = new QLabel(tr("The location for the example path:"), this);
  EditResult = new QLineEdit(this);
  EditResult->setReadOnly(true);
  ComboLocation->setObjectName("ComboLocation");
  EditResult->setObjectName("EditResult");
  layout->addWidget(labelLocation, 4, 0, 1, 2);
  layout->addWidget(ComboLocation, 5, 0, 1, 2);
  layout->addWidget(labelResult, 6, 0, 1, 2);
  layout->addWidget(EditResult, 7, 0, 1, 2);
  // Connected after EditResult exists, because UpdateExamples writes to it.
  connect(ComboLocation, &QComboBox::editTextChanged, this, [this] { UpdateExamples(); });
  TFormLocationPlaceholders::UpdateExamples();
}

void TFormLocationPlaceholders::SetLocation(const QStringList& History, const QString& Location) {
  // SetItems keeps the old edit text, so the location is set on its own and need not be in the
  // history.
  ComboLocation->SetItems(History);
  ComboLocation->setEditText(Location);
}

QString TFormLocationPlaceholders::Location() const { return ComboLocation->currentText(); }

void TFormLocationPlaceholders::UpdateExamples() {
  TFormPathPlaceholders::UpdateExamples();
  if (!ComboLocation) return;
  // Expand works on the path last given to SetPath, so the example path goes in before the
  // location is expanded.
  Extracter.SetPath(EditExample->text().trimmed().toStdU16String());
  EditResult->setText(ToQ(Extracter.Expand(ComboLocation->currentText().toStdU16String(), true)));
}

// Puts the placeholder into the location and leaves the dialog open, where the base form would
// accept. The insertion changes the edit text, which refreshes EditResult, and the focus returns
// to the box so that typing can go on.
void TFormLocationPlaceholders::RowDoubleClicked() {
  const QString placeholder = SelectedPlaceholder();
  if (placeholder.isEmpty()) return;
  QLineEdit* edit = ComboLocation->lineEdit();
  edit->insert(placeholder);  // in place of the selection, or at the caret
  ComboLocation->setFocus();
}

}  // namespace wb
