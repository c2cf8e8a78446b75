// Preferences for the archive tests: archive formats by extension (".docx" a zipped document), no exclusions
// but files named "excluded.txt".
#pragma once

#include "model/TarvexArchive.h"
#include "model/TarvexSearchPrefs.h"

class TArchiveTestPrefs : public TTarvexSearchPrefs {
 public:
  bool IsExcludedFile(std::u16string_view, std::u16string_view Name) override { return Name == u"excluded.txt"; }
  bool IsExcludedFolder(std::u16string_view, std::u16string_view) override { return false; }
  TArchiveFormat ArchiveFormatOf(std::u16string_view, std::u16string_view Name) override {
    return DefaultArchiveFormatOfName(Name);
  }
  TArchiveFormat ArchiveFormatOfItem(std::u16string_view P, std::u16string_view N, bool& AsDocument) override {
    AsDocument = false;
    return ArchiveFormatOf(P, N);
  }
  TConvertFileFormat ConvertFormatOf(std::u16string_view, std::u16string_view, TArchiveFormat) override {
    return cffNone;
  }
  bool FailsAsBinary(TConvertFileFormat) override { return false; }
  bool IFilterAllowed(std::u16string_view, std::u16string_view) override { return false; }
  int IFilterIndexOf(std::u16string_view) override { return -1; }
  TVQEditDataFormat ReadFormatOf(std::u16string_view, std::u16string_view, bool&, bool&, bool&, bool&, bool&) override {
    return TVQEditDataFormat{};
  }
  bool WriteBOMOf(std::u16string_view, bool, bool) override { return false; }
  bool UsesCache() override { return false; }
  void DisableCache() override {}
  bool CreateCacheFolder() override { return false; }
  void Load() override {}
  void CloseIniFile(bool) override {}
};
