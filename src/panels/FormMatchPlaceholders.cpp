// The match placeholder dialog (see FormMatchPlaceholders.h).
#include "panels/FormMatchPlaceholders.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

#include "editorservices/QtText.h"
#include "model/TarvexPlaceholders.h"
#include "pattern/VQPatternPlaceholder.h"
#include "pattern/VQRegexParser.h"
#include "platform/strings.h"
#include "text/VQStringTools.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace panels {

namespace {

using edsvc::ToQ;

// The rows of the list: a heading (no percent sign) or a placeholder with its description.
struct TPlaceholderRow {
  // A leading percent sign marks a placeholder. BuildList, Prepare and UpdatePlaceholder each test
  // only that first character to tell a placeholder from a heading.
  const char* Text;
  const char* Description;
};
// The list shows the rows in this order. A placeholder must both begin and end with a percent
// sign, because UpdatePlaceholder inserts the options before the last character and Example cuts
// one character off each end.
constexpr TPlaceholderRow kRows[] = {
    {"Date and time of the action", ""},
    {"%ACTIONDATE%", "Date the action started"},
    {"%ACTIONTIME%", "Time the action started"},
    {"%ACTIONDAY%", "Day of the month"},
    {"%ACTIONMONTH%", "Month"},
    {"%ACTIONYEAR%", "Year"},
    {"%ACTIONHOUR12%", "Hour on a 12-hour clock"},
    {"%ACTIONHOUR24%", "Hour on a 24-hour clock"},
    {"%ACTIONMIN%", "Minutes"},
    {"%ACTIONSEC%", "Seconds"},
    {"%ACTIONAMPM%", "AM or PM"},
    {"Date, time and size of the file", ""},
    {"%FILEDATE%", "Date the file was last modified"},
    {"%FILETIME%", "Time the file was last modified"},
    {"%FILEDAY%", "Day of the month"},
    {"%FILEMONTH%", "Month"},
    {"%FILEYEAR%", "Year"},
    {"%FILEHOUR12%", "Hour on a 12-hour clock"},
    {"%FILEHOUR24%", "Hour on a 24-hour clock"},
    {"%FILEMIN%", "Minutes"},
    {"%FILESEC%", "Seconds"},
    {"%FILEAMPM%", "AM or PM"},
    {"%FILESIZE%", "Size of the file in bytes"},
    {"%FILESIZEB%", "Size of the file in bytes"},
    {"%FILESIZEKB%", "Size of the file in kilobytes"},
    {"%FILESIZEMB%", "Size of the file in megabytes"},
    {"%FILESIZEGB%", "Size of the file in gigabytes"},
    {"Sections", ""},
    {"%SECTION%", "Text of the section"},
    {"%SECTIONLEFT%", "Section text before the match"},
    {"%SECTIONRIGHT%", "Section text after the match"},
    {"%SECTIONN%", "Number of the section"},
    {"%SECTIONNZ%", "Number of the section, counted from zero"},
    {"%SECTIONNA%", "Number of the section as letters"},
    {"Lines", ""},
    {"%LINE%", "Text of the line"},
    {"%LINELEFT%", "Line text before the match"},
    {"%LINERIGHT%", "Line text after the match"},
    {"%LINEN%", "Line number"},
    {"%LINENZ%", "Line number, counted from zero"},
    {"%LINENA%", "Line number as letters"},
    {"The match", ""},
    {"%MATCH%", "Text of the match"},
    {"%MATCHSTART%", "Position where the match starts"},
    {"%MATCHSTARTZ%", "Position where the match starts, counted from zero"},
    {"%MATCHSTOP%", "Position where the match ends"},
    {"%MATCHSTOPZ%", "Position where the match ends, counted from zero"},
    {"Match numbers", ""},
    {"%MATCHN%", "Number of the match in the action"},
    {"%MATCHNZ%", "Number of the match, counted from zero"},
    {"%MATCHNA%", "Number of the match as letters"},
    {"%MATCHFILEN%", "Number of the match in the file"},
    {"%MATCHFILENZ%", "Number of the match in the file, counted from zero"},
    {"%MATCHFILENA%", "Number of the match in the file as letters"},
    {"%MATCHSECTIONN%", "Number of the match in the section"},
    {"%MATCHSECTIONNZ%", "Number of the match in the section, counted from zero"},
    {"%MATCHSECTIONNA%", "Number of the match in the section as letters"},
    {"%MATCHTERMN%", "Number of the match of this search term"},
    {"%MATCHTERMNZ%", "Number of the match of this term, counted from zero"},
    {"%MATCHTERMNA%", "Number of the match of this term as letters"},
    {"%MATCHFILETERMN%", "Number of the match of this term in the file"},
    {"%MATCHFILETERMNZ%", "Number of the match of this term in the file, counted from zero"},
    {"%MATCHFILETERMNA%", "Number of the match of this term in the file as letters"},
    {"%MATCHSECTIONTERMN%", "Number of the match of this term in the section"},
    {"%MATCHSECTIONTERMNZ%", "Number of the match of this term in the section, counted from zero"},
    {"%MATCHSECTIONTERMNA%", "Number of the match of this term in the section as letters"},
    {"%MATCHCOUNT%", "Number of matches in the file"},
};

// Shown as the example when AddPlaceholder rejects a placeholder in the current context.
constexpr std::u16string_view kNotHere = u"---";
// CutLastStep looks for these characters to find where the last step begins, so each operator
// MathOperator can return must be in here; a missing one would make a cut remove too much.
constexpr std::u16string_view kOperators = u"+-*/";

std::u16string Decimal(int N) { return plat::Utf8ToUtf16(std::to_string(N)); }

}  // namespace

namespace {

// The group box becomes the button's parent, and Qt makes radio buttons with the same parent
// exclude each other. That is why padding, case and arithmetic can each have one choice without a
// button group.
QRadioButton* AddRadio(QWidget* Group, QVBoxLayout* L, const char* Name, const char* Text) {
  auto* r = new QRadioButton(Text, Group);
  r->setObjectName(Name);
  L->addWidget(r);
  return r;
}

// A new spin box starts at 0 and setRange moves that into the range, so a control that needs
// another start value gets it from its builder afterwards.
QSpinBox* MakeSpin(QWidget* Parent, const char* Name, int Min, int Max) {
  auto* s = new QSpinBox(Parent);
  s->setObjectName(Name);
  s->setRange(Min, Max);
  return s;
}

}  // namespace

// The controls are built first, then the default choices are set, then the signals are connected.
// ConnectOptions dereferences the control pointers, so it can't run before the Build methods have
// filled them.
TFormMatchPlaceholders::TFormMatchPlaceholders(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Match Placeholders");
  setObjectName("FormMatchPlaceholders");
  auto* top = new QVBoxLayout(this);
  BuildList(top);
  auto* options = new QHBoxLayout;
  options->addWidget(BuildPadding());
  options->addWidget(BuildCase());
  options->addWidget(BuildArithmetic());
  top->addLayout(options);
  BuildResultAndButtons(top);

  // Checked before ConnectOptions, so these defaults don't run the handlers. The enabled states
  // that go with them are therefore set by hand below.
  RadioPadNone->setChecked(true);
  RadioCaseNone->setChecked(true);
  RadioMathNone->setChecked(true);
  ConnectOptions();
  LabelPad->setEnabled(false);
  EditWidth->setEnabled(false);
  EditCaseAdaptGroup->setEnabled(false);
  // This also reaches UpdatePlaceholder while sample_ is still null. That works because no row is
  // current yet, so it clears the result fields and returns before Example would need the sample.
  RadioMathClick();

  // The sample data, made once.
  sample_ = std::make_unique<TVQEditorDataUnicodeString>(std::u16string(kPlaceholderSampleText));
  // The file date is fixed, so the examples for file dates stay the same from run to run, while
  // those for the action follow the clock.
  fileDate_ = plat::EncodeDateTime({2009, 6, 2, 13, 6, 47, 278});
  moment_ = plat::Now();
  resize(760, 620);
}

// Fills the first two columns from kRows. The Example column stays empty until Prepare, because
// the examples depend on the context passed there.
void TFormMatchPlaceholders::BuildList(QVBoxLayout* Top) {
  ListPlaceholders = new QTreeWidget(this);
  ListPlaceholders->setObjectName("ListPlaceholders");
  ListPlaceholders->setColumnCount(3);
  ListPlaceholders->setHeaderLabels({"Placeholder", "Description", "Example"});
  ListPlaceholders->setRootIsDecorated(false);
  for (const TPlaceholderRow& r : kRows) {
    // Giving the tree as parent both appends the row and hands its ownership to the tree.
    auto* item = new QTreeWidgetItem(ListPlaceholders, {r.Text, r.Description});
    // Headings only look different; they can still become the current row, which UpdatePlaceholder
    // handles by clearing the result.
    if (r.Text[0] != '%') {
      QFont f = item->font(0);
      f.setBold(true);
      item->setFont(0, f);
    }
  }
  ListPlaceholders->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // The stretch factor gives the list the spare height when the dialog grows.
  Top->addWidget(ListPlaceholders, 1);
}

// The width belongs to all the padding kinds except None, so one spin box serves them and is
// disabled while None is chosen.
QWidget* TFormMatchPlaceholders::BuildPadding() {
  auto* pad = new QGroupBox("Padding", this);
  auto* padL = new QVBoxLayout(pad);
  RadioPadNone = AddRadio(pad, padL, "RadioPadNone", "None");
  RadioPadLeft = AddRadio(pad, padL, "RadioPadLeft", "Spaces on the left");
  RadioPadRight = AddRadio(pad, padL, "RadioPadRight", "Spaces on the right");
  RadioPadCenter = AddRadio(pad, padL, "RadioPadCenter", "Centred");
  RadioPadZero = AddRadio(pad, padL, "RadioPadZero", "Leading zeros");
  RadioPadAUpper = AddRadio(pad, padL, "RadioPadAUpper", "Leading A (upper-case letters)");
  RadioPadALower = AddRadio(pad, padL, "RadioPadALower", "Leading a (lower-case letters)");
  LabelPad = new QLabel("Width:", pad);
  // The minimum of 1 keeps a width of zero out of the composed option.
  EditWidth = MakeSpin(pad, "EditWidth", 1, 999);
  EditWidth->setValue(5);
  auto* widthRow = new QHBoxLayout;
  widthRow->addWidget(LabelPad);
  widthRow->addWidget(EditWidth);
  padL->addLayout(widthRow);
  return pad;
}

QWidget* TFormMatchPlaceholders::BuildCase() {
  auto* cas = new QGroupBox("Case", this);
  auto* casL = new QVBoxLayout(cas);
  RadioCaseNone = AddRadio(cas, casL, "RadioCaseNone", "Unchanged");
  RadioCaseUpper = AddRadio(cas, casL, "RadioCaseUpper", "UPPER CASE");
  RadioCaseLower = AddRadio(cas, casL, "RadioCaseLower", "lower case");
  RadioCaseFirst = AddRadio(cas, casL, "RadioCaseFirst", "First letter capital");
  RadioCaseInitial = AddRadio(cas, casL, "RadioCaseInitial", "Initial Capitals");
  RadioCaseAdapt = AddRadio(cas, casL, "RadioCaseAdapt", "Adapt to the match");
  RadioCaseAdaptGroup = AddRadio(cas, casL, "RadioCaseAdaptGroup", "Adapt to group:");
  // Group 0 is a valid choice and is written out, so "Adapt to group" with 0 gives ":A0", which
  // differs from the plain ":A" of "Adapt to the match".
  EditCaseAdaptGroup = MakeSpin(cas, "EditCaseAdaptGroup", 0, 99);
  casL->addWidget(EditCaseAdaptGroup);
  return cas;
}

QWidget* TFormMatchPlaceholders::BuildArithmetic() {
  auto* math = new QGroupBox("Arithmetic", this);
  auto* mathL = new QVBoxLayout(math);
  RadioMathNone = AddRadio(math, mathL, "RadioMathNone", "None");
  RadioMathAdd = AddRadio(math, mathL, "RadioMathAdd", "Add");
  RadioMathSubtract = AddRadio(math, mathL, "RadioMathSubtract", "Subtract");
  RadioMathMultiply = AddRadio(math, mathL, "RadioMathMultiply", "Multiply");
  RadioMathDivide = AddRadio(math, mathL, "RadioMathDivide", "Divide");
  // The operand can't be negative. CutLastStep depends on this: a minus sign in the formula is
  // always an operator and never the sign of a number.
  EditMathOperand = MakeSpin(math, "EditMathOperand", 0, 1000000);
  EditMathOperand->setValue(1);
  mathL->addWidget(EditMathOperand);
  EditMathFormula = new QLineEdit(math);
  EditMathFormula->setObjectName("EditMathFormula");
  // Read-only, so the formula can only be a run of steps, each an operator followed by digits, as
  // AppendStep writes them.
  EditMathFormula->setReadOnly(true);
  mathL->addWidget(EditMathFormula);
  auto* steps = new QHBoxLayout;
  BtnMathMore = new QPushButton("More", math);
  BtnMathMore->setObjectName("BtnMathMore");
  BtnMathLess = new QPushButton("Less", math);
  BtnMathLess->setObjectName("BtnMathLess");
  steps->addWidget(BtnMathMore);
  steps->addWidget(BtnMathLess);
  mathL->addLayout(steps);
  return math;
}

void TFormMatchPlaceholders::BuildResultAndButtons(QVBoxLayout* Top) {
  auto* result = new QGridLayout;
  EditPlaceholder = new QLineEdit(this);
  EditPlaceholder->setObjectName("EditPlaceholder");
  // Execute returns the text of this field, so it must hold only what UpdatePlaceholder composed.
  EditPlaceholder->setReadOnly(true);
  EditExample = new QLineEdit(this);
  EditExample->setObjectName("EditExample");
  EditExample->setReadOnly(true);
  result->addWidget(new QLabel("Placeholder:", this), 0, 0);
  result->addWidget(EditPlaceholder, 0, 1);
  result->addWidget(new QLabel("Example:", this), 1, 0);
  result->addWidget(EditExample, 1, 1);
  Top->addLayout(result);

  auto* buttons = new QDialogButtonBox(this);
  BtnOK = buttons->addButton(QDialogButtonBox::Ok);
  BtnCancel = buttons->addButton(QDialogButtonBox::Cancel);
  BtnHelp = buttons->addButton(QDialogButtonBox::Help);
  BtnOK->setObjectName("BtnOK");
  BtnCancel->setObjectName("BtnCancel");
  BtnHelp->setObjectName("BtnHelp");
  // These connections end the modal loop with the result code that Execute compares with Accepted.
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Top->addWidget(buttons);
}

// Every option composes the placeholder again.
void TFormMatchPlaceholders::ConnectOptions() {
  // Switching a radio button emits toggled twice, once for the button going off and once for the
  // one going on. The handlers below act only on the second, so one click composes the placeholder
  // once.
  for (QRadioButton* r :
       {RadioPadNone, RadioPadLeft, RadioPadRight, RadioPadCenter, RadioPadZero, RadioPadAUpper, RadioPadALower})
    QObject::connect(r, &QRadioButton::toggled, this, [this](bool On) {
      if (!On) return;
      const bool padded = !RadioPadNone->isChecked();
      LabelPad->setEnabled(padded);
      EditWidth->setEnabled(padded);
      UpdatePlaceholder();
    });
  for (QRadioButton* r : {RadioCaseNone, RadioCaseUpper, RadioCaseLower, RadioCaseFirst, RadioCaseInitial,
                          RadioCaseAdapt, RadioCaseAdaptGroup})
    QObject::connect(r, &QRadioButton::toggled, this, [this](bool On) {
      if (!On) return;
      EditCaseAdaptGroup->setEnabled(RadioCaseAdaptGroup->isChecked());
      UpdatePlaceholder();
    });
  // The arithmetic buttons go through RadioMathClick, since a change of operator must rewrite the
  // formula before the placeholder is composed from it.
  for (QRadioButton* r : {RadioMathNone, RadioMathAdd, RadioMathSubtract, RadioMathMultiply, RadioMathDivide})
    QObject::connect(r, &QRadioButton::toggled, this, [this](bool On) {
      if (On) RadioMathClick();
    });
  QObject::connect(EditWidth, &QSpinBox::valueChanged, this, [this] { UpdatePlaceholder(); });
  QObject::connect(EditCaseAdaptGroup, &QSpinBox::valueChanged, this, [this] { UpdatePlaceholder(); });
  // A new operand changes the formula's last step, so it takes the route through OperandChange
  // instead of composing directly.
  QObject::connect(EditMathOperand, &QSpinBox::valueChanged, this, [this] { OperandChange(); });
  QObject::connect(BtnMathMore, &QPushButton::clicked, this, [this] { MathMore(); });
  QObject::connect(BtnMathLess, &QPushButton::clicked, this, [this] { MathLess(); });
  QObject::connect(ListPlaceholders, &QTreeWidget::currentItemChanged, this, [this] { UpdatePlaceholder(); });
}

// Defined here, where the class of the sample text is complete, as deleting sample_ requires.
TFormMatchPlaceholders::~TFormMatchPlaceholders() = default;

// Stores the context first, because Example reads it for each row. The time is taken once before
// the loop, so all action rows show the same moment even if the clock moves on meanwhile.
void TFormMatchPlaceholders::Prepare(const TPlaceholderContext& Context) {
  context_ = Context;
  moment_ = plat::Now();
  for (int i = 0; i < ListPlaceholders->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListPlaceholders->topLevelItem(i);
    const std::u16string text = item->text(0).toStdU16String();
    // The names in kRows are already upper case, so Example needn't convert them. A heading
    // repeats its own text in this column.
    item->setText(2, ToQ(text.starts_with(u'%') ? Example(text, false) : text));
  }
  // A row may still be current from an earlier use, and its example can differ in the new context.
  UpdatePlaceholder();
}

// An empty result means either that the dialog was cancelled or that it was accepted with no
// placeholder row current; the caller can't tell the two apart.
std::u16string TFormMatchPlaceholders::Execute(const TPlaceholderContext& Context) {
  Prepare(Context);
  if (exec() != QDialog::Accepted) return {};
  return EditPlaceholder->text().toStdU16String();
}

// Compares the whole text of the first column, case-sensitively and with the percent signs, so
// "%LINEN%" is found but "%LINEN:5Z%" is not. Changing the current row composes the placeholder
// through currentItemChanged. When nothing matches, the current row stays as it was.
bool TFormMatchPlaceholders::SelectPlaceholder(const std::u16string& Placeholder) {
  for (int i = 0; i < ListPlaceholders->topLevelItemCount(); ++i)
    if (ListPlaceholders->topLevelItem(i)->text(0).toStdU16String() == Placeholder) {
      ListPlaceholders->setCurrentItem(ListPlaceholders->topLevelItem(i));
      return true;
    }
  return false;
}

// Composes the result from the current row and the options in the fixed order padding, case,
// arithmetic. With %MATCHN%, leading zeros of width 5, upper case and the formula "+1", the result
// is "%MATCHN:5Z:U:+1%".
void TFormMatchPlaceholders::UpdatePlaceholder() {
  if (updating_) return;
  QTreeWidgetItem* item = ListPlaceholders->currentItem();
  if (item == nullptr || !item->text(0).startsWith('%')) {
    EditPlaceholder->clear();
    EditExample->clear();
    return;
  }
  std::u16string text = item->text(0).toStdU16String();
  std::u16string opts;
  const std::u16string width = Decimal(EditWidth->value());
  // The buttons of a group exclude each other, so at most one of these tests adds a padding option
  // although they aren't chained with else.
  if (RadioPadLeft->isChecked()) opts += u":" + width + u"L";
  if (RadioPadRight->isChecked()) opts += u":" + width + u"R";
  if (RadioPadCenter->isChecked()) opts += u":" + width + u"C";
  if (RadioPadZero->isChecked()) opts += u":" + width + u"Z";
  if (RadioPadAUpper->isChecked()) opts += u":" + width + u"A";
  if (RadioPadALower->isChecked()) {
    // Lower-case letters are asked for by the placeholder written in lower case.
    text = UnicodeLowerCase(text);
    // The options are collected apart from the name, so lowering the name leaves their letters
    // alone. The case of this letter matters: "a" here, "A" for the upper-case kind.
    opts += u":" + width + u"a";
  }
  if (RadioCaseUpper->isChecked()) opts += u":U";
  if (RadioCaseLower->isChecked()) opts += u":L";
  if (RadioCaseFirst->isChecked()) opts += u":F";
  if (RadioCaseInitial->isChecked()) opts += u":I";
  if (RadioCaseAdapt->isChecked()) opts += u":A";
  if (RadioCaseAdaptGroup->isChecked()) opts += u":A" + Decimal(EditCaseAdaptGroup->value());
  // The formula alone decides whether arithmetic is added, not the radio buttons, so it must be
  // kept in step with them.
  const std::u16string formula = EditMathFormula->text().toStdU16String();
  if (!formula.empty()) opts += u":" + formula;
  // Inserts before the closing percent sign: "%LINEN%" has 7 characters, so the options go in at
  // index 6.
  text.insert(text.size() - 1, opts);
  EditPlaceholder->setText(ToQ(text));
  // The name may have been lowered for the lower-case letters, so Example is told to raise it
  // again before looking it up.
  EditExample->setText(ToQ(Example(text, true)));
}

// Evaluates one placeholder by adding it to a set of its own, filling that set with sample values
// and reading the value back. Nothing is kept between calls. Text that doesn't parse gives an
// empty example.
std::u16string TFormMatchPlaceholders::Example(const std::u16string& Text, bool UpperName) const {
  auto options = std::make_unique<TPlaceholderOptions>();
  std::u16string bare;
  // The length test protects the subtraction below, which would wrap around for text shorter than
  // two characters.
  if (!options->ParsePlaceholder(Text, bare) || bare.size() < 2) return {};
  // A placeholder without options is passed on with a null pointer rather than an empty options
  // object.
  if (options->IsEmpty()) options.reset();
  // Drops the percent sign at each end: "%SECTIONN%" has 10 characters, so 8 are taken from index
  // 1.
  std::u16string name = bare.substr(1, bare.size() - 2);
  if (UpperName) name = UnicodeUpperCase(name);
  TTarvexPlaceholders set;
  TTarvexPlaceholder* p = nullptr;
  try {
    p = set.AddPlaceholder(Text, name, std::move(options), context_.PartKind, 0, context_.SectionsUsed,
                           context_.LineNumbersUsed, context_.InReplacement, 0, static_cast<int64_t>(Text.size()));
  } catch (const ERegexParser&) {
    // The exception ends here, so one rejected placeholder doesn't stop Prepare from filling the
    // remaining rows.
    return std::u16string(kNotHere);
  }
  if (p == nullptr) return {};
  FillSampleValues(set);
  return p->Value;
}

// Example puts a single placeholder into the set, so the first list found not empty is the one to
// fill and the chain stops there. A set with placeholders in several lists would get only the
// first of them filled.
void TFormMatchPlaceholders::FillSampleValues(TTarvexPlaceholders& Set) const {
  const TVQEditorData& text = *sample_;
  const std::array<int32_t, 1> runTerms{386}, fileTerms{14}, sectionTerms{0};
  // Each count is one higher than its partner above (386 and 387, 14 and 15, 0 and 1).
  // UpdateMatchNumbers gets the lower ones and UpdateMatch the higher, so the two sets must be
  // changed together.
  const std::array<int32_t, 1> runTermsAfter{387}, fileTermsAfter{15}, sectionTermsAfter{1};
  if (!Set.Empty(plAction)) {
    Set.UpdateActionDate(moment_);
  } else if (!Set.Empty(plFile)) {
    Set.UpdateFileInfo(fileDate_, kPlaceholderSampleFileSize);
  } else if (!Set.Empty(plSectioning)) {
    Set.UpdateSectionNumber(kPlaceholderSampleSectionNumber);
  } else if (!Set.Empty(plSection)) {
    // The whole sample text serves as the section, from 0 to its size.
    Set.UpdateSection(0, text.Size, 1, text);
  } else if (!Set.Empty(plMatchNumber)) {
    Set.UpdateMatchNumbers(478, 27, 2, runTerms, fileTerms, sectionTerms);
  } else if (!Set.Empty(plMatch)) {
    Set.UpdateMatch(0, text.Size, kPlaceholderSampleMatchStart, kPlaceholderSampleMatchStop, &text, text, runTermsAfter,
                    fileTermsAfter, sectionTermsAfter, 0);
  }
}

// ---- Arithmetic steps.

char16_t TFormMatchPlaceholders::MathOperator() const {
  // Returns 0 when None is chosen, which the callers take to mean that there is no step to write.
  if (RadioMathAdd->isChecked()) return u'+';
  if (RadioMathSubtract->isChecked()) return u'-';
  if (RadioMathMultiply->isChecked()) return u'*';
  if (RadioMathDivide->isChecked()) return u'/';
  return 0;
}

// Cuts from the last operator to the end: "+5*3" becomes "+5", and "+5" becomes empty. A formula
// that is already empty stays so.
void TFormMatchPlaceholders::CutLastStep() {
  const std::u16string f = EditMathFormula->text().toStdU16String();
  const size_t at = f.find_last_of(kOperators);
  EditMathFormula->setText(at == std::u16string::npos ? QString() : ToQ(f.substr(0, at)));
}

// Adds the chosen operator and operand at the end: "+5" with Multiply and 3 becomes "+5*3".
// QString::number writes plain digits without group separators, so the step holds nothing but
// operator and number.
void TFormMatchPlaceholders::AppendStep() {
  const char16_t op = MathOperator();
  if (op == 0) return;
  EditMathFormula->setText(EditMathFormula->text() + QChar(op) + QString::number(EditMathOperand->value()));
}

// The new step starts as a copy of the current operator and operand. Later changes to either
// control then edit this step and leave the earlier ones alone.
void TFormMatchPlaceholders::MathMore() {
  AppendStep();
  UpdatePlaceholder();
}

// The controls keep their values, so after a cut they may not match the step that is now last. The
// next change of operand or operator replaces that step with what the controls show.
void TFormMatchPlaceholders::MathLess() {
  CutLastStep();
  UpdatePlaceholder();
}

void TFormMatchPlaceholders::OperandChange() {
  // With None chosen the formula is already empty and has no step to replace.
  if (MathOperator() == 0) return;
  // Cutting and appending replaces the last step only: "+5*3" with Multiply chosen and the operand
  // changed to 4 becomes "+5*4".
  CutLastStep();
  AppendStep();
  UpdatePlaceholder();
}

// Brings the formula and the enabled states into line with the chosen operator. Coming from None
// with the operand at 1, Add gives "+1"; switching from Multiply to Divide turns "+5*3" into
// "+5/3".
void TFormMatchPlaceholders::RadioMathClick() {
  const bool on = MathOperator() != 0;
  EditMathOperand->setEnabled(on);
  BtnMathMore->setEnabled(on);
  BtnMathLess->setEnabled(on);
  if (!on) {
    // Choosing None drops all steps, not just the last. If they stayed, UpdatePlaceholder would go
    // on adding them to the placeholder.
    EditMathFormula->clear();
  } else {
    CutLastStep();
    AppendStep();
  }
  UpdatePlaceholder();
}

}  // namespace panels
