// The string tools: straight loops over the Unicode tables and over bytes.
//
// Case maps are one table lookup per code unit, writing each result element once; the byte-string upper and
// lower case work eight bytes at a time in a 64-bit word. The title-case word rule and the case adaptation are written
// once as templates over the character type, because the UTF-16 and byte variants differ only in their separators and
// their case operations.
#include "text/VQStringTools.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace {

struct TFullWidthPair {
  char16_t From;
  char16_t To;
};
#include "text/VQFullWidthData.inc"

int ClampToInt(ptrdiff_t v) { return static_cast<int>(std::clamp<ptrdiff_t>(v, INT_MIN, INT_MAX)); }

// A forward iterator that yields f(s[i]): building the result from it writes every element once, without
// the zero fill that sizing a string first would cost.
template <typename View, typename F>
class MappingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::invoke_result_t<F, typename View::value_type>;
  using difference_type = ptrdiff_t;
  using pointer = const value_type*;
  using reference = value_type;
  MappingIterator(const typename View::value_type* p, F f) : p_(p), f_(f) {}
  value_type operator*() const { return f_(*p_); }
  MappingIterator& operator++() {
    ++p_;
    return *this;
  }
  MappingIterator operator++(int) {
    MappingIterator old = *this;
    ++p_;
    return old;
  }
  bool operator==(const MappingIterator& o) const { return p_ == o.p_; }
  friend difference_type operator-(const MappingIterator& a, const MappingIterator& b) { return a.p_ - b.p_; }

 private:
  const typename View::value_type* p_;
  F f_;
};

// A string of the same length as s holding f of each element.
template <typename String, typename View, typename F>
String MapEach(View s, F f) {
  return String(MappingIterator<View, F>(s.data(), f), MappingIterator<View, F>(s.data() + s.size(), f));
}

// Branch-free ASCII upper case: flips bit 5 of a to z.
constexpr char AsciiUpper(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return static_cast<char>(u ^ ((static_cast<unsigned char>(u - 'a') < 26) << 5));
}
// Flips bit 5 of every byte First..Last (one ASCII letter range) in place, eight bytes at a time: each
// byte's low seven bits plus a bias set bit 7 when the byte is at or above First, another bias when above
// Last; bytes with bit 7 set are never letters.
template <char First, char Last>
void FlipCaseOfRange(ByteString& s) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = kOnes * 0x80;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    const uint64_t low7 = x & ~kHigh;
    const uint64_t atOrAboveFirst = low7 + kOnes * (0x80 - First);
    const uint64_t aboveLast = low7 + kOnes * (0x7F - Last);
    x ^= ((atOrAboveFirst & ~aboveLast & ~x & kHigh) >> 2);
    std::memcpy(s.data() + i, &x, 8);
  }
  for (; i < s.size(); ++i) {
    if (s[i] >= First && s[i] <= Last) s[i] ^= 0x20;
  }
}

constexpr bool IsAsciiLower(char c) { return static_cast<unsigned char>(c - 'a') < 26; }

// Word separators of title case.
constexpr bool IsUnicodeTitleSeparator(char16_t c) {
  return c <= 0x26 || c == 0x28 || (c >= 0x2A && c <= 0x2E) || c == 0x3C || c == 0x5B || c == 0x7B || c == 0xB7;
}
constexpr bool IsByteTitleSeparator(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u <= 0x26 || (u >= 0x28 && u <= 0x2E) || u == 0x3C || u == 0x3F || u == 0x5B || u == 0x7B || u == 0xB7;
}

// The word rule of title case over an already lowered string: a separator starts a new word, an apostrophe
// changes nothing, any other character is raised when it starts a word and ends the start.
template <typename String, typename IsSeparator, typename Raise>
void RaiseWordStarts(String& s, IsSeparator isSeparator, Raise raise) {
  bool wordStart = true;
  for (auto& c : s) {
    if (isSeparator(c)) {
      wordStart = true;
    } else if (c != '\'') {
      if (wordStart) c = raise(c);
      wordStart = false;
    }
  }
}

// The case adaptation shared by both string kinds.
template <typename String, typename View, typename Ops>
String AdaptCase(View found, View replacement, const Ops& ops) {
  if (replacement.empty()) return String();
  if (ops.lower(found) == found) return ops.lower(replacement);
  if (ops.upper(found) == found) return ops.upper(replacement);
  if (ops.sentence(found) == found) return ops.sentence(replacement);
  if (ops.title(found) == found) return ops.title(replacement);
  return String(replacement);
}

struct UnicodeCaseOps {
  std::u16string lower(std::u16string_view s) const { return UnicodeLowerCase(s); }
  std::u16string upper(std::u16string_view s) const { return UnicodeUpperCase(s); }
  std::u16string sentence(std::u16string_view s) const { return UnicodeSentenceCase(s); }
  std::u16string title(std::u16string_view s) const { return UnicodeTitleCase(s); }
};
struct ByteCaseOps {
  ByteString lower(std::string_view s) const { return ByteLowerCase(s); }
  ByteString upper(std::string_view s) const { return ByteUpperCase(s); }
  ByteString sentence(std::string_view s) const { return ByteSentenceCase(s); }
  ByteString title(std::string_view s) const { return ByteTitleCase(s); }
};

// The kind of the line break at 0-based index i (lbCRLF when a CR is followed by an LF), lbNone for other
// characters. VT is no line break here.
TLineBreakKind BreakAt(std::u16string_view s, size_t i) {
  switch (s[i]) {
    case u'\n': return lbLF;
    case u'\r': return i + 1 < s.size() && s[i + 1] == u'\n' ? lbCRLF : lbCR;
    case u'\f': return lbFF;
    case 0x0085: return lbNEL;
    case 0x2028: return lbLS;
    case 0x2029: return lbPS;
    default: return lbNone;
  }
}

// The 0-based start of a scan from a 1-based Pos; a Pos below 1 starts at the beginning.
size_t ScanStart(ptrdiff_t pos) { return pos < 1 ? 0 : static_cast<size_t>(pos - 1); }

std::u16string ConvertLineBreaks(std::u16string_view s, std::u16string_view style) {
  std::u16string out;
  out.reserve(s.size() + s.size() / 16);
  for (size_t i = 0; i < s.size(); ++i) {
    const TLineBreakKind kind = BreakAt(s, i);
    if (kind == lbNone || kind == lbFF) {
      out += s[i];
    } else {
      out += style;
      if (kind == lbCRLF) ++i;
    }
  }
  return out;
}

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// "Whole" + separator + the decimals of a value held as an integer scaled by 10^decimals.
std::u16string FixedText(int64_t scaled, int decimals, char16_t separator) {
  int64_t divisor = decimals == 2 ? 100 : 10;
  std::u16string text = plat::AsciiToUtf16(std::to_string(scaled / divisor));
  std::string fraction = std::to_string(scaled % divisor);
  if (static_cast<int>(fraction.size()) < decimals) fraction.insert(0, decimals - fraction.size(), '0');
  text += separator;
  text += plat::AsciiToUtf16(fraction);
  return text;
}

}  // namespace

int HexDigitValue(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  return -1;
}

// --- UTF-16 case conversion and comparison -------------------------------------------------------------------

std::u16string UnicodeUpperCase(std::u16string_view S) {
  return MapEach<std::u16string>(S, [](char16_t c) { return UnicodeUpperMap[c]; });
}

std::u16string UnicodeLowerCase(std::u16string_view S) {
  return MapEach<std::u16string>(S, [](char16_t c) { return UnicodeLowerMap[c]; });
}

int UnicodeCompareText(std::u16string_view A, std::u16string_view B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    const int a = UnicodeLowerMap[A[i]], b = UnicodeLowerMap[B[i]];
    if (a != b) return a - b;
  }
  return ClampToInt(static_cast<ptrdiff_t>(A.size()) - static_cast<ptrdiff_t>(B.size()));
}

bool UnicodeSameText(std::u16string_view A, std::u16string_view B) {
  return A.size() == B.size() && UnicodeCompareText(A, B) == 0;
}

std::u16string UnicodeSentenceCase(std::u16string_view S) {
  std::u16string out = UnicodeLowerCase(S);
  for (char16_t& c : out) {
    const TUnicodeCategory cat = UnicodeCategories[c];
    if (cat == ucLu || cat == ucLl || cat == ucLt) {
      c = UnicodeUpperMap[c];
      break;
    }
  }
  return out;
}

std::u16string UnicodeTitleCase(std::u16string_view S) {
  std::u16string out = UnicodeLowerCase(S);
  RaiseWordStarts(out, IsUnicodeTitleSeparator, [](char16_t c) { return UnicodeUpperMap[c]; });
  return out;
}

std::u16string UnicodeInvertCase(std::u16string_view S) {
  return MapEach<std::u16string>(S, [](char16_t c) {
    const char16_t lower = UnicodeLowerMap[c];
    return lower != c ? lower : UnicodeUpperMap[c];
  });
}

std::u16string UnicodeConvertCase(std::u16string_view S, CaseKind Kind) {
  switch (Kind) {
    case ckUpper: return UnicodeUpperCase(S);
    case ckLower: return UnicodeLowerCase(S);
    case ckTitle: return UnicodeTitleCase(S);
    case ckSentence: return UnicodeSentenceCase(S);
    default: return std::u16string(S);
  }
}

std::u16string UnicodeAdaptCase(std::u16string_view Found, std::u16string_view Replacement) {
  return AdaptCase<std::u16string>(Found, Replacement, UnicodeCaseOps{});
}

// --- Byte strings --------------------------------------------------------------------------------------------

ByteString ByteUpperCase(std::string_view S) {
  ByteString out(S);
  FlipCaseOfRange<'a', 'z'>(out);
  return out;
}

ByteString ByteLowerCase(std::string_view S) {
  ByteString out(S);
  FlipCaseOfRange<'A', 'Z'>(out);
  return out;
}

int ByteCompareStr(std::string_view A, std::string_view B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    if (A[i] != B[i]) return static_cast<unsigned char>(A[i]) - static_cast<unsigned char>(B[i]);
  }
  return ClampToInt(static_cast<ptrdiff_t>(A.size()) - static_cast<ptrdiff_t>(B.size()));
}

int ByteCompareText(std::string_view A, std::string_view B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char a = AsciiUpper(A[i]), b = AsciiUpper(B[i]);
    if (a != b) return a - b;
  }
  return ClampToInt(static_cast<ptrdiff_t>(A.size()) - static_cast<ptrdiff_t>(B.size()));
}

ptrdiff_t BytePosEx(std::string_view Sub, std::string_view S, ptrdiff_t Offset) {
  if (Sub.empty() || S.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size()) return 0;
  const size_t at = S.find(Sub, static_cast<size_t>(Offset - 1));
  return at == std::string_view::npos ? 0 : static_cast<ptrdiff_t>(at) + 1;
}

ByteString ByteSentenceCase(std::string_view S) {
  ByteString out = ByteLowerCase(S);
  const auto first = std::find_if(out.begin(), out.end(), IsAsciiLower);
  if (first != out.end()) *first = AsciiUpper(*first);
  return out;
}

ByteString ByteTitleCase(std::string_view S) {
  ByteString out = ByteLowerCase(S);
  RaiseWordStarts(out, IsByteTitleSeparator, [](char c) { return AsciiUpper(c); });
  return out;
}

ByteString ByteInvertCase(std::string_view S) {
  return MapEach<ByteString>(S, [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return static_cast<char>(u ^ ((static_cast<unsigned char>((u | 0x20) - 'a') < 26) << 5));
  });
}

ByteString ByteConvertCase(std::string_view S, CaseKind Kind) {
  switch (Kind) {
    case ckUpper: return ByteUpperCase(S);
    case ckLower: return ByteLowerCase(S);
    case ckTitle: return ByteTitleCase(S);
    case ckSentence: return ByteSentenceCase(S);
    default: return ByteString(S);
  }
}

ByteString ByteAdaptCase(std::string_view Found, std::string_view Replacement) {
  return AdaptCase<ByteString>(Found, Replacement, ByteCaseOps{});
}

ByteString UnicodeToByteString(std::u16string_view S) {
  return MapEach<ByteString>(S, [](char16_t c) { return static_cast<char>(c & 0xFF); });
}

std::u16string ByteToUnicodeString(std::string_view S) {
  return MapEach<std::u16string>(S, [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
}

// --- Character tests and counts ------------------------------------------------------------------------------

bool IsPlainASCII(std::u16string_view S) {
  return std::all_of(S.begin(), S.end(), [](char16_t c) { return c < 127; });
}

ptrdiff_t CountNonMarkChars(std::u16string_view S, ptrdiff_t First, ptrdiff_t Last) {
  First = std::max<ptrdiff_t>(First, 1);
  Last = std::min<ptrdiff_t>(Last, static_cast<ptrdiff_t>(S.size()));
  ptrdiff_t count = 0;
  for (ptrdiff_t i = First; i <= Last; ++i) {
    const TUnicodeCategory cat = UnicodeCategories[S[i - 1]];
    count += cat != ucMn && cat != ucMc && cat != ucMe;
  }
  return count;
}

std::u16string FirstLine(std::u16string_view S) {
  return std::u16string(S.substr(0, std::find_if(S.begin(), S.end(), IsLineBreakChar) - S.begin()));
}

// --- Width folding -------------------------------------------------------------------------------------------

char16_t CharToFullWidth(char16_t C) {
  if (C < 0x20) return C;
  const auto it = std::lower_bound(std::begin(kFullWidthPairs), std::end(kFullWidthPairs), C,
                                   [](const TFullWidthPair& p, char16_t c) { return p.From < c; });
  return it != std::end(kFullWidthPairs) && it->From == C ? it->To : C;
}

std::u16string StringToFullWidth(std::u16string_view S) {
  return MapEach<std::u16string>(S, [](char16_t c) { return CharToFullWidth(c); });
}

// --- Line breaks in strings ----------------------------------------------------------------------------------

void SkipToLineBreak(std::u16string_view S, ptrdiff_t& Pos) {
  TLineBreakKind kind;
  NextLineBreak(S, Pos, kind);
}

void NextLineBreak(std::u16string_view S, ptrdiff_t& Pos, TLineBreakKind& Kind) {
  for (size_t i = ScanStart(Pos); i < S.size(); ++i) {
    Kind = BreakAt(S, i);
    if (Kind != lbNone) {
      Pos = static_cast<ptrdiff_t>(i) + 1 + (Kind == lbCRLF);
      return;
    }
  }
  Kind = lbNone;
  Pos = static_cast<ptrdiff_t>(S.size()) + 1;
}

void FindLineBreakIn(std::u16string_view S, ptrdiff_t& Pos, ptrdiff_t Last, ptrdiff_t& Length) {
  const size_t end = Last < 1 ? 0 : std::min(static_cast<size_t>(Last), S.size());
  for (size_t i = ScanStart(Pos); i < end; ++i) {
    const TLineBreakKind kind = BreakAt(S, i);
    if (kind == lbNone) continue;
    if (kind == lbCRLF && i + 1 < end) {
      Pos = static_cast<ptrdiff_t>(i) + 2;
      Length = 2;
    } else {
      Pos = static_cast<ptrdiff_t>(i) + 1;
      Length = 1;
    }
    return;
  }
  Pos = Last + 1;
  Length = 0;
}

std::u16string LineBreaksToCRLF(std::u16string_view S) { return ConvertLineBreaks(S, u"\r\n"); }
std::u16string LineBreaksToLF(std::u16string_view S) { return ConvertLineBreaks(S, u"\n"); }
std::u16string LineBreaksToCR(std::u16string_view S) { return ConvertLineBreaks(S, u"\r"); }

// --- Other tools ---------------------------------------------------------------------------------------------

std::u16string TrimSpacesAndQuotes(std::u16string_view S) {
  const auto trimmed = [](char16_t c) { return c < 0x21 || c == u'"'; };
  const auto first = std::find_if_not(S.begin(), S.end(), trimmed);
  const auto last = std::find_if_not(S.rbegin(), std::make_reverse_iterator(first), trimmed).base();
  return std::u16string(first, last);
}

std::u16string BytesToHex(std::string_view B) {
  std::u16string out(B.size() * 2, u'0');
  for (size_t i = 0; i < B.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(B[i]);
    out[2 * i] = kHexDigits[b >> 4];
    out[2 * i + 1] = kHexDigits[b & 15];
  }
  return out;
}

ByteString HexToBytes(std::u16string_view S) {
  ByteString out;
  out.reserve(S.size() / 2);
  int high = -1;
  for (char16_t c : S) {
    const int digit = HexDigitValue(c);
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      out += static_cast<char>(high << 4 | digit);
      high = -1;
    }
  }
  return out;
}

std::u16string FormatByteSize(int64_t N, char16_t DecimalSeparator) {
  constexpr int64_t kB = 1024, MB = kB * 1024, GB = MB * 1024;
  struct Step {
    int64_t below;  // the row applies to N below this
    int64_t unit;
    int decimals;
    const char16_t* suffix;
  };
  static constexpr Step kSteps[] = {
      {kB, 1, 0, u" B"},         {10 * kB, kB, 2, u" kB"},   {100 * kB, kB, 1, u" kB"}, {MB, kB, 0, u" kB"},
      {10 * MB, MB, 2, u" MB"},  {100 * MB, MB, 1, u" MB"},  {GB, MB, 0, u" MB"},       {10 * GB, GB, 2, u" GB"},
      {100 * GB, GB, 1, u" GB"}, {INT64_MAX, GB, 0, u" GB"},
  };
  const Step* step = std::find_if(std::begin(kSteps), std::end(kSteps) - 1, [&](const Step& s) { return N < s.below; });
  std::u16string text;
  if (step->decimals == 0) {
    text = plat::AsciiToUtf16(std::to_string(N / step->unit));
  } else {
    // Rounded half away from zero in integer arithmetic; N is positive and below 100 GB here, so N * 100
    // cannot overflow.
    const int64_t scale = step->decimals == 2 ? 100 : 10;
    text = FixedText((N * scale + step->unit / 2) / step->unit, step->decimals, DecimalSeparator);
  }
  return text + step->suffix;
}
