// The undo manager program, run from the build's program folder in a sandboxed runtime folder, with clients of
// this process: opening, adding, polling, saving, undoing, forgetting, purging, saving as and exporting; the
// replies each request gets; histories shared by clients; error texts; bad clients on raw links; the start by
// hand, a second start, a lock held by a manager that does not answer; and the end after the last client.
#include "managers/UndoManager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "UndoFixture.h"
#include "managers/UndoClient.h"
#include "platform/instancelock.h"
#include "platform/process.h"
#include "platform/runtimefolder.h"
#include "platform/socketaddress.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"

namespace undotest {
namespace {

using namespace std::chrono_literals;

class ManagerTest : public UndoTest {
 public:
  plat::TEventLoop Loop;

  static TUndoManagerClient::TOptions ClientOptions() {
    TUndoManagerClient::TOptions O;
    O.Start.ProgramFolder = plat::FileNameToUnicode(TARVEX_BIN_DIR);
    return O;
  }
  // A client with the history file Leaf open (its first reply received).
  std::unique_ptr<TUndoManagerClient> Open(const std::string& Leaf) {
    auto C = std::make_unique<TUndoManagerClient>(Loop, U(Leaf), ClientOptions());
    C->OnError = [this](const std::u16string& Text, std::u16string& Pending) {
      Errors.push_back(plat::Utf16ToUtf8(Text));
      Pending.clear();
    };
    EXPECT_TRUE(C->Start());
    EXPECT_TRUE(C->WaitReady(10s));
    EXPECT_TRUE(C->WaitIdle());
    return C;
  }
  // Files "<leaf>" ("new") with backup "<leaf>.bak" ("old") and an action recording them.
  std::unique_ptr<TUndoAction> Replace(const std::string& Leaf) {
    Put(Leaf, "new");
    Put(Leaf + ".bak", "old");
    auto A = std::make_unique<TUndoAction>();
    A->Kind = uakAction;
    Record(*A, U(Leaf), U(Leaf), U(Leaf + ".bak"), true);
    return A;
  }
  bool ManagerRuns() const { return fs::exists(B("runtime/tarvex4/TarvexUndoManager4.sock")); }
  std::string B(const std::string& Leaf) const { return UndoTest::B(Leaf); }
  static std::vector<int32_t> Ids(const TUndoManagerClient& C) {
    std::vector<int32_t> R;
    if (C.History())
      for (const auto& A : C.History()->Actions) R.push_back(A->Id);
    return R;
  }
  fs::file_time_type Written(const std::string& Leaf) const { return fs::last_write_time(B(Leaf)); }
  // A raw connection that registered as a client (for clients that break the rules).
  std::unique_ptr<plat::TMessageLink> RawClient() {
    plat::TSendStatus S;
    auto L = plat::TMessageLink::Connect(ManagerSocketPath(kUndoManagerName), S);
    if (L) {
      EXPECT_EQ(SendLinkMessage(*L, WM_MANAGERREGISTER, 0), 1);
    }
    return L;
  }
  std::vector<std::string> Errors;
};

// Open into a missing folder, add an action, poll, undo: the file comes back and every reply is the history
// as the manager wrote it.
TEST_F(ManagerTest, OpenAddPollUndo) {
  auto C = Open("sub/dir/h.tvu");
  EXPECT_TRUE(fs::is_directory(B("sub/dir")));
  EXPECT_FALSE(Exists("sub/dir/h.tvu"));  // written by the first save only
  ASSERT_NE(C->History(), nullptr);
  EXPECT_EQ(C->HistoryFile(), U("sub/dir/h.tvu"));

  auto A = Replace("a.txt");
  ASSERT_TRUE(C->AddAction(*A));
  EXPECT_FALSE(C->WaitingRequest().empty());  // the history follows as a reply
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_EQ(Ids(*C), std::vector<int32_t>{1});
  TMemoryStream Mine;
  C->History()->SaveToStream(Mine);
  EXPECT_EQ(Mine.Bytes(), Get("sub/dir/h.tvu"));

  // Right after a reply a poll finds nothing new.
  const TTarvexUndo* Before = C->History();
  C->Poll();
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_EQ(C->History(), Before);

  C->UndoAction(1);
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_EQ(Get("a.txt"), "old");
  EXPECT_EQ(C->History()->GetAction(0)->UndoStatus.load(), usaAllUndone);
  EXPECT_NE(Get("sub/dir/h.tvu").find("allundone"), std::string::npos);
  EXPECT_TRUE(Errors.empty());
}

// Two clients on one file share one history: a change by one reaches the other at its next poll. The same
// path in another letter case is another file here, so another history.
TEST_F(ManagerTest, ClientsOfOneFileShareItsHistory) {
  auto A = Open("h.tvu");
  auto B2 = Open("h.tvu");
  auto Other = Open("H.tvu");
  auto Act = Replace("a.txt");
  ASSERT_TRUE(A->AddAction(*Act));
  ASSERT_TRUE(A->WaitIdle());
  B2->Poll();
  ASSERT_TRUE(B2->WaitIdle());
  EXPECT_EQ(Ids(*B2), std::vector<int32_t>{1});
  Other->Poll();
  ASSERT_TRUE(Other->WaitIdle());
  EXPECT_TRUE(Ids(*Other).empty());

  // A forget by the second client: the first learns it at its poll; a forget of an unknown id sends the
  // history back unchanged and writes nothing.
  B2->Forget(1);
  ASSERT_TRUE(B2->WaitIdle());
  EXPECT_TRUE(Ids(*B2).empty());
  A->Poll();
  ASSERT_TRUE(A->WaitIdle());
  EXPECT_TRUE(Ids(*A).empty());
  const auto Stamp = Written("h.tvu");
  const std::string Bytes = Get("h.tvu");
  std::this_thread::sleep_for(20ms);  // the point: the clock moves on, so a write would change the stamp
  A->Forget(99);
  ASSERT_TRUE(A->WaitIdle());
  EXPECT_EQ(Written("h.tvu"), Stamp);
  EXPECT_EQ(Get("h.tvu"), Bytes);
}

// Save-as moves every client of the history: a later change by any of them is written to the new file; a
// client of another history keeps its file.
TEST_F(ManagerTest, SaveAsMovesEveryClientOfTheHistory) {
  auto A = Open("one.tvu");
  auto B2 = Open("one.tvu");
  auto Other = Open("two.tvu");
  auto Act = Replace("a.txt");
  ASSERT_TRUE(A->AddAction(*Act));
  ASSERT_TRUE(A->WaitIdle());
  auto Act2 = Replace("b.txt");
  ASSERT_TRUE(Other->AddAction(*Act2));
  ASSERT_TRUE(Other->WaitIdle());
  const std::string One = Get("one.tvu");

  A->SaveAs(U("moved/three.tvu"));
  ASSERT_TRUE(A->WaitIdle());
  EXPECT_EQ(A->HistoryFile(), U("moved/three.tvu"));
  EXPECT_EQ(Get("moved/three.tvu"), One);

  B2->Forget(1);
  ASSERT_TRUE(B2->WaitIdle());
  EXPECT_EQ(Get("one.tvu"), One);  // the old file is left as it was
  EXPECT_EQ(Get("moved/three.tvu").find("<undoaction"), std::string::npos);
  Other->Forget(1);
  ASSERT_TRUE(Other->WaitIdle());
  EXPECT_EQ(Get("two.tvu").find("<undoaction"), std::string::npos);
}

// The quiet forms: forget and delete-backups change the history without saving or replying (another client
// sees the change), an undo replies with the history although nobody waits for it.
TEST_F(ManagerTest, QuietFormsSaveNothingButQuietUndoReplies) {
  auto A = Open("h.tvu");
  auto B2 = Open("h.tvu");
  auto Act = Replace("a.txt");
  ASSERT_TRUE(A->AddAction(*Act));
  ASSERT_TRUE(A->WaitIdle());
  auto Act2 = Replace("b.txt");
  ASSERT_TRUE(A->AddAction(*Act2));
  ASSERT_TRUE(A->WaitIdle());
  const std::string Saved = Get("h.tvu");

  A->Forget(1, true);
  A->DeleteBackups(2, true);
  EXPECT_TRUE(A->WaitingRequest().empty());
  // A synchronous request behind them: the manager has handled both before the other client polls.
  EXPECT_TRUE(A->Export(U("sync.tvu")));
  B2->Poll();
  ASSERT_TRUE(B2->WaitIdle());
  EXPECT_EQ(Ids(*B2), std::vector<int32_t>{2});
  EXPECT_FALSE(Exists("b.txt.bak"));
  EXPECT_EQ(Get("h.tvu"), Saved);

  int Replies = 0;
  B2->OnHistory = [&] { ++Replies; };
  Put("c.txt", "x");
  auto Act3 = Replace("c.txt");
  ASSERT_TRUE(B2->AddAction(*Act3));
  ASSERT_TRUE(B2->WaitIdle());
  Replies = 0;
  B2->UndoAction(3, true);
  ASSERT_TRUE(Loop.RunUntil([&] { return Replies == 1; }, 10s));
  EXPECT_EQ(Get("c.txt"), "old");
  EXPECT_NE(Get("h.tvu").find("allundone"), std::string::npos);
}

// An undo that fails for a file: the statuses reached are saved, the client gets the error text, and its next
// poll brings the history with them.
TEST_F(ManagerTest, FailedUndoReportsTheErrorAndSavesTheStatuses) {
  auto C = Open("h.tvu");
  auto Act = Replace("a.txt");
  ASSERT_TRUE(C->AddAction(*Act));
  ASSERT_TRUE(C->WaitIdle());
  fs::remove(B("a.txt"));
  Put("a.txt/inside", "x");  // a folder where the file was: the restore cannot put it back
  C->UndoAction(1);
  ASSERT_TRUE(C->WaitIdle());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("a.txt"), std::string::npos) << Errors[0];
  EXPECT_NE(Get("h.tvu").find("undostatus=\"error\""), std::string::npos);
  C->Poll();
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_EQ(C->History()->GetAction(0)->UndoStatus.load(), usaError);
}

// A client whose preferences reload fails tries again, up to ten times.
TEST_F(ManagerTest, ClientRetriesAFailedPreferencesReload) {
  auto A = Open("h.tvu");
  auto B2 = Open("h.tvu");
  int Calls = 0;
  B2->OnPrefsChanged = [&] {
    if (++Calls < 4) throw Exception("busy");
  };
  A->PreferencesChanged();
  EXPECT_TRUE(Loop.RunUntil([&] { return Calls == 4; }, 10s));
  Loop.RunUntil([] { return false; }, 200ms);
  EXPECT_EQ(Calls, 4);
}

// Purge removes the actions that cannot be undone any more; one that finds nothing replies without saving.
TEST_F(ManagerTest, PurgeRemovesWhatCannotBeUndone) {
  auto C = Open("h.tvu");
  auto Act = Replace("a.txt");
  ASSERT_TRUE(C->AddAction(*Act));
  ASSERT_TRUE(C->WaitIdle());
  auto Act2 = Replace("b.txt");
  ASSERT_TRUE(C->AddAction(*Act2));
  ASSERT_TRUE(C->WaitIdle());
  const auto Stamp = Written("h.tvu");
  std::this_thread::sleep_for(20ms);  // the point: the clock moves on, so a write would change the stamp
  C->Purge();
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_EQ(Written("h.tvu"), Stamp);
  EXPECT_EQ(Ids(*C), (std::vector<int32_t>{2, 1}));
  C->UndoAction(1);
  ASSERT_TRUE(C->WaitIdle());
  C->Purge();
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_EQ(Ids(*C), std::vector<int32_t>{2});
  EXPECT_EQ(Get("h.tvu").find("id=\"1\""), std::string::npos);
}

// Export writes the history into another file and changes nothing else; a file that cannot be written answers
// false silently.
TEST_F(ManagerTest, ExportWritesACopyOnly) {
  auto C = Open("h.tvu");
  auto Act = Replace("a.txt");
  ASSERT_TRUE(C->AddAction(*Act));
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_TRUE(C->Export(U("copy.tvu")));
  EXPECT_EQ(Get("copy.tvu"), Get("h.tvu"));
  EXPECT_EQ(C->HistoryFile(), U("h.tvu"));
  Put("file", "x");
  EXPECT_FALSE(C->Export(U("file/under/copy.tvu")));
  EXPECT_TRUE(Errors.empty());
}

// The error texts name the file: a document that is no history, broken XML, and a folder that cannot be made.
TEST_F(ManagerTest, ErrorTextsNameTheFile) {
  Put("broken.tvu",
      "<?xml version=\"1.0\"?><tvr:tarvex xmlns:tvr=\"urn:velmora:tarvex:4.2\" version=\"4.2\"><undofile>");
  auto C = Open("broken.tvu");
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0].rfind("An error occurred while reading the XML structure of the file broken.tvu.  If this file "
                            "was saved by Tarvex",
                            0),
            0u)
      << Errors[0];
  EXPECT_EQ(C->History(), nullptr);

  Put("blocker", "x");
  Errors.clear();
  C->Open(U("blocker/sub/h.tvu"));
  ASSERT_TRUE(C->WaitIdle());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "Unable to create the folder path \"" + B("blocker/sub") + "\" for saving the undo history.");
}

// A client that has not opened a history yet: its poll answers "unchanged", its requests do nothing, adding
// is refused; it leaves normally.
TEST_F(ManagerTest, ClientWithoutHistory) {
  auto Starter = Open("h.tvu");
  auto L = RawClient();
  ASSERT_TRUE(L);
  std::vector<plat::TMessageId> Got;
  L->Attach(
      Loop,
      [&](const plat::TSocketRequest& R) {
        TLinkMessage M;
        if (DecodeLinkMessage(R, M)) Got.push_back(M.Msg);
        return plat::TSocketAnswer{1, {}};
      },
      [] {});
  PostLinkMessage(*L, WM_UNDOPOLL, 0);
  PostLinkMessage(*L, WM_UNDOFORGET, 1);
  PostLinkMessage(*L, WM_UNDOACTION, 1);
  ASSERT_TRUE(Loop.RunUntil([&] { return Got.size() == 2; }, 10s));
  EXPECT_EQ(Got, (std::vector<plat::TMessageId>{WM_MANAGERREADY, WM_UNDOUNCHANGED}));
  TCopyDataTalk Talk(*L);
  Talk.SetText(cdAddAction, u"x");
  EXPECT_EQ(Talk.Send(), 0);
  EXPECT_EQ(SendLinkMessage(*L, WM_MANAGERUNREGISTER, 0), 1);
  Starter.reset();
  EXPECT_TRUE(WaitFor([&] { return !ManagerRuns(); }));
}

// Clients that break the rules: an unknown code and a payload that is no history answer 0; an oversized
// payload or a message before registering gets nothing; a client killed while attached is dropped; the others
// are served throughout.
TEST_F(ManagerTest, BadClientsAnswerZeroAndOthersAreServed) {
  auto Good = Open("h.tvu");
  auto L = RawClient();
  ASSERT_TRUE(L);
  TCopyDataTalk Talk(*L);
  Talk.SetText(cdOpenHistory, U("h.tvu"));
  EXPECT_EQ(Talk.Send(), 1);
  Talk.SetText(7, u"x");
  EXPECT_EQ(Talk.Send(), 0);
  Talk.SetText(cdAddAction, u"<not a history");
  EXPECT_EQ(Talk.Send(), 0);
  Talk.SetText(cdOpenHistory, u"relative.tvu");
  EXPECT_EQ(Talk.Send(), 0);

  // Not registered: nothing is handled.
  plat::TSendStatus S;
  auto Stranger = plat::TMessageLink::Connect(ManagerSocketPath(kUndoManagerName), S);
  ASSERT_TRUE(Stranger);
  TCopyDataTalk StrangerTalk(*Stranger);
  StrangerTalk.SetText(cdOpenHistory, U("h.tvu"));
  EXPECT_EQ(StrangerTalk.Send(), 0);

  // A client that goes away while attached is dropped; the others go on.
  {
    auto Dying = RawClient();
    ASSERT_TRUE(Dying);
    TCopyDataTalk DyingTalk(*Dying);
    DyingTalk.SetText(cdOpenHistory, U("h.tvu"));
    EXPECT_EQ(DyingTalk.Send(), 1);
  }
  auto Act = Replace("a.txt");
  ASSERT_TRUE(Good->AddAction(*Act));
  ASSERT_TRUE(Good->WaitIdle());
  EXPECT_EQ(Ids(*Good), std::vector<int32_t>{1});
}

// A request that reaches the manager while it is sending this client a reply (the client sends before it
// reads) gets its reply afterwards: what is queued meanwhile is not lost. (One reply waits at a time, so when
// the request is handled before the earlier reply went out, that reply is replaced by the newer history.)
TEST_F(ManagerTest, RequestDuringAReplyGetsItsOwnReply) {
  auto Starter = Open("h.tvu");
  auto L = RawClient();
  ASSERT_TRUE(L);
  std::string Last;
  L->Attach(
      Loop,
      [&](const plat::TSocketRequest& R) {
        TLinkMessage M;
        if (DecodeLinkMessage(R, M) && M.Msg == plat::WM_COPYDATA && M.WParam == cdHistory) Last = M.Data;
        return plat::TSocketAnswer{1, {}};
      },
      [] {});
  TTarvexUndo One;
  One.Actions.push_back(Replace("a.txt"));
  TMemoryStream Payload;
  One.SaveToStream(Payload);
  TCopyDataTalk Talk(*L);
  Talk.SetText(cdOpenHistory, U("h.tvu"));
  ASSERT_EQ(Talk.Send(), 1);
  Talk.SetStream(cdAddAction, Payload);
  ASSERT_EQ(Talk.Send(), 1);
  EXPECT_TRUE(Loop.RunUntil([&] { return Last.find("<undoaction") != std::string::npos; }, 10s));
  EXPECT_EQ(Last, Get("h.tvu"));
}

// A notice of changed preferences goes to every other client, not back to its sender.
TEST_F(ManagerTest, PreferencesNoticeIsRelayedToTheOthers) {
  std::vector<std::unique_ptr<TUndoManagerClient>> Cs;
  std::vector<int> Notices(4, 0);
  for (int I = 0; I < 4; ++I) {
    Cs.push_back(Open("h.tvu"));
    Cs.back()->OnPrefsChanged = [&Notices, I] { ++Notices[size_t(I)]; };
  }
  Cs[0]->PreferencesChanged();
  ASSERT_TRUE(Loop.RunUntil([&] { return Notices[1] + Notices[2] + Notices[3] == 3; }, 10s));
  Loop.RunUntil([] { return false; }, 100ms);
  EXPECT_EQ(Notices, (std::vector<int>{0, 1, 1, 1}));
}

// The manager quits after its last client and writes nothing then; each of several clients must leave first.
TEST_F(ManagerTest, QuitsAfterTheLastClientWritingNothing) {
  auto A = Open("h.tvu");
  auto B2 = Open("h.tvu");
  auto Act = Replace("a.txt");
  ASSERT_TRUE(A->AddAction(*Act));
  ASSERT_TRUE(A->WaitIdle());
  const auto Stamp = Written("h.tvu");
  std::this_thread::sleep_for(20ms);  // the point: the clock moves on, so a write would change the stamp
  A.reset();
  Loop.RunUntil([] { return false; }, 100ms);
  EXPECT_TRUE(ManagerRuns());
  B2.reset();
  EXPECT_TRUE(WaitFor([&] { return !ManagerRuns(); }));
  EXPECT_EQ(Written("h.tvu"), Stamp);
  // The lock is free for the next manager.
  plat::TInstanceLock Lock(kUndoManagerName);
  EXPECT_TRUE(WaitFor([&] { return Lock.TryAcquire(); }));
}

// Two clients starting the manager at the same moment end up with one manager.
TEST_F(ManagerTest, TwoStartsAtOnceMakeOneManager) {
  std::atomic<int> Ready{0};
  std::atomic<int> LastId{0};
  std::unique_ptr<TUndoAction> Actions[2] = {Replace("a.txt"), Replace("b.txt")};
  auto Run = [&](int Which) {
    plat::TEventLoop L;
    TUndoManagerClient C(L, U("h.tvu"), ClientOptions());
    if (!C.Start() || !C.WaitReady(10s) || !C.WaitIdle()) return;
    ++Ready;
    // Both add after both are connected: one manager numbers them 1 and 2.
    L.RunUntil([&] { return Ready == 2; }, 10s);
    if (C.AddAction(*Actions[Which]) && C.WaitIdle() && C.History())
      LastId = std::max(LastId.load(), C.History()->MaxActionId);
    L.RunUntil([] { return false; }, 200ms);
  };
  std::thread T1(Run, 0), T2(Run, 1);
  T1.join();
  T2.join();
  EXPECT_EQ(Ready, 2);
  EXPECT_EQ(LastId, 2);
}

int Shell(const std::string& Command, std::string* Out = nullptr) {
  FILE* P = ::popen((Command + " 2>&1").c_str(), "r");
  std::string Text;
  char Buf[4096];
  size_t N;
  while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0) Text.append(Buf, N);
  const int W = ::pclose(P);
  if (Out) *Out = Text;
  return WIFEXITED(W) ? WEXITSTATUS(W) : -1;
}

int RunProgram(const std::vector<std::string>& Args, std::string* Err = nullptr) {
  std::string Command = std::string("'") + TARVEX_BIN_DIR + "/TarvexUndoManager4'";
  for (const std::string& A : Args) Command += " '" + A + "'";
  Command += " 2>&1";
  FILE* P = ::popen(Command.c_str(), "r");
  std::string Out;
  char Buf[4096];
  size_t N;
  while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0) Out.append(Buf, N);
  const int W = ::pclose(P);
  if (Err) *Err = Out;
  return WIFEXITED(W) ? WEXITSTATUS(W) : -1;
}

// A start by hand shows what the program is for; a second start while one runs hands over and ends; a lock
// held by a manager that does not answer gives the communication text.
TEST_F(ManagerTest, StartsByHandSecondStartsAndSilentManagers) {
  std::string Out;
  for (const auto& Args : std::vector<std::vector<std::string>>{
           {}, {"Tarvex4"}, {"tarvex4", "1"}, {"Tarvex4", "x"}, {"Tarvex4", "1", "2"}, {"Other", "1"}}) {
    EXPECT_EQ(RunProgram(Args, &Out), 2);
    EXPECT_EQ(Out.rfind("Tarvex Undo Manager: The Tarvex Undo Manager is used internally by Tarvex", 0), 0u) << Out;
  }
  auto C = Open("h.tvu");
  EXPECT_EQ(RunProgram({"Tarvex4", "123"}, &Out), 0);
  EXPECT_EQ(Out, "");
  C->Poll();
  EXPECT_TRUE(C->WaitIdle());
  C.reset();
  EXPECT_TRUE(WaitFor([&] { return !ManagerRuns(); }));

  plat::TInstanceLock Held(kUndoManagerName);
  ASSERT_TRUE(WaitFor([&] { return Held.TryAcquire(); }));
  EXPECT_EQ(RunProgram({"Tarvex4", "1"}, &Out), 1);
  EXPECT_EQ(Out,
            "Tarvex Undo Manager: The Tarvex Undo Manager is running, but Tarvex cannot communicate with it.\n\nThis "
            "happens if you run one instance of Tarvex with elevated privileges (as administrator) and another "
            "instance with normal privileges at the same time.  If also happens if another user is also logged onto "
            "your computer and is running Tarvex at the same time you are.\n\nClose all Tarvex instances and then try "
            "again.\n");
}

// SIGTERM ends the manager as the end of a session does: at once, writing nothing.
TEST_F(ManagerTest, TerminationSignalEndsTheManager) {
  auto C = Open("h.tvu");
  auto L = RawClient();
  ASSERT_TRUE(L);
  const pid_t Manager = L->PeerProcessId();
  ASSERT_GT(Manager, 0);
  ASSERT_EQ(::kill(Manager, SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return !ManagerRuns(); }));
  EXPECT_TRUE(Loop.RunUntil([&] { return C->Lost(); }, 10s));
  EXPECT_FALSE(Exists("h.tvu"));
}

// What a user sees: a replace run of the windowless program hands its action to the manager (started for it),
// and tvundo, as another client, undoes it, forgets, purges and exports; --direct does the same without the
// manager.
TEST_F(ManagerTest, ReplaceRunThenUndoThroughTheManager) {
  const std::string Bin = std::string("'") + TARVEX_BIN_DIR + "/";
  const std::string H = "'" + B("h.tvu") + "'";
  Put("d/a.txt", "alpha beta\n");
  std::string Out;
  const std::string Replace = Bin + "Tarvex4' /silent /execute /replace /literal /searchtext beta /replacetext gamma " +
                              "/target same /backup 'single bak' 'same folder' " + H + " /folder '" + B("d") +
                              "' /save '" + B("r.txt") + "' utf8";
  ASSERT_EQ(Shell(Replace, &Out), 0) << Out;
  EXPECT_EQ(Get("d/a.txt"), "alpha gamma\n");
  EXPECT_NE(Get("h.tvu").find("<undoaction id=\"1\""), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return !ManagerRuns(); }));  // its only client left

  ASSERT_EQ(Shell(Bin + "tvundo' undo " + H + " 1", &Out), 0) << Out;
  EXPECT_EQ(Get("d/a.txt"), "alpha beta\n");
  ASSERT_EQ(Shell(Bin + "tvundo' status " + H, &Out), 0);
  EXPECT_EQ(Out, "1 allundone\n  undone " + B("d/a.txt") + "\n");
  EXPECT_EQ(Shell(Bin + "tvundo' undo " + H + " 9", &Out), 2);
  EXPECT_EQ(Out, "No action 9 in " + B("h.tvu") + "\n");

  // A second run, then export, forget and purge through the manager.
  ASSERT_EQ(Shell(Replace, &Out), 0) << Out;
  ASSERT_EQ(Shell(Bin + "tvundo' export " + H + " '" + B("copy.tvu") + "'", &Out), 0) << Out;
  EXPECT_EQ(Get("copy.tvu"), Get("h.tvu"));
  ASSERT_EQ(Shell(Bin + "tvundo' forget " + H + " 2", &Out), 0) << Out;
  ASSERT_EQ(Shell(Bin + "tvundo' status " + H, &Out), 0);
  EXPECT_EQ(Out, "1 allundone\n  undone " + B("d/a.txt") + "\n");
  ASSERT_EQ(Shell(Bin + "tvundo' purge " + H, &Out), 0) << Out;
  EXPECT_EQ(Get("h.tvu").find("<undoaction"), std::string::npos);

  // Deleting the backups of a run through the manager.
  Put("d/a.txt", "alpha beta\n");
  ASSERT_EQ(Shell(Replace, &Out), 0) << Out;
  ASSERT_TRUE(Exists("d/a.txt.bak"));
  ASSERT_EQ(Shell(Bin + "tvundo' delete-backups " + H + " 3", &Out), 0) << Out;
  EXPECT_FALSE(Exists("d/a.txt.bak"));
  ASSERT_EQ(Shell(Bin + "tvundo' purge " + H, &Out), 0) << Out;

  // The library route.
  Put("d/a.txt", "alpha beta\n");
  ASSERT_EQ(Shell(Replace, &Out), 0) << Out;
  ASSERT_EQ(Shell(Bin + "tvundo' --direct undo " + H + " 4", &Out), 0) << Out;
  EXPECT_EQ(Get("d/a.txt"), "alpha beta\n");
  ASSERT_EQ(Shell(Bin + "tvundo' --direct purge " + H, &Out), 0) << Out;
  EXPECT_EQ(Get("h.tvu").find("<undoaction"), std::string::npos);
  EXPECT_EQ(Shell(Bin + "tvundo' --direct export " + H + " x", &Out), 2);  // export needs the manager
}

// tvrun hands its executed run to the manager the same way.
TEST_F(ManagerTest, ToolRunHandsItsActionToTheManager) {
  Put("d/a.txt", "old cat");
  Put("r.tva",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tvr:tarvex xmlns:tvr=\"urn:velmora:tarvex:4.2\" "
      "version=\"4.2\"><actionfile><action actiontype=\"replace\" searchtype=\"literal\" targettype=\"same\" "
      "backuptype=\"single bak\"><searchtext>old</searchtext><replacetext>new</replacetext></action></actionfile>"
      "</tvr:tarvex>\n");
  std::string Out;
  ASSERT_EQ(Shell(std::string("'") + TARVEX_BIN_DIR + "/tvrun' --execute --undo-manager '" + B("h.tvu") + "' '" +
                      B("r.tva") + "' '" + B("d") + "'",
                  &Out),
            0)
      << Out;
  EXPECT_EQ(Get("d/a.txt"), "new cat");
  auto C = Open("h.tvu");
  ASSERT_EQ(Ids(*C), std::vector<int32_t>{1});
  C->UndoAction(1);
  ASSERT_TRUE(C->WaitIdle());
  EXPECT_EQ(Get("d/a.txt"), "old cat");
}

// tvpeer plays clients that break the rules: an unknown code answers 0, an oversize announcement ends the
// connection, a client that dies mid-send and one that floods polls without reading are dropped; the manager
// serves a good client throughout.
TEST_F(ManagerTest, BadClientProgramsAreDroppedAndOthersServed) {
  auto Good = Open("h.tvu");
  const std::string Peer =
      std::string("'") + TARVEX_BIN_DIR + "/tvpeer' manager '" + B("runtime/tarvex4/TarvexUndoManager4.sock") + "' ";
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {"register", "answered 1\n"},
      {"code7", "answered 0\n"},
      {"oversize", "closed\n"},
      {"die", ""},
      // Each request is held to what its kind needs: ten clients announcing 10 MB each made the manager hold
      // 100 MB while they sent it slowly. A path or a poll is refused as soon as its kind is known.
      {"bigpath", "closed\n"},
      {"bigpoll", "closed\n"}};
  std::string Out;
  for (const auto& [Kind, Expected] : Cases) {
    EXPECT_EQ(Shell(Peer + Kind, &Out), 0) << Kind;
    EXPECT_EQ(Out, Expected) << Kind;
  }
  // Two clients announcing 40 MB added actions at once: together they would pass the overall limit, so one of
  // them is refused and the other waits for the rest (ten seconds, then it gives up).
  {
    std::string First, Second;
    std::thread Other([&] { Shell(Peer + "bigadd", &First); });
    Shell(Peer + "bigadd", &Second);
    Other.join();
    EXPECT_TRUE((First == "closed\n" && Second == "timeout\n") || (First == "timeout\n" && Second == "closed\n"))
        << First << Second;
  }
  EXPECT_EQ(Shell(Peer + "flood", &Out), 0);
  EXPECT_TRUE(Out == "flooded\n" || Out == "stopped\n") << Out;
  auto Act = Replace("a.txt");
  ASSERT_TRUE(Good->AddAction(*Act));
  ASSERT_TRUE(Good->WaitIdle());
  EXPECT_EQ(Ids(*Good), std::vector<int32_t>{1});
  EXPECT_TRUE(ManagerRuns());
}

// A connection of another user is closed before anything is read, even when the socket is reachable.
TEST_F(ManagerTest, AnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  auto Good = Open("h.tvu");
  testsupport::TTempFolder Open(testsupport::TReachableByOthers{});
  const fs::path Link = Open.Path() / "m.sock";
  std::error_code Ec;
  fs::create_hard_link(B("runtime/tarvex4/TarvexUndoManager4.sock"), Link, Ec);
  if (Ec) GTEST_SKIP() << "the socket cannot be linked into a shared folder here";
  fs::permissions(Link, fs::perms::all);
  const int Code = testsupport::InChild([&] {
    if (int C = testsupport::BecomeUnprivilegedIn(Open.Path())) return C;
    plat::TSocketAddress Addr(Link.string());
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(Fd, Addr.Get(), Addr.Size()) != 0)
      return testsupport::ChildCheckFailed("the other user connects to the linked socket");
    const std::string Frame = plat::EncodeFrame(plat::TFrameKind::Send, WM_MANAGERREGISTER, EncodeLinkMessage(0));
    (void)::send(Fd, Frame.data(), Frame.size(), MSG_NOSIGNAL);
    char Buf[64];
    // Closed (or reset) without an answer.
    return ::recv(Fd, Buf, sizeof Buf, 0) <= 0 ? 0 : testsupport::ChildCheckFailed("the manager answers no other user");
  });
  if (Code == testsupport::kChildSkipped || Code == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(Code, Open.Path());
  EXPECT_EQ(Code, 0);
  Good->Poll();
  EXPECT_TRUE(Good->WaitIdle());
}

}  // namespace
}  // namespace undotest
