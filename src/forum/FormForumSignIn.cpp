/*
 * Asks for forum credentials in a modal dialog built on the stack and returns them, or nullopt
 * when the user cancels. The fields start with the known values, and an update closure run on each
 * change of server or user name decides whether OK can be pressed. Nothing is stored or sent here:
 * the caller gets the values and the remember flag.
 */
#include "forum/FormForumSignIn.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace forum {

std::optional<TForumSignInData> ShowForumSignIn(QWidget* Parent, const TForumSignInData& Known) {
  QDialog dialog(Parent);
  dialog.setWindowTitle(QObject::tr("Sign in to the forum"));
  auto* server = new QLineEdit(QString::fromStdU16String(Known.Server), &dialog);
  auto* user = new QLineEdit(QString::fromStdU16String(Known.User), &dialog);
  auto* password = new QLineEdit(QString::fromStdU16String(Known.Password), &dialog);
  password->setEchoMode(QLineEdit::Password);
  auto* remember = new QCheckBox(QObject::tr("Remember the password in the desktop's keyring"), &dialog);
  remember->setChecked(Known.Remember);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  auto* form = new QFormLayout(&dialog);
  form->addRow(QObject::tr("&Server address:"), server);
  form->addRow(QObject::tr("&User name:"), user);
  form->addRow(QObject::tr("&Password:"), password);
  form->addRow(remember);
  form->addRow(buttons);
  // Blank server or user text disables OK; an empty password does not. The captured locals outlive
  // the connections' use, as exec() returns before they go.
  auto update = [&] {
    buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!server->text().trimmed().isEmpty() && !user->text().trimmed().isEmpty());
  };
  QObject::connect(server, &QLineEdit::textChanged, &dialog, update);
  QObject::connect(user, &QLineEdit::textChanged, &dialog, update);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  update();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  TForumSignInData data;
  data.Server = server->text().trimmed().toStdU16String();
  data.User = user->text().trimmed().toStdU16String();
  // The password is taken untrimmed, since spaces may belong to it.
  data.Password = password->text().toStdU16String();
  data.Remember = remember->isChecked();
  return data;
}

}  // namespace forum
