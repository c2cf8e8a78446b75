// The worker's contexts: the block of text around each match (its line, record, section, the text between or
// inside matches of the context terms), stored once per file and linked to the match, with extra blocks before
// and after it.
//
// Blocks are read forward only: the worker remembers where the last block ended and reads on from there, keeps
// the last "extrabefore" blocks in a small ring, and lets matches wait for their "extraafter" blocks until the
// blocks that follow have been read (at the end of a pass the rest is read by FlushExtraAfter). A line longer than
// the context limit is cut there and its rest is read as the next block, so a huge line never has to be held.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/TarvexMatcher.h"
#include "core/TarvexThread.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "pattern/VQCpuFeatures.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQStringTools.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataDecodeEscapeIndic.h"
#include "textbuffer/VQEditDataStreamReader.h"

namespace {
std::atomic<bool> LineBytesOn{true};
std::atomic<bool> DecodeBytesOn{true};
}  // namespace

void TTarvexThread::SetLineEndsByBytes(bool On) { LineBytesOn.store(On); }
void TTarvexThread::SetTextFromBytes(bool On) { DecodeBytesOn.store(On); }

bool TTarvexThread::ContextsActive() const {
  return Action->ContextApplies() && Action->Context.ContextType != ctNone && Source;
}

int32_t TTarvexThread::ContextLimitChars() const {
  const int32_t limit = SearchPrefs().ContextLimit;
  return limit > 0 ? limit : kContextLimitFallback;
}

void TTarvexThread::InitContexts() {
  ExtraBeforeRing.clear();
  PendingExtraAfter.clear();
  ExtraBeforeRing.reserve(size_t(std::max(Action->Context.ExtraBefore, 0)));
}

void TTarvexThread::ResetContexts(bool Full, int64_t Start) {
  if (Full) {
    ContextReadPos = Start;
    ContextRunningNumber = 0;
    ContextLineCut = false;
    ContextHasCurrent = false;
    ResetExtraLines(Start);
  }
  ExtraBeforeRing.clear();
  PendingExtraAfter.clear();
  CountCachePos = -1;
  CountCacheCount = 0;
  ForgetDataBytes();
}

namespace {

// How a buffer's bytes show where its lines end: not at all (its characters are read), in UTF-8, through a
// single-byte table (a null table: each byte is the character of its value), or as UTF-16 units (every unit a
// character of its own, read from the offsets of the unit's start on, two bytes at a time).
struct TLineBytes {
  enum { None, Utf8, Table, Utf16 } Kind = None;
  bool BigEndian = false;         // UTF-16: the high byte of a unit comes first
  std::array<bool, 256> Break{};  // the bytes that may end a line (in UTF-8, also end NEL, U+2028, U+2029)
  // The bytes below 0x80 that may end a line are LF, VT, FF and CR and no others: breaks are then looked for 16
  // or 64 bytes at a time. The bytes from 0x80 on that may are listed in High when they are no more than three.
  bool LowIsControl = false;
  int HighCount = 0;
  std::array<uint8_t, 3> High{};
};

const TLineBytes& LineBytesOf(const TVQEditorData& D) {
  // Worked out once for every format: lines are read one at a time.
  static const std::array<TLineBytes, 256> Known = [] {
    std::array<TLineBytes, 256> All;
    for (int f = 0; f < 256; ++f) {
      TLineBytes& L = All[f];
      if (f == dfUtf16LE || f == dfUtf16BE) {
        L.Kind = TLineBytes::Utf16;
        L.BigEndian = f == dfUtf16BE;
      } else if (f == dfUtf8) {
        L.Kind = TLineBytes::Utf8;
        for (const int b : {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0xA8, 0xA9}) L.Break[b] = true;
      } else if (SingleByteDataFormats.Contains(f) && !MultiByteDataFormats.Contains(f) &&
                 !IsEscapeIndicReadingFormat(f)) {
        L.Kind = TLineBytes::Table;
        const char16_t* table = SingleByteDecodeTableOf(TVQEditDataFormat(f));
        for (int b = 0; b < 256; ++b) L.Break[b] = IsLineBreakChar(table ? table[b] : char16_t(b));
      }
      L.LowIsControl = true;
      for (int b = 0; b < 0x80; ++b)
        if (L.Break[b] != (b >= 0x0A && b <= 0x0D)) L.LowIsControl = false;
      for (int b = 0x80; b < 256; ++b)
        if (L.Break[b] && L.HighCount++ < 3) L.High[L.HighCount - 1] = uint8_t(b);
    }
    return All;
  }();
  return Known[D.DataFormat];
}

// The most bytes of a line looked at by LineEndByBytes; longer lines are read as characters.
constexpr int64_t kLineByteReach = 4096;

// The bytes of 16 (SSE2) that may end a line by L (LowIsControl): a mask with bit k for byte k. With more than
// three such bytes from 0x80 on, every byte from 0x80 on is in the mask.
#if defined(__SSE2__)
inline uint32_t BreakCandidates16(const TLineBytes& L, const uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i x = _mm_sub_epi8(v, _mm_set1_epi8(0x0A));
  __m128i m = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(3)), x);
  if (L.HighCount > 3) return uint32_t(_mm_movemask_epi8(_mm_or_si128(m, _mm_cmplt_epi8(v, _mm_setzero_si128()))));
  for (int h = 0; h < L.HighCount; ++h) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(L.High[h]))));
  return uint32_t(_mm_movemask_epi8(m));
}
#endif

// The index of the first byte of B[From, N) that may end a line, or N.
int64_t NextBreakByte(const TLineBytes& L, const uint8_t* B, int64_t From, int64_t N) {
  int64_t i = From;
#if defined(__SSE2__)
  if (L.LowIsControl)
    for (; i + 16 <= N; i += 16)
      for (uint32_t m = BreakCandidates16(L, B + i); m; m &= m - 1) {
        const int64_t at = i + std::countr_zero(m);
        if (L.Break[B[at]]) return at;
      }
#endif
  for (; i < N; ++i)
    if (L.Break[B[i]]) return i;
  return N;
}

// UTF-16: the unit at P in L's byte order.
inline char16_t UnitAt(const TLineBytes& L, const uint8_t* P) {
  return L.BigEndian ? char16_t(P[0] << 8 | P[1]) : char16_t(P[1] << 8 | P[0]);
}

#if defined(__SSE2__)
// UTF-16: the eight units of the 16 bytes at P as 16-bit lanes, whatever L's byte order.
inline __m128i Units8(const TLineBytes& L, const uint8_t* P) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  return L.BigEndian ? _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)) : v;
}

// The lanes of U that hold a unit that ends a line: LF, VT, FF and CR (their distance from LF saturates to 0
// less 3), NEL, U+2028 and U+2029 (the two alike but for their lowest bit).
inline __m128i UnitBreaks8(__m128i U) {
  const __m128i fromLf = _mm_subs_epu16(_mm_sub_epi16(U, _mm_set1_epi16(0x0A)), _mm_set1_epi16(3));
  const __m128i controls = _mm_cmpeq_epi16(fromLf, _mm_setzero_si128());
  const __m128i nel = _mm_cmpeq_epi16(U, _mm_set1_epi16(0x85));
  const __m128i separators = _mm_cmpeq_epi16(_mm_or_si128(U, _mm_set1_epi16(1)), _mm_set1_epi16(0x2029));
  return _mm_or_si128(controls, _mm_or_si128(nel, separators));
}
#endif

// UTF-16: the index of the first unit of B[From, N) (counted in units) that ends a line, or N.
int64_t NextBreakUnit(const TLineBytes& L, const uint8_t* B, int64_t From, int64_t N) {
  int64_t k = From;
#if defined(__SSE2__)
  for (; k + 8 <= N; k += 8)
    if (const auto m = unsigned(_mm_movemask_epi8(UnitBreaks8(Units8(L, B + 2 * k)))))
      return k + std::countr_zero(m) / 2;
#endif
  for (; k < N; ++k)
    if (IsLineBreakChar(UnitAt(L, B + 2 * k))) return k;
  return N;
}

// In UTF-8, whether the byte 85, A8 or A9 at B[I] is read as part of another character than NEL, U+2028 or
// U+2029: after a two-byte lead C3..DF; as the second byte after a three-byte lead E1..EF, which takes it
// (whatever follows) when two bytes follow the lead in the content (More: a byte follows B[I]); as the third byte
// after a lead E1..EF but E2 and ED with its continuation byte. A lead byte always begins a character.
bool Utf8ContinuesOtherChar(const uint8_t* B, int64_t I, bool More) {
  const bool afterTwoByteLead = I >= 1 && B[I - 1] >= 0xC3 && B[I - 1] <= 0xDF;
  const bool secondOfThree = I >= 1 && More && B[I - 1] >= 0xE1 && B[I - 1] <= 0xEF;
  const bool afterThreeByteLead = I >= 2 && B[I - 1] >= 0x80 && B[I - 1] <= 0xBF && B[I - 2] >= 0xE1 &&
                                  B[I - 2] <= 0xEF && B[I - 2] != 0xE2 && B[I - 2] != 0xED;
  return afterTwoByteLead || secondOfThree || afterThreeByteLead;
}

// The line from From as ReadLine gives it, found by its bytes where they tell: the first byte that can end the
// line is a line break of its own, and the line has no more bytes than LimitChars (so no more characters:
// every character is read from at least one byte of its own, so it cannot be cut). In UTF-8 the bytes 85, A8
// and A9 end NEL, U+2028 and U+2029, but also the sequence of a Cyrillic, Greek or CJK letter: they are passed
// over only after a two-byte lead C3..DF or a three-byte lead E1..EF but E2 and ED with its continuation byte,
// which always read with them as another character. False when the bytes do not tell.
// The bytes [From, Stop) of D from the window, refilled from From (kContextWindowBytes or up to Stop) when it does
// not hold them; null when the buffer delivers fewer bytes than asked.
// The bytes of D from From where D holds them in memory: a memory buffer's array, or a stream reader's window
// when it holds From (the search reads ahead of the contexts, so that the stretch it scanned last is looked at
// there without reading it again). Count: how many lie there from From; null when none do.
const uint8_t* BytesInPlace(TTarvexThread::TContextByteWindow& W, const TVQEditorData& D, int64_t From,
                            int64_t& Count) {
  if (W.HeldBy != &D) {
    W.HeldBy = &D;
    W.Reader = nullptr;
    const auto* Memory = dynamic_cast<const TVQEditorDataBigBuffer*>(&D);
    W.Array = Memory ? Memory->Bytes() : nullptr;
    if (!Memory) W.Reader = dynamic_cast<const TVQEditorDataStreamReader*>(&D);
  }
  if (W.Array && From < D.Size) {
    Count = D.Size - From;
    return W.Array + From;
  }
  if (W.Reader) {
    const int64_t start = W.Reader->WindowStart(), length = W.Reader->WindowLength();
    if (start >= 0 && From >= start && From < start + length) {
      Count = start + length - From;
      return W.Reader->WindowData() + (From - start);
    }
  }
  return nullptr;
}

const uint8_t* WindowBytes(TTarvexThread::TContextByteWindow& W, const TVQEditorData& D, int64_t From, int64_t Stop) {
  int64_t inPlace = 0;
  if (const uint8_t* p = BytesInPlace(W, D, From, inPlace); p && inPlace >= Stop - From) return p;
  const auto held = static_cast<int64_t>(W.Bytes.size());
  if (W.Data != &D || From < W.Start || Stop > W.Start + held) {
    W.Data = nullptr;
    const int64_t want = std::max(Stop, std::min(D.Size, From + TTarvexThread::kContextWindowBytes));
    PosVQEdit pos;
    pos.Offset = From;
    D.InitPos(pos);
    D.GetRangeBytes(pos, W.Bytes, want);
    if (static_cast<int64_t>(W.Bytes.size()) != want - From) return nullptr;
    W.Data = &D;
    W.Start = From;
  }
  return reinterpret_cast<const uint8_t*>(W.Bytes.data()) + (From - W.Start);
}

// LineEndByBytes in UTF-16, where every unit is read as a character of its own and only whole units end a line:
// the units from From (at an even offset, where the buffer's units start) are looked at up to the limit and one
// after it (the LF of a CR LF). An odd byte at the end of the content is read as a character that ends no line.
bool LineEndByUnits(const TLineBytes& L, const TVQEditorData& D, TTarvexThread::TContextByteWindow& W, int64_t From,
                    int64_t LimitChars, int64_t& Stop, int64_t& Next) {
  if (From % 2 != 0) return false;
  const int64_t end = D.Size;
  const int64_t stop = std::min(end, From + 2 * (std::min(LimitChars, kLineByteReach / 2) + 2));
  const uint8_t* b = WindowBytes(W, D, From, stop);
  if (!b) return false;
  const int64_t units = (stop - From) / 2;
  if (const int64_t k = NextBreakUnit(L, b, 0, units); k < units) {
    if (k > LimitChars) return false;
    Stop = From + 2 * k;
    Next = Stop + 2;
    if (UnitAt(L, b + 2 * k) == u'\r') {
      if (k + 1 < units) {
        if (UnitAt(L, b + 2 * k + 2) == u'\n') Next += 2;
      } else if (Next + 2 <= end) {
        return false;  // the unit after the CR lies beyond the bytes looked at
      }
    }
    return true;
  }
  // No break: the line runs to the end of the content when it ends inside the reach (a cut unit is a character).
  if (stop != end || (end - From + 1) / 2 > LimitChars) return false;
  Stop = Next = end;
  return true;
}

bool LineEndByBytes(const TVQEditorData& D, TTarvexThread::TContextByteWindow& W, int64_t From, int64_t LimitChars,
                    int64_t& Stop, int64_t& Next) {
  const TLineBytes& L = LineBytesOf(D);
  if (L.Kind == TLineBytes::Utf16) return LineEndByUnits(L, D, W, From, LimitChars, Stop, Next);
  if (D.MinCharWidth != 1) return false;
  if (L.Kind == TLineBytes::None || (L.Kind == TLineBytes::Table && D.MaxCharWidth != 1)) return false;
  const int64_t end = D.Size;
  // One byte past the reach shows whether CR LF ends the line.
  const int64_t stop = std::min(end, From + std::min(LimitChars, kLineByteReach) + 1);
  const uint8_t* b = WindowBytes(W, D, From, stop);
  if (!b) return false;
  const int64_t n = stop - From;
  for (int64_t i = NextBreakByte(L, b, 0, n); i < n; i = NextBreakByte(L, b, i + 1, n)) {
    if (L.Kind == TLineBytes::Utf8 && b[i] >= 0x80) {
      if (Utf8ContinuesOtherChar(b, i, From + i + 1 < end)) continue;
      return false;
    }
    if (i > LimitChars) return false;
    Stop = From + i;
    Next = From + i + 1;
    if (b[i] == '\r' && From + i + 1 < end) {
      if (i + 1 >= n) return false;
      if (b[i + 1] == '\n') Next = From + i + 2;
    }
    return true;
  }
  // No break: the line runs to the end of the content when it ends inside the reach.
  if (stop != end || n > LimitChars) return false;
  Stop = Next = end;
  return true;
}

// The bytes of D from From as many as lie in memory: in place, or those fetched already, or a window fetched anew
// (Count: how many from From; null when the buffer delivers fewer bytes than it should).
const uint8_t* BytesAt(TTarvexThread::TContextByteWindow& W, const TVQEditorData& D, int64_t From, int64_t& Count) {
  if (const uint8_t* p = BytesInPlace(W, D, From, Count)) return p;
  const auto held = static_cast<int64_t>(W.Bytes.size());
  // What is left of the fetched window serves unless it is too little for 64 bytes and the one after them.
  if (W.Data == &D && From >= W.Start && (From + 64 < W.Start + held || W.Start + held == D.Size)) {
    Count = W.Start + held - From;
    return reinterpret_cast<const uint8_t*>(W.Bytes.data()) + (From - W.Start);
  }
  Count = std::min(D.Size, From + TTarvexThread::kContextWindowBytes) - From;
  return WindowBytes(W, D, From, From + Count);
}

// Text read straight from a buffer's bytes, as the reader would read it: ASCII widened 16 bytes at a time and the
// well-formed two- and three-byte sequences of UTF-8, every byte of a single-byte format through its table, whole
// UTF-16 units from an even offset. Bytes: how many were taken (the rest is the reader's: a lead byte whose
// sequence is cut or ill-formed, a stray continuation byte, a four-byte sequence read as two halves, a sequence
// that runs past the bytes given); Chars: the characters they give, written to Out when it is not null (Out has
// room for as many characters as there are bytes, and may be written past Chars).
struct TBytesDecoded {
  int64_t Bytes = 0, Chars = 0;
};

// Whether LineBytesOf's kind for D is read by DecodeBytes: one character per byte through a table, UTF-8 from
// bytes of one byte's width, UTF-16 units.
bool DecodesByBytes(const TLineBytes& L, const TVQEditorData& D) {
  switch (L.Kind) {
    case TLineBytes::Utf8: return D.MinCharWidth == 1;
    case TLineBytes::Table: return D.MinCharWidth == 1 && D.MaxCharWidth == 1;
    case TLineBytes::Utf16: return true;
    default: return false;
  }
}

constexpr bool IsUtf8Continuation(uint8_t B) { return B >= 0x80 && B <= 0xBF; }

template <bool Store>
TBytesDecoded DecodeUtf8Bytes(const uint8_t* B, int64_t N, char16_t* Out) {
  int64_t i = 0, n = 0;
  while (i < N) {
#if defined(__SSE2__)
    for (; i + 16 <= N; i += 16, n += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + i));
      if constexpr (Store) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + n), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + n + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
      }
      if (const auto high = unsigned(_mm_movemask_epi8(v))) {
        const int ascii = std::countr_zero(high);
        i += ascii;
        n += ascii;
        break;
      }
    }
#endif
    for (; i < N && B[i] < 0x80; ++i, ++n)
      if constexpr (Store) Out[n] = B[i];
    if (i >= N) break;
    const uint8_t b0 = B[i];
    char16_t c = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      if (i + 1 >= N || !IsUtf8Continuation(B[i + 1])) break;
      c = char16_t((b0 & 0x1F) << 6 | (B[i + 1] & 0x3F));
      i += 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      if (i + 2 >= N || !IsUtf8Continuation(B[i + 1]) || !IsUtf8Continuation(B[i + 2]) ||
          (b0 == 0xE0 && B[i + 1] < 0xA0))
        break;
      c = char16_t((b0 & 0x0F) << 12 | (B[i + 1] & 0x3F) << 6 | (B[i + 2] & 0x3F));
      i += 3;
    } else {
      break;
    }
    if constexpr (Store) Out[n] = c;
    ++n;
  }
  return {i, n};
}

TBytesDecoded DecodeBytes(const TLineBytes& L, const TVQEditorData& D, int64_t From, const uint8_t* B, int64_t N,
                          char16_t* Out) {
  if (L.Kind == TLineBytes::Utf8) return Out ? DecodeUtf8Bytes<true>(B, N, Out) : DecodeUtf8Bytes<false>(B, N, Out);
  if (L.Kind == TLineBytes::Utf16) {
    if (From % 2 != 0) return {};
    const int64_t units = N / 2;
    if (Out)
      for (int64_t k = 0; k < units; ++k) Out[k] = UnitAt(L, B + 2 * k);
    return {2 * units, units};
  }
  if (Out) {
    if (const char16_t* table = SingleByteDecodeTableOf(D.DataFormat))
      for (int64_t k = 0; k < N; ++k) Out[k] = table[B[k]];
    else
      for (int64_t k = 0; k < N; ++k) Out[k] = B[k];
  }
  return {N, N};
}

// The line ends counted in a stretch of bytes, 64 at a time: their number, where the line after the last one
// starts (Last) and where the last one counted starts (BeforeLast), both from the stretch's start.
struct TLineEndCount {
  int64_t Count = 0, Last = 0, BeforeLast = 0;
};

// The bytes of 64 at P by kind: those that may end a line (LF, VT, FF, CR), CR, LF, and those from 0x80 on that
// may end a line by L (with more than three of them, every byte from 0x80 on). Cr, Lf and High are looked for
// only where the 64 bytes hold a CR, a byte from 0x80 on.
struct TBreakMasks {
  uint64_t Breaks = 0, Cr = 0, Lf = 0, High = 0;
};

TBreakMasks BreakMasks64(const TLineBytes& L, const uint8_t* P) {
  TBreakMasks M;
#if defined(__SSE2__)
  __m128i v[4], anyCr = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16 * k));
    const __m128i x = _mm_sub_epi8(v[k], _mm_set1_epi8(0x0A));
    M.Breaks |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(3)), x)))) << 16 * k;
    anyCr = _mm_or_si128(anyCr, _mm_cmpeq_epi8(v[k], _mm_set1_epi8('\r')));
  }
  if (_mm_movemask_epi8(anyCr))
    for (int k = 0; k < 4; ++k) {
      M.Cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], _mm_set1_epi8('\r'))))) << 16 * k;
      M.Lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], _mm_set1_epi8('\n'))))) << 16 * k;
    }
  if (L.HighCount > 0 && _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]))))
    for (int k = 0; k < 4; ++k) {
      __m128i high = _mm_setzero_si128();
      if (L.HighCount > 3)
        high = _mm_cmplt_epi8(v[k], high);
      else
        for (int h = 0; h < L.HighCount; ++h)
          high = _mm_or_si128(high, _mm_cmpeq_epi8(v[k], _mm_set1_epi8(char(L.High[h]))));
      M.High |= uint64_t(uint32_t(_mm_movemask_epi8(high))) << 16 * k;
    }
#else
  for (int k = 0; k < 64; ++k) {
    const uint8_t b = P[k];
    const uint64_t bit = uint64_t{1} << k;
    if (b >= 0x0A && b <= 0x0D) M.Breaks |= bit;
    if (b == '\r') M.Cr |= bit;
    if (b == '\n') M.Lf |= bit;
    if (b >= 0x80 && (L.HighCount > 3 || L.Break[b])) M.High |= bit;
  }
#endif
  return M;
}

#if defined(__x86_64__) && defined(__GNUC__)
// BreakMasks64 32 bytes at a time.
__attribute__((target("avx2"))) TBreakMasks BreakMasks64Avx2(const TLineBytes& L, const uint8_t* P) {
  TBreakMasks M;
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + 32));
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'), three = _mm256_set1_epi8(3);
  const __m256i x0 = _mm256_sub_epi8(v0, lf), x1 = _mm256_sub_epi8(v1, lf);
  M.Breaks = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(x0, three), x0)))) |
             uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(x1, three), x1)))) << 32;
  const __m256i c0 = _mm256_cmpeq_epi8(v0, cr), c1 = _mm256_cmpeq_epi8(v1, cr), c = _mm256_or_si256(c0, c1);
  if (!_mm256_testz_si256(c, c)) {
    M.Cr = uint64_t(uint32_t(_mm256_movemask_epi8(c0))) | uint64_t(uint32_t(_mm256_movemask_epi8(c1))) << 32;
    M.Lf = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, lf)))) |
           uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, lf)))) << 32;
  }
  if (L.HighCount > 0 && _mm256_movemask_epi8(_mm256_or_si256(v0, v1))) {
    __m256i h0 = v0, h1 = v1;  // more than three: every byte from 0x80 on, by its top bit
    if (L.HighCount <= 3) {
      h0 = h1 = _mm256_setzero_si256();
      for (int h = 0; h < L.HighCount; ++h) {
        const __m256i b = _mm256_set1_epi8(char(L.High[h]));
        h0 = _mm256_or_si256(h0, _mm256_cmpeq_epi8(v0, b));
        h1 = _mm256_or_si256(h1, _mm256_cmpeq_epi8(v1, b));
      }
    }
    M.High = uint64_t(uint32_t(_mm256_movemask_epi8(h0))) | uint64_t(uint32_t(_mm256_movemask_epi8(h1))) << 32;
  }
  return M;
}
#endif

// UTF-16: BreakMasks64 of the 32 units of the 64 bytes at P, each unit marked by the bit of its first byte:
// those that end a line (LF, VT, FF, CR, NEL, U+2028, U+2029), CR and LF (looked for only where a CR is). High
// stays empty: no other unit may end a line.
constexpr uint64_t kUnitStarts = 0x5555555555555555ULL;

TBreakMasks UnitMasks64(const TLineBytes& L, const uint8_t* P) {
  TBreakMasks M;
#if defined(__SSE2__)
  __m128i u[4], anyCr = _mm_setzero_si128();
  const __m128i cr = _mm_set1_epi16(0x0D), lf = _mm_set1_epi16(0x0A);
  for (int k = 0; k < 4; ++k) {
    u[k] = Units8(L, P + 16 * k);
    M.Breaks |= uint64_t(uint32_t(_mm_movemask_epi8(UnitBreaks8(u[k])))) << 16 * k;
    anyCr = _mm_or_si128(anyCr, _mm_cmpeq_epi16(u[k], cr));
  }
  if (_mm_movemask_epi8(anyCr))
    for (int k = 0; k < 4; ++k) {
      M.Cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(u[k], cr)))) << 16 * k;
      M.Lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(u[k], lf)))) << 16 * k;
    }
#else
  for (int k = 0; k < 64; k += 2) {
    const char16_t c = UnitAt(L, P + k);
    const uint64_t bit = uint64_t{1} << k;
    if (IsLineBreakChar(c)) M.Breaks |= bit;
    if (c == u'\r') M.Cr |= bit;
    if (c == u'\n') M.Lf |= bit;
  }
#endif
  M.Breaks &= kUnitStarts;
  M.Cr &= kUnitStarts;
  M.Lf &= kUnitStarts;
  return M;
}

#if defined(__x86_64__) && defined(__GNUC__)
// UnitMasks64 32 bytes at a time.
__attribute__((target("avx2"))) inline __m256i Units16Avx2(const TLineBytes& L, const uint8_t* P) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
  return L.BigEndian ? _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8)) : v;
}

__attribute__((target("avx2"))) inline uint32_t UnitBreaks16Avx2(__m256i U) {
  const __m256i fromLf = _mm256_subs_epu16(_mm256_sub_epi16(U, _mm256_set1_epi16(0x0A)), _mm256_set1_epi16(3));
  const __m256i controls = _mm256_cmpeq_epi16(fromLf, _mm256_setzero_si256());
  const __m256i nel = _mm256_cmpeq_epi16(U, _mm256_set1_epi16(0x85));
  const __m256i separators = _mm256_cmpeq_epi16(_mm256_or_si256(U, _mm256_set1_epi16(1)), _mm256_set1_epi16(0x2029));
  return uint32_t(_mm256_movemask_epi8(_mm256_or_si256(controls, _mm256_or_si256(nel, separators))));
}

__attribute__((target("avx2"))) TBreakMasks UnitMasks64Avx2(const TLineBytes& L, const uint8_t* P) {
  TBreakMasks M;
  const __m256i u0 = Units16Avx2(L, P), u1 = Units16Avx2(L, P + 32);
  M.Breaks = (uint64_t(UnitBreaks16Avx2(u0)) | uint64_t(UnitBreaks16Avx2(u1)) << 32) & kUnitStarts;
  const __m256i cr = _mm256_set1_epi16(0x0D), lf = _mm256_set1_epi16(0x0A);
  const __m256i c0 = _mm256_cmpeq_epi16(u0, cr), c1 = _mm256_cmpeq_epi16(u1, cr), c = _mm256_or_si256(c0, c1);
  if (!_mm256_testz_si256(c, c)) {
    M.Cr = (uint64_t(uint32_t(_mm256_movemask_epi8(c0))) | uint64_t(uint32_t(_mm256_movemask_epi8(c1))) << 32) &
           kUnitStarts;
    M.Lf = (uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi16(u0, lf)))) |
            uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi16(u1, lf)))) << 32) &
           kUnitStarts;
  }
  return M;
}
#endif

// The bits set in X, without a call where the processor baseline has no instruction for it.
inline int BitCount(uint64_t X) {
  X -= (X >> 1) & 0x5555555555555555ULL;
  X = (X & 0x3333333333333333ULL) + ((X >> 2) & 0x3333333333333333ULL);
  X = (X + (X >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return int((X * 0x0101010101010101ULL) >> 56);
}

// The line ends in B[0, N) of a text whose lines end at LF, VT, FF and CR (CR LF is one end) and, in UTF-8 and
// UTF-16, at NEL, U+2028 and U+2029, counted 64 bytes at a time; the characters are Width bytes each (1, or 2 for
// UTF-16 units, each mask bit then standing for the unit that starts there); Left: the bytes of the content from
// B on. The character after each 64 bytes is looked at (for a CR LF across them), so the count stops before the
// last 64 bytes or fewer. It stops before 64 bytes that hold a byte that may end a line otherwise (in UTF-8: one
// that is not read as part of another character, as LineEndByBytes decides), and at the start of a line longer
// than Limit bytes (not fewer than 64): such lines are left to ReadLine.
// CountChunk counts the 64 bytes at B + I into R; false where the count stops before them.
template <int Width, TBreakMasks (*Masks)(const TLineBytes&, const uint8_t*)>
inline bool CountChunk(const TLineBytes& L, const uint8_t* B, int64_t I, int64_t Left, int64_t Limit,
                       TLineEndCount& R) {
  const TBreakMasks M = Masks(L, B + I);
  if (M.High) {
    if (L.Kind != TLineBytes::Utf8) return false;
    bool other = true;
    for (uint64_t h = M.High; h && other; h &= h - 1) {
      const int64_t at = I + std::countr_zero(h);
      other = Utf8ContinuesOtherChar(B, at, at + 1 < Left);
    }
    if (!other) return false;
  }
  // A CR followed by LF ends no line of its own: the LF ends it.
  const bool lfNext = Width == 1 ? B[I + 64] == '\n' : UnitAt(L, B + I + 64) == u'\n';
  const uint64_t lfAfter = (M.Lf >> Width) | (lfNext ? uint64_t{1} << (64 - Width) : 0);
  const uint64_t ends = M.Breaks & ~(M.Cr & lfAfter);
  if (!ends) return I + 64 - R.Last <= Limit;
  if (I + std::countr_zero(ends) - R.Last > Limit) return false;
  const int top = 63 - std::countl_zero(ends);
  const uint64_t rest = ends & ~(uint64_t{1} << top);
  R.BeforeLast = rest ? I + 63 - std::countl_zero(rest) + Width : R.Last;
  R.Last = I + top + Width;
  R.Count += BitCount(ends);
  return true;
}

template <int Width, TBreakMasks (*Masks)(const TLineBytes&, const uint8_t*)>
inline TLineEndCount CountLineEndsBy(const TLineBytes& L, const uint8_t* B, int64_t N, int64_t Left, int64_t Limit) {
  TLineEndCount R;
  for (int64_t i = 0; i + 64 + Width - 1 < N; i += 64)
    if (!CountChunk<Width, Masks>(L, B, i, Left, Limit, R)) break;
  return R;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The bytes of V from Lo to Hi (both from 0x80 on, below 0xFF).
__attribute__((target("avx2"))) inline __m256i BytesIn(__m256i V, int Lo, int Hi) {
  const __m256i below = _mm256_cmpgt_epi8(_mm256_set1_epi8(char(Hi + 1)), V);
  return Lo == 0x80 ? below : _mm256_and_si256(_mm256_cmpgt_epi8(V, _mm256_set1_epi8(char(Lo - 1))), below);
}

// The same with the wider masks, all of it compiled for the wider instructions. Most text is lines of LF alone,
// without CR, VT, FF or a byte that may end a line from 0x80 on: 256 bytes of such lines are counted by their LFs
// at once, with no look at the byte after them; any other 256 bytes are counted 64 at a time. Where Limit is
// below 256 a line inside them might be too long: everything is counted 64 at a time.
__attribute__((target("avx2,popcnt"), flatten)) TLineEndCount CountLineEndsAvx2(const TLineBytes& L, const uint8_t* B,
                                                                                int64_t N, int64_t Left,
                                                                                int64_t Limit) {
  TLineEndCount R;
  int64_t i = 0;
  if (Limit >= 256) {
    const __m256i lf = _mm256_set1_epi8('\n'), shift = _mm256_set1_epi8(0x75), aboveCr = _mm256_set1_epi8(-125);
    const bool anyHigh = L.HighCount > 3;
    for (; i + 256 < N; i += 256) {
      __m256i v[8], odd = _mm256_setzero_si256(), high = _mm256_setzero_si256();
      uint64_t m[4];
      for (int k = 0; k < 8; ++k) {
        v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B + i + 32 * k));
        // VT, FF and CR become the three lowest signed bytes.
        odd = _mm256_or_si256(odd, _mm256_cmpgt_epi8(aboveCr, _mm256_add_epi8(v[k], shift)));
        high = _mm256_or_si256(high, v[k]);
      }
      for (int k = 0; k < 4; ++k)
        m[k] = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v[2 * k], lf)))) |
               uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v[2 * k + 1], lf)))) << 32;
      bool plain = _mm256_testz_si256(odd, odd);
      if (plain && L.HighCount > 0 && _mm256_movemask_epi8(high)) {
        if (anyHigh) {
          plain = false;
        } else {
          // In UTF-8 such a byte is read with the bytes before it as a letter where Utf8ContinuesOtherChar says
          // so: after a two-byte lead C3..DF (é is C3 A9), as the second byte after a three-byte lead E1..EF, or
          // as the third after E1..EF but E2 and ED (用 is E7 94 A8). Only other ones need the closer look.
          const bool utf8 = L.Kind == TLineBytes::Utf8;
          const auto byteBits = [&](int64_t At, int Lo, int Hi) {
            return uint32_t(At >= 0 && B[At] >= Lo && B[At] <= Hi);
          };
          // For the byte before each one and the one before that: a lead whose next byte is a letter's, and a
          // three-byte lead whose third byte is; carried from one 32 bytes to the next.
          uint32_t lead1 = 0, cont1 = 0, lead2 = 0;
          if (utf8) {
            lead1 = byteBits(i - 1, 0xC3, 0xDF) | byteBits(i - 1, 0xE1, 0xEF);
            cont1 = byteBits(i - 1, 0x80, 0xBF);
            lead2 = i >= 2 && B[i - 2] != 0xE2 && B[i - 2] != 0xED && byteBits(i - 2, 0xE1, 0xEF);
            lead2 |= (i >= 1 && B[i - 1] != 0xE2 && B[i - 1] != 0xED && byteBits(i - 1, 0xE1, 0xEF)) << 1;
          }
          for (int k = 0; k < 8 && plain; ++k) {
            __m256i h = _mm256_setzero_si256();
            for (int b = 0; b < L.HighCount; ++b)
              h = _mm256_or_si256(h, _mm256_cmpeq_epi8(v[k], _mm256_set1_epi8(char(L.High[b]))));
            const uint32_t highs = uint32_t(_mm256_movemask_epi8(h));
            if (!utf8) {
              plain = highs == 0;
              continue;
            }
            const __m256i three = BytesIn(v[k], 0xE1, 0xEF);
            const uint32_t leads = uint32_t(_mm256_movemask_epi8(_mm256_or_si256(BytesIn(v[k], 0xC3, 0xDF), three)));
            const uint32_t conts = uint32_t(_mm256_movemask_epi8(BytesIn(v[k], 0x80, 0xBF)));
            const uint32_t threes = uint32_t(_mm256_movemask_epi8(
                _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v[k], _mm256_set1_epi8(char(0xE2))),
                                                    _mm256_cmpeq_epi8(v[k], _mm256_set1_epi8(char(0xED)))),
                                    three)));
            const uint32_t afterLead = leads << 1 | lead1;
            const uint32_t thirdOfThree = (conts << 1 | cont1) & (threes << 2 | (lead2 & 3));
            plain = (highs & ~(afterLead | thirdOfThree)) == 0;
            lead1 = leads >> 31;
            cont1 = conts >> 31;
            lead2 = threes >> 30;
          }
        }
      }
      int first = 0;
      while (first < 4 && !m[first]) ++first;
      // No line end, or one after a line that grew too long: counted 64 at a time, which stops where it should.
      if (!plain || first == 4 || i + 64 * first + std::countr_zero(m[first]) - R.Last > Limit) {
        bool on = true;
        for (int k = 0; k < 4 && on; ++k) on = CountChunk<1, BreakMasks64Avx2>(L, B, i + 64 * k, Left, Limit, R);
        if (!on) return R;
        continue;
      }
      int last = 3;
      while (!m[last]) --last;
      const int top = 63 - std::countl_zero(m[last]);
      const uint64_t rest = m[last] & ~(uint64_t{1} << top);
      if (rest) {
        R.BeforeLast = i + 64 * last + 63 - std::countl_zero(rest) + 1;
      } else {
        int before = last - 1;
        while (before >= 0 && !m[before]) --before;
        R.BeforeLast = before >= 0 ? i + 64 * before + 63 - std::countl_zero(m[before]) + 1 : R.Last;
      }
      R.Last = i + 64 * last + top + 1;
      R.Count += std::popcount(m[0]) + std::popcount(m[1]) + std::popcount(m[2]) + std::popcount(m[3]);
    }
  }
  for (; i + 64 < N; i += 64)
    if (!CountChunk<1, BreakMasks64Avx2>(L, B, i, Left, Limit, R)) break;
  return R;
}

__attribute__((target("avx2,popcnt"), flatten)) TLineEndCount CountUnitLineEndsAvx2(const TLineBytes& L,
                                                                                    const uint8_t* B, int64_t N,
                                                                                    int64_t Left, int64_t Limit) {
  return CountLineEndsBy<2, UnitMasks64Avx2>(L, B, N, Left, Limit);
}
#endif

TLineEndCount CountLineEnds(const TLineBytes& L, const uint8_t* B, int64_t N, int64_t Left, int64_t Limit) {
  if (L.Kind == TLineBytes::Utf16) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHaveAvx2) return CountUnitLineEndsAvx2(L, B, N, Left, Limit);
#endif
    return CountLineEndsBy<2, UnitMasks64>(L, B, N, Left, Limit);
  }
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHaveAvx2) return CountLineEndsAvx2(L, B, N, Left, Limit);
#endif
  return CountLineEndsBy<1, BreakMasks64>(L, B, N, Left, Limit);
}

}  // namespace

int64_t TTarvexThread::ReadChars(int64_t From, int64_t Stop, std::u16string* Out, int64_t& Count) {
  Count = 0;
  const TLineBytes& L = LineBytesOf(*Data);
  const bool byBytes = DecodeBytesOn.load(std::memory_order_relaxed) && DecodesByBytes(L, *Data);
  const int64_t byteStop = std::min(Stop, Data->Size);
  const auto room = [&](int64_t More) {
    if (Out && int64_t(Out->size()) < Count + More) Out->resize(size_t(Count + More));
  };
  int64_t at = From;
  while (at < Stop) {
    if (byBytes && at < byteStop) {
      int64_t held = 0;
      if (const uint8_t* b = BytesAt(ContextWindow, *Data, at, held)) {
        const int64_t n = std::min(held, byteStop - at);
        room(n);
        const TBytesDecoded r = DecodeBytes(L, *Data, at, b, n, Out ? Out->data() + Count : nullptr);
        Count += r.Chars;
        at += r.Bytes;
        // All of them taken: on with the bytes that follow; otherwise the reader reads the next character.
        if (r.Bytes > 0 && r.Bytes == n) continue;
      }
    }
    PosVQEdit pos;
    pos.Offset = at;
    Data->InitPos(pos);
    char16_t chunk[1024];
    const size_t n = Data->ReadNextChars(pos, chunk, byBytes ? 1 : std::size(chunk), Stop, nullptr, false);
    if (n == 0) break;
    room(int64_t(n));
    if (Out) std::copy_n(chunk, n, Out->data() + Count);
    Count += int64_t(n);
    at = pos.Offset;
  }
  return at;
}

bool TTarvexThread::MatchTextFromBytes(std::u16string& Text) {
  // Only where the bytes are the buffer's own (a memory buffer or a stream reader): their characters are then
  // what GetRangeText gives.
  int64_t held = 0;
  if (!DecodeBytesOn.load(std::memory_order_relaxed) || MatchStop <= MatchStart ||
      !DecodesByBytes(LineBytesOf(*Data), *Data) || !BytesInPlace(ContextWindow, *Data, MatchStart, held))
    return false;
  thread_local std::u16string read;
  int64_t count = 0;
  ReadChars(MatchStart, MatchStop, &read, count);
  Text.assign(read.data(), size_t(count));
  return true;
}

namespace {

// Whether the lines of D may be counted by their ends' bytes (LimitChars: the context limit).
bool LinesCountable(const TLineBytes& L, const TVQEditorData& D, int64_t LimitChars) {
  const bool units = L.Kind == TLineBytes::Utf16;
  return (units || (L.Kind != TLineBytes::None && L.LowIsControl && D.MinCharWidth == 1 &&
                    (L.Kind == TLineBytes::Utf8 || D.MaxCharWidth == 1))) &&
         LimitChars >= 64;
}

// The bytes of the line that a window ended in, carried to the next window, at most; and how many bytes of the next
// window are joined to them to count on.
constexpr int64_t kAheadCarryBytes = 16 << 10;
constexpr int64_t kAheadJoinBytes = 8 << 10;

}  // namespace

bool TTarvexThread::SkipsLinesByCount() const {
  return Action->Context.ContextType == ctLine && !LongLineSection && Action->Context.ExtraBefore <= 0 &&
         PendingExtraAfter.empty() && Data && LineBytesOn.load(std::memory_order_relaxed);
}

void TTarvexThread::CountLinesAhead(int64_t Start, const uint8_t* Bytes, int64_t Length) {
  TLinesAhead& A = LinesAhead;
  const TLineBytes& L = LineBytesOf(*Data);
  const int64_t limit = ContextLimitChars();
  // UTF-16 units are left to SkipLinesBefore.
  if (!SkipsLinesByCount() || (SectionGivesContext && !LongLineSection) || L.Kind == TLineBytes::Utf16 ||
      !LinesCountable(L, *Data, limit)) {
    A.Of = nullptr;
    return;
  }
  const int64_t stop = Start + Length;
  if (A.Of != Data.get() || A.From != ContextReadPos || A.Number != ContextRunningNumber || A.Cut != ContextLineCut) {
    if (ContextReadPos < Start || ContextReadPos >= stop) {
      A.Of = nullptr;
      return;
    }
    A.Of = Data.get();
    A.Open = true;
    A.Cut = ContextLineCut;
    A.From = A.End = ContextReadPos;
    A.Count = 0;
    A.Number = ContextRunningNumber;
    A.Carry.clear();
  }
  // A window read again behind the lines counted has nothing more to give.
  if (!A.Open || A.End >= stop) return;
  // The ends in B[0, N), which starts at buffer offset At (a line's start).
  const auto count = [&](const uint8_t* B, int64_t N, int64_t At) {
    const TLineEndCount R = CountLineEnds(L, B, N, Data->Size - At, limit);
    A.Count += R.Count;
    if (R.Count > 0) A.End = At + R.Last;
  };
  if (A.End < Start && A.End + int64_t(A.Carry.size()) == Start) {
    // The line the last window ended in goes on in this one: its bytes and the first of these are counted
    // together, the rest in place.
    A.Carry.append(reinterpret_cast<const char*>(Bytes), size_t(std::min(Length, kAheadJoinBytes)));
    count(reinterpret_cast<const uint8_t*>(A.Carry.data()), int64_t(A.Carry.size()), A.End);
  }
  if (A.End >= Start && A.End < stop) count(Bytes + (A.End - Start), stop - A.End, A.End);
  // What follows the last line counted is carried to the next window, unless it is not in this one or too long.
  if (A.End < Start || stop - A.End > kAheadCarryBytes) {
    A.Open = false;
    A.Carry.clear();
    return;
  }
  A.Carry.assign(reinterpret_cast<const char*>(Bytes + (A.End - Start)), size_t(stop - A.End));
}

void TTarvexThread::SkipLinesBefore(int64_t Position) {
  // Off with the line bytes (a test then compares with reading every block).
  if (!SkipsLinesByCount()) return;
  const int64_t limit = ContextLimitChars();
  const TLineBytes& L = LineBytesOf(*Data);
  // UTF-16 units are counted from where the buffer's units start: an even offset.
  const bool units = L.Kind == TLineBytes::Utf16;
  bool counted = LinesCountable(L, *Data, limit);
  const int64_t limitBytes = units ? 2 * limit : limit;
  int64_t from = ContextReadPos, passed = 0;
  bool cut = ContextLineCut, haveLast = false;
  TContextBlock last;
  // The lines counted in the windows the search read over, when they all end before Position (the first of them
  // the rest of a cut line: no new number). The line they stop before may have begun in the last of those
  // windows: its bytes there and the first of the reader's window are looked at together.
  TLinesAhead& A = LinesAhead;
  if (counted && A.Of == Data.get() && A.From == from && A.Number == ContextRunningNumber && A.Cut == cut &&
      A.Count > 0 && A.End <= Position) {
    passed = A.Count - (cut ? 1 : 0);
    cut = false;
    from = A.End;
    if (const auto* reader = dynamic_cast<const TVQEditorDataStreamReader*>(Data.get());
        reader && !A.Carry.empty() && reader->WindowStart() == from + int64_t(A.Carry.size())) {
      TContextByteWindow& W = ContextWindow;
      W.Bytes.assign(A.Carry);
      W.Bytes.append(reinterpret_cast<const char*>(reader->WindowData()),
                     size_t(std::min<int64_t>(reader->WindowLength(), kAheadJoinBytes)));
      W.Start = from;
      W.Data = Data.get();
    }
  }
  A.Of = nullptr;
  while (from < Position) {
    // Whole lines counted by their ends; the last of them is read as a line, to be the current block.
    int64_t counts = 0, at = from;
    if (counted && (!units || from % 2 == 0)) {
      int64_t held = 0;
      if (const uint8_t* b = BytesAt(ContextWindow, *Data, from, held)) {
        const TLineEndCount R = CountLineEnds(L, b, std::min(held, Position - from), Data->Size - from, limitBytes);
        if (R.Count >= 2) {
          counts = R.Count - 1;
          at = from + R.BeforeLast;
        }
      }
    }
    TContextBlock line;
    ReadLine(at, limit, line);
    if (line.Next <= at || BlockReach(line) > Position) {
      if (counts == 0) break;
      // The line read is not the one counted last: the count is not taken, the lines are read one by one.
      counted = false;
      continue;
    }
    // The first line counted (or read) from a cut line's end is the rest of that line: no new number.
    passed += counts + 1 - (cut ? 1 : 0);
    cut = LineWasCut(line);
    last = line;
    haveLast = true;
    from = line.Next;
  }
  if (from == ContextReadPos) return;
  // As reading the blocks one by one leaves it (no extra blocks are kept or waited for). Lines taken only as
  // counted leave no current block: the next one read is the line after them.
  ContextRunningNumber = static_cast<int32_t>(ContextRunningNumber + passed);
  ContextLineCut = cut;
  if (haveLast) {
    last.Number = ContextRunningNumber;
    CurrentContext = last;
  }
  ContextHasCurrent = haveLast;
  ContextReadPos = from;
  CountCachePos = -1;
}

void TTarvexThread::ReadLine(int64_t From, int64_t LimitChars, TContextBlock& Block) const {
  // A line ends at a line-break character or after LimitChars characters; CR LF is one break. A line of exactly
  // LimitChars characters keeps its break.
  if (LineBytesOn.load(std::memory_order_relaxed) &&
      LineEndByBytes(*Data, ContextWindow, From, LimitChars, Block.Stop, Block.Next)) {
    Block.Start = From;
    return;
  }
  const int64_t end = Data->Size;
  PosVQEdit pos;
  pos.Offset = From;
  Data->InitPos(pos);
  Block.Start = From;
  Block.Stop = Block.Next = end;
  constexpr size_t kChunk = 1024;
  constexpr int64_t kFirstChunk = 96;
  char16_t chunk[kChunk];
  int64_t ends[kChunk];
  int64_t chars = 0;
  while (pos.Offset < end) {
    const int64_t chunkStart = pos.Offset;
    // Most lines are short: a small first read, larger ones after it.
    const int64_t step = chars == 0 ? kFirstChunk : int64_t(kChunk);
    // One character past the limit is read to see whether a break follows (no overflow for an unlimited line).
    const int64_t left = LimitChars - chars;
    const size_t want = size_t(left >= step ? step : left + 1);
    const size_t n = Data->ReadNextChars(pos, chunk, want, end, ends, false);
    if (n == 0) break;
    for (size_t k = 0; k < n; ++k) {
      const int64_t at = k == 0 ? chunkStart : ends[k - 1];
      if (IsLineBreakChar(chunk[k])) {
        Block.Stop = at;
        Block.Next = ends[k];
        if (chunk[k] == u'\r') {
          if (k + 1 < n) {
            if (chunk[k + 1] == u'\n') Block.Next = ends[k + 1];
          } else if (ends[k] < end) {
            PosVQEdit look = pos;
            if (Data->ReadNextChar(look) == u'\n') Block.Next = look.Offset;
          }
        }
        return;
      }
      if (chars + int64_t(k) >= LimitChars) {
        Block.Stop = Block.Next = at;
        return;
      }
    }
    chars += int64_t(n);
  }
}

bool TTarvexThread::LineWasCut(const TContextBlock& Line) const {
  return Line.Next == Line.Stop && Line.Next > Line.Start && Line.Next < Data->Size;
}

bool TTarvexThread::CollectedRange(const TTarvexMatcher& M, int64_t& Start, int64_t& Stop) {
  Start = M.MatchStart;
  Stop = M.MatchEnd;
  const TPatternReplacement* R = M.CurrentReplacement ? M.CurrentReplacement->Replacement.get() : nullptr;
  const TPatternGroup* G = R && R->Head ? R->Head->Group : nullptr;
  if (G && G->Number != 0) {
    if (!G->TookPart()) return false;
    Start = std::min(G->LastStart(), G->LastEnd());
    Stop = std::max(G->LastStart(), G->LastEnd());
  }
  return Stop > Start;
}

bool TTarvexThread::ReadContextBlock(int64_t From, TContextBlock& Block) {
  const int64_t end = Data->Size;
  if (From >= end) return false;
  Block = {};
  Block.Start = From;
  PosVQEdit pos;
  pos.Offset = From;
  Data->InitPos(pos);
  switch (Action->Context.ContextType) {
    case ctRecord: {
      const int64_t width = std::max<int64_t>(Data->FixedCharWidth, 1);
      const int64_t size = std::max<int64_t>(Action->Context.RecordSize, 1) * width;
      // Records are counted from the start of the buffer.
      Block.Start = From - From % size;
      Block.Stop = Block.Next = std::min(Block.Start + size, end);
      break;
    }
    case ctSplit:
    case ctSearch:
    case ctCollect: {
      TTarvexMatcher* C = ContextMatcher();
      if (!C) return false;
      bool found = C->FindTermAfter(Data.get(), end, 0, From, From, false);
      if (C->TooComplex) throw ETarvexOverallException(tveRegexTooComplexContext, {});
      if (Action->Context.ContextType == ctCollect) {
        // The captured text inside each context match; matches that capture nothing give no block.
        int64_t start = 0, stop = 0;
        while (found && !CollectedRange(*C, start, stop)) {
          if (C->MatchEnd >= end) return false;
          found = C->FindTermAfter(Data.get(), end, 0, C->MatchEnd, From, true);
          if (C->TooComplex) throw ETarvexOverallException(tveRegexTooComplexContext, {});
        }
        if (!found) return false;
        Block.Start = start;
        Block.Stop = stop;
        Block.Next = std::max(C->MatchEnd, C->MatchStart + 1);
        break;
      }
      if (Action->Context.ContextType == ctSplit) {
        Block.Stop = found ? C->MatchStart : end;
        Block.Next = found ? std::max(C->MatchEnd, C->MatchStart + 1) : end;
        if (found && C->MatchEnd == C->MatchStart) {
          PosVQEdit p;
          p.Offset = C->MatchStart;
          Data->InitPos(p);
          if (p.Offset < end) Data->ReadNextChar(p);
          Block.Next = p.Offset;
        }
      } else {
        if (!found) return false;
        Block.Start = C->MatchStart;
        Block.Stop = C->MatchEnd;
        Block.Next = std::max(C->MatchEnd, C->MatchStart + 1);
      }
      break;
    }
    case ctLine:
    default: ReadLine(From, ContextLimitChars(), Block); break;
  }
  // The pieces of a long line section all carry its line number, as do those of a line cut at the limit.
  if (LongLineSection) {
    Block.Number = SectionBlock.Number;
  } else {
    Block.Number = ContextLineCut ? ContextRunningNumber : ++ContextRunningNumber;
    ContextLineCut = Action->Context.ContextType == ctLine && LineWasCut(Block);
  }
  return true;
}

TResultsContext* TTarvexThread::StoreContext(const TContextBlock& Block) {
  TResultsContext* Context = nullptr;
  // A later pass of a rewriting action finds its blocks in the text the earlier passes made.
  const int64_t fileStart = ContextFilePosition(Block.Start), fileStop = ContextFilePosition(Block.Stop);
  const int32_t at = Source->FindContext(SectionStep, MainStep, fileStart, fileStop, Context);
  if (Context) return Context;
  PosVQEdit pos;
  pos.Offset = Block.Start;
  Data->InitPos(pos);
  std::u16string text;
  std::string bytes;
  if (Source->Binary) {
    Data->GetRangeBytes(pos, bytes, Block.Stop);
  } else {
    // Read into a buffer kept for the next context, then copied at its length: the text is held in the results
    // for the rest of the run.
    thread_local std::u16string read;
    int64_t count = 0;
    ReadChars(Block.Start, Block.Stop, &read, count);
    text.assign(read.data(), size_t(count));
  }
  // Unnumbered blocks count the file's contexts, those handed over with their matches included.
  const int32_t number =
      Action->Context.Numbering ? Block.Number : static_cast<int32_t>(Source->Contexts.size()) + HandedContexts + 1;
  return Source->InsertContext(at, number, MainStep, SectionStep, fileStart, fileStop, std::move(bytes),
                               std::move(text));
}

int64_t TTarvexThread::ContextsNeededFrom() const {
  int64_t from = ContextReadPos;
  if (ContextHasCurrent) from = std::min(from, CurrentContext.Start);
  if (SectionGivesContext) from = std::min(from, SectionBlock.Start);
  for (const TContextBlock& B : ExtraBeforeRing) from = std::min(from, B.Start);
  if (!ExtraLines.empty()) from = std::min(from, ExtraLines.front().Start);
  return ContextFilePosition(from);
}

// A block that the reading passed: it is given to the matches waiting for extra blocks after them.
void TTarvexThread::PassContextBlock(const TContextBlock& Block) {
  if (PendingExtraAfter.empty()) return;
  TResultsContext* Context = StoreContext(Block);
  for (auto& P : PendingExtraAfter) {
    P.Match->SetLastContextExtra(Context);
    --P.Left;
  }
  // Matches leave in the order they came.
  size_t done = 0;
  while (done < PendingExtraAfter.size() && PendingExtraAfter[done].Left <= 0) ++done;
  PendingExtraAfter.erase(PendingExtraAfter.begin(), PendingExtraAfter.begin() + ptrdiff_t(done));
}

int32_t TTarvexThread::CharsBetween(int64_t From, int64_t To) {
  if (To <= From) return 0;
  // Nearby matches in one block count on from the last count.
  int64_t at = From, count = 0;
  if (CountCachePos >= From && CountCachePos <= To && ContextHasCurrent && CurrentContext.Start == From) {
    at = CountCachePos;
    count = CountCacheCount;
  }
  int64_t more = 0;
  const int64_t reached = ReadChars(at, To, nullptr, more);
  count += more;
  if (ContextHasCurrent && CurrentContext.Start == From) {
    CountCachePos = reached;
    CountCacheCount = count;
  }
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX - 1));
}

// Where a block stops holding matches: a line holds a match on its break, a split block one on the delimiter after
// it; a collected capture holds nothing of the rest of its context match.
int64_t TTarvexThread::BlockReach(const TContextBlock& Block) const {
  return Action->Context.ContextType == ctCollect ? Block.Stop : std::max(Block.Next, Block.Stop);
}

void TTarvexThread::ContextForName() {
  TResultsMatch* Match = LastStoredMatch;
  if (!Match || !Source || !Data) return;
  const TContextBlock name{0, Data->Size, Data->Size, 1};
  TResultsContext* Context = StoreContext(name);
  Context->ContextNumber = 1;
  Match->SetContext(Context, CharsBetween(0, MatchStart) + 1);
}

void TTarvexThread::ContextForMatch() {
  MapStoredMatchToFile();
  TResultsMatch* Match = LastStoredMatch;
  // A new name is shown inside the whole name, whatever the context part says.
  if (Match && Action->ActionType == atRename) {
    ContextForName();
    return;
  }
  if (!Match || !ContextsActive()) return;
  if (ExtraLinesMode()) {
    ContextAsLines();
    return;
  }
  const int32_t before = std::max(Action->Context.ExtraBefore, 0);
  const auto advance = [&](const TContextBlock& Next) {
    if (ContextHasCurrent && before > 0) {
      if (ExtraBeforeRing.size() >= size_t(before)) ExtraBeforeRing.erase(ExtraBeforeRing.begin());
      ExtraBeforeRing.push_back(CurrentContext);
    }
    PassContextBlock(Next);
    CurrentContext = Next;
    ContextHasCurrent = true;
    ContextReadPos = Next.Next;
    CountCachePos = -1;
  };
  // Reads on until the current block holds Position; false when no block does.
  const auto reach = [&](int64_t Position) {
    if (SectionGivesContext && !LongLineSection) {
      if (!ContextHasCurrent || CurrentContext.Start != SectionBlock.Start || CurrentContext.Stop != SectionBlock.Stop)
        advance(SectionBlock);
      return true;
    }
    SkipLinesBefore(Position);
    while (!ContextHasCurrent || Position >= BlockReach(CurrentContext)) {
      TContextBlock next;
      if (!ReadContextBlock(ContextReadPos, next)) break;
      advance(next);
    }
    return ContextHasCurrent && Position >= CurrentContext.Start && Position <= BlockReach(CurrentContext);
  };
  if (!reach(MatchStart)) return;
  const TContextBlock first = CurrentContext;
  TResultsContext* FirstContext = StoreContext(first);
  const int32_t start = CharsBetween(first.Start, std::min(MatchStart, first.Stop)) + 1;
  // The ring's blocks are the extra context before; each is stored like a context.
  TResultsContext* earliest = nullptr;
  for (const auto& B : ExtraBeforeRing) {
    if (B.Stop > first.Start) continue;
    TResultsContext* C = StoreContext(B);
    if (!earliest) earliest = C;
  }
  if (earliest) Match->SetFirstContextExtra(earliest);
  const int64_t last = MatchStop > MatchStart ? MatchStop - 1 : MatchStart;
  if ((SectionGivesContext && !LongLineSection) || last < BlockReach(CurrentContext)) {
    Match->SetContext(FirstContext, start);
  } else {
    reach(last);
    Match->SetFirstContext(FirstContext, start);
    TResultsContext* LastContext = StoreContext(CurrentContext);
    Match->SetLastContext(LastContext,
                          CharsBetween(CurrentContext.Start, std::min(MatchStop, CurrentContext.Stop)) + 1);
  }
  if (Action->Context.ExtraAfter > 0) PendingExtraAfter.push_back({Match, Action->Context.ExtraAfter});
}

void TTarvexThread::ContextForSection(int64_t Start, int64_t Stop, int32_t Number) {
  if (!ContextsActive()) return;
  const int32_t before = std::max(Action->Context.ExtraBefore, 0);
  if (before == 0 && PendingExtraAfter.empty()) return;
  TContextBlock block{Start, Stop, Stop, Number};
  const auto toRing = [&](const TContextBlock& B) {
    if (before == 0) return;
    if (ExtraBeforeRing.size() >= size_t(before)) ExtraBeforeRing.erase(ExtraBeforeRing.begin());
    ExtraBeforeRing.push_back(B);
  };
  if (LongLineSection && Start == SectionBlock.Start) {
    // A line section past the context limit gives its pieces, as a line context would; those read already are
    // not given twice.
    int64_t from = Start;
    if (ContextHasCurrent && CurrentContext.Start >= Start && CurrentContext.Start < Stop) from = ContextReadPos;
    if (ContextHasCurrent) toRing(CurrentContext);
    ContextHasCurrent = false;
    while (from < Stop && (before > 0 || !PendingExtraAfter.empty())) {
      TContextBlock piece;
      ReadLine(from, ContextLimitChars(), piece);
      if (piece.Next <= from) break;
      piece.Stop = std::min(piece.Stop, Stop);
      piece.Number = Number;
      PassContextBlock(piece);
      toRing(piece);
      from = piece.Next;
    }
    return;
  }
  if (ContextHasCurrent) toRing(CurrentContext);
  ContextHasCurrent = false;
  PassContextBlock(block);
  toRing(block);
}

void TTarvexThread::FlushExtraAfter() {
  if (!ContextsActive() || SectionGivesContext) {
    PendingExtraAfter.clear();
    return;
  }
  while (!PendingExtraAfter.empty()) {
    if (CheckAbort()) break;
    TContextBlock next;
    if (!ReadContextBlock(ContextReadPos, next)) break;
    PassContextBlock(next);
    ContextReadPos = next.Next;
  }
  // Matches that found no further block keep what they have.
  PendingExtraAfter.clear();
}
