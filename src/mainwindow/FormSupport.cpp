/*
 * Builds the whole support dialog in its constructor, from top to bottom in one layout: an
 * introduction, a mail link, a read-only text with the version information, and two buttons. The
 * mail link and the text both take the program version from the help constants, so they agree. The
 * dialog acts on nothing itself; the caller reads the result of exec() to learn which button ended
 * it.
 */
#include "mainwindow/FormSupport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "mainwindow/Help.h"
#include "windowbase/URLLabel.h"

TFormTechSupport::TFormTechSupport(const QString& OSVersion, QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("FormTechSupport"));
  setWindowTitle(tr("Technical Support"));
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(tr("Ask your question in the Tarvex forum, where other users and the makers of Tarvex "
                              "answer, or write to technical support:"),
                           this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  URLLabel = new wb::TURLLabel(this);
  URLLabel->setObjectName(QStringLiteral("URLLabel"));
  const QString address = QString::fromLatin1(tvhelp::kMakerSupportMail);
  // Shows what follows the first colon, while URL keeps the scheme in front; with no colon indexOf
  // gives -1 and the whole text is shown.
  URLLabel->setText(address.mid(address.indexOf(u':') + 1));
  URLLabel->URL = address + QStringLiteral("?Subject=Tarvex ") + QString::fromStdU16String(tvhelp::kVersion);
  URLLabel->OpenLink = [](const QUrl& Url) { tvhelp::OpenUrl(Url); };
  layout->addWidget(URLLabel);
  auto* paste = new QLabel(tr("Please include this information in your request:"), this);
  layout->addWidget(paste);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  // Read-only text can still be selected and copied.
  Memo->setReadOnly(true);
  Memo->setPlainText(tr("Tarvex version:") + u' ' + QString::fromStdU16String(tvhelp::kVersion) + u'\n' +
                     tr("  System version:") + OSVersion);
  layout->addWidget(Memo);
  auto* buttons = new QDialogButtonBox(this);
  BtnForum = buttons->addButton(tr("&Forum"), QDialogButtonBox::AcceptRole);
  BtnForum->setObjectName(QStringLiteral("BtnForum"));
  BtnClose = buttons->addButton(QDialogButtonBox::Close);
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  layout->addWidget(buttons);
  connect(BtnForum, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}
