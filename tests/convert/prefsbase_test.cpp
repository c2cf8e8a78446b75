// The preferences base: the settings file's place, opening and closing it, every key of section "Prefs" with
// its default and its load adjustments, and the permanent exclusions.
#include <sys/stat.h>

#include "PrefsFixture.h"
#include "platform/exceptions.h"
#include "platform/strings.h"
#include "text/VQWinShell.h"

using namespace prefstest;
using testsupport::ReadBytes;

TEST(PrefsDefaults, GrepThreadsMinFromProcessors) {
  const struct {
    int processors, expected;
  } rows[] = {{0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {16, 7}};
  for (const auto& r : rows) EXPECT_EQ(DefaultGrepThreadsMin(r.processors), r.expected) << r.processors;
}

TEST(PrefsDefaults, ResultsMemoryUsageFromPhysicalMemory) {
  EXPECT_EQ(DefaultResultsMemoryUsage(uint64_t{2} << 30), 1024);
  EXPECT_EQ(DefaultResultsMemoryUsage(uint64_t{16} << 30), 2500);
  EXPECT_EQ(DefaultResultsMemoryUsage(uint64_t{5000} << 21), 2500);
  EXPECT_EQ(DefaultResultsMemoryUsage(uint64_t{2499} << 21), 2499);
  // A system that does not tell its memory still gets a working budget.
  EXPECT_EQ(DefaultResultsMemoryUsage(0), kResultsMemoryUsageUnknown);
}

TEST_F(PrefsTest, NewObjectIsEmptyAndLoadDefaultsFillsTheTable) {
  TFixedPrefs p;
  EXPECT_FALSE(p.NetworkWorkgroup);
  EXPECT_EQ(p.ContextLimit, 0);
  EXPECT_FALSE(p.IsExcludedFile(u"/d/a.bak", u"a.bak"));
  p.ProcessorsAnswer = 16;
  p.MemoryAnswer = uint64_t{2} << 30;
  p.LoadDefaults();
  EXPECT_FALSE(p.HiddenFiles);
  EXPECT_FALSE(p.NetworkGlob);
  EXPECT_TRUE(p.NetworkWorkgroup);
  EXPECT_EQ(p.PermanentExclusionFiles, u"\\.bak\\d*$;\\.~[^.]*$;^Backup [0-9]+ of;^Working copy of");
  EXPECT_EQ(p.PermanentExclusionFolders, u"^__history$;^\\.svn$");
  EXPECT_TRUE(p.PermanentExclusionRegex);
  EXPECT_FALSE(p.OverwriteReadOnly);
  EXPECT_EQ(p.GrepThreadsMin, 7);
  EXPECT_TRUE(p.GrepThreadsLocalDrives);
  EXPECT_TRUE(p.GrepThreadsNetworkDrives);
  EXPECT_EQ(p.TempFolder, TSystemFolders().TempFolder);
  EXPECT_EQ(p.TempFolder.back(), u'/');
  EXPECT_FALSE(p.UseTempFolder);
  EXPECT_EQ(p.ResultsMemoryUsage, 1024);
  EXPECT_EQ(p.ContextLimit, 10000);
  EXPECT_TRUE(p.ShowSkippedBinaryFiles);
  EXPECT_EQ(p.BackupType, btMultiName);
  EXPECT_EQ(p.BackupDest, bdSameFolder);
  EXPECT_EQ(p.BackupLocation, u"");
  // The main program's switches keep their defaults until its own preferences exist.
  EXPECT_TRUE(p.ExpandPlaceholders);
  EXPECT_FALSE(p.PreserveFileDate);
  EXPECT_TRUE(p.UseRecycleBin);
}

TEST_F(PrefsTest, DefaultExclusions) {
  TFixedPrefs p;
  p.LoadDefaults();
  const struct {
    const char16_t* name;
    bool file, folder;
  } rows[] = {
      {u"a.bak", true, false},     {u"a.BAK12", true, false},           {u"a.~1~", true, false},
      {u"a.~tmp", true, false},    {u"Backup 3 of x.txt", true, false}, {u"Working copy of y", true, false},
      {u"a.bakup", false, false},  {u"notes.txt", false, false},        {u".svn", false, true},
      {u"__history", false, true}, {u"my__history", false, false},      {u"src", false, false},
  };
  for (const auto& r : rows) {
    const std::u16string path = std::u16string(u"/d/") + r.name;
    EXPECT_EQ(p.IsExcludedFile(path, r.name), r.file) << plat::Utf16ToUtf8(r.name);
    EXPECT_EQ(p.IsExcludedFolder(path, r.name), r.folder) << plat::Utf16ToUtf8(r.name);
  }
}

// Assigning the lists in force again keeps their compiled set; a change of the text or of the kind (regular
// expression or wildcard) of the same text compiles anew.
TEST_F(PrefsTest, ExclusionsReassignedKeepOrRecompile) {
  TFixedPrefs p;
  p.LoadDefaults();
  p.PermanentExclusionFolders = u"";
  const struct {
    const char16_t* files;
    bool regex;
    bool c, abc;  // whether "c" and "abc" are excluded
  } rows[] = {
      {u"a?c", true, true, true},   {u"a?c", true, true, true},    // "a?c" finds a "c" anywhere
      {u"a?c", false, false, true}, {u"a?c", false, false, true},  // the wildcard takes one letter before "c"
      {u"a?c", true, true, true},   {u"b?c", false, false, false}, {u"", false, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.files) + (r.regex ? " regex" : " wildcard"));
    p.PermanentExclusionFiles = r.files;
    p.PermanentExclusionRegex = r.regex;
    p.UpdateExclusions();
    EXPECT_EQ(p.IsExcludedFile(u"/d/c", u"c"), r.c);
    EXPECT_EQ(p.IsExcludedFile(u"/d/abc", u"abc"), r.abc);
  }
}

TEST_F(PrefsTest, ExclusionListsEmptyBrokenAndWildcard) {
  TFixedPrefs p;
  p.LoadDefaults();
  p.PermanentExclusionFiles = u"";
  p.UpdateExclusions();
  EXPECT_FALSE(p.IsExcludedFile(u"/d/a.bak", u"a.bak"));
  // A list that does not parse disables the exclusions instead of excluding everything or nothing partly.
  p.PermanentExclusionFiles = u"\\.bak$;(unclosed";
  p.UpdateExclusions();
  EXPECT_FALSE(p.IsExcludedFile(u"/d/a.bak", u"a.bak"));
  EXPECT_TRUE(p.IsExcludedFolder(u"/d/.svn", u".svn"));
  p.PermanentExclusionRegex = false;
  p.PermanentExclusionFiles = u"*.o;*/build/*.tmp";
  p.PermanentExclusionFolders = u"node_modules";
  p.UpdateExclusions();
  EXPECT_TRUE(p.IsExcludedFile(u"/d/x.o", u"x.o"));
  EXPECT_FALSE(p.IsExcludedFile(u"/d/x.obj", u"x.obj"));
  EXPECT_TRUE(p.IsExcludedFile(u"/d/build/a.tmp", u"a.tmp"));
  EXPECT_FALSE(p.IsExcludedFile(u"/d/src/a.tmp", u"a.tmp"));
  EXPECT_TRUE(p.IsExcludedFolder(u"/d/node_modules", u"node_modules"));
  EXPECT_FALSE(p.IsExcludedFolder(u"/d/.svn", u".svn"));
}

TEST_F(PrefsTest, SettingsFileUnderTheConfigFolder) {
  EXPECT_EQ(SettingsFileName(), plat::FileNameToUnicode(IniPath().string()));
  TFixedPrefs p;
  p.LoadDefaults();
  p.Save();
  EXPECT_TRUE(p.IniFileOpen());
  EXPECT_FALSE(std::filesystem::exists(IniPath()));  // nothing on disk before CloseIniFile(true)
  p.CloseIniFile(true);
  EXPECT_FALSE(p.IniFileOpen());
  const std::string bytes = ReadBytes(IniPath());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));  // UTF-16 LE with its mark
  struct stat st;
  ASSERT_EQ(::stat(IniPath().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  // Written whole through the safe writer: nothing else is left in the folder.
  EXPECT_EQ(testsupport::Listing(IniPath().parent_path()), std::vector<std::string>{"Tarvex4.ini"});
}

TEST_F(PrefsTest, SaveAndLoadRoundTrip) {
  TFixedPrefs a;
  a.LoadDefaults();
  a.HiddenFiles = true;
  a.NetworkWorkgroup = false;
  a.PermanentExclusionFiles = u" *.log";  // a leading blank survives the file
  a.PermanentExclusionRegex = false;
  a.OverwriteReadOnly = true;
  a.GrepThreadsMin = 3;
  a.GrepThreadsNetworkDrives = false;
  a.TempFolder = Name("tmp") + u"/";
  std::filesystem::create_directories(sandbox_.Temp().Path() / "tmp");
  a.UseTempFolder = true;
  a.ResultsMemoryUsage = 700;
  a.ContextLimit = 123;
  a.ShowSkippedBinaryFiles = false;
  a.BackupType = btHistory;
  a.BackupDest = bdFolderTree;
  a.BackupLocation = u"/backups/%Y";
  a.Save();
  a.CloseIniFile(true);

  TFixedPrefs b;
  b.LoadDefaults();
  b.Load();
  EXPECT_TRUE(b.HiddenFiles);
  EXPECT_FALSE(b.NetworkWorkgroup);
  EXPECT_EQ(b.PermanentExclusionFiles, u" *.log");
  EXPECT_FALSE(b.PermanentExclusionRegex);
  EXPECT_TRUE(b.IsExcludedFile(u"/d/a.log", u"a.log"));
  EXPECT_TRUE(b.OverwriteReadOnly);
  EXPECT_EQ(b.GrepThreadsMin, 3);
  EXPECT_FALSE(b.GrepThreadsNetworkDrives);
  EXPECT_EQ(b.TempFolder, a.TempFolder);
  EXPECT_TRUE(b.UseTempFolder);
  EXPECT_EQ(b.ResultsMemoryUsage, 700);
  EXPECT_EQ(b.ContextLimit, 123);
  EXPECT_FALSE(b.ShowSkippedBinaryFiles);
  EXPECT_EQ(b.BackupType, btHistory);
  EXPECT_EQ(b.BackupDest, bdFolderTree);
  EXPECT_EQ(b.BackupLocation, u"/backups/%Y");
  EXPECT_TRUE(b.IniFileOpen());  // Load leaves the file open
  b.CloseIniFile(false);

  TFixedPrefs c;
  c.Assign(b);
  EXPECT_TRUE(c.IsExcludedFile(u"/d/a.log", u"a.log"));
  EXPECT_EQ(c.BackupLocation, u"/backups/%Y");
  EXPECT_FALSE(c.IniFileOpen());
}

TEST_F(PrefsTest, LoadAdjustments) {
  const struct {
    const char* stored;
    int processors, expected;
  } rows[] = {{"50", 4, 4}, {"0", 4, 1}, {"-3", 4, 1}, {"3", 4, 3}, {"2", 1, 1}};
  for (const auto& r : rows) {
    WriteIni(std::string("[Prefs]\nGrepThreadsMin=") + r.stored + "\n");
    TFixedPrefs p;
    p.ProcessorsAnswer = r.processors;
    p.LoadDefaults();
    p.Load();
    p.CloseIniFile(false);
    EXPECT_EQ(p.GrepThreadsMin, r.expected) << r.stored << " on " << r.processors;
  }
  // The low bits of the integers are kept; a backup type or destination past the last value keeps the
  // current one.
  WriteIni("[Prefs]\nResultsMemoryUsage=70000\nBackupType=260\nBackupDest=2\n");
  TFixedPrefs p;
  p.LoadDefaults();
  p.Load();
  p.CloseIniFile(false);
  EXPECT_EQ(p.ResultsMemoryUsage, 70000 - 65536);
  EXPECT_EQ(p.BackupType, btMultiName);
  EXPECT_EQ(p.BackupDest, bdSingleFolder);
  WriteIni("[Prefs]\nBackupType=200\nBackupDest=9\n");
  p.Load();
  p.CloseIniFile(false);
  EXPECT_EQ(p.BackupType, btMultiName);
  EXPECT_EQ(p.BackupDest, bdSingleFolder);
}

TEST_F(PrefsTest, UseTempFolderNeedsAnExistingFolder) {
  const std::string missing = plat::Utf16ToUtf8(Name("gone"));
  WriteIni("[Prefs]\nUseTempFolder=1\nTempFolder=" + missing + "\n");
  TFixedPrefs p;
  p.LoadDefaults();
  p.Load();
  p.CloseIniFile(false);
  EXPECT_FALSE(p.UseTempFolder);
  EXPECT_EQ(p.TempFolder, Name("gone"));
  std::filesystem::create_directories(sandbox_.Temp().Path() / "gone");
  p.Load();
  p.CloseIniFile(false);
  EXPECT_TRUE(p.UseTempFolder);
}

TEST_F(PrefsTest, MissingFileAndKeysKeepTheDefaults) {
  TFixedPrefs p;
  p.LoadDefaults();
  p.Load();
  EXPECT_EQ(p.ContextLimit, 10000);
  EXPECT_TRUE(p.IsExcludedFile(u"/d/a.bak", u"a.bak"));
  p.CloseIniFile(false);
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

TEST_F(PrefsTest, CloseWithoutWritingDiscardsChanges) {
  WriteIni("[Prefs]\nContextLimit=55\n");
  TFixedPrefs p;
  TVQMemIniFile& ini = p.GetIniFile();
  EXPECT_EQ(&ini, &p.GetIniFile());  // one object until closed
  ini.WriteInteger(kPrefsSection, u"ContextLimit", 77);
  ini.WriteString(u"Other", u"Key", u"v");
  p.CloseIniFile(false);
  EXPECT_EQ(p.GetIniFile().ReadInteger(kPrefsSection, u"ContextLimit", 0), 55);
  EXPECT_FALSE(p.GetIniFile().SectionExists(u"Other"));
  p.CloseIniFile(false);
  p.CloseIniFile(true);  // nothing open: nothing happens
  // Other sections survive a save of the preferences.
  p.GetIniFile().WriteString(u"Other", u"Key", u"v");
  p.Save();
  p.CloseIniFile(true);
  EXPECT_EQ(p.GetIniFile().ReadString(u"Other", u"Key", u""), u"v");
  p.CloseIniFile(false);
}

TEST_F(PrefsTest, FailingWriteClosesAndReports) {
  TFixedPrefs p;
  p.LoadDefaults();
  p.Save();
  // The settings file's place is taken by a folder: the write fails and the error reaches the caller.
  std::filesystem::create_directories(IniPath());
  EXPECT_THROW(p.CloseIniFile(true), EStreamError);
  EXPECT_FALSE(p.IniFileOpen());
}

TEST_F(PrefsTest, PortableSettingsBesideTheProgramAndOldDrive) {
  IsRemovableDrive = true;
  AppFolder = Name("prog") + u"/";
  AppDrive = u"/media/f";
  std::filesystem::create_directories(sandbox_.Temp().Path() / "prog");
  EXPECT_EQ(SettingsFileName(), Name("prog/Tarvex4.ini"));
  testsupport::WriteBytes(sandbox_.Temp().Path() / "prog/Tarvex4.ini",
                          "[Portable]\nOldDrive=/media/e\n[Prefs]\nTempFolder=/media/e/tmp/\n"
                          "BackupLocation=/media/ef/backups\n");
  TFixedPrefs p;
  p.LoadDefaults();
  p.Load();
  EXPECT_EQ(RememberedDrive, u"/media/e");
  EXPECT_EQ(p.TempFolder, u"/media/f/tmp/");
  EXPECT_EQ(p.BackupLocation, u"/media/ef/backups");  // shares only a prefix with the old drive
  p.CloseIniFile(false);
  // No settings folder is made in portable mode.
  EXPECT_FALSE(std::filesystem::exists(IniPath().parent_path()));

  // The old drive equal to the current one leaves paths as they are.
  testsupport::WriteBytes(sandbox_.Temp().Path() / "prog/Tarvex4.ini",
                          "[Portable]\nOldDrive=/media/f\n[Prefs]\nTempFolder=/media/e/tmp/\n");
  TFixedPrefs q;
  q.LoadDefaults();
  q.Load();
  q.CloseIniFile(false);
  EXPECT_EQ(RememberedDrive, u"");
  EXPECT_EQ(q.TempFolder, u"/media/e/tmp/");
}

TEST_F(PrefsTest, BaseAnswersWithoutConversionSettings) {
  TTarvexBasePrefs p;
  p.LoadDefaults();
  bool use = true;
  EXPECT_EQ(p.ArchiveFormatOf(u"/d/a.zip", u"a.zip"), afNone);
  EXPECT_EQ(p.ArchiveFormatOfItem(u"/d/a.docx", u"a.docx", use), afNone);
  EXPECT_FALSE(use);
  EXPECT_EQ(p.ConvertFormatOf(u"/d/a.pdf", u"a.pdf", afNone), cffNone);
  bool ascii = true, unicode = false, binary = false, html = false, xml = false;
  EXPECT_EQ(p.ReadFormatOf(u"/d/a.txt", u"a.txt", ascii, unicode, binary, html, xml), DefaultDataFormat);
  EXPECT_FALSE(ascii);
  EXPECT_TRUE(unicode && binary && html && xml);
  EXPECT_TRUE(p.WriteBOMOf(u"/d/a.txt", false, false));
  EXPECT_FALSE(p.WriteBOMOf(u"/d/a.txt", false, true));
  EXPECT_TRUE(p.WriteBOMOf(u"/d/a.txt", true, true));
}
