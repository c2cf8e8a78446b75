// Storage blocks of the block buffers, and the process-wide cache of clean blocks.
//
// The editable buffers keep their content as a doubly linked chain of blocks of at most kDataBlockSize bytes.
// A block either lives in memory only (it was edited or made from data) or mirrors a stretch of a backing
// stream, normally the open file; such a clean block may drop its bytes and read them again when needed.
// All clean blocks in memory, of every buffer of the process, form one cache ordered by recency and limited
// to BlockCacheLimit() blocks, so that a file of many gigabytes can be viewed and searched in bounded memory.
//
// Three kinds of block, by StreamPos and Capacity:
//   memory block            StreamPos = -1: its bytes are the only copy; never in the cache;
//   clean block in memory   StreamPos >= 0, Capacity > 0: Bytes equal the stream's bytes at StreamPos; cached;
//   unloaded block          StreamPos >= 0, Capacity = 0: only Length and StreamPos are known; not cached.
// A clean block is in the cache list exactly when its bytes are in memory.
//
// A scan that passes through a file once (a search) would otherwise fill the whole cache with blocks it never
// reads again, each in fresh memory, and push out the blocks that other readers keep using. Its pins load with
// TBlockUse::Pass: such a block joins a short list at the old end of the cache, from which it is evicted first,
// and its bytes go into an array recycled from an evicted block, which is still warm in the processor's cache.
//
// Threads: the chain fields (Start, Length, StreamPos, Prev, Next) belong to the buffer that owns the block and
// are changed only by the thread that owns that buffer (its workers are stopped while it edits). The cache may
// evict a clean block of any buffer from any thread, so the bytes and Capacity of a clean block are read only
// under the cache lock or while the block is pinned (TBlockPin): eviction skips pinned blocks. A short read from
// the stream is an error (EReadError), never a block filled with zeros.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/stream.h"

class TVQXMLWriter;

// The largest block the buffers make.
constexpr int32_t kDataBlockSize = 65536;
// Clean blocks kept in memory across all buffers (128 MiB of full blocks).
constexpr int32_t kBlockCacheLimit = 2048;
// Blocks loaded for a scan that passes through (TBlockUse::Pass) kept at most; more are evicted oldest first.
constexpr int32_t kPassBlockLimit = 16;

// How a pin's reader uses the block.
enum class TBlockUse : uint8_t {
  Keep,  // it may come back (a view, an edit, a copy): the block it loads or pins becomes the cache's newest
  Pass,  // it passes through once (a search): the block it loads joins the pass list; a cached one stays put
};
// A block in the pass list stays there whoever pins it (only Touch moves it out), so that the reads a search
// makes besides its scan, character by character through the same blocks, do not keep them either.

class TVQDataBuffer {
 public:
  // A new block linked right after After (After's old Next follows it) with Start = After's end; without
  // After it stands alone with Start 0. Length 0; Capacity bytes allocated when Capacity > 0.
  TVQDataBuffer(TVQDataBuffer* After, int32_t Capacity, int64_t StreamPos);
  // A cached block leaves the cache; the block is unlinked (its neighbours joined) and its bytes released.
  // The block must not be pinned.
  ~TVQDataBuffer();
  TVQDataBuffer(const TVQDataBuffer&) = delete;
  TVQDataBuffer& operator=(const TVQDataBuffer&) = delete;

  int32_t Capacity = 0;           // allocated bytes of Bytes; 0 when the bytes are not in memory
  int32_t Length = 0;             // bytes of content, at most Capacity while in memory
  int64_t Start = 0;              // offset of the first byte in the buffer's content
  int64_t StreamPos = -1;         // position of the bytes in the backing stream; -1 for a memory block
  TVQDataBuffer* Prev = nullptr;  // neighbours in the buffer's chain; not owned
  TVQDataBuffer* Next = nullptr;
  std::unique_ptr<uint8_t[]> Bytes;  // Capacity bytes; see the thread rule above for clean blocks

  bool IsMemoryBlock() const { return StreamPos < 0; }

  // Unlinks the block and links it after After; with After null it is left unlinked. Start stays.
  void MoveAfter(TVQDataBuffer* After);
  // A new block after After with the same Length: with ShareStream and a clean block (loaded or not), an
  // unloaded block at the same StreamPos (nothing copied); otherwise a memory block of max(Capacity, Length)
  // bytes holding a copy (this block's bytes must be in memory).
  TVQDataBuffer* CloneAfter(TVQDataBuffer* After, int32_t Capacity, bool ShareStream) const;

  // Byte changes need the block in memory with room for the result (the caller loads and grows it first, and
  // holds a TBlockPin on a clean block so that the cache cannot drop its bytes meanwhile). Insertions and
  // overwrites make a clean block a memory block.
  // Inserts Count bytes of Source starting at Source[From] at At; Length grows by Count.
  void InsertBytes(int32_t At, const uint8_t* Source, int32_t Count, int32_t From);
  // Inserts the bytes From..To of another block.
  void InsertBytesFrom(int32_t At, const TVQDataBuffer& Source, int32_t From, int32_t To);
  // Overwrites the bytes from At on with the bytes From..To of Source; Length does not change.
  void CopyBytesInto(int32_t At, const TVQDataBuffer& Source, int32_t From, int32_t To);
  // Removes the bytes From..To. A clean block stays clean for a cut at the head (StreamPos moves on by To)
  // or of the whole tail, which need no bytes in memory; any other cut makes it a memory block.
  void DeleteBytes(int32_t From, int32_t To);
  // Reallocates Bytes to NewCapacity (at least Length), keeping the content; an empty block releases its old
  // array first so that nothing is copied.
  void SetCapacity(int32_t NewCapacity);
  // Adds Delta to Start of this block and of every block after it; returns the last block's new Start.
  int64_t ShiftStarts(int64_t Delta);
  // Splits at At: this block keeps the bytes before At, a new block after it takes the rest; returns the new
  // block's Start. A memory block moves its tail into a memory block of max(Length - At, MinCapacity); a clean
  // block copies nothing: the new block is unloaded at StreamPos + At.
  int64_t Split(int32_t At, int32_t MinCapacity);

  // A clean block in memory becomes a memory block and leaves the cache.
  void MakeDirty();
  // Moves a cached block to the newest end (nothing for any other block).
  void Touch();
  // A clean block takes NewStreamPos and keeps its place in the cache. A memory block changes only with
  // Cache: it takes NewStreamPos and joins the cache, or, when the cache is full, drops its bytes and becomes
  // an unloaded block.
  void SetStreamPos(bool Cache, int64_t NewStreamPos);
  // Reads the bytes of an unloaded block. RandomAccess: at StreamPos, and the block joins the cache as the
  // newest (evicting the oldest unpinned block when the cache is over its limit). Otherwise the stream is read
  // in order: the unread blocks before this one are read first, and every block read becomes a memory block
  // (the stream cannot give its bytes twice). A cached block is touched instead; a memory block needs nothing.
  // A short read raises EReadError and leaves the block unloaded.
  void Load(TStream& Stream, bool RandomAccess);
  // Load without the cache: the bytes are read (at StreamPos, or in order) and the block becomes a memory
  // block. For the owner thread while it gives up or converts its stream, with its workers stopped.
  void LoadDetached(TStream& Stream, bool RandomAccess);
  // Copies Count bytes of a clean block, from From on, into Out without bringing the block into memory: from its
  // cached bytes when it is in the cache, else straight from Stream at StreamPos + From. Runs under the cache lock,
  // under which every read of a backing stream runs. A short read raises EReadError.
  void ReadCleanBytes(TStream& Stream, int32_t From, int32_t Count, uint8_t* Out) const;
  // Frees a cached block's bytes and takes it out of the cache; it becomes unloaded. A pinned block or a block
  // that is not cached is left alone (false).
  bool Evict();

  // Every byte as two upper-case hexadecimal digits, in one raw write (an empty block writes an empty one).
  // The bytes must be in memory.
  void WriteHex(TVQXMLWriter& Writer) const;
  // The block's bytes as part of one base64 text over a whole chain (no padding, no line breaks). Between calls
  // the caller keeps Pending (0 to 2 bytes carried) and the carried bytes First and Second; Final is set for
  // the last block and writes the carry. Nothing is written by a call that completes no character.
  void WriteBase64(TVQXMLWriter& Writer, int32_t& Pending, bool Final, uint8_t& Second, uint8_t& First) const;

  // For tests and diagnostics: the pin count, whether the block is in the cache list, and in its pass list.
  int32_t PinCount() const { return pins_.load(std::memory_order_acquire); }
  bool InCache() const;
  bool InPassList() const;

 private:
  friend class TBlockPin;
  friend struct TBlockCacheAccess;

  void Link(TVQDataBuffer* After);
  void Unlink();
  // Reads Length bytes at the stream's current position into a fresh array (fewer raise EReadError).
  std::unique_ptr<uint8_t[]> ReadBytes(TStream& Stream) const;
  // Reads Length bytes at the stream's current position into Into (fewer raise EReadError).
  void ReadBytesInto(TStream& Stream, uint8_t* Into) const;
  // The in-order read: unread predecessors first, then this block; all become memory blocks.
  void LoadInOrder(TStream& Stream);
  // Load under the cache lock; with Pin the block is pinned when it stays clean (the result tells).
  bool LoadLocked(TStream* Stream, bool RandomAccess, bool Pin, TBlockUse Use);

  TVQDataBuffer* CacheNewer = nullptr;  // neighbours in the cache list (under the cache lock)
  TVQDataBuffer* CacheOlder = nullptr;
  std::atomic<bool> cached_{false};  // in the cache list (changed under the cache lock)
  std::atomic<bool> pass_{false};    // in the pass list at the old end of the cache list (likewise)
  std::atomic<int32_t> pins_{0};
};

// Keeps one block's bytes in memory while they are read: makes the block resident (a cached block is touched,
// an unloaded one is loaded from Stream) and pins it, so that no other thread's load evicts it. A memory block
// needs neither. Use says how the reader uses the block (TBlockUse). Move-only; the pin is released by the
// destructor or by Reset.
class TBlockPin {
 public:
  TBlockPin() = default;
  TBlockPin(TVQDataBuffer* Block, TStream* Stream, bool RandomAccess, TBlockUse Use = TBlockUse::Keep) {
    Reset(Block, Stream, RandomAccess, Use);
  }
  ~TBlockPin() { Release(); }
  TBlockPin(TBlockPin&& Other) noexcept : block_(Other.block_), bytes_(Other.bytes_), pinned_(Other.pinned_) {
    Other.block_ = nullptr, Other.bytes_ = nullptr, Other.pinned_ = false;
  }
  TBlockPin& operator=(TBlockPin&&) = delete;
  TBlockPin(const TBlockPin&) = delete;

  // Releases the current pin, then pins Block (null: nothing). An unloaded block without a Stream raises.
  void Reset(TVQDataBuffer* Block, TStream* Stream, bool RandomAccess, TBlockUse Use = TBlockUse::Keep);
  void Release() {
    if (pinned_) block_->pins_.fetch_sub(1, std::memory_order_release);
    block_ = nullptr;
    bytes_ = nullptr;
    pinned_ = false;
  }
  TVQDataBuffer* Block() const { return block_; }
  // The block's bytes, valid while the pin is held.
  const uint8_t* Bytes() const { return bytes_; }

 private:
  TVQDataBuffer* block_ = nullptr;
  const uint8_t* bytes_ = nullptr;
  bool pinned_ = false;
};

// The cache's state, for tests and diagnostics.
int32_t BlockCacheCount();
const TVQDataBuffer* BlockCacheNewest();
const TVQDataBuffer* BlockCacheOldest();
int32_t BlockCacheLimit();
int32_t BlockPassCount();
// Sets the limit (tests lower it); evicts the oldest unpinned blocks until the cache fits.
void SetBlockCacheLimit(int32_t Limit);
