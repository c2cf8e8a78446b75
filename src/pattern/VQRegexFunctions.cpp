// Escaping and the one-call regex functions with their process-wide parsers.
#include "pattern/VQRegexFunctions.h"

#include <algorithm>
#include <mutex>

#include "pattern/VQPatternReplace.h"
#include "pattern/VQRegexParser.h"
#include "pattern/VQRegexReplaceParser.h"

namespace {

// Escapes literal text and runs a regex in one call. Both escape functions for plain text share
// one template, which asks this test about each nonzero character. CompileRegexMatcher parses
// under RegexLock and wraps the pattern in a matcher; RegexReplaceAll calls it first, because the
// replacement is parsed against the compiled pattern under ReplaceLock. The two locks are not held
// together, and the replacing itself runs after both are released.
bool NeedsEscape(char16_t c) {
  constexpr std::u16string_view kMeta = u"$()*+.?[\\]^{|}";
  return kMeta.find(c) != std::u16string_view::npos;
}

// The escaped form of a string of either width (the characters compared as code units).
template <class TString>
TString Escape(const typename TString::value_type* text, size_t size) {
  TString out;
  // Room for one backslash in four characters; a text with more escapes makes the string grow.
  out.reserve(size + size / 4);
  for (size_t i = 0; i < size; ++i) {
    const auto c = text[i];
    // Goes through the unsigned type because char may be signed: byte E9 would otherwise widen to
    // FFE9 instead of 00E9.
    const auto u = static_cast<char16_t>(static_cast<std::make_unsigned_t<typename TString::value_type>>(c));
    if (u == 0) {
      for (char a : {'\\', 'x', '0', '0'}) out += static_cast<typename TString::value_type>(a);
    } else {
      if (NeedsEscape(u)) out += static_cast<typename TString::value_type>('\\');
      out += c;
    }
  }
  return out;
}

// The process-wide parsers, created on first use and kept until the program ends.
struct TSharedParsers {
  std::mutex RegexLock;
  std::unique_ptr<TRegexParser> Regex;
  std::mutex ReplaceLock;
  std::unique_ptr<TRegexReplaceParser> Replace;
};

TSharedParsers& SharedParsers() {
  static TSharedParsers* parsers = new TSharedParsers;  // never destroyed: callers may run during exit
  return *parsers;
}

}  // namespace

std::u16string RegexEscape(std::u16string_view text) { return Escape<std::u16string>(text.data(), text.size()); }

std::string RegexEscapeAnsi(std::string_view text) { return Escape<std::string>(text.data(), text.size()); }

std::u16string FreeSpacingEscape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case u'\t': out += u"\\t"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u' ':
      case u'#':
        out += u'\\';
        out += c;
        break;
      case u'\\':
        out += c;
        // Copying the pair together keeps an escaped space as it is. Handled alone, the space
        // would get a second backslash, leaving an escaped backslash and a bare space. A lone
        // backslash at the end is copied by itself.
        if (i + 1 < text.size()) out += text[++i];
        break;
      default: out += c;
    }
  }
  return out;
}

std::unique_ptr<TPatternMatcher> CompileRegexMatcher(std::u16string_view regex, bool dotAll, bool caseInsensitive,
                                                     bool multiLine, bool freeSpacing) {
  TRegexOptions options;
  options.DotAll = dotAll;
  options.CaseInsensitive = caseInsensitive;
  options.MultiLine = multiLine;
  options.FreeSpacing = freeSpacing;
  // Without flags the parser gets a null pointer and clears its options, which equals four false
  // flags.
  const bool any = dotAll || caseInsensitive || multiLine || freeSpacing;
  TSharedParsers& shared = SharedParsers();
  std::unique_ptr<TPattern> pattern;
  {
    // The parser keeps the state of the parse in its fields, so the lock covers its creation and
    // the whole parse. A syntax error releases the lock as it passes through.
    std::lock_guard<std::mutex> lock(shared.RegexLock);
    if (!shared.Regex) shared.Regex = std::make_unique<TRegexParser>(false, false, false);
    pattern = shared.Regex->ParseString(regex, any ? &options : nullptr);
  }
  return std::make_unique<TPatternMatcher>(std::move(pattern));
}

std::u16string RegexReplaceAll(std::u16string_view subject, std::u16string_view regex, std::u16string_view replacement,
                               bool dotAll, bool caseInsensitive, bool multiLine, bool freeSpacing) {
  std::unique_ptr<TPatternMatcher> matcher =
      CompileRegexMatcher(regex, dotAll, caseInsensitive, multiLine, freeSpacing);
  std::unique_ptr<TPatternReplacement> tokens;
  // For an empty replacement tokens stays null, and no replacement parser is created or locked.
  if (!replacement.empty()) {
    TSharedParsers& shared = SharedParsers();
    std::lock_guard<std::mutex> lock(shared.ReplaceLock);
    if (!shared.Replace) shared.Replace = std::make_unique<TRegexReplaceParser>(false, false);
    tokens = shared.Replace->ParseReplacement(*matcher->Pattern, replacement);
  }
  return matcher->ReplaceAllInString(tokens.get(), subject);
}
