// The program's clipboard formats: the MIME table, and the block layouts with their readers for bytes of other
// programs (folding records of both versions, column widths, the source address of an HTML copy).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editorservices/ClipboardFormats.h"
#include "support/ClipboardTestData.h"

namespace {

using namespace edsvc;
using testsupport::LE;

// A version 1 record takes 9 bytes: two 4-byte little-endian paragraph numbers and the state. The
// state is appended as a char, so a state of 0 still adds its byte.
std::string V1Record(uint32_t First, uint32_t Last, uint8_t State) {
  return LE(First, 4) + LE(Last, 4) + static_cast<char>(State);
}

// A version 2 record takes 17 bytes, because its paragraph numbers are 8 bytes wide.
std::string V2Record(uint64_t First, uint64_t Last, uint8_t State) {
  return LE(First, 8) + LE(Last, 8) + static_cast<char>(State);
}

TEST(ClipboardFormatsTest, EachFormatHasItsOwnMimeType) {
  std::set<std::string> mimes;
  for (size_t i = 0; i < kClipFormats.size(); ++i) {
    // The table must stay in enum order, so that a format's value is also its index.
    EXPECT_EQ(static_cast<size_t>(kClipFormats[i].Format), i);
    mimes.insert(kClipFormats[i].Mime);
  }
  // The set drops duplicates, so two formats sharing a MIME type would make it smaller than the
  // table.
  EXPECT_EQ(mimes.size(), kClipFormatCount);
  EXPECT_EQ(mimes.count(kUnicodeTextMime), 0u);
  EXPECT_STREQ(MimeOf(TClipFormat::EditorData), "application/x-velmora-editor-data");
  EXPECT_STREQ(MimeOf(TClipFormat::Collection), "application/x-ombrel-collection");
  EXPECT_STREQ(MimeOf(TClipFormat::RTF), "text/rtf");
  EXPECT_STREQ(MimeOf(TClipFormat::HTML), "text/html");
  EXPECT_EQ(std::u16string(kClipFormats[3].RegisteredName), u"Velmora Editor Data");
}

TEST(ClipboardFormatsTest, FoldingBlockVersionOneIsWrittenAndReadBack) {
  const TTextFoldingParas paras = {{0, 3, 1}, {5, 9, 0}};
  const std::string block = FoldingBlock(paras);
  // Writing uses version 1: a version byte, a 4-byte count and 9 bytes a record, here 5 + 2 * 9 =
  // 23.
  EXPECT_EQ(block, "\x01" + LE(2, 4) + V1Record(0, 3, 1) + V1Record(5, 9, 0));
  EXPECT_EQ(block.size(), 23u);
  EXPECT_EQ(FoldingOfBlock(block), paras);
  // Without paragraphs the result is no block at all, not a header with a count of 0.
  EXPECT_EQ(FoldingBlock({}), "");
}

TEST(ClipboardFormatsTest, FoldingBlocksOfAnyOtherSizeHoldNoRecords) {
  // The inverse of 17 modulo 2^64: a version 2 count whose product with 17 wraps round to one more byte.
  uint64_t wrapping = 17;
  // Each Newton step doubles the number of correct low bits. 17 * 17 = 289 is 1 modulo 32, so the
  // start has 5 correct bits and four steps already pass 64.
  for (int i = 0; i < 6; ++i) wrapping *= 2 - 17 * wrapping;
  ASSERT_EQ(9 + 17 * wrapping, 10u);

  const std::string v1 = "\x01" + LE(2, 4) + V1Record(1, 2, 1) + V1Record(4, 7, 0);
  // The first paragraph number 0x700000004 has bits above the low 32; the reader drops them and
  // gives 4.
  const std::string v2 = std::string("\x02") + LE(2, 8) + V2Record(1, 2, 1) + V2Record(0x700000004ull, 7, 0);
  const TTextFoldingParas two = {{1, 2, 1}, {4, 7, 0}};
  struct TCase {
    const char* Name;
    std::string Block;
    TTextFoldingParas Expected;
  };
  // The size must match the count exactly: 5 + 9n bytes for version 1, 9 + 17n for version 2. The
  // wrapping case is 10 bytes long, just what the wrapped product yields, so a reader that only
  // compared that sum would accept the count and read past the end.
  const TCase cases[] = {
      {"version 1, n = 2, 23 bytes", v1, two},
      {"version 2, n = 2, 43 bytes (low 32 bits count)", v2, two},
      {"version 1 one byte short", v1.substr(0, 22), {}},
      {"version 1 one byte long", v1 + "x", {}},
      {"version 2 one byte short", v2.substr(0, 42), {}},
      {"version 2 one byte long", v2 + "x", {}},
      {"version 1 with n = 0", "\x01" + LE(0, 4), {}},
      {"version 3", "\x03" + v1.substr(1), {}},
      {"empty", "", {}},
      {"header cut short", "\x02" + LE(2, 4), {}},
      {"10^9 records claimed", "\x01" + LE(1000000000, 4) + V1Record(0, 1, 1), {}},
      {"a count that wraps 9 + 17n", "\x02" + LE(wrapping, 8) + "x", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(FoldingOfBlock(c.Block), c.Expected) << c.Name;
}

TEST(ClipboardFormatsTest, FoldingParagraphsBeyondTheRecordRangeSaturate) {
  // As signed 32-bit numbers both values would turn negative; they become INT32_MAX instead.
  const std::string block = "\x01" + LE(1, 4) + V1Record(0xFFFFFFF0u, 0x80000000u, 1);
  EXPECT_EQ(FoldingOfBlock(block), (TTextFoldingParas{{INT32_MAX, INT32_MAX, 1}}));
}

TEST(ClipboardFormatsTest, ColumnWidthBlock) {
  EXPECT_EQ(ColumnWidthBlock(12), LE(12, 4) + LE(0, 4));
  EXPECT_EQ(ColumnWidthOfBlock(ColumnWidthBlock(12)), 12);
  EXPECT_EQ(ColumnWidthOfBlock(ColumnWidthBlock(-5)), -5);
  // The first four bytes are enough for a width; a shorter block, as in the next check, reads as
  // 0.
  EXPECT_EQ(ColumnWidthOfBlock(LE(7, 4)), 7);
  EXPECT_EQ(ColumnWidthOfBlock("\x07\x00\x00"), 0);
  EXPECT_EQ(MarkerBlock(), std::string(8, '\0'));
}

TEST(ClipboardFormatsTest, HtmlSourceAddressIsReadFromTheDescriptionHeader) {
  const std::string header =
      "Version:0.9\r\nStartHTML:00000105\r\nEndHTML:00000200\r\nSourceURL:https://example.org/a?b=c\r\n";
  // The header is 88 bytes long, so 17 spaces bring the HTML to offset 105, the value of
  // StartHTML. A header longer than 105 bytes would make the unsigned subtraction wrap.
  const std::string body = std::string(105 - header.size(), ' ') + "<html>SourceURL:http://body.example/</html>";
  struct TCase {
    const char* Name;
    std::string Block;
    std::u16string URL;
  };
  // Only the bytes before the StartHTML offset are searched, so an address inside the HTML is
  // ignored. An offset past the block or too large for a number counts as the block's end, while a
  // missing offset gives no address.
  const TCase cases[] = {
      {"header", header + body, u"https://example.org/a?b=c"},
      {"source only in the HTML", "Version:0.9\r\nStartHTML:13\r\n" + body, u""},
      {"no digits after StartHTML", "StartHTML:\r\nSourceURL:http://x/\r\n", u""},
      {"digits beyond the block", "StartHTML:999999\r\nSourceURL:http://x/", u"http://x/"},
      {"digits that overflow", "StartHTML:" + std::string(40, '9') + "\r\nSourceURL:http://y/\r\n", u"http://y/"},
      {"no StartHTML", "Version:0.9\r\nSourceURL:http://x/\r\n", u""},
      {"no SourceURL", "StartHTML:50\r\n" + std::string(60, ' '), u""},
      {"value ends at a byte above 127", "StartHTML:40\r\nSourceURL:http://\xc3\xa9x/\r\n", u"http://"},
  };
  for (const TCase& c : cases) EXPECT_EQ(HtmlSourceURL(c.Block), c.URL) << c.Name;
}

}  // namespace
