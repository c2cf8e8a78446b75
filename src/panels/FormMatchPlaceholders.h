// The dialog that composes a match placeholder: the user picks a placeholder from the list, adds padding, a case
// conversion and arithmetic steps, and gets the composed text (for example %MATCH:5L:U%) to insert into the focused
// search or replacement box. Each row shows an example computed by the real placeholder set from fixed sample data;
// a placeholder that cannot be used where the box is shows "---".
//
// The panel creates the form on first use and keeps it: the chosen options and the formula stay for the next call,
// and the sample data is made once.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "platform/datetime.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QVBoxLayout;
class TVQEditorDataUnicodeString;
class TTarvexPlaceholders;

namespace panels {

// The sample data every example is computed from.
inline constexpr char16_t kPlaceholderSampleText[] = u"All say Tarvex rocks!";
inline constexpr int64_t kPlaceholderSampleMatchStart = 16;  // bytes of the UTF-16 text: "Tarvex"
inline constexpr int64_t kPlaceholderSampleMatchStop = 28;
inline constexpr int64_t kPlaceholderSampleFileSize = 3735928559;  // hex DEADBEEF
inline constexpr int64_t kPlaceholderSampleSectionNumber = 123;

// Where the box whose placeholder is composed lies.
struct TPlaceholderContext {
  uint8_t PartKind = 2;  // 0 file filter, 1 sectioning, 2 main, 3 extra processing, 4 context
  bool SectionsUsed = false;
  bool LineNumbersUsed = false;
  bool InReplacement = true;
};

class TFormMatchPlaceholders : public QDialog {
 public:
  explicit TFormMatchPlaceholders(QWidget* Parent = nullptr);
  ~TFormMatchPlaceholders() override;

  // Shows the dialog modally for Context; the composed placeholder on OK, else empty.
  std::u16string Execute(const TPlaceholderContext& Context);
  // Stores the context and fills the example column (what showing the dialog does).
  void Prepare(const TPlaceholderContext& Context);
  // Composes the placeholder of the selected row with the chosen options into EditPlaceholder and EditExample.
  void UpdatePlaceholder();
  // The example of Text (a placeholder with options) in the current context: its value from the sample data, ""
  // when it has none or its options do not parse, "---" when it cannot be used here. UpperName: the set is asked
  // for the name in upper case.
  std::u16string Example(const std::u16string& Text, bool UpperName) const;
  // Selects the row of Placeholder (its text between percent signs); false when there is none.
  bool SelectPlaceholder(const std::u16string& Placeholder);

  // The arithmetic steps.
  void MathMore();
  void MathLess();

 private:
  // The controls carry their names as object names: tests find them by those.
  QTreeWidget* ListPlaceholders = nullptr;
  QLineEdit *EditPlaceholder = nullptr, *EditExample = nullptr, *EditMathFormula = nullptr;
  QRadioButton *RadioPadNone = nullptr, *RadioPadLeft = nullptr, *RadioPadRight = nullptr, *RadioPadCenter = nullptr,
               *RadioPadZero = nullptr, *RadioPadAUpper = nullptr, *RadioPadALower = nullptr;
  QRadioButton *RadioCaseNone = nullptr, *RadioCaseUpper = nullptr, *RadioCaseLower = nullptr,
               *RadioCaseFirst = nullptr, *RadioCaseInitial = nullptr, *RadioCaseAdapt = nullptr,
               *RadioCaseAdaptGroup = nullptr;
  QRadioButton *RadioMathNone = nullptr, *RadioMathAdd = nullptr, *RadioMathSubtract = nullptr,
               *RadioMathMultiply = nullptr, *RadioMathDivide = nullptr;
  QLabel* LabelPad = nullptr;
  // The edits with their up-down arrows.
  QSpinBox *EditWidth = nullptr, *EditCaseAdaptGroup = nullptr, *EditMathOperand = nullptr;
  QPushButton *BtnMathMore = nullptr, *BtnMathLess = nullptr, *BtnOK = nullptr, *BtnCancel = nullptr,
              *BtnHelp = nullptr;

  // The dialog's parts, built in the order they stand.
  void BuildList(QVBoxLayout* Top);
  QWidget* BuildPadding();
  QWidget* BuildCase();
  QWidget* BuildArithmetic();
  void BuildResultAndButtons(QVBoxLayout* Top);
  void ConnectOptions();
  void FillSampleValues(TTarvexPlaceholders& Set) const;
  // The selected operator ('+', '-', '*', '/'), or 0 for none.
  char16_t MathOperator() const;
  // Cuts the formula before its last operator (empty when it has none).
  void CutLastStep();
  void AppendStep();
  void RadioMathClick();
  void OperandChange();

  TPlaceholderContext context_;
  TDateTime moment_ = 0;
  TDateTime fileDate_ = 0;
  std::unique_ptr<TVQEditorDataUnicodeString> sample_;
  bool updating_ = false;
};

}  // namespace panels
