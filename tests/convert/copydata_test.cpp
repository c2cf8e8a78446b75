// Window messages and WM_COPYDATA between two ends of a link: the text and stream payloads, the answer of a
// synchronous send (0 when the peer is gone), crossing sends, posts that arrive while a send waits, and the
// read-only stream over received data.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "convert/CopyDataTalk.h"
#include "platform/process.h"

using namespace std::chrono_literals;

namespace {

// A link pair: Near is attached to the test's loop, Far runs on a thread of its own with its own loop.
struct TLinkPair {
  plat::TEventLoop Loop;
  std::unique_ptr<plat::TMessageLink> Near;
  int FarFd = -1;
  TLinkPair() {
    int A, B;
    plat::CreateSocketPair(A, B);
    Near = std::make_unique<plat::TMessageLink>(A, plat::kMaxMessagePayload);
    FarFd = B;
  }
};

// Runs the far end on a thread: Handler answers every message; Body runs on the far loop's thread after the
// link is attached, then the far loop serves until Stop turns true.
class TFarEnd {
 public:
  TFarEnd(int Fd, plat::TMessageLink::THandler Handler, std::function<void(plat::TMessageLink&)> Body = {})
      : thread_([this, Fd, Handler, Body] {
          plat::TEventLoop Loop;
          plat::TMessageLink Link(Fd, plat::kMaxMessagePayload);
          Link.Attach(Loop, Handler, [] {});
          if (Body) Body(Link);
          Loop.RunUntil([this] { return stop_.load(); }, 20s);
        }) {}
  ~TFarEnd() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct TReceived {
  plat::TMessageId Msg;
  int64_t WParam;
  std::string Data;
};

}  // namespace

TEST(CopyDataTalk, TextTravelsWithItsTerminatorAndTheAnswerComesBack) {
  TLinkPair P;
  std::vector<TReceived> Got;
  std::mutex M;
  TFarEnd Far(P.FarFd, [&](const plat::TSocketRequest& R) {
    TLinkMessage Msg;
    EXPECT_TRUE(DecodeLinkMessage(R, Msg));
    std::lock_guard L(M);
    Got.push_back({Msg.Msg, Msg.WParam, std::string(Msg.Data)});
    return plat::TSocketAnswer{42, {}};
  });
  P.Near->Attach(P.Loop, {}, [] {});
  TCopyDataTalk Talk(*P.Near);
  Talk.SetText(2, u"a\u00e9z");
  EXPECT_TRUE(Talk.Pending());
  EXPECT_EQ(Talk.ByteCount(), 8u);
  EXPECT_EQ(Talk.Send(), 42);
  EXPECT_FALSE(Talk.Pending());
  Talk.SetText(1, u"");
  EXPECT_EQ(Talk.ByteCount(), 2u);
  EXPECT_EQ(Talk.Send(), 42);
  std::lock_guard L(M);
  ASSERT_EQ(Got.size(), 2u);
  EXPECT_EQ(Got[0].Msg, plat::WM_COPYDATA);
  EXPECT_EQ(Got[0].WParam, 2);
  EXPECT_EQ(Got[0].Data, std::string("a\0\xe9\0z\0\0\0", 8));
  EXPECT_EQ(CopyDataText(Got[0].Data), u"a\u00e9z");
  EXPECT_EQ(Got[1].Data, std::string("\0\0", 2));
}

TEST(CopyDataTalk, BorrowedStreamStaysOwnedStreamIsFreedGonePeerAnswersZero) {
  TLinkPair P;
  std::atomic<int> Bytes{0};
  {
    TFarEnd Far(P.FarFd, [&](const plat::TSocketRequest& R) {
      Bytes += static_cast<int>(R.Bytes.size()) - 8;
      return plat::TSocketAnswer{1, {}};
    });
    TCopyDataTalk Talk(*P.Near);
    TMemoryStream Borrowed(std::string("abc"));
    Borrowed.SetPosition(2);  // the whole stream goes, wherever it stands
    Talk.SetStream(3, Borrowed);
    EXPECT_EQ(Talk.ByteCount(), 3u);
    EXPECT_EQ(Talk.Send(), 1);
    EXPECT_EQ(Borrowed.Bytes(), "abc");  // still ours and whole

    struct TTracked : TMemoryStream {
      explicit TTracked(bool& Freed) : TMemoryStream(std::string(5, 'x')), freed(Freed) {}
      ~TTracked() override { freed = true; }
      bool& freed;
    };
    bool Freed = false;
    Talk.SetStream(3, std::make_unique<TTracked>(Freed));
    EXPECT_FALSE(Freed);
    EXPECT_EQ(Talk.Send(), 1);
    EXPECT_TRUE(Freed);
  }
  EXPECT_EQ(Bytes.load(), 8);
  // The far end is gone: a send answers 0 at once.
  TCopyDataTalk Talk(*P.Near);
  Talk.SetText(2, u"x");
  EXPECT_EQ(Talk.Send(), 0);
  EXPECT_FALSE(Talk.Pending());
}

// Both ends send at once: each answers the other's send while it waits for its own answer. Posts that arrive
// meanwhile are handed over afterwards, in their order.
TEST(CopyDataTalk, CrossingSendsAreAnsweredAndPostsWaitTheirTurn) {
  TLinkPair P;
  std::vector<int64_t> NearSeen;
  P.Near->Attach(
      P.Loop,
      [&](const plat::TSocketRequest& R) {
        TLinkMessage Msg;
        DecodeLinkMessage(R, Msg);
        NearSeen.push_back(Msg.WParam);
        return plat::TSocketAnswer{Msg.WParam * 10, {}};
      },
      [] {});
  TFarEnd Far(
      P.FarFd,
      [&](const plat::TSocketRequest& R) {
        TLinkMessage Msg;
        DecodeLinkMessage(R, Msg);
        return plat::TSocketAnswer{Msg.WParam + 1, {}};
      },
      [](plat::TMessageLink& Link) {
        PostLinkMessage(Link, plat::WM_USER + 5, 1);
        PostLinkMessage(Link, plat::WM_USER + 5, 2);
        EXPECT_EQ(SendLinkMessage(Link, plat::WM_USER + 6, 3), 30);
        PostLinkMessage(Link, plat::WM_USER + 5, 4);
      });
  // The near end sends while the far end's posts and send are on their way.
  // Nothing to see from here: the pause only lets the far end's messages get under way (the order holds either way).
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(SendLinkMessage(*P.Near, plat::WM_USER + 7, 100), 101);
  ASSERT_TRUE(P.Loop.RunUntil([&] { return NearSeen.size() == 4; }, 10s));
  // The send was answered inside the near end's own send; the posts in order after it.
  EXPECT_EQ(NearSeen, (std::vector<int64_t>{3, 1, 2, 4}));
}

TEST(CopyDataStream, ReadsTheDataAndNeverWrites) {
  TCopyDataStream Empty(std::string_view{});
  char Buf[16];
  EXPECT_EQ(Empty.Read(Buf, 16), 0);
  EXPECT_EQ(Empty.Write("0123456789", 10), 0);
  EXPECT_EQ(Empty.Size(), 0);

  const std::string Data = "hello";
  TCopyDataStream S(Data);
  EXPECT_EQ(S.Read(Buf, 3), 3);
  EXPECT_EQ(std::string(Buf, 3), "hel");
  EXPECT_EQ(S.Write("XY", 2), 0);
  EXPECT_EQ(S.Read(Buf, 16), 2);
  EXPECT_EQ(std::string(Buf, 2), "lo");
  EXPECT_EQ(Data, "hello");
  S.SetPosition(1);
  EXPECT_EQ(S.Read(Buf, 1), 1);
  EXPECT_EQ(Buf[0], 'e');
}

TEST(LinkMessage, MalformedRequestsAreRefused) {
  plat::TSocketRequest R;
  TLinkMessage M;
  R.Code = plat::WM_USER + 108;
  R.Bytes = std::string(7, '\0');
  EXPECT_FALSE(DecodeLinkMessage(R, M));  // too short
  R.Bytes = std::string(9, '\0');
  EXPECT_FALSE(DecodeLinkMessage(R, M));  // data after a plain message
  R.Code = plat::WM_COPYDATA;
  EXPECT_TRUE(DecodeLinkMessage(R, M));
  EXPECT_EQ(M.Data.size(), 1u);
}
