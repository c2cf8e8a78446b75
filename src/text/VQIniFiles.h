// The settings file class: an in-memory INI file whose values may hold any character.
//
// TVQMemIniFile escapes what a line of an INI file cannot carry: NUL, LF and CR become a backslash and
// "0", "n" or "r", and a backslash is doubled. A value whose stored form begins or ends with a blank or
// control character (U+0000 to U+0020) or a double quote is then put in double quotes, because the file
// does not keep blanks at the ends of a value. ReadString, ReadSectionValues (and so every typed read of
// the base class) undo this, so that what WriteString stores reads back exactly.
//
// Two points make reading sound for values that were not written here: whether a key is present decides
// between the stored value and the default (a stored value equal to the default text is still
// unescaped), and a hand-edited value that only begins with a double quote keeps its characters (the
// quotes are removed only as a pair).
#pragma once

#include <string>
#include <string_view>

#include "text/MemIniFile.h"

// The stored form of a value: escaped, then quoted where needed. An empty value stays empty.
std::u16string EscapeIniValue(std::u16string_view value);
// The value of a stored form: a surrounding pair of double quotes removed, then "\0", "\n", "\r" and
// "\\" (and a backslash before any other character) resolved. A backslash as the last character stays.
std::u16string UnescapeIniValue(std::u16string_view stored);

class TVQMemIniFile : public TMemIniFile {
 public:
  using TMemIniFile::TMemIniFile;

  // Default unchanged when the key is missing; otherwise the unescaped stored value.
  std::u16string ReadString(const std::u16string& section, const std::u16string& ident,
                            const std::u16string& defaultValue) const override;
  void WriteString(const std::u16string& section, const std::u16string& ident, const std::u16string& value) override;
  void ReadSectionValues(const std::u16string& section, TIniValues& values) const override;
};
