// The program's regex flavour: placeholders through the run's factory, group offsets in replacements.
#include "core/TarvexRegexFlavour.h"

#include "model/TarvexPlaceholders.h"
#include "text/VQStringTools.h"

namespace {

bool EndsWith(std::u16string_view Upper, std::u16string_view Suffix) {
  // The size test must come first: with a shorter Upper the subtraction would wrap around and
  // substr would throw.
  return Upper.size() >= Suffix.size() && Upper.substr(Upper.size() - Suffix.size()) == Suffix;
}

}  // namespace

TPatternPlaceholder* PlaceholderFromContext(const TTarvexParserContext& C, std::u16string_view Text, int64_t Start,
                                            int64_t End, bool IsReplacement) {
  if (!C.ExpandPlaceholders || !C.Factory) return nullptr;
  // The factory takes the end before the start, the reverse of this function's own order. A
  // replacement text passes -1 whatever term the context names.
  return C.Factory->CreatePlaceholder(Text, C.Kind, End, Start, IsReplacement, C.SectionsAreLines, C.SectionInUse,
                                      IsReplacement ? -1 : C.TermIndex);
}

// ---- Replacement texts

THookCode TTarvexRegexReplaceParser::HandlePlaceholder(const TBackTrackInfo& s) {
  // CreatePlaceholder is handed only the token's text, so its range is kept here before the base
  // class goes on.
  tokenStart_ = CurrentPos.Offset;
  tokenEnd_ = s.Pos.Offset;
  return TRegexReplaceParser::HandlePlaceholder(s);
}

THookCode TTarvexRegexReplaceParser::HandleGroupPlaceholder(const TBackTrackInfo& s) {
  // Without placeholders a group placeholder is ordinary text, read by the other alternatives.
  if (!Context.ExpandPlaceholders) return kRegexReject;
  tokenStart_ = CurrentPos.Offset;
  tokenEnd_ = s.Pos.Offset;
  return TRegexReplaceParser::HandleGroupPlaceholder(s);
}

TPatternPlaceholder* TTarvexRegexReplaceParser::CreatePlaceholder(std::u16string_view text) {
  return PlaceholderFromContext(Context, text, tokenStart_, tokenEnd_, true);
}

void SplitGroupOffsetSuffix(std::u16string& Name, std::u16string& Suffix) {
  Suffix.clear();
  const std::u16string Upper = UnicodeUpperCase(Name);
  // Tested in this order, each only when a name of at least one character remains.
  static constexpr std::u16string_view kOrder[] = {u"STOP", u"STOPZ", u"START", u"STARTZ"};
  // No suffix in the list is the ending of another, so at most one can match: "nameStartZ" passes
  // the first three and splits into "name" and "STARTZ", while a bare "stop" stays a name.
  for (std::u16string_view S : kOrder)
    if (Upper.size() > S.size() && EndsWith(Upper, S)) {
      Suffix = S;
      // The cut is made in Name, not in its upper-case copy, so the rest keeps its letter case.
      Name.resize(Name.size() - S.size());
      return;
    }
}

void TTarvexRegexReplaceParser::PlaceholderNameHook(std::u16string& name, std::u16string& suffix) {
  SplitGroupOffsetSuffix(name, suffix);
}

void TTarvexRegexReplaceParser::AddGroupReference(TPatternGroup* group, const TPlaceholderOptions& options,
                                                  std::u16string_view suffix) {
  // A plain reference stays with the base class; a suffix or options need a token from the
  // factory, which must be set by then.
  if (suffix.empty() && options.IsEmpty()) {
    TRegexReplaceParser::AddGroupReference(group, options, suffix);
    return;
  }
  uint8_t Kind = pkGroupText;
  uint8_t Style = 0;
  if (suffix == u"START" || suffix == u"STARTZ") Kind = pkGroupStart;
  if (suffix == u"STOP" || suffix == u"STOPZ") Kind = pkGroupStop;
  // STOPZ thus gives pkGroupStop with Style 1, and options without a suffix give pkGroupText with
  // Style 0.
  if (!suffix.empty() && suffix.back() == u'Z') Style = 1;
  std::unique_ptr<TPlaceholderOptions> Options;
  if (!options.IsEmpty()) Options = std::make_unique<TPlaceholderOptions>(options);
  // This path bypasses the base method, so the group is marked here.
  group->Used = true;
  AppendToken(Context.Factory->CreateReplaceToken(Kind, Style, std::move(Options), group));
}

// ---- The process-wide instances

TTarvexFlavourParsers& FlavourParsers() {
  static TTarvexFlavourParsers Parsers;
  return Parsers;
}

std::mutex& FlavourParsersLock() {
  // Separate from the parsers, so it can be held before their first use builds them.
  static std::mutex Lock;
  return Lock;
}
