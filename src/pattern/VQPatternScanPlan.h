// How the matcher chooses the scan that moves an attempt at the root to the next place where a match may start.
// The choice is a fixed list of rows, tried in order: a row applies when the facts of the search (what the text is
// held in, whether the fast scans are on, which hints the pattern has) meet its condition. A row whose scan may
// decline ("does not apply here", say malformed UTF-8 ahead) hands over to the rows after it when it does; any
// other row that applies ends the choice. When no row takes the attempt, the matcher skips by the start set (or
// by its first token).
//
// The rows are data so that a test can walk them over a table of facts and see which scans a search would try,
// and so that a new scan is one more row in its place rather than one more branch of a ladder of conditions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// What the choice of a scan reads from the matcher and from the pattern's hints.
struct TScanFacts {
  // The text: the bytes of a byte buffer read in place (not UTF-16), UTF-16 text, or (a case of the bytes) the
  // UTF-8 bytes of a whole memory buffer.
  bool Bytes = false;
  bool Utf16 = false;
  bool Utf8Memory = false;
  bool FastScans = false;
  // The literal scans over bytes are off for the rest of this search (they found malformed text earlier).
  bool ByteHintsOff = false;
  // The hints the pattern has.
  bool Shape = false;
  bool Prefix = false;
  bool Inner = false;
  bool Behind = false;
  bool BranchPrefixes = false;
  bool DoubledStart = false;
};

// The scans, one per row.
enum class TScanKind : uint8_t {
  ByteShape,         // the chain of Shape tokens over the bytes
  ByteInnerLiteral,  // the Inner literal found in the bytes
  ByteBehind,        // the Behind literal found in the bytes
  Bytes,             // the byte scan plan (start set, literals) over the bytes
  Shape,             // the chain of Shape tokens over UTF-16 text
  Prefix,            // the literal prefix in UTF-16 text
  InnerLiteral,      // the Inner literal in UTF-16 text
  BranchPrefixes,    // the prefixes of the branches in UTF-16 text
  Behind,            // right after the Behind literal in UTF-16 text
  DoubledStart,      // a doubled unit or character, for a pattern that starts with a character read twice
};

struct TScanRow {
  TScanKind Kind;
  // Whether the row applies to a search with these facts.
  bool (*Applies)(const TScanFacts&);
  // Whether the scan may decline, leaving the choice to the rows after it.
  bool MayDecline;
};

// In order of trial. Over bytes, the literal scans wait for a prefix to be absent: a literal prefix is found by
// the byte scan plan itself.
inline constexpr std::array<TScanRow, 10> kScanRows{{
    {TScanKind::ByteShape, [](const TScanFacts& f) { return f.Bytes && f.Shape; }, true},
    {TScanKind::ByteInnerLiteral,
     [](const TScanFacts& f) { return f.Bytes && !f.Prefix && !f.ByteHintsOff && f.Inner; }, true},
    {TScanKind::ByteBehind,
     [](const TScanFacts& f) { return f.Bytes && !f.Prefix && !f.ByteHintsOff && f.Behind && !f.BranchPrefixes; },
     true},
    {TScanKind::Bytes, [](const TScanFacts& f) { return f.Bytes; }, true},
    {TScanKind::Shape, [](const TScanFacts& f) { return f.Utf16 && f.FastScans && f.Shape; }, true},
    {TScanKind::Prefix, [](const TScanFacts& f) { return f.Utf16 && f.Prefix; }, false},
    {TScanKind::InnerLiteral, [](const TScanFacts& f) { return f.Utf16 && f.FastScans && f.Inner; }, false},
    {TScanKind::BranchPrefixes, [](const TScanFacts& f) { return f.Utf16 && f.FastScans && f.BranchPrefixes; }, true},
    {TScanKind::Behind, [](const TScanFacts& f) { return f.Utf16 && f.FastScans && f.Behind; }, false},
    {TScanKind::DoubledStart,
     [](const TScanFacts& f) { return (f.Utf16 || f.Utf8Memory) && f.FastScans && f.DoubledStart; }, false},
}};

// Walks the rows for facts: run(kind) performs a scan and says whether it took the attempt (a row that may not
// decline always does). True when a row took it. The walk is unrolled at compile time, so that each condition
// is inlined into the caller: the choice runs once per attempt.
template <typename TRun>
inline bool RunScanRows(const TScanFacts& facts, TRun&& run) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    const auto step = [&]<size_t K>(std::integral_constant<size_t, K>) {
      constexpr TScanRow row = kScanRows[K];
      if (!row.Applies(facts)) return false;
      const bool took = run(row.Kind);
      return took || !row.MayDecline;
    };
    return (step(std::integral_constant<size_t, I>{}) || ...);
  }
  (std::make_index_sequence<kScanRows.size()>{});
}
