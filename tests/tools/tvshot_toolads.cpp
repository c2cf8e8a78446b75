// tvshot's product information scenes (see tvshot_toolads.h).
#include "tvshot_toolads.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "mainwindow/FormToolAds.h"
#include "tvshot_display.h"

// A name other than the two tested gives the Mirelo dialog, so the caller has to check the name
// beforehand.
QPixmap ToolAdShot(const std::string& Scene, QSize Size, const QFont* Font) {
  std::unique_ptr<TFormToolAd> form;
  if (Scene == "adSondrix")
    form = std::make_unique<TFormSondrixAd>();
  else if (Scene == "adKelvaroPro")
    form = std::make_unique<TFormKelvaroProAd>();
  else
    form = std::make_unique<TFormMireloAd>();
  if (Font) form->setFont(*Font);
  if (Size.isValid()) form->resize(Size);
  // Shown modally, as the program shows it; grabbed once it is up, then closed.
  QPixmap shot;
  // The timer cannot fire before exec() starts its event loop, so the lambda runs while the dialog
  // is up. The captured locals stay valid because exec() blocks until then.
  QTimer::singleShot(0, form.get(), [&] {
    QApplication::processEvents();
    shot = GrabShot(*form);
    std::printf("product: %s, caption: %s, lines: %d, address: %s\n", form->Product().Name.toStdString().c_str(),
                form->windowTitle().toStdString().c_str(), int(form->SomeStrings.Strings().size()),
                form->Product().Url.toStdString().c_str());
    // Ends exec() below; without it the scene would wait for a user.
    form->reject();
  });
  form->exec();
  return shot;
}
