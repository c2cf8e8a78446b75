// Locale facts from the environment.
#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "platform/strings.h"

namespace plat {
namespace {

// Returns the first of LC_ALL, the category's own variable and LANG that has a value. An empty
// variable counts as unset: LC_ALL="" with LANG="de_DE.UTF-8" gives "de_DE.UTF-8".
std::string EnvLocale(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    if (!name) continue;
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "C";
}

// "sr_RS@latin" -> language "sr", territory "RS", modifier "latin".
void SplitLocale(std::string_view name, std::string& lang, std::string& territory, std::string& modifier) {
  // The modifier is taken off before the character set, since it stands behind it: cutting
  // "sr_RS.UTF-8@latin" at the dot first would lose "latin". Parts the name lacks leave their
  // output strings as they were, so callers pass empty ones.
  size_t at = name.find('@');
  if (at != std::string_view::npos) modifier = std::string(name.substr(at + 1)), name = name.substr(0, at);
  size_t dot = name.find('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  size_t us = name.find_first_of("_-");
  lang = std::string(name.substr(0, us));
  if (us != std::string_view::npos) territory = std::string(name.substr(us + 1));
}

}  // namespace

int AnsiCodePageForLocaleName(std::string_view localeName) {
  std::string lang, territory, modifier;
  SplitLocale(localeName, lang, territory, modifier);
  struct Row {
    const char* lang;
    int codePage;
  };
  static const Row rows[] = {
      {"ja", 932},
      {"ko", 949},
      {"th", 874},
      {"el", 1253},
      {"tr", 1254},
      {"he", 1255},
      {"iw", 1255},
      {"ar", 1256},
      {"fa", 1256},
      {"ur", 1256},
      {"vi", 1258},
      // Central European
      {"cs", 1250},
      {"sk", 1250},
      {"pl", 1250},
      {"hu", 1250},
      {"sl", 1250},
      {"hr", 1250},
      {"ro", 1250},
      {"sq", 1250},
      {"bs", 1250},
      {"hsb", 1250},
      {"dsb", 1250},
      // Cyrillic
      {"ru", 1251},
      {"uk", 1251},
      {"be", 1251},
      {"bg", 1251},
      {"mk", 1251},
      {"kk", 1251},
      {"ky", 1251},
      {"tt", 1251},
      {"mn", 1251},
      {"ba", 1251},
      {"sah", 1251},
      {"tg", 1251},
      // Baltic
      {"lt", 1257},
      {"lv", 1257},
      {"et", 1257},
  };
  // These languages are decided before the table because the language alone does not settle their
  // code page: "zh_TW" gives 950 but plain "zh" 936, "sr_RS" 1251 but "sr_RS@latin" 1250.
  // Comparisons are case-sensitive.
  if (lang == "zh") {
    if (territory == "TW" || territory == "HK" || territory == "MO") return 950;
    return 936;
  }
  if (lang == "az") return modifier == "cyrillic" ? 1251 : 1254;
  if (lang == "sr") return modifier == "latin" ? 1250 : 1251;
  if (lang == "uz") return modifier == "cyrillic" ? 1251 : 1254;
  for (const Row& r : rows)
    if (lang == r.lang) return r.codePage;
  return 1252;
}

std::string CurrentCtypeLocaleName() { return EnvLocale("LC_CTYPE"); }
std::string CurrentNumericLocaleName() { return EnvLocale("LC_NUMERIC"); }
std::string CurrentTimeLocaleName() { return EnvLocale("LC_TIME"); }

std::string LocaleLanguage(std::string_view localeName) {
  std::string lang, territory, modifier;
  SplitLocale(localeName, lang, territory, modifier);
  return lang == "C" || lang == "POSIX" ? std::string() : lang;
}

std::string CurrentMessagesLanguage() {
  std::string lang = LocaleLanguage(EnvLocale("LC_MESSAGES"));
  // Without a real locale LANGUAGE is not even read, so LC_ALL="C" gives "" whatever that list
  // says.
  if (lang.empty()) return lang;
  const char* preferred = std::getenv("LANGUAGE");
  if (preferred == nullptr) return lang;
  const std::string_view list(preferred);
  // With LANG="de_DE.UTF-8", a LANGUAGE of "pt_BR:en" gives "pt". A list without a colon is taken
  // whole; one whose first entry is empty or "C" falls back to "de", and later entries are not
  // looked at.
  const std::string first = LocaleLanguage(list.substr(0, list.find(':')));
  return first.empty() ? lang : first;
}

bool LocaleCharsetIsUtf8(std::string_view localeName) {
  const size_t dot = localeName.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view charset = localeName.substr(dot + 1);
  // The modifier goes and the rest is folded, so "C.UTF-8@euro" is compared as "utf8". The folding
  // is plain ASCII and does not depend on the process's locale.
  charset = charset.substr(0, charset.find('@'));
  std::string folded;
  for (char c : charset)
    if (c != '-' && c != '_') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return folded == "utf8";
}

int SystemAnsiCodePage() { return AnsiCodePageForLocaleName(CurrentCtypeLocaleName()); }

char16_t DecimalSeparatorForLocaleName(std::string_view localeName) {
  // newlocale needs a terminated string, which a string_view does not promise.
  std::string name(localeName);
  // A locale object of its own leaves the process's locale settings untouched.
  locale_t loc = ::newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(0));
  if (!loc) return u'.';
  const char* radix = ::nl_langinfo_l(RADIXCHAR, loc);
  // Converted into a string of its own before freelocale, because the radix text may belong to the
  // locale object.
  std::u16string sep = radix ? Utf8ToUtf16(radix) : std::u16string();
  ::freelocale(loc);
  // The result has room for one UTF-16 unit, so an empty or longer separator becomes '.' too.
  return sep.size() == 1 ? sep[0] : u'.';
}

char16_t DecimalSeparator() { return DecimalSeparatorForLocaleName(EnvLocale("LC_NUMERIC")); }

}  // namespace plat
