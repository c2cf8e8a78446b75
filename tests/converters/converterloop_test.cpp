// The converter programs' request loop, run in this process on one end of a message socket pair while the test
// plays the client on the other: the ready message, request splitting, exception replies, "CRASH", the end of
// the loop, a client that goes away mid-request, and the command-line check.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "converters/TarvexConvertPipe.h"
#include "platform/exceptions.h"
#include "platform/packets.h"

using namespace std::chrono_literals;

namespace {

// The loop on a thread of its own; the test holds the client's end.
class Loop {
 public:
  // The pair call fills client_ and theirs, and only the number theirs goes to the loop's thread.
  // std::launch::async is needed: a deferred task would not start until the future is waited on,
  // so Next() would time out before any ready message came.
  explicit Loop(TConverterCallback callback) {
    int theirs = -1;
    plat::CreatePacketPair(client_, theirs);
    result_ =
        std::async(std::launch::async, [theirs, cb = std::move(callback)] { return RunConverterLoop(theirs, cb); });
  }
  // The order matters. Closing the client's end first lets a loop that is still waiting for a
  // request finish; waiting first would hang. The wait also keeps the callback from outliving test
  // locals it captured by reference, provided they are declared before the Loop. After Result()
  // the future is no longer valid, hence the check.
  ~Loop() {
    plat::CloseChannel(client_);
    if (result_.valid()) result_.wait();
  }

  // A failed ASSERT here returns from Send only; the test itself goes on to its next line.
  void Send(const std::string& bytes) { ASSERT_TRUE(plat::SendPacket(client_, bytes)); }
  void Request(std::u16string_view text) { Send(EncodePipeText(text)); }
  // The next message as text; "<closed>" when the loop closed its end, "<timeout>" after 5 s.
  std::string Next() {
    std::string m;
    switch (plat::ReceivePacket(client_, m, kConverterMessageLimit, 5000ms)) {
      case plat::TPacketStatus::Ok: break;
      case plat::TPacketStatus::Closed: return "<closed>";
      case plat::TPacketStatus::Timeout: return "<timeout>";
      default: return "<failed>";
    }
    std::string ascii;
    // Works per UTF-16 unit, so a character outside the BMP turns into two question marks.
    for (char16_t c : DecodePipeText(m)) ascii += c < 0x80 ? char(c) : '?';
    return ascii;
  }
  // Blocks until the loop has returned, so something must have ended the loop first. Call it once
  // at most, since get() empties the future.
  int Result() { return result_.get(); }
  void CloseClient() { plat::CloseChannel(client_); }

 private:
  int client_ = -1;
  std::future<int> result_;
};

// Echoes the three paths as "IN|OUT|HEADER".
void Echo(TConverterSession& s) {
  const TConverterRequest& r = s.Request();
  s.SendReply(u"" + r.InputPath + u"|" + r.OutputPath + u"|" + r.HeaderPath);
}

TEST(ConverterLoop, ReadyFirstThenOneReplyPerRequest) {
  Loop loop(Echo);
  EXPECT_EQ(loop.Next(), "READY");
  // The explicit length keeps the embedded NULs, 2+1+3+1+3 = 10 units; without it the string would
  // stop after "in".
  loop.Request(std::u16string(u"in\0out\0hdr", 10));
  EXPECT_EQ(loop.Next(), "in|out|hdr");
  loop.Request(std::u16string(u"a.pdf\0b.txt\0", 12));
  EXPECT_EQ(loop.Next(), "a.pdf|b.txt|") << "an empty header path is served like any other";
  loop.CloseClient();
  EXPECT_EQ(loop.Result(), kConverterExitDone);
}

TEST(ConverterLoop, MalformedRequestsEndTheLoopWithoutAReply) {
  // Each row breaks one rule. The last is a valid request with an empty header path, refused only
  // because of the extra byte.
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"no separator", EncodePipeText(u"in.pdf")},
      {"one separator", EncodePipeText(std::u16string(u"in\0out", 6))},
      {"empty input path", EncodePipeText(std::u16string(u"\0out\0", 5))},
      {"empty output path", EncodePipeText(std::u16string(u"in\0\0h", 5))},
      {"odd byte count", EncodePipeText(std::u16string(u"in\0out\0", 7)) + "x"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Declared before the loop so that it outlives the thread that increments it.
    int calls = 0;
    Loop loop([&](TConverterSession& s) {
      ++calls;
      Echo(s);
    });
    EXPECT_EQ(loop.Next(), "READY");
    loop.Send(row.bytes);
    EXPECT_EQ(loop.Next(), "<closed>");
    EXPECT_EQ(loop.Result(), kConverterExitDone);
    // The plain int can be read here because Result() has already waited for the thread to finish.
    EXPECT_EQ(calls, 0);
  }
}

TEST(ConverterLoop, SplittingKeepsEverythingAfterTheSecondSeparator) {
  TConverterRequest r;
  ASSERT_TRUE(SplitRequest(EncodePipeText(std::u16string(u"a\0b\0c\0d", 7)), r));
  EXPECT_EQ(r.InputPath, u"a");
  EXPECT_EQ(r.OutputPath, u"b");
  EXPECT_EQ(r.HeaderPath, std::u16string(u"c\0d", 3));
  // What the client encodes splits back unchanged, whatever the characters.
  const TConverterRequest sent{u"/tmp/ä b/\"q\" $x.pdf", u"/tmp/😀.txt", u""};
  ASSERT_TRUE(SplitRequest(EncodeRequest(sent), r));
  EXPECT_EQ(r.InputPath, sent.InputPath);
  EXPECT_EQ(r.OutputPath, sent.OutputPath);
  // r still held "c\0d" from the first split, so this also shows that an empty header path
  // overwrites an old one.
  EXPECT_EQ(r.HeaderPath, sent.HeaderPath);
}

TEST(ConverterLoop, ExceptionIsRepliedAndTheLoopGoesOn) {
  int calls = 0;
  Loop loop([&](TConverterSession& s) {
    // Only the first request throws; the second reaches Echo, which proves the same loop is still
    // serving.
    if (++calls == 1) throw EFOpenError(u"Cannot open file \"" + s.Request().InputPath + u"\".");
    Echo(s);
  });
  EXPECT_EQ(loop.Next(), "READY");
  loop.Request(std::u16string(u"x.pdf\0o\0", 8));
  EXPECT_EQ(loop.Next(), "Cannot open file \"x.pdf\".");
  loop.Request(std::u16string(u"y.pdf\0o\0", 8));
  EXPECT_EQ(loop.Next(), "y.pdf|o|");
}

TEST(ConverterLoop, CrashedSessionRepliesCrashAndEnds) {
  // The callback sends nothing itself, so the "CRASH" text comes from the loop.
  Loop loop([](TConverterSession& s) { s.SetCrashed(); });
  EXPECT_EQ(loop.Next(), "READY");
  loop.Request(std::u16string(u"x.xls\0o\0h", 9));
  EXPECT_EQ(loop.Next(), "CRASH");
  EXPECT_EQ(loop.Next(), "<closed>");
  EXPECT_EQ(loop.Result(), kConverterExitDone);
}

TEST(ConverterLoop, FaultThatIsNoExceptionEndsWithoutAReply) {
  Loop loop([](TConverterSession&) { throw std::runtime_error("not ours"); });
  EXPECT_EQ(loop.Next(), "READY");
  loop.Request(std::u16string(u"x\0o\0", 4));
  EXPECT_EQ(loop.Next(), "<closed>");
  EXPECT_EQ(loop.Result(), kConverterExitFault);
}

TEST(ConverterLoop, ClientGoneMidRequestEndsTheLoopQuietly) {
  // Two signals fix the order of events: inside tells the test that the callback is running, and
  // go holds the callback until the client's end is closed.
  std::promise<void> inside, go;
  auto goFuture = go.get_future();
  int calls = 0;
  Loop loop([&](TConverterSession& s) {
    ++calls;
    inside.set_value();
    goFuture.wait();
    s.SendReply(u"OK");  // to nobody: no signal, no error
  });
  EXPECT_EQ(loop.Next(), "READY");
  loop.Request(std::u16string(u"x\0o\0", 4));
  inside.get_future().wait();
  // Must come before go is set, otherwise the reply could still find an open client.
  loop.CloseClient();
  go.set_value();
  EXPECT_EQ(loop.Result(), kConverterExitDone);
  EXPECT_EQ(calls, 1);
}

TEST(ConverterLoop, CommandLineMustBeOneInteger) {
  // 4294967296 is 2^32 and does not fit in int32_t, while 2147483647 is its largest value.
  const struct {
    std::vector<const char*> argv;
    bool accepted;
  } rows[] = {
      {{"Tarvex4PDF"}, false},        {{"Tarvex4PDF", "abc"}, false},        {{"Tarvex4PDF", "1", "2"}, false},
      {{"Tarvex4PDF", ""}, false},    {{"Tarvex4PDF", "4294967296"}, false}, {{"Tarvex4PDF", "12x"}, false},
      {{"Tarvex4PDF", "++1"}, false}, {{"Tarvex4PDF", "2147483647"}, true},  {{"Tarvex4PDF", "-5"}, true},
      {{"Tarvex4PDF", "+7"}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.argv.size() > 1 ? row.argv[1] : "(none)");
    int32_t n = 0;
    // The size test comes first because the row with only the program name has no argv[1] to read.
    const bool one = row.argv.size() == 2 && ParseConverterNumber(row.argv[1], n);
    EXPECT_EQ(one, row.accepted);
    if (!row.accepted) {
      testing::internal::CaptureStderr();
      const int rc = RunConverter(u"PDF", u"Line one.\r\nLine two.", u"Caption", Echo,
                                  static_cast<int>(row.argv.size()), row.argv.data());
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(rc, kConverterExitUsage);
      // The caption comes first, then a blank line and the text, with each CRLF written as a
      // single LF and a newline at the end.
      EXPECT_EQ(err, "Caption\n\nLine one.\nLine two.\n");
    }
  }
}

}  // namespace
