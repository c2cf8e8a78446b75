// Locale settings of cell texts from ICU. See XLSFormatSettings4.h.
#include "converters/XLSFormatSettings4.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <memory>

#include "platform/locale.h"

namespace {

// ICU's English forms put narrow or ordinary no-break spaces into patterns and names; cell texts get a plain
// space, which every code page holds and which users type into search terms.
std::u16string ToText(const icu::UnicodeString& S) {
  std::u16string Text(S.getBuffer(), static_cast<size_t>(S.length()));
  for (char16_t& c : Text)
    if (c == u'\u202F' || c == u'\u00A0') c = u' ';
  return Text;
}

icu::Locale IcuLocale(std::string_view Name) {
  // A POSIX name carries a code set and a modifier that ICU's locale ids do not want.
  std::string Id(Name.substr(0, Name.find_first_of(".@")));
  // Tested after the cut, so "C.UTF-8" is caught as "C", and an empty name counts as English too.
  if (Id.empty() || Id == "C" || Id == "POSIX") Id = "en_US";
  return icu::Locale(Id.c_str());
}

// Takes ownership of Format and frees it on return. A null pointer, or a formatter that is not a
// SimpleDateFormat, gives an empty pattern, which ForLocale takes as the sign to keep the English
// one.
std::u16string PatternOf(icu::DateFormat* Format) {
  std::unique_ptr<icu::DateFormat> F(Format);
  auto* Simple = dynamic_cast<icu::SimpleDateFormat*>(F.get());
  if (!Simple) return {};
  icu::UnicodeString Pattern;
  Simple->toPattern(Pattern);
  return ToText(Pattern);
}

// Copies N names starting at index First, or none at all: a list that is too short leaves Out as
// it was instead of half replaced. The 7 day names with First = 1 need a Count of at least 8.
template <size_t N>
void CopyNames(std::array<std::u16string, N>& Out, const icu::UnicodeString* Names, int32_t Count, int32_t First) {
  if (!Names || Count < First + static_cast<int32_t>(N)) return;
  for (size_t i = 0; i < N; ++i) Out[i] = ToText(Names[First + static_cast<int32_t>(i)]);
}

}  // namespace

const TXLSFormatSettings& TXLSFormatSettings::English() {
  static const TXLSFormatSettings Settings;
  return Settings;
}

const TXLSFormatSettings& TXLSFormatSettings::Process() {
  static const TXLSFormatSettings Settings = ForLocale(plat::CurrentNumericLocaleName(), plat::CurrentTimeLocaleName());
  return Settings;
}

std::u16string TXLSFormatSettings::SeparatorOfPattern(std::u16string_view Pattern, std::u16string_view Default) {
  for (char16_t c : Pattern) {
    // Commas are passed over as well, so "EEE, d.M.yy" gives "." and not ",".
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u' ' || c == u'\'' || c == u',') continue;
    return std::u16string(1, c);
  }
  return std::u16string(Default);
}

TXLSFormatSettings TXLSFormatSettings::ForLocale(std::string_view NumericLocale, std::string_view TimeLocale) {
  // Starts as the English set; each part below overwrites its fields only when ICU delivers, so
  // one failure leaves the other parts intact.
  TXLSFormatSettings S;
  UErrorCode Status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols Numbers(IcuLocale(NumericLocale), Status);
  if (U_SUCCESS(Status)) {
    std::u16string Decimal = ToText(Numbers.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    std::u16string Thousand = ToText(Numbers.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    if (!Decimal.empty()) S.DecimalSeparator = Decimal;
    if (!Thousand.empty() && Thousand != S.DecimalSeparator) S.ThousandSeparator = Thousand;
  }
  const icu::Locale Time = IcuLocale(TimeLocale);
  std::u16string Date = PatternOf(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, Time));
  std::u16string Clock = PatternOf(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, Time));
  if (!Date.empty()) S.ShortDateFormat = Date;
  if (!Clock.empty()) S.ShortTimeFormat = Clock;
  // Derived from the patterns now in S, so the separators fit them even where the English pattern
  // was kept: "yyyy-MM-dd" gives "-".
  S.DateSeparator = SeparatorOfPattern(S.ShortDateFormat, u"/");
  S.TimeSeparator = SeparatorOfPattern(S.ShortTimeFormat, u":");
  // ICU calls do nothing when handed a failed status, so without this reset a failure in the
  // number symbols would cost the names as well.
  Status = U_ZERO_ERROR;
  icu::DateFormatSymbols Symbols(Time, Status);
  if (U_SUCCESS(Status)) {
    int32_t Count = 0;
    // Symbols owns the arrays its getters return, and each getter sets Count anew. CopyNames makes
    // its own strings, so S does not depend on Symbols after the return.
    const icu::UnicodeString* Names = Symbols.getShortMonths(Count);
    CopyNames(S.ShortMonthNames, Names, Count, 0);
    Names = Symbols.getMonths(Count);
    CopyNames(S.LongMonthNames, Names, Count, 0);
    // ICU's weekday arrays start with an empty entry; Sunday is entry 1.
    Names = Symbols.getShortWeekdays(Count);
    CopyNames(S.ShortDayNames, Names, Count, 1);
    Names = Symbols.getWeekdays(Count);
    CopyNames(S.LongDayNames, Names, Count, 1);
  }
  return S;
}
