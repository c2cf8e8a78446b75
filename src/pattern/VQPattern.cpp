// TPattern: ownership, the thread copy, the literal questions, the wrappers that change what counts as a
// match, and the line-break question. Every graph walk goes through the pattern walker.
#include "pattern/VQPattern.h"

#include <cassert>
#include <unordered_map>

#include "pattern/VQPatternWalk.h"
#include "text/VQStringTools.h"
#include "text/VQUnicode.h"

namespace {

constexpr char16_t kLineBreakChars[] = {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029};

// Whether one token, taken alone, can match a line-break character. Groups answer through their bodies,
// which the caller walks; a zero-width test consumes nothing and never does.
bool TokenItselfMatchesLineBreak(const TPatternToken& t) {
  if (t.ZeroWidth) return false;
  auto any = [](auto accepts) {
    for (char16_t c : kLineBreakChars)
      if (accepts(c)) return true;
    return false;
  };
  switch (t.Kind()) {
    case TTokenKind::LineBreak:
    case TTokenKind::AnyChar:
    case TTokenKind::Grapheme: return true;
    case TTokenKind::ClassWithBytes:
      return any([&](char16_t c) {
        const bool member = (c < 256 && t.ByteSet->test(c)) || (t.CharSet && t.CharSet->Contains(c));
        return member != t.Negated;
      });
    case TTokenKind::Class: return any([&](char16_t c) { return t.CharSet->Contains(c) != t.Negated; });
    case TTokenKind::Text:
      for (char16_t c : t.Text)
        if (IsLineBreakChar(c)) return true;
      return false;
    case TTokenKind::Char: return any([&](char16_t c) { return (c == t.Char) != t.Negated; });
    case TTokenKind::Byte: return any([&](char16_t c) { return (c < 256 && c == t.ByteValue) != t.Negated; });
    case TTokenKind::Categories: return any([&](char16_t c) { return (t.Categories >> UnicodeCategories[c]) & 1; });
    case TTokenKind::Script: return any([&](char16_t c) { return (UnicodeScripts[c] == t.Script) != t.Negated; });
    case TTokenKind::Block:
      return any([&](char16_t c) {
        const TUnicodeBlock& b = UnicodeBlocks[t.Block];
        return (c >= b.First && c <= b.Last) != t.Negated;
      });
    default: return false;
  }
}

// Appends a new token after each of ends.
void AppendAfter(const std::vector<TPatternToken*>& ends, TPatternToken* (*make)()) {
  for (TPatternToken* end : ends) {
    assert(!end->Next && "a branch end has no continuation");
    end->Next = make();
  }
}

using TGroupMap = std::unordered_map<const TPatternGroup*, TPatternGroup*>;

// A group's copy, or the group itself when it is not one of the copied chains'.
TPatternGroup* MapGroup(const TGroupMap& groups, TPatternGroup* g) {
  if (!g) return nullptr;
  auto it = groups.find(g);
  return it == groups.end() ? g : it->second;
}

// A token's own fields from s into its copy t: everything but the links and Parent, with the groups it names
// mapped to their copies.
void CopyTokenFields(const TPatternToken& s, TPatternToken& t, const TGroupMap& groups) {
  t.OneChar = s.OneChar;
  t.ZeroWidth = s.ZeroWidth;
  t.Anchor = s.Anchor;
  t.Negative = s.Negative;
  t.AnyChar = s.AnyChar;
  t.Char = s.Char;
  t.ByteValue = s.ByteValue;
  t.ByteLiteral = s.ByteLiteral;
  t.Text = s.Text;
  t.Placeholder = s.Placeholder;
  if (s.CharSet) t.CharSet = s.CharSet->Shared ? s.CharSet : s.CharSet->Clone().release();
  if (s.ByteSet) t.ByteSet = new TPatternBytes(*s.ByteSet);
  t.Negated = s.Negated;
  t.LineStart = s.LineStart;
  t.LineEnd = s.LineEnd;
  t.FinalBreakEnd = s.FinalBreakEnd;
  t.LineBreak = s.LineBreak;
  t.SearchStart = s.SearchStart;
  t.WordBoundary = s.WordBoundary;
  t.TermBoundary = s.TermBoundary;
  t.Categories = s.Categories;
  t.Script = s.Script;
  t.Block = s.Block;
  t.Grapheme = s.Grapheme;
  t.WholeWordsTest = s.WholeWordsTest;
  if ((t.BackRef = MapGroup(groups, s.BackRef))) t.BackRef->Used = true;
  if ((t.Condition = MapGroup(groups, s.Condition))) t.Condition->Used = true;
  t.IgnoreCase = s.IgnoreCase;
  t.Backward = s.Backward;
  t.MinCount = s.MinCount;
  t.MaxCount = s.MaxCount;
  t.Lazy = s.Lazy;
  t.Possessive = s.Possessive;
  t.Atomic = s.Atomic;
  t.ElseBranch = s.ElseBranch;
  t.CaptureGroup = MapGroup(groups, s.CaptureGroup);
  t.Empty = s.Empty;
  t.Fail = s.Fail;
}

}  // namespace

TPattern::TPattern() : Groups(new TPatternGroup(u"", 0)) {}

TPattern::~TPattern() {
  TPatternToken::FreeGraph(Root);
  TPatternToken::FreeGraph(StartChecks);
  TPatternGroup::FreeChain(Groups);
}

void TPattern::AddGroup(TPatternGroup* group) { Groups->AppendGroup(group); }

void TPattern::AddNamedGroup(TPatternGroup* group) {
  for (TPatternGroup* g : NamedGroups)
    if (g == group) return;
  NamedGroups.push_back(group);
}

std::unique_ptr<TPattern> TPattern::Copy(TPatternGroup* oldExternal, TPatternGroup* newExternal,
                                         TPatternCopyCallback callback, void* tag) const {
  auto copy = std::make_unique<TPattern>();
  copy->WholeWords = WholeWords;
  TPatternGroup::FreeChain(copy->Groups);
  copy->Groups = Groups->CopyChain();

  // Group mapping: the external chains first (they take precedence), then the pattern's own chain.
  TGroupMap groupMap;
  for (TPatternGroup *o = oldExternal, *n = newExternal; o && n; o = o->Next, n = n->Next) groupMap.emplace(o, n);
  for (TPatternGroup *o = Groups, *n = copy->Groups; o && n; o = o->Next, n = n->Next) groupMap.emplace(o, n);

  for (TPatternGroup* g : NamedGroups) {
    TPatternGroup* mapped = newExternal ? newExternal->FindByName(g->Name) : nullptr;
    if (!mapped) mapped = MapGroup(groupMap, g);
    if (mapped) copy->AddNamedGroup(mapped);
  }

  // Tokens: a tree copy along the owning links. A shared Next is pointed at its source first and
  // redirected to the copy of its target once every token exists.
  using namespace patternwalk;
  std::unordered_map<const TPatternToken*, TPatternToken*> tokenMap;
  // For each source token: the copy of the group whose body holds it (nullptr at the top level).
  std::unordered_map<const TPatternToken*, TPatternToken*> enclosing;
  std::vector<TPatternToken*> sharedNexts;
  WalkOwned(
      {StartChecks, Root}, {TLink::Next, TLink::Alternative, TLink::Child},
      [&](const TPatternToken& s, const TReached<TPatternToken>& r) {
        TPatternToken* from = r.from ? tokenMap.at(r.from) : nullptr;
        TPatternToken** slot = r.via == TLink::Head    ? (r.head == 0 ? &copy->StartChecks : &copy->Root)
                               : r.via == TLink::Child ? &from->Child
                               : r.via == TLink::Next  ? &from->Next
                                                       : &from->Alternative;
        TPatternToken* parent = r.via == TLink::Head ? nullptr : r.via == TLink::Child ? from : enclosing.at(r.from);
        auto* t = new TPatternToken;
        *slot = t;
        tokenMap.emplace(&s, t);
        enclosing.emplace(&s, parent);

        CopyTokenFields(s, *t, groupMap);
        t->Parent = s.Parent ? parent : nullptr;

        if (s.Next && s.SharedNext) {
          t->SharedNext = true;
          t->Next = s.Next;
          sharedNexts.push_back(t);
        }
        if (callback) callback(tag, s, *t);
      });
  for (TPatternToken* t : sharedNexts) {
    auto it = tokenMap.find(t->Next);
    assert(it != tokenMap.end() && "a shared continuation is owned inside the same graph");
    t->Next = it->second;
  }

  if (FirstChars) copy->FirstChars = FirstChars->Clone();
  copy->FirstCharsNegated = FirstCharsNegated;
  copy->Anchored = Anchored;
  return copy;
}

std::u16string TPattern::GetLiteralText() const {
  std::u16string text;
  for (const TPatternToken* t = Root; t; t = t->Next)
    for (int32_t i = 0; i < t->MinCount; ++i) {
      if (!t->Text.empty())
        text += t->Text;
      else
        text += t->Char;
    }
  return text;
}

bool TPattern::IsLiteral(bool& ignoreCase, bool mayAdopt) const {
  if (StartChecks || !Root) return false;
  for (const TPatternToken* t = Root; t; t = t->Next) {
    const TTokenKind kind = t->Kind();
    if (t->Alternative || (kind != TTokenKind::Char && kind != TTokenKind::Text) || t->Negated || t->ZeroWidth ||
        t->Anchor || t->MinCount != t->MaxCount || t->IgnoreCase != Root->IgnoreCase)
      return false;
  }
  if (Root->IgnoreCase != ignoreCase) {
    if (!mayAdopt) return false;
    ignoreCase = Root->IgnoreCase;
  }
  return true;
}

std::vector<TPatternToken*> TPattern::BranchEnds() const {
  std::vector<TPatternToken*> ends;
  patternwalk::WalkReachable(Root, {patternwalk::TLink::Next, patternwalk::TLink::Alternative}, [&](TPatternToken& t) {
    if (!t.Next && !t.Parent) ends.push_back(&t);
  });
  return ends;
}

void TPattern::MakeWholeMatch() {
  Anchored = true;
  AppendAfter(BranchEnds(), [] { return TPatternToken::CreateSubjectEdge(false); });
}

void TPattern::SetWholeWords(bool on) {
  if (!on || WholeWords) return;
  WholeWords = true;
  AppendAfter(BranchEnds(), [] {
    TPatternToken* test = TPatternToken::CreateCategories(kNonWordCategories);
    test->ZeroWidth = true;
    test->WholeWordsTest = true;
    return test;
  });
}

void TPattern::AddWordBounds() {
  if (!Root) {
    Root = TPatternToken::CreateWordBoundary(kWordStart);
    return;
  }
  bool allStart = true;
  for (const TPatternToken* a = Root; a; a = a->Alternative) allStart = allStart && a->WordBoundary != 0;
  if (!allStart) {
    TPatternToken* start = TPatternToken::CreateWordBoundary(kWordStart);
    start->Next = Root;
    Root = start;
  }
  std::vector<TPatternToken*> ends = BranchEnds();
  std::erase_if(ends, [](const TPatternToken* t) { return t->WordBoundary != 0; });
  AppendAfter(ends, [] { return TPatternToken::CreateWordBoundary(kWordEnd); });
}

bool TokenCanMatchLineBreak(const TPatternToken* token) {
  // Groups answer through their bodies, which the walk enters.
  return patternwalk::WalkReachable(token, patternwalk::kAlternativeFirst, [](const TPatternToken& t) {
    return !t.Child && TokenItselfMatchesLineBreak(t) ? patternwalk::kStopWalk : patternwalk::kFollowAll;
  });
}
