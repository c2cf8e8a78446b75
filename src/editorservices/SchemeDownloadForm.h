// The scheme download dialogs: TFormCSCSGet (colouring schemes) and TFormFNSGet (navigation schemes), two thin
// forms over one implementation, TFormSchemeGet, which shows the model of editorfeatures/SchemeDownload.h.
//
// Requests run on a worker thread while the dialog keeps painting behind a busy cursor; the list, the buttons
// and closing wait until the answer is in. The description box is a read-only code editor whose web and e-mail
// addresses are coloured and clickable: http, https and mailto addresses open through the desktop, anything
// else only after the user agreed. Messages and the opening of addresses go through replaceable functions so
// that tests can catch them.
#pragma once

#include <QDialog>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>

#include "editor/UndoBase.h"
#include "editorfeatures/SchemeDownload.h"
#include "editorfeatures/SyntaxURL.h"
#include "textbuffer/VQEditData.h"

class QPushButton;
class TCSCSList;
class TFileNavigatorList;
class TVQStringEditorControl;

namespace edsvc {

class TFormSchemeGet : public QDialog {
 public:
  // Columns of the list view.
  enum { colName, colColumn2, colAuthor, colColumn4, colColumn5, colStatus, colCount };

  QTreeWidget* ListView;
  TVQStringEditorControl* EditComments;
  TSyntaxParserURL SyntaxParserURL;
  QPushButton *BtnInstall, *BtnUninstall, *BtnClose, *BtnSettings, *BtnUpdate;

  // The message box of the dialog (a warning box by default).
  std::function<void(const QString& Text)> MsgError;
  // Opens a clicked address (the desktop service by default) and asks before an address of another kind.
  std::function<void(const QUrl& Url)> OpenUrl;
  std::function<bool(const QString& Question)> Confirm;
  // The proxy settings dialog of the forum client; the Settings button stays off while this is unset. True
  // when the user changed the settings (the list is then asked for again when it is empty).
  std::function<bool(QWidget* Parent)> EditProxySettings;

  ~TFormSchemeGet() override;

  TSchemeDownload& Model() { return *model_; }
  // True while a request is out.
  bool Busy() const { return busy_; }
  // The text of the description box.
  std::u16string Description() const;
  // Completed list requests since the dialog was made (tests wait for it).
  int ListRequests() const { return listRequests_; }

  // The handlers, public for the tests.
  void FormShow();
  void FormHide();
  void ListViewChange();
  void BtnInstallClick();
  void BtnUpdateClick();
  void BtnUninstallClick();
  void BtnSettingsClick();
  void SyntaxParserURLClickURL(const std::u16string& Address, bool Mail);

 protected:
  TFormSchemeGet(TSchemeKind Kind, TSchemeListAccess List, const std::string& BaseUrl, TSchemeFetch Fetch,
                 QWidget* Parent);
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void reject() override;

 private:
  void LoadList();
  void FillList();
  void SetDescription(const std::u16string& Text);
  void SetStatus(int Index);
  void Report(const TSchemeOutcome& Outcome);
  int Selected() const;
  // Runs Fetch on a worker thread and keeps the events flowing until it is done.
  TSchemeFetchResult FetchAside(const std::string& Url);

  TSchemeFetch fetch_;
  std::unique_ptr<TSchemeDownload> model_;
  TUndoBase undo_;
  bool busy_ = false;
  int listRequests_ = 0;
};

// The base addresses used when the owner sets none.
extern const char* const kCSCSGetAddress;
extern const char* const kFNSGetAddress;

class TFormCSCSGet : public TFormSchemeGet {
 public:
  // Fetch: empty for the HTTP client.
  TFormCSCSGet(TCSCSList& List, const std::string& BaseUrl = kCSCSGetAddress, TSchemeFetch Fetch = {},
               QWidget* Parent = nullptr);
};

class TFormFNSGet : public TFormSchemeGet {
 public:
  TFormFNSGet(TFileNavigatorList& List, const std::string& BaseUrl = kFNSGetAddress, TSchemeFetch Fetch = {},
              QWidget* Parent = nullptr);
};

}  // namespace edsvc
