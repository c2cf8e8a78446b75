// The conversion preferences: document and archive formats by mask (with backup and compression extensions),
// the text-filter answers, the spreadsheet-package switch, the cache folder and sizes, and the exceptions.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "PrefsFixture.h"
#include "convert/IFilterRegistry.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/strings.h"
#include "support/ChildProcess.h"

namespace convertprefs_test {

using namespace prefstest;

namespace {
// UTF-8 form of UTF-16 text, used in failure messages and, further down, to put a path into the
// settings file.
std::string U8(std::u16string_view s) { return plat::Utf16ToUtf8(std::u16string(s)); }
}  // namespace

TEST(BackupExtensions, Stripping) {
  const struct {
    const char16_t *name, *stripped;
  } rows[] = {
      {u"letter.doc.bak", u"letter.doc"},
      {u"letter.doc.BAK3", u"letter.doc"},
      {u"letter.doc.bak12", u"letter.doc"},
      {u"letter.doc.~1~", u"letter.doc"},
      {u"letter.doc.~12~", u"letter.doc"},
      {u"letter.doc.bakup", u"letter.doc.bakup"},
      {u"letter.doc.~a~", u"letter.doc.~a~"},
      {u"letter.doc.~1", u"letter.doc.~1"},
      {u"a.ba", u"a.ba"},
      {u".bak", u".bak"},
      {u"letter.doc", u"letter.doc"},
  };
  // What counts as a backup ending shows in the kept rows: letters after .bak, a tilde form
  // without digits or without its closing tilde, and a name that is nothing but the extension all
  // stay whole.
  for (const auto& r : rows) EXPECT_EQ(StripBackupExtension(r.name), r.stripped) << U8(r.name);
  std::u16string path = u"/d/x.zip.bak2", name = u"x.zip.bak2";
  // Both strings are shortened in place and must stay in step, since the mask search is given the
  // path and the name side by side.
  StripBackupExtensions(path, name);
  EXPECT_EQ(path, u"/d/x.zip");
  EXPECT_EQ(name, u"x.zip");
}

TEST_F(PrefsTest, ConvertFormatsWithDefaultMasks) {
  TFixedPrefs p;
  p.LoadDefaults();
  const struct {
    const char16_t* name;
    TArchiveFormat archive;
    TConvertFileFormat expected;
  } rows[] = {
      {u"letter.doc", afNone, cffWord},
      {u"letter.doc.bak", afNone, cffWord},
      {u"letter.doc.bak3", afNone, cffWord},
      {u"letter.doc.bakup", afNone, cffNone},
      {u"letter.doc.~1~", afNone, cffWord},
      {u"LETTER.DOT", afNone, cffWord},
      {u"report.pdf", afNone, cffPDF},
      {u"a.wri", afNone, cffWRI},
      {u"a.wpd", afNone, cffWP},
      {u"a.xls", afNone, cffXLS},
      {u"a.xlsx", afNone, cffXLSX},
      {u"a.xlsm", afNone, cffXLSX},
      {u"a.qpw", afNone, cffQuattro},
      {u"a.wk4", afNone, cffLotus123},
      {u"report.doc.gz", afGZ, cffWord},
      {u"sheet.xls.gz", afGZ, cffXLS},
      {u"sheet.xls.bz2", afBZ2, cffXLS},
      {u"report.doc.gz", afNone, cffNone},
      {u"report.doc.gz", afZipArchive, cffNone},
      {u"notes.txt", afNone, cffNone},
  };
  // The third argument names the compression the file is being opened under. For afGZ and afBZ2
  // the outer extension is looked past, so report.doc.gz is judged as report.doc and gives
  // cffWord. With afNone or afZipArchive the name is taken as it stands, ends in .gz and matches
  // no document mask.
  for (const auto& r : rows) {
    const std::u16string path = std::u16string(u"/d/") + r.name;
    EXPECT_EQ(p.ConvertFormatOf(path, r.name, r.archive), r.expected) << U8(r.name);
  }
}

TEST_F(PrefsTest, ArchiveFormatsWithDefaultMasks) {
  TFixedPrefs p;
  p.LoadDefaults();
  const struct {
    const char16_t* name;
    TArchiveFormat expected;
  } rows[] = {
      {u"x.zip", afZipArchive}, {u"x.zip.bak2", afZipArchive},
      {u"x.jar", afZipArchive}, {u"a.7z", af7z},
      {u"a.tar", afTar},        {u"a.tgz", afTarGZ},
      {u"a.bzip2", afBZ2},      {u"a.docx", afZipDoc},
      {u"a.odt", afZipDoc},     {u"a.chm", afCHM},
      {u"a.iso", afISO},        {u"a.udf", afISO},
      {u"a.swm", afWIM},        {u"a.xar", afXAR},
      {u"a.xlsx", afNone},      {u"a.txt", afNone},
  };
  // The archive search drops backup endings as well, so x.zip.bak2 is still a zip. By default
  // a.docx is a zipped document while a.xlsx is not, because the xlsx masks belong to the
  // conversion set until that format is switched to binary.
  for (const auto& r : rows) {
    const std::u16string path = std::u16string(u"/d/") + r.name;
    EXPECT_EQ(p.ArchiveFormatOf(path, r.name), r.expected) << U8(r.name);
  }
}

TEST_F(PrefsTest, DocumentsReadThroughTextFilters) {
  TFixedPrefs p;
  p.LoadDefaults();
  // Starts out true so that the first EXPECT_FALSE proves the call writes the flag even when the
  // answer is no.
  bool asDocument = true;
  // No filter registered: a zipped document is opened as a folder.
  EXPECT_EQ(p.ArchiveFormatOfItem(u"/d/a.docx", u"a.docx", asDocument), afZipDoc);
  EXPECT_FALSE(asDocument);
  // Zero is a valid filter index; only a negative one means that no filter was found. A check for
  // a nonzero index would fail here.
  p.FilterIndex = 0;
  EXPECT_EQ(p.ArchiveFormatOfItem(u"/d/a.docx", u"a.docx", asDocument), afZipDoc);
  EXPECT_TRUE(asDocument);
  EXPECT_EQ(p.ArchiveFormatOfItem(u"/d/A.DOCX", u"A.DOCX", asDocument), afZipDoc);
  EXPECT_TRUE(asDocument);  // the registry is asked in lower case
  // Compiled help: its switch is off by default; not in the include masks either.
  EXPECT_EQ(p.ArchiveFormatOfItem(u"/d/a.chm", u"a.chm", asDocument), afCHM);
  EXPECT_FALSE(asDocument);
  // The switch is read on each call, so no mask set has to be rebuilt before the next question.
  p.ArchiveIFilter[afZipDoc] = false;
  EXPECT_EQ(p.ArchiveFormatOfItem(u"/d/a.docx", u"a.docx", asDocument), afZipDoc);
  EXPECT_FALSE(asDocument);
  // A name that is no archive is never a document here.
  EXPECT_EQ(p.ArchiveFormatOfItem(u"/d/a.doc", u"a.doc", asDocument), afNone);
  EXPECT_FALSE(asDocument);
}

TEST_F(PrefsTest, TextFilterMasks) {
  TFixedPrefs p;
  p.LoadDefaults();
  EXPECT_TRUE(p.IFilterAllowed(u"/d/a.doc", u"a.doc"));
  EXPECT_TRUE(p.IFilterAllowed(u"/d/a.pptx", u"a.pptx"));
  EXPECT_FALSE(p.IFilterAllowed(u"/d/a.pdf", u"a.pdf"));  // excluded by default
  EXPECT_FALSE(p.IFilterAllowed(u"/d/a.rtf", u"a.rtf"));  // not included
  // An empty include list lets every name through, while the exclude list still applies: a.rtf
  // becomes allowed and a.pdf stays refused. The edited text counts only once UpdateIFilterMasks
  // has rebuilt the sets.
  p.IFilterIncludeMasks.clear();
  p.UpdateIFilterMasks();
  EXPECT_TRUE(p.IFilterAllowed(u"/d/a.rtf", u"a.rtf"));
  EXPECT_FALSE(p.IFilterAllowed(u"/d/a.pdf", u"a.pdf"));
  for (const char16_t* ext : {u"docx", u"pdf", u"doc", u""}) EXPECT_EQ(IFilterIndexOf(ext), -1);
  // The plain class has no FilterIndex to answer from, so even docx, which the earlier test could
  // have accepted, comes back as -1.
  TTarvexConvertPrefs plain;
  EXPECT_EQ(plain.IFilterIndexOf(u"docx"), -1);
}

TEST_F(PrefsTest, SpreadsheetPackagesAsZippedDocuments) {
  TFixedPrefs p;
  p.LoadDefaults();
  // One mode change affects two sets: the spreadsheet-package masks leave the conversion set and
  // join the zipped documents in the archive set. Both updates are needed, otherwise a.xlsx would
  // be found in both sets or in neither.
  p.ConvertModes[cffXLSX] = cmBinary;
  p.UpdateConvertMasks();
  p.UpdateArchiveMasks();
  EXPECT_EQ(p.ConvertFormatOf(u"/d/a.xlsx", u"a.xlsx", afNone), cffNone);
  EXPECT_EQ(p.ArchiveFormatOf(u"/d/a.xlsx", u"a.xlsx"), afZipDoc);
  EXPECT_EQ(p.ArchiveFormatOf(u"/d/a.xlsm", u"a.xlsm"), afZipDoc);
  EXPECT_EQ(p.ConvertFormatOf(u"/d/a.xls", u"a.xls", afNone), cffXLS);
  // Binary mode of another format does not take it out of the conversion masks.
  p.ConvertModes[cffPDF] = cmBinary;
  p.UpdateConvertMasks();
  EXPECT_EQ(p.ConvertFormatOf(u"/d/a.pdf", u"a.pdf", afNone), cffPDF);
}

TEST_F(PrefsTest, BrokenMaskListDropsTheWholeSet) {
  TFixedPrefs p;
  p.LoadDefaults();
  // The bracket is never closed, so this mask cannot be compiled. The loss is not limited to Word:
  // a.pdf gets no answer either, although its own list is intact.
  p.ConvertMasks[cffWord] = u"*.do[ct";
  p.UpdateConvertMasks();
  EXPECT_EQ(p.ConvertFormatOf(u"/d/a.doc", u"a.doc", afNone), cffNone);
  EXPECT_EQ(p.ConvertFormatOf(u"/d/a.pdf", u"a.pdf", afNone), cffNone);
  p.ArchiveMasks[afTar] = u"*.t[ar";
  // Same rule for archives: the broken tar list also costs a.zip its format.
  p.UpdateArchiveMasks();
  EXPECT_EQ(p.ArchiveFormatOf(u"/d/a.zip", u"a.zip"), afNone);
  // Every list empty: no set, no answer.
  p.ConvertMasks.fill(u"");
  p.UpdateConvertMasks();
  EXPECT_EQ(p.ConvertFormatOf(u"/d/a.doc", u"a.doc", afNone), cffNone);
}

TEST_F(PrefsTest, FailsAsBinaryNeverForSpreadsheetPackages) {
  TFixedPrefs p;
  p.LoadDefaults();
  EXPECT_FALSE(p.FailsAsBinary(cffPDF));
  // Every switch is now on, the one for spreadsheet packages too, so the false answer for cffXLSX
  // comes from the method and not from the stored value.
  p.ConvertFailBinary.fill(true);
  EXPECT_TRUE(p.FailsAsBinary(cffPDF));
  EXPECT_TRUE(p.FailsAsBinary(cffWord));
  EXPECT_FALSE(p.FailsAsBinary(cffXLSX));
  // LoadDefaults leaves the switches as they are.
  p.LoadDefaults();
  EXPECT_TRUE(p.FailsAsBinary(cffPDF));
}

TEST_F(PrefsTest, ConversionKeysRoundTripAndZipDocCleanUp) {
  TFixedPrefs a;
  a.LoadDefaults();
  a.ConvertMasks[cffPDF] = u"*.pdf;*.ai";
  a.ConvertModes[cffWord] = cmSkip;
  a.ConvertFailBinary[cffWP] = true;
  a.IFilterBinary = false;
  a.IFilterText = true;
  a.IFilterIncludeMasks = u"*.rtf";
  a.ConvertCacheFolder = Name("cache") + u"/";
  a.ConvertCacheSizeMBRunning = 64;
  a.ConvertCacheSizeMBPersist = 32;
  a.ArchiveMasks[afRAR] = u"*.rar;*.r[0-9][0-9]";
  a.ArchiveMasks[afZipDoc] = u"*.docx;*.xlsx;*.odt";
  a.ArchiveIFilter[afCHM] = true;
  // The order matters: the values are saved and the settings file is closed before its text is
  // read back from disk below.
  a.Save();
  a.CloseIniFile(true);
  const std::string text = plat::Utf16ToUtf8(TMemIniFile(SettingsFileName()).GetText());
  for (const char* key : {"ConvertMaskspdf=", "ConvertModesword=2", "ConvertFailBinarywp=1",
                          "ConvertMasks123=", "ArchiveMasksdoczip=", "ArchiveIFilterchm=1", "ArchiveIFilterdoczip=1",
                          "ConvertCacheFolder=", "ArchiveMasksxar="})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  // Plain zip archives have no text-filter switch and the none format has no masks, so neither key
  // may appear. The search text does not hit ArchiveIFilterdoczip, where doczip follows the
  // prefix.
  EXPECT_EQ(text.find("ArchiveIFilterzip"), std::string::npos);
  EXPECT_EQ(text.find("ConvertMasksnone"), std::string::npos);

  // Starts from the defaults, so each value that differs from them below must have come from the
  // file. No update method is called either: Load has to rebuild the mask sets itself for x.ai and
  // a.r01 to be recognized.
  TFixedPrefs b;
  b.LoadDefaults();
  b.Load();
  b.CloseIniFile(false);
  EXPECT_EQ(b.ConvertFormatOf(u"/d/x.ai", u"x.ai", afNone), cffPDF);
  EXPECT_EQ(b.ConvertModes[cffWord], cmSkip);
  EXPECT_TRUE(b.FailsAsBinary(cffWP));
  EXPECT_FALSE(b.IFilterBinary);
  EXPECT_TRUE(b.IFilterText);
  EXPECT_TRUE(b.IFilterAllowed(u"/d/a.rtf", u"a.rtf"));
  EXPECT_EQ(b.ConvertCacheFolder, Name("cache") + u"/");
  EXPECT_EQ(b.ConvertCacheSizeMBRunning, 64);
  EXPECT_EQ(b.ConvertCacheSizeMBPersist, 32);
  EXPECT_EQ(b.ArchiveFormatOf(u"/d/a.r01", u"a.r01"), afRAR);
  // Spreadsheet packages leave the zipped-document list when it is loaded.
  EXPECT_EQ(b.ArchiveMasks[afZipDoc], u"*.docx;*.odt");
  EXPECT_TRUE(b.ArchiveIFilter[afCHM]);

  TFixedPrefs c;
  // Assign must leave the target with working mask sets and not just copied texts, because c is
  // questioned without any update call.
  c.Assign(b);
  EXPECT_EQ(c.ConvertFormatOf(u"/d/x.ai", u"x.ai", afNone), cffPDF);
  EXPECT_EQ(c.ArchiveFormatOf(u"/d/a.r01", u"a.r01"), afRAR);
  EXPECT_TRUE(c.IFilterAllowed(u"/d/a.rtf", u"a.rtf"));
  EXPECT_EQ(c.ConvertCacheSizeMBPersist, 32);
}

TEST_F(PrefsTest, ZipDocCleanUpForms) {
  const struct {
    const char *stored, *loaded;
  } rows[] = {
      {"*.docx;*.xlsx;*.odt", "*.docx;*.odt"},
      {"*.xls[xm];*.docx", "*.docx"},
      {"*.docx,*.xlsm", "*.docx"},
      {"*.xlsx", ""},
      {"*.docx;*.xls;*.odt", "*.docx;*.xls;*.odt"},
  };
  // Clean-up works on whole masks: one that covers only the packages, like *.xls[xm], goes
  // together with its separator, whether semicolon or comma. The older *.xls is no package and
  // stays, and a list of packages alone ends up empty.
  for (const auto& r : rows) {
    WriteIni(std::string("[Prefs]\nArchiveMasksdoczip=") + r.stored + "\n");
    TFixedPrefs p;
    p.LoadDefaults();
    p.Load();
    p.CloseIniFile(false);
    EXPECT_EQ(U8(p.ArchiveMasks[afZipDoc]), r.loaded) << r.stored;
  }
}

TEST_F(PrefsTest, InvalidConvertModeKeepsTheCurrentOne) {
  // Mode 7 is out of range, so the PDF mode keeps its default, cmConvert. The bad value does not
  // stop the loading: the next key still sets the xls mode to 1, cmBinary.
  WriteIni("[Prefs]\nConvertModespdf=7\nConvertModesxls=1\n");
  TFixedPrefs p;
  p.LoadDefaults();
  p.Load();
  p.CloseIniFile(false);
  EXPECT_EQ(p.ConvertModes[cffPDF], cmConvert);
  EXPECT_EQ(p.ConvertModes[cffXLS], cmBinary);
}

TEST(CacheDefaults, SizeFromFreeSpace) {
  const struct {
    int64_t free;
    int32_t expected;
  } rows[] = {{-1, 0}, {0, 0}, {int64_t{300} << 20, 100}, {int64_t{3} << 30, 1024}, {int64_t{1} << 40, 1024}};
  // The size is a third of the free space in megabytes, at most 1024: 300 MB gives 100, 3 GB gives
  // exactly 1024, and 1 TB is cut to 1024. A free space of -1 means it could not be measured and
  // gives 0.
  for (const auto& r : rows) EXPECT_EQ(DefaultCacheSizeMB(r.free), r.expected) << r.free;
}

TEST_F(PrefsTest, CacheDefaultsAndFolder) {
  TFixedPrefs p;
  p.FreeSpaceAnswer = int64_t{600} << 20;
  p.LoadDefaults();
  EXPECT_EQ(p.ConvertCacheFolder,
            plat::FileNameToUnicode((sandbox_.Home() / ".cache/Velmora/Tarvex 4/Conversion Cache/").string()));
  EXPECT_EQ(p.ConvertCacheSizeMBRunning, 200);
  EXPECT_EQ(p.ConvertCacheSizeMBPersist, 200);
  EXPECT_TRUE(p.UsesCache());
  ASSERT_TRUE(p.CreateCacheFolder());
  struct stat st;
  ASSERT_EQ(::stat(plat::UnicodeToFileName(p.ConvertCacheFolder).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The file name is the number as eight hex digits and the folder is its first five, so one
  // folder holds 4096 numbers. 1234567 is hex 12D687 and lands in 0012D, while 4095, hex FFF, is
  // the last number of folder 00000.
  EXPECT_EQ(p.CacheTextFileName(4096), p.ConvertCacheFolder + u"00001/00001000.txt");
  EXPECT_EQ(p.CacheTextFileName(1234567), p.ConvertCacheFolder + u"0012D/0012D687.txt");
  EXPECT_EQ(p.CacheHeaderFileName(4095), p.ConvertCacheFolder + u"00000/00000FFF.dat");
  p.DisableCache();
  EXPECT_FALSE(p.UsesCache());
  EXPECT_EQ(p.ConvertCacheSizeMBPersist, 0);
  // Without a cache nothing is made, and that is no failure.
  p.ConvertCacheFolder = Name("never") + u"/";
  EXPECT_TRUE(p.CreateCacheFolder());
  EXPECT_FALSE(std::filesystem::exists(sandbox_.Temp().Path() / "never"));
  // A free space that cannot be measured turns the cache off.
  p.FreeSpaceAnswer = -1;
  p.LoadDefaults();
  EXPECT_FALSE(p.UsesCache());
}

TEST_F(PrefsTest, PortableCacheBesideTheProgram) {
  // Both globals have to be set before LoadDefaults, which picks the cache folder and sizes from
  // them. On a removable drive the persistent size is zero, while the running size still comes
  // from the free space.
  IsRemovableDrive = true;
  AppFolder = Name("prog") + u"/";
  TFixedPrefs p;
  p.LoadDefaults();
  EXPECT_EQ(p.ConvertCacheFolder, Name("prog") + u"/Conversion Cache/");
  EXPECT_GT(p.ConvertCacheSizeMBRunning, 0);
  EXPECT_EQ(p.ConvertCacheSizeMBPersist, 0);
}

TEST_F(PrefsTest, UnsafeCacheFolderIsRefused) {
  TFixedPrefs p;
  p.LoadDefaults();
  const auto root = sandbox_.Temp().Path();
  // A link to a folder of ours.
  std::filesystem::create_directories(root / "real");
  ::chmod((root / "real").c_str(), 0700);
  // The target is ours and has mode 0700, and it is accepted under its own name at the end of the
  // test, so the link alone causes the refusal. The trailing slash below matters: a plain lstat of
  // a path ending in a slash follows the link.
  std::filesystem::create_directory_symlink(root / "real", root / "link");
  p.ConvertCacheFolder = Name("link") + u"/";
  EXPECT_FALSE(p.CreateCacheFolder());
  // A folder open to others.
  std::filesystem::create_directories(root / "open");
  ::chmod((root / "open").c_str(), 0777);
  // The mode was set with chmod because the umask could have removed the write bits for others
  // when the folder was created.
  p.ConvertCacheFolder = Name("open") + u"/";
  EXPECT_FALSE(p.CreateCacheFolder());
  // A file in the folder's place.
  testsupport::WriteBytes(root / "file", "x");
  // The parent is a regular file, so no folder can be made beneath it.
  p.ConvertCacheFolder = Name("file/sub") + u"/";
  EXPECT_FALSE(p.CreateCacheFolder());
  p.ConvertCacheFolder = Name("real") + u"/";
  EXPECT_TRUE(p.CreateCacheFolder());
}

TEST_F(PrefsTest, CacheFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const auto folder = sandbox_.Temp().Path() / "theirs";
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  // The mode is already 0700, which leaves the foreign owner as the only ground for refusal.
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  TFixedPrefs p;
  p.LoadDefaults();
  p.ConvertCacheFolder = Name("theirs") + u"/";
  EXPECT_FALSE(p.CreateCacheFolder());
}

TEST_F(PrefsTest, CacheFolderOnAMissingDriveLoadsAsTheDefault) {
  // Neither the folder nor its parent exists, so the stored path is dropped in favour of the
  // default.
  WriteIni("[Prefs]\nConvertCacheFolder=/no-such-drive/cache/\n");
  TFixedPrefs p;
  p.LoadDefaults();
  p.Load();
  p.CloseIniFile(false);
  EXPECT_EQ(p.ConvertCacheFolder, TTarvexConvertPrefs::DefaultCacheFolder());
  // A path with a drive letter and backslashes has no usable parent here and falls back in the
  // same way. The file is rewritten only after CloseIniFile, so that the next Load reads the new
  // text.
  WriteIni("[Prefs]\nConvertCacheFolder=E:\\Cache\\\n");
  p.Load();
  p.CloseIniFile(false);
  EXPECT_EQ(p.ConvertCacheFolder, TTarvexConvertPrefs::DefaultCacheFolder());
  // A folder whose parent exists is kept (and made on first use), with its trailing separator.
  WriteIni("[Prefs]\nConvertCacheFolder=" + U8(Name("mycache")) + "\n");
  p.Load();
  p.CloseIniFile(false);
  EXPECT_EQ(p.ConvertCacheFolder, Name("mycache") + u"/");
}

TEST(ConvertExceptions, Texts) {
  EXPECT_EQ(EConvertPassword().Message(),
            u"This file is password-protected.  Tarvex cannot read password-protected documents");
  EConvertBusy busy(u"busy");
  // The text must survive access through the base class, as in a handler that catches Exception.
  const Exception& base = busy;
  EXPECT_EQ(base.Message(), u"busy");
}

TEST_F(PrefsTest, ProcessWidePreferences) {
  TFixedPrefs p;
  p.LoadDefaults();
  // Takes out whatever preferences are installed, so the test starts with none, and keeps the
  // pointer to put back at the end.
  TTarvexSearchPrefs* before = SetSearchPrefs(nullptr);
  EXPECT_FALSE(HasSearchPrefs());
  {
    // The scope installs p and on leaving the block restores the former state, which is none here.
    TSearchPrefsScope scope(p);
    EXPECT_EQ(&SearchPrefs(), &p);
    EXPECT_TRUE(SearchPrefs().IsExcludedFile(u"/d/a.bak", u"a.bak"));
    bool asDocument = true;
    EXPECT_EQ(SearchPrefs().ArchiveFormatOfItem(u"/d/a.docx", u"a.docx", asDocument), afZipDoc);
  }
  EXPECT_FALSE(HasSearchPrefs());
  SetSearchPrefs(before);
}

// Workers ask while the owner rebuilds the sets: every answer belongs wholly to the old or the new lists.
TEST_F(PrefsTest, RebuildsNeverRaceMatches) {
  TFixedPrefs p;
  p.LoadDefaults();
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      while (!stop.load()) {
        // Either the default regex list (a.bak excluded, a.log not) or the wildcard list (both excluded).
        const bool bak = p.IsExcludedFile(u"/d/a.bak", u"a.bak");
        // Both lists exclude a.bak, so a false answer can only come from a set caught empty or
        // half built.
        if (!bak) ++wrong;
        // The archive lists never change, but their set is rebuilt 200 times; a worker that met an
        // emptied set would get afNone.
        if (p.ArchiveFormatOf(u"/d/a.zip", u"a.zip") != afZipArchive) ++wrong;
      }
    });
  for (int i = 0; i < 200; ++i) {
    // The flag and the list text belong together and are both set before UpdateExclusions, since
    // *.bak;*.log is no valid regular expression.
    p.PermanentExclusionRegex = (i % 2) == 0;
    p.PermanentExclusionFiles = p.PermanentExclusionRegex ? u"\\.bak$" : u"*.bak;*.log";
    p.UpdateExclusions();
    p.UpdateArchiveMasks();
  }
  // Must come before the joins, as the workers loop until they see it. The count is read once all
  // of them have ended.
  stop = true;
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace convertprefs_test
