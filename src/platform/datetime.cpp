// TDateTime arithmetic.
#include "platform/datetime.h"

#include <chrono>
#include <cmath>
#include <mutex>

namespace plat {
namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant's algorithm.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// glibc keeps one time zone for the process. mktime re-reads it on every call and, while TZ is unset, frees
// and copies its saved name each time; localtime_r reads the same state. glibc guards that with a lock of its
// own that no race detector sees, so the conversions are made one at a time under ours: the order between
// the workers that convert file dates is then plain, and nothing else waits on it.
std::mutex& LocalTimeLock() {
  static std::mutex lock;
  return lock;
}

constexpr int64_t kDelphiEpochDays = -25569;  // 1899-12-30 relative to 1970-01-01
constexpr int64_t kMsPerDay = 86400000;

}  // namespace

TDateTime EncodeDateTime(const DateTimeParts& p) {
  int64_t days = DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kDelphiEpochDays;
  int64_t ms = ((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond;
  // Days before the epoch keep the time as a positive fraction written after a negative day count.
  double frac = static_cast<double>(ms) / kMsPerDay;
  return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

DateTimeParts DecodeDateTime(TDateTime value) {
  double whole = std::trunc(value);
  double frac = std::fabs(value - whole);
  int64_t days = static_cast<int64_t>(whole);
  int64_t ms = static_cast<int64_t>(std::llround(frac * kMsPerDay));
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += value >= 0 ? 1 : -1;
  }
  DateTimeParts p;
  CivilFromDays(days + kDelphiEpochDays, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  p.second = static_cast<int>(ms % 60);
  ms /= 60;
  p.minute = static_cast<int>(ms % 60);
  p.hour = static_cast<int>(ms / 60);
  return p;
}

TDateTime UnixToDateTime(int64_t seconds, int nanoseconds) {
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  int64_t rest = seconds - days * 86400;
  DateTimeParts p;
  CivilFromDays(days, p.year, p.month, p.day);
  p.hour = static_cast<int>(rest / 3600);
  p.minute = static_cast<int>(rest / 60 % 60);
  p.second = static_cast<int>(rest % 60);
  p.millisecond = nanoseconds / 1000000;
  return EncodeDateTime(p);
}

int64_t DateTimeToUnix(TDateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  return DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) * 86400 + p.hour * 3600 +
         p.minute * 60 + p.second;
}

TDateTime UnixToLocalDateTime(int64_t seconds, int nanoseconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tmv {};
  {
    const std::lock_guard<std::mutex> hold(LocalTimeLock());
    localtime_r(&t, &tmv);
  }
  DateTimeParts p{tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,          tmv.tm_hour,
                  tmv.tm_min,         tmv.tm_sec,     nanoseconds / 1000000};
  return EncodeDateTime(p);
}

int64_t LocalDateTimeToUnix(TDateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  struct tm tmv = {};
  tmv.tm_year = p.year - 1900;
  tmv.tm_mon = p.month - 1;
  tmv.tm_mday = p.day;
  tmv.tm_hour = p.hour;
  tmv.tm_min = p.minute;
  tmv.tm_sec = p.second;
  tmv.tm_isdst = -1;
  const std::lock_guard<std::mutex> hold(LocalTimeLock());
  return static_cast<int64_t>(mktime(&tmv));
}

TDateTime Now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return UnixToLocalDateTime(ns / 1000000000, static_cast<int>(ns % 1000000000));
}

}  // namespace plat
