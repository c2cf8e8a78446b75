// The start scan over a chain of repeated one-character tokens ("\w{5}\s+\w{5}\s+\w{5}") must never change a
// result: it may only skip places where the attempt fails. Every regex runs once with the fast scans and once
// without over texts of short and long words (ASCII, é, ß, Ω, CJK, a character beyond the BMP, malformed UTF-8)
// between spaces of several kinds, in the formats and storages the scan applies to and in those it leaves to
// the other paths, with ranges and limits that cut the text.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "../textbuffer/decode_buffers.h"
#include "pattern/VQPatternByteScan.h"
#include "regex_support.h"
#include "scan_matches.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataUnicodeString.h"
#include "word_texts.h"

namespace shape_scan_test {

using namespace regextest;

namespace {

using scantest::MakeWords;
using scantest::Matches;
using scantest::TFound;

const char* const kShapeRegexes[] = {
    "\\w{5}\\s+\\w{5}\\s+\\w{5}",
    "\\w{5}\\s+\\w{5}",
    "\\w{5}\\s+(\\w{5})",
    "\\w{5}\\s+(\\w{2,3})\\b",
    // A first token of a variable count, bounded (a run longer than its most begins later) or not.
    "\\w+\\s+\\d{1,2}",
    "[a-zé]{2,4}\\s\\w{3}",
    "\\p{L}{3}[ \\t]+\\p{Lu}",
    "(?i)[A-Z]{5}\\s+\\w{5}",
    "[^\\s]{4}\\s+\\S{4}",
    // Lazy and possessive counts, a chain followed by more of the pattern, a chain longer than the scan measures.
    "\\w{2,}?\\s+\\w",
    "\\w{3}+\\s\\w",
    "\\w{5}\\s+\\w{5}(?:\\s+|$)",
    "\\w{2}\\s+\\w+\\s+\\w+\\s+\\w+\\s+\\w+",
    // Characters beyond ASCII as the chain's own characters, a pair among them.
    "[😀ßΩ]{1,2}\\s+\\w",
    "[中Ω]{2}\\s",
    "[\\x{3000}\\t]+\\w{5}",
    "[ﬀé]{2}\\d",
};

}  // namespace

// Over the memory buffer (UTF-8, code pages, UTF-16 LE read as UTF-16 text) and over the UTF-16 string buffer.
TEST(ShapeScan, ChainsFindWhatThePlainReadingFinds) {
  TRegexParser parser(false, false, false);
  for (const char* name : {"utf8", "win1252", "8859-2", "utf16le"}) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    // Long enough to cross the chunks in which the scan looks at the abort flag.
    const std::string bytes = MakeWords(format, 2 * kScanChunk + 77, 5);
    auto data = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, format);
    const int64_t size = data->Size;
    auto boundary = [&](int64_t offset) {
      PosVQEdit p;
      p.Offset = offset;
      data->AlignPos(p, false);
      return p.Offset;
    };
    const int64_t from = boundary(3), mid = boundary(kScanChunk + 11);
    for (const char* regex : kShapeRegexes) {
      SCOPED_TRACE(std::string(name) + " " + regex);
      std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
      const std::vector<TFound> plain = Matches(*pattern, *data, false, 0, size, size);
      EXPECT_EQ(Matches(*pattern, *data, true, 0, size, size), plain);
      if (format == DataFormatFromName(W("utf8"))) {
        // Each regex here does take the scan, and finds something.
        EXPECT_GE(pattern->MatcherHints.Shape.size(), 2u);
        EXPECT_FALSE(plain.empty());
      }
      // A range that ends inside the text, limits that end there too (a run cut short by them), one place.
      EXPECT_EQ(Matches(*pattern, *data, true, from, mid, size), Matches(*pattern, *data, false, from, mid, size));
      EXPECT_EQ(Matches(*pattern, *data, true, from, mid, mid), Matches(*pattern, *data, false, from, mid, mid));
      EXPECT_EQ(Matches(*pattern, *data, true, mid, mid, size), Matches(*pattern, *data, false, mid, mid, size));
    }
  }
  {
    // The string buffer, in ranges that begin and end between the halves of a surrogate pair too.
    const std::string bytes = MakeWords(DataFormatFromName(W("utf16le")), 2 * kScanChunk + 77, 11);
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    TVQEditorDataUnicodeString data(text);
    const int64_t size = data.Size;
    const int64_t pair = 2 * static_cast<int64_t>(text.find(u"😀"));
    for (const char* regex : kShapeRegexes) {
      SCOPED_TRACE(std::string("string ") + regex);
      std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
      EXPECT_EQ(Matches(*pattern, data, true, 0, size, size), Matches(*pattern, data, false, 0, size, size));
      EXPECT_EQ(Matches(*pattern, data, true, 6, size - 8, size - 4),
                Matches(*pattern, data, false, 6, size - 8, size - 4));
      EXPECT_EQ(Matches(*pattern, data, true, pair + 2, size, pair + 2 + kScanChunk),
                Matches(*pattern, data, false, pair + 2, size, pair + 2 + kScanChunk));
    }
  }
}

// The stream reader and the block buffers, scanned through windows: runs straddle the reader's window edges, the
// block seams and the scan's own windows (of one byte up to the largest), in random texts, in a code page, and in
// runs of letters and blanks longer than the bytes the scan holds beyond a window and than the window it measures a
// run on with, so that it goes on measuring in windows taken where a run reached the end of the bytes held.
TEST(ShapeScan, ChainsOverWindowsFindWhatThePlainReadingFinds) {
  TRegexParser parser(false, false, false);
  std::string longRuns = "abcde fghij ";
  for (const size_t n : {size_t{250}, size_t{300}, size_t{4100}, size_t{9000}}) {
    longRuns += std::string(n, 'w') + " abcde" + std::string(n, ' ') + "fghij klmno\t" + std::string(n / 3, '\t');
    longRuns += "pqrst" + std::string(n, ' ') + "uv\xC3\xA9xy " + std::string(n, 'Z') + "\xCE\xA9 Ab_cd\n";
  }
  longRuns += "abcde fghij klmno";
  struct TText {
    const char* what;
    const char* format;
    std::string bytes;
  };
  const TText texts[] = {{"words 9", "utf8", MakeWords(DataFormatFromName(W("utf8")), 3000, 9)},
                         {"words 31", "utf8", MakeWords(DataFormatFromName(W("utf8")), 5000, 31)},
                         {"code page", "win1252", MakeWords(DataFormatFromName(W("win1252")), 3000, 17)},
                         {"long runs", "utf8", longRuns}};
  for (const TText& text : texts) {
    const TVQEditDataFormat format = DataFormatFromName(W(text.format));
    // The reader's window of 700 bytes holds more than the bytes the scan keeps beyond a stretch: the stretches are
    // read in place in it, and only the bytes around its edge are copied out.
    const std::pair<TByteStorage, int32_t> storages[] = {{TByteStorage::Memory, 16},
                                                         {TByteStorage::Window, 16},
                                                         {TByteStorage::Window, 700},
                                                         {TByteStorage::Blocks, 16},
                                                         {TByteStorage::BackedBlocks, 16}};
    for (const auto& [storage, readerWindow] : storages) {
      TByteBufferHolder data = MakeByteBuffer(storage, text.bytes, format, readerWindow);
      const int64_t size = data->Size;
      const std::string where =
          std::string(text.what) + " " + StorageName(storage) + " " + std::to_string(readerWindow);
      for (const char* regex : kShapeRegexes) {
        std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
        const std::vector<TFound> plain = Matches(*pattern, *data, false, 0, size, size);
        for (const int64_t window : {int64_t{1}, int64_t{13}, kByteScanWindow}) {
          SCOPED_TRACE(where + " " + regex + " window " + std::to_string(window));
          EXPECT_EQ(Matches(*pattern, *data, true, 0, size, size, window), plain);
        }
        // Limits that cut a run short in the middle of the text.
        PosVQEdit cut;
        cut.Offset = size / 2;
        data->AlignPos(cut, false);
        const int64_t mid = cut.Offset;
        SCOPED_TRACE(where + " " + regex + " cut");
        EXPECT_EQ(Matches(*pattern, *data, true, 0, mid, mid), Matches(*pattern, *data, false, 0, mid, mid));
      }
    }
  }
}

// The matches themselves in small texts, with the scan and without: runs of exactly five against six, a chain
// that ends at the last byte or is cut by it, words of characters beyond ASCII, an empty buffer.
TEST(ShapeScan, EdgesOfTheChain) {
  struct TCase {
    std::string text;
    std::vector<std::pair<int64_t, int64_t>> matches;  // byte offsets
  };
  const TCase kCases[] = {
      {"abcde fghij klmno", {{0, 17}}},
      {"abcdef ghijk lmnop", {{1, 18}}},  // a longer first run: its last five
      {"abcde fghijk lmnop", {}},         // the middle word must be five exactly
      {"abcde fghij klmn", {}},           // the last run too short, at the end of the buffer
      {"abcde fghij klmnopq", {{0, 17}}},
      {"x abcde\t\tfghij\n klmno", {{2, 21}}},
      {"abcde, fghij klmno abcde fghij", {{7, 24}}},
      {"café1 ßtraß ΩΩΩΩΩ", {{0, 25}}},
      {"中文中文中 abcde 12345 中", {{0, 27}}},
      {"abcde\u00A0fghij\u3000klmno", {{0, 20}}},
      {"abcde \xC3 fghij klmno", {}},  // a malformed byte where a word must be
      {"", {}},
  };
  TRegexParser parser(false, false, false);
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<TPattern> pattern = parser.ParseString(W("\\w{5}\\s+\\w{5}\\s+\\w{5}"), nullptr);
    scantest::ExpectUtf8Spans(*pattern, c.text, c.matches);
  }
}

// An abort from another thread ends a search in the middle of the scan: a long text where the chain never fits
// until its very end.
TEST(ShapeScan, AnAbortEndsTheScan) {
  std::string bytes;
  while (bytes.size() < (8u << 20)) bytes += "abcd efghij ";
  bytes += ".abcde fghij klmno";
  auto data = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, DataFormatFromName(W("utf8")));
  TRegexParser parser(false, false, false);
  TPatternMatcher m;
  m.Pattern = parser.ParseString(W("\\w{5}\\s+\\w{5}\\s+\\w{5}"), nullptr);
  ASSERT_TRUE(m.FindFirst(data.get()));
  EXPECT_EQ(m.MatchStart.Offset, static_cast<int64_t>(bytes.size()) - 17);
  // The search clears the flag when it begins: abort until it has ended. A search that ran to its end before an
  // abort reached it is tried again.
  bool found = true;
  for (int attempt = 0; attempt < 10 && found; ++attempt) {
    std::atomic<bool> done{false};
    std::thread search([&] {
      found = m.FindFirst(data.get());
      done = true;
    });
    while (!done) {
      m.Abort();
      std::this_thread::yield();
    }
    search.join();
  }
  EXPECT_FALSE(found);
  EXPECT_TRUE(m.Aborted.load());
}

}  // namespace shape_scan_test
