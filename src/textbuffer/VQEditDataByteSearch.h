// Byte-level matching and searching of the byte buffers, written once over a fetch cursor (VQEditDataFetch.h).
//
// MatchBytes compares a byte string with the raw bytes at a position, forward or backward; FindBytes is a
// Knuth-Morris-Pratt search in either direction (a backward search matches the pattern read from its end).
// Both read every byte through the cursor, so a match may span window refills or block seams; where the cursor
// hands out its bytes in memory (ByteSpanCursor: the memory buffer, the stream reader's window, a block of the
// block buffer), the search scans each stretch there, in either direction. The optional case folding maps the
// buffer's bytes a..z to A..Z only; the pattern is compared as given (callers pass it upper-cased).
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <concepts>
#include <cstdint>
#include <string_view>
#include <vector>

#include "textbuffer/VQEditDataByteFind.h"

namespace vqbytesearch {

template <bool IgnoreCase>
inline uint8_t Fold(uint8_t b) {
  if constexpr (IgnoreCase) return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 32) : b;
  return b;
}

}  // namespace vqbytesearch

// Compares Bytes with the buffer's bytes from the cursor toward Limit: forward from the first byte of Bytes
// when Offset() < Limit, else backward from its last byte. False without moving when Bytes is longer than
// |Limit - Offset()| × MinCharWidth. The cursor ends after (forward) or at (backward) the last byte compared.
// True only when every byte of Bytes was compared and equal: reaching Limit first is no match. An empty Bytes
// matches at once.
template <bool IgnoreCase, class F>
bool MatchBytesOf(F& f, std::string_view bytes, int64_t limit, int32_t minCharWidth) {
  const int64_t m = static_cast<int64_t>(bytes.size());
  const int64_t distance = limit > f.Offset() ? limit - f.Offset() : f.Offset() - limit;
  if (m > distance * minCharWidth) return false;
  if (f.Offset() < limit) {
    for (int64_t i = 0; i < m; ++i) {
      if (f.Offset() >= limit) return false;
      if (vqbytesearch::Fold<IgnoreCase>(f.FetchNextByte()) != static_cast<uint8_t>(bytes[i])) return false;
    }
  } else {
    for (int64_t i = m - 1; i >= 0; --i) {
      if (f.Offset() <= limit) return false;
      if (vqbytesearch::Fold<IgnoreCase>(f.FetchPrevByte()) != static_cast<uint8_t>(bytes[i])) return false;
    }
  }
  return true;
}

// The byte-by-byte search of FindBytesOf (Abort is not cleared here).
template <bool IgnoreCase, class F>
int64_t FindBytesStepwise(F& f, std::string_view bytes, int64_t limit, std::atomic<bool>& abort) {
  const int64_t m = static_cast<int64_t>(bytes.size());
  const bool forward = f.Offset() < limit;
  // Pattern byte i, 1-based: Bytes forward, or Bytes from its end for a backward search.
  auto P = [&](int64_t i) { return static_cast<uint8_t>(forward ? bytes[i - 1] : bytes[m - i]); };

  // Failure table with the shortcut for equal bytes.
  std::vector<int64_t> next(static_cast<size_t>(m) + 1);
  next[1] = 0;
  for (int64_t i = 1, j = 0; i < m;) {
    while (j > 0 && P(i) != P(j)) j = next[j];
    ++j;
    ++i;
    next[i] = P(i) == P(j) ? next[j] : j;
  }

  int64_t k = 1;
  if (forward) {
    while (k <= m && f.Offset() < limit && !abort.load(std::memory_order_relaxed)) {
      const uint8_t b = vqbytesearch::Fold<IgnoreCase>(f.FetchNextByte());
      while (k > 0 && P(k) != b) k = next[k];
      ++k;
    }
    return k > m ? f.Offset() - m : -1;
  }
  while (k <= m && f.Offset() > limit && !abort.load(std::memory_order_relaxed)) {
    const uint8_t b = vqbytesearch::Fold<IgnoreCase>(f.FetchPrevByte());
    while (k > 0 && P(k) != b) k = next[k];
    ++k;
  }
  return k > m ? f.Offset() + m : -1;
}

// A cursor whose bytes lie in memory a stretch at a time (the memory buffer's array, the stream reader's
// window): BytesAhead(p) points p at the byte at Offset() and gives how many bytes follow it there (the cursor
// refills as it must), 0 at the end of the content.
template <class F>
concept ByteSpanCursor = requires(F& f, const uint8_t*& p) {
  { f.BytesAhead(p) } -> std::convertible_to<int64_t>;
};

// The bytes searched in memory between two looks at the abort flag.
inline constexpr int64_t kByteFindChunk = 262144;

// The forward search over a cursor with spans: each stretch in memory is searched with InMemory (a search
// of vqbytefind, giving the offset of the first occurrence in the n bytes at p, or n); the starts too near its
// end for a whole occurrence of the m-byte pattern are left to Stepwise over the bytes such an occurrence can
// span, which reads on into the next stretch, so the result and where the cursor stops are those of the
// stepwise search.
template <ByteSpanCursor F, class InMemory, class Stepwise>
int64_t FindInSpans(F& f, int64_t m, int64_t limit, std::atomic<bool>& abort, InMemory inMemory, Stepwise stepwise) {
  int64_t at = f.Offset();
  while (at < limit) {
    if (abort.load(std::memory_order_relaxed)) return -1;
    const uint8_t* p = nullptr;
    const int64_t ahead = f.BytesAhead(p);
    if (ahead <= 0) break;
    const int64_t end = std::min({at + ahead, limit, at + kByteFindChunk});
    const size_t n = static_cast<size_t>(end - at);
    const size_t k = inMemory(p, n);
    if (k < n) {
      f.SetOffset(at + static_cast<int64_t>(k) + m);
      return at + static_cast<int64_t>(k);
    }
    if (end >= limit) {
      f.SetOffset(limit);
      return -1;
    }
    // Occurrences that begin in this stretch and end after it.
    const int64_t tailFrom = std::max(at, end - m + 1), tailLimit = std::min(limit, end + m - 1);
    if (tailFrom < tailLimit) {
      f.SetOffset(tailFrom);
      const int64_t r = stepwise(tailLimit);
      if (r >= 0 || abort.load(std::memory_order_relaxed)) return r;
    }
    at = end;
    f.SetOffset(at);
  }
  f.SetOffset(std::max(at, limit));
  return -1;
}

// A cursor that also hands out the stretch in memory before it: BytesBehind(p) gives how many bytes end at
// Offset() there and points p at the first of them (the cursor refills or steps back a block as it must; the
// caller then places it with SetOffset), 0 at the start of the content.
template <class F>
concept ByteSpanCursorBack = ByteSpanCursor<F> && requires(F& f, const uint8_t*& p) {
  { f.BytesBehind(p) } -> std::convertible_to<int64_t>;
};

// The backward form of FindInSpans: each stretch in memory is searched with InMemoryBack (the offset of the last
// occurrence in the n bytes at p, or n), from the cursor down to Limit; the occurrences that end in a stretch
// and begin before it are left to Stepwise, which reads back into the previous stretch. The result and where
// the cursor stops are those of the stepwise search: an occurrence's end, the cursor at its start.
template <ByteSpanCursorBack F, class InMemoryBack, class Stepwise>
int64_t FindInSpansBack(F& f, int64_t m, int64_t limit, std::atomic<bool>& abort, InMemoryBack inMemoryBack,
                        Stepwise stepwise) {
  int64_t at = f.Offset();  // the end of the stretch searched next
  while (at > limit) {
    if (abort.load(std::memory_order_relaxed)) return -1;
    const uint8_t* p = nullptr;
    const int64_t behind = f.BytesBehind(p);
    if (behind <= 0) break;
    const int64_t begin = std::max({at - behind, limit, at - kByteFindChunk});
    const size_t n = static_cast<size_t>(at - begin);
    const size_t k = inMemoryBack(p + (begin - (at - behind)), n);
    if (k < n) {
      f.SetOffset(begin + static_cast<int64_t>(k));
      return begin + static_cast<int64_t>(k) + m;
    }
    if (begin <= limit) {
      f.SetOffset(limit);
      return -1;
    }
    // Occurrences that end in this stretch and begin before it.
    const int64_t tailFrom = std::min(at, begin + m - 1), tailLimit = std::max(limit, begin - m + 1);
    if (tailFrom > tailLimit) {
      f.SetOffset(tailFrom);
      const int64_t r = stepwise(tailLimit);
      if (r >= 0 || abort.load(std::memory_order_relaxed)) return r;
    }
    at = begin;
    f.SetOffset(at);
  }
  f.SetOffset(std::min(at, std::max<int64_t>(limit, 0)));
  return -1;
}

// The byte-by-byte search of FindEitherBytesOf (Abort is not cleared here): the last m bytes read are kept in a
// ring and compared with the pattern after each read, the newest byte first. A backward search matches the
// pattern read from its end.
template <class F>
int64_t FindEitherStepwise(F& f, std::string_view one, std::string_view other, int64_t limit,
                           std::atomic<bool>& abort) {
  const size_t m = one.size();
  const bool forward = f.Offset() < limit;
  // Whether byte b may stand at pattern position i, 1-based in the order of reading.
  const auto accepts = [&](size_t i, uint8_t b) {
    const size_t at = forward ? i - 1 : m - i;
    return b == static_cast<uint8_t>(one[at]) || b == static_cast<uint8_t>(other[at]);
  };
  uint8_t small[64];
  std::vector<uint8_t> large(m > sizeof small ? m : 0);
  uint8_t* ring = m > sizeof small ? large.data() : small;
  size_t read = 0;
  while (forward ? f.Offset() < limit : f.Offset() > limit) {
    if (abort.load(std::memory_order_relaxed)) return -1;
    const uint8_t b = forward ? f.FetchNextByte() : f.FetchPrevByte();
    ring[read % m] = b;
    ++read;
    if (read < m || !accepts(m, b)) continue;
    bool all = true;
    for (size_t i = 1; i < m && all; ++i) all = accepts(i, ring[(read - m + i - 1) % m]);
    if (all) return forward ? f.Offset() - static_cast<int64_t>(m) : f.Offset() + static_cast<int64_t>(m);
  }
  return -1;
}

// Searches Bytes from the cursor toward Limit (forward when Offset() < Limit). Clears Abort first and stops
// when it is set (tested before each byte, or before each stretch searched in memory). A match: forward the
// result is its start and the cursor stands at its end; backward the result is its end and the cursor stands
// at its start. No match or an abort: -1, the cursor where the scan stopped (Limit when the range was read to
// its end). An empty Bytes is found at once: the result is Offset().
template <bool IgnoreCase, class F>
int64_t FindBytesOf(F& f, std::string_view bytes, int64_t limit, std::atomic<bool>& abort) {
  abort.store(false, std::memory_order_relaxed);
  if (bytes.empty()) return f.Offset();
  if constexpr (ByteSpanCursor<F>) {
    if (f.Offset() < limit && vqbytefind::Enabled())
      return FindInSpans(
          f, static_cast<int64_t>(bytes.size()), limit, abort,
          [&](const uint8_t* p, size_t n) { return vqbytefind::FindIn(p, n, bytes, IgnoreCase); },
          [&](int64_t tailLimit) { return FindBytesStepwise<IgnoreCase>(f, bytes, tailLimit, abort); });
  }
  if constexpr (ByteSpanCursorBack<F>) {
    if (f.Offset() > limit && vqbytefind::Enabled())
      return FindInSpansBack(
          f, static_cast<int64_t>(bytes.size()), limit, abort,
          [&](const uint8_t* p, size_t n) { return vqbytefind::FindLastIn(p, n, bytes, IgnoreCase); },
          [&](int64_t tailLimit) { return FindBytesStepwise<IgnoreCase>(f, bytes, tailLimit, abort); });
  }
  return FindBytesStepwise<IgnoreCase>(f, bytes, limit, abort);
}

// As FindBytesOf for a pattern that accepts at each position i the byte One[i] or the byte Other[i] (of one
// length; where they agree, that byte alone).
template <class F>
int64_t FindEitherBytesOf(F& f, std::string_view one, std::string_view other, int64_t limit, std::atomic<bool>& abort) {
  assert(one.size() == other.size() && "the two values of each position come in strings of one length");
  abort.store(false, std::memory_order_relaxed);
  if (one.empty()) return f.Offset();
  if constexpr (ByteSpanCursor<F>) {
    if (f.Offset() < limit && vqbytefind::Enabled())
      return FindInSpans(
          f, static_cast<int64_t>(one.size()), limit, abort,
          [&](const uint8_t* p, size_t n) { return vqbytefind::FindEitherIn(p, n, one, other); },
          [&](int64_t tailLimit) { return FindEitherStepwise(f, one, other, tailLimit, abort); });
  }
  if constexpr (ByteSpanCursorBack<F>) {
    if (f.Offset() > limit && vqbytefind::Enabled())
      return FindInSpansBack(
          f, static_cast<int64_t>(one.size()), limit, abort,
          [&](const uint8_t* p, size_t n) { return vqbytefind::FindEitherLastIn(p, n, one, other); },
          [&](int64_t tailLimit) { return FindEitherStepwise(f, one, other, tailLimit, abort); });
  }
  return FindEitherStepwise(f, one, other, limit, abort);
}
