// The machine's memory and the disks' free space, and making and checking folders.
//
// The preferences size their budgets from these facts (the results' memory limit from the physical memory, the
// conversion cache from the free space where it lies) and make the folders of the settings file and of the
// cache. A folder that holds private data (the cache of converted documents) must be ours: CheckOwnFolder tells
// what is wrong with one that a link, another user or open permissions make unsafe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace plat {

// The physical memory in bytes; 0 when the system does not say.
uint64_t PhysicalMemoryBytes();

// The bytes an unprivileged user may still write on the file system holding Path, measured at Path's nearest
// existing folder; -1 when that cannot be measured (nothing of the path exists, a relative path).
int64_t FreeSpaceOf(const std::u16string& Path);

// True when Path names a folder (links followed).
bool FolderExists(const std::u16string& Path);

// Makes Folder with every missing parent, each new one with Mode (before the umask; Exact: exactly Mode, the umask
// left out); true when Folder is a folder afterwards.
bool ForceFolders(const std::u16string& Folder, mode_t Mode, bool Exact = false);

// What makes a folder unfit for private data.
enum class TFolderFault { None, Missing, Link, NotFolder, OtherOwner, OpenToOthers };

// Examines Folder (bytes) without following a link at its end: it must be a folder owned by the effective user
// whose permissions give group and others none of the bits in OpenBits (077: no access at all; 022: no writing).
TFolderFault CheckOwnFolder(const std::string& Folder, mode_t OpenBits);
// The fault as a sentence for messages ("It is a symbolic link.").
const char* FolderFaultText(TFolderFault Fault);

}  // namespace plat
