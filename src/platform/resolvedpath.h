// A path as the system resolves it: "." and ".." levels gone and the symbolic links of the folders that exist
// resolved, so that two names of one place compare equal. Used where a path must be judged by where it leads
// (an undo record that must lie inside the folders its action searched), not by how it is spelled.
#pragma once

#include <string>

namespace plat {

// Path (full, as bytes in file-name form) with the links of its existing folders resolved; the last level is
// resolved too unless KeepLastLevel (a file that is itself a link is judged as a file). The part below the
// deepest existing folder is kept as written, its "." and ".." levels folded. A path whose folders cannot be
// looked at comes back folded only.
std::u16string ResolvedPath(const std::u16string& Path, bool KeepLastLevel);

}  // namespace plat
