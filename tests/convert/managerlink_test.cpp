// Reaching a manager program: a client that started a manager keeps at it until one listens. The manager here is
// a script that counts its starts in its working folder and leaves at once with the given status; the test
// listens on the manager's socket once the script has been started twice.
#include "convert/ManagerLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/socketmsg.h"
#include "platform/strings.h"
#include "support/TestFolders.h"
#include "support/WaitUntil.h"

using namespace std::chrono_literals;

namespace {

constexpr char16_t kName[] = u"TestManager";

// A manager program that notes its start in "starts" and exits with Status without ever listening.
void WriteManager(const testsupport::TTempFolder& Folder, int Status) {
  const std::string Program = Folder.Bytes(plat::Utf16ToUtf8(kName));
  std::ofstream(Program) << "#!/bin/sh\necho started >>starts\nexit " << Status << "\n";
  std::filesystem::permissions(Program, std::filesystem::perms::owner_all);
}

int Starts(const testsupport::TTempFolder& Folder) {
  std::ifstream In(Folder.Bytes("starts"));
  int N = 0;
  for (std::string Line; std::getline(In, Line);) ++N;
  return N;
}

TManagerStartOptions StartOptions(const testsupport::TTempFolder& Folder, std::chrono::milliseconds Timeout) {
  TManagerStartOptions Options;
  Options.ProgramFolder = Folder.Name("");
  Options.RuntimeFolder = plat::FileNameToUnicode(Folder.Path().string());
  Options.Timeout = Timeout;
  return Options;
}

}  // namespace

// The manager that was started found another one and handed over to it (status 0), and that one quit before the
// client reached it: nobody listens, so the client starts a manager again rather than wait out its budget.
TEST(ConnectManager, StartsAgainWhenTheManagerItStartedHandedOverToOneThatQuit) {
  testsupport::TTempFolder Folder;
  WriteManager(Folder, 0);
  std::atomic<bool> Done{false};
  std::thread Listener([&] {
    testsupport::WaitUntil([&] { return Done || Starts(Folder) >= 2; });
    if (Done) return;
    plat::TListeningSocket Socket(
        plat::UnicodeToFileName(ManagerSocketPath(kName, StartOptions(Folder, 0ms).RuntimeFolder)));
    testsupport::WaitUntil([&] { return Done.load(); });  // the socket listens until the client is through
  });
  auto Link = ConnectManager(kName, StartOptions(Folder, 10s));
  Done = true;
  Listener.join();
  EXPECT_NE(Link, nullptr);
  EXPECT_GE(Starts(Folder), 2);
}

// A manager that failed is a verdict of its own: it is not started over and over until the budget ends.
TEST(ConnectManager, DoesNotStartAgainAManagerThatFailed) {
  testsupport::TTempFolder Folder;
  WriteManager(Folder, 1);
  EXPECT_EQ(ConnectManager(kName, StartOptions(Folder, 500ms)), nullptr);
  EXPECT_LE(Starts(Folder), 1);
}
