// The program's message dialog. A window keeps one TMessenger per kind of message with its picture, buttons,
// choices, edit line, gauge and don't-show-again box set up once; at run time it sets the text and calls Execute,
// which builds the dialog in code, lays it out (ArrangeMessenger), shows it modally over the main window and, only
// when the user continued (OK, Retry, Yes, All), keeps what was entered. ShowModeless shows the dialog without
// waiting, or lays an open dialog out again, so that a second error joins an error box that is still open.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "editorservices/DMSearchSeams.h"
#include "windowbase/MessengerLayout.h"
#include "windowbase/TarvexProgress.h"

namespace wb {

class EMessenger : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Modal results as the dialogs return them.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8
};

enum TMessengerBitmapType { btNone, btCustom, btConfirmation, btError, btInformation, btWarning };
enum TButtonKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

struct TMessengerButton {
  // A kind other than bkCustom brings its own caption, icon and modal result (SetKind).
  TButtonKind Kind = bkCustom;
  QString Caption;
  QIcon Glyph;
  QString Hint;
  int ModalResult = mrNone;
  bool Cancel = false, Default = false, Enabled = true, Visible = false;
  void SetKind(TButtonKind K);
};

struct TMessengerButtonLayout {
  int Width = 100, Height = 28;  // at 96 dots per inch
  bool ParentFont = true;        // the messenger's font
  QFont Font;
};

struct TMessengerEdit {
  enum TCharCase { ecNormal, ecUpperCase, ecLowerCase };
  bool Visible = false;
  QString Text, Hint;
  int MaxLength = -1;  // none
  QChar PasswordChar;  // null: none
  TCharCase CharCase = ecNormal;
};

struct TMessengerGauge {
  bool Visible = false;
  int Height = 25;  // at 96 dots per inch
  int MinValue = 0, MaxValue = 100, Progress = 0;
  QColor BackColor{255, 255, 255}, ForeColor{0, 0, 0};
  QString Hint;
};

struct TMessengerDontShowAgain {
  bool Visible = false, Checked = false;
  QString Caption, Hint;
  int Height = 17;
};

// The screen a dialog is laid out for; tests pass their own.
struct TScreenMetrics {
  int Dpi = 96;
  QSize Size{1920, 1080};
};

// The dialog window while it is shown.
class TMessengerForm : public QDialog {
 public:
  explicit TMessengerForm(QWidget* Parent);
  void reject() override;
  // The buttons and choices of the last arrangement, left to right and top to bottom. The other controls carry
  // their names as object names (Image, Message, Gauge, Edit, DontShowAgain, CopyAction): tests find them by those.
  const std::vector<QPushButton*>& ShownButtons() const { return Buttons; }
  const std::vector<QRadioButton*>& ShownChoices() const { return Choices; }

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  // The messenger arranges the form for each message.
  friend class TMessenger;
  QLabel* Image = nullptr;
  QLabel* Message = nullptr;
  TTarvexProgress* Gauge = nullptr;
  QLineEdit* Edit = nullptr;
  QCheckBox* DontShowAgain = nullptr;
  std::vector<QRadioButton*> Choices;
  std::vector<QPushButton*> Buttons;    // of the last arrangement
  std::vector<int> ButtonSources;       // the messenger button (0..4) each was made from
  QPushButton* CancelButton = nullptr;  // the one Escape presses
  QAction* CopyAction = nullptr;
  std::function<void()> OnShown, OnHidden;
};

class TMessenger : public edsvc::IMessenger {
 public:
  explicit TMessenger(QWidget* Parent = nullptr);
  ~TMessenger() override;
  TMessenger(const TMessenger&) = delete;
  TMessenger& operator=(const TMessenger&) = delete;

  // ---- Settings.
  QWidget* Parent = nullptr;  // the main window: the dialog is modal over it
  QString Caption;
  QStringList Lines;
  QStringList Choices;
  TMessengerBitmapType BitmapType = btNone;
  std::array<TMessengerButton, 5> Buttons;  // shown left to right; Buttons[0] is a visible "OK" to begin with
  TMessengerButtonLayout ButtonLayout;
  TMessengerEdit Edit;
  TMessengerGauge Gauge;
  TMessengerDontShowAgain DontShowAgain;
  QFont Font;
  int Spacing = 12;
  std::optional<TScreenMetrics> Screen;  // none: the screen of the parent (or the primary one)
  std::function<void(TMessenger&, int Button)> OnButtonClick;
  std::function<void(TMessenger&, TMessengerForm&)> OnShow, OnHide;

  const QPixmap& Bitmap() const { return bitmap_; }
  // A picture of our own (btCustom); an empty one removes it (btNone).
  void SetBitmap(const QPixmap& Picture);
  int ChoiceIndex() const { return choiceIndex_; }
  // While the dialog is open the choice is checked at once; out of the choices' bounds throws EMessenger.
  void SetChoiceIndex(int Index);
  // The edit line's text (the dialog's while it is open) and the box's tick.
  QString EditText() const;
  void SetEditText(const QString& Text);
  bool DontShowAgainChecked() const;
  void SetDontShowAgainChecked(bool Checked);
  // The gauge's progress, moved on the open dialog too.
  void SetGaugeProgress(int Value);
  // Everything but the choices and the events.
  void Assign(const TMessenger& Source);

  // ---- Showing.
  int Execute() override;
  void ShowModeless();
  void SetMessageText(const std::u16string& Text) override;
  std::u16string GetMessageText() const;
  std::u16string GetText() const override { return EditText().toStdU16String(); }
  void SetText(const std::u16string& Text) override { SetEditText(QString::fromStdU16String(Text)); }

  // The open dialog (null when none).
  TMessengerForm* Form() const { return form_; }
  // Lays the open dialog out from the settings.
  void Arrange();
  // A click on one of the dialog's buttons; any other sender throws EMessenger.
  void ButtonClicked(QObject* Sender);
  // The message as the dialog shows it: the lines with surrounding blanks and line breaks trimmed.
  QString MessageShown() const;
  // Copies the edit line's selection when it has the focus, else the message.
  void CopyMessage();

 private:
  void CreateForm();
  void DestroyForm();
  TScreenMetrics ScreenNow() const;
  QPixmap Picture() const;
  // Arrange's steps: measure the parts (keeping one radio button per choice), place and fill the controls, make
  // the buttons anew, give the focus.
  TMessengerMeasures Measure(const QFont& Shown, const QPixmap& Image, const TScreenMetrics& Screen);
  void PlaceControls(const TMessengerPlaces& Places, const QPixmap& Image);
  void MakeButtons(const TMessengerPlaces& Places, const QFont& Shown);
  void PlaceFocus();

  QPixmap bitmap_;
  int choiceIndex_ = 0;
  QPointer<TMessengerForm> form_;
  bool modal_ = false;
};

// Puts TMessenger in place of the plain message box for the search modules and the sibling tools: one OK button,
// and an edit line with OK and Cancel where one is asked for.
void InstallMessengerFactory();

}  // namespace wb
