// Where the running program lies, and whether it runs in portable mode.
//
// The start-up code records once, before any thread starts, the program's full file name, its folder
// (with a trailing "/"), its drive (the mount point of the file system holding it), whether it runs in
// portable mode and whether it runs from a network file system. Portable mode keeps the settings beside
// the program: it is on when a file "RemovableDrive.sys" lies beside the program, or when the program's
// file system sits on a removable block device (a USB stick, a card, a disc). A program on a network file
// system is not portable. Every other file system (a fixed disk, tmpfs, overlay) counts as fixed.
//
// In portable mode the settings may have been saved while the drive was mounted elsewhere; the settings
// code then sets RememberedDrive to that old mount point, and RelocatePath moves stored paths from it to
// the current one.
//
// The values are plain variables, written by InitAppLocation (run by a static initializer from
// /proc/self/exe, and again by tests or programs that know better) and read without locks afterwards;
// only RememberedDrive changes later, on the main thread, when the settings are opened.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mounts.h"

extern std::u16string AppExeName;  // full file name of the running program
extern std::u16string AppFolder;   // its folder, with a trailing "/"
extern std::u16string AppDrive;  // mount point of the file system holding it, without a trailing "/" ("/" for the root)
extern std::u16string RememberedDrive;  // the drive stored paths may still name; empty when none
extern bool IsRemovableDrive;           // portable mode
extern bool IsNetworkDrive;             // the program runs from a network file system
extern uint32_t AppVolumeSerial;        // volume number of AppDrive; kUnknownVolumeSerial when unknown

inline constexpr uint32_t kUnknownVolumeSerial = 0xDEADBEEF;
// The marker file that puts a program in portable mode.
inline constexpr char16_t kPortableMarkerName[] = u"RemovableDrive.sys";

// Records the program's location. exeName empty: the running program (/proc/self/exe). A relative name
// is taken from the current folder; links in it are resolved, as the system does for /proc/self/exe.
// The drive kind is probed from the file system (plat::DriveKindOf).
void InitAppLocation(const std::u16string& exeName = {});
// The same with the drive kind given instead of probed.
void InitAppLocation(const std::u16string& exeName, plat::TDriveKind driveKind);

// Sets AppVolumeSerial from AppDrive; kUnknownVolumeSerial when the file system cannot be examined.
void ReadAppVolumeSerial();

// Sets RememberedDrive from the drive stored with the settings: kept only when it differs (exactly) from
// AppDrive, else empty.
void RememberOldDrive(const std::u16string& oldDrive);

// Path with a leading RememberedDrive replaced by AppDrive; every other path unchanged. The drive must
// end at a whole path component ("/media/a" moves "/media/a/x" but not "/media/ab/x"). Mount points are
// compared exactly; a drive in Windows form ("E:", "\\server\share"), as stored by an installation there,
// is compared without regard to the case of ASCII letters.
std::u16string RelocatePath(const std::u16string& path);
