/*
 * Lets the user edit a list of text layouts and, when there is one, the list of carets they refer
 * to, in a modal dialog with a live sample. Execute copies the caller's lists into items_ and
 * carets_, and the copies move back only on OK. Choosing a row makes current_ point at that layout
 * and fills the controls from it; a change in a control then travels the other way, into *current_
 * and on to the sample. The flag updating_ separates the two directions: while it is set, signals
 * raised by the code's own filling are not written back. Rows of ListLayouts and items of items_
 * must stay in the same order, since a row number serves as the index of both.
 */
#include "editorservices/TextLayoutForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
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
#include "editorservices/CaretForm.h"
#include "editorservices/FontComboBox.h"
#include "editorservices/TextLayoutApply.h"
#include "editorservices/VQEditControl.h"

namespace edsvc {

namespace {

// Limits of the number boxes, not of the stored data. A spin box clamps what it is given: a new
// layout with FontSize 0 shows as 1, yet keeps 0 until the user changes the box, because filling
// runs under updating_.
constexpr int kMinFontSize = 1, kMaxFontSize = 400, kMaxExtraSpacing = 99;

QSpinBox* MakeSpin(QWidget* Parent, int Min, int Max) {
  auto* spin = new QSpinBox(Parent);
  spin->setRange(Min, Max);
  return spin;
}

// Creates one radio button per entry of Radios and stores it through the given pointer, so the
// dialog's members are set as a side effect. Captions are matched by position and must be at least
// as many as the radios. The box gets a vertical layout, which callers use to add a further check
// box below the radios.
QGroupBox* MakeRadioBox(QWidget* Parent, const QString& Title, std::initializer_list<QRadioButton**> Radios,
                        const QStringList& Captions) {
  auto* box = new QGroupBox(Title, Parent);
  auto* layout = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  int i = 0;
  for (QRadioButton** r : Radios) {
    *r = new QRadioButton(Captions[i++], box);
    group->addButton(*r);
    layout->addWidget(*r);
  }
  return box;
}

void SetChecked(QRadioButton* R, bool On) {
  // Unchecking the one checked radio of an exclusive group needs the group's exclusiveness lifted for a moment.
  QButtonGroup* g = R->group();
  if (!On && g) g->setExclusive(false);
  R->setChecked(On);
  if (!On && g) g->setExclusive(true);
}

}  // namespace

// BuildControls must run before Connect, which uses the widget pointers it sets. It also means
// that values set while building reach no handler.
TFormTextLayout::TFormTextLayout(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(tr("Text Layout Configurations"));
  BuildControls();
  Connect();
}

// Defined here, where TFormCaret is a complete type, as the deletion through formCaret_ needs.
TFormTextLayout::~TFormTextLayout() = default;

// Creates the widgets and arranges them, without connecting anything. BuildFontBoxes and
// BuildCaretBox also set GroupFallback and GroupCarets, so both must have run before the grid at
// the end places those groups.
void TFormTextLayout::BuildControls() {
  auto* boxList = new QGroupBox(tr("Configurations"), this);
  ListLayouts = new QListWidget(boxList);
  BtnNew = new QPushButton(tr("&New"), boxList);
  BtnDelete = new QPushButton(tr("&Delete"), boxList);
  BtnUp = new QPushButton(tr("&Up"), boxList);
  BtnDown = new QPushButton(tr("Do&wn"), boxList);
  auto* listLayout = new QVBoxLayout(boxList);
  listLayout->addWidget(ListLayouts);
  auto* listButtons = new QHBoxLayout;
  for (QPushButton* b : {BtnNew, BtnDelete, BtnUp, BtnDown}) listButtons->addWidget(b);
  listLayout->addLayout(listButtons);

  auto* boxName = new QGroupBox(tr("Name"), this);
  EditName = new QLineEdit(boxName);
  EditSample = new TVQStringEditorControl(boxName);
  UndoSample = new TUndoBase(this);
  EditSample->SetUndo(UndoSample);
  EditSample->SetText(kCaretSampleText);
  EditSample->setMinimumHeight(64);
  auto* nameLayout = new QVBoxLayout(boxName);
  nameLayout->addWidget(EditName);
  nameLayout->addWidget(new QLabel(tr("Sample:"), boxName));
  nameLayout->addWidget(EditSample);

  QGroupBox* boxKind =
      MakeRadioBox(this, tr("Layout"), {&RadioLTR, &RadioLTRMono, &RadioUniscribeLTR, &RadioUniscribeRTL},
                   {tr("Left to right"), tr("Monospaced"), tr("Complex script, left to right"),
                    tr("Complex script, right to left")});
  CheckFullWidth = new QCheckBox(tr("&Full-width characters take two cells"), boxKind);
  boxKind->layout()->addWidget(CheckFullWidth);
  GroupCaretDirection = MakeRadioBox(this, tr("Caret movement"), {&RadioCaretMonoDi, &RadioCaretBiDi},
                                     {tr("Logical"), tr("Bidirectional")});
  CheckCaretComplex = new QCheckBox(tr("Stop at &word boundaries of the script"), GroupCaretDirection);
  GroupCaretDirection->layout()->addWidget(CheckCaretComplex);
  GroupWordChars =
      MakeRadioBox(this, tr("Word characters"), {&RadioWordCharsWord, &RadioWordCharsSymbol, &RadioWordCharsGraph},
                   {tr("Letters and digits"), tr("Also symbols"), tr("All visible characters")});
  GroupSelect = MakeRadioBox(this, tr("Word selection"), {&RadioSelectWord, &RadioSelectTillNextWord},
                             {tr("The word"), tr("Up to the next word")});

  QGroupBox* boxFont = BuildFontBoxes();

  auto* boxSpacing = new QGroupBox(tr("Extra spacing (pixels)"), this);
  EditExtraFontHeight = MakeSpin(boxSpacing, -kMaxExtraSpacing, kMaxExtraSpacing);
  EditExtraLineSpacing = MakeSpin(boxSpacing, -kMaxExtraSpacing, kMaxExtraSpacing);
  EditExtraFontWidth = MakeSpin(boxSpacing, -kMaxExtraSpacing, kMaxExtraSpacing);
  auto* spacingLayout = new QGridLayout(boxSpacing);
  int row = 0;
  for (auto [caption, edit] :
       {std::pair{tr("Character height:"), EditExtraFontHeight}, std::pair{tr("Line spacing:"), EditExtraLineSpacing},
        std::pair{tr("Character width:"), EditExtraFontWidth}}) {
    spacingLayout->addWidget(new QLabel(caption, boxSpacing), row, 0);
    spacingLayout->addWidget(edit, row++, 1);
  }

  BuildCaretBox();

  BtnOK = new QPushButton(tr("OK"), this);
  BtnCancel = new QPushButton(tr("Cancel"), this);
  BtnHelp = new QPushButton(tr("&Help"), this);
  // Qt makes push buttons in a dialog auto-default, so Enter could press whichever of them has the
  // focus. The search covers nested widgets but finds only buttons that already exist, hence its
  // place after the last one is created. OK then becomes the button for Enter.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  BtnOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {BtnOK, BtnCancel, BtnHelp}) buttons->addWidget(b);

  auto* grid = new QGridLayout;
  grid->addWidget(boxName, 0, 0, 1, 3);
  grid->addWidget(boxKind, 1, 0);
  grid->addWidget(GroupCaretDirection, 1, 1);
  grid->addWidget(GroupWordChars, 1, 2);
  grid->addWidget(boxFont, 2, 0);
  grid->addWidget(GroupFallback, 2, 1);
  grid->addWidget(GroupSelect, 2, 2);
  grid->addWidget(boxSpacing, 3, 0);
  grid->addWidget(GroupCarets, 3, 1, 1, 2);
  auto* columns = new QHBoxLayout;
  columns->addWidget(boxList);
  columns->addLayout(grid, 1);
  auto* main = new QVBoxLayout(this);
  main->addLayout(columns);
  main->addLayout(buttons);
}

// Returns only the main font's box; the fallback box is left in GroupFallback for the caller to
// place.
QGroupBox* TFormTextLayout::BuildFontBoxes() {
  auto* boxFont = new QGroupBox(tr("Font"), this);
  ComboFontMain = new TscFontComboBox(boxFont);
  CheckFontBitmap = new QCheckBox(tr("Show &bitmap fonts"), boxFont);
  EditFontSize = MakeSpin(boxFont, kMinFontSize, kMaxFontSize);
  CheckBold = new QCheckBox(tr("Bold"), boxFont);
  CheckItalic = new QCheckBox(tr("Italic"), boxFont);
  auto* fontLayout = new QGridLayout(boxFont);
  fontLayout->addWidget(ComboFontMain, 0, 0, 1, 3);
  fontLayout->addWidget(CheckFontBitmap, 1, 0, 1, 3);
  fontLayout->addWidget(EditFontSize, 2, 0);
  fontLayout->addWidget(CheckBold, 2, 1);
  fontLayout->addWidget(CheckItalic, 2, 2);

  GroupFallback = new QGroupBox(tr("Fallback fonts"), this);
  ComboFontFallback = new TscFontComboBox(GroupFallback);
  // Symbol fonts cannot show text; bitmap fonts only join the main list on request (CheckFontBitmap).
  for (TscFontComboBox* combo : {ComboFontMain, ComboFontFallback}) {
    combo->FontTypes = ftTrueTypeAnsi;
    combo->FillFonts();
  }
  ListFonts = new QListWidget(GroupFallback);
  BtnFontAdd = new QPushButton(tr("Add"), GroupFallback);
  BtnFontDelete = new QPushButton(tr("Delete"), GroupFallback);
  BtnFontUp = new QPushButton(tr("Up"), GroupFallback);
  BtnFontDown = new QPushButton(tr("Down"), GroupFallback);
  auto* fallbackLayout = new QGridLayout(GroupFallback);
  fallbackLayout->addWidget(ComboFontFallback, 0, 0, 1, 4);
  fallbackLayout->addWidget(ListFonts, 1, 0, 1, 4);
  int column = 0;
  for (QPushButton* b : {BtnFontAdd, BtnFontDelete, BtnFontUp, BtnFontDown}) fallbackLayout->addWidget(b, 2, column++);
  return boxFont;
}

void TFormTextLayout::BuildCaretBox() {
  GroupCarets = new QGroupBox(tr("Cursor"), this);
  ComboCaretInsert = new QComboBox(GroupCarets);
  ComboCaretOverwrite = new QComboBox(GroupCarets);
  BtnCaretInsert = new QPushButton(tr("..."), GroupCarets);
  BtnCaretOverwrite = new QPushButton(tr("..."), GroupCarets);
  auto* caretLayout = new QGridLayout(GroupCarets);
  caretLayout->addWidget(new QLabel(tr("Insert mode:"), GroupCarets), 0, 0);
  caretLayout->addWidget(ComboCaretInsert, 0, 1);
  caretLayout->addWidget(BtnCaretInsert, 0, 2);
  caretLayout->addWidget(new QLabel(tr("Overwrite mode:"), GroupCarets), 1, 0);
  caretLayout->addWidget(ComboCaretOverwrite, 1, 1);
  caretLayout->addWidget(BtnCaretOverwrite, 1, 2);
}

// Wires each control to the field it edits. Simple fields go through Store, which drops changes
// made while the controls are being filled; the layout kind and the two caret choices have their
// own handlers with the same guard.
void TFormTextLayout::Connect() {
  ConnectList();
  ConnectFonts();
  // A change of radio raises toggled twice, off for the old one and on for the new one. Reacting
  // to the latter alone gives one KindChanged per choice.
  for (QRadioButton* r : {RadioLTR, RadioLTRMono, RadioUniscribeLTR, RadioUniscribeRTL})
    connect(r, &QRadioButton::toggled, this, [this](bool On) {
      if (On) KindChanged();
    });
  // Ties a button to a bool field through a pointer to member. For a pair of radios, connecting
  // one is enough: choosing the logical caret movement switches RadioCaretBiDi off, and that
  // signal stores false in CaretBiDi.
  auto storeBool = [this](QAbstractButton* B, bool TTextLayoutConfig::*Field) {
    connect(B, &QAbstractButton::toggled, this, [this, Field](bool On) { Store([&](auto& c) { c.*Field = On; }); });
  };
  storeBool(CheckFullWidth, &TTextLayoutConfig::FullWidth);
  storeBool(RadioCaretBiDi, &TTextLayoutConfig::CaretBiDi);
  storeBool(CheckCaretComplex, &TTextLayoutConfig::CaretComplex);
  storeBool(RadioSelectTillNextWord, &TTextLayoutConfig::SelectTillNextWord);
  // Each connection captures its own copy of value, so the three radios store 0, 1 and 2 in the
  // order listed. These are the numbers WordCharsMask and ListLayoutsClick expect, so the order of
  // the radios matters.
  uint8_t value = 0;
  for (QRadioButton* r : {RadioWordCharsWord, RadioWordCharsSymbol, RadioWordCharsGraph}) {
    connect(r, &QRadioButton::toggled, this, [this, value](bool On) {
      if (On) Store([value](auto& c) { c.WordChars = value; });
    });
    ++value;
  }
  // Loop bindings are captured by init-capture (here and below): clang before 16 cannot capture a structured
  // binding by name.
  for (auto [box, bit] : {std::pair{CheckBold, fsBold}, std::pair{CheckItalic, fsItalic}})
    connect(box, &QCheckBox::toggled, this,
            [this, bit = bit](bool On) { Store([&](auto& c) { c.Style = On ? (c.Style | bit) : (c.Style & ~bit); }); });
  connect(EditFontSize, &QSpinBox::valueChanged, this, [this](int V) { Store([V](auto& c) { c.FontSize = V; }); });
  for (auto [edit, field] : {std::pair{EditExtraFontHeight, &TTextLayoutConfig::ExtraFontHeight},
                             std::pair{EditExtraLineSpacing, &TTextLayoutConfig::ExtraLineSpacing},
                             std::pair{EditExtraFontWidth, &TTextLayoutConfig::ExtraFontWidth}})
    connect(edit, &QSpinBox::valueChanged, this,
            [this, field = field](int V) { Store([field, V](auto& c) { c.*field = V; }); });
  // Bypasses Store because only the caret has changed and the whole layout need not be applied
  // again. The sample takes the new caret only while it is in insert mode; otherwise the index is
  // just stored. A negative index comes from an emptied combo box and is ignored.
  connect(ComboCaretInsert, &QComboBox::currentIndexChanged, this, [this](int I) {
    if (updating_ || current_ == nullptr || I < 0) return;
    current_->CaretInsert = I;
    if (TVQEditorText* t = EditSample->TextEditor(); t && !t->Overwrite)
      ApplyCaretConfig(carets_.Config(carets_.Limit(I)), *EditSample);
  });
  // The counterpart for overwrite mode: the sample changes its caret at once only while it is
  // overwriting.
  connect(ComboCaretOverwrite, &QComboBox::currentIndexChanged, this, [this](int I) {
    if (updating_ || current_ == nullptr || I < 0) return;
    current_->CaretOverwrite = I;
    if (TVQEditorText* t = EditSample->TextEditor(); t && t->Overwrite)
      ApplyCaretConfig(carets_.Config(carets_.Limit(I)), *EditSample);
  });
  connect(BtnCaretInsert, &QPushButton::clicked, this, [this] { CaretButtonClick(false); });
  connect(BtnCaretOverwrite, &QPushButton::clicked, this, [this] { CaretButtonClick(true); });
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnHelp, &QPushButton::clicked, this, [this] {
    if (OnHelp) OnHelp(*this);
  });
}

// Connects the commands that change the list itself. New, Delete, Up and Down follow one order:
// change items_, mirror it in ListLayouts with updating_ set, then call SelectRow, which sets
// current_ afresh from the changed list.
void TFormTextLayout::ConnectList() {
  connect(ListLayouts, &QListWidget::currentRowChanged, this, [this](int) {
    if (!updating_) ListLayoutsClick();
  });
  connect(BtnNew, &QPushButton::clicked, this, [this] {
    // A new layout starts as a copy of the current one, so editing it leaves the source alone.
    // Without a current layout it starts with every field 0, false or empty.
    std::unique_ptr<TTextLayoutConfig> c = current_ ? current_->Clone() : std::make_unique<TTextLayoutConfig>();
    const int row = items_.Add(kNewTextLayoutName, std::move(c));
    updating_ = true;
    ListLayouts->addItem(QString::fromStdU16String(kNewTextLayoutName));
    updating_ = false;
    SelectRow(row);
  });
  connect(BtnDelete, &QPushButton::clicked, this, [this] {
    const int row = ListLayouts->currentRow();
    // The last remaining layout cannot be deleted, so a list that had items never becomes empty
    // here.
    if (row < 0 || items_.Count() <= 1) return;
    // current_ points into items_, so it is cleared before the layout it refers to is deleted.
    current_ = nullptr;
    items_.Delete(row);
    // Removing the current row makes Qt choose another one and signal it. The flag holds that back
    // until both lists agree again.
    updating_ = true;
    delete ListLayouts->takeItem(row);
    updating_ = false;
    // The item that followed takes the selection, or the new last one at the end: of eight rows,
    // deleting row 2 selects row 2 again, while deleting row 7 gives min(7, 6) = 6.
    SelectRow(std::min(row, items_.Count() - 1));
  });
  for (auto [button, step] : {std::pair{BtnUp, -1}, std::pair{BtnDown, 1}}) {
    connect(button, &QPushButton::clicked, this, [this, step = step] {
      const int row = ListLayouts->currentRow(), to = row + step;
      if (row < 0 || to < 0 || to >= items_.Count()) return;
      items_.Move(row, to);
      updating_ = true;
      // The row is taken out before it is inserted, so the target counts positions in the
      // shortened list. Moving row 2 down in 0 1 2 3 leaves 0 1 3, and inserting at 3 gives 0 1 3
      // 2.
      ListLayouts->insertItem(to, ListLayouts->takeItem(row));
      updating_ = false;
      SelectRow(to);
    });
  }
  // textEdited reports only the user's typing, not the setText done on a change of row. The name
  // belongs to the list item rather than to the layout, so neither Store nor the sample is
  // involved.
  connect(EditName, &QLineEdit::textEdited, this, [this](const QString& Text) {
    const int row = ListLayouts->currentRow();
    if (updating_ || row < 0) return;
    items_.SetName(row, Text.toStdU16String());
    ListLayouts->item(row)->setText(Text);
  });
}

void TFormTextLayout::ConnectFonts() {
  ComboFontMain->OnClick = [this](TscFontComboBox& B) {
    Store([&B](auto& c) { c.FontName = B.FontName().toStdU16String(); });
  };
  // Deliberately runs even while updating_ is set: KindChanged ticks and clears this box from code
  // and relies on the list of fonts following. The choice between screen and printer fonts is
  // passed on unchanged.
  connect(CheckFontBitmap, &QCheckBox::toggled, this, [this](bool On) {
    ComboFontMain->SetFontKinds(On ? TFontTypes(ftTrueTypeAnsi | ftRaster) : TFontTypes(ftTrueTypeAnsi),
                                ComboFontMain->PrinterFonts);
  });
  ComboFontFallback->OnClick = [this](TscFontComboBox& B) {
    // Add is offered only for a name not yet in the list. MatchFixedString ignores case, so
    // "arial" counts as a duplicate of "Arial".
    BtnFontAdd->setEnabled(!B.FontName().isEmpty() &&
                           ListFonts->findItems(B.FontName(), Qt::MatchFixedString).isEmpty());
  };
  connect(ListFonts, &QListWidget::currentRowChanged, this, [this](int) { ListFontsClick(); });
  connect(BtnFontAdd, &QPushButton::clicked, this, [this] {
    const QString name = ComboFontFallback->FontName();
    // The same test guards the insertion itself, so the rule against empty and duplicate names
    // does not depend on the button's state.
    if (name.isEmpty() || !ListFonts->findItems(name, Qt::MatchFixedString).isEmpty()) return;
    ListFonts->addItem(name);
    ListFonts->setCurrentRow(ListFonts->count() - 1);
    FallbackFromList();
  });
  connect(BtnFontDelete, &QPushButton::clicked, this, [this] {
    const int row = ListFonts->currentRow();
    if (row < 0) return;
    delete ListFonts->takeItem(row);
    FallbackFromList();
    ListFontsClick();
  });
  for (auto [button, step] : {std::pair{BtnFontUp, -1}, std::pair{BtnFontDown, 1}})
    connect(button, &QPushButton::clicked, this, [this, step = step] {
      const int row = ListFonts->currentRow(), to = row + step;
      if (row < 0 || to < 0 || to >= ListFonts->count()) return;
      ListFonts->insertItem(to, ListFonts->takeItem(row));
      ListFonts->setCurrentRow(to);
      FallbackFromList();
    });
}

// Creates the caret dialog on first use and keeps it for later ones. As a member, formCaret_ is
// destroyed before the QDialog base deletes its remaining children.
TFormCaret& TFormTextLayout::FormCaret() {
  if (!formCaret_) formCaret_ = std::make_unique<TFormCaret>(this);
  return *formCaret_;
}

// Runs the dialog on copies; on Cancel the caller's lists and both indices stay as they were. A
// null or empty CaretList means layouts without carets, for which the caret and word settings are
// disabled. On OK, Selected becomes the row chosen last and Other is adjusted to it.
bool TFormTextLayout::Execute(TTextLayoutConfigList& Layouts, TCaretConfigList* CaretList, int& Selected, int& Other) {
  items_.CopyFrom(Layouts);
  editCarets_ = CaretList != nullptr && !CaretList->Empty();
  if (editCarets_) carets_.CopyFrom(*CaretList);
  FillCaretCombos();
  // Layouts for printing choose among the printer's fonts.
  ComboFontMain->SetFontKinds(ComboFontMain->FontTypes, !editCarets_);
  for (QWidget* w : {static_cast<QWidget*>(GroupCaretDirection), static_cast<QWidget*>(GroupWordChars),
                     static_cast<QWidget*>(GroupSelect), static_cast<QWidget*>(GroupCarets)})
    w->setEnabled(editCarets_);
  // Filling the list would otherwise signal a selection halfway through. The row is set silently,
  // and one explicit call of ListLayoutsClick then fills the controls.
  updating_ = true;
  ListLayouts->clear();
  for (int i = 0; i < items_.Count(); ++i) ListLayouts->addItem(QString::fromStdU16String(items_.Name(i)));
  ListLayouts->setCurrentRow(items_.Empty() ? -1 : items_.Limit(Selected));
  updating_ = false;
  ListLayoutsClick();

  const bool ok = exec() == QDialog::Accepted;
  if (ok) {
    // The old selection is kept because AlignOtherDirection may make it the new Other. If the
    // selection goes from a left-to-right layout 0 to a right-to-left layout 5 and Other was 5,
    // Other no longer has the opposite direction and becomes 0.
    const int previous = Selected;
    Layouts = std::move(items_);
    if (editCarets_) *CaretList = std::move(carets_);
    Selected = ListLayouts->currentRow();
    Layouts.AlignOtherDirection(previous, Selected, Other);
  }
  // After OK the layout behind current_ belongs to the caller's list, and after Cancel it is about
  // to be cleared. Dropping the pointer first keeps any later signal from writing through it.
  current_ = nullptr;
  items_.Clear();
  carets_.Clear();
  updating_ = true;
  ListLayouts->clear();
  ComboCaretInsert->clear();
  ComboCaretOverwrite->clear();
  updating_ = false;
  return ok;
}

// Restores the earlier value of updating_ instead of clearing it, so it can be called inside
// another update. Refilling loses the combo boxes' selection, so callers have to set the wanted
// indices afterwards.
void TFormTextLayout::FillCaretCombos() {
  const bool was = updating_;
  updating_ = true;
  for (QComboBox* combo : {ComboCaretInsert, ComboCaretOverwrite}) {
    combo->clear();
    for (int i = 0; i < carets_.Count(); ++i) combo->addItem(QString::fromStdU16String(carets_.Name(i)));
  }
  updating_ = was;
}

// Calls ListLayoutsClick itself instead of relying on the signal, which Qt does not raise when Row
// is already current, as may happen after a deletion.
void TFormTextLayout::SelectRow(int Row) {
  updating_ = true;
  ListLayouts->setCurrentRow(Row);
  updating_ = false;
  ListLayoutsClick();
}

// Loads the selected layout into the controls. updating_ stays set throughout, so that neither the
// clamping of a spin box nor a font shown as a substitute alters the layout. Without a valid row
// current_ becomes null, which turns later edits into no-ops.
void TFormTextLayout::ListLayoutsClick() {
  updating_ = true;
  const int row = ListLayouts->currentRow();
  BtnDelete->setEnabled(items_.Count() > 1 && row >= 0);
  BtnUp->setEnabled(row > 0);
  BtnDown->setEnabled(row >= 0 && row < items_.Count() - 1);
  current_ = row >= 0 && row < items_.Count() ? &items_.Config(row) : nullptr;
  EditName->setText(current_ ? QString::fromStdU16String(items_.Name(row)) : QString());
  if (current_ != nullptr) {
    const TTextLayoutConfig& c = *current_;
    UpdateSample();
    // A stored kind outside the known four shows as complex left to right. It is only displayed
    // so; the stored number changes when the user picks a kind.
    QRadioButton* kind = c.TextLayout == kLayoutLTR          ? RadioLTR
                         : c.TextLayout == kLayoutMono       ? RadioLTRMono
                         : c.TextLayout == kLayoutComplexRTL ? RadioUniscribeRTL
                                                             : RadioUniscribeLTR;
    kind->setChecked(true);
    KindChanged();  // the enabling follows the kind even when the radio was already on
    CheckFullWidth->setChecked(c.FullWidth);
    if (editCarets_) {
      (c.CaretBiDi ? RadioCaretBiDi : RadioCaretMonoDi)->setChecked(true);
      (c.SelectTillNextWord ? RadioSelectTillNextWord : RadioSelectWord)->setChecked(true);
      (c.WordChars == 1   ? RadioWordCharsSymbol
       : c.WordChars == 2 ? RadioWordCharsGraph
                          : RadioWordCharsWord)
          ->setChecked(true);
      CheckCaretComplex->setChecked(c.CaretComplex);
      ComboCaretInsert->setCurrentIndex(carets_.Limit(c.CaretInsert));
      ComboCaretOverwrite->setCurrentIndex(carets_.Limit(c.CaretOverwrite));
    } else {
      // Without carets no choice is shown in these groups, rather than one left from an earlier
      // run. The layout's own values are kept, since nothing is stored during filling.
      for (QRadioButton* r : {RadioCaretBiDi, RadioCaretMonoDi, RadioSelectTillNextWord, RadioSelectWord,
                              RadioWordCharsWord, RadioWordCharsSymbol, RadioWordCharsGraph})
        SetChecked(r, false);
      CheckCaretComplex->setChecked(false);
    }
    const QString font = QString::fromStdU16String(c.FontName);
    ComboFontMain->SetFontName(font);
    // A family this system lacks: the combo box shows the usual proportional one, the layout keeps its name.
    if (ComboFontMain->FontName().compare(font, Qt::CaseInsensitive) != 0)
      ComboFontMain->SetFontName(
          QString::fromStdU16String(ChooseBuiltInLayoutFonts(InstalledFontFamilies()).Proportional));
    CheckBold->setChecked((c.Style & fsBold) != 0);
    CheckItalic->setChecked((c.Style & fsItalic) != 0);
    EditFontSize->setValue(c.FontSize);
    // Clearing and refilling the fallback list raises only ListFontsClick, which updates buttons
    // and the combo box. Fallback is rewritten solely by FallbackFromList, so iterating over it
    // here is not disturbed.
    ListFonts->clear();
    for (const std::u16string& f : c.Fallback) ListFonts->addItem(QString::fromStdU16String(f));
    ListFonts->setCurrentRow(ListFonts->count() > 0 ? 0 : -1);
    EditExtraFontHeight->setValue(c.ExtraFontHeight);
    EditExtraLineSpacing->setValue(c.ExtraLineSpacing);
    EditExtraFontWidth->setValue(c.ExtraFontWidth);
  }
  ListFontsClick();
  updating_ = false;
}

// Does two jobs: it adapts the enabled controls to the chosen radio, which is also needed while a
// layout is being loaded, and it stores the kind and refreshes the sample, which happens only for
// a change by the user.
void TFormTextLayout::KindChanged() {
  const bool complex = RadioUniscribeLTR->isChecked() || RadioUniscribeRTL->isChecked();
  if (editCarets_) {
    RadioCaretBiDi->setEnabled(complex);
    CheckCaretComplex->setEnabled(complex);
  }
  // The enabled state of the check box records whether the last kind was plain. With bitmap fonts
  // ticked, going from plain to shaped saves true and clears the box; going on to the other shaped
  // kind enters neither branch, so the saved true is not overwritten; returning to plain ticks it
  // again.
  if (complex && CheckFontBitmap->isEnabled()) {
    // Shaped text needs outline fonts: bitmap fonts leave the list until a plain kind is chosen again.
    bitmapState_ = CheckFontBitmap->isChecked();
    CheckFontBitmap->setChecked(false);
    CheckFontBitmap->setEnabled(false);
  } else if (!complex && !CheckFontBitmap->isEnabled()) {
    CheckFontBitmap->setEnabled(true);
    CheckFontBitmap->setChecked(bitmapState_);
  }
  GroupFallback->setEnabled(complex);
  ListFontsClick();
  if (updating_ || current_ == nullptr) return;
  current_->TextLayout = RadioUniscribeLTR->isChecked()   ? kLayoutComplexLTR
                         : RadioUniscribeRTL->isChecked() ? kLayoutComplexRTL
                         : RadioLTR->isChecked()          ? kLayoutLTR
                                                          : kLayoutMono;
  UpdateSample();
}

// Brings the fallback buttons into line with the selected row: in a list of three, row 0 disables
// Up and row 2 disables Down. A selected entry is also shown in the combo box above.
void TFormTextLayout::ListFontsClick() {
  const int row = ListFonts->currentRow();
  const QString chosen = ComboFontFallback->FontName();
  BtnFontAdd->setEnabled(!chosen.isEmpty() && ListFonts->findItems(chosen, Qt::MatchFixedString).isEmpty());
  BtnFontDelete->setEnabled(row >= 0);
  BtnFontUp->setEnabled(row > 0);
  BtnFontDown->setEnabled(row >= 0 && row < ListFonts->count() - 1);
  if (row >= 0) ComboFontFallback->SetFontName(ListFonts->item(row)->text());
}

// Rebuilds the layout's whole fallback list from the rows shown. Their order is the order in which
// the fonts are tried, so moving a row counts as a change too.
void TFormTextLayout::FallbackFromList() {
  ListFontsClick();
  Store([this](TTextLayoutConfig& c) {
    c.Fallback.clear();
    for (int i = 0; i < ListFonts->count(); ++i) c.Fallback.push_back(ListFonts->item(i)->text().toStdU16String());
  });
}

// Lets the user edit the carets and choose one for the given mode. EditCarets, when set, replaces
// the built-in caret dialog. Both work on a copy, and a cancelled or emptied list leaves carets_
// unchanged.
void TFormTextLayout::CaretButtonClick(bool Overwrite) {
  QComboBox* own = Overwrite ? ComboCaretOverwrite : ComboCaretInsert;
  TCaretConfigList edited = carets_;
  int index = own->currentIndex();
  const bool ok = EditCarets ? EditCarets(edited, index) : FormCaret().Execute(edited, index);
  if (!ok || edited.Empty()) return;
  carets_ = std::move(edited);
  QComboBox* other = Overwrite ? ComboCaretInsert : ComboCaretOverwrite;
  // Read before FillCaretCombos, which would lose it. The edited list may be shorter, so the index
  // is limited to it before it is set again.
  const int otherIndex = other->currentIndex();
  FillCaretCombos();
  updating_ = true;
  other->setCurrentIndex(carets_.Limit(otherIndex));
  updating_ = false;
  own->setCurrentIndex(carets_.Limit(index));  // stores the index and shows the caret
  // The other mode's combo box was set silently, so its possibly limited index is written to the
  // layout here. The sample is applied again because a caret may look different now even under the
  // same index.
  if (current_ != nullptr) {
    (Overwrite ? current_->CaretInsert : current_->CaretOverwrite) = other->currentIndex();
    UpdateSample();
  }
}

// Applies the current layout to the sample. Without carets to edit, those left in the sample are
// removed first, since the layout is then applied without a caret list.
void TFormTextLayout::UpdateSample() {
  if (current_ == nullptr) return;
  if (editCarets_) {
    ApplyTextLayout(*current_, *EditSample, &carets_);
  } else {
    RemoveCarets(*EditSample);
    ApplyTextLayout(*current_, *EditSample, nullptr);
  }
}

// The common path for user edits: change the current layout, then show the result. It does nothing
// while controls are being filled or without a current layout. Change is called before Store
// returns, which is why callers may capture their arguments by reference.
void TFormTextLayout::Store(const std::function<void(TTextLayoutConfig&)>& Change) {
  if (updating_ || current_ == nullptr) return;
  Change(*current_);
  UpdateSample();
}

}  // namespace edsvc
