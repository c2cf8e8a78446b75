// Literal matching and searching over the decoded characters of any text buffer.
//
// FindText is Knuth-Morris-Pratt over characters read one at a time through the buffer's virtual reads, in
// either direction (a backward search matches the reversed pattern). Every character of the range is read at
// most once. For variable-width formats the match start cannot be computed from the end, so the offsets of the
// last m reads are kept in a ring of m entries: when the match completes, the oldest of them is where it began.
// The failure table and that ring are the only allocations, once per call of a pattern above 32 characters.
// Byte buffers whose format stores each character in bytes of its own, and UTF-8 buffers for literals whose
// characters only their own bytes give, search by those bytes instead (VQEditDataFindTextBytes.h).
#include <cstdlib>
#include <vector>

#include "text/VQUnicode.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataFindTextBytes.h"

namespace {

template <bool IgnoreCase>
inline char16_t Fold(char16_t c) {
  if constexpr (IgnoreCase) return UnicodeLowerMap[c];
  return c;
}

}  // namespace

template <bool IgnoreCase>
bool TVQEditorData::MatchTextImpl(std::u16string_view S, PosVQEdit& Pos, int64_t Limit) const {
  const int64_t m = static_cast<int64_t>(S.size());
  if (std::llabs(Limit - Pos.Offset) < m * MinUnitWidth()) return false;
  if (Pos.Offset < Limit) {
    for (int64_t i = 0; i < m; ++i) {
      if (Pos.Offset >= Limit) return false;  // Limit reached before every character was compared
      if (Fold<IgnoreCase>(ReadNextChar(Pos)) != S[i]) return false;
    }
  } else {
    for (int64_t i = m - 1; i >= 0; --i) {
      if (Pos.Offset <= Limit) return false;
      if (Fold<IgnoreCase>(ReadPrevChar(Pos)) != S[i]) return false;
    }
  }
  return true;
}

bool TVQEditorData::MatchText(std::u16string_view S, PosVQEdit& Pos, int64_t Limit) const {
  return MatchTextImpl<false>(S, Pos, Limit);
}

bool TVQEditorData::MatchTextIgnoreCase(std::u16string_view S, PosVQEdit& Pos, int64_t Limit) const {
  return MatchTextImpl<true>(S, Pos, Limit);
}

bool TVQEditorData::EqualsText(std::u16string_view S) const {
  if (Size < static_cast<int64_t>(S.size()) * MinUnitWidth()) return false;
  PosVQEdit p;
  InitPos(p);
  return MatchText(S, p, Size) && p.Offset == Size;
}

template <bool IgnoreCase>
int64_t TVQEditorData::FindTextImpl(std::u16string_view S, PosVQEdit& Pos, int64_t Limit) const {
  AbortRequested.store(false, std::memory_order_relaxed);
  const int64_t m = static_cast<int64_t>(S.size());
  if (m == 0) return -1;
  // A byte buffer in a code page, UTF-8, UTF-16 or UTF-32 finds the literal by its bytes where it can.
  if (int64_t result = -1; FindTextByBytes(*this, S, IgnoreCase, Pos, Limit, result)) return result;
  const bool forward = Pos.Offset < Limit;
  // P(i), 1-based: S forward, or S reversed for a backward search.
  auto P = [&](int64_t i) { return forward ? S[i - 1] : S[m - i]; };

  // Failure table with the shortcut for equal characters, and the ring below: on the stack for the short
  // patterns that are searched most (often once per candidate of a faster scan).
  constexpr int64_t kOnStack = 32;
  int64_t nextSmall[kOnStack + 1], startsSmall[kOnStack];
  std::vector<int64_t> nextLarge(m > kOnStack ? static_cast<size_t>(m) + 1 : 0);
  int64_t* next = m > kOnStack ? nextLarge.data() : nextSmall;
  next[1] = 0;
  for (int64_t i = 1, k = 0; i < m;) {
    while (k > 0 && P(i) != P(k)) k = next[k];
    ++k;
    ++i;
    next[i] = P(i) == P(k) ? next[k] : k;
  }

  // A unit cut short at the end (read as one U+FFFD) makes the width of the last character vary.
  const bool variable = FixedUnitWidth() == 0 || (FixedCharWidth > 1 && Size % FixedCharWidth != 0);
  std::vector<int64_t> startsLarge(variable && m > kOnStack ? static_cast<size_t>(m) : 0);
  int64_t* starts = m > kOnStack ? startsLarge.data() : startsSmall;  // offsets of the last m reads
  int64_t slot = 0;  // where the next read's offset goes; after m reads, the oldest entry

  int64_t j = 1;
  if (forward) {
    while (j <= m && Pos.Offset < Limit && !AbortRequested.load(std::memory_order_relaxed)) {
      if (variable) {
        starts[slot] = Pos.Offset;
        if (++slot == m) slot = 0;
      }
      const char16_t c = Fold<IgnoreCase>(ReadNextChar(Pos));
      while (j > 0 && P(j) != c) j = next[j];
      ++j;
    }
  } else {
    while (j <= m && Pos.Offset > Limit && !AbortRequested.load(std::memory_order_relaxed)) {
      if (variable) {
        starts[slot] = Pos.Offset;
        if (++slot == m) slot = 0;
      }
      const char16_t c = Fold<IgnoreCase>(ReadPrevChar(Pos));
      while (j > 0 && P(j) != c) j = next[j];
      ++j;
    }
  }
  if (j <= m) return -1;
  if (variable) return starts[slot];
  return forward ? Pos.Offset - m * FixedUnitWidth() : Pos.Offset + m * FixedUnitWidth();
}

int64_t TVQEditorData::FindText(std::u16string_view S, PosVQEdit& Pos, int64_t Limit) const {
  return FindTextImpl<false>(S, Pos, Limit);
}

int64_t TVQEditorData::FindTextIgnoreCase(std::u16string_view S, PosVQEdit& Pos, int64_t Limit) const {
  return FindTextImpl<true>(S, Pos, Limit);
}

bool TVQEditorData::FindTextRange(std::u16string_view S, int64_t Start, int64_t Limit, int64_t& NearEnd,
                                  int64_t& FarEnd) const {
  return SearchRange(
      Start, [&](PosVQEdit& p) { return FindText(S, p, Limit); }, NearEnd, FarEnd);
}

bool TVQEditorData::FindTextRangeIgnoreCase(std::u16string_view S, int64_t Start, int64_t Limit, int64_t& NearEnd,
                                            int64_t& FarEnd) const {
  return SearchRange(
      Start, [&](PosVQEdit& p) { return FindTextIgnoreCase(S, p, Limit); }, NearEnd, FarEnd);
}
