// Shortcut files: symbolic links and desktop-entry launchers.
//
// A shortcut names a target file with the arguments, start folder, description and icon it is started
// with. Here a shortcut is one of two things, chosen by the file name when saving:
// - a name ending in ".desktop" is a desktop entry of type Application: Exec holds the target and the
//   arguments (and "%F", so that files dropped on the launcher are added as arguments, as they are to a
//   shortcut's command), Path the start folder, Comment the description, Icon the icon file;
// - any other name is a symbolic link to the target. A link carries only the target: a shortcut with
//   arguments or a start folder cannot be saved as one, and Save raises.
// Loading accepts both, and also desktop entries of type Link (a file URL). HotKey, IconIndex and ShowCmd
// have no place in either form: they are kept in memory, not saved, and read back as 0.
#pragma once

#include <cstdint>
#include <string>

#include "platform/exceptions.h"

// Largest desktop entry read (they are a few hundred bytes).
inline constexpr int64_t kMaxShortcutFileBytes = 1 << 20;

// What Load found: a symbolic link, a launcher (desktop entry of type Application) or a desktop entry of
// type Link.
enum class TShortcutKind { None, SymbolicLink, Launcher, FileLink };

class TShellLink {
 public:
  std::u16string Arguments;  // the arguments as a command line (see ParseCommandLine)
  std::u16string Description;
  uint16_t HotKey = 0;
  std::u16string IconPath;
  int32_t IconIndex = 0;
  std::u16string Path;  // target file
  int32_t ShowCmd = 0;
  std::u16string WorkingDirectory;
  // Set by Load; Save chooses the form by the file name.
  TShortcutKind Kind = TShortcutKind::None;

  // Reads a shortcut; raises Exception "Cannot load " + FileName when it is neither a symbolic link nor a
  // desktop entry of type Application or Link.
  void Load(const std::u16string& fileName);
  // Writes the shortcut, creating or replacing the file (a desktop entry through the safe writer; a link
  // by renaming a new link over the name). Raises Exception "Cannot save " + FileName.
  void Save(const std::u16string& fileName) const;
};

// The target of a shortcut file; the file name itself when it cannot be loaded or names no target.
std::u16string ResolveShortcut(const std::u16string& fileName);
