// The in-memory byte search of the memory buffer and the stream reader, against the byte-by-byte search it
// replaces: the same result and the same cursor afterwards, with and without case folding, for occurrences
// across window edges and across the stretches searched between two looks at the abort flag.
#include <gtest/gtest.h>

#include <random>

#include "decode_buffers.h"
#include "textbuffer/VQEditDataByteFind.h"

namespace {

// Turns the in-memory search off for its lifetime.
struct TStepwiseOnly {
  TStepwiseOnly() { vqbytefind::SetEnabled(false); }
  ~TStepwiseOnly() { vqbytefind::SetEnabled(true); }
};

struct TFound {
  int64_t Result, Pos;
  bool operator==(const TFound&) const = default;
};

TFound Find(TVQEditorDataBinary& b, const std::string& pattern, int64_t from, int64_t limit, bool ignoreCase) {
  PosVQEdit p = PosIn(b, from);
  const int64_t r = ignoreCase ? b.FindBytesIgnoreCase(pattern, p, limit) : b.FindBytes(pattern, p, limit);
  return {r, p.Offset};
}

// Texts over few bytes, so that partial occurrences abound: both cases of two letters, a byte that is a
// letter's other case only by its bit 0x20 ("@" and "`"), and high bytes.
std::string RandomText(std::mt19937& rng, size_t n) {
  static constexpr char kAlphabet[] = "aAbB@`\xC1\xE1 ";
  std::string s(n, ' ');
  for (char& c : s) c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
  return s;
}

TEST(ByteFind, AgreesWithTheStepwiseSearchInEveryStorageAndWindow) {
  std::mt19937 rng(22);
  for (const TByteStorage kind : {TByteStorage::Memory, TByteStorage::Window}) {
    for (const int32_t window : {16, 37, 64}) {
      if (kind == TByteStorage::Memory && window != 16) continue;
      SCOPED_TRACE(std::string(StorageName(kind)) + ", window " + std::to_string(window));
      const std::string text = RandomText(rng, 700);
      auto fast = MakeByteBuffer(kind, text, 0, window);
      auto plain = MakeByteBuffer(kind, text, 0, window);
      for (int i = 0; i < 600; ++i) {
        std::string pattern = text.substr(rng() % text.size(), 1 + rng() % 40);
        const bool ignoreCase = i % 2 == 1;
        // Upper-cased as the callers pass it, now and then with a lower-case letter left (matches nothing).
        if (ignoreCase && i % 7 != 1)
          for (char& c : pattern) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        int64_t from = rng() % (text.size() + 1), to = rng() % (text.size() + 1);
        if (from > to) std::swap(from, to);
        SCOPED_TRACE(testing::PrintToString(pattern) + " in " + std::to_string(from) + ".." + std::to_string(to));
        TFound expected;
        {
          TStepwiseOnly off;
          expected = Find(*plain, pattern, from, to, ignoreCase);
        }
        const TFound got = Find(*fast, pattern, from, to, ignoreCase);
        ASSERT_EQ(got.Result, expected.Result);
        ASSERT_EQ(got.Pos, expected.Pos);
        // Backward searches keep the stepwise search: they still agree after a forward one moved the window.
        ASSERT_EQ(Find(*fast, pattern, to, from, ignoreCase), Find(*plain, pattern, to, from, ignoreCase));
      }
    }
  }
}

// A memory buffer is searched a stretch at a time (the abort flag is looked at in between): occurrences
// planted across and at either side of the seams between stretches are found where the stepwise search finds
// them, and a search whose range ends inside an occurrence at a seam finds nothing.
TEST(ByteFind, OccurrencesAtTheSeamsOfAMemoryBuffersStretches) {
  const std::string needle = "Moriarty";
  for (int64_t seam : {kByteFindChunk, 2 * kByteFindChunk})
    for (int64_t shift = -9; shift <= 1; ++shift) {
      SCOPED_TRACE("seam " + std::to_string(seam) + ", start " + std::to_string(shift));
      std::string text(static_cast<size_t>(2 * kByteFindChunk + 100), 'o');
      const int64_t at = seam + shift;
      text.replace(static_cast<size_t>(at), needle.size(), needle);
      auto b = MakeByteBuffer(TByteStorage::Memory, text, 0);
      for (bool ignoreCase : {false, true}) {
        const std::string pattern = ignoreCase ? "MORIARTY" : needle;
        EXPECT_EQ(Find(*b, pattern, 0, b->Size, ignoreCase), (TFound{at, at + 8}));
        EXPECT_EQ(Find(*b, pattern, 1, at + 7, ignoreCase), (TFound{-1, at + 7}));
        EXPECT_EQ(Find(*b, pattern, at + 1, b->Size, ignoreCase), (TFound{-1, b->Size}));
      }
    }
}

// Case folding reads only the buffer's a..z as A..Z: the bytes one bit away from a letter ("@" and "`",
// "\xC1" and "\xE1") stay themselves, and an occurrence at the very last byte is found.
TEST(ByteFind, FoldingTouchesOnlyAsciiLetters) {
  struct Row {
    std::string text, pattern;
    int64_t result;
  } rows[] = {
      {std::string(40, ' ') + "x@y", "X@Y", 40},   {std::string(40, ' ') + "x`y", "X@Y", -1},
      {std::string(40, ' ') + "\xE1", "\xC1", -1}, {std::string(40, ' ') + "zq", "ZQ", 40},
      {std::string(40, ' ') + "q", "Q", 40},       {std::string(40, ' ') + "q", "q", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.text) + " / " + testing::PrintToString(r.pattern));
    auto b = MakeByteBuffer(TByteStorage::Memory, r.text, 0);
    EXPECT_EQ(Find(*b, r.pattern, 0, b->Size, true).Result, r.result);
  }
}

}  // namespace
