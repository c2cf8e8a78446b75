// Shell helpers: the names that file managers and the command line hand over, command lines, facts about
// the system, the user's folders, context-menu commands for file types, and fitting a window rectangle
// onto the desktop.
//
// File names arrive as paths or as file URLs (drag and drop gives "file:///home/a/x%20y.txt"); a desktop
// entry of type Link stands for its target. Command lines are argument vectors kept as text only for
// storage (DesktopEntry.h). Context-menu commands ("verbs") are desktop entries with a MimeType key in
// $XDG_DATA_HOME/applications, which file managers offer for that type; every file created is recorded in
// a manifest of the owner, so that removal deletes only files that registration created and that are
// unchanged since.
#pragma once

#include <string>
#include <string_view>

#include "text/DesktopEntry.h"

// --- File names ---

// The local path of a file URL: "file:" followed by "//" and an empty or "localhost" host, or directly by
// the path ("file:/x"). Percent escapes are decoded to bytes and the bytes read as UTF-8 with the
// lossless file-name mapping; "%" followed by two characters that are not hexadecimal gives "?". "+"
// stays "+". Empty for anything else: another scheme, another host, a relative path, or an escape of NUL.
std::u16string FileURLToPath(std::u16string_view url);

// A name as the user means it: a file URL becomes its path (a URL that names no local file stays as
// given); a desktop entry of type Link (a name ending in ".desktop") becomes its target. Symbolic links
// need no resolving and stay; launchers of programs stay, as they are files one may want to search.
std::u16string ResolveFileName(const std::u16string& fileName);

// Paths here have a single spelling: both give the path unchanged.
std::u16string FindLongPathName(const std::u16string& path);
std::u16string LongPathName(const std::u16string& path);

// True when a file or folder of that name exists (links followed), with IsFolder set. When the name
// cannot be examined for lack of permission, a search of its folder for the exact name decides.
bool QueryPathExists(const std::u16string& path, bool& isFolder);
bool PathExists(const std::u16string& path);

// --- Command lines ---

// The program a command line starts: its first argument; empty for an empty line.
std::u16string ExtractProgramFromCommand(std::u16string_view command);
// Puts program in the place of the first argument (quoted when it needs to be), keeping the rest of the
// line as it stands; an empty command becomes the program alone.
void ReplaceProgramInCommand(std::u16string& command, const std::u16string& program);

// --- The system ---

// The number of processors the process may run on; at least 1.
int ProcessorCount();
// The operating system's version text (distribution and kernel).
std::u16string WindowsVersionText();

// The user's and the system's folders, each with a trailing "/", or empty where this system has no such
// folder. Read once, when constructed.
//   Documents, Desktop        XDG user dirs        AppData          $XDG_CONFIG_HOME
//   StartMenu, Programs       $XDG_DATA_HOME/applications
//   Startup                   $XDG_CONFIG_HOME/autostart
//   CommonAppData             first of $XDG_CONFIG_DIRS   CommonStartup  its autostart
//   CommonStartMenu, CommonPrograms   first of $XDG_DATA_DIRS + applications
//   TempFolder                $TMPDIR or /tmp      Cache, Data      $XDG_CACHE_HOME, $XDG_DATA_HOME
//   SendTo, QuickLaunch, CommonDesktop, WindowsFolder: empty
class TSystemFolders {
 public:
  TSystemFolders();

  std::u16string Documents, AppData, Desktop, StartMenu, Programs, Startup, SendTo, QuickLaunch, CommonAppData,
      CommonDesktop, CommonStartMenu, CommonPrograms, CommonStartup, WindowsFolder, TempFolder;
  std::u16string Cache, Data;
};
// The shared instance, created on first use.
const TSystemFolders& SystemFolders();

// --- Context-menu commands ---

// The message of a registration that could not be made.
inline constexpr char16_t kShellVerbFailedMessage[] =
    u"Creating the file association failed, probably because you have insufficient user rights to modify "
    u"system settings.  Contact your system administrator.";

// Offers the command Verb for files of extension Ext (".txt"), for all files ("*") or for folders
// ("Folder", any letter case). Caption is the menu text ("&" accelerator marks removed; empty: Verb);
// Description, when not empty, is the entry's comment. Command is the argument vector to run; an element
// "%1" stands for the file; empty gives the program itself with the file. Registering again replaces the
// entry. Raises Exception with kShellVerbFailedMessage when the type has no MIME type here, when a file
// of the entry's name exists that registration did not create, or when the files cannot be written; and
// Exception naming the fault when Verb, Ext or OwnerName is not a plain name (letters, digits, "-", "_";
// an extension also "+" and inner dots).
void RegisterShellVerb(const std::u16string& verb, const std::u16string& ext, const std::u16string& description,
                       const std::u16string& ownerName, const std::u16string& caption, const TCommandArgs& command);
// Removes what RegisterShellVerb created: the entry is deleted when the owner's manifest lists it and
// its content is unchanged, and the manifest forgets it. Raises nothing.
void UnregisterShellVerb(const std::u16string& verb, const std::u16string& ext, const std::u16string& ownerName);

// The desktop entry's file name of a verb (without folder); empty when a name is not valid.
std::u16string ShellVerbFileName(const std::u16string& verb, const std::u16string& ext,
                                 const std::u16string& ownerName);
// The MIME type list (";"-terminated items) a verb for Ext is registered with; empty when the extension
// has no MIME type in the shared MIME database of $XDG_DATA_HOME and $XDG_DATA_DIRS.
std::u16string ShellVerbMimeTypes(const std::u16string& ext);

// --- Windows on the desktop ---

struct TScreenRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TScreenRect&) const = default;
};
// A window's size limits; 0 means no limit.
struct TSizeConstraints {
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};

// Moves and shrinks rect onto the (virtual) desktop: a rectangle partly outside is moved in keeping its
// size; one larger than the desktop is shrunk to it; the constraints then apply as they do to a window
// (never below the minimum, never above the maximum size).
void FitRectToDesktop(TScreenRect& rect, const TSizeConstraints& constraints, const TScreenRect& desktop);
