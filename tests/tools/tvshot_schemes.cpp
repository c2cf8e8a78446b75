// tvshot's scheme download scene (see tvshot_schemes.h).
#include "tvshot_schemes.h"

#include <QApplication>
#include <QThread>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorList.h"
#include "editorservices/SchemeDownloadForm.h"
#include "tvshot_display.h"

namespace {

// Navigation picks the dialog, false for colouring schemes and true for navigation schemes. An
// empty Server means that none was given, and SchemeShot then asks no server at all.
struct TSchemeShotOptions {
  bool Navigation = false;
  std::string Server;
};
// One function-local instance links the option parser to SchemeShot, so the options have to be
// parsed before the scene is drawn.
TSchemeShotOptions& SchemeOptions() {
  static TSchemeShotOptions options;
  return options;
}

}  // namespace

bool IsSchemeShotOption(const std::string& Name) { return Name == "--kind" || Name == "--server"; }

bool ParseSchemeShotOption(const std::string& Name, const std::string& Value) {
  if (Name == "--kind") {
    if (Value != "cscs" && Value != "fns") return false;
    SchemeOptions().Navigation = Value == "fns";
    return true;
  }
  if (Name == "--server") {
    if (Value.rfind("http://", 0) != 0 && Value.rfind("https://", 0) != 0) return false;
    SchemeOptions().Server = Value;
    return true;
  }
  return false;
}

QPixmap SchemeShot(QSize Size, const QFont* Font) {
  const TSchemeShotOptions& o = SchemeOptions();
  // Both lists are declared before the form, so the form built on one of them is destroyed first.
  std::unique_ptr<TCSCSList> cscs;
  std::unique_ptr<TFileNavigatorList> fns;
  std::unique_ptr<edsvc::TFormSchemeGet> form;
  // Without a server the scene asks none: the dialog shows its connection message.
  TSchemeFetch fetch;
  // With a server given, fetch stays empty and is handed to the dialog like that.
  if (o.Server.empty())
    fetch = [](const std::string&) { return TSchemeFetchResult{false, {}, u"No server was given."}; };
  if (o.Navigation) {
    fns = TFileNavigatorList::CreateDefault(false);
    form = std::make_unique<edsvc::TFormFNSGet>(*fns, o.Server.empty() ? edsvc::kFNSGetAddress : o.Server, fetch);
  } else {
    cscs = TCSCSList::CreateDefault(false);
    form = std::make_unique<edsvc::TFormCSCSGet>(*cscs, o.Server.empty() ? edsvc::kCSCSGetAddress : o.Server, fetch);
  }
  form->MsgError = [](const QString& Text) { std::fprintf(stderr, "%s\n", Text.toUtf8().constData()); };
  if (Font != nullptr) form->setFont(*Font);
  if (Size.isValid()) form->resize(Size);
  form->show();
  // No event loop runs in this function, so the events that drive the list request are processed
  // by hand until the dialog has counted one.
  while (form->ListRequests() == 0) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  QTreeWidget* list = form->ListView;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    std::printf("%s|%s\n", list->topLevelItem(i)->text(0).toUtf8().constData(),
                list->topLevelItem(i)->text(edsvc::TFormSchemeGet::colStatus).toUtf8().constData());
  // The first row is selected only after the rows are printed, and the events processed next let
  // the dialog react before it is grabbed.
  if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
  QApplication::processEvents();
  QPixmap shot = GrabShot(*form);
  form->hide();
  return shot;
}
