// The regex parser frame: the two syntax patterns, built with the pattern builder and hooked to the
// handlers; the tokenizing loop that runs them over a regex text is the two-syntax frame's (VQPatternSyntax.h).
//
// The order of the alternatives below is the syntax's contract: the first alternative whose tokens match
// and whose handlers accept wins, so a form listed earlier shadows a later one ("\x41" is a hexadecimal
// escape before it is an escaped "x"), and the last alternative of each syntax takes any single character,
// so every character of the text is consumed by some token. Tokens whose handlers are told a presence or a
// length (optional and run tokens) are possessive wherever that does not change the language, so that no
// handler sees the same token twice through backtracking.
#include "pattern/VQRegexParserFrame.h"

#include <cassert>

#include "pattern/VQPatternBuilder.h"
#include "pattern/VQRegexProperties.h"

namespace {

using B = TPatternBuilder;

// Characters sorted for TPatternBuilder::Class.
std::u16string Span(char16_t first, char16_t last) {
  std::u16string s;
  for (char16_t c = first; c <= last; ++c) s += c;
  return s;
}

const std::u16string kAsciiLetters = Span(u'A', u'Z') + Span(u'a', u'z');
const std::u16string kDigits = Span(u'0', u'9');

}  // namespace

// The pattern builder with the few shapes the syntax tables use, and hooks on the token appended last.
class TRegexParserBase::TSyntaxBuilder : public TPatternBuilder {
 public:
  TSyntaxBuilder& On(TPatternTokenCallback hook) {
    Last()->OnMatched = hook;
    return *this;
  }
  TSyntaxBuilder& Into(TPatternGroup* group) {
    Last()->CaptureGroup = group;
    return *this;
  }
  TSyntaxBuilder& Lit(char16_t c) {
    Char(c);
    return *this;
  }
  TSyntaxBuilder& Lit(std::u16string_view s) {
    Text(s);
    return *this;
  }
  TSyntaxBuilder& Set(std::u16string_view members, bool negated = false) {
    Class(members, negated);
    return *this;
  }
  TSyntaxBuilder& Set(TSharedCharSet set, bool negated = false) {
    Class(set, negated);
    return *this;
  }
  // TAB, LF, VT, FF, CR, space and the categories Zs, Zl, Zp.
  TSyntaxBuilder& Space() { return Set(TSharedCharSet::Whitespace); }
  // Categories L, Nd, Nl, No and Pc.
  TSyntaxBuilder& WordChar() {
    Add(TPatternToken::CreateCategories(kWordCategoryMask));
    return *this;
  }
  TSyntaxBuilder& AnyOne() {
    Any();
    return *this;
  }
  // Holds at the end of the range being tokenized.
  TSyntaxBuilder& AtEnd() {
    Add(TPatternToken::CreateSubjectEdge(false));
    return *this;
  }
  TSyntaxBuilder& Nothing() {
    Empty();
    return *this;
  }
  TSyntaxBuilder& Times(int32_t min, int32_t max) {
    Repeat(min, max);
    return *this;
  }
  // Possessive repetition: the run is never given back.
  TSyntaxBuilder& Run(int32_t min, int32_t max = kUnboundedCount) {
    Repeat(min, max, false, true);
    return *this;
  }
  TSyntaxBuilder& LazyRun() {
    Repeat(0, kUnboundedCount, true, false);
    return *this;
  }
  TSyntaxBuilder& Begin() {
    Open(kPlain);
    return *this;
  }
  TSyntaxBuilder& Ahead() {
    Open(kLookahead);
    return *this;
  }
  TSyntaxBuilder& Either() {
    Or();
    return *this;
  }
  TSyntaxBuilder& End() {
    Close();
    return *this;
  }
};

TRegexParserBase::TRegexParserBase(bool allowPlaceholders, bool extendedSyntax)
    : allowPlaceholders_(allowPlaceholders), extendedSyntax_(extendedSyntax) {
  MainSyntax = CreateSyntaxMatcher(BuildMainSyntax());
  ClassSyntax = CreateSyntaxMatcher(BuildClassSyntax());
}

TRegexParserBase::~TRegexParserBase() = default;

// ---- The main syntax

std::unique_ptr<TPattern> TRegexParserBase::BuildMainSyntax() {
  TSyntaxBuilder b;
  HexDigitsGroup = b.Group(1);
  NumberGroup = b.Group(2);
  NameGroup = b.Group(3);
  ConditionGroup = b.Group(4);
  ModesGroup = b.Group(5);
  PropertyGroup = b.Group(6);

  b.Lit(u'.').On(Hook<&TRegexParserBase::HandleDot>());
  b.Either().Lit(u'^').On(Hook<&TRegexParserBase::HandleCaret>());
  b.Either().Lit(u'$').On(Hook<&TRegexParserBase::HandleDollar>());
  b.Either().Lit(u'\\').Begin();
  AddEscapeAlternatives(b);
  b.End();
  b.Either().Lit(u'|').On(Hook<&TRegexParserBase::HandleAlternation>());
  b.Either().Lit(u'?').On(Hook<&TRegexParserBase::HandleQuestion>());
  AddQuantifierSuffix(b);
  b.Either().Lit(u'*').On(Hook<&TRegexParserBase::HandleStar>());
  AddQuantifierSuffix(b);
  b.Either().Lit(u'+').On(Hook<&TRegexParserBase::HandlePlus>());
  AddQuantifierSuffix(b);
  // "{n}", "{n,}", "{n,m}" with at most 9 digits for each bound.
  b.Either().Lit(u'{').Set(kDigits).Run(1, 9);
  b.Begin().Lit(u',').Set(kDigits).Run(0, 9).End().Run(0, 1);
  b.Lit(u'}').On(Hook<&TRegexParserBase::HandleInterval>());
  AddQuantifierSuffix(b);
  b.Either().Lit(u'[').On(Hook<&TRegexParserBase::HandleClassOpen>());
  AddClassStart(b);
  b.Either().Lit(u'(').Begin();
  AddGroupAlternatives(b);
  b.End();
  b.Either().Lit(u')').On(Hook<&TRegexParserBase::HandleGroupClose>());
  b.Either().Add(TPatternToken::CreateLineBreak());
  b.On(Hook<&TRegexParserBase::HandleLineBreak>());
  b.Either().Space().On(Hook<&TRegexParserBase::HandleWhitespace>());
  b.Either().Lit(u'#').Set(TSharedCharSet::LineBreaks, true).Run(0).On(Hook<&TRegexParserBase::HandleLineComment>());
  if (allowPlaceholders_) {
    b.Either().Lit(u'%').Begin();
    b.Text(u"group", true);
    b.Set(u"*+-/0123456789:" + kAsciiLetters).Run(1);
    b.Lit(u'%').On(Hook<&TRegexParserBase::HandleGroupPlaceholder>());
    b.Either().Set(u"*+-/0123456789:<>" + Span(u'A', u'Z') + u"\\_" + Span(u'a', u'z')).Run(1);
    b.Lit(u'%').On(Hook<&TRegexParserBase::HandlePlaceholder>());
    b.End();
  }
  b.Either().AnyOne().On(Hook<&TRegexParserBase::HandleLiteral>());
  return b.Finish();
}

// After "\": back-references, octal, hexadecimal and control escapes, properties, named back-references,
// quotations, then any single character, then the end of the text.
void TRegexParserBase::AddEscapeAlternatives(TSyntaxBuilder& b) {
  b.Set(u"123456789").On(Hook<&TRegexParserBase::HandleBackref>());
  b.Set(kDigits).Run(0).Into(NumberGroup).On(Hook<&TRegexParserBase::HandleBackrefDigits>());
  // "\0", an optional digit 0-3, up to two octal digits: up to "\0377"; "\0" alone is NUL, as inside a class.
  b.Either().Lit(u'0').Set(u"0123").Times(0, 1).Set(u"01234567").Times(0, 2).On(Hook<&TRegexParserBase::HandleOctal>());
  AddCharCodeEscapes(b, Hook<&TRegexParserBase::HandleHexChar>(), Hook<&TRegexParserBase::HandleControlChar>());
  b.Either().Lit(u'p');
  AddPropertySyntax(b, true, Hook<&TRegexParserBase::HandleProperty>());
  b.Either().Lit(u'P');
  AddPropertySyntax(b, false, Hook<&TRegexParserBase::HandleNegProperty>());
  b.Either().Lit(u'k').Begin();
  b.Lit(u'<').WordChar().Run(1).Into(NumberGroup).Lit(u'>').On(Hook<&TRegexParserBase::HandleNamedBackref>());
  b.Either().Lit(u'\'').WordChar().Run(1).Into(NumberGroup).Lit(u'\'');
  b.On(Hook<&TRegexParserBase::HandleNamedBackref>());
  b.Either().Nothing().On(Hook<&TRegexParserBase::HandleUnknownToken>());
  b.End();
  b.Either().Lit(u'Q').On(Hook<&TRegexParserBase::HandleEscape>());
  b.AnyOne().LazyRun().Begin();
  b.Lit(u'\\').Lit(u'E').On(Hook<&TRegexParserBase::HandleEscape>());
  b.Either().AtEnd().On(Hook<&TRegexParserBase::HandleEscapeAtEnd>());
  b.End();
  if (extendedSyntax_) {
    b.Either().Lit(u'{').Set(kDigits).Run(1, 9);
    b.Begin().Lit(u',').Set(kDigits).Run(0, 9).End().Run(0, 1);
    b.Lit(u"\\}").On(Hook<&TRegexParserBase::HandleInterval>());
    AddQuantifierSuffix(b);
  }
  b.Either().AnyOne().On(Hook<&TRegexParserBase::HandleEscape>());
  b.Either().AtEnd().On(Hook<&TRegexParserBase::HandleEscapeAtEnd>());
}

// Alternatives after "\" (in and outside classes): "x" with two hexadecimal digits or one to four in
// braces, "c" with an optional letter, "u" with four hexadecimal digits; an incomplete "x" or "u" is an
// unknown token.
void TRegexParserBase::AddCharCodeEscapes(TSyntaxBuilder& b, TPatternTokenCallback hex, TPatternTokenCallback control) {
  b.Either().Lit(u'x').Begin();
  b.Set(TSharedCharSet::HexDigits).Times(2, 2).Into(HexDigitsGroup).On(hex);
  b.Either().Lit(u'{').Set(TSharedCharSet::HexDigits).Run(1, 4).Into(HexDigitsGroup);
  b.Lit(u'}').On(hex);
  b.Either().Nothing().On(Hook<&TRegexParserBase::HandleUnknownToken>());
  b.End();
  b.Either().Lit(u'c').Set(kAsciiLetters).Run(0, 1).On(control);
  b.Either().Lit(u'u').Begin();
  b.Set(TSharedCharSet::HexDigits).Times(4, 4).Into(HexDigitsGroup).On(hex);
  b.Either().Nothing().On(Hook<&TRegexParserBase::HandleUnknownToken>());
  b.End();
}

// After "p" or "P": "{name}" (for "p" with an optional "^" first) or a single category letter; anything
// else is an unknown token.
void TRegexParserBase::AddPropertySyntax(TSyntaxBuilder& b, bool canNegate, TPatternTokenCallback handler) {
  b.Begin().Lit(u'{');
  if (canNegate) b.Lit(u'^').Run(0, 1).On(Hook<&TRegexParserBase::HandlePropertyNegate>());
  b.Set(u" &-" + kDigits + Span(u'A', u'Z') + u"_" + Span(u'a', u'z')).Run(1).Into(PropertyGroup);
  b.Lit(u'}').On(handler);
  b.Either().Set(u"CLMNPSZclmnpsz").Into(PropertyGroup).On(handler);
  b.Either().Nothing().On(Hook<&TRegexParserBase::HandleUnknownToken>());
  b.End();
}

// After "(": an optional whitespace run and "?" with the special group forms, or "(" alone.
void TRegexParserBase::AddGroupAlternatives(TSyntaxBuilder& b) {
  b.Space().Run(0).On(Hook<&TRegexParserBase::HandleGroupWhitespace>());
  b.Lit(u'?').Begin();
  b.Lit(u':').On(Hook<&TRegexParserBase::HandleNonCapture>());
  b.Either().Lit(u'=').On(Hook<&TRegexParserBase::HandleLookahead>());
  b.Either().Lit(u'!').On(Hook<&TRegexParserBase::HandleNegLookahead>());
  b.Either().Lit(u"<=").On(Hook<&TRegexParserBase::HandleLookbehind>());
  b.Either().Lit(u"<!").On(Hook<&TRegexParserBase::HandleNegLookbehind>());
  b.Either().Lit(u'<').Begin();
  b.WordChar().Run(1).Into(NameGroup).Lit(u'>').On(Hook<&TRegexParserBase::HandleNamedGroup>());
  b.Either().Nothing().On(Hook<&TRegexParserBase::HandleGroupUnknown>());
  b.End();
  b.Either().Lit(u'\'').Begin();
  b.WordChar().Run(1).Into(NameGroup).Lit(u'\'').On(Hook<&TRegexParserBase::HandleNamedGroup>());
  b.Either().Nothing().On(Hook<&TRegexParserBase::HandleGroupUnknown>());
  b.End();
  b.Either().Lit(u'P').Begin();
  b.Lit(u'<').Set(TSharedCharSet::AsciiWord).Run(1).Into(NameGroup).Lit(u'>');
  b.On(Hook<&TRegexParserBase::HandleNumberedNamedGroup>());
  b.Either().Lit(u'=').Set(TSharedCharSet::AsciiWord).Run(1).Into(NumberGroup).Lit(u')');
  b.On(Hook<&TRegexParserBase::HandleNamedBackref>());
  b.Either().Nothing().On(Hook<&TRegexParserBase::HandleGroupUnknown>());
  b.End();
  b.Either().Lit(u'>').On(Hook<&TRegexParserBase::HandleAtomic>());
  b.Either().Lit(u'#').Set(u")", true).Run(0).Begin();
  b.Lit(u')').On(Hook<&TRegexParserBase::HandleComment>());
  b.Either().AtEnd().On(Hook<&TRegexParserBase::HandleComment>());
  b.End();
  b.Either().Lit(u'(').WordChar().Run(1).Into(ConditionGroup).Lit(u')');
  b.On(Hook<&TRegexParserBase::HandleConditionalRef>());
  // A lookaround right after "(?(" is the condition; it is read as a group of its own.
  b.Either().Ahead().Lit(u"(?").Begin().Lit(u'=').Either().Lit(u'!').Either().Lit(u"<=").Either().Lit(u"<!");
  b.End().End();
  b.Nothing().On(Hook<&TRegexParserBase::HandleConditional>());
  if (extendedSyntax_) {
    b.Either().Ahead().Lit(u'(').End();
    b.Nothing().On(Hook<&TRegexParserBase::HandleConditional>());
  }
  b.Either().Set(u"-" + Span(u'a', u'z')).Run(1).Into(ModesGroup).Begin();
  b.Lit(u':').On(Hook<&TRegexParserBase::HandleModifierGroup>());
  b.Either().Lit(u')').On(Hook<&TRegexParserBase::HandleModifiers>());
  b.End();
  b.Either().Lit(u'C').Set(kDigits).Run(1, 3).Lit(u')').On(Hook<&TRegexParserBase::HandleCallout>());
  b.Either().Nothing().On(Hook<&TRegexParserBase::HandleGroupUnknown>());
  b.End();
  b.Either().Nothing().On(Hook<&TRegexParserBase::HandleGroupOpen>());
}

// After "[" and "-[": an optional "^", then (extended) whitespace and comments, then an optional "-" or
// "]" taken as a member.
void TRegexParserBase::AddClassStart(TSyntaxBuilder& b) {
  b.Lit(u'^').Run(0, 1).On(Hook<&TRegexParserBase::HandleClassNegate>());
  if (extendedSyntax_) {
    b.Begin().Space().On(Hook<&TRegexParserBase::HandleClassWhitespace>());
    b.Either().Lit(u'#').Set(TSharedCharSet::LineBreaks, true).Run(0);
    b.On(Hook<&TRegexParserBase::HandleClassLineComment>());
    b.End().Times(0, kUnboundedCount);
  }
  b.Set(u"-]").Run(0, 1).On(Hook<&TRegexParserBase::HandleClassChar>());
}

// After a quantifier: an optional whitespace run and "?" (lazy) or "+" (possessive); or nothing.
void TRegexParserBase::AddQuantifierSuffix(TSyntaxBuilder& b) {
  b.Begin().Space().Run(0).On(Hook<&TRegexParserBase::HandleSuffixWhitespace>());
  b.Begin().Lit(u'?').On(Hook<&TRegexParserBase::HandleLazy>());
  b.Either().Lit(u'+').On(Hook<&TRegexParserBase::HandlePossessive>());
  b.End();
  b.Either().Nothing();
  b.End();
}

// ---- The class syntax

std::unique_ptr<TPattern> TRegexParserBase::BuildClassSyntax() {
  TSyntaxBuilder b;
  b.Lit(u'\\');
  if (extendedSyntax_) b.Nothing().On(Hook<&TRegexParserBase::HandleClassEscapeStart>());
  b.Begin();
  AddClassEscapeAlternatives(b);
  b.End();
  b.Either().Lit(u"-[").On(Hook<&TRegexParserBase::HandleClassSubtract>());
  AddClassStart(b);
  b.Either().Lit(u'-').On(Hook<&TRegexParserBase::HandleClassHyphen>());
  const std::u16string posixName = u"-" + kDigits + kAsciiLetters;
  b.Either().Lit(u"[:^").Set(posixName).Run(1).Lit(u":]").On(Hook<&TRegexParserBase::HandleClassPosix>());
  for (char16_t delimiter : {u':', u'.', u'='}) {
    b.Either().Lit(u'[').Lit(delimiter).Set(posixName).Run(1).Lit(delimiter).Lit(u']');
    b.On(Hook<&TRegexParserBase::HandleClassPosix>());
  }
  b.Either().Lit(u"[=").AnyOne().Lit(u"=]").On(Hook<&TRegexParserBase::HandleClassPosix>());
  b.Either().Lit(u']').On(Hook<&TRegexParserBase::HandleClassClose>());
  if (extendedSyntax_) {
    b.Either().Space().On(Hook<&TRegexParserBase::HandleClassWhitespace>());
    b.Either().Lit(u'#').Set(TSharedCharSet::LineBreaks, true).Run(0);
    b.On(Hook<&TRegexParserBase::HandleClassLineComment>());
  }
  b.Either().AnyOne().On(Hook<&TRegexParserBase::HandleClassChar>());
  std::unique_ptr<TPattern> pattern = b.Finish();
  // The groups shared with the main syntax are reset with every class-syntax search.
  pattern->AddNamedGroup(HexDigitsGroup);
  pattern->AddNamedGroup(PropertyGroup);
  return pattern;
}

void TRegexParserBase::AddClassEscapeAlternatives(TSyntaxBuilder& b) {
  b.Lit(u'p');
  AddPropertySyntax(b, true, Hook<&TRegexParserBase::HandleClassProperty>());
  b.Either().Lit(u'P');
  AddPropertySyntax(b, false, Hook<&TRegexParserBase::HandleClassNegProperty>());
  AddCharCodeEscapes(b, Hook<&TRegexParserBase::HandleClassHexChar>(),
                     Hook<&TRegexParserBase::HandleClassControlChar>());
  // An optional "0", an optional digit 0-3, one or two octal digits: "\0" alone is NUL, "\101" is "A".
  b.Either().Lit(u'0').Times(0, 1).Set(u"0123").Times(0, 1).Set(u"01234567").Times(1, 2);
  b.On(Hook<&TRegexParserBase::HandleClassOctal>());
  b.Either().Lit(u'Q').On(Hook<&TRegexParserBase::HandleClassEscape>());
  b.AnyOne().LazyRun().Begin();
  b.Lit(u'\\').Lit(u'E').On(Hook<&TRegexParserBase::HandleClassEscape>());
  b.Either().AtEnd().On(Hook<&TRegexParserBase::HandleClassEscapeAtEnd>());
  b.End();
  b.Either().AnyOne().On(Hook<&TRegexParserBase::HandleClassEscape>());
  b.Either().AtEnd().On(Hook<&TRegexParserBase::HandleClassEscapeAtEnd>());
}

// ---- Tokenizing

void TRegexParserBase::ParseRange(TVQEditorData* data, int64_t startPos, int64_t endPos) {
  ClassDepth = 0;
  RunSyntaxes(data, startPos, endPos);
}

// ---- Defaults and helpers

THookCode TRegexParserBase::HandleClassEscapeStart(const TBackTrackInfo&) { return kRegexContinue; }

uint32_t TRegexParserBase::LookupCategory(std::u16string_view name) { return RegexCategoryByName(name); }

uint8_t TRegexParserBase::LookupScript(std::u16string_view name) { return RegexScriptByName(name); }

uint8_t TRegexParserBase::LookupBlock(std::u16string_view name) { return RegexBlockByName(name); }

std::u16string TRegexParserBase::GroupText(const TPatternGroup* group) const {
  if (!group->TookPart()) return {};
  return TextBetween(group->LastStart(), group->LastEnd());
}
