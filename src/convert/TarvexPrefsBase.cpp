// The preferences base: the settings file's location, opening and closing, and the keys of section "Prefs"
// with their defaults and load adjustments.
#include "convert/TarvexPrefsBase.h"

#include <algorithm>

#include "platform/exceptions.h"
#include "platform/storage.h"
#include "platform/sysinfo.h"
#include "text/AppLocation.h"
#include "text/VQWinShell.h"

// Holds the base settings, their defaults and their way to and from the settings file, together
// with neutral answers for the questions a derived class may override. One static table describes
// the settings, and Assign, LoadDefaults, Load and Save all work from it, so a row added there
// takes part in all four. GetIniFile opens the file on first use and keeps it in memory; Save
// changes that copy and CloseIniFile(true) writes it out. The exclusion masks are built from the
// text settings and have to be rebuilt whenever those change. The thread default leaves 0 and 1 as
// they are, gives 2 for up to 4 processors, and (8 - 1) / 2 = 3 for 8.
int DefaultGrepThreadsMin(int Processors) {
  if (Processors <= 1) return Processors;
  if (Processors <= 4) return 2;
  return (Processors - 1) / 2;
}

// Half of the physical memory in megabytes: 8 GiB gives 8589934592 / 2097152 = 4096 before the
// cap. The cap is applied ahead of the cast, so a large machine cannot wrap round in 16 bits. Zero
// bytes means the size is not known and gets its own default.
uint16_t DefaultResultsMemoryUsage(uint64_t PhysicalBytes) {
  if (PhysicalBytes == 0) return kResultsMemoryUsageUnknown;
  const uint64_t megabytes = PhysicalBytes / 2097152;
  return static_cast<uint16_t>(megabytes < kResultsMemoryUsageMax ? megabytes : kResultsMemoryUsageMax);
}

namespace {
// The user's settings folder (no trailing "/").
std::u16string SettingsFolder() { return TSystemFolders().AppData + kSettingsSubfolder; }
}  // namespace

std::u16string SettingsFileName() {
  // Joined without a separator, so AppFolder has to end with "/"; SettingsFolder does not, and
  // gets one below.
  if (IsRemovableDrive) return AppFolder + kIniFileName;
  return SettingsFolder() + u"/" + kIniFileName;
}

int TTarvexBasePrefs::Processors() const { return plat::ProcessorCount(); }

uint64_t TTarvexBasePrefs::PhysicalMemory() const { return plat::PhysicalMemoryBytes(); }

TVQMemIniFile& TTarvexBasePrefs::GetIniFile() {
  // Later calls share the same copy, so they see values written but not yet saved. The reference
  // holds until CloseIniFile.
  if (ini_) return *ini_;
  // A settings folder that cannot be made is not reported here: the INI is then empty, and the write in
  // CloseIniFile(true) reports the failure.
  if (!IsRemovableDrive) plat::ForceFolders(SettingsFolder(), 0700);
  ini_ = std::make_unique<TVQMemIniFile>(SettingsFileName());
  // Done on opening, and so before Load reads any path setting through RelocatePath.
  if (IsRemovableDrive) RememberOldDrive(ini_->ReadString(kPortableSection, kOldDriveKey, u""));
  return *ini_;
}

void TTarvexBasePrefs::CloseIniFile(bool WriteBack) {
  // Moving the pointer out first leaves ini_ empty even if UpdateFile throws, so the next
  // GetIniFile reads the file anew. Without WriteBack, unsaved changes are dropped here.
  std::unique_ptr<TVQMemIniFile> ini = std::move(ini_);
  if (ini && WriteBack) ini->UpdateFile();
}

std::span<const TSetting<TTarvexBasePrefs>> TTarvexBasePrefs::Settings() {
  using O = TTarvexBasePrefs;
  const std::u16string s = kPrefsSection;
  const auto relocate = [](const O&, TSettingValue V) {
    return TSettingValue(RelocatePath(std::get<std::u16string>(V)));
  };
  // The low bits the field keeps, before the range test.
  const auto low8 = [](const O&, TSettingValue V) {
    return TSettingValue(static_cast<int32_t>(static_cast<uint8_t>(std::get<int32_t>(V))));
  };
  // Built once, on the first call, and kept until the program ends, so the returned span stays
  // valid. Values that depend on the machine or on the object are therefore given as functions
  // taking the object, not computed while the table is built.
  static const TSettingTable<O> table = [&] {
    TSettingTable<O> t;
    t.push_back(BoolSetting<O>(s, u"HiddenFiles", &O::HiddenFiles, false));
    t.push_back(BoolSetting<O>(s, u"NetworkGlob", &O::NetworkGlob, false));
    t.push_back(BoolSetting<O>(s, u"NetworkWorkgroup", &O::NetworkWorkgroup, true));
    t.push_back(
        TextSetting<O>(s, u"PermanentExclusionFiles", &O::PermanentExclusionFiles, kPermanentExclusionFilesDefault));
    t.push_back(TextSetting<O>(s, u"PermanentExclusionFolders", &O::PermanentExclusionFolders,
                               kPermanentExclusionFoldersDefault));
    t.push_back(BoolSetting<O>(s, u"PermanentExclusionRegex", &O::PermanentExclusionRegex, true));
    t.push_back(BoolSetting<O>(s, u"OverwriteReadOnly", &O::OverwriteReadOnly, false));
    // Never more worker threads than processors, and at least one.
    t.push_back(IntSetting<O>(s, u"GrepThreadsMin", &O::GrepThreadsMin, std::nullopt)
                    .Defaults([](const O& P) { return TSettingValue(DefaultGrepThreadsMin(P.Processors())); })
                    .Range(
                        1, [](const O& P) { return std::max(1, P.Processors()); }, TOutOfRange::Clamp));
    t.push_back(BoolSetting<O>(s, u"GrepThreadsLocalDrives", &O::GrepThreadsLocalDrives, true));
    t.push_back(BoolSetting<O>(s, u"GrepThreadsNetworkDrives", &O::GrepThreadsNetworkDrives, true));
    // There is no fixed default; the system's temporary folder is looked up when defaults are
    // applied. Relocation concerns only a path that was read.
    t.push_back(TextSetting<O>(s, u"TempFolder", &O::TempFolder, std::nullopt)
                    .Defaults([](const O&) { return TSettingValue(TSystemFolders().TempFolder); })
                    .Read(relocate));
    // Only a folder that is there can take the temporary files.
    t.push_back(BoolSetting<O>(s, u"UseTempFolder", &O::UseTempFolder, false).Read([](const O& P, TSettingValue V) {
      // Looks at P.TempFolder, so the TempFolder row has to stand before this one. A stored true
      // turns into false when that folder is empty or missing.
      return TSettingValue(std::get<bool>(V) && !P.TempFolder.empty() && plat::FolderExists(P.TempFolder));
    }));
    t.push_back(
        IntSetting<O>(s, u"ResultsMemoryUsage", &O::ResultsMemoryUsage, std::nullopt)
            .Defaults([](const O& P) { return TSettingValue(int32_t{DefaultResultsMemoryUsage(P.PhysicalMemory())}); })
            .Read([](const O&, TSettingValue V) {
              // Keeps the low 16 bits before the range is tested: 70000 becomes 70000 - 65536 =
              // 4464.
              return TSettingValue(static_cast<int32_t>(static_cast<uint16_t>(std::get<int32_t>(V))));
            })
            .Range(kResultsMemoryUsageMin, kResultsMemoryUsageMax, TOutOfRange::Accept));
    t.push_back(IntSetting<O>(s, u"ContextLimit", &O::ContextLimit, kContextLimitDefault)
                    .Range(0, kContextLimitMax, TOutOfRange::Accept));
    t.push_back(BoolSetting<O>(s, u"ShowSkippedBinaryFiles", &O::ShowSkippedBinaryFiles, true));
    // Every later use indexes the word tables with these two: a number past the last value keeps the current one.
    t.push_back(IntSetting<O>(s, u"BackupType", &O::BackupType, btMultiName)
                    .Read(low8)
                    .Range(btNone, btHistory, TOutOfRange::Keep));
    t.push_back(IntSetting<O>(s, u"BackupDest", &O::BackupDest, bdSameFolder)
                    .Read(low8)
                    .Range(bdSameFolder, bdNumberedArchive, TOutOfRange::Keep));
    t.push_back(TextSetting<O>(s, u"BackupLocation", &O::BackupLocation, u"").Read(relocate));
    return t;
  }();
  return table;
}

// ArchivesChanged has no row in the table and is copied by hand; another field outside the table
// would need the same. The masks are rebuilt from the copied text, while the open INI and asRead_
// are not taken over here.
void TTarvexBasePrefs::Assign(const TTarvexBasePrefs& Source) {
  CopySettings<TTarvexBasePrefs>(*this, Source, Settings());
  ArchivesChanged = Source.ArchivesChanged;
  UpdateExclusions();
}

void TTarvexBasePrefs::LoadDefaults() {
  DefaultSettings<TTarvexBasePrefs>(*this, Settings());
  UpdateExclusions();
}

void TTarvexBasePrefs::Load() {
  TVQMemIniFile& ini = GetIniFile();
  // Cleared so that nothing noted by an earlier Load is handed to the next Save.
  asRead_.clear();
  ReadSettings<TTarvexBasePrefs>(ini, *this, Settings(), &asRead_);
  UpdateExclusions();
}

// Opens the INI if needed, but the disk file changes only once CloseIniFile(true) follows.
void TTarvexBasePrefs::Save() { WriteSettings<TTarvexBasePrefs>(GetIniFile(), *this, Settings(), &asRead_); }

// Must run after any direct change to the two exclusion texts or the regex flag, because
// IsExcludedFile and IsExcludedFolder match against the lists built here. The one flag governs
// both lists.
void TTarvexBasePrefs::UpdateExclusions() {
  fileExclusions_.AssignList(PermanentExclusionFiles, PermanentExclusionRegex);
  folderExclusions_.AssignList(PermanentExclusionFolders, PermanentExclusionRegex);
}

bool TTarvexBasePrefs::IsExcludedFile(std::u16string_view Path, std::u16string_view Name) {
  return fileExclusions_.Matches(Path, Name);
}

bool TTarvexBasePrefs::IsExcludedFolder(std::u16string_view Path, std::u16string_view Name) {
  return folderExclusions_.Matches(Path, Name);
}

TArchiveFormat TTarvexBasePrefs::ArchiveFormatOf(std::u16string_view, std::u16string_view) { return afNone; }

TArchiveFormat TTarvexBasePrefs::ArchiveIFilterOf(std::u16string_view, std::u16string_view, bool& UseIFilter) {
  UseIFilter = false;
  return afNone;
}

TArchiveFormat TTarvexBasePrefs::ArchiveFormatOfItem(std::u16string_view Path, std::u16string_view Name,
                                                     bool& AsDocument) {
  // Goes through the virtual method, so an override of ArchiveIFilterOf also changes this answer
  // and the flag.
  return ArchiveIFilterOf(Path, Name, AsDocument);
}

TVQEditDataFormat TTarvexBasePrefs::ReadFormatOf(std::u16string_view, std::u16string_view, bool& DetectASCII,
                                                 bool& DetectUnicode, bool& DetectBinary, bool& DetectHTML,
                                                 bool& DetectXML) {
  // All five flags are set whatever the caller passed in: ASCII detection is off and the other
  // four are on.
  DetectASCII = false;
  DetectUnicode = DetectBinary = DetectHTML = DetectXML = true;
  return DefaultDataFormat;
}

// Without Preserve a BOM is written even when the file had none.
bool TTarvexBasePrefs::WriteBOMOf(std::u16string_view, bool HadBOM, bool Preserve) { return Preserve ? HadBOM : true; }

TConvertFileFormat TTarvexBasePrefs::ConvertFormatOf(std::u16string_view, std::u16string_view, TArchiveFormat) {
  return cffNone;
}

bool TTarvexBasePrefs::FailsAsBinary(TConvertFileFormat) { return false; }

bool TTarvexBasePrefs::IFilterAllowed(std::u16string_view, std::u16string_view) { return false; }

int TTarvexBasePrefs::IFilterIndexOf(std::u16string_view) { return -1; }

bool TTarvexBasePrefs::UsesCache() { return false; }

void TTarvexBasePrefs::DisableCache() {}

// Answers true though no folder is made: this class uses no cache, so there is nothing that could
// fail.
bool TTarvexBasePrefs::CreateCacheFolder() { return true; }
