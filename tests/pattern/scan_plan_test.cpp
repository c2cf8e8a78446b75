// The choice of the start scan at the root: the rows tried for a table of search facts, in order, when every scan
// that may decline does, and where the walk stops. A row tried where it should not be (a UTF-16 scan over bytes,
// a byte literal scan with a prefix or after the byte hints were turned off) or a final row that let the walk go
// on would change which places an attempt starts at.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "pattern/VQPatternScanPlan.h"

namespace {

using K = TScanKind;

struct TWalk {
  std::vector<K> Tried;
  bool Scanned = false;
};

// Walks the rows for facts; the scans of takes take the attempt, every other scan that may decline declines.
TWalk WalkRows(const TScanFacts& facts, const std::vector<K>& takes = {}) {
  TWalk walk;
  walk.Scanned = RunScanRows(facts, [&](K kind) {
    walk.Tried.push_back(kind);
    for (const K k : takes)
      if (k == kind) return true;
    return false;
  });
  return walk;
}

std::string Names(const std::vector<K>& kinds) {
  static const char* const names[] = {"ByteShape", "ByteInnerLiteral", "ByteBehind",     "Bytes",  "Shape",
                                      "Prefix",    "InnerLiteral",     "BranchPrefixes", "Behind", "DoubledStart"};
  std::string s;
  for (const K k : kinds) s += std::string(s.empty() ? "" : " ") + names[static_cast<int>(k)];
  return s;
}

constexpr TScanFacts kUtf16{.Utf16 = true, .FastScans = true};
constexpr TScanFacts kUtf8Memory{.Bytes = true, .Utf8Memory = true, .FastScans = true};

TEST(ScanRows, EachSearchTriesItsScansInOrderAndStopsAtTheFirstThatCannotDecline) {
  struct TCase {
    const char* What;
    TScanFacts Facts;
    std::vector<K> Tried;
    bool Scanned;
  };
  auto with = [](TScanFacts f, auto change) {
    change(f);
    return f;
  };
  const TCase cases[] = {
      {"UTF-16: the shape scan declines, the prefix always scans",
       with(kUtf16, [](TScanFacts& f) { f.Shape = f.Prefix = f.Inner = f.Behind = true; }),
       {K::Shape, K::Prefix},
       true},
      {"UTF-16 without fast scans: the prefix still scans, the shape does not",
       with(kUtf16, [](TScanFacts& f) { f.FastScans = false, f.Shape = f.Prefix = f.DoubledStart = true; }),
       {K::Prefix},
       true},
      {"UTF-16 without fast scans and without a prefix: no scan",
       with(kUtf16, [](TScanFacts& f) { f.FastScans = false, f.Inner = f.Behind = f.DoubledStart = true; }),
       {},
       false},
      {"UTF-16: the inner literal ends the walk before branch prefixes and lookbehind",
       with(kUtf16, [](TScanFacts& f) { f.Inner = f.BranchPrefixes = f.Behind = f.DoubledStart = true; }),
       {K::InnerLiteral},
       true},
      {"UTF-16: branch prefixes decline, the lookbehind scans",
       with(kUtf16, [](TScanFacts& f) { f.BranchPrefixes = f.Behind = f.DoubledStart = true; }),
       {K::BranchPrefixes, K::Behind},
       true},
      {"UTF-16: a doubled start alone",
       with(kUtf16, [](TScanFacts& f) { f.DoubledStart = true; }),
       {K::DoubledStart},
       true},
      {"UTF-16: no hints", kUtf16, {}, false},
      {"bytes: with a prefix only the shape and the byte plan run, then the doubled start",
       with(kUtf8Memory,
            [](TScanFacts& f) { f.Shape = f.Prefix = f.Inner = f.Behind = f.BranchPrefixes = f.DoubledStart = true; }),
       {K::ByteShape, K::Bytes, K::DoubledStart},
       true},
      {"bytes: without a prefix the literal scans run before the byte plan",
       with(kUtf8Memory, [](TScanFacts& f) { f.Inner = f.Behind = true; }),
       {K::ByteInnerLiteral, K::ByteBehind, K::Bytes},
       false},
      {"bytes: the lookbehind waits for branch prefixes to be absent, which have no byte scan",
       with(kUtf8Memory, [](TScanFacts& f) { f.Behind = f.BranchPrefixes = true; }),
       {K::Bytes},
       false},
      {"bytes: the byte hints turned off leave the byte plan alone",
       with(kUtf8Memory, [](TScanFacts& f) { f.ByteHintsOff = true, f.Inner = f.Behind = true; }),
       {K::Bytes},
       false},
      {"bytes read through a window: no doubled-start scan",
       with(kUtf8Memory, [](TScanFacts& f) { f.Utf8Memory = false, f.DoubledStart = true; }),
       {K::Bytes},
       false},
      {"a buffer read character by character: no scan at all",
       TScanFacts{.FastScans = true,
                  .Shape = true,
                  .Prefix = true,
                  .Inner = true,
                  .Behind = true,
                  .BranchPrefixes = true,
                  .DoubledStart = true},
       {},
       false},
  };
  for (const TCase& c : cases) {
    const TWalk walk = WalkRows(c.Facts);
    EXPECT_EQ(Names(walk.Tried), Names(c.Tried)) << c.What;
    EXPECT_EQ(walk.Scanned, c.Scanned) << c.What;
  }
}

TEST(ScanRows, AScanThatTakesTheAttemptEndsTheWalk) {
  TScanFacts bytes = kUtf8Memory;
  bytes.Shape = bytes.Inner = bytes.DoubledStart = true;
  const TWalk shape = WalkRows(bytes, {K::ByteShape});
  EXPECT_EQ(Names(shape.Tried), "ByteShape");
  EXPECT_TRUE(shape.Scanned);
  const TWalk inner = WalkRows(bytes, {K::ByteInnerLiteral});
  EXPECT_EQ(Names(inner.Tried), "ByteShape ByteInnerLiteral");
  EXPECT_TRUE(inner.Scanned);

  TScanFacts text = kUtf16;
  text.Shape = text.BranchPrefixes = text.Behind = true;
  const TWalk branches = WalkRows(text, {K::BranchPrefixes});
  EXPECT_EQ(Names(branches.Tried), "Shape BranchPrefixes");
  EXPECT_TRUE(branches.Scanned);
}

// The conditions as they stood before they were rows: a ladder of ifs, each scan called where its branch is reached
// and the ladder left when it takes the attempt (or cannot decline). takes(kind) answers for a scan that may decline.
template <typename TTakes>
TWalk Ladder(const TScanFacts& f, TTakes takes) {
  TWalk walk;
  auto scan = [&](K kind, bool mayDecline) {
    walk.Tried.push_back(kind);
    walk.Scanned = !mayDecline || takes(kind);
    return walk.Scanned;
  };
  if (f.Bytes) {
    if (f.Shape && scan(K::ByteShape, true)) return walk;
    if (!f.Prefix && !f.ByteHintsOff) {
      if (f.Inner && scan(K::ByteInnerLiteral, true)) return walk;
      if (f.Behind && !f.BranchPrefixes && scan(K::ByteBehind, true)) return walk;
    }
    if (scan(K::Bytes, true)) return walk;
  }
  if (f.Utf16 && f.FastScans && f.Shape && scan(K::Shape, true)) return walk;
  if (f.Utf16 && f.Prefix) return scan(K::Prefix, false), walk;
  if (f.Utf16 && f.FastScans && f.Inner) return scan(K::InnerLiteral, false), walk;
  if (f.Utf16 && f.FastScans && f.BranchPrefixes && scan(K::BranchPrefixes, true)) return walk;
  if (f.Utf16 && f.FastScans && f.Behind) return scan(K::Behind, false), walk;
  if ((f.Utf16 || f.Utf8Memory) && f.FastScans && f.DoubledStart) return scan(K::DoubledStart, false), walk;
  walk.Scanned = false;
  return walk;
}

// Every combination of the facts (the text held as bytes, UTF-16 or neither), and every choice of which scans that
// may decline do: the rows try the same scans in the same order as the ladder and end the same way.
TEST(ScanRows, EveryCombinationOfFactsTriesWhatTheLadderTried) {
  const K mayDecline[] = {K::ByteShape, K::ByteInnerLiteral, K::ByteBehind, K::Bytes, K::Shape, K::BranchPrefixes};
  constexpr int kFlags = 9;  // Utf8Memory, FastScans, ByteHintsOff and the six hints
  for (int text = 0; text < 3; ++text)
    for (unsigned bits = 0; bits < (1u << kFlags); ++bits) {
      const auto bit = [&](int i) { return ((bits >> i) & 1u) != 0; };
      const TScanFacts f{.Bytes = text == 1,
                         .Utf16 = text == 2,
                         .Utf8Memory = text == 1 && bit(0),
                         .FastScans = bit(1),
                         .ByteHintsOff = bit(2),
                         .Shape = bit(3),
                         .Prefix = bit(4),
                         .Inner = bit(5),
                         .Behind = bit(6),
                         .BranchPrefixes = bit(7),
                         .DoubledStart = bit(8)};
      if (text != 1 && bit(0)) continue;  // only bytes can be a memory buffer's UTF-8
      for (unsigned takes = 0; takes < (1u << std::size(mayDecline)); ++takes) {
        std::vector<K> taking;
        for (size_t i = 0; i < std::size(mayDecline); ++i)
          if ((takes >> i) & 1u) taking.push_back(mayDecline[i]);
        const TWalk rows = WalkRows(f, taking);
        const TWalk ladder = Ladder(f, [&](K kind) {
          for (const K k : taking)
            if (k == kind) return true;
          return false;
        });
        ASSERT_EQ(Names(rows.Tried), Names(ladder.Tried)) << "text " << text << " facts " << bits << " takes " << takes;
        ASSERT_EQ(rows.Scanned, ladder.Scanned) << "text " << text << " facts " << bits << " takes " << takes;
      }
    }
}

}  // namespace
