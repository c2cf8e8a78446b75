/*
 * Runs the HTTP client against real connections. Most tests script a TTestHttpServer with an
 * answer for each target, send a request to its Base() address and compare the THttpResult with
 * what was scripted or with what the server recorded. Failures come back as Ok false with a text
 * in Error, so the tests read the result and expect no exception. The first test relies on a
 * snapshot taken during static initialization. The tests that stop a running request put it on a
 * second thread, wait for a sign that it is under way, abort it and join before they look at the
 * outcome.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "support/TestHttpServer.h"
#include "support/WaitUntil.h"

namespace {

using testsupport::TTestHttpServer;

// The common starting point: a test that needs a limit or a hook changes a copy. The agent string
// is compared literally in ReturnsBodyAndSendsUserAgent, so the two must change together.
plat::THttpOptions Options() {
  plat::THttpOptions o;
  o.UserAgent = "Tarvex test";
  o.Proxy = "";
  return o;
}

// Whether libcurl is mapped into this process now.
bool HttpLibraryMapped() {
  // Linux lists each mapped file by path in this file, so a search for the name is enough. If it
  // cannot be opened, the loop ends at once and the answer is false.
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("/libcurl") != std::string::npos) return true;
  return false;
}

// Taken before any test runs: a program that sends no request must not pay for loading libcurl.
const bool kHttpLibraryMappedAtStart = HttpLibraryMapped();

TEST(HttpGet, TheLibraryIsLoadedByTheFirstRequestOnly) {
  // The snapshot is checked rather than a fresh call, because another test in the same process may
  // have sent a request by now.
  EXPECT_FALSE(kHttpLibraryMappedAtStart);
  TTestHttpServer server;
  server.Set("/", "x");
  const plat::THttpResult r = plat::HttpGet(server.Base() + "/", Options());
  EXPECT_TRUE(r.Ok) << r.Error;
  EXPECT_TRUE(HttpLibraryMapped());
}

TEST(HttpGet, ReturnsBodyAndSendsUserAgent) {
  TTestHttpServer server;
  server.Set("/x?1+2", "LIST\r\n0\r\n");
  const plat::THttpResult r = plat::HttpGet(server.Base() + "/x?1+2", Options());
  EXPECT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, "LIST\r\n0\r\n");
  // Exactly one request must have arrived. The assertion also guards the index below, which would
  // be out of range on an empty list.
  ASSERT_EQ(server.UserAgents().size(), 1u);
  EXPECT_EQ(server.UserAgents()[0], "Tarvex test");
}

TEST(HttpGet, FailuresCarryAReasonAndNoBody) {
  TTestHttpServer server;
  server.Set("/big", std::string(5000, 'x'));
  server.Set("/cut", TTestHttpServer::TAnswer{std::string(1000, 'y'), 200, {}, 10});
  server.Set("/err", TTestHttpServer::TAnswer{"gone", 500});
  plat::THttpOptions o = Options();
  // The limit lies below the 5000 bytes of /big but above the 1000 of /cut, so /cut has to fail
  // for another reason than its size.
  o.MaxBytes = 4096;
  // Nothing was set for /missing, so it covers a target the server does not know.
  for (const char* target : {"/big", "/cut", "/err", "/missing"}) {
    SCOPED_TRACE(target);
    const plat::THttpResult r = plat::HttpGet(server.Base() + target, o);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.empty());
    // For /err and /missing the test leaves open what Body holds; only the oversized and the cut
    // answer must not hand out a partial one.
    if (std::string(target) == "/big" || std::string(target) == "/cut") {
      EXPECT_TRUE(r.Body.empty());
    }
  }
}

TEST(HttpGet, RefusesOtherSchemesAndUnreachableHosts) {
  testsupport::ClearProxyEnvironment();
  // The first two must fail for their scheme. The third has an accepted scheme, but no server is
  // expected on port 1, so it fails when connecting.
  for (const std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/", "http://127.0.0.1:1/"}) {
    SCOPED_TRACE(url);
    const plat::THttpResult r = plat::HttpGet(url, Options());
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Body.empty());
    EXPECT_FALSE(r.Error.empty());
  }
}

TEST(HttpGet, SlowServerWithinTheLimitIsWaitedFor) {
  TTestHttpServer server;
  // Options() sets no Timeout, so the default limit has to be longer than these 300 ms.
  server.Set("/slow", TTestHttpServer::TAnswer{"late", 200, std::chrono::milliseconds(300)});
  const plat::THttpResult r = plat::HttpGet(server.Base() + "/slow", Options());
  EXPECT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Body, "late");
}

TEST(HttpGet, TimeLimitEndsAServerThatNeverAnswers) {
  TTestHttpServer server;
  server.Set("/never", TTestHttpServer::TAnswer{"x", 200, std::chrono::hours(1)});
  plat::THttpOptions o = Options();
  // With 200 ms here against an answer due in an hour, only the client's limit can end the
  // request.
  o.Timeout = std::chrono::milliseconds(200);
  const plat::THttpResult r = plat::HttpGet(server.Base() + "/never", o);
  EXPECT_FALSE(r.Ok);
  EXPECT_FALSE(r.Error.empty());
}

}  // namespace

namespace {

TEST(HttpPost, SendsTheBodyAndReturnsTheAnswer) {
  TTestHttpServer server;
  server.Set("/cgi", "reply");
  // The explicit length of 3 keeps the leading zero byte; built from the literal alone, the string
  // would stop there and be empty.
  const plat::THttpResult r =
      plat::HttpPost(server.Base() + "/cgi", std::string("\0\1\2", 3), "application/octet-stream", Options());
  EXPECT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Body, "reply");
  const plat::THttpResult e = plat::HttpPost(server.Base() + "/missing", "x", "text/plain", Options());
  EXPECT_FALSE(e.Ok);
  EXPECT_FALSE(e.Error.empty());
  const plat::THttpResult f = plat::HttpPost("file:///etc/passwd", "x", "text/plain", Options());
  EXPECT_FALSE(f.Ok);
  EXPECT_TRUE(f.Body.empty());
}

// A request thread that is told to stop must not sit out the server's silence until the time limit: the abort
// wakes the transfer's wait. The time limit here is far beyond the test's own, so only the abort can end it.
TEST(HttpPost, AbortEndsARequestThatTheServerNeverAnswers) {
  TTestHttpServer server;
  server.Set("/never", TTestHttpServer::TAnswer{"x", 200, std::chrono::hours(1)});
  plat::THttpOptions o = Options();
  o.Timeout = std::chrono::hours(1);
  plat::THttpAbort abort;
  plat::THttpResult r;
  // The thread writes r and the test reads it only after join, which orders the two accesses
  // without a lock.
  std::thread request([&] { r = plat::HttpPost(server.Base() + "/never", "body", "text/plain", o, &abort); });
  // Once the server has recorded the target, the abort is sure to meet a request in flight and not
  // one that has yet to start, which is the case of the next test.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !server.Targets().empty(); })) << "the request reached the server";
  abort.Abort();
  request.join();
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, plat::kHttpAbortedText);
  EXPECT_TRUE(r.Body.empty());
}

TEST(HttpPost, AStopBeforeTheStartSendsNothingUntilReset) {
  TTestHttpServer server;
  server.Set("/cgi", "reply");
  plat::THttpAbort abort;
  // No request is running yet, but the stop is remembered: the next call given this object fails
  // with the abort text and the server sees no target. Reset makes the same object usable again.
  abort.Abort();
  const plat::THttpResult r = plat::HttpPost(server.Base() + "/cgi", "x", "text/plain", Options(), &abort);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, plat::kHttpAbortedText);
  EXPECT_TRUE(server.Targets().empty());
  abort.Reset();
  const plat::THttpResult again = plat::HttpPost(server.Base() + "/cgi", "x", "text/plain", Options(), &abort);
  EXPECT_TRUE(again.Ok) << again.Error;
}

// The transfer hook tells a caller that the connection stands and bytes move: it fires once, while the answer is
// still awaited, and never for a server that cannot be reached.
TEST(HttpPost, TheTransferHookFiresOnceWhenBytesMove) {
  TTestHttpServer server;
  server.Set("/cgi", "reply");
  server.Set("/never", TTestHttpServer::TAnswer{"x", 200, std::chrono::hours(1)});
  // Atomic because the test polls it further down while a request on another thread may be raising
  // it.
  std::atomic<int> calls{0};
  plat::THttpOptions o = Options();
  o.OnTransferBegins = [&] { ++calls; };
  // A body this large is unlikely to leave in one piece, so a hook called for each piece would
  // push the count above 1.
  EXPECT_TRUE(plat::HttpPost(server.Base() + "/cgi", std::string(100000, 'b'), "text/plain", o).Ok);
  EXPECT_EQ(calls.load(), 1);

  calls = 0;
  o.Timeout = std::chrono::hours(1);
  plat::THttpAbort abort;
  std::thread request([&] { plat::HttpPost(server.Base() + "/never", "body", "text/plain", o, &abort); });
  // The answer is an hour away, so a count above zero here proves that the hook does not wait for
  // it.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return calls.load() != 0; })) << "the transfer began";
  abort.Abort();
  request.join();
  // Read after join, so a second call made during the abort would be counted too.
  EXPECT_EQ(calls.load(), 1);

  calls = 0;
  // Replaces the hour set above, so that a connection attempt that hangs cannot hold up the test.
  o.Timeout = std::chrono::seconds(20);
  EXPECT_FALSE(plat::HttpPost("http://127.0.0.1:1/cgi", "x", "text/plain", o).Ok);
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
