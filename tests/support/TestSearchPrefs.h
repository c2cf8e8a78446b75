// Test helper: preferences for the model's tests, with archive and document formats chosen by the end of a name
// and every other answer neutral (nothing excluded, no cache, no byte-order mark added).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/TarvexSearchPrefs.h"

namespace testsupport {

class TTestSearchPrefs : public TTarvexSearchPrefs {
 public:
  std::vector<std::pair<std::u16string, TArchiveFormat>> ArchiveEnds{
      {u".zip", afZipArchive}, {u".rar", afRAR}, {u".gz", afGZ}, {u".bz2", afBZ2}};
  std::vector<std::pair<std::u16string, TConvertFileFormat>> ConvertEnds{{u".doc", cffWord}};

  bool IsExcludedFile(std::u16string_view, std::u16string_view) override { return false; }
  bool IsExcludedFolder(std::u16string_view, std::u16string_view) override { return false; }
  TArchiveFormat ArchiveFormatOf(std::u16string_view, std::u16string_view Name) override {
    for (const auto& [End, Format] : ArchiveEnds)
      if (Name.ends_with(End)) return Format;
    return afNone;
  }
  TArchiveFormat ArchiveFormatOfItem(std::u16string_view Path, std::u16string_view Name, bool& AsDocument) override {
    AsDocument = false;
    return ArchiveFormatOf(Path, Name);
  }
  TConvertFileFormat ConvertFormatOf(std::u16string_view, std::u16string_view Name, TArchiveFormat) override {
    for (const auto& [End, Format] : ConvertEnds)
      if (Name.ends_with(End)) return Format;
    return cffNone;
  }
  bool FailsAsBinary(TConvertFileFormat) override { return false; }
  bool IFilterAllowed(std::u16string_view, std::u16string_view) override { return false; }
  int IFilterIndexOf(std::u16string_view) override { return -1; }
  TVQEditDataFormat ReadFormatOf(std::u16string_view, std::u16string_view, bool&, bool&, bool&, bool&, bool&) override {
    return DefaultDataFormat;
  }
  bool WriteBOMOf(std::u16string_view, bool HadBOM, bool) override { return HadBOM; }
  bool UsesCache() override { return false; }
  void DisableCache() override {}
  bool CreateCacheFolder() override { return false; }
  void Load() override {}
  void CloseIniFile(bool) override {}
};

}  // namespace testsupport
