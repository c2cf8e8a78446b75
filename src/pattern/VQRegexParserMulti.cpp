// The regex list compiler: items appended as top-level alternatives of one pattern, their branch ends
// tagged, their numbered references scoped to their own groups.
#include "pattern/VQRegexParserMulti.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pattern/VQRegexNumbers.h"
#include "platform/scopeguard.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

bool IsNumber(std::u16string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

TPatternGroup* LastGroup(TPatternGroup* chain) {
  while (chain->Next) chain = chain->Next;
  return chain;
}

}  // namespace

void TRegexParserMulti::AddRegexString(std::u16string_view text, const TRegexOptions* options, void* tag,
                                       TPatternTokenCallback callback) {
  TVQEditorDataUnicodeString data{std::u16string(text)};
  AddRegex(&data, options, tag, callback, 0, data.Size);
}

void TRegexParserMulti::AddRegex(TVQEditorData* data, const TRegexOptions* options, void* tag,
                                 TPatternTokenCallback callback, int64_t startPos, int64_t endPos) {
  if (options)
    Options.Assign(*options);
  else
    Options.Clear();
  ByteRegex = data->FixedCharWidth == 1;
  const plat::TScopeFailure discard([this] { DiscardList(); });
  if (!Pattern) {
    Pattern = std::make_unique<TPattern>();
    BeginParse();
  } else if (Pattern->Root) {
    PendingAlternative = true;
  }
  ItemFirstGroup = nullptr;
  itemPrevAlt_ = CurrentTopAlternative();
  groupsBeforeItem_ = LastGroup(Pattern->Groups);
  itemLastBefore_ = LastToken;
  CurrentPos.Offset = startPos;
  data->InitPos(CurrentPos);
  BeginItem();
  ParseRange(data, startPos, endPos);
  EndItem(tag, callback);
  ListGroups = Pattern->Groups;
  NumberItemGroups();
  ResolveForwardRefs(false);
  CheckItemClosed(endPos);
  Data = nullptr;
  GroupCount = 0;
}

void TRegexParserMulti::CloseTrailingAlternative(TPatternToken* lastBefore) {
  // PendingAlternative set by the list (a new item) with nothing appended since is no "|" of the item.
  if (PendingAlternative && LastToken != lastBefore) AppendToken(TPatternToken::Create());
}

void TRegexParserMulti::CheckItemClosed(int64_t endPos) { CheckClassesAndGroupsClosed(endPos); }

void TRegexParserMulti::EndItem(void* tag, TPatternTokenCallback callback) {
  CloseTrailingAlternative(itemLastBefore_);
  if (Pattern->Root) MarkBranchEnds(AlternativeAfter(itemPrevAlt_), tag, callback);
}

// The last node of a top-level branch is the one reached along Next from the branch's first node: inside
// group bodies every branch ends in a Parent link instead.
void TRegexParserMulti::MarkBranchEnds(TPatternToken* firstAlt, void* tag, TPatternTokenCallback callback) {
  for (TPatternToken* alt = firstAlt; alt; alt = alt->Alternative) {
    TPatternToken* end = alt;
    while (end->Next) end = end->Next;
    end->OnMatched = callback;
    end->Tag = tag;
  }
}

void TRegexParserMulti::NumberItemGroups() {
  for (TPatternGroup* g : UnnumberedNamedGroups) g->Number = ++GroupCount;
  UnnumberedNamedGroups.clear();
  std::vector<TPatternGroup*> chain;
  for (TPatternGroup* g = groupsBeforeItem_->Next; g; g = g->Next) chain.push_back(g);
  std::stable_sort(chain.begin(), chain.end(),
                   [](const TPatternGroup* a, const TPatternGroup* b) { return a->Number < b->Number; });
  TPatternGroup* prev = groupsBeforeItem_;
  for (TPatternGroup* g : chain) prev = prev->Next = g;
  prev->Next = nullptr;
  ItemFirstGroup = groupsBeforeItem_->Next;
}

THookCode TRegexParserMulti::HandleGroupOpen(const TBackTrackInfo& s) {
  const THookCode result = TRegexParser::HandleGroupOpen(s);
  if (!ItemFirstGroup) ItemFirstGroup = groupsBeforeItem_->Next;
  return result;
}

TPatternGroup* TRegexParserMulti::FindNumberedGroup(int32_t number) {
  if (number == 0) return Pattern->Groups;
  // Named groups of the item come before its first plain capture group in the chain too.
  TPatternGroup* first = groupsBeforeItem_ ? groupsBeforeItem_->Next : nullptr;
  return first ? first->FindByNumber(number) : nullptr;
}

void TRegexParserMulti::ResolveForwardRefs(bool allowMissing) {
  std::vector<TRegexForwardRef> numbered, named;
  for (TRegexForwardRef& ref : ForwardRefs) (IsNumber(ref.Name) ? numbered : named).push_back(ref);
  ForwardRefs = std::move(numbered);
  TRegexParser::ResolveForwardRefs(allowMissing);
  ForwardRefs = std::move(named);
}

std::unique_ptr<TPattern> TRegexParserMulti::FinishPattern() {
  if (!Pattern) return nullptr;
  const plat::TScopeExit discard([this] { DiscardList(); });
  TRegexParser::ResolveForwardRefs(false);
  Pattern->Finish();
  return std::move(Pattern);
}

void TRegexParserMulti::DiscardList() {
  ResetParseState();
  ListGroups = nullptr;
  ItemFirstGroup = nullptr;
  itemPrevAlt_ = itemLastBefore_ = nullptr;
  groupsBeforeItem_ = nullptr;
}
