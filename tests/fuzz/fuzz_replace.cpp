// Any text may be typed as a replacement or arrive in a stored action. Parsing it must end in a replacement
// or, with strict groups, in ERegexReplaceParser with a range inside the text; the replacement applied to every
// match of a fixed regex over a short text must not crash, and replacing all in place must give the same text as
// building each replacement as a string between the matches of the original text (replace-all reads only the
// original text, the elements before, after and around the match included).
//
// Input: byte 0 holds the flags (bit 0 placeholders, 1 "&", 2 strict groups, 3 missing groups as text, 4 second
// digit not text, 5 a byte replacement); the rest is the replacement, then after the first NUL byte the
// subject. Bytes are read as file names are (UTF-8, other bytes kept as lone surrogates).
//
// Speed: libFuzzer's entropic schedule spends time on every rare feature an input reaches in proportion to the
// number of rare features it keeps, and one input here runs thousands of distinct branches of the parser, the
// pattern's copy and the matcher: with the schedule on, a third of the target's time went there (profiled with
// perf). Without it the target runs about twice as many inputs per second of processor time and reaches as much
// coverage.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzDefaults.h"
#include "pattern/VQPatternReplace.h"
#include "pattern/VQRegexParser.h"
#include "pattern/VQRegexReplaceParser.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataUnicodeString.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzdefaults::AddDefaultFlags(argc, argv, {"-entropic=0", "-max_len=4096"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const uint8_t flags = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t nul = rest.find('\0');
  const std::string replacement = rest.substr(0, nul);
  const std::string subject = nul == std::string::npos ? std::string("ab1 cd2 EF") : rest.substr(nul + 1);

  static TRegexParser regexParser(false, false, false);
  static std::unique_ptr<TPattern> pattern = regexParser.ParseString(u"(\\w)(?<name>\\w)?(\\d)?|(x)", nullptr);
  // The parsers are made once and reused, as the program reuses its own.
  static TRegexReplaceParser parsers[4] = {{false, false}, {true, false}, {false, true}, {true, true}};
  TRegexReplaceParser& parser = parsers[flags & 3];
  parser.StrictGroups = flags & 4;
  parser.MissingGroupIsEmpty = !(flags & 8);
  parser.SecondDigitIsText = !(flags & 16);
  std::unique_ptr<TPatternReplacement> tokens;
  try {
    tokens = flags & 32 ? parser.ParseReplacementBytes(pattern->Groups, pattern->Groups->Next, replacement, nullptr)
                        : parser.ParseReplacement(*pattern, plat::FileNameToUnicode(replacement));
  } catch (const ERegexReplaceParser& e) {
    if (!(flags & 4) || e.StartPos < 0 || e.StartPos > e.EndPos) std::abort();
    return 0;
  }

  TPatternMatcher m(pattern->Copy());
  std::unique_ptr<TPatternReplacement> copy = tokens->Copy(pattern->Groups, m.Pattern->Groups);
  const std::u16string text = plat::FileNameToUnicode(subject);
  const std::u16string inPlace = m.ReplaceAllInString(copy.get(), text);

  TVQEditorDataUnicodeString source(text);
  std::u16string built;
  int64_t last = 0;
  for (bool found = m.FindFirst(&source); found; found = m.FindNext()) {
    built += text.substr(last / 2, (m.MatchStart.Offset - last) / 2);
    built += m.GetReplacementText(copy.get());
    last = m.MatchEnd.Offset;
  }
  built += text.substr(last / 2);
  if (built != inPlace) std::abort();
  return 0;
}
