// The wildcard parser frame: the two syntax patterns, built with the pattern builder and hooked to the
// handlers, and the tokenizing loop that switches between them while a class is open.
//
// The order of the alternatives is the syntax's contract (the first whose handlers accept wins), and the
// last alternative of each syntax takes any single character, so every character is consumed by a token.
#include "pattern/VQWildcardParser.h"

#include <algorithm>
#include <limits>

#include "pattern/VQPatternBuilder.h"
#include "pattern/VQRegexProperties.h"

namespace {

// The syntax has no nested repetition: its work is linear in the text, and no budget may cut a
// tokenization short.
constexpr int64_t kSyntaxUnlimited = std::numeric_limits<int64_t>::max() / 4;
constexpr uint32_t kSeparatorCategories = 0x1C00000;  // Zs, Zl, Zp

std::unique_ptr<TPatternMatcher> SyntaxMatcher(std::unique_ptr<TPattern> pattern) {
  auto m = std::make_unique<TPatternMatcher>(std::move(pattern));
  m->StepLimit = m->StackLimit = m->StackCap = kSyntaxUnlimited;
  m->PairsWhole = false;  // the syntax reads the mask one code unit at a time
  return m;
}

void On(TPatternBuilder& b, TPatternTokenCallback hook) { b.Last()->OnMatched = hook; }

}  // namespace

TWildcardParserBase::TWildcardParserBase(bool allowPlaceholders, bool maskSyntax) {
  MainSyntax = SyntaxMatcher(BuildMainSyntax(allowPlaceholders, maskSyntax));
  ClassSyntax = SyntaxMatcher(BuildClassSyntax());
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
  struct Release {
    TWildcardParserBase* p;
    ~Release() {
      p->MainSyntax->ReleaseData();
      p->ClassSyntax->ReleaseData();
    }
  } release{this};
  Data = data;
  RangeStartPos = startPos;
  RangeEndPos = endPos;
  InClass = false;
  if (endPos <= startPos) return;
  TPatternMatcher* main = MainSyntax.get();
  TPatternMatcher* cls = ClassSyntax.get();
  TPatternMatcher* last = main;
  bool found = main->FindInRangeLimited(startPos, endPos, false, data, endPos, startPos);
  while (found) {
    TPatternMatcher* next = InClass ? cls : main;
    if (next == last)
      found = last->FindNext();
    else
      found = next->FindInRangeLimited(last->MatchEnd.Offset, endPos, false, data, endPos, startPos);
    last = next;
  }
}

std::u16string TWildcardParserBase::TextBetween(int64_t a, int64_t b) const {
  std::u16string s;
  if (a != b) Data->GetTextBetween(s, a, b);
  return s;
}

char16_t TWildcardParserBase::CharBefore(int64_t offset) const {
  PosVQEdit p;
  p.Offset = offset;
  Data->InitPos(p);
  return Data->ReadPrevChar(p);
}
