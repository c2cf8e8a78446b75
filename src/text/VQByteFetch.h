// The byte cursor that character reading rules are written over, its plain in-memory form, and the run
// counting that several formats' rules share.
//
// A rule that turns bytes into a character (a double-byte pair, an ISCII halant run, a VIQR letter with its
// marks) is written once, as a template over a fetch cursor F, so that whole-string decoding here and the
// text buffers, whose bytes live in memory, in a stream window or in linked blocks, apply the same code.
// F must provide:
//
//   int64_t Offset() const;           // the current byte offset, 0 .. Size()
//   int64_t Size() const;             // the size of the content in bytes
//   void SetOffset(int64_t offset);   // move to a remembered offset (a block cursor resyncs itself)
//   uint8_t FetchNextByte();          // the byte at Offset(), then Offset() + 1; requires Offset() < Size()
//   uint8_t FetchPrevByte();          // Offset() - 1, then the byte there; requires Offset() > 0
//   uint8_t FetchContinuationByte();  // the byte at Offset() when it is 0x80..0xBF, advancing past it;
//                                     // otherwise 0 without moving (also at the end of the content)
//
// Within their contract the rules never fetch outside 0 .. Size() - 1. TBytesFetch is the plain cursor over
// bytes in memory. A fetch outside the content is a caller's error: it asserts, and where assertions are off
// it yields 0 without moving, so that a wrong position can never read memory that does not belong to the
// content.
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
  // The bytes from the cursor to the end of the content, for searches that scan memory directly: p points at
  // the byte at Offset(); 0 at the end.
  int64_t BytesAhead(const uint8_t*& p) const {
    if (!Inside(offset_)) return 0;
    p = data_ + offset_;
    return size_ - offset_;
  }
  // The bytes from the start of the content to the cursor, for searches that scan memory backward: p points at
  // the first of them, the last stands just before Offset(); 0 at the start.
  int64_t BytesBehind(const uint8_t*& p) const {
    if (!Inside(offset_ - 1)) return 0;
    p = data_;
    return offset_;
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

// True when at least n bytes remain after the cursor.
template <class F>
inline bool HasBytesAhead(const F& fetch, int64_t n) {
  return fetch.Offset() + n <= fetch.Size();
}

// Fetches the byte after the cursor when there is one and it satisfies `takes`; otherwise leaves the cursor
// where it was. Returns whether it took the byte, and the byte in `t`.
template <class F, class Pred>
inline bool TakeNextByteIf(F& fetch, uint8_t& t, Pred takes) {
  if (fetch.Offset() >= fetch.Size()) return false;
  t = fetch.FetchNextByte();
  if (takes(t)) return true;
  fetch.FetchPrevByte();
  return false;
}

// The run of bytes that satisfy `inRun` and end just before offset `end`: its length (0 when the byte before
// `end` does not qualify or `end` is 0) and, when the run stops at a byte rather than at offset 0, that byte.
// Reading rules decide a byte's role by the parity of such a run, so the look-back is as long as the run and
// no longer. The cursor is left anywhere; callers SetOffset afterwards.
struct TByteRun {
  int64_t Length = 0;
  bool AtStart = true;  // the run reaches offset 0, so no byte stops it
  uint8_t Stop = 0;     // the byte before the run when !AtStart
};

template <class F, class Pred>
TByteRun ByteRunBefore(F& fetch, int64_t end, Pred inRun) {
  fetch.SetOffset(end);
  TByteRun run;
  while (fetch.Offset() > 0) {
    const uint8_t b = fetch.FetchPrevByte();
    if (!inRun(b)) {
      run.AtStart = false;
      run.Stop = b;
      break;
    }
    ++run.Length;
  }
  return run;
}
