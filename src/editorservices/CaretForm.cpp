/*
 * Runs the modal dialog that edits a list of caret configurations, working on a copy so that
 * cancelling leaves the caller's list and index alone. An edit goes from a control's signal into
 * the item current_ points to, and from there into the sample editor as real carets. Selecting an
 * item runs the other way: its fields fill the controls while updating_ is set, so that the
 * signals this raises are not taken for edits. Rows of the list widget must match indexes of
 * items_, so adding, deleting and moving change both and then load the selection afresh.
 */
#include "editorservices/CaretForm.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "editor/UndoBase.h"
#include "editor/VQEditorText.h"
#include "editorservices/ColorCombButton.h"
#include "editorservices/TextLayoutConfig.h"
#include "editorservices/VQEditControl.h"

namespace edsvc {

namespace {

// Sizes the user can give; 0 is allowed since an item made from nothing has every field 0.
constexpr int kMaxCaretSize = 99;

// The shape the editor draws for a stored value: anything outside the known shapes is a bar.
int32_t DrawnShape(int32_t Shape) {
  // Both 7 and -1 give 1, so the result is always one of the six radio button ids. The stored
  // value is left as it is.
  return Shape >= kCaretShapeSystem && Shape <= kCaretShapeBlock ? Shape : kCaretShapeBar;
}

// The position of a caption becomes its button's id, and that id is what the click handlers store
// in the configuration.
QButtonGroup* MakeRadioGroup(QGroupBox* Box, const QStringList& Captions) {
  auto* group = new QButtonGroup(Box);
  auto* layout = new QVBoxLayout(Box);
  for (int i = 0; i < Captions.size(); ++i) {
    auto* button = new QRadioButton(Captions[i], Box);
    group->addButton(button, i);
    layout->addWidget(button);
  }
  return group;
}

// The range also clamps what is loaded: a stored width of 150 shows as 99, yet the record keeps
// 150 until the user changes the box, since loading runs under updating_.
QSpinBox* MakeSizeEdit(QWidget* Parent) {
  auto* edit = new QSpinBox(Parent);
  edit->setRange(0, kMaxCaretSize);
  return edit;
}

}  // namespace

TFormCaret::TFormCaret(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(tr("Cursor Configurations"));
  // The controls must exist before ConnectControls, which uses their pointers.
  BuildControls();
  ConnectControls();
}

void TFormCaret::BuildControls() {
  auto* boxList = new QGroupBox(tr("Configurations"), this);
  ListCarets = new QListWidget(boxList);
  BtnNew = new QPushButton(tr("&New"), boxList);
  BtnDelete = new QPushButton(tr("&Delete"), boxList);
  BtnUp = new QPushButton(tr("&Up"), boxList);
  BtnDown = new QPushButton(tr("Do&wn"), boxList);
  // Push buttons in a QDialog are auto-default unless told otherwise; with one of these focused,
  // Enter would press it instead of OK.
  for (QPushButton* b : {BtnNew, BtnDelete, BtnUp, BtnDown}) b->setAutoDefault(false);
  auto* listLayout = new QVBoxLayout(boxList);
  listLayout->addWidget(ListCarets);
  auto* listButtons = new QHBoxLayout;
  for (QPushButton* b : {BtnNew, BtnDelete, BtnUp, BtnDown}) listButtons->addWidget(b);
  listLayout->addLayout(listButtons);

  auto* boxName = new QGroupBox(tr("Name"), this);
  EditName = new QLineEdit(boxName);
  LabelSample = new QLabel(tr("&Sample:"), boxName);
  EditSample = new TVQStringEditorControl(boxName);
  UndoSample = new TUndoBase(this);
  EditSample->SetUndo(UndoSample);
  EditSample->SetText(kCaretSampleText);
  // Complex script, left to right: the caret can be moved over both words and shows its direction.
  if (TVQEditorText* text = EditSample->TextEditor()) text->SetTextLayout(kLayoutComplexLTR, false, nullptr);
  EditSample->setMinimumHeight(48);
  LabelSample->setBuddy(EditSample);
  auto* nameLayout = new QVBoxLayout(boxName);
  nameLayout->addWidget(EditName);
  nameLayout->addWidget(LabelSample);
  nameLayout->addWidget(EditSample);

  BoxShape = new QGroupBox(tr("Shape"), this);
  // The captions follow kCaretShapeSystem to kCaretShapeBlock, ids 0 to 5; a caption out of place
  // would store a different shape from the one it names.
  RadioShape = MakeRadioGroup(BoxShape, {tr("System cursor"), tr("Vertical bar"), tr("Bar with flag"), tr("Underbar"),
                                         tr("Half block"), tr("Full block")});
  BoxBlinking = new QGroupBox(tr("Blinking"), this);
  RadioBlinking = MakeRadioGroup(BoxBlinking, {tr("Steady"), tr("Blinking"), tr("Alternating colours")});

  auto* boxSizes = new QGroupBox(tr("Sizes"), this);
  LabelWidth = new QLabel(tr("Wi&dth:"), boxSizes);
  LabelFlagSize = new QLabel(tr("&Flag size:"), boxSizes);
  LabelHeight = new QLabel(tr("&Height:"), boxSizes);
  EditWidth = MakeSizeEdit(boxSizes);
  EditFlagSize = MakeSizeEdit(boxSizes);
  EditHeight = MakeSizeEdit(boxSizes);
  auto* sizeLayout = new QGridLayout(boxSizes);
  int row = 0;
  // row grows only once the edit is placed, so a label and its edit share a grid row: 0, 1, 2.
  for (auto [label, edit] :
       {std::pair{LabelWidth, EditWidth}, std::pair{LabelFlagSize, EditFlagSize}, std::pair{LabelHeight, EditHeight}}) {
    label->setBuddy(edit);
    sizeLayout->addWidget(label, row, 0);
    sizeLayout->addWidget(edit, row++, 1);
  }

  auto* boxColors = new QGroupBox(tr("Colours"), this);
  BtnColor = new TColorCombButton(boxColors);
  BtnColorAlternate = new TColorCombButton(boxColors);
  BtnColorGhost = new TColorCombButton(boxColors);
  BtnColor->setText(tr("&Colour"));
  BtnColorAlternate->setText(tr("&Alternate colour"));
  BtnColorGhost->setText(tr("&Inactive view"));
  auto* colorLayout = new QVBoxLayout(boxColors);
  for (TColorCombButton* b : {BtnColor, BtnColorAlternate, BtnColorGhost}) {
    b->setAutoDefault(false);
    // clDefault is the editor's text colour.
    b->SetDefaultColor(clWindowText);
    colorLayout->addWidget(b);
  }

  BtnOK = new QPushButton(tr("OK"), this);
  BtnCancel = new QPushButton(tr("Cancel"), this);
  BtnHelp = new QPushButton(tr("&Help"), this);
  BtnOK->setDefault(true);
  BtnCancel->setAutoDefault(false);
  BtnHelp->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {BtnOK, BtnCancel, BtnHelp}) buttons->addWidget(b);

  auto* right = new QGridLayout;
  right->addWidget(boxName, 0, 0, 1, 2);
  right->addWidget(BoxShape, 1, 0);
  right->addWidget(BoxBlinking, 1, 1);
  right->addWidget(boxSizes, 2, 0);
  right->addWidget(boxColors, 2, 1);
  auto* columns = new QHBoxLayout;
  columns->addWidget(boxList);
  columns->addLayout(right, 1);
  auto* main = new QVBoxLayout(this);
  main->addLayout(columns);
  main->addLayout(buttons);
}

void TFormCaret::ConnectControls() {
  // Qt sends this for changes made by code too, hence the guard; the methods that change rows
  // themselves call ListCaretsClick when they are done.
  connect(ListCarets, &QListWidget::currentRowChanged, this, [this](int) {
    if (!updating_) ListCaretsClick();
  });
  connect(BtnNew, &QPushButton::clicked, this, [this] { BtnNewClick(); });
  connect(BtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
  connect(BtnUp, &QPushButton::clicked, this, [this] { BtnUpClick(); });
  connect(BtnDown, &QPushButton::clicked, this, [this] { BtnDownClick(); });
  // The name belongs to the list item and not to the record, so this bypasses Store and leaves the
  // sample's carets alone.
  connect(EditName, &QLineEdit::textEdited, this, [this](const QString& Text) {
    const int row = ListCarets->currentRow();
    if (updating_ || row < 0) return;
    items_.SetName(row, Text.toStdU16String());
    ListCarets->item(row)->setText(Text);
  });
  // idClicked comes from user clicks, not from setChecked. EnableControls has to follow Store
  // because it reads the new shape from the record.
  connect(RadioShape, &QButtonGroup::idClicked, this, [this](int Id) {
    Store([Id](TCaretConfig& c) { c.Shape = Id; });
    EnableControls();
  });
  // Choosing or leaving the alternating mode switches the alternate colour button, so the enabling
  // is worked out again.
  connect(RadioBlinking, &QButtonGroup::idClicked, this, [this](int Id) {
    Store([Id](TCaretConfig& c) { c.Blinking = Id; });
    EnableControls();
  });
  // Unlike idClicked, valueChanged also fires on setValue; the updating_ check in Store keeps a
  // value being loaded, perhaps clamped, from being written back.
  connect(EditWidth, &QSpinBox::valueChanged, this, [this](int V) { Store([V](TCaretConfig& c) { c.Width = V; }); });
  connect(EditFlagSize, &QSpinBox::valueChanged, this,
          [this](int V) { Store([V](TCaretConfig& c) { c.FlagSize = V; }); });
  connect(EditHeight, &QSpinBox::valueChanged, this, [this](int V) { Store([V](TCaretConfig& c) { c.Height = V; }); });
  BtnColor->OnChange = [this](TColorCombButton& B) { Store([&B](TCaretConfig& c) { c.Color = B.SelectedColor(); }); };
  BtnColorAlternate->OnChange = [this](TColorCombButton& B) {
    Store([&B](TCaretConfig& c) { c.ColorAlternate = B.SelectedColor(); });
  };
  BtnColorGhost->OnChange = [this](TColorCombButton& B) {
    Store([&B](TCaretConfig& c) { c.ColorGhost = B.SelectedColor(); });
  };
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnHelp, &QPushButton::clicked, this, [this] {
    if (OnHelp) OnHelp(*this);
  });
}

TFormCaret::~TFormCaret() = default;

// Index may come in out of range, as Limit adjusts it for the selection. It is written back only
// on OK, together with the list.
bool TFormCaret::Execute(TCaretConfigList& List, int& Index) {
  items_.CopyFrom(List);
  FillList(items_.Empty() ? -1 : items_.Limit(Index));
  // FillList silences the row signal, so the controls and current_ are set up by this direct call,
  // also for an empty list.
  ListCaretsClick();
  const bool ok = exec() == QDialog::Accepted;
  if (ok) {
    // The row has to be read before the widget is cleared further down.
    Index = ListCarets->currentRow();
    List = std::move(items_);
  }
  // The dialog keeps nothing of the list between runs; the sample's caret belongs to a configuration no more.
  current_ = nullptr;
  items_.Clear();
  // Clearing changes the current row; without the guard the handler would load a selection in the
  // middle of the cleanup.
  updating_ = true;
  ListCarets->clear();
  updating_ = false;
  return ok;
}

// Leaves loading the controls to the caller. A Selected of -1 makes no row current.
void TFormCaret::FillList(int Selected) {
  updating_ = true;
  ListCarets->clear();
  for (int i = 0; i < items_.Count(); ++i) ListCarets->addItem(QString::fromStdU16String(items_.Name(i)));
  ListCarets->setCurrentRow(Selected);
  updating_ = false;
}

// Calls the handler itself instead of relying on the signal, which Qt does not send when Row is
// already current, although another item may now stand there.
void TFormCaret::SelectRow(int Row) {
  updating_ = true;
  ListCarets->setCurrentRow(Row);
  updating_ = false;
  ListCaretsClick();
}

// Loads the current row into the controls and points current_ at its configuration. It ends with
// updating_ off whatever it was before, so it must not be called from within a guarded stretch
// that continues afterwards.
void TFormCaret::ListCaretsClick() {
  updating_ = true;
  const int row = ListCarets->currentRow();
  const int last = items_.Count() - 1;
  // The last remaining item cannot be deleted, as the layouts need a configuration to refer to.
  BtnDelete->setEnabled(items_.Count() > 1 && row >= 0);
  BtnUp->setEnabled(row > 0);
  BtnDown->setEnabled(row >= 0 && row < last);
  current_ = row >= 0 && row <= last ? &items_.Config(row) : nullptr;
  EditName->setText(current_ ? QString::fromStdU16String(items_.Name(row)) : QString());
  if (current_) {
    // Called directly because Store does nothing while updating_ is set.
    ApplySample();
    if (QAbstractButton* b = RadioShape->button(DrawnShape(current_->Shape))) b->setChecked(true);
    // A stored blinking value beyond the three is blinking.
    const int blinking = current_->Blinking == kCaretSteady || current_->Blinking == kCaretAlternating
                             ? current_->Blinking
                             : kCaretBlinking;
    // No null check is needed here: blinking has been reduced to 0, 1 or 2, and each has a button.
    RadioBlinking->button(blinking)->setChecked(true);
    EditWidth->setValue(current_->Width);
    EditFlagSize->setValue(current_->FlagSize);
    EditHeight->setValue(current_->Height);
    BtnColor->SetSelectedColor(current_->Color);
    BtnColorAlternate->SetSelectedColor(current_->ColorAlternate);
    BtnColorGhost->SetSelectedColor(current_->ColorGhost);
  }
  EnableControls();
  updating_ = false;
}

// Enables what the drawn shape uses. For a flag (2) these are width and flag size, for an underbar
// (3) only the height, and for the blocks (4 and 5) no size at all.
void TFormCaret::EnableControls() {
  const bool any = current_ != nullptr;
  // Without a selection the system shape stands in, which also makes painted false.
  const int32_t shape = any ? DrawnShape(current_->Shape) : kCaretShapeSystem;
  const bool painted = any && shape > kCaretShapeSystem;
  BoxShape->setEnabled(any);
  EditName->setEnabled(any);
  BoxBlinking->setEnabled(painted);
  for (QWidget* w : {static_cast<QWidget*>(LabelWidth), static_cast<QWidget*>(EditWidth)})
    w->setEnabled(any && shape < kCaretShapeUnderbar);
  for (QWidget* w : {static_cast<QWidget*>(LabelHeight), static_cast<QWidget*>(EditHeight)})
    w->setEnabled(any && shape == kCaretShapeUnderbar);
  for (QWidget* w : {static_cast<QWidget*>(LabelFlagSize), static_cast<QWidget*>(EditFlagSize)})
    w->setEnabled(any && shape == kCaretShapeFlag);
  BtnColor->setEnabled(painted);
  // painted is true only with a selection, so current_ is not read when it is null.
  BtnColorAlternate->setEnabled(painted && current_->Blinking == kCaretAlternating);
  BtnColorGhost->setEnabled(any);
}

void TFormCaret::ApplySample() {
  if (current_) ApplyCaretConfig(*current_, *EditSample);
}

// Shared path for changes to the record's fields: dropped while controls are being loaded or
// nothing is selected, otherwise shown in the sample at once.
void TFormCaret::Store(const std::function<void(TCaretConfig&)>& Change) {
  if (updating_ || current_ == nullptr) return;
  Change(*current_);
  ApplySample();
}

void TFormCaret::BtnNewClick() {
  // With nothing selected the new item has every field 0, which means the system cursor with width
  // 0.
  std::unique_ptr<TCaretConfig> config = current_ ? current_->Clone() : std::make_unique<TCaretConfig>();
  // addItem appends to the widget, so the index returned here has to be the last one for row and
  // item to agree.
  const int row = items_.Add(kNewCaretName, std::move(config));
  updating_ = true;
  ListCarets->addItem(QString::fromStdU16String(kNewCaretName));
  updating_ = false;
  SelectRow(row);
}

void TFormCaret::BtnDeleteClick() {
  const int row = ListCarets->currentRow();
  // Checked again although the button is disabled in these cases, since emptying the list would
  // break the rule that it holds an item.
  if (row < 0 || items_.Count() <= 1) return;
  // current_ points to the configuration about to go, so it is cleared first.
  current_ = nullptr;
  items_.Delete(row);
  updating_ = true;
  // takeItem hands the item over to the caller, who must delete it.
  delete ListCarets->takeItem(row);
  updating_ = false;
  // Selects the item that moved up into the gap, or the new last one: deleting row 4 of 5 leaves 4
  // items, and min(4, 3) selects 3.
  SelectRow(std::min(row, items_.Count() - 1));
}

void TFormCaret::BtnUpClick() {
  const int row = ListCarets->currentRow();
  if (row <= 0) return;
  items_.Move(row, row - 1);
  updating_ = true;
  // The argument is evaluated first, so the item is already out when it is inserted: from row 3 it
  // goes in at 2, before its former predecessor.
  ListCarets->insertItem(row - 1, ListCarets->takeItem(row));
  updating_ = false;
  SelectRow(row - 1);
}

void TFormCaret::BtnDownClick() {
  const int row = ListCarets->currentRow();
  if (row < 0 || row >= items_.Count() - 1) return;
  items_.Move(row, row + 1);
  updating_ = true;
  // Taking the item out moves its successor to row, so row + 1 lies just behind it: with A, B, C
  // and row 1, C slides to 1 and B goes in at 2.
  ListCarets->insertItem(row + 1, ListCarets->takeItem(row));
  updating_ = false;
  SelectRow(row + 1);
}

}  // namespace edsvc
