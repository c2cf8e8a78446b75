// The places the matcher skips before an attempt (a doubled-unit scan for "(\w)\1", a check of a pattern front
// that runs without backtracking, the inside of words behind a leading \b) and the repetitions that stop without
// reading their last character again must never change a result: each regex runs with those switched off
// (FastScans) and on, and as "(?:)" + regex, which leaves the matcher nothing to skip with, over a UTF-16 string
// buffer (also in ranges and limits that cut the text), and over byte buffers of a code page, UTF-8 and UTF-16
// in every storage.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "../textbuffer/decode_buffers.h"
#include "regex_support.h"
#include "scan_matches.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"

using namespace regextest;

namespace {

using scantest::Encode;
using scantest::Matches;
using scantest::TFound;

// Capitalised words in pairs and alone, words said twice, doubled letters, digits and underscores, doubled
// non-ASCII letters (é, ß, a pair of supplementary letters), lone surrogates, and line breaks.
std::u16string MakeText(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  const std::u16string pieces[] = {u"Sherlock Holmes",
                                   u"The the",
                                   u"said said ",
                                   u"Watson",
                                   u"I ",
                                   u"look ",
                                   u"all",
                                   u"éé ",
                                   u"ßß",
                                   u"Ærø Ab",
                                   u"__",
                                   u"11",
                                   u"\U0001D400\U0001D400 ",
                                   u"\xD835\xD835",
                                   u"\xDC00x",
                                   u"\r\n",
                                   u"Ab Cd",
                                   u"ab ab",
                                   u"A B",
                                   u"Élan Öl",
                                   u"x-x ",
                                   u"AB Cd",
                                   u"a\U0001D400x"};
  std::u16string text;
  while (text.size() < size) {
    if (rng() % 3 == 0)
      text += pieces[rng() % std::size(pieces)];
    else
      text += static_cast<char16_t>(rng() % 5 == 0 ? u' ' : u'a' + rng() % 26);
  }
  return text;
}

const char* const kRegexes[] = {
    // A character captured and read back at once: a scan for a unit equal to the next (or a surrogate).
    "(\\w)\\1",
    "(.)\\1",
    "([a-z])\\1+",
    "(\\w)\\1\\w",
    "(?i)(\\w)\\1",  // the back-reference ignores case: no doubled-unit scan
    "(\\p{L})\\1",
    // Fronts checked before an attempt: whole runs, texts, boundaries, groups once and back-references.
    "[A-Z][a-z]+ [A-Z][a-z]+",
    "\\b(\\w+) \\1\\b",
    "\\b(\\w+)\\s+\\1\\b",
    "(?i)\\b(\\w+) \\1\\b",
    "\\b([a-z]+) (\\1)\\b",
    "[A-Z][a-z]* [A-Z]",
    "\\p{Lu}\\p{Ll}+",
    "[A-Z]{2} [A-Z]",
    "\\w+ (?:the|said)",
    "(?:[a-z]+) [a-z]{1,3}\\b",
    "\\b[a-z]+ [a-z]+\\b",
    "[^ ]+ [A-Z]",
    "(?i)[a-z]+ THE",
    "\\w+ \\w+",
    "[a-z ]+ [a-z]",  // the run may end at any of its spaces: no check past it
    "[a-z]+[a-z ]x",
    "[A-Z][a-z]+(?= )",
    // A lazy run that the token after it may begin inside ends the check: only its fewest repetitions count.
    "(?s)Sh.*?es",
    "\\bTh.+?e\\b",
    "(?s)[A-Z]{2}.{2,}?b",
    // Repetitions read backward in lookbehinds, stopping at a character of one unit that they do not read.
    "(?<=[a-z]{2,}) [A-Z]",
    "(?<=\\w\\w)\\b",
    "(?<![a-z]+)x",
    // Repetitions that meet a surrogate pair read it as one character, in both directions.
    "(?<=[^ ]{3})x",
    "[^ ]{2}x",
};

}  // namespace

TEST(AttemptChecks, SkippedPlacesHoldNoMatchInAStringBuffer) {
  const std::u16string text = MakeText(3 * kScanChunk + 11, 82);
  TVQEditorDataUnicodeString data(text);
  const int64_t size = data.Size;
  TRegexParser parser(false, false, false);
  for (const char* regex : kRegexes) {
    SCOPED_TRACE(regex);
    std::unique_ptr<TPattern> pattern;
    try {
      pattern = parser.ParseString(W(regex), nullptr);
    } catch (const ERegexParser& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    std::unique_ptr<TPattern> slow = parser.ParseString(u"(?:)" + W(regex), nullptr);
    const std::vector<TFound> plain = Matches(*pattern, data, false, 0, size, size);
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(Matches(*pattern, data, true, 0, size, size), plain);
    EXPECT_EQ(Matches(*slow, data, false, 0, size, size), plain);
    // A range that ends inside the text, limits that end earlier still (inside a pair, too), a range of one place.
    for (const int64_t mid :
         {int64_t{(kScanChunk + 1) * 2}, int64_t{static_cast<int64_t>(text.find(u'\xD835')) * 2 + 2}}) {
      EXPECT_EQ(Matches(*pattern, data, true, 10, mid, size), Matches(*pattern, data, false, 10, mid, size));
      EXPECT_EQ(Matches(*pattern, data, true, 10, mid, mid), Matches(*pattern, data, false, 10, mid, mid));
      EXPECT_EQ(Matches(*pattern, data, true, mid, mid, size), Matches(*pattern, data, false, mid, mid, size));
    }
  }
}

TEST(AttemptChecks, SkippedPlacesHoldNoMatchInByteBuffers) {
  // Lone surrogates have no bytes in UTF-8 or a code page; the text keeps its pairs.
  std::u16string text = MakeText(1500, 5);
  for (size_t i = 0; i < text.size(); ++i) {
    const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF, low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
    if ((high && !(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)) ||
        (low && !(i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF)))
      text[i] = u'?';
  }
  TRegexParser parser(false, false, false);
  for (const char* name : {"utf8", "win1252", "utf16le", "utf16be"}) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    const std::string bytes = Encode(text, name);
    for (const TByteStorage storage : kAllStorages) {
      TByteBufferHolder data = MakeByteBuffer(storage, bytes, format);
      const int64_t size = data->Size;
      for (const char* regex : kRegexes) {
        SCOPED_TRACE(std::string(name) + " " + StorageName(storage) + " " + regex);
        std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
        EXPECT_EQ(Matches(*pattern, *data, true, 0, size, size), Matches(*pattern, *data, false, 0, size, size));
      }
    }
  }
}

// The skips are in effect for the shapes they were made for, and not where they would be unsound.
TEST(AttemptChecks, HintsOfTheShapes) {
  struct TCase {
    const char* regex;
    bool doubled;
    bool checked;
  };
  const TCase kCases[] = {
      {"(\\w)\\1", true, true},
      {"([a-z])\\1+", true, false},
      {"(?i)(\\w)\\1", false, false},  // the back-reference ignores case
      {"(\\w)x\\1", false, true},      // not right after the capture
      {"(\\w)\\1|q", false, false},    // alternatives at the root
      {"(\\w+)\\1", false, false},     // a capture of several characters
      {"[A-Z][a-z]+ [A-Z][a-z]+", false, true},
      {"\\b(\\w+) \\1\\b", false, true},
      {"\\w+ \\w+", false, true},
      {"[a-z ]+ x", false, false},      // the run may end at any of its spaces: nothing to check past it
      {"[a-z]+", false, false},         // one step only: nothing to check past the scan
      {"(?=a)[a-z]+ b", false, false},  // a lookahead in front
  };
  TRegexParser parser(false, false, false);
  TVQEditorDataUnicodeString data(u"xx Ab Cd ab ab");
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.regex);
    std::unique_ptr<TPattern> pattern = parser.ParseString(W(c.regex), nullptr);
    Matches(*pattern, data, true, 0, data.Size, data.Size);
    EXPECT_EQ(pattern->MatcherHints.DoubledStart, c.doubled);
    EXPECT_EQ(!pattern->MatcherHints.AttemptSteps.empty(), c.checked);
  }
}

// An abort from another thread ends a search that is skipping places: the only match lies at the very end, after
// a megabyte where every place is a candidate of the scan and fails the check.
TEST(AttemptChecks, AnAbortEndsTheSkipping) {
  TRegexParser parser(false, false, false);
  const struct {
    const char* regex;
    std::u16string unit, end;
  } kCases[] = {
      {"(a)\\1q", u"a", u"aq"}, {"[a-z][a-z]+ [A-Z]", u"ab ", u"ab Q"}, {"\\b(\\w+) \\1q", u"ab ", u"ab abq"}};
  for (const auto& c : kCases) {
    std::u16string text;
    while (text.size() < (1u << 20)) text += c.unit;
    text += c.end;
    TVQEditorDataUnicodeString data(text);
    for (const bool fast : {true, false}) {
      SCOPED_TRACE(std::string(c.regex) + (fast ? " fast" : " plain"));
      TPatternMatcher m;
      m.FastScans = fast;
      m.Pattern = parser.ParseString(W(c.regex), nullptr);
      // The search clears the flag when it begins: abort until it has ended; a search that ran to its end before
      // an abort reached it is tried again.
      bool found = true;
      for (int attempt = 0; attempt < 10 && found; ++attempt) {
        std::atomic<bool> done{false};
        std::thread search([&] {
          found = m.FindFirst(&data);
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
  }
}

namespace {

// Memory blocks that count the characters read one at a time.
class TCountingBlocks : public TVQEditorDataBuffered {
 public:
  mutable int64_t Reads = 0;
  char16_t ReadNextChar(PosVQEdit& p) const override {
    ++Reads;
    return TVQEditorDataBuffered::ReadNextChar(p);
  }
  char16_t ReadPrevChar(PosVQEdit& p) const override {
    ++Reads;
    return TVQEditorDataBuffered::ReadPrevChar(p);
  }
};

std::unique_ptr<TCountingBlocks> MakeCountingBlocks(const std::string& bytes, TVQEditDataFormat format) {
  auto b = std::make_unique<TCountingBlocks>();
  b->DataFormat = format;
  b->ApplyFormat();
  auto* block = new TVQDataBuffer(nullptr, static_cast<int32_t>(bytes.size()), -1);
  std::memcpy(block->Bytes.get(), bytes.data(), bytes.size());
  block->Length = static_cast<int32_t>(bytes.size());
  b->FirstBlock = b->LastBlock = block;
  b->Size = static_cast<int64_t>(bytes.size());
  return b;
}

}  // namespace

// A pattern whose front ends in a lazy run over (nearly) every character, "(?s)/\*.*?\*/": the check before each
// attempt reads the fewest repetitions the run needs, not the whole run to the end of the text, which read the
// rest of the text once per comment. The matches are the plain reading's and the comments written, in memory
// blocks that count their reads (a few per character), a memory buffer, a stream reader and the string buffer.
TEST(AttemptChecks, AFrontEndingInALazyRunReadsNoFurtherThanItNeeds) {
  // Comments over one line and over several, between code with a non-ASCII letter and a supplementary one,
  // and a comment opener inside a comment (part of that comment's match).
  const struct {
    std::u16string_view code;
    bool oneLine;
  } kPieces[] = {{u"int x = 1; /* one line */\n", true},
                 {u"/*\n * Several lines, é\n */\nstatic int f(void);\n", false},
                 {u"y = a / b * c; /* nested /* opener */ z = 2;\n", true},
                 {u"s = \"\U0001D400\"; /**/\n", true}};
  std::u16string text;
  int64_t comments = 0, oneLine = 0;
  for (int i = 0; i < 1500; ++i) {
    const auto& piece = kPieces[i % std::size(kPieces)];
    text += piece.code;
    ++comments;
    oneLine += piece.oneLine;
  }
  const struct {
    const char* regex;
    int64_t count;  // -1: left to the plain reading
  } kCases[] = {
      {"(?s)/\\*.*?\\*/", comments},
      {"(?s)/\\*.+?\\*/", -1},   // "/**/" runs on to the next comment's end
      {"/\\*.*?\\*/", oneLine},  // the dot stops at line ends
  };
  TRegexParser parser(false, false, false);
  for (const char* name : {"utf8", "utf16le"}) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    const std::string bytes = Encode(text, name);
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(name) + " " + c.regex);
      std::unique_ptr<TPattern> pattern = parser.ParseString(W(c.regex), nullptr);
      std::unique_ptr<TCountingBlocks> blocks = MakeCountingBlocks(bytes, format);
      const int64_t size = blocks->Size;
      const std::vector<TFound> fast = Matches(*pattern, *blocks, true, 0, size, size);
      const int64_t reads = blocks->Reads;
      if (c.count >= 0) {
        EXPECT_EQ(static_cast<int64_t>(fast.size()), c.count);
      }
      EXPECT_EQ(fast, Matches(*pattern, *blocks, false, 0, size, size));
      // About one read per character; once per comment to the end of the text would be about 750 per character.
      EXPECT_LE(reads, 4 * static_cast<int64_t>(text.size()));
      TByteBufferHolder memory = MakeByteBuffer(TByteStorage::Memory, bytes, format);
      EXPECT_EQ(Matches(*pattern, *memory, true, 0, size, size), fast);
      TByteBufferHolder stream = MakeByteBuffer(TByteStorage::Window, bytes, format);
      EXPECT_EQ(Matches(*pattern, *stream, true, 0, size, size), fast);
    }
  }
  TVQEditorDataUnicodeString data(text);
  std::unique_ptr<TPattern> pattern = parser.ParseString(W(kCases[0].regex), nullptr);
  EXPECT_EQ(static_cast<int64_t>(Matches(*pattern, data, true, 0, data.Size, data.Size).size()), comments);
}
