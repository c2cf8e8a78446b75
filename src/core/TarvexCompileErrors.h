// The titles and texts of the errors that compiling an action raises (ESearchTextException, EQVXRegexParser),
// shared by the windowless run, which prints them after its location line, and the main window, which shows them
// in the assistant with the faulty box selected.
#pragma once

#include <cstdint>
#include <string>

#include "model/TarvexAction.h"

// What the second box of a part (kind 1) holds, which names it in the title.
enum class TPairBoxText : uint8_t { Replacement, Collection, TargetPaths };

struct TCompileErrorText {
  std::u16string Title, Text;
  bool operator==(const TCompileErrorText&) const = default;
};

// The title of a regular expression that does not compile (its text is the parser's message).
inline constexpr char16_t kRegexSyntaxErrorTitle[] = u"Regular Expression Syntax Error";

// The title by input box (0 to 8; an unknown box has none) and the text by reason. CollectItems: a term without
// its pair is explained as missing its collection item rather than its replacement text. Reasons 3 and 4 (section
// and context collect terms) carry a title of their own, which replaces the box's.
TCompileErrorText SearchTextErrorText(const ESearchTextException& Error, TPairBoxText Pair, bool CollectItems);

// The same laid out as one message: the title, an empty line, the text.
std::u16string SearchTextErrorMessage(const ESearchTextException& Error, TPairBoxText Pair, bool CollectItems);
