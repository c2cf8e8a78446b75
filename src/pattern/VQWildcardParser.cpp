// The wildcard parser frame: the two syntax patterns, built with the pattern builder and hooked to the
// handlers; the two-syntax frame (VQPatternSyntax.h) switches between them while a class is open.
//
// The order of the alternatives is the syntax's contract (the first whose handlers accept wins), and the
// last alternative of each syntax takes any single character, so every character is consumed by a token.
#include "pattern/VQWildcardParser.h"

#include <algorithm>

#include "pattern/VQPatternBuilder.h"
#include "pattern/VQRegexProperties.h"

namespace {

constexpr uint32_t kSeparatorCategories = 0x1C00000;  // Zs, Zl, Zp

void On(TPatternBuilder& b, TPatternTokenCallback hook) { b.Last()->OnMatched = hook; }

}  // namespace

TWildcardParserBase::TWildcardParserBase(bool allowPlaceholders, bool maskSyntax) {
  MainSyntax = CreateSyntaxMatcher(BuildMainSyntax(allowPlaceholders, maskSyntax));
  ClassSyntax = CreateSyntaxMatcher(BuildClassSyntax());
}

TWildcardParserBase::~TWildcardParserBase() = default;

std::unique_ptr<TPattern> TWildcardParserBase::BuildMainSyntax(bool allowPlaceholders, bool maskSyntax) {
  TPatternBuilder b;
  b.Char(u'?');
  On(b, Hook<&TWildcardParserBase::HandleQuestion>());
  b.Or().Char(u'*');
  On(b, Hook<&TWildcardParserBase::HandleStar>());
  // "[", an optional "!" or "^", an optional "-" or "]" taken as a member.
  b.Or().Char(u'[');
  On(b, Hook<&TWildcardParserBase::HandleClassOpen>());
  b.Class(u"!^").Repeat(0, 1, false, true);
  On(b, Hook<&TWildcardParserBase::HandleClassNegate>());
  b.Class(u"-]").Repeat(0, 1, false, true);
  On(b, Hook<&TWildcardParserBase::HandleClassChar>());
  b.Or();
  if (maskSyntax)
    b.Add(TPatternToken::CreateCategories(kSeparatorCategories));
  else
    b.Class(TSharedCharSet::Whitespace);
  b.Repeat(1, kUnboundedCount, false, true);
  On(b, Hook<&TWildcardParserBase::HandleSpaces>());
  if (maskSyntax) {
    b.Or().Class(TSharedCharSet::LineBreaks).Repeat(1, kUnboundedCount, false, true);
    On(b, Hook<&TWildcardParserBase::HandleLineBreaks>());
  }
  if (allowPlaceholders) {
    std::u16string name = u"-/0123456789:<>\\_";
    for (char16_t c = u'A'; c <= u'Z'; ++c) name += c;
    for (char16_t c = u'a'; c <= u'z'; ++c) name += c;
    std::sort(name.begin(), name.end());
    b.Or().Char(u'%').Class(name).Repeat(1, kUnboundedCount, false, true).Char(u'%');
    On(b, Hook<&TWildcardParserBase::HandlePlaceholder>());
  }
  b.Or().Any();
  On(b, Hook<&TWildcardParserBase::HandleLiteral>());
  return b.Finish();
}

std::unique_ptr<TPattern> TWildcardParserBase::BuildClassSyntax() {
  TPatternBuilder b;
  b.Char(u'-');
  On(b, Hook<&TWildcardParserBase::HandleClassHyphen>());
  b.Or().Char(u']');
  On(b, Hook<&TWildcardParserBase::HandleClassClose>());
  b.Or().Any();
  On(b, Hook<&TWildcardParserBase::HandleClassChar>());
  return b.Finish();
}

void TWildcardParserBase::ParseRange(TVQEditorData* data, int64_t startPos, int64_t endPos) {
  InClass = false;
  RunSyntaxes(data, startPos, endPos);
}
