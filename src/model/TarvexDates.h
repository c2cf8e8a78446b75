// Dates, times and the AM/PM texts of the date placeholders, formatted by ICU for one locale.
//
// The date is the locale's short date, the time its medium time (hours, minutes and seconds, no time zone),
// and AM/PM the locale's day-period names; a narrow no-break space in ICU's forms becomes a plain space. The locale is
// given by name ("de_DE", "en_US"); an empty name is the process's default locale as ICU takes it from the environment.
// A value is a local wall-clock TDateTime and is shown as it stands, with no time-zone or daylight-saving shift. An
// object is used by one thread. The locale's formats are made at the first date, time or AM/PM asked for: making
// them loads ICU's locale data, which a run without date placeholders (and each worker's copy) never needs.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/datetime.h"

class TPlaceholderDateFormats {
 public:
  explicit TPlaceholderDateFormats(std::string_view LocaleName = {});
  ~TPlaceholderDateFormats();
  TPlaceholderDateFormats(const TPlaceholderDateFormats&) = delete;
  TPlaceholderDateFormats& operator=(const TPlaceholderDateFormats&) = delete;

  const std::string& LocaleName() const { return localeName_; }
  std::u16string ShortDate(TDateTime Value);
  std::u16string LongTime(TDateTime Value);
  // The AM text for hours below 12, else the PM text.
  const std::u16string& AmPm(int Hour);

 private:
  struct TFormats;
  TFormats& Formats();
  std::string localeName_;
  std::unique_ptr<TFormats> formats_;  // null until first used
};
