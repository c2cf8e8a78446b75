// Test helpers for the block buffer: a check of every chain invariant, a stream that counts what is read from it,
// and small accessors of a chain's shape.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "textbuffer/VQEditDataBuffered.h"

// The first broken invariant of B's chain, or "" when all hold. With StreamBytes (the backing stream's content),
// every clean block whose bytes are in memory must hold exactly the stream's bytes at its position.
inline std::string ChainFault(const TVQEditorDataBuffered& B, const std::string* StreamBytes = nullptr) {
  if (!B.FirstBlock || !B.LastBlock) {
    if (B.FirstBlock || B.LastBlock) return "only one end of the chain is set";
    return B.Size == 0 ? "" : "a size without blocks";
  }
  if (B.FirstBlock->Prev) return "FirstBlock has a predecessor";
  if (B.LastBlock->Next) return "LastBlock has a successor";
  int64_t start = 0;
  for (const TVQDataBuffer* b = B.FirstBlock; b; b = b->Next) {
    const std::string at = " (block at " + std::to_string(start) + ")";
    if (b->Next && b->Next->Prev != b) return "broken links" + at;
    if (!b->Next && b != B.LastBlock) return "the chain ends before LastBlock" + at;
    if (b->Start != start) return "start " + std::to_string(b->Start) + " is not its predecessor's end" + at;
    if (b->Length < 0 || b->Length > kDataBlockSize) return "length " + std::to_string(b->Length) + at;
    if (b->Length == 0 && !(B.Size == 0 && b == B.FirstBlock && b == B.LastBlock)) return "a block of length 0" + at;
    if (b->StreamPos < 0) {
      if (b->Capacity < b->Length || b->Capacity > kDataBlockSize)
        return "memory block capacity " + std::to_string(b->Capacity) + at;
    } else {
      if (!B.BackingStream() && b->Capacity > 0) return "a clean block in memory without a stream" + at;
      if (b->Capacity != 0 && b->Capacity < b->Length) return "clean block capacity below its length" + at;
      if (b->Capacity != 0 && !b->InCache()) return "a clean block in memory that is not in the cache" + at;
      if (b->Capacity == 0 && b->InCache()) return "an unloaded block in the cache" + at;
      if (StreamBytes && b->Capacity > 0 &&
          (static_cast<size_t>(b->StreamPos + b->Length) > StreamBytes->size() ||
           std::memcmp(b->Bytes.get(), StreamBytes->data() + b->StreamPos, static_cast<size_t>(b->Length)) != 0))
        return "a clean block whose bytes differ from the stream's" + at;
    }
    start += b->Length;
  }
  if (start != B.Size) return "Size " + std::to_string(B.Size) + " is not the chain's end " + std::to_string(start);
  return "";
}

// The whole content as bytes.
inline std::string ContentOf(const TVQEditorData& B) {
  ByteString s;
  B.GetBytesBetween(s, 0, B.Size);
  return s;
}

// The lengths of a chain's blocks, in order.
inline std::vector<int32_t> BlockLengths(const TVQEditorDataBuffered& B) {
  std::vector<int32_t> v;
  for (const TVQDataBuffer* b = B.FirstBlock; b; b = b->Next) v.push_back(b->Length);
  return v;
}

inline std::vector<const TVQDataBuffer*> Blocks(const TVQEditorDataBuffered& B) {
  std::vector<const TVQDataBuffer*> v;
  for (const TVQDataBuffer* b = B.FirstBlock; b; b = b->Next) v.push_back(b);
  return v;
}

// A stream over another that counts the bytes read through it (and can be told to fail its reads).
class TCountingStream : public TStream {
 public:
  explicit TCountingStream(std::unique_ptr<TStream> Inner) : inner_(std::move(Inner)) {}
  explicit TCountingStream(std::string Bytes) : inner_(std::make_unique<TMemoryStream>(std::move(Bytes))) {}

  int64_t BytesRead = 0;
  bool FailReads = false;

  int64_t Read(void* buffer, int64_t count) override {
    if (FailReads) throw EReadError("test stream: read refused");
    const int64_t n = inner_->Read(buffer, count);
    BytesRead += n;
    return n;
  }
  int64_t Write(const void* buffer, int64_t count) override { return inner_->Write(buffer, count); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner_->Seek(offset, origin); }
  int64_t Size() override { return inner_->Size(); }
  void SetSize(int64_t newSize) override { inner_->SetSize(newSize); }

 private:
  std::unique_ptr<TStream> inner_;
};

// A position at Offset of B, placed.
inline PosVQEdit PlacedAt(const TVQEditorData& B, int64_t Offset) {
  PosVQEdit p;
  p.Offset = Offset;
  B.InitPos(p);
  return p;
}

// A block buffer that takes over Stream (KeepStream) and returns a pointer to it for counting.
template <class S>
TVQEditorDataBufferedPtr LoadKept(std::unique_ptr<S> Stream, S*& Kept, bool RandomAccess, TVQEditDataFormat Format) {
  Kept = Stream.get();
  std::unique_ptr<TStream> s = std::move(Stream);
  auto b = std::make_unique<TVQEditorDataBuffered>();
  b->LoadFromStream(s, true, RandomAccess, Format);
  return b;
}
