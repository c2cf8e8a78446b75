// The block buffer's edits across blocks: a randomized differential run against a plain byte string, the
// block-boundary cases of the insert, delete and replace rules, and what the observer is told and handed.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "TestBuffers.h"
#include "buffered_checks.h"
#include "decode_buffers.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataConvert.h"
#include "textbuffer/VQEditDataThread.h"

namespace {

using Buffered = TVQEditorDataBuffered;

// Random bytes of length n.
std::string Random(std::mt19937& rng, size_t n) { return RandomBytes(rng, n); }

// An observer that keeps every data object it is handed, with the bytes it held when handed over.
struct TKeepingObserver : TRecordingObserver {
  // Both flags are on, so every edit of an observed run has to hand over its old and new bytes.
  // The run's HadDeleted and HadInserted assertions depend on this.
  TKeepingObserver() { WantsDeleted = WantsInserted = true; }
  // Pairs an object with a snapshot of its content, so that a later comparison shows whether
  // edits, reloads or the end of the stream's owner changed what the object holds.
  struct TKept {
    TVQEditorDataPtr Data;
    std::string Bytes;  // the content when handed over
  };
  std::vector<TKept> Objects;
  // These describe the latest call alone. The Had flags are needed beside the strings because a
  // null object and an object without bytes both leave an empty string.
  std::string LastDeleted, LastInserted;
  bool HadDeleted = false, HadInserted = false;

  // Does not call the base method: Keep moves OldData into Objects, so nothing would be left to
  // pass on.
  void Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) override {
    Keep(OldData, LastDeleted, HadDeleted);
    Calls.emplace_back("Deleted", Offset, Length);
  }
  void Inserted(TVQEditorDataPtr Data, int64_t Length, int64_t Offset) override {
    Keep(Data, LastInserted, HadInserted);
    Calls.emplace_back("Inserted", Offset, Length);
  }
  // The recorded entry has the old length before the new one, the reverse of the parameter order.
  void Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                int64_t Offset) override {
    Keep(OldData, LastDeleted, HadDeleted);
    Keep(NewData, LastInserted, HadInserted);
    Calls.emplace_back("Replaced", Offset, OldLength, NewLength);
  }
  // Objects is left alone on purpose: the undo objects of all steps must live to the end of the
  // run, where their bytes are compared again after the buffer is gone.
  void Forget() {
    Calls.clear();
    HadDeleted = HadInserted = false;
    LastDeleted.clear();
    LastInserted.clear();
  }

 private:
  // Takes Data by reference and empties it. The content is read before the move and still inside
  // the notification, so an object must already be complete when it is handed over. A null Data
  // leaves Bytes empty and Had false.
  void Keep(TVQEditorDataPtr& Data, std::string& Bytes, bool& Had) {
    Had = Data != nullptr;
    Bytes.clear();
    if (!Data) return;
    Bytes = ContentOf(*Data);
    Objects.push_back({std::move(Data), Bytes});
  }
};

// ---- The randomized differential run.

enum class TStart { Memory, StreamAtRandom, StreamInOrder };

// One configuration of the run. With ObserverKeeps false no observer is attached at all, so the
// edits also run on the path where nobody asks for undo data.
struct TRunParam {
  TStart Start;
  bool ObserverKeeps;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in TRunParam's namespace.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const TRunParam& p, std::ostream* os) {
  *os << "start " << static_cast<int>(p.Start) << (p.ObserverKeeps ? ", observer keeps undo data" : "");
}

// Builds the last part of the test's name, for example "StreamInOrderUndo" for {StreamInOrder,
// true}. The array is indexed by the enum's value, so its order must follow TStart, and the names
// must stay unique for GoogleTest to accept them.
std::string RunName(const ::testing::TestParamInfo<TRunParam>& info) {
  const char* start[] = {"Memory", "StreamAtRandom", "StreamInOrder"};
  return std::string(start[static_cast<int>(info.param.Start)]) + (info.param.ObserverKeeps ? "Undo" : "Plain");
}

class BufferedRandomEdits : public ::testing::TestWithParam<TRunParam> {
 protected:
  void SetUp() override { SetBlockCacheLimit(5); }  // evictions all the time
  // The limit belongs to no single buffer, so later tests in the same process would keep running
  // with 5 if it were not put back. TearDown also runs after a fatal assertion in the test body.
  void TearDown() override { SetBlockCacheLimit(kBlockCacheLimit); }
};

// A size: mostly small, sometimes a few blocks' worth.
size_t RandomSize(std::mt19937& rng) {
  // Of 20 equally likely kinds, 12 give 0 to 39 bytes, 5 give 0 to 2999 and 3 give 60000 to
  // 149999. Zero is a possible result, so empty inserts and empty ranges are part of the run.
  const unsigned kind = rng() % 20;
  if (kind < 12) return rng() % 40;
  if (kind < 17) return rng() % 3000;
  return 60000 + rng() % 90000;
}

// Thousands of random inserts, deletes and replaces of random sizes through every edit operation, each checked
// against a byte string: the content, the chain invariants, the position the edit leaves (valid, in normal form,
// where the operation says), and, when the observer keeps undo data, the bytes it is handed.
TEST_P(BufferedRandomEdits, AgreeWithAByteStringModel) {
  const TRunParam param = GetParam();
  // The seed is fixed for each parameter, so a failing step can be repeated. The six runs add 0,
  // 1, 7, 8, 14 and 15 and therefore draw different sequences.
  std::mt19937 rng(20240611u + static_cast<unsigned>(param.Start) * 7 + param.ObserverKeeps);
  const std::string initial = Random(rng, 300000);
  std::string model = initial;

  auto buffer = std::make_unique<Buffered>();
  if (param.Start == TStart::Memory) {
    buffer = Buffered::CreateFromBytes(initial);
  } else {
    std::unique_ptr<TStream> s = std::make_unique<TMemoryStream>(initial);
    buffer->LoadFromStream(s, true, param.Start == TStart::StreamAtRandom, 0);
  }
  Buffered& b = *buffer;
  TKeepingObserver observer;
  if (param.ObserverKeeps) b.Observer = &observer;
  // Content checks read every block; in-order streams would then be wholly in memory at once.
  const int checkEvery = param.Start == TStart::StreamInOrder ? 97 : 1;

  constexpr int kSteps = 2500;
  // Stream-backed runs reload the current content from a new stream now and then, so that every stretch of the
  // run edits clean blocks, and the undo objects that share the old stream load their blocks as it goes.
  constexpr int kReloadEvery = 20;
  // The content of the stream that backs the buffer now. ChainFault compares loaded clean blocks
  // with it, so it has to change together with each reload.
  std::string streamBytes = initial;
  PosVQEdit last = PlacedAt(b, 0);
  for (int step = 0; step < kSteps; ++step) {
    if (param.Start != TStart::Memory && step > 0 && step % kReloadEvery == 0) {
      streamBytes = model;
      std::unique_ptr<TStream> s = std::make_unique<TMemoryStream>(streamBytes);
      b.LoadFromStream(s, true, param.Start == TStart::StreamAtRandom, 0);
      // The position left by the previous edit refers to the chain from before the reload, so it
      // cannot be used again and is replaced by a fresh one.
      last = PlacedAt(b, 0);
    }
    const auto size = static_cast<int64_t>(model.size());
    // Positions: fresh, or the one the previous edit left (which must be usable as it is).
    PosVQEdit p = (rng() % 3 == 0) ? last : PlacedAt(b, size == 0 ? 0 : static_cast<int64_t>(rng() % (size + 1)));
    // Saved because the edit moves p, while the model and the expected end position are worked out
    // from where the edit began.
    const int64_t at = p.Offset;
    // Clamped to the content: with size 300000, at 299990 and a random size of 35, stop is 300000
    // and ten bytes are removed. When at equals size the range is empty.
    const int64_t stop = std::min<int64_t>(size, at + static_cast<int64_t>(RandomSize(rng)));
    unsigned op = rng() % 9;
    // Only the five inserting operations are turned into deletions. Replaces still run above the
    // limit and may add bytes, so 900000 is a soft bound.
    if (model.size() > 900000 && op < 5) op = 5;  // keep the content within a few megabytes
    std::string inserted;
    // Cut from the model before the edit, as the model is changed only after the buffer. Inserts
    // leave it unused.
    std::string removed = model.substr(static_cast<size_t>(at), static_cast<size_t>(stop - at));
    // When both flags stay false the step counts as an insert in the checks below.
    bool replaces = false, deletes = false;
    std::string what;
    // Must come after the reload above and before the edit, so that the checks see only what this
    // edit reports.
    observer.Forget();
    switch (op) {
      case 0: {
        what = "InsertBytes";
        inserted = Random(rng, RandomSize(rng));
        b.InsertBytes(p, inserted, 0);
        break;
      }
      case 1: {  // a block buffer with uneven blocks
        what = "InsertData(blocks)";
        inserted = Random(rng, RandomSize(rng));
        TVQEditorDataPtr d = MakeBlockBuffer(inserted, 0, {1 + static_cast<int>(rng() % kDataBlockSize), 17}, false);
        // The observer may take the object out of d here, so the expected bytes come from the
        // string and not from d.
        b.InsertData(p, d);
        break;
      }
      case 2: {  // a memory buffer
        what = "InsertDataCopy(memory)";
        inserted = Random(rng, RandomSize(rng));
        auto d = TVQEditorDataBigBuffer::CreateFromEncoded(inserted, 0);
        b.InsertDataCopy(p, *d);
        break;
      }
      case 3: {  // a range of the buffer itself: large ones share the stream
        what = "InsertRange(self copy)";
        // The test for an empty buffer avoids a remainder by zero. Otherwise from is below size,
        // and to is clamped, so the copied range lies inside the content.
        const int64_t from = size == 0 ? 0 : static_cast<int64_t>(rng() % size);
        const int64_t to = std::min<int64_t>(size, from + static_cast<int64_t>(RandomSize(rng)));
        inserted = model.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
        TVQEditorDataPtr copy = b.CopyBetween(from, to);  // changes no block: p stays valid
        // The last two arguments are a start position and an end offset in the source, not a
        // length. Here they cover the whole copy.
        b.InsertRange(p, *copy, PlacedAt(*copy, 0), copy->Size);
        break;
      }
      case 4: {
        what = "InsertRange(memory)";
        // The extra 10 keeps the source from being empty, since its size is the divisor in the
        // next draw.
        const std::string source = Random(rng, RandomSize(rng) + 10);
        auto m = TVQEditorDataBigBuffer::CreateFromEncoded(source, 0);
        const int64_t from = static_cast<int64_t>(rng() % source.size());
        // Ranges over from up to and including the source's size, so both an empty range and one
        // reaching the very end occur.
        const int64_t to = from + static_cast<int64_t>(rng() % (source.size() - from + 1));
        inserted = source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
        b.InsertRange(p, *m, PlacedAt(*m, from), to);
        break;
      }
      case 5:
      case 6: {
        what = "DeleteRange";
        deletes = true;
        b.DeleteRange(p, stop);
        break;
      }
      case 7: {
        what = "ReplaceWithBytes";
        replaces = true;
        inserted = Random(rng, RandomSize(rng));
        b.ReplaceWithBytes(p, inserted, stop);
        break;
      }
      default: {  // another block buffer, sometimes a large copy of the buffer itself (stream references)
        replaces = true;
        TVQEditorDataPtr d;
        // An empty buffer has nothing to copy and would give a remainder by zero below, so it
        // takes the other branch.
        if (rng() % 2 && size > 0) {
          what = "ReplaceWithData(self copy)";
          const int64_t from = static_cast<int64_t>(rng() % size);
          const int64_t to = std::min<int64_t>(size, from + static_cast<int64_t>(RandomSize(rng)));
          inserted = model.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
          d = b.CopyBetween(from, to);
        } else {
          what = "ReplaceWithData(blocks)";
          inserted = Random(rng, RandomSize(rng));
          d = MakeBlockBuffer(inserted, 0, {3000, 1 + static_cast<int>(rng() % 65536)}, false);
        }
        b.ReplaceWithData(p, d, stop);
        break;
      }
    }
    SCOPED_TRACE(what + " at " + std::to_string(at) + " step " + std::to_string(step));
    // The model catches up only now. For example, 40 bytes put in place of 15 at offset 100 must
    // leave Pos at 140, whereas a deletion at 100 leaves it at 100.
    if (deletes) {
      model.erase(static_cast<size_t>(at), removed.size());
      ASSERT_EQ(p.Offset, at) << "a deletion leaves Pos at the deletion point";
    } else if (replaces) {
      model.replace(static_cast<size_t>(at), removed.size(), inserted);
      ASSERT_EQ(p.Offset, at + static_cast<int64_t>(inserted.size())) << "a replace leaves Pos after the new bytes";
    } else {
      model.insert(static_cast<size_t>(at), inserted);
      ASSERT_EQ(p.Offset, at + static_cast<int64_t>(inserted.size())) << "an insert leaves Pos after the bytes";
    }
    ASSERT_EQ(b.Size, static_cast<int64_t>(model.size()));
    // The bytes of loaded clean blocks are compared with the stream in random-access runs only.
    // The other runs still check links, starts, lengths and capacities.
    ASSERT_EQ(ChainFault(b, param.Start == TStart::StreamAtRandom ? &streamBytes : nullptr), "");
    // This matters beyond the present step: p becomes last, and about a third of the following
    // steps use it without placing it again.
    ASSERT_TRUE(b.IsValidPos(p)) << "offset " << p.Offset << " block offset " << p.BlockOffset;
    // With checkEvery at 97 the content is compared at steps 0, 97, 194 and so on up to 2425. The
    // comparison after the loop covers the steps that follow.
    if (step % checkEvery == 0) {
      ASSERT_EQ(ContentOf(b), model);
    }
    if (param.ObserverKeeps) {
      // This holds for empty ranges too: when stop equals at, the buffer is still expected to hand
      // over an object, one without bytes.
      if (deletes || replaces) {
        ASSERT_TRUE(observer.HadDeleted);
        ASSERT_EQ(observer.LastDeleted, removed) << "the undo data of the removed bytes";
      }
      if (!deletes) {
        ASSERT_TRUE(observer.HadInserted);
        ASSERT_EQ(observer.LastInserted, inserted) << "the data object of the new bytes";
      }
    }
    last = p;
  }
  EXPECT_EQ(ContentOf(b), model);

  // The undo objects still hold their bytes, also after the buffer (and with it an owned stream) is gone: sharers
  // load their blocks when the owner goes.
  for (auto& kept : observer.Objects) {
    // An inserted object can be of another buffer class, which has no chain to check, hence the
    // dynamic cast.
    if (auto* k = dynamic_cast<Buffered*>(kept.Data.get())) {
      ASSERT_EQ(ChainFault(*k), "");
    }
  }
  // Detached first, so that nothing is reported to the observer while the buffer is destroyed.
  // After the reset the reference b must not be used.
  b.Observer = nullptr;
  buffer.reset();
  for (auto& kept : observer.Objects) {
    ASSERT_EQ(ContentOf(*kept.Data), kept.Bytes);
    if (auto* k = dynamic_cast<Buffered*>(kept.Data.get())) {
      // Whatever shared the stream must have let go of it by now, as the stream went away with its
      // owner.
      EXPECT_EQ(k->BackingStream(), nullptr);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, BufferedRandomEdits,
                         ::testing::Values(TRunParam{TStart::Memory, false}, TRunParam{TStart::Memory, true},
                                           TRunParam{TStart::StreamAtRandom, false},
                                           TRunParam{TStart::StreamAtRandom, true},
                                           TRunParam{TStart::StreamInOrder, false},
                                           TRunParam{TStart::StreamInOrder, true}),
                         RunName);

// ---- Block-boundary cases.

// The bytes i mod 251 (a period that no block size divides), from Seed on.
std::string Pattern(size_t n, size_t seed = 0) {
  // With seed 7 the first byte is 7 and the byte at index 244 is 0, since 251 mod 251 is 0.
  // Because the period does not fit a block, bytes taken from the same offset of a neighbouring
  // block differ and show up in a comparison.
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i + seed) % 251);
  return s;
}

// A buffer of Blocks full memory blocks in format 0.
TVQEditorDataBufferedPtr FullBlocks(int Blocks, TVQEditDataFormat Format = 0) {
  // The size is an exact multiple of kDataBlockSize, so no block has free room and every multiple
  // of it is a seam. The tests below count on both.
  return Buffered::CreateFromEncoded(Pattern(static_cast<size_t>(Blocks) * kDataBlockSize), Format);
}

TEST(BufferedEdits, InsertAtABlockStartFillsThePredecessorsFreeRoom) {
  auto b = Buffered::CreateFromBytes(Pattern(kDataBlockSize + 100));
  b->DeleteBetween(kDataBlockSize - 10, kDataBlockSize);  // the first block keeps 10 bytes of free capacity
  const auto blocks = Blocks(*b);
  ASSERT_EQ(blocks.size(), 2u);
  ASSERT_EQ(blocks[0]->Capacity - blocks[0]->Length, 10);
  // This offset is both the end of the first block and the start of the second. The normal form of
  // a position picks the later block at offset 0, which the next assertion confirms.
  PosVQEdit p = PlacedAt(*b, kDataBlockSize - 10);
  ASSERT_EQ(p.Block, blocks[1]);
  b->InsertBytes(p, "0123456789", 0);
  EXPECT_EQ(BlockLengths(*b), (std::vector<int32_t>{kDataBlockSize, 100})) << "appended to the predecessor";
  EXPECT_EQ(p.Block, blocks[1]) << "Pos stays at offset 0 of the block that held the insertion point";
  EXPECT_EQ(p.BlockOffset, 0);
  EXPECT_EQ(p.Offset, kDataBlockSize);
  EXPECT_EQ(ChainFault(*b), "");
}

TEST(BufferedEdits, SeventyThousandBytesIntoTheMiddleOfAFullBlock) {
  auto b = FullBlocks(3);
  std::string model = ContentOf(*b);
  const auto before = Blocks(*b);
  const std::string text = Pattern(70000, 7);
  // The position is inside the first block, which has no free room, so the bytes behind 30000 have
  // to move elsewhere. Pos must end at 30000 + 70000 = 100000.
  PosVQEdit p = PlacedAt(*b, 30000);
  b->InsertBytes(p, text, 0);
  model.insert(30000, text);
  EXPECT_EQ(ContentOf(*b), model);
  EXPECT_EQ(ChainFault(*b), "");
  EXPECT_EQ(p.Offset, 100000);
  EXPECT_TRUE(b->IsValidPos(p));
  const auto after = Blocks(*b);
  EXPECT_GT(after.size(), before.size()) << "the full block was split and new blocks made";
  EXPECT_EQ(after.front(), before.front()) << "the head of the split block is the block itself";
  // Counted from the end, because how many blocks the new text takes is not fixed here. Comparing
  // pointers shows that the old blocks stayed and were not rebuilt.
  EXPECT_EQ(after[after.size() - 2], before[1]) << "later blocks are untouched";
  EXPECT_EQ(after.back(), before[2]);
}

TEST(BufferedEdits, WherePosEndsAfterADeletion) {
  const int64_t size = 3 * kDataBlockSize;
  // In the seam case block 0 keeps 65000 bytes and block 1 loses its front, so offset 65000 is now
  // block 1 at 0. When the cut reaches the end of the content no block follows, and Pos stays
  // behind the last byte of block 1, at offset 100000 - kDataBlockSize.
  struct Row {
    const char* name;
    int64_t from, to;
    int blockOfPos;  // index (in the blocks before the deletion) of the block Pos ends in, -1: none left
    int32_t blockOffset;
  } rows[] = {
      {"ending at a block end", 65000, kDataBlockSize, 1, 0},
      {"one whole block", kDataBlockSize, 2 * kDataBlockSize, 2, 0},
      {"across a seam", 65000, 70000, 1, 0},
      {"inside a block", 10, 20, 0, 10},
      {"to the end of the content", 100000, size, 1, 100000 - kDataBlockSize},
      {"everything", 0, size, -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto b = FullBlocks(3);
    const auto blocks = Blocks(*b);
    std::string model = ContentOf(*b);
    PosVQEdit p = PlacedAt(*b, row.from);
    b->DeleteRange(p, row.to);
    model.erase(static_cast<size_t>(row.from), static_cast<size_t>(row.to - row.from));
    EXPECT_EQ(ContentOf(*b), model);
    EXPECT_EQ(ChainFault(*b), "");
    EXPECT_EQ(p.Offset, row.from);
    EXPECT_EQ(p.Block, row.blockOfPos < 0 ? nullptr : blocks[static_cast<size_t>(row.blockOfPos)]);
    EXPECT_EQ(p.BlockOffset, row.blockOffset);
    EXPECT_TRUE(b->IsValidPos(p));
  }
}

TEST(BufferedEdits, DeletingEverythingFreesEveryBlock) {
  auto b = FullBlocks(4);
  b->DeleteBetween(0, b->Size);
  EXPECT_EQ(b->Size, 0);
  EXPECT_EQ(b->FirstBlock, nullptr);
  EXPECT_EQ(b->LastBlock, nullptr);
  EXPECT_TRUE(b->Modified);
  b->AppendText(u"x");  // and the empty buffer takes content again
  // The length is given because a string built from the literal alone would stop at the zero byte,
  // the second byte of the encoded character.
  EXPECT_EQ(ContentOf(*b), std::string("x\0", 2));
}

TEST(BufferedEdits, ReplaceThreeByFiveInABlockWithRoomChangesOnlyThatBlock) {
  auto b = Buffered::CreateFromBytes(Pattern(kDataBlockSize + 200));
  b->DeleteBetween(kDataBlockSize - 50, kDataBlockSize);  // room in the first block
  const auto before = Blocks(*b);
  // A copy of the bytes is needed: comparing block pointers alone would not notice the second
  // block being rewritten in place.
  const std::string second = std::string(reinterpret_cast<const char*>(before[1]->Bytes.get()), 200);
  std::string model = ContentOf(*b);
  PosVQEdit p = PlacedAt(*b, 1000);
  b->ReplaceWithBytes(p, "VWXYZ", 1003);
  model.replace(1000, 3, "VWXYZ");
  EXPECT_EQ(ContentOf(*b), model);
  EXPECT_EQ(Blocks(*b), before);
  // The cut left kDataBlockSize - 50 bytes in the first block, and three bytes replaced by five
  // add two, which gives kDataBlockSize - 48.
  EXPECT_EQ(BlockLengths(*b), (std::vector<int32_t>{kDataBlockSize - 48, 200}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(before[1]->Bytes.get()), 200), second);
  EXPECT_EQ(p.Offset, 1005);
  EXPECT_EQ(p.Block, before[0]);
}

TEST(BufferedEdits, ReplacingThreeFullBlocksByAShortTextFreesTheRest) {
  auto b = FullBlocks(3, 6);
  PosVQEdit p = PlacedAt(*b, 0);
  b->ReplaceWithText(p, u"short", b->Size);
  // Five characters of two bytes each in format 6.
  EXPECT_EQ(b->Size, 10);
  EXPECT_EQ(Blocks(*b).size(), 1u);
  std::u16string text;
  b->GetText(text);
  EXPECT_EQ(text, u"short");
  EXPECT_EQ(p.Offset, 10);
  EXPECT_EQ(p.Block, b->LastBlock);
  EXPECT_TRUE(b->IsValidPos(p));
  EXPECT_EQ(ChainFault(*b), "");
}

TEST(BufferedEdits, CompactBlocksLeavesUpToThirtyTwoBytesOfSlack) {
  // Each block is cut to 100 bytes. A capacity of 132 leaves 32 spare bytes and is kept, 133
  // leaves 33 and shrinks to 100, and 100 has nothing to give back.
  struct Row {
    int32_t capacity;
    int32_t expected;
  } rows[] = {{132, 132}, {133, 100}, {100, 100}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.capacity);
    auto b = Buffered::CreateFromBytes(Pattern(static_cast<size_t>(row.capacity)));
    b->DeleteBetween(100, row.capacity);  // a tail cut keeps the capacity
    ASSERT_EQ(b->FirstBlock->Capacity, row.capacity);
    b->CompactBlocks();
    EXPECT_EQ(b->FirstBlock->Capacity, row.expected);
    EXPECT_EQ(ContentOf(*b), Pattern(100));
  }
}

TEST(BufferedEdits, TruncateToWholeCharsOfNineBytesOfUtf32KeepsEight) {
  // However the nine bytes lie in blocks: a last block wholly in the cut is freed.
  for (const std::vector<int>& lengths : {std::vector<int>{9}, {4, 4, 1}, {4, 5}, {8, 1}, {2, 7}}) {
    SCOPED_TRACE(testing::PrintToString(lengths));
    auto b = MakeBlockBuffer(Pattern(9), 0, lengths, false);
    // Characters of four bytes fit twice into nine, so one byte goes. With {4, 4, 1} that byte is
    // the whole last block, while with {2, 7} the last block only gets shorter.
    b->SetFormat(4);
    EXPECT_EQ(b->Size, 8);
    EXPECT_EQ(ContentOf(*b), Pattern(8));
    EXPECT_EQ(ChainFault(*b), "");
  }
}

// ---- What the observer is told.

// Records, for each observer call, the depth of the buffer's edit bracket at that moment.
struct TDepthObserver : TRecordingObserver {
  // Has to be set before the observer is attached, as every notification reads the depth through
  // it without a null test.
  const TVQEditorData* Buffer = nullptr;
  std::vector<int32_t> Depths;
  void Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) override {
    // Read before the call is passed to the base, which does the usual recording.
    Depths.push_back(Buffer->CurrentChangeDepth());
    TRecordingObserver::Deleted(std::move(OldData), Length, Offset);
  }
  void Inserted(TVQEditorDataPtr Data, int64_t Length, int64_t Offset) override {
    Depths.push_back(Buffer->CurrentChangeDepth());
    TRecordingObserver::Inserted(std::move(Data), Length, Offset);
  }
  void Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                int64_t Offset) override {
    Depths.push_back(Buffer->CurrentChangeDepth());
    TRecordingObserver::Replaced(std::move(OldData), std::move(NewData), NewLength, OldLength, Offset);
  }
};

TEST(BufferedEdits, ReplacesAreReportedAfterTheBracketInsertsAndDeletesInsideIt) {
  // Depth 1 means the call came while the edit bracket was still open, 0 that it came after the
  // bracket had closed.
  struct Row {
    const char* name;
    std::function<void(Buffered&)> edit;
    int32_t depth;
  } rows[] = {
      {"InsertBytes", [](Buffered& b) { b.InsertBytesAt("abc", 0, 2); }, 1},
      {"InsertText", [](Buffered& b) { b.InsertTextAt(u"abc", 2); }, 1},
      {"InsertDataCopy", [](Buffered& b) { b.InsertDataCopyAt(*Buffered::CreateFromBytes("xy"), 2); }, 1},
      {"DeleteRange", [](Buffered& b) { b.DeleteBetween(2, 6); }, 1},
      {"ReplaceWithBytes", [](Buffered& b) { b.ReplaceWithBytesBetween("abc", 2, 6); }, 0},
      {"ReplaceWithText", [](Buffered& b) { b.ReplaceWithTextBetween(u"abc", 2, 6); }, 0},
  };
  for (const Row& row : rows) {
    for (bool keeps : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (keeps ? " with undo data" : ""));
      // Offsets are in bytes, and format 6 uses two per character, so the range from 2 to 6 covers
      // the characters 1 and 2.
      auto b = Buffered::CreateFromText(u"0123456789", 6);
      TDepthObserver o;
      o.Buffer = b.get();
      o.WantsDeleted = o.WantsInserted = keeps;
      b->Observer = &o;
      row.edit(*b);
      // The single element also proves that just one such call was made: a replace is not reported
      // as a deletion followed by an insert.
      EXPECT_EQ(o.Depths, std::vector<int32_t>{row.depth});
      EXPECT_EQ(o.Names().back(), "Changed");
      EXPECT_EQ(b->CurrentChangeDepth(), 0);
      EXPECT_TRUE(b->Modified);
    }
  }
}

TEST(BufferedEdits, InsertRangeFromAMemoryBufferReportsTheRangeLength) {
  auto source = TVQEditorDataBigBuffer::CreateFromEncoded(Pattern(100), 0);
  for (bool loading : {false, true}) {
    SCOPED_TRACE(loading ? "loading" : "editing");
    auto b = Buffered::CreateFromBytes("ab");
    TRecordingObserver o;
    b->Observer = &o;
    PosVQEdit p = PlacedAt(*b, 1);
    b->Loading = loading;
    // Offsets 10 to 30 of the source are 20 bytes, so Pos moves from 1 to 21. With Loading set the
    // same edit is told as Appended and leaves Modified false, even though it lands in the middle
    // of the content.
    b->InsertRange(p, *source, PlacedAt(*source, 10), 30);
    b->Loading = false;
    ASSERT_EQ(o.Calls.size(), 2u);
    EXPECT_EQ(o.Calls[0].Name, loading ? "Appended" : "Inserted");
    EXPECT_EQ(o.Calls[0].Length, 20);
    EXPECT_EQ(ContentOf(*b), "a" + Pattern(100).substr(10, 20) + "b");
    EXPECT_EQ(p.Offset, 21);
    EXPECT_EQ(b->Modified, !loading);
  }
}

TEST(BufferedEdits, DeleteWithUndoMovesWholeBlocksIntoTheUndoObject) {
  auto b = FullBlocks(4, 6);
  const auto blocks = Blocks(*b);
  const std::string content = ContentOf(*b);
  TRecordingObserver o;
  o.WantsDeleted = true;
  b->Observer = &o;
  // The range starts 1000 bytes into block 0 and ends 6 bytes, or three characters, into block 3.
  // Blocks 1 and 2 lie wholly inside it.
  const int64_t from = 1000, to = 3 * kDataBlockSize + 6;
  b->DeleteBetween(from, to);
  ASSERT_EQ(o.Kept.size(), 1u);
  auto* r = dynamic_cast<Buffered*>(o.Kept[0].get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->DataFormat, 6);
  EXPECT_EQ(ContentOf(*r), content.substr(from, to - from));
  EXPECT_EQ(ChainFault(*r), "");
  const auto moved = Blocks(*r);
  ASSERT_EQ(moved.size(), 4u) << "a piece, two whole blocks, a piece";
  // Equal pointers mean the blocks themselves changed hands and their bytes were not copied.
  EXPECT_EQ(moved[1], blocks[1]);
  EXPECT_EQ(moved[2], blocks[2]);
  EXPECT_EQ(ContentOf(*b), content.substr(0, from) + content.substr(to));
  EXPECT_EQ(ChainFault(*b), "");
}

TEST(BufferedEdits, DeleteWithUndoOfStreamBlocksSharesTheStreamAndReadsOnlyThePieces) {
  // Points into the stream that b owns, so it may be used only until b is reset.
  TCountingStream* stream;
  auto b = LoadKept(std::make_unique<TCountingStream>(Pattern(5 * kDataBlockSize)), stream, true, 0);
  struct : TRecordingObserver {  // keeps the undo object without reading it
    void Deleted(TVQEditorDataPtr OldData, int64_t, int64_t) override { Kept.push_back(std::move(OldData)); }
  } o;
  o.WantsDeleted = true;
  b->Observer = &o;
  b->DeleteBetween(100, 4 * kDataBlockSize + 100);
  // The range cuts block 0 and block 4, each at offset 100. Blocks 1 to 3 go to the undo object
  // without being read.
  EXPECT_LE(stream->BytesRead, 2 * kDataBlockSize) << "only the two blocks cut in part are read";
  auto* r = dynamic_cast<Buffered*>(o.Kept.at(0).get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->StreamOwner(), b.get());
  EXPECT_EQ(b->Sharers(), std::vector<Buffered*>{r});
  // Must come after the check of BytesRead, because reading the content loads the undo object's
  // blocks through the same stream.
  EXPECT_EQ(ContentOf(*r), Pattern(5 * kDataBlockSize).substr(100, 4 * kDataBlockSize));
  // The owner's content goes: the undo object loads its blocks first and keeps its bytes.
  b->Observer = nullptr;
  b.reset();
  EXPECT_EQ(r->BackingStream(), nullptr);
  EXPECT_EQ(ContentOf(*r), Pattern(5 * kDataBlockSize).substr(100, 4 * kDataBlockSize));
}

TEST(BufferedEdits, WhoKeepsTheInsertedObject) {
  struct Row {
    const char* name;
    bool wants, loading, andFree;
    bool observerHasIt;  // the very object passed
  } rows[] = {
      {"wanted", true, false, false, true},
      {"not wanted", false, false, false, false},
      {"lent while loading", true, true, false, false},
      {"AndFree, wanted", true, false, true, true},
      {"AndFree, not wanted", false, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto b = Buffered::CreateFromBytes("abc");
    TRecordingObserver o;
    o.WantsInserted = row.wants;
    b->Observer = &o;
    TVQEditorDataPtr data = Buffered::CreateFromBytes("XY");
    const TVQEditorData* object = data.get();
    PosVQEdit p = PlacedAt(*b, 1);
    b->Loading = row.loading;
    if (row.andFree)
      b->InsertDataAndFree(p, std::move(data));
    else
      b->InsertData(p, data);
    b->Loading = false;
    EXPECT_EQ(ContentOf(*b), "aXYbc");
    EXPECT_EQ(o.Calls[0].Name, row.loading ? "Appended" : "Inserted");
    // While loading, the observer is shown the very object but does not get to keep it, so being
    // seen and being kept are checked separately.
    EXPECT_EQ(o.Calls[0].NewObject == object, row.observerHasIt || row.loading);
    EXPECT_EQ(!o.Kept.empty() && o.Kept[0].get() == object, row.observerHasIt);
    // InsertDataAndFree was given the pointer by move, so there is nothing left at the caller to
    // compare.
    if (!row.andFree) {
      EXPECT_EQ(data.get() == object, !row.observerHasIt) << "the caller keeps what was not taken";
    }
  }
}

TEST(BufferedEdits, AMemoryBufferHandedOverTakesTheBuffersFormat) {
  auto b = Buffered::CreateFromText(u"ab", 6);
  TRecordingObserver o;
  o.WantsInserted = true;
  b->Observer = &o;
  // The explicit length keeps the zero bytes: two whole UTF-16 characters and one stray byte. Only
  // XY reaches the buffer, placed after the two bytes of the letter a.
  TVQEditorDataPtr m = TVQEditorDataBigBuffer::CreateFromEncoded(std::string("X\0Y\0Z", 5), 0);
  b->InsertDataAt(m, 2);
  ASSERT_EQ(o.Kept.size(), 1u);
  EXPECT_EQ(o.Kept[0]->DataFormat, 6);
  EXPECT_EQ(o.Kept[0]->Size, 4) << "set to UTF-16, it drops its partial character";
  std::u16string text;
  b->GetText(text);
  EXPECT_EQ(text, u"aXYb");
}

// Text and data in another format are converted into the buffer's format; a buffer whose format has no encoder
// (CESU-8 here) refuses them before anything changes.
TEST(BufferedEdits, DataInAnotherFormatIsConvertedOrRefusedBeforeAnythingChanges) {
  auto b = Buffered::CreateFromEncoded("abc", 10);
  PosVQEdit p = PlacedAt(*b, 1);
  b->InsertText(p, u"\u00E9");
  TVQEditorDataPtr utf8 = Buffered::CreateFromEncoded("\xC3\xA0", 1);
  // Goes on from where the text insert left p. The two UTF-8 bytes stand for one character, which
  // becomes the single byte E0, so p moves from 2 to 3.
  b->InsertData(p, utf8);
  // The literal is split because b and c are hexadecimal digits and would otherwise be read as
  // part of the escape before them.
  EXPECT_EQ(ContentOf(*b),
            "a\xE9\xE0"
            "bc");
  EXPECT_EQ(p.Offset, 3);

  auto cesu = Buffered::CreateFromEncoded("abc", 130);
  TRecordingObserver o;
  cesu->Observer = &o;
  p = PlacedAt(*cesu, 1);
  EXPECT_THROW(cesu->InsertText(p, u"\u03B1"), EConversionError);
  utf8 = Buffered::CreateFromEncoded("x", 1);
  EXPECT_THROW(cesu->InsertData(p, utf8), EConversionError);
  // A refused insert must leave the object with the caller.
  EXPECT_NE(utf8, nullptr);
  EXPECT_THROW(cesu->ReplaceWithText(p, u"x", 2), EConversionError);
  TVQEditorDataUnicodeString text(u"x");
  EXPECT_THROW(cesu->InsertDataCopy(p, text), EConversionError);
  EXPECT_EQ(ContentOf(*cesu), "abc");
  EXPECT_EQ(p.Offset, 1);
  EXPECT_TRUE(o.Calls.empty());
  EXPECT_EQ(cesu->CurrentChangeDepth(), 0);
  // Raw bytes (format 0) mix with any format.
  cesu->InsertDataCopyAt(*Buffered::CreateFromBytes("\xE9"), 3);
  EXPECT_EQ(ContentOf(*cesu), "abc\xE9");
}

TEST(BufferedEdits, InsertingACopyThatSharesTheStreamLinksReferences) {
  TCountingStream* stream;
  const std::string content = Pattern(6 * kDataBlockSize);
  auto b = LoadKept(std::make_unique<TCountingStream>(content), stream, true, 0);
  // Starts at a seam and ends 3000 bytes into block 4: three whole blocks and a piece, none of
  // which is read for the copy.
  TVQEditorDataPtr copy = b->CopyBetween(kDataBlockSize, 4 * kDataBlockSize + 3000);
  EXPECT_EQ(stream->BytesRead, 0);
  b->InsertDataAt(copy, 100000);
  EXPECT_LE(stream->BytesRead, kDataBlockSize) << "at most one block merged with a piece is read";
  std::string model = content;
  model.insert(100000, content.substr(kDataBlockSize, 3 * kDataBlockSize + 3000));
  EXPECT_EQ(ContentOf(*b), model);
  EXPECT_EQ(ChainFault(*b, &content), "");
}

TEST(BufferedEdits, InsertBytesIsReportedAsInsertedEvenWhileLoading) {
  auto b = Buffered::CreateFromBytes("ab");
  TRecordingObserver o;
  o.WantsInserted = true;
  b->Observer = &o;
  // Unlike InsertRange in the loading case above, InsertBytes does not heed this flag: the call is
  // told as Inserted, with its data object, and Modified is set.
  b->Loading = true;
  b->InsertBytesAt("xyz", 2, 1);
  b->Loading = false;
  ASSERT_EQ(o.Calls.size(), 2u);
  EXPECT_EQ(o.Calls[0].Name, "Inserted");
  EXPECT_EQ(o.Calls[0].Length, 2);
  EXPECT_TRUE(o.Calls[0].HadNew);
  EXPECT_TRUE(b->Modified);
  EXPECT_EQ(ContentOf(*b), "axyb");
}

TEST(BufferedEdits, ABlockThatCannotBeReadFailsTheEditButLeavesAConsistentBuffer) {
  TCountingStream* stream;
  const std::string content = Pattern(3 * kDataBlockSize);
  auto b = LoadKept(std::make_unique<TCountingStream>(content), stream, true, 0);
  stream->FailReads = true;
  PosVQEdit p = PlacedAt(*b, 70000);
  // Both ends of the cut lie inside one block that was never loaded, so the edit has to read the
  // stream and fails there.
  EXPECT_THROW(b->DeleteRange(p, 70010), EReadError);  // a cut inside an unloaded block needs its bytes
  EXPECT_THROW(b->InsertBytesAt(std::string(100, 'x'), 0, 1000), EReadError);
  // The exceptions must not leave an edit bracket open, or every later edit would count as nested.
  EXPECT_EQ(b->CurrentChangeDepth(), 0);
  EXPECT_EQ(ChainFault(*b), "");
  stream->FailReads = false;
  // Reading succeeds on the same buffer once the stream works again, so the failed attempts left
  // no half-loaded block behind.
  EXPECT_EQ(ContentOf(*b), content);
}

// ---- Workers.

// A worker that reads its buffer byte by byte all the time and pauses for every edit, so that ThreadSanitizer
// (tsan preset) sees any read that overlaps a change of the chain or of the block cache.
class TReadingWorker : public TThreadVQEditData {
 public:
  explicit TReadingWorker(TVQEditorData& Buffer) : TThreadVQEditData(Buffer) {}
  // The thread has to stop here and not in the base destructor, since by then Reads and this
  // class's Execute would already be gone while the thread might still use them.
  ~TReadingWorker() override { Shutdown(); }
  // Counts passes of the outer loop, each of up to 20000 bytes, and not single bytes. It is atomic
  // because the test thread reads it while the worker runs.
  std::atomic<int64_t> Reads{0};
  // Needs to do nothing: each pass starts again from a newly placed position, so no state depends
  // on where a change happened.
  void DataChanged(int64_t) override {}

 protected:
  void Execute() override {
    while (!Terminated()) {
      const TVQEditorData& b = *Buffer();
      PosVQEdit p;
      b.InitPos(p);
      uint8_t x;
      // The pending flag is tested before each byte, so a waiting edit is held up by one read at
      // most and not by a whole pass.
      for (int n = 0; n < 20000 && p.Offset < b.Size && !RestartPending.load(); ++n) b.ReadNextByte(p, x);
      ++Reads;
      // The position is dropped at the end of the pass and never carried over a pause, during
      // which the chain may change. A false result ends the worker.
      if (RestartPending.load() && !PauseForRestart()) return;
    }
  }
};

// Edits, copies that share the stream and their release, while a worker reads the buffer and another thread reads
// another buffer, both through a cache small enough to evict all the time.
TEST(BufferedWorkers, EditsWhileAWorkerReadsAndTheCacheEvicts) {
  // This test has no fixture, so the limit is put back by hand in its last line.
  SetBlockCacheLimit(3);
  std::mt19937 rng(77);
  const std::string initial = Random(rng, 8 * kDataBlockSize);
  std::string model = initial;
  std::unique_ptr<TStream> s = std::make_unique<TMemoryStream>(initial);
  Buffered b;
  b.LoadFromStream(s, true, true, 0);
  auto other = MakeBlockBuffer(Random(rng, 6 * kDataBlockSize), 0, {kDataBlockSize}, true);
  std::atomic<bool> done{false};
  std::thread evictor([&] {
    while (!done.load()) {
      uint8_t x;
      // Steps of 4096 touch every block of the other buffer over and over, which pushes blocks of
      // b out of the shared cache while b is edited and read.
      for (int64_t at = 0; at < other->Size; at += 4096) {
        PosVQEdit p = PlacedAt(*other, at);
        other->ReadNextByte(p, x);
      }
    }
  });
  {
    TReadingWorker worker(b);
    worker.Start();
    // Declared after the worker and so destroyed before it: the last copies release their share of
    // the stream while the worker is still reading.
    std::vector<TVQEditorDataPtr> copies;
    for (int i = 0; i < 300; ++i) {
      const auto size = static_cast<int64_t>(model.size());
      const int64_t at = static_cast<int64_t>(rng() % (size + 1));
      const int64_t stop = std::min<int64_t>(size, at + static_cast<int64_t>(RandomSize(rng)));
      switch (rng() % 4) {
        case 0: {
          const std::string bytes = Random(rng, RandomSize(rng));
          b.InsertBytesAt(bytes, 0, at);
          model.insert(static_cast<size_t>(at), bytes);
          break;
        }
        case 1:
          b.DeleteBetween(at, stop);
          model.erase(static_cast<size_t>(at), static_cast<size_t>(stop - at));
          break;
        case 2: {
          copies.push_back(b.CopyBetween(at, stop));
          // Dropping the oldest copy releases a sharer in the middle of the run, and the limit
          // keeps a few others alive across later edits.
          if (copies.size() > 4) copies.erase(copies.begin());
          break;
        }
        default: {
          TVQEditorDataPtr copy = b.CopyBetween(at, stop);  // large copies insert stream references
          const int64_t to = static_cast<int64_t>(rng() % (size + 1));
          b.InsertDataAt(copy, to);
          // The substring is a separate string made before the insert, so the result is right even
          // when to falls between at and stop, as with the copy taken above.
          model.insert(static_cast<size_t>(to), model.substr(static_cast<size_t>(at), static_cast<size_t>(stop - at)));
          break;
        }
      }
    }
    EXPECT_GT(worker.Reads.load(), 0);
    for (const auto& c : copies) EXPECT_EQ(ChainFault(static_cast<const Buffered&>(*c)), "");
  }
  EXPECT_EQ(ContentOf(b), model);
  done = true;
  // Has to be reached on every path, since destroying a thread that was not joined ends the
  // process. The checks above are therefore EXPECT, which goes on after a failure, and not ASSERT,
  // which would return early.
  evictor.join();
  SetBlockCacheLimit(kBlockCacheLimit);
}

}  // namespace
