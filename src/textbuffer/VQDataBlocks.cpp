// Storage blocks and the global cache of clean blocks.
//
// The cache is one process-wide list under one lock: every change of the list or count, every load with its
// stream read, and every pin is made under it, so worker threads of different buffers read their blocks from
// disk one at a time. Eviction takes the oldest block that no reader has pinned.
#include "textbuffer/VQDataBlocks.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>

#include "text/VQXMLwrite.h"
#include "textbuffer/VQEditDataStreamIO.h"
#include "textbuffer/VQEditDataXMLForm.h"

// The cache list: from Newest through CacheOlder links to Oldest. The pass list is its old end: the PassCount
// blocks from PassNewest to Oldest, each with pass_ set, and no other. Invariant: Count is the number of blocks
// in the list, each with cached_ set; all fields are changed only under Lock. Newest, cached_ and pass_ are
// atomic for the one reading that runs without the lock, the pin of a block that needs no move (TBlockPin).
// Spare keeps arrays of kDataBlockSize bytes from evicted blocks for the next loads.
struct TBlockCacheAccess {
  static constexpr int32_t kSpareLimit = kPassBlockLimit;

  std::mutex Lock;
  std::atomic<TVQDataBuffer*> Newest{nullptr};
  TVQDataBuffer* Oldest = nullptr;
  TVQDataBuffer* PassNewest = nullptr;
  int32_t Count = 0;
  int32_t PassCount = 0;
  int32_t Limit = kBlockCacheLimit;
  std::unique_ptr<uint8_t[]> Spare[kSpareLimit];
  int32_t SpareCount = 0;

  void PushNewest(TVQDataBuffer* b) {
    assert(!b->cached_ && "block already in the cache");
    TVQDataBuffer* newest = Newest.load(std::memory_order_relaxed);
    b->CacheOlder = newest;
    b->CacheNewer = nullptr;
    if (newest) newest->CacheNewer = b;
    if (!Oldest) Oldest = b;
    b->cached_.store(true);
    Newest.store(b, std::memory_order_relaxed);
    ++Count;
  }
  // Links b as the newest block of the pass list, just older than every kept block.
  void PushPass(TVQDataBuffer* b) {
    assert(!b->cached_ && "block already in the cache");
    TVQDataBuffer* older = PassNewest;
    TVQDataBuffer* newer = older ? older->CacheNewer : Oldest;
    b->CacheOlder = older;
    b->CacheNewer = newer;
    if (older)
      older->CacheNewer = b;
    else
      Oldest = b;
    if (newer)
      newer->CacheOlder = b;
    else
      Newest.store(b, std::memory_order_relaxed);
    b->pass_.store(true);
    b->cached_.store(true);
    PassNewest = b;
    ++PassCount;
    ++Count;
  }
  void Unlink(TVQDataBuffer* b) {
    if (b->pass_) {
      if (PassNewest == b) PassNewest = b->CacheOlder;
      b->pass_.store(false);
      --PassCount;
    }
    if (b->CacheNewer)
      b->CacheNewer->CacheOlder = b->CacheOlder;
    else
      Newest.store(b->CacheOlder, std::memory_order_relaxed);
    if (b->CacheOlder)
      b->CacheOlder->CacheNewer = b->CacheNewer;
    else
      Oldest = b->CacheNewer;
    b->CacheNewer = b->CacheOlder = nullptr;
    --Count;
  }
  void Remove(TVQDataBuffer* b) {
    assert(b->cached_ && "block not in the cache");
    b->cached_.store(false);
    Unlink(b);
  }
  void MoveToNewest(TVQDataBuffer* b) {
    if (!b->cached_ || (Newest.load(std::memory_order_relaxed) == b && !b->pass_)) return;
    Unlink(b);
    b->cached_.store(false);
    PushNewest(b);
  }
  // Frees a cached, unpinned block's bytes. A pin taken without the lock raises the count before it looks at
  // cached_, and this clears cached_ before it looks at the count (both sequentially consistent): either the
  // pin sees the block leaving, or the eviction sees the pin and keeps the block.
  bool EvictLocked(TVQDataBuffer* b) {
    if (!b->cached_) return false;
    b->cached_.store(false);
    if (b->pins_.load() > 0) {
      b->cached_.store(true);
      return false;
    }
    Unlink(b);
    if (b->Capacity == kDataBlockSize && SpareCount < kSpareLimit) Spare[SpareCount++] = std::move(b->Bytes);
    b->Bytes.reset();
    b->Capacity = 0;
    return true;
  }
  // Evicts the oldest unpinned blocks until the cache holds no more than Limit.
  void Trim() {
    TVQDataBuffer* b = Oldest;
    while (Count > Limit && b) {
      TVQDataBuffer* newer = b->CacheNewer;
      EvictLocked(b);
      b = newer;
    }
  }
  // Evicts the oldest unpinned blocks of the pass list until it holds no more than PassLimit.
  void TrimPass(int32_t PassLimit) {
    TVQDataBuffer* b = Oldest;
    while (PassCount > PassLimit && b && b->pass_) {
      TVQDataBuffer* newer = b->CacheNewer;
      EvictLocked(b);
      b = newer;
    }
  }
  // An array for Length bytes, Capacity set to its size: a spare one when Length fills more than half of it
  // (or Full asks for one of kDataBlockSize bytes, which can be recycled), else a new one of Length bytes.
  std::unique_ptr<uint8_t[]> TakeArray(int32_t Length, bool Full, int32_t& Capacity) {
    assert(Length > 0 && Length <= kDataBlockSize && "a block larger than a block");
    if (Full || Length > kDataBlockSize / 2) {
      Capacity = kDataBlockSize;
      if (SpareCount > 0) return std::move(Spare[--SpareCount]);
      return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kDataBlockSize));
    }
    Capacity = Length;
    return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(Length));
  }
};

namespace {
// Never destroyed: blocks of static buffers may still leave the cache while the process ends.
TBlockCacheAccess& Cache() {
  static TBlockCacheAccess* cache = new TBlockCacheAccess;
  return *cache;
}
}  // namespace

int32_t BlockCacheCount() {
  std::lock_guard<std::mutex> lock(Cache().Lock);
  return Cache().Count;
}

const TVQDataBuffer* BlockCacheNewest() {
  std::lock_guard<std::mutex> lock(Cache().Lock);
  return Cache().Newest.load(std::memory_order_relaxed);
}

const TVQDataBuffer* BlockCacheOldest() {
  std::lock_guard<std::mutex> lock(Cache().Lock);
  return Cache().Oldest;
}

int32_t BlockPassCount() {
  std::lock_guard<std::mutex> lock(Cache().Lock);
  return Cache().PassCount;
}

int32_t BlockCacheLimit() {
  std::lock_guard<std::mutex> lock(Cache().Lock);
  return Cache().Limit;
}

void SetBlockCacheLimit(int32_t Limit) {
  std::lock_guard<std::mutex> lock(Cache().Lock);
  Cache().Limit = std::max<int32_t>(Limit, 1);
  Cache().Trim();
}

// ---- Life and links.

TVQDataBuffer::TVQDataBuffer(TVQDataBuffer* After, int32_t Capacity, int64_t StreamPos)
    : Capacity(std::max<int32_t>(Capacity, 0)), StreamPos(StreamPos) {
  if (this->Capacity > 0) Bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(this->Capacity));
  if (After) {
    Link(After);
    Start = After->Start + After->Length;
  }
}

TVQDataBuffer::~TVQDataBuffer() {
  assert(PinCount() == 0 && "a pinned block is destroyed");
  if (StreamPos >= 0) {
    std::lock_guard<std::mutex> lock(Cache().Lock);
    if (cached_) Cache().Remove(this);
  }
  Unlink();
}

bool TVQDataBuffer::InCache() const {
  std::lock_guard<std::mutex> lock(Cache().Lock);
  return cached_;
}

bool TVQDataBuffer::InPassList() const {
  std::lock_guard<std::mutex> lock(Cache().Lock);
  return pass_;
}

void TVQDataBuffer::Link(TVQDataBuffer* After) {
  Prev = After;
  Next = After->Next;
  if (Next) Next->Prev = this;
  After->Next = this;
}

void TVQDataBuffer::Unlink() {
  if (Prev) Prev->Next = Next;
  if (Next) Next->Prev = Prev;
  Prev = Next = nullptr;
}

void TVQDataBuffer::MoveAfter(TVQDataBuffer* After) {
  Unlink();
  if (After) Link(After);
}

TVQDataBuffer* TVQDataBuffer::CloneAfter(TVQDataBuffer* After, int32_t Capacity, bool ShareStream) const {
  if (ShareStream && StreamPos >= 0) {
    auto* b = new TVQDataBuffer(After, 0, StreamPos);
    b->Length = Length;
    return b;
  }
  assert((Length == 0 || Bytes) && "the block's bytes must be in memory to be copied");
  auto* b = new TVQDataBuffer(After, std::max(Capacity, Length), -1);
  if (Length > 0) std::memcpy(b->Bytes.get(), Bytes.get(), static_cast<size_t>(Length));
  b->Length = Length;
  return b;
}

// ---- Byte changes.

void TVQDataBuffer::InsertBytes(int32_t At, const uint8_t* Source, int32_t Count, int32_t From) {
  assert(At >= 0 && At <= Length && Count >= 0 && Length + Count <= Capacity && "insertion outside the block");
  if (Count <= 0) return;
  if (StreamPos >= 0) MakeDirty();
  uint8_t* p = Bytes.get();
  std::memmove(p + At + Count, p + At, static_cast<size_t>(Length - At));
  std::memmove(p + At, Source + From, static_cast<size_t>(Count));
  Length += Count;
}

void TVQDataBuffer::InsertBytesFrom(int32_t At, const TVQDataBuffer& Source, int32_t From, int32_t To) {
  assert(From >= 0 && From <= To && To <= Source.Length && "source range outside its block");
  InsertBytes(At, Source.Bytes.get(), To - From, From);
}

void TVQDataBuffer::CopyBytesInto(int32_t At, const TVQDataBuffer& Source, int32_t From, int32_t To) {
  assert(From >= 0 && From <= To && To <= Source.Length && At >= 0 && At + (To - From) <= Length &&
         "overwrite outside the blocks");
  if (To == From) return;
  if (StreamPos >= 0) MakeDirty();
  std::memmove(Bytes.get() + At, Source.Bytes.get() + From, static_cast<size_t>(To - From));
}

void TVQDataBuffer::DeleteBytes(int32_t From, int32_t To) {
  assert(From >= 0 && From <= To && To <= Length && "deletion outside the block");
  const int32_t count = To - From;
  if (count == 0) return;
  if (StreamPos >= 0) {
    // Under the lock: the cached bytes of a clean block may otherwise be evicted while they move.
    std::lock_guard<std::mutex> lock(Cache().Lock);
    if (From == 0 || To == Length) {  // the rest is still the stream's bytes from StreamPos on
      if (From == 0) StreamPos += To;
      if (cached_ && To < Length) std::memmove(Bytes.get(), Bytes.get() + To, static_cast<size_t>(Length - To));
      Length -= count;
      return;
    }
    assert(cached_ && "a cut inside a block whose bytes are not in memory");
    if (cached_) Cache().Remove(this);
    StreamPos = -1;
  }
  std::memmove(Bytes.get() + From, Bytes.get() + To, static_cast<size_t>(Length - To));
  Length -= count;
}

void TVQDataBuffer::SetCapacity(int32_t NewCapacity) {
  assert(NewCapacity >= Length && "capacity below the content");
  if (NewCapacity == Capacity) return;
  if (Length == 0) Bytes.reset();
  std::unique_ptr<uint8_t[]> bytes;
  if (NewCapacity > 0) bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(NewCapacity));
  if (Length > 0) std::memcpy(bytes.get(), Bytes.get(), static_cast<size_t>(Length));
  Bytes = std::move(bytes);
  Capacity = NewCapacity;
}

int64_t TVQDataBuffer::ShiftStarts(int64_t Delta) {
  int64_t last = Start;
  for (TVQDataBuffer* b = this; b; b = b->Next) {
    b->Start += Delta;
    last = b->Start;
  }
  return last;
}

int64_t TVQDataBuffer::Split(int32_t At, int32_t MinCapacity) {
  assert(At >= 0 && At <= Length && "split outside the block");
  TVQDataBuffer* tail;
  if (StreamPos < 0) {
    tail = new TVQDataBuffer(this, std::max(Length - At, MinCapacity), -1);
    if (Length > At) std::memcpy(tail->Bytes.get(), Bytes.get() + At, static_cast<size_t>(Length - At));
  } else {
    tail = new TVQDataBuffer(this, 0, StreamPos + At);
  }
  tail->Length = Length - At;
  tail->Start = Start + At;
  Length = At;
  return tail->Start;
}

// ---- The cache.

void TVQDataBuffer::MakeDirty() {
  std::lock_guard<std::mutex> lock(Cache().Lock);
  assert(StreamPos >= 0 && (Capacity > 0 || Length == 0) && "MakeDirty needs a clean block in memory");
  if (cached_) Cache().Remove(this);
  StreamPos = -1;
}

void TVQDataBuffer::Touch() {
  std::lock_guard<std::mutex> lock(Cache().Lock);
  Cache().MoveToNewest(this);
}

void TVQDataBuffer::SetStreamPos(bool Cache, int64_t NewStreamPos) {
  TBlockCacheAccess& cache = ::Cache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  if (StreamPos >= 0) {
    StreamPos = NewStreamPos;
    return;
  }
  if (!Cache) return;
  StreamPos = NewStreamPos;
  if (Capacity > 0 && cache.Count < cache.Limit) {
    cache.PushNewest(this);
  } else {
    Bytes.reset();
    Capacity = 0;
  }
}

std::unique_ptr<uint8_t[]> TVQDataBuffer::ReadBytes(TStream& Stream) const {
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(Length));
  ReadBytesInto(Stream, bytes.get());
  return bytes;
}

void TVQDataBuffer::ReadBytesInto(TStream& Stream, uint8_t* Into) const {
  if (ReadAvailable(Stream, Into, Length) != Length) RaiseContentShortened();
}

void TVQDataBuffer::LoadInOrder(TStream& Stream) {
  // The unread blocks before this one, walked back iteratively (no recursion over a long chain). Memory blocks on
  // the way (bytes inserted by edits) take nothing from the stream: the walk passes them.
  const int64_t at = Stream.Position();
  TVQDataBuffer* first = this;
  for (TVQDataBuffer* b = Prev; b && at < first->StreamPos; b = b->Prev) {
    if (b->StreamPos < 0) continue;
    if (b->Capacity != 0 || b->StreamPos < at) break;
    first = b;
  }
  for (TVQDataBuffer* b = first;; b = b->Next) {
    if (b != this && (b->StreamPos < 0 || b->Capacity != 0)) continue;
    // A gap left by bytes no block needs any more is read over; bytes already passed cannot be read again.
    const int64_t pos = Stream.Position();
    if (pos > b->StreamPos) RaiseContentShortened();
    if (pos < b->StreamPos) {
      uint8_t skip[4096];
      for (int64_t left = b->StreamPos - pos; left > 0;) {
        const int64_t n = ReadAvailable(Stream, skip, std::min<int64_t>(left, sizeof skip));
        if (n == 0) RaiseContentShortened();
        left -= n;
      }
    }
    b->Bytes = b->ReadBytes(Stream);
    b->Capacity = b->Length;
    b->StreamPos = -1;
    if (b == this) break;
  }
}

bool TVQDataBuffer::LoadLocked(TStream* Stream, bool RandomAccess, bool Pin, TBlockUse Use) {
  if (StreamPos < 0) return false;
  TBlockCacheAccess& cache = Cache();
  const bool pass = Use == TBlockUse::Pass;
  if (cached_) {
    if (!pass && !pass_) cache.MoveToNewest(this);
  } else if (Length > 0) {
    if (!Stream) throw EReadError("A block of the text buffer cannot be read: its stream is gone");
    if (!RandomAccess) {
      LoadInOrder(*Stream);  // now a memory block: nothing to pin
      return false;
    }
    // A pass load makes room first, so that the array of the block it evicts is the one it reads into.
    if (pass) cache.TrimPass(kPassBlockLimit - 1);
    int32_t capacity = 0;
    std::unique_ptr<uint8_t[]> bytes = cache.TakeArray(Length, pass, capacity);
    Stream->SetPosition(StreamPos);
    ReadBytesInto(*Stream, bytes.get());
    Bytes = std::move(bytes);
    Capacity = capacity;
    if (pass)
      cache.PushPass(this);
    else
      cache.PushNewest(this);
  }
  if (Pin) pins_.fetch_add(1, std::memory_order_relaxed);  // before Trim, so that it is not evicted at once
  cache.TrimPass(kPassBlockLimit);
  cache.Trim();
  return Pin;
}

void TVQDataBuffer::Load(TStream& Stream, bool RandomAccess) {
  std::lock_guard<std::mutex> lock(Cache().Lock);
  LoadLocked(&Stream, RandomAccess, false, TBlockUse::Keep);
}

void TVQDataBuffer::LoadDetached(TStream& Stream, bool RandomAccess) {
  assert(StreamPos >= 0 && Capacity == 0 && "LoadDetached needs an unloaded block");
  if (!RandomAccess) {
    LoadInOrder(Stream);
    return;
  }
  Stream.SetPosition(StreamPos);
  Bytes = ReadBytes(Stream);
  Capacity = Length;
  StreamPos = -1;
}

void TVQDataBuffer::ReadCleanBytes(TStream& Stream, int32_t From, int32_t Count, uint8_t* Out) const {
  assert(StreamPos >= 0 && From >= 0 && Count >= 0 && From + Count <= Length && "bytes outside a clean block");
  std::lock_guard<std::mutex> lock(Cache().Lock);
  if (cached_) {
    std::memcpy(Out, Bytes.get() + From, static_cast<size_t>(Count));
    return;
  }
  ReadExactlyAt(Stream, StreamPos + From, Out, Count);
}

bool TVQDataBuffer::Evict() {
  std::lock_guard<std::mutex> lock(Cache().Lock);
  return Cache().EvictLocked(this);
}

// ---- Pins.

void TBlockPin::Reset(TVQDataBuffer* Block, TStream* Stream, bool RandomAccess, TBlockUse Use) {
  Release();
  if (!Block) return;
  block_ = Block;
  if (Block->StreamPos < 0) {  // memory blocks never change under another thread: no lock for them
    bytes_ = Block->Bytes.get();
    return;
  }
  TBlockCacheAccess& cache = Cache();
  // A block that is already the newest, in the pass list, or pinned for a pass needs no move: pinned without
  // the lock while it stays cached (see EvictLocked for the order of the two atomics). This is the common case of
  // reading through one block. (Reading pass_ unlocked only chooses the path; the pin's safety rests on cached_.)
  if (Use == TBlockUse::Pass || cache.Newest.load(std::memory_order_relaxed) == Block ||
      Block->pass_.load(std::memory_order_relaxed)) {
    Block->pins_.fetch_add(1);
    if (Block->cached_.load()) {
      pinned_ = true;
      bytes_ = Block->Bytes.get();
      return;
    }
    Block->pins_.fetch_sub(1, std::memory_order_release);
  }
  std::lock_guard<std::mutex> lock(cache.Lock);
  pinned_ = Block->LoadLocked(Stream, RandomAccess, true, Use);
  bytes_ = Block->Bytes.get();
}

// ---- XML text.

void TVQDataBuffer::WriteHex(TVQXMLWriter& Writer) const {
  std::string text;
  AppendHexText(Bytes.get(), static_cast<size_t>(Length), text);
  Writer.WriteRawBytes(std::string_view(text));
}

void TVQDataBuffer::WriteBase64(TVQXMLWriter& Writer, int32_t& Pending, bool Final, uint8_t& Second,
                                uint8_t& First) const {
  TBase64Carry carry{Pending, First, Second};
  std::string text;
  carry.Encode(Bytes.get(), static_cast<size_t>(Length), Final, text);
  Pending = carry.Pending;
  First = carry.First;
  Second = carry.Second;
  if (!text.empty()) Writer.WriteRawBytes(std::string_view(text));
}
