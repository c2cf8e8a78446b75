// The byte cursor through which the character readers decode a buffer's content.
//
// The memory buffer, the stream reader and the block buffer hold bytes in different storage but decode
// every data format by one set of rules. The rules are written once, as templates over a fetch cursor F,
// and each buffer class supplies its own cursor. F must provide:
//
//   int64_t Offset() const;           // the current byte offset, 0 .. Size()
//   int64_t Size() const;             // the size of the content in bytes
//   void SetOffset(int64_t offset);   // move to a remembered offset (the block buffer resyncs its cursor)
//   uint8_t FetchNextByte();          // the byte at Offset(), then Offset() + 1; requires Offset() < Size()
//   uint8_t FetchPrevByte();          // Offset() - 1, then the byte there; requires Offset() > 0
//   uint8_t FetchContinuationByte();  // the byte at Offset() when it is 0x80..0xBF, advancing past it;
//                                     // otherwise 0 without moving (also at the end of the content)
//
// Within their contract the rules never fetch outside 0 .. Size() - 1. TBytesFetch is the plain cursor over
// bytes in memory, used by the memory buffer and by tests of the rules. A fetch outside the content is a
// caller's error: it asserts, and where assertions are off it yields 0 without moving, so that a wrong
// position can never read memory that does not belong to the content.
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>

class TBytesFetch {
 public:
  TBytesFetch(const uint8_t* data, int64_t size, int64_t offset = 0) : data_(data), size_(size), offset_(offset) {}
  explicit TBytesFetch(std::string_view bytes, int64_t offset = 0)
      : TBytesFetch(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()), offset) {}

  int64_t Offset() const { return offset_; }
  int64_t Size() const { return size_; }
  void SetOffset(int64_t offset) {
    assert(offset >= 0 && offset <= size_ && "fetch offset outside the content");
    offset_ = offset;
  }
  uint8_t FetchNextByte() {
    assert(offset_ >= 0 && offset_ < size_ && "fetch past the end of the content");
    if (!Inside(offset_)) return 0;
    return data_[offset_++];
  }
  uint8_t FetchPrevByte() {
    assert(offset_ > 0 && offset_ <= size_ && "fetch before the start of the content");
    if (!Inside(offset_ - 1)) return 0;
    return data_[--offset_];
  }
  uint8_t FetchContinuationByte() {
    if (!Inside(offset_)) return 0;
    uint8_t b = data_[offset_];
    if (b < 0x80 || b > 0xBF) return 0;
    ++offset_;
    return b;
  }

 private:
  // One unsigned comparison covers both ends.
  bool Inside(int64_t at) const { return static_cast<uint64_t>(at) < static_cast<uint64_t>(size_); }

  const uint8_t* data_;
  int64_t size_;
  int64_t offset_;
};
