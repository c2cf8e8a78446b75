// Setting a file's last-write time and removing whole folder trees, for the file controls that put targets and
// backups in place and delete files and folders for the user.
//
// Removing never follows a symbolic link: a link (to a file or to a folder) is removed as the link, and the
// walk goes only into real folders. The walk keeps its own list of folders instead of calling itself, so a deep
// tree cannot exhaust the stack.
#pragma once

#include <string>

#include "platform/datetime.h"

namespace plat {

// Sets the last-write time of FileName (links followed) to the local date-time Time; the last-access time stays.
// False when it cannot be set.
bool SetFileLastWriteTime(const std::u16string& FileName, TDateTime Time);

// Removes Path: a file or a link by itself, a folder with everything in it. False with the first failure's text
// in Error (what could be removed is gone; the rest stays).
bool RemoveTree(const std::u16string& Path, std::u16string& Error);

}  // namespace plat
