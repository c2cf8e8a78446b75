// The locale settings that cell texts use: decimal, thousands, date and time separators, the short date and
// short time patterns, and the month and day names. The process's settings are read once, on first use, from
// ICU for the locale of the environment (numbers from LC_ALL / LC_NUMERIC / LANG, dates and times from
// LC_ALL / LC_TIME / LANG); a workbook's cell formats may be given another set, which is how tests use the
// fixed English set and a decimal-comma set without touching the process.
//
// The short date and short time patterns are ICU date patterns ("M/d/yy", "HH:mm"). How they become the
// rendering of number formats 14 and 20 is TExcelMask::SetLocalePattern (ExcelMask4.h).
#pragma once

#include <array>
#include <string>
#include <string_view>

struct TXLSFormatSettings {
  std::u16string DecimalSeparator = u".";
  std::u16string ThousandSeparator = u",";
  std::u16string DateSeparator = u"/";
  std::u16string TimeSeparator = u":";
  std::u16string ShortDateFormat = u"M/d/yy";  // an ICU pattern
  std::u16string ShortTimeFormat = u"h:mm a";  // an ICU pattern
  std::array<std::u16string, 12> ShortMonthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                 u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  std::array<std::u16string, 12> LongMonthNames{u"January",   u"February", u"March",    u"April",
                                                u"May",       u"June",     u"July",     u"August",
                                                u"September", u"October",  u"November", u"December"};
  // Index 0 is Sunday.
  std::array<std::u16string, 7> ShortDayNames{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  std::array<std::u16string, 7> LongDayNames{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                             u"Thursday", u"Friday", u"Saturday"};

  // The fixed English set (the defaults above): "." and ",", "/" and ":", "M/d/yy" and "h:mm a".
  static const TXLSFormatSettings& English();
  // The process's set, read from ICU on the first call and fixed from then on.
  static const TXLSFormatSettings& Process();
  // The set of POSIX or ICU locale names ("de_DE.UTF-8", "fr"); "C" and "POSIX" read as English. Anything ICU
  // cannot give keeps the English value.
  static TXLSFormatSettings ForLocale(std::string_view NumericLocale, std::string_view TimeLocale);
  // The separator a date or time pattern writes between its fields: its first character that is not a
  // pattern letter, a space or a quote; Default when there is none ("dd.MM.yy" gives ".").
  static std::u16string SeparatorOfPattern(std::u16string_view Pattern, std::u16string_view Default);
};
