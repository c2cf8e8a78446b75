// Escaping literal text for use in a regular expression, and compiling or applying a regex in one call.
//
// The one-call functions share one regex parser and one replacement parser for the whole process, created on
// first use; each is guarded by a mutex, so compilations may come from several threads (they wait for each
// other). Syntax errors pass to the caller as ERegexParser and ERegexReplaceParser.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pattern/VQPatternMatcher.h"

// A "\" before each of $ ( ) * + . ? [ \ ] ^ { | }; a NUL character is written "\x00", which the regex parser
// reads back as NUL, so the result matches exactly the text.
std::u16string RegexEscape(std::u16string_view text);
std::string RegexEscapeAnsi(std::string_view text);
// Makes escaped literal text safe for free-spacing mode: TAB, LF and CR become "\t", "\n" and "\r"; a space
// and "#" get a "\" in front; an escape ("\" and the character after it) passes unchanged.
std::u16string FreeSpacingEscape(std::u16string_view text);

// A matcher that owns the compiled regex (the four flags set the regex options; all off: no options).
std::unique_ptr<TPatternMatcher> CompileRegexMatcher(std::u16string_view regex, bool dotAll, bool caseInsensitive,
                                                     bool multiLine, bool freeSpacing);
// Subject with every match of regex replaced by the compiled replacement (an empty one deletes the matches).
std::u16string RegexReplaceAll(std::u16string_view subject, std::u16string_view regex, std::u16string_view replacement,
                               bool dotAll = false, bool caseInsensitive = false, bool multiLine = false,
                               bool freeSpacing = false);
