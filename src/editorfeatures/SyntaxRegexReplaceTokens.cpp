// The replacement tokenizer's handlers: one flat token per construct of a replacement text, group references
// tested at once against the owner's OnCheckBackRef.
#include "editorfeatures/SyntaxRegexTokens.h"
#include "pattern/VQPatternPlaceholder.h"
#include "textbuffer/VQEditData.h"

// Turns a replacement text into a flat, doubly linked list of tokens in the tree it is given.
// ParseReplacement sets the state and starts the base tokenizer, whose handlers append tokens
// through Add. Each new token begins at LastPos, and Add moves LastPos to its end, so the next one
// starts where it stopped. Data and Tree are borrowed for one parse, so the handlers work only
// while ParseReplacement runs.
TRegexReplaceParserSyntax::TRegexReplaceParserSyntax() : TRegexReplaceParserBase(true, false) {}

void TRegexReplaceParserSyntax::ParseReplacement(TVQEditorData* AData, int64_t Start, TSyntaxRegex* ATree,
                                                 int64_t Stop) {
  ++ParseCount;
  Data = AData;
  Tree = ATree;
  Tree->IsRegex = false;
  // The tree is not cleared here: Add appends behind Tree->Current if it is set.
  LastPos = Start;
  // The destructor drops the borrowed pointers even when Tokenize throws.
  struct TEnd {
    TRegexReplaceParserSyntax& P;
    ~TEnd() {
      P.Data = nullptr;
      P.Tree = nullptr;
    }
  } end{*this};
  Tokenize(AData, Start, Stop);
}

std::u16string TRegexReplaceParserSyntax::Between(int64_t A, int64_t B) const {
  std::u16string s;
  if (A < B) Data->GetTextBetween(s, A, B);
  return s;
}

TSyntaxRegexToken* TRegexReplaceParserSyntax::Add(uint8_t Kind, const TBackTrackInfo& s, bool JoinLiteral) {
  TSyntaxRegexToken* cur = Tree->Current;
  // Neighbouring pieces of literal text grow into one token, unless the caller forbids it with
  // JoinLiteral.
  if (JoinLiteral && Kind == kRxLiteral && cur && cur->Kind == kRxLiteral) {
    cur->Stop = static_cast<int32_t>(s.Pos.Offset);
    LastPos = s.Pos.Offset;
    return cur;
  }
  TSyntaxRegexToken* t = Tree->MakeToken();
  t->Kind = Kind;
  t->Start = static_cast<int32_t>(LastPos);
  t->Stop = static_cast<int32_t>(s.Pos.Offset);
  if (cur) {
    cur->Next = t;
    t->Prev = cur;
  } else {
    Tree->First = t;
  }
  Tree->Current = t;
  LastPos = s.Pos.Offset;
  return t;
}

void TRegexReplaceParserSyntax::TestReference(TSyntaxRegexToken* Token) {
  // Without a callback every reference is accepted. With one, an unnamed reference is offered as
  // its decimal number, group 12 as "12"; the flag is true here and false in the regex tokenizer.
  if (!OnCheckBackRef) {
    Token->Kind = kRxBackref;
    return;
  }
  std::u16string name = Token->GroupName;
  if (name.empty()) {
    const std::string n = std::to_string(Token->GroupNumber);
    name.assign(n.begin(), n.end());
  }
  bool ok = false;
  OnCheckBackRef(name, true, ok);
  Token->Kind = ok ? kRxBackref : kRxSyntaxError;
}

THookCode TRegexReplaceParserSyntax::HandleText(const TBackTrackInfo& s) {
  if (s.Pos.Offset > LastPos) Add(kRxLiteral, s);
  return kRegexContinue;
}

// "\\" is an escape; a "\" that starts nothing known is the character itself.
THookCode TRegexReplaceParserSyntax::HandleBackslashText(const TBackTrackInfo& s) {
  Add(Between(LastPos, s.Pos.Offset).size() >= 2 ? kRxEscapedPunct : kRxLiteral, s);
  return kRegexContinue;
}

THookCode TRegexReplaceParserSyntax::HandleDollarText(const TBackTrackInfo& s) {
  // Two characters, as in "$$", make an escape; a lone "$" is literal text.
  Add(Between(LastPos, s.Pos.Offset).size() >= 2 ? kRxEscapedPunct : kRxLiteral, s);
  return kRegexContinue;
}

THookCode TRegexReplaceParserSyntax::HandleControlEscape(const TBackTrackInfo& s) { return Emit(kRxSpecial, s); }

THookCode TRegexReplaceParserSyntax::HandleHexEscape(const TBackTrackInfo& s) { return Emit(kRxHex, s); }

THookCode TRegexReplaceParserSyntax::HandleWholeMatch(const TBackTrackInfo& s) {
  // Group 0 is the whole match, so the owner is not asked about it.
  Add(kRxBackref, s)->GroupNumber = 0;
  return kRegexContinue;
}

THookCode TRegexReplaceParserSyntax::HandleSubject(const TBackTrackInfo& s) { return Emit(kRxSpecial, s); }

THookCode TRegexReplaceParserSyntax::HandleBeforeMatch(const TBackTrackInfo& s) { return HandleSubject(s); }

THookCode TRegexReplaceParserSyntax::HandleAfterMatch(const TBackTrackInfo& s) { return HandleSubject(s); }

THookCode TRegexReplaceParserSyntax::HandleLastGroup(const TBackTrackInfo& s) { return HandleSubject(s); }

THookCode TRegexReplaceParserSyntax::HandleGroupDigit(const TBackTrackInfo& s) {
  // A case letter before the digit ("\U1") belongs to the reference token, which starts at the "\".
  TSyntaxRegexToken* t = Add(kRxBackref, s);
  std::u16string last = Between(s.Pos.Offset - Data->MinCharWidth, s.Pos.Offset);
  t->GroupNumber = last.empty() ? 0 : last.back() - u'0';
  TestReference(t);
  return kRegexContinue;
}

// A second digit joins a reference that passed its test and is tested again as a two-digit number; after a
// refused first digit it is literal text of its own.
THookCode TRegexReplaceParserSyntax::HandleGroupSecondDigit(const TBackTrackInfo& s) {
  if (s.Count == 0) return kRegexContinue;
  TSyntaxRegexToken* cur = Tree->Current;
  const std::u16string digit = Between(LastPos, s.Pos.Offset);
  if (cur && cur->Kind == kRxBackref && !digit.empty()) {
    // The longer number replaces the first for good: a "2" after "$1" makes 12, and if the owner
    // refuses 12 the whole token becomes a syntax error.
    cur->GroupNumber = cur->GroupNumber * 10 + (digit.back() - u'0');
    cur->Stop = static_cast<int32_t>(s.Pos.Offset);
    LastPos = s.Pos.Offset;
    TestReference(cur);
  } else {
    Add(kRxLiteral, s, false);  // never joined to the refused reference
  }
  return kRegexContinue;
}

THookCode TRegexReplaceParserSyntax::HandleNamedGroup(const TBackTrackInfo& s) {
  std::u16string name;
  // If the group took no part, the name stays empty and TestReference falls back on the number.
  if (NumberGroup->TookPart()) name = Between(NumberGroup->LastStart(), NumberGroup->LastEnd());
  TSyntaxRegexToken* t = Add(kRxBackref, s);
  SetReferenceName(*t, name);
  TestReference(t);
  return kRegexContinue;
}

THookCode TRegexReplaceParserSyntax::HandleGroupPlaceholder(const TBackTrackInfo& s) {
  if (!OnCheckPlaceholder) return kRegexReject;
  TPlaceholderOptions options;
  std::u16string name;
  // Eight characters is the shortest form with a name: six for "%group", one for the name and one
  // for the closing "%". "%group12%" has nine, so substr(6, 2) gives "12".
  if (!options.ParsePlaceholder(Between(LastPos, s.Pos.Offset), name) || name.size() < 8) return kRegexReject;
  TSyntaxRegexToken* t = Add(kRxBackref, s);
  SetReferenceName(*t, name.substr(6, name.size() - 7));  // between "%group" and "%"
  TestReference(t);
  return kRegexContinue;
}

THookCode TRegexReplaceParserSyntax::HandlePlaceholder(const TBackTrackInfo& s) {
  if (!OnCheckPlaceholder) return kRegexReject;
  bool ok = false;
  OnCheckPlaceholder(Between(LastPos, s.Pos.Offset), ok);
  // Rejecting adds no token and leaves LastPos where it was, so this text is still to be covered.
  if (!ok) return kRegexReject;
  return Emit(kRxPlaceholder, s);
}

TRegexReplaceParserSyntax& SharedRegexReplaceParserSyntax() {
  // Built at first use and shared by all callers. A parse keeps its state in the members, so two
  // parses must not overlap.
  static TRegexReplaceParserSyntax parser;
  return parser;
}
