// The forum panel docked in the main window through its interface: its content and three toolbars, the filter
// box, the attach commands, the support dialog's sign-in, forum links of other starts, its settings and its close.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include "FormFixture.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/ForumHost.h"
#include "platform/stream.h"
#include "text/VQIniFiles.h"

namespace {

using form_fixture::FormTest;
using wb::TPanelId;

// A forum panel that records what the window asks of it.
class TFakeForum : public QWidget, public IForumHost {
 public:
  TFakeForum() {
    auto* layout = new QVBoxLayout(this);
    for (QWidget*& dock : docks_) {
      dock = new QWidget(this);
      layout->addWidget(dock);
    }
    for (int bar = 0; bar < 3; ++bar)
      for (int i = 0; i < 2; ++i) commands_[bar] << new QAction(QStringLiteral("Command %1.%2").arg(bar).arg(i), this);
  }
  QWidget* DockContent() override { return this; }
  QWidget* ConversationBarDock() override { return docks_[0]; }
  QWidget* MessageBarDock() override { return docks_[1]; }
  QWidget* AttachmentBarDock() override { return docks_[2]; }
  QList<QAction*> BarCommands(TForumBar Bar) override { return commands_[static_cast<int>(Bar)]; }
  bool CanAttach() override { return Attachable; }
  void AttachStream(std::unique_ptr<TMemoryStream> Stream, const std::u16string& FileName,
                    const std::u16string& Description, int32_t Type) override {
    Attached.push_back({Stream->Bytes(), FileName, Description, Type});
  }
  void SetFilter(const std::u16string& Text) override { Filters.push_back(Text); }
  void SetViewTarget(const TForumViewTarget&) override {}
  bool IsForumLink(std::u16string_view Path) override { return Path.starts_with(u"view/"); }
  bool ShowLink(std::u16string_view Path) override {
    Shown.emplace_back(Path);
    return true;
  }
  void SignIn() override { Log.push_back("SignIn"); }
  void LoadState(TMemIniFile& Ini) override {
    Log.push_back("Load");
    Server = Ini.ReadString(u"Forum", u"Server", u"");
  }
  void SaveState(TMemIniFile& Ini) override {
    Log.push_back("Save");
    Ini.WriteString(u"Forum", u"Server", Server);
  }
  void ApplyPrefs(TTarvexPrefs&) override { Log.push_back("Prefs"); }
  void Close() override { Log.push_back("Close"); }

  struct TAttached {
    std::string Bytes;
    std::u16string Name, Description;
    int32_t Type;
  };
  bool Attachable = false;
  std::vector<TAttached> Attached;
  std::vector<std::u16string> Filters, Shown;
  std::vector<std::string> Log;
  std::u16string Server;

 private:
  QWidget* docks_[3];
  QList<QAction*> commands_[3];
};

class FormForum : public FormTest {
 protected:
  // A window with the real file selector and Forum, which it owns once made.
  std::unique_ptr<TFormTarvex> MakeForumWindow(TFakeForum* Forum) {
    TFormTarvexSetup setup;
    setup.Screens = Screens;
    setup.Panels[static_cast<size_t>(TPanelId::FileSelector)] = &selector_;
    setup.Forum = Forum;
    auto w = std::make_unique<TFormTarvex>(setup);
    selector_.SetWindow(w.get());
    return w;
  }
  static void Focus(QWidget* Widget) {
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(Widget, &in);
  }
  // Types Text as key presses, as the user would.
  static void Type(QWidget* Widget, const QString& Text) {
    for (QChar c : Text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(Widget, &press);
    }
  }
  TFileSelectorPanel selector_;
};

TEST_F(FormForum, DockedWithItsToolbarsSettingsAndClose) {
  auto* forum = new TFakeForum;
  QPointer<TFakeForum> alive = forum;
  {
    auto w = MakeForumWindow(forum);
    EXPECT_TRUE(w->Panel(TPanelId::Forum)->isAncestorOf(forum));
    EXPECT_EQ(forum->objectName(), QStringLiteral("FrameForum"));
    // Each toolbar sits in the panel's dock above its list, with the panel's commands for it.
    const char* bars[] = {"BarForumConversation", "BarForumMessage", "BarForumAttachment"};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(bars[i]);
      QToolBar* bar = w->ToolBar(bars[i]);
      ASSERT_NE(bar, nullptr);
      QWidget* dock = i == 0   ? forum->ConversationBarDock()
                      : i == 1 ? forum->MessageBarDock()
                               : forum->AttachmentBarDock();
      EXPECT_EQ(bar->parentWidget(), dock);
      for (QAction* a : forum->BarCommands(static_cast<TForumBar>(i))) EXPECT_TRUE(bar->actions().contains(a));
    }
    EXPECT_TRUE(w->ToolBar("BarForumConversation")->isAncestorOf(w->EditForumFilter));
    // Its settings were read at creation and the preferences applied after.
    EXPECT_EQ(forum->Log, (std::vector<std::string>{"Load", "Prefs"}));
    forum->Server = u"forum.example:8080";
    w->show();
    // No close while a run is active; the close afterwards writes the settings first, then closes the panel.
    w->SetRunActive(true);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(forum->Log.back(), "Prefs");
    w->SetRunActive(false);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(forum->Log, (std::vector<std::string>{"Load", "Prefs", "Save", "Close"}));
  }
  EXPECT_TRUE(alive.isNull()) << "the panel goes with the window";
  TVQMemIniFile ini((SettingsFolder() / "Tarvex4.ini").u16string());
  EXPECT_EQ(ini.ReadString(u"Forum", u"Server", u""), u"forum.example:8080");
}

TEST_F(FormForum, TheFilterBoxClearsOnceOnEntryAndThenFilters) {
  auto* forum = new TFakeForum;
  auto w = MakeForumWindow(forum);
  QLineEdit* box = w->EditForumFilter;
  box->setText(QStringLiteral("Filter"));
  Focus(box);
  EXPECT_TRUE(box->text().isEmpty());
  EXPECT_TRUE(forum->Filters.empty()) << "clearing on entry does not filter";
  Type(box, QStringLiteral("Ab"));
  EXPECT_EQ(forum->Filters, (std::vector<std::u16string>{u"A", u"Ab"}));
  // Once typed in, entering again keeps the text.
  Focus(box);
  EXPECT_EQ(box->text(), QStringLiteral("Ab"));
}

TEST_F(FormForum, AttachingTheFileSelectionFollowsWhatThePanelCanTake) {
  auto* forum = new TFakeForum;
  auto w = MakeForumWindow(forum);
  QAction* attach = w->Command("ActionAttachFileSelector");
  QMenu* menu = w->MenuNamed("MenuAttach");
  ASSERT_NE(menu, nullptr);
  for (bool can : {false, true, false, true}) {
    SCOPED_TRACE(can);
    forum->Attachable = can;
    emit menu->aboutToShow();
    EXPECT_EQ(attach->isEnabled(), can);
  }
  // The panels that cannot give what they hold yet keep their commands disabled.
  for (const char* name : {"ActionAttachAction", "ActionAttachSequenceAction", "ActionAttachLibrary",
                           "ActionAttachResults", "ActionAttachSequenceResults", "ActionAttachEditor"})
    EXPECT_FALSE(w->Command(name)->isEnabled()) << name;
  attach->trigger();
  ASSERT_EQ(forum->Attached.size(), 1u);
  const TFakeForum::TAttached& a = forum->Attached[0];
  EXPECT_EQ(a.Type, kForumAttachSelection);
  EXPECT_EQ(a.Name, u"File Selection.tvf");
  EXPECT_NE(a.Bytes.find("fileselectionfile"), std::string::npos) << a.Bytes;
}

TEST_F(FormForum, TheSupportDialogSignsInAndForumLinksShowThePanel) {
  auto* forum = new TFakeForum;
  auto w = MakeForumWindow(forum);
  w->show();
  w->Panel(TPanelId::Forum)->hide();
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
  });
  w->Command("ActionHelpSupport")->trigger();
  EXPECT_EQ(forum->Log.back(), "SignIn");
  EXPECT_FALSE(w->Panel(TPanelId::Forum)->isHidden());

  w->Panel(TPanelId::Forum)->hide();
  EXPECT_FALSE(w->CanShowForumLink(u"bogus/1"));
  EXPECT_FALSE(w->ShowForumLink(u"bogus/1"));
  EXPECT_TRUE(w->Panel(TPanelId::Forum)->isHidden());
  EXPECT_TRUE(forum->Shown.empty());
  EXPECT_TRUE(w->CanShowForumLink(u"view/3/12"));
  EXPECT_TRUE(w->ShowForumLink(u"view/3/12"));
  EXPECT_FALSE(w->Panel(TPanelId::Forum)->isHidden());
  EXPECT_EQ(forum->Shown, (std::vector<std::u16string>{u"view/3/12"}));

  // A window without a forum panel shows no link (its forum dock is a placeholder).
  auto plain = MakeWindow();
  EXPECT_EQ(plain->Forum(), nullptr);
  EXPECT_FALSE(plain->CanShowForumLink(u"view/3/12"));
}

}  // namespace
