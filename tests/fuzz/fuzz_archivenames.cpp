// Any entry name of an archive (as UTF-16 text) either is refused or comes out clean: relative, "/" separated,
// no empty, "." or ".." level, no "::", no NUL, no drive (a letter and ':'); and a clean name passes the check
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/TarvexArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string name;
  for (size_t i = 0; i + 1 < size; i += 2) name.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  std::u16string clean, reason;
  if (!CheckArchiveEntryName(name, clean, reason)) {
    if (reason.empty()) std::abort();
    return 0;
  }
  if (clean.empty() || clean[0] == u'/' || clean.back() == u'/' || clean.find(u'\\') != std::u16string::npos ||
      clean.find(u"::") != std::u16string::npos || clean.find(u'\0') != std::u16string::npos)
    std::abort();
  // A drive is an ASCII letter and ':'; any other character before ':' ("\u0475:") is an ordinary name.
  const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (clean.size() >= 2 && clean[1] == u':' && letter(clean[0])) std::abort();
  size_t start = 0;
  while (start <= clean.size()) {
    size_t end = clean.find(u'/', start);
    if (end == std::u16string::npos) end = clean.size();
    const std::u16string level = clean.substr(start, end - start);
    if (level.empty() || level == u"." || level == u"..") std::abort();
    start = end + 1;
  }
  std::u16string again, why;
  if (!CheckArchiveEntryName(clean, again, why) || again != clean) std::abort();
  return 0;
}
