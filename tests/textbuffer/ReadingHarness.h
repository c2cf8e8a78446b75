// Reads content in the multi-byte, escape, Indic and Vietnamese formats the way the buffers do, and records
// what it read: each character with the byte range it took.
//
// A reader kind is one way of reaching the bytes: the memory cursor and a chunked cursor driven through the
// common reading rules directly, and the byte buffers themselves (the memory buffer, the stream reader with
// a 16-byte window, and blocks of uneven lengths in memory or loaded from a stream). Every table and property
// test runs once per kind, so a fault in how one class reaches its bytes shows up as a difference between
// kinds. Forward reading walks one position from the start, backward reading one from the end, as a search
// does; alignment starts from a position placed at P.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ChunkFetch.h"
#include "decode_buffers.h"
#include "textbuffer/VQEditDataDecode.h"

// One character as read: its code unit and the bytes [Start, End) it took.
struct TReadChar {
  char16_t Char;
  int64_t Start, End;
  bool operator==(const TReadChar&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TReadChar& c) {
  char buf[48];
  snprintf(buf, sizeof buf, "U+%04X@%lld..%lld", static_cast<unsigned>(c.Char), static_cast<long long>(c.Start),
           static_cast<long long>(c.End));
  return os << buf;
}

// One content opened for reading in one way.
class TOpenContent {
 public:
  virtual ~TOpenContent() = default;
  // Every character from the start to the end; a read that does not move is a failure (and stops).
  virtual std::vector<TReadChar> Forward() = 0;
  // Every character from the end to the start, returned in text order.
  virtual std::vector<TReadChar> Backward() = 0;
  // The offset that AlignPos gives for P.
  virtual int64_t Align(int64_t p, bool forward) = 0;

 protected:
  // False, with a test failure, when a read from `from` did not move in its direction.
  static bool Moved(int64_t from, int64_t to, bool forward) {
    if (forward ? to > from : to < from) return true;
    ADD_FAILURE() << "a read at " << from << " did not move";
    return false;
  }
};

// The common reading rules over a cursor of type F.
template <class F>
class TCursorContent final : public TOpenContent {
 public:
  TCursorContent(TVQEditDataFormat format, std::string bytes) : format_(format), bytes_(std::move(bytes)) {}

  std::vector<TReadChar> Forward() override {
    std::vector<TReadChar> out;
    F fetch(bytes_);
    while (fetch.Offset() < fetch.Size()) {
      const int64_t start = fetch.Offset();
      const char16_t c = ReadNextCharOf(fetch, format_);
      if (!Moved(start, fetch.Offset(), true)) break;
      out.push_back({c, start, fetch.Offset()});
    }
    return out;
  }
  std::vector<TReadChar> Backward() override {
    std::vector<TReadChar> out;
    F fetch(bytes_, static_cast<int64_t>(bytes_.size()));
    while (fetch.Offset() > 0) {
      const int64_t end = fetch.Offset();
      const char16_t c = ReadPrevCharOf(fetch, format_);
      if (!Moved(end, fetch.Offset(), false)) break;
      out.insert(out.begin(), {c, fetch.Offset(), end});
    }
    return out;
  }
  int64_t Align(int64_t p, bool forward) override {
    F fetch(bytes_, p);
    return AlignOffsetOf(fetch, TVQReadFormat{format_, 0, 4}, p, forward, TUtf8BackAlign::ToLeadByte);
  }

 private:
  TVQEditDataFormat format_;
  std::string bytes_;
};

// A byte buffer of one storage kind, read through its own operations.
template <TByteStorage Kind>
class TBufferContent final : public TOpenContent {
 public:
  TBufferContent(TVQEditDataFormat format, const std::string& bytes) : buffer_(MakeByteBuffer(Kind, bytes, format)) {}

  std::vector<TReadChar> Forward() override {
    std::vector<TReadChar> out;
    PosVQEdit pos = PosIn(*buffer_, 0);
    while (pos.Offset < buffer_->Size) {
      const int64_t start = pos.Offset;
      const char16_t c = buffer_->ReadNextChar(pos);
      if (!Moved(start, pos.Offset, true)) break;
      out.push_back({c, start, pos.Offset});
    }
    return out;
  }
  std::vector<TReadChar> Backward() override {
    std::vector<TReadChar> out;
    PosVQEdit pos = PosIn(*buffer_, buffer_->Size);
    while (pos.Offset > 0) {
      const int64_t end = pos.Offset;
      const char16_t c = buffer_->ReadPrevChar(pos);
      if (!Moved(end, pos.Offset, false)) break;
      out.insert(out.begin(), {c, pos.Offset, end});
    }
    return out;
  }
  int64_t Align(int64_t p, bool forward) override {
    PosVQEdit pos = PosIn(*buffer_, p);
    buffer_->AlignPos(pos, forward);
    return pos.Offset;
  }

 private:
  TByteBufferHolder buffer_;
};

struct TReaderKind {
  const char* Name;
  std::unique_ptr<TOpenContent> (*Open)(TVQEditDataFormat format, const std::string& bytes);

  std::vector<TReadChar> Forward(TVQEditDataFormat format, const std::string& bytes) const {
    return Open(format, bytes)->Forward();
  }
  std::vector<TReadChar> Backward(TVQEditDataFormat format, const std::string& bytes) const {
    return Open(format, bytes)->Backward();
  }
  int64_t Align(TVQEditDataFormat format, const std::string& bytes, int64_t p, bool forward) const {
    return Open(format, bytes)->Align(p, forward);
  }
};

template <class Content>
std::unique_ptr<TOpenContent> OpenAs(TVQEditDataFormat format, const std::string& bytes) {
  return std::make_unique<Content>(format, bytes);
}

inline std::vector<TReaderKind> AllReaderKinds() {
  return {{"MemoryCursor", &OpenAs<TCursorContent<TBytesFetch>>},
          {"ChunkCursor", &OpenAs<TCursorContent<TChunkFetch>>},
          {"MemoryBuffer", &OpenAs<TBufferContent<TByteStorage::Memory>>},
          {"StreamReader", &OpenAs<TBufferContent<TByteStorage::Window>>},
          {"MemoryBlocks", &OpenAs<TBufferContent<TByteStorage::Blocks>>},
          {"StreamBlocks", &OpenAs<TBufferContent<TByteStorage::BackedBlocks>>}};
}

// Forward reading through the memory cursor, the reference the other kinds are held to.
inline std::vector<TReadChar> ReadForwardInMemory(TVQEditDataFormat format, const std::string& bytes) {
  return TCursorContent<TBytesFetch>(format, bytes).Forward();
}

// The code units of a reading, for comparisons with whole-string decoders.
inline std::u16string CharsOf(const std::vector<TReadChar>& read) {
  std::u16string s;
  for (const TReadChar& c : read) s += c.Char;
  return s;
}

// Bytes from hexadecimal pairs separated by spaces: "82 A0".
inline std::string HexBytes(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

// A reading case: each character with the number of bytes it takes, forward; Backward empty when backward
// reading gives the same characters and boundaries.
struct TReadCase {
  int Format;
  std::string Bytes;
  std::vector<std::pair<char16_t, int>> Forward;
  std::vector<std::pair<char16_t, int>> Backward = {};
};

inline std::vector<TReadChar> Segments(const std::vector<std::pair<char16_t, int>>& chars) {
  std::vector<TReadChar> out;
  int64_t at = 0;
  for (auto [c, length] : chars) {
    out.push_back({c, at, at + length});
    at += length;
  }
  return out;
}

inline void ExpectReads(const TReaderKind& kind, const TReadCase& r) {
  const TVQEditDataFormat format = static_cast<TVQEditDataFormat>(r.Format);
  EXPECT_EQ(kind.Forward(format, r.Bytes), Segments(r.Forward)) << "forward";
  EXPECT_EQ(kind.Backward(format, r.Bytes), Segments(r.Backward.empty() ? r.Forward : r.Backward)) << "backward";
}

inline void ExpectReads(const TReaderKind& kind, std::span<const TReadCase> cases) {
  for (const TReadCase& r : cases) {
    SCOPED_TRACE(testing::Message() << "format " << r.Format << " bytes " << testing::PrintToString(r.Bytes));
    ExpectReads(kind, r);
  }
}

// An alignment case: the targets of offset P forward and backward.
struct TAlignCase {
  int Format;
  std::string Bytes;
  int64_t P, Forward, Backward;
};

inline void ExpectAligns(const TReaderKind& kind, const TAlignCase& r) {
  const TVQEditDataFormat format = static_cast<TVQEditDataFormat>(r.Format);
  EXPECT_EQ(kind.Align(format, r.Bytes, r.P, true), r.Forward) << "forward from " << r.P;
  EXPECT_EQ(kind.Align(format, r.Bytes, r.P, false), r.Backward) << "backward from " << r.P;
}

inline void ExpectAligns(const TReaderKind& kind, std::span<const TAlignCase> cases) {
  for (const TAlignCase& r : cases) {
    SCOPED_TRACE(testing::Message() << "format " << r.Format << " bytes " << testing::PrintToString(r.Bytes));
    ExpectAligns(kind, r);
  }
}

inline void PrintTo(const TReaderKind& kind, std::ostream* os) { *os << kind.Name; }

inline std::string ReaderKindName(const ::testing::TestParamInfo<TReaderKind>& info) { return info.param.Name; }
