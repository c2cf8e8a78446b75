// The proxy settings: reading the system's proxy, the settings file with the password kept aside, and the proxy
// options of an HTTP request.
#include "windowbase/ProxySettings.h"

#include "platform/secretstore.h"
#include "platform/strings.h"
#include "platform/sysinfo.h"
#include "text/MemIniFile.h"

namespace {

// The secret store's name for the proxy password (one per user: the settings file is per user as well).
constexpr char kPasswordKey[] = "proxy-password";
constexpr char kPasswordLabel[] = "Tarvex 4 proxy password";

bool IsHostChar(char16_t C) { return C == u'-' || C == u'.' || (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'z'); }

// The digits at Pos, as a port; false when there is none (or too many for a port number).
bool ReadPort(std::u16string_view Text, size_t Pos, int32_t& Port) {
  int64_t value = 0;
  size_t end = Pos;
  while (end < Text.size() && Text[end] >= u'0' && Text[end] <= u'9') {
    value = value * 10 + (Text[end] - u'0');
    if (value > 65535) return false;
    ++end;
  }
  if (end == Pos) return false;
  Port = static_cast<int32_t>(value);
  return true;
}

std::u16string Lower(std::u16string_view Text) {
  std::u16string s(Text);
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

// Drops "scheme://" from the front (returning the scheme) and "user:password@" after it: login data of a
// detected proxy are never used, and the host must not be taken from them.
std::string DropSchemeAndUser(std::u16string& Text) {
  std::string scheme;
  const size_t sep = Text.find(u"://");
  if (sep != std::u16string::npos) {
    scheme = plat::Utf16ToUtf8(Text.substr(0, sep));
    Text.erase(0, sep + 3);
  }
  const size_t hostEnd = Text.find_first_of(u"/?#");
  const size_t at = Text.rfind(u'@', hostEnd == std::u16string::npos ? std::u16string::npos : hostEnd);
  if (at != std::u16string::npos && (hostEnd == std::u16string::npos || at < hostEnd)) Text.erase(0, at + 1);
  return scheme;
}

}  // namespace

void ParseSystemProxy(std::u16string_view Text, std::u16string& Server, int32_t& Port, std::string* Scheme) {
  std::u16string s = Lower(Text);
  std::string scheme;
  const size_t entry = s.find(u"http=");
  if (entry != std::u16string::npos) {
    // The HTTP entry of a per-protocol list: the host is the run of host characters, a "://" after it names a
    // scheme in front of the real host.
    s.erase(0, entry + 5);
    size_t host = 0;
    while (host < s.size() && IsHostChar(s[host])) ++host;
    if (s.compare(host, 3, u"://") == 0) {
      scheme = plat::Utf16ToUtf8(s.substr(0, host));
      s.erase(0, host + 3);
      host = 0;
      while (host < s.size() && IsHostChar(s[host])) ++host;
    }
    if (host < s.size() && s[host] == u':') ReadPort(s, host + 1, Port);
    s.resize(host);
  } else if (s.find(u'=') == std::u16string::npos) {
    scheme = DropSchemeAndUser(s);
    const size_t colon = s.find(u':');
    if (colon != std::u16string::npos) {
      ReadPort(s, colon + 1, Port);
      s.resize(colon);
    }
    const size_t rest = s.find_first_of(u"/?#");
    if (rest != std::u16string::npos) s.resize(rest);
  } else {
    s.clear();  // a list of per-protocol proxies without one for HTTP
  }
  Server = s;
  if (Scheme) *Scheme = scheme == "http" ? std::string() : scheme;
}

TDetectedProxy DetectEnvironmentProxy(const TGetenv& Getenv) {
  TDetectedProxy d;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy"}) {
    const std::optional<std::string> value = Getenv(name);
    if (!value || value->empty()) continue;
    ParseSystemProxy(plat::Utf8ToUtf16(*value), d.Server, d.Port, &d.Scheme);
    d.Enabled = true;
    break;
  }
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const std::optional<std::string> value = Getenv(name);
    if (value && !value->empty()) {
      d.NoProxy = *value;
      break;
    }
  }
  return d;
}

TDetectedProxy DetectSystemProxy() { return DetectEnvironmentProxy(&plat::EnvironmentValue); }

TProxySettings::TProxySettings() : detected_(::DetectSystemProxy()) {}

void TProxySettings::LoadFromIni(TMemIniFile& Ini, const std::u16string& Section) {
  AutoDetect = Ini.ReadBool(Section, u"AutoDetect", AutoDetect);
  UseProxy = Ini.ReadBool(Section, u"UseProxy", UseProxy);
  UseLogin = Ini.ReadBool(Section, u"UseLogin", UseLogin);
  ProxyServer = Ini.ReadString(Section, u"ProxyServer", ProxyServer);
  ProxyPort = Ini.ReadInteger(Section, u"ProxyPort", ProxyPort);
  UserName = Ini.ReadString(Section, u"UserName", UserName);

  plat::TSecretStore& store = plat::SecretStore();
  const bool inFile = Ini.ValueExists(Section, u"Password");
  if (inFile) {
    Password = Ini.ReadString(Section, u"Password", u"");
    passwordPlace_ = TPasswordPlace::SettingsFile;
    // An older settings file kept the password in clear: it moves into the store when one answers.
    if (Password.empty()) {
      Ini.DeleteKey(Section, u"Password");
      passwordPlace_ = TPasswordPlace::None;
    } else if (store.Store(kPasswordKey, kPasswordLabel, plat::Utf16ToUtf8(Password))) {
      Ini.DeleteKey(Section, u"Password");
      passwordPlace_ = TPasswordPlace::SecretStore;
    }
  } else if (UseLogin) {
    // The store is asked only when the password is used: a locked keyring must not prompt for nothing.
    if (std::optional<std::string> secret = store.Lookup(kPasswordKey)) {
      Password = plat::Utf8ToUtf16(*secret);
      passwordPlace_ = TPasswordPlace::SecretStore;
    }
  }
}

void TProxySettings::SaveToIni(TMemIniFile& Ini, const std::u16string& Section) {
  Ini.WriteBool(Section, u"AutoDetect", AutoDetect);
  Ini.WriteBool(Section, u"UseProxy", UseProxy);
  Ini.WriteBool(Section, u"UseLogin", UseLogin);
  Ini.WriteString(Section, u"ProxyServer", ProxyServer);
  Ini.WriteInteger(Section, u"ProxyPort", ProxyPort);
  Ini.WriteString(Section, u"UserName", UserName);
  plat::TSecretStore& store = plat::SecretStore();
  if (Password.empty()) {
    store.Remove(kPasswordKey);
    Ini.DeleteKey(Section, u"Password");
    passwordPlace_ = TPasswordPlace::None;
  } else if (store.Store(kPasswordKey, kPasswordLabel, plat::Utf16ToUtf8(Password))) {
    Ini.DeleteKey(Section, u"Password");
    passwordPlace_ = TPasswordPlace::SecretStore;
  } else {
    Ini.WriteString(Section, u"Password", Password);
    passwordPlace_ = TPasswordPlace::SettingsFile;
  }
}

void TProxySettings::ApplyToHTTP(plat::THttpOptions& Options) const {
  Options.Proxy.clear();
  Options.ProxyUser.clear();
  Options.ProxyPassword.clear();
  Options.NoProxy.clear();
  Options.Direct = true;
  std::string proxy;
  if (AutoDetect) {
    if (detected_.Enabled && !detected_.Server.empty()) {
      proxy = plat::Utf16ToUtf8(detected_.Server) + ":" + std::to_string(detected_.Port);
      if (!detected_.Scheme.empty()) proxy = detected_.Scheme + "://" + proxy;
      Options.NoProxy = detected_.NoProxy;
    }
  } else if (UseProxy && !ProxyServer.empty()) {
    proxy = plat::Utf16ToUtf8(ProxyServer) + ":" + std::to_string(ProxyPort);
    if (UseLogin) {
      Options.ProxyUser = plat::Utf16ToUtf8(UserName);
      Options.ProxyPassword = plat::Utf16ToUtf8(Password);
    }
  }
  if (!proxy.empty()) {
    Options.Proxy = std::move(proxy);
    Options.Direct = false;
  }
}

TProxySettings& ProgramProxySettings() {
  static TProxySettings settings;
  return settings;
}
