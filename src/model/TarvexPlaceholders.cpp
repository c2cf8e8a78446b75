// The placeholder tables: path placeholders of an action, the word table of the match and action
// placeholders with its rules, sharing, cloning, and the refresh operations with their 8-bit twins.
#include "model/TarvexPlaceholders.h"

#include "pattern/VQRegexParser.h"
#include "text/VQEditDataFormats.h"
#include "text/VQStringTools.h"

namespace {

// Each placeholder owns its options, so a clone gets its own copy and not a shared pointer. Null,
// meaning no options, stays null.
std::unique_ptr<TPlaceholderOptions> CopyOptions(const std::unique_ptr<TPlaceholderOptions>& Options) {
  return Options ? std::make_unique<TPlaceholderOptions>(*Options) : nullptr;
}

// Appends N in a numbering style to Out (a UTF-16 or byte string).
template <class S>
void AppendNumberStyle(S& Out, int64_t N, uint8_t Style) {
  using C = typename S::value_type;
  // Letters are plain base 26 over N - 1 with "a" as the zero digit: 1 gives A, 26 gives Z, and 27
  // gives BA, not AA as spreadsheet columns would. Zero, negative numbers and those whose N - 1
  // does not fit 32 bits have no letter form here and fall through to decimal digits.
  if (Style >= kStyleUpperLetters && N >= 1 && N - 1 <= INT32_MAX) {
    const C Zero = Style == kStyleUpperLetters ? C('A') : C('a');
    // The largest V, INT32_MAX, takes seven base-26 digits, so eight places are enough. The loop
    // yields the lowest digit first; the digits are therefore collected here and written out
    // backwards.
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
  // The longest int64_t takes 20 characters with its sign, plus the terminating zero. The digits
  // are ASCII, so widening them one by one is right for UTF-16 as well.
  char Buffer[24];
  const int Length = std::snprintf(Buffer, sizeof Buffer, "%lld", static_cast<long long>(N));
  for (int i = 0; i < Length; ++i) Out.push_back(static_cast<C>(Buffer[i]));
}

}  // namespace

// ---- Path placeholders.

TPathExtracterPlaceholder* TTarvexPathExtracter::AddPlaceholder(std::u16string_view Template,
                                                                std::unique_ptr<TPlaceholderOptions> Options) {
  // The template is kept in both forms, so that each of the two update methods below can expand
  // its own form without converting on every refresh.
  auto P = std::make_unique<TPathExtracterPlaceholder>();
  P->Template = Template;
  P->TemplateAnsi = UnicodeToByteString(Template);
  P->Options = std::move(Options);
  // The link must be set before the push, while back() is still the predecessor. The raw Next
  // pointers and the returned pointer survive growth of the vector, because it moves only the
  // owning pointers and not the objects.
  if (!placeholders_.empty()) placeholders_.back()->Next = P.get();
  placeholders_.push_back(std::move(P));
  HasPlaceholders = true;
  return placeholders_.back().get();
}

// Adds the templates again in the same order, which is what lets FindCounterpart match by
// position. Expanded values are not carried over, so the clone needs its own UpdatePlaceholders or
// UpdatePlaceholdersAnsi before its values are read.
std::unique_ptr<TTarvexPathExtracter> TTarvexPathExtracter::Clone() const {
  auto C = std::make_unique<TTarvexPathExtracter>();
  for (const auto& P : placeholders_) C->AddPlaceholder(P->Template, CopyOptions(P->Options));
  // Overrides what AddPlaceholder set, so that the clone has the same flag even when the table is
  // empty.
  C->HasPlaceholders = HasPlaceholders;
  return C;
}

// Translates a pointer into this table to the one at the same position in Clone, for code that
// holds placeholder pointers and moves to the clone. Null when Placeholder is not in this table or
// Clone has no entry at that position.
TPathExtracterPlaceholder* TTarvexPathExtracter::FindCounterpart(const TPathExtracterPlaceholder* Placeholder,
                                                                 const TTarvexPathExtracter& Clone) const {
  for (size_t i = 0; i < placeholders_.size() && i < Clone.placeholders_.size(); ++i)
    if (placeholders_[i].get() == Placeholder) return Clone.placeholders_[i].get();
  return nullptr;
}

// Expands each template anew into Value. Folded is cleared because it described the previous text,
// and FormatText comes last because it works on the fresh value.
void TTarvexPathExtracter::UpdatePlaceholders() {
  for (const auto& P : placeholders_) {
    ExpandTo(P->Template, false, P->Value);
    P->Folded = false;
    P->FormatText();
  }
}

// Byte twin of UpdatePlaceholders: reads TemplateAnsi and writes ValueAnsi, leaving Value as it
// was. Both forms share the one Folded flag.
void TTarvexPathExtracter::UpdatePlaceholdersAnsi() {
  for (const auto& P : placeholders_) {
    ExpandAnsiTo(P->TemplateAnsi, false, P->ValueAnsi);
    P->Folded = false;
    P->FormatAnsi();
  }
}

// ---- One match or action placeholder.

std::u16string NumberStyleText(int64_t N, uint8_t Style) {
  // The bare style, with neither the zero-based shift nor the arithmetic that SetNumber applies.
  std::u16string Out;
  AppendNumberStyle(Out, N, Style);
  return Out;
}

// Takes the one-based number. The zero-based style subtracts 1 first, then the placeholder's
// arithmetic runs, and only its result is put into the style. So N = 1 in the zero-based style
// goes into the arithmetic as 0, and a letter placeholder whose arithmetic ends at 0 shows the
// digit 0, since letters start at 1.
void TTarvexPlaceholder::SetNumber(int64_t N) {
  Value.clear();
  AppendNumberStyle(Value, ApplyMath64(Style == kStyleNumberZero ? N - 1 : N), Style);
  Folded = false;
  FormatText();
}

// Same steps and order as SetNumber, but into ValueAnsi; Value is not touched.
void TTarvexPlaceholder::SetNumberAnsi(int64_t N) {
  ValueAnsi.clear();
  AppendNumberStyle(ValueAnsi, ApplyMath64(Style == kStyleNumberZero ? N - 1 : N), Style);
  Folded = false;
  FormatAnsi();
}

// Copies the content but not the place in a table: Next, the list and the index are set when
// Append takes the clone in. Group is copied as a plain pointer, so the clone still refers to the
// same group object as the source until it is given another.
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

// Stands only in the word table and is no style itself: AddPlaceholder replaces it with upper or
// lower letters before a placeholder is made.
constexpr uint8_t kLetters = 0xFF;  // an "NA" word: the letter case comes from the token

// One row: the word, what its value is, how a number is written and where the word may stand.
// AddPlaceholder compares Word whole and with its case, so names must arrive in capitals.
struct TWordRule {
  std::u16string_view Word;
  TPlaceholderKind Kind;
  uint8_t Style;
  TRule Rule;
};

// Several words may lead to one kind: FILESIZE and FILESIZEB, SECTION and LINE, or SECTIONN and
// LINEN differ at most in the rule that admits them. With equal style and options in the same list
// they end up as one shared placeholder. Since whole words are compared, the order of the rows
// does not matter. The kind in the MATCHCOUNT row is not read.
constexpr TWordRule kWordRules[] = {
    {u"ACTIONDATE", pkActionDate, 0, TRule::Anywhere},
    {u"ACTIONTIME", pkActionTime, 0, TRule::Anywhere},
    {u"ACTIONDAY", pkActionDay, 0, TRule::Anywhere},
    {u"ACTIONMONTH", pkActionMonth, 0, TRule::Anywhere},
    {u"ACTIONYEAR", pkActionYear, 0, TRule::Anywhere},
    {u"ACTIONHOUR12", pkActionHour12, 0, TRule::Anywhere},
    {u"ACTIONHOUR24", pkActionHour24, 0, TRule::Anywhere},
    {u"ACTIONMIN", pkActionMinute, 0, TRule::Anywhere},
    {u"ACTIONSEC", pkActionSecond, 0, TRule::Anywhere},
    {u"ACTIONAMPM", pkActionAmPm, 0, TRule::Anywhere},
    {u"FILEDATE", pkFileDate, 0, TRule::Anywhere},
    {u"FILETIME", pkFileTime, 0, TRule::Anywhere},
    {u"FILEDAY", pkFileDay, 0, TRule::Anywhere},
    {u"FILEMONTH", pkFileMonth, 0, TRule::Anywhere},
    {u"FILEYEAR", pkFileYear, 0, TRule::Anywhere},
    {u"FILEHOUR12", pkFileHour12, 0, TRule::Anywhere},
    {u"FILEHOUR24", pkFileHour24, 0, TRule::Anywhere},
    {u"FILEMIN", pkFileMinute, 0, TRule::Anywhere},
    {u"FILESEC", pkFileSecond, 0, TRule::Anywhere},
    {u"FILEAMPM", pkFileAmPm, 0, TRule::Anywhere},
    {u"FILESIZE", pkFileSize, 0, TRule::Anywhere},
    {u"FILESIZEB", pkFileSize, 0, TRule::Anywhere},
    {u"FILESIZEKB", pkFileSizeKB, 0, TRule::Anywhere},
    {u"FILESIZEMB", pkFileSizeMB, 0, TRule::Anywhere},
    {u"FILESIZEGB", pkFileSizeGB, 0, TRule::Anywhere},
    {u"SECTION", pkSection, 0, TRule::Section},
    {u"SECTIONLEFT", pkSectionLeft, 0, TRule::SectionMatch},
    {u"SECTIONRIGHT", pkSectionRight, 0, TRule::SectionMatch},
    {u"LINE", pkSection, 0, TRule::Line},
    {u"LINELEFT", pkSectionLeft, 0, TRule::LineMatch},
    {u"LINERIGHT", pkSectionRight, 0, TRule::LineMatch},
    {u"SECTIONN", pkSectionNumber, 0, TRule::SectionN},
    {u"SECTIONNZ", pkSectionNumber, 1, TRule::SectionN},
    {u"SECTIONNA", pkSectionNumber, kLetters, TRule::SectionN},
    {u"LINEN", pkSectionNumber, 0, TRule::LineN},
    {u"LINENZ", pkSectionNumber, 1, TRule::LineN},
    {u"LINENA", pkSectionNumber, kLetters, TRule::LineN},
    {u"MATCH", pkMatch, 0, TRule::Match},
    {u"MATCHSTART", pkMatchStart, 0, TRule::Match},
    {u"MATCHSTARTZ", pkMatchStart, 1, TRule::Match},
    {u"MATCHSTOP", pkMatchStop, 0, TRule::Match},
    {u"MATCHSTOPZ", pkMatchStop, 1, TRule::Match},
    {u"MATCHN", pkMatchNumber, 0, TRule::MatchN},
    {u"MATCHNZ", pkMatchNumber, 1, TRule::MatchN},
    {u"MATCHNA", pkMatchNumber, kLetters, TRule::MatchN},
    {u"MATCHFILEN", pkMatchFileNumber, 0, TRule::MatchN},
    {u"MATCHFILENZ", pkMatchFileNumber, 1, TRule::MatchN},
    {u"MATCHFILENA", pkMatchFileNumber, kLetters, TRule::MatchN},
    {u"MATCHSECTIONN", pkMatchSectionNumber, 0, TRule::MatchN},
    {u"MATCHSECTIONNZ", pkMatchSectionNumber, 1, TRule::MatchN},
    {u"MATCHSECTIONNA", pkMatchSectionNumber, kLetters, TRule::MatchN},
    {u"MATCHTERMN", pkMatchTermNumber, 0, TRule::MatchTermN},
    {u"MATCHTERMNZ", pkMatchTermNumber, 1, TRule::MatchTermN},
    {u"MATCHTERMNA", pkMatchTermNumber, kLetters, TRule::MatchTermN},
    {u"MATCHFILETERMN", pkMatchFileTermNumber, 0, TRule::MatchTermN},
    {u"MATCHFILETERMNZ", pkMatchFileTermNumber, 1, TRule::MatchTermN},
    {u"MATCHFILETERMNA", pkMatchFileTermNumber, kLetters, TRule::MatchTermN},
    {u"MATCHSECTIONTERMN", pkMatchSectionTermNumber, 0, TRule::MatchTermN},
    {u"MATCHSECTIONTERMNZ", pkMatchSectionTermNumber, 1, TRule::MatchTermN},
    {u"MATCHSECTIONTERMNA", pkMatchSectionTermNumber, kLetters, TRule::MatchTermN},
    {u"MATCHCOUNT", pkFixedText, 0, TRule::MatchCount},
};

// Lower-case letters when the token's last character before its options (or its closing percent sign) is
// a small "a".
uint8_t LetterStyle(std::u16string_view Token) {
  // The token is needed because the table's names are all capitals and have lost the letter case.
  // "%MATCHNa%" gives lower-case letters and "%MATCHNA%" upper-case ones; with options, the
  // character before the first colon decides. Start skips the opening percent sign so that a lone
  // "%" is not also taken for the closing one.
  size_t Start = !Token.empty() && Token.front() == u'%' ? 1 : 0;
  size_t End = Token.find(u':', Start);
  if (End == std::u16string_view::npos)
    End = Token.size() > Start && Token.back() == u'%' ? Token.size() - 1 : Token.size();
  // An empty name leaves End at Start, and the test keeps Token[End - 1] from being read then; the
  // result is upper case.
  return End > Start && Token[End - 1] == u'a' ? kStyleLowerLetters : kStyleUpperLetters;
}

// An index outside the counts, such as -1 or any index into an empty span, counts as 0, so callers
// may pass no counts at all.
int32_t CountAt(std::span<const int32_t> Counts, int32_t Index) {
  return Index >= 0 && static_cast<size_t>(Index) < Counts.size() ? Counts[Index] : 0;
}

}  // namespace

TTarvexPlaceholders::TTarvexPlaceholders(std::string_view LocaleName) : dates_(LocaleName) {}
TTarvexPlaceholders::~TTarvexPlaceholders() = default;

// Finds the word's rule, checks it against the place of use and files the placeholder in the list
// whose refresh fills it. Null means either an unknown word or MATCHCOUNT, which sets
// UsesMatchCount instead. A known word in the wrong place raises ERegexParser with the token's
// Start and End. The result may be shared with earlier uses, so changing it changes them too.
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
  // Does not return: it throws. The pointer return type only lets the switch below write it as a
  // return value.
  auto Refuse = [&](std::u16string_view Message) -> TTarvexPlaceholder* {
    throw ERegexParser(Message, {Name}, std::u16string(kPlaceholderHelpTopic), Start, End);
  };
  const uint8_t Style = Rule->Style == kLetters ? LetterStyle(Token) : Rule->Style;
  const bool InSectioning = Part == kPartFileSectioning;
  // True where a replacement-only word must be refused: outside a replacement, or in any part of
  // the sectioning, even its replacement.
  const bool ReplacementOnly = !InReplacement || InSectioning;
  // Moves Options away, so it can run only once per call; each branch below returns its result at
  // once.
  auto Add = [&](TPlaceholderList L, uint8_t Kind, int32_t K) {
    return FindOrAdd(L, Kind, Style, K, nullptr, std::move(Options));
  };
  switch (Rule->Rule) {
    // Relies on the order of the kinds: those up to pkActionAmPm are the action's, and the rest
    // under this rule are the file's. A new action kind placed behind that one would land in the
    // file list and miss UpdateActionDate.
    case TRule::Anywhere: return Add(Rule->Kind <= pkActionAmPm ? plAction : plFile, Rule->Kind, -1);
    case TRule::Section:
    case TRule::SectionMatch:
      // The place is checked before the sectioning, so a word that fails both tests is reported as
      // belonging in a replacement.
      if (ReplacementOnly) return Refuse(kPlaceholderOnlyInReplacement);
      if (!Sectioning) return Refuse(kPlaceholderNeedsSectioning);
      // The section's own text changes once per section, but the text left and right of a match
      // changes with every match; hence the two lists, refreshed by UpdateSection and UpdateMatch.
      return Add(Rule->Rule == TRule::Section ? plSection : plMatch, Rule->Kind, -1);
    case TRule::Line:
    case TRule::LineMatch:
      if (ReplacementOnly) return Refuse(kPlaceholderOnlyInReplacement);
      if (!LineByLine) return Refuse(kPlaceholderNeedsLineByLine);
      return Add(Rule->Rule == TRule::Line ? plSection : plMatch, Rule->Kind, -1);
    // Numbers are also allowed in a regular expression, so there is no replacement test. Within
    // the sectioning the number goes to a list of its own, which UpdateSectionNumber fills without
    // needing the section's bounds or data.
    case TRule::SectionN:
      if (InSectioning) return Add(plSectioning, Rule->Kind, -1);
      if (!Sectioning) return Refuse(kPlaceholderNeedsSectioning);
      return Add(plSection, Rule->Kind, -1);
    // Uses the same kind and lists as the section numbers, since a line is handled as a section;
    // only the condition and its message differ.
    case TRule::LineN:
      if (InSectioning) return Add(plSectioning, Rule->Kind, -1);
      if (!LineByLine) return Refuse(kPlaceholderNeedsLineByLine);
      return Add(plSection, Rule->Kind, -1);
    case TRule::Match:
      if (ReplacementOnly) return Refuse(kPlaceholderOnlyInReplacement);
      return Add(plMatch, Rule->Kind, -1);
    case TRule::MatchN:
      if (InSectioning) return Refuse(kPlaceholderNotInSectioning);
      // Key becomes part of the placeholder's identity, so equal words with different keys are
      // kept apart.
      return Add(plMatchNumber, Rule->Kind, Key);
    case TRule::MatchTermN:
      if (InSectioning) return Refuse(kPlaceholderNotInSectioning);
      // In the main regular expression each term needs its own number, so Key stays and later
      // picks the term's count.
      if (!InReplacement && Part == kPartMain) return Add(plMatchNumber, Rule->Kind, Key);
      // Elsewhere the term is known only once a match is there. The kind is shifted to its
      // pkReplace counterpart and filed with the match values, and UpdateMatch picks the count by
      // its TermIndex, so no key is stored.
      return Add(plMatch, static_cast<uint8_t>(Rule->Kind + kReplaceTermKindOffset), -1);
    case TRule::MatchCount: UsesMatchCount = true; return nullptr;
  }
  return nullptr;
}

// Records list and position in the placeholder, so FindCounterpart needs no search. Positions stay
// valid because entries are only added at the end. As with the path placeholders, Next must be set
// before the push.
TTarvexPlaceholder* TTarvexPlaceholders::Append(TPlaceholderList L, std::unique_ptr<TTarvexPlaceholder> P) {
  std::vector<std::unique_ptr<TTarvexPlaceholder>>& List = lists_[L];
  P->list_ = L;
  P->index_ = static_cast<uint32_t>(List.size());
  if (!List.empty()) List.back()->Next = P.get();
  List.push_back(std::move(P));
  return List.back().get();
}

// Shares one placeholder among all uses that agree in list, kind, style, key, group and options,
// so each distinct value is computed once per refresh. On a hit the passed Options are dropped, as
// the existing entry has equal ones.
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
  // Marks the group as needed by a placeholder. A hit above does not mark it again, and neither
  // does cloning, which goes through Append.
  if (Group) Group->Used = true;
  return Append(L, std::move(P));
}

// This and the similar methods below skip the word rules: the caller chooses the list, and with it
// the refresh call that fills the value, and may bind a group, which AddPlaceholder cannot. They
// share equal entries just the same. The key is -1 except for match numbers.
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
// The one list where the key counts: it is the index into the term counts given to
// UpdateMatchNumbers.
TTarvexPlaceholder* TTarvexPlaceholders::AddMatchNumberPlaceholder(uint8_t Kind, uint8_t Style, int32_t Key,
                                                                   TPatternGroup* Group,
                                                                   std::unique_ptr<TPlaceholderOptions> Options) {
  return FindOrAdd(plMatchNumber, Kind, Style, Key, Group, std::move(Options));
}
TTarvexPlaceholder* TTarvexPlaceholders::AddMatchPlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                                             std::unique_ptr<TPlaceholderOptions> Options) {
  return FindOrAdd(plMatch, Kind, Style, -1, Group, std::move(Options));
}
// These groups are refreshed by UpdateGroups on its own, apart from the values of the current
// match.
TTarvexPlaceholder* TTarvexPlaceholders::AddExtraGroupPlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                                                  std::unique_ptr<TPlaceholderOptions> Options) {
  return FindOrAdd(plExtraGroup, Kind, Style, -1, Group, std::move(Options));
}

// Fixed text is compared by value alone and its list is not touched by the refresh operations, so
// the text stays as set here. Only Value is filled; text needed as bytes has to be added with
// FindOrAddTextAnsi.
TTarvexPlaceholder* TTarvexPlaceholders::FindOrAddText(std::u16string_view Text) {
  for (const auto& P : lists_[plText])
    if (P->Value == Text) return P.get();
  auto P = std::make_unique<TTarvexPlaceholder>();
  P->Value = Text;
  return Append(plText, std::move(P));
}

// Looks at ValueAnsi alone and fills only that, so the same text added in both forms normally
// gives two entries.
TTarvexPlaceholder* TTarvexPlaceholders::FindOrAddTextAnsi(std::string_view Text) {
  for (const auto& P : lists_[plText])
    if (P->ValueAnsi == Text) return P.get();
  auto P = std::make_unique<TTarvexPlaceholder>();
  P->ValueAnsi = Text;
  return Append(plText, std::move(P));
}

// Clones list by list in order and through Append, not FindOrAdd, so that every entry keeps its
// list and index; FindCounterpart depends on that. UsesMatchCount is copied separately because no
// placeholder stands for it.
std::unique_ptr<TTarvexPlaceholders> TTarvexPlaceholders::Clone() const {
  auto C = std::make_unique<TTarvexPlaceholders>(dates_.LocaleName());
  for (int L = 0; L < kPlaceholderListCount; ++L)
    for (const auto& P : lists_[L]) C->Append(static_cast<TPlaceholderList>(L), P->Clone());
  C->UsesMatchCount = UsesMatchCount;
  return C;
}

// Maps a placeholder of this table to its twin in Clone by list and index. Null gives null.
TTarvexPlaceholder* TTarvexPlaceholders::FindCounterpart(const TTarvexPlaceholder* Placeholder,
                                                         const TTarvexPlaceholders& Clone) const {
  if (!Placeholder) return nullptr;
  const auto& Own = lists_[Placeholder->list_];
  const auto& Theirs = Clone.lists_[Placeholder->list_];
  const uint32_t i = Placeholder->index_;
  // The pointer comparison catches a placeholder of another table that happens to have a valid
  // index here. The last test covers one added after the cloning, for which Clone has no entry.
  if (i >= Own.size() || Own[i].get() != Placeholder || i >= Theirs.size()) return nullptr;
  return Theirs[i].get();
}

// ---- Refreshing.

namespace {

// Lets the refresh templates be written once for both forms; the choice falls at compile time. The
// byte form converts the text first.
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

// The buffers belong to the table and are reused to spare an allocation per value, so one table
// cannot run two refreshes at the same time. Clearing them first makes an empty or reversed range,
// such as 10 to 10, give empty text without asking Data.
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

// Serves both lists: First is the list's date kind, and subtracting it lines the file's kinds up
// with the action's. This holds only while both runs of ten keep the same order without gaps. The
// size kinds fall outside the ten and are told apart by their own kind in the default branch.
template <bool Ansi>
void TTarvexPlaceholders::UpdateDates(TPlaceholderList L, uint8_t First, TDateTime Value, int64_t Size) {
  const plat::DateTimeParts T = plat::DecodeDateTime(Value);
  for (const auto& P : lists_[L]) {
    // The file's ten date and time kinds are read as the action's, which run in the same order.
    switch (P->Kind - First + pkActionDate) {
      case pkActionDate: SetValueText<Ansi>(*P, dates_.ShortDate(Value)); break;
      case pkActionTime: SetValueText<Ansi>(*P, dates_.LongTime(Value)); break;
      case pkActionDay: SetValueNumber<Ansi>(*P, T.day); break;
      case pkActionMonth: SetValueNumber<Ansi>(*P, T.month); break;
      case pkActionYear: SetValueNumber<Ansi>(*P, T.year); break;
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      case pkActionHour12: SetValueNumber<Ansi>(*P, T.hour % 12 == 0 ? 12 : T.hour % 12); break;
      case pkActionHour24: SetValueNumber<Ansi>(*P, T.hour); break;
      case pkActionMinute: SetValueNumber<Ansi>(*P, T.minute); break;
      case pkActionSecond: SetValueNumber<Ansi>(*P, T.second); break;
      case pkActionAmPm: SetValueText<Ansi>(*P, dates_.AmPm(T.hour)); break;
      default:
        switch (P->Kind) {
          case pkFileSize: SetValueNumber<Ansi>(*P, Size); break;
          // Whole units, cut off and not rounded: 1023 bytes give 0 KB and 1535 give 1. The larger
          // units do the same.
          case pkFileSizeKB: SetValueNumber<Ansi>(*P, Size / 1024); break;
          case pkFileSizeMB: SetValueNumber<Ansi>(*P, Size / 1048576); break;
          case pkFileSizeGB: SetValueNumber<Ansi>(*P, Size / 1073741824); break;
          default: break;
        }
    }
  }
}

// The size of 0 is only a filler: it is read for size kinds alone, and AddPlaceholder puts those
// in the file list.
void TTarvexPlaceholders::UpdateActionDate(TDateTime Value) { UpdateDates<false>(plAction, pkActionDate, Value, 0); }
void TTarvexPlaceholders::UpdateActionDateAnsi(TDateTime Value) { UpdateDates<true>(plAction, pkActionDate, Value, 0); }
void TTarvexPlaceholders::UpdateFileInfo(TDateTime Value, int64_t Size) {
  UpdateDates<false>(plFile, pkFileDate, Value, Size);
}
void TTarvexPlaceholders::UpdateFileInfoAnsi(TDateTime Value, int64_t Size) {
  UpdateDates<true>(plFile, pkFileDate, Value, Size);
}

// Sets every entry of the sectioning's list whatever its kind. Number words used outside the
// sectioning are in another list and get their number from UpdateSection.
void TTarvexPlaceholders::UpdateSectionNumber(int64_t Number) {
  for (const auto& P : lists_[plSectioning]) P->SetNumber(Number);
}
void TTarvexPlaceholders::UpdateSectionNumberAnsi(int64_t Number) {
  for (const auto& P : lists_[plSectioning]) P->SetNumberAnsi(Number);
}

// Call it on entering a section, before placeholders of this list are read. The texts left and
// right of a match are not set here, as they need the match's bounds.
template <bool Ansi>
void TTarvexPlaceholders::UpdateSectionT(int64_t SectionStart, int64_t SectionStop, int64_t Number,
                                         const TVQEditorData& Data) {
  for (const auto& P : lists_[plSection]) {
    if (P->Kind == pkSection)
      SetRangeText<Ansi>(*P, Data, SectionStart, SectionStop);
    else if (P->Kind == pkSectionNumber)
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

// The first three numbers are used as given, while the term numbers are derived from counts, with
// each placeholder's key choosing the term.
template <bool Ansi>
void TTarvexPlaceholders::UpdateMatchNumbersT(int64_t MatchNumber, int64_t FileMatchNumber, int64_t SectionMatchNumber,
                                              std::span<const int32_t> TermCounts,
                                              std::span<const int32_t> FileTermCounts,
                                              std::span<const int32_t> SectionTermCounts) {
  for (const auto& P : lists_[plMatchNumber]) {
    switch (P->Kind) {
      case pkMatchNumber: SetValueNumber<Ansi>(*P, MatchNumber); break;
      case pkMatchFileNumber: SetValueNumber<Ansi>(*P, FileMatchNumber); break;
      case pkMatchSectionNumber: SetValueNumber<Ansi>(*P, SectionMatchNumber); break;
      // The count is that of the matches so far, and 1 is added for the next: 4 gives 5, and a key
      // without a count gives 1. Widening to 64 bits comes before the addition, so a full 32-bit
      // count does not overflow.
      case pkMatchTermNumber: SetValueNumber<Ansi>(*P, int64_t{CountAt(TermCounts, P->Key)} + 1); break;
      case pkMatchFileTermNumber: SetValueNumber<Ansi>(*P, int64_t{CountAt(FileTermCounts, P->Key)} + 1); break;
      case pkMatchSectionTermNumber: SetValueNumber<Ansi>(*P, int64_t{CountAt(SectionTermCounts, P->Key)} + 1); break;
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
  // A placeholder without a group is treated like one whose group took no part.
  const bool TookPart = P.Group && P.Group->TookPart();
  switch (P.Kind) {
    case pkGroupText:
    case pkExtraGroupText:
      // A capture may have its start behind its end. The text is taken between the lower and the
      // higher position, as SetRangeText would give nothing for a reversed range; the start and
      // stop kinds keep the positions as captured. A capture from 9 to 5 thus gives the text from
      // 5 to 9, start 9 and stop 5.
      if (TookPart)
        SetRangeText<Ansi>(P, Data, std::min(P.Group->LastStart(), P.Group->LastEnd()),
                           std::max(P.Group->LastStart(), P.Group->LastEnd()));
      else
        SetValueText<Ansi>(P, {});
      break;
    case pkGroupStart:
    case pkExtraGroupStart: SetValueNumber<Ansi>(P, TookPart ? P.Group->LastStart() : -1); break;
    case pkGroupStop:
    case pkExtraGroupStop: SetValueNumber<Ansi>(P, TookPart ? P.Group->LastEnd() : -1); break;
    default: break;
  }
}

template <bool Ansi>
void TTarvexPlaceholders::UpdateMatchT(int64_t SectionStart, int64_t SectionStop, int64_t MatchStart, int64_t MatchStop,
                                       const TVQEditorData* FileData, const TVQEditorData& Data,
                                       std::span<const int32_t> TermCounts, std::span<const int32_t> FileTermCounts,
                                       std::span<const int32_t> SectionTermCounts, int32_t TermIndex) {
  // Compares addresses, not content: the section's bounds are positions in the file's data and
  // mean nothing in another buffer. With section 100 to 200 and match 120 to 130 in the file, left
  // is 100 to 120 and right 130 to 200. In a separate buffer of size 50 with match 10 to 20, left
  // is 0 to 10 and right 20 to 50. A null FileData counts as a separate buffer.
  const bool InFile = &Data == FileData;
  for (const auto& P : lists_[plMatch]) {
    switch (P->Kind) {
      case pkSectionLeft: SetRangeText<Ansi>(*P, Data, InFile ? SectionStart : 0, MatchStart); break;
      case pkSectionRight: SetRangeText<Ansi>(*P, Data, MatchStop, InFile ? SectionStop : Data.Size); break;
      case pkMatch: SetRangeText<Ansi>(*P, Data, MatchStart, MatchStop); break;
      // Unlike in UpdateMatchNumbersT nothing is added: the counts are taken as they stand, so
      // they must already include this match. A TermIndex outside them gives 0.
      case pkReplaceTermNumber: SetValueNumber<Ansi>(*P, CountAt(TermCounts, TermIndex)); break;
      case pkReplaceFileTermNumber: SetValueNumber<Ansi>(*P, CountAt(FileTermCounts, TermIndex)); break;
      case pkReplaceSectionTermNumber: SetValueNumber<Ansi>(*P, CountAt(SectionTermCounts, TermIndex)); break;
      case pkMatchStart: SetValueNumber<Ansi>(*P, MatchStart); break;
      case pkMatchStop: SetValueNumber<Ansi>(*P, MatchStop); break;
      // The captured positions are read against Data, so the groups must still hold the captures
      // made in that same buffer.
      case pkGroupText:
      case pkGroupStart:
      case pkGroupStop: SetGroupValue<Ansi>(*P, Data); break;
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

// Reads whatever the groups captured last, so it has to run after the matching that fills them and
// with the data they were matched in.
template <bool Ansi>
void TTarvexPlaceholders::UpdateGroupsT(const TVQEditorData& Data) {
  for (const auto& P : lists_[plExtraGroup]) SetGroupValue<Ansi>(*P, Data);
}
void TTarvexPlaceholders::UpdateGroups(const TVQEditorData& Data) { UpdateGroupsT<false>(Data); }
void TTarvexPlaceholders::UpdateGroupsAnsi(const TVQEditorData& Data) { UpdateGroupsT<true>(Data); }
