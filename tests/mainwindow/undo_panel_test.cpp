// The undo panel against the real undo manager, driven through its commands: listing, several actions undone or
// forgotten in one command, the selection across histories, the commands a status allows, the error dialog's
// answers, and new actions that the manager cannot take (the save dialog comes back until the action is saved).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include "UndoPanelFixture.h"
#include "mainwindow/FrameUndo.h"
#include "model/TarvexAction.h"

namespace undo_fixture {
namespace {

using namespace std::chrono_literals;

class RecordingHost : public TFrameUndoHost {
 public:
  void UseAction(const TUndoAction& Action) override { Used.push_back(Action.Id); }
  bool OpenInEditor(const std::u16string& Path) override {
    Opened.push_back(Path);
    return true;
  }
  std::vector<int32_t> Used;
  std::vector<std::u16string> Opened;
};

class UndoPanelTest : public UndoWindowTest {
 public:
  RecordingHost Host;
  std::unique_ptr<TFrameUndo> Panel;
  std::vector<std::u16string> Asked;      // texts of the dialogs, in order
  std::vector<int> Answers;               // answers of the message dialogs, taken in order (then aCancel)
  std::vector<std::u16string> SaveNames;  // answers of the save dialog, in order ("" cancels; then cancel)
  int SaveDialogs = 0;

  void SetUp() override {
    Panel = std::make_unique<TFrameUndo>(Loop, Host);
    Panel->ClientOptions = Options();
    TMemIniFile Ini;
    Ini.WriteString(kUndoSection, kUndoFileKey, U("h.tvu"));
    Panel->LoadSettings(Ini);
    auto Next = [this]() { return Answers.empty() ? 0 : TakeFront(Answers); };
    Panel->AskUndoError = [this, Next](const std::u16string& Text, bool) {
      Asked.push_back(Text);
      return Next();
    };
    Panel->AskUndoFail = [this, Next](const std::u16string& Text, bool) {
      Asked.push_back(Text);
      return Next();
    };
    Panel->ChooseOpenFile = [this](std::u16string& Name) {
      if (OpenNames.empty()) return false;
      Name = TakeFront(OpenNames);
      return true;
    };
    Panel->ChooseSaveFile = [this](std::u16string& Name) {
      // A dialog that insists for ever ends the test with a failure instead of hanging it.
      if (++SaveDialogs > 20) {
        ADD_FAILURE() << "the save dialog keeps coming";
        Name = U("stop.tvu");
        return true;
      }
      if (SaveNames.empty()) return false;
      Name = TakeFront(SaveNames);
      return !Name.empty();
    };
    Panel->ShowWriteError = [this](const std::u16string& Text) { Asked.push_back(Text); };
    Panel->resize(600, 400);
    Panel->show();
  }
  void TearDown() override { Panel.reset(); }

  template <class T>
  static T TakeFront(std::vector<T>& V) {
    T F = V.front();
    V.erase(V.begin());
    return F;
  }
  std::vector<std::u16string> OpenNames;

  void Connect() {
    Panel->EnsureClient(true);
    ASSERT_TRUE(Panel->Connected());
  }
  // Waits until the panel's client is idle.
  void Settle() { ASSERT_TRUE(Panel->Client()->WaitIdle(10s)); }
  // Adds actions over the leaves, one per leaf, each carrying an action so it can be used.
  void AddActions(const std::vector<std::string>& Leaves) {
    for (const std::string& L : Leaves) {
      auto A = Replace({L});
      A->Action = std::make_unique<TTarvexAction>();
      Panel->SubmitAction(std::move(A));
      Settle();
    }
  }
  void Select(const std::vector<int>& Rows) {
    Panel->List->clearSelection();
    for (int Row : Rows) Panel->List->topLevelItem(Row)->setSelected(true);
    Panel->List->setCurrentItem(Panel->List->topLevelItem(Rows.front()), 0, QItemSelectionModel::NoUpdate);
    // Selecting polls the manager; the commands wait for its answer.
    Settle();
  }
  std::u16string Shown() const { return Panel->View->Data().Text(); }
};

// Connected, the panel lists the actions newest first with date, status and description; the commands follow
// the client's state.
TEST_F(UndoPanelTest, ListsTheHistory) {
  EXPECT_FALSE(Panel->ActionSelect->isEnabled());  // no client yet
  Connect();
  EXPECT_TRUE(Panel->ActionSelect->isEnabled());
  EXPECT_FALSE(Panel->ActionClean->isEnabled());
  AddActions({"a.txt", "b.txt"});
  ASSERT_EQ(Panel->List->topLevelItemCount(), 2);
  EXPECT_EQ(Ids(Panel->Client()->History()), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(Panel->List->topLevelItem(0)->text(1), QStringLiteral("fully"));
  EXPECT_FALSE(Panel->List->topLevelItem(0)->text(0).isEmpty());
  EXPECT_EQ(Panel->ShownActionId(), 2);
  EXPECT_TRUE(Panel->ActionUndo->isEnabled());
  EXPECT_TRUE(Panel->ActionClean->isEnabled());
  // Selecting polls the manager, which answers "unchanged" (no history): the commands come back by themselves,
  // with nobody waiting.
  Panel->List->setCurrentItem(Panel->List->topLevelItem(1));
  EXPECT_FALSE(Panel->ActionUndo->isEnabled());
  QElapsedTimer Clock;
  Clock.start();
  while (!Panel->ActionUndo->isEnabled() && Clock.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(Panel->ActionUndo->isEnabled());
  EXPECT_EQ(Panel->ShownActionId(), 1);
  TMemIniFile Ini;
  Panel->SaveSettings(Ini);
  EXPECT_EQ(Ini.ReadString(kUndoSection, kUndoFileKey, u""), U("h.tvu"));
}

// Three actions undone in one command: each shows "being undone" until the history comes, then all three
// files are back and the commands are enabled again.
TEST_F(UndoPanelTest, UndoThreeAtOnce) {
  Connect();
  AddActions({"a.txt", "b.txt", "c.txt"});
  Select({0, 1, 2});
  Panel->ActionUndo->trigger();
  EXPECT_EQ(Panel->UndoingIds(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_NE(Shown().find(u"This action is being undone"), std::u16string::npos);
  EXPECT_FALSE(Panel->ActionUndo->isEnabled());
  Settle();
  EXPECT_TRUE(Panel->UndoingIds().empty());
  EXPECT_EQ(Get("a.txt") + Get("b.txt") + Get("c.txt"), "oldoldold");
  for (int I = 0; I < 3; ++I) EXPECT_EQ(Panel->List->topLevelItem(I)->text(1), QStringLiteral("already undone"));
  EXPECT_NE(Shown().find(u"This action has already been undone."), std::u16string::npos);
}

// Forgetting three leaves an empty history.
TEST_F(UndoPanelTest, ForgetThree) {
  Connect();
  AddActions({"a.txt", "b.txt", "c.txt", "d.txt"});
  Select({1, 2, 3});
  Panel->ActionDelete->trigger();
  Settle();
  EXPECT_EQ(Ids(Panel->Client()->History()), std::vector<int32_t>{4});
  EXPECT_EQ(Panel->List->topLevelItemCount(), 1);
}

// A new history keeps the shown action selected only where it was; an action whose backup is gone can no longer
// be undone but can still be forgotten and used.
TEST_F(UndoPanelTest, SelectionAcrossHistoriesAndStatuses) {
  Connect();
  AddActions({"a.txt", "b.txt"});
  Select({1});
  EXPECT_EQ(Panel->ShownActionId(), 1);
  fs::remove(P("a.txt.bak"));
  ASSERT_TRUE(Panel->PollHistory() || Panel->Client()->WaitIdle(10s));
  Settle();
  // Polled again until the manager has seen the backup go.
  for (int I = 0; I < 50 && Panel->List->topLevelItem(1)->text(1) == QStringLiteral("fully"); ++I) {
    Panel->Client()->WaitUntil([] { return false; }, 50ms);
    if (Panel->PollHistory()) Settle();
  }
  ASSERT_EQ(Panel->List->topLevelItem(1)->text(1), QStringLiteral("no"));
  EXPECT_TRUE(Panel->List->topLevelItem(1)->isSelected());  // same place, same action
  EXPECT_FALSE(Panel->ActionUndo->isEnabled());
  EXPECT_FALSE(Panel->ActionWipe->isEnabled());
  EXPECT_TRUE(Panel->ActionDelete->isEnabled());
  EXPECT_TRUE(Panel->ActionUse->isEnabled());
  EXPECT_NE(Shown().find(u"The backup file has been deleted."), std::u16string::npos);
  Panel->ActionUse->trigger();
  EXPECT_EQ(Host.Used, std::vector<int32_t>{1});

  // A new action moves action 1 to row 2: the newest is selected instead.
  AddActions({"c.txt"});
  EXPECT_TRUE(Panel->List->topLevelItem(0)->isSelected());
  EXPECT_EQ(Panel->ShownActionId(), 3);
}

// The error dialog's answers: retry with the file in use re-attaches to it; choosing a file attaches to that;
// cancelling asks nothing more (the dialog does not come back) and the panel stays on its history.
TEST_F(UndoPanelTest, ErrorAnswers) {
  Connect();
  Put("bad.tvu", "no history");
  struct TCase {
    const char* Name;
    int Answer;
    std::vector<std::u16string> Open;
    std::u16string Expected;
  };
  const std::vector<TCase> Cases = {{"retry", TFrameUndo::aRetryFile, {}, U("h.tvu")},
                                    {"choose", TFrameUndo::aChooseFile, {U("chosen.tvu")}, U("chosen.tvu")},
                                    {"cancel", TFrameUndo::aCancel, {}, U("chosen.tvu")}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Asked.clear();
    Answers = {C.Answer};
    OpenNames = C.Open;
    Panel->OpenHistoryFile(U("bad.tvu"));
    Settle();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_NE(Asked[0].find(kUndoFileRequired), std::u16string::npos);
    EXPECT_EQ(Panel->Client()->HistoryFile(), C.Expected);
  }
}

// Without a manager: a run's action is never lost (retry the wait, then save; cancelled dialogs come back, a
// failed write too); a file operation's action gets one save dialog.
TEST_F(UndoPanelTest, ActionsTheManagerCannotTake) {
  Panel->ClientOptions.Start.ProgramFolder = U("nowhere/");
  Panel->ClientOptions.Start.Timeout = 100ms;
  Panel->WaitTimeout = 100ms;
  Panel->EnsureClient(false);
  Put("blocker", "x");
  Answers = {TFrameUndo::aRetryWait, TFrameUndo::aChooseFile};
  SaveNames = {u"", U("blocker/in.tvu"), u"", U("mine.tvu")};
  Panel->SubmitAction(Replace({"a.txt"}));
  ASSERT_EQ(Asked.size(), 3u);
  EXPECT_EQ(Asked[0], kUndoTakingLong);
  EXPECT_EQ(Asked[1], kUndoTakingLong);
  EXPECT_EQ(SaveDialogs, 4);
  EXPECT_NE(Get("mine.tvu").find("undoaction"), std::string::npos);

  Asked.clear();
  SaveDialogs = 0;
  EXPECT_THROW(Panel->EnsureClient(true), Exception);
  Panel->SubmitActionOnce(Replace({"b.txt"}));
  EXPECT_EQ(SaveDialogs, 1);
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], kUndoCouldNotAdd);
}

}  // namespace
}  // namespace undo_fixture
