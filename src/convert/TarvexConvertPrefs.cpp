// The conversion preferences: defaults, loading and saving their keys, rebuilding the mask sets, the answers
// the search asks of them, backup-extension stripping and the cache folder.
#include "convert/TarvexConvertPrefs.h"

#include "convert/IFilterRegistry.h"
#include "pattern/VQRegexFunctions.h"
#include "platform/paths.h"
#include "platform/storage.h"
#include "platform/strings.h"
#include "text/AppLocation.h"
#include "text/VQWinShell.h"

// Keeps the conversion settings in one table of descriptions and answers which archive or document
// format a name belongs to. Defaults, Load, Save and Assign all walk that table, and each of them
// that changes the fields then rebuilds the mask sets. A lookup strips a backup extension, matches
// the name against a set and reads the format from the tag of the matching mask. The mask sets are
// derived state: whoever changes masks or modes directly must call the Update methods before the
// next lookup.
const std::array<const char16_t*, kConvertFileFormatCount> kDefaultConvertMasks = {u"",
                                                                                   u"*.pdf",
                                                                                   u"*.do[ct]",
                                                                                   u"*.wri",
                                                                                   u"*.wp;*.wp[d456]",
                                                                                   u"*.xls",
                                                                                   u"*.xls[xm]",
                                                                                   u"*.wq[12];*.wb[123];*.qpw;*.wkq",
                                                                                   u"*.wk[s134]"};
// Indexed by format, like the masks above; only the third entry, the one for "*.do[ct]", prefers a
// text filter.
const std::array<uint8_t, kConvertFileFormatCount> kDefaultConvertModes = {
    cmConvert, cmConvert, cmIFilterFirst, cmConvert, cmConvert, cmConvert, cmConvert, cmConvert, cmConvert};
const std::array<const char16_t*, kArchiveFormatCount> kDefaultArchiveMasks = {
    u"",
    u"*.zip;*.[ejw]ar;*.xpi",
    u"*.7z",
    u"*.tar",
    u"*.tgz;*.tar.gz",
    u"*.tbz;*.tbz2;*.tar.bz2;*.tar.bzip2",
    u"*.gz",
    u"*.bz2;*.bzip2",
    u"*.doc[xm];*.ppt[xm];*.xps;*.od[bcfgimpst];*.epub;*.kmz;*.ae[as];*.hmxz;*.hmskin",
    u"*.chm;*.hxs",
    u"*.arj",
    u"*.cab",
    u"*.deb",
    u"*.iso;*.[mu]df",
    u"*.lha;*.lzh",
    u"*.rar",
    u"*.rpm",
    u"*.wim;*.swm",
    u"*.xar"};

// A third of the free space in whole megabytes, capped at kConvertCacheSizeMBMax. With 3 GiB free,
// 3221225472 / 3 / 1048576 gives 1024 before the cap. A negative amount gives 0. The comparison is
// made in 64 bits, so the cast only sees a value within the cap.
int32_t DefaultCacheSizeMB(int64_t FreeBytes) {
  if (FreeBytes < 0) return 0;
  const int64_t megabytes = FreeBytes / 3 / (int64_t{1} << 20);
  return static_cast<int32_t>(megabytes < kConvertCacheSizeMBMax ? megabytes : kConvertCacheSizeMBMax);
}

namespace {

// The tags of the masks: one object per format, living as long as the process, so a match reports its format.
struct TConvertFileFormatObject {
  uint8_t Format;
};
struct TArchiveFormatObject {
  uint8_t Format;
};
constexpr auto MakeConvertTags() {
  std::array<TConvertFileFormatObject, kConvertFileFormatCount> tags{};
  // Each tag's number equals its index, so &gConvertTags[f] always leads back to format f.
  for (int i = 0; i < kConvertFileFormatCount; ++i) tags[i].Format = static_cast<uint8_t>(i);
  return tags;
}
constexpr auto MakeArchiveTags() {
  std::array<TArchiveFormatObject, kArchiveFormatCount> tags{};
  for (int i = 0; i < kArchiveFormatCount; ++i) tags[i].Format = static_cast<uint8_t>(i);
  return tags;
}
// The mask sets hold pointers into these two arrays, so they must not move or go away while a
// preferences object is in use.
std::array<TConvertFileFormatObject, kConvertFileFormatCount> gConvertTags = MakeConvertTags();
std::array<TArchiveFormatObject, kArchiveFormatCount> gArchiveTags = MakeArchiveTags();

// The last extension of a name or path with its dot, as plat::ExtractFileExt gives it, without a copy.
std::u16string_view LastExtension(std::u16string_view Name) {
  // Searches from the end and stops at a path delimiter, so a dot in a folder name is not taken
  // for an extension. "a.tar.gz" gives ".gz"; "dir.d/file" gives nothing.
  for (size_t i = Name.size(); i > 0; --i) {
    const char16_t c = Name[i - 1];
    if (plat::IsPathDelimiter(c)) return {};
    // A dot that begins the name starts no extension: ".profile" and "dir/.profile" both give an
    // empty view.
    if (c == u'.') return i >= 2 && !plat::IsPathDelimiter(Name[i - 2]) ? Name.substr(i - 1) : std::u16string_view();
  }
  return {};
}

// The length of Name's backup extension; 0 when it has none.
size_t BackupExtensionLength(std::u16string_view Name) {
  const std::u16string_view ext = LastExtension(Name);
  // The shortest forms, ".bak" and ".~1~", have four characters. The check also makes the index
  // accesses below valid.
  if (ext.size() < 4) return 0;
  auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  // After ".bak" the last character must be a digit: ".bak" and ".bak2" count, ".bakery" does not.
  if (plat::StartsWithTextAscii(ext, u".bak")) return ext.size() == 4 || isDigit(ext.back()) ? ext.size() : 0;
  // Numbered backups such as ".~12~", where the length is 5.
  if (ext[1] == u'~' && isDigit(ext[2]) && ext.back() == u'~') return ext.size();
  return 0;
}

size_t LastExtensionLength(std::u16string_view Name) { return LastExtension(Name).size(); }

// Shortens Text by Tail when it ends with it (a name shorter than its path's extension, or one that does not
// share it, is left alone).
void DropTail(std::u16string_view& Text, std::u16string_view Tail) {
  // The size test comes first because substr with a wrapped-around position would throw.
  if (Text.size() >= Tail.size() && Text.substr(Text.size() - Tail.size()) == Tail) Text.remove_suffix(Tail.size());
}

// Strips the last extension of Path (of Name when Path is empty) from both, when lengthOf says it is one.
void StripBoth(std::u16string_view& Path, std::u16string_view& Name, size_t (*lengthOf)(std::u16string_view)) {
  // Path decides alone when it is given, and Name only follows. This keeps the two in step, since
  // the same tail is cut from both.
  const std::u16string_view judged = Path.empty() ? Name : Path;
  const size_t length = lengthOf(judged);
  if (length == 0) return;
  // The tail is a view of the original characters, so it stays readable after DropTail has
  // shortened Path or Name.
  const std::u16string_view tail = judged.substr(judged.size() - length);
  DropTail(Path, tail);
  DropTail(Name, tail);
}

// The afZipDoc clean-up: spreadsheet-package masks belong to the spreadsheet settings alone.
constexpr char16_t kZipDocSpreadsheetMasks[] = u"(?:^|\\G|([:;,]+))\\*\\.xls(?:\\w|\\[\\w+\\])(?(1)|(?:$|[:;,]+))";

}  // namespace

std::u16string StripBackupExtension(std::u16string_view FileName) {
  // Takes off one backup extension at most: "report.doc.bak" becomes "report.doc", and "a.bak.bak"
  // becomes "a.bak".
  return std::u16string(FileName.substr(0, FileName.size() - BackupExtensionLength(FileName)));
}

void StripBackupExtensions(std::u16string& Path, std::u16string& Name) {
  // The views do the judging and the strings are cut afterwards. Resizing is enough because only
  // characters at the end are removed.
  std::u16string_view path(Path), name(Name);
  StripBoth(path, name, BackupExtensionLength);
  Path.resize(path.size());
  Name.resize(name.size());
}

// --- Defaults, loading, saving ---

std::span<const TSetting<TTarvexConvertPrefs>> TTarvexConvertPrefs::Settings() {
  using O = TTarvexConvertPrefs;
  const std::u16string s = kPrefsSection;
  // Built once, on the first call, and shared by all preference objects. The entries therefore
  // hold member pointers and indexes, never a particular object.
  static const TSettingTable<O> table = [&] {
    TSettingTable<O> t;
    // Starts at cffPDF because cffNone has no masks, mode or key of its own.
    for (int f = cffPDF; f < kConvertFileFormatCount; ++f) {
      const std::u16string word = ConvertFileFormatTable.WordText(f);
      const auto i = static_cast<size_t>(f);
      t.push_back(
          ElementSetting<O>(s, u"ConvertMasks" + word, TSettingKind::Text, &O::ConvertMasks, i).Defaults([i](const O&) {
            return TSettingValue(std::u16string(kDefaultConvertMasks[i]));
          }));
      // A mode of no meaning keeps the current one.
      t.push_back(ElementSetting<O>(s, u"ConvertModes" + word, TSettingKind::Int, &O::ConvertModes, i)
                      .Defaults([i](const O&) { return TSettingValue(int32_t{kDefaultConvertModes[i]}); })
                      .Range(cmConvert, cmIFilterFirst, TOutOfRange::Keep));
      // No default: a new set starts with none, and the defaults leave the user's choices alone.
      t.push_back(ElementSetting<O>(s, u"ConvertFailBinary" + word, TSettingKind::Bool, &O::ConvertFailBinary, i));
    }
    t.push_back(BoolSetting<O>(s, u"IFilterBinary", &O::IFilterBinary, true));
    t.push_back(BoolSetting<O>(s, u"IFilterText", &O::IFilterText, false));
    t.push_back(TextSetting<O>(s, u"IFilterIncludeMasks", &O::IFilterIncludeMasks, kDefaultIFilterIncludeMasks));
    t.push_back(TextSetting<O>(s, u"IFilterExcludeMasks", &O::IFilterExcludeMasks, kDefaultIFilterExcludeMasks));
    // A folder whose place no longer exists (a drive that is gone: its parent folder is missing) gives the default.
    t.push_back(TextSetting<O>(s, u"ConvertCacheFolder", &O::ConvertCacheFolder, std::nullopt)
                    .Defaults([](const O&) { return TSettingValue(DefaultCacheFolder()); })
                    .Read([](const O&, TSettingValue V) {
                      // Only an absolute path is accepted, and only its parent has to exist: for
                      // "/data/cache/" that is "/data/". The folder itself may be missing, as
                      // CreateCacheFolder makes it later.
                      const std::u16string folder = RelocatePath(std::get<std::u16string>(V));
                      if (folder.empty() || folder[0] != plat::PathDelim ||
                          !plat::FolderExists(plat::ExtractFilePath(plat::ExcludeTrailingPathDelimiter(folder))))
                        return TSettingValue(DefaultCacheFolder());
                      return TSettingValue(plat::IncludeTrailingPathDelimiter(folder));
                    }));
    t.push_back(
        IntSetting<O>(s, u"ConvertCacheSizeMBRunning", &O::ConvertCacheSizeMBRunning, std::nullopt)
            .Defaults([](const O& P) { return TSettingValue(DefaultCacheSizeMB(P.FreeSpaceOf(P.ConvertCacheFolder))); })
            .Range(0, kConvertCacheSizeMBLimit, TOutOfRange::Accept));
    // A portable program keeps no cache between runs.
    t.push_back(
        IntSetting<O>(s, u"ConvertCacheSizeMBPersist", &O::ConvertCacheSizeMBPersist, std::nullopt)
            .Defaults([](const O& P) { return TSettingValue(IsRemovableDrive ? 0 : P.ConvertCacheSizeMBRunning); })
            .Range(0, kConvertCacheSizeMBLimit, TOutOfRange::Accept));
    for (int a = afZipArchive; a < kArchiveFormatCount; ++a) {
      const auto i = static_cast<size_t>(a);
      TSetting<O> masks =
          ElementSetting<O>(s, u"ArchiveMasks" + ArchiveFormatTable.WordText(a), TSettingKind::Text, &O::ArchiveMasks,
                            i)
              .Defaults([i](const O&) { return TSettingValue(std::u16string(kDefaultArchiveMasks[i])); });
      // Spreadsheet-package masks belong to the spreadsheet settings alone. Every match holds "*.xls": a list
      // without one (most) is left alone, since compiling the regex costs more than the rest of the load.
      if (a == afZipDoc)
        masks.OnRead = [](const O&, TSettingValue V) {
          const std::u16string& list = std::get<std::u16string>(V);
          if (list.find(u"*.xls") == std::u16string::npos) return V;
          // Removes each such mask with one neighbouring separator run, so the list stays well
          // formed. From "*.docx;*.xlsx;*.pptx" the match is ";*.xlsx", leaving "*.docx;*.pptx".
          // At the start of a list it takes the separator behind instead: "*.xlsx;*.docx" becomes
          // "*.docx".
          return TSettingValue(RegexReplaceAll(list, kZipDocSpreadsheetMasks, u""));
        };
      t.push_back(std::move(masks));
    }
    // Only these two formats have a key for the filter choice; it starts on for afZipDoc and off
    // for afCHM.
    for (TArchiveFormat a : {afZipDoc, afCHM})
      t.push_back(ElementSetting<O>(s, u"ArchiveIFilter" + ArchiveFormatTable.WordText(a), TSettingKind::Bool,
                                    &O::ArchiveIFilter, a)
                      .Defaults([a](const O&) { return TSettingValue(a == afZipDoc); }));
    return t;
  }();
  return table;
}

// Copies the stored settings and rebuilds the mask sets from them instead of copying the sets. A
// source of another preferences class hands over only the base part and leaves the conversion
// settings as they are.
void TTarvexConvertPrefs::Assign(const TTarvexBasePrefs& Source) {
  TTarvexBasePrefs::Assign(Source);
  const auto* source = dynamic_cast<const TTarvexConvertPrefs*>(&Source);
  if (!source) return;
  CopySettings<TTarvexConvertPrefs>(*this, *source, Settings());
  UpdateConvertMasks();
  UpdateIFilterMasks();
  UpdateArchiveMasks();
}

void TTarvexConvertPrefs::LoadDefaults() {
  TTarvexBasePrefs::LoadDefaults();
  ArchiveIFilter.fill(false);  // only two formats store theirs
  DefaultSettings<TTarvexConvertPrefs>(*this, Settings());
  UpdateConvertMasks();
  UpdateIFilterMasks();
  UpdateArchiveMasks();
}

// The sets are rebuilt last, because they are compiled from the mask texts and modes just read.
void TTarvexConvertPrefs::Load() {
  TTarvexBasePrefs::Load();
  ReadSettings<TTarvexConvertPrefs>(GetIniFile(), *this, Settings(), &asRead_);
  UpdateConvertMasks();
  UpdateIFilterMasks();
  UpdateArchiveMasks();
}

void TTarvexConvertPrefs::Save() {
  TTarvexBasePrefs::Save();
  // Passes the same asRead_ that Load passes to ReadSettings, so both work on one record of the
  // stored values.
  WriteSettings<TTarvexConvertPrefs>(GetIniFile(), *this, Settings(), &asRead_);
}

// --- Mask sets ---

void TTarvexConvertPrefs::UpdateConvertMasks() {
  std::vector<TMaskList> lists;
  for (int f = cffPDF; f < kConvertFileFormatCount; ++f) {
    if (ConvertMasks[f].empty()) continue;
    // A zip-document format in binary mode is left out here and added to the archive set by
    // UpdateArchiveMasks. The two methods must run together after a change of mode, or such a file
    // would match in both sets or in neither.
    if (ConvertModes[f] == cmBinary && ConvertFormatIsZipDoc(static_cast<TConvertFileFormat>(f))) continue;
    lists.push_back({ConvertMasks[f], &gConvertTags[f]});
  }
  // Replaces the whole set at once, so masks that were removed from the settings do not linger.
  convertMasks_.Assign(std::move(lists), false);
}

void TTarvexConvertPrefs::UpdateIFilterMasks() {
  ifilterInclude_.AssignList(IFilterIncludeMasks, false);
  ifilterExclude_.AssignList(IFilterExcludeMasks, false);
}

void TTarvexConvertPrefs::UpdateArchiveMasks() {
  std::vector<TMaskList> lists;
  for (int a = afZipArchive; a < kArchiveFormatCount; ++a)
    if (!ArchiveMasks[a].empty()) lists.push_back({ArchiveMasks[a], &gArchiveTags[a]});
  // The counterpart of the skip in UpdateConvertMasks: these masks carry the afZipDoc tag, so the
  // files are treated as zip documents instead of being converted.
  for (int f = cffPDF; f < kConvertFileFormatCount; ++f)
    if (ConvertFormatIsZipDoc(static_cast<TConvertFileFormat>(f)) && ConvertModes[f] == cmBinary &&
        !ConvertMasks[f].empty())
      lists.push_back({ConvertMasks[f], &gArchiveTags[afZipDoc]});
  archiveMasks_.Assign(std::move(lists), false);
}

// --- Answers ---

TArchiveFormat TTarvexConvertPrefs::ArchiveFormatOf(std::u16string_view Path, std::u16string_view Name) {
  std::u16string_view path(Path), name(Name);
  // Works on views, so the caller's names are unchanged. "site.zip.bak" is judged as "site.zip".
  StripBoth(path, name, BackupExtensionLength);
  void* tag = nullptr;
  if (!archiveMasks_.Matches(path, name, &tag) || !tag) return afNone;
  // The cast relies on archiveMasks_ holding nothing but pointers into gArchiveTags.
  return static_cast<TArchiveFormat>(static_cast<const TArchiveFormatObject*>(tag)->Format);
}

TArchiveFormat TTarvexConvertPrefs::ArchiveIFilterOf(std::u16string_view Path, std::u16string_view Name,
                                                     bool& UseIFilter) {
  const TArchiveFormat format = ArchiveFormatOf(Path, Name);
  // The filter questions come after the archive set is released: a filter lookup may take its time.
  UseIFilter = false;
  // The cheap tests come first: the stored choice for the format, then the masks. The registry is
  // asked only when both allow it, and the archive format is returned whatever the answer.
  if (format == afNone || !ArchiveIFilter[format] || !IFilterAllowed(Path, Name)) return format;
  const std::u16string_view ext = LastExtension(Name);
  if (ext.size() <= 1) return format;
  UseIFilter = IFilterIndexOf(plat::LowerCaseAscii(ext.substr(1))) >= 0;
  return format;
}

TConvertFileFormat TTarvexConvertPrefs::ConvertFormatOf(std::u16string_view Path, std::u16string_view Name,
                                                        TArchiveFormat ArchiveFormat) {
  std::u16string_view path(Path), name(Name);
  StripBoth(path, name, BackupExtensionLength);
  // A gz or bz2 file holds one document, so the name beneath the packing extension decides.
  // "letter.doc.gz.bak" loses ".bak" above and ".gz" here, then matches "*.do[ct]". The backup
  // extension has to go first, or ".bak" would be removed in place of ".gz".
  if (ArchiveFormat == afGZ || ArchiveFormat == afBZ2) StripBoth(path, name, LastExtensionLength);
  void* tag = nullptr;
  if (!convertMasks_.Matches(path, name, &tag) || !tag) return cffNone;
  return static_cast<TConvertFileFormat>(static_cast<const TConvertFileFormatObject*>(tag)->Format);
}

bool TTarvexConvertPrefs::FailsAsBinary(TConvertFileFormat Format) {
  // cffXLSX never fails as binary, whatever is stored for it. The range test stands before the
  // array access and guards it.
  return Format != cffXLSX && Format < kConvertFileFormatCount && ConvertFailBinary[Format];
}

bool TTarvexConvertPrefs::IFilterAllowed(std::u16string_view Path, std::u16string_view Name) {
  // Exclusion wins over inclusion: a name that matches both lists is refused. Without any include
  // masks, every name that is not excluded is allowed.
  if (ifilterExclude_.Matches(Path, Name)) return false;
  return !ifilterInclude_.Present() || ifilterInclude_.Matches(Path, Name);
}

// The leading "::" selects the registry's function; without it the method would call itself.
int TTarvexConvertPrefs::IFilterIndexOf(std::u16string_view Extension) { return ::IFilterIndexOf(Extension); }

// --- The cache ---

void TTarvexConvertPrefs::DisableCache() {
  // Both sizes have to go, since the persistent one is stored separately and would otherwise keep
  // its value.
  ConvertCacheSizeMBRunning = 0;
  ConvertCacheSizeMBPersist = 0;
}

bool TTarvexConvertPrefs::CreateCacheFolder() {
  // Without a cache there is nothing to create, and that counts as success.
  if (!UsesCache()) return true;
  try {
    // Mode 0700 leaves the folder to its owner alone, because the cache holds the text of the
    // user's documents.
    if (ConvertCacheFolder.empty() || !plat::ForceFolders(ConvertCacheFolder, 0700)) return false;
    const std::string folder = plat::UnicodeToFileName(plat::ExcludeTrailingPathDelimiter(ConvertCacheFolder));
    // A folder that already existed keeps the permissions it had, so it is checked after the
    // creation step; 077 covers the group and other bits.
    return plat::CheckOwnFolder(folder, 077) == plat::TFolderFault::None;
  } catch (const std::exception&) {
    return false;
  }
}

std::u16string TTarvexConvertPrefs::DefaultCacheFolder() {
  // On a removable drive the cache stays beside the program instead of in the user's cache folder
  // on the host.
  if (IsRemovableDrive) return AppFolder + kCacheFolderName + u"/";
  return TSystemFolders().Cache + kSettingsSubfolder + u"/" + kCacheFolderName + u"/";
}

int64_t TTarvexConvertPrefs::FreeSpaceOf(const std::u16string& Folder) const { return plat::FreeSpaceOf(Folder); }

namespace {
std::u16string Hex(uint32_t Value, int Digits) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text(static_cast<size_t>(Digits), u'0');
  // Fills from the right, one hex digit for each four bits. Shorter values keep their leading
  // zeros, and bits beyond Digits are dropped.
  for (int i = Digits - 1; i >= 0; --i, Value >>= 4) text[static_cast<size_t>(i)] = kDigits[Value & 15];
  return text;
}
}  // namespace

std::u16string TTarvexConvertPrefs::CacheTextFileName(uint32_t Id) const {
  // The upper 20 bits name a subfolder, so at most 4,096 ids share one: 0x0001A2B3 gives
  // "0001A/0001A2B3.txt". No separator is put after ConvertCacheFolder, so that setting must end
  // with one.
  return ConvertCacheFolder + Hex(Id >> 12, 5) + u"/" + Hex(Id, 8) + u".txt";
}

std::u16string TTarvexConvertPrefs::CacheHeaderFileName(uint32_t Id) const {
  // Must build the same folder and base name as CacheTextFileName, since the shared id is all that
  // ties a header file to its text.
  return ConvertCacheFolder + Hex(Id >> 12, 5) + u"/" + Hex(Id, 8) + u".dat";
}
