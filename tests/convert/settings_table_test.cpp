// The declared settings of the search and conversion preferences: every key round-trips through the settings file,
// a setting nobody changed is written back exactly as it was read, and a file with the empty lists and zeros that
// a window without defaults once wrote is read as the user's choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "PrefsFixture.h"
#include "convert/TarvexConvertPrefs.h"
#include "platform/strings.h"
#include "text/VQIniFiles.h"

namespace {

using namespace prefstest;
namespace fs = std::filesystem;

// A value of the setting's kind that differs from Current and that a load keeps as it is.
TSettingValue Other(const std::u16string& Key, const TSettingValue& Current, int32_t Min, int32_t Max,
                    const std::u16string& Folder) {
  if (const bool* b = std::get_if<bool>(&Current)) return !*b;
  if (const int32_t* i = std::get_if<int32_t>(&Current)) {
    if (Min > std::numeric_limits<int32_t>::min() && Max < std::numeric_limits<int32_t>::max())
      return *i == Min ? Min + 1 : Min;
    return *i + 7;
  }
  // Folders must exist for the load to keep them.
  if (Key == u"ConvertCacheFolder" || Key == u"TempFolder") return Folder + u"/" + Key + u"/";
  return u"*.k" + Key.substr(0, 3) + u";x" + std::get<std::u16string>(Current).substr(0, 2);
}

template <class TOwner>
void ChangeEvery(TOwner& P, std::span<const TSetting<TOwner>> Table, const std::u16string& Folder) {
  for (const TSetting<TOwner>& s : Table) {
    const TSettingValue other = Other(s.Key, s.Get(P), s.Min, s.MaxOf(P), Folder);
    if (const auto* text = std::get_if<std::u16string>(&other); text && text->back() == u'/')
      fs::create_directories(plat::Utf16ToUtf8(*text));
    s.Set(P, other);
  }
}

template <class TOwner>
void ExpectSame(const TOwner& A, const TOwner& B, std::span<const TSetting<TOwner>> Table) {
  for (const TSetting<TOwner>& s : Table) EXPECT_TRUE(s.Get(A) == s.Get(B)) << plat::Utf16ToUtf8(s.Key);
}

std::string Bytes(const fs::path& P) { return testsupport::ReadBytes(P); }

TEST_F(PrefsTest, EveryDeclaredKeyRoundTripsThroughTheFile) {
  const std::u16string folder = Name("folders");
  TFixedPrefs a;
  a.LoadDefaults();
  ChangeEvery<TTarvexBasePrefs>(a, TTarvexBasePrefs::Settings(), folder);
  ChangeEvery<TTarvexConvertPrefs>(a, TTarvexConvertPrefs::Settings(), folder);
  a.Save();
  a.CloseIniFile(true);

  // Every key once, in section "Prefs".
  TMemIniFile ini(SettingsFileName());
  std::set<std::u16string> keys;
  for (const auto& s : TTarvexBasePrefs::Settings()) keys.insert(s.Key);
  for (const auto& s : TTarvexConvertPrefs::Settings()) keys.insert(s.Key);
  EXPECT_EQ(keys.size(), TTarvexBasePrefs::Settings().size() + TTarvexConvertPrefs::Settings().size());
  for (const std::u16string& k : keys) EXPECT_TRUE(ini.ValueExists(u"Prefs", k)) << plat::Utf16ToUtf8(k);

  TFixedPrefs b;
  b.LoadDefaults();
  b.Load();
  b.CloseIniFile(false);
  ExpectSame<TTarvexBasePrefs>(a, b, TTarvexBasePrefs::Settings());
  ExpectSame<TTarvexConvertPrefs>(a, b, TTarvexConvertPrefs::Settings());
  // The copy takes every declared setting too.
  TFixedPrefs c;
  c.Assign(b);
  ExpectSame<TTarvexBasePrefs>(a, c, TTarvexBasePrefs::Settings());
  ExpectSame<TTarvexConvertPrefs>(a, c, TTarvexConvertPrefs::Settings());
}

TEST_F(PrefsTest, DefaultsComeFromTheDeclarations) {
  TFixedPrefs p;
  p.ProcessorsAnswer = 16;
  p.LoadDefaults();
  EXPECT_EQ(p.GrepThreadsMin, 7);
  EXPECT_EQ(p.ContextLimit, kContextLimitDefault);
  EXPECT_EQ(p.ResultsMemoryUsage, kResultsMemoryUsageMax);
  for (int a = afZipArchive; a < kArchiveFormatCount; ++a) EXPECT_EQ(p.ArchiveMasks[a], kDefaultArchiveMasks[a]) << a;
  for (int f = cffPDF; f < kConvertFileFormatCount; ++f) EXPECT_EQ(p.ConvertMasks[f], kDefaultConvertMasks[f]) << f;
  EXPECT_EQ(p.ArchiveFormatOf(u"/d/a.zip", u"a.zip"), afZipArchive);
  EXPECT_EQ(p.ConvertFormatOf(u"/d/a.pdf", u"a.pdf", afNone), cffPDF);
}

// What the window without defaults wrote: every list empty, zeros where the core never defaults to zero.
TEST_F(PrefsTest, EmptyListsAndZerosAFaultyWindowWroteStayTheUsersChoice) {
  std::string text = "[Prefs]\nGrepThreadsMin=0\nContextLimit=0\nResultsMemoryUsage=0\n";
  for (int a = afZipArchive; a < kArchiveFormatCount; ++a)
    text += "ArchiveMasks" + plat::Utf16ToUtf8(ArchiveFormatTable.WordText(a)) + "=\n";
  for (int f = cffPDF; f < kConvertFileFormatCount; ++f)
    text += "ConvertMasks" + plat::Utf16ToUtf8(ConvertFileFormatTable.WordText(f)) + "=\n";
  WriteIni(text);
  TFixedPrefs p;
  p.LoadDefaults();
  p.Load();
  EXPECT_EQ(p.GrepThreadsMin, 1);  // at least one worker, as ever
  EXPECT_EQ(p.ContextLimit, 0);
  EXPECT_EQ(p.ResultsMemoryUsage, 0);
  for (int a = afZipArchive; a < kArchiveFormatCount; ++a) EXPECT_EQ(p.ArchiveMasks[a], u"") << a;
  EXPECT_EQ(p.ArchiveFormatOf(u"/d/a.zip", u"a.zip"), afNone);
  EXPECT_EQ(p.ConvertFormatOf(u"/d/a.pdf", u"a.pdf", afNone), cffNone);
  // Saved unchanged, those keys keep their text; the keys the file lacked are added after them.
  p.Save();
  p.CloseIniFile(true);
  TMemIniFile ini(SettingsFileName());
  EXPECT_EQ(ini.ReadString(u"Prefs", u"GrepThreadsMin", u"?"), u"0");
  EXPECT_EQ(ini.ReadString(u"Prefs", u"ArchiveMaskszip", u"?"), u"");
  EXPECT_EQ(ini.ReadString(u"Prefs", u"ContextLimit", u"?"), u"0");
  EXPECT_EQ(ini.ReadString(u"Prefs", u"HiddenFiles", u"?"), u"0");
}

TEST_F(PrefsTest, SettingsNobodyChangedAreWrittenBackAsRead) {
  // Values a load must adjust (a thread count past the processors, a backup kind of no meaning, a number with
  // a leading zero, a Boolean written as "true") stay as typed while nobody changes them.
  WriteIni(
      "[Prefs]\nGrepThreadsMin=50\nBackupType=300\nContextLimit=0042\nHiddenFiles=1\nArchiveMasksrar=*.rar\n"
      "ConvertModespdf=9\nResultsMemoryUsage=70000\n");
  TFixedPrefs p;
  p.LoadDefaults();
  p.Load();
  EXPECT_EQ(p.GrepThreadsMin, 4);
  EXPECT_EQ(p.BackupType, btMultiName);
  EXPECT_EQ(p.ContextLimit, 42);
  EXPECT_EQ(p.ConvertModes[cffPDF], cmConvert);
  EXPECT_EQ(p.ResultsMemoryUsage, 70000 & 0xFFFF);
  p.Save();
  p.CloseIniFile(true);
  const std::string first = Bytes(IniPath());
  TMemIniFile ini(SettingsFileName());
  for (const auto& [key, value] :
       std::initializer_list<std::pair<const char16_t*, const char16_t*>>{{u"GrepThreadsMin", u"50"},
                                                                          {u"BackupType", u"300"},
                                                                          {u"ContextLimit", u"0042"},
                                                                          {u"ArchiveMasksrar", u"*.rar"},
                                                                          {u"ConvertModespdf", u"9"},
                                                                          {u"ResultsMemoryUsage", u"70000"}})
    EXPECT_EQ(ini.ReadString(u"Prefs", key, u"?"), value) << plat::Utf16ToUtf8(key);

  // A second load and save leaves the file as it is, byte for byte.
  TFixedPrefs q;
  q.LoadDefaults();
  q.Load();
  q.Save();
  q.CloseIniFile(true);
  EXPECT_EQ(Bytes(IniPath()), first);

  // A changed setting is written; the others stay as typed.
  TFixedPrefs r;
  r.LoadDefaults();
  r.Load();
  r.GrepThreadsMin = 3;
  r.Save();
  r.CloseIniFile(true);
  TMemIniFile after(SettingsFileName());
  EXPECT_EQ(after.ReadString(u"Prefs", u"GrepThreadsMin", u"?"), u"3");
  EXPECT_EQ(after.ReadString(u"Prefs", u"ContextLimit", u"?"), u"0042");
}

}  // namespace
