// Path text helpers: the separator, trailing separators, and the folder, name and extension of a path.
//
// Paths in the model are UTF-16 and use "/" here. Stored documents written on Windows still carry "\"
// and drive letters, so the splitting helpers treat both "/" and "\" as separators when they look for
// the last component; the helpers that add a separator always add "/". Nothing here touches the disk.
#pragma once

#include <string>
#include <string_view>

namespace plat {

inline constexpr char16_t PathDelim = u'/';

// True for "/" and for "\" (the separator of paths stored on Windows).
constexpr bool IsPathDelimiter(char16_t c) { return c == u'/' || c == u'\\'; }

// An absolute path here starts with "/"; Windows forms ("C:\", "\\server\share") also count, so that
// stored paths from such files are never joined to a folder of ours.
bool IsAbsolutePath(std::u16string_view path);

// The path with one "/" at its end (an empty path stays empty).
std::u16string IncludeTrailingPathDelimiter(std::u16string_view path);
// The path without its trailing separators; "/" itself stays "/".
std::u16string ExcludeTrailingPathDelimiter(std::u16string_view path);

// The folder part of a path, with its trailing separator ("a/b.txt" gives "a/"; "b.txt" gives "").
std::u16string ExtractFilePath(std::u16string_view path);
// The last component ("a/b.txt" gives "b.txt"; "a/" gives "").
std::u16string ExtractFileName(std::u16string_view path);
// The extension of the last component with its dot ("a/b.tar.gz" gives ".gz"); "" when the name has
// no dot. A leading dot of a hidden file's name is not an extension (".profile" gives "").
std::u16string ExtractFileExt(std::u16string_view path);

// ASCII letters compared without regard to case; every other code unit compared exactly.
bool SameTextAscii(std::u16string_view a, std::u16string_view b);
bool StartsWithTextAscii(std::u16string_view text, std::u16string_view prefix);
// The text with ASCII capitals made small (other code units unchanged).
std::u16string LowerCaseAscii(std::u16string_view text);

}  // namespace plat
