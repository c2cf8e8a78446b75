// Compiling one action part into a matcher: literal, delimited and hexadecimal terms with their labels,
// pieces and term sets, regular expressions (single, lists, concurrent lists, delimited) through the flavour
// parsers, the conversion of literal regular expressions, and the per-worker clone.
#include "core/TarvexMatcher.h"

#include <algorithm>

#include "core/TarvexRegexFlavour.h"
#include "model/TarvexAction.h"
#include "model/TarvexPlaceholders.h"
#include "text/VQStringTools.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

// Turns an action part into the terms a search runs on. Run in TCompiler picks the route by search
// type and writes straight into the matcher: literal and hexadecimal terms fill parallel arrays
// indexed by term, regular expressions fill Regexes, and plain ones are turned back into literal
// terms. A concurrent regex list becomes one joined pattern whose branch ends report the term
// through TermReachedHook. The shared group list goes into Compile and comes back changed, so its
// caller has to keep the returned head. CreateClone copies a compiled matcher without parsing
// again and redirects its pointers to the clone's own groups, placeholders and hooks.
std::u16string Decimal(int64_t N) {
  const std::string S = std::to_string(N);
  return std::u16string(S.begin(), S.end());
}

bool IsCollectPart(uint8_t ReplacePart) {
  return ReplacePart == kBoxSectionCollect || ReplacePart == kBoxContextCollect;
}

// The kind of ESearchTextException for an invalid collect text.
uint8_t CollectKind(uint8_t ReplacePart) { return ReplacePart == kBoxSectionCollect ? 3 : 4; }

}  // namespace

// Reads the pieces' values at the time of the call. An empty list, which is what ParsePieces gives
// for a text without placeholders, yields an empty string and not the term itself, so a caller has
// to test for it.
std::u16string PiecesText(const TTarvexPieces& Pieces) {
  std::u16string S;
  for (const TPatternPlaceholder* P : Pieces) S += P->Value;
  return S;
}

std::string PiecesBytes(const TTarvexPieces& Pieces) {
  std::string S;
  for (const TPatternPlaceholder* P : Pieces) S += P->ValueAnsi;
  return S;
}

TTarvexMatcher::TTarvexMatcher(uint8_t Kind, const TTarvexActionPart& Source) : Kind(Kind) {
  Part.Assign(Source);
  Options.MultiLine = true;
  // An empty list instead of null, so that Labels can be dereferenced before Compile has run.
  Labels = std::make_shared<const std::vector<std::u16string>>();
}

TTarvexMatcher::~TTarvexMatcher() = default;

// ---- The compiler of one matcher

struct TTarvexMatcher::TCompiler {
  TTarvexMatcher& M;
  const TTarvexCompileContext& C;
  // A reference to the caller's pointer: the parsers can change the head of the list, and the new
  // head must reach the caller even when compiling ends in an exception.
  TPatternGroup*& Groups;
  // This is the matcher's own Part. Changes made here (Concurrent, a default delimiter, the type
  // and case mode after a conversion) stay with the matcher and are seen by its later steps.
  TTarvexActionPartStorage& P;
  bool PerTerm;  // per-term replacements are compiled
  // Read by Fold and FoldBytes at each call, so ConvertToLiteral has to set it before it folds
  // anything.
  bool CaseInsensitive;
  // Gets one entry for each term compiled, in term order; Run takes TermCount from its size.
  std::vector<std::u16string> LabelList;

  TCompiler(TTarvexMatcher& M, const TTarvexCompileContext& C, TPatternGroup*& Groups)
      : M(M), C(C), Groups(Groups), P(M.Part), PerTerm(false), CaseInsensitive(!M.Part.CaseSensitive) {
    // False with a common replacement as well as with no replacement. The terms then get empty
    // replacement entries, and Run fills in the common one.
    PerTerm = !P.UsesCommonReplacement() && P.HasReplacement();
  }

  // Kind 0 is an empty term, 1 an item without its pair delimiter, 3 and 4 an invalid collect
  // text. Box is the part the range lies in, and TermIndex is -1 when the terms do not come from a
  // list.
  [[noreturn]] void SearchTextError(uint8_t Kind, uint8_t Box, int32_t TermIndex, int64_t Start, int64_t End) {
    throw ESearchTextException(Kind, Box, TermIndex, static_cast<int32_t>(Start), static_cast<int32_t>(End));
  }

  std::u16string Fold(std::u16string_view S) const { return CaseInsensitive ? UnicodeLowerCase(S) : std::u16string(S); }
  // Bytes fold to upper case while texts fold to lower case, so a folded text must pass through
  // here before it can stand among the byte terms.
  std::string FoldBytes(std::string_view S) const { return CaseInsensitive ? ByteUpperCase(S) : std::string(S); }

  // ---- Placeholders in literal texts.
  // Scans Text for "%...%" candidates and asks the factory; the pieces, or none when no placeholder was found.
  template <class TChar>
  TTarvexPieces ParsePieces(std::basic_string_view<TChar> Text, bool IsReplacement, int32_t TermIndex) {
    // The result stays empty until a placeholder is accepted. Callers rely on that to tell a plain
    // term from one that has to be put together from pieces.
    TTarvexPieces Pieces;
    if (!C.ExpandPlaceholders || !C.Factory) return Pieces;
    // The factory gets byte positions, the end before the start. In the UTF-16 text "ab%x%" the
    // signs are at 2 and 4, so it is given 10 and 4.
    constexpr int64_t Width = sizeof(TChar) == 2 ? 2 : 1;
    size_t Last = 0, p = Text.find(TChar('%'));
    while (p != std::basic_string_view<TChar>::npos) {
      const size_t q = Text.find(TChar('%'), p + 1);
      // A sign without a partner is ordinary text.
      if (q == std::basic_string_view<TChar>::npos) break;
      std::u16string Candidate;
      // The detour through the unsigned type keeps a byte of 0x80 or more from being
      // sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
      for (size_t i = p; i <= q; ++i)
        Candidate += static_cast<char16_t>(static_cast<std::make_unsigned_t<TChar>>(Text[i]));
      TPatternPlaceholder* Ph = nullptr;
      try {
        Ph = C.Factory->CreatePlaceholder(Candidate, M.Kind, static_cast<int64_t>(q + 1) * Width,
                                          static_cast<int64_t>(p) * Width, IsReplacement, C.SectionsAreLines,
                                          C.SectionInUse, IsReplacement ? -1 : TermIndex);
      } catch (const EQVXRegexParser&) {
        // Passed on untouched, so that the handler below does not wrap it a second time.
        throw;
      } catch (const ERegexParser& E) {
        throw EQVXRegexParser(IsReplacement ? M.ReplacePart : M.SearchPart, E, TermIndex);
      }
      // In "a%b%c%" with "%b%" refused, the sign at 3 opens "%c%". Last is still 0, so if that one
      // is accepted the text piece before it is "a%b": refused candidates are kept as text.
      if (!Ph) {
        p = q;  // the closing sign may open the next candidate
        continue;
      }
      if (p > Last) Pieces.push_back(TextPiece(Text.substr(Last, p - Last)));
      Pieces.push_back(Ph);
      // An accepted candidate uses up both its signs, so the search goes on behind the closing
      // one.
      Last = q + 1;
      p = Text.find(TChar('%'), Last);
    }
    // The tail is added only after a placeholder was found; otherwise the list stays empty and the
    // term is used whole.
    if (!Pieces.empty() && Last < Text.size()) Pieces.push_back(TextPiece(Text.substr(Last)));
    return Pieces;
  }
  // The pieces are plain pointers obtained from C.Placeholders, and the matcher does not free
  // them. A context that sets Factory has to set Placeholders as well.
  TPatternPlaceholder* TextPiece(std::u16string_view S) { return C.Placeholders->FindOrAddText(S); }
  TPatternPlaceholder* TextPiece(std::string_view S) { return C.Placeholders->FindOrAddTextAnsi(S); }

  // ---- Literal terms
  // Appends one literal term (UTF-16 text, or bytes for the hexadecimal types) with its replacement; the
  // collect parts accept only a replacement equal to the term (CollectStart and CollectEnd name it).
  template <class TChar>
  void AddTerm(std::basic_string_view<TChar> Term, std::basic_string_view<TChar> Replacement, int32_t TermIndex,
               int64_t CollectStart, int64_t CollectEnd) {
    constexpr bool IsText = sizeof(TChar) == 2;
    // Taken from the unfolded term, so the names between the signs reach the factory in their
    // original case.
    TTarvexPieces Pieces = ParsePieces<TChar>(Term, false, TermIndex);
    if constexpr (IsText) {
      // One term with a placeholder or a non-ASCII character rules out the byte search for the
      // whole matcher. The callers set the flag to true before the first term, and nothing here
      // sets it back.
      if (!Pieces.empty() || !IsPlainASCII(Term)) M.ByteSearchable = false;
      M.SearchTexts.push_back(Fold(Term));
    } else {
      M.SearchBytes.push_back(FoldBytes(Term));
    }
    M.SearchPieces.push_back(std::move(Pieces));
    auto& Replacements = [&]() -> auto& {
      if constexpr (IsText)
        return M.ReplacementTexts;
      else
        return M.ReplacementBytes;
    }
    ();
    // Empty entries are still added: the term, its pieces, its replacement and the replacement's
    // pieces must share one index.
    if (!PerTerm) {
      Replacements.emplace_back();
      M.ReplacementPieces.emplace_back();
      return;
    }
    // Compared before folding, so "Abc" is refused as the collect text of "abc" even when case is
    // ignored. An empty replacement is accepted.
    if (IsCollectPart(M.ReplacePart) && !Replacement.empty() && Replacement != Term)
      SearchTextError(CollectKind(M.ReplacePart), M.ReplacePart, TermIndex, CollectStart, CollectEnd);
    M.ReplacementPieces.push_back(ParsePieces<TChar>(Replacement, true, -1));
    Replacements.emplace_back(Replacement);
    if (!Replacement.empty()) M.HasReplacement = true;
  }
  void AddLiteralTerm(std::u16string_view Term, std::u16string_view Replacement, int32_t TermIndex, int64_t CS,
                      int64_t CE) {
    AddTerm<char16_t>(Term, Replacement, TermIndex, CS, CE);
  }
  void AddByteTerm(std::string_view Term, std::string_view Replacement, int32_t TermIndex, int64_t CS, int64_t CE) {
    AddTerm<char>(Term, Replacement, TermIndex, CS, CE);
  }

  void CompileLiteral() {
    // A single term has nothing to run beside it. Clearing the flag also keeps MakeTermSets from
    // building a set.
    P.Concurrent = false;
    M.ByteSearchable = true;
    // The range given for a collect error spans the whole replacement in bytes: 3 characters give
    // 0 to 6.
    AddLiteralTerm(P.SearchText, P.ReplaceText, -1, 0, 2 * static_cast<int64_t>(P.ReplaceText.size()));
    LabelList = {u"1"};
    if (M.ByteSearchable) M.SearchBytes = {FoldBytes(UnicodeToByteString(P.SearchText))};
  }

  void CompileLiteralList() {
    M.ByteSearchable = true;
    int32_t n = 0;
    for (size_t i = 0; i < P.SearchTexts.size(); ++i) {
      // Entries beyond the end of TextEnabled count as enabled, so a short or empty flag list
      // switches nothing off.
      if (i < P.TextEnabled.size() && !P.TextEnabled[i]) continue;
      // The conditional yields a temporary copy, whose life the reference extends to the end of
      // this round; the same holds for the label below.
      const std::u16string& R = i < P.ReplaceTexts.size() ? P.ReplaceTexts[i] : std::u16string();
      // Errors name the position in the source list, while a missing label is replaced by the
      // count of enabled terms before it. With three unlabelled texts and the second disabled, the
      // labels are "0" and "1", but the last text is reported as index 2.
      AddLiteralTerm(P.SearchTexts[i], R, static_cast<int32_t>(i), 0, 2 * static_cast<int64_t>(R.size()));
      const std::u16string& L = i < P.TextLabels.size() ? P.TextLabels[i] : std::u16string();
      LabelList.push_back(L.empty() ? Decimal(n) : L);
      ++n;
    }
    MakeByteForms();
  }

  // Runs after the last term, since any term can still clear ByteSearchable. The byte forms are
  // then either complete and in term order or absent altogether.
  void MakeByteForms() {
    M.SearchBytes.clear();
    if (!M.ByteSearchable) return;
    // With case ignored, "aB" is stored as "ab" in SearchTexts and becomes "AB" here.
    for (const std::u16string& T : M.SearchTexts) M.SearchBytes.push_back(FoldBytes(UnicodeToByteString(T)));
  }

  // ---- Delimited texts. Items run to the search delimiter; a prefix delimiter inside an item ends its label;
  // with per-term replacements the first pair delimiter ends the term. OnItem receives the label (or empty),
  // the term and the replacement ranges, and the item's range. Width scales positions into error offsets and
  // Base is added (1 for the 1-based byte positions of hexadecimal texts).
  template <class TChar, class TOnItem>
  void SplitDelimited(std::basic_string_view<TChar> Text, std::basic_string_view<TChar> D,
                      std::basic_string_view<TChar> R, std::basic_string_view<TChar> Prefix, int64_t Width,
                      int64_t Base, bool WithReplacement, TOnItem&& OnItem) {
    using TView = std::basic_string_view<TChar>;
    auto Offset = [&](size_t i) { return static_cast<int64_t>(i) * Width + Base; };
    size_t Pos = 0;
    int32_t Count = 0;
    // A delimiter at the very end adds no item: "a,b," gives two. An empty item elsewhere, as in
    // "a,,b", is an error, and an empty text gives no items.
    while (Pos < Text.size()) {
      // Without a delimiter the whole text is one item.
      size_t ItemEnd = D.empty() ? TView::npos : Text.find(D, Pos);
      if (ItemEnd == TView::npos) ItemEnd = Text.size();
      const TView Item = Text.substr(Pos, ItemEnd - Pos);
      size_t TermStart = Pos;
      bool HasLabel = false;
      TView Label;
      if (!Prefix.empty()) {
        // The first prefix delimiter counts: with "=" the item "n=a=b" has the label "n" and the
        // term "a=b". A prefix at the very start gives an empty label, which is kept and not
        // replaced by a number.
        const size_t p = Item.find(Prefix);
        if (p != TView::npos) {
          HasLabel = true;
          Label = Item.substr(0, p);
          TermStart = Pos + p + Prefix.size();
        }
      }
      // Catches an empty item as well as a label with nothing behind it.
      if (TermStart >= ItemEnd) SearchTextError(0, M.SearchPart, -1, Offset(Pos), Offset(ItemEnd));
      size_t TermEnd = ItemEnd, ReplStart = ItemEnd;
      if (WithReplacement) {
        // The text is cut at ItemEnd but not at its start, so positions stay absolute and a match
        // cannot reach into the next item. With ";", ":" and "=", "n:ab=cd;e=f" has its first item
        // end at 7, the term at 2 to 4 and the replacement at 5 to 7.
        const size_t r = R.empty() ? TView::npos : Text.substr(0, ItemEnd).find(R, TermStart);
        // An empty pair delimiter is treated like a missing one. A delimiter with nothing behind
        // it is fine and gives an empty replacement.
        if (r == TView::npos) SearchTextError(1, M.SearchPart, -1, Offset(TermStart), Offset(ItemEnd));
        TermEnd = r;
        ReplStart = r + R.size();
        if (TermEnd == TermStart) SearchTextError(0, M.SearchPart, -1, Offset(Pos), Offset(ItemEnd));
      }
      // Labelled items are counted too, so an unlabelled item after one labelled item gets the
      // number 2. Numbering starts at 1 here, but at 0 in the lists.
      ++Count;
      OnItem(HasLabel, Label, Count, TermStart, TermEnd, ReplStart, ItemEnd, Offset(Pos), Offset(ItemEnd));
      Pos = ItemEnd + D.size();
    }
  }

  void CompileLiteralDelimited() {
    // Stored in Part, so the matcher keeps the delimiter that was really used.
    if (P.SearchDelimiter.empty()) P.SearchDelimiter = kDefaultSearchDelimiter;
    M.ByteSearchable = true;
    const std::u16string_view Text = P.SearchText;
    SplitDelimited<char16_t>(Text, P.SearchDelimiter, P.ReplaceDelimiter, P.PrefixDelimiter, 2, 0, PerTerm,
                             [&](bool HasLabel, std::u16string_view Label, int32_t Count, size_t TS, size_t TE,
                                 size_t RS, size_t IE, int64_t ErrStart, int64_t ErrEnd) {
                               // The range passed on is that of the whole item, so a collect error
                               // marks label, term and replacement together.
                               AddLiteralTerm(Text.substr(TS, TE - TS), PerTerm ? Text.substr(RS, IE - RS) : u"", -1,
                                              ErrStart, ErrEnd);
                               LabelList.push_back(HasLabel ? std::u16string(Label) : Decimal(Count));
                             });
    MakeByteForms();
  }

  // ---- Hexadecimal terms
  void CompileHex() {
    P.Concurrent = false;
    AddByteTerm(P.SearchBytes, P.ReplaceBytes, -1, 0, static_cast<int64_t>(P.ReplaceBytes.size()));
    LabelList = {u"1"};
  }

  // Follows CompileLiteralList in its handling of disabled entries, indexes and labels.
  // MakeByteForms is not called, because the terms are bytes already and it would clear them.
  void CompileHexList() {
    int32_t n = 0;
    for (size_t i = 0; i < P.SearchBytesList.size(); ++i) {
      if (i < P.BytesEnabled.size() && !P.BytesEnabled[i]) continue;
      const std::string& R = i < P.ReplaceBytesList.size() ? P.ReplaceBytesList[i] : std::string();
      AddByteTerm(P.SearchBytesList[i], R, static_cast<int32_t>(i), 0, static_cast<int64_t>(R.size()));
      const std::u16string& L = i < P.BytesLabels.size() ? P.BytesLabels[i] : std::u16string();
      LabelList.push_back(L.empty() ? Decimal(n) : L);
      ++n;
    }
  }

  void CompileHexDelimited() {
    if (P.SearchDelimiter.empty()) P.SearchDelimiter = kDefaultSearchDelimiter;
    // The search runs over bytes, so the three delimiters have to be turned into bytes first.
    const std::string D = TextToAnsiBytes(P.SearchDelimiter), R = TextToAnsiBytes(P.ReplaceDelimiter),
                      Prefix = TextToAnsiBytes(P.PrefixDelimiter);
    const std::string_view Text = P.SearchBytes;
    SplitDelimited<char>(Text, D, R, Prefix, 1, 1, PerTerm,
                         [&](bool HasLabel, std::string_view Label, int32_t Count, size_t TS, size_t TE, size_t RS,
                             size_t IE, int64_t ErrStart, int64_t ErrEnd) {
                           AddByteTerm(Text.substr(TS, TE - TS), PerTerm ? Text.substr(RS, IE - RS) : "", -1, ErrStart,
                                       ErrEnd);
                           LabelList.push_back(HasLabel ? ByteToUnicodeString(Label) : Decimal(Count));
                         });
  }

  // ---- Regular expressions
  TRegexOptions RegexOptions() const {
    TRegexOptions O;
    O.DotAll = P.DotAll;
    O.CaseInsensitive = !P.CaseSensitive;
    O.MultiLine = true;
    // Depends on the search type, which ConvertToLiteral overwrites; the compile methods therefore
    // store M.Options before any conversion.
    O.FreeSpacing = P.SearchType == stRegexFree || P.SearchType == stRegexFreeList;
    return O;
  }

  // The parser objects are reused from one parse to the next. Every field is set again, or a parse
  // would work with values left by the previous one.
  void SetContext(TTarvexParserContext& X, int32_t TermIndex) const {
    X.Factory = C.Factory;
    X.Kind = M.Kind;
    X.TermIndex = TermIndex;
    X.SectionInUse = C.SectionInUse;
    X.SectionsAreLines = C.SectionsAreLines;
    X.ExpandPlaceholders = C.ExpandPlaceholders;
  }

  // Parses a replacement (the range [Start, End) of Data) against a pattern's groups; null for an empty text.
  // The collect parts accept only one reference to a group.
  std::unique_ptr<TPatternReplacement> ParseReplacement(TPatternGroup* WholeMatch, TPatternGroup* ItemGroups,
                                                        TVQEditorData& Data, int64_t Start, int64_t End,
                                                        int32_t TermIndex, TPatternGroup* Shared) {
    // Leaves before the collect check below, so an empty collect text is accepted.
    if (End <= Start) return nullptr;
    TTarvexRegexReplaceParser& RP = FlavourParsers().Replace;
    SetContext(RP.Context, -1);
    std::unique_ptr<TPatternReplacement> R;
    try {
      R = RP.ParseRange(WholeMatch, ItemGroups, Start, End, &Data, Shared);
    } catch (const ERegexParser& E) {
      throw EQVXRegexParser(M.ReplacePart, E, TermIndex);
    }
    if (IsCollectPart(M.ReplacePart)) {
      const TReplaceToken* H = R ? R->Head : nullptr;
      // Head and tail being one token means there is nothing beside the reference; the further
      // tests refuse a token that also carries text, bytes, a placeholder or a special meaning.
      const bool Valid = H && H == R->Tail && H->Group && !H->Placeholder && H->Special == kReplaceNone &&
                         H->Text.empty() && H->Bytes.empty();
      if (!Valid) SearchTextError(CollectKind(M.ReplacePart), M.ReplacePart, TermIndex, Start, End);
    }
    return R;
  }

  // One regex from [Start, End) of Data with the single parser.
  std::unique_ptr<TQVXRegex> ParseOne(TVQEditorData& Data, int64_t Start, int64_t End, int32_t TermIndex) {
    TTarvexRegexParser& RP = FlavourParsers().Single;
    SetContext(RP.Context, TermIndex);
    const TRegexOptions O = RegexOptions();
    // The parser holds the shared list during the parse and may change it, so it is taken back on
    // both ways out.
    RP.SetSharedGroups(Groups);
    std::unique_ptr<TPattern> Pattern;
    try {
      Pattern = RP.Parse(&Data, &O, Start, End);
    } catch (const ERegexParser& E) {
      Groups = RP.ReleaseSharedGroups();
      throw EQVXRegexParser(M.SearchPart, E, TermIndex);
    }
    Groups = RP.ReleaseSharedGroups();
    // WholeRange is read here and in MakeTermSets, so it has to be set before Compile. The pattern
    // is changed before the matcher takes ownership of it.
    if (M.WholeRange) Pattern->MakeWholeMatch();
    auto X = std::make_unique<TQVXRegex>();
    X->Matcher = std::make_unique<TPatternMatcher>(std::move(Pattern));
    return X;
  }

  // Whether a compiled term is a literal in the mode Mode (the first term may set it) with a literal
  // replacement.
  static bool LiteralTerm(const TQVXRegex& X, bool& IgnoreCase, bool First) {
    const TPattern& Pattern = *X.Matcher->Pattern;
    // A term that captures stays a regular expression, even when what it matches is plain text.
    if (Pattern.Groups->Next) return false;
    for (const TPatternToken* T = Pattern.Root; T; T = T->Next)
      if (T->CaptureGroup) return false;
    // IgnoreCase belongs to the caller and is carried from term to term: the first may settle the
    // mode, the later ones are tested against it.
    if (!Pattern.IsLiteral(IgnoreCase, First)) return false;
    return !X.Replacement || X.Replacement->IsLiteral();
  }

  void CompileRegex() {
    P.Concurrent = false;
    M.Options = RegexOptions();
    TVQEditorDataUnicodeString Data{P.SearchText};
    auto X = ParseOne(Data, 0, Data.Size, -1);
    if (PerTerm && !P.ReplaceText.empty()) {
      TVQEditorDataUnicodeString RData{P.ReplaceText};
      // The head of the pattern's group list is passed as the whole match and the rest as the
      // groups a replacement can refer to.
      X->Replacement = ParseReplacement(X->Matcher->Pattern->Groups, X->Matcher->Pattern->Groups->Next, RData, 0,
                                        RData.Size, -1, Groups);
      if (X->Replacement) M.HasReplacement = true;
    }
    X->TermIndex = 0;
    M.Regexes.push_back(std::move(X));
    LabelList = {u"1"};
    bool IgnoreCase = !P.CaseSensitive;
    // Comes last because the conversion reads the parsed pattern and its replacement and then
    // discards both.
    if (LiteralTerm(*M.Regexes[0], IgnoreCase, true)) ConvertToLiteral(stLiteral, IgnoreCase);
  }

  // A regex list or delimited regexes: Items gives (term text box, range, replacement range, term index).
  struct TItem {
    // The buffers are not owned here and must live until CompileRegexItems returns. Ranges are in
    // bytes, and an empty replacement range means no replacement.
    TVQEditorData* Data;
    int64_t Start, End;
    TVQEditorData* RData;
    int64_t RStart, REnd;
    // The index in the source list, used for error reports, or -1 for delimited texts. It differs
    // from the term's index in the matcher once an entry is disabled.
    int32_t TermIndex;
  };

  void CompileRegexItems(const std::vector<TItem>& Items, TSearchType LiteralType) {
    M.Options = RegexOptions();
    const bool Concurrent = P.Concurrent;
    if (Concurrent) {
      TTarvexRegexParserMulti& RP = FlavourParsers().Multi;
      const TRegexOptions O = RegexOptions();
      // Clears whatever an earlier list left in the reused parser before this one is added to it.
      RP.DiscardList();
      RP.SetSharedGroups(Groups);
      std::unique_ptr<TPattern> Pattern;
      try {
        for (size_t n = 0; n < Items.size(); ++n) {
          const TItem& It = Items[n];
          auto R = std::make_unique<TQVXReplace>();
          // Counts compiled items, so it is also the index in TermReplacements, which CreateClone
          // relies on. With the second of three entries disabled, the third gets 1 here while its
          // errors name 2.
          R->TermIndex = static_cast<int32_t>(n);
          SetContext(RP.Context, It.TermIndex);
          try {
            // The parser is given the addresses of the replacement and of this matcher for the
            // hook. Moving the unique_ptr into TermReplacements below leaves the first valid; the
            // matcher itself must stay where it is in memory.
            RP.AddRegex(It.Data, &O, R.get(), {&TTarvexMatcher::TermReachedHook, &M}, It.Start, It.End);
          } catch (const ERegexParser& E) {
            throw EQVXRegexParser(M.SearchPart, E, It.TermIndex);
          }
          if (PerTerm && It.REnd > It.RStart) {
            // Has to follow AddRegex for the same item, because ItemFirstGroup tells where the
            // groups of the item just added begin.
            R->Replacement = ParseReplacement(RP.ListGroups, RP.ItemFirstGroup, *It.RData, It.RStart, It.REnd,
                                              It.TermIndex, RP.SharedGroups());
            if (R->Replacement) M.HasReplacement = true;
          }
          M.TermReplacements.push_back(std::move(R));
        }
        try {
          Pattern = RP.FinishPattern();
        } catch (const ERegexParser& E) {
          // The joined pattern belongs to no single term, hence -1.
          throw EQVXRegexParser(M.SearchPart, E, -1);
        }
      } catch (...) {
        // Any exception leaves the reused parser without a half-built list, and the caller gets
        // the shared groups back before the exception travels on.
        RP.DiscardList();
        Groups = RP.ReleaseSharedGroups();
        throw;
      }
      Groups = RP.ReleaseSharedGroups();
      if (Pattern) {
        if (M.WholeRange) Pattern->MakeWholeMatch();
        auto X = std::make_unique<TQVXRegex>();
        X->Matcher = std::make_unique<TPatternMatcher>(std::move(Pattern));
        M.Regexes.push_back(std::move(X));
      }
      // A concurrent list stays one joined regex, even when its items are plain text.
      return;
    }
    bool IsLiteral = true;
    bool IgnoreCase = !P.CaseSensitive;
    for (size_t n = 0; n < Items.size(); ++n) {
      const TItem& It = Items[n];
      auto X = ParseOne(*It.Data, It.Start, It.End, It.TermIndex);
      X->TermIndex = static_cast<int32_t>(n);
      if (PerTerm && It.REnd > It.RStart) {
        X->Replacement = ParseReplacement(X->Matcher->Pattern->Groups, X->Matcher->Pattern->Groups->Next, *It.RData,
                                          It.RStart, It.REnd, It.TermIndex, Groups);
        if (X->Replacement) M.HasReplacement = true;
      }
      // One term that is no literal settles it for the whole list: the terms are converted
      // together or not at all. The first term is the one allowed to set the case mode.
      if (IsLiteral) IsLiteral = LiteralTerm(*X, IgnoreCase, n == 0);
      M.Regexes.push_back(std::move(X));
    }
    if (IsLiteral && !Items.empty()) ConvertToLiteral(LiteralType, IgnoreCase);
  }

  void CompileRegexList() {
    // Held through unique_ptr so that the addresses stored in Items stay valid while the vector
    // grows.
    std::vector<std::unique_ptr<TVQEditorDataUnicodeString>> Buffers;
    std::vector<TItem> Items;
    for (size_t i = 0; i < P.SearchTexts.size(); ++i) {
      if (i < P.TextEnabled.size() && !P.TextEnabled[i]) continue;
      TVQEditorData* S = Buffers.emplace_back(std::make_unique<TVQEditorDataUnicodeString>(P.SearchTexts[i])).get();
      const std::u16string R = i < P.ReplaceTexts.size() ? P.ReplaceTexts[i] : std::u16string();
      TVQEditorData* RB = Buffers.emplace_back(std::make_unique<TVQEditorDataUnicodeString>(R)).get();
      Items.push_back({S, 0, S->Size, RB, 0, RB->Size, static_cast<int32_t>(i)});
      const std::u16string& L = i < P.TextLabels.size() ? P.TextLabels[i] : std::u16string();
      // The label count before the push is the number of enabled entries so far, which gives the
      // same numbering from 0 as CompileLiteralList.
      LabelList.push_back(L.empty() ? Decimal(static_cast<int64_t>(LabelList.size())) : L);
    }
    CompileRegexItems(Items, stLiteralList);
  }

  void CompileRegexDelimited() {
    if (P.SearchDelimiter.empty()) P.SearchDelimiter = kDefaultSearchDelimiter;
    TVQEditorDataUnicodeString Data{P.SearchText};
    std::vector<TItem> Items;
    SplitDelimited<char16_t>(
        P.SearchText, P.SearchDelimiter, P.ReplaceDelimiter, P.PrefixDelimiter, 2, 0, PerTerm,
        [&](bool HasLabel, std::u16string_view Label, int32_t Count, size_t TS, size_t TE, size_t RS, size_t IE,
            int64_t, int64_t) {
          // The items share one buffer, so error positions refer to the whole text. Characters 2
          // to 4 become bytes 4 to 8; without per-term replacements the range 0 to 0 means none.
          Items.push_back({&Data, 2 * static_cast<int64_t>(TS), 2 * static_cast<int64_t>(TE), &Data,
                           PerTerm ? 2 * static_cast<int64_t>(RS) : 0, PerTerm ? 2 * static_cast<int64_t>(IE) : 0, -1});
          LabelList.push_back(HasLabel ? std::u16string(Label) : Decimal(Count));
        });
    CompileRegexItems(Items, stLiteralDelimited);
  }

  // The compiled regexes become literal terms of the given type and case mode.
  void ConvertToLiteral(TSearchType Type, bool IgnoreCase) {
    // The new type is what makes Run treat the matcher as literal and call MakeTermSets for it.
    P.SearchType = Type;
    P.CaseSensitive = !IgnoreCase;
    // Must precede Fold and MakeByteForms below, because the patterns may have settled on another
    // case mode than the part had.
    CaseInsensitive = IgnoreCase;
    M.ByteSearchable = true;
    // Counted anew: a parsed replacement may turn out to have an empty text.
    M.HasReplacement = false;
    for (const auto& X : M.Regexes) {
      const std::u16string T = X->Matcher->Pattern->GetLiteralText();
      if (!IsPlainASCII(T)) M.ByteSearchable = false;
      M.SearchTexts.push_back(Fold(T));
      // Converted terms have no pieces, but the empty entry keeps the arrays aligned.
      M.SearchPieces.emplace_back();
      M.ReplacementTexts.push_back(X->Replacement ? X->Replacement->GetLiteralText() : std::u16string());
      if (!M.ReplacementTexts.back().empty()) M.HasReplacement = true;
      M.ReplacementPieces.emplace_back();
    }
    M.Regexes.clear();
    MakeByteForms();
  }

  void Run() {
    switch (P.SearchType) {
      case stLiteral: CompileLiteral(); break;
      case stLiteralList: CompileLiteralList(); break;
      case stLiteralDelimited: CompileLiteralDelimited(); break;
      case stRegex:
      case stRegexFree: CompileRegex(); break;
      case stRegexList:
      case stRegexFreeList: CompileRegexList(); break;
      case stRegexDelimited: CompileRegexDelimited(); break;
      case stHex: CompileHex(); break;
      case stHexList: CompileHexList(); break;
      case stHexDelimited: CompileHexDelimited(); break;
    }
    // Runs after the terms because HasReplacement now depends on the common text alone. The text
    // is stored next to its pieces, which are empty when it holds no placeholder.
    if (P.UsesCommonReplacement()) {
      if (P.IsBinary()) {
        M.HasReplacement = !P.ReplaceBytes.empty();
        if (M.HasReplacement) {
          M.CommonReplacementPieces = ParsePieces<char>(P.ReplaceBytes, true, -1);
          M.CommonReplacementBytes = P.ReplaceBytes;
        }
      } else {
        M.HasReplacement = !P.ReplaceText.empty();
        if (M.HasReplacement) {
          M.CommonReplacementPieces = ParsePieces<char16_t>(P.ReplaceText, true, -1);
          M.CommonReplacementText = P.ReplaceText;
        }
      }
    }
    M.Labels = std::make_shared<const std::vector<std::u16string>>(std::move(LabelList));
    // The labels decide the number of terms, so each route must add exactly one label per term.
    M.TermCount = static_cast<int32_t>(M.Labels->size());
    // Concurrent terms are searched in one pass, the others in one pass per term: five terms give
    // 1 or 5.
    M.PassCount = P.Concurrent ? 1 : M.TermCount;
    // P.SearchType is read after the switch, so regexes converted to literals are included.
    if (P.IsBinary() || IsLiteralSearchType(P.SearchType)) M.MakeTermSets();
  }
};

// Terms are appended to the matcher's arrays without clearing them first, so this is meant for a
// newly constructed matcher. GroupList is both input and output.
void TTarvexMatcher::Compile(const TTarvexCompileContext& Context, TPatternGroup*& GroupList) {
  Aborting = false;
  TooComplex = false;
  HasReplacement = false;
  TCompiler Compiler(*this, Context, GroupList);
  Compiler.Run();
}

void TTarvexMatcher::MakeTermSets() {
  std::unique_ptr<TPatternStrings> Text;
  std::unique_ptr<TPatternStringsHex> Bytes;
  // With fewer than two terms, or terms searched one after the other, both sets stay null and the
  // swap below removes any earlier ones.
  if (Part.Concurrent && TermCount >= 2) {
    const bool CI = !Part.CaseSensitive;
    if (!IsBinary()) Text = std::make_unique<TPatternStrings>(SearchTexts, CI, false, Part.WholeWords, WholeRange);
    if (IsBinary() || ByteSearchable)
      Bytes = std::make_unique<TPatternStringsHex>(SearchBytes, CI, false, Part.WholeWords, WholeRange);
  }
  // The sets are built before the lock is taken, so it is held just for the exchange, and both are
  // replaced together.
  std::lock_guard<std::mutex> Guard(termSetLock_);
  TextTermSet = std::move(Text);
  ByteTermSet = std::move(Bytes);
}

// Called by the pattern when the end of a branch is reached; the token's tag is the TQVXReplace
// given to AddRegex. A later call overwrites both values, so they name the branch end reached
// last.
THookCode TTarvexMatcher::TermReachedHook(void* Object, TBackTrackInfo& State) {
  auto* M = static_cast<TTarvexMatcher*>(Object);
  auto* R = static_cast<TQVXReplace*>(State.Token->Tag);
  M->CurrentReplacement = R;
  M->MatchTerm = R->TermIndex;
  return kHookContinue;
}

// Compile does not call this. A matcher holding literal or hexadecimal terms has no regexes, and
// nothing happens.
void TTarvexMatcher::FinishPatterns() {
  for (const auto& X : Regexes) X->Matcher->Pattern->OptimizeUnusedGroups();
}

// ---- Clones

namespace {

struct TCloneBinder {
  const TTarvexPathExtracter* SourceExtracter;
  TTarvexPathExtracter* CloneExtracter;
  const TTarvexPlaceholders& SourcePlaceholders;
  TTarvexPlaceholders& ClonePlaceholders;
  // A reference, because CreateClone makes the binder before the patterns are copied and goes on
  // adding their groups to the map.
  TGroupMap& Map;

  TPatternPlaceholder* Counterpart(TPatternPlaceholder* P) const {
    if (!P) return nullptr;
    if (auto* T = dynamic_cast<TTarvexPlaceholder*>(P)) {
      TTarvexPlaceholder* C = SourcePlaceholders.FindCounterpart(T, ClonePlaceholders);
      // The clone's placeholder is tied to the group copied from the source's group. Used is set
      // so that the copied group counts as needed.
      if (C && T->Group) {
        auto It = Map.find(T->Group);
        if (It != Map.end()) {
          C->Group = It->second;
          C->Group->Used = true;
        }
      }
      // Without a counterpart the source's own placeholder is used, so it has to outlive the
      // clone.
      return C ? C : P;
    }
    if (auto* X = dynamic_cast<TPathExtracterPlaceholder*>(P))
      if (SourceExtracter && CloneExtracter)
        if (TPathExtracterPlaceholder* C = SourceExtracter->FindCounterpart(X, *CloneExtracter)) return C;
    return P;
  }
  void Rebind(TPatternReplacement* R) const {
    if (!R) return;
    // A copied replacement is given new groups by Copy, but its placeholders have to be exchanged
    // afterwards, token by token.
    for (TReplaceToken* T = R->Head; T; T = T->Next) T->Placeholder = Counterpart(T->Placeholder);
  }
  TTarvexPieces Map_(const TTarvexPieces& Pieces) const {
    TTarvexPieces Out(Pieces.size());
    for (size_t i = 0; i < Pieces.size(); ++i) Out[i] = Counterpart(Pieces[i]);
    return Out;
  }
};

// What the pattern copy callback needs: the clone matcher and its term replacements by index.
struct TCopyHookContext {
  TTarvexMatcher* Clone;
  const TCloneBinder* Binder;
  TPatternTokenCallback::Function TermReached;
};

}  // namespace

std::unique_ptr<TTarvexMatcher> TTarvexMatcher::CreateClone(
    const TTarvexMatcher& Source, const TTarvexPathExtracter* SourceExtracter, TTarvexPathExtracter* CloneExtracter,
    const TTarvexPlaceholders& SourcePlaceholders, TTarvexPlaceholders& ClonePlaceholders, TPatternGroup* SourceGroups,
    TPatternGroup* CloneGroups, TGroupMap* Map) {
  // Part is taken as compiling left it, with converted type, case mode and delimiter, so nothing
  // is parsed again.
  auto M = std::make_unique<TTarvexMatcher>(Source.Kind, Source.Part);
  M->Options = Source.Options;
  M->HasReplacement = Source.HasReplacement;
  M->TermCount = Source.TermCount;
  M->PassCount = Source.PassCount;
  M->MatchStart = Source.MatchStart;
  M->MatchEnd = Source.MatchEnd;
  M->MatchTerm = Source.MatchTerm;
  M->Labels = Source.Labels;

  TGroupMap LocalMap;
  // A caller that passes Map gets the group pairs of this matcher added to it and can use them for
  // others.
  TGroupMap& Groups = Map ? *Map : LocalMap;
  // Groups are paired by position, so CloneGroups must have the order of SourceGroups. A pair
  // already in the map is kept.
  for (TPatternGroup *o = SourceGroups, *n = CloneGroups; o && n; o = o->Next, n = n->Next) Groups.emplace(o, n);
  TCloneBinder Binder{SourceExtracter, CloneExtracter, SourcePlaceholders, ClonePlaceholders, Groups};

  // Term replacements of a concurrent list first: the copied pattern's branch ends point at them.
  for (const auto& R : Source.TermReplacements) {
    auto C = std::make_unique<TQVXReplace>();
    // The replacement itself follows further down, since it needs the groups of the copied
    // pattern.
    C->TermIndex = R->TermIndex;
    M->TermReplacements.push_back(std::move(C));
  }
  TCopyHookContext Hook{M.get(), &Binder, &TTarvexMatcher::TermReachedHook};
  auto Callback = [](void* Tag, const TPatternToken& S, TPatternToken& T) {
    auto* H = static_cast<TCopyHookContext*>(Tag);
    if (S.Placeholder) T.Placeholder = H->Binder->Counterpart(S.Placeholder);
    // These tokens mark the branch ends of a concurrent list. Hook object and tag both change to
    // the clone's; otherwise a match in the clone would write its term into the source matcher.
    if (S.OnMatched.Code == H->TermReached) {
      const auto* R = static_cast<const TQVXReplace*>(S.Tag);
      T.OnMatched = {H->TermReached, H->Clone};
      T.Tag = H->Clone->TermReplacements[R->TermIndex].get();
    } else {
      // Other hooks keep their object and tag, which the clone then shares with the source.
      T.OnMatched = S.OnMatched;
      T.Tag = S.Tag;
    }
    T.OnFailed = S.OnFailed;
  };
  for (const auto& X : Source.Regexes) {
    const TPattern& SP = *X->Matcher->Pattern;
    auto CP = SP.Copy(SourceGroups, CloneGroups, Callback, &Hook);
    // Must come before Rebind, which looks up placeholder groups in this map.
    for (TPatternGroup *o = SP.Groups, *n = CP->Groups; o && n; o = o->Next, n = n->Next) Groups.emplace(o, n);
    auto C = std::make_unique<TQVXRegex>();
    C->TermIndex = X->TermIndex;
    if (X->Replacement) {
      // The shared lists are passed clone first here, the reverse of their order in the pattern's
      // Copy.
      C->Replacement = X->Replacement->Copy(SP.Groups, CP->Groups, CloneGroups, SourceGroups);
      Binder.Rebind(C->Replacement.get());
    }
    C->Matcher = std::make_unique<TPatternMatcher>(std::move(CP));
    M->Regexes.push_back(std::move(C));
  }
  // A concurrent list has its one joined pattern at index 0, and the replacements of its terms
  // refer to the groups of that pattern.
  if (!Source.TermReplacements.empty() && !Source.Regexes.empty()) {
    const TPattern& SP = *Source.Regexes[0]->Matcher->Pattern;
    TPattern& CP = *M->Regexes[0]->Matcher->Pattern;
    for (size_t i = 0; i < Source.TermReplacements.size(); ++i)
      if (const auto& R = Source.TermReplacements[i]->Replacement) {
        M->TermReplacements[i]->Replacement = R->Copy(SP.Groups, CP.Groups, CloneGroups, SourceGroups);
        Binder.Rebind(M->TermReplacements[i]->Replacement.get());
      }
  }
  // Placeholders bound to groups of this matcher's patterns get the clone's groups.
  RebindGroupPlaceholders(Groups, ClonePlaceholders);

  M->SearchTexts = Source.SearchTexts;
  M->ReplacementTexts = Source.ReplacementTexts;
  M->SearchBytes = Source.SearchBytes;
  M->ReplacementBytes = Source.ReplacementBytes;
  M->CommonReplacementText = Source.CommonReplacementText;
  M->CommonReplacementBytes = Source.CommonReplacementBytes;
  // The finished sets are copied instead of being built again from the terms.
  if (Source.TextTermSet) M->TextTermSet = TPatternStrings::CreateCopy(*Source.TextTermSet);
  if (Source.ByteTermSet) M->ByteTermSet = TPatternStringsHex::CreateCopy(*Source.ByteTermSet);
  auto MapAll = [&](const std::vector<TTarvexPieces>& From, std::vector<TTarvexPieces>& To) {
    // Sized first, so a term without pieces keeps its empty entry and the indexes still match the
    // terms.
    To.resize(From.size());
    for (size_t i = 0; i < From.size(); ++i)
      if (!From[i].empty()) To[i] = Binder.Map_(From[i]);
  };
  MapAll(Source.SearchPieces, M->SearchPieces);
  MapAll(Source.ReplacementPieces, M->ReplacementPieces);
  M->CommonReplacementPieces = Binder.Map_(Source.CommonReplacementPieces);
  M->ByteSearchable = Source.ByteSearchable;
  M->WholeRange = Source.WholeRange;
  M->NoEmptyMatches = Source.NoEmptyMatches;
  M->SearchPart = Source.SearchPart;
  M->ReplacePart = Source.ReplacePart;
  return M;
}

// Covers the clone's placeholders in every list, including those no piece or token led to. The
// map's keys are source groups, so a placeholder already moved to a clone group is not found and
// stays as it is.
void TTarvexMatcher::RebindGroupPlaceholders(const TGroupMap& Map, TTarvexPlaceholders& ClonePlaceholders) {
  for (int L = 0; L < kPlaceholderListCount; ++L)
    for (const auto& P : ClonePlaceholders.List(static_cast<TPlaceholderList>(L)))
      if (P->Group) {
        auto It = Map.find(P->Group);
        if (It != Map.end()) {
          P->Group = It->second;
          P->Group->Used = true;
        }
      }
}
