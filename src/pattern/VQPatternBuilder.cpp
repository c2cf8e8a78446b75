// The programmatic pattern builder: appending, quantifying, grouping and alternation.
#include "pattern/VQPatternBuilder.h"

#include <algorithm>
#include <cassert>
#include <string>

// Links tokens into a pattern graph while they are appended, with no second pass. A stack of
// frames holds the state of the open bodies: the bottom one, made here, is the top level, Open
// pushes one and Close pops it. Appending goes through Add, which works on the top frame and
// leaves the token in last_ for the quantifier calls. Groups must be closed before Finish, which
// moves the pattern out.
TPatternBuilder::TPatternBuilder() : pattern_(std::make_unique<TPattern>()) { frames_.emplace_back(); }

TPatternBuilder::~TPatternBuilder() = default;

// Finds the pointer that must lead to the current branch's head. Add writes through it again
// whenever a backward body gets a new head.
TPatternToken** TPatternBuilder::HeadSlot(Frame& f) {
  if (f.prevBranch) return &f.prevBranch->Alternative;
  if (f.group) return &f.group->Child;
  return &pattern_->Root;
}

// The tail is the end of the chain, so in a backward body it is the token appended first.
void TPatternBuilder::EndBranch(Frame& f) {
  if (f.branchTail && f.group) f.branchTail->Parent = f.group;
}

TPatternBuilder& TPatternBuilder::Add(TPatternToken* token) {
  assert(pattern_ && "the builder is spent");
  Frame& f = frames_.back();
  // In a body read leftward every consuming token reads leftward; position tests stay as they are.
  if (f.backward && !token->Anchor && !token->ZeroWidth) token->Backward = true;
  // Or only sets a flag; the switch happens here, when the next token arrives. The old head has to
  // reach prevBranch before it is cleared, since HeadSlot finds the new branch's slot through it.
  if (f.pendingAlternative) {
    f.prevBranch = f.branchHead;
    f.branchHead = f.branchTail = nullptr;
    f.pendingAlternative = false;
  }
  if (!f.branchHead) {
    *HeadSlot(f) = token;
    f.branchHead = f.branchTail = token;
  } else if (!f.backward) {
    f.branchTail->Next = token;
    f.branchTail = token;
  } else {
    // In a lookbehind, a and then b give b->Next = a: b becomes the head and a stays the tail.
    token->Next = f.branchHead;
    f.branchHead = token;
    *HeadSlot(f) = token;
  }
  last_ = token;
  return *this;
}

TPatternBuilder& TPatternBuilder::Char(char16_t c, bool ignoreCase) {
  return Add(TPatternToken::CreateChar(c, false, ignoreCase));
}

TPatternBuilder& TPatternBuilder::NotChar(char16_t c, bool ignoreCase) {
  return Add(TPatternToken::CreateChar(c, true, ignoreCase));
}

TPatternBuilder& TPatternBuilder::Text(std::u16string_view s, bool ignoreCase) {
  return Add(TPatternToken::CreateText(s, ignoreCase));
}

TPatternBuilder& TPatternBuilder::Byte(uint8_t b, bool ignoreCase) {
  return Add(TPatternToken::CreateByte(b, false, ignoreCase));
}

TPatternBuilder& TPatternBuilder::Any() { return Add(TPatternToken::CreateAnyChar()); }

TPatternBuilder& TPatternBuilder::Dot() {
  return Add(TPatternToken::CreateClass(SharedCharSet(TSharedCharSet::LineBreaks), true));
}

TPatternBuilder& TPatternBuilder::Class(std::u16string_view members, bool negated) {
  // Sorted in a copy, so "cab" reaches CreateFromChars as "abc"; duplicates stay in.
  std::u16string sorted(members);
  std::sort(sorted.begin(), sorted.end());
  return Add(TPatternToken::CreateClass(TPatternChar::CreateFromChars(sorted).release(), negated));
}

TPatternBuilder& TPatternBuilder::Class(TSharedCharSet set, bool negated) {
  return Add(TPatternToken::CreateClass(SharedCharSet(set), negated));
}

TPatternBuilder& TPatternBuilder::Empty() { return Add(TPatternToken::Create()); }

TPatternBuilder& TPatternBuilder::BackRef(int number, bool ignoreCase) {
  return Add(TPatternToken::CreateBackReference(Group(number), ignoreCase));
}

TPatternBuilder& TPatternBuilder::Repeat(int32_t min, int32_t max, bool lazy, bool possessive) {
  assert(last_ && "a quantifier needs a token before it");
  last_->SetRepeat(min, max, lazy, possessive);
  return *this;
}

TPatternBuilder& TPatternBuilder::Lazy() {
  last_->Lazy = true;
  return *this;
}

TPatternBuilder& TPatternBuilder::Possessive() {
  last_->Possessive = true;
  return *this;
}

TPatternBuilder& TPatternBuilder::CaptureLast(int number) {
  last_->CaptureGroup = Group(number);
  return *this;
}

// One number gives one object: BackRef(2) ahead of the second capture creates group 2, and Open
// later finds the same one.
TPatternGroup* TPatternBuilder::Group(int number) {
  TPatternGroup* g = pattern_->Groups->FindByNumber(number);
  if (!g) {
    g = new TPatternGroup(u"", number);
    pattern_->AddGroup(g);
  }
  return g;
}

TPatternBuilder& TPatternBuilder::Open(TGroupKind kind) {
  TPatternToken* g = TPatternToken::CreateGroup();
  switch (kind) {
    case kCapture: g->CaptureGroup = Group(++captures_); break;
    case kLookahead: g->ZeroWidth = true; break;
    case kNegLookahead: g->ZeroWidth = g->Negative = true; break;
    case kLookbehind: g->ZeroWidth = g->Backward = true; break;
    case kNegLookbehind: g->ZeroWidth = g->Backward = g->Negative = true; break;
    case kAtomic: g->Atomic = true; break;
    case kPlain: break;
  }
  const bool enclosingBackward = frames_.back().backward;
  const bool lookahead = kind == kLookahead || kind == kNegLookahead;
  // The flags must be set by now: Add reads ZeroWidth, and without it a lookahead inside a
  // lookbehind would be marked Backward.
  Add(g);
  Frame f;
  f.group = g;
  // A lookahead's body reads forward even inside a lookbehind.
  f.backward = kind == kLookbehind || kind == kNegLookbehind || (enclosingBackward && !lookahead);
  frames_.push_back(f);
  return *this;
}

TPatternBuilder& TPatternBuilder::Close() {
  assert(frames_.size() > 1 && "Close without Open");
  // For () or (a|) an empty token supplies the missing branch. Empty changes the frame, so it is
  // copied only afterwards.
  if (!frames_.back().branchHead || frames_.back().pendingAlternative) Empty();
  Frame f = frames_.back();
  EndBranch(f);
  frames_.pop_back();
  // A quantifier after Close must apply to the whole group, not to the last token inside it.
  last_ = f.group;
  return *this;
}

TPatternBuilder& TPatternBuilder::Or() {
  Frame& f = frames_.back();
  // Fills a branch left empty, so a||b gets three alternatives.
  if (!f.branchHead || f.pendingAlternative) Empty();
  EndBranch(frames_.back());
  frames_.back().pendingAlternative = true;
  return *this;
}

std::unique_ptr<TPattern> TPatternBuilder::Finish() {
  assert(frames_.size() == 1 && "every group must be closed");
  // Completes a trailing "|", as in a|, which would otherwise leave no second branch.
  if (frames_.back().pendingAlternative) Empty();
  EndBranch(frames_.back());
  return std::move(pattern_);
}
