// The proxy settings: reading the system's proxy, the options an HTTP request gets, the settings file with the
// password kept in the secret store (or in a file only its owner reads), and the HTTP client honouring a direct
// connection although the environment names a proxy.
#include <sys/stat.h>

#include <map>

#include "support/TestHttpServer.h"
#include "windowbase/WindowBaseFixture.h"

namespace {

using wbtest::W;

// Text as the settings file stores it (UTF-16 LE), to look for in its bytes.
std::string Stored(std::u16string_view Text) {
  std::string bytes;
  for (char16_t c : Text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

TEST(ProxyParse, SystemSettingForms) {
  struct Case {
    const char* Text;
    const char* Server;
    int32_t Port;
  } cases[] = {
      {"http=gate:3128;https=gate:3129", "gate", 3128},
      {"GATE:80", "gate", 80},
      {"gate", "gate", kDefaultProxyPort},
      {"http://relay:8000/", "relay", 8000},
      {"https=relay:443", "", kDefaultProxyPort},  // no entry for HTTP: a direct connection
      {"http=http://relay:81", "relay", 81},
      {"gate:abc", "gate", kDefaultProxyPort},
      {"http://user:secret@relay:3128", "relay", 3128},  // login data are never taken for the host
      {"gate:99999", "gate", kDefaultProxyPort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::u16string server = u"old";
    int32_t port = kDefaultProxyPort;
    ParseSystemProxy(W(c.Text), server, port);
    EXPECT_EQ(server, W(c.Server));
    EXPECT_EQ(port, c.Port);
  }
}

TEST(ProxyDetect, EnvironmentOrderAndNoProxy) {
  struct Case {
    std::map<std::string, std::string> Env;
    bool Enabled;
    const char* Server;
    const char* Scheme;
    const char* NoProxy;
  } cases[] = {
      {{}, false, "", "", ""},
      {{{"http_proxy", "http://a:1"}, {"HTTP_PROXY", "http://b:2"}, {"all_proxy", "c:3"}}, true, "a", "", ""},
      {{{"HTTP_PROXY", "http://b:2"}, {"all_proxy", "c:3"}, {"no_proxy", "localhost,.lan"}},
       true,
       "b",
       "",
       "localhost,.lan"},
      {{{"http_proxy", ""}, {"all_proxy", "socks5h://s:1080"}, {"NO_PROXY", "x"}}, true, "s", "socks5h", "x"},
      {{{"https_proxy", "http://h:1"}}, false, "", "", ""},  // only what HTTP requests would use counts
  };
  for (const Case& c : cases) {
    const TDetectedProxy d = DetectEnvironmentProxy([&](const char* Name) -> std::optional<std::string> {
      auto it = c.Env.find(Name);
      if (it == c.Env.end()) return std::nullopt;
      return it->second;
    });
    SCOPED_TRACE(c.Server);
    EXPECT_EQ(d.Enabled, c.Enabled);
    EXPECT_EQ(d.Server, W(c.Server));
    EXPECT_EQ(d.Scheme, c.Scheme);
    EXPECT_EQ(d.NoProxy, c.NoProxy);
  }
}

// ApplyToHTTP always decides: a direct connection is explicit, login data go only to a typed proxy.
TEST(ProxyApply, OptionsOfARequest) {
  TDetectedProxy detected{true, u"gate", 3128, "", "localhost"};
  struct Case {
    const char* Name;
    bool AutoDetect, UseProxy, UseLogin, DetectedOn;
    const char* Proxy;
    const char* User;
    const char* NoProxy;
  } cases[] = {
      {"detected", true, false, false, true, "gate:3128", "", "localhost"},
      {"detected with login on: no credentials", true, true, true, true, "gate:3128", "", "localhost"},
      {"nothing detected: direct", true, true, true, false, "", "", ""},
      {"typed", false, true, false, true, "typed:81", "", ""},
      {"typed with login", false, true, true, true, "typed:81", "me", ""},
      {"neither: direct", false, false, true, true, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TDetectedProxy d = detected;
    d.Enabled = c.DetectedOn;
    TProxySettings s(d);
    s.AutoDetect = c.AutoDetect;
    s.UseProxy = c.UseProxy;
    s.UseLogin = c.UseLogin;
    s.ProxyServer = u"typed";
    s.ProxyPort = 81;
    s.UserName = u"me";
    s.Password = u"pw";
    plat::THttpOptions o;
    o.Proxy = "stale:1";
    o.ProxyUser = "stale";
    s.ApplyToHTTP(o);
    EXPECT_EQ(o.Proxy, c.Proxy);
    EXPECT_EQ(o.Direct, std::string(c.Proxy).empty());
    EXPECT_EQ(o.ProxyUser, c.User);
    EXPECT_EQ(o.ProxyPassword, std::string(c.User).empty() ? "" : "pw");
    EXPECT_EQ(o.NoProxy, c.NoProxy);
  }
}

// A direct connection reaches the server although the environment names a proxy that does not exist.
TEST(ProxyApply, DirectIgnoresTheEnvironmentsProxy) {
  testsupport::TTestHttpServer server;  // clears the proxy variables
  server.Set("/x", "ok");
  testsupport::TScopedEnv env;
  env.Set("http_proxy", "http://127.0.0.1:1");
  env.Set("no_proxy", std::nullopt);
  env.Set("NO_PROXY", std::nullopt);
  plat::THttpOptions o;
  o.ConnectTimeout = std::chrono::milliseconds(5000);
  EXPECT_FALSE(plat::HttpGet(server.Base() + "/x", o).Ok);  // the environment's proxy: refused
  TProxySettings s(TDetectedProxy{});
  s.ApplyToHTTP(o);
  const plat::THttpResult r = plat::HttpGet(server.Base() + "/x", o);
  EXPECT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Body, "ok");
}

class ProxyIniTest : public wbtest::WindowPrefsTest {};

// The password goes to the secret store when it answers, else into the settings file, written 0600; an older
// "Password" key is read and moved into the store.
TEST_F(ProxyIniTest, PasswordPlaces) {
  auto p = NewPrefs();
  proxy_.AutoDetect = false;
  proxy_.UseProxy = proxy_.UseLogin = true;
  proxy_.ProxyServer = u"relay";
  proxy_.ProxyPort = 3129;
  proxy_.UserName = u"me";
  proxy_.Password = u"s3cret";
  p->Save();
  p->CloseIniFile(true);
  EXPECT_EQ(proxy_.PasswordPlace(), TPasswordPlace::SecretStore);
  EXPECT_EQ(store_.Secrets.begin()->second, "s3cret");
  std::string ini = testsupport::ReadBytes(IniPath());
  EXPECT_EQ(ini.find(Stored(u"s3cret")), std::string::npos);
  EXPECT_EQ(ini.find(Stored(u"Password=")), std::string::npos);

  proxy_ = TProxySettings(TDetectedProxy{});
  auto q = Loaded();
  EXPECT_TRUE(proxy_.UseLogin);
  EXPECT_EQ(proxy_.ProxyServer, u"relay");
  EXPECT_EQ(proxy_.ProxyPort, 3129);
  EXPECT_EQ(proxy_.Password, u"s3cret");

  // No store: the file keeps it and only its owner may read the file.
  store_.Answers = false;
  q->Save();
  q->CloseIniFile(true);
  EXPECT_EQ(proxy_.PasswordPlace(), TPasswordPlace::SettingsFile);
  struct stat st {};
  ASSERT_EQ(::stat(IniPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ini = testsupport::ReadBytes(IniPath());
  EXPECT_NE(ini.find(Stored(u"Password=s3cret")), std::string::npos);

  // An older file with the password in clear: read, and moved when a store answers.
  store_.Answers = true;
  store_.Secrets.clear();
  WriteIni("[ProxySettings]\nAutoDetect=0\nUseProxy=1\nUseLogin=1\nProxyServer=old\nPassword=legacy\n");
  proxy_ = TProxySettings(TDetectedProxy{});
  auto l = NewPrefs();
  l->Load();
  EXPECT_EQ(proxy_.Password, u"legacy");
  EXPECT_EQ(proxy_.PasswordPlace(), TPasswordPlace::SecretStore);
  EXPECT_EQ(store_.Secrets.begin()->second, "legacy");
  EXPECT_FALSE(l->GetIniFile().ValueExists(u"ProxySettings", u"Password"));
  l->CloseIniFile(false);
}

TEST_F(ProxyIniTest, MissingKeysKeepTheirValues) {
  WriteIni("[ProxySettings]\nUseProxy=1\nProxyPort=abc\n");
  proxy_.ProxyServer = u"kept";
  proxy_.ProxyPort = 1234;
  auto p = Loaded();
  EXPECT_TRUE(proxy_.AutoDetect);
  EXPECT_TRUE(proxy_.UseProxy);
  EXPECT_EQ(proxy_.ProxyServer, u"kept");
  EXPECT_EQ(proxy_.ProxyPort, 1234);  // a value of the wrong type reads as the current one
}

// Without a session bus the desktop's store answers "no store" at once (nothing to launch, nothing to wait for).
TEST(DesktopSecretStore, NoSessionBusMeansNoStore) {
  testsupport::TScopedEnv env;
  testsupport::TTempFolder run;
  env.Set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  env.Set("XDG_RUNTIME_DIR", run.Path().string());
  plat::TSecretStore& s = plat::DesktopSecretStore();
  EXPECT_FALSE(s.Available());
  EXPECT_FALSE(s.Store("k", "label", "v"));
  EXPECT_EQ(s.Lookup("k"), std::nullopt);
  env.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (run.Path() / "nobus").string());
  EXPECT_FALSE(s.Available());
}

}  // namespace
