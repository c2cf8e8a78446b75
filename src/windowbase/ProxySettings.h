// The proxy through which the program's HTTP requests go (the forum client and the scheme downloads).
//
// The user either takes the proxy the system names (here the desktop session's environment: http_proxy,
// HTTP_PROXY, then all_proxy, with no_proxy passed on) or types one, optionally with a user name and password.
// ApplyToHTTP always decides: a direct connection is asked for explicitly, so the HTTP client never picks a proxy
// from the environment on its own, and login data are never sent to a detected proxy.
//
// The password is kept in the desktop's secret store when one answers; otherwise it stays in the settings file,
// which is then written readable by its owner only. A "Password" key of an older settings file is read once and
// moved into the store. The password is never logged nor shown.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"

class TMemIniFile;

inline constexpr int32_t kDefaultProxyPort = 8080;

// A proxy as the system names it.
struct TDetectedProxy {
  bool Enabled = false;
  std::u16string Server;
  int32_t Port = kDefaultProxyPort;
  std::string Scheme;   // "socks5" and the like when the setting named one; empty for a plain HTTP proxy
  std::string NoProxy;  // the hosts reached directly, passed on as the system gave them
  friend bool operator==(const TDetectedProxy&, const TDetectedProxy&) = default;
};

// Reads a system proxy setting: lower-cased; "http=" picks the HTTP entry of a per-protocol list (a list without
// one gives no server); a scheme with "://" and user data before "@" are dropped; a port follows ":" (digits,
// kept only when there is at least one; else Port is left as it is).
void ParseSystemProxy(std::u16string_view Text, std::u16string& Server, int32_t& Port, std::string* Scheme = nullptr);

// The proxy the environment names; Getenv answers a variable's value (nullopt when unset).
using TGetenv = std::function<std::optional<std::string>(const char* Name)>;
TDetectedProxy DetectEnvironmentProxy(const TGetenv& Getenv);
// The same from this process's environment.
TDetectedProxy DetectSystemProxy();

// Where a stored password lives.
enum class TPasswordPlace { None, SecretStore, SettingsFile };

class TProxySettings {
 public:
  TProxySettings();
  // With a given detection (tests).
  explicit TProxySettings(const TDetectedProxy& Detected) : detected_(Detected) {}

  bool AutoDetect = true;  // use the system's proxy
  bool UseProxy = false;   // use the typed proxy (only without AutoDetect)
  bool UseLogin = false;   // send UserName and Password to the typed proxy
  std::u16string ProxyServer;
  int32_t ProxyPort = kDefaultProxyPort;
  std::u16string UserName;
  std::u16string Password;

  void DetectSystemProxy() { detected_ = ::DetectSystemProxy(); }
  const TDetectedProxy& Detected() const { return detected_; }
  void SetDetected(const TDetectedProxy& Detected) { detected_ = Detected; }

  // Reads the keys of Section over the current values (a missing key keeps its value). The password comes from
  // the secret store; an older "Password" key is moved there when the store answers.
  void LoadFromIni(TMemIniFile& Ini, const std::u16string& Section);
  // Writes the keys; the password goes to the secret store when it answers, else into Section.
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section);
  // Where the password went on the last save or came from on the last load.
  TPasswordPlace PasswordPlace() const { return passwordPlace_; }

  // Sets the options' proxy: always a decision, never left to the environment.
  void ApplyToHTTP(plat::THttpOptions& Options) const;

 private:
  TDetectedProxy detected_;
  TPasswordPlace passwordPlace_ = TPasswordPlace::None;
};

// The program's one proxy settings object, made (and detected) on first use.
TProxySettings& ProgramProxySettings();
