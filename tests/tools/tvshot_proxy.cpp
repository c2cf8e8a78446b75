/*
 * Shows the proxy settings dialog filled from an INI file, takes its picture and prints its main
 * fields. While the dialog lives, the process-wide secret store is replaced by one that holds
 * nothing, and the earlier store is put back at the end.
 */
#include "tvshot_proxy.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>
#include <optional>

#include "../support/WidgetParts.h"
#include "platform/secretstore.h"
#include "text/MemIniFile.h"
#include "tvshot_display.h"
#include "windowbase/FormProxySettings.h"
#include "windowbase/TarvexPrefs.h"

using testsupport::Part;

namespace {

// No keyring: a picture must not depend on the desktop it was made on.
class TNoSecretStore : public plat::TSecretStore {
 public:
  bool Available() override { return false; }
  std::optional<std::string> Lookup(const std::string&) override { return std::nullopt; }
  bool Store(const std::string&, const std::string&, const std::string&) override { return false; }
  bool Remove(const std::string&) override { return false; }
};

}  // namespace

QPixmap ProxyDialogShot(TMemIniFile& Ini, QSize Size, const QFont* Font) {
  TNoSecretStore none;
  // Must come before LoadFromIni and the form, so that a lookup made by either finds the empty
  // store.
  plat::TSecretStore* previous = plat::SetSecretStore(&none);
  TProxySettings settings;
  settings.LoadFromIni(Ini, kProxySettingsSection);
  TFormProxySettings form(settings);
  if (Font) form.setFont(*Font);
  if (Size.isValid()) form.resize(Size);
  form.show();
  const QPixmap shot = GrabShot(form);
  // The values are read from the widgets, not from settings, so they show what the form made of
  // them. "enabled" is the state of the server field itself. The password is left out.
  std::printf("detect: %d, proxy: %d, server: %s, port: %s, login: %d, user: %s, enabled: %s\n",
              Part<QCheckBox>(form, "CheckDetect")->isChecked(), Part<QCheckBox>(form, "CheckUseProxy")->isChecked(),
              Part<QLineEdit>(form, "EditServer")->text().toStdString().c_str(),
              Part<QLineEdit>(form, "EditPort")->text().toStdString().c_str(),
              Part<QCheckBox>(form, "CheckLogin")->isChecked(),
              Part<QLineEdit>(form, "EditUsername")->text().toStdString().c_str(),
              Part<QLineEdit>(form, "EditServer")->isEnabled() ? "yes" : "no");
  form.close();
  // The store is a local object, so the pointer to it must be withdrawn before the function
  // returns.
  plat::SetSecretStore(previous);
  return shot;
}
