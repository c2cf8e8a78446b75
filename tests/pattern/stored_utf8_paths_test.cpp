// UTF-8 text searched as stored: the memory buffer, the stream reader and the block buffer must give what the
// UTF-16 string buffer gives for the same characters, and the matcher's accelerated scans what its plain walk
// gives, also where the bytes are no well-formed UTF-8 (the decoder's rule for the malformed sequence decides
// which characters the text holds).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexFunctions.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataStreamReader.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

using TByteSpans = std::vector<std::pair<int64_t, int64_t>>;

// The bytes in one of the three byte buffers that read a stored file, in UTF-8.
struct TStoredUtf8 {
  std::unique_ptr<TMemoryStream> Stream;
  std::unique_ptr<TVQEditorData> Data;
};

enum class TKind { Memory, Stream, Block };
constexpr TKind kKinds[] = {TKind::Memory, TKind::Stream, TKind::Block};
const char* KindName(TKind K) { return K == TKind::Memory ? "memory" : K == TKind::Stream ? "stream" : "block"; }

TStoredUtf8 Stored(const std::string& Bytes, TKind Kind) {
  TStoredUtf8 s;
  if (Kind == TKind::Memory) {
    s.Data = TVQEditorDataBigBuffer::CreateFromEncoded(Bytes, dfUtf8);
  } else if (Kind == TKind::Stream) {
    s.Stream = std::make_unique<TMemoryStream>(Bytes);
    s.Data = std::make_unique<TVQEditorDataStreamReader>(*s.Stream, 0, static_cast<int64_t>(Bytes.size()), dfUtf8,
                                                         false, 16);
  } else {
    auto buffer = std::make_unique<TVQEditorDataBuffered>();
    std::unique_ptr<TStream> backing = std::make_unique<TMemoryStream>(Bytes);
    buffer->LoadFromStream(backing, true, true, 0);
    buffer->SetFormat(dfUtf8);
    s.Data = std::move(buffer);
  }
  return s;
}

TByteSpans Matches(TPatternMatcher& M, TVQEditorData& Data, bool Fast) {
  M.FastScans = Fast;
  TByteSpans spans;
  for (bool found = M.FindFirst(&Data); found && spans.size() < 50; found = M.FindNext())
    spans.emplace_back(M.MatchStart.Offset, M.MatchEnd.Offset);
  return spans;
}

// "$" without multi-line holds at the end and before a final line break, whatever its width in UTF-8: NEL
// takes two bytes, LS and PS three.
TEST(StoredUtf8Paths, DollarHoldsBeforeEveryKindOfFinalBreak) {
  struct Row {
    const char* Text;
    TByteSpans Spans;  // byte offsets of the empty matches
  } rows[] = {
      {"a\n", {{1, 1}, {2, 2}}},
      {"a\r\n", {{1, 1}, {3, 3}}},
      {"a\xC2\x85", {{1, 1}, {3, 3}}},
      {"a\xE2\x80\xA8", {{1, 1}, {4, 4}}},
      {"a\xE2\x80\xA9", {{1, 1}, {4, 4}}},
      {"\xE2\x80\xA8", {{0, 0}, {3, 3}}},
      // Only the last break counts: the one before it is no end.
      {"a\xE2\x80\xA8\xE2\x80\xA8", {{4, 4}, {7, 7}}},
      {"a\xE2\x80\xA8x", {{5, 5}}},
  };
  for (const Row& r : rows) {
    // The UTF-16 string buffer holds the same characters: its units map to the bytes listed.
    auto m = CompileRegexMatcher(u"$", false, false, false, false);
    TVQEditorDataUnicodeString utf16(plat::Utf8ToUtf16(r.Text));
    EXPECT_EQ(Matches(*m, utf16, true).size(), r.Spans.size()) << r.Text;
    for (TKind kind : kKinds) {
      SCOPED_TRACE(::testing::Message() << KindName(kind) << " buffer, text " << ::testing::PrintToString(r.Text));
      TStoredUtf8 s = Stored(r.Text, kind);
      EXPECT_EQ(Matches(*m, *s.Data, true), r.Spans);
      EXPECT_EQ(Matches(*m, *s.Data, false), r.Spans);
    }
  }
}

// A three-byte lead byte cut off by an ASCII byte reads as its two bytes (the missing one counts as zero bits):
// E9 AF is U+9BC0, a letter. Every path finds the match the decoder's characters give.
TEST(StoredUtf8Paths, MalformedSequencesGiveOneAnswerOnEveryPath) {
  struct Row {
    const char16_t* Regex;
    const char* Text;
    TByteSpans Spans;
  } rows[] = {
      {u"\\w@", "mb\xE9\xAF@b", {{2, 5}}},
      {u"\\w+@", "mb\xE9\xAF@b", {{0, 5}}},
      {u"\\w@", "\xE9\xAF@", {{0, 3}}},
      {u"\\x{9BC0}@", "mb\xE9\xAF@b", {{2, 5}}},
      // A stray continuation byte and a lead byte too near the end read as their raw values: U+00AF is no word
      // character, U+00E9 is one.
      {u"\\w@", "m\xAF@b", {}},
      {u"\\w@", "m\xE9@", {{1, 3}}},
  };
  for (const Row& r : rows) {
    auto m = CompileRegexMatcher(r.Regex, false, false, false, false);
    for (TKind kind : {TKind::Memory, TKind::Stream}) {
      SCOPED_TRACE(::testing::Message() << KindName(kind) << " buffer, regex " << plat::Utf16ToUtf8(r.Regex)
                                        << ", text " << ::testing::PrintToString(r.Text));
      TStoredUtf8 s = Stored(r.Text, kind);
      EXPECT_EQ(Matches(*m, *s.Data, false), r.Spans);
      EXPECT_EQ(Matches(*m, *s.Data, true), r.Spans);
    }
  }
}

// The forward reader's window read in place (the char view, the skip over ASCII bytes) moves as the matcher reads
// back and forth: with windows far smaller than a match's reach, across every seam, every pattern finds in the
// reader what the memory buffer's plain walk finds, in UTF-8 and in a byte-per-character code page.
TEST(StoredUtf8Paths, ReaderWindowsGiveTheMemoryBufferMatches) {
  std::mt19937 random(132);
  const char* words[] = {"the", "The", "word", "word", "Äpfel", "naïve", "日本", "x", "\xF0\x9F\x98\x80", "ab"};
  std::string text;
  while (text.size() < 6000) {
    text += words[random() % std::size(words)];
    text += " \t\r\n "[random() % 5];
    if (random() % 7 == 0) text += "\r\n";
  }
  const char16_t* regexes[] = {u"(\\w+)\\s+\\1", u"[^\\x00-\\x7F]+", u"\\b[A-Z]\\w+",    u"(?<=e )\\w+",
                               u"\\w+$",         u"(?m)^\\w+",       u"\\w+(?=\\s+word)"};
  for (const TVQEditDataFormat format : {dfUtf8, dfIso8859_1}) {
    for (const char16_t* regex : regexes) {
      auto m = CompileRegexMatcher(regex, false, false, false, false);
      const auto all = [&](TVQEditorData& data, bool fast) {
        m->FastScans = fast;
        TByteSpans spans;
        for (bool found = m->FindFirst(&data); found; found = m->FindNext())
          spans.emplace_back(m->MatchStart.Offset, m->MatchEnd.Offset);
        return spans;
      };
      auto memory = TVQEditorDataBigBuffer::CreateFromEncoded(text, format);
      const TByteSpans expected = all(*memory, false);
      EXPECT_FALSE(expected.empty()) << plat::Utf16ToUtf8(regex);
      for (const int32_t window : {16, 61, 4096}) {
        SCOPED_TRACE(::testing::Message()
                     << "regex " << plat::Utf16ToUtf8(regex) << ", format " << int(format) << ", window " << window);
        TMemoryStream stream(text);
        TVQEditorDataStreamReader reader(stream, 0, static_cast<int64_t>(text.size()), format, false, window);
        EXPECT_EQ(all(reader, true), expected);
      }
    }
  }
}

}  // namespace
