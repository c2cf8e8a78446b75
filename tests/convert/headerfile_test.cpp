// The column-header file: what is written reads back, and damaged or missing files read as far as they are
// whole without trusting the stored count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FileBytes.h"
#include "convert/TarvexConvertDisk.h"
#include "support/TestFolders.h"

using testsupport::TTempFolder;

using filebytes::ReadFile;
using filebytes::WriteFile;

namespace {

// Captions of 0, 1 and 5 characters give records of different lengths, so a reader that misjudges
// one record's size loses its place in the next. The Greek caption has no ASCII letters and shows
// that characters are kept whole.
TVQEditorColumnHeaderList Sample() {
  TVQEditorColumnHeaderList h;
  h.push_back(std::make_unique<TVQEditorColumnHeader>(0, u"", taLeftJustify, false, false));
  h.push_back(std::make_unique<TVQEditorColumnHeader>(2, u"A", taLeftJustify, true, false));
  h.push_back(std::make_unique<TVQEditorColumnHeader>(9, u"Ωμέγα", taCenter, true, true));
  return h;
}

TEST(HeaderFile, WrittenHeadersReadBackInOrderWithTheFormat) {
  TTempFolder temp;
  const TVQEditorColumnHeaderList headers = Sample();
  WriteHeaderFile(temp.Name("h"), 6, &headers);
  // Layout: format byte, count, then the records.
  const std::string bytes = ReadFile(temp.Path() / "h");
  ASSERT_GE(bytes.size(), 5u);
  // The count is stored low byte first. The explicit length 5 is needed because the literal holds
  // zero bytes, which would otherwise end the string early.
  EXPECT_EQ(bytes.substr(0, 5), std::string("\x06\x03\x00\x00\x00", 5));
  // Each record takes 11 bytes plus 2 per caption character: 11 + 13 + 21 after the 5 leading
  // bytes makes 50.
  EXPECT_EQ(bytes.size(), 5u + 11 * 3 + 2 * (1 + 5));

  uint8_t format = 0;
  TVQEditorColumnHeaderList back;
  back.push_back(std::make_unique<TVQEditorColumnHeader>(77, u"kept", taLeftJustify, false, false));
  ReadHeaderFile(temp.Name("h"), format, back);
  EXPECT_EQ(format, 6);
  // This has to stop the test on a mismatch, since the loop below indexes up to back[3].
  ASSERT_EQ(back.size(), 4u) << "headers are appended to the caller's list";
  for (size_t i = 0; i < headers.size(); ++i) EXPECT_EQ(*back[i + 1], *headers[i]);
}

TEST(HeaderFile, OddFiles) {
  TTempFolder temp;
  std::string whole;
  {
    const TVQEditorColumnHeaderList headers = Sample();
    WriteHeaderFile(temp.Name("whole"), 1, &headers);
    whole = ReadFile(temp.Path() / "whole");
  }
  // The record for "A" is 11 + 2 = 13 bytes, so the first two records end at byte 29. The row cut
  // at firstTwo + 7 leaves 7 bytes of the third record, which must then be dropped whole.
  const size_t firstTwo = 5 + 11 + 13;  // format, count, "" and "A"
  const struct {
    const char* name;
    std::string bytes;  // "-" : no file at all
    int format;
    size_t count;
  } rows[] = {
      {"missing", "-", 6, 0},
      {"empty", "", 6, 0},
      {"format byte only", "\x01", 1, 0},
      {"count cut short", std::string("\x01\x05\x00", 3), 1, 0},
      {"count zero", std::string("\x02\x00\x00\x00\x00", 5), 2, 0},
      {"count negative", std::string("\x02\xff\xff\xff\xff", 5) + whole.substr(5), 2, 0},
      {"cut inside the third record", whole.substr(0, firstTwo + 7), 1, 2},
      {"cut after the second record", whole.substr(0, firstTwo), 1, 2},
      {"count 2^31-1 over two records", std::string("\x01\xff\xff\xff\x7f", 5) + whole.substr(5, firstTwo - 5), 1, 2},
      {"caption length beyond the file",
       std::string("\x01\x01\x00\x00\x00", 5) + std::string("\x00\x00\x00\x00", 4) +
           std::string("\xff\xff\xff\x7f", 4) + "abc",
       1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path p = temp.Path() / "h";
    // Without this, a "-" row would read the file left by the row before it.
    std::filesystem::remove(p);
    if (row.bytes != "-") WriteFile(p, row.bytes);
    // No row expects 0, so a 6 for a missing or empty file must have been set by the reader.
    uint8_t format = 0;
    TVQEditorColumnHeaderList back;
    ReadHeaderFile(temp.Name("h"), format, back);
    EXPECT_EQ(format, row.format);
    EXPECT_EQ(back.size(), row.count);
  }
}

TEST(HeaderFile, EmptyPathAndNoListWriteAndReadSafely) {
  TTempFolder temp;
  uint8_t format = 0;
  TVQEditorColumnHeaderList back;
  ReadHeaderFile(u"", format, back);
  EXPECT_EQ(format, 6);
  EXPECT_TRUE(back.empty());
  WriteHeaderFile(temp.Name("none"), 6, nullptr);
  // A null list is written as a count of zero, giving a complete five-byte file.
  EXPECT_EQ(ReadFile(temp.Path() / "none"), std::string("\x06\x00\x00\x00\x00", 5));
  // Reading a missing file is quiet, but a write that cannot create its file raises; the absent
  // parent folder is not made.
  EXPECT_THROW(WriteHeaderFile(temp.Name("no folder/h"), 6, nullptr), EStreamError);
}

}  // namespace
