// The preferences base: the settings file's location, opening and closing, and the keys of section "Prefs"
// with their defaults and load adjustments.
#include "convert/TarvexPrefsBase.h"

#include "platform/exceptions.h"
#include "platform/storage.h"
#include "platform/sysinfo.h"
#include "text/AppLocation.h"
#include "text/VQWinShell.h"

int DefaultGrepThreadsMin(int Processors) {
  if (Processors <= 1) return Processors;
  if (Processors <= 4) return 2;
  return (Processors - 1) / 2;
}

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
  if (IsRemovableDrive) return AppFolder + kIniFileName;
  return SettingsFolder() + u"/" + kIniFileName;
}

int TTarvexBasePrefs::Processors() const { return plat::ProcessorCount(); }

uint64_t TTarvexBasePrefs::PhysicalMemory() const { return plat::PhysicalMemoryBytes(); }

TVQMemIniFile& TTarvexBasePrefs::GetIniFile() {
  if (ini_) return *ini_;
  // A settings folder that cannot be made is not reported here: the INI is then empty, and the write in
  // CloseIniFile(true) reports the failure.
  if (!IsRemovableDrive) plat::ForceFolders(SettingsFolder(), 0700);
  ini_ = std::make_unique<TVQMemIniFile>(SettingsFileName());
  if (IsRemovableDrive) RememberOldDrive(ini_->ReadString(kPortableSection, kOldDriveKey, u""));
  return *ini_;
}

void TTarvexBasePrefs::CloseIniFile(bool WriteBack) {
  std::unique_ptr<TVQMemIniFile> ini = std::move(ini_);
  if (ini && WriteBack) ini->UpdateFile();
}

void TTarvexBasePrefs::Assign(const TTarvexBasePrefs& Source) {
  HiddenFiles = Source.HiddenFiles;
  NetworkGlob = Source.NetworkGlob;
  NetworkWorkgroup = Source.NetworkWorkgroup;
  PermanentExclusionFiles = Source.PermanentExclusionFiles;
  PermanentExclusionFolders = Source.PermanentExclusionFolders;
  PermanentExclusionRegex = Source.PermanentExclusionRegex;
  ArchivesChanged = Source.ArchivesChanged;
  UpdateExclusions();
  OverwriteReadOnly = Source.OverwriteReadOnly;
  GrepThreadsMin = Source.GrepThreadsMin;
  GrepThreadsLocalDrives = Source.GrepThreadsLocalDrives;
  GrepThreadsNetworkDrives = Source.GrepThreadsNetworkDrives;
  TempFolder = Source.TempFolder;
  UseTempFolder = Source.UseTempFolder;
  ResultsMemoryUsage = Source.ResultsMemoryUsage;
  ContextLimit = Source.ContextLimit;
  ShowSkippedBinaryFiles = Source.ShowSkippedBinaryFiles;
  BackupType = Source.BackupType;
  BackupDest = Source.BackupDest;
  BackupLocation = Source.BackupLocation;
}

void TTarvexBasePrefs::LoadDefaults() {
  HiddenFiles = false;
  NetworkGlob = false;
  NetworkWorkgroup = true;
  PermanentExclusionFiles = kPermanentExclusionFilesDefault;
  PermanentExclusionFolders = kPermanentExclusionFoldersDefault;
  PermanentExclusionRegex = true;
  OverwriteReadOnly = false;
  GrepThreadsMin = DefaultGrepThreadsMin(Processors());
  GrepThreadsLocalDrives = true;
  GrepThreadsNetworkDrives = true;
  TempFolder = TSystemFolders().TempFolder;
  UseTempFolder = false;
  ResultsMemoryUsage = DefaultResultsMemoryUsage(PhysicalMemory());
  ContextLimit = kContextLimitDefault;
  ShowSkippedBinaryFiles = true;
  BackupType = btMultiName;
  BackupDest = bdSameFolder;
  BackupLocation.clear();
  UpdateExclusions();
}

void TTarvexBasePrefs::Load() {
  TVQMemIniFile& ini = GetIniFile();
  const std::u16string s = kPrefsSection;
  HiddenFiles = ini.ReadBool(s, u"HiddenFiles", HiddenFiles);
  NetworkGlob = ini.ReadBool(s, u"NetworkGlob", NetworkGlob);
  NetworkWorkgroup = ini.ReadBool(s, u"NetworkWorkgroup", NetworkWorkgroup);
  PermanentExclusionFiles = ini.ReadString(s, u"PermanentExclusionFiles", PermanentExclusionFiles);
  PermanentExclusionFolders = ini.ReadString(s, u"PermanentExclusionFolders", PermanentExclusionFolders);
  PermanentExclusionRegex = ini.ReadBool(s, u"PermanentExclusionRegex", PermanentExclusionRegex);
  UpdateExclusions();
  OverwriteReadOnly = ini.ReadBool(s, u"OverwriteReadOnly", OverwriteReadOnly);
  GrepThreadsMin = ini.ReadInteger(s, u"GrepThreadsMin", GrepThreadsMin);
  const int processors = Processors();
  if (GrepThreadsMin > processors) GrepThreadsMin = processors;
  if (GrepThreadsMin <= 0) GrepThreadsMin = 1;
  GrepThreadsLocalDrives = ini.ReadBool(s, u"GrepThreadsLocalDrives", GrepThreadsLocalDrives);
  GrepThreadsNetworkDrives = ini.ReadBool(s, u"GrepThreadsNetworkDrives", GrepThreadsNetworkDrives);
  TempFolder = RelocatePath(ini.ReadString(s, u"TempFolder", TempFolder));
  UseTempFolder =
      ini.ReadBool(s, u"UseTempFolder", UseTempFolder) && !TempFolder.empty() && plat::FolderExists(TempFolder);
  ResultsMemoryUsage = static_cast<uint16_t>(ini.ReadInteger(s, u"ResultsMemoryUsage", ResultsMemoryUsage));
  ContextLimit = ini.ReadInteger(s, u"ContextLimit", ContextLimit);
  ShowSkippedBinaryFiles = ini.ReadBool(s, u"ShowSkippedBinaryFiles", ShowSkippedBinaryFiles);
  // The low 8 bits, as stored; a number past the last value keeps the current one, because every later use
  // indexes the word tables with it.
  const auto backupType = static_cast<uint8_t>(ini.ReadInteger(s, u"BackupType", BackupType));
  if (backupType <= btHistory) BackupType = static_cast<TBackupType>(backupType);
  const auto backupDest = static_cast<uint8_t>(ini.ReadInteger(s, u"BackupDest", BackupDest));
  if (backupDest <= bdNumberedArchive) BackupDest = static_cast<TBackupDest>(backupDest);
  BackupLocation = RelocatePath(ini.ReadString(s, u"BackupLocation", BackupLocation));
}

void TTarvexBasePrefs::Save() {
  TVQMemIniFile& ini = GetIniFile();
  const std::u16string s = kPrefsSection;
  ini.WriteBool(s, u"HiddenFiles", HiddenFiles);
  ini.WriteBool(s, u"NetworkGlob", NetworkGlob);
  ini.WriteBool(s, u"NetworkWorkgroup", NetworkWorkgroup);
  ini.WriteString(s, u"PermanentExclusionFiles", PermanentExclusionFiles);
  ini.WriteString(s, u"PermanentExclusionFolders", PermanentExclusionFolders);
  ini.WriteBool(s, u"PermanentExclusionRegex", PermanentExclusionRegex);
  ini.WriteBool(s, u"OverwriteReadOnly", OverwriteReadOnly);
  ini.WriteInteger(s, u"GrepThreadsMin", GrepThreadsMin);
  ini.WriteBool(s, u"GrepThreadsLocalDrives", GrepThreadsLocalDrives);
  ini.WriteBool(s, u"GrepThreadsNetworkDrives", GrepThreadsNetworkDrives);
  ini.WriteString(s, u"TempFolder", TempFolder);
  ini.WriteBool(s, u"UseTempFolder", UseTempFolder);
  ini.WriteInteger(s, u"ResultsMemoryUsage", ResultsMemoryUsage);
  ini.WriteInteger(s, u"ContextLimit", ContextLimit);
  ini.WriteBool(s, u"ShowSkippedBinaryFiles", ShowSkippedBinaryFiles);
  ini.WriteInteger(s, u"BackupType", BackupType);
  ini.WriteInteger(s, u"BackupDest", BackupDest);
  ini.WriteString(s, u"BackupLocation", BackupLocation);
}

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
  return ArchiveIFilterOf(Path, Name, AsDocument);
}

TVQEditDataFormat TTarvexBasePrefs::ReadFormatOf(std::u16string_view, std::u16string_view, bool& DetectASCII,
                                                 bool& DetectUnicode, bool& DetectBinary, bool& DetectHTML,
                                                 bool& DetectXML) {
  DetectASCII = false;
  DetectUnicode = DetectBinary = DetectHTML = DetectXML = true;
  return DefaultDataFormat;
}

bool TTarvexBasePrefs::WriteBOMOf(std::u16string_view, bool HadBOM, bool Preserve) { return Preserve ? HadBOM : true; }

TConvertFileFormat TTarvexBasePrefs::ConvertFormatOf(std::u16string_view, std::u16string_view, TArchiveFormat) {
  return cffNone;
}

bool TTarvexBasePrefs::FailsAsBinary(TConvertFileFormat) { return false; }

bool TTarvexBasePrefs::IFilterAllowed(std::u16string_view, std::u16string_view) { return false; }

int TTarvexBasePrefs::IFilterIndexOf(std::u16string_view) { return -1; }

bool TTarvexBasePrefs::UsesCache() { return false; }

void TTarvexBasePrefs::DisableCache() {}

bool TTarvexBasePrefs::CreateCacheFolder() { return true; }
