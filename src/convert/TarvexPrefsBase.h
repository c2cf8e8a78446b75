// The root of every preference set: the one settings file and the general search preferences.
//
// TTarvexBasePrefs finds, opens and closes the settings INI file that every program of the system shares (beside
// the program in portable mode, else "$XDG_CONFIG_HOME/Velmora/Tarvex 4/Tarvex4.ini"), and holds the general
// search preferences of its section "Prefs": hidden files, network browsing, the permanent exclusions, overwriting
// read-only files, the worker-thread counts, the temporary folder, the results' memory budget, the context limit
// and the default backup settings. The conversion preferences derive from it.
//
// A new object has every field zero, empty or false; LoadDefaults gives the defaults and Load reads the file over
// them (each key falls back to the field's current value). Every stored setting is declared once, in Settings()
// (key, default, range, load adjustment); the derived classes add tables of their own. The INI object stays open from
// the first GetIniFile until CloseIniFile, which writes it back whole through the safe writer when asked.
//
// Threads: the exclusion mask sets are matched by any thread (see SharedFileMasks.h); the other fields are
// written only by LoadDefaults, Load and Assign, on the owner's thread while no run uses the object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "convert/SharedFileMasks.h"
#include "convert/TarvexSettings.h"
#include "model/TarvexSearchPrefs.h"
#include "text/VQIniFiles.h"

inline constexpr char16_t kPrefsSection[] = u"Prefs";
inline constexpr char16_t kPortableSection[] = u"Portable";
inline constexpr char16_t kOldDriveKey[] = u"OldDrive";
inline constexpr char16_t kIniFileName[] = u"Tarvex4.ini";
// The settings folder below the user's configuration folder.
inline constexpr char16_t kSettingsSubfolder[] = u"Velmora/Tarvex 4";

inline constexpr uint16_t kResultsMemoryUsageMin = 16;    // megabytes
inline constexpr uint16_t kResultsMemoryUsageMax = 2500;  // megabytes
// The results' budget when the physical memory cannot be learnt.
inline constexpr uint16_t kResultsMemoryUsageUnknown = 1024;
inline constexpr int32_t kContextLimitDefault = 10000;
inline constexpr int32_t kContextLimitMax = 1000000;

inline constexpr char16_t kPermanentExclusionFilesDefault[] =
    u"\\.bak\\d*$;\\.~[^.]*$;^Backup [0-9]+ of;^Working copy of";
inline constexpr char16_t kPermanentExclusionFoldersDefault[] = u"^__history$;^\\.svn$";

// Worker threads kept alive by default on a machine with Processors processors: all of them up to 1, 2 for 2
// to 4, (Processors - 1) / 2 from 5 on.
int DefaultGrepThreadsMin(int Processors);
// The results' default budget in megabytes: half the physical memory, at most kResultsMemoryUsageMax.
uint16_t DefaultResultsMemoryUsage(uint64_t PhysicalBytes);
// The settings file: in portable mode "Tarvex4.ini" in the program's folder, else in the settings folder below
// the user's configuration folder (read from the environment at the call).
std::u16string SettingsFileName();

class TTarvexBasePrefs : public TTarvexSearchPrefs {
 public:
  TTarvexBasePrefs() = default;
  ~TTarvexBasePrefs() override = default;

  // Stored fields of this class not read below the conversion layer.
  std::u16string PermanentExclusionFiles;
  std::u16string PermanentExclusionFolders;
  bool PermanentExclusionRegex = false;  // the two lists are regular expressions, else wildcards
  bool ShowSkippedBinaryFiles = false;
  // Set by the preferences dialog when an archive setting changed; copied by Assign, never stored.
  bool ArchivesChanged = false;

  // The stored settings of section "Prefs" that this class holds, in the file's order (TarvexSettings.h).
  static std::span<const TSetting<TTarvexBasePrefs>> Settings();

  // Copies the stored fields and ArchivesChanged and rebuilds the mask sets; the INI object and what the last
  // load read are not copied.
  virtual void Assign(const TTarvexBasePrefs& Source);
  virtual void LoadDefaults();
  // Reads every key of section "Prefs" over the current values and remembers what the file held; the INI stays
  // open.
  void Load() override;
  // Writes every key into the INI object, but leaves a key the file holds alone while its field still has the
  // value read from it; nothing reaches the disk before CloseIniFile(true).
  virtual void Save();

  // The INI object, opened on first use.
  TVQMemIniFile& GetIniFile();
  bool IniFileOpen() const { return ini_ != nullptr; }
  // Closes the INI object, first writing it back whole when WriteBack. The object is closed even when the
  // write fails (EFCreateError or EWriteError then reach the caller; the file on disk is unchanged).
  void CloseIniFile(bool WriteBack) override;

  // Rebuilds the two exclusion mask sets from the lists.
  void UpdateExclusions();

  bool IsExcludedFile(std::u16string_view Path, std::u16string_view Name) override;
  bool IsExcludedFolder(std::u16string_view Path, std::u16string_view Name) override;

  // The answers of a preference set without conversion settings: no archive, no document format, no text
  // filter, no cache; the data format is the default with every detection but ASCII; a byte-order mark is
  // written unless the source's is preserved.
  TArchiveFormat ArchiveFormatOf(std::u16string_view Path, std::u16string_view Name) override;
  virtual TArchiveFormat ArchiveIFilterOf(std::u16string_view Path, std::u16string_view Name, bool& UseIFilter);
  // ArchiveIFilterOf under the name the file model uses.
  TArchiveFormat ArchiveFormatOfItem(std::u16string_view Path, std::u16string_view Name, bool& AsDocument) final;
  TVQEditDataFormat ReadFormatOf(std::u16string_view Path, std::u16string_view Name, bool& DetectASCII,
                                 bool& DetectUnicode, bool& DetectBinary, bool& DetectHTML, bool& DetectXML) override;
  bool WriteBOMOf(std::u16string_view Path, bool HadBOM, bool Preserve) override;
  TConvertFileFormat ConvertFormatOf(std::u16string_view Path, std::u16string_view Name,
                                     TArchiveFormat ArchiveFormat) override;
  bool FailsAsBinary(TConvertFileFormat Format) override;
  bool IFilterAllowed(std::u16string_view Path, std::u16string_view Name) override;
  int IFilterIndexOf(std::u16string_view Extension) override;
  bool UsesCache() override;
  void DisableCache() override;
  bool CreateCacheFolder() override;

 protected:
  // The machine facts the defaults and the load adjustments use; tests answer their own.
  virtual int Processors() const;
  virtual uint64_t PhysicalMemory() const;
  // What the last Load read from the file, for Save (the derived classes' keys too).
  TSettingsAsRead asRead_;

 private:
  std::unique_ptr<TVQMemIniFile> ini_;
  TSharedFileMasks fileExclusions_;
  TSharedFileMasks folderExclusions_;
};
