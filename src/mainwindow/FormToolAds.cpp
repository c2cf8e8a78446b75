// The sibling products' information dialogs (see FormToolAds.h).
#include "mainwindow/FormToolAds.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The header and footer pictures share one width, and the constructor fixes their labels at it, so
// the dialog cannot become narrower than 520 pixels. The text and gradient positions below are
// worked out from these sizes.
constexpr int kHeaderWidth = 520, kHeaderHeight = 96, kFooterHeight = 18;
constexpr int kSignatureWidth = 150, kSignatureHeight = 44;

// The header: the product's name on a band of its colour, with a close mark in the top-right corner square.
QPixmap HeaderPicture(const QString& Name, const QColor& Color) {
  // A new pixmap holds undefined pixels; the gradient fill over the whole rectangle is what gives
  // each of them a value, so it has to come before the text and the close mark.
  QPixmap picture(kHeaderWidth, kHeaderHeight);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient band(0, 0, kHeaderWidth, kHeaderHeight);
  band.setColorAt(0, Color.darker(160));
  band.setColorAt(1, Color);
  p.fillRect(picture.rect(), band);
  p.setPen(Qt::white);
  QFont title = p.font();
  title.setPixelSize(38);
  title.setBold(true);
  p.setFont(title);
  // The text box runs from x = 24 to 464, which leaves 56 pixels free at the right for the close
  // mark.
  p.drawText(QRect(24, 10, kHeaderWidth - 80, 56), Qt::AlignLeft | Qt::AlignVCenter, Name);
  QFont small = p.font();
  small.setPixelSize(13);
  small.setBold(false);
  p.setFont(small);
  p.drawText(QRect(26, 62, kHeaderWidth - 80, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QObject::tr("from the makers of Tarvex"));
  // The close mark inside the corner square.
  const int c = TFormToolAd::kCloseCorner;
  // The strokes keep 13 pixels away from the edges of the corner square, so kCloseCorner has to
  // stay above 26 for a cross to appear. ImageHeaderMouseDown tests the same constant, which keeps
  // the drawn mark and the clickable area together.
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(kHeaderWidth - c + 13, 13, kHeaderWidth - 13, c - 13);
  p.drawLine(kHeaderWidth - 13, 13, kHeaderWidth - c + 13, c - 13);
  return picture;
}

// The header's colours in reverse order: the plain colour at the left fading to the darker shade
// at the right. The gradient has no vertical part because its end point stays at y = 0.
QPixmap FooterPicture(const QColor& Color) {
  QPixmap picture(kHeaderWidth, kFooterHeight);
  QPainter p(&picture);
  QLinearGradient band(0, 0, kHeaderWidth, 0);
  band.setColorAt(0, Color);
  band.setColorAt(1, Color.darker(160));
  p.fillRect(picture.rect(), band);
  return picture;
}

// A hand-written looking stroke for the signature.
QPixmap SignaturePicture() {
  QPixmap picture(kSignatureWidth, kSignatureHeight);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 40, 110), 2));
  // Each curve starts where the previous one ended: (6, 30), (44, 22), (78, 24), (120, 20), (144,
  // 18). The points are fixed for a picture of 150 by 44 and do not scale with the size constants.
  QPainterPath path(QPointF(6, 30));
  path.cubicTo(20, 4, 30, 40, 44, 22);
  path.cubicTo(56, 8, 62, 36, 78, 24);
  path.cubicTo(92, 12, 104, 34, 120, 20);
  path.cubicTo(128, 14, 136, 22, 144, 18);
  p.drawPath(path);
  return picture;
}

// The name is compared exactly, so it must be the untranslated one that the product functions
// below set. Any other name, Kelvaro Pro among them, gets the green at the end.
QColor ProductColor(const QString& Name) {
  if (Name == QLatin1String("Mirelo")) return {28, 110, 170};
  if (Name == QLatin1String("Sondrix")) return {120, 70, 160};
  return {40, 130, 90};
}

}  // namespace

// ---- The desktop.

bool TToolAdServices::OpenUrl(const QUrl& Url) {
  // Only web and mail addresses leave the program.
  const std::optional<QUrl> url = wb::LinkToOpen(Url.toString());
  // When LinkToOpen gives no address, the result is false and the desktop is not asked at all.
  return url && QDesktopServices::openUrl(*url);
}

// The print dialog works on the caller's printer object, so what the user picks there is already
// set in it when this returns true. False means the user cancelled.
bool TToolAdServices::ChoosePrinter(QWidget* Parent, QPrinter& Printer) {
  QPrintDialog dialog(&Printer, Parent);
  return dialog.exec() == QDialog::Accepted;
}

void TToolAdServices::Print(wb::TTextPrinter& Printer, const QStringList& Lines, const QString& Title) {
  Printer.Print(Lines, Title);
}

// ---- The products.

TFormToolAd::TProduct MireloProduct() {
  // The values are the name, the window title, the web address and the letter's lines. The name
  // and address stay outside tr because ProductColor compares the name and BtnWebClick opens the
  // address. Each paragraph is a single string, and an empty QString makes the blank line between
  // two paragraphs.
  return {QStringLiteral("Mirelo"),
          QObject::tr("Mirelo: edit and test regular expressions"),
          QStringLiteral("https://www.velmora.com/mirelo/"),
          {QObject::tr("Dear Tarvex user,"), QString(),
           QObject::tr("The command you chose hands your regular expression to Mirelo, our regular expression "
                       "editor, which is not installed on this computer."),
           QString(),
           QObject::tr("Mirelo takes a regular expression apart piece by piece, explains each piece in plain "
                       "words, and shows right away what it matches in your own test text. You can build an "
                       "expression from blocks, debug one that does not match what you expect, and send the "
                       "finished expression back to Tarvex with a single click."),
           QString(),
           QObject::tr("Once Mirelo is installed, this command opens your search term in it, and your changes "
                       "come back into the part you were editing.")}};
}

TFormToolAd::TProduct SondrixProduct() {
  return {QStringLiteral("Sondrix"),
          QObject::tr("Sondrix: build regular expressions from a formula"),
          QStringLiteral("https://www.velmora.com/sondrix/"),
          {QObject::tr("Dear Tarvex user,"), QString(),
           QObject::tr("The command you chose asks Sondrix, our regular expression generator, to build the "
                       "expression of your search term. Sondrix is not installed on this computer."),
           QString(),
           QObject::tr("With Sondrix you describe what you are looking for (a date, a number within a range, one "
                       "of a list of words, text between two markers) and it writes a correct regular expression "
                       "for you. The formula is kept with your search term, so you can change it later and have "
                       "the expression made again."),
           QString(),
           QObject::tr("Once Sondrix is installed, this command opens the formula of your search term in it, and "
                       "the generated expression comes back into Tarvex.")}};
}

TFormToolAd::TProduct KelvaroProProduct() {
  return {QStringLiteral("Kelvaro Pro"),
          QObject::tr("Kelvaro Pro: the text editor for the files Tarvex finds"),
          QStringLiteral("https://www.velmora.com/kelvaro/"),
          {QObject::tr("Dear Tarvex user,"), QString(),
           QObject::tr("You asked to open a file in Kelvaro Pro, our text editor, which is not installed on this "
                       "computer."),
           QString(),
           QObject::tr("Kelvaro Pro opens files of any size and encoding, edits them with the same regular "
                       "expressions as Tarvex, compares and merges versions side by side, and keeps every edit "
                       "undoable. Tarvex opens its search results in Kelvaro Pro at the very line of each "
                       "match."),
           QString(), QObject::tr("Once Kelvaro Pro is installed, Tarvex offers it among the external editors.")}};
}

// ---- The dialog.

TFormToolAd::TFormToolAd(const TProduct& Product, QWidget* Parent, std::shared_ptr<TToolAdServices> Services)
    : QDialog(Parent), product_(Product), services_(std::move(Services)) {
  // The test is on the member because the parameter has just been moved from. Without services
  // from the caller, the dialog uses the real desktop ones.
  if (!services_) services_ = std::make_shared<TToolAdServices>();
  setObjectName(QStringLiteral("FormToolAd"));
  setWindowTitle(Product.Title);
  const QColor color = ProductColor(Product.Name);
  // Memo does not exist yet, so the lines wait here until the end of the constructor.
  SomeStrings.SetStrings(Product.Lines);

  auto* outer = new QVBoxLayout(this);
  // No side or top margins, so the coloured bands reach the window's edges; the 8 pixels at the
  // bottom keep the buttons off the border.
  outer->setContentsMargins(0, 0, 0, 8);
  outer->setSpacing(0);
  ImageHeader = new QLabel(this);
  ImageHeader->setObjectName(QStringLiteral("ImageHeader"));
  ImageHeader->setPixmap(HeaderPicture(Product.Name, color));
  // With the label exactly as large as its picture, a mouse position in the label is also a
  // position in the picture, which the close mark's hit test relies on.
  ImageHeader->setFixedSize(kHeaderWidth, kHeaderHeight);
  // A QLabel has no click signal, so its mouse presses are caught in eventFilter.
  ImageHeader->installEventFilter(this);
  outer->addWidget(ImageHeader);

  // The letter on white paper.
  ShapeWhite = new QFrame(this);
  ShapeWhite->setObjectName(QStringLiteral("ShapeWhite"));
  // A plain frame does not paint its own background without this. The palette passes down to the
  // child widgets, so the memo (Base, Text) and the labels (Window, WindowText) stay black on
  // white under a dark desktop theme too.
  ShapeWhite->setAutoFillBackground(true);
  QPalette paper = ShapeWhite->palette();
  paper.setColor(QPalette::Window, Qt::white);
  paper.setColor(QPalette::Base, Qt::white);
  paper.setColor(QPalette::WindowText, Qt::black);
  paper.setColor(QPalette::Text, Qt::black);
  ShapeWhite->setPalette(paper);
  auto* letter = new QVBoxLayout(ShapeWhite);
  letter->setContentsMargins(20, 12, 20, 12);
  Memo = new QPlainTextEdit(ShapeWhite);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  Memo->setFrameShape(QFrame::NoFrame);
  Memo->setMinimumHeight(220);
  // The stretch here and on ShapeWhite gives extra height to the letter's text when the dialog is
  // enlarged.
  letter->addWidget(Memo, 1);
  LabelSincerely = new QLabel(tr("Sincerely,"), ShapeWhite);
  LabelSincerely->setObjectName(QStringLiteral("LabelSincerely"));
  letter->addWidget(LabelSincerely);
  ImageSignature = new QLabel(ShapeWhite);
  ImageSignature->setObjectName(QStringLiteral("ImageSignature"));
  ImageSignature->setPixmap(SignaturePicture());
  letter->addWidget(ImageSignature);
  LabelVQ = new QLabel(tr("The Velmora team"), ShapeWhite);
  LabelVQ->setObjectName(QStringLiteral("LabelVQ"));
  letter->addWidget(LabelVQ);
  LabelVQTitle = new QLabel(tr("Makers of Tarvex"), ShapeWhite);
  LabelVQTitle->setObjectName(QStringLiteral("LabelVQTitle"));
  letter->addWidget(LabelVQTitle);
  outer->addWidget(ShapeWhite, 1);

  ImageFooter = new QLabel(this);
  ImageFooter->setObjectName(QStringLiteral("ImageFooter"));
  ImageFooter->setPixmap(FooterPicture(color));
  ImageFooter->setFixedSize(kHeaderWidth, kFooterHeight);
  outer->addWidget(ImageFooter);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(12, 8, 12, 0);
  BtnWeb = new QPushButton(tr("&Web site"), this);
  BtnWeb->setObjectName(QStringLiteral("BtnWeb"));
  BtnPrint = new QPushButton(tr("&Print"), this);
  BtnPrint->setObjectName(QStringLiteral("BtnPrint"));
  BtnOk = new QPushButton(tr("OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  // Return presses OK unless another button has the focus.
  BtnOk->setDefault(true);
  buttons->addWidget(BtnWeb);
  buttons->addWidget(BtnPrint);
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  outer->addLayout(buttons);
  connect(BtnWeb, &QPushButton::clicked, this, [this] { BtnWebClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);

  // The letter's text comes from the strings.
  SomeStrings.AssignTo(*Memo);
}

// Nothing is deleted by hand: the widgets are children of the dialog or of ShapeWhite, and Qt
// deletes children with their parent.
TFormToolAd::~TFormToolAd() = default;

// Builds the printed letter from what the dialog shows. The memo's text is split at real line
// breaks, not where the screen wraps it, so a paragraph stays one entry. Ten more lines follow,
// with a blank one where the signature picture stands on screen: a letter of 7 lines prints as 17.
QStringList TFormToolAd::PrintLines() const {
  QStringList lines = Memo->toPlainText().split(QLatin1Char('\n'));
  lines << QString() << QString() << LabelSincerely->text() << QString() << LabelVQ->text() << LabelVQTitle->text()
        << QString() << QString()
        << tr("For more information about %1 and a free trial download, please visit:").arg(product_.Name)
        << product_.Url;
  return lines;
}

void TFormToolAd::BtnWebClick() {
  // The result is not used: the dialog closes as accepted whether or not the address was opened.
  services_->OpenUrl(QUrl(product_.Url));
  accept();
}

void TFormToolAd::BtnPrintClick() {
  // The printer lives only as long as this call, while TextPrinter is a member that outlives it.
  // Its pointer is therefore set after the user has confirmed and cleared again at the end, after
  // a successful print as well as after a caught exception. The dialog stays open in each case.
  QPrinter printer;
  if (!services_->ChoosePrinter(this, printer)) return;
  TextPrinter.Printer = &printer;
  try {
    services_->Print(TextPrinter, PrintLines(), product_.Title);
  } catch (const std::exception& e) {
    // No printer, or it failed: the letter stays on screen.
    QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
  }
  TextPrinter.Printer = nullptr;
}

// Pos is relative to the header label. Both conditions must hold, so only the top-right square
// closes the dialog, with the Rejected result; a press elsewhere on the header does nothing.
void TFormToolAd::ImageHeaderMouseDown(const QPoint& Pos) {
  if (Pos.y() < kCloseCorner && Pos.x() > ImageHeader->width() - kCloseCorner) reject();
}

bool TFormToolAd::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ImageHeader && Event->type() == QEvent::MouseButtonPress) {
    // The cast is valid because the event type was checked first. Returning true ends the event
    // here, so neither the label nor the dialog behind it handles the press.
    ImageHeaderMouseDown(static_cast<QMouseEvent*>(Event)->position().toPoint());
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

// ---- Showing them.

namespace {

// TForm needs a constructor that takes just the parent. exec blocks until the dialog is closed,
// and its result is dropped. The form is then deleted at once, which also takes it off the
// parent's list of children, so the parent does not delete it again.
template <class TForm>
void ShowModal(QWidget* Parent) {
  auto form = std::make_unique<TForm>(Parent);
  form->exec();
}

}  // namespace

// These three calls return only after the user has closed the dialog, and do not tell the caller
// which way it was closed.
void ShowMireloAdvert(QWidget* Parent) { ShowModal<TFormMireloAd>(Parent); }
void ShowSondrixAdvert(QWidget* Parent) { ShowModal<TFormSondrixAd>(Parent); }
void ShowKelvaroProAdvert(QWidget* Parent) { ShowModal<TFormKelvaroProAd>(Parent); }
