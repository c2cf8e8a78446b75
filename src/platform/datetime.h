// Dates and times as the stored documents carry them.
//
// A TDateTime is a count of days since 30 December 1899 (midnight) with the time of day as the fraction,
// the form the stored files and the undo history were designed around. Conversions to broken-down local
// time and to Unix time live here so that every subsystem does them one way.
#pragma once

#include <cstdint>
#include <ctime>

using TDateTime = double;

namespace plat {

struct DateTimeParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
};

TDateTime EncodeDateTime(const DateTimeParts& p);
// Rounds to the nearest millisecond, so that values written as text read back to the same fields.
DateTimeParts DecodeDateTime(TDateTime value);

// Unix time (seconds since 1970 UTC) to and from a UTC-based TDateTime.
TDateTime UnixToDateTime(int64_t seconds, int nanoseconds = 0);
int64_t DateTimeToUnix(TDateTime value);
// Local wall-clock time of a Unix instant, as a TDateTime.
TDateTime UnixToLocalDateTime(int64_t seconds, int nanoseconds = 0);
// The Unix instant of a local wall-clock TDateTime (mktime with DST resolved by the C library).
int64_t LocalDateTimeToUnix(TDateTime value);
TDateTime Now();

}  // namespace plat
