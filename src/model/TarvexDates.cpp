// ICU date and time formatting for the date placeholders.
#include "model/TarvexDates.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/icu.h"

namespace {

// An ICU date format, closed with the object.
struct TDateFormatCloser {
  const plat::TIcuApi* Icu;
  void operator()(UDateFormat* Format) const { Icu->DateClose(Format); }
};
using TDateFormatPtr = std::unique_ptr<UDateFormat, TDateFormatCloser>;

}  // namespace

struct TPlaceholderDateFormats::TFormats {
  TDateFormatPtr Date{nullptr, {nullptr}}, Time{nullptr, {nullptr}};
  std::u16string Am = u"AM", Pm = u"PM";
};

namespace {

// The wall-clock fields of Value as an ICU instant in GMT, so that a GMT formatter shows them unchanged.
UDate ToUDate(TDateTime Value) {
  const plat::DateTimeParts p = plat::DecodeDateTime(Value);
  const std::chrono::sys_days Day{std::chrono::year(p.year) / p.month / p.day};
  const int64_t Seconds = int64_t{Day.time_since_epoch().count()} * 86400 + p.hour * 3600 + p.minute * 60 + p.second;
  return static_cast<UDate>(Seconds) * 1000.0 + p.millisecond;
}

// Call(Buffer, Capacity, Status) writes an ICU text; called again with room enough when the first buffer was short.
// Empty when ICU fails. ICU's English time forms put a narrow no-break space before the day period
// ("1:02:03\u202FPM"); the placeholders give a plain space, which every code page can hold and which users type into
// search terms.
template <typename TCall>
std::u16string IcuText(TCall Call) {
  std::u16string Text(64, u'\0');
  UErrorCode Status = U_ZERO_ERROR;
  int32_t Length = Call(Text.data(), static_cast<int32_t>(Text.size()), &Status);
  if (Status == U_BUFFER_OVERFLOW_ERROR) {
    Text.assign(static_cast<size_t>(Length), u'\0');
    Status = U_ZERO_ERROR;
    Length = Call(Text.data(), static_cast<int32_t>(Text.size()), &Status);
  }
  if (U_FAILURE(Status)) return {};
  Text.resize(static_cast<size_t>(std::max(0, Length)));
  for (char16_t& c : Text)
    if (c == u'\u202F') c = u' ';
  return Text;
}

// A formatter of the locale (null: the default locale) in GMT; null when ICU has none.
TDateFormatPtr Open(const plat::TIcuApi& Icu, UDateFormatStyle Time, UDateFormatStyle Date, const char* Locale) {
  UErrorCode Status = U_ZERO_ERROR;
  TDateFormatPtr F(Icu.DateOpen(Time, Date, Locale, u"GMT", -1, nullptr, -1, &Status), {&Icu});
  if (U_FAILURE(Status)) F.reset();
  return F;
}

// Value as the formatter F shows it.
std::u16string Formatted(UDateFormat* F, TDateTime Value) {
  const plat::TIcuApi& Icu = *plat::Icu();
  return IcuText([&](UChar* Out, int32_t Room, UErrorCode* Status) {
    return Icu.DateFormat(F, ToUDate(Value), Out, Room, nullptr, Status);
  });
}

// Without a formatter for the locale, the stored documents' own forms of dates and times stand in.
std::u16string Fallback(const char* Format, int A, int B, int C) {
  char Buffer[48];
  const int Length = std::snprintf(Buffer, sizeof Buffer, Format, A, B, C);
  return std::u16string(Buffer, Buffer + std::max(0, Length));
}

}  // namespace

TPlaceholderDateFormats::TPlaceholderDateFormats(std::string_view LocaleName) : localeName_(LocaleName) {}

TPlaceholderDateFormats::~TPlaceholderDateFormats() = default;

TPlaceholderDateFormats::TFormats& TPlaceholderDateFormats::Formats() {
  if (formats_) return *formats_;
  formats_ = std::make_unique<TFormats>();
  const plat::TIcuApi* Icu = plat::Icu();
  if (Icu == nullptr) return *formats_;
  const char* Locale = localeName_.empty() ? nullptr : localeName_.c_str();
  formats_->Date = Open(*Icu, UDAT_NONE, UDAT_SHORT, Locale);
  formats_->Time = Open(*Icu, UDAT_MEDIUM, UDAT_NONE, Locale);
  if (UDateFormat* F = formats_->Time ? formats_->Time.get() : formats_->Date.get()) {
    std::u16string Names[2];
    for (int32_t i = 0; i < 2; ++i)
      Names[i] = IcuText([&](UChar* Out, int32_t Room, UErrorCode* Status) {
        return Icu->DateSymbols(F, UDAT_AM_PMS, i, Out, Room, Status);
      });
    if (!Names[0].empty() && !Names[1].empty()) formats_->Am = Names[0], formats_->Pm = Names[1];
  }
  return *formats_;
}

std::u16string TPlaceholderDateFormats::ShortDate(TDateTime Value) {
  if (const auto& Date = Formats().Date) return Formatted(Date.get(), Value);
  const plat::DateTimeParts p = plat::DecodeDateTime(Value);
  return Fallback("%04d-%02d-%02d", p.year, p.month, p.day);
}

std::u16string TPlaceholderDateFormats::LongTime(TDateTime Value) {
  if (const auto& Time = Formats().Time) return Formatted(Time.get(), Value);
  const plat::DateTimeParts p = plat::DecodeDateTime(Value);
  return Fallback("%02d:%02d:%02d", p.hour, p.minute, p.second);
}

const std::u16string& TPlaceholderDateFormats::AmPm(int Hour) {
  const TFormats& F = Formats();
  return Hour < 12 ? F.Am : F.Pm;
}
