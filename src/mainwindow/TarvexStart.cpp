// The main program's window side: the window and the start's error box (see TarvexStart.h).
#include "mainwindow/TarvexStart.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <memory>
#include <utility>

#include "convert/TarvexConvertClient.h"
#include "convert/TarvexConvertCore.h"
#include "convert/TarvexPrefsBase.h"
#include "core/TarvexCommandLine.h"
#include "core/TarvexSilentRun.h"
#include "editorservices/ClipboardExt.h"
#include "editorservices/DMSearchModules.h"
#include "editorservices/TextLayoutDesktop.h"
#include "editorviews/SyntaxViewColors.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/DMCommon.h"
#include "mainwindow/EditorPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/FormTarvexRun.h"
#include "mainwindow/FormToolAds.h"
#include "mainwindow/LibraryPanel.h"
#include "mainwindow/PopupExternalEditorsWindow.h"
#include "mainwindow/ResultsPanel.h"
#include "mainwindow/SequencePanel.h"
#include "mainwindow/SiblingTools.h"
#include "mainwindow/SuspendInhibitor.h"
#include "mainwindow/UndoPanel.h"
#include "managers/UndoClient.h"
#include "managers/UndoManager.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/dirlist.h"
#include "platform/endpoint.h"
#include "platform/eventloop.h"
#include "platform/exceptions.h"
#include "platform/fileinfo.h"
#include "platform/fileops.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/qtdispatcher.h"
#include "platform/qteventhost.h"
#include "platform/socketmsg.h"
#include "platform/strings.h"
#include "platform/sysinfo.h"
#include "platform/xdg.h"
#include "text/AppLocation.h"
#include "text/VQStringTools.h"
#include "windowbase/Messenger.h"
#include "windowbase/TarvexPrefs.h"

namespace start {

namespace {

constexpr char16_t kApplicationTitle[] = u"Tarvex";

// ---- Forum panel
// The UTF-16 text of a hand-over, read up to its first NUL and never beyond the bytes received.
std::u16string HandedOverText(const std::string& Bytes) {
  std::u16string Text;
  for (size_t I = 0; I + 1 < Bytes.size(); I += 2) {
    const char16_t C = static_cast<char16_t>(static_cast<uint8_t>(Bytes[I]) | static_cast<uint8_t>(Bytes[I + 1]) << 8);
    if (C == 0) break;
    Text += C;
  }
  return Text;
}

// ---- Hand-over
// True when the UTF-16 text of a hand-over ends inside the bytes received: a text without its NUL is refused.
bool HandedOverTextComplete(const std::string& Bytes) {
  for (size_t I = 0; I + 1 < Bytes.size(); I += 2)
    if (Bytes[I] == 0 && Bytes[I + 1] == 0) return true;
  return false;
}

// A command line handed over by a later start: taken (1) only while no run is active and no command line taken
// earlier still waits; otherwise 0, and the sender opens a window of its own. It is parsed and applied on Qt's
// loop once the answer is on its way: applying may show message boxes, which would keep the sender waiting past
// its timeout and make it open a second window as well.
plat::TSocketAnswer AnswerCommandLine(const plat::TSocketRequest& Request, TFormTarvex* Window, bool& Pending) {
  if (Window == nullptr || Pending || Window->IsRunActive() || !HandedOverTextComplete(Request.Bytes)) return {0, {}};
  Pending = true;
  QMetaObject::invokeMethod(
      Window,
      [Window, &Pending, Text = HandedOverText(Request.Bytes)] {
        Pending = false;
        auto CommandLine = std::make_unique<TTarvexCommandLine>();
        CommandLine->Parse(Text);
        Window->SetCommandLine(std::move(CommandLine));
        Window->OpenFiles(false);
      },
      Qt::QueuedConnection);
  return {plat::kCopyDataAccepted, {}};
}

// ---- Forum panel
// The hand-overs a window takes: command lines (above) and forum addresses its forum panel can show.
plat::TSocketAnswer AnswerHandOver(const plat::TSocketRequest& Request, TFormTarvex* Window, bool& Pending) {
  if (Window == nullptr) return {0, {}};
  if (Request.Code == plat::kCopyDataCommandLine) return AnswerCommandLine(Request, Window, Pending);
  if (Request.Code == plat::kCopyDataOfferURL)
    return {Window->CanShowForumLink(HandedOverText(Request.Bytes)) ? plat::kCopyDataAccepted : 0, {}};
  if (Request.Code == plat::kCopyDataShowURL) return {Window->ShowForumLink(HandedOverText(Request.Bytes)) ? 2 : 0, {}};
  return {0, {}};
}

// The panels the window docks, in the order they are made; they outlive the window.
struct TWindowPanels {
  explicit TWindowPanels(plat::TEventLoop& Loop) : Undo(Loop) {}
  TFileSelectorPanel FileSelector;
  TActionPanel Action;
  TResultsPanel Results;
  TUndoPanel Undo;
  TLibraryPanel Library;
  TSequencePanel Sequence;
  TEditorPanel Editor;
};

// What the window is made from: the panels (each told of the file selector where it lists files), the forum
// panel and the loop on which the run controller reports.
TFormTarvexSetup WindowSetup(TWindowPanels& P, const TWindowParts& Parts, plat::TEventLoop& Loop) {
  TFormTarvexSetup Setup;
  P.Action.SetFileSelector(&P.FileSelector);
  P.Results.SetFileSelector(&P.FileSelector);
  const std::pair<wb::TPanelId, wb::IPanel*> Docked[] = {{wb::TPanelId::FileSelector, &P.FileSelector},
                                                         {wb::TPanelId::Action, &P.Action},
                                                         {wb::TPanelId::Results, &P.Results},
                                                         {wb::TPanelId::Undo, &P.Undo},
                                                         {wb::TPanelId::Library, &P.Library},
                                                         {wb::TPanelId::Sequence, &P.Sequence},
                                                         {wb::TPanelId::Editor, &P.Editor}};
  for (const auto& [Id, Panel] : Docked) Setup.Panels[static_cast<size_t>(Id)] = Panel;
  if (Parts.MakeForum) Setup.Forum = Parts.MakeForum();
  Setup.Loop = &Loop;
  return Setup;
}

// Connects the panels with the window and with each other once the window exists.
void ConnectPanels(TWindowPanels& P, TFormTarvex& Form) {
  Form.Runs().SetSuspendInhibitor(MakeLoginManagerInhibitor());
  P.FileSelector.SetWindow(&Form);
  P.Action.SetWindow(&Form);
  P.Results.SetWindow(&Form);
  P.Undo.SetWindow(&Form);
  // File operations: copies and moves from the file selector and the results record into the undo panel.
  P.FileSelector.SetUndoPanel(&P.Undo);
  P.Results.SetUndoPanel(&P.Undo);
  P.Library.SetPanels({&Form, &P.FileSelector, &P.Action, &P.Results, &P.Library, &P.Sequence});
  P.Sequence.SetPanels({&Form, &P.FileSelector, &P.Action, &P.Results, &P.Library, &P.Sequence});
  P.Library.ConnectPanels();
  // Sibling tools: the search modules and the action panel reach them through the window.
  InstallSiblingTools(std::make_shared<TSiblingTools>(&Form), P.Action.Action());
  TEditorPanel& Editor = P.Editor;
  Editor.Connect(&Form, &P.Results);
  // The command line's editor file and the undo panel's paths open in the editor panel.
  Form.OpenEditorFile = [&Editor](const std::u16string& Path) { return Editor.OpenInEditorPanel(Path, 0); };
  P.Undo.OnOpenInEditor = [&Editor](const std::u16string& Path) { return Editor.OpenInEditorPanel(Path, 0); };
  // External editors: both menus offer the editor panel and tell about the maker's text editor with its
  // information dialog.
  const TExternalEditorsMenus ExternalEditors = InstallExternalEditors(Form, P.FileSelector, P.Results);
  for (TPopupExternalEditors* Menu : {ExternalEditors.FileSelector.data(), ExternalEditors.Results.data()}) {
    if (!Menu) continue;
    Menu->OnEditInPanel = [&Editor](const std::u16string& Path, TFSItem*, TTarvexResults*) {
      Editor.OpenInEditorPanel(Path, 0);
    };
    Menu->OnShowEditorAdvert = [&Form] { ShowKelvaroProAdvert(&Form); };
  }
}

// Later starts find the window through this server once it is shown; null without a runtime folder, where the
// window still works but cannot be found.
std::unique_ptr<plat::TMessageServer> ServeHandOvers(plat::TEventLoop& Loop, TFormTarvex*& Window, bool& Pending) {
  try {
    return std::make_unique<plat::TMessageServer>(
        Loop, plat::InstanceSocketPath(kMainRole),
        [&Window, &Pending](const plat::TSocketRequest& Request) { return AnswerHandOver(Request, Window, Pending); });
  } catch (const Exception& E) {
    std::fprintf(stderr, "Tarvex4: %s\n", E.what());
    return nullptr;
  }
}

}  // namespace

int RunWindow(int Argc, char** Argv, const TWindowParts& Parts, std::unique_ptr<TTarvexCommandLine> CommandLine) {
  // The termination signals are taken before Qt starts a thread of its own, so that every thread keeps them
  // blocked and the loop's descriptor alone receives them.
  plat::TEventLoop Loop;
  TFormTarvex* Window = nullptr;
  bool Ending = false;
  plat::TEndpoint SignalTarget(Loop, [&](plat::TMessageId Msg, intptr_t, intptr_t) -> intptr_t {
    if (Msg != plat::kMsgSignal) return 0;
    // A second signal does not wait for the window any longer.
    if (Ending) {
      QCoreApplication::quit();
      return 0;
    }
    Ending = true;
    if (Window != nullptr)
      Window->AbortRunAndClose();
    else
      QCoreApplication::quit();
    return 0;
  });
  Loop.DeliverSignals(SignalTarget);

  int QtArgc = Argc;
  QApplication App(QtArgc, Argv);
  QApplication::setApplicationName(QString::fromStdU16String(kApplicationTitle));
  // No display name: the platform would append it to every window title, which names the program already.
  QApplication::setQuitOnLastWindowClosed(true);

  plat::TQtMainThreadDispatcher Dispatcher;
  plat::SetMainThreadDispatcher(&Dispatcher);
  plat::TQtEventLoopHost Host(Loop);
  edsvc::InstallWindowSystemLayoutFacts();
  edsvc::InstallClipboardExt();
  InstallQtSystemColors();
  wb::InstallMessengerFactory();

  int Status = 0;
  {
    TDM DM;
    QObject SearchModules;
    edsvc::CreateSearchModules(&SearchModules);
    TWindowPanels Panels(Loop);
    TFormTarvex Form(WindowSetup(Panels, Parts, Loop));
    ConnectPanels(Panels, Form);
    Window = &Form;
    Form.show();
    // ---- Hand-over
    // The program's own command line opens its files in the panels and may start a run; its messages also go
    // to standard error, and a box shows only where somebody can see it.
    Form.ShowCommandLineMessage = [&Form](const std::u16string& Title, const std::u16string& Text) {
      PrintMessageBox(Title, Text);
      if (!InvisiblePlatform())
        QMessageBox::critical(&Form, QString::fromStdU16String(Title), QString::fromStdU16String(Text));
    };
    Form.SetCommandLine(std::move(CommandLine));
    Form.OpenFiles(true);
    bool HandOverPending = false;
    const std::unique_ptr<plat::TMessageServer> Server = ServeHandOvers(Loop, Window, HandOverPending);
    // ---- Forum panel
    // A forum address of this start that no running window took.
    if (!PendingURL.empty()) Form.ShowForumLink(PendingURL);
    // A signal is read by the loop, which runs inside Qt's: one that came while the window was being made ends
    // the program as soon as Qt's loop runs.
    Status = QApplication::exec();
    Window = nullptr;
  }
  plat::SetMainThreadDispatcher(nullptr);
  return Status;
}

void ShowStartBox(const TStartMessage& Message) {
  std::unique_ptr<QApplication> Own;
  if (QApplication::instance() == nullptr) {
    static int Argc = 1;
    static char Name[] = "Tarvex4";
    static char* Argv[] = {Name, nullptr};
    Own = std::make_unique<QApplication>(Argc, Argv);
  }
  QMessageBox::critical(nullptr, QString::fromStdU16String(Message.Caption), QString::fromStdU16String(Message.Text));
}

}  // namespace start
