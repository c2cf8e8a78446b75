// Preferences for model tests: every answer a plain default (nothing excluded, no archive formats, no
// conversion, no text filters, no cache); tests derive and override what they need.
#pragma once

#include "model/TarvexSearchPrefs.h"

class TStubSearchPrefs : public TTarvexSearchPrefs {
 public:
  bool IsExcludedFile(std::u16string_view, std::u16string_view) override { return false; }
  bool IsExcludedFolder(std::u16string_view, std::u16string_view) override { return false; }
  TArchiveFormat ArchiveFormatOf(std::u16string_view, std::u16string_view) override { return afNone; }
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
