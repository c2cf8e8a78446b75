// Paths as the system resolves them (see resolvedpath.h).
#include "platform/resolvedpath.h"

#include <filesystem>
#include <system_error>

#include "platform/strings.h"

namespace plat {

std::u16string ResolvedPath(const std::u16string& Path, bool KeepLastLevel) {
  namespace fs = std::filesystem;
  const fs::path P(UnicodeToFileName(Path));
  const fs::path Folder = KeepLastLevel ? P.parent_path() : P;
  std::error_code Error;
  // The error_code form reports a failure instead of throwing, so the folding by text below can
  // stand in.
  fs::path R = fs::weakly_canonical(Folder, Error);
  if (Error) R = Folder.lexically_normal();
  // Joined back unresolved: for "/a/b/f" only "/a/b" was looked up.
  if (KeepLastLevel) R /= P.filename();
  return FileNameToUnicode(R.string());
}

}  // namespace plat
