// Any bytes may stand in a settings file. Reading must not crash, and whatever was read must survive
// writing and reading again: the same sections, keys and values, and every value written through the
// escaping class read back exactly.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/VQIniFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  TVQMemIniFile ini;
  ini.LoadFromBytes(bytes);
  TVQMemIniFile again;
  again.LoadFromBytes(ini.SaveToBytes());
  if (again.GetText() != ini.GetText()) std::abort();
  for (const std::u16string& section : ini.ReadSections()) {
    TIniValues values;
    ini.ReadSectionValues(section, values);
    for (const TIniValue& v : values) {
      if (again.ReadString(section, v.Name, u"\x01missing") != ini.ReadString(section, v.Name, u"")) std::abort();
      // Any text, the raw input included, round-trips through WriteString.
      TVQMemIniFile copy;
      copy.WriteString(u"S", u"k", v.Value + plat::FileNameToUnicode(bytes.substr(0, 64)));
      TVQMemIniFile back;
      back.LoadFromBytes(copy.SaveToBytes());
      if (back.ReadString(u"S", u"k", u"") != v.Value + plat::FileNameToUnicode(bytes.substr(0, 64))) std::abort();
    }
  }
  return 0;
}
