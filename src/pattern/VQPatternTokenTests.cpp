// What one token matches at a position: repetitions of a token (RepeatToken), the forward scan for the
// first token of an unanchored attempt (ScanForToken), the zero-width tests, and the boundary tests at the
// limits where one side has no character.
//
// Every read goes through the buffer's character operations, except that the text of a UTF-16 string
// buffer is read directly: single-character tokens then run as tight loops over the string. Repetitions of
// the any-character token over fixed-width text are taken in one step by arithmetic on the offset, and a
// literal first token is found by the buffer's own literal search.
#include <algorithm>
#include <cassert>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternPlaceholder.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQStringTools.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditDataBinary.h"

namespace {

constexpr char16_t kLF = 0x0A, kCR = 0x0D;
constexpr uint32_t kWordCategories = 0xF1F;  // letters, Nd, Nl, No, Pc

bool IsWordChar(char16_t c) { return (kWordCategories >> UnicodeCategories[c]) & 1; }
bool IsNonSpace(char16_t c) { return UnicodeCategories[c] < ucZs; }
bool IsMark(char16_t c) { return UnicodeCategories[c] >= ucMn && UnicodeCategories[c] <= ucMe; }
bool IsHighHalf(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowHalf(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSurrogate16(char16_t c) { return (c & 0xF800) == 0xD800; }

// How often the long scanning loops look at the abort flag.
constexpr int kAbortCheckInterval = 4096;

}  // namespace

// ---- Reading

bool TPatternMatcher::NextByte(PosVQEdit& p, uint8_t& b) const {
  if (text16_) {
    const char16_t c = NextChar(p);
    b = static_cast<uint8_t>(c);
    return c < 256;
  }
  // A byte that is a character of its own reads as itself, as the buffer would read it.
  if (OneByteCharAt(p.Offset, b)) {
    PlaceInCharView(p, p.Offset + 1);
    return true;
  }
  return Data->ReadNextByte(p, b);
}

bool TPatternMatcher::PrevByte(PosVQEdit& p, uint8_t& b) const {
  if (text16_) {
    const char16_t c = PrevChar(p);
    b = static_cast<uint8_t>(c);
    return c < 256;
  }
  if (OneByteCharAt(p.Offset - 1, b)) {
    PlaceInCharView(p, p.Offset - 1);
    return true;
  }
  return Data->ReadPrevByte(p, b);
}

char16_t TPatternMatcher::ReadOne(bool back, PosVQEdit& p, char16_t& low, bool pairs) const {
  low = 0;
  pairs = pairs && PairsWhole;
  if (!back) {
    const char16_t c = NextChar(p);
    if (pairs && IsHighHalf(c) && p.Offset < LimitEnd) {
      PosVQEdit q = p;
      const char16_t d = NextChar(q);
      if (IsLowHalf(d)) {
        p = q;
        low = d;
      }
    }
    return c;
  }
  const char16_t c = PrevChar(p);
  if (pairs && IsLowHalf(c) && p.Offset > LimitStart) {
    PosVQEdit q = p;
    const char16_t d = PrevChar(q);
    if (IsHighHalf(d)) {
      p = q;
      low = c;
      return d;
    }
  }
  return c;
}

void TPatternMatcher::StepOne(bool back, PosVQEdit& p) const {
  if (!PairsWhole || Data->FixedUnitWidth() == 1) {  // single-byte text holds no pairs
    back ? StepBackward(p) : StepForward(p);
    return;
  }
  if (back) {
    StepBackward(p);
    if (PairsWhole && SplitAt(p) == TSplit::Pair) StepBackward(p);
  } else {
    StepForward(p);
    if (PairsWhole && SplitAt(p) == TSplit::Pair) StepForward(p);
  }
}

void TPatternMatcher::StepForward(PosVQEdit& p) const {
  if (text16_) {
    p.Offset += 2;
  } else if (uint8_t b; OneByteCharAt(p.Offset, b)) {
    PlaceInCharView(p, p.Offset + 1);  // a character of one byte
  } else {
    Data->SkipForward(p, 1);
  }
}

void TPatternMatcher::StepBackward(PosVQEdit& p) const {
  if (text16_) {
    p.Offset -= 2;
  } else if (uint8_t b; OneByteCharAt(p.Offset - 1, b)) {
    PlaceInCharView(p, p.Offset - 1);
  } else {
    Data->SkipBackward(p, 1);
  }
}

TPatternMatcher::TSplit TPatternMatcher::SplitAt(const PosVQEdit& p) const {
  if (p.Offset <= LimitStart || p.Offset >= LimitEnd) return TSplit::None;
  // One unit read decides in nearly every case: only a low surrogate or an LF can be a second half. In UTF-8
  // bytes an ASCII byte other than LF is that unit.
  if (Utf8MemoryBytes()) {
    const uint8_t b = bytes_[p.Offset - winLo_];
    if (b < 0x80 && b != kLF) return TSplit::None;
  }
  const char16_t after = CharAt(p);
  const bool low = after >= 0xDC00 && after <= 0xDFFF;
  if (!low && after != kLF) return TSplit::None;
  const char16_t before = CharBefore(p);
  if (low) return before >= 0xD800 && before <= 0xDBFF ? TSplit::Pair : TSplit::None;
  return before == kCR ? TSplit::LineBreak : TSplit::None;
}

void TPatternMatcher::StepToNextStart(PosVQEdit& p) const {
  StepForward(p);
  if (SplitAt(p) == TSplit::Pair) StepForward(p);
}

// ---- Single-character tests

namespace {

// The test of one character for the single-character kinds that read one code unit, or nullptr.
struct CharTest {
  const TPatternToken* t;
  TTokenKind kind;
  bool operator()(char16_t c) const {
    switch (kind) {
      case TTokenKind::Char: return ((t->IgnoreCase ? UnicodeLowerMap[c] : c) == t->Char) != t->Negated;
      case TTokenKind::Class: return t->CharSet->Contains(c) != t->Negated;
      case TTokenKind::Categories: return (t->Categories >> UnicodeCategories[c]) & 1;
      case TTokenKind::Script: return (UnicodeScripts[c] == t->Script) != t->Negated;
      case TTokenKind::Block: {
        const TUnicodeBlock& b = UnicodeBlocks[t->Block < kUnicodeBlockCount ? t->Block : 0];
        return (c >= b.First && c <= b.Last) != t->Negated;
      }
      case TTokenKind::AnyChar: return true;
      default: return false;
    }
  }
  // The test of a surrogate pair, read as one character: a class by its supplementary members. The tables
  // of categories, scripts and blocks cover the BMP only: a pair takes the answer of its high half there.
  bool Pair(char16_t high, char16_t low) const {
    switch (kind) {
      case TTokenKind::AnyChar: return true;
      case TTokenKind::Char: return t->Negated;
      case TTokenKind::Class: return t->CharSet->ContainsPair(high, low) != t->Negated;
      default: return (*this)(high);
    }
  }
  // Whether a character beginning with the unit c may pass, for the scans that look at one unit: the test of
  // the unit, or a high half whose pair may pass where the half alone would not (a class with supplementary
  // members, a negated class or character).
  bool Start(char16_t c) const {
    if ((*this)(c)) return true;
    if (!IsHighHalf(c)) return false;
    switch (kind) {
      case TTokenKind::Class: return t->Negated ? !t->CharSet->HoldsEveryPairOf(c) : t->CharSet->HasPairWithHalf(c);
      case TTokenKind::Char: return t->Negated;
      default: return false;
    }
  }
  // Whether Start may differ from the test of the unit.
  bool StartsDiffer() const {
    return (kind == TTokenKind::Class && (t->Negated || !t->CharSet->Pairs.empty())) ||
           (kind == TTokenKind::Char && t->Negated);
  }
  bool Test(char16_t c, char16_t low) const { return low ? Pair(c, low) : (*this)(c); }
  // Whether the token reads a pair whole: all but one wanted code unit, which may be a half of a
  // supplementary character written in the pattern.
  bool ReadsPairs() const { return kind != TTokenKind::Char || t->Negated; }

  static bool Applies(TTokenKind kind) {
    return kind == TTokenKind::Char || kind == TTokenKind::Class || kind == TTokenKind::Categories ||
           kind == TTokenKind::Script || kind == TTokenKind::Block || kind == TTokenKind::AnyChar;
  }
};

// Calls body with a test of one character made for the token's kind, so that a loop over characters in
// body decides the kind once, not for every character. Kinds CharTest does not apply to test false.
template <typename Body>
void WithCharTest(const TPatternToken* t, TTokenKind kind, Body body) {
  const bool negated = t->Negated;
  switch (kind) {
    case TTokenKind::Char: {
      const char16_t wanted = t->Char;
      if (t->IgnoreCase)
        body([=](char16_t c) { return (UnicodeLowerMap[c] == wanted) != negated; });
      else
        body([=](char16_t c) { return (c == wanted) != negated; });
      return;
    }
    case TTokenKind::Class: {
      const TPatternChar* set = t->CharSet;
      body([=](char16_t c) { return set->Contains(c) != negated; });
      return;
    }
    case TTokenKind::Categories: {
      const uint32_t mask = t->Categories;
      body([=](char16_t c) { return ((mask >> UnicodeCategories[c]) & 1) != 0; });
      return;
    }
    default: body(CharTest{t, kind});
  }
}

}  // namespace

bool TPatternMatcher::MatchLiteral(std::u16string_view text, bool ignoreCase, bool backward, PosVQEdit& p) const {
  if (text.empty()) return true;
  if (text16_) {
    const int64_t bytes = static_cast<int64_t>(text.size()) * 2;
    const int64_t start = backward ? p.Offset - bytes : p.Offset;
    if (backward ? start < LimitStart : start + bytes > LimitEnd) return false;
    const char16_t* s = text16_ + (start >> 1);
    for (size_t i = 0; i < text.size(); ++i)
      if ((ignoreCase ? UnicodeLowerMap[s[i]] : s[i]) != text[i]) return false;
    p.Offset = backward ? start : start + bytes;
    return true;
  }
  const int64_t limit = backward ? LimitStart : LimitEnd;
  return ignoreCase ? Data->MatchTextIgnoreCase(text, p, limit) : Data->MatchText(text, p, limit);
}

bool TPatternMatcher::MatchPlaceholder(const TPatternToken* t, PosVQEdit& p) const {
  TPatternPlaceholder* ph = t->Placeholder;
  if (t->IgnoreCase) ph->FoldCase();
  if (Data->DataFormat == dfBytes && !ph->ValueAnsi.empty()) {
    if (const auto* bin = dynamic_cast<const TVQEditorDataBinary*>(Data)) {
      const int64_t limit = t->Backward ? LimitStart : LimitEnd;
      const int64_t need = static_cast<int64_t>(ph->ValueAnsi.size());
      if (t->Backward ? p.Offset - need < LimitStart : p.Offset + need > LimitEnd) return false;
      return t->IgnoreCase ? bin->MatchBytesIgnoreCase(ph->ValueAnsi, p, limit)
                           : bin->MatchBytes(ph->ValueAnsi, p, limit);
    }
  }
  return MatchLiteral(ph->Value, t->IgnoreCase, t->Backward, p);
}

bool TPatternMatcher::MatchBackRef(const TPatternToken* t, PosVQEdit& p) {
  TPatternGroup* g = t->BackRef;
  if (!g || !g->TookPart()) return false;  // a group that did not take part matches nothing
  if (t->IgnoreCase) return MatchLiteral(UnicodeLowerCase(GetGroupText(g)), true, t->Backward, p);
  const int64_t length = g->LastLength();
  const int64_t at = t->Backward ? p.Offset - length : p.Offset;
  if (t->Backward ? at < LimitStart : at + length > LimitEnd) return false;
  if (!SameTextAt(std::min(g->LastStart(), g->LastEnd()), at, length)) return false;
  p.Offset = t->Backward ? at : at + length;
  if (text16_) return true;  // the string buffer's positions are their offsets
  if (t->Backward)
    Data->InitPos(p);
  else
    Data->SyncPos(p);
  return true;
}

bool TPatternMatcher::SameTextAt(int64_t from, int64_t at, int64_t length) {
  if (length <= 0) return true;
  if (text16_ && FastScans) {
    const char16_t* a = text16_ + (from >> 1);
    const char16_t* b = text16_ + (at >> 1);
    return *a == *b && std::equal(a, a + (length >> 1), b);
  }
  if (bytes_ && !windowed_) {
    // The memory buffer compares its bytes, as here, but through positions made for the call.
    const uint8_t* a = bytes_ + (from - winLo_);
    return std::equal(a, a + length, bytes_ + (at - winLo_));
  }
  PosVQEdit source, target;
  source.Offset = from;
  target.Offset = at;
  Data->InitPos(source);
  Data->InitPos(target);
  return Data->RangesEqual(source, target, from + length, at + length);
}

bool TPatternMatcher::BoundaryHolds(const TPatternToken* t, const PosVQEdit& p) const {
  const uint8_t kind = t->WordBoundary ? t->WordBoundary : t->TermBoundary;
  if (p.Offset <= LimitStart) return t->WordBoundary ? WordBoundaryAtStart(kind) : TermBoundaryAtStart(kind);
  if (p.Offset >= LimitEnd) return t->WordBoundary ? WordBoundaryAtEnd(kind) : TermBoundaryAtEnd(kind);
  const char16_t before = CharBefore(p), at = CharAt(p);
  if (t->WordBoundary) {
    const bool wb = IsWordChar(before), wa = IsWordChar(at);
    switch (kind) {
      case kWordBoundary: return wb != wa;
      case kNotWordBoundary: return wb == wa;
      case kWordStart: return !wb && wa;
      case kWordEnd: return wb && !wa;
      default: return false;
    }
  }
  const bool nb = IsNonSpace(before), na = IsNonSpace(at);
  return kind == kWordStart ? !nb && na : kind == kWordEnd ? nb && !na : false;
}

bool TPatternMatcher::ZeroWidthHolds(const TPatternToken* t, TTokenKind kind, const PosVQEdit& p) {
  switch (kind) {
    case TTokenKind::Empty: return true;
    case TTokenKind::SearchStart: return p.Offset == RangeStart.Offset;
    case TTokenKind::SubjectStart: return p.Offset <= LimitStart;
    case TTokenKind::SubjectEnd: return p.Offset >= LimitEnd;
    case TTokenKind::LineStart: {
      if (p.Offset <= LimitStart) return true;
      const char16_t c = CharBefore(p);
      if (c == kCR) return !(p.Offset < LimitEnd && CharAt(p) == kLF);
      return IsLineBreakChar(c);
    }
    case TTokenKind::LineEnd: {
      if (p.Offset >= LimitEnd) return true;
      const char16_t c = CharAt(p);
      if (c == kLF) return !(p.Offset > LimitStart && CharBefore(p) == kCR);
      return IsLineBreakChar(c);
    }
    case TTokenKind::FinalBreakEnd: {
      if (p.Offset >= LimitEnd) return true;
      // Before a break that is the subject's last character, or before a final CR LF. A break may take more
      // bytes than the narrowest character (NEL, LS and PS in UTF-8): the characters are read, not counted.
      const int64_t reach = 2 * std::max<int64_t>({Data->MaxCharWidth, Data->MinCharWidth, 1});
      if (LimitEnd - p.Offset > reach) return false;
      PosVQEdit q = p;
      const char16_t c = NextChar(q);
      if (q.Offset >= LimitEnd) {
        if (c == kLF) return !(p.Offset > LimitStart && CharBefore(p) == kCR);
        return IsLineBreakChar(c);
      }
      return c == kCR && NextChar(q) == kLF && q.Offset >= LimitEnd;
    }
    case TTokenKind::WordBoundary:
    case TTokenKind::TermBoundary: return BoundaryHolds(t, p);
    default: {
      // A consuming kind used as a zero-width test (a folded one-token lookaround): read, do not move.
      if (!Available(t, p)) return false;
      PosVQEdit q = p;
      return MatchOneAt(t, kind, q);
    }
  }
}

void TPatternMatcher::AddUnitsReadBy(const TPatternToken* t, std::bitset<0x10000>& units) {
  const CharTest test{t, t->Kind()};
  for (int c = 0; c <= 0xFFFF; ++c)
    // Start takes in the high halves of the pairs the token may read; any low half may end one.
    if (IsLowHalf(static_cast<char16_t>(c)) || test.Start(static_cast<char16_t>(c))) units.set(static_cast<size_t>(c));
}

bool TPatternMatcher::ReadsAnyUnitOf(const TPatternToken* t, const TPatternChar& units) {
  const CharTest test{t, t->Kind()};
  for (int c = units.Low; c <= units.High; ++c)
    if (units.Contains(static_cast<char16_t>(c)) &&
        (IsLowHalf(static_cast<char16_t>(c)) || test.Start(static_cast<char16_t>(c))))
      return true;
  return false;
}

bool TPatternMatcher::OneCharHolds(const TPatternToken* t, char16_t c) { return CharTest{t, t->Kind()}(c); }

bool TPatternMatcher::MatchOneAt(const TPatternToken* t, TTokenKind kind, PosVQEdit& p) {
  const bool back = t->Backward;
  switch (kind) {
    case TTokenKind::Char:
    case TTokenKind::Class:
    case TTokenKind::Categories:
    case TTokenKind::Script:
    case TTokenKind::Block:
    case TTokenKind::AnyChar: {
      const CharTest test{t, kind};
      char16_t low = 0;
      const char16_t c = ReadOne(back, p, low, test.ReadsPairs());
      return test.Test(c, low);
    }
    case TTokenKind::Byte: {
      uint8_t b = 0;
      const bool ok = back ? PrevByte(p, b) : NextByte(p, b);
      if (ok && t->IgnoreCase && b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 32);
      return (ok && b == t->ByteValue) != t->Negated;
    }
    case TTokenKind::ClassWithBytes: {
      PosVQEdit q = p;
      uint8_t b = 0;
      if (back ? PrevByte(q, b) : NextByte(q, b)) {
        if (t->IgnoreCase && b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 32);
        p = q;
        if (t->ByteSet->test(b)) return !t->Negated;
        if (!t->CharSet) return t->Negated;
        char16_t c = SingleByteDataFormats.Contains(Data->DataFormat) ? DecodeSingleByte(b, Data->DataFormat) : b;
        if (t->IgnoreCase) c = UnicodeLowerMap[c];
        return t->CharSet->Contains(c) != t->Negated;
      }
      if (!t->CharSet) {
        p = q;
        return t->Negated;
      }
      char16_t low = 0;
      char16_t c = ReadOne(back, p, low);
      if (low) return t->CharSet->ContainsPair(c, low) != t->Negated;
      if (t->IgnoreCase) c = UnicodeLowerMap[c];
      return t->CharSet->Contains(c) != t->Negated;
    }
    case TTokenKind::Text: return MatchLiteral(t->Text, t->IgnoreCase, back, p);
    case TTokenKind::Grapheme:
      if (!back) {
        char16_t low = 0;
        if (IsMark(ReadOne(false, p, low)) && !low) return false;
        while (p.Offset < LimitEnd) {
          PosVQEdit q = p;
          if (!IsMark(NextChar(q))) break;
          p = q;
        }
        return true;
      }
      while (p.Offset > LimitStart) {
        char16_t low = 0;
        if (!IsMark(ReadOne(true, p, low)) || low) return true;
      }
      return false;
    case TTokenKind::LineBreak: {
      const char16_t c = back ? PrevChar(p) : NextChar(p);
      if (!back) {
        if (c == kCR && p.Offset < LimitEnd && CharAt(p) == kLF) NextChar(p);
        return c == kLF || c == kCR;
      }
      if (c == kLF && p.Offset > LimitStart && CharBefore(p) == kCR) PrevChar(p);
      return c == kLF || c == kCR;
    }
    case TTokenKind::BackRef: return MatchBackRef(t, p);
    case TTokenKind::Placeholder: return MatchPlaceholder(t, p);
    default: return ZeroWidthHolds(t, kind, p);
  }
}

// ---- Edge tests at the limits

char16_t TPatternMatcher::FirstInLimits() const {
  PosVQEdit p;
  p.Offset = LimitStart;
  Data->InitPos(p);
  return CharAt(p);
}

char16_t TPatternMatcher::LastInLimits() const {
  PosVQEdit p;
  p.Offset = LimitEnd;
  Data->InitPos(p);
  return CharBefore(p);
}

bool TPatternMatcher::WordBoundaryAtStart(uint8_t kind) const {
  if (kind == kWordEnd) return false;
  if (LimitStart >= LimitEnd) return kind == kNotWordBoundary;
  return IsWordChar(FirstInLimits()) ? kind == kWordBoundary || kind == kWordStart : kind == kNotWordBoundary;
}

bool TPatternMatcher::WordBoundaryAtEnd(uint8_t kind) const {
  if (kind == kWordStart) return false;
  if (LimitStart >= LimitEnd) return kind == kNotWordBoundary;
  return IsWordChar(LastInLimits()) ? kind == kWordBoundary || kind == kWordEnd : kind == kNotWordBoundary;
}

bool TPatternMatcher::TermBoundaryAtStart(uint8_t kind) const {
  return kind == kWordStart && LimitStart < LimitEnd && IsNonSpace(FirstInLimits());
}

bool TPatternMatcher::TermBoundaryAtEnd(uint8_t kind) const {
  return kind == kWordEnd && LimitStart < LimitEnd && IsNonSpace(LastInLimits());
}

bool TPatternMatcher::AtLimitSucceeds(const TPatternToken* t) const {
  if (t->SearchStart) return state_.Pos.Offset == RangeStart.Offset;
  if (t->Anchor || t->MinCount == 0 || t->WholeWordsTest) return true;
  if (t->WordBoundary)
    return t->Backward || state_.Pos.Offset <= LimitStart ? WordBoundaryAtStart(t->WordBoundary)
                                                          : WordBoundaryAtEnd(t->WordBoundary);
  if (t->TermBoundary)
    return t->Backward || state_.Pos.Offset <= LimitStart ? TermBoundaryAtStart(t->TermBoundary)
                                                          : TermBoundaryAtEnd(t->TermBoundary);
  if (t->Kind() == TTokenKind::BackRef) return t->BackRef && t->BackRef->TookPart() && t->BackRef->LastLength() == 0;
  if (t->Kind() == TTokenKind::Placeholder) return t->Placeholder->Value.empty();
  return false;
}

// ---- Repetitions

bool TPatternMatcher::SkipHopelessGiveBacks(TBackTrackInfo& e) const {
  const TPatternToken* t = e.Token;
  if (t->Backward || t->Possessive || t->CaptureGroup || t->OnMatched || t->OnFailed) return false;
  if (text16_ && t->Next)
    for (const auto& [token, width] : Pattern->MatcherHints.EndTails)
      if (token == t) {
        // The tail after t reaches the end of the text only from one place (never between the halves of a
        // pair); a pair given back counts as one repetition.
        const int64_t start = LimitEnd - 2 * width;
        if (start < LimitStart) return true;  // the tail does not fit inside the limits
        if (PairsWhole && start < e.Pos.Offset && start > LimitStart && IsLowHalf(text16_[start >> 1]) &&
            IsHighHalf(text16_[(start >> 1) - 1]))
          return true;
        int64_t back = (e.Pos.Offset - start) >> 1;
        if (back > 0 && PairsWhole)
          back -= std::count_if(text16_ + (start >> 1), text16_ + (e.Pos.Offset >> 1),
                                [](char16_t c) { return IsLowHalf(c); });
        if (back < 0 || e.Count - back < t->MinCount) return true;
        e.Count -= static_cast<int32_t>(back);
        e.Pos.Offset = start;
        return false;
      }
  // The continuation: the next token, or, at the end of a branch of a plain group that matches once (its
  // capture is undone when the continuation fails), the token after the group.
  const TPatternToken* n = t->Next;
  for (const TPatternToken* end = t; !n && end->Parent; end = end->Parent) {
    const TPatternToken* g = end->Parent;
    if (g->MinCount != 1 || g->MaxCount != 1 || g->ZeroWidth || g->Atomic || g->Backward || g->OnMatched || g->OnFailed)
      return false;
    n = g->Next;
  }
  if (!n) return false;
  if (n->Alternative || n->Backward || n->ZeroWidth || n->MinCount < 1 || n->OnMatched || n->OnFailed) return false;
  const TTokenKind kind = n->MatchKind();
  const bool text = kind == TTokenKind::Text;
  if (!text && (!CharTest::Applies(kind) || kind == TTokenKind::AnyChar)) return false;
  const CharTest test{n, kind};
  const char16_t first = text ? n->Text[0] : 0;
  auto canStart = [&](char16_t c) { return text ? (n->IgnoreCase ? UnicodeLowerMap[c] : c) == first : test.Start(c); };
  const int32_t min = t->MinCount;
  if (text16_) {
    int64_t i = e.Pos.Offset >> 1;
    const int64_t available = (LimitEnd + 1) >> 1;  // characters below this index can be read
    int32_t count = e.Count;
    const int64_t first = LimitStart >> 1;
    while (count > min && (i >= available || !canStart(text16_[i]))) {
      --i;
      if (PairsWhole && i > first && i < available && IsLowHalf(text16_[i]) && IsHighHalf(text16_[i - 1])) --i;
      --count;
    }
    e.Pos.Offset = i << 1;
    e.Count = count;
    return count == min && (i >= available || !canStart(text16_[i]));
  }
  while (e.Count > min && (e.Pos.Offset >= LimitEnd || !canStart(CharAt(e.Pos)))) {
    --e.Count;
    StepOne(true, e.Pos);
  }
  return e.Count == min && (e.Pos.Offset >= LimitEnd || !canStart(CharAt(e.Pos)));
}

void TPatternMatcher::PushRepeatBack(TPatternToken* t) {
  PosVQEdit p = tokenEnd_;
  StepOne(!t->Backward, p);
  Push(kbtRepeat, t, p, state_.Count - 1);
}

bool TPatternMatcher::RepeatToken(int32_t n, bool pushPoints, bool exact) {
  return RepeatTokenOf(state_.Token->MatchKind(), n, pushPoints, exact);
}

bool TPatternMatcher::RepeatTokenOf(TTokenKind kind, int32_t n, bool pushPoints, bool exact) {
  TPatternToken* t = state_.Token;
  int32_t done = 0;
  if (n <= 0) return exact;

  if (t->ZeroWidth || t->Anchor || kind == TTokenKind::Empty) {
    if (!ZeroWidthHolds(t, kind, tokenEnd_)) return false;
    state_.Count += n;
    return true;
  }

  switch (kind) {
    case TTokenKind::AnyChar: done = RepeatAnyChar(t, n); break;
    case TTokenKind::Char:
    case TTokenKind::Class:
    case TTokenKind::Categories:
    case TTokenKind::Script:
    case TTokenKind::Block: done = RepeatCharTest(t, kind, n); break;
    case TTokenKind::BackRef:
      if (!t->BackRef || !t->BackRef->TookPart()) return false;
      if (t->BackRef->LastLength() == 0) {
        if (pushPoints) Push(kbtRepeat, t, tokenEnd_, state_.Count);
        state_.Count += n;
        return true;
      }
      [[fallthrough]];
    default: return RepeatByMatching(t, kind, n, pushPoints, exact);
  }
  state_.Count += done;
  if (pushPoints && done > 0) PushRepeatBack(t);
  return exact ? done == n : done > 0;
}

// RepeatTokenOf's kinds are always inlined: each has RepeatTokenOf as its one caller, on the path of every
// repetition (GCC keeps them out of line when merely asked).

// Any character, n times: by arithmetic on the offset where every code unit is one character (single-byte text,
// or UTF-16 text without a surrogate in reach); otherwise one character at a time, a pair as one.
[[gnu::always_inline]] inline int32_t TPatternMatcher::RepeatAnyChar(TPatternToken* t, int32_t n) {
  const bool back = t->Backward;
  int32_t done = 0;
  const int64_t w = Data->FixedUnitWidth();
  bool arithmetic = w == 1 || (w == 2 && !PairsWhole);
  if (text16_ && PairsWhole) {
    const int64_t i = tokenEnd_.Offset >> 1;
    const int64_t from = back ? std::max<int64_t>(i - n, LimitStart >> 1) : i;
    const int64_t to = back ? i : std::min<int64_t>(i + n, (LimitEnd + 1) >> 1);
    arithmetic = std::none_of(text16_ + from, text16_ + std::max(from, to),
                              [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; });
  }
  if (arithmetic) {
    const int64_t left = (back ? tokenEnd_.Offset - LimitStart : LimitEnd - tokenEnd_.Offset) / w;
    done = static_cast<int32_t>(std::min<int64_t>(n, std::max<int64_t>(left, 0)));
    tokenEnd_.Offset += back ? -done * w : done * w;
    if (!text16_) Data->SyncPos(tokenEnd_);
  } else {
    char16_t low = 0;
    while (done < n && Available(t, tokenEnd_)) {
      ReadOne(back, tokenEnd_, low);
      ++done;
    }
  }
  return done;
}

// A token that tests one character at a time, up to n times: over UTF-16 text or the bytes in place as far as a
// character of one code unit goes, then the rest by the buffer's reading.
[[gnu::always_inline]] inline int32_t TPatternMatcher::RepeatCharTest(TPatternToken* t, TTokenKind kind, int32_t n) {
  const bool back = t->Backward;
  const CharTest test{t, kind};
  // The loops over the units stopped at a character of one code unit that the token does not read: the character
  // by character reading after them would only read it again and stop there too.
  bool settled = false;
  int32_t done = 0;
  if (text16_)
    done = RepeatUnits16(t, kind, n, settled);
  else if (charLayout_ != TRepeatBytes::None)
    done = RepeatBytesInPlace(t, kind, n, settled);
  while (!(settled && FastScans) && done < n && Available(t, tokenEnd_)) {
    PosVQEdit q = tokenEnd_;
    char16_t low = 0;
    const char16_t c = ReadOne(back, q, low, test.ReadsPairs());
    if (!test.Test(c, low)) break;
    tokenEnd_ = q;
    ++done;
  }
  return done;
}

[[gnu::always_inline]] inline int32_t TPatternMatcher::RepeatUnits16(TPatternToken* t, TTokenKind kind, int32_t n,
                                                                     bool& settled) {
  const bool back = t->Backward;
  int32_t done;
  int64_t i = tokenEnd_.Offset >> 1;
  const char16_t* text = text16_;
  if (!back) {
    const int64_t end = std::min<int64_t>(i + n, (LimitEnd + 1) >> 1);
    WithCharTest(t, kind, [&](auto fits) {
      while (i < end && fits(text[i]) && !IsSurrogate16(text[i])) ++i;
    });
    settled = i < end && !IsSurrogate16(text[i]);
    done = static_cast<int32_t>(i - (tokenEnd_.Offset >> 1));
  } else {
    const int64_t end = std::max<int64_t>(i - n, LimitStart >> 1);
    WithCharTest(t, kind, [&](auto fits) {
      while (i > end && fits(text[i - 1]) && !IsSurrogate16(text[i - 1])) --i;
    });
    settled = i > end && !IsSurrogate16(text[i - 1]);
    done = static_cast<int32_t>((tokenEnd_.Offset >> 1) - i);
  }
  tokenEnd_.Offset = i << 1;
  return done;
}

// The bytes in place (a memory buffer's, a block buffer's block by block), up to a byte that is not a character
// of its own (a UTF-8 sequence of several bytes), which the buffer's reading takes after it.
[[gnu::always_inline]] inline int32_t TPatternMatcher::RepeatBytesInPlace(TPatternToken* t, TTokenKind kind, int32_t n,
                                                                          bool& settled) {
  const bool back = t->Backward;
  int32_t done;
  const char16_t* table = charTable_;
  const bool utf8 = charLayout_ == TRepeatBytes::Utf8;
  auto charAt = [&](int64_t k, char16_t& c) {
    const uint8_t x = charBytes_[k - charLo_];
    if (utf8) {
      c = x;
      return x < 0x80;
    }
    c = table ? table[x] : char16_t(x);
    return !IsSurrogate16(c);
  };
  int64_t i = tokenEnd_.Offset;
  if (!back) {
    const int64_t last = std::min(i + n, LimitEnd);
    while (i < last && (CharViewHolds(i) || ViewCharsAt(i))) {
      const int64_t end = std::min(last, charHi_);
      WithCharTest(t, kind, [&](auto fits) {
        char16_t c = 0;
        while (i < end && charAt(i, c) && fits(c)) ++i;
      });
      if (i < end) {
        char16_t c = 0;
        settled = charAt(i, c);
        break;
      }
    }
    done = static_cast<int32_t>(i - tokenEnd_.Offset);
  } else {
    const int64_t last = std::max(i - n, LimitStart);
    while (i > last && (CharViewHolds(i - 1) || ViewCharsAt(i - 1))) {
      const int64_t end = std::max(last, charLo_);
      WithCharTest(t, kind, [&](auto fits) {
        char16_t c = 0;
        while (i > end && charAt(i - 1, c) && fits(c)) --i;
      });
      if (i > end) {
        char16_t c = 0;
        settled = charAt(i - 1, c);
        break;
      }
    }
    done = static_cast<int32_t>(tokenEnd_.Offset - i);
  }
  if (done > 0) {
    // i is inside the view or at one of its ends, unless the view could not move on (then by the buffer).
    if (i >= charLo_ && i <= charHi_) {
      PlaceInCharView(tokenEnd_, i);
    } else {
      tokenEnd_.Offset = i;
      Data->SyncPos(tokenEnd_);
    }
  }
  return done;
}

// A token matched one repetition at a time by MatchOneAt (text, a back-reference, a placeholder, a line break, ...).
[[gnu::always_inline]] inline bool TPatternMatcher::RepeatByMatching(TPatternToken* t, TTokenKind kind, int32_t n,
                                                                     bool pushPoints, bool exact) {
  int32_t done = 0;
  if (kind == TTokenKind::Placeholder && t->Placeholder->Value.empty() && t->Placeholder->ValueAnsi.empty()) {
    state_.Count += n;
    return true;
  }
  while (done < n && Available(t, tokenEnd_) && !TooComplex) {
    const PosVQEdit before = tokenEnd_;
    if (!MatchOneAt(t, kind, tokenEnd_)) {
      tokenEnd_ = before;
      break;
    }
    if (pushPoints && !t->OneChar) Push(kbtRepeat, t, before, state_.Count);
    ++state_.Count;
    ++done;
  }
  if (pushPoints && t->OneChar && done > 0) PushRepeatBack(t);
  return exact ? done == n : done > 0;
}

// ---- The first-token scan

bool TPatternMatcher::ScanLiteral(const TPatternToken* t) {
  std::u16string_view text;
  std::string_view bytes;
  const TVQEditorDataBinary* bin = nullptr;
  if (t->Kind() == TTokenKind::Text) {
    text = t->Text;
  } else {
    TPatternPlaceholder* ph = t->Placeholder;
    if (t->IgnoreCase) ph->FoldCase();
    if (Data->DataFormat == dfBytes && !ph->ValueAnsi.empty()) bin = dynamic_cast<const TVQEditorDataBinary*>(Data);
    if (bin)
      bytes = ph->ValueAnsi;
    else
      text = ph->Value;
  }
  if (text.empty() && bytes.empty()) {  // an empty value matches at once
    MatchStart = tokenEnd_;
    return true;
  }
  // An occurrence must start at or before RangeEnd and may end up to LimitEnd.
  const int64_t length =
      bin ? static_cast<int64_t>(bytes.size()) : static_cast<int64_t>(text.size()) * Data->MaxCharWidth;
  const int64_t limit = std::min(LimitEnd, RangeEnd.Offset + length);
  PosVQEdit p = tokenEnd_;
  int64_t found = -1;
  if (p.Offset < limit) {
    if (bin)
      found = t->IgnoreCase ? bin->FindBytesIgnoreCase(bytes, p, limit) : bin->FindBytes(bytes, p, limit);
    else
      found = t->IgnoreCase ? Data->FindTextIgnoreCase(text, p, limit) : Data->FindText(text, p, limit);
  }
  if (found < 0 || found > RangeEnd.Offset) {
    MatchStart = RangeEnd;
    return false;
  }
  MatchStart.Offset = found;
  Data->InitPos(MatchStart);
  tokenEnd_ = p;
  return true;
}

bool TPatternMatcher::ScanForToken() {
  TPatternToken* t = state_.Token;
  const TTokenKind kind = t->MatchKind();
  if (kind == TTokenKind::Text || (kind == TTokenKind::Placeholder && !t->Backward)) return ScanLiteral(t);
  PosVQEdit p = tokenEnd_;
  const bool zeroWidth = t->ZeroWidth || t->Anchor;

  if (!zeroWidth && !t->Backward && kind == TTokenKind::ClassWithBytes && text16_ && FastScans)
    return ScanClassWithBytes16(t);
  if (!zeroWidth && !t->Backward && CharTest::Applies(kind) && text16_) {
    const CharTest test{t, kind};
    const bool byStart = test.StartsDiffer();
    int64_t i = p.Offset >> 1;
    const int64_t end = std::min(RangeEnd.Offset >> 1, ((LimitEnd + 1) >> 1) - 1);
    const bool skipAscii = FastScans && ReadsNoAscii(t);
    while (i <= end) {
      const int64_t stop = std::min(end, i + (skipAscii ? kScanChunk : kAbortCheckInterval));
      if (skipAscii)
        for (;; ++i) {
          i += static_cast<int64_t>(FindNonAsciiUnit(text16_ + i, static_cast<size_t>(stop + 1 - i)));
          if (i > stop || (byStart ? test.Start(text16_[i]) : test(text16_[i]))) break;
        }
      else if (byStart)
        while (i <= stop && !test.Start(text16_[i])) ++i;
      else
        while (i <= stop && !test(text16_[i])) ++i;
      if (i > stop) {
        if (AbortSeen()) break;
        continue;
      }
      // The unit may begin a character that passes: test that character.
      const char16_t c = text16_[i];
      int64_t next = i + 1;
      bool passes = true;  // the unit passed the test itself unless the loop asked Start
      if (IsHighHalf(c) && test.ReadsPairs() && PairsWhole && i + 1 < ((LimitEnd + 1) >> 1) &&
          IsLowHalf(text16_[i + 1])) {
        next = i + 2;
        passes = test.Pair(c, text16_[i + 1]);
      } else if (byStart) {
        passes = test(c);
      }
      if (!passes) {
        i = next;
        continue;
      }
      MatchStart.Offset = i << 1;
      tokenEnd_.Offset = next << 1;
      return true;
    }
    MatchStart = RangeEnd;
    return false;
  }

  int countdown = kAbortCheckInterval;
  while (p.Offset <= RangeEnd.Offset) {
    if (--countdown == 0) {
      countdown = kAbortCheckInterval;
      if (AbortSeen()) break;
    }
    if (!zeroWidth && SkipAsciiBytes(t, p, std::min(RangeEnd.Offset + 1, LimitEnd))) {
      if (Aborted.load(std::memory_order_relaxed) || p.Offset > RangeEnd.Offset) break;
    }
    if (zeroWidth) {
      const bool atLimit = t->Backward ? p.Offset <= LimitStart : p.Offset >= LimitEnd;
      const TBackTrackInfo keep = state_;
      state_.Pos = p;
      const bool holds = atLimit ? AtLimitSucceeds(t) : ZeroWidthHolds(t, kind, p);
      state_ = keep;
      if (holds) {
        MatchStart = p;
        tokenEnd_ = p;
        return true;
      }
    } else {
      if (!Available(t, p)) break;
      PosVQEdit q = p;
      if (MatchOneAt(t, kind, q)) {
        MatchStart = p;
        tokenEnd_ = q;
        return true;
      }
    }
    if (p.Offset >= LimitEnd) break;
    StepForward(p);
  }
  MatchStart = RangeEnd;
  return false;
}
