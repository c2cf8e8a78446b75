// The choice of the start scan at the root: the rows tried for a table of search facts, in order, when every scan
// that may decline does, and where the walk stops. A row tried where it should not be (a UTF-16 scan over bytes,
// a byte literal scan with a prefix or after the byte hints were turned off) or a final row that let the walk go
// on would change which places an attempt starts at.
#include <gtest/gtest.h>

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

}  // namespace
