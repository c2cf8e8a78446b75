/*
 * Lets the user edit a working copy of a selection's import settings, with a live preview of the
 * paths a listing yields, and then stores and runs the import. Execute loads the copy, list_, and
 * SetControls shows it; from then on each control's handler writes its change straight into list_,
 * and those that affect the paths rebuild the preview. The flag updating_ mutes the handlers while
 * code fills the controls. The selection's own list is written only after the dialog is accepted,
 * and a failed import opens the dialog again with the error.
 */
#include "panels/FormImportFileListing.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "editorservices/ServiceHelpers.h"
#include "model/TarvexFileSelection.h"
#include "platform/fileinfo.h"
#include "textbuffer/VQEditFile.h"
#include "windowbase/FormDirSel.h"

using edsvc::ToQ;

namespace {

// The preview reads at most this much of a listing (the import itself reads it whole).
constexpr int64_t kPreviewMaxBytes = 16 << 20;

// The parent does more than own the button: Qt makes radio buttons with the same parent exclusive,
// so it also decides which ones switch each other off.
QRadioButton* Radio(QWidget* Parent, const char* Name, const QString& Text) {
  auto* r = new QRadioButton(Text, Parent);
  r->setObjectName(Name);
  return r;
}

QCheckBox* Check(QWidget* Parent, const char* Name, const QString& Text) {
  auto* c = new QCheckBox(Text, Parent);
  c->setObjectName(Name);
  return c;
}

}  // namespace

// The signals are connected last, when every control exists. The handlers use list_ without a null
// check, and Execute is what creates it, so the controls must not be operated before Execute has
// run.
TFormImportFileListing::TFormImportFileListing(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(tr("Import File Listings"));
  setSizeGripEnabled(true);
  auto* layout = new QGridLayout(this);
  BuildListingGroups(layout);
  BuildPathGroups(layout);
  BuildPreviewAndButtons(layout);
  ConnectControls();
}

void TFormImportFileListing::BuildListingGroups(QGridLayout* Layout) {
  auto* files = new QGroupBox(tr("File listings"), this);
  auto* filesLayout = new QVBoxLayout(files);
  ListFiles = new QListWidget(files);
  ListFiles->setObjectName("ListFiles");
  auto* fileButtons = new QHBoxLayout;
  BtnFilesAdd = edsvc::MakeDialogButton(files, "BtnFilesAdd", tr("Add..."));
  BtnFilesDel = edsvc::MakeDialogButton(files, "BtnFilesDel", tr("Remove"));
  fileButtons->addWidget(BtnFilesAdd);
  fileButtons->addWidget(BtnFilesDel);
  filesLayout->addWidget(ListFiles);
  filesLayout->addLayout(fileButtons);
  Layout->addWidget(files, 0, 0);

  auto* split = new QGroupBox(tr("Paths in the listings"), this);
  auto* splitLayout = new QVBoxLayout(split);
  RadioLine = Radio(split, "RadioLine", tr("One path per line"));
  RadioComma = Radio(split, "RadioComma", tr("Separated by commas"));
  RadioSemicolon = Radio(split, "RadioSemicolon", tr("Separated by semicolons"));
  RadioTab = Radio(split, "RadioTab", tr("Separated by tabs"));
  RadioSearch = Radio(split, "RadioSearch", tr("Search for absolute paths"));
  RadioRegex = Radio(split, "RadioRegex", tr("Each match of the regular expression is a path"));
  RadioSplit = Radio(split, "RadioSplit", tr("The regular expression separates the paths"));
  EditRegex = new QLineEdit(split);
  EditRegex->setObjectName("EditRegex");
  // The casts give the braced list a single element type; with mixed pointer types the loop would
  // not compile.
  for (QWidget* w :
       {static_cast<QWidget*>(RadioLine), static_cast<QWidget*>(RadioComma), static_cast<QWidget*>(RadioSemicolon),
        static_cast<QWidget*>(RadioTab), static_cast<QWidget*>(RadioSearch), static_cast<QWidget*>(RadioRegex),
        static_cast<QWidget*>(RadioSplit), static_cast<QWidget*>(EditRegex)})
    splitLayout->addWidget(w);
  Layout->addWidget(split, 0, 1);
}

void TFormImportFileListing::BuildPathGroups(QGridLayout* Layout) {
  auto* where = new QGroupBox(tr("Paths are"), this);
  auto* whereLayout = new QGridLayout(where);
  // A holder without margins puts both radio buttons into one grid cell across the two columns,
  // and as their parent it forms their exclusive group.
  auto* pathKind = new QWidget(where);
  auto* pathKindLayout = new QVBoxLayout(pathKind);
  pathKindLayout->setContentsMargins(0, 0, 0, 0);
  RadioAbsolute = Radio(pathKind, "RadioAbsolute", tr("Absolute"));
  RadioRelative = Radio(pathKind, "RadioRelative", tr("Relative to:"));
  pathKindLayout->addWidget(RadioAbsolute);
  pathKindLayout->addWidget(RadioRelative);
  EditRelative = new QLineEdit(where);
  EditRelative->setObjectName("EditRelative");
  BtnRelative = edsvc::MakeDialogButton(where, "BtnRelative", tr("..."));
  whereLayout->addWidget(pathKind, 0, 0, 1, 2);
  whereLayout->addWidget(EditRelative, 1, 0);
  whereLayout->addWidget(BtnRelative, 1, 1);
  Layout->addWidget(where, 1, 0);

  auto* mark = new QGroupBox(tr("Paths found"), this);
  auto* markLayout = new QVBoxLayout(mark);
  auto* markKind = new QWidget(mark);
  auto* markKindLayout = new QVBoxLayout(markKind);
  markKindLayout->setContentsMargins(0, 0, 0, 0);
  RadioMark = Radio(markKind, "RadioMark", tr("Include"));
  RadioUnmark = Radio(markKind, "RadioUnmark", tr("Exclude"));
  CheckRecurse = Check(mark, "CheckRecurse", tr("Include subfolders"));
  markKindLayout->addWidget(RadioMark);
  markKindLayout->addWidget(RadioUnmark);
  CheckClearMarked = Check(mark, "CheckClearMarked", tr("Clear included files and folders first"));
  CheckClearUnmarked = Check(mark, "CheckClearUnmarked", tr("Clear excluded files and folders first"));
  CheckClearMasks = Check(mark, "CheckClearMasks", tr("Clear masks and filters first"));
  for (QWidget* w :
       {static_cast<QWidget*>(markKind), static_cast<QWidget*>(CheckRecurse), static_cast<QWidget*>(CheckClearMarked),
        static_cast<QWidget*>(CheckClearUnmarked), static_cast<QWidget*>(CheckClearMasks)})
    markLayout->addWidget(w);
  Layout->addWidget(mark, 1, 1);
}

void TFormImportFileListing::BuildPreviewAndButtons(QGridLayout* Layout) {
  EditContents = new QPlainTextEdit(this);
  EditContents->setObjectName("EditContents");
  EditContents->setReadOnly(true);
  ListPaths = new QListWidget(this);
  ListPaths->setObjectName("ListPaths");
  Layout->addWidget(EditContents, 2, 0);
  Layout->addWidget(ListPaths, 2, 1);

  CheckNow = Check(this, "CheckNow", tr("Import the paths now"));
  CheckExecute = Check(this, "CheckExecute", tr("Import the listings again at every run"));
  // Set only here: Execute never resets this box, so the user's last choice holds for as long as
  // the form lives. CheckExecute, in contrast, is set by Execute when it loads settings.
  CheckNow->setChecked(true);
  Layout->addWidget(CheckNow, 3, 0, 1, 2);
  Layout->addWidget(CheckExecute, 4, 0, 1, 2);
  auto* buttons = new QDialogButtonBox(this);
  BtnOK = buttons->addButton(QDialogButtonBox::Ok);
  BtnCancel = buttons->addButton(QDialogButtonBox::Cancel);
  BtnOK->setObjectName("BtnOK");
  BtnCancel->setObjectName("BtnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(buttons, 5, 0, 1, 2);
}

void TFormImportFileListing::ConnectControls() {
  connect(BtnFilesAdd, &QPushButton::clicked, this, [this] {
    std::vector<std::u16string> files;
    // A set OnAskListings takes the place of the file dialog. A cancelled file dialog gives no
    // names, which AddListings ignores.
    if (OnAskListings) {
      files = OnAskListings();
    } else {
      for (const QString& f : QFileDialog::getOpenFileNames(this, tr("Add File Listings")))
        files.push_back(f.toStdU16String());
    }
    AddListings(files);
  });
  connect(BtnFilesDel, &QPushButton::clicked, this, [this] { BtnFilesDelClick(); });
  connect(ListFiles, &QListWidget::currentRowChanged, this, [this] { RefreshPreview(); });
  for (QRadioButton* r : {RadioLine, RadioComma, RadioSemicolon, RadioTab, RadioSearch, RadioRegex, RadioSplit})
    connect(r, &QRadioButton::toggled, this, [this](bool On) {
      // One click toggles two buttons, the one going off and the one coming on; only the latter is
      // handled, so the choice is stored once.
      if (On) SplitClicked();
    });
  connect(EditRegex, &QLineEdit::textChanged, this, [this] {
    // For the other kinds of split the box is blank, and storing it would wipe the expression that
    // list_ keeps for a later return to a regex choice.
    if (updating_ || (list_->Split != ifsRegex && list_->Split != ifsSplit)) return;
    list_->Regex = EditRegex->text().toStdU16String();
    RefreshPreview();
  });
  for (QRadioButton* r : {RadioAbsolute, RadioRelative})
    connect(r, &QRadioButton::toggled, this, [this](bool On) {
      if (On) RelativeClicked();
    });
  connect(EditRelative, &QLineEdit::textChanged, this, [this] {
    if (updating_) return;
    list_->RelativeBase = EditRelative->text().toStdU16String();
    RefreshPreview();
  });
  connect(BtnRelative, &QPushButton::clicked, this, [this] {
    const std::u16string start = EditRelative->text().toStdU16String();
    const std::u16string chosen = OnAskFolder ? OnAskFolder(start) : SelectFolder(start);
    EditRelative->setText(ToQ(chosen));  // stores it and refreshes the preview when it differs
  });
  for (QRadioButton* r : {RadioMark, RadioUnmark})
    connect(r, &QRadioButton::toggled, this, [this](bool On) {
      if (On) MarkClicked();
    });
  // Recursion is one of the three values of Mark rather than a flag of its own, so this box goes
  // through the same handler as the radio buttons.
  connect(CheckRecurse, &QCheckBox::toggled, this, [this] {
    if (!updating_) MarkClicked();
  });
  connect(CheckClearMarked, &QCheckBox::toggled, this, [this](bool On) {
    if (!updating_) list_->ClearMarked = On;
  });
  connect(CheckClearUnmarked, &QCheckBox::toggled, this, [this](bool On) {
    if (!updating_) list_->ClearUnmarked = On;
  });
  connect(CheckClearMasks, &QCheckBox::toggled, this, [this](bool On) {
    if (!updating_) list_->ClearGlobal = On;
  });
}

TFormImportFileListing::~TFormImportFileListing() = default;

// Shows list_ in the controls. Without updating_ the handlers would run on half-filled controls
// and write their values back into list_.
void TFormImportFileListing::SetControls() {
  updating_ = true;
  ListFiles->clear();
  for (const std::u16string& f : list_->Listings) ListFiles->addItem(ToQ(f));
  BtnFilesDel->setEnabled(!list_->Listings.empty());
  // Indexed by the value of Split, so the order must be that of TImportFileListSplit: ifsTab is 3
  // and picks RadioTab. A value above ifsSplit shows as RadioLine.
  QRadioButton* const splits[] = {RadioLine, RadioComma, RadioSemicolon, RadioTab, RadioSearch, RadioRegex, RadioSplit};
  (list_->Split <= ifsSplit ? splits[list_->Split] : RadioLine)->setChecked(true);
  const bool regex = list_->Split == ifsRegex || list_->Split == ifsSplit;
  EditRegex->setText(regex ? ToQ(list_->Regex) : QString());
  EditRegex->setEnabled(regex);
  // Whether paths are relative is not stored separately: a base that is not empty means relative.
  const bool relative = !list_->RelativeBase.empty();
  (relative ? RadioRelative : RadioAbsolute)->setChecked(true);
  EditRelative->setText(ToQ(list_->RelativeBase));
  EditRelative->setEnabled(relative);
  BtnRelative->setEnabled(relative);
  (list_->Mark == ifmUnmark ? RadioUnmark : RadioMark)->setChecked(true);
  CheckRecurse->setChecked(list_->Mark == ifmRecurse);
  CheckRecurse->setEnabled(list_->Mark != ifmUnmark);
  CheckClearMarked->setChecked(list_->ClearMarked);
  CheckClearUnmarked->setChecked(list_->ClearUnmarked);
  CheckClearMasks->setChecked(list_->ClearGlobal);
  // Cleared before the row is selected, because RefreshPreview does nothing while it is set. The
  // direct call below also covers an empty list, where no row is selected and the old preview must
  // go.
  updating_ = false;
  if (!list_->Listings.empty()) ListFiles->setCurrentRow(0);
  RefreshPreview();
}

void TFormImportFileListing::AddListings(const std::vector<std::u16string>& Files) {
  if (Files.empty()) return;
  // Row of the first new listing, selected at the end: with 2 listings present it is 2. Rows of
  // ListFiles and indexes of Listings must stay equal, so each file is added to both; duplicates
  // are kept.
  const int first = ListFiles->count();
  for (const std::u16string& f : Files) {
    list_->Listings.push_back(f);
    ListFiles->addItem(ToQ(f));
  }
  BtnFilesDel->setEnabled(true);
  ListFiles->setCurrentRow(first);
  RefreshPreview();
}

void TFormImportFileListing::BtnFilesDelClick() {
  const int row = ListFiles->currentRow();
  if (row < 0 || row >= static_cast<int>(list_->Listings.size())) return;
  // Taking the current item out can move the selection and so start RefreshPreview midway. Its
  // range check against the already shortened Listings keeps that call in bounds, and the last
  // call here shows the final row.
  list_->Listings.erase(list_->Listings.begin() + row);
  delete ListFiles->takeItem(row);
  // The listing that moved up into the row is selected, or the new last one: removing row 2 of 3
  // selects min(2, 1) = 1.
  if (ListFiles->count() > 0) ListFiles->setCurrentRow(std::min(row, ListFiles->count() - 1));
  BtnFilesDel->setEnabled(ListFiles->count() > 0);
  RefreshPreview();
}

void TFormImportFileListing::SplitClicked() {
  if (updating_) return;
  QRadioButton* const splits[] = {RadioLine, RadioComma, RadioSemicolon, RadioTab, RadioSearch, RadioRegex, RadioSplit};
  // The index becomes the enumeration value, so the array needs the same order as in SetControls,
  // and 7 is ifsSplit + 1.
  for (int i = 0; i < 7; ++i)
    if (splits[i]->isChecked()) list_->Split = static_cast<TImportFileListSplit>(i);
  const bool regex = list_->Split == ifsRegex || list_->Split == ifsSplit;
  // Both regex choices share one expression. Leaving them blanks the box but not list_->Regex, so
  // coming back shows it again; the flag keeps setText from starting a preview of its own.
  updating_ = true;
  EditRegex->setText(regex ? ToQ(list_->Regex) : QString());
  EditRegex->setEnabled(regex);
  updating_ = false;
  RefreshPreview();
}

void TFormImportFileListing::RelativeClicked() {
  if (updating_) return;
  const bool relative = RadioRelative->isChecked();
  // Choosing absolute empties the stored base but leaves the text in the box: with /data typed, a
  // switch to absolute stores nothing and a switch back stores /data again. Relative with an empty
  // box is stored just like absolute.
  list_->RelativeBase = relative ? EditRelative->text().toStdU16String() : std::u16string();
  EditRelative->setEnabled(relative);
  BtnRelative->setEnabled(relative);
  RefreshPreview();
}

void TFormImportFileListing::MarkClicked() {
  if (updating_) return;
  if (RadioUnmark->isChecked()) {
    list_->Mark = ifmUnmark;
    // The box is disabled but keeps its tick, so a return to Include restores ifmRecurse if it was
    // ticked.
    CheckRecurse->setEnabled(false);
  } else {
    CheckRecurse->setEnabled(true);
    list_->Mark = CheckRecurse->isChecked() ? ifmRecurse : ifmMark;
  }
}

// Nothing is cached: each call opens the selected listing again, even for a single character typed
// into the expression or the base. Failures appear as an entry in the path list instead of a
// message box, which would interrupt typing.
void TFormImportFileListing::RefreshPreview() {
  if (updating_) return;
  ListPaths->clear();
  const int row = ListFiles->currentRow();
  if (row < 0 || row >= static_cast<int>(list_->Listings.size())) {
    EditContents->clear();
    return;
  }
  const std::u16string& listing = list_->Listings[static_cast<size_t>(row)];
  // A listing that does not exist leaves both halves of the preview empty, with no message.
  if (!plat::FileExists(listing)) {
    EditContents->clear();
    return;
  }
  std::u16string text;
  try {
    TVQEditorFile buffer;
    buffer.OpenFile(listing, false, false, false);
    buffer.GetText(text);
  } catch (const Exception& e) {
    EditContents->clear();
    ListPaths->addItem(ToQ(e.Message()));
    return;
  }
  // The limit counts UTF-16 units, 16 << 20 = 16777216, and is applied once the text has been
  // fetched. Both the contents and the paths come from the shortened text, so paths beyond it are
  // not previewed.
  if (static_cast<int64_t>(text.size()) > kPreviewMaxBytes) text.resize(static_cast<size_t>(kPreviewMaxBytes));
  EditContents->setPlainText(ToQ(text));
  std::vector<std::u16string> paths;
  try {
    // If this raises, the contents stay visible and the message stands in place of the paths; any
    // already collected are not shown.
    list_->ExtractPaths(text, paths);
  } catch (const Exception& e) {
    ListPaths->addItem(ToQ(e.Message()));
    return;
  }
  for (const std::u16string& p : paths) ListPaths->addItem(ToQ(p));
}

void TFormImportFileListing::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // The zero timer runs once control is back in the event loop, so a pending error appears over
  // the dialog rather than before it. It fires at every show, including the one after a failed
  // import.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TFormImportFileListing::FormActivate() {
  if (pendingError_.empty()) return;
  // The error is taken out before it is shown, so that it appears once. A moved-from string has no
  // guaranteed content, hence the explicit clear.
  const std::u16string message = std::move(pendingError_);
  pendingError_.clear();
  if (OnShowError)
    OnShowError(message);
  else
    QMessageBox::critical(this, windowTitle(), ToQ(message));
}

int TFormImportFileListing::ShowModal() {
  if (!OnShowModal) return exec();
  // A replaced modal loop may never show the dialog, and then no show event would deliver the
  // pending error, so it is delivered here.
  FormActivate();
  return OnShowModal(*this);
}

// Returns whether an import was attempted, not whether it succeeded: if Import raises and the user
// then cancels, the result is still true. Accepting with CheckNow off stores the settings and
// returns false.
bool TFormImportFileListing::Execute(TTarvexFileSelection& Selection) {
  TTarvexImportFileList& stored = *Selection.ImportList;
  // Stored listings replace whatever the form held. Without any, a list_ from an earlier call
  // stays with its controls, so the user finds the previous settings again; defaults are made only
  // the first time.
  if (stored.HasListings()) {
    if (list_)
      list_->Assign(stored);
    else
      list_ = stored.CreateCopy();
    CheckExecute->setChecked(true);
    SetControls();
  } else if (!list_) {
    list_ = std::make_unique<TTarvexImportFileList>();
    CheckExecute->setChecked(false);
    SetControls();
  }
  bool tried = false;
  pendingError_.clear();
  while (true) {
    if (ShowModal() != QDialog::Accepted) return tried;
    // Import works on the stored list, so the edits must be in it first. list_ itself is left
    // alone, and the next attempt starts from what the user entered.
    stored.Assign(*list_);
    bool done = true;
    if (CheckNow->isChecked()) {
      tried = true;
      try {
        stored.Import(Selection);
      } catch (const Exception& e) {
        pendingError_ = e.Message();
        done = false;
      }
    }
    // Done after the import, which needs the listings. When the import failed they are cleared
    // too, but the next acceptance assigns them again from list_.
    if (!CheckExecute->isChecked()) stored.ClearListings();
    if (done) return tried;
  }
}
