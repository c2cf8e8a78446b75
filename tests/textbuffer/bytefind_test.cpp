// The in-memory byte search of the memory buffer, the stream reader and the block buffer, forward and backward,
// against the byte-by-byte search it replaces: the same result and the same cursor afterwards, with and without
// case folding, for occurrences across window edges, block seams and the stretches searched between two looks at
// the abort flag. The search that
// accepts two bytes per position, in every storage, against the same search over the range's bytes copied out.
#include <gtest/gtest.h>

#include <random>

#include "decode_buffers.h"
#include "textbuffer/VQEditDataByteFind.h"

namespace bytefind_test {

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
  for (const TByteStorage kind : kAllStorages) {
    for (const int32_t window : {16, 37, 64}) {
      if (kind != TByteStorage::Window && window != 16) continue;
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
        TFound expected, expectedBack;
        {
          TStepwiseOnly off;
          expected = Find(*plain, pattern, from, to, ignoreCase);
          expectedBack = Find(*plain, pattern, to, from, ignoreCase);
        }
        const TFound got = Find(*fast, pattern, from, to, ignoreCase);
        ASSERT_EQ(got.Result, expected.Result);
        ASSERT_EQ(got.Pos, expected.Pos);
        // Backward, right after a forward search moved the reader's window to the range's end.
        ASSERT_EQ(Find(*fast, pattern, to, from, ignoreCase), expectedBack);
      }
    }
  }
}

TFound FindEither(const TVQEditorDataBinary& b, const std::string& one, const std::string& other, int64_t from,
                  int64_t limit, bool copiedOut) {
  PosVQEdit p = PosIn(b, from);
  const int64_t r = copiedOut ? b.TVQEditorDataBinary::FindBytesEither(one, other, p, limit)
                              : b.FindBytesEither(one, other, p, limit);
  return {r, p.Offset};
}

// Patterns cut from the text, each position given a second value now and then: the other case of a letter, the
// byte one bit away, or a random byte of the text's alphabet; in both directions, with the in-memory search on
// and off, over every storage (window edges and block seams), the result and the cursor afterwards equal those
// of the search over the copied-out range.
TEST(ByteFind, EitherOfTwoBytesPerPositionAgreesWithTheCopiedOutSearch) {
  std::mt19937 rng(2222);
  for (const TByteStorage kind : kAllStorages) {
    for (const int32_t window : {16, 37}) {
      SCOPED_TRACE(std::string(StorageName(kind)) + ", window " + std::to_string(window));
      const std::string text = RandomText(rng, 600);
      auto b = MakeByteBuffer(kind, text, 0, window);
      for (int i = 0; i < 400; ++i) {
        const std::string one = text.substr(rng() % text.size(), 1 + rng() % 24);
        std::string other = one;
        for (char& c : other) {
          if (rng() % 3 != 0) continue;
          c = rng() % 2 ? static_cast<char>(c ^ 0x20) : RandomText(rng, 1)[0];
        }
        int64_t from = rng() % (text.size() + 1), to = rng() % (text.size() + 1);
        if (from > to) std::swap(from, to);
        SCOPED_TRACE(testing::PrintToString(one) + " / " + testing::PrintToString(other) + " in " +
                     std::to_string(from) + ".." + std::to_string(to));
        const TFound expected = FindEither(*b, one, other, from, to, true);
        ASSERT_EQ(FindEither(*b, one, other, from, to, false), expected);
        // The stepwise search, which the in-memory one leaves the window's and stretches' edges to.
        {
          TStepwiseOnly off;
          ASSERT_EQ(FindEither(*b, one, other, from, to, false), expected);
        }
        ASSERT_EQ(FindEither(*b, one, other, to, from, false), FindEither(*b, one, other, to, from, true));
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
      // Each position accepting either case: "mOrIaRtY" stands for "Moriarty" and for "MORIARTY".
      EXPECT_EQ(FindEither(*b, "mOrIaRtY", "MoRiArTy", 0, b->Size, false), (TFound{at, at + 8}));
      EXPECT_EQ(FindEither(*b, "mOrIaRtY", "MoRiArTy", 1, at + 7, false), (TFound{-1, at + 7}));
      EXPECT_EQ(FindEither(*b, "mOrIaRtY", "MoRiArTy", at + 1, b->Size, false), (TFound{-1, b->Size}));
      // Backward from the end: the occurrence's end, the cursor at its start; a range that cuts it finds nothing.
      EXPECT_EQ(Find(*b, needle, b->Size, 0, false), (TFound{at + 8, at}));
      EXPECT_EQ(Find(*b, needle, at + 7, 0, false), (TFound{-1, 0}));
      EXPECT_EQ(Find(*b, needle, b->Size, at + 1, false), (TFound{-1, at + 1}));
      EXPECT_EQ(FindEither(*b, "mOrIaRtY", "MoRiArTy", b->Size, 0, false), (TFound{at + 8, at}));
    }
}

// Backward searches scan each stretch from its end: with several occurrences the one nearest the start of the
// search is found (also two that overlap, and one ending right where the search starts), an occurrence at the
// very first byte is found, one straddling a block seam or the reader's window edge is found whole, and an
// empty buffer or range finds nothing.
TEST(ByteFind, BackwardSearchesFindTheNearestOccurrenceInEveryStorage) {
  struct Row {
    std::string text, pattern;
    int64_t from, limit;
    TFound found;
  } rows[] = {
      {"abab.abab.ab", "abab", 12, 0, {9, 5}},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aaa", 40, 0, {40, 37}},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aaa", 39, 38, {-1, 38}},
      {"xyz" + std::string(60, '.') + "xyz", "xyz", 65, 0, {3, 0}},
      {"xyz" + std::string(60, '.') + "xyz", "xyz", 66, 0, {66, 63}},
      {std::string(13, '.') + "seam" + std::string(40, '.'), "seam", 57, 0, {17, 13}},
      {std::string(30, '.') + "q", "q", 31, 0, {31, 30}},
      {"", "q", 0, 0, {-1, 0}},
      {"q", "q", 1, 1, {-1, 1}},
  };
  for (const TByteStorage kind : kAllStorages) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(StorageName(kind)) + " " + testing::PrintToString(r.text));
      auto b = MakeByteBuffer(kind, r.text, 0);
      EXPECT_EQ(Find(*b, r.pattern, r.from, r.limit, false), r.found);
      EXPECT_EQ(FindEither(*b, r.pattern, r.pattern, r.from, r.limit, false), r.found);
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

}  // namespace bytefind_test
