// Slab pools: records made by several threads stay apart and intact across slabs, any thread may free them,
// and every slab goes back to the system once its records are freed and its thread no longer allocates.
#include "platform/slabpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr size_t kRecordBytes = 200;  // rounded up to 208: records do not divide the slabs evenly

plat::TSlabPool& Pool() {
  static plat::TSlabPool pool(kRecordBytes);
  return pool;
}

struct TStamp {
  uint32_t Thread, Index;
};

}  // namespace

TEST(SlabPool, RecordsOfManyThreadsStayApartAndGoBackWhenFreedAnywhere) {
  const int64_t before = plat::TSlabPool::SlabCount();
  constexpr int kThreads = 4, kRecords = 30000;  // several 2 MB slabs per thread
  std::vector<std::vector<void*>> made(kThreads);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t, &made] {
        for (uint32_t i = 0; i < kRecords; ++i) {
          void* p = Pool().Allocate();
          ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
          std::memset(p, 0xAB, kRecordBytes);  // the whole record is ours to write
          const TStamp stamp{static_cast<uint32_t>(t), i};
          std::memcpy(p, &stamp, sizeof stamp);
          made[t].push_back(p);
        }
      });
    for (std::thread& t : threads) t.join();
  }
  // Every record intact after all were written (none overlaps another or a slab's head).
  std::vector<void*> all;
  for (int t = 0; t < kThreads; ++t)
    for (uint32_t i = 0; i < kRecords; ++i) {
      TStamp stamp{};
      std::memcpy(&stamp, made[t][i], sizeof stamp);
      ASSERT_EQ(stamp.Thread, static_cast<uint32_t>(t));
      ASSERT_EQ(stamp.Index, i);
      ASSERT_EQ(static_cast<const unsigned char*>(made[t][i])[kRecordBytes - 1], 0xAB);
      all.push_back(made[t][i]);
    }
  if (plat::TSlabPool::Pooled()) {
    EXPECT_GT(plat::TSlabPool::SlabCount(), before + kThreads);
  }
  // Freed by another thread than the one that made them, in no order: the threads have ended, so the last
  // record of a slab gives it back.
  std::shuffle(all.begin(), all.end(), std::mt19937(7));
  std::thread freer([&all] {
    for (void* p : all) plat::TSlabPool::Free(p);
  });
  freer.join();
  plat::TSlabPool::Free(nullptr);
  if (plat::TSlabPool::Pooled()) {
    EXPECT_EQ(plat::TSlabPool::SlabCount(), before);
  }
}

TEST(SlabPool, AThreadsSlabStaysUntilTheThreadEnds) {
  if (!plat::TSlabPool::Pooled()) GTEST_SKIP() << "records are heap blocks under the sanitizers";
  const int64_t before = plat::TSlabPool::SlabCount();
  int64_t whileRunning = 0;
  std::thread worker([&whileRunning] {
    void* a = Pool().Allocate();
    void* b = Pool().Allocate();
    EXPECT_NE(a, b);
    plat::TSlabPool::Free(a);
    plat::TSlabPool::Free(b);
    // Every record freed, but the thread may still allocate from its slab.
    whileRunning = plat::TSlabPool::SlabCount();
    void* c = Pool().Allocate();
    EXPECT_NE(c, b);  // freed places are not handed out again
    plat::TSlabPool::Free(c);
  });
  worker.join();
  EXPECT_EQ(whileRunning, before + 1);
  EXPECT_EQ(plat::TSlabPool::SlabCount(), before);
}

TEST(SlabPool, RefusesRecordsLargerThanASmallSlab) {
  EXPECT_THROW(plat::TSlabPool(plat::TSlabPool::kFirstSlabBytes), std::logic_error);
}
