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

// A pool whose records die soon after they are made keeps one small slab a thread, however many records pass
// through it; records that stay make it grow, and past a few MB its new slabs are the large ones.
TEST(SlabPool, SlabsStaySmallWhileRecordsAreFreedAndGrowLargeWhenTheyStay) {
  if (!plat::TSlabPool::Pooled()) GTEST_SKIP() << "records are heap blocks under the sanitizers";
  static plat::TSlabPool pool(kRecordBytes);
  constexpr size_t kRecord = (kRecordBytes + 15) & ~size_t{15};
  std::thread worker([] {
    // Ten large slabs' worth of records, each freed right after the next is made.
    void* last = nullptr;
    int64_t most = 0;
    for (size_t made = 0; made < 10 * plat::TSlabPool::kSlabBytes; made += kRecord) {
      void* p = pool.Allocate();
      plat::TSlabPool::Free(last);
      last = p;
      most = std::max(most, pool.MappedBytes());
    }
    plat::TSlabPool::Free(last);
    EXPECT_LE(most, static_cast<int64_t>(2 * plat::TSlabPool::kFirstSlabBytes));

    // Records kept: small slabs until the pool holds kLargeSlabsFrom, large ones after.
    std::vector<void*> kept;
    std::vector<int64_t> steps;  // the growth of the mapped bytes at each new slab
    int64_t mapped = pool.MappedBytes();
    while (pool.MappedBytes() < plat::TSlabPool::kLargeSlabsFrom + 2 * int64_t{plat::TSlabPool::kSlabBytes}) {
      kept.push_back(pool.Allocate());
      if (pool.MappedBytes() != mapped) steps.push_back(pool.MappedBytes() - mapped);
      mapped = pool.MappedBytes();
    }
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.front(), static_cast<int64_t>(plat::TSlabPool::kFirstSlabBytes));
    EXPECT_EQ(steps.back(), static_cast<int64_t>(plat::TSlabPool::kSlabBytes));
    for (void* p : kept) plat::TSlabPool::Free(p);
  });
  worker.join();
  EXPECT_EQ(pool.MappedBytes(), 0);
}

TEST(SlabPool, RefusesRecordsLargerThanASmallSlab) {
  EXPECT_THROW(plat::TSlabPool(plat::TSlabPool::kFirstSlabBytes), std::logic_error);
}

// Block pools: blocks of assorted sizes made and freed by several threads stay apart and intact, a freed block
// serves the next one of its size, and a pool goes back to the system once its owner let go and its last block is
// freed, in either order.
TEST(BlockPool, BlocksOfAssortedSizesFromManyThreadsStayIntactAndAreReused) {
  plat::TBlockPool* pool = plat::TBlockPool::Create();
  constexpr int kThreads = 4, kBlocks = 20000;  // several chunks, up to the 2 MB ones
  struct TBlock {
    void* Memory;
    size_t Size;
  };
  std::vector<std::vector<TBlock>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, pool, &made] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < kBlocks; ++i) {
        const size_t size = 1 + random() % plat::TBlockPool::kMaxBlock;
        auto* p = static_cast<unsigned char*>(pool->Allocate(size));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        std::memset(p, t * 31 + i % 29, size);  // the whole block is ours to write
        made[t].push_back({p, size});
        if (i % 3 == 2) {  // some die young: their places serve later blocks
          plat::TBlockPool::Free(made[t][i - 1].Memory, made[t][i - 1].Size);
          made[t][i - 1].Memory = nullptr;
        }
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kBlocks; ++i) {
      const TBlock& b = made[t][i];
      if (!b.Memory) continue;
      const auto* p = static_cast<const unsigned char*>(b.Memory);
      const auto stamp = static_cast<unsigned char>(t * 31 + i % 29);
      ASSERT_EQ(p[0], stamp) << t << " " << i;
      ASSERT_EQ(p[b.Size - 1], stamp) << t << " " << i;
    }
  if (plat::TSlabPool::Pooled()) {
    EXPECT_EQ(pool->LiveBlocks(), int64_t{kThreads} * (kBlocks - kBlocks / 3));
    // The free list of a size hands back its last freed block, whatever the size's rounding.
    void* a = pool->Allocate(100);
    plat::TBlockPool::Free(a, 100);
    EXPECT_EQ(pool->Allocate(97), a);
    plat::TBlockPool::Free(a, 97);
  }
  // Freed by another thread than the ones that made them.
  const int64_t pools = plat::TBlockPool::PoolCount();
  std::thread freer([&made] {
    for (auto& list : made)
      for (const TBlock& b : list) plat::TBlockPool::Free(b.Memory, b.Size);
  });
  freer.join();
  EXPECT_EQ(plat::TBlockPool::PoolCount(), pools);  // the owner still holds it
  pool->Release();
  EXPECT_EQ(plat::TBlockPool::PoolCount(), pools - 1);
}

TEST(BlockPool, APoolStaysWhileABlockOutlivesItsOwner) {
  const int64_t pools = plat::TBlockPool::PoolCount();
  plat::TBlockPool* pool = plat::TBlockPool::Create();
  void* kept = pool->Allocate(40);
  std::memset(kept, 7, 40);
  pool->Release();
  if (plat::TSlabPool::Pooled()) {
    EXPECT_EQ(plat::TBlockPool::PoolCount(), pools + 1);
  }
  EXPECT_EQ(static_cast<const unsigned char*>(kept)[39], 7);
  plat::TBlockPool::Free(kept, 40);
  EXPECT_EQ(plat::TBlockPool::PoolCount(), pools);
  EXPECT_THROW(plat::TBlockPool::Shared().Allocate(plat::TBlockPool::kMaxBlock + 1), std::logic_error);
  EXPECT_THROW(plat::TBlockPool::Shared().Allocate(0), std::logic_error);
}
