// The message box messenger and the window target of the search modules (see DMSearchSeams.h).
#include "editorservices/DMSearchSeams.h"

#include <QInputDialog>
#include <QMessageBox>

#include "editor/VQEditorWindow.h"

namespace edsvc {

// Asks and tells the user through plain Qt dialogs unless a program has installed its own
// messenger factory, and works out which editor window a search applies to at the moment it is
// asked.
TMessageBoxMessenger::TMessageBoxMessenger(QString Title, bool EditLine, QWidget* Parent)
    : title_(std::move(Title)), editLine_(EditLine), parent_(Parent) {}

int TMessageBoxMessenger::Execute() {
  const QString message = QString::fromStdU16String(message_);
  if (!editLine_) {
    QMessageBox::information(parent_, title_, message);
    return 1;
  }
  bool ok = false;
  const QString text =
      QInputDialog::getText(parent_, title_, message, QLineEdit::Normal, QString::fromStdU16String(text_), &ok);
  // Cancelling gives 2 and leaves text_ alone, so the next call offers the earlier text again.
  if (!ok) return 2;
  text_ = text.toStdU16String();
  return 1;
}

namespace {
TMessengerFactory& Factory() {
  // Being local to the function, it is built on first use, so no static initialisation order
  // matters.
  static TMessengerFactory factory;
  return factory;
}
}  // namespace

std::unique_ptr<IMessenger> MakeMessenger(const QString& Title, bool EditLine, QWidget* Parent) {
  if (Factory()) return Factory()(Title, EditLine, Parent);
  return std::make_unique<TMessageBoxMessenger>(Title, EditLine, Parent);
}

void SetMessengerFactory(TMessengerFactory F) { Factory() = std::move(F); }

TViewSearchTarget::TViewSearchTarget(TVQEditorView* View) : view_(View) {}

TVQEditorView* TViewSearchTarget::ShownView() const { return shown_ ? shown_() : view_.data(); }

}  // namespace edsvc
