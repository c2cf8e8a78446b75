// Test fixtures for the byte buffers: the three storages that share the reading rules, built over the same
// bytes, so that every rule can be run through each and the buffers compared with one another.
//
// The stream reader gets a window of 16 bytes unless a test wants more, so that refills happen everywhere; the
// block buffer gets blocks of chosen, uneven lengths, so that seams fall everywhere, either all in memory or
// unloaded in a memory stream and read through the block cache.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/VQXMLwrite.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataStreamReader.h"

// A block buffer over Bytes cut into blocks whose lengths run through Lengths in turn, so that seams fall where a
// test wants them (the buffer's own edits make full blocks). Backed: the blocks are unloaded blocks of a stream
// holding Bytes, read through the block cache (RandomAccess as given); otherwise memory blocks.
inline TVQEditorDataBufferedPtr MakeBlockBuffer(const std::string& Bytes, TVQEditDataFormat Format,
                                                const std::vector<int>& Lengths, bool Backed,
                                                bool RandomAccess = true) {
  auto b = std::make_unique<TVQEditorDataBuffered>();
  b->DataFormat = Format;
  b->ApplyFormat();
  if (Backed) {
    b->SetBackingStream(std::make_unique<TMemoryStream>(Bytes));
    b->RandomAccess = RandomAccess;
  }
  size_t at = 0, i = 0;
  while (at < Bytes.size()) {
    const auto n = static_cast<int32_t>(std::min<size_t>(Lengths[i++ % Lengths.size()], Bytes.size() - at));
    auto* block = new TVQDataBuffer(b->LastBlock, Backed ? 0 : n, Backed ? static_cast<int64_t>(at) : -1);
    if (!Backed) std::memcpy(block->Bytes.get(), Bytes.data() + at, static_cast<size_t>(n));
    block->Length = n;
    if (!b->FirstBlock) b->FirstBlock = block;
    b->LastBlock = block;
    at += static_cast<size_t>(n);
  }
  b->Size = static_cast<int64_t>(Bytes.size());
  return b;
}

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
    case TByteStorage::Blocks: h.Buffer = MakeBlockBuffer(Bytes, Format, {1, 3, 2, 5, 4}, false); break;
    case TByteStorage::BackedBlocks: h.Buffer = MakeBlockBuffer(Bytes, Format, {7, 2, 11, 1}, true); break;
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

// A byte buffer's XML form inside an element "data".
inline std::string XmlOf(const TVQEditorDataBinary& b, bool base64) {
  TMemoryStream out;
  TVQXMLWriter w(out, false);
  w.WriteOpeningTag("data");
  b.WriteToXML(w, base64);
  w.WriteClosingTag("data");
  w.Flush();
  return out.Bytes();
}

// Random bytes from a fixed seed.
inline std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// A whole text through glibc; nothing when glibc rejects any of it or has no such converter.
inline std::optional<std::string> Glibc(const char* from, const char* to, const std::string& bytes) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in = bytes, out(bytes.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0 &&
                  iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}
