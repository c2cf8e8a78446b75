// The fetch cursor over a chain of storage blocks (VQDataBlocks.h), and the placing of a position in a chain.
//
// A position in a block buffer caches the block that holds its offset (PosVQEdit.Block, .BlockOffset). The
// cursor starts from that cache, walks to neighbouring blocks as bytes are fetched across seams, and writes
// the cache back. A position stands in the block that holds its offset; an offset on a seam belongs to the
// block that starts there, and only the end of the content stands at the end of a block (the last one).
//
// A block's bytes are made resident when the cursor first needs a byte of it, not before, and stay pinned
// while the cursor stands in it (TBlockPin), so another thread's load cannot evict them under the reader.
#pragma once

#include <cassert>
#include <cstdint>

#include "textbuffer/VQDataBlocks.h"
#include "textbuffer/VQEditData.h"

// What a cursor needs of a block buffer: its chain, size and backing stream.
struct TVQBlockChain {
  TVQDataBuffer* First = nullptr;
  TVQDataBuffer* Last = nullptr;
  int64_t Size = 0;
  TStream* Stream = nullptr;  // backing stream of the clean blocks; may be null when every block is in memory
  bool RandomAccess = true;   // how an unloaded block is read (VQDataBlocks.h, Load)
  // How the reader uses the blocks it pins (a scan passes through).
  TBlockUse Use = TBlockUse::Keep;
};

// Sets Pos's block and block offset from Pos.Offset, searching from the nearer end of the chain. Offset 0 is
// offset 0 of the first block; the size is the end of the last block. Nothing is read.
void InitBlockPos(const TVQBlockChain& Chain, PosVQEdit& Pos);
// The same after Pos.Offset was changed directly: walks from Pos.Block when it is set, else as InitBlockPos.
void SyncBlockPos(const TVQBlockChain& Chain, PosVQEdit& Pos);

// Invariant: block_ holds offset_ in the position form above (blockOffset_ = offset_ - block_->Start, below
// block_->Length except at the end of the last block); pin_ holds block_ whenever bytes_ is set.
class TBlockFetch {
 public:
  // A cursor at Pos; a position whose block is unset or does not agree with its offset is placed afresh.
  // Inline: a cursor is made for every character read, and the common case (a placed position) is a few loads.
  TBlockFetch(const TVQBlockChain& Chain, const PosVQEdit& Pos)
      : chain_(Chain), block_(Pos.Block), blockOffset_(Pos.BlockOffset), offset_(Pos.Offset) {
    const bool placed = block_ && block_->Start + blockOffset_ == offset_ && blockOffset_ >= 0 &&
                        (blockOffset_ < block_->Length || (blockOffset_ == block_->Length && !block_->Next));
    if (!placed) PlaceAfresh(Pos);
  }
  TBlockFetch(const TBlockFetch&) = delete;
  TBlockFetch& operator=(const TBlockFetch&) = delete;

  int64_t Offset() const { return offset_; }
  int64_t Size() const { return chain_.Size; }
  void SetOffset(int64_t offset);
  uint8_t FetchNextByte() {
    assert(offset_ >= 0 && offset_ < chain_.Size && "fetch past the end of the content");
    if (offset_ < 0 || offset_ >= chain_.Size) return 0;
    if (!bytes_) MakeResident();
    const uint8_t b = bytes_[blockOffset_];
    Advance();
    return b;
  }
  uint8_t FetchPrevByte() {
    assert(offset_ > 0 && offset_ <= chain_.Size && "fetch before the start of the content");
    if (offset_ <= 0 || offset_ > chain_.Size) return 0;
    if (blockOffset_ == 0) StepToPrevBlock();
    if (!bytes_) MakeResident();
    --offset_;
    return bytes_[--blockOffset_];
  }
  uint8_t FetchContinuationByte() {
    if (offset_ < 0 || offset_ >= chain_.Size) return 0;
    if (!bytes_) MakeResident();
    const uint8_t b = bytes_[blockOffset_];
    if (b < 0x80 || b > 0xBF) return 0;
    Advance();
    return b;
  }

  // The bytes from the cursor to the end of its block, for searches that scan memory directly: p points at the
  // byte at Offset() (its block made resident); 0 at the end of the content.
  int64_t BytesAhead(const uint8_t*& p) {
    if (offset_ < 0 || offset_ >= chain_.Size) return 0;
    if (!bytes_) MakeResident();
    p = bytes_ + blockOffset_;
    return block_->Length - blockOffset_;
  }
  // The bytes of the block before the cursor, for searches that scan memory backward: at a block's start the
  // cursor's block becomes the previous one (as FetchPrevByte leaves it); p points at the block's first byte
  // and the stretch ends just before Offset(); 0 at the start of the content. The caller moves the cursor with
  // SetOffset afterwards.
  int64_t BytesBehind(const uint8_t*& p) {
    if (offset_ <= 0 || offset_ > chain_.Size) return 0;
    if (blockOffset_ == 0) StepToPrevBlock();
    if (!bytes_) MakeResident();
    p = bytes_;
    return blockOffset_;
  }

  // Writes the cursor's offset and block into Pos.
  void StoreTo(PosVQEdit& Pos) const;

 private:
  void Advance() {
    ++offset_;
    if (++blockOffset_ >= block_->Length && offset_ < chain_.Size) StepToNextBlock();
  }
  void PlaceAfresh(const PosVQEdit& Pos);
  void StepToNextBlock();
  void StepToPrevBlock();
  void MakeResident();

  TVQBlockChain chain_;
  TVQDataBuffer* block_ = nullptr;
  int32_t blockOffset_ = 0;
  int64_t offset_ = 0;
  const uint8_t* bytes_ = nullptr;
  TBlockPin pin_;
};

// The fast cursor of the block buffer's character reads: a window over the bytes of the one block that holds a
// placed position. It reports the true offsets and size of the content, so the reading rules decide exactly as
// over the whole chain; a fetch that would leave the block marks the read as missed instead, and the caller
// repeats it with TBlockFetch from the original position. So a character read inside a block costs a bounds
// check and a load, and only reads across a seam take the full path.
//
// The window reads a memory block's bytes directly (a memory block changes only inside an edit, when no worker
// reads) and pins a clean block for its lifetime, as TBlockFetch does, so the cache cannot evict it meanwhile.
class TBlockWindowFetch {
 public:
  TBlockWindowFetch() = default;
  TBlockWindowFetch(const TBlockWindowFetch&) = delete;
  TBlockWindowFetch& operator=(const TBlockWindowFetch&) = delete;

  // Opens the window over Pos's block when Pos is placed (its block agrees with its offset); false otherwise.
  // Size is the content's size; Stream and RandomAccess as in TVQBlockChain, for a clean block's load.
  bool Open(const PosVQEdit& Pos, int64_t Size, TStream* Stream, bool RandomAccess) {
    TVQDataBuffer* b = Pos.Block;
    if (!b || Pos.BlockOffset < 0 || Pos.BlockOffset > b->Length || b->Start + Pos.BlockOffset != Pos.Offset)
      return false;
    if (b->StreamPos < 0) {
      bytes_ = b->Bytes.get();
    } else {
      pin_.Reset(b, Stream, RandomAccess);
      bytes_ = pin_.Bytes();
    }
    if (!bytes_) return false;
    block_ = b;
    start_ = b->Start;
    end_ = b->Start + b->Length;
    size_ = Size;
    offset_ = Pos.Offset;
    return true;
  }

  int64_t Offset() const { return offset_; }
  int64_t Size() const { return size_; }
  void SetOffset(int64_t offset) {
    if (!missed_) offset_ = offset;
  }
  uint8_t FetchNextByte() {
    if (offset_ < start_ || offset_ >= end_) return Miss(size_);
    return bytes_[offset_++ - start_];
  }
  uint8_t FetchPrevByte() {
    if (offset_ <= start_ || offset_ > end_) return Miss(0);
    return bytes_[--offset_ - start_];
  }
  uint8_t FetchContinuationByte() {
    if (offset_ >= size_) return 0;
    if (offset_ < start_ || offset_ >= end_) return Miss(size_);
    const uint8_t b = bytes_[offset_ - start_];
    if (b < 0x80 || b > 0xBF) return 0;
    ++offset_;
    return b;
  }

  // Whether a fetch left the window; Rewind takes a cursor, missed or not, back to an offset inside the window
  // where a character started, so that a run of reads keeps the characters read before the miss.
  bool Missed() const { return missed_; }
  void Rewind(int64_t offset) {
    missed_ = false;
    offset_ = offset;
  }

  // Writes the reached position into Pos in the position form; false (Pos untouched) when the read missed or
  // ended outside the block. The end of the block is written as the start of the next one with content, as the
  // full cursor steps there.
  bool StoreTo(PosVQEdit& Pos) const {
    if (missed_ || offset_ < start_ || offset_ > end_) return false;
    TVQDataBuffer* b = block_;
    if (offset_ == end_ && offset_ < size_) {
      do {
        b = b->Next;
      } while (b->Length == 0 && b->Next);
    }
    Pos.Offset = offset_;
    Pos.Block = b;
    Pos.BlockOffset = static_cast<int32_t>(offset_ - b->Start);
    return true;
  }

 private:
  // A miss is final: the cursor stands at the end it was heading for and no longer moves, so that every loop
  // of the rules (which all stop at 0 or at the size) ends at once; the result is thrown away.
  uint8_t Miss(int64_t end) {
    missed_ = true;
    offset_ = end;
    return 0;
  }

  const uint8_t* bytes_ = nullptr;
  TVQDataBuffer* block_ = nullptr;
  int64_t start_ = 0, end_ = 0, size_ = 0, offset_ = 0;
  bool missed_ = false;
  TBlockPin pin_;
};
