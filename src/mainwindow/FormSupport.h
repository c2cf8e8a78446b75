// The support dialog: how to reach the maker, the forum, and the version information to paste into a request.
// "Forum" closes it with OK (the window then shows the forum panel and its sign-in).
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;
namespace wb {
class TURLLabel;
}

class TFormTechSupport : public QDialog {
 public:
  // OSVersion: the operating system's version text (plat::OSVersionText in the program).
  explicit TFormTechSupport(const QString& OSVersion, QWidget* Parent = nullptr);
  wb::TURLLabel* URLLabel = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QPushButton *BtnClose = nullptr, *BtnForum = nullptr;
};
