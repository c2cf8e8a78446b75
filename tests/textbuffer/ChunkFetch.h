// A fetch cursor over a chain of tiny chunks, for tests of the reading rules.
//
// The memory cursor reaches every byte by its offset, so a rule that loses track of where it stands still
// reads the right byte there. This cursor reaches bytes the way the block buffer does: through a chunk and an
// offset inside it, stepping into the next or previous chunk at each seam and walking the chain on SetOffset;
// the offset it reports is kept apart from that chunk state. With chunks of three bytes, every multi-byte
// character of the formats under test crosses a seam somewhere. A fetch outside the content is a test
// failure (and yields 0) rather than undefined behaviour, in every build type.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

class TChunkFetch {
 public:
  static constexpr int64_t kChunkSize = 3;

  explicit TChunkFetch(std::string_view bytes, int64_t offset = 0)
      : bytes_(bytes), size_(static_cast<int64_t>(bytes.size())) {
    SetOffset(offset);
  }

  int64_t Offset() const { return offset_; }
  int64_t Size() const { return size_; }

  // Walks from the current chunk, as the block buffer resyncs a cursor; an offset on a seam belongs to the
  // chunk that starts there, the size to the end of the last chunk.
  void SetOffset(int64_t offset) {
    if (offset < 0 || offset > size_) {
      ADD_FAILURE() << "SetOffset(" << offset << ") outside 0.." << size_;
      return;
    }
    while (chunk_ + 1 < ChunkCount() && ChunkStart(chunk_ + 1) <= offset) ++chunk_;
    while (ChunkStart(chunk_) > offset) --chunk_;
    inChunk_ = offset - ChunkStart(chunk_);
    offset_ = offset;
  }

  uint8_t FetchNextByte() {
    if (offset_ >= size_) {
      ADD_FAILURE() << "FetchNextByte at the end of the content (" << size_ << ")";
      return 0;
    }
    const uint8_t b = ByteInChunk();
    ++offset_;
    if (++inChunk_ == ChunkLength(chunk_) && offset_ < size_) {
      ++chunk_;
      inChunk_ = 0;
    }
    return b;
  }

  uint8_t FetchPrevByte() {
    if (offset_ <= 0) {
      ADD_FAILURE() << "FetchPrevByte at offset 0";
      return 0;
    }
    --offset_;
    if (--inChunk_ < 0) {
      --chunk_;
      inChunk_ = ChunkLength(chunk_) - 1;
    }
    return ByteInChunk();
  }

  uint8_t FetchContinuationByte() {
    if (offset_ >= size_) return 0;
    const uint8_t b = FetchNextByte();
    if (b >= 0x80 && b <= 0xBF) return b;
    FetchPrevByte();
    return 0;
  }

 private:
  int64_t ChunkCount() const { return size_ == 0 ? 1 : (size_ + kChunkSize - 1) / kChunkSize; }
  int64_t ChunkStart(int64_t chunk) const { return chunk * kChunkSize; }
  int64_t ChunkLength(int64_t chunk) const { return std::min(kChunkSize, size_ - ChunkStart(chunk)); }
  uint8_t ByteInChunk() const { return static_cast<uint8_t>(bytes_[ChunkStart(chunk_) + inChunk_]); }

  std::string_view bytes_;
  int64_t size_;
  int64_t offset_ = 0;
  int64_t chunk_ = 0;
  int64_t inChunk_ = 0;
};
