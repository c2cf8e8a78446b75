// The dialog in which the user edits the list of text layouts (TFormTextLayout), and with it, when the layouts are
// meant for the screen, the caret list the layouts refer to.
//
// As the caret dialog, it edits clones: OK hands the layouts (and the carets) back in the dialog's order, Cancel
// drops them. Opened for printing (no caret list) it lists printer fonts, disables the caret and word groups and
// shows its sample without a caret.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "editorservices/CaretConfig.h"
#include "editorservices/TextLayoutConfig.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TUndoBase;
class TVQStringEditorControl;

namespace edsvc {

class TFormCaret;
class TscFontComboBox;

inline constexpr char16_t kNewTextLayoutName[] = u"New text layout configuration";

class TFormTextLayout : public QDialog {
 public:
  QListWidget* ListLayouts;
  QPushButton *BtnNew, *BtnDelete, *BtnUp, *BtnDown;
  QLineEdit* EditName;
  TVQStringEditorControl* EditSample;
  TUndoBase* UndoSample;
  QRadioButton *RadioLTR, *RadioLTRMono, *RadioUniscribeLTR, *RadioUniscribeRTL;
  QCheckBox* CheckFullWidth;
  QGroupBox *GroupCaretDirection, *GroupWordChars, *GroupSelect, *GroupCarets;
  QRadioButton *RadioCaretMonoDi, *RadioCaretBiDi;
  QRadioButton *RadioWordCharsWord, *RadioWordCharsSymbol, *RadioWordCharsGraph;
  QCheckBox* CheckCaretComplex;
  QRadioButton *RadioSelectWord, *RadioSelectTillNextWord;
  QSpinBox *EditExtraFontHeight, *EditExtraLineSpacing, *EditExtraFontWidth;
  TscFontComboBox *ComboFontMain, *ComboFontFallback;
  QGroupBox* GroupFallback;
  QListWidget* ListFonts;
  QPushButton *BtnFontAdd, *BtnFontDelete, *BtnFontUp, *BtnFontDown;
  QCheckBox* CheckFontBitmap;
  QSpinBox* EditFontSize;
  QCheckBox *CheckBold, *CheckItalic;
  QComboBox *ComboCaretInsert, *ComboCaretOverwrite;
  QPushButton *BtnCaretInsert, *BtnCaretOverwrite;
  QPushButton *BtnOK, *BtnCancel, *BtnHelp;

  std::function<void(TFormTextLayout& Sender)> OnHelp;
  // Runs the caret dialog for the caret buttons (the default shows FormCaret()); tests answer it themselves.
  std::function<bool(TCaretConfigList& List, int& Index)> EditCarets;

  explicit TFormTextLayout(QWidget* Parent = nullptr);
  ~TFormTextLayout() override;

  // Edits clones of Layouts (and of Carets when given: the layouts are for the screen) with Selected selected.
  // OK: Layouts (and Carets) take the dialog's items, Selected the selected one, and Other is brought into line
  // with its direction; true. Cancel changes nothing; false.
  bool Execute(TTextLayoutConfigList& Layouts, TCaretConfigList* Carets, int& Selected, int& Other);

  const TTextLayoutConfigList& Items() const { return items_; }
  const TCaretConfigList& Carets() const { return carets_; }
  TTextLayoutConfig* Current() const { return current_; }
  bool EditingCarets() const { return editCarets_; }
  // The caret dialog, made on first use.
  TFormCaret& FormCaret();

  void ListLayoutsClick();
  void UpdateSample();

 private:
  void BuildControls();
  // The font box (returned) and the fallback fonts box, made in that order.
  QGroupBox* BuildFontBoxes();
  void BuildCaretBox();
  void Connect();
  // The handlers of the configuration list and its buttons, and of the font boxes.
  void ConnectList();
  void ConnectFonts();
  void SelectRow(int Row);
  void KindChanged();
  void ListFontsClick();
  void FallbackFromList();
  void FillCaretCombos();
  void CaretButtonClick(bool Overwrite);
  void Store(const std::function<void(TTextLayoutConfig&)>& Change);

  TTextLayoutConfigList items_;
  TCaretConfigList carets_;
  TTextLayoutConfig* current_ = nullptr;
  bool updating_ = false;
  bool editCarets_ = false;
  bool bitmapState_ = false;  // CheckFontBitmap's state while a shaped kind disables it
  std::unique_ptr<TFormCaret> formCaret_;
};

}  // namespace edsvc
