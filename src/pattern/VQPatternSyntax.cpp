// What the self-hosted syntax parsers share: the syntax matcher, the two-syntax tokenizing loop and the text
// helpers of the handlers.
#include "pattern/VQPatternSyntax.h"

#include <limits>

#include "platform/scopeguard.h"
namespace {

// The syntax has no nested repetition: its work is linear in the text, and no budget may cut a parse short.
constexpr int64_t kSyntaxUnlimited = std::numeric_limits<int64_t>::max() / 4;

}  // namespace

std::unique_ptr<TPatternMatcher> CreateSyntaxMatcher(std::unique_ptr<TPattern> pattern) {
  auto m = std::make_unique<TPatternMatcher>(std::move(pattern));
  m->StepLimit = m->StackLimit = m->StackCap = kSyntaxUnlimited;
  m->PairsWhole = false;  // the syntax reads its text one code unit at a time
  return m;
}

TTwoSyntaxFrame::~TTwoSyntaxFrame() = default;

void TTwoSyntaxFrame::RunSyntaxes(TVQEditorData* data, int64_t startPos, int64_t endPos) {
  const plat::TScopeExit release([this] {
    MainSyntax->ReleaseData();
    ClassSyntax->ReleaseData();
  });
  Data = data;
  RangeStartPos = startPos;
  RangeEndPos = endPos;
  if (endPos <= startPos) return;
  TPatternMatcher* main = MainSyntax.get();
  TPatternMatcher* cls = ClassSyntax.get();
  TPatternMatcher* last = main;
  bool found = main->FindInRangeLimited(startPos, endPos, false, data, endPos, startPos);
  while (found) {
    TPatternMatcher* next = InClassSyntax() ? cls : main;
    if (next == last)
      found = last->FindNext();
    else
      found = next->FindInRangeLimited(last->MatchEnd.Offset, endPos, false, data, endPos, startPos);
    last = next;
  }
}

std::u16string TTwoSyntaxFrame::TextBetween(int64_t a, int64_t b) const {
  std::u16string s;
  if (a != b) Data->GetTextBetween(s, a, b);
  return s;
}

char16_t TTwoSyntaxFrame::CharBefore(int64_t offset) const {
  PosVQEdit p;
  p.Offset = offset;
  Data->InitPos(p);
  return Data->ReadPrevChar(p);
}
