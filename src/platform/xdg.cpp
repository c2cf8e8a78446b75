// XDG folders (see xdg.h).
#include "platform/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "platform/strings.h"

namespace plat {

namespace {

// The value of an environment variable when it is an absolute path, else empty.
std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return {};
  return v;
}

std::u16string FromEnvOr(const char* name, std::u16string_view homeRelative) {
  std::string v = AbsoluteEnv(name);
  // An absolute value wins without a check that the folder exists; the fallback is built from
  // HomeFolder on each call.
  if (!v.empty()) return ExcludeTrailingPathDelimiter(FileNameToUnicode(v));
  return IncludeTrailingPathDelimiter(HomeFolder()) + std::u16string(homeRelative);
}

std::vector<std::u16string> DirList(const char* name, std::initializer_list<const char16_t*> defaults) {
  std::vector<std::u16string> out;
  if (const char* v = std::getenv(name)) {
    std::string_view s(v);
    while (!s.empty()) {
      size_t colon = s.find(':');
      std::string_view item = s.substr(0, colon);
      // Empty and relative items are dropped and the order is kept: "/a::rel:/b" gives "/a" and
      // "/b".
      if (!item.empty() && item[0] == '/') out.push_back(ExcludeTrailingPathDelimiter(FileNameToUnicode(item)));
      if (colon == std::string_view::npos) break;
      s.remove_prefix(colon + 1);
    }
  }
  // The defaults also step in when the variable is set but holds no absolute entry, so the list is
  // never empty for the callers here.
  if (out.empty())
    for (const char16_t* d : defaults) out.emplace_back(d);
  return out;
}

}  // namespace

std::u16string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (home.empty()) {
    struct passwd pw, *result = nullptr;
    char buf[4096];
    // A return of 0 with a null result means that the user has no entry, so both are tested. The
    // strings of pw lie in buf, hence the copy into home before the block ends.
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] == '/')
      home = result->pw_dir;
  }
  if (home.empty()) return u"/";
  return ExcludeTrailingPathDelimiter(FileNameToUnicode(home));
}

std::u16string XdgConfigHome() { return FromEnvOr("XDG_CONFIG_HOME", u".config"); }
std::u16string XdgDataHome() { return FromEnvOr("XDG_DATA_HOME", u".local/share"); }
std::u16string XdgCacheHome() { return FromEnvOr("XDG_CACHE_HOME", u".cache"); }

std::u16string XdgRuntimeDir() {
  std::string v = AbsoluteEnv("XDG_RUNTIME_DIR");
  return v.empty() ? std::u16string() : ExcludeTrailingPathDelimiter(FileNameToUnicode(v));
}

std::vector<std::u16string> XdgConfigDirs() { return DirList("XDG_CONFIG_DIRS", {u"/etc/xdg"}); }
std::vector<std::u16string> XdgDataDirs() { return DirList("XDG_DATA_DIRS", {u"/usr/local/share", u"/usr/share"}); }

// Lines that do not fit are skipped until one has the key, an equals sign and an opening quote;
// that line alone decides the result, even when its value turns out unusable.
std::u16string ParseUserDirsEntry(std::string_view fileText, std::string_view name, std::u16string_view home) {
  const std::string key = "XDG_" + std::string(name) + "_DIR";
  std::istringstream in{std::string(fileText)};
  std::string line;
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    if (line.compare(i, key.size(), key) != 0) continue;
    i += key.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // The comparison above matches only a prefix; asking for the equals sign here rejects longer
    // names such as "XDG_DESKTOP_DIR_OLD".
    if (i >= line.size() || line[i] != '=') continue;
    ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '"') continue;
    // A shell-quoted value: backslash escapes the next byte, the next unescaped quote ends it.
    std::string value;
    bool closed = false;
    for (++i; i < line.size(); ++i) {
      // Tested before the quote, so that an escaped quote joins the value instead of ending it. A
      // backslash as the last byte of the line is kept as it is, and the value then counts as
      // unclosed.
      if (line[i] == '\\' && i + 1 < line.size()) {
        value.push_back(line[++i]);
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value.push_back(line[i]);
      }
    }
    if (!closed) return {};
    // "$HOME" must be a whole path component: with home "/home/u", "$HOME/Docs" gives
    // "/home/u/Docs", while "$HOMEX/Docs" is refused. A home of "/" is replaced by nothing, since
    // the rest brings its own slash and "//Docs" would come out otherwise.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      return ExcludeTrailingPathDelimiter((home == u"/" ? std::u16string() : std::u16string(home)) +
                                          FileNameToUnicode(value.substr(5)));
    if (!value.empty() && value[0] == '/') return ExcludeTrailingPathDelimiter(FileNameToUnicode(value));
    return {};
  }
  return {};
}

std::u16string XdgUserDir(std::string_view name) {
  std::u16string home = HomeFolder();
  std::ifstream f(UnicodeToFileName(XdgConfigHome() + u"/user-dirs.dirs"));
  if (f) {
    std::stringstream ss;
    ss << f.rdbuf();
    std::u16string dir = ParseUserDirsEntry(ss.str(), name, home);
    // An empty answer covers both a missing and an unusable entry, and falls through to the
    // defaults below just as an unreadable file does.
    if (!dir.empty()) return dir;
  }
  if (name == "DESKTOP") return IncludeTrailingPathDelimiter(home) + u"Desktop";
  return home;
}

std::u16string TempFolder() {
  std::string v = AbsoluteEnv("TMPDIR");
  return v.empty() ? std::u16string(u"/tmp") : ExcludeTrailingPathDelimiter(FileNameToUnicode(v));
}

}  // namespace plat
