// The assistant panel: a small HTML view that explains what the user works with.
//
// It shows the long hint of the focused control at once, and, while mouse hints are on, the long hint of the
// control or command under the mouse two timer ticks after the mouse reached it (a quick pass over a toolbar does
// not flicker through every button). Errors that the user must fix in a panel are shown here with a "Dismiss"
// link and hold the view until dismissed; dismissing hides the panel again when the error had to show it. Other
// links go to the window (help pages, controls of other panels).
//
// A hint is "short|long": the tooltip shows the short part, the assistant the part after the first "|" (the
// whole hint when it has no "|"). Commands keep their hint in the status tip; PrepareActionHints turns the long
// part into a bold title with its explanation.
#pragma once

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QTextBrowser;
class QTimer;

class TFrameAssistant : public QWidget {
 public:
  explicit TFrameAssistant(QWidget* Parent = nullptr);
  ~TFrameAssistant() override;
  TFrameAssistant(const TFrameAssistant&) = delete;
  TFrameAssistant& operator=(const TFrameAssistant&) = delete;

  QTextBrowser* HTMLabel = nullptr;
  QTimer* Timer = nullptr;
  // Hover hints wait this long per tick (two ticks).
  static constexpr int kHintTickMs = 250;

  // Set by the window: whether its assistant panel is visible, showing (and activating) and hiding it, following
  // a link that is not "ClearError", and the font dialog (the desktop's when unset; false when cancelled).
  std::function<bool()> PanelVisible;
  std::function<void()> ShowPanel, HidePanel;
  std::function<void(const QString& Link)> OpenLink;
  std::function<bool(QFont& Font)> FontDialog;
  // Called with the chosen font after ChooseFont, so the preferences keep it.
  std::function<void(const QFont& Font)> FontChosen;
  // The command whose hint becomes the welcome text (the about command).
  QPointer<QAction> AboutAction;
  // Hover hints (the "AssistantMouse" preference).
  bool MouseHints = true;

  // The focus moved to Now (null: nowhere): its long hint becomes the focus hint and is shown.
  void ActiveControlChanged(QWidget* Now);
  // The hint under the mouse changed (its long part).
  void ApplicationHint(const QString& Hint);
  void TimerTick();
  void ShowText(const QString& Text);
  void ShowError(const QString& Title, const QString& Message);
  void ClearError();
  void ShowWelcome();
  void ApplyFont(const QFont& Font);
  void ChooseFont();
  void AnchorClicked(const QString& Link);
  // Connects to the application's focus changes and hover hints (again after the preferences dialog).
  void HookEvents();
  void UnhookEvents();

  QString FocusHint() const { return focusHint_; }
  QString ShownText() const { return shownText_; }
  QString PendingHint() const { return pendingHint_; }
  bool ShowingError() const { return showingError_; }

  static QString WelcomeText();
  // The part of a "short|long" hint after the first "|"; the whole hint without one.
  static QString LongHint(const QString& Hint);
  // Rewrites the status tips of Commands for the assistant: "short|<B>short</B><BR><BR>long", or without "|"
  // "<B>caption</B><BR><BR>hint". An empty hint stays empty.
  static void PrepareActionHints(const QList<QAction*>& Commands);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QString focusHint_, shownText_, pendingHint_;
  int ticks_ = 0;
  bool showingError_ = false;
  bool panelWasVisible_ = false;
  bool hooked_ = false;
  QMetaObject::Connection focusConnection_;
};

// The program's assistant (the last one made that still lives), for panels that report errors; null when none.
TFrameAssistant* Assistant();
