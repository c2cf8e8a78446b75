// A command line handed over by another process is outside input: any UTF-16 text (up to its NUL) must parse
// without crashing, and its items must survive joining and splitting again. The walk touches the file system
// only to look names up and to read files that the text names; budgets keep such reads small.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/TarvexCommandLine.h"
#include "model/TarvexSearchPrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  static TTarvexSearchPrefsDefaults prefs;
  static TSearchPrefsScope scope(prefs);
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  {
    TTarvexCommandLine cl;
    cl.Parse(text);
  }
  PendingURL.clear();
  const auto items = SplitCommandLine(text);
  if (SplitCommandLine(JoinCommandLine(items)) != items) std::abort();
  return 0;
}
