// The forum protocol's costs: encoding a request and decoding a reply with a 10 MB attachment and 10,000 lines
// (MB/s of body bytes), and the round trip of a small request to the forum test server on the loopback (tvforumd,
// started from the build's program folder).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "forum/ForumExchange.h"
#include "forum/ForumRecords.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/strings.h"

namespace bench_forum {

using namespace forum;

constexpr size_t kAttachmentBytes = 10u << 20;
constexpr int kLines = 10000;

TForumLines ManyLines() {
  TForumLines lines{u"2", u"POSTMESSAGE"};
  for (int i = 0; i < kLines; ++i)
    lines.push_back(u"Line " + plat::AsciiToUtf16(std::to_string(i)) + u" of a long message body, with Grüße.");
  return lines;
}

// Compressible but not trivially so, like a text file.
std::string Attachment() {
  std::string bytes(kAttachmentBytes, ' ');
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>('a' + (x >> 16) % 26);
  }
  return bytes;
}

void BM_ForumEncodeRequest(benchmark::State& State) {
  const TForumLines lines = ManyLines();
  const std::string attachment = Attachment();
  size_t bytes = 0;
  for (auto _ : State) {
    const std::string body = EncodeForumBody(lines, attachment);
    bytes += body.size();
    benchmark::DoNotOptimize(body.data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ForumEncodeRequest)->Unit(benchmark::kMillisecond);

void BM_ForumDecodeReply(benchmark::State& State) {
  const std::string body = EncodeForumBody(ManyLines(), Attachment());
  for (auto _ : State) {
    TForumDataStrings reply;
    DecodeForumBody(body, reply, TForumLimits());
    benchmark::DoNotOptimize(reply.Lines().data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(body.size() * State.iterations()));
}
BENCHMARK(BM_ForumDecodeReply)->Unit(benchmark::kMillisecond);

// Starts tvforumd beside this program and reads its port; stops it at the end.
struct TServer {
  pid_t Pid = -1;
  std::string Url;
  TServer() {
    const std::string program = plat::Utf16ToUtf8(plat::ExtractFilePath(plat::ExecutableFileName())) + "tvforumd";
    int out[2];
    if (::pipe(out) != 0) return;
    Pid = ::fork();
    if (Pid == 0) {
      ::dup2(out[1], 1);
      ::execl(program.c_str(), program.c_str(), "--time-limit", "600", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.rfind("PORT ", 0) == 0) Url = "http://127.0.0.1:" + line.substr(5) + kForumServerPath;
  }
  ~TServer() {
    if (Pid > 0) ::kill(Pid, SIGKILL), ::waitpid(Pid, nullptr, 0);
  }
};

// A forum listing with a session: the server answers NEEDLOGIN, a reply as small as any.
void BM_ForumRoundTrip(benchmark::State& State) {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  TServer server;
  if (server.Url.empty()) {
    State.SkipWithError("tvforumd did not start");
    return;
  }
  TForumConnection connection;
  connection.Url = server.Url;
  TForumSession session;
  session.Key = u"bench";
  TForumDataPost post;
  for (auto _ : State) {
    post.Clear();
    post.WriteHeader(u"LISTFORUMS");
    session.WriteTo(post);
    post.Exchange(connection);
    post.ReadVersion(kForumVersion);
    benchmark::DoNotOptimize(post.ReadString());
  }
}
BENCHMARK(BM_ForumRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace bench_forum
