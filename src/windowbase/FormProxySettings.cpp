// The proxy settings dialog and the scheme download dialogs wired to the proxy settings.
#include "windowbase/FormProxySettings.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editorfeatures/SchemeDownload.h"
#include "editorservices/QtText.h"
#include "platform/secretstore.h"

namespace {

using edsvc::ToQ;

// A sunken horizontal line that separates groups of controls; Parent owns it.
QFrame* MakeBevel(QWidget* Parent, const char* Name) {
  auto* f = new QFrame(Parent);
  f->setObjectName(Name);
  f->setFrameShape(QFrame::HLine);
  f->setFrameShadow(QFrame::Sunken);
  return f;
}

}  // namespace

// Builds and wires the controls but leaves their values empty; FormShow fills them from settings_
// when the dialog is shown, and BtnOKClick writes them back.
TFormProxySettings::TFormProxySettings(TProxySettings& Settings, QWidget* Parent)
    : QDialog(Parent), settings_(Settings) {
  setObjectName("FormProxySettings");
  setWindowTitle(tr("Proxy Settings"));
  // Returns the pointer with its own type, so a control can be created, named and stored in one
  // expression.
  const auto named = [](auto* W, const char* Name) {
    W->setObjectName(Name);
    return W;
  };
  CheckDetect = named(new QCheckBox(tr("&Detect the proxy the system names"), this), "CheckDetect");
  CheckUseProxy = named(new QCheckBox(tr("&Use a proxy server"), this), "CheckUseProxy");
  LabelServer = named(new QLabel(tr("&Server:"), this), "LabelServer");
  EditServer = named(new QLineEdit(this), "EditServer");
  LabelPort = named(new QLabel(tr("P&ort:"), this), "LabelPort");
  EditPort = named(new QLineEdit(this), "EditPort");
  CheckLogin = named(new QCheckBox(tr("The proxy requires a &login"), this), "CheckLogin");
  LabelUsername = named(new QLabel(tr("User &name:"), this), "LabelUsername");
  EditUsername = named(new QLineEdit(this), "EditUsername");
  LabelPassword = named(new QLabel(tr("&Password:"), this), "LabelPassword");
  EditPassword = named(new QLineEdit(this), "EditPassword");
  EditPassword->setEchoMode(QLineEdit::Password);
  LabelPasswordPlace = named(new QLabel(this), "LabelPasswordPlace");
  BtnOK = named(new QPushButton(tr("OK"), this), "BtnOK");
  BtnCancel = named(new QPushButton(tr("Cancel"), this), "BtnCancel");
  BtnHelp = named(new QPushButton(tr("Help"), this), "BtnHelp");
  BtnOK->setDefault(true);
  // Push buttons in a dialog are auto-default, which would let Enter press Help when it has the
  // focus.
  BtnHelp->setAutoDefault(false);
  Bevel1 = MakeBevel(this, "Bevel1");
  Bevel2 = MakeBevel(this, "Bevel2");
  LabelServer->setBuddy(EditServer);
  LabelPort->setBuddy(EditPort);
  LabelUsername->setBuddy(EditUsername);
  LabelPassword->setBuddy(EditPassword);
  // Five digits are enough for 65535; BtnOKClick checks the range itself, since 99999 fits here
  // too.
  EditPort->setMaxLength(5);

  auto* grid = new QGridLayout;
  grid->addWidget(LabelServer, 0, 0);
  grid->addWidget(EditServer, 0, 1);
  grid->addWidget(LabelPort, 0, 2);
  grid->addWidget(EditPort, 0, 3);
  grid->setColumnStretch(1, 1);
  auto* login = new QGridLayout;
  login->addWidget(LabelUsername, 0, 0);
  login->addWidget(EditUsername, 0, 1);
  login->addWidget(LabelPassword, 1, 0);
  login->addWidget(EditPassword, 1, 1);
  login->addWidget(LabelPasswordPlace, 2, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnCancel);
  buttons->addWidget(BtnHelp);
  auto* all = new QVBoxLayout(this);
  all->addWidget(CheckDetect);
  all->addWidget(Bevel1);
  all->addWidget(CheckUseProxy);
  all->addLayout(grid);
  all->addWidget(Bevel2);
  all->addWidget(CheckLogin);
  all->addLayout(login);
  all->addStretch(1);
  all->addLayout(buttons);

  // toggled also fires when code changes a box. The updating_ test keeps the handlers of the three
  // boxes quiet while FormShow or CheckDetectClick is still filling the fields.
  connect(CheckDetect, &QCheckBox::toggled, this, [this] {
    if (!updating_) CheckDetectClick();
  });
  connect(CheckUseProxy, &QCheckBox::toggled, this, [this] {
    if (!updating_) CheckUseProxyClick();
  });
  connect(CheckLogin, &QCheckBox::toggled, this, [this] {
    if (!updating_) CheckLoginClick();
  });
  connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  BtnHelp->setEnabled(false);  // no help file yet
}

void TFormProxySettings::showEvent(QShowEvent* Event) {
  // Filling before the base call has the values in place by the time the dialog appears, and a
  // dialog shown again drops edits that were cancelled.
  FormShow();
  QDialog::showEvent(Event);
}

// Loads the fields with the handlers muted, then brings the enabled states in line with one call.
// With detection on, the stored manual values are not loaded, as CheckDetectClick puts the
// detected ones there.
void TFormProxySettings::FormShow() {
  updating_ = true;
  CheckDetect->setChecked(settings_.AutoDetect);
  if (!settings_.AutoDetect) {
    CheckUseProxy->setChecked(settings_.UseProxy);
    EditServer->setText(ToQ(settings_.ProxyServer));
    EditPort->setText(QString::number(settings_.ProxyPort));
    CheckLogin->setChecked(settings_.UseLogin);
    EditUsername->setText(ToQ(settings_.UserName));
    EditPassword->setText(ToQ(settings_.Password));
  }
  updating_ = false;
  // Called directly because the signals were muted above, and because setChecked emits nothing
  // when the state stays the same.
  CheckDetectClick();
  const QString place = ToQ(plat::SecretStore().Available() ? kPasswordInKeyringText : kPasswordInFileText);
  if (LabelPasswordPlace->text() != place) {
    LabelPasswordPlace->setText(place);
    // The line may be longer than the one the dialog was sized for.
    layout()->activate();
    // activate() makes the size hint count the new text at once. expandedTo only grows the dialog,
    // so a size the user chose is not reduced.
    resize(size().expandedTo(sizeHint()));
  }
}

// First link of a chain that sets what can be edited: detection decides over the proxy box, that
// box over the server fields, and CheckLogin over the name and password. Each handler ends by
// calling the next, so one call here refreshes them all.
void TFormProxySettings::CheckDetectClick() {
  if (!CheckDetect->isChecked()) {
    // The fields are not reset when detection is switched off, so detected values stay as a
    // starting point for manual entry.
    CheckUseProxy->setEnabled(true);
    CheckUseProxyClick();
    return;
  }
  const TDetectedProxy& d = settings_.Detected();
  // Setting the two boxes would otherwise run CheckUseProxyClick and CheckLoginClick halfway, with
  // the fields only partly filled.
  updating_ = true;
  CheckUseProxy->setChecked(d.Enabled);
  EditServer->setText(ToQ(d.Server));
  EditPort->setText(QString::number(d.Port));
  // A detected proxy is shown without a login; the text of the name and password fields is left
  // alone.
  CheckLogin->setChecked(false);
  updating_ = false;
  CheckUseProxy->setEnabled(false);
  for (QWidget* w :
       {static_cast<QWidget*>(EditServer), static_cast<QWidget*>(LabelServer), static_cast<QWidget*>(EditPort),
        static_cast<QWidget*>(LabelPort), static_cast<QWidget*>(CheckLogin)})
    w->setEnabled(false);
  // The muted signal did not reach this handler, so the login fields are disabled by calling it
  // after the box is cleared.
  CheckLoginClick();
}

void TFormProxySettings::CheckUseProxyClick() {
  const bool on = CheckUseProxy->isChecked();
  for (QWidget* w :
       {static_cast<QWidget*>(EditServer), static_cast<QWidget*>(LabelServer), static_cast<QWidget*>(EditPort),
        static_cast<QWidget*>(LabelPort), static_cast<QWidget*>(CheckLogin)})
    w->setEnabled(on);
  CheckLoginClick();
}

// Last link of the chain. It is called from both other handlers and must not call back into them.
void TFormProxySettings::CheckLoginClick() {
  const bool on = CheckLogin->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(EditUsername), static_cast<QWidget*>(EditPassword),
                     static_cast<QWidget*>(LabelUsername), static_cast<QWidget*>(LabelPassword)})
    w->setEnabled(on);
}

void TFormProxySettings::BtnOKClick() {
  settings_.AutoDetect = CheckDetect->isChecked();
  // With detection on, only that flag is stored. The fields then show detected values, and writing
  // them would overwrite the user's manual server, port and login.
  if (!settings_.AutoDetect) {
    settings_.UseProxy = CheckUseProxy->isChecked();
    QString server = EditServer->text();
    if (const qsizetype sep = server.indexOf(QLatin1String("://")); sep >= 0) server.remove(0, sep + 3);
    settings_.ProxyServer = server.toStdU16String();
    bool ok = false;
    const int port = EditPort->text().toInt(&ok);
    // Empty text, 0 and 70000 all end up as kDefaultProxyPort, so the stored port lies between 1
    // and 65535 unless the default itself does not.
    settings_.ProxyPort = ok && port > 0 && port <= 65535 ? port : kDefaultProxyPort;
    settings_.UseLogin = CheckLogin->isChecked();
    settings_.UserName = EditUsername->text().toStdU16String();
    settings_.Password = EditPassword->text().toStdU16String();
  }
  accept();
}

// Runs the dialog modally and returns true on OK. Saving Settings beyond memory is left to the
// caller.
bool EditProxySettings(TProxySettings& Settings, QWidget* Parent) {
  TFormProxySettings form(Settings, Parent);
  return form.exec() == QDialog::Accepted;
}

// The lambda holds a reference and reads Settings when it is called, so later changes count.
// Settings must outlive the returned fetch.
TSchemeFetch ProxiedSchemeFetch(TProxySettings& Settings) {
  return SchemeHttpFetch([&Settings](plat::THttpOptions& Options) { Settings.ApplyToHTTP(Options); });
}

namespace {
// Shared by both download dialogs. TForm needs a constructor taking the list, the base URL, a
// fetch and a parent, and an EditProxySettings member that accepts a function.
template <class TForm, class TList>
std::unique_ptr<TForm> CreateDownload(TList& List, TProxySettings& Settings, QWidget* Parent,
                                      const std::string& BaseUrl) {
  // A Qt parent deletes its children, so when the form is a child of Parent, the returned pointer
  // must be released before Parent goes.
  auto form = std::make_unique<TForm>(List, BaseUrl, ProxiedSchemeFetch(Settings), Parent);
  // The member and the free function share a name; the call inside the lambda means the free
  // function. It edits the same Settings the fetch reads, so a changed proxy needs no new form.
  form->EditProxySettings = [&Settings](QWidget* P) { return EditProxySettings(Settings, P); };
  return form;
}
}  // namespace

// Settings must live as long as the returned form, whose fetch and proxy callback both refer to
// it.
std::unique_ptr<edsvc::TFormCSCSGet> CreateCSCSDownload(TCSCSList& List, TProxySettings& Settings, QWidget* Parent,
                                                        const std::string& BaseUrl) {
  return CreateDownload<edsvc::TFormCSCSGet>(List, Settings, Parent, BaseUrl);
}

// The same wiring and lifetime rule as CreateCSCSDownload, for the list of file navigator schemes.
std::unique_ptr<edsvc::TFormFNSGet> CreateFNSDownload(TFileNavigatorList& List, TProxySettings& Settings,
                                                      QWidget* Parent, const std::string& BaseUrl) {
  return CreateDownload<edsvc::TFormFNSGet>(List, Settings, Parent, BaseUrl);
}
