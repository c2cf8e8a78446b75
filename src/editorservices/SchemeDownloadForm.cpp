/*
 * Shows the scheme list of a download model in a dialog and turns clicks into model operations.
 * Showing the dialog resets the view and then queues the list request; hiding it hands control to
 * the model once more, so that waiting removals are carried out. What the model downloads passes
 * through FetchAside, which blocks its caller in a nested event loop while a worker thread does
 * the transfer. The busy flag it sets meanwhile makes the handlers return early. Row numbers in
 * the list view are also record indexes in the model, and every status or button update relies on
 * that.
 */
#include "editorservices/SchemeDownloadForm.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <thread>

#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigatorList.h"
#include "editorservices/QtText.h"
#include "editorservices/VQEditControl.h"

namespace edsvc {

// The maker's scheme server; the preferences give the address they were set up with.
const char* const kCSCSGetAddress = "https://schemes.tarvex.invalid/cgi-bin/cscsget4";
const char* const kFNSGetAddress = "https://schemes.tarvex.invalid/cgi-bin/fnsget2";

namespace {

using edsvc::ToQ;

}  // namespace

TFormSchemeGet::TFormSchemeGet(TSchemeKind Kind, TSchemeListAccess List, const std::string& BaseUrl, TSchemeFetch Fetch,
                               QWidget* Parent)
    : QDialog(Parent), fetch_(Fetch ? std::move(Fetch) : SchemeHttpFetch()) {
  // The model downloads through this callback, so a model call that needs the server looks
  // synchronous to the handlers here although painting goes on inside it.
  model_ = std::make_unique<TSchemeDownload>(Kind, std::move(List), BaseUrl,
                                             [this](const std::string& Url) { return FetchAside(Url); });
  setWindowTitle(Kind == TSchemeKind::Coloring ? tr("Download Custom Syntax Coloring Schemes")
                                               : tr("Download File Navigation Schemes"));
  setSizeGripEnabled(true);
  resize(720, 480);

  ListView = new QTreeWidget(this);
  ListView->setColumnCount(colCount);
  ListView->setHeaderLabels({tr("Scheme"), tr("Type"), tr("Author"), tr("Version"), tr("Date"), tr("Installed")});
  ListView->setRootIsDecorated(false);
  ListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView->setAllColumnsShowFocus(true);
  // The handler uses the buttons and the description box, which are created further down, so the
  // current item must not change before the constructor reaches its own ListViewChange call.
  connect(ListView, &QTreeWidget::currentItemChanged, this, [this] { ListViewChange(); });

  EditComments = new TVQStringEditorControl(this);
  EditComments->SetUndo(&undo_);
  EditComments->SetWordWrap(-1);
  EditComments->SetSyntaxParser(&SyntaxParserURL);
  EditComments->LinearEditor()->ReadOnly = true;
  SyntaxParserURL.OnClickURL = [this](TVQLinearEditor*, const std::u16string& S) { SyntaxParserURLClickURL(S, false); };
  SyntaxParserURL.OnClickMail = [this](TVQLinearEditor*, const std::u16string& S) { SyntaxParserURLClickURL(S, true); };

  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(ListView);
  split->addWidget(EditComments);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  split->setSizes({280, 160});

  BtnInstall = new QPushButton(tr("&Install"), this);
  BtnUpdate = new QPushButton(tr("&Update"), this);
  BtnUninstall = new QPushButton(tr("U&ninstall"), this);
  BtnSettings = new QPushButton(tr("&Settings..."), this);
  BtnClose = new QPushButton(tr("Close"), this);
  connect(BtnInstall, &QPushButton::clicked, this, [this] { BtnInstallClick(); });
  connect(BtnUpdate, &QPushButton::clicked, this, [this] { BtnUpdateClick(); });
  connect(BtnUninstall, &QPushButton::clicked, this, [this] { BtnUninstallClick(); });
  connect(BtnSettings, &QPushButton::clicked, this, [this] { BtnSettingsClick(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {BtnInstall, BtnUpdate, BtnUninstall, BtnSettings}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(BtnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(split, 1);
  layout->addLayout(buttons);

  MsgError = [this](const QString& Text) { QMessageBox::warning(this, windowTitle(), Text); };
  Confirm = [this](const QString& Question) {
    return QMessageBox::question(this, windowTitle(), Question) == QMessageBox::Yes;
  };
  OpenUrl = [](const QUrl& Url) { QDesktopServices::openUrl(Url); };
  ListViewChange();
}

TFormSchemeGet::~TFormSchemeGet() {
  // Hidden here, while the dialog is whole, so that pending removals and the rescan still happen.
  if (isVisible()) hide();
  // The parser and the undo list are members and go before the child control does.
  EditComments->SetSyntaxParser(nullptr);
  EditComments->SetUndo(nullptr);
}

// The worker gets its own copies of the fetch function and the address, and shares ownership of
// the result block. Only the event loop is taken by reference, which is why the thread must be
// joined before this method returns.
TSchemeFetchResult TFormSchemeGet::FetchAside(const std::string& Url) {
  struct TShared {
    TSchemeFetchResult result;
    std::atomic<bool> done{false};
  };
  auto shared = std::make_shared<TShared>();
  QEventLoop loop;
  busy_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::thread worker([shared, fetch = fetch_, Url, &loop] {
    shared->result = fetch(Url);
    // Set after the result is stored: the waiting thread reads the result only once it has seen
    // this flag.
    shared->done = true;
    // Queued, so that the quit runs in the thread that owns the loop. If the worker finishes
    // between the test of the flag and the start of exec, the event waits in the queue and ends
    // exec at once.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  // The request has its own time limit, so this loop ends; the dialog paints meanwhile.
  while (!shared->done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The flag can be seen as true while the worker is still posting its quit, so the join keeps the
  // loop alive until that call has returned.
  worker.join();
  QApplication::restoreOverrideCursor();
  busy_ = false;
  return std::move(shared->result);
}

void TFormSchemeGet::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FormShow();
}

void TFormSchemeGet::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  // A spontaneous hide comes from the window system, for example when the window is minimised; the
  // dialog is not being closed then, and removals stay pending.
  if (!Event->spontaneous()) FormHide();
}

// Escape, the Close button and the window's close box all arrive here, so one test holds the
// dialog open during a request.
void TFormSchemeGet::reject() {
  if (busy_) return;  // the answer is still on its way
  QDialog::reject();
}

void TFormSchemeGet::FormShow() {
  model_->Show();
  ListView->clear();
  SetDescription(u"");
  // Read at each show: an owner that sets EditProxySettings later gets the button enabled only at
  // the next one.
  BtnSettings->setEnabled(static_cast<bool>(EditProxySettings));
  ListViewChange();
  // Asked once the dialog is on screen, so that it paints while the server answers.
  QTimer::singleShot(0, this, [this] {
    // The dialog may have been hidden again, or another request begun, before the timer fires.
    if (isVisible() && !busy_) LoadList();
  });
}

void TFormSchemeGet::LoadList() {
  TSchemeOutcome outcome = model_->LoadList();
  ++listRequests_;
  // Must come before the failure text is set, because FillList ends in ListViewChange, which
  // overwrites the description.
  FillList();
  if (outcome.ConnectionFailed) {
    if (BtnSettings->isEnabled()) {
      BtnSettings->setFocus();
    } else {
      // Without a settings dialog the proxy comes from the environment: the message says so instead of sending
      // the user to a button that does nothing.
      static constexpr std::u16string_view kButton = u"please click the Settings button to configure it.";
      // When the message does not contain this exact wording, it is shown unchanged.
      const size_t at = outcome.Message.find(kButton);
      if (at != std::u16string::npos)
        outcome.Message.replace(at, kButton.size(),
                                u"please set it in the https_proxy (or http_proxy) environment variable.");
    }
    // The empty list says why it is empty.
    SetDescription(outcome.Message);
  }
  Report(outcome);
}

// Adds one row per record in the model's order. Sorting the view would break the match between row
// and record index.
void TFormSchemeGet::FillList() {
  ListView->clear();
  const auto& records = model_->Records();
  for (size_t i = 0; i < records.size(); ++i) {
    const TSchemeRecord& r = records[i];
    auto* item = new QTreeWidgetItem(ListView);
    item->setText(colName, ToQ(r.Caption));
    item->setText(colColumn2, ToQ(r.Column2));
    item->setText(colAuthor, ToQ(r.Author));
    item->setText(colColumn4, ToQ(r.Column4));
    item->setText(colColumn5, ToQ(r.Column5));
    SetStatus(static_cast<int>(i));
  }
  for (int c = 0; c < colCount; ++c) ListView->resizeColumnToContents(c);
  ListViewChange();
}

void TFormSchemeGet::SetStatus(int Index) {
  if (QTreeWidgetItem* item = ListView->topLevelItem(Index))
    item->setText(colStatus, ToQ(TSchemeDownload::StatusText(model_->Status(Index))));
}

// Gives -1 when no row is current; the click handlers test for it before they index the records.
int TFormSchemeGet::Selected() const {
  QTreeWidgetItem* item = ListView->currentItem();
  return item ? ListView->indexOfTopLevelItem(item) : -1;
}

void TFormSchemeGet::SetDescription(const std::u16string& Text) { EditComments->SetText(Text); }

std::u16string TFormSchemeGet::Description() const { return EditComments->Text(); }

// During a request the model is not asked: the buttons follow a default selection and the
// description stays as it is.
void TFormSchemeGet::ListViewChange() {
  const TSchemeSelection s = busy_ ? TSchemeSelection{} : model_->Select(Selected());
  BtnInstall->setEnabled(s.Install);
  BtnUpdate->setEnabled(s.Update);
  BtnUninstall->setEnabled(s.Uninstall);
  if (!busy_) SetDescription(s.Description);
}

void TFormSchemeGet::Report(const TSchemeOutcome& Outcome) {
  if (!Outcome.Message.empty() && MsgError) MsgError(ToQ(Outcome.Message));
}

void TFormSchemeGet::BtnInstallClick() {
  const int i = Selected();
  if (i < 0 || busy_) return;
  const auto& pending = model_->PendingUninstalls();
  // Looked up before Install runs, since that call may change the pending list. A scheme found
  // here was only marked for removal, so installing it does not prove that the copy is fresh, and
  // Update keeps the state the model gives it.
  const bool takenBack =
      std::find(pending.begin(), pending.end(), model_->Records()[static_cast<size_t>(i)].FileName) != pending.end();
  const TSchemeOutcome outcome = model_->Install(i);
  SetStatus(i);
  ListViewChange();
  // Just downloaded: there is nothing newer to update to.
  if (!takenBack && model_->Status(i) == TSchemeStatus::Installed) BtnUpdate->setEnabled(false);
  Report(outcome);
}

void TFormSchemeGet::BtnUpdateClick() {
  const int i = Selected();
  if (i < 0 || busy_) return;
  const TSchemeOutcome outcome = model_->Update(i);
  SetStatus(i);
  ListViewChange();
  Report(outcome);
}

// The removal stays pending until the dialog is hidden, so there is no outcome to report here.
void TFormSchemeGet::BtnUninstallClick() {
  const int i = Selected();
  if (i < 0 || busy_) return;
  model_->Uninstall(i);
  SetStatus(i);
  ListViewChange();
}

void TFormSchemeGet::BtnSettingsClick() {
  if (!EditProxySettings || busy_) return;
  // The list is requested again only if the settings changed and no records are loaded; a list
  // already shown stays.
  if (EditProxySettings(this) && model_->Records().empty()) LoadList();
}

void TFormSchemeGet::FormHide() {
  if (busy_) return;
  Report(model_->Hide());
}

void TFormSchemeGet::SyntaxParserURLClickURL(const std::u16string& Address, bool Mail) {
  QString text = ToQ(Address).trimmed();
  // A bare address such as name@host becomes mailto:name@host; one that already starts with
  // MAILTO: in any case is left alone.
  if (Mail && !text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) text = "mailto:" + text;
  // fromUserInput adds http to a bare host name, so the scheme test below has a scheme to look at
  // even when the text had none.
  const QUrl url = QUrl::fromUserInput(text);
  if (!url.isValid() || !OpenUrl) return;
  const QString scheme = url.scheme().toLower();
  // Descriptions come from the server: only web and mail addresses open without asking.
  if (scheme == "http" || scheme == "https" || scheme == "mailto") {
    OpenUrl(url);
  } else if (Confirm && Confirm(tr("Open this address?\n\n%1").arg(url.toDisplayString()))) {
    // Reached only after a yes; with no Confirm function set, an address of another kind is not
    // opened.
    OpenUrl(url);
  }
}

// The kind picks the window title and is passed on to the model; the concrete list reaches the
// shared code only through SchemeListAccessOf.
TFormCSCSGet::TFormCSCSGet(TCSCSList& List, const std::string& BaseUrl, TSchemeFetch Fetch, QWidget* Parent)
    : TFormSchemeGet(TSchemeKind::Coloring, SchemeListAccessOf(List), BaseUrl, std::move(Fetch), Parent) {}

TFormFNSGet::TFormFNSGet(TFileNavigatorList& List, const std::string& BaseUrl, TSchemeFetch Fetch, QWidget* Parent)
    : TFormSchemeGet(TSchemeKind::Navigation, SchemeListAccessOf(List), BaseUrl, std::move(Fetch), Parent) {}

}  // namespace edsvc
