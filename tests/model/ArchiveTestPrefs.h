// Preferences for the archive tests: archive formats by the built-in extensions (".docx" a zipped document);
// files named "excluded.txt" are excluded.
#pragma once

#include "StubSearchPrefs.h"
#include "model/TarvexArchive.h"

class TArchiveTestPrefs : public TStubSearchPrefs {
 public:
  bool IsExcludedFile(std::u16string_view, std::u16string_view Name) override { return Name == u"excluded.txt"; }
  TArchiveFormat ArchiveFormatOf(std::u16string_view, std::u16string_view Name) override {
    return DefaultArchiveFormatOfName(Name);
  }
};
