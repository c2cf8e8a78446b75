// The dialog in which the user edits the list of caret configurations (TFormCaret), opened from the text layout
// dialog.
//
// The dialog edits clones: Execute fills its own list with copies of the caller's items, OK hands the copies back
// in the dialog's order and Cancel drops them, so the caller's list changes only on OK. A sample editor shows the
// caret being edited on a text of both writing directions, and the controls a shape does not use are disabled.
// The last item cannot be deleted: the text layouts refer to carets by index, and the list is never empty.
#pragma once

#include <QDialog>
#include <functional>

#include "editorservices/CaretConfig.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class TUndoBase;
class TVQStringEditorControl;

namespace edsvc {

class TColorCombButton;

// The text of the sample: a left-to-right and a right-to-left word, so that a caret can be tried in both.
inline constexpr char16_t kCaretSampleText[] = u"Latin \u0627\u0644\u0639\u0631\u0628\u064A\u0629";
// The name of an item added with New.
inline constexpr char16_t kNewCaretName[] = u"New cursor configuration";

class TFormCaret : public QDialog {
 public:
  QListWidget* ListCarets;
  QPushButton *BtnNew, *BtnDelete, *BtnUp, *BtnDown;
  QLineEdit* EditName;
  QLabel* LabelSample;
  TVQStringEditorControl* EditSample;
  TUndoBase* UndoSample;
  // The radio groups' boxes and their buttons; a button's id is the Shape or Blinking value it stands for.
  QGroupBox *BoxShape, *BoxBlinking;
  QButtonGroup *RadioShape, *RadioBlinking;
  QLabel *LabelWidth, *LabelFlagSize, *LabelHeight;
  QSpinBox *EditWidth, *EditFlagSize, *EditHeight;
  TColorCombButton *BtnColor, *BtnColorAlternate, *BtnColorGhost;
  QPushButton *BtnOK, *BtnCancel, *BtnHelp;

  // Help was asked for (the button does nothing without it).
  std::function<void(TFormCaret& Sender)> OnHelp;

  explicit TFormCaret(QWidget* Parent = nullptr);
  ~TFormCaret() override;

  // Edits clones of List's items with Index selected. OK: List takes the dialog's items, Index the selected one,
  // and the result is true. Cancel: both stay as they were, false.
  bool Execute(TCaretConfigList& List, int& Index);

  // The dialog's own items while Execute runs (empty outside it).
  const TCaretConfigList& Items() const { return items_; }
  // The configuration being edited, null outside Execute.
  TCaretConfig* Current() const { return current_; }

  // The handlers the controls call; public so that the owner of the dialog and tests can run them.
  void ListCaretsClick();
  void BtnNewClick();
  void BtnDeleteClick();
  void BtnUpClick();
  void BtnDownClick();

 private:
  // The constructor's two steps: the controls in their boxes and layouts (in tab order), then their handlers.
  void BuildControls();
  void ConnectControls();
  void FillList(int Selected);
  void SelectRow(int Row);
  void EnableControls();
  void ApplySample();
  // Stores a change of a control into the current configuration and shows it on the sample; nothing while the
  // controls are being filled.
  void Store(const std::function<void(TCaretConfig&)>& Change);

  TCaretConfigList items_;
  TCaretConfig* current_ = nullptr;
  bool updating_ = false;
};

}  // namespace edsvc
