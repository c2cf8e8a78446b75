// The window's undo client against the real undo manager: attaching, adding, undoing and the idle state around
// each request, saving as while a change is outstanding, error texts decided after their message, and the
// history file named by the settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <thread>

#include "UndoPanelFixture.h"
#include "mainwindow/UndoWindowClient.h"
#include "support/WaitUntil.h"
#include "text/AppLocation.h"
#include "text/MemIniFile.h"

namespace undo_fixture {
namespace {

using namespace std::chrono_literals;

class UndoClientTest : public UndoWindowTest {
 public:
  std::unique_ptr<TUndoWindowClient> Make(const std::string& Leaf) {
    auto C = std::make_unique<TUndoWindowClient>(
        Loop, U(Leaf), [this](TUndoWindowClient&) { ++Arrived; },
        [this](TUndoWindowClient& Client, const std::u16string& Text, std::u16string& Pending, bool Change) {
          Errors.push_back(plat::Utf16ToUtf8(Text));
          ErrorPending.push_back(Pending);
          ErrorChange.push_back(Change);
          // Nothing is asked while the user decides; the error's request is over.
          InsideIdle.push_back(Client.IsIdle());
          if (Decide) Decide(Pending);
        },
        Options());
    return C;
  }
  std::unique_ptr<TUndoWindowClient> Attached(const std::string& Leaf) {
    auto C = Make(Leaf);
    EXPECT_TRUE(C->Start());
    EXPECT_TRUE(C->WaitIdle());
    EXPECT_NE(C->History(), nullptr);
    return C;
  }
  int Arrived = 0;
  std::vector<std::string> Errors;
  std::vector<std::u16string> ErrorPending;
  std::vector<bool> ErrorChange, InsideIdle;
  std::function<void(std::u16string&)> Decide;
};

// Attach, add an action, undo it: each changing request leaves the client busy with a change pending until its
// history comes; the file comes back.
TEST_F(UndoClientTest, AddAndUndoThroughTheManager) {
  auto C = Make("h.tvu");
  EXPECT_FALSE(C->IsIdle());  // the open request waits for the manager
  EXPECT_EQ(C->PendingFile(), U("h.tvu"));
  ASSERT_TRUE(C->Start());
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_EQ(Arrived, 1);
  EXPECT_EQ(C->HistoryFile(), U("h.tvu"));
  EXPECT_FALSE(C->ChangePending());

  EXPECT_EQ(C->AddAction(Replace({"a.txt"})), nullptr);
  EXPECT_FALSE(C->IsIdle());
  EXPECT_TRUE(C->ChangePending());
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_FALSE(C->ChangePending());
  EXPECT_EQ(Ids(C->History()), std::vector<int32_t>{1});

  C->Undo(1, false);
  EXPECT_TRUE(C->ChangePending());
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_EQ(Get("a.txt"), "old");
  EXPECT_EQ(C->History()->GetAction(0)->UndoStatus.load(), usaAllUndone);
  EXPECT_TRUE(Errors.empty());
}

// Quiet requests change nothing in the client: three undone at once, the oldest last and ordinary; the histories
// that come back end with all three undone. The manager also answers a quiet undo with its history (nobody waits
// for it), so such an answer can arrive after the ordinary request went out and end that wait: the test waits for
// the history it checks, not for the first to arrive.
TEST_F(UndoClientTest, QuietRequestsThenOneOrdinary) {
  auto C = Attached("h.tvu");
  for (const char* Leaf : {"a.txt", "b.txt", "c.txt"}) {
    ASSERT_EQ(C->AddAction(Replace({Leaf})), nullptr);
    ASSERT_TRUE(C->WaitIdle());
  }
  ASSERT_EQ(Ids(C->History()), (std::vector<int32_t>{3, 2, 1}));
  C->Undo(3, true);
  C->Undo(2, true);
  EXPECT_TRUE(C->IsIdle());
  EXPECT_FALSE(C->ChangePending());
  const int Before = Arrived;
  C->Undo(1, false);
  const auto allUndone = [&C] {
    if (!C->IsIdle() || !C->History()) return false;
    for (const auto& A : C->History()->Actions)
      if (A->UndoStatus.load() != usaAllUndone) return false;
    return true;
  };
  ASSERT_TRUE(C->WaitUntil(allUndone));
  EXPECT_GT(Arrived, Before);
  for (const auto& A : C->History()->Actions) EXPECT_EQ(A->UndoStatus.load(), usaAllUndone) << A->Id;
  EXPECT_EQ(Get("a.txt") + Get("b.txt") + Get("c.txt"), "oldoldold");
}

// Selecting another history while an added action is unanswered saves the present history (with the action)
// under the new name; without a change outstanding the new file is opened instead (and the action is not in it).
TEST_F(UndoClientTest, SelectHistorySavesAsWhileAChangeIsPending) {
  auto C = Attached("h.tvu");
  const int Before = Arrived;
  ASSERT_EQ(C->AddAction(Replace({"a.txt"})), nullptr);
  ASSERT_TRUE(C->ChangePending());
  C->SelectHistory(U("other/saved.tvu"));
  EXPECT_FALSE(C->IsIdle());
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_EQ(Arrived, Before + 2);  // the action's history (of the old file), then the saved one
  EXPECT_FALSE(C->ChangePending());
  EXPECT_EQ(C->HistoryFile(), U("other/saved.tvu"));
  EXPECT_EQ(Ids(C->History()), std::vector<int32_t>{1});
  EXPECT_NE(Get("other/saved.tvu").find("undoaction"), std::string::npos);

  C->SelectHistory(U("fresh.tvu"));
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_EQ(C->HistoryFile(), U("fresh.tvu"));
  EXPECT_TRUE(Ids(C->History()).empty());
}

// An error text reaches the callback after its message was handled, with the failed file; what the callback
// leaves is asked for next: nothing (the client is idle and stays on its history), or another file.
TEST_F(UndoClientTest, ErrorTextsAreDecidedByTheCallback) {
  Put("bad.tvu", "this is no history");
  struct TCase {
    const char* Name;
    std::u16string Next;  // the callback's answer; empty clears
    std::string ExpectFile;
  };
  const std::vector<TCase> Cases = {{"clear", u"", "h.tvu"}, {"another file", U("good.tvu"), "good.tvu"}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto C = Attached("h.tvu");
    Errors.clear();
    ErrorPending.clear();
    Decide = [&](std::u16string& Pending) { Pending = Case.Next; };
    C->SelectHistory(U("bad.tvu"));
    ASSERT_TRUE(C->WaitIdle());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("bad.tvu"), std::string::npos) << Errors[0];
    EXPECT_EQ(ErrorPending[0], U("bad.tvu"));
    EXPECT_FALSE(InsideIdle.back());  // still busy while the decision is made
    EXPECT_EQ(C->HistoryFile(), U(Case.ExpectFile));
    EXPECT_NE(C->History(), nullptr);
  }
}

// A failed save-as while an action is outstanding tells the callback that a change is pending; retrying with
// the file in use saves the history there (the action is kept).
TEST_F(UndoClientTest, ErrorWithAChangePendingRetriesWithTheFileInUse) {
  auto C = Attached("h.tvu");
  Put("blocker", "a file where a folder should be");
  Decide = [&](std::u16string& Pending) { Pending = U("h.tvu"); };
  ASSERT_EQ(C->AddAction(Replace({"a.txt"})), nullptr);
  C->SelectHistory(U("blocker/inside.tvu"));
  ASSERT_TRUE(C->WaitIdle());
  ASSERT_EQ(Errors.size(), 1u) << (Errors.empty() ? "" : Errors[0]);
  EXPECT_TRUE(ErrorChange[0]);
  EXPECT_EQ(C->HistoryFile(), U("h.tvu"));
  EXPECT_EQ(Ids(C->History()), std::vector<int32_t>{1});
}

// Without a manager program the client never becomes idle, and a wait gives up after its time.
TEST_F(UndoClientTest, NoManagerNeverIdle) {
  TUndoManagerClient::TOptions O = Options();
  O.Start.ProgramFolder = U("nowhere/");
  O.Start.Timeout = 200ms;
  TUndoWindowClient C(Loop, U("h.tvu"), {}, {}, O);
  EXPECT_FALSE(C.Start());
  EXPECT_FALSE(C.WaitIdle(50ms));
  EXPECT_FALSE(C.Waiting());
  EXPECT_FALSE(C.Poll());
  // The action comes back as a history of its own for the caller to save.
  std::unique_ptr<std::string> Saved = C.AddAction(Replace({"a.txt"}));
  ASSERT_NE(Saved, nullptr);
  EXPECT_NE(Saved->find("undoaction"), std::string::npos);
}

// The history file comes from "UndoFile" of "Undo"; a missing value or a file in a folder that does not exist
// gives the default history file.
TEST_F(UndoClientTest, HistoryFileFromTheSettings) {
  fs::create_directories(P("kept"));
  struct TCase {
    const char* Name;
    std::u16string Stored;  // empty: no key
    std::u16string Expected;
  };
  const std::vector<TCase> Cases = {
      {"stored", U("kept/mine.tvu"), U("kept/mine.tvu")},
      {"missing key", u"", DefaultUndoHistoryFileName()},
      {"no such folder", U("gone/mine.tvu"), DefaultUndoHistoryFileName()},
  };
  for (const TCase& Case : Cases) {
    TMemIniFile Ini;
    if (!Case.Stored.empty()) Ini.WriteString(kUndoSection, kUndoFileKey, Case.Stored);
    EXPECT_EQ(ReadUndoFileSetting(Ini, {}), Case.Expected) << Case.Name;
  }
  EXPECT_NE(DefaultUndoHistoryFileName().find(kDefaultUndoHistoryName), std::u16string::npos);

  // Portable: a path saved while the stick was mounted elsewhere moves to where it is mounted now.
  const std::u16string OldDrive = AppDrive, OldRemembered = RememberedDrive;
  AppDrive = plat::FileNameToUnicode(Sandbox.Temp().Path().string());
  RememberedDrive = u"/media/olderstick";
  TMemIniFile Ini;
  Ini.WriteString(kUndoSection, kUndoFileKey, u"/media/olderstick/kept/mine.tvu");
  const std::u16string Relocated = ReadUndoFileSetting(Ini, {});
  AppDrive = OldDrive;
  RememberedDrive = OldRemembered;
  EXPECT_EQ(Relocated, U("kept/mine.tvu"));
}

// Managers that break the rules, played by tvpeer at the manager's socket (no real manager can start: its
// program folder is empty): a history nobody asked for is taken; a history that is no XML goes to the error
// callback; a manager that answers the registration late (but in time) and never says it is ready, one that never
// answers and one that answers garbage leave the client busy, and a wait gives up.
TEST_F(UndoClientTest, ManagersThatBreakTheRules) {
  const fs::path Folder = P("runtime/tarvex4");
  fs::create_directories(Folder);
  fs::permissions(Folder, fs::perms::owner_all);
  const std::string Socket = (Folder / "TarvexUndoManager4.sock").string();
  struct TCase {
    std::vector<std::string> Peer;  // tvpeer's arguments after the socket
    bool Registers;                 // Start succeeds
    int Histories;                  // histories that arrive
    size_t ErrorCount;
  };
  const std::vector<TCase> Cases = {{{"undomanager", "unasked"}, true, 2, 0},
                                    {{"undomanager", "badhistory"}, true, 0, 1},
                                    {{"late", "100"}, true, 0, 0},
                                    {{"silent"}, false, 0, 0},
                                    {{"garbage"}, false, 0, 0}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Peer[0] + " " + Case.Peer.back());
    fs::remove(Socket);
    const std::string Program = std::string(TARVEX_BIN_DIR) + "/tvpeer";
    std::vector<std::string> Args = {Program, Case.Peer[0], Socket};
    Args.insert(Args.end(), Case.Peer.begin() + 1, Case.Peer.end());
    const pid_t Pid = ::fork();
    if (Pid == 0) {
      std::vector<char*> Argv;
      for (std::string& A : Args) Argv.push_back(A.data());
      Argv.push_back(nullptr);
      ::execv(Program.c_str(), Argv.data());
      ::_exit(127);
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(Socket); }));
    Arrived = 0;
    Errors.clear();
    Decide = [](std::u16string& Pending) { Pending.clear(); };
    {
      TUndoManagerClient::TOptions O = Options();
      O.Start.ProgramFolder = U("nowhere/");
      O.Start.Timeout = 300ms;
      O.WaitTimeout = 300ms;
      TUndoWindowClient C(
          Loop, U("h.tvu"), [this](TUndoWindowClient&) { ++Arrived; },
          [this](TUndoWindowClient&, const std::u16string& Text, std::u16string& Pending, bool) {
            Errors.push_back(plat::Utf16ToUtf8(Text));
            Pending.clear();
          },
          O);
      EXPECT_EQ(C.Start(), Case.Registers);
      // The cases that never settle get a short wait: it is meant to give up.
      const bool Settles = Case.Histories > 0 || Case.ErrorCount > 0;
      C.WaitUntil([&] { return Arrived >= Case.Histories && Errors.size() >= Case.ErrorCount && C.IsIdle(); },
                  Settles ? 5s : 300ms);
      EXPECT_EQ(Arrived, Case.Histories);
      EXPECT_EQ(Errors.size(), Case.ErrorCount) << (Errors.empty() ? "" : Errors[0]);
      if (Case.Histories == 2) {
        ASSERT_NE(C.History(), nullptr);
        EXPECT_EQ(C.History()->ActionCount(), 1);  // the unasked one
        EXPECT_EQ(C.HistoryFile(), U("h.tvu"));
      }
      // A client that never got an answer stays busy; one whose error was decided (nothing asked again) is idle.
      EXPECT_EQ(C.IsIdle(), Settles);
    }
    ::kill(Pid, SIGTERM);
    ::waitpid(Pid, nullptr, 0);
  }
}

}  // namespace
}  // namespace undo_fixture
