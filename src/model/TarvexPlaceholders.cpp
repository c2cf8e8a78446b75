// The placeholder tables: path placeholders of an action, the word table of the match and action
// placeholders with its rules, sharing, cloning, and the refresh operations with their 8-bit twins.
#include "model/TarvexPlaceholders.h"

#include "pattern/VQRegexParser.h"
#include "text/VQEditDataFormats.h"
#include "text/VQStringTools.h"

namespace {

std::unique_ptr<TPlaceholderOptions> CopyOptions(const std::unique_ptr<TPlaceholderOptions>& Options) {
  return Options ? std::make_unique<TPlaceholderOptions>(*Options) : nullptr;
}

// Appends N in a numbering style to Out (a UTF-16 or byte string).
template <class S>
void AppendNumberStyle(S& Out, int64_t N, uint8_t Style) {
  using C = typename S::value_type;
  if (Style >= kStyleUpperLetters && N >= 1 && N - 1 <= INT32_MAX) {
    const C Zero = Style == kStyleUpperLetters ? C('A') : C('a');
    C Digits[8];
    int Count = 0;
    int32_t V = static_cast<int32_t>(N - 1);
    for (;;) {
      Digits[Count++] = static_cast<C>(Zero + V % 26);
      if (V < 26) break;
      V /= 26;
    }
    while (Count > 0) Out.push_back(Digits[--Count]);
    return;
  }
  char Buffer[24];
  const int Length = std::snprintf(Buffer, sizeof Buffer, "%lld", static_cast<long long>(N));
  for (int i = 0; i < Length; ++i) Out.push_back(static_cast<C>(Buffer[i]));
}

}  // namespace

// ---- Path placeholders.

TPathExtracterPlaceholder* TTarvexPathExtracter::AddPlaceholder(std::u16string_view Template,
                                                                std::unique_ptr<TPlaceholderOptions> Options) {
  auto P = std::make_unique<TPathExtracterPlaceholder>();
  P->Template = Template;
  P->TemplateAnsi = UnicodeToByteString(Template);
  P->Options = std::move(Options);
  if (!placeholders_.empty()) placeholders_.back()->Next = P.get();
  placeholders_.push_back(std::move(P));
  HasPlaceholders = true;
  return placeholders_.back().get();
}

std::unique_ptr<TTarvexPathExtracter> TTarvexPathExtracter::Clone() const {
  auto C = std::make_unique<TTarvexPathExtracter>();
  for (const auto& P : placeholders_) C->AddPlaceholder(P->Template, CopyOptions(P->Options));
  C->HasPlaceholders = HasPlaceholders;
  return C;
}

TPathExtracterPlaceholder* TTarvexPathExtracter::FindCounterpart(const TPathExtracterPlaceholder* Placeholder,
                                                                 const TTarvexPathExtracter& Clone) const {
  for (size_t i = 0; i < placeholders_.size() && i < Clone.placeholders_.size(); ++i)
    if (placeholders_[i].get() == Placeholder) return Clone.placeholders_[i].get();
  return nullptr;
}

void TTarvexPathExtracter::UpdatePlaceholders() {
  for (const auto& P : placeholders_) {
    ExpandTo(P->Template, false, P->Value);
    P->Folded = false;
    P->FormatText();
  }
}

void TTarvexPathExtracter::UpdatePlaceholdersAnsi() {
  for (const auto& P : placeholders_) {
    ExpandAnsiTo(P->TemplateAnsi, false, P->ValueAnsi);
    P->Folded = false;
    P->FormatAnsi();
  }
}

// ---- One match or action placeholder.

std::u16string NumberStyleText(int64_t N, uint8_t Style) {
  std::u16string Out;
  AppendNumberStyle(Out, N, Style);
  return Out;
}

void TTarvexPlaceholder::SetNumber(int64_t N) {
  Value.clear();
  AppendNumberStyle(Value, ApplyMath64(Style == kStyleNumberZero ? N - 1 : N), Style);
  Folded = false;
  FormatText();
}

void TTarvexPlaceholder::SetNumberAnsi(int64_t N) {
  ValueAnsi.clear();
  AppendNumberStyle(ValueAnsi, ApplyMath64(Style == kStyleNumberZero ? N - 1 : N), Style);
  Folded = false;
  FormatAnsi();
}

std::unique_ptr<TTarvexPlaceholder> TTarvexPlaceholder::Clone() const {
  auto C = std::make_unique<TTarvexPlaceholder>();
  C->Value = Value;
  C->ValueAnsi = ValueAnsi;
  C->CaseGroup = CaseGroup;
  C->Options = CopyOptions(Options);
  C->Folded = Folded;
  C->Kind = Kind;
  C->Style = Style;
  C->Key = Key;
  C->Group = Group;
  return C;
}

// ---- The table.

namespace {

// Where a word may be used, as the rows of the word table say.
enum class TRule : uint8_t {
  Anywhere,      // dates, times and sizes
  Section,       // SECTION: replacements of parts other than the sectioning, with sectioning
  SectionMatch,  // SECTIONLEFT, SECTIONRIGHT: as SECTION, in the match list
  Line,          // LINE: replacements of parts other than the sectioning, line by line
  LineMatch,     // LINELEFT, LINERIGHT
  SectionN,      // SECTIONN...: the sectioning's own list, else with sectioning
  LineN,         // LINEN...: the sectioning's own list, else line by line
  Match,         // MATCH, MATCHSTART, MATCHSTOP: replacements of parts other than the sectioning
  MatchN,        // MATCHN, MATCHFILEN, MATCHSECTIONN: not in the sectioning
  MatchTermN,    // MATCHTERMN...: not in the sectioning; per term in the main regular expression
  MatchCount,    // MATCHCOUNT: noted, no object
};

constexpr uint8_t kLetters = 0xFF;  // an "NA" word: the letter case comes from the token

struct TWordRule {
  std::u16string_view Word;
  uint8_t Kind;
  uint8_t Style;
  TRule Rule;
};

constexpr TWordRule kWordRules[] = {
    {u"ACTIONDATE", 1, 0, TRule::Anywhere},
    {u"ACTIONTIME", 2, 0, TRule::Anywhere},
    {u"ACTIONDAY", 3, 0, TRule::Anywhere},
    {u"ACTIONMONTH", 4, 0, TRule::Anywhere},
    {u"ACTIONYEAR", 5, 0, TRule::Anywhere},
    {u"ACTIONHOUR12", 6, 0, TRule::Anywhere},
    {u"ACTIONHOUR24", 7, 0, TRule::Anywhere},
    {u"ACTIONMIN", 8, 0, TRule::Anywhere},
    {u"ACTIONSEC", 9, 0, TRule::Anywhere},
    {u"ACTIONAMPM", 10, 0, TRule::Anywhere},
    {u"FILEDATE", 11, 0, TRule::Anywhere},
    {u"FILETIME", 12, 0, TRule::Anywhere},
    {u"FILEDAY", 13, 0, TRule::Anywhere},
    {u"FILEMONTH", 14, 0, TRule::Anywhere},
    {u"FILEYEAR", 15, 0, TRule::Anywhere},
    {u"FILEHOUR12", 16, 0, TRule::Anywhere},
    {u"FILEHOUR24", 17, 0, TRule::Anywhere},
    {u"FILEMIN", 18, 0, TRule::Anywhere},
    {u"FILESEC", 19, 0, TRule::Anywhere},
    {u"FILEAMPM", 20, 0, TRule::Anywhere},
    {u"FILESIZE", 21, 0, TRule::Anywhere},
    {u"FILESIZEB", 21, 0, TRule::Anywhere},
    {u"FILESIZEKB", 22, 0, TRule::Anywhere},
    {u"FILESIZEMB", 23, 0, TRule::Anywhere},
    {u"FILESIZEGB", 24, 0, TRule::Anywhere},
    {u"SECTION", 25, 0, TRule::Section},
    {u"SECTIONLEFT", 26, 0, TRule::SectionMatch},
    {u"SECTIONRIGHT", 27, 0, TRule::SectionMatch},
    {u"LINE", 25, 0, TRule::Line},
    {u"LINELEFT", 26, 0, TRule::LineMatch},
    {u"LINERIGHT", 27, 0, TRule::LineMatch},
    {u"SECTIONN", 28, 0, TRule::SectionN},
    {u"SECTIONNZ", 28, 1, TRule::SectionN},
    {u"SECTIONNA", 28, kLetters, TRule::SectionN},
    {u"LINEN", 28, 0, TRule::LineN},
    {u"LINENZ", 28, 1, TRule::LineN},
    {u"LINENA", 28, kLetters, TRule::LineN},
    {u"MATCH", 29, 0, TRule::Match},
    {u"MATCHSTART", 39, 0, TRule::Match},
    {u"MATCHSTARTZ", 39, 1, TRule::Match},
    {u"MATCHSTOP", 40, 0, TRule::Match},
    {u"MATCHSTOPZ", 40, 1, TRule::Match},
    {u"MATCHN", 30, 0, TRule::MatchN},
    {u"MATCHNZ", 30, 1, TRule::MatchN},
    {u"MATCHNA", 30, kLetters, TRule::MatchN},
    {u"MATCHFILEN", 31, 0, TRule::MatchN},
    {u"MATCHFILENZ", 31, 1, TRule::MatchN},
    {u"MATCHFILENA", 31, kLetters, TRule::MatchN},
    {u"MATCHSECTIONN", 32, 0, TRule::MatchN},
    {u"MATCHSECTIONNZ", 32, 1, TRule::MatchN},
    {u"MATCHSECTIONNA", 32, kLetters, TRule::MatchN},
    {u"MATCHTERMN", 33, 0, TRule::MatchTermN},
    {u"MATCHTERMNZ", 33, 1, TRule::MatchTermN},
    {u"MATCHTERMNA", 33, kLetters, TRule::MatchTermN},
    {u"MATCHFILETERMN", 34, 0, TRule::MatchTermN},
    {u"MATCHFILETERMNZ", 34, 1, TRule::MatchTermN},
    {u"MATCHFILETERMNA", 34, kLetters, TRule::MatchTermN},
    {u"MATCHSECTIONTERMN", 35, 0, TRule::MatchTermN},
    {u"MATCHSECTIONTERMNZ", 35, 1, TRule::MatchTermN},
    {u"MATCHSECTIONTERMNA", 35, kLetters, TRule::MatchTermN},
    {u"MATCHCOUNT", 0, 0, TRule::MatchCount},
};

// Lower-case letters when the token's last character before its options (or its closing percent sign) is
// a small "a".
uint8_t LetterStyle(std::u16string_view Token) {
  size_t Start = !Token.empty() && Token.front() == u'%' ? 1 : 0;
  size_t End = Token.find(u':', Start);
  if (End == std::u16string_view::npos)
    End = Token.size() > Start && Token.back() == u'%' ? Token.size() - 1 : Token.size();
  return End > Start && Token[End - 1] == u'a' ? kStyleLowerLetters : kStyleUpperLetters;
}

int32_t CountAt(std::span<const int32_t> Counts, int32_t Index) {
  return Index >= 0 && static_cast<size_t>(Index) < Counts.size() ? Counts[Index] : 0;
}

}  // namespace

TTarvexPlaceholders::TTarvexPlaceholders(std::string_view LocaleName) : dates_(LocaleName) {}
TTarvexPlaceholders::~TTarvexPlaceholders() = default;

TTarvexPlaceholder* TTarvexPlaceholders::AddPlaceholder(std::u16string_view Token, std::u16string_view Name,
                                                        std::unique_ptr<TPlaceholderOptions> Options, int Part,
                                                        int32_t Key, bool Sectioning, bool LineByLine,
                                                        bool InReplacement, int64_t Start, int64_t End) {
  const TWordRule* Rule = nullptr;
  for (const TWordRule& R : kWordRules)
    if (R.Word == Name) {
      Rule = &R;
      break;
    }
  if (!Rule) return nullptr;
  auto Refuse = [&](std::u16string_view Message) -> TTarvexPlaceholder* {
    throw ERegexParser(Message, {Name}, std::u16string(kPlaceholderHelpTopic), Start, End);
  };
  const uint8_t Style = Rule->Style == kLetters ? LetterStyle(Token) : Rule->Style;
  const bool InSectioning = Part == kPartFileSectioning;
  const bool ReplacementOnly = !InReplacement || InSectioning;
  auto Add = [&](TPlaceholderList L, uint8_t Kind, int32_t K) {
    return FindOrAdd(L, Kind, Style, K, nullptr, std::move(Options));
  };
  switch (Rule->Rule) {
    case TRule::Anywhere: return Add(Rule->Kind <= 10 ? plAction : plFile, Rule->Kind, -1);
    case TRule::Section:
    case TRule::SectionMatch:
      if (ReplacementOnly) return Refuse(kPlaceholderOnlyInReplacement);
      if (!Sectioning) return Refuse(kPlaceholderNeedsSectioning);
      return Add(Rule->Rule == TRule::Section ? plSection : plMatch, Rule->Kind, -1);
    case TRule::Line:
    case TRule::LineMatch:
      if (ReplacementOnly) return Refuse(kPlaceholderOnlyInReplacement);
      if (!LineByLine) return Refuse(kPlaceholderNeedsLineByLine);
      return Add(Rule->Rule == TRule::Line ? plSection : plMatch, Rule->Kind, -1);
    case TRule::SectionN:
      if (InSectioning) return Add(plSectioning, Rule->Kind, -1);
      if (!Sectioning) return Refuse(kPlaceholderNeedsSectioning);
      return Add(plSection, Rule->Kind, -1);
    case TRule::LineN:
      if (InSectioning) return Add(plSectioning, Rule->Kind, -1);
      if (!LineByLine) return Refuse(kPlaceholderNeedsLineByLine);
      return Add(plSection, Rule->Kind, -1);
    case TRule::Match:
      if (ReplacementOnly) return Refuse(kPlaceholderOnlyInReplacement);
      return Add(plMatch, Rule->Kind, -1);
    case TRule::MatchN:
      if (InSectioning) return Refuse(kPlaceholderNotInSectioning);
      return Add(plMatchNumber, Rule->Kind, Key);
    case TRule::MatchTermN:
      if (InSectioning) return Refuse(kPlaceholderNotInSectioning);
      if (!InReplacement && Part == kPartMain) return Add(plMatchNumber, Rule->Kind, Key);
      return Add(plMatch, static_cast<uint8_t>(Rule->Kind + 3), -1);
    case TRule::MatchCount: UsesMatchCount = true; return nullptr;
  }
  return nullptr;
}

TTarvexPlaceholder* TTarvexPlaceholders::Append(TPlaceholderList L, std::unique_ptr<TTarvexPlaceholder> P) {
  std::vector<std::unique_ptr<TTarvexPlaceholder>>& List = lists_[L];
  P->list_ = L;
  P->index_ = static_cast<uint32_t>(List.size());
  if (!List.empty()) List.back()->Next = P.get();
  List.push_back(std::move(P));
  return List.back().get();
}

TTarvexPlaceholder* TTarvexPlaceholders::FindOrAdd(TPlaceholderList L, uint8_t Kind, uint8_t Style, int32_t Key,
                                                   TPatternGroup* Group, std::unique_ptr<TPlaceholderOptions> Options) {
  for (const auto& P : lists_[L])
    if (P->Kind == Kind && P->Style == Style && P->Key == Key && P->Group == Group && P->OptionsEqual(Options.get()))
      return P.get();
  auto P = std::make_unique<TTarvexPlaceholder>();
  P->Kind = Kind;
  P->Style = Style;
  P->Key = Key;
  P->Group = Group;
  P->Options = std::move(Options);
  if (Group) Group->Used = true;
  return Append(L, std::move(P));
}

TTarvexPlaceholder* TTarvexPlaceholders::AddActionPlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                                              std::unique_ptr<TPlaceholderOptions> Options) {
  return FindOrAdd(plAction, Kind, Style, -1, Group, std::move(Options));
}
TTarvexPlaceholder* TTarvexPlaceholders::AddFilePlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                                            std::unique_ptr<TPlaceholderOptions> Options) {
  return FindOrAdd(plFile, Kind, Style, -1, Group, std::move(Options));
}
TTarvexPlaceholder* TTarvexPlaceholders::AddSectioningPlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                                                  std::unique_ptr<TPlaceholderOptions> Options) {
  return FindOrAdd(plSectioning, Kind, Style, -1, Group, std::move(Options));
}
TTarvexPlaceholder* TTarvexPlaceholders::AddSectionPlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                                               std::unique_ptr<TPlaceholderOptions> Options) {
  return FindOrAdd(plSection, Kind, Style, -1, Group, std::move(Options));
}
TTarvexPlaceholder* TTarvexPlaceholders::AddMatchNumberPlaceholder(uint8_t Kind, uint8_t Style, int32_t Key,
                                                                   TPatternGroup* Group,
                                                                   std::unique_ptr<TPlaceholderOptions> Options) {
  return FindOrAdd(plMatchNumber, Kind, Style, Key, Group, std::move(Options));
}
TTarvexPlaceholder* TTarvexPlaceholders::AddMatchPlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                                             std::unique_ptr<TPlaceholderOptions> Options) {
  return FindOrAdd(plMatch, Kind, Style, -1, Group, std::move(Options));
}
TTarvexPlaceholder* TTarvexPlaceholders::AddExtraGroupPlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                                                  std::unique_ptr<TPlaceholderOptions> Options) {
  return FindOrAdd(plExtraGroup, Kind, Style, -1, Group, std::move(Options));
}

TTarvexPlaceholder* TTarvexPlaceholders::FindOrAddText(std::u16string_view Text) {
  for (const auto& P : lists_[plText])
    if (P->Value == Text) return P.get();
  auto P = std::make_unique<TTarvexPlaceholder>();
  P->Value = Text;
  return Append(plText, std::move(P));
}

TTarvexPlaceholder* TTarvexPlaceholders::FindOrAddTextAnsi(std::string_view Text) {
  for (const auto& P : lists_[plText])
    if (P->ValueAnsi == Text) return P.get();
  auto P = std::make_unique<TTarvexPlaceholder>();
  P->ValueAnsi = Text;
  return Append(plText, std::move(P));
}

std::unique_ptr<TTarvexPlaceholders> TTarvexPlaceholders::Clone() const {
  auto C = std::make_unique<TTarvexPlaceholders>(dates_.LocaleName());
  for (int L = 0; L < kPlaceholderListCount; ++L)
    for (const auto& P : lists_[L]) C->Append(static_cast<TPlaceholderList>(L), P->Clone());
  C->UsesMatchCount = UsesMatchCount;
  return C;
}

TTarvexPlaceholder* TTarvexPlaceholders::FindCounterpart(const TTarvexPlaceholder* Placeholder,
                                                         const TTarvexPlaceholders& Clone) const {
  if (!Placeholder) return nullptr;
  const auto& Own = lists_[Placeholder->list_];
  const auto& Theirs = Clone.lists_[Placeholder->list_];
  const uint32_t i = Placeholder->index_;
  if (i >= Own.size() || Own[i].get() != Placeholder || i >= Theirs.size()) return nullptr;
  return Theirs[i].get();
}

// ---- Refreshing.

namespace {

template <bool Ansi>
void SetValueText(TTarvexPlaceholder& P, std::u16string_view Text) {
  if constexpr (Ansi)
    P.SetAnsi(TextToAnsi(Text));
  else
    P.SetText(Text);
}

template <bool Ansi>
void SetValueNumber(TTarvexPlaceholder& P, int64_t N) {
  if constexpr (Ansi)
    P.SetNumberAnsi(N);
  else
    P.SetNumber(N);
}

}  // namespace

template <bool Ansi>
void TTarvexPlaceholders::SetRangeText(TTarvexPlaceholder& P, const TVQEditorData& Data, int64_t Start, int64_t Stop) {
  if constexpr (Ansi) {
    bytes_.clear();
    if (Start < Stop) Data.GetEncodedBetween(AnsiDataFormat, bytes_, Start, Stop);
    P.SetAnsi(bytes_);
  } else {
    text_.clear();
    if (Start < Stop) Data.GetTextBetween(text_, Start, Stop);
    P.SetText(text_);
  }
}

template <bool Ansi>
void TTarvexPlaceholders::UpdateDates(TPlaceholderList L, uint8_t First, TDateTime Value, int64_t Size) {
  const plat::DateTimeParts T = plat::DecodeDateTime(Value);
  for (const auto& P : lists_[L]) {
    switch (P->Kind - First) {
      case 0: SetValueText<Ansi>(*P, dates_.ShortDate(Value)); break;
      case 1: SetValueText<Ansi>(*P, dates_.LongTime(Value)); break;
      case 2: SetValueNumber<Ansi>(*P, T.day); break;
      case 3: SetValueNumber<Ansi>(*P, T.month); break;
      case 4: SetValueNumber<Ansi>(*P, T.year); break;
      case 5: SetValueNumber<Ansi>(*P, T.hour % 12 == 0 ? 12 : T.hour % 12); break;
      case 6: SetValueNumber<Ansi>(*P, T.hour); break;
      case 7: SetValueNumber<Ansi>(*P, T.minute); break;
      case 8: SetValueNumber<Ansi>(*P, T.second); break;
      case 9: SetValueText<Ansi>(*P, dates_.AmPm(T.hour)); break;
      default:
        switch (P->Kind) {
          case 21: SetValueNumber<Ansi>(*P, Size); break;
          case 22: SetValueNumber<Ansi>(*P, Size / 1024); break;
          case 23: SetValueNumber<Ansi>(*P, Size / 1048576); break;
          case 24: SetValueNumber<Ansi>(*P, Size / 1073741824); break;
          default: break;
        }
    }
  }
}

void TTarvexPlaceholders::UpdateActionDate(TDateTime Value) { UpdateDates<false>(plAction, 1, Value, 0); }
void TTarvexPlaceholders::UpdateActionDateAnsi(TDateTime Value) { UpdateDates<true>(plAction, 1, Value, 0); }
void TTarvexPlaceholders::UpdateFileInfo(TDateTime Value, int64_t Size) { UpdateDates<false>(plFile, 11, Value, Size); }
void TTarvexPlaceholders::UpdateFileInfoAnsi(TDateTime Value, int64_t Size) {
  UpdateDates<true>(plFile, 11, Value, Size);
}

void TTarvexPlaceholders::UpdateSectionNumber(int64_t Number) {
  for (const auto& P : lists_[plSectioning]) P->SetNumber(Number);
}
void TTarvexPlaceholders::UpdateSectionNumberAnsi(int64_t Number) {
  for (const auto& P : lists_[plSectioning]) P->SetNumberAnsi(Number);
}

template <bool Ansi>
void TTarvexPlaceholders::UpdateSectionT(int64_t SectionStart, int64_t SectionStop, int64_t Number,
                                         const TVQEditorData& Data) {
  for (const auto& P : lists_[plSection]) {
    if (P->Kind == 25)
      SetRangeText<Ansi>(*P, Data, SectionStart, SectionStop);
    else if (P->Kind == 28)
      SetValueNumber<Ansi>(*P, Number);
  }
}
void TTarvexPlaceholders::UpdateSection(int64_t SectionStart, int64_t SectionStop, int64_t Number,
                                        const TVQEditorData& Data) {
  UpdateSectionT<false>(SectionStart, SectionStop, Number, Data);
}
void TTarvexPlaceholders::UpdateSectionAnsi(int64_t SectionStart, int64_t SectionStop, int64_t Number,
                                            const TVQEditorData& Data) {
  UpdateSectionT<true>(SectionStart, SectionStop, Number, Data);
}

template <bool Ansi>
void TTarvexPlaceholders::UpdateMatchNumbersT(int64_t MatchNumber, int64_t FileMatchNumber, int64_t SectionMatchNumber,
                                              std::span<const int32_t> TermCounts,
                                              std::span<const int32_t> FileTermCounts,
                                              std::span<const int32_t> SectionTermCounts) {
  for (const auto& P : lists_[plMatchNumber]) {
    switch (P->Kind) {
      case 30: SetValueNumber<Ansi>(*P, MatchNumber); break;
      case 31: SetValueNumber<Ansi>(*P, FileMatchNumber); break;
      case 32: SetValueNumber<Ansi>(*P, SectionMatchNumber); break;
      case 33: SetValueNumber<Ansi>(*P, int64_t{CountAt(TermCounts, P->Key)} + 1); break;
      case 34: SetValueNumber<Ansi>(*P, int64_t{CountAt(FileTermCounts, P->Key)} + 1); break;
      case 35: SetValueNumber<Ansi>(*P, int64_t{CountAt(SectionTermCounts, P->Key)} + 1); break;
      default: break;
    }
  }
}
void TTarvexPlaceholders::UpdateMatchNumbers(int64_t MatchNumber, int64_t FileMatchNumber, int64_t SectionMatchNumber,
                                             std::span<const int32_t> TermCounts,
                                             std::span<const int32_t> FileTermCounts,
                                             std::span<const int32_t> SectionTermCounts) {
  UpdateMatchNumbersT<false>(MatchNumber, FileMatchNumber, SectionMatchNumber, TermCounts, FileTermCounts,
                             SectionTermCounts);
}
void TTarvexPlaceholders::UpdateMatchNumbersAnsi(int64_t MatchNumber, int64_t FileMatchNumber,
                                                 int64_t SectionMatchNumber, std::span<const int32_t> TermCounts,
                                                 std::span<const int32_t> FileTermCounts,
                                                 std::span<const int32_t> SectionTermCounts) {
  UpdateMatchNumbersT<true>(MatchNumber, FileMatchNumber, SectionMatchNumber, TermCounts, FileTermCounts,
                            SectionTermCounts);
}

// Text, start or stop of the last capture of the placeholder's group; a group that took no part has empty
// text and -1 for both positions.
template <bool Ansi>
void TTarvexPlaceholders::SetGroupValue(TTarvexPlaceholder& P, const TVQEditorData& Data) {
  const bool TookPart = P.Group && P.Group->TookPart();
  switch (P.Kind) {
    case 41:
    case 42:
      if (TookPart)
        SetRangeText<Ansi>(P, Data, std::min(P.Group->LastStart(), P.Group->LastEnd()),
                           std::max(P.Group->LastStart(), P.Group->LastEnd()));
      else
        SetValueText<Ansi>(P, {});
      break;
    case 43:
    case 44: SetValueNumber<Ansi>(P, TookPart ? P.Group->LastStart() : -1); break;
    case 45:
    case 46: SetValueNumber<Ansi>(P, TookPart ? P.Group->LastEnd() : -1); break;
    default: break;
  }
}

template <bool Ansi>
void TTarvexPlaceholders::UpdateMatchT(int64_t SectionStart, int64_t SectionStop, int64_t MatchStart, int64_t MatchStop,
                                       const TVQEditorData* FileData, const TVQEditorData& Data,
                                       std::span<const int32_t> TermCounts, std::span<const int32_t> FileTermCounts,
                                       std::span<const int32_t> SectionTermCounts, int32_t TermIndex) {
  const bool InFile = &Data == FileData;
  for (const auto& P : lists_[plMatch]) {
    switch (P->Kind) {
      case 26: SetRangeText<Ansi>(*P, Data, InFile ? SectionStart : 0, MatchStart); break;
      case 27: SetRangeText<Ansi>(*P, Data, MatchStop, InFile ? SectionStop : Data.Size); break;
      case 29: SetRangeText<Ansi>(*P, Data, MatchStart, MatchStop); break;
      case 36: SetValueNumber<Ansi>(*P, CountAt(TermCounts, TermIndex)); break;
      case 37: SetValueNumber<Ansi>(*P, CountAt(FileTermCounts, TermIndex)); break;
      case 38: SetValueNumber<Ansi>(*P, CountAt(SectionTermCounts, TermIndex)); break;
      case 39: SetValueNumber<Ansi>(*P, MatchStart); break;
      case 40: SetValueNumber<Ansi>(*P, MatchStop); break;
      case 41:
      case 43:
      case 45: SetGroupValue<Ansi>(*P, Data); break;
      default: break;
    }
  }
}
void TTarvexPlaceholders::UpdateMatch(int64_t SectionStart, int64_t SectionStop, int64_t MatchStart, int64_t MatchStop,
                                      const TVQEditorData* FileData, const TVQEditorData& Data,
                                      std::span<const int32_t> TermCounts, std::span<const int32_t> FileTermCounts,
                                      std::span<const int32_t> SectionTermCounts, int32_t TermIndex) {
  UpdateMatchT<false>(SectionStart, SectionStop, MatchStart, MatchStop, FileData, Data, TermCounts, FileTermCounts,
                      SectionTermCounts, TermIndex);
}
void TTarvexPlaceholders::UpdateMatchAnsi(int64_t SectionStart, int64_t SectionStop, int64_t MatchStart,
                                          int64_t MatchStop, const TVQEditorData* FileData, const TVQEditorData& Data,
                                          std::span<const int32_t> TermCounts, std::span<const int32_t> FileTermCounts,
                                          std::span<const int32_t> SectionTermCounts, int32_t TermIndex) {
  UpdateMatchT<true>(SectionStart, SectionStop, MatchStart, MatchStop, FileData, Data, TermCounts, FileTermCounts,
                     SectionTermCounts, TermIndex);
}

template <bool Ansi>
void TTarvexPlaceholders::UpdateGroupsT(const TVQEditorData& Data) {
  for (const auto& P : lists_[plExtraGroup]) SetGroupValue<Ansi>(*P, Data);
}
void TTarvexPlaceholders::UpdateGroups(const TVQEditorData& Data) { UpdateGroupsT<false>(Data); }
void TTarvexPlaceholders::UpdateGroupsAnsi(const TVQEditorData& Data) { UpdateGroupsT<true>(Data); }
