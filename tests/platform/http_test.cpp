#include "platform/http.h"

#include <gtest/gtest.h>

#include "support/TestHttpServer.h"

namespace {

using testsupport::TTestHttpServer;

plat::THttpOptions Options() {
  plat::THttpOptions o;
  o.UserAgent = "Tarvex test";
  o.Proxy = "";
  return o;
}

TEST(HttpGet, ReturnsBodyAndSendsUserAgent) {
  TTestHttpServer server;
  server.Set("/x?1+2", "LIST\r\n0\r\n");
  const plat::THttpResult r = plat::HttpGet(server.Base() + "/x?1+2", Options());
  EXPECT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, "LIST\r\n0\r\n");
  ASSERT_EQ(server.UserAgents().size(), 1u);
  EXPECT_EQ(server.UserAgents()[0], "Tarvex test");
}

TEST(HttpGet, FailuresCarryAReasonAndNoBody) {
  TTestHttpServer server;
  server.Set("/big", std::string(5000, 'x'));
  server.Set("/cut", TTestHttpServer::TAnswer{std::string(1000, 'y'), 200, {}, 10});
  server.Set("/err", TTestHttpServer::TAnswer{"gone", 500});
  plat::THttpOptions o = Options();
  o.MaxBytes = 4096;
  for (const char* target : {"/big", "/cut", "/err", "/missing"}) {
    SCOPED_TRACE(target);
    const plat::THttpResult r = plat::HttpGet(server.Base() + target, o);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.empty());
    if (std::string(target) == "/big" || std::string(target) == "/cut") {
      EXPECT_TRUE(r.Body.empty());
    }
  }
}

TEST(HttpGet, RefusesOtherSchemesAndUnreachableHosts) {
  testsupport::ClearProxyEnvironment();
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
  server.Set("/slow", TTestHttpServer::TAnswer{"late", 200, std::chrono::milliseconds(300)});
  const plat::THttpResult r = plat::HttpGet(server.Base() + "/slow", Options());
  EXPECT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Body, "late");
}

TEST(HttpGet, TimeLimitEndsAServerThatNeverAnswers) {
  TTestHttpServer server;
  server.Set("/never", TTestHttpServer::TAnswer{"x", 200, std::chrono::hours(1)});
  plat::THttpOptions o = Options();
  o.Timeout = std::chrono::milliseconds(200);
  const plat::THttpResult r = plat::HttpGet(server.Base() + "/never", o);
  EXPECT_FALSE(r.Ok);
  EXPECT_FALSE(r.Error.empty());
}

}  // namespace
