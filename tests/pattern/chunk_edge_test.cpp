// The start scans read the bytes in chunks (the scan windows of the reader and the block buffer, which double from
// the scan's start, and the memory buffer's chunks between two looks at the abort flag). A character whose bytes
// straddle such an edge must be read as the whole character: a scan that resumed on a later byte of it would
// report a match inside it (the A0 of "à" as a no-break space, the 85 of "ゅ" as a line end). Each text here puts
// a character of several bytes across every edge, at every offset of its bytes, in every buffer and multi-byte
// format; the matches must be those of the plain reading and, in the Unicode formats, PCRE2's.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <gtest/gtest.h>
#include <pcre2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../textbuffer/decode_buffers.h"
#include "PatternTestBuffers.h"
#include "pcre2_spans.h"
#include "regex_support.h"
#include "scan_matches.h"
#include "text/VQEditDataFormats.h"

namespace chunk_edge_test {

using namespace regextest;

namespace {

using scantest::Matches;
using scantest::TFound;

// The offsets where a scan from offset 0 changes chunks: the windows of the reader and the block buffer (the first
// one small, each next one twice as large up to the largest), and the memory buffer's fixed chunks.
std::vector<int64_t> ChunkEdges(int64_t size) {
  std::vector<int64_t> edges;
  for (int64_t at = 0, window = kFirstByteWindow; at + window < size; window = std::min(2 * window, kByteScanWindow))
    edges.push_back(at += window);
  for (int64_t at = kScanChunk; at < size; at += kScanChunk) edges.push_back(at);
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

// A format and the encoded characters of several bytes put across the edges (each starting `before` bytes ahead
// of an edge, for every before from the unit's width up to the character's length less one unit).
struct TEdgeFormat {
  const char* name;
  std::string filler;  // one "a"
  std::vector<std::string> chars;
  bool unicode;  // PCRE2 reads the text too
};

const TEdgeFormat kFormats[] = {
    {"utf8",
     "a",
     {"\xC3\xA0", "\xD1\x85", "\xC4\xBC", "\xE3\x82\x85", "\xE2\x80\xA8", "\xF0\x9F\x98\x80", "\xF0\x9F\x9A\x80"},
     true},
    {"utf16le", std::string("a\0", 2), {std::string("\x3D\xD8\x00\xDE", 4), std::string("\x3D\xD8\x80\xDE", 4)}, true},
    {"utf16be", std::string("\0a", 2), {std::string("\xD8\x3D\xDE\x00", 4), std::string("\xD8\x3D\xDE\x80", 4)}, true},
    // Double-byte code pages whose second bytes may be ASCII: "ア" and "ソ" (83 41, 83 5C), "一" and "功".
    {"win932", "a", {"\x83\x41", "\x83\x5C"}, false},
    {"win950", "a", {"\xA4\x40", "\xA5\x5C"}, false},
    {"win936", "a", {"\x81\x40", "\x81\x5C"}, false},
    {"euc-jp", "a", {"\xA4\xA2", "\x8E\xB1", "\x8F\xB0\xA1"}, false},
};

// The regexes: each one would match a byte (or code unit) inside one of the characters when read on its own.
const char* const kRegexes[] = {
    "\\s",      "(?m)$",    "\\p{N}",    "[\\x{80}-\\x{BF}]",     "\\x{85}|\\x{A0}",  "[^a]", "\\W\\w?", "a\\W",
    "[@A\\\\]", "\\\\|A|@", "(?<=\\W)a", "[\\x{DC00}-\\x{DFFF}]", "\xF0\x9F\x9A\x80", "\\d",
};

// Filler with c put across every edge, starting before bytes ahead of it. One character per text: a match
// moves the start of the next scan, and with it the edges after it, so a character that one regex matches
// leaves the other regexes to test the edges with it.
std::string EdgeText(const TEdgeFormat& f, const std::string& c, int64_t size, int before) {
  std::string bytes;
  const int64_t units = size / static_cast<int64_t>(f.filler.size());
  for (int64_t i = 0; i < units; ++i) bytes += f.filler;
  int64_t free = 0;  // the first offset not yet taken by a character
  for (const int64_t edge : ChunkEdges(size)) {
    const int64_t at = edge - before;
    if (at < free || at + static_cast<int64_t>(c.size()) > static_cast<int64_t>(bytes.size())) continue;
    bytes.replace(static_cast<size_t>(at), c.size(), c);
    free = at + static_cast<int64_t>(c.size());
  }
  return bytes;
}

// The buffer of a storage kind over bytes; blocks of a few kilobytes (of odd sizes, so that characters straddle
// their seams as well) keep the plain reading of a long text quick.
TByteBufferHolder EdgeBuffer(TByteStorage storage, const std::string& bytes, TVQEditDataFormat format) {
  if (storage != TByteStorage::Blocks && storage != TByteStorage::BackedBlocks)
    return MakeByteBuffer(storage, bytes, format, 4096);
  TByteBufferHolder h;
  h.Buffer = MakeBlockBuffer(bytes, format, {4093, 1021, 8191}, storage == TByteStorage::BackedBlocks);
  return h;
}

void CompareAcrossEdges(int64_t size, const std::vector<TByteStorage>& storages,
                        const std::vector<std::string>& regexes, bool withPcre2) {
  TRegexParser parser(false, false, false);
  for (const TEdgeFormat& f : kFormats) {
    const TVQEditDataFormat format = DataFormatFromName(W(f.name));
    const int unit = static_cast<int>(f.filler.size());
    for (const std::string& c : f.chars) {
      for (int before = unit; before < static_cast<int>(c.size()); before += unit) {
        const std::string bytes = EdgeText(f, c, size, before);
        for (const TByteStorage storage : storages) {
          TByteBufferHolder data = EdgeBuffer(storage, bytes, format);
          const int64_t end = data->Size;
          const std::vector<int64_t> unitAt = UnitIndexes(*data);
          const std::u16string text = withPcre2 && f.unicode ? pcre2spans::BufferText(*data) : std::u16string();
          for (const std::string& regex : regexes) {
            SCOPED_TRACE(std::string(f.name) + " " + StorageName(storage) + " /" + regex + "/ character " +
                         std::to_string(&c - f.chars.data()) + " starting " + std::to_string(before) +
                         " bytes before each edge");
            std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
            const std::vector<TFound> fast = Matches(*pattern, *data, true, 0, end, end);
            ASSERT_EQ(fast, Matches(*pattern, *data, false, 0, end, end));
            if (text.empty()) continue;
            const std::vector<TSpan> theirs = pcre2spans::Pcre2Spans(regex, text, PCRE2_NEWLINE_ANY);
            if (theirs == std::vector<TSpan>{{-1, -1}}) continue;
            std::vector<TSpan> ours;
            for (const TFound& m : fast)
              ours.emplace_back(unitAt[static_cast<size_t>(m.start)], unitAt[static_cast<size_t>(m.end)]);
            ASSERT_EQ(ours, theirs);
          }
        }
      }
    }
  }
}

}  // namespace

TEST(ChunkEdges, CharactersAcrossTheScanWindowsAndChunksAreReadWhole) {
  // Past the reader's windows up to the largest and the memory buffer's first chunk.
  CompareAcrossEdges(kByteScanWindow + 2000, {std::begin(kAllStorages), std::end(kAllStorages)},
                     {std::begin(kRegexes), std::end(kRegexes)}, true);
}

// The memory buffer's chunks far into a large file (the sixteenth edge lies at one mebibyte).
TEST(ChunkEdges, CharactersAcrossTheChunksOfALargeMemoryBufferAreReadWhole) {
  CompareAcrossEdges(16 * kScanChunk + 64, {TByteStorage::Memory}, {"\\s", "(?m)$", "\\p{N}", "[\\x{80}-\\x{BF}]"},
                     false);
}

// The cases first reported: "à" at the end of the reader's first window and of the memory buffer's first chunk, its
// second byte read as a no-break space; "х" there, its second byte read as a line end.
TEST(ChunkEdges, ALetterAtTheFirstEdgeIsNotReadAsASpaceOrALineEnd) {
  TRegexParser parser(false, false, false);
  struct TCase {
    int64_t before;
    const char* letter;
    const char* regex;
  };
  const TCase kCases[] = {{255, "\xC3\xA0", "\\s"},
                          {kScanChunk - 1, "\xC3\xA0", "\\s"},
                          {255, "\xD1\x85", "(?m)$"},
                          {kScanChunk - 1, "\xD1\x85", "(?m)$"}};
  for (const TCase& c : kCases) {
    const std::string bytes = std::string(static_cast<size_t>(c.before), 'a') + c.letter + "b";
    for (const TByteStorage storage : kAllStorages) {
      SCOPED_TRACE(std::string(StorageName(storage)) + " " + c.regex + " after " + std::to_string(c.before));
      TByteBufferHolder data = EdgeBuffer(storage, bytes, DataFormatFromName(u"utf8"));
      std::unique_ptr<TPattern> pattern = parser.ParseString(W(c.regex), nullptr);
      const std::vector<TFound> found = Matches(*pattern, *data, true, 0, data->Size, data->Size);
      EXPECT_TRUE(found.empty() || found.front().start == data->Size) << found.front().start;
    }
  }
}

}  // namespace chunk_edge_test
