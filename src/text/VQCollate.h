// The user-locale order of texts: one ICU collator for the process's locale, used wherever texts are sorted
// or grouped the way the user reads them (unique matches of results, their global grouping).
//
// Two strengths of the one collator are kept: case-sensitive (letter case is a difference) and
// case-insensitive (letter case is not, accents still are). Both are created once, on first use, and are
// only read afterwards, so any thread may compare at once. Without collation data for the locale, the root
// order stands in; without ICU data or ICU itself, code-unit order (case-insensitive through the Unicode lower map).
#pragma once

#include <string>
#include <string_view>

// Negative, 0 or positive as A sorts before, together with or after B in the user's locale.
int LocaleCompareText(std::u16string_view A, std::u16string_view B, bool CaseSensitive);

// The locale name the collator was made for ("" for the root order), for diagnostics and tests.
std::string LocaleCollatorName();
