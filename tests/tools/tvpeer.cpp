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
//   tvpeer send16 SOCKET CODE TEXT [TIMEOUT] send with TEXT as UTF-16 and its NUL, as a hand-over goes
//   tvpeer raw16 SOCKET CODE TEXT            the same without checking who listens (as a stranger would):
//                                            prints "answered VALUE", "closed" or "timeout"
//   tvpeer converter MODE NUMBER [ARG]       a converter program on the inherited channel (below)
//   tvpeer undomanager SOCKET KIND           an undo manager that answers the registration and the open
//                                            unasked     with an empty history, then sends a history holding
//                                                        one action that nobody asked for
//                                            badhistory  with a history that is no XML
//   tvpeer manager SOCKET KIND               a bad client of a manager program: registers, then
//                                            die       sends half a WM_COPYDATA and exits
//                                            code7     sends WM_COPYDATA code 7, prints "answered VALUE"
//                                            oversize  announces a payload far over any budget, prints "closed"
//                                                      when the manager ends the connection
//                                            bigpath   announces a 10 MB WM_COPYDATA of a path (an open) and sends
//                                                      its first 64 KB: prints "closed" when the manager ends the
//                                                      connection, "timeout" when it waits for the rest
//                                            bigpoll   the same with a poll, a message that carries nothing
//                                            bigadd    the same with a 40 MB added action, a kind that may be long
//                                            flood     posts 100,000 polls without reading anything, then exits
//                                            register  only registers, prints "answered VALUE" or the failure
// Exit codes: 0 done, 1 a client's message failed, 2 wrong arguments or a failure to listen.
//
// Started under a name beginning with "Tarvex4" (a link made by a test, "Tarvex4PDF" in a folder of its own),
// tvpeer is a converter program: the client starts it with the instance number only, so the mode comes from
// the environment, TVPEER_CONVERTER (default "good") and TVPEER_CONVERTER_ARG. Modes:
//   good        the real request loop; writes "converted INPUT" to the output file (and one column header
//               "A" at column 3 when a header path is given) and replies "OK"; an input whose name ends in
//               ".plain", ".pwd", ".fail" or ".crash" gets "PLAIN", "PWD", the exception "Cannot open INPUT"
//               or a crash while loading ("CRASH"); ".slow" waits ARG milliseconds first
//   never       never ready                    exitready   ready, then exits
//   wrongready  a first message other than the ready text
//   crashbefore reads a request and exits      crashduring sends one byte of a reply and exits
//   hang        reads a request, never replies late        replies "OK" after ARG milliseconds
//   garbage     replies bytes that are no text empty       replies an empty message
//   oversize    replies a message over the limit
//   reply       replies the word ARG to every request (after "CRASH" it exits)
#include <fcntl.h>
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

#include "convert/CopyDataTalk.h"
#include "convert/ManagerLink.h"
#include "convert/TarvexConvertDisk.h"
#include "convert/TarvexConvertPipeCommon.h"
#include "converters/TarvexConvertPipe.h"
#include "managers/UndoManager.h"
#include "model/TarvexUndo.h"
#include "platform/SafeFileWriter.h"
#include "platform/endpoint.h"
#include "platform/frames.h"
#include "platform/packets.h"
#include "platform/process.h"
#include "platform/socketaddress.h"
#include "platform/socketmsg.h"
#include "platform/strings.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tvpeer serve|late|silent|garbage|oversize|die|send|send16|post SOCKET ...\n"
               "       tvpeer manager SOCKET die|code7|oversize|bigpath|bigpoll|bigadd|flood|register\n"
               "       tvpeer undomanager SOCKET unasked|badhistory\n"
               "       tvpeer converter MODE NUMBER [ARG]\n");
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

bool EndsWith(const std::u16string& s, std::u16string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void WriteText(const std::u16string& name, const std::string& text) {
  plat::SafeFileWriter out(name);
  out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  out.Commit();
}

// The "good" converter's per-request work.
void GoodRequest(TConverterSession& session, int slowMs) {
  const TConverterRequest& r = session.Request();
  if (EndsWith(r.InputPath, u".plain")) return session.SendReply(kReplyPlain);
  if (EndsWith(r.InputPath, u".pwd")) return session.SendReply(kReplyPassword);
  if (EndsWith(r.InputPath, u".fail")) throw Exception(u"Cannot open " + r.InputPath);
  if (EndsWith(r.InputPath, u".crash")) return session.SetCrashed();
  if (EndsWith(r.InputPath, u".slow")) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
  WriteText(r.OutputPath, "converted " + plat::Utf16ToUtf8(r.InputPath));
  if (!r.HeaderPath.empty()) {
    TVQEditorColumnHeaderList headers;
    headers.push_back(std::make_unique<TVQEditorColumnHeader>(3, u"A", taLeftJustify, true, false));
    WriteHeaderFile(r.HeaderPath, 6, &headers);
  }
  session.SendReply(kReplyOK);
}

// A converter program, good or bad, on the inherited channel.
int Converter(const std::string& mode, int argc, const char* const* argv, const std::string& arg) {
  const int ms = std::atoi(arg.c_str());
  if (mode == "good")
    return RunConverter(
        u"PDF", u"tvpeer converter", u"tvpeer", [&](TConverterSession& s) { GoodRequest(s, ms); }, argc, argv);
  const int fd = plat::kInheritedChannelFd;
  auto ready = [&] { WritePipeText(fd, kConverterReadyText); };
  auto request = [&] {
    std::string m;
    return plat::ReceivePacket(fd, m, kConverterMessageLimit, std::chrono::milliseconds(-1)) == plat::TPacketStatus::Ok;
  };
  auto forever = [] {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  };
  if (mode == "never") forever();
  if (mode == "wrongready") {
    WritePipeText(fd, u"HELLO");
    forever();
  }
  ready();
  if (mode == "exitready") return 0;
  while (request()) {
    if (mode == "crashbefore") return 0;
    if (mode == "crashduring") {
      plat::SendPacket(fd, "O");
      std::_Exit(0);
    }
    if (mode == "hang") forever();
    if (mode == "late") {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      WritePipeText(fd, kReplyOK);
    } else if (mode == "garbage") {
      plat::SendPacket(fd, std::string("\x00\xd8\xff\xfe\x01\x02\x03\x04", 8));
    } else if (mode == "empty") {
      plat::SendPacket(fd, "");
    } else if (mode == "oversize") {
      plat::SendPacket(fd, std::string(kConverterMessageLimit + 2, 'x'));
    } else if (mode == "reply") {
      WritePipeText(fd, plat::Utf8ToUtf16(arg));
      if (arg == "CRASH") return 0;
    } else {
      return 2;
    }
  }
  return 0;
}

}  // namespace

// One message on a raw connection, whoever listens; prints the answer, "closed" or "timeout".
int RawSend(const std::string& path, uint32_t code, const std::string& bytes) {
  plat::TSocketAddress addr(path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !addr.Ok() || ::connect(fd, addr.Get(), addr.Size()) != 0) {
    std::printf("unreachable\n");
    return 1;
  }
  SendRaw(fd, plat::EncodeFrame(plat::TFrameKind::Send, code, bytes));
  plat::TFrameReader reader;
  char buf[4096];
  for (;;) {
    plat::TFrame frame;
    auto st = reader.Next(frame);
    if (st == plat::TFrameReader::TStatus::Ready && frame.Kind == plat::TFrameKind::Answer) {
      std::printf("answered %lld\n", static_cast<long long>(frame.Value));
      return 0;
    }
    if (st == plat::TFrameReader::TStatus::Ready) continue;
    if (st != plat::TFrameReader::TStatus::Incomplete) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) {
      std::printf("timeout\n");
      return 1;
    }
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reader.Append(buf, static_cast<size_t>(n));
  }
  std::printf("closed\n");
  return 0;
}

// A raw connection to a manager that has registered (the answer read); -1 when that failed.
int RegisteredManagerConnection(const std::string& path, int64_t& answer) {
  plat::TSocketAddress addr(path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !addr.Ok() || ::connect(fd, addr.Get(), addr.Size()) != 0) return -1;
  SendRaw(fd, plat::EncodeFrame(plat::TFrameKind::Send, WM_MANAGERREGISTER, EncodeLinkMessage(0)));
  plat::TFrameReader reader;
  char buf[4096];
  for (;;) {
    plat::TFrame frame;
    auto st = reader.Next(frame);
    if (st == plat::TFrameReader::TStatus::Ready && frame.Kind == plat::TFrameKind::Answer) {
      answer = frame.Value;
      return fd;
    }
    if (st == plat::TFrameReader::TStatus::Ready) continue;
    if (st != plat::TFrameReader::TStatus::Incomplete) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reader.Append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return -1;
}

int BadManagerClient(const std::string& path, const std::string& kind) {
  int64_t answer = 0;
  int fd = RegisteredManagerConnection(path, answer);
  if (fd < 0) {
    std::printf("refused\n");
    return 1;
  }
  if (kind == "register") {
    std::printf("answered %lld\n", static_cast<long long>(answer));
    return 0;
  }
  if (kind == "die") {
    std::string whole =
        plat::EncodeFrame(plat::TFrameKind::Send, plat::WM_COPYDATA, EncodeLinkMessage(2, std::string(200, 'x')));
    SendRaw(fd, whole.substr(0, whole.size() / 2));
    std::_Exit(0);
  }
  if (kind == "flood") {
    const std::string poll = plat::EncodeFrame(plat::TFrameKind::Post, plat::WM_USER + 108, EncodeLinkMessage(0));
    std::string batch;
    for (int i = 0; i < 1000; ++i) batch += poll;
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    for (int i = 0; i < 100; ++i) {
      // The manager stops reading once it gives up on us: stop when nothing more goes out for a while.
      size_t at = 0;
      while (at < batch.size()) {
        ssize_t n = ::send(fd, batch.data() + at, batch.size() - at, MSG_NOSIGNAL);
        if (n > 0) {
          at += static_cast<size_t>(n);
          continue;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 3000) <= 0 || (p.revents & (POLLERR | POLLHUP))) {
          std::printf("stopped\n");
          return 0;
        }
      }
    }
    std::printf("flooded\n");
    return 0;
  }
  if (kind == "bigpath" || kind == "bigpoll" || kind == "bigadd") {
    // Within the manager's overall budget, far over what the kind needs: it must not be buffered.
    const bool copy = kind != "bigpoll";
    const size_t length = size_t(kind == "bigadd" ? 40 : 10) << 20;
    std::string frame = plat::EncodeFrame(plat::TFrameKind::Send, copy ? plat::WM_COPYDATA : plat::WM_USER + 108,
                                          EncodeLinkMessage(kind == "bigadd" ? 4
                                                            : copy           ? 2
                                                                             : 0,
                                                            std::string(length, 'x')));
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    ssize_t sent = ::send(fd, frame.data(), size_t(64) << 10, MSG_NOSIGNAL);
    (void)sent;
    ::fcntl(fd, F_SETFL, 0);
  } else if (kind == "oversize") {
    std::string header = plat::EncodeFrame(plat::TFrameKind::Send, plat::WM_COPYDATA, "");
    header[16] = header[17] = header[18] = '\xff';
    header[19] = '\x7f';
    SendRaw(fd, header);
  } else if (kind == "code7") {
    SendRaw(fd, plat::EncodeFrame(plat::TFrameKind::Send, plat::WM_COPYDATA, EncodeLinkMessage(7, "x")));
  } else {
    return Usage();
  }
  // The answer, skipping the manager's posts (its ready message).
  plat::TFrameReader reader(size_t(1) << 30);
  char buf[4096];
  for (;;) {
    plat::TFrame frame;
    auto st = reader.Next(frame);
    if (st == plat::TFrameReader::TStatus::Ready) {
      if (frame.Kind != plat::TFrameKind::Answer) continue;
      std::printf("answered %lld\n", static_cast<long long>(frame.Value));
      return 0;
    }
    if (st != plat::TFrameReader::TStatus::Incomplete) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) {
      std::printf("timeout\n");
      return 1;
    }
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      std::printf("closed\n");
      return 0;
    }
    reader.Append(buf, static_cast<size_t>(n));
  }
  std::printf("bad answer\n");
  return 1;
}

// The stored form of a history with Count actions.
std::string HistoryXml(int Count) {
  TTarvexUndo History;
  for (int I = 0; I < Count; ++I) {
    auto A = std::make_unique<TUndoAction>();
    A->Kind = uakCopy;
    A->AddFile(u"/nowhere/a", u"/nowhere/b", u"", false, false, 1, 1, 0, 0);
    History.AddAction(std::move(A));
  }
  TMemoryStream Stream;
  History.SaveToStream(Stream);
  return Stream.Bytes();
}

// One connection of a client, served as the kind says until the client leaves.
int FakeUndoManager(const std::string& Path, const std::string& Kind) {
  if (Kind != "unasked" && Kind != "badhistory") return Usage();
  return ServeRaw(Path, [&](int c) {
    // The registration was read by ServeRaw: answer it and announce ourselves.
    SendRaw(c, plat::EncodeFrame(plat::TFrameKind::Answer, 1, ""));
    SendRaw(c, plat::EncodeFrame(plat::TFrameKind::Post, WM_MANAGERREADY, EncodeLinkMessage(0)));
    plat::TFrameReader reader(size_t(1) << 30);
    char buf[4096];
    for (;;) {
      plat::TFrame frame;
      auto st = reader.Next(frame);
      if (st == plat::TFrameReader::TStatus::Ready) {
        if (frame.Kind != plat::TFrameKind::Send) continue;
        SendRaw(c, plat::EncodeFrame(plat::TFrameKind::Answer, 1, ""));
        if (frame.Value == WM_MANAGERUNREGISTER) return false;
        if (frame.Value != plat::WM_COPYDATA) continue;
        // The open request: its history, then (unasked) one nobody asked for.
        const std::string First = Kind == "badhistory" ? std::string("not a history at all") : HistoryXml(0);
        SendRaw(c, plat::EncodeFrame(plat::TFrameKind::Send, plat::WM_COPYDATA, EncodeLinkMessage(cdHistory, First)));
        if (Kind == "unasked") {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the unasked one comes later, on its own
          SendRaw(c, plat::EncodeFrame(plat::TFrameKind::Send, plat::WM_COPYDATA,
                                       EncodeLinkMessage(cdHistory, HistoryXml(1))));
        }
        continue;
      }
      if (st != plat::TFrameReader::TStatus::Incomplete) return false;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      reader.Append(buf, static_cast<size_t>(n));
    }
  });
}

int main(int argc, char** argv) {
  {
    const std::string self = argv[0];
    const size_t slash = self.rfind('/');
    if (self.compare(slash == std::string::npos ? 0 : slash + 1, 7, "Tarvex4") == 0) {
      const char* mode = std::getenv("TVPEER_CONVERTER");
      const char* arg = std::getenv("TVPEER_CONVERTER_ARG");
      return Converter(mode ? mode : "good", argc, argv, arg ? arg : "");
    }
  }
  if (argc >= 4 && std::string(argv[1]) == "converter") {
    const char* args[] = {argv[0], argv[3], nullptr};
    return Converter(argv[2], 2, args, argc > 4 ? argv[4] : "");
  }
  if (argc < 3) return Usage();
  std::string mode = argv[1];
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
  if (mode == "undomanager") {
    if (argc < 4) return Usage();
    return FakeUndoManager(path, argv[3]);
  }
  if (mode == "manager") {
    if (argc < 4) return Usage();
    return BadManagerClient(path, argv[3]);
  }
  if (mode == "send" || mode == "post" || mode == "send16" || mode == "raw16") {
    if (argc < 5) return Usage();
    const uint32_t code = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    std::string text = argv[4];
    if (mode == "send16" || mode == "raw16") {
      const std::u16string wide = plat::Utf8ToUtf16(text) + u'\0';
      text.clear();
      for (char16_t c : wide) text += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
      if (mode == "raw16") return RawSend(path, code, text);
      mode = "send";
    }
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
