// FindText through the byte search (see the header).
#include "textbuffer/VQEditDataFindTextBytes.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "text/VQEditMappings8bit.h"
#include "text/VQUnicode.h"
#include "text/VQUnitBytes.h"
#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataByteFind.h"
#include "textbuffer/VQEditDataDecodeEscapeIndic.h"

namespace {

// Shorter ranges are read character by character: the byte path's set-up would cost more than it saves (the
// anchored searches of the search core call FindText on many short stretches).
constexpr int64_t kMinRangeBytes = 64;

constexpr char16_t kReplacementChar = 0xFFFD;

// The code units whose lower case is c, for the first two of them, and how many there are (at most 3 counted).
struct TCaseForms {
  std::array<char16_t, kUnicodeTableSize> First{}, Second{};
  std::array<uint8_t, kUnicodeTableSize> Count{};
};

const TCaseForms& CaseForms() {
  static const std::unique_ptr<TCaseForms> forms = [] {
    auto f = std::make_unique<TCaseForms>();
    for (size_t x = 0; x < kUnicodeTableSize; ++x) {
      const char16_t c = UnicodeLowerMap[x];
      uint8_t& n = f->Count[c];
      if (n == 0) f->First[c] = static_cast<char16_t>(x);
      if (n == 1) f->Second[c] = static_cast<char16_t>(x);
      if (n < 3) ++n;
    }
    return f;
  }();
  return *forms;
}

// Bytes per character of the formats the path serves (0: another format).
int WidthOf(const TVQEditorData& D) {
  const TVQEditDataFormat f = D.DataFormat;
  if (f == dfUtf16LE || f == dfUtf16BE) return 2;
  if (f == dfUtf32LE || f == dfUtf32BE) return 4;
  if (D.FixedCharWidth == 1 && D.MaxCharWidth == 1 && f != dfUtf8 && !MultiByteDataFormats.Contains(f) &&
      !IsEscapeIndicReadingFormat(f) && !StatefulDataFormats.Contains(f))
    return 1;
  return 0;
}

// A literal in a format, found by the bytes of its longest run of characters that have at most two forms each
// (the characters RunStart, RunStart + 1, ... of the literal): One holds each run character's first form, Other
// its second (the first again when it has one); Either when they differ somewhere. The whole literal is then
// compared at each candidate (Check) unless the run is all of it and no position mixes two forms' bytes. Usable
// false: the path does not apply. Never: some character has no bytes at all in the format (no occurrence).
struct TTextBytesPlan {
  std::u16string Text;
  TVQEditDataFormat Format = dfBytes;
  bool IgnoreCase = false;
  bool Valid = false;  // a plan in the cache
  bool Usable = false;
  bool Never = false;
  bool Either = false;
  bool Check = false;
  int Width = 0;
  int64_t RunStart = 0, RunEnd = 0;  // UTF-8: the run is the characters RunStart .. RunEnd - 1
  int64_t Total = 0;                 // the bytes of a whole occurrence
  std::string One, Other;
};

// UTF-8: whether c is read only from its own well-formed bytes, wherever the reading in either direction meets
// them. The reading's lenient rules give other characters from malformed bytes: a stray continuation byte or a
// lead byte without its sequence reads as its raw value (U+0080..U+00FF), a lead byte whose continuation bytes
// are missing takes zeros in their place (a value whose low six bits are zero, read so both ways),
// surrogates come from three-byte forms of surrogates as well as from four-byte sequences, and U+FFFD from
// several malformed forms. Any other character is found exactly where its bytes stand, and each of those
// sequences starts with a byte that the reading never joins to an earlier character (it ends every sequence at
// the first byte that is no continuation byte), so a byte match is a match of the characters.
bool Utf8ReadsOnlyAsItself(char16_t c) {
  if (c < 0x80) return true;
  if (c < 0x100 || c == kReplacementChar || (c >= 0xD800 && c <= 0xDFFF)) return false;
  return (c & 0x3F) != 0;
}

// UTF-8: the longest run of characters that read only as themselves (each of their case forms, both forms of one
// length) is sought by its bytes. Characters outside the run (Latin-1 letters, k with the Kelvin sign, i with
// U+0130) take one to four bytes each as the reading meets them, so the occurrence around a candidate is found by
// reading characters (Utf8Occurrence); so is a run with two forms that differ in more than one byte, whose
// halves may mix into other characters.
void MakeUtf8Plan(TTextBytesPlan& P) {
  const TCaseForms& cf = CaseForms();
  std::string one, other;
  bool mixes = false, bestMixes = false;
  size_t runStart = 0;
  for (size_t i = 0; i <= P.Text.size(); ++i) {
    bool ok = false;
    if (i < P.Text.size()) {
      const char16_t c = P.Text[i];
      char16_t forms[2] = {c, c};
      int n = 1;
      if (P.IgnoreCase) {
        n = cf.Count[c];
        if (n == 0) {
          P.Never = P.Usable = true;
          return;
        }
        forms[0] = cf.First[c];
        forms[1] = n == 2 ? cf.Second[c] : cf.First[c];
      }
      ok = n <= 2 && Utf8ReadsOnlyAsItself(forms[0]) && Utf8ReadsOnlyAsItself(forms[1]);
      if (ok) {
        const size_t at = one.size();
        AppendUnitBytes(forms[0], dfUtf8, one);
        AppendUnitBytes(forms[1], dfUtf8, other);
        ok = one.size() == other.size();
        int differ = 0;
        for (size_t k = at; ok && k < one.size(); ++k) differ += one[k] != other[k];
        mixes = mixes || differ > 1;
        if (!ok) one.resize(at), other.resize(at);
      }
    }
    if (ok) continue;
    if (one.size() > P.One.size()) {
      P.One = one;
      P.Other = other;
      P.RunStart = static_cast<int64_t>(runStart);
      P.RunEnd = static_cast<int64_t>(i);
      bestMixes = mixes;
    }
    one.clear();
    other.clear();
    mixes = false;
    runStart = i + 1;
  }
  if (P.One.empty()) return;
  P.Either = P.One != P.Other;
  P.Check = P.RunStart > 0 || P.RunEnd < static_cast<int64_t>(P.Text.size()) || bestMixes;
  P.Total = static_cast<int64_t>(P.One.size());
  P.Width = 1;
  P.Usable = true;
}

// The forms of c as stored (two byte strings, equal when it has one), or 0 when it has more than two or one the
// bytes cannot tell apart, or -1 when it has none.
int FormsOf(char16_t c, const TTextBytesPlan& P, const char16_t* table, std::string& one, std::string& other) {
  one.clear();
  other.clear();
  if (P.Width == 1) {
    // The bytes that read as c (folded when the case is ignored).
    int n = 0;
    for (int b = 0; b < 256; ++b) {
      const char16_t r = table ? table[b] : static_cast<char16_t>(b);
      if ((P.IgnoreCase ? UnicodeLowerMap[r] : r) != c) continue;
      if (n == 2) return 0;
      (n++ == 0 ? one : other) = std::string(1, static_cast<char>(b));
    }
    if (n == 1) other = one;
    return n == 0 ? -1 : n;
  }
  char16_t forms[2] = {c, c};
  int n = 1;
  if (P.IgnoreCase) {
    const TCaseForms& cf = CaseForms();
    n = cf.Count[c];
    if (n == 0) return -1;
    if (n > 2) return 0;
    forms[0] = cf.First[c];
    forms[1] = n == 2 ? cf.Second[c] : cf.First[c];
  }
  // A surrogate may come from a character beyond U+FFFF (UTF-32), U+FFFD from a unit cut short or out of range.
  for (const char16_t form : forms)
    if (form == kReplacementChar || (form >= 0xD800 && form <= 0xDFFF)) return 0;
  AppendUnitBytes(forms[0], P.Format, one);
  AppendUnitBytes(forms[1], P.Format, other);
  return n;
}

void MakePlan(TTextBytesPlan& P, const TVQEditorData& D) {
  if (D.DataFormat == dfUtf8) {
    MakeUtf8Plan(P);
    return;
  }
  P.Width = WidthOf(D);
  if (P.Width == 0) return;
  const char16_t* table = P.Width == 1 ? SingleByteDecodeTableOf(P.Format) : nullptr;
  std::string one, other, runOne, runOther;
  int64_t runStart = 0;
  for (size_t i = 0; i <= P.Text.size(); ++i) {
    const int n = i < P.Text.size() ? FormsOf(P.Text[i], P, table, one, other) : 0;
    if (n < 0) {
      P.Never = P.Usable = true;
      return;
    }
    if (n > 0) {
      runOne += one;
      runOther += other;
      continue;
    }
    // The run ends before character i: the longest is kept.
    if (runOne.size() > P.One.size()) {
      P.One = runOne;
      P.Other = runOther;
      P.RunStart = runStart;
    }
    runOne.clear();
    runOther.clear();
    runStart = static_cast<int64_t>(i) + 1;
  }
  if (P.One.empty()) return;
  P.Either = P.One != P.Other;
  P.Check = P.One.size() != P.Text.size() * static_cast<size_t>(P.Width) || (P.Either && P.Width > 1);
  P.Total = static_cast<int64_t>(P.Text.size()) * P.Width;
  P.Usable = true;
}

// The plan of a literal, worked out once: a search walks match after match (and a run file after file) with
// the same literal. Each thread keeps its last few.
const TTextBytesPlan& PlanFor(std::u16string_view S, bool IgnoreCase, const TVQEditorData& D) {
  constexpr size_t kPlans = 8;
  thread_local std::array<TTextBytesPlan, kPlans> plans;
  thread_local size_t next = 0;
  for (const TTextBytesPlan& P : plans)
    if (P.Valid && P.Format == D.DataFormat && P.IgnoreCase == IgnoreCase && P.Text == S) return P;
  TTextBytesPlan& P = plans[next++ % kPlans];
  P = TTextBytesPlan();
  P.Text.assign(S);
  P.Format = D.DataFormat;
  P.IgnoreCase = IgnoreCase;
  P.Valid = true;
  MakePlan(P, D);
  return P;
}

// UTF-8: whether offset X is where the reading from either side finds a character's start: the end of the
// content, or a byte that is no continuation byte (the reading never joins one to the character before it).
bool Utf8StartsCharacter(const TVQEditorData& D, int64_t X) {
  if (X <= 0 || X >= D.Size) return true;
  PosVQEdit p;
  p.Offset = X;
  D.InitPos(p);
  std::string b;
  D.GetRangeBytes(p, b, X + 1);
  return b.size() == 1 && (static_cast<uint8_t>(b[0]) < 0x80 || static_cast<uint8_t>(b[0]) > 0xBF);
}

// UTF-8: whether the reading from From (a character's first byte) toward X has a character boundary at X. Off a
// character's first byte (malformed text) the characters are read up to X from the nearest first byte on From's
// side.
bool Utf8Boundary(const TVQEditorData& D, int64_t X, int64_t From, bool Forward) {
  if (X == From || Utf8StartsCharacter(D, X)) return true;
  int64_t z = X;
  if (Forward)
    while (z > From && !Utf8StartsCharacter(D, z)) --z;
  else
    while (z < From && !Utf8StartsCharacter(D, z)) ++z;
  PosVQEdit q;
  q.Offset = z;
  D.InitPos(q);
  if (Forward)
    while (q.Offset < X) D.ReadNextChar(q);
  else
    while (q.Offset > X) D.ReadPrevChar(q);
  return q.Offset == X;
}

// UTF-8: the occurrence of S whose run stands at RunAt, as the reading from From toward Limit meets it (Start and
// End), if there is one. The characters before the run (forward) or after it (backward) take one to four bytes
// each: of the boundaries from which they read exactly up to the run, there is one at most, and S must be read
// whole from it.
bool Utf8Occurrence(const TVQEditorData& D, std::u16string_view S, bool IgnoreCase, const TTextBytesPlan& P,
                    int64_t RunAt, bool Forward, int64_t From, int64_t Limit, int64_t& Start, int64_t& End) {
  const int64_t run = static_cast<int64_t>(P.One.size());
  if (!P.Check) {
    Start = RunAt;
    End = RunAt + run;
    return true;
  }
  auto match = [&](std::u16string_view T, int64_t at, int64_t to, int64_t& stop) {
    PosVQEdit q;
    q.Offset = at;
    D.InitPos(q);
    const bool ok = IgnoreCase ? D.MatchTextIgnoreCase(T, q, to) : D.MatchText(T, q, to);
    stop = q.Offset;
    return ok;
  };
  int64_t stop = 0;
  if (Forward) {
    const int64_t k = P.RunStart;
    for (int64_t s = std::max(From, RunAt - 4 * k); s <= RunAt - k; ++s) {
      if (!Utf8Boundary(D, s, From, true)) continue;
      if (!match(S.substr(0, k), s, RunAt, stop) || stop != RunAt) continue;
      if (!match(S, s, Limit, stop)) return false;
      Start = s;
      End = stop;
      return true;
    }
    return false;
  }
  const int64_t k = static_cast<int64_t>(S.size()) - P.RunEnd, runEnd = RunAt + run;
  for (int64_t e = std::min(From, runEnd + 4 * k); e >= runEnd + k; --e) {
    if (!Utf8Boundary(D, e, From, false)) continue;
    if (!match(S.substr(P.RunEnd), e, runEnd, stop) || stop != runEnd) continue;
    if (!match(S, e, Limit, stop)) return false;
    Start = stop;
    End = e;
    return true;
  }
  return false;
}

}  // namespace

bool FindTextByBytes(const TVQEditorData& D, std::u16string_view S, bool IgnoreCase, PosVQEdit& Pos, int64_t Limit,
                     int64_t& Result) {
  if (S.empty() || !vqbytefind::Enabled()) return false;
  const int64_t from = Pos.Offset;
  if (from < 0 || from > D.Size || Limit < 0 || Limit > D.Size) return false;
  if ((from < Limit ? Limit - from : from - Limit) < kMinRangeBytes) return false;
  const bool utf8 = D.DataFormat == dfUtf8;
  const int w = utf8 ? 1 : WidthOf(D);
  if (w == 0) return false;
  // Both ends on unit boundaries (or the end of the content, after a unit cut short), where the character
  // reading from Pos finds its units at multiples of the width; in UTF-8 on a character's first byte, so that
  // no character read inside the range runs across its ends.
  if ((from % w != 0 && from != D.Size) || (Limit % w != 0 && Limit != D.Size)) return false;
  const auto* B = dynamic_cast<const TVQEditorDataBinary*>(&D);
  if (!B) return false;
  const bool forward = from < Limit;
  const TTextBytesPlan& P = PlanFor(S, IgnoreCase, D);
  if (!P.Usable) return false;
  if (utf8 && (!Utf8StartsCharacter(D, from) || !Utf8StartsCharacter(D, Limit))) return false;
  if (P.Never) {
    // Every character of the range would be read without a match.
    Pos.Offset = Limit;
    D.InitPos(Pos);
    Result = -1;
    return true;
  }
  // The run stands Before bytes after the start of an occurrence and After bytes before its end: it is sought
  // in the range shrunk by those, and an occurrence starts Before bytes ahead of each candidate.
  const int64_t total = P.Total, run = static_cast<int64_t>(P.One.size());
  // UTF-8: the fewest bytes the characters outside the run take, one each.
  const int64_t before = P.RunStart * w,
                after = utf8 ? static_cast<int64_t>(S.size()) - P.RunEnd : total - before - run;
  const int64_t lo = std::min(from, Limit) + before, hi = std::max(from, Limit) - after;
  if (hi - lo < run) {
    // No occurrence fits: the character search would read to Limit.
    Pos.Offset = Limit;
    D.InitPos(Pos);
    Result = -1;
    return true;
  }
  PosVQEdit p;
  p.Offset = forward ? lo : hi;
  D.InitPos(p);
  const int64_t runLimit = forward ? hi : lo;
  for (;;) {
    const int64_t r = P.Either ? B->FindBytesEither(P.One, P.Other, p, runLimit) : B->FindBytes(P.One, p, runLimit);
    if (r < 0) break;
    // Forward r is the run's start and p stands at its end; backward r is its end and p at its start.
    const int64_t runAt = forward ? r : p.Offset, start = runAt - before;
    if (utf8) {
      if (int64_t s = 0, e = 0; Utf8Occurrence(D, S, IgnoreCase, P, runAt, forward, from, Limit, s, e)) {
        Pos.Offset = forward ? e : s;
        D.InitPos(Pos);
        Result = forward ? s : e;
        return true;
      }
    } else {
      bool holds = start % w == 0;
      if (holds && P.Check) {
        // The characters outside the run, and two forms of one character that share no byte (the candidate may
        // mix their halves), are compared as characters.
        PosVQEdit q;
        q.Offset = start;
        D.InitPos(q);
        holds = IgnoreCase ? D.MatchTextIgnoreCase(S, q, start + total) : D.MatchText(S, q, start + total);
      }
      if (holds) {
        Pos.Offset = forward ? start + total : start;
        D.InitPos(Pos);
        Result = forward ? start : start + total;
        return true;
      }
    }
    if (D.AbortRequested.load(std::memory_order_relaxed)) {
      Pos = p;
      Result = -1;
      return true;
    }
    p.Offset = forward ? runAt + 1 : runAt + run - 1;
    D.InitPos(p);
  }
  if (!D.AbortRequested.load(std::memory_order_relaxed)) {
    p.Offset = Limit;
    D.InitPos(p);
  }
  Pos = p;
  Result = -1;
  return true;
}
