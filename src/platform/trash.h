// The freedesktop trash: where deleted files go so that the user can take them back.
//
// A file on the file system of the home trash ($XDG_DATA_HOME/Trash) goes there. A file on another mount goes
// to "$topdir/.Trash/$uid" when the administrator made "$topdir/.Trash" (a real folder, no link, with the sticky
// bit), else to "$topdir/.Trash-$uid" (made 0700 when missing; it must be ours and no link). The information
// file "info/NAME.trashinfo" is created exclusively first, so two files of one name never claim the same entry
// (the second becomes "NAME.2", and so on); it holds the original Path (percent-encoded; relative to the top
// folder in a mount's trash) and the DeletionDate. Then the file is renamed into "files/NAME" - only renamed,
// never copied, so a symbolic link goes as the link and the file stays whole. When no trash can take the file,
// MoveToTrash raises ETrashError and the file stays where it was: it is never deleted instead.
#pragma once

#include <string>

#include "platform/exceptions.h"

namespace plat {

class ETrashError : public Exception {
 public:
  using Exception::Exception;
};

// Highest number tried for a free name in one trash ("NAME.2" ... ) before giving up.
inline constexpr int kMaxTrashNameTries = 10000;

// Moves the file, link or folder FileName (an absolute path) into the trash; returns the name it has there
// (in "files/"). Raises ETrashError when it cannot.
std::u16string MoveToTrash(const std::u16string& FileName);

// The text of Path in a .trashinfo file: bytes outside the unreserved set and "/" percent-encoded.
std::string TrashInfoPathEncode(const std::string& Path);

}  // namespace plat
