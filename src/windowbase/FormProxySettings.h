// The proxy settings dialog (TFormProxySettings) and the scheme download dialogs made ready for the program: their
// requests go through the proxy the settings choose, and their Settings button opens this dialog.
//
// The dialog edits the settings object it is given. With "Detect" checked it shows what was detected, read-only,
// and keeps the typed values aside; OK writes the typed values back only when detection is off. A line under the
// password says where a password is kept (the desktop's keyring, or the settings file when no keyring answers).
#pragma once

#include <QDialog>
#include <memory>

#include "editorservices/SchemeDownloadForm.h"
#include "windowbase/ProxySettings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

// What the dialog says about the password's place.
inline constexpr char16_t kPasswordInKeyringText[] = u"The password is kept in the desktop's keyring.";
inline constexpr char16_t kPasswordInFileText[] =
    u"No keyring: the password is kept in the settings file (yours only).";

class TFormProxySettings : public QDialog {
 public:
  explicit TFormProxySettings(TProxySettings& Settings, QWidget* Parent = nullptr);

  // Fills the controls from the settings (run when the dialog is shown).
  void FormShow();
  void CheckDetectClick();
  void CheckUseProxyClick();
  void CheckLoginClick();
  // Copies the controls into the settings and closes the dialog with OK.
  void BtnOKClick();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  // The controls carry their names as object names: tests find them by those.
  QCheckBox* CheckDetect;
  QCheckBox* CheckUseProxy;
  QLabel* LabelServer;
  QLineEdit* EditServer;
  QLabel* LabelPort;
  QLineEdit* EditPort;
  QCheckBox* CheckLogin;
  QLabel* LabelUsername;
  QLineEdit* EditUsername;
  QLabel* LabelPassword;
  QLineEdit* EditPassword;
  QLabel* LabelPasswordPlace;
  QPushButton *BtnOK, *BtnCancel, *BtnHelp;
  QFrame *Bevel1, *Bevel2;

  TProxySettings& settings_;
  bool updating_ = false;
};

// Opens the dialog over Settings, modally; true when it closed with OK.
bool EditProxySettings(TProxySettings& Settings, QWidget* Parent);

// A scheme fetch whose every request takes its proxy from Settings (so a change in the dialog applies at once).
TSchemeFetch ProxiedSchemeFetch(TProxySettings& Settings);
// The download dialogs of colouring and navigation schemes with that fetch and the Settings button wired.
std::unique_ptr<edsvc::TFormCSCSGet> CreateCSCSDownload(TCSCSList& List, TProxySettings& Settings,
                                                        QWidget* Parent = nullptr,
                                                        const std::string& BaseUrl = edsvc::kCSCSGetAddress);
std::unique_ptr<edsvc::TFormFNSGet> CreateFNSDownload(TFileNavigatorList& List, TProxySettings& Settings,
                                                      QWidget* Parent = nullptr,
                                                      const std::string& BaseUrl = edsvc::kFNSGetAddress);
