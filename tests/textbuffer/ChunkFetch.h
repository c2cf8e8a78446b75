// A fetch cursor over a chain of tiny chunks, for tests of the reading rules.
//
// The memory cursor reaches every byte by its offset, so a rule that loses track of where it stands still
// reads the right byte there. This cursor reaches bytes the way the block buffer does: through a chunk and an
// offset inside it, stepping into the next or previous chunk at each seam and walking the chain on SetOffset.
// With chunks of three bytes, every multi-byte character of the formats under test crosses a seam somewhere.
// A fetch outside the content is a test failure (and yields 0) rather than undefined behaviour, in every
// build type.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TChunkFetch {
 public:
  explicit TChunkFetch(std::string_view bytes, int64_t offset = 0, size_t chunkSize = 3)
      : size_(static_cast<int64_t>(bytes.size())) {
    for (size_t i = 0; i < bytes.size(); i += chunkSize) {
      starts_.push_back(static_cast<int64_t>(i));
      chunks_.emplace_back(bytes.substr(i, chunkSize));
    }
    if (chunks_.empty()) {
      starts_.push_back(0);
      chunks_.emplace_back();
    }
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
    while (chunk_ + 1 < chunks_.size() && ChunkStart(chunk_ + 1) <= offset) ++chunk_;
    while (ChunkStart(chunk_) > offset) --chunk_;
    inChunk_ = offset - ChunkStart(chunk_);
    offset_ = offset;
  }

  uint8_t FetchNextByte() {
    if (offset_ >= size_) {
      ADD_FAILURE() << "FetchNextByte at the end of the content (" << size_ << ")";
      return 0;
    }
    const uint8_t b = static_cast<uint8_t>(chunks_[chunk_][inChunk_]);
    ++offset_;
    if (++inChunk_ == static_cast<int64_t>(chunks_[chunk_].size()) && offset_ < size_) {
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
      inChunk_ = static_cast<int64_t>(chunks_[chunk_].size()) - 1;
    }
    return static_cast<uint8_t>(chunks_[chunk_][inChunk_]);
  }

  uint8_t FetchContinuationByte() {
    if (offset_ >= size_) return 0;
    const uint8_t b = FetchNextByte();
    if (b >= 0x80 && b <= 0xBF) return b;
    FetchPrevByte();
    return 0;
  }

 private:
  int64_t ChunkStart(size_t chunk) const { return starts_[chunk]; }

  std::vector<std::string> chunks_;
  std::vector<int64_t> starts_;
  int64_t size_;
  int64_t offset_ = 0;
  size_t chunk_ = 0;
  int64_t inChunk_ = 0;
};
