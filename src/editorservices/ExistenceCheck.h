// Existence checks of many paths, grouped by the mounted file system that holds them, off the calling thread.
//
// Freshen commands remove recent files and favourites whose files are gone. A path on a dead network mount can
// block a stat call for minutes, so the checks never run on the GUI thread: the paths are grouped by mount point
// (one lookup in the mount table, read once per call), each group is checked by its own worker thread, which
// first asks whether the mount point itself answers and then checks each path of the group once. The caller
// waits at most the time-out; a group whose worker has not finished by then counts as missing (a "bad drive"),
// and its worker is left to finish on its own (it owns everything it touches).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/mounts.h"

namespace edsvc {

// How long a Freshen waits for the slowest mount.
inline constexpr std::chrono::milliseconds kFreshenTimeout{3000};

struct TExistenceQuery {
  std::u16string Path;
  bool Folder = false;  // a folder must exist (else anything at the name)
};

// Tells whether Path exists (as a folder with Folder). Must be callable from any thread.
using TExistenceProbe = std::function<bool(const std::u16string& Path, bool Folder)>;

// The probe of the real file system (plat::FolderExists / plat::FileExists).
bool DefaultExistenceProbe(const std::u16string& Path, bool Folder);

struct TExistenceOptions {
  std::chrono::milliseconds Timeout = kFreshenTimeout;
  TExistenceProbe Probe;                                  // none: DefaultExistenceProbe
  const std::vector<plat::TMountEntry>* Table = nullptr;  // none: the mount table of this process
};

// One result per query, in order: true when the path exists. Paths of a mount whose mount point does not exist,
// or that does not answer within the time-out, are all false. Relative paths form a group without a mount check.
std::vector<bool> CheckExistence(const std::vector<TExistenceQuery>& Queries, const TExistenceOptions& Options = {});

// The mount point that groups Path (longest whole-component prefix in Table); "" when none.
std::u16string MountGroupOf(const std::u16string& Path, const std::vector<plat::TMountEntry>& Table);

}  // namespace edsvc
