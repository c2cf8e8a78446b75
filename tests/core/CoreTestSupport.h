// Helpers of the search-core tests: preferences with the placeholder switch, actions built field by field,
// compiled through the run controller's compiling half, and buffers of the three kinds the paths read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/TarvexCore.h"
#include "model/TarvexSearchPrefs.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataUnicodeString.h"

class TCoreTestPrefs : public TTarvexSearchPrefs {
 public:
  bool IsExcludedFile(std::u16string_view, std::u16string_view) override { return false; }
  bool IsExcludedFolder(std::u16string_view, std::u16string_view) override { return false; }
  TArchiveFormat ArchiveFormatOf(std::u16string_view, std::u16string_view) override { return afNone; }
  TArchiveFormat ArchiveFormatOfItem(std::u16string_view, std::u16string_view, bool& AsDocument) override {
    AsDocument = false;
    return afNone;
  }
  TConvertFileFormat ConvertFormatOf(std::u16string_view, std::u16string_view, TArchiveFormat) override {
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

// A fixture with preferences in place and a run controller whose action the test fills in.
class CoreTest : public ::testing::Test {
 protected:
  CoreTest() {
    Core.Action = std::make_unique<TTarvexAction>();
    Core.Action->Reset();
    Core.Action->ActionType = atReplace;
  }
  TTarvexAction& A() { return *Core.Action; }
  void Compile() { Core.CompileAction(); }
  TTarvexMatcher& Main() { return *Core.MainMatcher(); }

  TCoreTestPrefs Prefs;
  TSearchPrefsScope Scope{Prefs};
  TTarvexCore Core;
};

inline std::unique_ptr<TVQEditorDataUnicodeString> Utf16(std::u16string_view Text) {
  return std::make_unique<TVQEditorDataUnicodeString>(std::u16string(Text));
}

// A block buffer in an ASCII-compatible format: the byte path reads it.
inline TVQEditorDataBufferedPtr Bytes(std::u16string_view Text, TVQEditDataFormat Format = dfWin1252) {
  return TVQEditorDataBuffered::CreateFromText(Text, Format);
}

inline std::u16string TextOf(const TVQEditorData& D) {
  std::u16string S;
  D.GetText(S);
  return S;
}
