// Private folders for files handed to other programs: a temporary copy keeps its own name (so the program shows
// it) inside a folder of its own that nobody else can enter.
#pragma once

#include <string>

namespace plat {

// Creates a new folder (mode 0700, a name nobody can predict: Prefix and a random part) in the private
// temporary folder (tempfiles.h) and returns its full name. Raises EFCreateError when that fails.
std::u16string CreatePrivateTempSubfolder(const std::u16string& Prefix);

}  // namespace plat
