// Lazy spans to a literal ("/\*.*?\*/") over the stream reader and the block buffer, whose bytes the matcher reads
// stretch by stretch in place: the reader's window, each block. The span jumps to the next occurrence of its literal
// or the next character it does not read; an occurrence or a stop that lies across a seam (a block's end, the
// window's end) must still end the jump there, or the match runs on to a later end (or misses). The texts put the
// literal's bytes, line breaks and characters of several bytes across every seam of small blocks and windows, at
// every offset; the matches must be PCRE2's.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <gtest/gtest.h>
#include <pcre2.h>

#include <string>
#include <vector>

#include "../textbuffer/decode_buffers.h"
#include "PatternTestBuffers.h"
#include "pcre2_spans.h"
#include "regex_support.h"
#include "scan_matches.h"
#include "text/VQEditDataFormats.h"

namespace {

// PCRE2 reads CR and LF as the line breaks that "." refuses, as ours does in these texts.

// The stretch sizes: the reader's window, and the blocks' lengths in turn (uneven, so the ends fall everywhere).
constexpr int32_t kSpanReaderWindow = 23;
const std::vector<int> kSpanBlockLengths = {23, 17, 29, 64};

// The offsets where the blocks end, in the first `size` bytes.
std::vector<int64_t> SpanBlockEnds(int64_t size) {
  std::vector<int64_t> ends;
  int64_t at = 0;
  for (size_t i = 0; at < size; ++i) ends.push_back(at += kSpanBlockLengths[i % kSpanBlockLengths.size()]);
  return ends;
}

struct TSpanCase {
  const char* regex;
  const char* open;                  // what starts a span
  const char* close;                 // what ends it
  std::vector<std::string> inserts;  // what is put across the seams
};

// A span that puts `insert` (the close, part of it, a line break, a character of several bytes) at `at` and closes a
// little later, then a short span.
void AddSpan(std::string& text, const TSpanCase& c, const std::string& insert, int64_t at) {
  text += c.open;
  while (static_cast<int64_t>(text.size()) < at) text += static_cast<char>('a' + text.size() % 7);
  text += insert + " x " + c.close + " " + c.open + "k" + c.close + " ";
}

// For the blocks: a span before each block end, with insert across the end, starting `before` bytes ahead of it.
std::string SpansAcrossEnds(const std::vector<int64_t>& ends, const TSpanCase& c, const std::string& insert,
                            int before) {
  std::string text;
  const auto open = static_cast<int64_t>(std::string(c.open).size());
  for (const int64_t end : ends)
    if (end - before >= static_cast<int64_t>(text.size()) + open + 1) AddSpan(text, c, insert, end - before);
  return text;
}

// For the reader, whose window moves with the reading (a scan refills it from where it reads on): spans of every
// length up to three windows, one after the other, so that insert falls at every place of a window.
std::string SpansOfEveryLength(const TSpanCase& c, const std::string& insert) {
  std::string text;
  const auto open = static_cast<int64_t>(std::string(c.open).size());
  for (int64_t length = 1; length <= 3 * kSpanReaderWindow; ++length)
    AddSpan(text, c, insert, static_cast<int64_t>(text.size()) + open + length);
  return text;
}

const TSpanCase kSpanCases[] = {
    // The comment span without and with dot-all: the close, its first byte alone, line breaks (CR LF split too),
    // a no-break space and a line separator of several bytes, which the dot reads.
    {"/\\*.*?\\*/", "/*", "*/", {"*/", "*", "\r\n", "\n", "\xC2\xA0", "\xE2\x80\xA8", "**/"}},
    {"(?s)/\\*.*?\\*/", "/*", "*/", {"*/", "*", "\r\n", "\xC2\xA0", "\xE2\x80\xA8", "**/"}},
    // A longer literal of several bytes per character, and a case-insensitive one, across the ends.
    {"(?s)<<.*?é»é", "<<", "é»é", {"é»é", "»é", "é»", "\xE2\x80\xA8"}},
    {"(?i)begin.*?END", "begin", "END", {"end", "EnD", "\n", "en"}},
    // A negated class with one stop, which the span jumps to as it does to the literal; a stop of several bytes,
    // where the jump ends at every byte beyond ASCII.
    {"\"[^\"]*?\";", "\"", "\";", {"\";", "\"", ";", "\xC3\xA9"}},
    {"«[^»]*?»!", "«", "»!", {"»!", "»", "!", "é", "\xE2\x80\xA8"}},
};

// Bytes as text with the control characters and the bytes beyond ASCII written in hexadecimal.
std::string Shown(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    out += b >= 0x20 && b < 0x7F ? std::string(1, c) : "\\x" + regextest::Hex(b);
  }
  return out;
}

}  // namespace

TEST(LazySpanSeams, SpansThatEndAcrossASeamMatchAsPcre2Does) {
  TRegexParser parser(false, false, false);
  const TVQEditDataFormat utf8 = DataFormatFromName(u"utf8");
  const std::vector<int64_t> ends = SpanBlockEnds(6000);
  for (const TSpanCase& c : kSpanCases) {
    std::unique_ptr<TPattern> pattern = parser.ParseString(regextest::W(c.regex), nullptr);
    for (const std::string& insert : c.inserts) {
      for (const TByteStorage storage : {TByteStorage::Window, TByteStorage::Blocks, TByteStorage::BackedBlocks}) {
        const bool reader = storage == TByteStorage::Window;
        for (int before = 1; before <= (reader ? 1 : static_cast<int>(insert.size())); ++before) {
          const std::string bytes = reader ? SpansOfEveryLength(c, insert) : SpansAcrossEnds(ends, c, insert, before);
          TByteBufferHolder data =
              reader ? MakeByteBuffer(storage, bytes, utf8, kSpanReaderWindow)
                     : TByteBufferHolder{nullptr, MakeBlockBuffer(bytes, utf8, kSpanBlockLengths,
                                                                  storage == TByteStorage::BackedBlocks)};
          SCOPED_TRACE(std::string(StorageName(storage)) + " /" + c.regex + "/ insert \"" + Shown(insert) + "\"" +
                       (reader ? std::string() : " starting " + std::to_string(before) + " bytes before each end"));
          const std::vector<int64_t> unitAt = UnitIndexes(*data);
          std::vector<TSpan> ours;
          for (const scantest::TFound& m : scantest::Matches(*pattern, *data, true, 0, data->Size, data->Size))
            ours.emplace_back(unitAt[static_cast<size_t>(m.start)], unitAt[static_cast<size_t>(m.end)]);
          const std::vector<TSpan> theirs =
              pcre2spans::Pcre2Spans(c.regex, pcre2spans::BufferText(*data), PCRE2_NEWLINE_ANYCRLF);
          ASSERT_FALSE(theirs.empty());
          ASSERT_EQ(ours, theirs);
        }
      }
    }
  }
}

// A span that starts in one block (or window) and ends many later (a comment longer than the reader's window and than
// several blocks), with and without a stop on the way, in the three byte buffers alike.
TEST(LazySpanSeams, ASpanAcrossManySeamsEndsAtTheFirstCloseOrStop) {
  TRegexParser parser(false, false, false);
  const TVQEditDataFormat utf8 = DataFormatFromName(u"utf8");
  const std::string body(500, 'b');
  struct TLong {
    std::string text;
    const char* regex;
    std::vector<TSpan> matches;  // byte spans
  };
  const TLong kLongSpans[] = {
      {"x /* " + body + " * / */ y */", "/\\*.*?\\*/", {{2, 512}}},
      {"x /* " + body + "\n" + body + " */ /**/", "/\\*.*?\\*/", {{1010, 1014}}},
      {"x /* " + body + "\n" + body + " */ /**/", "(?s)/\\*.*?\\*/", {{2, 1009}, {1010, 1014}}},
      {"x /* " + body + "é" + body + " */", "/\\*.*?\\*/", {{2, 1010}}},
      {"x /* " + body, "(?s)/\\*.*?\\*/", {}},
  };
  for (const TLong& c : kLongSpans) {
    for (const TByteStorage storage : kAllStorages) {
      SCOPED_TRACE(std::string(StorageName(storage)) + " /" + c.regex + "/ over " + std::to_string(c.text.size()) +
                   " bytes");
      TByteBufferHolder data = MakeByteBuffer(storage, c.text, utf8, kSpanReaderWindow);
      std::unique_ptr<TPattern> pattern = parser.ParseString(regextest::W(c.regex), nullptr);
      std::vector<TSpan> found;
      for (const scantest::TFound& m : scantest::Matches(*pattern, *data, true, 0, data->Size, data->Size))
        found.emplace_back(m.start, m.end);
      EXPECT_EQ(found, c.matches);
    }
  }
}
