// Command lines as argument vectors, and desktop entry files.
//
// A command line that the user types (an external editor) or that a desktop entry holds (its Exec key)
// is kept as text only to be stored; it is used as an argument vector, and programs are started with
// that vector (plat::SpawnProcess), never through a shell. The text form follows the quoting of the
// Exec key of freedesktop.org desktop entries: arguments are separated by blanks, an argument with a
// blank or another reserved character is put in double quotes, and inside quotes a double quote, "`",
// "$" and "\" are preceded by a backslash. Parsing is lenient: outside quotes a backslash takes the next
// character literally, and an unclosed quote runs to the end.
//
// Desktop entries are written by the shortcut and verb helpers: a "[Desktop Entry]" group of key=value
// lines in UTF-8, string values escaped ("\\", "\n", "\t", "\r", and "\s" for a leading blank). In an Exec
// value a "%" starts a field code: "%f" is the one file the entry is opened with, "%F" all of them, "%%"
// a percent sign.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/exceptions.h"

using TCommandArgs = std::vector<std::u16string>;

// Splits a command line into its arguments.
TCommandArgs ParseCommandLine(std::u16string_view line);
// Joins arguments into a command line that ParseCommandLine splits back into the same arguments. An
// empty argument is written as "".
std::u16string FormatCommandLine(const TCommandArgs& args);
// One argument, quoted when it needs to be.
std::u16string QuoteCommandArgument(std::u16string_view arg);
// Where the first argument of a command line lies: its start and end offsets ([start, end)); both equal
// the length when the line has no argument.
std::pair<size_t, size_t> FirstArgumentSpan(std::u16string_view line);

// An Exec value for arguments: each "%" doubled, except that an argument exactly equal to fileMarker
// becomes the field code "%f" (an empty fileMarker marks nothing).
std::u16string FormatExecLine(const TCommandArgs& args, std::u16string_view fileMarker = u"%1");
// The arguments of an Exec value with its field codes expanded: "%f" and "%u" give the first file, "%F"
// and "%U" (standing alone) give every file, each as one argument; "%%" gives "%"; other codes give
// nothing, and an argument made only of codes that gave nothing is dropped.
TCommandArgs ExpandExecLine(std::u16string_view exec, const std::vector<std::u16string>& files);

// String values of a desktop entry.
std::u16string EscapeDesktopValue(std::u16string_view value);
std::u16string UnescapeDesktopValue(std::u16string_view value);

// The keys of the "[Desktop Entry]" group of a file's text (UTF-8), values unescaped; localised keys
// ("Name[de]") and other groups are left out. Empty when the group is missing.
std::map<std::string, std::u16string> ParseDesktopEntry(std::string_view fileText);

// Builds the text of a desktop entry. Raises Exception when a value cannot be stored exactly (a NUL, or
// a lone surrogate that has no UTF-8 form).
class TDesktopEntryWriter {
 public:
  void Add(std::string_view key, std::u16string_view value);
  std::string Text() const;

 private:
  std::string text_ = "[Desktop Entry]\n";
};
