// Command lines and desktop entries come from users and from other programs' files. Parsing must not
// crash, and any argument vector must survive formatting and parsing again, as a command line and as the
// Exec value of a desktop entry written and read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/strings.h"
#include "text/DesktopEntry.h"
#include "text/VQWinShell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::u16string text = plat::Utf8ToUtf16(bytes);
  TCommandArgs args = ParseCommandLine(text);
  if (ParseCommandLine(FormatCommandLine(args)) != args) std::abort();
  (void)ExpandExecLine(text, {u"/f"});
  (void)ParseDesktopEntry(bytes);
  (void)FileURLToPath(text);
  // Arguments without NUL go into a desktop entry and come back unchanged.
  TCommandArgs clean;
  for (std::u16string a : args) {
    std::erase(a, u'\0');
    if (a != u"%1") clean.push_back(a);
  }
  if (clean.empty()) return 0;
  TDesktopEntryWriter w;
  w.Add("Exec", FormatExecLine(clean));
  auto keys = ParseDesktopEntry(w.Text());
  if (ExpandExecLine(keys["Exec"], {}) != clean) std::abort();
  return 0;
}
