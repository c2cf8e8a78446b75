// ICU date and time formatting for the date placeholders.
#include "model/TarvexDates.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

struct TPlaceholderDateFormats::TFormats {
  std::unique_ptr<icu::DateFormat> Date, Time;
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

// ICU's English time forms put a narrow no-break space before the day period ("1:02:03\u202FPM"); the
// placeholders give a plain space, which every code page can hold and which users type into search terms.
std::u16string ToText(const icu::UnicodeString& S) {
  std::u16string Text(S.getBuffer(), S.length());
  for (char16_t& c : Text)
    if (c == u'\u202F') c = u' ';
  return Text;
}

std::unique_ptr<icu::DateFormat> Prepare(icu::DateFormat* Format) {
  std::unique_ptr<icu::DateFormat> F(Format);
  if (F) F->setTimeZone(*icu::TimeZone::getGMT());
  return F;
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
  const icu::Locale Locale = localeName_.empty() ? icu::Locale::getDefault() : icu::Locale(localeName_.c_str());
  formats_->Date = Prepare(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, Locale));
  formats_->Time = Prepare(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, Locale));
  UErrorCode Status = U_ZERO_ERROR;
  icu::DateFormatSymbols Symbols(Locale, Status);
  if (U_SUCCESS(Status)) {
    int32_t Count = 0;
    const icu::UnicodeString* Names = Symbols.getAmPmStrings(Count);
    if (Names && Count >= 2) formats_->Am = ToText(Names[0]), formats_->Pm = ToText(Names[1]);
  }
  return *formats_;
}

std::u16string TPlaceholderDateFormats::ShortDate(TDateTime Value) {
  icu::UnicodeString Out;
  if (const auto& Date = Formats().Date) return ToText(Date->format(ToUDate(Value), Out));
  const plat::DateTimeParts p = plat::DecodeDateTime(Value);
  return Fallback("%04d-%02d-%02d", p.year, p.month, p.day);
}

std::u16string TPlaceholderDateFormats::LongTime(TDateTime Value) {
  icu::UnicodeString Out;
  if (const auto& Time = Formats().Time) return ToText(Time->format(ToUDate(Value), Out));
  const plat::DateTimeParts p = plat::DecodeDateTime(Value);
  return Fallback("%02d:%02d:%02d", p.hour, p.minute, p.second);
}

const std::u16string& TPlaceholderDateFormats::AmPm(int Hour) {
  const TFormats& F = Formats();
  return Hour < 12 ? F.Am : F.Pm;
}
