// A differential test of replace-all against PCRE2's global substitution, on the replacement syntax both share:
// literal text, "$$", "$n" (not followed by a digit) and "${n}", with groups that may not take part (PCRE2 told
// to insert nothing for them, as we do). The random regexes cannot match the empty string, where the two differ
// by design in how a search goes on after an empty match; named groups are written "(?P<name>", which both
// number in order. Lookbehinds, some capturing, look at the text before a match, where an earlier match may
// have been replaced: both must read the original text.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <gtest/gtest.h>
#include <pcre2.h>

#include <random>
#include <string>
#include <vector>

#include "pattern/VQRegexFunctions.h"
#include "platform/strings.h"

namespace {

// The subject with every match replaced by PCRE2; false when PCRE2 refuses the regex or the replacement.
bool Pcre2ReplaceAll(const std::u16string& regex, const std::u16string& subject, const std::u16string& replacement,
                     std::u16string& out) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regex.data()), regex.size(),
                                   PCRE2_NO_START_OPTIMIZE | PCRE2_NO_AUTO_POSSESS, &error, &offset, nullptr);
  if (!code) return false;
  std::vector<char16_t> buffer(subject.size() * 8 + replacement.size() * 16 + 64);
  PCRE2_SIZE length = buffer.size();
  const int rc = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                                  PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_UNSET_EMPTY, nullptr, nullptr,
                                  reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                                  reinterpret_cast<PCRE2_UCHAR*>(buffer.data()), &length);
  pcre2_code_free(code);
  if (rc < 0) return false;
  out.assign(buffer.data(), length);
  return true;
}

TEST(ReplacePcre2, ReplaceAllAgreesWithPcre2) {
  // Atoms that may match nothing, atoms that always consume, and how many groups each opens.
  struct Atom {
    const char16_t* text;
    int groups;
  };
  const Atom optional[] = {{u"(a)?", 1},     {u"(b)*", 1},      {u"(?:a|(c))?", 1},   {u"\\s*", 0},
                           {u"((a)|b)?", 2}, {u"(?<=a)", 0},    {u"(?<!b)", 0},       {u"(?<=(a|b))", 1},
                           {u"(?<=ab)", 0},  {u"(?<![ac])", 0}, {u"(?<=(\\w)\\w)", 1}};
  const Atom consuming[] = {{u"a", 0},           {u"[bc]", 0}, {u"(a|b)", 1}, {u"(\\w)", 1},    {u"(ab|a)", 1},
                            {u"(?:(a)|(b))", 2}, {u"(c+)", 1}, {u"\\w+?", 0}, {u"(?P<n>b)", 1}, {u" ", 0}};
  std::mt19937 random(20240611);
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    std::u16string regex;
    int groups = 0;
    const int items = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < items; ++i) {
      const Atom& a =
          random() % 2 ? optional[random() % std::size(optional)] : consuming[random() % std::size(consuming)];
      regex += a.text;
      groups += a.groups;
    }
    const Atom& last = consuming[random() % std::size(consuming)];
    regex += last.text;
    groups += last.groups;

    std::u16string replacement;
    const int pieces = static_cast<int>(random() % 5);
    for (int i = 0; i < pieces; ++i) {
      const std::u16string n(1, static_cast<char16_t>(u'0' + random() % (groups + 1)));
      switch (random() % 5) {
        case 0: replacement += u"x-"; break;
        case 1: replacement += u"$$"; break;
        case 2: replacement += u"$" + n + u"."; break;
        case 3: replacement += u"${" + n + u"}"; break;
        default: replacement += u"\u00e9\xD83D\xDE00"; break;
      }
    }
    std::u16string subject;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) subject += u"abc "[random() % 4];

    std::u16string want;
    if (!Pcre2ReplaceAll(regex, subject, replacement, want)) continue;
    ++compared;
    EXPECT_EQ(RegexReplaceAll(subject, regex, replacement), want)
        << "regex " << plat::Utf16ToUtf8(regex) << " replacement " << plat::Utf16ToUtf8(replacement) << " subject '"
        << plat::Utf16ToUtf8(subject) << "'";
  }
  EXPECT_GT(compared, 2500);
}

}  // namespace
