// Searching and replacing with a compiled matcher: the byte, text and regex paths of FindTerm with whole words
// and whole ranges, the replacement of a match (appended, letter case adapted, or in place), ReplaceAll over
// the passes of a list, the refresh of terms built from placeholders, and Abort.
#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "core/TarvexMatcher.h"
#include "model/TarvexPlaceholders.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQStringTools.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditDataBinary.h"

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
// code page a character that only one byte decodes to from that byte. With the case ignored, the ASCII
// characters that nothing beyond ASCII folds to, from their one or two letter-case bytes, and the characters
// without another letter case (CJK, most punctuation), from their own bytes. When the literal holds
// a run of such characters, every match has the run's bytes at a known character count from its start: the run
// is found by the fast byte search and the plain character search then runs only over the short stretch that can
// hold a match around it, giving exactly the plain search's result.
//
// UTF-8 reads the characters U+00C2..U+00DF and U+00E1..U+00EF also from their raw byte when it stands among the
// last two bytes of the content (a lead byte without room for its sequence). With the case kept they are
// usable as well; the plain search then covers the end of the content on its own.

// The most bytes one UTF-16 unit is read from (a character cut short before U+10FFFF reads four as one).
constexpr int64_t kMaxBytesPerUnit = 4;
// How far back from a stretch's start a character start is looked for before an earlier known one is taken.
constexpr int64_t kBoundaryReach = 64;
// The content's last bytes from which a lead byte is read raw, as the character of the same value.
constexpr int64_t kRawLeadTail = 2;

// For each ASCII character: 0 when some character beyond ASCII is taken as equal to it with the case ignored
// (the Kelvin sign for k, the dotted capital I for i); otherwise the number of ASCII characters so taken
// (1, or 2 for a letter).
const std::array<uint8_t, 128>& AsciiFoldClassSizes() {
  static const std::array<uint8_t, 128> Sizes = [] {
    std::array<uint8_t, 128> A{};
    std::array<bool, 128> Beyond{};
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
      const char16_t f = UnicodeLowerMap[c];
      if (f >= 128) continue;
      if (c >= 128)
        Beyond[f] = true;
      else
        ++A[f];
    }
    for (uint32_t c = 0; c < 128; ++c) {
      const char16_t f = UnicodeLowerMap[c];
      A[c] = f < 128 && !Beyond[f] ? A[f] : 0;
    }
    return A;
  }();
  return Sizes;
}

// A rough rank of how often a byte occurs in text (higher: more often), to pick the rarest anchor.
int ByteCommonness(uint8_t b) {
  static constexpr std::string_view kLetters = "zqxjkvbpygfwmucldrhsnioate";  // rarest first
  if (b == ' ' || b == '\n' || b == '\r' || b == '\t') return 100;
  if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
  if (b >= 'a' && b <= 'z') return 40 + static_cast<int>(kLetters.find(static_cast<char>(b)));
  if (b >= '0' && b <= '9') return 30;
  if (b == '.' || b == ',' || b == '-' || b == '_' || b == '/') return 35;
  if (b >= 0x80) return 60;  // a character beyond ASCII: common in the texts that hold it
  return 20;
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

// Whether, with the case ignored, only character C itself is taken as equal to C (it has no other letter case;
// in a code page: only one byte decodes to a character so taken), so that it is sought as its bytes.
bool Caseless(char16_t C, TAnchorFormat F, const char16_t* Table) {
  static const std::vector<uint8_t> FoldedTo = [] {
    std::vector<uint8_t> N(0x10000);
    for (uint32_t c = 0; c <= 0xFFFF; ++c)
      N[UnicodeLowerMap[c]] = static_cast<uint8_t>(std::min(2, N[UnicodeLowerMap[c]] + 1));
    return N;
  }();
  if (UnicodeLowerMap[C] != C) return false;
  if (F == TAnchorFormat::Utf8) return FoldedTo[C] == 1;
  int Found = 0;
  for (int b = 128; b < 256; ++b) Found += UnicodeLowerMap[Table[b]] == C;
  return Found == 1;
}

// A run of the literal's characters, each read only from its own bytes (or, with the case ignored, an ASCII
// letter from its two letter-case bytes), sought as bytes: with the case ignored, as upper-case letters through
// the byte search that folds the buffer's.
struct TAnchor {
  int64_t Index = -1;  // of the run's first character in the literal
  std::string Bytes;
  bool BothCases = false;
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

// The run of such characters that is rarest in text, by the sum of its bytes' rarity (longer runs are rarer).
TAnchor AnchorOf(std::u16string_view T, bool IgnoreCase, TAnchorFormat F, const char16_t* Table) {
  TAnchor A;
  int Best = 0;
  const auto& Sizes = AsciiFoldClassSizes();
  std::string Bytes;
  bool RawTail = false;
  // Appends C's bytes to Bytes when C can be part of a run.
  const auto Append = [&](char16_t c) {
    if (!IgnoreCase) return AppendOnlyForm(c, F, Table, Bytes, RawTail);
    if (c >= 128) return Caseless(c, F, Table) && AppendOnlyForm(c, F, Table, Bytes, RawTail);
    const bool Letter = c >= 'a' && c <= 'z';
    if (Sizes[c] != ((Letter || (c >= 'A' && c <= 'Z')) ? 2 : 1)) return false;
    Bytes += static_cast<char>(Letter ? c - 32 : c);
    return true;
  };
  for (size_t i = 0; i < T.size();) {
    Bytes.clear();
    RawTail = false;
    size_t j = i;
    while (j < T.size() && Append(T[j])) ++j;
    if (j == i) {
      ++i;
      continue;
    }
    int Rarity = 0;
    for (const char b : Bytes) Rarity += 101 - ByteCommonness(static_cast<uint8_t>(b));
    if (Rarity > Best) {
      Best = Rarity;
      A.Index = static_cast<int64_t>(i);
      A.Bytes = Bytes;
      A.BothCases = IgnoreCase;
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
    A.BothCases = false;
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
    TAnchorFormat F = TAnchorFormat::None;
    TAnchor A;
    if (AnchoredTextFindOn.load(std::memory_order_relaxed) && B && Start < Limit && !T.empty() &&
        (F = AnchorFormatOf(D)) != TAnchorFormat::None &&
        (A = AnchorOf(T, IgnoreCase, F,
                      F == TAnchorFormat::SingleByte ? SingleByteDecodeTableOf(D.DataFormat) : nullptr))
                .Index >= 0)
      return A.RawTail ? AnchoredFindWithTail(*B, F, A, T, Start, Limit, S, E)
                       : AnchoredFind(*B, F, A, T, Start, Limit, S, E);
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
    const auto FindFrom = [&](std::string_view Bytes, bool BothCases) {
      PosVQEdit P;
      P.Offset = Next;
      D.InitPos(P);
      return BothCases ? B.FindBytesIgnoreCase(Bytes, P, Limit) : B.FindBytes(Bytes, P, Limit);
    };
    while (Next < Limit) {
      int64_t Hit = -1;
      if (A.Forms.empty()) {
        Hit = FindFrom(Needle, A.BothCases);
      } else {
        for (size_t k = 0; k < A.Forms.size(); ++k) {
          if (Ahead[k] != -1 && Ahead[k] < Next) Ahead[k] = FindFrom(A.Forms[k], false);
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
  return ByteSearchable && AsciiCompatibleDataFormats.Contains(Data.DataFormat) &&
         dynamic_cast<const TVQEditorDataBinary*>(&Data) != nullptr;
}

bool TTarvexMatcher::FindTerm(TVQEditorData* Data, int64_t RangeEnd, int32_t Term, int64_t From, int64_t Limit) {
  return FindTermAfter(Data, RangeEnd, Term, From, Limit, Limit < From);
}

bool TTarvexMatcher::FindTermAfter(TVQEditorData* Data, int64_t RangeEnd, int32_t Term, int64_t From, int64_t Limit,
                                   bool RefuseEmptyAtFrom) {
  {
    std::lock_guard<std::mutex> Guard(abortLock_);
    data_ = Data;
  }
  // Published before the flag is read: an Abort either finds the buffer or is seen here.
  bool Found = false;
  if (!Aborting.load()) {
    if (IsRegex())
      Found = FindRegex(*Data, RangeEnd, Term, From, Limit, RefuseEmptyAtFrom);
    else
      Found = FindLiteral(*Data, RangeEnd, Term, From, UsesBytePath(*Data));
  }
  std::lock_guard<std::mutex> Guard(abortLock_);
  data_ = nullptr;
  return Found;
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
