// The information dialogs of the maker's sibling products, shown when a command needs one that cannot be reached:
// the regex editing tool (Mirelo), the regex generator (Sondrix) and the text editor (Kelvaro Pro). Each is a
// letter about the product with its web page and a printout of the letter.
//
// The three share one form: a header picture (a press in its top-right 40-pixel square closes the dialog), the
// letter's text from a TSomeStrings, the signature, and the buttons Web (opens the product's page, then closes
// with OK), Print (the print dialog, then the letter through TTextPrinter; a cancelled print dialog prints nothing
// and the dialog stays) and OK. Addresses open through TToolAdServices, which tests replace; only web and mail
// addresses are opened.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "windowbase/TextPrinter.h"
#include "windowbase/URLLabel.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;

// What the dialogs ask of the desktop.
class TToolAdServices {
 public:
  virtual ~TToolAdServices() = default;
  // Opens a web or mail address; false when it was refused or failed.
  virtual bool OpenUrl(const QUrl& Url);
  // The print dialog over Printer: true when the user confirms it.
  virtual bool ChoosePrinter(QWidget* Parent, QPrinter& Printer);
  // Prints Lines through Printer (set up with the chosen printer).
  virtual void Print(wb::TTextPrinter& Printer, const QStringList& Lines, const QString& Title);
};

// One product's information dialog.
class TFormToolAd : public QDialog {
 public:
  // The product as the dialog shows it.
  struct TProduct {
    QString Name;       // "Mirelo"
    QString Title;      // the window caption
    QString Url;        // the product's web page
    QStringList Lines;  // the letter
  };
  TFormToolAd(const TProduct& Product, QWidget* Parent = nullptr, std::shared_ptr<TToolAdServices> Services = nullptr);
  ~TFormToolAd() override;

  // The corner square of the header that closes the dialog, in pixels.
  static constexpr int kCloseCorner = 40;

  // The lines the print button prints, in order.
  QStringList PrintLines() const;
  void BtnWebClick();
  void BtnPrintClick();
  // A press at Pos in the header picture.
  void ImageHeaderMouseDown(const QPoint& Pos);
  const TProduct& Product() const { return product_; }

  QPushButton *BtnWeb = nullptr, *BtnPrint = nullptr, *BtnOk = nullptr;
  wb::TTextPrinter TextPrinter;
  QLabel *ImageHeader = nullptr, *ImageFooter = nullptr, *ImageSignature = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QLabel *LabelSincerely = nullptr, *LabelVQ = nullptr, *LabelVQTitle = nullptr;
  QFrame* ShapeWhite = nullptr;
  wb::TSomeStrings SomeStrings;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TProduct product_;
  std::shared_ptr<TToolAdServices> services_;
};

// The three products.
TFormToolAd::TProduct MireloProduct();
TFormToolAd::TProduct SondrixProduct();
TFormToolAd::TProduct KelvaroProProduct();

class TFormMireloAd : public TFormToolAd {
 public:
  explicit TFormMireloAd(QWidget* Parent = nullptr, std::shared_ptr<TToolAdServices> Services = nullptr)
      : TFormToolAd(MireloProduct(), Parent, std::move(Services)) {}
};

class TFormSondrixAd : public TFormToolAd {
 public:
  explicit TFormSondrixAd(QWidget* Parent = nullptr, std::shared_ptr<TToolAdServices> Services = nullptr)
      : TFormToolAd(SondrixProduct(), Parent, std::move(Services)) {}
};

class TFormKelvaroProAd : public TFormToolAd {
 public:
  explicit TFormKelvaroProAd(QWidget* Parent = nullptr, std::shared_ptr<TToolAdServices> Services = nullptr)
      : TFormToolAd(KelvaroProProduct(), Parent, std::move(Services)) {}
};

// Each shows its dialog modally and frees it afterwards.
void ShowMireloAdvert(QWidget* Parent);
void ShowSondrixAdvert(QWidget* Parent);
void ShowKelvaroProAdvert(QWidget* Parent);
