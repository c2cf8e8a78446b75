/*
 * Converts names, dates, sizes and paths between the model's form and the one the file selector
 * shows. The functions keep no state of their own; the date functions all count from one zero day,
 * and ChooseUnit takes its limits and divisor from UnitOf.
 */
#include "panels/FileSelectorText.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace fstext {

std::u16string Number(int64_t Value) { return QString::number(Value).toStdU16String(); }

QString DisplayName(const std::u16string& Name) {
  // Bytes of names that are not UTF-8 are held as lone surrogates; those show as replacement characters.
  QString s = QString::fromStdU16String(Name);
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    // A surrogate pair is a valid character and is skipped whole, or its low half would be taken
    // for a lone one. A lone surrogate is replaced one for one, so the length stays the same.
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
      ++i;
      continue;
    }
    if (c.isSurrogate()) s[i] = QChar::ReplacementCharacter;
  }
  return s;
}

std::u16string ListingText(const std::u16string& Path) { return u"Listing " + Path; }

std::u16string Trim(std::u16string_view Text) {
  size_t b = 0, e = Text.size();
  while (b < e && (Text[b] == u' ' || Text[b] == u'\t')) ++b;
  while (e > b && (Text[e - 1] == u' ' || Text[e - 1] == u'\t')) --e;
  return std::u16string(Text.substr(b, e - b));
}

namespace {
const QDate kDayZero(1899, 12, 30);
}

TDateTime DayOf(const QDate& Date) { return static_cast<TDateTime>(kDayZero.daysTo(Date)); }

QDate DateOf(TDateTime Day) { return kDayZero.addDays(static_cast<qint64>(std::floor(Day))); }

// 1 January 1900 is day 2, so its end is 2 + 86399/86400, which is 23:59:59.
TDateTime EndOfDay(const QDate& Date) { return DayOf(Date) + 1.0 - 1.0 / 86400.0; }

std::u16string ShortDateTime(TDateTime Date) {
  const double day = std::floor(Date);
  // The fraction of the day becomes whole seconds: 1.25 is 31 December 1899 and 0.25 * 86400 =
  // 21600 seconds, 06:00.
  const int seconds = static_cast<int>(std::lround((Date - day) * 86400.0));
  const QDateTime when(DateOf(Date), QTime(0, 0).addSecs(seconds));
  return QLocale().toString(when, QLocale::ShortFormat).toStdU16String();
}

int64_t UnitOf(int Power) {
  switch (Power) {
    case 1: return 1024;
    case 2: return 1024 * 1024;
    case 3: return int64_t(1024) * 1024 * 1024;
    default: return 1;
  }
}

void ChooseUnit(int64_t Size, int& Power, int64_t& Value) {
  if (Size <= 0) {
    Power = 2;
    Value = 0;
    return;
  }
  // Takes the largest unit not above Size; the division drops the remainder, so 1536 bytes gives
  // Power 1 and Value 1.
  Power = Size < UnitOf(1) ? 0 : Size < UnitOf(2) ? 1 : Size < UnitOf(3) ? 2 : 3;
  Value = Size / UnitOf(Power);
}

bool IsUncPath(std::u16string_view Path) { return Path.size() >= 2 && Path[0] == u'\\' && Path[1] == u'\\'; }

std::u16string UncSharePrefix(std::u16string_view Path) {
  if (!IsUncPath(Path)) return {};
  // Server: letters, digits, space and "%._-"; share: the same and "$"; each at least one character.
  const auto allowed = [](char16_t c, bool Share) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' || c == u'%' ||
           c == u'.' || c == u'_' || c == u'-' || (Share && c == u'$');
  };
  size_t i = 2;
  const size_t server = i;
  while (i < Path.size() && allowed(Path[i], false)) ++i;
  if (i == server || i >= Path.size() || Path[i] != u'\\') return {};
  // Steps past the backslash, so that an empty share shows as i == share below. In \\srv\data$\x
  // the share starts at 6, the scan stops at 11 and the prefix is the first 12 characters.
  const size_t share = ++i;
  while (i < Path.size() && allowed(Path[i], true)) ++i;
  if (i == share || i >= Path.size() || Path[i] != u'\\') return {};
  return std::u16string(Path.substr(0, i + 1));
}

std::u16string ImportSummary(size_t Count, const std::u16string& FirstListing) {
  if (Count == 0) return u"(none)";
  if (Count == 1) {
    const size_t cut = FirstListing.find_last_of(u'/');
    return cut == std::u16string::npos ? FirstListing : FirstListing.substr(cut + 1);
  }
  return Number(static_cast<int64_t>(Count)) + u" file listings";
}

}  // namespace fstext
