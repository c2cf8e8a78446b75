// The stream reader: a read-only text buffer over a region of a stream that is too large, or not worth,
// loading into memory.
//
// The search workers read large files through it, the XML reader parses stored documents through it, and the
// results code reads target files through it. It holds a window of the region (1 MiB unless a test asks for
// less), allocated once with the object, and reads the stream into it as positions move: forward reads refill
// it from the byte needed, backward reads so that it ends at the byte needed, so a scan in either direction
// reads every megabyte once and reading never allocates. The window holds only bytes actually read: a stream
// that ends early (a file shortened by another program) raises EReadError when a byte inside the region
// cannot be read, and never yields stale or zero bytes.
//
// The stream is not owned: the caller keeps it alive while the reader is used and closes it afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "textbuffer/VQEditDataFlatReader.h"
#include "textbuffer/VQEditDataLoadArray.h"

class TVQEditorDataStreamReader;

// The fetch cursor over the reader's window. Invariant: base_ points at the window's first byte, which holds
// buffer offset lo_, and len_ bytes are valid; the cursor re-reads these after the reader refills.
class TWindowFetch {
 public:
  TWindowFetch(const TVQEditorDataStreamReader& Reader, int64_t Offset);

  int64_t Offset() const { return offset_; }
  int64_t Size() const { return size_; }
  void SetOffset(int64_t offset) {
    assert(offset >= 0 && offset <= size_ && "fetch offset outside the content");
    offset_ = offset;
  }
  uint8_t FetchNextByte() {
    assert(offset_ >= 0 && offset_ < size_ && "fetch past the end of the content");
    if (!Inside(offset_)) return 0;
    return ByteAt(offset_++, true);
  }
  uint8_t FetchPrevByte() {
    assert(offset_ > 0 && offset_ <= size_ && "fetch before the start of the content");
    if (!Inside(offset_ - 1)) return 0;
    return ByteAt(--offset_, false);
  }
  // The bytes from the cursor to the end of the window, for searches that scan memory directly: the window is
  // refilled forward from Offset() when it does not hold that byte; p points at it; 0 at the end.
  int64_t BytesAhead(const uint8_t*& p) {
    if (!Inside(offset_)) return 0;
    if (static_cast<uint64_t>(offset_ - lo_) >= static_cast<uint64_t>(len_)) Refill(offset_, true);
    p = base_ + (offset_ - lo_);
    return lo_ + len_ - offset_;
  }
  // The bytes of the window before the cursor, for searches that scan memory backward: the window is refilled to
  // end at the byte before Offset() when it does not hold that byte; p points at the window's first byte and
  // the stretch ends just before Offset(); 0 at the start.
  int64_t BytesBehind(const uint8_t*& p) {
    if (!Inside(offset_ - 1)) return 0;
    if (static_cast<uint64_t>(offset_ - 1 - lo_) >= static_cast<uint64_t>(len_)) Refill(offset_ - 1, false);
    p = base_;
    return offset_ - lo_;
  }
  uint8_t FetchContinuationByte() {
    if (!Inside(offset_)) return 0;
    const uint8_t b = ByteAt(offset_, true);
    if (b < 0x80 || b > 0xBF) return 0;
    ++offset_;
    return b;
  }

 private:
  bool Inside(int64_t at) const { return static_cast<uint64_t>(at) < static_cast<uint64_t>(size_); }
  uint8_t ByteAt(int64_t at, bool forward) {
    if (static_cast<uint64_t>(at - lo_) >= static_cast<uint64_t>(len_)) Refill(at, forward);
    return base_[at - lo_];
  }
  void Refill(int64_t at, bool forward);

  const TVQEditorDataStreamReader& reader_;
  int64_t offset_, size_;
  const uint8_t* base_;
  int64_t lo_, len_;
};

// Invariants: ReadOnly; buffer offset P lives at stream offset DataStart + P; when WindowStart >= 0, the window
// holds the WindowLength bytes at buffer offsets WindowStart onward, all of them actually read.
class TVQEditorDataStreamReader : public TVQEditorDataFlatReader<TVQEditorDataStreamReader> {
 public:
  static constexpr int32_t kWindowSize = 1048576;

  // Over the Size bytes of Stream from Start. DetectSignature: the signature table is tried on the first
  // bytes; a match sets the format and HasSignature and hides the signature. A fixed-width format drops a
  // partial last character. WindowSize is for tests (at least 16); the window never exceeds Size (nor goes
  // below 16 bytes). Arrays: the window is taken from there (a
  // reader's array kept from one file to the next) instead of being allocated.
  TVQEditorDataStreamReader(TStream& Stream, int64_t Start, int64_t Size, TVQEditDataFormat Format,
                            bool DetectSignature, int32_t WindowSize = kWindowSize, TVQLoadArray* Arrays = nullptr);
  ~TVQEditorDataStreamReader() override;

  TStream* SourceStream() const { return sourceStream_; }
  int64_t DataStart() const { return dataStart_; }
  int64_t WindowStart() const { return windowStart_; }
  int32_t WindowLength() const { return windowLength_; }
  int32_t WindowSize() const { return windowSize_; }
  // The window's bytes as the last read left them (WindowLength of them, from buffer offset WindowStart): a reader
  // that trails the search takes what is there without reading the stream again.
  const uint8_t* WindowData() const { return window_.get(); }

  // Reads the window from buffer offset Offset (at most to the end of the region). WindowLength becomes the
  // count actually read; a stream error leaves the window empty and passes on.
  virtual void FillWindow(int64_t Offset) const;
  // Called with the window's bytes (from buffer offset Start, Length of them) just before a read replaces them:
  // a reader that trails the search takes what it needs of them there instead of reading them again later. It
  // must not read through this reader.
  std::function<void(int64_t Start, const uint8_t* Bytes, int64_t Length)> BeforeWindowMoves;
  // The window made to hold byte At, placed for the direction of reading so that a scan reads every window's
  // length once: reading forward it starts at At; reading backward it ends at At, or, when At lies beyond the
  // window, at the position after it (At + 1). Raises EReadError when the stream could not deliver At.
  // Returns the window's bytes.
  const uint8_t* WindowFor(int64_t At, bool Forward) const;

  void ClearData() override;
  void TruncateToWholeChars() override;
  // The XML form is written by the memory and block buffers only: raises Exception.
  void WriteToXML(TVQXMLWriter& Writer, bool Base64) const override;

 private:
  friend class TVQEditorDataByteReader<TVQEditorDataStreamReader, TVQEditorDataBinaryReadOnly>;
  friend class TVQEditorDataFlatReader<TVQEditorDataStreamReader>;
  friend class TWindowFetch;
  static constexpr TUtf8BackAlign kUtf8BackAlign = TUtf8BackAlign::OneCharBack;

  TWindowFetch FetchAt(const PosVQEdit& Pos) const { return TWindowFetch(*this, Pos.Offset); }
  void StorePos(const TWindowFetch& f, PosVQEdit& Pos) const { Pos.Offset = f.Offset(); }
  // The range operations' reads of the bytes A..B (A <= B, inside the content): a range inside the window is
  // served from it; any other is read from the stream directly and leaves the window as it was.
  void ReadRange(int64_t A, int64_t B, void* Out) const;
  std::string_view ViewRange(int64_t A, int64_t B, ByteString& Scratch) const;
  int64_t ViewChunk() const { return windowSize_; }

  TStream* sourceStream_;
  int64_t dataStart_ = 0;
  int32_t windowSize_;
  std::shared_ptr<uint8_t[]> window_;
  mutable int64_t windowStart_ = -1;
  mutable int32_t windowLength_ = 0;
};
