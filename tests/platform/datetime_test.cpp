#include "platform/datetime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using plat::DateTimeParts;

TEST(DateTime, KnownDayNumbersAndRoundTrip) {
  EXPECT_DOUBLE_EQ(plat::EncodeDateTime({1899, 12, 30}), 0.0);
  EXPECT_DOUBLE_EQ(plat::EncodeDateTime({1900, 1, 1}), 2.0);
  EXPECT_DOUBLE_EQ(plat::EncodeDateTime({2000, 1, 1, 12}), 36526.5);
  DateTimeParts p{2011, 2, 25, 14, 5, 9, 250};
  DateTimeParts q = plat::DecodeDateTime(plat::EncodeDateTime(p));
  EXPECT_EQ(q.year, 2011);
  EXPECT_EQ(q.month, 2);
  EXPECT_EQ(q.day, 25);
  EXPECT_EQ(q.hour, 14);
  EXPECT_EQ(q.minute, 5);
  EXPECT_EQ(q.second, 9);
  EXPECT_EQ(q.millisecond, 250);
}

TEST(DateTime, UnixConversions) {
  EXPECT_DOUBLE_EQ(plat::UnixToDateTime(0), 25569.0);
  EXPECT_EQ(plat::DateTimeToUnix(plat::UnixToDateTime(1298642709)), 1298642709);
  EXPECT_EQ(plat::DateTimeToUnix(plat::UnixToDateTime(-86401)), -86401);
}

// Workers convert file dates at the same time. With TZ unset the C library re-reads the zone on every
// conversion to Unix time, freeing and copying its saved name: run under the thread sanitizer this reports a
// race unless the conversions are ordered. Every thread must also get what a lone thread gets.
TEST(DateTime, LocalConversionsFromManyThreadsAgreeWithOneThread) {
  const char* oldTz = std::getenv("TZ");
  const std::string saved = oldTz ? oldTz : "";
  unsetenv("TZ");
  tzset();
  constexpr int kThreads = 4, kRounds = 300;
  std::vector<std::pair<TDateTime, int64_t>> expected;
  for (int i = 0; i < kRounds; ++i) {
    const TDateTime local = plat::UnixToLocalDateTime(1600000000 + int64_t{i} * 86413);
    expected.emplace_back(local, plat::LocalDateTimeToUnix(local));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        const TDateTime local = plat::UnixToLocalDateTime(1600000000 + int64_t{i} * 86413);
        if (local != expected[i].first || plat::LocalDateTimeToUnix(local) != expected[i].second) ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  if (oldTz) setenv("TZ", saved.c_str(), 1);
  tzset();
  EXPECT_EQ(wrong.load(), 0);
}
