/*
 * Checks what is derived from POSIX locale names: a Windows code page, the decimal separator,
 * whether the charset is UTF-8, and the language for messages. The first three take the name as an
 * argument. The last reads the process environment, so its test sets four variables for each row
 * and restores them at the end.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Locale, AnsiCodePageFollowsTheLanguage) {
  // The language alone does not always decide: zh gives 936 for CN and SG but 950 for TW and HK,
  // and sr gives 1251 unless the @latin modifier turns it into 1250. English, C and POSIX give
  // 1252.
  struct Row {
    const char* name;
    int cp;
  } rows[] = {{"ja_JP.UTF-8", 932},  {"zh_CN.UTF-8", 936},  {"zh_SG", 936},  {"zh_TW.UTF-8", 950},
              {"zh_HK", 950},        {"ko_KR.UTF-8", 949},  {"th_TH", 874},  {"cs_CZ.UTF-8", 1250},
              {"pl_PL", 1250},       {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251}, {"el_GR", 1253},
              {"tr_TR", 1254},       {"az_AZ", 1254},       {"he_IL", 1255}, {"ar_EG", 1256},
              {"fa_IR", 1256},       {"ur_PK", 1256},       {"lt_LT", 1257}, {"vi_VN", 1258},
              {"en_US.UTF-8", 1252}, {"C", 1252},           {"POSIX", 1252}, {"", 1252},
              {"sr_RS@latin", 1250}, {"sr_RS", 1251}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(plat::AnsiCodePageForLocaleName(r.name), r.cp);
  }
}

TEST(Locale, DecimalSeparatorOfUnknownLocaleIsPoint) {
  EXPECT_EQ(plat::DecimalSeparatorForLocaleName("C"), u'.');
  EXPECT_EQ(plat::DecimalSeparatorForLocaleName("xx_NOWHERE"), u'.');
}

TEST(Locale, Utf8CharsetInAnySpelling) {
  // Letter case and a hyphen or underscore inside the charset do not matter, and a modifier such
  // as @latin is not part of it.
  for (const char* Name : {"en_US.UTF-8", "de_DE.utf8", "C.UTF-8", "sr_RS.utf-8@latin", "ja_JP.Utf_8"})
    EXPECT_TRUE(plat::LocaleCharsetIsUtf8(Name)) << Name;
  // The whole charset has to match, so utf16 fails although it starts alike. A bare "utf8" has no
  // dot before it and so names no charset.
  for (const char* Name : {"C", "POSIX", "", "en_US", "de_DE.ISO-8859-1", "ja_JP.eucJP", "en_US.utf16", "utf8"})
    EXPECT_FALSE(plat::LocaleCharsetIsUtf8(Name)) << Name;
}

TEST(Locale, LanguageOfTheMessages) {
  // LC_ALL beats LC_MESSAGES beats LANG; LANGUAGE's first entry overrides a real locale but not "C".
  struct Row {
    // A null pointer means the variable is unset, while "" means set but empty. In the fifth row
    // LANG is a real locale, so "fa_IR:en_US" yields fa; in the sixth LANG is C.UTF-8 and the same
    // kind of override yields nothing.
    const char *all, *messages, *lang, *language, *want;
  } rows[] = {
      {nullptr, nullptr, "de_DE.UTF-8", nullptr, "de"},
      {nullptr, "he_IL.UTF-8", "de_DE.UTF-8", nullptr, "he"},
      {"ar_EG", "he_IL.UTF-8", "de_DE.UTF-8", nullptr, "ar"},
      {nullptr, nullptr, "sr_RS@latin", "", "sr"},
      {nullptr, nullptr, "en_US.UTF-8", "fa_IR:en_US", "fa"},
      {nullptr, nullptr, "C.UTF-8", "fa", ""},
      {nullptr, nullptr, "POSIX", nullptr, ""},
      {nullptr, nullptr, nullptr, "fa", ""},
  };
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
  std::string saved[4];
  // Kept apart from the text, because a variable that was unset must be removed again and not left
  // set to an empty value.
  bool had[4];
  for (int i = 0; i < 4; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    // Copied, since the pointer from getenv may not survive the setenv calls below.
    if (had[i]) saved[i] = v;
  }
  for (const Row& r : rows) {
    const char* values[] = {r.all, r.messages, r.lang, r.language};
    // All four are set or removed for each row, so nothing carries over from the row before or
    // from the environment of the test run.
    for (int i = 0; i < 4; ++i) values[i] ? ::setenv(names[i], values[i], 1) : ::unsetenv(names[i]);
    EXPECT_EQ(plat::CurrentMessagesLanguage(), r.want)
        << (r.lang ? r.lang : "-") << " " << (r.language ? r.language : "-");
  }
  for (int i = 0; i < 4; ++i) had[i] ? ::setenv(names[i], saved[i].c_str(), 1) : ::unsetenv(names[i]);
}
