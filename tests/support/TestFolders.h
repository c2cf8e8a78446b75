// Test helpers: a fresh temporary folder per test, and an environment whose user folders point into it.
//
// Tests never touch the real user's state: TUserSandbox points HOME and the XDG variables at folders
// inside the test's own temporary folder for its lifetime and restores the old values afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/strings.h"

namespace testsupport {

// Asks TTempFolder for a folder that another user can reach (see there).
struct TReachableByOthers {};

// A new, empty folder under $TARVEX_TEST_TMP (or the system's temporary folder), named after the running
// test and the process; removed with everything in it at the end.
//
// TTempFolder(TReachableByOthers{}) makes the folder with mkdtemp in the system's temporary folder instead
// and opens it to everyone (0777), for tests whose child drops to an unprivileged user: the checkout, and
// with it $TARVEX_TEST_TMP, may lie below a private (0700) folder that such a user cannot pass.
class TTempFolder {
 public:
  explicit TTempFolder(TReachableByOthers) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("tarvex-" + TestLeaf() + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    path_ = pattern;
    std::filesystem::permissions(path_, std::filesystem::perms::all);
  }
  TTempFolder() {
    const char* base = std::getenv("TARVEX_TEST_TMP");
    std::filesystem::path root = base ? base : std::filesystem::temp_directory_path();
    path_ = root / (TestLeaf() + "." + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TTempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // A path inside the folder, as bytes and as the model's UTF-16.
  std::string Bytes(const std::string& leaf) const { return (path_ / leaf).string(); }
  std::u16string Name(const std::string& leaf) const { return plat::FileNameToUnicode(Bytes(leaf)); }

 private:
  // The running test's suite and name, usable as a file name.
  static std::string TestLeaf() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : leaf)
      if (c == '/') c = '_';
    return leaf;
  }

  std::filesystem::path path_;
};

// Sets or unsets environment variables for its lifetime.
class TScopedEnv {
 public:
  ~TScopedEnv() {
    for (auto& [name, old] : saved_) {
      if (old)
        ::setenv(name.c_str(), old->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* v = std::getenv(name.c_str());
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// HOME and the XDG folders inside a temporary folder: home/, home/.config, home/.local/share, home/.cache,
// runtime/ (the last made 0700 as the convention asks).
class TUserSandbox {
 public:
  TUserSandbox() {
    home_ = temp_.Path() / "home";
    std::filesystem::create_directories(home_ / ".config");
    std::filesystem::create_directories(home_ / ".local/share");
    std::filesystem::create_directories(home_ / ".cache");
    std::filesystem::create_directories(temp_.Path() / "runtime");
    std::filesystem::permissions(temp_.Path() / "runtime", std::filesystem::perms::owner_all);
    env_.Set("HOME", home_.string());
    env_.Set("XDG_CONFIG_HOME", (home_ / ".config").string());
    env_.Set("XDG_DATA_HOME", (home_ / ".local/share").string());
    env_.Set("XDG_CACHE_HOME", (home_ / ".cache").string());
    env_.Set("XDG_RUNTIME_DIR", (temp_.Path() / "runtime").string());
    env_.Set("XDG_CONFIG_DIRS", std::nullopt);
    env_.Set("XDG_DATA_DIRS", std::nullopt);
  }
  const TTempFolder& Temp() const { return temp_; }
  TScopedEnv& Env() { return env_; }
  const std::filesystem::path& Home() const { return home_; }

 private:
  TTempFolder temp_;
  TScopedEnv env_;
  std::filesystem::path home_;
};

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// The names in a folder, sorted: to see that no temporary file is left behind.
inline std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
