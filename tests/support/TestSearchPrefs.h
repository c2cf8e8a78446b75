// Test helper: preferences for the model's tests, with archive and document formats chosen by the end of a name
// and every other answer neutral (nothing excluded, no cache, no byte-order mark added).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/TarvexSearchPrefs.h"

namespace testsupport {

class TTestSearchPrefs : public TTarvexSearchPrefsDefaults {
 public:
  std::vector<std::pair<std::u16string, TArchiveFormat>> ArchiveEnds{
      {u".zip", afZipArchive}, {u".rar", afRAR}, {u".gz", afGZ}, {u".bz2", afBZ2}};
  std::vector<std::pair<std::u16string, TConvertFileFormat>> ConvertEnds{{u".doc", cffWord}};

  TArchiveFormat ArchiveFormatOf(std::u16string_view, std::u16string_view Name) override {
    for (const auto& [End, Format] : ArchiveEnds)
      if (Name.ends_with(End)) return Format;
    return afNone;
  }
  TConvertFileFormat ConvertFormatOf(std::u16string_view, std::u16string_view Name, TArchiveFormat) override {
    for (const auto& [End, Format] : ConvertEnds)
      if (Name.ends_with(End)) return Format;
    return cffNone;
  }
};

}  // namespace testsupport
