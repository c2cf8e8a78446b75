// Shared pieces of the preference tests: a preference set with fixed machine facts, and a sandbox whose XDG
// folders and program location are the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "convert/TarvexConvertPrefs.h"
#include "support/TestFolders.h"
#include "text/AppLocation.h"

namespace prefstest {

// Conversion preferences on a machine the test describes.
class TFixedPrefs : public TTarvexConvertPrefs {
 public:
  int ProcessorsAnswer = 4;
  uint64_t MemoryAnswer = uint64_t{8} << 30;
  int64_t FreeSpaceAnswer = int64_t{300} << 20;
  int FilterIndex = -1;  // what the text-filter registry answers for "docx" and "chm"

  int IFilterIndexOf(std::u16string_view Extension) override {
    return Extension == u"docx" || Extension == u"chm" ? FilterIndex : -1;
  }

 protected:
  int Processors() const override { return ProcessorsAnswer; }
  uint64_t PhysicalMemory() const override { return MemoryAnswer; }
  int64_t FreeSpaceOf(const std::u16string&) const override { return FreeSpaceAnswer; }
};

// The program's location, saved and restored around a test that changes it.
class TSavedAppLocation {
 public:
  TSavedAppLocation()
      : folder_(AppFolder), drive_(AppDrive), remembered_(RememberedDrive), removable_(IsRemovableDrive) {}
  ~TSavedAppLocation() {
    AppFolder = folder_;
    AppDrive = drive_;
    RememberedDrive = remembered_;
    IsRemovableDrive = removable_;
  }

 private:
  std::u16string folder_, drive_, remembered_;
  bool removable_;
};

// A test with its own HOME and XDG folders and a program that is not portable.
class PrefsTest : public ::testing::Test {
 protected:
  PrefsTest() { IsRemovableDrive = false; }
  std::u16string Name(const std::string& leaf) const { return sandbox_.Temp().Name(leaf); }
  // The settings file as the tests expect to find it.
  std::filesystem::path IniPath() const { return sandbox_.Home() / ".config/Velmora/Tarvex 4/Tarvex4.ini"; }
  // Writes the settings file as UTF-8 text (the INI class reads that too).
  void WriteIni(const std::string& text) {
    std::filesystem::create_directories(IniPath().parent_path());
    testsupport::WriteBytes(IniPath(), text);
  }

  TSavedAppLocation location_;
  testsupport::TUserSandbox sandbox_;
};

}  // namespace prefstest
