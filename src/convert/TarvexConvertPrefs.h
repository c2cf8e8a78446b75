// The conversion preferences: which files are documents of which format and what is done with each format,
// which files a text filter may read, where the cache of converted text lives and how large it may grow, and
// which files are opened as which kind of archive. Also the names of the cache files. The exceptions of the
// conversion path live with the search core's view of conversion (core/TarvexConverterSeam.h).
//
// TTarvexConvertPrefs adds these settings to the preferences base and answers the archive, document-format,
// text-filter and cache questions of the search. Its four mask sets (conversion, text-filter include and
// exclude, archive) are rebuilt by LoadDefaults, Load and Assign and matched by any thread, each independently
// of the others (see SharedFileMasks.h). All masks are wildcards; each conversion or archive mask reports its
// format, so a match tells the format.
//
// The default cache folder is private: "$XDG_CACHE_HOME/Velmora/Tarvex 4/Conversion Cache/" (in portable mode
// "Conversion Cache/" beside the program), made 0700. A cache folder that is a symbolic link, belongs to another
// user or lets others write into it is refused, because converted text of private documents lands there and
// the search trusts what it reads back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/TarvexPrefsBase.h"
#include "core/TarvexConverterSeam.h"  // EConvertPassword, EConvertBusy
#include "platform/exceptions.h"

// The cache size when nothing else is known: the free space where the cache lies divided by 3, in megabytes,
// at most kConvertCacheSizeMBMax; 0 (no cache) when the free space cannot be measured.
inline constexpr int32_t kConvertCacheSizeMBMax = 1024;
// The largest cache size the preferences offer, in megabytes.
inline constexpr int32_t kConvertCacheSizeMBLimit = 1000000;
int32_t DefaultCacheSizeMB(int64_t FreeBytes);

inline constexpr char16_t kCacheFolderName[] = u"Conversion Cache";
// The message the callers give when CreateCacheFolder fails.
inline constexpr char16_t kCacheFolderFailedMessage[] =
    u"The conversion cache folder specified on the File Formats tab in the preferences could not be created.";

// Whether a format can also be opened as a zipped document archive (only spreadsheet packages).
constexpr bool ConvertFormatIsZipDoc(TConvertFileFormat Format) { return Format == cffXLSX; }

// FileName without a trailing backup extension: ".bak" in any letter case, ".bak" followed by anything that
// ends with a digit (".BAK3", ".bak12"), or ".~" with a digit and anything after it up to a final "~" (".~1~").
std::u16string StripBackupExtension(std::u16string_view FileName);
// The same for a path and its name: both lose as many characters as the path's backup extension has.
void StripBackupExtensions(std::u16string& Path, std::u16string& Name);

// The masks and modes a new preference set starts with.
extern const std::array<const char16_t*, kConvertFileFormatCount> kDefaultConvertMasks;
extern const std::array<uint8_t, kConvertFileFormatCount> kDefaultConvertModes;
extern const std::array<const char16_t*, kArchiveFormatCount> kDefaultArchiveMasks;
inline constexpr char16_t kDefaultIFilterIncludeMasks[] = u"*.ppt;*.pptx;*.doc;*.doc[xm]";
inline constexpr char16_t kDefaultIFilterExcludeMasks[] = u"*.pdf;*.xls;*.xls[xm];*.txt";

class TTarvexConvertPrefs : public TTarvexBasePrefs {
 public:
  TTarvexConvertPrefs() = default;

  std::u16string ConvertCacheFolder;  // ends with "/"
  int32_t ConvertCacheSizeMBRunning = 0;
  int32_t ConvertCacheSizeMBPersist = 0;
  std::array<std::u16string, kConvertFileFormatCount> ConvertMasks;  // the cffNone entry stays empty
  std::array<bool, kConvertFileFormatCount> ConvertFailBinary{};
  std::u16string IFilterIncludeMasks;
  std::u16string IFilterExcludeMasks;
  std::array<std::u16string, kArchiveFormatCount> ArchiveMasks;  // the afNone entry stays empty
  std::array<bool, kArchiveFormatCount> ArchiveIFilter{};        // stored for afZipDoc and afCHM

  // The stored settings this class adds to section "Prefs", in the file's order (TarvexSettings.h).
  static std::span<const TSetting<TTarvexConvertPrefs>> Settings();

  void Assign(const TTarvexBasePrefs& Source) override;
  // The base's defaults and those of this class; ConvertFailBinary keeps its values.
  void LoadDefaults() override;
  void Load() override;
  void Save() override;

  void UpdateConvertMasks();
  void UpdateIFilterMasks();
  void UpdateArchiveMasks();

  TArchiveFormat ArchiveFormatOf(std::u16string_view Path, std::u16string_view Name) override;
  TArchiveFormat ArchiveIFilterOf(std::u16string_view Path, std::u16string_view Name, bool& UseIFilter) override;
  TConvertFileFormat ConvertFormatOf(std::u16string_view Path, std::u16string_view Name,
                                     TArchiveFormat ArchiveFormat) override;
  bool FailsAsBinary(TConvertFileFormat Format) override;
  bool IFilterAllowed(std::u16string_view Path, std::u16string_view Name) override;
  int IFilterIndexOf(std::u16string_view Extension) override;

  bool UsesCache() override { return ConvertCacheSizeMBRunning > 0; }
  void DisableCache() override;
  // True when the cache is not used; otherwise makes the cache folder (0700, with its missing parents) and
  // answers whether it is there afterwards and safe to use (a folder, not a link, ours, not writable by others).
  bool CreateCacheFolder() override;
  // In portable mode "Conversion Cache/" in the program's folder, else in the user's cache folder.
  static std::u16string DefaultCacheFolder();

  // The files of a cache entry: the folder named by the upper-case hexadecimal of Id >> 12 (5 digits), then the
  // hexadecimal of Id (8 digits) with ".txt" (the text) or ".dat" (the column headers).
  std::u16string CacheTextFileName(uint32_t Id) const;
  std::u16string CacheHeaderFileName(uint32_t Id) const;

 protected:
  // The free space where a cache folder lies; tests answer their own.
  virtual int64_t FreeSpaceOf(const std::u16string& Folder) const;

 private:
  TSharedFileMasks convertMasks_;
  TSharedFileMasks ifilterInclude_;
  TSharedFileMasks ifilterExclude_;
  TSharedFileMasks archiveMasks_;
};
