// tvpeer: plays one end of the socket message protocol, good or bad, for the tests of the programs' messages.
//
//   tvpeer serve SOCKET CODE ANSWER [COUNT]  a good endpoint: answers ANSWER and echoes the bytes for CODE (0 for
//                                            other codes); ends after COUNT messages (default 1) or on SIGTERM
//   tvpeer late SOCKET MILLISECONDS          answers 1 after the delay
//   tvpeer silent SOCKET                     reads requests and never answers
//   tvpeer garbage SOCKET                    answers with bytes that are no frame
//   tvpeer oversize SOCKET                   answers with a header announcing a payload far over any budget
//   tvpeer die SOCKET                        sends half an answer and exits
//   tvpeer send SOCKET CODE TEXT [TIMEOUT]   a client: sends, prints "answered VALUE BYTES" or the failure
//   tvpeer post SOCKET CODE TEXT             a client: posts, prints "delivered" or the failure
// Exit codes: 0 done, 1 a client's message failed, 2 wrong arguments or a failure to listen.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/endpoint.h"
#include "platform/frames.h"
#include "platform/socketmsg.h"
#include "platform/strings.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: tvpeer serve|late|silent|garbage|oversize|die|send|post SOCKET ...\n");
  return 2;
}

const char* StatusName(plat::TSendStatus s) {
  switch (s) {
    case plat::TSendStatus::Answered: return "answered";
    case plat::TSendStatus::Delivered: return "delivered";
    case plat::TSendStatus::Unreachable: return "unreachable";
    case plat::TSendStatus::Stranger: return "stranger";
    case plat::TSendStatus::Timeout: return "timeout";
    case plat::TSendStatus::BadAnswer: return "bad-answer";
  }
  return "?";
}

// A raw listener for the bad modes: accepts one connection at a time, reads one request frame and calls Reply.
template <class F>
int ServeRaw(const std::string& path, F Reply) {
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Listening before the name appears, as the real server does.
  const std::string fresh = path + ".new";
  plat::TSocketAddress addr(fresh);
  if (!addr.Ok()) return 2;
  ::unlink(fresh.c_str());
  if (::bind(s, addr.Get(), addr.Size()) != 0 || ::listen(s, 8) != 0) return 2;
  if (::rename(fresh.c_str(), path.c_str()) != 0) return 2;
  for (;;) {
    int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    plat::TFrameReader reader;
    plat::TFrame frame;
    char buf[4096];
    while (reader.Next(frame) == plat::TFrameReader::TStatus::Incomplete) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      reader.Append(buf, static_cast<size_t>(n));
    }
    if (!Reply(c)) {
      ::unlink(path.c_str());
      return 0;
    }
    ::close(c);
  }
}

void SendRaw(int fd, const std::string& bytes) {
  [[maybe_unused]] ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  const std::string path = argv[2];
  const std::u16string upath = plat::FileNameToUnicode(path);

  if (mode == "serve") {
    if (argc < 5) return Usage();
    const uint32_t code = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const int64_t answer = std::strtoll(argv[4], nullptr, 10);
    const int count = argc > 5 ? std::atoi(argv[5]) : 1;
    plat::TEventLoop loop;
    int handled = 0;
    plat::TEndpoint ep(loop, [&](plat::TMessageId msg, intptr_t, intptr_t) -> intptr_t {
      if (msg == plat::kMsgSignal) loop.Quit();
      return 0;
    });
    loop.DeliverSignals(ep);
    try {
      plat::TMessageServer server(loop, upath, [&](const plat::TSocketRequest& r) {
        if (++handled >= count) loop.Quit();
        if (r.Code != code) return plat::TSocketAnswer{0, {}};
        return plat::TSocketAnswer{answer, r.Bytes};
      });
      loop.Run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tvpeer: %s\n", e.what());
      return 2;
    }
    return 0;
  }
  if (mode == "late") {
    if (argc < 4) return Usage();
    const int ms = std::atoi(argv[3]);
    return ServeRaw(path, [&](int c) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      SendRaw(c, plat::EncodeFrame(plat::TFrameKind::Answer, 1, ""));
      return true;
    });
  }
  if (mode == "silent")
    return ServeRaw(path, [](int) {
      std::this_thread::sleep_for(std::chrono::hours(1));
      return true;
    });
  if (mode == "garbage")
    return ServeRaw(path, [](int c) {
      SendRaw(c, std::string("HTTP/1.0 200 OK\r\n\r\nnot a frame at all"));
      return true;
    });
  if (mode == "oversize")
    return ServeRaw(path, [](int c) {
      std::string header = plat::EncodeFrame(plat::TFrameKind::Answer, 1, "");
      header[16] = header[17] = header[18] = '\xff';
      header[19] = '\x7f';
      SendRaw(c, header);
      return true;
    });
  if (mode == "die")
    return ServeRaw(path, [](int c) {
      std::string whole = plat::EncodeFrame(plat::TFrameKind::Answer, 1, "a reply that is cut off");
      SendRaw(c, whole.substr(0, whole.size() / 2));
      std::_Exit(0);
      return false;
    });
  if (mode == "send" || mode == "post") {
    if (argc < 5) return Usage();
    const uint32_t code = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const std::string text = argv[4];
    const auto timeout = std::chrono::milliseconds(argc > 5 ? std::atoi(argv[5]) : 5000);
    plat::TSocketReply r = mode == "send" ? plat::SendSocketMessage(upath, code, text, timeout)
                                          : plat::PostSocketMessage(upath, code, text, timeout);
    if (r.Status == plat::TSendStatus::Answered)
      std::printf("answered %lld %s\n", static_cast<long long>(r.Value), r.Bytes.c_str());
    else
      std::printf("%s\n", StatusName(r.Status));
    bool ok = r.Status == plat::TSendStatus::Answered || r.Status == plat::TSendStatus::Delivered;
    return ok ? 0 : 1;
  }
  return Usage();
}
