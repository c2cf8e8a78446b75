// The about box: the version and release date over the program's picture. A click on the picture's lower right
// part opens the maker's web site; a click elsewhere on it, "Thanks" and Esc close the box.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
 public:
  explicit TAboutBox(QWidget* Parent = nullptr);
  QLabel* Image = nullptr;
  QLabel* LabelVersion = nullptr;
  QPushButton* BtnThanks = nullptr;
  // A click on the picture at Pos (picture coordinates).
  void ImageClicked(const QPoint& Pos);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};
