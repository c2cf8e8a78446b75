// Test doubles and helpers of the matcher tests: a read-only byte buffer (one byte per character, decoded
// as raw bytes or through a single-byte code page, or UTF-8 for characters of the Basic Multilingual Plane)
// that counts its character reads and can pretend to be of variable width, so the generic reading paths of
// the matcher are exercised next to the direct UTF-16 string path; and helpers that run a pattern and list
// its matches.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pattern/VQPatternBuilder.h"
#include "pattern/VQPatternMatcher.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQStringTools.h"
#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataUnicodeString.h"

class TPatternTestBytes : public TVQEditorDataBinaryReadOnly {
 public:
  // variableWidth reports FixedCharWidth 0 (the content is still one byte per character).
  TPatternTestBytes(std::string bytes, TVQEditDataFormat format, bool variableWidth = false)
      : bytes_(std::move(bytes)) {
    Size = static_cast<int64_t>(bytes_.size());
    DataFormat = format;
    ApplyFormat();
    if (variableWidth) FixedCharWidth = 0;
  }
  ~TPatternTestBytes() override { StopWorkers(); }

  mutable int64_t Reads = 0;  // characters and bytes read one at a time

  void InitPos(PosVQEdit&) const override {}
  void SyncPos(PosVQEdit&) const override {}
  char16_t ReadNextChar(PosVQEdit& p) const override {
    ++Reads;
    if (DataFormat != kUtf8) return Decode(bytes_[p.Offset++]);
    const auto b = [&](int64_t i) { return static_cast<uint8_t>(bytes_[i]); };
    const uint8_t lead = b(p.Offset);
    const int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    char16_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : lead & 0x0F;
    for (int i = 1; i < n; ++i) c = static_cast<char16_t>(c << 6 | (b(p.Offset + i) & 0x3F));
    p.Offset += n;
    return c;
  }
  char16_t ReadPrevChar(PosVQEdit& p) const override {
    if (DataFormat != kUtf8) {
      ++Reads;
      return Decode(bytes_[--p.Offset]);
    }
    do --p.Offset;
    while ((static_cast<uint8_t>(bytes_[p.Offset]) & 0xC0) == 0x80);
    PosVQEdit q = p;
    return ReadNextChar(q);
  }
  void SkipForward(PosVQEdit& p, int64_t n) const override {
    for (; n > 0 && p.Offset < Size; --n) DataFormat == kUtf8 ? Step(p, 1) : void(++p.Offset);
  }
  void SkipBackward(PosVQEdit& p, int64_t n) const override {
    for (; n > 0 && p.Offset > 0; --n) DataFormat == kUtf8 ? Step(p, -1) : void(--p.Offset);
  }
  bool ReadNextByte(PosVQEdit& p, uint8_t& b) const override {
    if (DataFormat == kUtf8) {
      const char16_t c = ReadNextChar(p);
      b = static_cast<uint8_t>(c);
      return c < 256;
    }
    ++Reads;
    b = static_cast<uint8_t>(bytes_[p.Offset++]);
    return true;
  }
  bool ReadPrevByte(PosVQEdit& p, uint8_t& b) const override {
    if (DataFormat == kUtf8) {
      const char16_t c = ReadPrevChar(p);
      b = static_cast<uint8_t>(c);
      return c < 256;
    }
    ++Reads;
    b = static_cast<uint8_t>(bytes_[--p.Offset]);
    return true;
  }
  void AlignPos(PosVQEdit& p, bool) const override { p.Offset = std::clamp<int64_t>(p.Offset, 0, Size); }
  TVQEditorDataPtr CopyRange(const PosVQEdit& p, int64_t stop) const override {
    const int64_t a = std::min(p.Offset, stop), b = std::max(p.Offset, stop);
    return std::make_unique<TPatternTestBytes>(bytes_.substr(a, b - a), DataFormat);
  }
  void GetRangeBytes(const PosVQEdit& p, ByteString& bytes, int64_t stop) const override {
    bytes = bytes_.substr(p.Offset, stop - p.Offset);
  }
  bool RangesEqual(const PosVQEdit& a, const PosVQEdit& b, int64_t stopA, int64_t stopB) const override {
    const int64_t n = stopA - a.Offset;
    if (stopB - b.Offset < n) return false;
    return bytes_.compare(a.Offset, n, bytes_, b.Offset, n) == 0;
  }
  bool SameContent(const TVQEditorData& other) const override {
    auto* o = dynamic_cast<const TPatternTestBytes*>(&other);
    return o && o->bytes_ == bytes_;
  }
  void WriteToStream(TStream&) const override {}
  int64_t WriteRangeToStream(TStream&, const PosVQEdit&, int64_t) const override { return 0; }
  ByteString GetClipboardHandle(bool, uint8_t, uint8_t) const override { return bytes_; }
  void TruncateToWholeChars() override {}
  bool MatchBytes(std::string_view s, PosVQEdit& p, int64_t limit) const override { return Match(s, p, limit, false); }
  bool MatchBytesIgnoreCase(std::string_view s, PosVQEdit& p, int64_t limit) const override {
    return Match(s, p, limit, true);
  }
  int64_t FindBytes(std::string_view s, PosVQEdit& p, int64_t limit) const override { return Find(s, p, limit, false); }
  int64_t FindBytesIgnoreCase(std::string_view s, PosVQEdit& p, int64_t limit) const override {
    return Find(s, p, limit, true);
  }
  void WriteToXML(TVQXMLWriter&, bool) const override {}

 private:
  static constexpr TVQEditDataFormat kUtf8 = 1;
  void Step(PosVQEdit& p, int direction) const {
    if (direction > 0) {
      ReadNextChar(p);
    } else {
      do --p.Offset;
      while ((static_cast<uint8_t>(bytes_[p.Offset]) & 0xC0) == 0x80);
    }
  }
  char16_t Decode(char b) const {
    const auto u = static_cast<uint8_t>(b);
    return SingleByteDataFormats.Contains(DataFormat) ? DecodeSingleByte(u, DataFormat) : u;
  }
  static char Fold(char c, bool ic) { return ic && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
  bool Match(std::string_view s, PosVQEdit& p, int64_t limit, bool ic) const {
    const int64_t n = static_cast<int64_t>(s.size());
    const int64_t start = limit >= p.Offset ? p.Offset : p.Offset - n;
    if (start < std::min(limit, p.Offset) || start + n > std::max(limit, p.Offset)) return false;
    for (int64_t i = 0; i < n; ++i)
      if (Fold(bytes_[start + i], ic) != s[i]) return false;
    p.Offset = limit >= p.Offset ? start + n : start;
    return true;
  }
  int64_t Find(std::string_view s, PosVQEdit& p, int64_t limit, bool ic) const {
    for (int64_t at = p.Offset; at + static_cast<int64_t>(s.size()) <= limit; ++at) {
      PosVQEdit q;
      q.Offset = at;
      if (Match(s, q, limit, ic)) {
        p = q;
        return at;
      }
    }
    p.Offset = limit;
    return -1;
  }
  std::string bytes_;
};

// A match as character indexes [Start, End) of a UTF-16 text (or byte indexes of a byte text).
using TSpan = std::pair<int64_t, int64_t>;

// Every match of FindFirst and then FindNext (at most limit of them), in units of width bytes.
inline std::vector<TSpan> AllMatches(TPatternMatcher& m, TVQEditorData& data, int width, int limit = 100) {
  std::vector<TSpan> spans;
  for (bool found = m.FindFirst(&data); found && limit-- > 0; found = m.FindNext())
    spans.emplace_back(m.MatchStart.Offset / width, m.MatchEnd.Offset / width);
  return spans;
}

// Every match, as character indexes of a UTF-8 text.
inline std::vector<TSpan> AllMatchesUtf8(TPatternMatcher& m, TPatternTestBytes& data, std::u16string_view text) {
  std::vector<int64_t> charAt(data.Size + 1, -1);  // byte offset -> character index
  int64_t offset = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    charAt[offset] = static_cast<int64_t>(i);
    if (i < text.size()) offset += text[i] < 0x80 ? 1 : text[i] < 0x800 ? 2 : 3;
  }
  std::vector<TSpan> spans;
  int limit = 100;
  for (bool found = m.FindFirst(&data); found && limit-- > 0; found = m.FindNext())
    spans.emplace_back(charAt[m.MatchStart.Offset], charAt[m.MatchEnd.Offset]);
  return spans;
}

// For each byte offset of data that ends a code unit (0 included), the number of code units read up to it (-1
// elsewhere): matches in a byte buffer as code-unit indexes of the text it stores.
inline std::vector<int64_t> UnitIndexes(const TVQEditorData& data) {
  std::vector<int64_t> unitAt(static_cast<size_t>(data.Size) + 1, -1);
  PosVQEdit p;
  int64_t unit = 0;
  unitAt[0] = 0;
  while (p.Offset < data.Size) {
    data.ReadNextChar(p);
    unitAt[static_cast<size_t>(p.Offset)] = ++unit;
  }
  return unitAt;
}

// The matches of a built pattern in a UTF-16 text.
inline std::vector<TSpan> MatchesIn(std::unique_ptr<TPattern> pattern, std::u16string text) {
  TPatternMatcher m(std::move(pattern));
  TVQEditorDataUnicodeString data(std::move(text));
  return AllMatches(m, data, 2);
}
