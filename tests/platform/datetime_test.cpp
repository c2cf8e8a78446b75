#include "platform/datetime.h"

#include <gtest/gtest.h>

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
