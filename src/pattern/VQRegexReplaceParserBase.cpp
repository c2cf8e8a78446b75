// The replacement syntax: one pattern, built with the pattern builder and hooked to the handlers, and the loop
// that runs it over a replacement text.
//
// The order of the alternatives is the syntax's contract: the first alternative whose tokens match and whose
// handlers accept wins ("\x41" is a hexadecimal escape before "\" is text), and the last alternative after "$"
// and after "\" matches nothing, so that the sign alone is text. Optional tokens whose handlers are told a
// presence (the case letter, the second digit) are possessive, so no handler sees the same token twice.
#include "pattern/VQPatternBuilder.h"
#include "pattern/VQPatternSyntax.h"
#include "pattern/VQRegexProperties.h"
#include "pattern/VQRegexReplaceParser.h"
#include "platform/scopeguard.h"

namespace {

std::u16string Span(char16_t first, char16_t last) {
  std::u16string s;
  for (char16_t c = first; c <= last; ++c) s += c;
  return s;
}

}  // namespace

TRegexReplaceParserBase::TRegexReplaceParserBase(bool allowPlaceholders, bool allowAmpersand)
    : allowPlaceholders_(allowPlaceholders), allowAmpersand_(allowAmpersand) {
  Syntax = CreateSyntaxMatcher(BuildSyntax());
}

TRegexReplaceParserBase::~TRegexReplaceParserBase() = default;

std::unique_ptr<TPattern> TRegexReplaceParserBase::BuildSyntax() {
  using B = TPatternBuilder;
  B b;
  NumberGroup = b.Group(1);
  HexGroup = b.Group(2);
  const std::u16string digits = Span(u'0', u'9');
  const std::u16string letters = Span(u'A', u'Z') + Span(u'a', u'z');
  auto on = [&](TPatternTokenCallback hook) { b.Last()->OnMatched = hook; };
  auto into = [&](TPatternGroup* g) { b.Last()->CaptureGroup = g; };
  // The references and context elements that "$" and "\" share.
  auto common = [&] {
    b.Or().Char(u'&');
    on(Hook<&TRegexReplaceParserBase::HandleWholeMatch>());
    b.Or().Char(u'`');
    on(Hook<&TRegexReplaceParserBase::HandleBeforeMatch>());
    b.Or().Char(u'\'');
    on(Hook<&TRegexReplaceParserBase::HandleAfterMatch>());
    b.Or().Char(u'+');
    on(Hook<&TRegexReplaceParserBase::HandleLastGroup>());
  };
  auto digitReference = [&] {
    b.Class(digits);
    on(Hook<&TRegexReplaceParserBase::HandleGroupDigit>());
    b.Class(digits).Repeat(0, 1, false, true);
    on(Hook<&TRegexReplaceParserBase::HandleGroupSecondDigit>());
  };

  // "$" and the dollar alternatives.
  b.Char(u'$');
  if (allowAmpersand_) on(Hook<&TRegexReplaceParserBase::DollarHook>());
  b.Open(B::kPlain).Char(u'$');
  on(Hook<&TRegexReplaceParserBase::HandleDollarText>());
  b.Or();
  digitReference();
  b.Or().Char(u'_');
  on(Hook<&TRegexReplaceParserBase::HandleSubject>());
  common();
  b.Or().Char(u'{').Add(TPatternToken::CreateCategories(kWordCategoryMask)).Repeat(1, kUnboundedCount, false, true);
  into(NumberGroup);
  b.Char(u'}');
  on(Hook<&TRegexReplaceParserBase::HandleNamedGroup>());
  b.Or().Empty();
  on(Hook<&TRegexReplaceParserBase::HandleDollarText>());
  b.Close();

  // "\" and the backslash alternatives.
  b.Or().Char(u'\\');
  if (allowAmpersand_) on(Hook<&TRegexReplaceParserBase::BackslashHook>());
  b.Open(B::kPlain).Char(u'\\');
  on(Hook<&TRegexReplaceParserBase::HandleBackslashText>());
  b.Or().Char(u'$');
  on(Hook<&TRegexReplaceParserBase::HandleDollarText>());
  b.Or().Class(u"nrt");
  on(Hook<&TRegexReplaceParserBase::HandleControlEscape>());
  b.Or().Char(u'x').Class(TSharedCharSet::HexDigits).Repeat(2, 2);
  into(HexGroup);
  on(Hook<&TRegexReplaceParserBase::HandleHexEscape>());
  b.Or().Text(u"x{").Class(TSharedCharSet::HexDigits).Repeat(1, 4, false, true);
  into(HexGroup);
  b.Char(u'}');
  on(Hook<&TRegexReplaceParserBase::HandleHexEscape>());
  b.Or().Char(u'u').Class(TSharedCharSet::HexDigits).Repeat(4, 4);
  into(HexGroup);
  on(Hook<&TRegexReplaceParserBase::HandleHexEscape>());
  b.Or().Class(u"FILUfilu").Repeat(0, 1, false, true);
  on(Hook<&TRegexReplaceParserBase::HandleCaseLetter>());
  digitReference();
  common();
  b.Or().Text(u"g<").Class(TSharedCharSet::AsciiWord).Repeat(1, kUnboundedCount, false, true);
  into(NumberGroup);
  b.Char(u'>');
  on(Hook<&TRegexReplaceParserBase::HandleNamedGroup>());
  b.Or().Empty();
  on(Hook<&TRegexReplaceParserBase::HandleBackslashText>());
  b.Close();

  std::u16string special = u"$\\";
  if (allowAmpersand_) {
    b.Or().Char(u'&');
    on(Hook<&TRegexReplaceParserBase::HandleWholeMatch>());
    special += u'&';
  }
  if (allowPlaceholders_) {
    b.Or().Char(u'%').Open(B::kPlain);
    b.Text(u"group", true).Class(u"*+-/0123456789:" + letters).Repeat(1, kUnboundedCount, false, true);
    b.Char(u'%');
    on(Hook<&TRegexReplaceParserBase::HandleGroupPlaceholder>());
    b.Or().Class(u"*+-/0123456789:<>" + Span(u'A', u'Z') + u"\\_" + Span(u'a', u'z'));
    b.Repeat(1, kUnboundedCount, false, true).Char(u'%');
    on(Hook<&TRegexReplaceParserBase::HandlePlaceholder>());
    b.Or().Class(u"$%\\", true).Repeat(0, kUnboundedCount, false, true);
    on(Hook<&TRegexReplaceParserBase::HandleText>());
    b.Close();
    special += u'%';
  }
  b.Or().Class(special, true).Repeat(1, kUnboundedCount, false, true);
  on(Hook<&TRegexReplaceParserBase::HandleText>());
  return b.Finish();
}

void TRegexReplaceParserBase::Tokenize(TVQEditorData* data, int64_t startPos, int64_t endPos) {
  const plat::TScopeExit release([this] { Syntax->ReleaseData(); });
  if (endPos <= startPos) return;
  for (bool found = Syntax->FindInRangeLimited(startPos, endPos, false, data, endPos, startPos); found;
       found = Syntax->FindNext()) {
  }
}
