// Storage blocks, the global cache of clean blocks, pins, the block cursor's placing of positions, and the
// blocks' hexadecimal and base64 text.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "decode_buffers.h"
#include "platform/stream.h"
#include "support/TestFolders.h"
#include "text/VQXMLwrite.h"
#include "textbuffer/VQDataBlocks.h"

namespace {

// The bytes 0, 1, 2, ... 255, 0, 1, ... of length n.
std::string Pattern(size_t n, int seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i + seed) & 0xFF);
  return s;
}

std::string BytesOf(const TVQDataBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.Bytes.get()), static_cast<size_t>(b.Length));
}

// An unloaded block of Length bytes at StreamPos, standing alone.
std::unique_ptr<TVQDataBuffer> Unloaded(int64_t streamPos, int32_t length) {
  auto b = std::make_unique<TVQDataBuffer>(nullptr, 0, streamPos);
  b->Length = length;
  return b;
}

// Every block of a test is freed by the test: the cache is empty between tests (each runs in its own process,
// and the fixture checks it anyway).
class Blocks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BlockCacheCount(), 0); }
  void TearDown() override {
    EXPECT_EQ(BlockCacheCount(), 0) << "a test left blocks in the cache";
    SetBlockCacheLimit(kBlockCacheLimit);
  }
};

// ---- The cache.

TEST_F(Blocks, TheBlockPastTheLimitEvictsTheLeastRecentlyUsed) {
  TMemoryStream stream(Pattern(kBlockCacheLimit + 1));
  std::vector<std::unique_ptr<TVQDataBuffer>> blocks;
  for (int i = 0; i <= kBlockCacheLimit; ++i) blocks.push_back(Unloaded(i, 1));
  for (int i = 0; i < kBlockCacheLimit; ++i) blocks[i]->Load(stream, true);
  EXPECT_EQ(BlockCacheCount(), kBlockCacheLimit);
  EXPECT_EQ(BlockCacheOldest(), blocks[0].get());
  blocks[0]->Touch();  // block 0 is protected; block 1 is now the oldest
  EXPECT_EQ(BlockCacheNewest(), blocks[0].get());
  blocks[kBlockCacheLimit]->Load(stream, true);
  EXPECT_EQ(BlockCacheCount(), kBlockCacheLimit);
  EXPECT_TRUE(blocks[0]->InCache());
  EXPECT_FALSE(blocks[1]->InCache());
  EXPECT_EQ(blocks[1]->Capacity, 0);
  EXPECT_EQ(blocks[1]->StreamPos, 1) << "an evicted block keeps its place in the stream";
  blocks[1]->Load(stream, true);  // read again on demand
  EXPECT_EQ(BytesOf(*blocks[1]), std::string(1, '\x01'));
  EXPECT_FALSE(blocks[2]->InCache());
}

TEST_F(Blocks, SetStreamPosWithCache) {
  TMemoryStream stream("abcdef");
  auto memory = std::make_unique<TVQDataBuffer>(nullptr, 3, -1);
  memory->InsertBytes(0, reinterpret_cast<const uint8_t*>("abc"), 3, 0);
  memory->SetStreamPos(false, 0);
  EXPECT_TRUE(memory->IsMemoryBlock()) << "without Cache a memory block stays one";
  memory->SetStreamPos(true, 0);
  EXPECT_TRUE(memory->InCache());
  memory->SetStreamPos(true, 3);
  EXPECT_EQ(memory->StreamPos, 3) << "a clean block just takes the new position";
  EXPECT_TRUE(memory->InCache());

  // A full cache: the block drops its bytes and reads them back when needed.
  SetBlockCacheLimit(1);
  auto second = std::make_unique<TVQDataBuffer>(nullptr, 3, -1);
  second->InsertBytes(0, reinterpret_cast<const uint8_t*>("def"), 3, 0);
  second->SetStreamPos(true, 3);
  EXPECT_FALSE(second->InCache());
  EXPECT_EQ(second->Capacity, 0);
  EXPECT_EQ(second->Length, 3);
  second->Load(stream, true);
  EXPECT_EQ(BytesOf(*second), "def");
  EXPECT_FALSE(memory->InCache()) << "loading evicted the older block";
}

TEST_F(Blocks, LoweringTheLimitEvictsDownToIt) {
  TMemoryStream stream(Pattern(10));
  std::vector<std::unique_ptr<TVQDataBuffer>> blocks;
  for (int i = 0; i < 10; ++i) {
    blocks.push_back(Unloaded(i, 1));
    blocks.back()->Load(stream, true);
  }
  SetBlockCacheLimit(4);
  EXPECT_EQ(BlockCacheCount(), 4);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(blocks[i]->InCache(), i >= 6);
}

TEST_F(Blocks, APinnedBlockIsNotEvicted) {
  TMemoryStream stream(Pattern(8));
  SetBlockCacheLimit(2);
  std::vector<std::unique_ptr<TVQDataBuffer>> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(Unloaded(2 * i, 2));
  {
    TBlockPin pin(blocks[0].get(), &stream, true);
    ASSERT_NE(pin.Bytes(), nullptr);
    EXPECT_EQ(blocks[0]->PinCount(), 1);
    blocks[1]->Load(stream, true);
    blocks[2]->Load(stream, true);  // block 0 is the oldest, but pinned: block 1 goes
    EXPECT_TRUE(blocks[0]->InCache());
    EXPECT_FALSE(blocks[1]->InCache());
    EXPECT_FALSE(blocks[0]->Evict()) << "an explicit eviction leaves a pinned block alone";
    EXPECT_EQ(pin.Bytes()[1], 1);
  }
  EXPECT_EQ(blocks[0]->PinCount(), 0);
  blocks[3]->Load(stream, true);
  EXPECT_FALSE(blocks[0]->InCache()) << "unpinned, the oldest block goes first";
}

TEST_F(Blocks, DestroyingACachedBlockLeavesTheCache) {
  TMemoryStream stream("xy");
  auto b = Unloaded(0, 2);
  b->Load(stream, true);
  EXPECT_EQ(BlockCacheCount(), 1);
  b.reset();
  EXPECT_EQ(BlockCacheCount(), 0);
}

// A scan that passes through loads its blocks into a short list at the old end of the cache, in recycled arrays:
// the blocks other readers keep stay cached, the list never grows past its limit, every block read shows its
// own bytes, and a pin on any block of the list (of either kind) leaves it there until Touch takes it out.
TEST_F(Blocks, AScanPassesThroughAShortListAndLeavesTheKeptBlocks) {
  constexpr int kScanned = kPassBlockLimit + 5;
  TMemoryStream stream(Pattern(static_cast<size_t>(kDataBlockSize) * (kScanned + 2)));
  std::vector<std::unique_ptr<TVQDataBuffer>> blocks;
  for (int i = 0; i < kScanned + 2; ++i) blocks.push_back(Unloaded(int64_t{kDataBlockSize} * i, kDataBlockSize));
  blocks[0]->Load(stream, true);
  blocks[1]->Load(stream, true);
  const uint8_t* kept = blocks[1]->Bytes.get();
  for (int i = 2; i < kScanned + 2; ++i) {
    TBlockPin pin(blocks[i].get(), &stream, true, TBlockUse::Pass);
    const std::string expected = Pattern(kDataBlockSize, i * kDataBlockSize);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(pin.Bytes()), kDataBlockSize), expected) << i;
  }
  EXPECT_EQ(BlockPassCount(), kPassBlockLimit);
  EXPECT_EQ(BlockCacheCount(), kPassBlockLimit + 2);
  EXPECT_TRUE(blocks[0]->InCache() && blocks[1]->InCache()) << "a scan evicts only its own blocks";
  EXPECT_EQ(blocks[1]->Bytes.get(), kept);
  EXPECT_EQ(BlockCacheNewest(), blocks[1].get()) << "the scan's blocks are older than every kept one";
  for (int i = 2; i < kScanned + 2; ++i) EXPECT_EQ(blocks[i]->InPassList(), i >= 7) << i;

  // A reader that keeps pins a block of the list: it stays there, and stays cached.
  { TBlockPin pin(blocks[7].get(), &stream, true); }
  EXPECT_TRUE(blocks[7]->InPassList());
  EXPECT_EQ(BlockCacheNewest(), blocks[1].get());
  blocks[7]->Touch();
  EXPECT_FALSE(blocks[7]->InPassList());
  EXPECT_EQ(BlockCacheNewest(), blocks[7].get());
  EXPECT_EQ(BlockPassCount(), kPassBlockLimit - 1);
  // A cached block pinned for a pass stays where it is.
  { TBlockPin pin(blocks[0].get(), &stream, true, TBlockUse::Pass); }
  EXPECT_FALSE(blocks[0]->InPassList());
  EXPECT_EQ(BlockCacheNewest(), blocks[7].get());
}

// A pinned block of the pass list keeps its bytes while the scan goes on past the limit: its array is not
// handed to another block until it is unpinned and evicted.
TEST_F(Blocks, APinnedPassBlockKeepsItsBytesWhileTheScanMovesOn) {
  constexpr int kCount = 3 * kPassBlockLimit;
  TMemoryStream stream(Pattern(static_cast<size_t>(kDataBlockSize) * kCount));
  std::vector<std::unique_ptr<TVQDataBuffer>> blocks;
  for (int i = 0; i < kCount; ++i) blocks.push_back(Unloaded(int64_t{kDataBlockSize} * i, kDataBlockSize));
  TBlockPin held(blocks[0].get(), &stream, true, TBlockUse::Pass);
  const std::string first = Pattern(kDataBlockSize);
  for (int i = 1; i < kCount; ++i) {
    TBlockPin pin(blocks[i].get(), &stream, true, TBlockUse::Pass);
    ASSERT_EQ(pin.Bytes()[0], static_cast<uint8_t>(i * kDataBlockSize)) << i;
    ASSERT_NE(pin.Bytes(), held.Bytes());
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(held.Bytes()), kDataBlockSize), first);
  EXPECT_TRUE(blocks[0]->InPassList());
  held.Release();
  { TBlockPin pin(blocks[1].get(), &stream, true, TBlockUse::Pass); }
  EXPECT_FALSE(blocks[0]->InCache()) << "unpinned, it is the first to go";
  EXPECT_EQ(BlockPassCount(), kPassBlockLimit);
}

// ---- Loading.

TEST_F(Blocks, AShortReadIsAnErrorAndLeavesTheBlockUnloaded) {
  TMemoryStream stream(Pattern(50));  // the file was shortened after the block was made
  auto b = Unloaded(20, 40);
  EXPECT_THROW(b->Load(stream, true), EReadError);
  EXPECT_EQ(b->Capacity, 0);
  EXPECT_FALSE(b->InCache());
  EXPECT_THROW(TBlockPin(b.get(), &stream, true), EReadError);
  EXPECT_EQ(b->PinCount(), 0);
  EXPECT_THROW(b->LoadDetached(stream, true), EReadError);
  EXPECT_EQ(b->StreamPos, 20);
}

TEST_F(Blocks, InOrderLoadReadsTheUnreadBlocksBeforeFirst) {
  TMemoryStream stream(Pattern(30));
  auto first = Unloaded(0, 10);
  auto* second = new TVQDataBuffer(first.get(), 0, 10);
  second->Length = 10;
  auto* third = new TVQDataBuffer(second, 0, 20);
  third->Length = 10;
  third->Load(stream, false);
  for (TVQDataBuffer* b : {first.get(), second, third}) {
    EXPECT_TRUE(b->IsMemoryBlock());
    EXPECT_EQ(BytesOf(*b), Pattern(10, static_cast<int>(b->Start)));
  }
  EXPECT_EQ(BlockCacheCount(), 0) << "blocks read in order never enter the cache";
  delete third;
  delete second;
}

TEST_F(Blocks, InOrderLoadSkipsAGapAndRefusesBytesAlreadyPassed) {
  TMemoryStream stream(Pattern(30));
  auto b = Unloaded(10, 5);  // the bytes before it are no block's any more
  b->LoadDetached(stream, false);
  EXPECT_EQ(BytesOf(*b), Pattern(5, 10));
  auto late = Unloaded(2, 5);  // the stream has moved past it
  EXPECT_THROW(late->Load(stream, false), EReadError);
}

TEST_F(Blocks, LoadDetachedMakesAMemoryBlockWithoutTheCache) {
  TMemoryStream stream(Pattern(100));
  auto b = Unloaded(40, 8);
  b->LoadDetached(stream, true);
  EXPECT_TRUE(b->IsMemoryBlock());
  EXPECT_EQ(b->Capacity, 8);
  EXPECT_EQ(BytesOf(*b), Pattern(8, 40));
  EXPECT_EQ(BlockCacheCount(), 0);
}

TEST_F(Blocks, ABlockBeyondFourGigabytesIsReadFromItsExactPosition) {
  testsupport::TTempFolder folder;
  const int64_t at = (int64_t{4} << 30) + 12345;
  {
    TFileStream f(folder.Name("sparse"), TFileStream::fmCreate);
    f.SetSize(at + 100);  // sparse: nothing is written below the marker
    f.SetPosition(at);
    f.WriteBuffer("marker", 6);
  }
  TFileStream f(folder.Name("sparse"), TFileStream::fmOpenRead);
  auto b = Unloaded(at, 6);
  b->Load(f, true);
  EXPECT_EQ(BytesOf(*b), "marker");
}

// ---- Byte changes and the clean state.

TEST_F(Blocks, DeleteBytesKeepsABlockCleanOnlyForHeadAndTailCuts) {
  const std::string content = Pattern(100);
  struct Row {
    int32_t from, to;
    bool clean;
    int64_t streamPos;
  } rows[] = {
      {0, 10, true, 10},    // the rest is the stream's bytes from 10 on
      {90, 100, true, 0},   // the whole tail
      {0, 100, true, 100},  // everything
      {5, 10, false, -1},  {85, 95, false, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.from) + ".." + std::to_string(row.to));
    TMemoryStream stream(content);
    auto b = Unloaded(0, 100);
    b->Load(stream, true);
    {
      TBlockPin pin(b.get(), &stream, true);
      b->DeleteBytes(row.from, row.to);
    }
    EXPECT_EQ(b->StreamPos, row.streamPos);
    EXPECT_EQ(b->InCache(), row.clean);
    std::string expected = content;
    expected.erase(row.from, row.to - row.from);
    EXPECT_EQ(BytesOf(*b), expected);
    b.reset();
  }
}

TEST_F(Blocks, HeadAndTailCutsOfAnUnloadedBlockNeedNoBytes) {
  TMemoryStream stream(Pattern(100));
  auto b = Unloaded(0, 100);
  b->DeleteBytes(0, 10);
  b->DeleteBytes(80, 90);
  EXPECT_EQ(b->StreamPos, 10);
  EXPECT_EQ(b->Length, 80);
  b->Load(stream, true);
  EXPECT_EQ(BytesOf(*b), Pattern(80, 10));
}

TEST_F(Blocks, InsertAndOverwriteMakeACleanBlockAMemoryBlock) {
  TMemoryStream stream("abcdef");
  auto b = Unloaded(0, 6);
  b->Load(stream, true);
  b->SetCapacity(10);
  b->InsertBytes(3, reinterpret_cast<const uint8_t*>("--XY--"), 2, 2);
  EXPECT_TRUE(b->IsMemoryBlock());
  EXPECT_FALSE(b->InCache());
  EXPECT_EQ(BytesOf(*b), "abcXYdef");

  auto src = std::make_unique<TVQDataBuffer>(nullptr, 4, -1);
  src->InsertBytes(0, reinterpret_cast<const uint8_t*>("1234"), 4, 0);
  b->InsertBytesFrom(0, *src, 1, 3);
  EXPECT_EQ(BytesOf(*b), "23abcXYdef");

  auto clean = Unloaded(0, 6);
  clean->Load(stream, true);
  clean->CopyBytesInto(4, *src, 0, 2);
  EXPECT_EQ(BytesOf(*clean), "abcd12");
  EXPECT_TRUE(clean->IsMemoryBlock());
  EXPECT_EQ(BlockCacheCount(), 0);
}

TEST_F(Blocks, SplitACleanBlockCopiesNothing) {
  TMemoryStream stream(Pattern(kDataBlockSize + 500));
  auto b = Unloaded(500, kDataBlockSize);
  b->Start = 7000;
  b->Load(stream, true);
  EXPECT_EQ(b->Split(1000, 0), 8000);
  TVQDataBuffer* tail = b->Next;
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(b->Length, 1000);
  EXPECT_TRUE(b->InCache()) << "the head stays clean";
  EXPECT_EQ(tail->StreamPos, 1500);
  EXPECT_EQ(tail->Length, kDataBlockSize - 1000);
  EXPECT_EQ(tail->Capacity, 0);
  EXPECT_EQ(tail->Start, 8000);
  EXPECT_EQ(tail->Prev, b.get());
  tail->Load(stream, true);
  EXPECT_EQ(BytesOf(*tail), Pattern(kDataBlockSize - 1000, 1500));
  delete tail;
  EXPECT_EQ(b->Next, nullptr);
}

TEST_F(Blocks, SplitAMemoryBlockMovesItsTail) {
  auto b = std::make_unique<TVQDataBuffer>(nullptr, 10, -1);
  b->InsertBytes(0, reinterpret_cast<const uint8_t*>("abcdefghij"), 10, 0);
  auto* after = new TVQDataBuffer(b.get(), 0, -1);
  EXPECT_EQ(b->Split(4, 100), 4);
  TVQDataBuffer* tail = b->Next;
  EXPECT_EQ(BytesOf(*b), "abcd");
  EXPECT_EQ(BytesOf(*tail), "efghij");
  EXPECT_EQ(tail->Capacity, 100);
  EXPECT_EQ(tail->Next, after) << "the new block is linked between the block and its old neighbour";
  EXPECT_EQ(after->Prev, tail);
  delete after;
  delete tail;
}

TEST_F(Blocks, ChainOperations) {
  auto a = std::make_unique<TVQDataBuffer>(nullptr, 4, -1);
  a->InsertBytes(0, reinterpret_cast<const uint8_t*>("abcd"), 4, 0);
  auto* b = a->CloneAfter(a.get(), 2, false);
  EXPECT_EQ(b->Start, 4);
  EXPECT_EQ(b->Capacity, 4) << "a copy gets room for its content";
  EXPECT_EQ(BytesOf(*b), "abcd");
  auto* c = new TVQDataBuffer(b, 0, 100);
  c->Length = 30;
  auto* shared = c->CloneAfter(c, 0, true);
  EXPECT_EQ(shared->StreamPos, 100);
  EXPECT_EQ(shared->Length, 30);
  EXPECT_EQ(shared->Capacity, 0);
  EXPECT_EQ(a->ShiftStarts(10), 48) << "b at 14, c at 18, shared at 48 (it started at c's end, 38)";
  EXPECT_EQ(c->Start, 18);
  shared->MoveAfter(a.get());
  EXPECT_EQ(a->Next, shared);
  EXPECT_EQ(shared->Next, b);
  EXPECT_EQ(c->Next, nullptr);
  shared->MoveAfter(nullptr);
  EXPECT_EQ(a->Next, b);
  EXPECT_EQ(shared->Prev, nullptr);
  delete shared;
  delete c;
  delete b;
  EXPECT_EQ(a->Next, nullptr);
}

TEST_F(Blocks, SetCapacityKeepsTheContent) {
  auto b = std::make_unique<TVQDataBuffer>(nullptr, 2, -1);
  b->InsertBytes(0, reinterpret_cast<const uint8_t*>("xy"), 2, 0);
  b->SetCapacity(100);
  EXPECT_EQ(b->Capacity, 100);
  EXPECT_EQ(BytesOf(*b), "xy");
  b->SetCapacity(2);
  EXPECT_EQ(BytesOf(*b), "xy");
  b->DeleteBytes(0, 2);
  b->SetCapacity(0);
  EXPECT_EQ(b->Bytes, nullptr);
}

// ---- XML text.

std::string XmlOf(const std::function<void(TVQXMLWriter&)>& body) {
  TMemoryStream out;
  TVQXMLWriter w(out, false);
  w.WriteOpeningTag("d");
  body(w);
  w.WriteClosingTag("d");
  w.Flush();
  return out.Bytes();
}

TEST_F(Blocks, WriteHex) {
  auto b = std::make_unique<TVQDataBuffer>(nullptr, 3, -1);
  EXPECT_EQ(XmlOf([&](TVQXMLWriter& w) { b->WriteHex(w); }), "<d></d>") << "an empty block writes empty text";
  b->InsertBytes(0, reinterpret_cast<const uint8_t*>("A\x9F\x0E"), 3, 0);
  EXPECT_EQ(XmlOf([&](TVQXMLWriter& w) { b->WriteHex(w); }), "<d>419F0E</d>");
}

TEST_F(Blocks, WriteBase64AcrossBlocks) {
  struct Row {
    std::vector<std::string> blocks;
    std::vector<std::string> perCall;  // the characters each call writes
  } rows[] = {
      {{"A", "B", "C"}, {"", "", "QUJD"}},        {{"ABCD"}, {"QUJDRA"}},           {{"ABCDE"}, {"QUJDREU"}},
      {{"AB", "CDEF", ""}, {"", "QUJDREVG", ""}}, {{"A", "BCDE"}, {"", "QUJDREU"}}, {{"AB", "C"}, {"", "QUJD"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.blocks));
    int32_t pending = 0;
    uint8_t first = 0, second = 0;
    for (size_t i = 0; i < row.blocks.size(); ++i) {
      const std::string& bytes = row.blocks[i];
      auto b = std::make_unique<TVQDataBuffer>(nullptr, static_cast<int32_t>(bytes.size()), -1);
      b->InsertBytes(0, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), 0);
      const bool final = i + 1 == row.blocks.size();
      const std::string xml = XmlOf([&](TVQXMLWriter& w) { b->WriteBase64(w, pending, final, second, first); });
      // A call that writes nothing leaves the element empty ("<d/>"); one that writes closes the tag first.
      EXPECT_EQ(xml, row.perCall[i].empty() ? "<d/>" : "<d>" + row.perCall[i] + "</d>") << "call " << i;
    }
  }
}

// ---- Positions in a chain.

TEST_F(Blocks, PositionsOnSeamsBelongToTheBlockThatStartsThere) {
  auto buffer = MakeBlockBuffer(Pattern(12), 0, {4, 4, 4}, false);
  const TVQEditorDataBuffered& r = *buffer;
  const TVQDataBuffer* first = r.FirstBlock;
  const TVQDataBuffer* second = first->Next;
  const TVQDataBuffer* last = r.LastBlock;
  struct Row {
    int64_t offset;
    const TVQDataBuffer* block;
    int32_t blockOffset;
  } rows[] = {{0, first, 0}, {3, first, 3}, {4, second, 0}, {8, last, 0}, {11, last, 3}, {12, last, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.offset);
    PosVQEdit p;
    p.Offset = row.offset;
    r.InitPos(p);
    EXPECT_EQ(p.Block, row.block);
    EXPECT_EQ(p.BlockOffset, row.blockOffset);
    // SyncPos from a position placed elsewhere.
    PosVQEdit q;
    q.Offset = 12 - row.offset;
    r.InitPos(q);
    q.Offset = row.offset;
    r.SyncPos(q);
    EXPECT_EQ(q.Block, row.block);
    EXPECT_EQ(q.BlockOffset, row.blockOffset);
  }
  // Reading to a seam leaves the position in the next block.
  PosVQEdit p = PosIn(r, 2);
  r.SkipForward(p, 1);
  r.ReadNextChar(p);
  EXPECT_EQ(p.Block, second);
  EXPECT_EQ(p.BlockOffset, 0);
  r.ReadPrevChar(p);
  EXPECT_EQ(p.Block, first);
  EXPECT_EQ(p.BlockOffset, 3);
}

TEST_F(Blocks, AStalePositionIsPlacedAfresh) {
  auto r = MakeBlockBuffer(Pattern(12), 0, {4}, false);
  PosVQEdit p = PosIn(*r, 1);
  p.Offset = 9;  // changed without SyncPos
  EXPECT_EQ(r->ReadNextChar(p), 9);
  EXPECT_EQ(p.Block, r->LastBlock);
}

TEST_F(Blocks, ReadingBackwardInOrderLoadsEveryBlockOnce) {
  auto r = MakeBlockBuffer(Pattern(40), 0, {10}, true, false);
  EXPECT_EQ(ReadBackward(*r).Chars.size(), 40u);
  for (TVQDataBuffer* b = r->FirstBlock; b; b = b->Next) EXPECT_TRUE(b->IsMemoryBlock());
  EXPECT_EQ(BlockCacheCount(), 0);
}

// ---- Threads.

// Readers of different buffers run while the cache (lowered to a few blocks) evicts their blocks under them;
// every byte each reader sees must be its own buffer's.
TEST_F(Blocks, ReadersOfDifferentBuffersWhileTheCacheEvicts) {
  SetBlockCacheLimit(3);
  constexpr int kThreads = 4;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      const std::string content = Pattern(4096, t * 31);
      auto buffer = MakeBlockBuffer(content, 0, {97, 300, 64}, true);
      const TVQEditorDataBuffered& r = *buffer;
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int i = 0; i < 3000; ++i) {
        const int64_t at = rng() % content.size();
        PosVQEdit p = PosIn(r, at);
        uint8_t b;
        r.ReadNextByte(p, b);
        if (b != static_cast<uint8_t>(content[static_cast<size_t>(at)])) ++wrong;
        PosVQEdit q = PosIn(r, at);
        if (r.FindBytes(content.substr(static_cast<size_t>(at), 200), q, r.Size) != at) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Scans of different streams pass through the short list at once, recycling each other's arrays; a block that
// a reader has pinned must keep its own bytes until the reader lets go.
TEST_F(Blocks, ScansOfDifferentStreamsShareThePassList) {
  constexpr int kThreads = 4, kBlocks = 40, kLength = 1000;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      const std::string content = Pattern(static_cast<size_t>(kBlocks) * kLength, t * 31);
      TMemoryStream stream(content);
      std::vector<std::unique_ptr<TVQDataBuffer>> blocks;
      for (int i = 0; i < kBlocks; ++i) blocks.push_back(Unloaded(int64_t{kLength} * i, kLength));
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int n = 0; n < 2000; ++n) {
        const int i = static_cast<int>(rng() % kBlocks);
        TBlockPin pin(blocks[i].get(), &stream, true, n % 3 ? TBlockUse::Pass : TBlockUse::Keep);
        std::this_thread::yield();  // let the others load (and evict) while this block is pinned
        if (std::memcmp(pin.Bytes(), content.data() + static_cast<size_t>(i) * kLength, kLength) != 0) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
