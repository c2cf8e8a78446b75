// The block buffer apart from its edits: loading eagerly and on demand, signatures, copies that share the
// backing stream and the release of their owner, replacing and attaching streams, writing to streams without
// loading unread blocks, clipboard blocks, the XML form, comparisons and byte search across seams, and a file
// of five gigabytes edited in the middle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestBuffers.h"
#include "buffered_checks.h"
#include "decode_buffers.h"
#include "support/TestFolders.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace {

using Buffered = TVQEditorDataBuffered;

// The bytes i mod 251 (a period that no block size divides), from Seed on.
std::string Pattern(size_t n, size_t seed = 0) {
  std::string s(n, '\0');
  // With seed 0 byte 250 is 0xFA and byte 251 starts again at 0. Since 65536 mod 251 is 25, the
  // second block of a file begins with 25 where the first begins with 0, so blocks swapped or read
  // from the wrong position change the bytes.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i + seed) % 251);
  return s;
}

// A block counts as unread when it refers to a stream position and holds no memory. An empty chain
// passes as well, so callers also check lengths or content.
bool AllUnloaded(const Buffered& b) {
  for (const TVQDataBuffer* x = b.FirstBlock; x; x = x->Next)
    if (x->StreamPos < 0 || x->Capacity != 0) return false;
  return true;
}

// A negative StreamPos marks a block whose bytes exist only in memory. A clean block in the cache
// holds bytes too but keeps its StreamPos, so it fails this test.
bool AllMemory(const Buffered& b) {
  for (const TVQDataBuffer* x = b.FirstBlock; x; x = x->Next)
    if (x->StreamPos >= 0) return false;
  return true;
}

// Every test leaves the cache as it found it.
class BufferedTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Some tests lower the limit, which is shared by all buffers, so it is restored here. The
    // buffers local to the test body are destroyed by now and must have taken their cached blocks
    // with them, hence the count of 0.
    SetBlockCacheLimit(kBlockCacheLimit);
    EXPECT_EQ(BlockCacheCount(), 0) << "a test left blocks in the cache";
  }
};

// ---- Loading.

TEST_F(BufferedTest, LoadFromStreamEagerlyAndOnDemand) {
  const std::string content = Pattern(150000);
  // 2 * 65536 + 18928 = 150000: full blocks and a shorter last one. Both ways of loading must cut
  // the content alike.
  const std::vector<int32_t> lengths = {65536, 65536, 18928};

  Buffered eager;
  TRecordingObserver o;
  eager.Observer = &o;
  TMemoryStream in(content);
  eager.LoadFromStream(in, 0);
  EXPECT_EQ(BlockLengths(eager), lengths);
  EXPECT_TRUE(AllMemory(eager));
  // The last block uses 18928 bytes but is allocated in full, as the other blocks are.
  EXPECT_EQ(eager.LastBlock->Capacity, kDataBlockSize);
  EXPECT_EQ(eager.BackingStream(), nullptr);
  EXPECT_EQ(ContentOf(eager), content);
  EXPECT_EQ(o.Names(), (std::vector<std::string>{"BeginReset", "EndReset"}));

  // The buffer owns the stream. This bare pointer serves to read its counters and is valid only
  // while the buffer keeps that stream.
  TCountingStream* stream;
  auto kept = LoadKept(std::make_unique<TCountingStream>(content), stream, true, 0);
  EXPECT_EQ(BlockLengths(*kept), lengths);
  EXPECT_TRUE(AllUnloaded(*kept));
  // This has to be checked before ContentOf, which reads the blocks and so moves the counter.
  EXPECT_EQ(stream->BytesRead, 0) << "nothing is read";
  EXPECT_EQ(kept->BackingStream(), stream);
  EXPECT_TRUE(kept->RandomAccess);
  EXPECT_EQ(ContentOf(*kept), content);
  EXPECT_EQ(ChainFault(*kept, &content), "");
}

TEST_F(BufferedTest, AKeptStreamNeedNotStandAtZero) {
  const std::string content = Pattern(100000, 3);
  for (bool randomAccess : {true, false}) {
    SCOPED_TRACE(randomAccess ? "at random" : "in order");
    auto s = std::make_unique<TMemoryStream>("HEADER" + content);
    // The content begins where the stream stands at the load, so the size is 100006 - 6 = 100000,
    // while StreamPos counts from the start of the stream and is 6 for the first block.
    s->SetPosition(6);
    // LoadFromStream takes a unique_ptr to the base class by reference, so the derived pointer has
    // to be moved into one first.
    std::unique_ptr<TStream> stream = std::move(s);
    Buffered b;
    b.LoadFromStream(stream, true, randomAccess, 0);
    EXPECT_EQ(b.Size, static_cast<int64_t>(content.size()));
    EXPECT_EQ(b.FirstBlock->StreamPos, 6);
    EXPECT_EQ(ContentOf(b), content);
  }
}

TEST_F(BufferedTest, AFailedLoadLeavesAnEmptyBufferInTheFormat) {
  TRecordingObserver o;
  Buffered b;
  b.Observer = &o;
  TCountingStream eager(Pattern(1000));
  // The failure comes during the load, after the reset has begun. The observer must still get its
  // EndReset, or it would wait inside a reset that never closes.
  eager.FailReads = true;
  EXPECT_THROW(b.LoadFromStream(eager, 1), EReadError);
  EXPECT_EQ(b.Size, 0);
  EXPECT_EQ(b.FirstBlock, nullptr);
  // The requested format stays although no byte was loaded.
  EXPECT_EQ(b.DataFormat, 1);
  EXPECT_EQ(o.Names(), (std::vector<std::string>{"BeginReset", "EndReset"}));

  // On demand, the signature test reads the first block: the stream taken over is released with the failure.
  auto failing = std::make_unique<TCountingStream>(Pattern(1000));
  failing->FailReads = true;
  std::unique_ptr<TStream> kept = std::move(failing);
  EXPECT_THROW(b.LoadFromStream(kept, true, true, 6), EReadError);
  // Ownership passed to the buffer before the read failed, so the caller's pointer is empty even
  // though the call threw.
  EXPECT_EQ(kept, nullptr);
  EXPECT_EQ(b.BackingStream(), nullptr);
  EXPECT_EQ(b.Size, 0);
  EXPECT_EQ(b.DataFormat, 6);
}

TEST_F(BufferedTest, StripSignature) {
  // Each row gives the bytes, the format expected after the load and the length of the signature
  // cut off. FF FE 00 00 must be recognized as the four-byte mark although it begins with the
  // two-byte mark FF FE. In the escaped forms the hex digits may be of either case, but a capital
  // U after the backslash or a missing semicolon makes the text plain content.
  struct Row {
    std::string bytes;
    TVQEditDataFormat format;  // 10: none found
    int32_t length;
  } rows[] = {
      {"\xEF\xBB\xBF", 1, 3},
      {"\xEF\xBB\xBFtext", 1, 3},
      {std::string("\xFF\xFE\0\0a\0\0\0", 8), 4, 4},
      {std::string("\xFF\xFE"
                   "a\0",
                   4),
       6, 2},
      {std::string("\xFE\xFF\0a", 4), 7, 2},
      {std::string("\0\0\xFE\xFF\0\0\0a", 8), 5, 4},
      {"\\uFEFFab", 140, 6},
      {"\\ufeffab", 140, 6},
      {"\\UFEFFab", 10, 0},
      {"&#xFEFF;a", 141, 8},
      {"&#XfEfF;a", 141, 8},
      {"&#65279;a", 142, 8},
      {"&#65279a", 10, 0},
      {"plain", 10, 0},
      {"\xEF\xBB", 10, 0},
  };
  for (const Row& row : rows) {
    for (bool keep : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(row.bytes) + (keep ? " on demand" : " eager"));
      Buffered b;
      std::unique_ptr<TStream> s = std::make_unique<TMemoryStream>(row.bytes);
      // Every row is loaded as format 10, so a row that expects 10 shows that the format is left
      // alone when no signature is found.
      b.LoadFromStream(s, keep, true, 10);
      EXPECT_EQ(b.DataFormat, row.format);
      EXPECT_EQ(b.HasSignature, row.length > 0);
      EXPECT_EQ(ContentOf(b), row.bytes.substr(static_cast<size_t>(row.length)));
      EXPECT_EQ(ChainFault(b), "");
      if (row.bytes.size() == static_cast<size_t>(row.length)) {
        // The block stays in the chain with length 0, so a position at offset 0 still has a block
        // to stand in.
        EXPECT_EQ(BlockLengths(b), std::vector<int32_t>{0}) << "a content of only a signature keeps its block";
        EXPECT_TRUE(b.IsValidPos(PlacedAt(b, 0)));
      } else if (keep && row.length > 0) {
        // The cut moves the block's stream position instead of copying its bytes: after a
        // three-byte signature the first block starts at stream position 3 and needs no memory of
        // its own.
        EXPECT_EQ(b.FirstBlock->StreamPos, row.length) << "a head cut keeps a clean block clean";
      }
    }
  }
  Buffered empty;
  // Without any block there is nothing to test for a signature, and the format passed in is simply
  // taken over.
  empty.StripSignature(1);
  EXPECT_EQ(empty.DataFormat, 1);
  EXPECT_FALSE(empty.HasSignature);
}

TEST_F(BufferedTest, ASignatureOfAFixedWidthDropsAPartialLastCharacter) {
  Buffered b;
  TMemoryStream s(
      std::string("\xFF\xFE"
                  "a\0b",
                  5));
  // The load asks for format 1, but FF FE switches it to 6. Of the five bytes three remain after
  // the cut, and 3 is odd, so the single byte of "b" is dropped and one whole UTF-16 unit is left.
  b.LoadFromStream(s, 1);
  EXPECT_EQ(b.DataFormat, 6);
  EXPECT_EQ(ContentOf(b), std::string("a\0", 2));
}

// ---- Copies that share the stream, and releasing it.

TEST_F(BufferedTest, ALargeCopyOfAStreamSharesItAndReadsNothing) {
  const std::string content = Pattern(300000);
  TCountingStream* stream;
  auto b = LoadKept(std::make_unique<TCountingStream>(content), stream, true, 0);
  // The range is 100000 bytes, more than one block of 65536, so the copy gets blocks that refer to
  // the same stream instead of bytes.
  auto copy = b->CopyRangeBuffered(PlacedAt(*b, 1000), 101000);
  EXPECT_EQ(stream->BytesRead, 0);
  EXPECT_EQ(copy->StreamOwner(), b.get());
  EXPECT_EQ(b->Sharers(), std::vector<Buffered*>{copy.get()});
  EXPECT_TRUE(copy->RandomAccess);
  EXPECT_EQ(copy->Size, 100000);
  EXPECT_EQ(ContentOf(*copy), content.substr(1000, 100000));

  // A copy of a copy shares the same owner.
  auto second = copy->CopyRangeBuffered(PlacedAt(*copy, 0), 90000);
  // Sharing stays one level deep: the second copy registers with the buffer that owns the stream,
  // not with the copy it was made from. That owner therefore knows everyone it must notify when
  // the stream goes.
  EXPECT_EQ(second->StreamOwner(), b.get());
  EXPECT_EQ(b->Sharers().size(), 2u);
  EXPECT_TRUE(copy->Sharers().empty());

  // Up to a block's size the bytes are copied.
  auto small = b->CopyRangeBuffered(PlacedAt(*b, 5), 5 + kDataBlockSize);
  EXPECT_EQ(small->BackingStream(), nullptr);
  EXPECT_TRUE(AllMemory(*small));
  EXPECT_EQ(ContentOf(*small), content.substr(5, kDataBlockSize));

  // A stream read in order cannot be shared.
  TCountingStream* ordered;
  // The third argument makes the stream one that is read in order. Two buffers reading it at their
  // own pace would need to go back in it, so even 200000 bytes are copied.
  auto inOrder = LoadKept(std::make_unique<TCountingStream>(content), ordered, false, 0);
  auto copied = inOrder->CopyRangeBuffered(PlacedAt(*inOrder, 0), 200000);
  EXPECT_EQ(copied->BackingStream(), nullptr);
  EXPECT_EQ(ContentOf(*copied), content.substr(0, 200000));
}

TEST_F(BufferedTest, ReleasingTheOwnersStreamMakesEverySharerLoadFirst) {
  const std::string content = Pattern(400000);
  // Four ways for the owner to lose the stream: released without loading its own blocks, released
  // after loading them, cleared, and destroyed. The sharers must come out the same each time.
  for (int how = 0; how < 4; ++how) {
    SCOPED_TRACE(how);
    TCountingStream* stream;
    auto b = LoadKept(std::make_unique<TCountingStream>(content), stream, true, 0);
    // The two ranges overlap between 100000 and 200000, and each sharer has to load its own bytes
    // for that part while the stream is still there.
    auto first = b->CopyRangeBuffered(PlacedAt(*b, 0), 200000);
    auto second = b->CopyRangeBuffered(PlacedAt(*b, 100000), 400000);
    bool needsStream = false;
    switch (how) {
      case 0: needsStream = b->ReleaseStream(false); break;
      case 1: needsStream = b->ReleaseStream(true); break;
      case 2: b->ClearData(); break;
      // From here on b is null and the stream is gone with it, so the checks on b below run only
      // for the cases that keep it.
      case 3: b.reset(); break;
    }
    for (Buffered* s : {first.get(), second.get()}) {
      EXPECT_EQ(s->BackingStream(), nullptr);
      EXPECT_EQ(s->StreamOwner(), nullptr);
      EXPECT_TRUE(AllMemory(*s));
    }
    EXPECT_EQ(ContentOf(*first), content.substr(0, 200000));
    EXPECT_EQ(ContentOf(*second), content.substr(100000));
    // With false the owner does not load its own unread blocks. The result says that they cannot
    // be read until a stream is set again.
    if (how == 0) {
      EXPECT_TRUE(needsStream) << "unloaded blocks still need the stream";
    }
    if (how == 1) {
      EXPECT_FALSE(needsStream);
      EXPECT_TRUE(AllMemory(*b));
      EXPECT_EQ(ContentOf(*b), content);
    }
  }
}

TEST_F(BufferedTest, ASharerLeavesItsOwnerOnceWhicheverWayItGoes) {
  const std::string content = Pattern(300000);
  TCountingStream* stream;
  auto b = LoadKept(std::make_unique<TCountingStream>(content), stream, true, 0);
  auto a = b->CopyRangeBuffered(PlacedAt(*b, 0), 100000);
  auto c = b->CopyRangeBuffered(PlacedAt(*b, 0), 100000);
  auto d = b->CopyRangeBuffered(PlacedAt(*b, 0), 100000);
  ASSERT_EQ(b->Sharers().size(), 3u);
  c.reset();  // destroyed
  // The remaining sharers keep the order in which they were made.
  EXPECT_EQ(b->Sharers(), (std::vector<Buffered*>{a.get(), d.get()}));
  // A sharer that releases the stream leaves the owner's list but does not load its blocks, unlike
  // a sharer whose owner lets go. It cannot be read again before it gets a stream.
  EXPECT_TRUE(a->ReleaseStream(false)) << "its unloaded blocks still need the stream";
  EXPECT_EQ(b->Sharers(), std::vector<Buffered*>{d.get()});
  EXPECT_TRUE(a->ReleaseStream(false)) << "a second release has no stream to leave and changes nothing";
  EXPECT_EQ(b->Sharers(), std::vector<Buffered*>{d.get()});
  // Given a stream of its own, a sharer leaves its owner and owns the new stream.
  d->SetBackingStream(std::make_unique<TMemoryStream>(content));
  EXPECT_TRUE(b->Sharers().empty());
  EXPECT_EQ(d->StreamOwner(), nullptr);
  // The new stream holds the same bytes at the same positions, which is what the stream positions
  // kept in the blocks of d rely on.
  EXPECT_EQ(ContentOf(*d), content.substr(0, 100000));
  b.reset();  // the owner's release touches neither
  EXPECT_EQ(ContentOf(*d), content.substr(0, 100000));
  a->SetBackingStream(std::make_unique<TMemoryStream>(content));  // the bytes its blocks still refer to
  EXPECT_EQ(ContentOf(*a), content.substr(0, 100000));
}

TEST_F(BufferedTest, SetBackingStreamTakesTheSharersAlong) {
  const std::string content = Pattern(300000);
  TCountingStream* old;
  auto b = LoadKept(std::make_unique<TCountingStream>(content), old, true, 0);
  auto copy = b->CopyRangeBuffered(PlacedAt(*b, 0), 200000);
  auto moved = std::make_unique<TCountingStream>(content);
  // The pointer is taken before the move, after which moved is empty.
  TCountingStream* now = moved.get();
  b->SetBackingStream(std::move(moved));
  EXPECT_EQ(b->BackingStream(), now);
  EXPECT_EQ(copy->BackingStream(), now);
  // The copy follows to the new stream without loading anything and remains a sharer of the same
  // owner.
  EXPECT_EQ(copy->StreamOwner(), b.get());
  EXPECT_EQ(ContentOf(*copy), content.substr(0, 200000));
  EXPECT_EQ(ContentOf(*b), content);
  // 300000 bytes for the owner and 200000 for the copy: they share the stream but not loaded
  // blocks, so the overlapping part is read twice.
  EXPECT_EQ(now->BytesRead, static_cast<int64_t>(content.size() + 200000)) << "read from the new stream only";
}

TEST_F(BufferedTest, ReleaseWithoutLoadingKeepsTheBytesAlreadyInMemory) {
  const std::string content = Pattern(4 * kDataBlockSize);
  TCountingStream* stream;
  auto b = LoadKept(std::make_unique<TCountingStream>(content), stream, true, 0);
  ByteString head;
  // Asking for ten bytes loads the whole first block, and a block read at random goes into the
  // cache, from which it could be dropped and read again.
  b->GetBytesBetween(head, 0, 10);  // the first block is now a clean block in the cache
  ASSERT_TRUE(b->FirstBlock->InCache());
  EXPECT_TRUE(b->ReleaseStream(false));
  // The release therefore turns the cached block into a memory block, which keeps its bytes for
  // good. The block after it was never read and stays empty.
  EXPECT_TRUE(b->FirstBlock->IsMemoryBlock()) << "without the stream the cache could not give its bytes back";
  EXPECT_EQ(b->FirstBlock->Next->Capacity, 0);
  b->SetBackingStream(std::make_unique<TMemoryStream>(content));  // as after a save that kept the old file
  EXPECT_EQ(ContentOf(*b), content);
}

TEST_F(BufferedTest, AttachStreamMakesEveryBlockReferToTheSavedFile) {
  // Five full blocks and one of 77 bytes, six in all. With a cache limit of 2 four of them have to
  // give up their bytes.
  const std::string content = Pattern(5 * kDataBlockSize + 77);
  for (bool cache : {true, false}) {
    SCOPED_TRACE(cache ? "with cache" : "without cache");
    SetBlockCacheLimit(2);
    auto b = Buffered::CreateFromBytes(content);
    // The saved file has three bytes before the content, and AttachStream is told so by its last
    // argument.
    auto saved = std::make_unique<TCountingStream>("SIG" + content);
    TCountingStream* file = saved.get();
    b->AttachStream(std::move(saved), cache, 3);
    EXPECT_EQ(b->BackingStream(), file);
    int clean = 0, dropped = 0;
    for (const TVQDataBuffer* x = b->FirstBlock; x; x = x->Next) {
      if (x->StreamPos >= 0) {
        ++clean;
        // Each block refers to its place in the saved file: the first to 3, the second to 65536 +
        // 3 = 65539.
        EXPECT_EQ(x->StreamPos, x->Start + 3);
        if (x->Capacity == 0) ++dropped;
      }
    }
    // Without the cache the memory blocks stay as they are, and none of them comes to depend on
    // the file.
    EXPECT_EQ(clean, cache ? 6 : 0);
    EXPECT_EQ(dropped, cache ? 4 : 0) << "beyond the cache's limit, blocks drop their bytes at once";
    EXPECT_EQ(ContentOf(*b), content);
    // Three full blocks and the 77 bytes of the last one are read back, so the two blocks that
    // stayed in memory are full ones. Without the cache the file is not read at all.
    EXPECT_EQ(file->BytesRead, cache ? 3 * kDataBlockSize + 77 : 0) << "only the dropped blocks are read back";
    EXPECT_EQ(ChainFault(*b), "");
    b.reset();
  }
}

TEST_F(BufferedTest, AttachStreamGivesCleanBlocksTheirNewPositionsAndReleasesSharers) {
  const std::string content = Pattern(3 * kDataBlockSize);
  TCountingStream* stream;
  auto b = LoadKept(std::make_unique<TCountingStream>(content), stream, true, 0);
  auto copy = b->CopyRangeBuffered(PlacedAt(*b, 0), 100000);
  b->InsertBytesAt("abc", 0, 0);  // the first block becomes a memory block
  const std::string now = "abc" + content;
  auto saved = std::make_unique<TMemoryStream>(now);
  // The sharer still refers to the old stream, so it must load before that stream is replaced. Its
  // 100000 bytes would otherwise be looked up in a file where everything has moved by three.
  b->AttachStream(std::move(saved), false, 0);
  EXPECT_EQ(copy->BackingStream(), nullptr) << "the sharer loaded its blocks and left";
  EXPECT_EQ(ContentOf(*copy), content.substr(0, 100000));
  EXPECT_TRUE(b->FirstBlock->IsMemoryBlock());
  // Nothing was written into the last block, so it still has no bytes of its own. They stood at
  // 131072 in the old stream and stand at 131075 in the saved one.
  EXPECT_EQ(b->LastBlock->StreamPos, b->LastBlock->Start);
  EXPECT_EQ(ContentOf(*b), now);
}

// ---- Writing to streams.

TEST_F(BufferedTest, WritingToAStreamCopiesUnreadBlocksWithoutLoadingThem) {
  const std::string content = Pattern(6 * kDataBlockSize + 500);
  TCountingStream* stream;
  auto b = LoadKept(std::make_unique<TCountingStream>(content), stream, true, 0);
  // The insertion falls ten bytes into the fourth of seven blocks, so the writer meets unread
  // blocks on both sides of an edited place.
  b->InsertBytesAt("inserted", 0, 3 * kDataBlockSize + 10);
  std::string model = content;
  model.insert(3 * kDataBlockSize + 10, "inserted");
  // The count is taken after the insertion, which may itself load a block, so that only what the
  // writing does is measured.
  const int32_t cached = BlockCacheCount();
  TMemoryStream out;
  b->WriteToStream(out);
  EXPECT_EQ(out.Bytes(), model);
  EXPECT_EQ(BlockCacheCount(), cached) << "no block entered the cache";
  int unloaded = 0;
  for (const TVQDataBuffer* x = b->FirstBlock; x; x = x->Next) unloaded += x->StreamPos >= 0 && x->Capacity == 0;
  // A lower bound, so that the test does not depend on how the insertion divides the block it
  // falls in.
  EXPECT_GE(unloaded, 5);

  TMemoryStream part;
  // The result is an offset in the buffer and not a count: writing starts at 1000, so 199000 bytes
  // reach the output.
  EXPECT_EQ(b->WriteRangeToStream(part, PlacedAt(*b, 1000), 200000), 200000) << "the offset reached";
  EXPECT_EQ(part.Bytes(), model.substr(1000, 199000));

  TCountingStream* ordered;
  auto inOrder = LoadKept(std::make_unique<TCountingStream>(content), ordered, false, 0);
  TMemoryStream all;
  inOrder->WriteToStream(all);
  EXPECT_EQ(all.Bytes(), content);
  // A stream read in order cannot go back, so each byte must be read exactly once.
  EXPECT_EQ(ordered->BytesRead, static_cast<int64_t>(content.size())) << "a stream read in order, once";
}

// A scan copies windows of a block's size or more out of a file it reads once: unread blocks go straight from the
// stream into the window (cached ones and memory blocks from memory), so none is loaded and the cache keeps what
// it held. Windows that cut blocks, span several and cross an inserted memory block; a cached block is used as it
// is; a short range is still read through the cache.
TEST_F(BufferedTest, ScanWindowsOfUnreadBlocksComeFromTheStreamAndLeaveTheCacheAlone) {
  const std::string content = Pattern(5 * kDataBlockSize + 321);
  TCountingStream* stream;
  auto b = LoadKept(std::make_unique<TCountingStream>(content), stream, true, 0);
  b->InsertBytesAt("inserted", 0, 2 * kDataBlockSize + 7);
  std::string model = content;
  model.insert(2 * kDataBlockSize + 7, "inserted");
  const auto size = static_cast<int64_t>(model.size());
  auto expectRange = [&](int64_t from, int64_t to) {
    SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
    // The target starts with other text, which shows that GetRangeBytes replaces what it holds and
    // does not append to it.
    ByteString bytes = "left over";
    b->GetRangeBytes(PlacedAt(*b, from), bytes, to);
    EXPECT_EQ(bytes, model.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
  };
  // Taken after the insertion, as above, so that a difference comes from the windows alone.
  const int32_t cached = BlockCacheCount();
  // The first window is exactly one block long, the shortest that bypasses the cache. The second
  // begins three bytes before a seam and ends two bytes before the inserted text, the third runs
  // through that text, and the last ends at the end of the content.
  const int64_t kWindows[][2] = {{0, kDataBlockSize},
                                 {kDataBlockSize - 3, 2 * kDataBlockSize + 5},
                                 {100, 3 * kDataBlockSize + 50},
                                 {2 * kDataBlockSize - 9, 3 * kDataBlockSize},
                                 {size - kDataBlockSize - 10, size}};
  for (const auto& [from, to] : kWindows) expectRange(from, to);
  EXPECT_EQ(BlockCacheCount(), cached) << "no block entered the cache";
  // The last block cached: a window over it and the block before reads only the block before from the stream.
  TVQDataBuffer* last = b->LastBlock;
  last->Load(*b->BackingStream(), true);
  const int64_t read = stream->BytesRead;
  expectRange(size - kDataBlockSize - 10, size);
  // The window has 65536 + 10 bytes and the cached last block supplies its 321, so 65225 come from
  // the stream. If the cached block were ignored, the full 65546 would be read.
  EXPECT_EQ(stream->BytesRead - read, kDataBlockSize + 10 - last->Length);
  // A short range goes through the cache.
  expectRange(5, 25);
  EXPECT_TRUE(b->FirstBlock->InCache());
}

// A stream read in order: an insertion puts a memory block between blocks never read. Reading a later block must
// read the earlier ones first, passing the memory block; the walk back used to stop at it, and the earlier
// block's bytes were then behind the stream's position for good.
TEST_F(BufferedTest, ReadingInOrderPassesBlocksMadeByEdits) {
  const std::string content = Pattern(3 * kDataBlockSize);
  TCountingStream* stream;
  auto b = LoadKept(std::make_unique<TCountingStream>(content), stream, false, 0);
  b->InsertBytesAt(std::string(100, 'x'), 0, kDataBlockSize);
  // The insertion falls exactly on a seam, so the text gets a block of its own and neither
  // neighbour has to be read or split.
  ASSERT_EQ(BlockLengths(*b), (std::vector<int32_t>{kDataBlockSize, 100, kDataBlockSize, kDataBlockSize}));
  ByteString late;
  // The last block starts at 2 * 65536 + 100, so these are its first ten bytes, which stand in the
  // stream at 2 * 65536. Two unread blocks come before them in the stream.
  b->GetBytesBetween(late, 2 * kDataBlockSize + 100, 2 * kDataBlockSize + 110);
  EXPECT_EQ(late, content.substr(2 * kDataBlockSize, 10));
  // A block passed in this way becomes a memory block and not a cached one, since the cache could
  // drop bytes that the stream cannot give a second time.
  EXPECT_TRUE(b->FirstBlock->IsMemoryBlock()) << "the first block was read on the way";
  std::string model = content;
  model.insert(kDataBlockSize, std::string(100, 'x'));
  EXPECT_EQ(ContentOf(*b), model);
  EXPECT_EQ(stream->BytesRead, static_cast<int64_t>(content.size()));
}

// ---- Positions, comparisons and search.

TEST_F(BufferedTest, IsValidPos) {
  auto b = MakeBlockBuffer(Pattern(12), 6, {4, 4, 4}, false);
  const TVQDataBuffer* first = b->FirstBlock;
  const TVQDataBuffer* last = b->LastBlock;
  // Positions are put together by hand, because some of those tested here disagree with themselves
  // and a lookup would never produce them.
  auto pos = [](int64_t offset, const TVQDataBuffer* block, int32_t blockOffset) {
    PosVQEdit p;
    p.Offset = offset;
    p.Block = const_cast<TVQDataBuffer*>(block);
    p.BlockOffset = blockOffset;
    return p;
  };
  EXPECT_TRUE(b->IsValidPos(pos(0, first, 0)));
  EXPECT_TRUE(b->IsValidPos(pos(2, first, 2)));
  // Offset 4 belongs to the second block at block offset 0. Only at the end of the content may a
  // position stand behind the last byte of its block.
  EXPECT_FALSE(b->IsValidPos(pos(4, first, 4))) << "the end of a block that is not the last";
  EXPECT_TRUE(b->IsValidPos(pos(12, last, 4)));
  EXPECT_FALSE(b->IsValidPos(pos(3, first, 3))) << "inside a UTF-16 character";
  // The last block starts at 8, so block offset 2 in it means offset 10, not 2.
  EXPECT_FALSE(b->IsValidPos(pos(2, last, 2))) << "block and offset disagree";
  EXPECT_FALSE(b->IsValidPos(pos(14, last, 6)));
  EXPECT_FALSE(b->IsValidPos(pos(2, nullptr, 2)));

  Buffered empty;
  // A buffer without blocks accepts a position without a block, and this is the only case in which
  // it does. After ResetKeepBlock there is an empty block, and the position has to name it.
  EXPECT_TRUE(empty.IsValidPos(PosVQEdit{}));
  b->ResetKeepBlock();
  EXPECT_TRUE(b->IsValidPos(pos(0, first, 0)));
  EXPECT_FALSE(b->IsValidPos(PosVQEdit{}));
}

TEST_F(BufferedTest, ResetKeepBlockKeepsTheFirstBlockForReuse) {
  auto b = Buffered::CreateFromBytes(Pattern(3 * kDataBlockSize));
  TVQDataBuffer* first = b->FirstBlock;
  b->ResetKeepBlock();
  EXPECT_EQ(b->Size, 0);
  EXPECT_EQ(BlockLengths(*b), std::vector<int32_t>{0});
  // The kept block has length 0 but its memory is still allocated, so the text appended next goes
  // into the same block.
  EXPECT_EQ(first->Capacity, kDataBlockSize);
  b->AppendText(u"reused");
  EXPECT_EQ(b->FirstBlock, first);
  // Six characters take two bytes each.
  EXPECT_EQ(b->Size, 12);
  EXPECT_EQ(ChainFault(*b), "");
}

TEST_F(BufferedTest, RangesEqualAndSameContent) {
  // The same bytes in different block layouts and storages.
  const std::string text = "abcabcabXabc";
  auto b = MakeBlockBuffer(text, 0, {1, 2, 3}, false);
  // The first range has to match the beginning of the second and may be shorter: "abc" equals the
  // start of "abcabXabc". A second range that ends too early, such as "ab", is unequal, and an
  // empty first range matches anything.
  struct Row {
    int64_t a, stopA, b, stopB;
    bool equal;
  } rows[] = {
      {0, 3, 3, 6, true},    // across seams
      {0, 3, 3, 12, true},   // B longer
      {0, 3, 9, 11, false},  // B shorter
      {0, 3, 6, 9, false},   // a difference
      {5, 5, 0, 0, true},    // an empty A
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.a << ".." << row.stopA << " vs " << row.b << ".." << row.stopB);
    EXPECT_EQ(b->RangesEqual(PlacedAt(*b, row.a), PlacedAt(*b, row.b), row.stopA, row.stopB), row.equal);
  }
  TMemoryStream in(text);
  Buffered fromStream;
  std::unique_ptr<TStream> s = std::make_unique<TMemoryStream>(text);
  fromStream.LoadFromStream(s, true, true, 0);
  EXPECT_TRUE(b->SameContent(fromStream));
  EXPECT_TRUE(fromStream.SameContent(*Buffered::CreateFromBytes(text)));
  EXPECT_FALSE(b->SameContent(*Buffered::CreateFromBytes("abcabcabYabc")));
  // Here a missing last byte counts, unlike in RangesEqual, because the sizes have to agree too.
  EXPECT_FALSE(b->SameContent(*Buffered::CreateFromBytes("abcabcabXab")));
  EXPECT_FALSE(b->SameContent(*TVQEditorDataBigBuffer::CreateFromEncoded(text, 0))) << "another class";
  EXPECT_TRUE(Buffered().SameContent(Buffered()));
}

TEST_F(BufferedTest, ByteSearchAcrossManySeams) {
  const std::string text = "xxxxxNEEDLE-IN-BLOCKSyyyyNEEDLE-IN-BLOCKSzz";
  for (bool backed : {false, true}) {
    SCOPED_TRACE(backed ? "stream blocks" : "memory blocks");
    auto b = MakeBlockBuffer(text, 0, {2, 1, 3}, backed);
    PosVQEdit p = PlacedAt(*b, 0);
    // The pattern has 16 bytes, so the match at 5 ends at 21. A forward search returns the start
    // of the match and leaves the position at its end, ready for the next search.
    EXPECT_EQ(b->FindBytes("NEEDLE-IN-BLOCKS", p, b->Size), 5);
    EXPECT_EQ(p.Offset, 21);
    EXPECT_TRUE(b->IsValidPos(p));
    p = PlacedAt(*b, b->Size);
    // A stop before the position makes the search run backward. It finds the second match, 25 to
    // 41, and swaps the roles: the result is the end and the position the start.
    EXPECT_EQ(b->FindBytes("NEEDLE-IN-BLOCKS", p, 0), 41) << "backward: the end of the match";
    EXPECT_EQ(p.Offset, 25) << "and Pos at its start";
    p = PlacedAt(*b, 0);
    EXPECT_EQ(b->FindBytesIgnoreCase("YYYYNEEDLE", p, b->Size), 21);
    p = PlacedAt(*b, 5);
    EXPECT_TRUE(b->MatchBytes("NEEDLE", p, b->Size));
    EXPECT_EQ(p.Offset, 11);
  }
}

TEST_F(BufferedTest, NewFromTextOfAByteBufferIsABlockBufferInItsFormat) {
  for (TVQEditDataFormat format : {6, 0}) {
    auto m = TVQEditorDataBigBuffer::CreateFromEncoded("", format);
    TVQEditorDataPtr t = m->NewFromText(u"h\u00E9");
    auto* b = dynamic_cast<Buffered*>(t.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->DataFormat, format);
    // Both formats store UTF-16 with the low byte first, so the two characters become 68 00 E9 00.
    EXPECT_EQ(ContentOf(*b), std::string("h\0\xE9\0", 4));
  }
}

// ---- Clipboard blocks.

TEST_F(BufferedTest, DataFromClipboardHandle) {
  using namespace std::string_literals;
  // The first byte of a block counts the header bytes after it: the format, then X, then Y. The
  // content starts behind them, at byte 4 for a count of 3 and at byte 2 for a count of 1.
  struct Row {
    std::string block;
    bool made;
    TVQEditDataFormat format;
    uint8_t x, y;
    std::string content;
  } rows[] = {
      {"\x03\x01\x07\x09"
       "abc"s,
       true, 1, 7, 9, "abc"},
      {"\x01\x06"
       "a\0b\0"s,
       true, 6, 0, 0, "a\0b\0"s},  // only the format: X = Y = 0, content from byte 2
      {"\x02\x00\x05z"s, true, 0, 5, 0, "z"},
      {"\x01\x06"
       "abc"s,
       true, 6, 0, 0, "ab"},  // a partial UTF-16 character is dropped
      {"\x01\xE6x"s, true, 230, 0, 0, "x"},
      {"\x01\xE7x"s, false, 0, 0, 0, ""},         // a format above 230
      {"\x00\x01xyz"s, false, 0, 0, 0, ""},       // no header
      {"\x03\x01\x07\x09"s, false, 0, 0, 0, ""},  // no content
      {"\x05\x01"s, false, 0, 0, 0, ""},          // a header that claims more than the block holds
      {"\x09\x01\x02\x03\x04"s, false, 0, 0, 0, ""},
      {""s, false, 0, 0, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.block));
    // X and Y start at 99 so that a header without them visibly sets them to 0.
    uint8_t x = 99, y = 99;
    auto b = Buffered::DataFromClipboardHandle(row.block, x, y);
    ASSERT_EQ(b != nullptr, row.made);
    if (!b) continue;
    EXPECT_EQ(b->DataFormat, row.format);
    EXPECT_EQ(x, row.x);
    EXPECT_EQ(y, row.y);
    EXPECT_EQ(ContentOf(*b), row.content);
  }
}

TEST_F(BufferedTest, ClipboardBlocksRoundTripAndEndWithATerminator) {
  // The size is even, so no partial UTF-16 character is lost on the way, and the content reaches
  // two bytes into a fourth block.
  auto b = Buffered::CreateFromEncoded(Pattern(3 * kDataBlockSize + 2), 6);
  const ByteString block = b->GetClipboardHandle(true, 7, 9);
  EXPECT_EQ(block.substr(0, 4), std::string("\x03\x06\x07\x09"));
  uint8_t x, y;
  auto back = Buffered::DataFromClipboardHandle(block, x, y);
  ASSERT_NE(back, nullptr);
  // This holds only if nothing that the block form puts around the bytes comes back as content.
  EXPECT_TRUE(back->SameContent(*b));
  EXPECT_EQ(back->DataFormat, 6);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 9);
  EXPECT_EQ(ChainFault(*back), "");
  for (TVQEditDataFormat format : {6, 4, 1}) {
    auto t = Buffered::CreateFromEncoded("abcdefgh", format);
    const ByteString plain = t->GetClipboardHandle(false, 0, 0);
    // Without the header the block is the content followed by one zero character, as wide as the
    // format's smallest character. The eight bytes are whole characters in each of the three
    // formats.
    EXPECT_EQ(plain, "abcdefgh" + std::string(static_cast<size_t>(t->MinCharWidth), '\0')) << int(format);
  }
}

// ---- The XML form.

TEST_F(BufferedTest, TheXMLFormIsTheMemoryBuffersWrittenBlockByBlock) {
  struct Row {
    size_t size;
    std::vector<int> lengths;
  } rows[] = {{0, {1}}, {1, {1}}, {5, {1, 1, 1, 2}}, {7, {2, 2, 3}}, {200000, {65536}}, {100, {4, 1, 33}}};
  for (const Row& row : rows) {
    for (bool backed : {false, true}) {
      SCOPED_TRACE(testing::Message() << row.size << (backed ? " stream blocks" : " memory blocks"));
      // The pattern starts at 200, so the bytes begin C8 C9 CA: UTF-8 lead bytes without
      // continuations. The XML form must carry such bytes too, with seams between them.
      const std::string bytes = Pattern(row.size, 200);
      auto b = MakeBlockBuffer(bytes, 1, row.lengths, backed);
      auto m = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, 1);
      // The memory buffer has no seams and serves as the reference, so a block boundary must leave
      // no trace in the output.
      EXPECT_EQ(XmlOf(*b, false), XmlOf(*m, false));
      EXPECT_EQ(XmlOf(*b, true), XmlOf(*m, true));
    }
  }
}

// ---- A file of five gigabytes.

// A sparse file of 5 GiB with marks in the middle and at the end, opened on demand: an insertion in the middle
// and a copy of 100,000 bytes read only the blocks they touch.
TEST_F(BufferedTest, AFiveGigabyteFileIsEditedInTheMiddleWithoutReadingIt) {
  testsupport::TTempFolder folder;
  const std::string path = folder.Bytes("big.txt");
  // The braces make the shift a 64-bit one, as 5 << 30 does not fit an int. The size, the middle
  // and the offset copied from below all lie beyond the 32-bit signed range, so an offset cut to
  // 32 bits would miss its mark.
  constexpr int64_t kSize = int64_t{5} << 30;
  constexpr int64_t kMiddle = kSize / 2 + 12345;
  {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate sets the length without writing data, so the file takes up little space where
    // sparse files are supported. The marks are written only if that worked.
    const bool sparse = ::ftruncate(fd, kSize) == 0 && ::pwrite(fd, "MIDDLE", 6, kMiddle) == 6 &&
                        ::pwrite(fd, "END", 3, kSize - 3) == 3;
    ::close(fd);
    if (!sparse) GTEST_SKIP() << "no sparse file of 5 GiB can be made here";
  }
  auto file =
      std::make_unique<TCountingStream>(std::make_unique<TFileStream>(folder.Name("big.txt"), TFileStream::fmOpenRead));
  TCountingStream* stream;
  auto b = LoadKept(std::move(file), stream, true, 0);
  ASSERT_EQ(b->Size, kSize);
  EXPECT_EQ(stream->BytesRead, 0);

  PosVQEdit p = PlacedAt(*b, kMiddle + 3);
  b->InsertBytes(p, "<inserted>", 0);
  // The position ends up behind the inserted text: 3 + 10 = 13.
  EXPECT_EQ(p.Offset, kMiddle + 13);
  EXPECT_EQ(b->Size, kSize + 10);
  // The middle lies 12345 bytes into a block of 65536, so the insertion falls well inside that one
  // block.
  EXPECT_LE(stream->BytesRead, 2 * kDataBlockSize) << "only the block written into is read";
  ByteString around;
  b->GetBytesBetween(around, kMiddle, kMiddle + 16);
  // Three bytes before the insertion, the ten inserted and three after it make up the 16.
  EXPECT_EQ(around, "MID<inserted>DLE");
  b->GetBytesBetween(around, b->Size - 3, b->Size);
  EXPECT_EQ(around, "END");

  // The checks above have read blocks too, so the copy is measured from here.
  const int64_t before = stream->BytesRead;
  auto copy = b->CopyRangeBuffered(PlacedAt(*b, 4 * (int64_t{1} << 30)), 4 * (int64_t{1} << 30) + 100000);
  EXPECT_EQ(stream->BytesRead, before) << "a copy of 100,000 bytes reads nothing";
  EXPECT_EQ(copy->StreamOwner(), b.get());
  EXPECT_LE(stream->BytesRead, 4 * kDataBlockSize);
  EXPECT_EQ(ChainFault(*b), "");
  // The copy goes first and simply leaves its owner. In the other order the owner's release would
  // make it load its 100000 bytes.
  copy.reset();
  b.reset();
}

}  // namespace
