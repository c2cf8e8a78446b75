/*
 * Paints the about picture in code, with no image file, and shows it in a dialog above a version
 * line and one button. The picture sits in a label, so the dialog filters that label's events and
 * passes the release position to ImageClicked, which chooses between opening the web site and
 * closing. The painted address and the click test share the same two constants, so they move
 * together.
 */
#include "mainwindow/FormAbout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "mainwindow/Help.h"

namespace {

constexpr int kPictureWidth = 420, kPictureHeight = 340;
// The part of the picture that leads to the web site: right of and below these.
constexpr int kLinkLeft = 150, kLinkTop = 300;

QPixmap AboutPicture() {
  QPixmap picture(kPictureWidth, kPictureHeight);
  QPainter p(&picture);
  QLinearGradient sky(0, 0, 0, kPictureHeight);
  sky.setColorAt(0, QColor(24, 58, 104));
  sky.setColorAt(1, QColor(92, 150, 196));
  p.fillRect(picture.rect(), sky);
  p.setPen(Qt::white);
  QFont title = p.font();
  title.setPixelSize(56);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(0, 90, kPictureWidth, 80), Qt::AlignCenter, QStringLiteral("Tarvex 4"));
  QFont small = p.font();
  small.setPixelSize(14);
  small.setBold(false);
  p.setFont(small);
  p.drawText(QRect(0, 170, kPictureWidth, 30), Qt::AlignCenter, QObject::tr("Search and replace across many files"));
  p.drawText(QRect(kLinkLeft, kLinkTop, kPictureWidth - kLinkLeft - 12, kPictureHeight - kLinkTop),
             Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("www.velmora.com"));
  return picture;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(tr("About Tarvex"));
  auto* layout = new QVBoxLayout(this);
  Image = new QLabel(this);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setPixmap(AboutPicture());
  // The label takes the picture's exact size, so a position in the label is also a position in the
  // picture, as ImageClicked expects.
  Image->setFixedSize(kPictureWidth, kPictureHeight);
  Image->installEventFilter(this);
  layout->addWidget(Image);
  LabelVersion = new QLabel(this);
  LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
  LabelVersion->setText(
      tr("Version %1, released on %2").arg(QString::fromStdU16String(tvhelp::kVersion), tvhelp::ReleaseDateText()));
  auto* row = new QHBoxLayout;
  row->addWidget(LabelVersion, 1);
  BtnThanks = new QPushButton(tr("Thanks"), this);
  BtnThanks->setObjectName(QStringLiteral("BtnThanks"));
  BtnThanks->setDefault(true);
  row->addWidget(BtnThanks);
  layout->addLayout(row);
  connect(BtnThanks, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::ImageClicked(const QPoint& Pos) {
  // Both edges are excluded: a release at (151, 301) opens the site and leaves the box open, while
  // one at (150, 301) closes it.
  if (Pos.x() > kLinkLeft && Pos.y() > kLinkTop)
    tvhelp::OpenUrl(QUrl(QString::fromLatin1(tvhelp::kMakerWebSite)));
  else
    accept();
}

bool TAboutBox::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Image && Event->type() == QEvent::MouseButtonRelease) {
    ImageClicked(static_cast<QMouseEvent*>(Event)->position().toPoint());
    // The release is used up here and does not reach the label; other events go on to the base
    // class.
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}
