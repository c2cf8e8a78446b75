// Constructors of the node kinds and iterative freeing of an owned graph.
#include "pattern/VQPatternToken.h"

#include <vector>

#include "pattern/VQPatternGroup.h"
#include "pattern/VQPatternWalk.h"
#include "text/VQUnicode.h"

// The set itself is asked whether it is Shared, so a shared set must outlive every token that
// points to it. Child, Next and Alternative are left alone.
TPatternToken::~TPatternToken() {
  if (CharSet && !CharSet->Shared) delete CharSet;
  delete ByteSet;
}

void TPatternToken::FreeGraph(TPatternToken* token) {
  // The owned graph is a tree: each token is owned through exactly one Child, Next or Alternative link.
  // The tokens are collected first and freed afterwards, so the walk never reads a freed token.
  std::vector<TPatternToken*> owned;
  patternwalk::WalkOwned(token, patternwalk::kChildFirst, [&](TPatternToken& t) { owned.push_back(&t); });
  // The destructor follows no links, so the order of the list does not matter.
  for (TPatternToken* t : owned) delete t;
}

// The counts are stored unchecked: 0 and kUnboundedCount with both flags off give a greedy "*".
void TPatternToken::SetRepeat(int32_t min, int32_t max, bool lazy, bool possessive) {
  MinCount = min;
  MaxCount = max;
  Lazy = lazy;
  Possessive = possessive;
}

TPatternToken* TPatternToken::Create() {
  auto* t = new TPatternToken;
  // Kind() tests Empty before every kind field except Child and Fail, so a token made here that is
  // later given a Text, say, stays Empty until this flag is cleared.
  t->Empty = true;
  return t;
}

// While child is null, Kind() answers Empty; the token becomes a group once Child is set.
TPatternToken* TPatternToken::CreateGroup(TPatternToken* child) {
  auto* t = new TPatternToken;
  t->Child = child;
  return t;
}

TPatternToken* TPatternToken::CreateSearchStart() {
  auto* t = new TPatternToken;
  t->Anchor = t->Backward = t->SearchStart = true;
  return t;
}

TPatternToken* TPatternToken::CreateAnyChar() {
  auto* t = new TPatternToken;
  t->AnyChar = t->OneChar = true;
  return t;
}

// OneChar stays off because one repetition may take a base character and several marks.
TPatternToken* TPatternToken::CreateGrapheme() {
  auto* t = new TPatternToken;
  t->Grapheme = true;
  return t;
}

TPatternToken* TPatternToken::CreateBackReference(TPatternGroup* group, bool ignoreCase) {
  auto* t = new TPatternToken;
  t->BackRef = group;
  // A null group marks nothing, and Kind() then answers Empty until BackRef is set.
  if (group) group->Used = true;
  t->IgnoreCase = ignoreCase;
  return t;
}

TPatternToken* TPatternToken::CreateCondition(TPatternGroup* group) {
  auto* t = new TPatternToken;
  t->Condition = group;
  if (group) group->Used = true;
  // ElseBranch keeps the two branches exclusive: a failure further on in the chosen branch must
  // not lead into the other.
  t->ZeroWidth = t->ElseBranch = true;
  return t;
}

// Kind() tests ByteSet before CharSet, so with a null byteSet this is the same token as
// CreateClass makes.
TPatternToken* TPatternToken::CreateClassWithBytes(TPatternBytes* byteSet, bool negated, TPatternChar* charSet) {
  auto* t = new TPatternToken;
  t->ByteSet = byteSet;
  t->CharSet = charSet;
  t->Negated = negated;
  t->OneChar = true;
  return t;
}

TPatternToken* TPatternToken::CreateClass(TPatternChar* charSet, bool negated) {
  auto* t = new TPatternToken;
  t->CharSet = charSet;
  t->Negated = negated;
  t->OneChar = true;
  return t;
}

TPatternToken* TPatternToken::CreateLineEnd() {
  auto* t = new TPatternToken;
  t->Anchor = t->LineEnd = t->ZeroWidth = true;
  return t;
}

TPatternToken* TPatternToken::CreateFinalBreakEnd() {
  auto* t = new TPatternToken;
  t->Anchor = t->FinalBreakEnd = t->ZeroWidth = true;
  return t;
}

// A kind of 0 would leave no kind field set, and the token would match the empty string.
TPatternToken* TPatternToken::CreateTermBoundary(uint8_t kind) {
  auto* t = new TPatternToken;
  t->TermBoundary = kind;
  t->ZeroWidth = true;
  return t;
}

// OneChar stays off because CR LF is two characters in a single repetition.
TPatternToken* TPatternToken::CreateLineBreak() {
  auto* t = new TPatternToken;
  t->LineBreak = true;
  return t;
}

TPatternToken* TPatternToken::CreateText(std::u16string_view text, bool ignoreCase) {
  auto* t = new TPatternToken;
  t->Text = text;
  if (ignoreCase) {
    for (char16_t& c : t->Text) {
      // One cased character is enough for the whole text: "Ab1" becomes "ab1" with IgnoreCase set,
      // while "12-" leaves it off.
      if (UnicodeLowerMap[c] != UnicodeUpperMap[c]) t->IgnoreCase = true;
      c = UnicodeLowerMap[c];
    }
    if (!t->IgnoreCase) t->Text = text;  // no case variants: keep the text as written
  }
  return t;
}

TPatternToken* TPatternToken::CreateByte(uint8_t byte, bool negated, bool ignoreCase) {
  auto* t = new TPatternToken;
  const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
  t->IgnoreCase = ignoreCase && letter;
  // Bytes fold to upper case, unlike Char and Text: 'k' (107) is stored as 'K' (75). IgnoreCase
  // already implies an ASCII letter, so the test for 'a' or above picks out just the lowercase
  // ones.
  t->ByteValue = t->IgnoreCase && byte >= 'a' ? static_cast<uint8_t>(byte - 32) : byte;
  t->ByteLiteral = true;
  t->Negated = negated;
  t->OneChar = true;
  return t;
}

// No field marks a character literal: Kind() reaches Char by elimination through OneChar, which
// lets c be NUL.
TPatternToken* TPatternToken::CreateChar(char16_t c, bool negated, bool ignoreCase) {
  auto* t = new TPatternToken;
  t->IgnoreCase = ignoreCase && UnicodeLowerMap[c] != UnicodeUpperMap[c];
  t->Char = t->IgnoreCase ? UnicodeLowerMap[c] : c;
  t->Negated = negated;
  t->OneChar = true;
  return t;
}

TPatternToken* TPatternToken::CreatePlaceholder(TPatternPlaceholder* placeholder, bool ignoreCase) {
  auto* t = new TPatternToken;
  t->Placeholder = placeholder;
  // Taken as given, since the text to match is the placeholder's current value and its case
  // variants are not known here.
  t->IgnoreCase = ignoreCase;
  return t;
}

// The block must not be 0: Kind() knows the token by a nonzero Block and would otherwise take it
// for a character literal. The same holds for the mask and the script below.
TPatternToken* TPatternToken::CreateBlock(uint8_t block, bool negated) {
  auto* t = new TPatternToken;
  t->Block = block;
  t->Negated = negated;
  t->OneChar = true;
  return t;
}

// Categories 0 and 3 together are the mask 0x9. There is no negated form here; a complemented mask
// expresses it.
TPatternToken* TPatternToken::CreateCategories(uint32_t mask) {
  auto* t = new TPatternToken;
  t->Categories = mask;
  t->OneChar = true;
  return t;
}

TPatternToken* TPatternToken::CreateScript(uint8_t script, bool negated) {
  auto* t = new TPatternToken;
  t->Script = script;
  t->Negated = negated;
  t->OneChar = true;
  return t;
}

TPatternToken* TPatternToken::CreateLineStart() {
  auto* t = new TPatternToken;
  t->Anchor = t->LineStart = t->Backward = t->ZeroWidth = true;
  return t;
}

// Neither edge has a field of its own: Kind() falls through to Anchor and lets Backward choose
// SubjectStart or SubjectEnd.
TPatternToken* TPatternToken::CreateSubjectEdge(bool atStart) {
  auto* t = new TPatternToken;
  t->Anchor = true;
  t->Backward = atStart;
  return t;
}

// Takes all four kinds; 3 and 4 here test words, not the runs of non-space characters that
// CreateTermBoundary tests.
TPatternToken* TPatternToken::CreateWordBoundary(uint8_t kind) {
  auto* t = new TPatternToken;
  t->WordBoundary = kind;
  t->ZeroWidth = true;
  return t;
}
