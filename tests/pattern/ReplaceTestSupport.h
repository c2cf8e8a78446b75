// A regex with its replacement text, compiled by fresh parsers, for the replacement tests.
#pragma once

#include <memory>
#include <string>

#include "pattern/VQPatternReplace.h"
#include "pattern/VQRegexParser.h"
#include "pattern/VQRegexReplaceParser.h"
#include "platform/strings.h"

struct TCompiledReplace {
  std::unique_ptr<TPatternMatcher> Matcher;
  std::unique_ptr<TPatternReplacement> Replacement;
};

// Takes both texts as UTF-8 and converts them to UTF-16 for the parsers.
inline TCompiledReplace CompileReplace(const std::string& regex, const std::string& replacement) {
  TRegexParser parser(false, false, false);
  TCompiledReplace c;
  c.Matcher = std::make_unique<TPatternMatcher>(parser.ParseString(plat::Utf8ToUtf16(regex), nullptr));
  TRegexReplaceParser replaceParser(false, false);
  // The matcher has to exist by now: it took over the parsed pattern, and the replacement text is
  // parsed against that same pattern, so the two must stay in this order.
  c.Replacement = replaceParser.ParseReplacement(*c.Matcher->Pattern, plat::Utf8ToUtf16(replacement));
  return c;
}
