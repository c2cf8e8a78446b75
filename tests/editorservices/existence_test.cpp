// Existence checks grouped by mount: one probe per path plus one per mount point, a missing mount point answers
// for all its paths, a mount that does not answer in time counts as missing, and favourites follow that.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "editorservices/ExistenceCheck.h"
#include "editorservices/TestFavorites.h"

namespace {

using namespace edsvc;

const std::vector<plat::TMountEntry> kTable{{"/", "ext4", "/dev/sda1"},
                                            {"/mnt/a", "ext4", "/dev/sdb1"},
                                            {"/mnt/gone", "nfs", "srv:/g"},
                                            {"/mnt/slow", "nfs", "srv:/s"}};

TEST(ExistenceCheck, GroupsByMountAndProbesEachPathOnce) {
  EXPECT_EQ(MountGroupOf(u"/mnt/a/x/y", kTable), u"/mnt/a");
  EXPECT_EQ(MountGroupOf(u"/mnt/ab/x", kTable), u"/");
  EXPECT_EQ(MountGroupOf(u"relative", kTable), u"");
  auto calls = std::make_shared<std::atomic<int>>(0);
  TExistenceOptions options;
  options.Table = &kTable;
  options.Timeout = std::chrono::milliseconds(1500);
  options.Probe = [calls](const std::u16string& p, bool) {
    ++*calls;
    if (p.rfind(u"/mnt/slow", 0) == 0) std::this_thread::sleep_for(std::chrono::seconds(60));
    return p.rfind(u"/mnt/gone", 0) != 0 && p.find(u"missing") == std::u16string::npos;
  };
  std::vector<TExistenceQuery> queries;
  for (int i = 0; i < 30; ++i) queries.push_back({i % 3 == 0 ? u"/mnt/a/f" : u"/data/f", false});
  queries.push_back({u"/mnt/a/missing", false});
  queries.push_back({u"/mnt/gone/f", false});
  queries.push_back({u"/mnt/gone/g", false});
  std::vector<bool> got = CheckExistence(queries, options);
  EXPECT_EQ(std::count(got.begin(), got.end(), true), 30);
  EXPECT_FALSE(got[30]);
  EXPECT_FALSE(got[31]);
  EXPECT_EQ(calls->load(), 31 + 3);  // 31 paths on two live mounts, and the three mount points ("/" included)

  queries.push_back({u"/mnt/slow/f", false});
  got = CheckExistence(queries, options);
  EXPECT_FALSE(got.back());  // did not answer within the time-out
  EXPECT_TRUE(got[0]);
}

TEST(ExistenceCheck, FavouritesOnAMountThatDoesNotAnswerGoOnFreshen) {
  edsvc::TFavorites fav;
  fav.FreshenOptions.Table = &kTable;
  fav.FreshenOptions.Timeout = std::chrono::milliseconds(1500);
  fav.FreshenOptions.Probe = [](const std::u16string& p, bool) {
    if (p.rfind(u"/mnt/slow", 0) == 0) std::this_thread::sleep_for(std::chrono::seconds(60));
    return true;
  };
  fav.Root().AddItem(std::make_unique<TFavoritesFile>(u"/mnt/slow/f"));
  fav.Root().AddItem(std::make_unique<TFavoritesFile>(u"/mnt/a/f"));
  fav.Freshen();
  EXPECT_EQ(favtest::Dump(fav.Root()), "[/mnt/a/f]");
}

}  // namespace
