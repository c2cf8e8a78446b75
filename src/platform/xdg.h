// The user's folders as the XDG Base Directory and user-dirs conventions give them.
//
// Settings live under the config home, caches under the cache home, desktop entries under the data home,
// documents in the user's documents folder. Every answer is read from the environment at the time of the
// call (nothing is cached), so that tests can point XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
// XDG_RUNTIME_DIR and HOME at a temporary folder. A variable that is unset, empty or not an absolute path
// is ignored, as the convention says. Results have no trailing separator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// $HOME when absolute, else the home folder of the user's password entry, else "/".
std::u16string HomeFolder();

std::u16string XdgConfigHome();  // $XDG_CONFIG_HOME, else ~/.config
std::u16string XdgDataHome();    // $XDG_DATA_HOME, else ~/.local/share
std::u16string XdgCacheHome();   // $XDG_CACHE_HOME, else ~/.cache
// $XDG_RUNTIME_DIR; empty when unset (callers then make a private folder of their own).
std::u16string XdgRuntimeDir();
// $XDG_CONFIG_DIRS, else /etc/xdg; $XDG_DATA_DIRS, else /usr/local/share and /usr/share. Relative entries
// are dropped.
std::vector<std::u16string> XdgConfigDirs();
std::vector<std::u16string> XdgDataDirs();

// A folder of $XDG_CONFIG_HOME/user-dirs.dirs by its name ("DOCUMENTS", "DESKTOP", "DOWNLOAD", ...).
// When the file or the entry is missing, or the entry is not "$HOME/..." or an absolute path: the home
// folder, except for "DESKTOP", which falls back to ~/Desktop.
std::u16string XdgUserDir(std::string_view name);
// The same lookup in the text of a user-dirs.dirs file; empty when the entry is missing or unusable.
std::u16string ParseUserDirsEntry(std::string_view fileText, std::string_view name, std::u16string_view home);

// $TMPDIR when absolute, else /tmp.
std::u16string TempFolder();

}  // namespace plat
