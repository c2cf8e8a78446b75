// The preferences that the file model and the search core read, and the one process-wide reference to them.
//
// The preference classes live in the conversion layer, above the model and the search core, because they
// also hold the conversion and archive settings and the settings file. What the lower layers read of them is
// gathered here as one abstract class: the scalar settings as plain fields (written only while no run uses
// the object, read without a lock), and the answers that depend on compiled mask sets or on the settings file
// as virtual operations (each implementation takes its own locks, so any thread may ask). The conversion
// preferences implement it; the main program's preferences derive from them and answer the data-format and
// byte-order-mark rules with their per-file rules.
//
// Start-up sets the process-wide reference once, before any thread reads it; tests put their own object in
// place with TSearchPrefsScope.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/TarvexWords.h"
#include "text/VQEditDataFormats.h"

// The document format that the conversion settings give a file.
enum TConvertFileFormat : uint8_t { cffNone, cffPDF, cffWord, cffWRI, cffWP, cffXLS, cffXLSX, cffQuattro, cffLotus123 };
// The words that name each format's keys in the settings file.
inline constexpr int kConvertFileFormatCount = cffLotus123 + 1;
inline constexpr std::string_view ConvertFileFormatWords[] = {"none", "pdf",  "word",    "wri", "wp",
                                                              "xls",  "xlsx", "quattro", "123"};
static_assert(std::size(ConvertFileFormatWords) == kConvertFileFormatCount, "one word per format");
inline constexpr TWordTable ConvertFileFormatTable{u"ConvertFileFormat", ConvertFileFormatWords,
                                                   std::size(ConvertFileFormatWords)};
inline constexpr int kArchiveFormatCount = afXAR + 1;

// What a conversion format's mode asks for a file of that format.
enum TConvertMode : uint8_t {
  cmConvert = 0,      // convert with the system's own converter
  cmBinary = 1,       // search as binary data (spreadsheet packages: open as a zipped document instead)
  cmSkip = 2,         // skip the file
  cmIFilterFirst = 3  // read through a text filter when one exists, else convert
};

class TTarvexSearchPrefs {
 public:
  TTarvexSearchPrefs() = default;
  virtual ~TTarvexSearchPrefs() = default;
  TTarvexSearchPrefs(const TTarvexSearchPrefs&) = delete;
  TTarvexSearchPrefs& operator=(const TTarvexSearchPrefs&) = delete;

  // --- Settings read without a lock ---
  bool HiddenFiles = false;        // listings include hidden files
  bool NetworkGlob = false;        // the network is enumerated in the background
  bool NetworkWorkgroup = false;   // only the own workgroup is enumerated
  bool OverwriteReadOnly = false;  // read-only files may be overwritten (write permission given back after)
  bool UseTempFolder = false;      // temporary files go to TempFolder
  std::u16string TempFolder;
  uint16_t ResultsMemoryUsage = 0;  // megabytes
  int32_t ContextLimit = 0;         // characters of one line of context
  TBackupType BackupType = btNone;  // the backup defaults of a new action
  TBackupDest BackupDest = bdSameFolder;
  std::u16string BackupLocation;
  int32_t GrepThreadsMin = 0;  // worker threads kept alive
  bool GrepThreadsLocalDrives = false;
  bool GrepThreadsNetworkDrives = false;
  std::array<uint8_t, kConvertFileFormatCount> ConvertModes{};  // a TConvertMode per format
  bool IFilterBinary = false;
  bool IFilterText = false;
  // The main program's switches; until its preferences exist, their defaults.
  bool ExpandPlaceholders = true;
  bool PreserveFileDate = false;
  bool UseRecycleBin = true;

  // --- Answers; any thread ---
  // Whether the permanent exclusions match a file (folder) by its name or full path.
  virtual bool IsExcludedFile(std::u16string_view Path, std::u16string_view Name) = 0;
  virtual bool IsExcludedFolder(std::u16string_view Path, std::u16string_view Name) = 0;
  // The archive format a file is opened as; afNone when none.
  virtual TArchiveFormat ArchiveFormatOf(std::u16string_view Path, std::u16string_view Name) = 0;
  // The same, and AsDocument true when files of that format are read through a text filter as documents
  // instead of being opened as folders.
  virtual TArchiveFormat ArchiveFormatOfItem(std::u16string_view Path, std::u16string_view Name, bool& AsDocument) = 0;
  // The document format of a file; ArchiveFormat is that of the archive the file came from (a gz or bz2
  // member is tested without its compression extension).
  virtual TConvertFileFormat ConvertFormatOf(std::u16string_view Path, std::u16string_view Name,
                                             TArchiveFormat ArchiveFormat) = 0;
  // Whether a failed conversion of the format searches the file as binary data instead.
  virtual bool FailsAsBinary(TConvertFileFormat Format) = 0;
  // Whether the text-filter masks let a file be read through a text filter.
  virtual bool IFilterAllowed(std::u16string_view Path, std::u16string_view Name) = 0;
  // The text filter registered for a lower-case extension without its dot; -1 when none.
  virtual int IFilterIndexOf(std::u16string_view Extension) = 0;
  // The data format a file without byte-order mark is read in, with the five detection switches.
  virtual TVQEditDataFormat ReadFormatOf(std::u16string_view Path, std::u16string_view Name, bool& DetectASCII,
                                         bool& DetectUnicode, bool& DetectBinary, bool& DetectHTML,
                                         bool& DetectXML) = 0;
  // Whether a written file gets a byte-order mark.
  virtual bool WriteBOMOf(std::u16string_view Path, bool HadBOM, bool Preserve) = 0;

  // --- The conversion cache ---
  virtual bool UsesCache() = 0;
  // Turns the cache off for this process (nothing is written to the settings file).
  virtual void DisableCache() = 0;
  // Makes the cache folder when the cache is used; false when it cannot be made or is unsafe.
  virtual bool CreateCacheFolder() = 0;

  // --- The settings file (one thread at a time) ---
  virtual void Load() = 0;
  virtual void CloseIniFile(bool WriteBack) = 0;
};

// Preferences that exclude nothing, open no archive, convert nothing and keep no cache: the settings fields
// at their defaults. For tools, benchmarks and tests that need preferences in place but none of their answers.
class TTarvexSearchPrefsDefaults : public TTarvexSearchPrefs {
 public:
  bool IsExcludedFile(std::u16string_view, std::u16string_view) override { return false; }
  bool IsExcludedFolder(std::u16string_view, std::u16string_view) override { return false; }
  TArchiveFormat ArchiveFormatOf(std::u16string_view, std::u16string_view) override { return afNone; }
  TArchiveFormat ArchiveFormatOfItem(std::u16string_view Path, std::u16string_view Name, bool& AsDocument) override {
    AsDocument = false;
    return ArchiveFormatOf(Path, Name);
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

// The process-wide preferences. Asking before start-up set them is a fault of the program.
TTarvexSearchPrefs& SearchPrefs();
// Whether a process-wide object is set.
bool HasSearchPrefs();
// Sets the process-wide preferences (not owned; nullptr clears) and returns the previous ones.
TTarvexSearchPrefs* SetSearchPrefs(TTarvexSearchPrefs* Prefs);

// Puts Prefs in place for its lifetime and restores the previous object afterwards (tests).
class TSearchPrefsScope {
 public:
  explicit TSearchPrefsScope(TTarvexSearchPrefs& Prefs) : previous_(SetSearchPrefs(&Prefs)) {}
  ~TSearchPrefsScope() { SetSearchPrefs(previous_); }
  TSearchPrefsScope(const TSearchPrefsScope&) = delete;
  TSearchPrefsScope& operator=(const TSearchPrefsScope&) = delete;

 private:
  TTarvexSearchPrefs* previous_;
};
