// The per-user runtime folder: where the programs' sockets and single-instance lock files live.
//
// It is $XDG_RUNTIME_DIR/tarvex4, or, without that variable, "tarvex4-<uid>" in the system temporary folder.
// The folder is made with mode 0700 when missing. Because other users can make things in a shared temporary
// folder first, the folder in place is checked every time: it must be a real folder (not a link), owned by us
// and closed to group and others; anything else is an error, never repaired behind the user's back.
#pragma once

#include <string>

#include "platform/exceptions.h"

namespace plat {

class ERuntimeFolderError : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr char16_t kRuntimeFolderName[] = u"tarvex4";

// The runtime folder, made when missing. Raises ERuntimeFolderError when it cannot be made or fails a check.
std::u16string RuntimeFolder();

// Checks that Folder (bytes) is a folder, no link, owned by the effective user and closed to others; raises
// ERuntimeFolderError naming the fault otherwise.
void CheckPrivateFolder(const std::string& Folder);

}  // namespace plat
