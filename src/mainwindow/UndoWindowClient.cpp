// The main window's undo manager client (see UndoWindowClient.h).
#include "mainwindow/UndoWindowClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "convert/TarvexPrefsBase.h"
#include "platform/paths.h"
#include "platform/storage.h"
#include "text/AppLocation.h"
#include "text/MemIniFile.h"

// Links the main window to the undo manager: it finds the history file, sends requests and turns
// the answers into callbacks. Undo, Forget and similar calls pass through Request, which sends at
// once or, while a history is being delivered, queues the call on context_. Errors take two steps:
// TakeError stores them inside the handler, and DecideError asks the owner later from the event
// loop. Queued calls and waits watch alive_ to notice that the client is gone, and idleWatch_
// looks for the idle state to call OnIdle.
std::u16string DefaultUndoHistoryFileName() {
  if (IsRemovableDrive) return AppFolder + kDefaultUndoHistoryName;
  return DefaultUndoHistoryFile();
}

std::u16string ReadUndoFileSetting(const TMemIniFile& Ini, const std::u16string& Default) {
  std::u16string Name = RelocatePath(Ini.ReadString(kUndoSection, kUndoFileKey, Default));
  // Only the folder has to exist; a history file that is not there yet keeps its name.
  if (Name.empty() || !plat::FolderExists(plat::ExtractFilePath(Name))) Name = DefaultUndoHistoryFileName();
  return Name;
}

namespace {

std::u16string HistoryFileFromSettings() {
  try {
    TMemIniFile Ini(SettingsFileName());
    return ReadUndoFileSetting(Ini, {});
  } catch (const Exception&) {
    return DefaultUndoHistoryFileName();  // a settings file that cannot be read names nothing
  }
}

}  // namespace

TUndoWindowClient::TUndoWindowClient(plat::TEventLoop& Loop, std::u16string HistoryFile,
                                     THistoryCallback OnHistoryArrived, TErrorCallback OnError,
                                     TUndoManagerClient::TOptions Options)
    : loop_(Loop),
      client_(Loop, HistoryFile.empty() ? HistoryFileFromSettings() : std::move(HistoryFile), std::move(Options)),
      onHistory_(std::move(OnHistoryArrived)),
      onError_(std::move(OnError)) {
  client_.OnHistory = [this] {
    // The history has been replaced already: the callback must let go of the old one's records now.
    inHandler_ = true;
    // The flag must fall on an exception too, or later requests would all be queued and AddAction
    // would refuse every action.
    try {
      if (onHistory_) onHistory_(*this);
    } catch (...) {
      inHandler_ = false;
      throw;
    }
    inHandler_ = false;
  };
  client_.OnError = [this](const std::u16string& Text, std::u16string& Pending) { TakeError(Text, Pending); };
  idleWatch_.setInterval(static_cast<int>(kWaitStep.count()));
  QObject::connect(&idleWatch_, &QTimer::timeout, &context_, [this] {
    if (!IsIdle()) return;
    // Stopped before the callback: OnIdle may send a new request, whose WatchIdle has to be able
    // to start the timer again.
    idleWatch_.stop();
    if (OnIdle) OnIdle();
  });
}

void TUndoWindowClient::WatchIdle() {
  // An active timer is left alone, since starting it again would put off its next look.
  if (QCoreApplication::instance() != nullptr && !idleWatch_.isActive()) idleWatch_.start();
}

TUndoWindowClient::~TUndoWindowClient() { *alive_ = false; }

bool TUndoWindowClient::Start() {
  WatchIdle();
  return client_.Start();
}

void TUndoWindowClient::TakeError(const std::u16string& Text, std::u16string& Pending) {
  // A second error while the first is being decided adds nothing the user could act on.
  if (deciding_) {
    Pending.clear();
    return;
  }
  // From here IsIdle is false although the client may have nothing outstanding, so WaitIdle goes
  // on and Poll refuses until the owner has decided.
  deciding_ = true;
  errorText_ = Text;
  errorPending_ = Pending;
  // Nothing is asked again from inside the handler; the decision comes once it has returned.
  Pending.clear();
  std::weak_ptr<bool> Alive = alive_;
  QMetaObject::invokeMethod(
      &context_,
      [this, Alive] {
        if (auto A = Alive.lock(); A && *A) DecideError();
      },
      Qt::QueuedConnection);
}

void TUndoWindowClient::DecideError() {
  // Copies, because the callback may destroy this client; PendingFile also keeps naming the failed
  // file while the callback edits its own copy.
  std::u16string Pending = errorPending_;
  const std::u16string Text = errorText_;
  std::weak_ptr<bool> Alive = alive_;
  try {
    if (onError_) onError_(*this, Text, Pending, client_.ChangePending());
  } catch (...) {
    if (Alive.lock()) deciding_ = false;
    throw;
  }
  if (!Alive.lock()) return;
  deciding_ = false;
  errorText_.clear();
  errorPending_.clear();
  if (!Pending.empty()) client_.SelectHistory(Pending);
  // Needed even when nothing was sent: the next tick then finds the client idle and calls OnIdle.
  WatchIdle();
}

void TUndoWindowClient::Request(std::function<void()> Send) {
  WatchIdle();
  if (!inHandler_) {
    Send();
    return;
  }
  std::weak_ptr<bool> Alive = alive_;
  QMetaObject::invokeMethod(
      &context_,
      [Alive, Send = std::move(Send)] {
        if (auto A = Alive.lock(); A && *A) Send();
      },
      Qt::QueuedConnection);
}

bool TUndoWindowClient::WaitIdle(std::chrono::milliseconds Timeout) {
  return WaitUntil([this] { return IsIdle(); }, Timeout);
}

bool TUndoWindowClient::WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
  if (Done()) return true;
  // Without a Qt loop (a program without windows) the plain loop itself is run.
  if (QCoreApplication::instance() == nullptr) return loop_.RunUntil(Done, Timeout);
  std::weak_ptr<bool> Alive = alive_;
  QEventLoop Local;
  QTimer Step, Limit;
  Step.setInterval(static_cast<int>(kWaitStep.count()));
  QObject::connect(&Step, &QTimer::timeout, &Local, [&] {
    // The order matters: Done may use this client, as WaitIdle's does, so it is asked only while
    // the client lives.
    if (!Alive.lock() || Done()) Local.quit();
  });
  Limit.setSingleShot(true);
  QObject::connect(&Limit, &QTimer::timeout, &Local, &QEventLoop::quit);
  Step.start();
  Limit.start(static_cast<int>(Timeout.count()));
  // A count, not a flag: a wait started inside another takes it from 1 to 2 and back, and
  // Waiting() stays true until the outer one ends.
  ++waits_;
  if (OnWaitChanged) OnWaitChanged();
  // The user's clicks and keys wait until the manager answered: the commands they reach are disabled anyway.
  Local.exec(QEventLoop::ExcludeUserInputEvents);
  // The client was destroyed during the loop; neither waits_ nor Done may be touched any more.
  if (!Alive.lock()) return false;
  --waits_;
  if (OnWaitChanged) OnWaitChanged();
  // Asked afresh, because the time limit may have ended the loop just as the condition came true.
  return Done();
}

std::unique_ptr<std::string> TUndoWindowClient::AddAction(std::unique_ptr<TUndoAction> Action) {
  // Gives the same null as a success: there is nothing for the caller to save.
  if (!Action) return nullptr;
  // Does not go through Request, since the caller needs the answer now: inside a handler the
  // action is not queued but returned in its stored form.
  if (!inHandler_ && client_.Ready() && client_.AddAction(*Action)) {
    WatchIdle();
    return nullptr;
  }
  // Nobody took it: a history that holds it, for the caller to save.
  return std::make_unique<std::string>(UndoActionAsHistory(std::move(Action)));
}

std::string UndoActionAsHistory(std::unique_ptr<TUndoAction> Action) {
  TTarvexUndo One;
  One.AddAction(std::move(Action));
  TMemoryStream Stream;
  One.SaveToStream(Stream);
  return std::move(Stream.Bytes());
}

void TUndoWindowClient::Undo(int32_t ActionId, bool Quiet) {
  Request([this, ActionId, Quiet] { client_.UndoAction(ActionId, Quiet); });
}

void TUndoWindowClient::Forget(int32_t ActionId, bool Quiet) {
  Request([this, ActionId, Quiet] { client_.Forget(ActionId, Quiet); });
}

void TUndoWindowClient::DeleteBackups(int32_t ActionId, bool Quiet) {
  Request([this, ActionId, Quiet] { client_.DeleteBackups(ActionId, Quiet); });
}

void TUndoWindowClient::Clean() {
  Request([this] { client_.Purge(); });
}

bool TUndoWindowClient::Poll() {
  if (!IsIdle()) return false;
  Request([this] {
    // Tested again, because a queued poll may run after another request went out; it is then
    // dropped, although Poll already returned true.
    if (IsIdle()) client_.Poll();
  });
  return true;
}

void TUndoWindowClient::SelectHistory(const std::u16string& FileName) {
  // FileName is captured by value: a queued call runs after the caller's string may be gone.
  Request([this, FileName] { client_.SelectHistory(FileName); });
}

void TUndoWindowClient::NotifyPrefsChanged() {
  Request([this] { client_.PreferencesChanged(); });
}
