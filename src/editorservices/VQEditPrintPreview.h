// The print preview: a modal dialog around one printer view in a scroll area, with page navigation, zoom, a page
// range with odd or even pages and reverse order, selection-only printing, printer setup and a text-layout button.
//
// The callers attach a copy of their editor to PrinterView() (with the font in black, the job title and the
// selection), show the dialog modally, save the settings when Printed() and detach the copy afterwards.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "editorservices/TextLayoutConfig.h"
#include "editorservices/VQEditPrinter.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class TMemIniFile;

namespace edsvc {

class TFormTextLayout;

class TVQEditorPrintPreview : public QDialog {
  Q_OBJECT

 public:
  // Replaces the text-layout button's own behaviour (the layout dialog on Layouts); true when a layout was
  // applied.
  using TTextLayoutEvent = std::function<bool(TVQEditorPrintPreview& Sender)>;

  explicit TVQEditorPrintPreview(QWidget* Parent = nullptr);
  ~TVQEditorPrintPreview() override;

  TVQEditorPrinter& PrinterView() const { return *printer_; }
  TTextLayoutEvent OnTextLayout;
  // A print was made since the dialog was last shown (the callers save the settings only then).
  bool Printed() const { return printed_; }

  // The printer view's settings in Section and, with RestorePlacement, the window's placement ("Max", "Left",
  // "Top", "Width", "Height"; a rectangle off the screen is moved and shrunk onto it). WithLayouts: the dialog's
  // own text layouts, Section + "TextLayoutCount" and sections Section + "TextLayout" + i; the built-in layouts
  // when none are stored.
  void LoadSettings(const TMemIniFile& Ini, const std::u16string& Section, bool RestorePlacement,
                    bool WithLayouts = false);
  void SaveSettings(TMemIniFile& Ini, const std::u16string& Section, bool WithLayouts = false) const;

  // The text layouts the layout button offers (null until loaded with the settings), the selected one and the
  // one of the other direction. A chosen layout applies to this print only.
  std::unique_ptr<TTextLayoutConfigList> Layouts;
  int SelectedLayout = 0, OtherLayout = -1;

  virtual void UpdateControls();
  void UpdatePageControls();
  void UpdateZoomControls();

  // ---- The controls (for the callers' adjustments and for tests).
  QScrollArea* ScrollBox = nullptr;
  QPushButton *BtnPageFirst = nullptr, *BtnPageUp = nullptr, *BtnPageDown = nullptr, *BtnPageLast = nullptr;
  QPushButton *BtnZoomIn = nullptr, *BtnZoomOut = nullptr;
  QPushButton *BtnPrint = nullptr, *BtnPrintSetup = nullptr, *BtnTextLayout = nullptr, *BtnClose = nullptr;
  QLabel *LabelPage = nullptr, *LabelZoom = nullptr;
  QSpinBox *EditFrom = nullptr, *EditTo = nullptr;  // each an edit with its up-down control
  QRadioButton *RadioPagesAll = nullptr, *RadioPagesOdd = nullptr, *RadioPagesEven = nullptr;
  QCheckBox *CheckReversed = nullptr, *CheckSelectionOnly = nullptr;

  // The button handlers.
  void PrintClick();
  void PrintSetupClick();
  void TextLayoutClick();

 protected:
  // Shows an error message captioned with the dialog's caption (tests record instead).
  virtual void ShowMessage(const QString& Text);
  // Runs the printer setup dialog on the view's printer; true on OK (tests answer instead).
  virtual bool RunPrinterSetup();
  // Runs the text layout dialog on Layouts without carets; true on OK (tests answer instead).
  virtual bool RunLayoutDialog(TFormTextLayout& Form);

  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The constructor's steps: the tool and settings rows over the scroll box, then the controls' handlers.
  void BuildControls();
  void ConnectControls();
  // Keys the dialog handles before the focused control; true when the key is consumed.
  bool PreviewKey(QKeyEvent& Event);
  std::unique_ptr<TFormTextLayout> layoutForm_;  // made on first use
  // Ctrl + wheel zooms, the wheel alone scrolls one line.
  void Wheel(QWheelEvent& Event);
  void ShowPage(int N);
  void FromExit();
  void ToExit();
  // The middle button held: the view follows the mouse.
  void MiddleScroll(const QPoint& InBox);

  TVQEditorPrinter* printer_ = nullptr;
  bool printed_ = false;
};

}  // namespace edsvc
