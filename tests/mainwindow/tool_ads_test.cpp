// The sibling products' information dialogs: the letter from its strings, the web button (the product's page
// through the opener, then OK), the print button (the print dialog, then the letter in the printout's order; a
// cancelled dialog prints nothing and the dialog stays), the header's closing corner, and the modal show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mainwindow/FormToolAds.h"

namespace {

// The desktop as the dialogs see it, recording every request; the print dialog answers Confirm.
class TRecordingAdServices : public TToolAdServices {
 public:
  bool Confirm = true;
  std::vector<QUrl> Opened;
  int Chosen = 0;
  std::vector<std::pair<QStringList, QString>> Printed;
  bool OpenUrl(const QUrl& Url) override {
    Opened.push_back(Url);
    return true;
  }
  bool ChoosePrinter(QWidget*, QPrinter&) override {
    ++Chosen;
    return Confirm;
  }
  void Print(wb::TTextPrinter& Printer, const QStringList& Lines, const QString& Title) override {
    EXPECT_NE(Printer.Printer, nullptr) << "printed on the chosen printer";
    Printed.emplace_back(Lines, Title);
  }
};

template <class TForm>
std::unique_ptr<TFormToolAd> Make(const std::shared_ptr<TRecordingAdServices>& Services) {
  auto form = std::make_unique<TForm>(nullptr, Services);
  form->show();
  QApplication::processEvents();
  return form;
}

using TMaker = std::unique_ptr<TFormToolAd> (*)(const std::shared_ptr<TRecordingAdServices>&);
const TMaker kForms[] = {&Make<TFormMireloAd>, &Make<TFormSondrixAd>, &Make<TFormKelvaroProAd>};

TEST(ToolAds, LetterAndWebButton) {
  std::set<QString> names;
  for (TMaker make : kForms) {
    auto services = std::make_shared<TRecordingAdServices>();
    auto form = make(services);
    SCOPED_TRACE(form->Product().Name.toStdString());
    names.insert(form->Product().Name);
    EXPECT_EQ(form->Memo->toPlainText(), form->SomeStrings.Strings().join(QLatin1Char('\n')));
    EXPECT_TRUE(form->Memo->toPlainText().contains(QStringLiteral("not installed")));
    EXPECT_TRUE(form->Memo->isReadOnly());
    QTest::mouseClick(form->BtnWeb, Qt::LeftButton);
    ASSERT_EQ(services->Opened.size(), 1u);
    EXPECT_EQ(services->Opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(services->Opened[0].toString(), form->Product().Url);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
  }
  EXPECT_EQ(names.size(), 3u);
  // The desktop's opener refuses anything but web and mail addresses.
  TToolAdServices desktop;
  for (const char* address : {"file:///bin/sh", "javascript:alert(1)", "smb://host/share"})
    EXPECT_FALSE(desktop.OpenUrl(QUrl(QString::fromLatin1(address)))) << address;
}

TEST(ToolAds, PrintGoesThroughThePrintDialog) {
  for (TMaker make : kForms) {
    auto services = std::make_shared<TRecordingAdServices>();
    auto form = make(services);
    SCOPED_TRACE(form->Product().Name.toStdString());
    services->Confirm = false;
    QTest::mouseClick(form->BtnPrint, Qt::LeftButton);
    EXPECT_EQ(services->Chosen, 1);
    EXPECT_TRUE(services->Printed.empty()) << "a cancelled print dialog prints nothing";
    EXPECT_TRUE(form->isVisible()) << "and the dialog stays";

    services->Confirm = true;
    QTest::mouseClick(form->BtnPrint, Qt::LeftButton);
    ASSERT_EQ(services->Printed.size(), 1u);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->TextPrinter.Printer, nullptr) << "the printer lived only for the job";
    // The letter, two empty lines, the greeting, one, the sender and the title, two, the closing line and the
    // address.
    QStringList expected = form->SomeStrings.Strings();
    expected << ""
             << "" << form->LabelSincerely->text() << "" << form->LabelVQ->text() << form->LabelVQTitle->text() << ""
             << "";
    const QStringList& printed = services->Printed[0].first;
    ASSERT_EQ(printed.size(), expected.size() + 2);
    EXPECT_EQ(printed.mid(0, expected.size()), expected);
    EXPECT_TRUE(printed[expected.size()].contains(form->Product().Name));
    EXPECT_EQ(printed.last(), form->Product().Url);
    EXPECT_EQ(services->Printed[0].second, form->windowTitle());
  }
}

TEST(ToolAds, HeaderCornerCloses) {
  auto services = std::make_shared<TRecordingAdServices>();
  struct TCase {
    int FromRight, Y;  // X is the header's width less FromRight
    bool Closes;
  };
  for (const TCase& c :
       {TCase{1, 0, true}, TCase{39, 39, true}, TCase{1, 40, false}, TCase{40, 0, false}, TCase{200, 10, false}}) {
    auto form = Make<TFormMireloAd>(services);
    SCOPED_TRACE(testing::Message() << c.FromRight << "," << c.Y);
    const QPoint at(form->ImageHeader->width() - c.FromRight, c.Y);
    QTest::mousePress(form->ImageHeader, Qt::LeftButton, {}, at);
    EXPECT_EQ(form->isVisible(), !c.Closes);
    if (c.Closes) {
      EXPECT_EQ(form->result(), QDialog::Rejected);
    }
  }
}

TEST(ToolAds, ShownModally) {
  struct TCase {
    void (*Show)(QWidget*);
    const char* Name;
  };
  for (const TCase& c : {TCase{&ShowMireloAdvert, "Mirelo"}, TCase{&ShowSondrixAdvert, "Sondrix"},
                         TCase{&ShowKelvaroProAdvert, "Kelvaro Pro"}}) {
    SCOPED_TRACE(c.Name);
    QString seen;
    QTimer::singleShot(0, [&] {
      auto* form = dynamic_cast<TFormToolAd*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      seen = form->Product().Name;
      QTest::mouseClick(form->BtnOk, Qt::LeftButton);
    });
    c.Show(nullptr);
    EXPECT_EQ(seen, QString::fromLatin1(c.Name));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

}  // namespace
