// Searching and replacing with a compiled matcher: the byte, text and regex paths of FindTerm with whole words
// and whole ranges, the replacement of a match (appended, letter case adapted, or in place), ReplaceAll over
// the passes of a list, the refresh of terms built from placeholders, and Abort.
#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <vector>

#include "core/TarvexMatcher.h"
#include "model/TarvexPlaceholders.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQStringTools.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataByteFind.h"

namespace {

// Letters, numbers and connector punctuation make words; every other character separates them.
constexpr uint32_t kWordCategories = (1u << ucLu) | (1u << ucLl) | (1u << ucLt) | (1u << ucLm) | (1u << ucLo) |
                                     (1u << ucNd) | (1u << ucNl) | (1u << ucNo) | (1u << ucPc);
bool IsWordChar(char16_t C) { return (kWordCategories >> UnicodeCategories[C]) & 1u; }

std::atomic<bool> AnchoredTextFindOn{true};

// ---- Anchored character search
// A literal that holds characters beyond ASCII cannot go through the byte search, but in UTF-8 and in the
// ASCII-compatible single-byte code pages many characters are read only from one byte string of their own: an
// ASCII character from its byte; with the case kept, in UTF-8 a character from U+0100 on (but the surrogates,
// U+FFFD and the multiples of 64, which cut-short sequences also give) from its well-formed sequence, and in a
// code page a character that only one byte decodes to from that byte. With the case ignored, a character taken
// as equal to one or two characters only (itself and its other letter case), each read only from its own bytes
// and both of one length: sought as the bytes of either at each position (the buffer's byte search accepting
// two values per position). When the literal holds a run of such characters, every match has the run's bytes at a known
// character count from its start: the run is found by the fast byte search and the plain character search then runs
// only over the short stretch that can hold a match around it, giving exactly the plain search's result.
//
// UTF-8 reads the characters U+00C2..U+00DF and U+00E1..U+00EF also from their raw byte when it stands among the
// last two bytes of the content (a lead byte without room for its sequence). They are usable as well; the plain
// search then covers the end of the content on its own.

// The most bytes one UTF-16 unit is read from (a character cut short before U+10FFFF reads four as one).
constexpr int64_t kMaxBytesPerUnit = 4;
// How far back from a stretch's start a character start is looked for before an earlier known one is taken.
constexpr int64_t kBoundaryReach = 64;
// The content's last bytes from which a lead byte is read raw, as the character of the same value.
constexpr int64_t kRawLeadTail = 2;

// How rare byte b is in text (higher: rarer), and a position that accepts either of two bytes.
int ByteRarity(uint8_t b) { return 256 - vqbytefind::ByteRank(b); }
int ByteRarity(uint8_t x, uint8_t y) {
  return x == y ? ByteRarity(x) : std::max(1, ByteRarity(x) + ByteRarity(y) - 256);
}

// Whether ASCII characters of the buffer's format are read only from their own bytes, and which offsets are
// character starts: every offset (single-byte) or, in UTF-8, every offset whose byte is no continuation byte.
enum class TAnchorFormat { None, SingleByte, Utf8 };
TAnchorFormat AnchorFormatOf(const TVQEditorData& D) {
  if (D.DataFormat == dfUtf8) return TAnchorFormat::Utf8;
  if (D.FixedCharWidth != 1 || !SingleByteDataFormats.Contains(D.DataFormat) ||
      !AsciiCompatibleDataFormats.Contains(D.DataFormat))
    return TAnchorFormat::None;
  const char16_t* Table = SingleByteDecodeTableOf(D.DataFormat);
  if (!Table) return TAnchorFormat::None;
  for (int b = 0; b < 256; ++b)
    if ((b < 128) != (Table[b] < 128) || (b < 128 && Table[b] != b)) return TAnchorFormat::None;
  return TAnchorFormat::SingleByte;
}

// The one byte string every reading of character C comes from with the case kept, appended to Out; false when
// there is none or more than one (see above). RawTail: C is also read from a raw byte at the content's end.
bool AppendOnlyForm(char16_t C, TAnchorFormat F, const char16_t* Table, std::string& Out, bool& RawTail) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
    return true;
  }
  if (F == TAnchorFormat::SingleByte) {
    int Found = -1;
    for (int b = 128; b < 256; ++b) {
      if (Table[b] != C) continue;
      if (Found >= 0) return false;
      Found = b;
    }
    if (Found < 0) return false;
    Out += static_cast<char>(Found);
    return true;
  }
  const bool LeadRaw = (C >= 0xC2 && C <= 0xDF) || (C >= 0xE1 && C <= 0xEF);
  if ((C < 0x100 && !LeadRaw) || C % 64 == 0 || (C >= 0xD800 && C <= 0xDFFF) || C == 0xFFFD) return false;
  RawTail = RawTail || LeadRaw;
  if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
  } else {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
  }
  Out += static_cast<char>(0x80 | (C & 0x3F));
  return true;
}

// A run of the literal's characters, each read only from its own bytes, sought as bytes. With the case ignored,
// each character of the run stands for the one or two characters taken as equal to it, of one byte length, and
// the run is sought as the bytes of either at each position (Bytes or Other): so пРиВеТ is found as привет is.
struct TAnchor {
  int64_t Index = -1;  // of the run's first character in the literal
  std::string Bytes;
  std::string Other;     // with the case ignored: the other byte each position accepts (else empty)
  bool RawTail = false;  // some character of the run is also read from a raw byte at the content's end
  // With the case ignored, when no run serves: the byte strings of every character taken as equal to the
  // literal's character at Index (Bytes is then unused), each sought on its own.
  std::vector<std::string> Forms;
};

// The most forms of one character an anchor seeks (each a pass over the bytes).
constexpr size_t kMaxAnchorForms = 3;

// The characters that fold to C (all of them, C too when it is its own lower case), for the case-ignored anchor.
std::vector<char16_t> FoldedFrom(char16_t C) {
  static const std::vector<std::pair<char16_t, char16_t>> ByFold = [] {
    std::vector<std::pair<char16_t, char16_t>> V;
    V.reserve(0x10000);
    for (uint32_t c = 0; c <= 0xFFFF; ++c) V.emplace_back(UnicodeLowerMap[c], static_cast<char16_t>(c));
    std::sort(V.begin(), V.end());
    return V;
  }();
  std::vector<char16_t> Out;
  for (auto It = std::lower_bound(ByFold.begin(), ByFold.end(), std::make_pair(C, char16_t(0)));
       It != ByFold.end() && It->first == C; ++It)
    Out.push_back(It->second);
  return Out;
}

// With the case ignored: the byte strings beyond ASCII that every character taken as equal to C is read from
// (in a code page the bytes that decode to such a character), or nothing when some such character has none of
// its own, is ASCII, or there are more than kMaxAnchorForms of them.
std::vector<std::string> FormsOf(char16_t C, TAnchorFormat F, const char16_t* Table, bool& RawTail) {
  std::vector<std::string> Forms;
  if (C < 0x80) return Forms;
  if (F == TAnchorFormat::SingleByte) {
    for (int b = 128; b < 256; ++b)
      if (UnicodeLowerMap[Table[b]] == C) Forms.emplace_back(1, static_cast<char>(b));
  } else {
    for (const char16_t x : FoldedFrom(C)) {
      std::string Form;
      if (x < 0x80 || !AppendOnlyForm(x, F, Table, Form, RawTail)) return {};
      Forms.push_back(std::move(Form));
    }
  }
  if (Forms.size() > kMaxAnchorForms) return {};
  return Forms;
}

// With the case ignored: appends to One and Other the bytes of the characters taken as equal to C (in a code
// page the bytes that decode to such a character), when there are one or two of them, each read only from its
// own bytes and both of one length; else false.
bool AppendEitherForms(char16_t C, TAnchorFormat F, const char16_t* Table, std::string& One, std::string& Other,
                       bool& RawTail) {
  if (F == TAnchorFormat::SingleByte) {
    int Found[2] = {-1, -1};
    for (int b = 0, n = 0; b < 256; ++b) {
      if (UnicodeLowerMap[Table[b]] != C) continue;
      if (n == 2) return false;
      Found[n++] = b;
    }
    if (Found[0] < 0) return false;
    One += static_cast<char>(Found[0]);
    Other += static_cast<char>(Found[1] < 0 ? Found[0] : Found[1]);
    return true;
  }
  const std::vector<char16_t> Equal = FoldedFrom(C);
  if (Equal.empty() || Equal.size() > 2) return false;
  std::string X, Y;
  bool Tail = RawTail;
  if (!AppendOnlyForm(Equal.front(), F, Table, X, Tail) || !AppendOnlyForm(Equal.back(), F, Table, Y, Tail) ||
      X.size() != Y.size())
    return false;
  One += X;
  Other += Y;
  RawTail = Tail;
  return true;
}

// The run of such characters that is rarest in text, by the sum of its bytes' rarity (longer runs are rarer).
TAnchor AnchorOf(std::u16string_view T, bool IgnoreCase, TAnchorFormat F, const char16_t* Table) {
  TAnchor A;
  int Best = 0;
  std::string Bytes, Other;
  bool RawTail = false;
  // Appends c's bytes to Bytes (and Other) when c can be part of a run.
  const auto Append = [&](char16_t c) {
    if (!IgnoreCase) return AppendOnlyForm(c, F, Table, Bytes, RawTail);
    return AppendEitherForms(c, F, Table, Bytes, Other, RawTail);
  };
  for (size_t i = 0; i < T.size();) {
    Bytes.clear();
    Other.clear();
    RawTail = false;
    size_t j = i;
    while (j < T.size() && Append(T[j])) ++j;
    if (j == i) {
      ++i;
      continue;
    }
    int Rarity = 0;
    for (size_t k = 0; k < Bytes.size(); ++k)
      Rarity += IgnoreCase ? ByteRarity(static_cast<uint8_t>(Bytes[k]), static_cast<uint8_t>(Other[k]))
                           : ByteRarity(static_cast<uint8_t>(Bytes[k]));
    if (Rarity > Best) {
      Best = Rarity;
      A.Index = static_cast<int64_t>(i);
      A.Bytes = Bytes;
      A.Other = Other;
      A.RawTail = RawTail;
    }
    i = j;
  }
  if (A.Index >= 0 || !IgnoreCase) return A;
  // No run: one character by its forms, the one with the fewest and then the longest.
  for (size_t i = 0; i < T.size(); ++i) {
    bool Tail = false;
    std::vector<std::string> Forms = FormsOf(T[i], F, Table, Tail);
    if (Forms.empty()) continue;
    const auto Shortest = [](const std::vector<std::string>& V) {
      size_t n = V.front().size();
      for (const std::string& f : V) n = std::min(n, f.size());
      return n;
    };
    if (A.Index >= 0 &&
        (Forms.size() > A.Forms.size() || (Forms.size() == A.Forms.size() && Shortest(Forms) <= Shortest(A.Forms))))
      continue;
    A.Index = static_cast<int64_t>(i);
    A.Forms = std::move(Forms);
    A.RawTail = Tail;
    A.Other.clear();
  }
  return A;
}

// A character start at or before At and not before Known (itself one), looked for a short way back. In UTF-8
// every offset whose byte is no continuation byte is one (no reading ends inside such a byte's sequence); a
// character read backward leaves the position on such a byte unless it was a stray continuation byte (read as
// U+0080..U+00BF) or the low half of a character beyond U+FFFF.
int64_t CharStartAtOrBefore(const TVQEditorData& D, TAnchorFormat F, int64_t At, int64_t Known) {
  if (At <= Known) return Known;
  if (F == TAnchorFormat::SingleByte) return At;
  PosVQEdit P;
  P.Offset = At + 1;
  D.InitPos(P);
  for (int64_t Steps = 0; Steps < kBoundaryReach && P.Offset > Known; ++Steps) {
    const char16_t c = D.ReadPrevChar(P);
    if ((c < 0x80 || c > 0xBF) && (c < 0xDC00 || c > 0xDFFF)) return std::max(P.Offset, Known);
  }
  return Known;
}

// The anchor of a term in a data format, worked out once: a run searches file after file (and a file match after
// match) with the same terms, and working an anchor out costs more than searching a small file. Each thread keeps
// the plans of the last few terms and formats it searched.
struct TAnchorPlan {
  std::u16string Text;
  TVQEditDataFormat DataFormat = dfBytes;
  bool IgnoreCase = false;
  bool Valid = false;
  TAnchorFormat Format = TAnchorFormat::None;
  TAnchor Anchor;
};

const TAnchorPlan& PlanFor(std::u16string_view T, bool IgnoreCase, const TVQEditorData& D) {
  constexpr size_t kPlans = 8;
  thread_local std::array<TAnchorPlan, kPlans> Plans;
  thread_local size_t NextPlan = 0;
  for (const TAnchorPlan& P : Plans)
    if (P.Valid && P.DataFormat == D.DataFormat && P.IgnoreCase == IgnoreCase && P.Text == T) return P;
  TAnchorPlan& P = Plans[NextPlan++ % kPlans];
  P.Text.assign(T);
  P.DataFormat = D.DataFormat;
  P.IgnoreCase = IgnoreCase;
  P.Valid = true;
  P.Format = AnchorFormatOf(D);
  P.Anchor = P.Format == TAnchorFormat::None
                 ? TAnchor()
                 : AnchorOf(T, IgnoreCase, P.Format,
                            P.Format == TAnchorFormat::SingleByte ? SingleByteDecodeTableOf(D.DataFormat) : nullptr);
  return P;
}

// How the literal paths compare and find one term. Match compares at Pos (which moves); Find searches from
// Start toward Limit and gives the match's start and end.
struct TTextOps {
  const TVQEditorData& D;
  bool IgnoreCase;
  bool Match(std::u16string_view T, PosVQEdit& Pos, int64_t Limit) const {
    return IgnoreCase ? D.MatchTextIgnoreCase(T, Pos, Limit) : D.MatchText(T, Pos, Limit);
  }
  bool PlainFind(std::u16string_view T, int64_t Start, int64_t Limit, int64_t& S, int64_t& E) const {
    return IgnoreCase ? D.FindTextRangeIgnoreCase(T, Start, Limit, S, E) : D.FindTextRange(T, Start, Limit, S, E);
  }
  bool Find(std::u16string_view T, int64_t Start, int64_t Limit, int64_t& S, int64_t& E) const {
    const auto* B = dynamic_cast<const TVQEditorDataBinary*>(&D);
    if (AnchoredTextFindOn.load(std::memory_order_relaxed) && B && Start < Limit && !T.empty()) {
      const TAnchorPlan& P = PlanFor(T, IgnoreCase, D);
      if (P.Format != TAnchorFormat::None && P.Anchor.Index >= 0)
        return P.Anchor.RawTail ? AnchoredFindWithTail(*B, P.Format, P.Anchor, T, Start, Limit, S, E)
                                : AnchoredFind(*B, P.Format, P.Anchor, T, Start, Limit, S, E);
    }
    return PlainFind(T, Start, Limit, S, E);
  }
  // Each match's anchor run starts at least Index bytes and at most Index units of the widest reading after
  // the match's start. The anchors are visited in order and the stretch around each is searched plainly, up to
  // where the last character of a match that starts before the anchor can start; so the first match found
  // there is the first of all: a match that starts earlier has its anchor at this one or earlier, and those
  // around the earlier anchors were sought already.
  bool AnchoredFind(const TVQEditorDataBinary& B, TAnchorFormat F, const TAnchor& A, std::u16string_view T,
                    int64_t Start, int64_t Limit, int64_t& S, int64_t& E) const {
    const int64_t m = static_cast<int64_t>(T.size());
    const std::string_view Needle = A.Bytes;
    int64_t Next = Start + A.Index;
    int64_t LastHit = Start;  // a character start: Start, or the last anchor's first byte
    int64_t Known = Start;    // a character start at or before where the next stretch begins
    // Where each form of the anchor is next found: -1 none, below Next not sought yet.
    std::vector<int64_t> Ahead(A.Forms.size(), -2);
    const auto FindFrom = [&](std::string_view Bytes, std::string_view Other) {
      PosVQEdit P;
      P.Offset = Next;
      D.InitPos(P);
      return Other.empty() ? B.FindBytes(Bytes, P, Limit) : B.FindBytesEither(Bytes, Other, P, Limit);
    };
    while (Next < Limit) {
      int64_t Hit = -1;
      if (A.Forms.empty()) {
        Hit = FindFrom(Needle, A.Other);
      } else {
        for (size_t k = 0; k < A.Forms.size(); ++k) {
          if (Ahead[k] != -1 && Ahead[k] < Next) Ahead[k] = FindFrom(A.Forms[k], {});
          if (D.AbortRequested.load(std::memory_order_relaxed)) return false;
          if (Ahead[k] >= 0 && (Hit < 0 || Ahead[k] < Hit)) Hit = Ahead[k];
        }
      }
      if (Hit < 0) return false;
      // Matches anchored at earlier hits were sought already; one anchored here starts at Earliest or later.
      const int64_t Earliest = std::max(Start, Hit - kMaxBytesPerUnit * A.Index);
      if (LastHit <= Earliest) Known = std::max(Known, LastHit);
      const int64_t From = CharStartAtOrBefore(D, F, Earliest, Known);
      Known = From;
      const int64_t To = std::min(Limit, Hit + kMaxBytesPerUnit * m);
      if (PlainFind(T, From, To, S, E)) return true;
      if (D.AbortRequested.load(std::memory_order_relaxed)) return false;
      LastHit = Hit;
      Next = Hit + 1;
    }
    return false;
  }
  // The anchored search when a character of the anchor is also read from a raw byte among the content's last
  // bytes: the matches that may use such a byte start in the tail; the anchored search finds those before it and
  // the plain search the rest.
  bool AnchoredFindWithTail(const TVQEditorDataBinary& B, TAnchorFormat F, const TAnchor& A, std::u16string_view T,
                            int64_t Start, int64_t Limit, int64_t& S, int64_t& E) const {
    const int64_t TailStart = D.Size - kRawLeadTail - kMaxBytesPerUnit * static_cast<int64_t>(T.size());
    const int64_t Tail = CharStartAtOrBefore(D, F, std::max(Start, TailStart), Start);
    if (Tail > Start && AnchoredFind(B, F, A, T, Start, Limit, S, E) && S < Tail) return true;
    if (D.AbortRequested.load(std::memory_order_relaxed)) return false;
    return PlainFind(T, Tail, Limit, S, E);
  }
  int64_t Width(std::u16string_view T) const { return static_cast<int64_t>(T.size()) * D.FixedCharWidth; }
};

struct TByteOps {
  const TVQEditorData& D;
  const TVQEditorDataBinary* B;  // null: the buffer has no byte search, its characters are read as bytes
  bool IgnoreCase;
  bool Match(std::string_view T, PosVQEdit& Pos, int64_t Limit) const {
    if (B) return IgnoreCase ? B->MatchBytesIgnoreCase(T, Pos, Limit) : B->MatchBytes(T, Pos, Limit);
    for (char c : T) {
      uint8_t b = 0;
      if (Pos.Offset >= Limit || !D.ReadNextByte(Pos, b)) return false;
      if (IgnoreCase && b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 32);
      if (b != static_cast<uint8_t>(c)) return false;
    }
    return true;
  }
  bool Find(std::string_view T, int64_t Start, int64_t Limit, int64_t& S, int64_t& E) const {
    PosVQEdit Pos;
    Pos.Offset = Start;
    D.InitPos(Pos);
    if (B) {
      const int64_t R = IgnoreCase ? B->FindBytesIgnoreCase(T, Pos, Limit) : B->FindBytes(T, Pos, Limit);
      if (R < 0) return false;
      S = R;
      E = Pos.Offset;
      return true;
    }
    if (T.empty()) return false;
    while (Pos.Offset < Limit && !D.AbortRequested.load(std::memory_order_relaxed)) {
      PosVQEdit Q = Pos;
      if (Match(T, Q, Limit)) {
        S = Pos.Offset;
        E = Q.Offset;
        return true;
      }
      D.SkipForward(Pos, 1);
    }
    return false;
  }
  int64_t Width(std::string_view T) const { return static_cast<int64_t>(T.size()); }
};

}  // namespace

void TTarvexMatcher::SetAnchoredTextFind(bool On) { AnchoredTextFindOn.store(On); }

bool TTarvexMatcher::UsesBytePath(const TVQEditorData& Data) const {
  if (IsBinary()) return true;
  // A double-byte code page writes ASCII bytes inside its characters (the trail byte of Shift_JIS "表" is "\\"),
  // so a byte found there need not be a character: those formats are searched as characters.
  return ByteSearchable && AsciiCompatibleDataFormats.Contains(Data.DataFormat) &&
         !DoubleByteDataFormats.Contains(Data.DataFormat) && dynamic_cast<const TVQEditorDataBinary*>(&Data) != nullptr;
}

bool TTarvexMatcher::FindTerm(TVQEditorData* Data, int64_t RangeEnd, int32_t Term, int64_t From, int64_t Limit) {
  return FindTermAfter(Data, RangeEnd, Term, From, Limit, Limit < From);
}

bool TTarvexMatcher::FindTermAfter(TVQEditorData* Data, int64_t RangeEnd, int32_t Term, int64_t From, int64_t Limit,
                                   bool RefuseEmptyAtFrom) {
  // Inside a TSearchScope of Data the buffer is published already; inside one of another buffer that one is
  // published again afterwards.
  std::optional<TSearchScope> Scope;
  if (data_ != Data) Scope.emplace(*this, Data);
  // Published before the flag is read: an Abort either finds the buffer or is seen here.
  bool Found = false;
  if (!Aborting.load()) {
    if (IsRegex())
      Found = FindRegex(*Data, RangeEnd, Term, From, Limit, RefuseEmptyAtFrom);
    else
      Found = FindLiteral(*Data, RangeEnd, Term, From, UsesBytePath(*Data));
  }
  return Found;
}

int64_t TTarvexMatcher::CountTermAfter(TVQEditorData* Data, int64_t RangeEnd, int32_t Term, int64_t From) {
  if (!IsRegex() || !TermReplacements.empty() || Term < 0 || static_cast<size_t>(Term) >= Regexes.size()) return -1;
  TPatternMatcher& PM = *Regexes[static_cast<size_t>(Term)]->Matcher;
  // A repetition of a character test at least once: its matches are never empty, so NoEmptyMatches changes none.
  if (!PM.Pattern || !PM.Pattern->MatcherHints.Analyzed || !PM.Pattern->MatcherHints.ClassRun) return -1;
  std::optional<TSearchScope> Scope;
  if (data_ != Data) Scope.emplace(*this, Data);
  MatchTerm = Term;
  if (From >= RangeEnd || Aborting.load()) return 0;
  // The next search goes on after each match, as FindTermAfter's caller does with From at the match's end. The
  // count's loops read this matcher's flag, so that an abort raised while one of its searches starts is not lost.
  const std::atomic<bool>* Stop = PM.StopFlag;
  PM.StopFlag = &Aborting;
  const int64_t Count = PM.CountInRange(From, RangeEnd, true, Data, RangeEnd, 0);
  PM.StopFlag = Stop;
  TooComplex = TooComplex || PM.TooComplex;
  return Count;
}

TTarvexMatcher::TSearchScope::TSearchScope(TTarvexMatcher& Matcher, TVQEditorData* Data)
    : matcher_(Matcher), before_(Matcher.data_) {
  std::lock_guard<std::mutex> Guard(matcher_.abortLock_);
  matcher_.data_ = Data;
}

TTarvexMatcher::TSearchScope::~TSearchScope() {
  std::lock_guard<std::mutex> Guard(matcher_.abortLock_);
  matcher_.data_ = before_;
}

namespace {

// The literal search of one term (or of the term set) on one path.
template <class TOps, class TTerm, class TSet>
bool FindLiteralOn(TTarvexMatcher& M, const TOps& Ops, const std::vector<TTerm>& Terms, TSet* Set, TVQEditorData& Data,
                   int64_t RangeEnd, int32_t Term, int64_t From) {
  if (From >= RangeEnd) return false;
  M.MatchStart = From;
  if (Set && M.IsConcurrentSet()) {
    PosVQEdit P;
    P.Offset = From;
    Data.InitPos(P);
    const int32_t Index = Set->FindFirst(P, &Data, RangeEnd);
    M.MatchTerm = Index;
    if (Index < 0) return false;
    M.MatchStart = Set->MatchStart.Offset;
    M.MatchEnd = Set->MatchEnd.Offset;
    return true;
  }
  if (Term < 0 || static_cast<size_t>(Term) >= Terms.size()) return false;
  const TTerm& T = Terms[Term];
  if (T.empty()) return false;
  M.MatchTerm = Term;
  if (M.WholeRange) {
    if (Data.FixedCharWidth > 0 && Ops.Width(T) != RangeEnd - From) return false;
    PosVQEdit P;
    P.Offset = From;
    Data.InitPos(P);
    if (!Ops.Match(T, P, RangeEnd) || P.Offset != RangeEnd) return false;
    M.MatchEnd = RangeEnd;
    return true;
  }
  if (M.Part.WholeWords) {
    PosVQEdit P;
    P.Offset = From;
    Data.InitPos(P);
    while (P.Offset < RangeEnd) {
      if (M.Aborting.load(std::memory_order_relaxed)) return false;
      // Skip separators to the next word start.
      PosVQEdit Q = P;
      while (Q.Offset < RangeEnd && !IsWordChar(Data.ReadNextChar(Q))) P = Q;
      if (P.Offset >= RangeEnd) return false;
      PosVQEdit E = P;
      if (Ops.Match(T, E, RangeEnd)) {
        PosVQEdit After = E;
        if (E.Offset >= RangeEnd || !IsWordChar(Data.ReadNextChar(After))) {
          M.MatchStart = P.Offset;
          M.MatchEnd = E.Offset;
          return true;
        }
      }
      // Skip the rest of the word.
      Q = P;
      Data.ReadNextChar(Q);
      P = Q;
      while (Q.Offset < RangeEnd && IsWordChar(Data.ReadNextChar(Q))) P = Q;
    }
    return false;
  }
  int64_t S = 0, E = 0;
  if (!Ops.Find(T, From, RangeEnd, S, E)) return false;
  M.MatchStart = S;
  M.MatchEnd = E;
  return true;
}

}  // namespace

bool TTarvexMatcher::FindLiteral(TVQEditorData& Data, int64_t RangeEnd, int32_t Term, int64_t From, bool Bytes) {
  const bool IgnoreCase = !Part.CaseSensitive;
  if (Bytes) {
    TByteOps Ops{Data, dynamic_cast<const TVQEditorDataBinary*>(&Data), IgnoreCase};
    return FindLiteralOn(*this, Ops, SearchBytes, ByteTermSet.get(), Data, RangeEnd, Term, From);
  }
  TTextOps Ops{Data, IgnoreCase};
  return FindLiteralOn(*this, Ops, SearchTexts, TextTermSet.get(), Data, RangeEnd, Term, From);
}

bool TTarvexMatcher::FindRegex(TVQEditorData& Data, int64_t RangeEnd, int32_t Term, int64_t From, int64_t Limit,
                               bool RefuseEmptyAtFrom) {
  MatchTerm = Term;
  const bool Concurrent = !TermReplacements.empty();
  const size_t Index = Concurrent ? 0 : static_cast<size_t>(Term);
  if (Index >= Regexes.size()) return false;
  CurrentRegex = Regexes[Index].get();
  TPatternMatcher& PM = *CurrentRegex->Matcher;
  int64_t Start = From;
  while (true) {
    if (PM.FindInRangeLimited(Start, RangeEnd, Start == From ? RefuseEmptyAtFrom : Limit < Start, &Data, RangeEnd,
                              Limit)) {
      if (NoEmptyMatches && PM.MatchStart.Offset == PM.MatchEnd.Offset) {
        PosVQEdit P = PM.MatchStart;
        if (P.Offset >= RangeEnd) return false;
        Data.SkipForward(P, 1);
        Start = P.Offset;
        if (Start >= RangeEnd || Aborting.load()) return false;
        continue;
      }
      MatchStart = PM.MatchStart.Offset;
      MatchEnd = PM.MatchEnd.Offset;
      if (!Concurrent) CurrentReplacement = CurrentRegex;
      return true;
    }
    TooComplex = TooComplex || PM.TooComplex;
    return false;
  }
}

// ---- Replacements

std::u16string TTarvexMatcher::ReplacementTextOfMatch() {
  if (IsRegex()) {
    if (UsesCommon()) return CommonReplacementText;
    if (!CurrentReplacement || !CurrentReplacement->Replacement || !CurrentRegex) return {};
    return CurrentRegex->Matcher->GetReplacementText(CurrentReplacement->Replacement.get());
  }
  if (UsesCommon()) return CommonReplacementText;
  return MatchTerm >= 0 && static_cast<size_t>(MatchTerm) < ReplacementTexts.size() ? ReplacementTexts[MatchTerm]
                                                                                    : std::u16string();
}

std::string TTarvexMatcher::ReplacementBytesOfMatch() const {
  if (Part.UsesCommonReplacement()) return CommonReplacementBytes;
  return MatchTerm >= 0 && static_cast<size_t>(MatchTerm) < ReplacementBytes.size() ? ReplacementBytes[MatchTerm]
                                                                                    : std::string();
}

namespace {

// Bytes go in as they are into a buffer of one byte per unit, else as the characters they stand for.
void InsertBytesInto(TVQEditorData& Target, std::string_view Bytes, int64_t Offset) {
  if (Target.MinCharWidth == 1)
    Target.InsertBytesAt(Bytes, static_cast<int64_t>(Bytes.size()), Offset);
  else
    Target.InsertTextAt(ByteToUnicodeString(Bytes), Offset);
}

void ReplaceBytesIn(TVQEditorData& Target, std::string_view Bytes, int64_t Start, int64_t End) {
  if (Target.MinCharWidth == 1)
    Target.ReplaceWithBytesBetween(Bytes, Start, End);
  else
    Target.ReplaceWithTextBetween(ByteToUnicodeString(Bytes), Start, End);
}

}  // namespace

void TTarvexMatcher::AppendReplacement(TVQEditorData& Target) {
  if (IsBinary()) {
    const std::string B = ReplacementBytesOfMatch();
    if (!B.empty()) InsertBytesInto(Target, B, Target.Size);
    return;
  }
  if (IsRegex() && !UsesCommon()) {
    if (CurrentReplacement && CurrentReplacement->Replacement && CurrentRegex)
      CurrentRegex->Matcher->AppendReplacement(CurrentReplacement->Replacement.get(), &Target);
    return;
  }
  const std::u16string T = ReplacementTextOfMatch();
  if (!T.empty()) Target.AppendText(T);
}

void TTarvexMatcher::AppendAdaptedReplacement(const TVQEditorData& Source, TVQEditorData& Target) {
  if (IsBinary()) {
    const std::string B = ReplacementBytesOfMatch();
    if (B.empty()) return;
    std::string Found;
    Source.GetBytesBetween(Found, MatchStart, MatchEnd);
    InsertBytesInto(Target, ByteAdaptCase(Found, B), Target.Size);
    return;
  }
  const std::u16string T = ReplacementTextOfMatch();
  if (T.empty()) return;
  Target.AppendText(UnicodeConvertCase(T, Source.GetCaseKindBetween(MatchStart, MatchEnd)));
}

int64_t TTarvexMatcher::ReplaceAll(TVQEditorData* Data, TTarvexPlaceholders* Placeholders, int64_t From) {
  const bool UsePlaceholders = Placeholders && !Placeholders->Empty(plMatch);
  const bool Adapt = CaseAdaptive();
  int64_t Count = 0;
  for (int32_t Pass = 0; Pass < PassCount; ++Pass) {
    int64_t Start = From;
    // Every search after a match goes on where the replacement ended and refuses an empty match right there:
    // that finds one empty match per position of the original text (skipping a character instead would lose
    // every other one).
    bool RefuseEmpty = false;
    while (FindTermAfter(Data, Data->Size, Pass, Start, From, RefuseEmpty)) {
      RefuseEmpty = true;
      ++Count;
      const bool Empty = MatchStart == MatchEnd;
      if (UsePlaceholders) {
        if (IsBinary())
          Placeholders->UpdateMatchAnsi(0, Data->Size, MatchStart, MatchEnd, Data, *Data, {}, {}, {}, MatchTerm);
        else
          Placeholders->UpdateMatch(0, Data->Size, MatchStart, MatchEnd, Data, *Data, {}, {}, {}, MatchTerm);
        RefreshPlaceholderTexts(true, 1u << plMatch);
      }
      int64_t After;
      const int64_t OldSize = Data->Size;
      if (!Adapt || Empty) {
        if (IsRegex() && !UsesCommon()) {
          TPatternMatcher& PM = *CurrentRegex->Matcher;
          PM.ReplaceMatch(CurrentReplacement ? CurrentReplacement->Replacement.get() : nullptr);
          After = PM.MatchEnd.Offset;
        } else if (IsBinary()) {
          ReplaceBytesIn(*Data, ReplacementBytesOfMatch(), MatchStart, MatchEnd);
          After = MatchEnd + (Data->Size - OldSize);
        } else {
          Data->ReplaceWithTextBetween(ReplacementTextOfMatch(), MatchStart, MatchEnd);
          After = MatchEnd + (Data->Size - OldSize);
        }
      } else {
        if (IsBinary()) {
          std::string Found;
          Data->GetBytesBetween(Found, MatchStart, MatchEnd);
          const std::string B = ReplacementBytesOfMatch();
          ReplaceBytesIn(*Data, B.empty() ? B : ByteAdaptCase(Found, B), MatchStart, MatchEnd);
        } else {
          const std::u16string T = ReplacementTextOfMatch();
          const std::u16string Adapted =
              T.empty() ? T : UnicodeConvertCase(T, Data->GetCaseKindBetween(MatchStart, MatchEnd));
          Data->ReplaceWithTextBetween(Adapted, MatchStart, MatchEnd);
        }
        After = MatchEnd + (Data->Size - OldSize);
      }
      if (After >= Data->Size) break;
      Start = After;
    }
  }
  return Count;
}

// ---- Placeholders

namespace {

bool PiecesIn(const TTarvexPieces& Pieces, TPlaceholderListSet Lists) {
  for (const TPatternPlaceholder* P : Pieces) {
    TPlaceholderList L = plFile;  // path placeholders change with the file
    if (const auto* T = dynamic_cast<const TTarvexPlaceholder*>(P)) L = T->ListKind();
    if (L != plText && ((Lists >> L) & 1u)) return true;
  }
  return false;
}

}  // namespace

void TTarvexMatcher::RefreshPlaceholderTexts(bool ReplacementsOnly, TPlaceholderListSet Lists) {
  // Regular expressions keep their placeholders inside the compiled patterns: only a common replacement
  // has pieces here.
  const bool CI = !Part.CaseSensitive;
  const bool Bytes = IsBinary();
  bool TermsChanged = false;
  if (!ReplacementsOnly)
    for (size_t i = 0; i < SearchPieces.size(); ++i)
      if (!SearchPieces[i].empty() && PiecesIn(SearchPieces[i], Lists)) {
        TermsChanged = true;
        if (Bytes)
          SearchBytes[i] = CI ? ByteUpperCase(PiecesBytes(SearchPieces[i])) : PiecesBytes(SearchPieces[i]);
        else
          SearchTexts[i] = CI ? UnicodeLowerCase(PiecesText(SearchPieces[i])) : PiecesText(SearchPieces[i]);
      }
  if (TermsChanged && IsConcurrentSet()) MakeTermSets();
  for (size_t i = 0; i < ReplacementPieces.size(); ++i)
    if (!ReplacementPieces[i].empty() && PiecesIn(ReplacementPieces[i], Lists)) {
      if (Bytes)
        ReplacementBytes[i] = PiecesBytes(ReplacementPieces[i]);
      else
        ReplacementTexts[i] = PiecesText(ReplacementPieces[i]);
    }
  if (!CommonReplacementPieces.empty() && PiecesIn(CommonReplacementPieces, Lists)) {
    if (Bytes)
      CommonReplacementBytes = PiecesBytes(CommonReplacementPieces);
    else
      CommonReplacementText = PiecesText(CommonReplacementPieces);
  }
}

// Only what changes from file to file: terms holding run-wide placeholders alone were built once at the start.
void TTarvexMatcher::RebuildPlaceholderTexts() { RefreshPlaceholderTexts(false, TPlaceholderListSet(1) << plFile); }

void TTarvexMatcher::Abort() {
  Aborting = true;
  {
    // Only the buffer of a search running now is touched. A regex matcher keeps its buffer after a match (for
    // the replacement), and that buffer may be freed by now, so its own Abort is not used: its flag is set
    // here and the buffer is reached through data_, which is the same buffer while a search runs.
    std::lock_guard<std::mutex> Guard(abortLock_);
    for (const auto& X : Regexes) X->Matcher->Aborted.store(true, std::memory_order_relaxed);
    AbortSearch(data_);
  }
  std::lock_guard<std::mutex> Guard(termSetLock_);
  if (TextTermSet) TextTermSet->Abort();
  if (ByteTermSet) ByteTermSet->Abort();
}
