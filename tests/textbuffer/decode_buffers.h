// Test fixtures for the byte buffers: the three storages that share the reading rules, built over the same
// bytes, so that every rule can be run through each and the buffers compared with one another.
//
// The memory buffer and the stream reader are the real classes (the reader with a window of 16 bytes unless
// a test wants more, so that refills happen everywhere). The block buffer is not built here; TTestBlockReader
// is a read-only buffer over a chain of blocks with chosen, uneven lengths (so that seams fall everywhere),
// either all in memory or unloaded in a memory stream and read through the block cache.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBlockFetch.h"
#include "textbuffer/VQEditDataStreamReader.h"

class TTestBlockReader final : public TVQEditorDataByteReader<TTestBlockReader, TVQEditorDataBinaryReadOnly> {
 public:
  // Bytes cut into blocks whose lengths run through Lengths in turn. Backed: the blocks are unloaded blocks of
  // a stream holding Bytes (RandomAccess as given); otherwise memory blocks.
  TTestBlockReader(const std::string& Bytes, TVQEditDataFormat Format, const std::vector<int>& Lengths, bool Backed,
                   bool RandomAccess = true)
      : stream_(Bytes) {
    chain_.Stream = Backed ? &stream_ : nullptr;
    chain_.RandomAccess = RandomAccess;
    size_t at = 0, i = 0;
    while (at < Bytes.size() || !chain_.First) {
      const int32_t n = static_cast<int32_t>(std::min<size_t>(Lengths[i++ % Lengths.size()], Bytes.size() - at));
      auto* b = new TVQDataBuffer(chain_.Last, Backed ? 0 : n, Backed ? static_cast<int64_t>(at) : -1);
      if (!Backed && n > 0) std::memcpy(b->Bytes.get(), Bytes.data() + at, static_cast<size_t>(n));
      b->Length = n;
      if (!chain_.First) chain_.First = b;
      chain_.Last = b;
      at += static_cast<size_t>(n);
      if (Bytes.empty()) break;
    }
    Size = chain_.Size = static_cast<int64_t>(Bytes.size());
    DataFormat = Format;
    ApplyFormat();
  }
  ~TTestBlockReader() override {
    StopWorkers();
    while (chain_.Last) {
      TVQDataBuffer* prev = chain_.Last->Prev;
      delete chain_.Last;
      chain_.Last = prev;
    }
  }

  const TVQBlockChain& Chain() const { return chain_; }

  void InitPos(PosVQEdit& Pos) const override { InitBlockPos(chain_, Pos); }
  void SyncPos(PosVQEdit& Pos) const override { SyncBlockPos(chain_, Pos); }
  TVQEditorDataPtr CopyRange(const PosVQEdit&, int64_t) const override { return nullptr; }
  void GetRangeBytes(const PosVQEdit&, ByteString&, int64_t) const override {}
  bool RangesEqual(const PosVQEdit&, const PosVQEdit&, int64_t, int64_t) const override { return false; }
  bool SameContent(const TVQEditorData&) const override { return false; }
  void WriteToStream(TStream&) const override {}
  int64_t WriteRangeToStream(TStream&, const PosVQEdit&, int64_t) const override { return 0; }
  ByteString GetClipboardHandle(bool, uint8_t, uint8_t) const override { return {}; }
  void TruncateToWholeChars() override { Size = chain_.Size = Size - Size % FixedCharWidth; }
  void WriteToXML(TVQXMLWriter&, bool) const override {}

 private:
  friend class TVQEditorDataByteReader<TTestBlockReader, TVQEditorDataBinaryReadOnly>;
  static constexpr TUtf8BackAlign kUtf8BackAlign = TUtf8BackAlign::OneCharBack;
  TBlockFetch FetchAt(const PosVQEdit& Pos) const { return TBlockFetch(chain_, Pos); }
  void StorePos(const TBlockFetch& f, PosVQEdit& Pos) const { f.StoreTo(Pos); }

  TMemoryStream stream_;
  TVQBlockChain chain_;
};

// The storages a reading test runs through.
enum class TByteStorage { Memory, Window, Blocks, BackedBlocks };

inline const char* StorageName(TByteStorage s) {
  switch (s) {
    case TByteStorage::Memory: return "memory buffer";
    case TByteStorage::Window: return "stream reader";
    case TByteStorage::Blocks: return "memory blocks";
    case TByteStorage::BackedBlocks: return "stream blocks";
  }
  return "";
}

constexpr TByteStorage kAllStorages[] = {TByteStorage::Memory, TByteStorage::Window, TByteStorage::Blocks,
                                         TByteStorage::BackedBlocks};

// A read-only buffer of the storage kind over Bytes; the stream reader's stream lives with the holder.
struct TByteBufferHolder {
  std::unique_ptr<TMemoryStream> Stream;
  TVQEditorDataPtr Buffer;
  TVQEditorDataBinary& operator*() const { return static_cast<TVQEditorDataBinary&>(*Buffer); }
  TVQEditorDataBinary* operator->() const { return static_cast<TVQEditorDataBinary*>(Buffer.get()); }
};

inline TByteBufferHolder MakeByteBuffer(TByteStorage Kind, const std::string& Bytes, TVQEditDataFormat Format,
                                        int32_t WindowSize = 16) {
  TByteBufferHolder h;
  switch (Kind) {
    case TByteStorage::Memory: h.Buffer = TVQEditorDataBigBuffer::CreateFromEncoded(Bytes, Format); break;
    case TByteStorage::Window:
      h.Stream = std::make_unique<TMemoryStream>(Bytes);
      h.Buffer = std::make_unique<TVQEditorDataStreamReader>(*h.Stream, 0, static_cast<int64_t>(Bytes.size()), Format,
                                                             false, WindowSize);
      break;
    case TByteStorage::Blocks:
      h.Buffer = std::make_unique<TTestBlockReader>(Bytes, Format, std::vector<int>{1, 3, 2, 5, 4}, false);
      break;
    case TByteStorage::BackedBlocks:
      h.Buffer = std::make_unique<TTestBlockReader>(Bytes, Format, std::vector<int>{7, 2, 11, 1}, true);
      break;
  }
  return h;
}

// A position at Offset, placed in Buffer.
inline PosVQEdit PosIn(const TVQEditorData& Buffer, int64_t Offset) {
  PosVQEdit p;
  p.Offset = Offset;
  Buffer.InitPos(p);
  return p;
}

// Reading a whole buffer: the characters and the offset after each.
struct TReadTrace {
  std::u16string Chars;
  std::vector<int64_t> Offsets;
  bool operator==(const TReadTrace&) const = default;
};

inline TReadTrace ReadForward(const TVQEditorData& b) {
  TReadTrace t;
  PosVQEdit p = PosIn(b, 0);
  while (p.Offset < b.Size) {
    t.Chars += b.ReadNextChar(p);
    t.Offsets.push_back(p.Offset);
  }
  return t;
}

inline TReadTrace ReadBackward(const TVQEditorData& b) {
  TReadTrace t;
  PosVQEdit p = PosIn(b, b.Size);
  while (p.Offset > 0) {
    t.Chars += b.ReadPrevChar(p);
    t.Offsets.push_back(p.Offset);
  }
  return t;
}

// Random bytes from a fixed seed.
inline std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}
