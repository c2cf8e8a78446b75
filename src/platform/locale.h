// The user's locale as the system sees it: the Windows ANSI code page of the user's language, and the
// decimal separator. Both are read from the environment (LC_ALL, LC_CTYPE or LC_NUMERIC, LANG) and are
// pure functions of a locale name, so tests can ask for any locale without changing the process.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The ANSI code page that Windows gives the language of a POSIX locale name such as "ja_JP.UTF-8":
// ja 932, zh_CN/zh_SG 936, ko 949, zh_TW/zh_HK/zh_MO 950, th 874, Central European 1250, Cyrillic 1251,
// el 1253, tr/az 1254, he 1255, ar/fa/ur 1256, Baltic 1257, vi 1258, anything else and "C"/"POSIX" 1252.
int AnsiCodePageForLocaleName(std::string_view localeName);

// The locale name that governs character types: LC_ALL, else LC_CTYPE, else LANG, else "C".
std::string CurrentCtypeLocaleName();
// The locale names that govern numbers (LC_ALL, LC_NUMERIC, LANG) and dates and times (LC_ALL, LC_TIME,
// LANG); "C" when none is set.
std::string CurrentNumericLocaleName();
std::string CurrentTimeLocaleName();
// The language code of a locale name ("pt_BR.UTF-8@euro" gives "pt"); "C" and "POSIX" give "".
std::string LocaleLanguage(std::string_view localeName);
// The language of the user's messages: LC_ALL, else LC_MESSAGES, else LANG; when that is a real locale (not "C" or
// "POSIX"), the first entry of LANGUAGE (the user's list of preferred languages) wins over it.
std::string CurrentMessagesLanguage();
// The code page of the process's locale.
int SystemAnsiCodePage();

// True when a locale name's character set is UTF-8 ("en_US.UTF-8", "de_DE.utf8", "C.UTF-8@euro").
bool LocaleCharsetIsUtf8(std::string_view localeName);

// The decimal separator of a locale name ("de_DE.UTF-8" gives ','); '.' when the locale is unknown.
char16_t DecimalSeparatorForLocaleName(std::string_view localeName);
// The decimal separator of the process's numeric locale (LC_ALL, LC_NUMERIC, LANG).
char16_t DecimalSeparator();

}  // namespace plat
