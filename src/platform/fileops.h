// Creating and removing folders, files and symbolic links by name, for the few places outside the safe file
// writer that change the file system: records kept beside desktop entries and shortcuts made as links.
//
// File contents are never written here: every file the system writes goes through SafeFileWriter.
#pragma once

#include <string>

namespace plat {

// Removes the file (or symbolic link) Name; false when it could not (missing included).
bool RemoveFile(const std::u16string& Name);
// Removes the folder Name when it is empty; false otherwise.
bool RemoveEmptyFolder(const std::u16string& Name);
// Creates Folder and every missing folder above it. Raises Exception when one cannot be created (an existing
// folder is no failure).
void ForceFolders(const std::u16string& Folder);
// Replaces Name by a new symbolic link to Target: the link is made under a free temporary name beside it and
// renamed over it, so that the name never goes missing. False when no link could be made or renamed (the
// temporary link is removed again).
bool ReplaceBySymbolicLink(const std::u16string& Name, const std::u16string& Target);

// Attempts at a free temporary name for a new link before ReplaceBySymbolicLink gives up.
inline constexpr int kLinkNameAttempts = 100;

}  // namespace plat
