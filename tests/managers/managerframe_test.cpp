// The manager frame in this process, with a manager whose preferences reload fails a given number of times:
// the notice is tried again (50 ms apart in the program, at once here) and relayed to every other client after a
// reload that worked or after the last try; the argument check of a manager's command line.
#include "managers/ManagerFrame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/instancelock.h"
#include "support/TestFolders.h"
#include "support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

class TFailingFrame : public TManagerFrame {
 public:
  TFailingFrame(plat::TEventLoop& Loop, TManagerOptions Options, int Failures)
      : TManagerFrame(Loop, u"TestManager", std::move(Options)), failures_(Failures) {}
  std::atomic<int> Reloads{0};

 protected:
  int64_t HandleClientMessage(TManagerClient&, const TLinkMessage&) override { return 0; }
  void ReloadPreferences() override {
    if (Reloads++ < failures_) throw Exception("the settings file is busy");
  }

 private:
  int failures_;
};

// Runs a frame on a thread of its own; Reloads counts its reloads.
struct TFrameThread {
  std::atomic<bool> Serving{false};
  std::atomic<int>* Reloads = nullptr;
  std::thread Thread;
  TFrameThread(const std::u16string& Folder, int Failures,
               size_t UnregisteredMaxPayload = kManagerMaxUnregisteredRequest) {
    std::atomic<bool> Made{false};
    Thread = std::thread([&, Folder, Failures, UnregisteredMaxPayload] {
      plat::TEventLoop Loop;
      TManagerOptions O;
      O.RuntimeFolder = Folder;
      O.PrefsRetryDelay = 1ms;
      O.UnregisteredMaxPayload = UnregisteredMaxPayload;
      TFailingFrame Frame(Loop, O, Failures);
      Reloads = &Frame.Reloads;
      Serving = Frame.Start() == TManagerStart::Serve;
      Made = true;
      if (Serving) Frame.Run();
      Serving = false;
    });
    testsupport::WaitUntil([&] { return Made.load(); });
  }
  ~TFrameThread() { Thread.join(); }
};

// A registered client on the test's loop, counting the notices it gets.
struct TTestClient {
  std::unique_ptr<plat::TMessageLink> Link;
  int Notices = 0;
  TTestClient(plat::TEventLoop& Loop, const std::u16string& Folder) {
    plat::TSendStatus S;
    Link = plat::TMessageLink::Connect(ManagerSocketPath(u"TestManager", Folder), S);
    if (!Link) return;
    Link->Attach(
        Loop,
        [this](const plat::TSocketRequest& R) {
          TLinkMessage M;
          if (DecodeLinkMessage(R, M) && M.Msg == WM_PREFSCHANGED) ++Notices;
          return plat::TSocketAnswer{};
        },
        [] {});
    SendLinkMessage(*Link, WM_MANAGERREGISTER, 0);
  }
  ~TTestClient() {
    if (Link) SendLinkMessage(*Link, WM_MANAGERUNREGISTER, 0, 2s);
  }
};

TEST(ManagerFrame, PreferencesNoticeIsRetriedThenRelayed) {
  testsupport::TTempFolder Temp;
  const std::u16string Folder = plat::FileNameToUnicode(Temp.Path().string());
  for (const auto& [Failures, Reloads] : std::vector<std::pair<int, int>>{{0, 1}, {3, 4}, {50, 11}}) {
    TFrameThread Frame(Folder, Failures);
    ASSERT_TRUE(Frame.Serving);
    plat::TEventLoop Loop;
    auto From = std::make_unique<TTestClient>(Loop, Folder);
    TTestClient Other1(Loop, Folder), Other2(Loop, Folder);
    ASSERT_TRUE(From->Link && Other1.Link && Other2.Link);
    PostLinkMessage(*From->Link, WM_PREFSCHANGED, 0);
    ASSERT_TRUE(Loop.RunUntil([&] { return Other1.Notices == 1 && Other2.Notices == 1; }, 10s)) << Failures;
    Loop.RunUntil([] { return false; }, 50ms);
    EXPECT_EQ(From->Notices, 0);
    EXPECT_EQ(Frame.Reloads->load(), Reloads) << Failures;
    From.reset();
  }
}

// Until a connection registers, the manager takes only small frames from it: a larger one closes the connection
// before it is buffered. A registered connection may send up to the full request size.
TEST(ManagerFrame, AConnectionSendsLargeFramesOnlyOnceRegistered) {
  testsupport::TTempFolder Temp;
  const std::u16string Folder = plat::FileNameToUnicode(Temp.Path().string());
  TFrameThread Frame(Folder, 0, 1000);
  ASSERT_TRUE(Frame.Serving);
  const std::string Small(500, 'x'), Large(5000, 'x');
  plat::TEventLoop Loop;
  {
    plat::TSendStatus S;
    auto Stranger = plat::TMessageLink::Connect(ManagerSocketPath(u"TestManager", Folder), S);
    ASSERT_TRUE(Stranger);
    EXPECT_EQ(Stranger->Send(plat::WM_COPYDATA, Small, 5s).Status, plat::TSendStatus::Answered);
    EXPECT_NE(Stranger->Send(plat::WM_COPYDATA, Large, 5s).Status, plat::TSendStatus::Answered);
  }
  TTestClient Client(Loop, Folder);
  ASSERT_TRUE(Client.Link);
  EXPECT_EQ(Client.Link->Send(plat::WM_COPYDATA, Large, 5s).Status, plat::TSendStatus::Answered);
  EXPECT_FALSE(Client.Link->Closed());
}

// A start while the previous manager is on its way out (it holds the lock, nobody listens any more) takes over
// once the lock comes free instead of reporting that it cannot communicate; a lock that never comes free gives
// up after the hand-over time.
TEST(ManagerFrame, StartWaitsForAQuittingManagersLock) {
  testsupport::TTempFolder Temp;
  const std::u16string Folder = plat::FileNameToUnicode(Temp.Path().string());
  for (const bool Freed : {true, false}) {
    plat::TInstanceLock Held(u"TestManager", Folder);
    ASSERT_TRUE(Held.TryAcquire());
    std::atomic<int> Result{-1};
    std::thread Starter([&] {
      plat::TEventLoop Loop;
      TManagerOptions O;
      O.RuntimeFolder = Folder;
      O.HandOverTimeout = Freed ? 20s : 300ms;
      O.HandOverDelay = 5ms;
      TFailingFrame Frame(Loop, O, 0);
      Result = static_cast<int>(Frame.Start());
    });
    if (Freed) {
      std::this_thread::sleep_for(100ms);  // nothing to wait for: the time in which a start that did not wait would end
      EXPECT_EQ(Result.load(), -1);        // still waiting
      Held.Release();
    }
    Starter.join();
    EXPECT_EQ(Result.load(), static_cast<int>(Freed ? TManagerStart::Serve : TManagerStart::CannotCommunicate));
  }
}

TEST(ManagerFrame, ArgumentCheck) {
  const std::vector<std::pair<std::vector<std::string>, bool>> Cases = {{{"Tarvex4", "12"}, true},
                                                                        {{"Tarvex4", "-3"}, true},
                                                                        {{"Tarvex4"}, false},
                                                                        {{"tarvex4", "1"}, false},
                                                                        {{"Tarvex4", "1x"}, false},
                                                                        {{"Tarvex4", ""}, false},
                                                                        {{"Tarvex4", "-"}, false},
                                                                        {{"Tarvex4", "1", "2"}, false},
                                                                        {{}, false},
                                                                        {{"Tarvex4", "99999999999999999999"}, false}};
  for (const auto& [Args, Valid] : Cases)
    EXPECT_EQ(ManagerArgumentsValid(Args, 1), Valid) << ::testing::PrintToString(Args);
  EXPECT_TRUE(ManagerArgumentsValid({"Tarvex4", "1", "2"}, 2));
}

}  // namespace
