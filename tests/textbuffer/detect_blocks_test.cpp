// Format detection from block reads against the byte-at-a-time reading it replaced: the same verdict and the same
// format for generated edge cases (every lane of the 16-byte steps, sequences cut at the examined limit, stray and
// missing continuation bytes, zeros by parity, escapes) and for every file of a real source tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "TestBuffers.h"

namespace {

// The earlier detection, one byte at a time, as a function of the bytes examined and the buffer's size and format.
struct TVerdict {
  bool Binary;
  TVQEditDataFormat Format;
  friend bool operator==(const TVerdict&, const TVerdict&) = default;
};

bool IsHexDigit(uint8_t b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }
bool IsDecimalDigit(uint8_t b) { return b >= '0' && b <= '9'; }

TVerdict ByteAtATime(std::string_view bytes, int64_t size, TVQEditDataFormat format, bool reportBinary,
                     bool detectEncoding, bool detectEscapes) {
  if (format >= dfUtf32LE && format <= dfUtf16BE) {
    if (!detectEncoding && !detectEscapes) return {false, format};
    reportBinary = false;
  }
  const int64_t limit = std::min<int64_t>(size, TVQEditorDataBinary::kDetectFormatLimit);
  if (!detectEncoding) {
    for (int64_t i = 0; i < limit; ++i)
      if (bytes[i] == 0) return {true, dfBytes};
    return {false, format};
  }
  int64_t zeros = 0, hex = 0, dec = 0;
  bool zeroEven = false, zeroOdd = false, nonAscii = false, backslashU = false;
  int continuation = 0, state = 0;
  for (int64_t at = 0; at < limit; ++at) {
    const auto b = static_cast<uint8_t>(bytes[at]);
    if (b == 0) {
      ++zeros;
      (at % 2 == 0 ? zeroEven : zeroOdd) = true;
      if (zeroEven && zeroOdd) return reportBinary ? TVerdict{true, dfBytes} : TVerdict{false, format};
      detectEscapes = false;
    }
    if (continuation == 0) {
      if (b >= 0x80) {
        nonAscii = true;
        detectEscapes = false;
        continuation = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
      } else if (detectEscapes) {
        switch (state) {
          case 0: state = b == '&' ? 10 : b == '\\' ? 1 : 0; break;
          case 1: state = (b == 'U' || b == 'u') ? 2 : 0; break;
          case 2:
          case 3:
          case 4: state = IsHexDigit(b) ? state + 1 : 0; break;
          case 5:
            backslashU |= IsHexDigit(b);
            state = 0;
            break;
          case 10: state = b == '#' ? 11 : 0; break;
          case 11: state = IsDecimalDigit(b) ? 30 : (b == 'X' || b == 'x') ? 20 : 0; break;
          case 20:
            if (IsHexDigit(b)) break;
            hex += b == ';';
            state = 0;
            break;
          case 30:
            if (IsDecimalDigit(b)) break;
            dec += b == ';';
            state = 0;
            break;
        }
      }
    } else if (continuation > 0) {
      continuation = (b & 0xC0) == 0x80 ? continuation - 1 : -1;
    }
  }
  if (nonAscii && continuation != -1) return {false, dfUtf8};
  if (detectEscapes && (hex + dec > 0) != backslashU)
    return {false, backslashU ? dfUffff : hex > dec ? dfNcrHex : dfNcrDec};
  if (zeros > std::max<int64_t>(limit / 4, 1) && size % 2 == 0) return {false, zeroOdd ? dfUtf16LE : dfUtf16BE};
  if (zeros > 0 && reportBinary) return {true, dfBytes};
  return {false, format};
}

// Every combination of the three questions, from a single-byte and from a UTF-16 starting format; the failure
// names the case and the flags.
void ExpectSameVerdicts(const std::string& bytes, const std::string& name) {
  for (const TVQEditDataFormat format : {TVQEditDataFormat(dfWin1252), TVQEditDataFormat(dfUtf16LE)}) {
    for (int flags = 0; flags < 8; ++flags) {
      const bool report = flags & 1, encoding = flags & 2, escapes = flags & 4;
      TTestBytes b(bytes, format);
      const int64_t size = b.Size;  // a UTF-16 start drops an odd last byte, as the buffers do
      const TVerdict expected = ByteAtATime(bytes, size, format, report, encoding, escapes);
      const bool binary = b.DetectFormat(report, encoding, escapes);
      ASSERT_EQ((TVerdict{binary, b.DataFormat}), expected)
          << name << ", format " << int(format) << ", report " << report << ", encoding " << encoding << ", escapes "
          << escapes << " (expected binary " << expected.Binary << ", format " << int(expected.Format) << "; got "
          << binary << ", " << int(b.DataFormat) << ")";
    }
  }
}

TEST(DetectFormatBlocks, GeneratedEdgeCasesGiveTheByteAtATimeVerdicts) {
  // One sequence or byte of interest at every offset of two 16-byte steps, in ASCII around it, and cut short by
  // the end of the text at every length.
  const std::vector<std::string> pieces = {
      "\xC3\xA9",
      "\xE2\x82\xAC",
      "\xF0\x9F\x98\x80",
      "\xC0\x80",
      "\xED\xA0\x80",  // overlong, surrogate
      "\x80",
      "\xBF\xBF",
      "\xC3",
      "\xE2\x82",
      "\xF0\x9F\x98",  // stray and cut
      "\xC3\xC3\xA9",
      "\xE2\x41\xAC",
      "\xF8\x88\x80\x80",
      "\xFF",
      "\xF7\xBF\xBF\xBF",
      std::string(1, '\0'),
      std::string("\0\0", 2),
      "\\u00e9",
      "&#xE9;",
      "&#233;",
      "\\u00e9 &#233;",
      "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
  };
  for (size_t p = 0; p < pieces.size(); ++p) {
    for (size_t at = 0; at < 40; ++at) {
      for (const size_t tail : {size_t(0), size_t(1), size_t(17), size_t(40)}) {
        const std::string text = std::string(at, 'a') + pieces[p] + std::string(tail, 'b');
        ExpectSameVerdicts(
            text, "piece " + std::to_string(p) + " at " + std::to_string(at) + " tail " + std::to_string(tail));
        for (size_t cut = 0; cut < text.size() && cut < at + pieces[p].size(); ++cut)
          if (cut >= at) ExpectSameVerdicts(text.substr(0, cut), "cut " + std::to_string(cut));
      }
    }
  }
  // Around the examined limit: a sequence starting on each of the last bytes examined, and a zero just beyond.
  const size_t limit = TVQEditorDataBinary::kDetectFormatLimit;
  for (const std::string piece : {"\xF0\x9F\x98\x80", "\xE2\x82\xAC", "\x80", "\xFF"}) {
    for (size_t back = 0; back <= 5; ++back) {
      std::string text(limit - back, 'x');
      text += piece;
      text += std::string("\0\0\0", 3);
      ExpectSameVerdicts(text, "limit -" + std::to_string(back));
    }
  }
  // UTF-16 shaped texts at both parities and sizes, below and above the share of zeros that decides it.
  for (const size_t n : {size_t(8), size_t(31), size_t(32), size_t(200), limit + 6}) {
    for (const size_t everyNth : {size_t(2), size_t(3), size_t(5), size_t(9)}) {
      for (const size_t phase : {size_t(0), size_t(1)}) {
        std::string text(n, 'q');
        for (size_t i = phase; i < n; i += everyNth) text[i] = '\0';
        ExpectSameVerdicts(text, "zeros every " + std::to_string(everyNth) + " from " + std::to_string(phase) + " in " +
                                     std::to_string(n));
      }
    }
  }
  // Random mixtures weighted toward the bytes that decide.
  std::mt19937 rng(86);
  const std::string alphabet = std::string("\0\x80\xBF\xC0\xC3\xDF\xE0\xE2\xEF\xF0\xF4\xF7\xF8\xFF&#;xu\\0aF", 23);
  for (int round = 0; round < 3000; ++round) {
    std::string text(std::uniform_int_distribution<size_t>(0, 90)(rng), 'a');
    for (char& c : text)
      if (rng() % 3 == 0) c = alphabet[rng() % alphabet.size()];
    ExpectSameVerdicts(text, "random round " + std::to_string(round));
  }
}

// Every file of a real tree, each read to what the detection examines (and its size kept by one or two more bytes,
// whose parity matters); TARVEX_DETECT_TREE names another tree.
TEST(DetectFormatBlocks, EveryFileOfARealTreeGivesTheByteAtATimeVerdicts) {
  const char* given = std::getenv("TARVEX_DETECT_TREE");
  const std::filesystem::path tree = given ? given : "/work/corpus/linux-source-6.1";
  std::error_code ec;
  if (!std::filesystem::is_directory(tree, ec)) GTEST_SKIP() << "no source tree at " << tree << " to compare over";
  const size_t limit = TVQEditorDataBinary::kDetectFormatLimit;
  int64_t files = 0;
  std::string bytes;
  for (auto it = std::filesystem::recursive_directory_iterator(
           tree, std::filesystem::directory_options::skip_permission_denied, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const auto size = static_cast<size_t>(it->file_size(ec));
    if (ec) continue;
    const size_t keep = size <= limit ? size : limit + 2 - size % 2;
    std::ifstream in(it->path(), std::ios::binary);
    bytes.assign(keep, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(keep));
    bytes.resize(static_cast<size_t>(in.gcount()));
    for (const int flags : {3, 7, 1}) {
      TTestBytes b(bytes, dfWin1252);
      const TVerdict expected = ByteAtATime(bytes, b.Size, dfWin1252, flags & 1, flags & 2, flags & 4);
      const bool binary = b.DetectFormat(flags & 1, flags & 2, flags & 4);
      ASSERT_EQ((TVerdict{binary, b.DataFormat}), expected) << it->path() << " flags " << flags;
    }
    ++files;
  }
  EXPECT_GT(files, 0);
  RecordProperty("files", std::to_string(files));
}

}  // namespace
