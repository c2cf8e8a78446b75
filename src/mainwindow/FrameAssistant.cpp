/*
 * Feeds one HTML view from three sources: focus changes, status-tip events caught by an
 * application-wide event filter, and errors reported through ShowError. Focus hints go straight to
 * ShowText, while hover hints wait in pendingHint_ until TimerTick has counted two ticks. An error
 * takes precedence over both: while showingError_ is set, a new focus hint is stored in focusHint_
 * but does not reach the view. ClearError lowers the flag, then shows the stored focus hint or
 * hides the panel. shownText_ remembers the last hint rendered, so an unchanged hint is not laid
 * out again.
 */
#include "mainwindow/FrameAssistant.h"

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QStatusTipEvent>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "mainwindow/Help.h"
#include "windowbase/ActionHints.h"

namespace {

// The QPointer turns null by itself when the panel it names is destroyed, so Assistant() does not
// hand out a dangling pointer.
QPointer<TFrameAssistant>& TheAssistant() {
  static QPointer<TFrameAssistant> assistant;
  return assistant;
}

// The hint a control carries: its status tip, else its tooltip.
QString HintOf(const QWidget& W) { return W.statusTip().isEmpty() ? W.toolTip() : W.statusTip(); }

}  // namespace

TFrameAssistant* Assistant() { return TheAssistant().data(); }

TFrameAssistant::TFrameAssistant(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("FrameAssistant"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  HTMLabel = new QTextBrowser(this);
  HTMLabel->setObjectName(QStringLiteral("HTMLabel"));
  // With links left on, the browser would try to load "ClearError" as a page of its own; off, it
  // still emits anchorClicked and AnchorClicked decides.
  HTMLabel->setOpenLinks(false);
  HTMLabel->setFrameShape(QFrame::NoFrame);
  layout->addWidget(HTMLabel);
  connect(HTMLabel, &QTextBrowser::anchorClicked, this, [this](const QUrl& Url) { AnchorClicked(Url.toString()); });
  Timer = new QTimer(this);
  Timer->setInterval(kHintTickMs);
  connect(Timer, &QTimer::timeout, this, [this] { TimerTick(); });
  TheAssistant() = this;
  HookEvents();
}

TFrameAssistant::~TFrameAssistant() { UnhookEvents(); }

void TFrameAssistant::HookEvents() {
  // Unhooking first makes a repeated call harmless; otherwise a second focus connection would run
  // ActiveControlChanged twice per change.
  UnhookEvents();
  if (!qApp) return;
  focusConnection_ =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) { ActiveControlChanged(Now); });
  qApp->installEventFilter(this);
  hooked_ = true;
}

void TFrameAssistant::UnhookEvents() {
  if (!hooked_) return;
  disconnect(focusConnection_);
  if (qApp) qApp->removeEventFilter(this);
  hooked_ = false;
}

bool TFrameAssistant::eventFilter(QObject* Watched, QEvent* Event) {
  // A status tip travels up the parent chain; the first delivery is the one that counts, and ApplicationHint
  // ignores the repeats of the hint already pending.
  if (Event->type() == QEvent::StatusTip) ApplicationHint(LongHint(static_cast<QStatusTipEvent*>(Event)->tip()));
  return QWidget::eventFilter(Watched, Event);
}

QString TFrameAssistant::LongHint(const QString& Hint) {
  const qsizetype bar = Hint.indexOf(u'|');
  return bar < 0 ? Hint : Hint.mid(bar + 1);
}

void TFrameAssistant::ActiveControlChanged(QWidget* Now) {
  if (!Now) return;
  const QString hint = HintOf(*Now);
  // A control without a hint leaves the previous focus hint in place instead of blanking the view.
  if (hint.isEmpty()) return;
  focusHint_ = LongHint(hint);
  ShowText(focusHint_);
}

void TFrameAssistant::ApplicationHint(const QString& Hint) {
  if (showingError_ || !MouseHints || Hint.isEmpty()) return;
  // The focused control's own hint needs no delay, and ShowText also stops the timer and drops any
  // other hint still waiting.
  if (Hint == focusHint_) {
    ShowText(focusHint_);
    return;
  }
  if (Hint == pendingHint_ && Timer->isActive()) return;
  pendingHint_ = Hint;
  // A new hint starts the wait over: with 250 ms ticks it shows after 500 ms, and one replaced at
  // 300 ms shows its successor at 800 ms.
  ticks_ = 0;
  Timer->start();
}

void TFrameAssistant::TimerTick() {
  if (++ticks_ >= 2) ShowText(pendingHint_);
}

void TFrameAssistant::ShowText(const QString& Text) {
  Timer->stop();
  if (!showingError_ && Text != shownText_) {
    shownText_ = Text;
    HTMLabel->setHtml(Text);
  }
  pendingHint_.clear();
}

void TFrameAssistant::ShowError(const QString& Title, const QString& Message) {
  // A second error keeps what the first one found: the panel is hidden again only when it was hidden before any.
  if (!showingError_) panelWasVisible_ = PanelVisible && PanelVisible();
  showingError_ = true;
  Timer->stop();
  pendingHint_.clear();
  // Title and Message are inserted as markup, so callers must escape plain text such as file names
  // first.
  HTMLabel->setHtml(QStringLiteral("<B><FONT color=\"#FF0000\">") + Title + QStringLiteral("</FONT></B><BR><BR>") +
                    Message + QStringLiteral("<BR><BR><A HREF=\"ClearError\">") + tr("Dismiss") +
                    QStringLiteral("</A>"));
  if (ShowPanel) ShowPanel();
}

void TFrameAssistant::ClearError() {
  if (!showingError_) return;
  // The flag must fall before ShowText, which would otherwise refuse the hint; emptying shownText_
  // makes even the hint shown before the error count as new.
  showingError_ = false;
  HTMLabel->clear();
  shownText_.clear();
  if (panelWasVisible_)
    ShowText(focusHint_);
  else if (HidePanel)
    HidePanel();
}

QString TFrameAssistant::WelcomeText() {
  return tr("<B>Welcome to Tarvex</B><BR><BR>To get started with Tarvex, select <A HREF=\"Help.Start\">Help, Getting "
            "Started</A> in the menu.  While you use Tarvex, helpful hints will be displayed here.") +
         QStringLiteral("<BR><BR>") +
         tr("Tarvex version %1, released on %2")
             .arg(QString::fromStdU16String(tvhelp::kVersion), tvhelp::ReleaseDateText()) +
         QStringLiteral("<BR><BR>");
}

void TFrameAssistant::ShowWelcome() {
  // The welcome text takes the place of the focus hint, so if an error holds the view now,
  // dismissing it in a visible panel brings the welcome up.
  focusHint_ = WelcomeText();
  if (!showingError_) {
    shownText_ = focusHint_;
    HTMLabel->setHtml(focusHint_);
  }
  if (AboutAction) AboutAction->setStatusTip(focusHint_);
}

void TFrameAssistant::ApplyFont(const QFont& Font) { HTMLabel->setFont(Font); }

void TFrameAssistant::ChooseFont() {
  QFont font = HTMLabel->font();
  bool ok = false;
  if (FontDialog)
    ok = FontDialog(font);
  else
    font = QFontDialog::getFont(&ok, font, this);
  if (!ok) return;
  ApplyFont(font);
  if (FontChosen) FontChosen(font);
}

void TFrameAssistant::AnchorClicked(const QString& Link) {
  if (Link.compare(QLatin1String("ClearError"), Qt::CaseInsensitive) == 0)
    ClearError();
  else if (OpenLink)
    OpenLink(Link);
}

void TFrameAssistant::PrepareActionHints(const QList<QAction*>& Commands) { wb::PrepareActionHints(Commands); }
