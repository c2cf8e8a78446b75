// The pieces the preference tests share: a sandbox with its own XDG folders, scheme folders the test fills, the
// main program's preferences over those schemes with a proxy that detected nothing, and a secret store in memory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "convert/PrefsFixture.h"
#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigatorList.h"
#include "editorfeatures/FileNavigatorParse.h"
#include "platform/secretstore.h"
#include "platform/strings.h"
#include "windowbase/ProxySettings.h"
#include "windowbase/TarvexPrefs.h"

namespace wbtest {

inline std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }

// A secret store held in memory; Answers false plays a machine without one.
class TMemorySecretStore : public plat::TSecretStore {
 public:
  bool Answers = true;
  std::map<std::string, std::string> Secrets;
  bool Available() override { return Answers; }
  std::optional<std::string> Lookup(const std::string& Key) override {
    if (!Answers || !Secrets.count(Key)) return std::nullopt;
    return Secrets[Key];
  }
  bool Store(const std::string& Key, const std::string&, const std::string& Secret) override {
    if (!Answers) return false;
    Secrets[Key] = Secret;
    return true;
  }
  bool Remove(const std::string& Key) override {
    if (!Answers) return false;
    Secrets.erase(Key);
    return true;
  }
};

// Puts a store in place for its lifetime.
class TSecretStoreScope {
 public:
  explicit TSecretStoreScope(plat::TSecretStore& Store) : previous_(plat::SetSecretStore(&Store)) {}
  ~TSecretStoreScope() { plat::SetSecretStore(previous_); }

 private:
  plat::TSecretStore* previous_;
};

// Preferences over the test's own scheme folders (empty until the test writes schemes and calls Rescan).
class WindowPrefsTest : public prefstest::PrefsTest {
 protected:
  WindowPrefsTest()
      : schemeFolder_(sandbox_.Temp().Path() / "schemes"),
        cscs_(MakeFolder(schemeFolder_ / "user"), MakeFolder(schemeFolder_ / "program")),
        fns_(W((schemeFolder_ / "user").string()), W((schemeFolder_ / "program").string())),
        store_scope_(store_) {}

  static std::u16string MakeFolder(const std::filesystem::path& P) {
    std::filesystem::create_directories(P);
    return W(P.string());
  }
  // Writes a scheme file into the user folder; Rescan the lists afterwards.
  void WriteScheme(const std::string& FileName, const std::string& Text) {
    testsupport::WriteBytes(schemeFolder_ / "user" / FileName, Text);
  }
  void RemoveScheme(const std::string& FileName) { std::filesystem::remove(schemeFolder_ / "user" / FileName); }
  void Rescan() {
    cscs_.Rescan();
    fns_.Rescan();
  }
  std::unique_ptr<TTarvexPrefs> NewPrefs() {
    auto p = std::make_unique<TTarvexPrefs>(cscs_, fns_, proxy_);
    p->SetDefaults();
    return p;
  }
  // Loads a fresh object from the settings file (the file then closed unwritten).
  std::unique_ptr<TTarvexPrefs> Loaded() {
    auto p = NewPrefs();
    p->Load();
    p->CloseIniFile(false);
    return p;
  }

  std::filesystem::path schemeFolder_;
  TCSCSList cscs_;
  TFileNavigatorList fns_;
  TProxySettings proxy_{TDetectedProxy{}};
  TMemorySecretStore store_;
  TSecretStoreScope store_scope_;
};

}  // namespace wbtest
