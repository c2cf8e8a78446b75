// Machine facts (see sysinfo.h).
#include "platform/sysinfo.h"

#include <sched.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/strings.h"

namespace plat {

// Gathers facts about the machine, with a fallback in place of an error where one cannot be had.
// OSVersionText reads the release file and the kernel's names, and FormatOSVersionText joins them
// without touching the system, so it can be given any texts.
int ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

namespace {
// The value of KEY=value in an os-release text, with its shell quotes removed.
std::string OsReleaseValue(std::string_view text, std::string_view key) {
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    // The size test keeps the index in range, and the '=' must follow the key at once. Matching
    // from the line's start keeps NAME from finding PRETTY_NAME.
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=') continue;
    std::string v = line.substr(key.size() + 1);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
      std::string out;
      bool dq = v.front() == '"';
      for (size_t i = 1; i + 1 < v.size(); ++i) {
        // Within double quotes a backslash is dropped and the next character kept: "a\"b" gives
        // a"b. The bound keeps the closing quote out.
        if (dq && v[i] == '\\' && i + 2 < v.size()) ++i;
        out.push_back(v[i]);
      }
      v = out;
    }
    return v;
  }
  return {};
}
}  // namespace

std::u16string FormatOSVersionText(std::string_view osRelease, std::string_view kernelName,
                                   std::string_view kernelRelease) {
  std::string name = OsReleaseValue(osRelease, "PRETTY_NAME");
  if (name.empty()) name = OsReleaseValue(osRelease, "NAME");
  std::string kernel(kernelName);
  if (!kernelRelease.empty()) kernel += (kernel.empty() ? "" : " ") + std::string(kernelRelease);
  if (name.empty()) return Utf8ToUtf16(kernel);
  return Utf8ToUtf16(kernel.empty() ? name : name + " " + kernel);
}

std::u16string OSVersionText() {
  std::string text;
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream f(file);
    if (!f) continue;
    std::stringstream ss;
    ss << f.rdbuf();
    text = ss.str();
    // The first file that opens is used, even if it names no distribution.
    break;
  }
  struct utsname u;
  if (::uname(&u) != 0) return FormatOSVersionText(text, "", "");
  return FormatOSVersionText(text, u.sysname, u.release);
}

std::optional<std::string> EnvironmentValue(const char* Name) {
  const char* v = std::getenv(Name);
  // A variable set to nothing passes this test and gives an empty string.
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace plat
