// Drives the character reading rules of the multi-byte, escape, Indic and Vietnamese formats the way the
// buffers do, and records what they read: each character with the byte range it took.
//
// A reader kind bundles whole-content forward reading, backward reading and alignment for one way of
// fetching bytes; every table and property test runs once per kind, so a fault in how one cursor reaches its
// bytes shows up as a difference between kinds. Forward reading walks one cursor from the start, backward
// reading one cursor from the end, as a search does; alignment starts a fresh cursor at P.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ChunkFetch.h"
#include "textbuffer/VQEditDataDecodeCJK.h"
#include "textbuffer/VQEditDataDecodeEscapeIndic.h"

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

template <class F>
char16_t ReadNextFor(F& fetch, TVQEditDataFormat format, uint8_t b0) {
  return IsCJKReadingFormat(format) ? ReadNextCharCJK(fetch, format, b0) : ReadNextCharEscapeIndic(fetch, format, b0);
}

template <class F>
char16_t ReadPrevFor(F& fetch, TVQEditDataFormat format, uint8_t c) {
  return IsCJKReadingFormat(format) ? ReadPrevCharCJK(fetch, format, c) : ReadPrevCharEscapeIndic(fetch, format, c);
}

// Every character from the start to the end. A read that does not move forward is a failure (and stops).
template <class F>
std::vector<TReadChar> ReadAllForward(TVQEditDataFormat format, std::string_view bytes) {
  std::vector<TReadChar> out;
  F fetch(bytes);
  while (fetch.Offset() < fetch.Size()) {
    const int64_t start = fetch.Offset();
    const char16_t c = ReadNextFor(fetch, format, fetch.FetchNextByte());
    out.push_back({c, start, fetch.Offset()});
    if (fetch.Offset() <= start) {
      ADD_FAILURE() << "forward read at " << start << " did not move";
      break;
    }
  }
  return out;
}

// Every character from the end to the start, returned in text order.
template <class F>
std::vector<TReadChar> ReadAllBackward(TVQEditDataFormat format, std::string_view bytes) {
  std::vector<TReadChar> out;
  F fetch(bytes, static_cast<int64_t>(bytes.size()));
  while (fetch.Offset() > 0) {
    const int64_t end = fetch.Offset();
    const char16_t c = ReadPrevFor(fetch, format, fetch.FetchPrevByte());
    out.insert(out.begin(), {c, fetch.Offset(), end});
    if (fetch.Offset() >= end) {
      ADD_FAILURE() << "backward read at " << end << " did not move";
      break;
    }
  }
  return out;
}

// The aligned offset for 0 < p < size.
template <class F>
int64_t AlignAt(TVQEditDataFormat format, std::string_view bytes, int64_t p, bool forward) {
  F fetch(bytes, p);
  return IsCJKReadingFormat(format) ? AlignOffsetCJK(fetch, format, p, forward)
                                    : AlignOffsetEscapeIndic(fetch, format, p, forward);
}

struct TReaderKind {
  const char* Name;
  std::vector<TReadChar> (*Forward)(TVQEditDataFormat, std::string_view);
  std::vector<TReadChar> (*Backward)(TVQEditDataFormat, std::string_view);
  int64_t (*Align)(TVQEditDataFormat, std::string_view, int64_t, bool);
};

template <class F>
constexpr TReaderKind MakeReaderKind(const char* name) {
  return {name, &ReadAllForward<F>, &ReadAllBackward<F>, &AlignAt<F>};
}

// The memory cursor and the chunk chain.
inline std::vector<TReaderKind> AllReaderKinds() {
  return {MakeReaderKind<TBytesFetch>("Memory"), MakeReaderKind<TChunkFetch>("Chunks")};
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
