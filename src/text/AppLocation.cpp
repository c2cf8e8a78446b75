// The program's location (see AppLocation.h).
#include "text/AppLocation.h"

#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/strings.h"

std::u16string AppExeName;
std::u16string AppFolder;
std::u16string AppDrive;
std::u16string RememberedDrive;
bool IsRemovableDrive = false;
bool IsNetworkDrive = false;
uint32_t AppVolumeSerial = kUnknownVolumeSerial;

namespace {

// "E:" or "\\server\share": a drive stored by an installation on Windows.
bool IsWindowsDrive(const std::u16string& d) {
  return (d.size() == 2 && d[1] == u':') || (d.size() > 2 && d[0] == u'\\' && d[1] == u'\\');
}

// Records name, folder and drive; the two flags come from the marker file or the drive kind.
void SetLocation(const std::u16string& exeName, const plat::TDriveKind* knownKind) {
  AppExeName = plat::ExpandFileName(exeName.empty() ? plat::ExecutableFileName() : exeName);
  AppFolder = plat::ExtractFilePath(AppExeName);
  AppDrive = plat::FileNameToUnicode(plat::MountPointOf(plat::UnicodeToFileName(AppFolder)));
  if (plat::FileExists(AppFolder + kPortableMarkerName)) {
    IsRemovableDrive = true;
    IsNetworkDrive = false;
  } else {
    plat::TDriveKind kind = knownKind ? *knownKind : plat::DriveKindOf(plat::UnicodeToFileName(AppFolder));
    IsRemovableDrive = kind == plat::TDriveKind::Removable;
    IsNetworkDrive = kind == plat::TDriveKind::Network;
  }
  ReadAppVolumeSerial();
}

// The unit's start-up: every program knows its location before main runs. It must not throw.
const bool kStartedUp = [] {
  try {
    InitAppLocation();
  } catch (...) {
    // Nothing may escape a static initializer; the location then stays empty and its users fall back.
  }
  return true;
}();

}  // namespace

void InitAppLocation(const std::u16string& exeName) { SetLocation(exeName, nullptr); }

void InitAppLocation(const std::u16string& exeName, plat::TDriveKind driveKind) { SetLocation(exeName, &driveKind); }

void ReadAppVolumeSerial() {
  auto serial = AppDrive.empty() ? std::nullopt : plat::VolumeSerialOf(plat::UnicodeToFileName(AppDrive));
  AppVolumeSerial = serial ? *serial : kUnknownVolumeSerial;
}

void RememberOldDrive(const std::u16string& oldDrive) { RememberedDrive = oldDrive == AppDrive ? u"" : oldDrive; }

std::u16string RelocatePath(const std::u16string& path) {
  const std::u16string& from = RememberedDrive;
  if (from.empty() || path.size() < from.size()) return path;
  std::u16string_view head(path.data(), from.size());
  bool same = IsWindowsDrive(from) ? plat::SameTextAscii(head, from) : head == from;
  if (!same) return path;
  std::u16string rest = path.substr(from.size());
  bool fromEndsWithDelim = plat::IsPathDelimiter(from.back());
  if (!rest.empty() && !fromEndsWithDelim && !plat::IsPathDelimiter(rest[0])) return path;  // not a whole component
  std::u16string to = AppDrive;
  if (!to.empty() && plat::IsPathDelimiter(to.back()) && !rest.empty() && plat::IsPathDelimiter(rest[0]))
    rest.erase(0, 1);
  else if (fromEndsWithDelim && !rest.empty() && !to.empty() && !plat::IsPathDelimiter(to.back()))
    to.push_back(plat::PathDelim);
  return to + rest;
}
