// Escaping of INI values (see VQIniFiles.h).
#include "text/VQIniFiles.h"

namespace {
bool NeedsQuotes(char16_t c) { return c <= 0x20 || c == u'"'; }
}  // namespace

std::u16string EscapeIniValue(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size() + 2);
  for (char16_t c : value) {
    switch (c) {
      case u'\0': out += u"\\0"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\\': out += u"\\\\"; break;
      default: out.push_back(c);
    }
  }
  // Tested on the escaped text: a lone line feed is by now a backslash and "n" and needs no
  // quotes, while a single blank does. Quotes inside are not escaped, since reading strips just
  // the outer pair: "a" with its quotes is stored with two at each end.
  if (!out.empty() && (NeedsQuotes(out.front()) || NeedsQuotes(out.back()))) out = u'"' + out + u'"';
  return out;
}

std::u16string UnescapeIniValue(std::u16string_view stored) {
  // The size test keeps a lone double quote from counting as both ends of a pair.
  if (stored.size() >= 2 && stored.front() == u'"' && stored.back() == u'"')
    stored = stored.substr(1, stored.size() - 2);
  std::u16string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    char16_t c = stored[i];
    if (c == u'\\' && i + 1 < stored.size()) {
      // Stepping over the escaped character here keeps it from starting another escape: two
      // backslashes and "n" read as one backslash and "n", not as a line feed.
      c = stored[++i];
      if (c == u'0')
        c = u'\0';
      else if (c == u'n')
        c = u'\n';
      else if (c == u'r')
        c = u'\r';
    }
    out.push_back(c);
  }
  return out;
}

std::u16string TVQMemIniFile::ReadString(const std::u16string& section, const std::u16string& ident,
                                         const std::u16string& defaultValue) const {
  const std::u16string* stored = FindValue(section, ident);
  if (!stored) return defaultValue;
  return UnescapeIniValue(*stored);
}

void TVQMemIniFile::WriteString(const std::u16string& section, const std::u16string& ident,
                                const std::u16string& value) {
  // The base class name is required; an unqualified call would come back to this override and
  // never end.
  TMemIniFile::WriteString(section, ident, EscapeIniValue(value));
}

void TVQMemIniFile::ReadSectionValues(const std::u16string& section, TIniValues& values) const {
  TMemIniFile::ReadSectionValues(section, values);
  for (TIniValue& v : values) v.Value = UnescapeIniValue(v.Value);
}
