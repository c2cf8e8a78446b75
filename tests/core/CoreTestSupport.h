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

// A fixture with preferences in place and a run controller whose action the test fills in.
class CoreTest : public ::testing::Test {
 protected:
  CoreTest() {
    Core.ActionToCompile().Reset();
    Core.ActionToCompile().ActionType = atReplace;
  }
  TTarvexAction& A() { return Core.ActionToCompile(); }
  void Compile() { Core.CompileAction(); }
  TTarvexMatcher& Main() { return *Core.MainMatcher(); }

  TTarvexSearchPrefsDefaults Prefs;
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
