// The forum panel docked in the main window as the program docks it, signed in to the forum test server: the
// window's toolbars in the panel's docks, the window's attach commands (each panel's document into the draft) and
// filter box reaching the panel, and the window's close stopping the panel's threads and writing its copy.
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>

#include "forum/PanelFixture.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/EditorPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/LibraryPanel.h"
#include "mainwindow/ResultsPanel.h"
#include "mainwindow/SequencePanel.h"
#include "model/TarvexAction.h"
#include "panels/FrameAction.h"
#include "panels/FrameLibrary.h"
#include "panels/FrameSequence.h"
#include "text/VQEditDataFormats.h"

using namespace forum;
using namespace forum_panel_fixture;

namespace {

// The window as the program makes it, with the panel docked (the window owns the panel from then on).
std::unique_ptr<TFormTarvex> DockInWindow(TFrameForumDXUni& Panel, TFileSelectorPanel& Selector) {
  TFormTarvexSetup setup;
  setup.Panels[static_cast<size_t>(wb::TPanelId::FileSelector)] = &Selector;
  setup.Forum = &Panel;
  auto w = std::make_unique<TFormTarvex>(setup);
  Selector.SetWindow(w.get());
  return w;
}

}  // namespace

TEST_F(ForumPanel, DockedInTheWindowItTakesTheWindowsCommandsAndClosesWithIt) {
  testsupport::TUserSandbox sandbox;  // the window's settings
  TFrameForumDXUni& p = SignIn();
  Open("General", "Welcome");
  TFileSelectorPanel selector;
  auto w = DockInWindow(p, selector);
  // The window owns the panel from now on.
  TFrameForumDXUni* panel = panel_.release();
  QPointer<TFrameForumDXUni> alive = panel;
  EXPECT_TRUE(w->Panel(wb::TPanelId::Forum)->isAncestorOf(panel));
  const struct {
    const char* Bar;
    QWidget* Dock;
    QAction* Command;
  } bars[] = {
      {"BarForumConversation", Part<QWidget>(p, "BarDockConversation"), Part<QAction>(p, "ActionReplyConversation")},
      {"BarForumMessage", Part<QWidget>(p, "BarDockMessage"), Part<QAction>(p, "ActionSendMessage")},
      {"BarForumAttachment", Part<QWidget>(p, "BarDockAttachment"), Part<QAction>(p, "ActionAddAttachment")}};
  for (const auto& bar : bars) {
    SCOPED_TRACE(bar.Bar);
    EXPECT_TRUE(bar.Dock->isAncestorOf(w->ToolBar(bar.Bar)));
    EXPECT_TRUE(w->ToolBar(bar.Bar)->actions().contains(bar.Command));
  }

  // The selection goes to the reply draft as type 302.
  QAction* attach = w->Command("ActionAttachFileSelector");
  const int conversations = Conversations(p)->topLevelItemCount();
  ASSERT_GT(conversations, 1);
  p.ReplyConversation();
  TForumClientMessage* reply = p.State.CurrentMessage;
  ASSERT_NE(reply, nullptr);
  emit w->MenuNamed("MenuAttach")->aboutToShow();
  ASSERT_TRUE(attach->isEnabled());
  attach->trigger();
  ASSERT_NE(p.State.CurrentAttachment, nullptr);
  EXPECT_EQ(p.State.CurrentAttachment->Type, kForumAttachSelection);
  EXPECT_EQ(p.State.CurrentAttachment->FileName, u"File Selection.tvf");
  EXPECT_TRUE(reply->Contains(*p.State.CurrentAttachment));
  EXPECT_EQ(Attachments(p)->topLevelItemCount(), 1);

  // The filter box filters the panel's conversations (one with a draft reply is always listed).
  for (QChar c : QStringLiteral(" NoSuch")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(w->EditForumFilter, &press);
  }
  EXPECT_EQ(p.Filter(), u"nosuch");
  ASSERT_TRUE(Until([&] { return Captions(Conversations(p)) == QStringList{"Welcome"}; }))
      << Captions(Conversations(p)).join(u',').toStdString();

  // Closing the window stops the panel's threads and writes its copy, the draft with its attachment in it.
  w->show();
  ASSERT_TRUE(w->close());
  {
    std::lock_guard hold(p.State.SlotLock);
    for (const auto& t : p.State.Slots) EXPECT_EQ(t, nullptr);
  }
  TForumStore stored;
  ASSERT_TRUE(stored.LoadFromFile(dir_.Name(store_)));
  TForumClientConversation* welcome = stored.FindForum(1)->FindConversation(10);
  ASSERT_NE(welcome, nullptr);
  EXPECT_TRUE(welcome->HasPending());
  w.reset();
  EXPECT_TRUE(alive.isNull()) << "the panel went with the window";
}

// Each attach command puts its panel's document into the reply draft: the action (303), the sequence without its
// results (313) and with them (315), the results (305), the library (304), and the editor's file as stored, its
// byte-order mark included: text as type 1 described by its data format, a binary file as bytes (type 2). While a
// panel has nothing to give, its command stays disabled.
TEST_F(ForumPanel, TheAttachCommandsPutEachPanelsDocumentIntoTheDraft) {
  testsupport::TUserSandbox sandbox;
  TFrameForumDXUni& p = SignIn();
  Open("General", "Welcome");
  // The results the results panel shows, held by the test: they outlive the window.
  TTarvexResults shown;
  TTarvexAction shownAction;
  shownAction.SearchText = u"needle-of-the-results";
  shown.SetupForAction(shownAction);
  TActionPanel action;
  TResultsPanel resultsPanel;
  TSequencePanel sequence;
  TLibraryPanel library;
  TEditorPanel editor;
  TFormTarvexSetup setup;
  setup.Panels[static_cast<size_t>(wb::TPanelId::Action)] = &action;
  setup.Panels[static_cast<size_t>(wb::TPanelId::Results)] = &resultsPanel;
  setup.Panels[static_cast<size_t>(wb::TPanelId::Sequence)] = &sequence;
  setup.Panels[static_cast<size_t>(wb::TPanelId::Library)] = &library;
  setup.Panels[static_cast<size_t>(wb::TPanelId::Editor)] = &editor;
  setup.Forum = &p;
  auto w = std::make_unique<TFormTarvex>(setup);
  panel_.release();  // the window's now
  action.SetWindow(w.get());
  editor.Connect(w.get(), nullptr);
  p.ReplyConversation();
  ASSERT_NE(p.State.CurrentMessage, nullptr);
  auto enabled = [&](const char* Command) {
    emit w->MenuNamed("MenuAttach")->aboutToShow();
    return w->Command(Command)->isEnabled();
  };
  EXPECT_TRUE(enabled("ActionAttachAction"));
  for (const char* c : {"ActionAttachSequenceAction", "ActionAttachLibrary", "ActionAttachEditor",
                        "ActionAttachFileSelector", "ActionAttachResults", "ActionAttachSequenceResults"})
    EXPECT_FALSE(enabled(c)) << c;

  TTarvexAction a;
  a.SearchText = u"needle-to-attach";
  a.Comments = u"kept in the library";
  action.Action()->LoadAction(a, false);
  sequence.Sequence()->AddAction(a);
  library.Library()->AddAction(a);
  const std::string text = "\xEF\xBB\xBFh\xC3\xA9llo\n",
                    binary("\x01\x02\x03\x00\x00\x00\x04\xFF\x00\x80\x81\x00\x00\x00\x07\x00", 16);
  auto results = std::make_unique<TTarvexResults>();
  results->MatchCount = 3;
  TTarvexFileSelection searched(false, false);
  sequence.Sequence()->StoreRunResults(0, searched, std::move(results));
  resultsPanel.Results()->TakeResults(&shown, nullptr, shownAction, false);
  ASSERT_TRUE(Until([&] { return !resultsPanel.Results()->ResultsView->Building(); }));
  testsupport::WriteBytes(dir_.Bytes("notes.txt"), text);
  testsupport::WriteBytes(dir_.Bytes("blob.bin"), binary);

  const struct {
    const char* Command;
    const char* Open;  // the file the editor panel opens first
    int32_t Type;
    std::u16string Name, Description;
    std::string Content;  // the whole content, or (Part) a part of it
    bool Part;
    const char* Absent = nullptr;  // a part the content must not have
  } cases[] = {
      {"ActionAttachAction", nullptr, kForumAttachAction, u"Action.tva", u"", "needle-to-attach", true},
      {"ActionAttachSequenceAction", nullptr, kForumAttachSequence, u"Sequence.tvsa", u"", "needle-to-attach", true,
       "<results"},
      {"ActionAttachSequenceResults", nullptr, kForumAttachSequenceResults, u"Sequence.tvsr", u"", "<results", true},
      {"ActionAttachResults", nullptr, kForumAttachResults, u"Results.tvr", u"", "needle-of-the-results", true},
      {"ActionAttachLibrary", nullptr, kForumAttachLibrary, u"", u"", "kept in the library", true},
      {"ActionAttachEditor", "notes.txt", kForumAttachText, u"notes.txt", std::u16string(DataFormatNames[dfUtf8]), text,
       false},
      {"ActionAttachEditor", "blob.bin", kForumAttachBytes, u"blob.bin", u"", binary, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Command) + " " + (c.Open ? c.Open : ""));
    if (c.Open) {
      ASSERT_TRUE(editor.Editor()->OpenFile(dir_.Name(c.Open)));
    }
    ASSERT_TRUE(enabled(c.Command));
    const TForumClientAttachment* before = p.State.CurrentAttachment;
    w->Command(c.Command)->trigger();
    const TForumClientAttachment* got = p.State.CurrentAttachment;
    ASSERT_TRUE(got && got != before);
    EXPECT_TRUE(p.State.CurrentMessage->Contains(*got));
    EXPECT_EQ(got->Type, c.Type);
    if (c.Name.empty()) {
      EXPECT_TRUE(got->FileName.ends_with(u".tvl")) << plat::Utf16ToUtf8(got->FileName);
    } else {
      EXPECT_EQ(got->FileName, c.Name);
    }
    EXPECT_EQ(got->Description, c.Description);
    ASSERT_TRUE(got->Content);
    if (c.Part) {
      EXPECT_NE(got->Content->Bytes().find(c.Content), std::string::npos) << got->Content->Bytes().substr(0, 300);
    } else {
      EXPECT_EQ(got->Content->Bytes(), c.Content);
    }
    if (c.Absent) {
      EXPECT_EQ(got->Content->Bytes().find(c.Absent), std::string::npos);
    }
  }
  EXPECT_EQ(Attachments(p)->topLevelItemCount(), static_cast<int>(std::size(cases)));
  // During a run results are not attached.
  w->SetRunActive(true);
  EXPECT_FALSE(enabled("ActionAttachResults"));
  EXPECT_FALSE(enabled("ActionAttachSequenceResults"));
  w->SetRunActive(false);
  w.reset();
}

// The middle column gets the width its toolbars ask for, as far as the body column keeps a third; the forums
// column keeps at most an eighth; a column already wide enough is left alone.
TEST(ForumColumns, TheMiddleColumnGetsItsToolbarsWidth) {
  const struct {
    int Total;
    std::array<int, 3> Current, Want;
  } cases[] = {
      {1600, {200, 180, 1220}, {200, 420, 980}},  // the splitter's own share in a wide panel
      {1600, {400, 180, 1020}, {200, 420, 980}},  // a wide forums column gives up room first
      {700, {100, 180, 420}, {100, 367, 233}},    // narrow: the body column keeps a third
      {1600, {200, 500, 900}, {200, 500, 900}},   // wide enough already
      {300, {100, 100, 100}, {100, 100, 100}},    // nothing to give
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Total);
    EXPECT_EQ(FitForumColumns(c.Total, c.Current, 420, 100), c.Want);
  }
}

TEST_F(ForumPanel, DockedInAWideWindowTheConversationToolbarShowsEveryCommand) {
  testsupport::TUserSandbox sandbox;
  TFrameForumDXUni& p = SignIn();
  TFileSelectorPanel selector;
  auto w = DockInWindow(p, selector);
  panel_.release();  // the window owns the panel now
  w->resize(1600, 1000);
  w->show();
  w->Command("ActionViewForum")->trigger();
  QToolBar* bar = w->ToolBar("BarForumConversation");
  const auto allShown = [&] {
    for (QAction* a : bar->actions())
      if (a->isVisible() && (!bar->widgetForAction(a) || !bar->widgetForAction(a)->isVisible())) return false;
    return true;
  };
  EXPECT_TRUE(Until(allShown)) << "columns " << Part<QSplitter>(p, "SplitterSubjects")->sizes()[0] << " "
                               << Part<QSplitter>(p, "SplitterSubjects")->sizes()[1] << " "
                               << Part<QSplitter>(p, "SplitterSubjects")->sizes()[2] << " px, toolbars ask "
                               << bar->sizeHint().width() << " "
                               << Part<QWidget>(p, "BarDockAttachment")->sizeHint().width() << " window " << w->width();
  ASSERT_TRUE(w->close());
  w.reset();
}
