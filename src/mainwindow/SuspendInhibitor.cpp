// The login manager's sleep inhibitor (see SuspendInhibitor.h).
#include "mainwindow/SuspendInhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace {

// Talks to the login manager over the system bus to hold off sleep and to hear when sleep comes
// anyway. The factory checks that the service is there and only then builds the inhibitor, whose
// constructor subscribes to the signal. Hold obtains a file descriptor and Release drops it; the
// held descriptor is the whole state, so Holding just asks whether it is valid.
constexpr char kService[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kInterface[] = "org.freedesktop.login1.Manager";

// Receives PrepareForSleep: QtDBus delivers signals to slots by name only.
class TSleepSignal : public QObject {
  Q_OBJECT
 public:
  std::function<void(bool)> OnSignal;
 public Q_SLOTS:
  void PrepareForSleep(bool Start) {
    if (OnSignal) OnSignal(Start);
  }
};

class TLoginManagerInhibitor : public ISuspendInhibitor {
 public:
  TLoginManagerInhibitor() {
    receiver_.OnSignal = [this](bool Start) {
      // The signal comes with true before sleep and with false after waking; the second is ignored
      // here, so waking calls nothing.
      if (Start && OnSuspending) OnSuspending();
    };
    QDBusConnection::systemBus().connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                         QString::fromLatin1(kInterface), QStringLiteral("PrepareForSleep"), &receiver_,
                                         SLOT(PrepareForSleep(bool)));
  }
  ~TLoginManagerInhibitor() override {
    // The arguments must be the same as in the connect call, as the bus connection finds the
    // subscription by them.
    QDBusConnection::systemBus().disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                            QString::fromLatin1(kInterface), QStringLiteral("PrepareForSleep"),
                                            &receiver_, SLOT(PrepareForSleep(bool)));
  }
  void Hold() override {
    // A second request would bring a second descriptor for the same run; one is enough.
    if (Holding()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
    // The order is fixed by the Inhibit call: what is held off, who asks, why, and the mode.
    call << QStringLiteral("sleep") << QStringLiteral("Tarvex") << QStringLiteral("A search is running")
         << QStringLiteral("block");
    // The reply carries the file descriptor whose closing ends the inhibitor; the call is short and local.
    const QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
    // An error or no reply within 2000 ms leaves fd_ invalid: Holding stays false and a later Hold
    // asks again.
    if (reply.isValid()) fd_ = reply.value();
  }
  // Assigning an empty descriptor drops the held one, which closes it and so ends the inhibitor;
  // without a held one nothing happens.
  void Release() override { fd_ = QDBusUnixFileDescriptor(); }
  bool Holding() const override { return fd_.isValid(); }

 private:
  TSleepSignal receiver_;
  QDBusUnixFileDescriptor fd_;
};

}  // namespace

std::unique_ptr<ISuspendInhibitor> MakeLoginManagerInhibitor() {
  QDBusConnection bus = QDBusConnection::systemBus();
  // The bus interface object is null without a connection, so both are checked before it is used.
  if (!bus.isConnected() || !bus.interface()) return nullptr;
  const QDBusReply<bool> known = bus.interface()->isServiceRegistered(QString::fromLatin1(kService));
  // A failed query counts the same as a service that is not registered: the caller gets null.
  if (!known.isValid() || !known.value()) return nullptr;
  return std::make_unique<TLoginManagerInhibitor>();
}

#include "SuspendInhibitor.moc"
