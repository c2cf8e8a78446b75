// The read-only byte buffers whose positions are bare offsets: the memory buffer and the stream reader.
//
// Neither places a position (no blocks), and both answer the range operations (copies, comparisons, writes,
// the clipboard block) from the bytes of a stretch. TVQEditorDataFlatReader implements those once over what the
// derived class tells about a stretch A..B (A <= B, inside the content):
//
//   void ReadRange(int64_t A, int64_t B, void* Out) const;               // copies the bytes into Out
//   std::string_view ViewRange(int64_t A, int64_t B, ByteString& Scratch) const;
//       // the bytes: in place where the buffer holds them, else read into Scratch; a view stays valid while
//       // the buffer is not read by anything else (a later ViewRange does not change it)
//   int64_t ViewChunk() const;                                           // how much a whole-content pass
//                                                                        // views at a time (at least 1)
//
// The range operations take their ends in either order, clamped to 0 .. Size.
#pragma once

#include <algorithm>
#include <cassert>
#include <string_view>
#include <utility>

#include "textbuffer/VQEditDataByteReader.h"

// A memory buffer holding Bytes as Format (defined with the memory buffer).
TVQEditorDataPtr NewMemoryBufferOf(ByteString Bytes, TVQEditDataFormat Format);

template <class Derived>
class TVQEditorDataFlatReader : public TVQEditorDataByteReader<Derived, TVQEditorDataBinaryReadOnly> {
 public:
  void InitPos(PosVQEdit& /*Pos*/) const override {}
  void SyncPos(PosVQEdit& /*Pos*/) const override {}

  TVQEditorDataPtr CopyRange(const PosVQEdit& Pos, int64_t Stop) const override {
    ByteString bytes;
    GetRangeBytes(Pos, bytes, Stop);
    return NewMemoryBufferOf(std::move(bytes), this->DataFormat);
  }
  void GetRangeBytes(const PosVQEdit& Pos, ByteString& Bytes, int64_t Stop) const override {
    const auto [a, b] = Ordered(Pos.Offset, Stop);
    Bytes.resize(static_cast<size_t>(b - a));
    Self().ReadRange(a, b, Bytes.data());
  }
  // Range B at least as long as range A and starting with its bytes.
  bool RangesEqual(const PosVQEdit& PosA, const PosVQEdit& PosB, int64_t StopA, int64_t StopB) const override {
    const auto [a0, a1] = Ordered(PosA.Offset, StopA);
    const auto [b0, b1] = Ordered(PosB.Offset, StopB);
    if (a1 - a0 > b1 - b0) return false;
    ByteString sa, sb;
    return Self().ViewRange(a0, a1, sa) == Self().ViewRange(b0, b0 + (a1 - a0), sb);
  }
  // Other must be a buffer of the same class and Size.
  bool SameContent(const TVQEditorData& Other) const override {
    if (Other.Size != this->Size) return false;
    const auto* o = dynamic_cast<const Derived*>(&Other);
    if (!o) return false;
    const int64_t chunk = std::max<int64_t>({Self().ViewChunk(), o->ViewChunk(), 1});
    ByteString mine, theirs;
    for (int64_t at = 0; at < this->Size; at += chunk) {
      const int64_t end = std::min(this->Size, at + chunk);
      if (Self().ViewRange(at, end, mine) != o->ViewRange(at, end, theirs)) return false;
    }
    return true;
  }
  void WriteToStream(TStream& Stream) const override {
    if (this->Size <= 0) return;
    PosVQEdit p;
    WriteRangeToStream(Stream, p, this->Size);
  }
  // Written a chunk at a time through a bounded scratch, so that a range of any size costs no more memory.
  int64_t WriteRangeToStream(TStream& Stream, const PosVQEdit& Pos, int64_t Stop) const override {
    const auto [a, b] = Ordered(Pos.Offset, Stop);
    const int64_t chunk = std::max<int64_t>(Self().ViewChunk(), 1);
    ByteString scratch;
    for (int64_t at = a; at < b;) {
      const int64_t end = std::min(b, at + chunk);
      const std::string_view v = Self().ViewRange(at, end, scratch);
      Stream.WriteBuffer(v.data(), static_cast<int64_t>(v.size()));
      at = end;
    }
    return b - a;
  }
  // With the header: 4 + Size bytes (3, the format, X, Y, the content); without: the content and a zero
  // character.
  ByteString GetClipboardHandle(bool WithHeader, uint8_t X, uint8_t Y) const override {
    const size_t header = WithHeader ? 4 : 0;
    ByteString block(header + static_cast<size_t>(this->Size) + (WithHeader ? 0 : this->MinCharWidth), '\0');
    if (WithHeader) {
      block[0] = 3;
      block[1] = static_cast<char>(this->DataFormat);
      block[2] = static_cast<char>(X);
      block[3] = static_cast<char>(Y);
    }
    Self().ReadRange(0, this->Size, block.data() + header);
    return block;
  }

 protected:
  using TVQEditorDataByteReader<Derived, TVQEditorDataBinaryReadOnly>::TVQEditorDataByteReader;

  // A and B in order, clamped to the content.
  std::pair<int64_t, int64_t> Ordered(int64_t A, int64_t B) const {
    if (A > B) std::swap(A, B);
    assert(A >= 0 && B <= this->Size && "range outside the content");
    return {std::clamp<int64_t>(A, 0, this->Size), std::clamp<int64_t>(B, 0, this->Size)};
  }

 private:
  const Derived& Self() const { return static_cast<const Derived&>(*this); }
};
