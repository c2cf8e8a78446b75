// Character-set names as documents and the command line write them ("UTF-8", "ISO_8859-1", "Shift_JIS",
// "windows-1252"), turned into data format numbers.
//
// Names are compared in a normalized form (ASCII letters lowercased; every code unit up to U+0020, "-" and
// "_" removed), so that the many spellings of one character set meet in one table entry. There are two
// tables: the Unicode encodings and the code pages. They are kept apart because their users consult them in
// different orders and with different consequences: the command line tries the Unicode names first, while
// the XML declaration lets a code-page name switch the format but lets a Unicode name only confirm the
// format that the byte pattern already chose.
//
// Both tables are generated at compile time from the naming rules (prefix plus number) and sorted, so they
// are constant-initialized, need no start-up work and can be read from any thread.
#pragma once

#include <string>
#include <string_view>

#include "text/VQEditDataFormats.h"

// The normalized form of Name: A to Z lowercased (no other letter changes), every code unit U+0000 to
// U+0020 and every "-" and "_" removed. An empty or all-blank name gives the empty string.
std::u16string NormalizeCharsetName(std::u16string_view Name);

// Look a normalized name up in the Unicode names ("utf8", "utf16le", "ucs2", ...) or in the code-page names
// ("win1252", "iso88591", "shiftjis", ...). The comparison is exact: a name that is not normalized is not
// found. True with Format set when found; false with Format untouched otherwise.
bool UnicodeNameToDataFormat(std::u16string_view Name, TVQEditDataFormat& Format);
bool CodePageNameToDataFormat(std::u16string_view Name, TVQEditDataFormat& Format);

// Normalizes Name, then tries the Unicode names and then the code-page names. False (Format untouched) for
// an unknown or empty name.
bool CharsetToDataFormat(std::u16string_view Name, TVQEditDataFormat& Format);

// The number of entries in each table (17 and 278), and entry I (0-based, in the table's sorted order) as a
// name and its format; for tests that walk the tables.
int UnicodeNameCount();
int CodePageNameCount();
std::u16string CodePageNameAt(int I, TVQEditDataFormat& Format);
std::u16string UnicodeNameAt(int I, TVQEditDataFormat& Format);
