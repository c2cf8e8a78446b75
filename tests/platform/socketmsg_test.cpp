// The runtime folder, socket message frames, and messages between programs: a good peer, every bad peer tvpeer
// plays, strangers (another user, played by a child that drops root), and finding running instances.
#include "platform/socketmsg.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/messages.h"
#include "platform/process.h"
#include "platform/runtimefolder.h"
#include "platform/socketaddress.h"
#include "support/ChildProcess.h"
#include "support/TestFolders.h"
#include "support/TestPaths.h"
#include "support/WaitUntil.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Starts tvpeer with the arguments and waits until its socket answers a connection.
pid_t StartPeer(const std::vector<std::u16string>& args, const std::string& socket) {
  std::vector<std::u16string> argv = {plat::FileNameToUnicode(TVPEER_PATH)};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = plat::SpawnProcess(argv);
  testsupport::WaitUntil([&] { return fs::exists(socket); });
  return pid;
}

void StopPeer(pid_t pid) {
  plat::KillProcess(pid);
  plat::WaitProcess(pid);
}

// Runs Call on a thread while the loop serves (the server and the client in one process).
template <class F>
auto WhileServing(plat::TEventLoop& loop, F Call) {
  std::atomic<bool> done{false};
  decltype(Call()) result{};
  std::thread t([&] {
    result = Call();
    done = true;
  });
  EXPECT_TRUE(loop.RunUntil([&] { return done.load(); }, 20s));
  t.join();
  return result;
}

}  // namespace

TEST(RuntimeFolder, MadePrivateUnderTheRuntimeDirOrTheTempFolder) {
  testsupport::TUserSandbox box;
  std::u16string f = plat::RuntimeFolder();
  EXPECT_EQ(f, plat::FileNameToUnicode((box.Temp().Path() / "runtime" / "tarvex4").string()));
  struct stat st;
  ASSERT_EQ(::stat(plat::UnicodeToFileName(f).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(plat::RuntimeFolder(), f);  // again: the same, accepted

  box.Env().Set("XDG_RUNTIME_DIR", std::nullopt);
  box.Env().Set("TMPDIR", box.Temp().Bytes("tmp"));
  fs::create_directories(box.Temp().Path() / "tmp");
  EXPECT_EQ(plat::RuntimeFolder(),
            plat::FileNameToUnicode(box.Temp().Bytes("tmp/tarvex4-" + std::to_string(::geteuid()))));
}

// What another user may have put there first: a link, a folder open to others, a folder of another user.
TEST(RuntimeFolder, RefusesALinkAnOpenFolderAndAnotherUsersFolder) {
  testsupport::TUserSandbox box;
  fs::path rt = box.Temp().Path() / "runtime" / "tarvex4";
  fs::create_directories(box.Temp().Path() / "elsewhere");
  fs::create_directory_symlink(box.Temp().Path() / "elsewhere", rt);
  EXPECT_THROW(plat::RuntimeFolder(), plat::ERuntimeFolderError);
  fs::remove(rt);
  fs::create_directory(rt);
  fs::permissions(rt, fs::perms::owner_all | fs::perms::others_all);
  EXPECT_THROW(plat::RuntimeFolder(), plat::ERuntimeFolderError);
  fs::permissions(rt, fs::perms::owner_all);
  EXPECT_NO_THROW(plat::RuntimeFolder());

  // A folder that root made, seen by an unprivileged user whose runtime dir points at it. It lies in a folder
  // that user can reach: the checkout, and the sandbox with it, may be below a private folder.
  testsupport::TTempFolder reachable{testsupport::TReachableByOthers{}};
  fs::path shared = reachable.Path() / "shared";
  fs::create_directories(shared / "tarvex4");
  fs::permissions(shared, fs::perms::all);
  fs::permissions(shared / "tarvex4", fs::perms::owner_all);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  int code = testsupport::InChild([&] {
    if (!testsupport::BecomeUnprivileged()) return testsupport::kChildSkipped;
    ::setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
    try {
      plat::RuntimeFolder();
      return testsupport::ChildCheckFailed("another user's runtime folder is refused");
    } catch (const plat::ERuntimeFolderError& e) {
      return std::string(e.what()).find("another user") != std::string::npos
                 ? 0
                 : testsupport::ChildCheckFailed("the refusal names another user");
    }
  });
  if (code == testsupport::kChildSkipped) GTEST_SKIP();
  EXPECT_EQ(code, 0);
}

TEST(Frames, RoundTripsSplitsAndRefusals) {
  std::string two = plat::EncodeFrame(plat::TFrameKind::Send, 7, "abc") +
                    plat::EncodeFrame(plat::TFrameKind::Answer, -2, std::string(5, '\0'));
  plat::TFrameReader r(16);
  plat::TFrame f;
  for (char c : two.substr(0, 23)) r.Append(&c, 1);  // byte by byte: incomplete until the whole frame is in
  EXPECT_EQ(r.Next(f), plat::TFrameReader::TStatus::Ready);
  EXPECT_EQ(f.Kind, plat::TFrameKind::Send);
  EXPECT_EQ(f.Value, 7);
  EXPECT_EQ(f.Payload, "abc");
  r.Append(two.data() + 23, two.size() - 23 - 1);
  EXPECT_EQ(r.Next(f), plat::TFrameReader::TStatus::Incomplete);
  r.Append(two.data() + two.size() - 1, 1);
  EXPECT_EQ(r.Next(f), plat::TFrameReader::TStatus::Ready);
  EXPECT_EQ(f.Value, -2);
  EXPECT_EQ(f.Payload, std::string(5, '\0'));

  struct {
    std::string Bytes;
    plat::TFrameReader::TStatus Want;
  } cases[] = {
      {plat::EncodeFrame(plat::TFrameKind::Post, 1, std::string(17, 'x')).substr(0, 20),
       plat::TFrameReader::TStatus::TooLarge},  // refused on the header alone
      {std::string("\x02\0\0\0\x01\0\0\0", 8) + std::string(12, '\0'), plat::TFrameReader::TStatus::BadHeader},
      {std::string("\x01\0\0\0\x09\0\0\0", 8) + std::string(12, '\0'), plat::TFrameReader::TStatus::BadHeader},
  };
  for (auto& c : cases) {
    plat::TFrameReader bad(16);
    bad.Append(c.Bytes.data(), c.Bytes.size());
    EXPECT_EQ(bad.Next(f), c.Want);
    EXPECT_EQ(bad.Next(f), c.Want) << "a failure stays";
  }
}

TEST(SocketMessages, SendAndPostReachTheServerOnItsLoop) {
  testsupport::TUserSandbox box;
  plat::TEventLoop loop;
  std::vector<std::string> posted;
  plat::TMessageServer server(loop, plat::InstanceSocketPath(u"main"), [&](const plat::TSocketRequest& r) {
    if (!r.WantsAnswer) posted.push_back(r.Bytes);
    return plat::TSocketAnswer{r.Code == plat::kCopyDataCommandLine ? plat::kCopyDataAccepted : 0, "ok:" + r.Bytes};
  });
  auto reply = WhileServing(
      loop, [&] { return plat::SendSocketMessage(server.Path(), plat::kCopyDataCommandLine, "tarvex /reuse", 5s); });
  EXPECT_EQ(reply.Status, plat::TSendStatus::Answered);
  EXPECT_EQ(reply.Value, plat::kCopyDataAccepted);
  EXPECT_EQ(reply.Bytes, "ok:tarvex /reuse");
  auto p = WhileServing(loop, [&] { return plat::PostSocketMessage(server.Path(), 256, "posted", 5s); });
  EXPECT_EQ(p.Status, plat::TSendStatus::Delivered);
  EXPECT_TRUE(loop.RunUntil([&] { return posted.size() == 1; }, 5s));
  EXPECT_EQ(posted, std::vector<std::string>{"posted"});
  EXPECT_EQ(server.Refused(), 0);
}

// A payload over the server's budget closes the connection before the handler sees anything.
TEST(SocketMessages, OversizeRequestClosesTheConnection) {
  testsupport::TUserSandbox box;
  plat::TEventLoop loop;
  int calls = 0;
  plat::TMessageServer server(
      loop, plat::InstanceSocketPath(u"main"),
      [&](const plat::TSocketRequest&) {
        ++calls;
        return plat::TSocketAnswer{1, {}};
      },
      64);
  auto small = WhileServing(loop, [&] { return plat::SendSocketMessage(server.Path(), 1, std::string(64, 'a'), 5s); });
  EXPECT_EQ(small.Status, plat::TSendStatus::Answered);
  auto big = WhileServing(loop, [&] { return plat::SendSocketMessage(server.Path(), 1, std::string(65, 'a'), 5s); });
  EXPECT_EQ(big.Status, plat::TSendStatus::BadAnswer);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(server.Refused(), 1);
}

// tvpeer plays each bad endpoint; the client always comes back with its failure, never hangs or crashes.
TEST(SocketMessages, BadPeersGiveTheirFailure) {
  testsupport::TUserSandbox box;
  std::string sock = box.Temp().Bytes("runtime/peer.sock");
  std::u16string usock = plat::FileNameToUnicode(sock);
  struct {
    std::vector<std::u16string> Args;
    plat::TSendStatus Want;
  } cases[] = {
      {{u"late", usock, u"2000"}, plat::TSendStatus::Timeout}, {{u"silent", usock}, plat::TSendStatus::Timeout},
      {{u"garbage", usock}, plat::TSendStatus::BadAnswer},     {{u"oversize", usock}, plat::TSendStatus::BadAnswer},
      {{u"die", usock}, plat::TSendStatus::BadAnswer},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.Args[0]));
    pid_t pid = StartPeer(c.Args, sock);
    auto r = plat::SendSocketMessage(usock, 1, "hello", 300ms);
    EXPECT_EQ(r.Status, c.Want);
    StopPeer(pid);
    fs::remove(sock);
  }
  // Late, but within the caller's patience.
  pid_t pid = StartPeer({u"late", usock, u"50"}, sock);
  EXPECT_EQ(plat::SendSocketMessage(usock, 1, "x", 5s).Status, plat::TSendStatus::Answered);
  StopPeer(pid);
  fs::remove(sock);
  EXPECT_EQ(plat::SendSocketMessage(usock, 1, "x", 1s).Status, plat::TSendStatus::Unreachable);
}

TEST(SocketMessages, GoodPeerAnswersAndItsClientModeTalksToUs) {
  testsupport::TUserSandbox box;
  std::string sock = box.Temp().Bytes("runtime/good.sock");
  pid_t pid = StartPeer({u"serve", plat::FileNameToUnicode(sock), u"1", u"1", u"2"}, sock);
  auto r = plat::SendSocketMessage(plat::FileNameToUnicode(sock), 1, "cmd", 5s);
  EXPECT_EQ(r.Status, plat::TSendStatus::Answered);
  EXPECT_EQ(r.Value, 1);
  EXPECT_EQ(r.Bytes, "cmd");
  EXPECT_EQ(plat::SendSocketMessage(plat::FileNameToUnicode(sock), 256, "url", 5s).Value, 0);
  int code = -1;
  EXPECT_TRUE(plat::WaitProcessFor(pid, 10s, code));  // ends after its two messages
  EXPECT_EQ(code, 0);

  // tvpeer as the client of our server.
  plat::TEventLoop loop;
  plat::TMessageServer server(loop, plat::FileNameToUnicode(sock), [](const plat::TSocketRequest& q) {
    return plat::TSocketAnswer{42, q.Bytes};
  });
  plat::TSpawnOptions o;
  o.StdoutFile = box.Temp().Name("client.txt");
  pid_t client = plat::SpawnProcess({plat::FileNameToUnicode(TVPEER_PATH), u"send", server.Path(), u"1", u"hi"}, o);
  int clientCode = -1;
  EXPECT_TRUE(loop.RunUntil([&] { return plat::TryWaitProcess(client, clientCode); }, 20s));
  EXPECT_EQ(clientCode, 0);
  EXPECT_EQ(testsupport::ReadBytes(box.Temp().Path() / "client.txt"), "answered 42 hi\n");
}

// A peer of another user: our server closes on it without calling the handler, and our client will not take
// an answer from a server of another user. The other user is a child that drops root.
TEST(SocketMessages, StrangersAreRefusedBothWays) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  testsupport::TTempFolder t;
  fs::path open = t.Path() / "open";
  fs::create_directories(open);
  fs::permissions(open, fs::perms::all);
  fs::permissions(t.Path(), fs::perms::all);
  for (fs::path p = t.Path().parent_path(); p.has_relative_path(); p = p.parent_path()) {
    std::error_code ec;  // the path down to it must be searchable for the other user
    fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, ec);
  }
  std::string sock = (open / "ours.sock").string();
  {
    plat::TEventLoop loop;
    int calls = 0;
    plat::TMessageServer server(loop, plat::FileNameToUnicode(sock), [&](const plat::TSocketRequest&) {
      ++calls;
      return plat::TSocketAnswer{1, {}};
    });
    ::chmod(sock.c_str(), 0777);
    std::atomic<int> code{-1};
    std::thread child([&] {
      code = testsupport::InChild([&] {
        if (!testsupport::BecomeUnprivileged()) return testsupport::kChildSkipped;
        // Our client refuses a server of another user before it sends anything.
        auto r = plat::SendSocketMessage(plat::FileNameToUnicode(sock), 1, "x", 5s);
        if (r.Status != plat::TSendStatus::Stranger)
          return testsupport::ChildCheckFailed("our client refuses a server of another user");
        // A raw client that sends anyway: the server closes without an answer.
        int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        plat::TSocketAddress a(sock);
        if (::connect(s, a.Get(), a.Size()) != 0) return testsupport::ChildCheckFailed("a raw client connects");
        std::string frame = plat::EncodeFrame(plat::TFrameKind::Send, 1, "x");
        // The server may have closed already, so that even the send fails; either way no answer comes.
        if (::send(s, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return 0;
        char buf[64];
        // Closed (or reset: our bytes went unread).
        return ::recv(s, buf, sizeof buf, 0) <= 0 ? 0 : testsupport::ChildCheckFailed("the server answers no stranger");
      });
    });
    EXPECT_TRUE(loop.RunUntil([&] { return code.load() != -1 && server.Refused() == 2; }, 20s));
    child.join();
    if (code == testsupport::kChildSkipped) GTEST_SKIP();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(server.Refused(), 2);
  }
  // The other way: tvpeer serving as nobody.
  std::string theirs = (open / "theirs.sock").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!testsupport::BecomeUnprivileged()) ::_exit(77);
    ::execl(TVPEER_PATH, TVPEER_PATH, "serve", theirs.c_str(), "1", "1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_TRUE(testsupport::WaitUntil([&] { return fs::exists(theirs); }));
  EXPECT_EQ(plat::SendSocketMessage(plat::FileNameToUnicode(theirs), 1, "x", 5s).Status, plat::TSendStatus::Stranger);
  StopPeer(pid);
}

TEST(SocketMessages, RunningInstancesAreListedAndStaleSocketsRemoved) {
  testsupport::TUserSandbox box;
  plat::TEventLoop loop;
  auto handler = [](const plat::TSocketRequest&) { return plat::TSocketAnswer{}; };
  plat::TMessageServer ours(loop, plat::InstanceSocketPath(u"main"), handler);
  std::string folder = plat::UnicodeToFileName(plat::RuntimeFolder());
  // Another instance (tvpeer) and a stale socket of one that died.
  std::string other = folder + "/main.999999.sock";
  pid_t pid = StartPeer({u"serve", plat::FileNameToUnicode(other), u"1", u"1", u"100"}, other);
  std::string stale = folder + "/main.999998.sock";
  {  // a socket file that nobody listens on, as a program that died leaves it
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    plat::TSocketAddress a(stale);
    ASSERT_EQ(::bind(s, a.Get(), a.Size()), 0);
    ::close(s);
  }
  testsupport::WriteBytes(folder + "/main.notapid.sock", "");
  testsupport::WriteBytes(folder + "/editor.5.sock", "");
  auto running = plat::ListRunningInstances(u"main");
  std::vector<std::u16string> want = {ours.Path(), plat::FileNameToUnicode(other)};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(running, want);
  EXPECT_FALSE(fs::exists(stale)) << "a stale socket is removed";
  EXPECT_TRUE(fs::exists(folder + "/main.notapid.sock")) << "other names are left alone";
  StopPeer(pid);
  // A new server replaces a stale socket file of its own name, and refuses one that answers.
  EXPECT_THROW(plat::TMessageServer(loop, ours.Path(), handler), plat::ESocketError);
}
