// Fast scans for the start of a match over the bytes of a byte buffer, as stored: a single-byte code page,
// UTF-8, or UTF-16 and UTF-32 of either byte order.
//
// The matcher's start scans (a literal that every match starts with, the set of characters a match can start
// with) are prepared once per pattern and format as a TByteScanPlan: the literal as the byte strings that each
// of its characters (and, ignoring case, each of their case variants) is stored as, and the set as the bytes
// that can begin one of its characters. The scan then looks for the rarest byte of the literal, or for the
// start bytes, sixteen or thirty-two bytes at a time, and confirms a candidate against the plan.
//
// A scan is only a filter: it never skips a place where the plain reading could start a match. In UTF-8 that
// holds over well-formed text only, because the buffers read malformed bytes leniently (a lead byte without
// its continuation bytes, an overlong form, a stray continuation byte as its own value); so the scan also
// reports the first malformed sequence, and the matcher tries the places around it one by one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/VQPatternChar.h"
#include "text/VQEditDataFormats.h"

// A prefilter for an alternation of literals, looked at all at once: each literal goes to one of eight buckets
// with the bytes its first characters may be stored as (every combination of their variants), and a place is a
// candidate when the bytes at Offsets from it fit one bucket by their low and by their high four bits. Fitting by
// halves lets near misses through (confirmed against the bucket's literals afterwards) but never loses an
// occurrence; it is what lets a byte shuffle look up sixteen or thirty-two places at once.
constexpr int kMultiScanBuckets = 8;
// The bytes of a place looked at (at most).
constexpr int kMultiScanBytes = 3;
// The most byte strings the first bytes of one literal may be stored as; beyond, no prefilter is made.
constexpr size_t kMaxMultiScanForms = 64;

struct TMultiLiteralScan {
  int Count = 0;  // the bytes looked at per place; 0: no prefilter
  std::array<int64_t, kMultiScanBytes> Offsets{};
  // For each byte looked at and each value of its low (high) four bits, the buckets whose literals allow it.
  std::array<std::array<uint8_t, 16>, kMultiScanBytes> Low{}, High{};
  // The same, byte by byte (Low and High together), for the plain loop.
  std::array<std::array<uint8_t, 256>, kMultiScanBytes> Table{};
  // The literals (indexes into the list the prefilter was made of) of each bucket.
  std::array<std::vector<uint16_t>, kMultiScanBuckets> Buckets;
};

struct TByteScanPlan {
  enum class TKind : uint8_t { None, Literal, Set };
  TKind Kind = TKind::None;
  TVQEditDataFormat Format = dfBytes;
  bool Utf8 = false;
  // UTF-8 only: every character the plan looks for is read from its own encoding alone, whatever malformed
  // bytes stand around it (Utf8ReadExactly), so the bytes show every place the buffer's reading gives and the
  // scan needs no check for malformed sequences.
  bool Utf8Exact = false;
  int Width = 1;  // bytes per character in the fixed-width formats; 1 for UTF-8 (its positions are bytes)

  // Literal: for each character, every byte string it may be stored as (its case variants ignoring case).
  std::vector<std::vector<std::string>> Chars;
  // Literal stored one way only (every character has one variant): its whole bytes, compared at once by the
  // confirmation of a candidate; empty otherwise.
  std::string Whole;
  int64_t MinBytes = 0, MaxBytes = 0;  // the shortest and the longest the whole literal may be stored as
  // The byte scanned for: at AnchorOffset bytes from the start of an occurrence it is one of AnchorBytes.
  int64_t AnchorOffset = 0;
  std::string AnchorBytes;
  // A second byte looked at in the same pass (a literal of two bytes or more at fixed places),
  // at Anchor2Offset and one of Anchor2Bytes (empty: none), so that few candidates reach the confirmation.
  int64_t Anchor2Offset = 0;
  std::string Anchor2Bytes;

  // Set (and the anchor of a literal with many variants): the bytes that may begin a candidate.
  std::array<bool, 256> StartBytes{};
  std::string StartList;  // StartBytes as a list when it holds at most kMaxScanBytes of them
  // The byte of a character the start bytes are looked for at (a fixed-width format's low byte), from its start.
  int64_t SetOffset = 0;
  // Set, for a pattern whose every match begins with one of a few literals: those literals' plans (each of
  // Kind Literal), against which a candidate is confirmed; empty when there are none. LiteralsMaxBytes is
  // the longest any of them may be stored as.
  std::vector<std::shared_ptr<const TByteScanPlan>> Literals;
  int64_t LiteralsMaxBytes = 0;
  // The prefilter over Literals (Count 0: none; the candidates then come from their anchors or the start bytes).
  TMultiLiteralScan Multi;
};

// The most bytes one SIMD scan looks for at once.
constexpr size_t kMaxScanBytes = 4;

// Whether format is read one byte per character through its code page (no multi-byte or escape rule).
bool IsSingleByteReadFormat(TVQEditDataFormat format, int fixedCharWidth);

// Whether the UTF-8 buffers read code unit c only from its own encoding: malformed bytes read as a byte's own
// value (U+0080 to U+00FF), as a lead byte with missing continuation bytes taken as zeros (a value whose low six
// bits are zero), as U+FFFD or as surrogates; an ASCII byte is always a character of its own.
bool Utf8ReadExactly(char16_t c);

// The plan of a literal prefix (text lowercased when ignoreCase) in format; Kind None when the format or the
// literal does not allow a byte scan (a replacement character, a surrogate, a multi-byte code page).
std::shared_ptr<TByteScanPlan> MakeLiteralByteScan(std::u16string_view text, bool ignoreCase, TVQEditDataFormat format,
                                                   int fixedCharWidth);
// The plan of a start set; Kind None when the format or the set does not allow a byte scan.
std::shared_ptr<TByteScanPlan> MakeSetByteScan(const TPatternChar& set, TVQEditDataFormat format, int fixedCharWidth);

// The index of the first byte of s[0, n) that is one of the bytes of list (1 to kMaxScanBytes), or n.
size_t FindAnyByte(const uint8_t* s, size_t n, std::string_view list);
// The first i in [0, n) where an occurrence of plan's literal may start at s + i by its anchor bytes, or n; the
// bytes up to s + n + MinBytes - 1 are read.
size_t FindLiteralCandidate(const TByteScanPlan& plan, const uint8_t* s, size_t n);
// The index of the first byte of s[0, n) that table holds, or n.
size_t FindByteInTable(const uint8_t* s, size_t n, const std::array<bool, 256>& table);
// The offset of the first malformed UTF-8 sequence that begins in s[from, to); when there is none, the end of
// the last sequence that begins there (at least to: a sequence may run on up to size). Well-formed here means shortest
// form up to U+10FFFF; encoded surrogates count as well-formed, as the buffers read them as their code unit.
size_t FirstMalformedUtf8(const uint8_t* s, size_t from, size_t to, size_t size);

// The prefilter of literals (plans of Kind Literal, all of one format); Count 0 when their first bytes are stored
// in too many ways, or too few bytes of each are known at fixed offsets for a prefilter to pay.
TMultiLiteralScan MakeMultiLiteralScan(const std::vector<std::shared_ptr<const TByteScanPlan>>& literals);
// The first i in [0, n) where the bytes at scan's offsets from s + i fit a bucket, or n; buckets receives the
// buckets that place fits. The bytes up to s + n - 1 + Offsets[Count - 1] are read.
size_t FindMultiLiteralCandidate(const TMultiLiteralScan& scan, const uint8_t* s, size_t n, unsigned& buckets);
// The widest instructions the prefilter may use: 2 AVX2, 1 SSSE3, 0 the plain loop (and never beyond what the
// processor has). Tests compare the three; the default is the widest.
void SetMultiLiteralScanLevel(int level);
// Whether a candidate at s + at (a character start, below limit) is an occurrence of one of literals in the
// buckets scan gave it (all of them without a scan).
bool AnyLiteralAt(const std::vector<std::shared_ptr<const TByteScanPlan>>& literals, const TMultiLiteralScan* scan,
                  unsigned buckets, const uint8_t* s, size_t at, size_t limit);

// Whether the literal of plan occurs in s[at, limit) (at is a character start); end, when given, receives
// the index right after the occurrence.
bool LiteralAt(const TByteScanPlan& plan, const uint8_t* s, size_t at, size_t limit, size_t* end = nullptr);
