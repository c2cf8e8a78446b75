// The token trees and the regex tokenizer's handlers: each handler turns one construct of the regex syntax into a
// token or extends the current one. The replacement tokenizer lives in SyntaxRegexReplaceTokens.cpp.
#include "editorfeatures/SyntaxRegexTokens.h"

#include <algorithm>

#include "pattern/VQPatternPlaceholder.h"
#include "textbuffer/VQEditData.h"

namespace {

// Builds a tree of tokens from a regex and answers questions about it, such as the token at a
// position or the modes in force there. ParseRegex sets the shared state and runs the base parser,
// whose handlers create tokens with NewToken and finish them with EndAt. Tree->Current decides
// where the next token is linked, and LastPos where it starts. Groups and classes hold their
// contents as children until their closing bracket is read. Numbers for late-numbered named groups
// and the check of references follow after the whole text is read, because both need the final set
// of groups.
bool IsDigits(std::u16string_view s) {
  if (s.empty()) return false;
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The value of a run of at most 9 digits.
int32_t DigitsValue(std::u16string_view s) {
  int32_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') break;
    // Stops before the value can overflow: from at most 99999999 the next step gives at most
    // 999999999. Later digits are dropped, so "1234567890" gives 123456789.
    if (v > 99999999) break;
    v = v * 10 + (c - u'0');
  }
  return v;
}

uint8_t ModeBit(char16_t Letter) {
  switch (Letter) {
    case u's': return kRxModeDotAll;
    case u'i': return kRxModeCaseless;
    case u'm': return kRxModeMultiLine;
    case u'x': return kRxModeFreeSpacing;
    case u'n': return kRxModeExplicit;
    // Zero marks a letter that is no mode; ApplyModifiers skips it.
    default: return 0;
  }
}

// The comparison is case-sensitive. PropertyToken lowers the name first but HandleClassPosix does
// not, so "[:Alpha:]" counts as unknown.
bool IsPosixName(std::u16string_view Name) {
  static const char16_t* const kNames[] = {u"alnum", u"alpha", u"ascii", u"blank", u"cntrl", u"digit", u"graph",
                                           u"lower", u"print", u"punct", u"space", u"upper", u"word",  u"xdigit"};
  for (const char16_t* n : kNames)
    if (Name == n) return true;
  return false;
}

bool In(char16_t c, std::u16string_view Set) { return Set.find(c) != std::u16string_view::npos; }

// "[ \ ] ^ _" and the grave accent, and every character outside "A" .. "z": escaped punctuation.
bool IsPunctEscape(char16_t c) { return c < u'A' || c > u'z' || In(c, u"[\\]^_`"); }

}  // namespace

// One to nine digits make a number, anything else a name, so a longer run of digits cannot
// overflow. "12" sets GroupNumber, "abc" sets GroupName, and the other field keeps its value.
void SetReferenceName(TSyntaxRegexToken& Token, std::u16string_view Name) {
  if (IsDigits(Name) && Name.size() <= 9)
    Token.GroupNumber = DigitsValue(Name);
  else
    Token.GroupName = Name;
}

// ---- TSyntaxRegex

TSyntaxRegexToken* TSyntaxRegex::MakeToken() { return &tokens_.emplace_back(); }

void TSyntaxRegex::ClearTokens() {
  // This destroys the tokens, so First and Current have to be reset with them, and token pointers
  // held elsewhere are no longer valid.
  tokens_.clear();
  First = Current = nullptr;
  GroupCount = 0;
}

// Only Start and Stop are absolute offsets. Opening and closing lengths, levels and links stay
// right when the text before the regex grows or shrinks.
void TSyntaxRegex::MoveBy(int32_t Delta) {
  for (TSyntaxRegexToken& t : tokens_) {
    t.Start += Delta;
    t.Stop += Delta;
  }
}

// Walks the tree depth first without a stack: first child, then next sibling, then the next
// sibling of the nearest ancestor that has one. "(a)b" gives the group, "a", then "b"; null ends
// the walk.
TSyntaxRegexToken* TSyntaxRegex::NextInOrder(const TSyntaxRegexToken* T) {
  if (T->FirstChild) return T->FirstChild;
  for (; T; T = T->Parent)
    if (T->Next) return T->Next;
  return nullptr;
}

// Goes along the siblings and down into children as far as Pos allows. With one offset unit per
// character, position 2 in "(a)" still gives "a", whose end it is, while position 3 gives the
// group. A position behind all tokens gives a token at the end, and only an empty tree gives null.
TSyntaxRegexToken* TSyntaxRegex::TokenAt(int64_t Pos) const {
  TSyntaxRegexToken* t = First;
  if (!t) return nullptr;
  for (;;) {
    while (t->Next && Pos >= t->Stop) t = t->Next;
    if (t->FirstChild && Pos >= t->FirstChild->Start) {
      t = t->FirstChild;
      continue;
    }
    break;
  }
  if (t->Stop < Pos && t->Parent) t = t->Parent;
  return t;
}

void TSyntaxRegex::ApplyModifiers(const std::u16string& Letters, uint8_t& Set, uint8_t& On) {
  // The first occurrence of a letter decides; a "-" before it turns the mode off.
  uint8_t seen = 0;
  // Once set, this stays on for the rest of the letters: "i-sm" turns caseless on and both dot-all
  // and multi-line off.
  bool off = false;
  for (char16_t c : Letters) {
    if (c == u'-') {
      off = true;
      continue;
    }
    const uint8_t bit = ModeBit(c);
    if (!bit || (seen & bit)) continue;
    seen |= bit;
    // Set records that the mode was chosen and On what it was chosen to be. A bit missing from Set
    // leaves the decision to the tree's default.
    Set |= bit;
    if (off)
      On &= static_cast<uint8_t>(~bit);
    else
      On |= bit;
  }
}

// Gives the modes that hold inside T: those it inherited, changed by its own modifier letters.
void TSyntaxRegex::ModesAt(const TSyntaxRegexToken* T, uint8_t& Set, uint8_t& On) {
  Set = T->ModesSet;
  On = T->ModesOn;
  if (T->Kind == kRxGroup || T->Kind == kRxConditional || T->Kind == kRxModifiers)
    ApplyModifiers(T->Modifiers, Set, On);
}

void TSyntaxRegex::ModesAfter(const TSyntaxRegexToken* T, uint8_t& Set, uint8_t& On) {
  // A group's modes end with it; a modifier token's go on for the tokens after it.
  if (T->Kind == kRxModifiers) {
    ModesAt(T, Set, On);
  } else {
    // So in "(?i:a)b" the "b" does not become caseless, while in "(?i)b" it does.
    Set = T->ModesSet;
    On = T->ModesOn;
  }
}

bool TSyntaxRegex::DefaultMode(uint8_t Bit) const {
  switch (Bit) {
    case kRxModeDotAll: return DotAll;
    case kRxModeCaseless: return Caseless;
    case kRxModeMultiLine: return MultiLine;
    case kRxModeFreeSpacing: return FreeSpacing;
    // The explicit-capture mode has no default field, so it is off until a modifier turns it on.
    default: return false;
  }
}

bool TSyntaxRegex::ModeAt(const TSyntaxRegexToken* Token, uint8_t Bit) const {
  // With no token yet, as at the start of the text, only the defaults apply.
  if (!Token) return DefaultMode(Bit);
  uint8_t set = 0, on = 0;
  ModesAt(Token, set, on);
  return (set & Bit) ? (on & Bit) != 0 : DefaultMode(Bit);
}

// ---- TSyntaxRegexList

TSyntaxRegexList::TSyntaxRegexList(TSyntaxRegexList* APrev, TSyntaxRegexList* ANext)
    : PrevItem(APrev), NextItem(ANext) {
  // The new item hooks itself in between two neighbours. Either may be null at an end of the list.
  if (PrevItem) PrevItem->NextItem = this;
  if (NextItem) NextItem->PrevItem = this;
}

TSyntaxRegexList::~TSyntaxRegexList() {
  // Ties the neighbours to each other, so items can be destroyed in any order; the links own
  // nothing.
  if (PrevItem) PrevItem->NextItem = NextItem;
  if (NextItem) NextItem->PrevItem = PrevItem;
}

void TSyntaxRegexList::MoveBy(int32_t Delta) {
  TSyntaxRegex::MoveBy(Delta);
  ItemStart += Delta;
  ItemStop += Delta;
}

// ---- TRegexParserSyntax: the parse

TRegexParserSyntax::TRegexParserSyntax() : TRegexParserBase(true, false) {}

void TRegexParserSyntax::InitCharSize() {
  // The number of offset units in one character, by which handlers step back over escapes and
  // split runs. A buffer without a fixed width counts with its smallest width, never below 1, so
  // that a step always moves.
  CharSize = Data && Data->FixedCharWidth > 0 ? Data->FixedCharWidth : (Data ? std::max(1, Data->MinCharWidth) : 2);
}

void TRegexParserSyntax::ParseRegex(TVQEditorData* AData, int64_t Start, TSyntaxRegex* ATree, int64_t Stop) {
  ++ParseCount;
  Tree = ATree;
  Tree->IsRegex = true;
  Data = AData;
  InitCharSize();
  LastPos = Start;
  // The parser object is reused, so nothing from an earlier parse may be left in these fields.
  ClassClosed = InQuote = NegateProperty = false;
  PendingNamed.clear();
  Names.clear();
  // Clears the per-parse state on every way out, exceptions included, so that no pointer to the
  // caller's tree or buffer stays behind.
  struct TEnd {
    TRegexParserSyntax& P;
    ~TEnd() {
      P.Names.clear();
      P.PendingNamed.clear();
      P.Data = nullptr;
      P.Tree = nullptr;
      P.InQuote = P.ClassClosed = P.NegateProperty = false;
    }
  } end{*this};
  ParseRange(AData, Start, Stop);
  // A hyphen still waiting for the end of its range when the text stops, as in "[a-", is an
  // ordinary character.
  if (Tree->Current && Tree->Current->Kind == kRxClassRange) MakeLiteralHyphen(Tree->Current, false);
  // Named groups of "(?<name>" take their numbers after every other group, in the order they opened.
  for (TSyntaxRegexToken* t : PendingNamed) t->GroupNumber = ++Tree->GroupCount;
  // Has to come last, since a reference may point to a group opened later and the loop above has
  // only now completed the count. In "(?<n>a)(b)" group "b" is 1 and "n" is 2.
  CheckReferences(Tree->First);
}

void TRegexParserSyntax::CheckReferences(TSyntaxRegexToken* FirstToken) {
  for (TSyntaxRegexToken* t = FirstToken; t; t = TSyntaxRegex::NextInOrder(t)) {
    if (t->Kind != kRxBackref && t->Kind != kRxConditional) continue;
    // A number is compared with the final group count, a name with the names opened anywhere in
    // the regex.
    const bool missing =
        t->GroupNumber > Tree->GroupCount || (!t->GroupName.empty() && Names.find(t->GroupName) == Names.end());
    if (!missing) continue;
    bool ok = false;
    // A reference by number is offered as the number in decimal, so that the owner can resolve it.
    const std::u16string name = t->GroupName.empty() ? [&] {
      const std::string n = std::to_string(t->GroupNumber);
      return std::u16string(n.begin(), n.end());
    }()
                                                     : t->GroupName;
    if (OnCheckBackRef) OnCheckBackRef(name, false, ok);
    // Without a callback ok stays false, so the reference is marked as missing.
    if (!ok) t->Kind = t->Kind == kRxBackref ? kRxMissingGroup : kRxMissingCondition;
  }
}

// ---- Token building

TSyntaxRegexToken* TRegexParserSyntax::NewToken(uint8_t Kind) {
  TSyntaxRegexToken* t = Tree->MakeToken();
  t->Kind = Kind;
  // The token starts empty. The caller takes its opening length from LastPos first and then calls
  // EndAt, which moves LastPos.
  t->Start = t->Stop = static_cast<int32_t>(LastPos);
  TSyntaxRegexToken* cur = Tree->Current;
  if (!cur) {
    if (Tree->First) {  // defensive: append after the last top-level token
      TSyntaxRegexToken* last = Tree->First;
      while (last->Next) last = last->Next;
      last->Next = t;
      t->Prev = last;
    } else {
      Tree->First = t;
    }
  } else if (cur->IsOpenContainer() && !cur->FirstChild) {
    // Only the first token inside a container is linked here. Later ones find that first child, or
    // a sibling of it, in Current and are added beside it.
    cur->FirstChild = t;
    t->Parent = cur;
  } else {
    t->Prev = cur;
    t->Next = cur->Next;
    if (cur->Next) cur->Next->Prev = t;
    cur->Next = t;
    t->Parent = cur->Parent;
  }
  // A previous sibling already carries what the parent passed down, plus any modifier token since,
  // so the parent is asked only for its first child.
  if (t->Prev)
    TSyntaxRegex::ModesAfter(t->Prev, t->ModesSet, t->ModesOn);
  else if (t->Parent)
    TSyntaxRegex::ModesAt(t->Parent, t->ModesSet, t->ModesOn);
  Tree->Current = t;
  return t;
}

void TRegexParserSyntax::EndAt(TSyntaxRegexToken* Token, int64_t Pos) {
  // Stop and LastPos move together, which makes the next token begin exactly where this one ends.
  Token->Stop = static_cast<int32_t>(Pos);
  LastPos = Pos;
}

THookCode TRegexParserSyntax::Emit(uint8_t Kind, const TBackTrackInfo& s) {
  Add(Kind, s);
  return kRegexContinue;
}

TSyntaxRegexToken* TRegexParserSyntax::Add(uint8_t Kind, const TBackTrackInfo& s) {
  TSyntaxRegexToken* t = NewToken(Kind);
  EndAt(t, s.Pos.Offset);
  return t;
}

void TRegexParserSyntax::AddOrExtend(uint8_t Kind, const TBackTrackInfo& s, bool AfterRangeIsNew) {
  TSyntaxRegexToken* cur = Tree->Current;
  // With AfterRangeIsNew the end of a range stays a token of its own: in "[a-zxy]" the "z" is not
  // extended, and "xy" forms the next token.
  if (cur && cur->Kind == Kind && !(AfterRangeIsNew && cur->Prev && cur->Prev->Kind == kRxClassRange))
    EndAt(cur, s.Pos.Offset);
  else
    Add(Kind, s);
}

bool TRegexParserSyntax::FreeSpacingNow() const { return Tree->IsFreeSpacing(Tree->Current); }

void TRegexParserSyntax::FlushRange() {
  // Called before an item that cannot end a range. In "[a-\d]" the pending hyphen thus becomes a
  // literal.
  if (Tree->Current && Tree->Current->Kind == kRxClassRange) MakeLiteralHyphen(Tree->Current, false);
}

void TRegexParserSyntax::AddLiteralHyphen(const TBackTrackInfo& s) { Add(kRxClassLiteral, s); }

void TRegexParserSyntax::MakeLiteralHyphen(TSyntaxRegexToken* Token, bool) { Token->Kind = kRxClassLiteral; }

THookCode TRegexParserSyntax::SyntaxError(const TBackTrackInfo& s) {
  // Inside the outer class but behind a subtraction, everything up to the bracket is collected as
  // one kind of token, not as single errors.
  if (ClassDepth > 0 && ClassClosed) return AddAfterSubtraction(s);
  if (s.Pos.Offset > LastPos) {
    FlushRange();
    Add(kRxSyntaxError, s);
  } else if (Tree->Current) {
    // Nothing new was consumed, so the token made last is the one that takes the mark.
    Tree->Current->Kind = kRxSyntaxError;
  }
  return kRegexContinue;
}

THookCode TRegexParserSyntax::AddAfterSubtraction(const TBackTrackInfo& s) {
  TSyntaxRegexToken* cur = Tree->Current;
  if (cur && cur->Kind == kRxAfterSubtraction)
    EndAt(cur, s.Pos.Offset);
  else
    Add(kRxAfterSubtraction, s);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::AddQuantifier(int32_t Min, int32_t Max, const TBackTrackInfo& s) {
  const int64_t end = s.Pos.Offset;
  // A Max of -1 means no upper limit, so "{3,}" is valid and "{3,2}" is not.
  const bool invalidBounds = Max != -1 && Max < Min;
  TSyntaxRegexToken* cur = Tree->Current;
  TSyntaxRegexToken* q = cur;
  bool skipped = false;
  // Comments and free-spacing blanks do not separate an item from its quantifier: in "a +" the "+"
  // repeats "a". From here on q is the repeated item, while cur is the last token.
  while (q && !q->IsOpenContainer() && (q->Kind == kRxComment || q->Kind == kRxWhitespace)) {
    q = q->Prev;
    skipped = true;
  }
  if (!q) {
    // Reached when nothing, or nothing but comments and blanks, comes before the quantifier on
    // this level.
    Add(kRxBadQuantifier, s);
    return kRegexContinue;
  }
  // A closing length of exactly one character means a closed group without a quantifier. An open
  // group has 0 and a quantified one has more, so both fall through and end as bad quantifiers, as
  // do lookarounds.
  if ((q->Kind == kRxGroup || q->Kind == kRxConditional) && q->CloseLength == CharSize && q->Lookaround == 0) {
    if (!skipped && !invalidBounds) {
      // The quantifier becomes part of the group's closing part. With two units per character,
      // "(a)+" raises CloseLength from 2 to 4 and Stop from 6 to 8.
      q->CloseLength += static_cast<int32_t>(end - LastPos);
      EndAt(q, end);
      return kRegexContinue;
    }
    Add(invalidBounds ? kRxBadQuantifier : kRxQuantifier, s);
    return kRegexContinue;
  }
  if (!skipped && cur->Kind == kRxLiteral && cur->Stop - cur->Start > CharSize) {
    // The quantifier repeats only the last character of the run.
    const int64_t runEnd = cur->Stop;
    // The run is cut back and LastPos set to the cut before NewToken reads it. At one unit per
    // character, "abc+" becomes "ab" from 0 to 2, "c" from 2 to 3 and then the "+".
    cur->Stop -= CharSize;
    LastPos = cur->Stop;
    EndAt(NewToken(kRxLiteral), runEnd);
    Add(invalidBounds ? kRxBadQuantifier : kRxQuantifier, s);
    return kRegexContinue;
  }
  bool repeatable = false;
  switch (q->Kind) {
    case kRxLiteral:
    case kRxEscapedPunct:
    case kRxSpecial:
    case kRxOctal:
    case kRxHex:
    case kRxControl:
    case kRxClass:
    case kRxBackref: repeatable = true; break;
    // The six kinds from kRxCategory on are category, script and block, each plain and negated, as
    // PropertyToken numbers them.
    default: repeatable = q->Kind >= kRxCategory && q->Kind <= kRxCategory + 5;
  }
  Add(repeatable && !invalidBounds ? kRxQuantifier : kRxBadQuantifier, s);
  return kRegexContinue;
}

TSyntaxRegexToken* TRegexParserSyntax::OpenGroup(uint8_t Kind, const TBackTrackInfo& s) {
  TSyntaxRegexToken* t = NewToken(Kind);
  // Must be computed before EndAt moves LastPos to the end of the opening part.
  t->OpenLength = static_cast<int32_t>(s.Pos.Offset - LastPos);
  // Counts nesting from 0: in "((a))" the outer group has level 0 and the inner one 1.
  t->Level = t->Parent ? t->Parent->Level + 1 : 0;
  EndAt(t, s.Pos.Offset);
  return t;
}

// ---- Handlers outside classes

THookCode TRegexParserSyntax::HandleLiteral(const TBackTrackInfo& s) {
  AddOrExtend(kRxLiteral, s, false);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleLineBreak(const TBackTrackInfo& s) {
  // Under free spacing a line break is mere whitespace and joins the blanks around it; otherwise
  // it has a token of its own.
  if (FreeSpacingNow()) return HandleWhitespace(s);
  return Emit(kRxLineBreak, s);
}

THookCode TRegexParserSyntax::HandleDot(const TBackTrackInfo& s) { return Emit(kRxSpecial, s); }

THookCode TRegexParserSyntax::HandleCaret(const TBackTrackInfo& s) { return Emit(kRxAnchor, s); }

THookCode TRegexParserSyntax::HandleDollar(const TBackTrackInfo& s) { return Emit(kRxAnchor, s); }

THookCode TRegexParserSyntax::EndQuote(uint8_t TextKind, uint8_t EndKind, const TBackTrackInfo& s) {
  InQuote = false;
  // The quoted text ends two characters earlier, before the "\E". "\Qa+\E" gives three tokens, and
  // an empty quote gives no text token.
  const int64_t eStart = s.Pos.Offset - 2 * CharSize;
  if (eStart > LastPos) EndAt(NewToken(TextKind), eStart);
  return Emit(EndKind, s);
}

THookCode TRegexParserSyntax::HandleEscape(const TBackTrackInfo& s) {
  const int64_t pos = s.Pos.Offset;
  if (InQuote) return EndQuote(kRxLiteral, kRxSpecial, s);
  const char16_t c = CharBefore(pos);
  if (c == u'Q') {
    Add(kRxSpecial, s);
    InQuote = true;
  } else if (c == u'E') {
    // Without an open quote "\E" counts as literal text here, while HandleClassEscape makes it a
    // syntax error.
    Add(kRxLiteral, s);
  } else if (In(c, u"DSWXadefnrstvw")) {
    Add(kRxSpecial, s);
  } else if (In(c, u"ABGMYZbmyz")) {
    Add(kRxAnchor, s);
  } else if (IsPunctEscape(c)) {
    Add(kRxEscapedPunct, s);
  } else {
    Add(kRxSyntaxError, s);
  }
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleEscapeAtEnd(const TBackTrackInfo& s) {
  // A quote may run to the end of the text, so what is left is literal; outside a quote it is an
  // error.
  if (s.Pos.Offset > LastPos) Add(InQuote ? kRxLiteral : kRxSyntaxError, s);
  InQuote = false;
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleBackref(const TBackTrackInfo& s) {
  Add(kRxBackref, s)->GroupNumber = CharBefore(s.Pos.Offset) - u'0';
  return kRegexContinue;
}

// Each further digit joins the reference while enough groups were opened before it for the longer number to
// exist; from the first digit that does not, the digits are literal text.
THookCode TRegexParserSyntax::HandleBackrefDigits(const TBackTrackInfo& s) {
  if (s.Count == 0) return kRegexContinue;
  const std::u16string digits = TextBetween(LastPos, s.Pos.Offset);
  TSyntaxRegexToken* ref = Tree->Current;
  int64_t p = LastPos;
  for (char16_t c : digits) {
    p += CharSize;
    // With one group open, "\12" is reference 1 and a literal "2", because 1 is less than 10. With
    // ten open it becomes reference 12, which CheckReferences then compares with the final count.
    // The product is taken in 64 bits so that it cannot overflow.
    if (ref && ref->Kind == kRxBackref && int64_t{Tree->GroupCount} >= int64_t{ref->GroupNumber} * 10) {
      ref->GroupNumber = ref->GroupNumber * 10 + (c - u'0');
      EndAt(ref, p);
    } else {
      // Dropping ref makes all remaining digits literal, even if one more would pass the test.
      ref = nullptr;
      TSyntaxRegexToken* cur = Tree->Current;
      if (cur->Kind == kRxLiteral)
        EndAt(cur, p);
      else
        EndAt(NewToken(kRxLiteral), p);
    }
  }
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleNamedBackref(const TBackTrackInfo& s) {
  Add(kRxBackref, s)->GroupName = GroupText(NumberGroup);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleGroupPlaceholder(const TBackTrackInfo& s) {
  if (!OnCheckPlaceholder) return kRegexReject;
  TPlaceholderOptions options;
  std::u16string name;
  if (!options.ParsePlaceholder(TextBetween(LastPos, s.Pos.Offset), name) || name.size() < 8) return kRegexReject;
  // "%group12%" refers to group 12. Unlike in the replacement tokenizer, the reference is not
  // tested here but in CheckReferences after the parse.
  SetReferenceName(*Add(kRxBackref, s), name.substr(6, name.size() - 7));  // between "%group" and "%"
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleOctal(const TBackTrackInfo& s) { return Emit(kRxOctal, s); }

THookCode TRegexParserSyntax::HandleHexChar(const TBackTrackInfo& s) { return Emit(kRxHex, s); }

THookCode TRegexParserSyntax::HandleControlChar(const TBackTrackInfo& s) {
  if (s.Count == 0) return SyntaxError(s);
  return Emit(kRxControl, s);
}

THookCode TRegexParserSyntax::HandleAlternation(const TBackTrackInfo& s) {
  TSyntaxRegexToken* t = NewToken(kRxAlternation);
  if (TSyntaxRegexToken* parent = t->Parent) {
    // A conditional has two branches at most, so in "(?(1)a|b|c)" the second bar is an error.
    if (parent->Kind == kRxConditional && parent->HasAlternative) {
      t->Kind = kRxSyntaxError;
    } else {
      t->Level = parent->Level;
      parent->HasAlternative = true;
    }
  } else if (!t->Prev || t->Prev->Kind == kRxAlternation || t->Prev->Kind == kRxBadAlternation) {
    // On the top level a bar needs something before it: the bar of "|a" and the second one of
    // "a||b" are marked bad.
    t->Kind = kRxBadAlternation;
  }
  EndAt(t, s.Pos.Offset);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleQuestion(const TBackTrackInfo& s) { return AddQuantifier(0, 1, s); }

THookCode TRegexParserSyntax::HandleStar(const TBackTrackInfo& s) { return AddQuantifier(0, -1, s); }

THookCode TRegexParserSyntax::HandlePlus(const TBackTrackInfo& s) { return AddQuantifier(1, -1, s); }

THookCode TRegexParserSyntax::HandleInterval(const TBackTrackInfo& s) {
  const std::u16string text = TextBetween(LastPos, s.Pos.Offset);  // "{n}", "{n,}", "{n,m}"
  const size_t open = text.find(u'{');
  const size_t comma = text.find(u',');
  const std::u16string_view body(text);
  // DigitsValue stops at the first character that is not a digit, so the rest of the text can be
  // passed as it is: "{2,5}" yields 2 here and 5 below.
  const int32_t min = DigitsValue(body.substr(open + 1));
  int32_t max = min;
  // "{3}" keeps both limits at 3, and "{3,}" gets -1 for no upper limit.
  if (comma != std::u16string::npos)
    max = comma + 1 < text.size() && text[comma + 1] == u'}' ? -1 : DigitsValue(body.substr(comma + 1));
  return AddQuantifier(min, max, s);
}

THookCode TRegexParserSyntax::HandleLazy(const TBackTrackInfo& s) {
  TSyntaxRegexToken* cur = Tree->Current;
  if (!cur) return kRegexContinue;
  // A group's quantifier is already part of its closing length, so the suffix has to be added
  // there too. With two units per character, "(a)+?" goes from 4 to 6. Other tokens only move
  // their end.
  if (cur->Kind == kRxGroup || cur->Kind == kRxConditional)
    cur->CloseLength += static_cast<int32_t>(s.Pos.Offset - LastPos);
  EndAt(cur, s.Pos.Offset);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandlePossessive(const TBackTrackInfo& s) { return HandleLazy(s); }

// ---- Groups

THookCode TRegexParserSyntax::HandleGroupOpen(const TBackTrackInfo& s) {
  TSyntaxRegexToken* t = OpenGroup(kRxGroup, s);
  // Groups are numbered in the order they open, so in "((a)b)" the inner one is 2. Under explicit
  // capture a plain bracket gets no number.
  if (!Tree->IsExplicitCapture(t)) t->GroupNumber = ++Tree->GroupCount;
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleGroupUnknown(const TBackTrackInfo& s) { return SyntaxError(s); }

THookCode TRegexParserSyntax::HandleNonCapture(const TBackTrackInfo& s) {
  OpenGroup(kRxGroup, s);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::OpenLookaround(uint8_t Which, const TBackTrackInfo& s) {
  // Which is 1 for lookahead, 2 for negative lookahead, 3 for lookbehind and 4 for negative
  // lookbehind. AddQuantifier refuses to quantify a group where it is not 0.
  OpenGroup(kRxGroup, s)->Lookaround = Which;
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleLookahead(const TBackTrackInfo& s) { return OpenLookaround(1, s); }

THookCode TRegexParserSyntax::HandleNegLookahead(const TBackTrackInfo& s) { return OpenLookaround(2, s); }

THookCode TRegexParserSyntax::HandleLookbehind(const TBackTrackInfo& s) { return OpenLookaround(3, s); }

THookCode TRegexParserSyntax::HandleNegLookbehind(const TBackTrackInfo& s) { return OpenLookaround(4, s); }

THookCode TRegexParserSyntax::HandleNumberedNamedGroup(const TBackTrackInfo& s) {
  TSyntaxRegexToken* t = OpenGroup(kRxGroup, s);
  t->GroupName = GroupText(NameGroup);
  Names.insert(t->GroupName);
  // This form is numbered at once, in line with the plain groups; HandleNamedGroup puts its token
  // on PendingNamed for the end of the parse.
  t->GroupNumber = ++Tree->GroupCount;
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleNamedGroup(const TBackTrackInfo& s) {
  TSyntaxRegexToken* t = OpenGroup(kRxGroup, s);
  t->GroupName = GroupText(NameGroup);
  Names.insert(t->GroupName);
  PendingNamed.push_back(t);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleAtomic(const TBackTrackInfo& s) {
  OpenGroup(kRxGroup, s);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleModifierGroup(const TBackTrackInfo& s) {
  OpenGroup(kRxGroup, s)->Modifiers = GroupText(ModesGroup);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleGroupClose(const TBackTrackInfo& s) {
  TSyntaxRegexToken* cur = Tree->Current;
  TSyntaxRegexToken* g = nullptr;
  // For an empty group such as "()" Current is the group itself; otherwise Current is its last
  // child and the group is the parent.
  if (cur && (cur->Kind == kRxGroup || cur->Kind == kRxConditional) && cur->CloseLength == 0)
    g = cur;
  else if (cur)
    g = cur->Parent;
  // No group is open at this point, so the bracket is an error, as in "a)".
  if (!g || g->CloseLength != 0) {
    Add(kRxSyntaxError, s);
    return kRegexContinue;
  }
  g->CloseLength = static_cast<int32_t>(s.Pos.Offset - LastPos);
  EndAt(g, s.Pos.Offset);
  // Going back up to the group makes the next token its sibling and not one more child.
  Tree->Current = g;
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleModifiers(const TBackTrackInfo& s) {
  TSyntaxRegexToken* t = NewToken(kRxModifiers);
  t->Modifiers = GroupText(ModesGroup);
  // The opening part is "(?" and the closing part ")", with the letters in between.
  t->OpenLength = 2 * CharSize;
  t->CloseLength = CharSize;
  EndAt(t, s.Pos.Offset);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleConditionalRef(const TBackTrackInfo& s) {
  SetReferenceName(*OpenGroup(kRxConditional, s), GroupText(ConditionGroup));
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleConditional(const TBackTrackInfo& s) {
  OpenGroup(kRxConditional, s);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleComment(const TBackTrackInfo& s) {
  TSyntaxRegexToken* t = NewToken(kRxComment);
  t->OpenLength = 3 * CharSize;
  const int64_t pos = s.Pos.Offset;
  // A comment cut off by the end of the text has no closing part. "(?#a)" gets one character,
  // "(?#a" gets 0.
  t->CloseLength = pos - LastPos > 3 * CharSize && CharBefore(pos) == u')' ? CharSize : 0;
  EndAt(t, pos);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleCallout(const TBackTrackInfo& s) { return Emit(kRxCallout, s); }

// ---- Whitespace, comments, placeholders

THookCode TRegexParserSyntax::HandleWhitespace(const TBackTrackInfo& s) {
  if (!FreeSpacingNow()) return HandleLiteral(s);
  AddOrExtend(kRxWhitespace, s, false);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleGroupWhitespace(const TBackTrackInfo& s) {
  // An empty run is accepted in either mode, so a construct without blanks is not refused; real
  // blanks need free spacing.
  return s.Count > 0 && !FreeSpacingNow() ? kRegexReject : kRegexContinue;
}

THookCode TRegexParserSyntax::HandleSuffixWhitespace(const TBackTrackInfo& s) {
  return s.Count > 0 && !FreeSpacingNow() ? kRegexReject : kRegexContinue;
}

// Refused in both modes, so free spacing does not turn blanks inside a class into whitespace
// tokens.
THookCode TRegexParserSyntax::HandleClassWhitespace(const TBackTrackInfo&) { return kRegexReject; }

THookCode TRegexParserSyntax::HandleLineComment(const TBackTrackInfo& s) {
  if (!FreeSpacingNow()) return kRegexReject;
  return Emit(kRxComment, s);
}

THookCode TRegexParserSyntax::HandleClassLineComment(const TBackTrackInfo&) { return kRegexReject; }

THookCode TRegexParserSyntax::HandlePlaceholder(const TBackTrackInfo& s) {
  if (!OnCheckPlaceholder) return kRegexReject;
  bool ok = false;
  OnCheckPlaceholder(TextBetween(LastPos, s.Pos.Offset), ok);
  // Text the owner does not know gets no placeholder token, and LastPos stays in front of it.
  if (!ok) return kRegexReject;
  return Emit(kRxPlaceholder, s);
}

THookCode TRegexParserSyntax::HandleUnknownToken(const TBackTrackInfo& s) { return SyntaxError(s); }

// ---- Properties

THookCode TRegexParserSyntax::HandlePropertyNegate(const TBackTrackInfo& s) {
  if (s.Count > 0) NegateProperty = true;
  return kRegexContinue;
}

THookCode TRegexParserSyntax::PropertyToken(const TBackTrackInfo& s, bool Negated, bool InClass) {
  // The flag is used up here so that it cannot reach the next property. It sets the negation and
  // does not flip it, so "\P{^Lu}" is negated just like "\P{Lu}".
  if (NegateProperty) {
    Negated = true;
    NegateProperty = false;
  }
  const std::u16string name = GroupText(PropertyGroup);
  std::u16string lower = name;
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  // Only the POSIX test sees the shortened name, so "IsAlpha" matches "alpha"; the lookups below
  // get the name as written.
  if (lower.size() > 2 && lower.compare(0, 2, u"is") == 0) lower.erase(0, 2);
  uint8_t kind = kRxUnknownProperty;
  // Kinds are laid out in pairs from base: category 0 and 1, script 2 and 3, block 4 and 5, the
  // odd one negated. The first lookup that succeeds wins, and POSIX names have no negated kind.
  const uint8_t base = InClass ? kRxClassCategory : kRxCategory;
  if (IsPosixName(lower))
    kind = InClass ? kRxClassPosix : kRxSpecial;
  else if (LookupCategory(name) != 0)
    kind = base + (Negated ? 1 : 0);
  else if (LookupScript(name) != 0)
    kind = base + 2 + (Negated ? 1 : 0);
  else if (LookupBlock(name) != 0)
    kind = base + 4 + (Negated ? 1 : 0);
  if (InClass) FlushRange();
  return Emit(kind, s);
}

THookCode TRegexParserSyntax::HandleProperty(const TBackTrackInfo& s) { return PropertyToken(s, false, false); }

THookCode TRegexParserSyntax::HandleNegProperty(const TBackTrackInfo& s) { return PropertyToken(s, true, false); }

THookCode TRegexParserSyntax::HandleClassProperty(const TBackTrackInfo& s) { return PropertyToken(s, false, true); }

THookCode TRegexParserSyntax::HandleClassNegProperty(const TBackTrackInfo& s) { return PropertyToken(s, true, true); }

// ---- Character classes

THookCode TRegexParserSyntax::HandleClassOpen(const TBackTrackInfo& s) {
  ++ClassDepth;
  ClassClosed = false;
  TSyntaxRegexToken* t = NewToken(kRxClass);
  t->OpenLength = static_cast<int32_t>(s.Pos.Offset - LastPos);
  EndAt(t, s.Pos.Offset);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleClassNegate(const TBackTrackInfo& s) {
  if (s.Count == 0) return kRegexContinue;
  if (ClassClosed) return AddAfterSubtraction(s);
  TSyntaxRegexToken* cls = Tree->Current;
  if (cls && cls->IsOpenContainer()) {
    // The "^" joins the opening part of the class, so "[^" counts as two characters and the first
    // item starts behind it.
    cls->OpenLength += static_cast<int32_t>(s.Pos.Offset - LastPos);
    EndAt(cls, s.Pos.Offset);
  }
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleClassChar(const TBackTrackInfo& s) {
  // Nothing was read and nothing is pending, so adding here would make an empty token.
  if (s.Count == 0 && s.Pos.Offset == LastPos) return kRegexContinue;
  if (ClassClosed) return AddAfterSubtraction(s);
  AddOrExtend(kRxClassLiteral, s, true);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleClassEscape(const TBackTrackInfo& s) {
  if (ClassClosed) return AddAfterSubtraction(s);
  const int64_t pos = s.Pos.Offset;
  if (InQuote) return EndQuote(kRxClassLiteral, kRxClassEscape, s);
  const char16_t c = CharBefore(pos);
  if (In(c, u"DSWdsw")) {
    // A shorthand stands for many characters and cannot end a range, so a waiting hyphen becomes
    // literal first. The single-character escapes below leave it alone, which keeps "[a-\n]" a
    // range.
    FlushRange();
    Add(kRxClassShorthand, s);
  } else if (c == u'Q') {
    Add(kRxClassEscape, s);
    InQuote = true;
  } else if (c != u'E' && (IsPunctEscape(c) || In(c, u"abefnrtv"))) {
    Add(kRxClassEscape, s);
  } else {
    FlushRange();
    Add(kRxSyntaxError, s);
  }
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleClassEscapeAtEnd(const TBackTrackInfo& s) {
  if (ClassClosed) return AddAfterSubtraction(s);
  if (s.Pos.Offset > LastPos) {
    if (InQuote) {
      Add(kRxClassLiteral, s);
    } else {
      // In "[a-\" the backslash was to be the end of the range, so the hyphen is marked as an
      // error along with it.
      if (Tree->Current && Tree->Current->Kind == kRxClassRange) Tree->Current->Kind = kRxSyntaxError;
      Add(kRxSyntaxError, s);
    }
  }
  InQuote = false;
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleClassOctal(const TBackTrackInfo& s) {
  if (ClassClosed) return AddAfterSubtraction(s);
  return Emit(kRxClassEscape, s);
}

THookCode TRegexParserSyntax::HandleClassHexChar(const TBackTrackInfo& s) { return HandleClassOctal(s); }

THookCode TRegexParserSyntax::HandleClassControlChar(const TBackTrackInfo& s) {
  if (ClassClosed) return AddAfterSubtraction(s);
  if (s.Count == 0) return SyntaxError(s);
  return Emit(kRxClassEscape, s);
}

THookCode TRegexParserSyntax::HandleClassHyphen(const TBackTrackInfo& s) {
  if (ClassClosed) return AddAfterSubtraction(s);
  TSyntaxRegexToken* cur = Tree->Current;
  // A range that has both ends cannot start another: the second hyphen of "[a-z-9]" is literal. In
  // "[a--]" the second hyphen is itself the end of the range.
  if (cur->Kind == kRxClassRange || (!cur->IsOpenContainer() && cur->Prev && cur->Prev->Kind == kRxClassRange)) {
    Add(kRxClassLiteral, s);  // after a complete range
  } else if (cur->Kind == kRxClassLiteral) {
    // In "[abc-e]" the run is split into "ab" and "c", so that the token before the hyphen is just
    // the start of the range.
    if (cur->Stop - cur->Start > CharSize) {
      // The range starts at the run's last character, which stands alone.
      const int64_t runEnd = cur->Stop;
      cur->Stop -= CharSize;
      LastPos = cur->Stop;
      EndAt(NewToken(kRxClassLiteral), runEnd);
    }
    Add(kRxClassRange, s);
  } else if (cur->Kind == kRxClassEscape) {
    Add(kRxClassRange, s);
  } else if (cur->Kind == kRxSyntaxError) {
    Add(kRxSyntaxError, s);
  } else {
    // At the start of a class, or behind an item that cannot start a range, as in "[\d-x]", the
    // hyphen stands for itself.
    AddLiteralHyphen(s);
  }
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleClassSubtract(const TBackTrackInfo& s) {
  if (ClassClosed) return AddAfterSubtraction(s);
  FlushRange();
  // The subtracted class counts as one more level, which its own closing bracket takes off again.
  ++ClassDepth;
  TSyntaxRegexToken* t = NewToken(kRxSubtraction);
  t->OpenLength = static_cast<int32_t>(s.Pos.Offset - LastPos);
  EndAt(t, s.Pos.Offset);
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleClassClose(const TBackTrackInfo& s) {
  TSyntaxRegexToken* cur = Tree->Current;
  // A hyphen right before the bracket, as in "[a-]", has no range end and is literal.
  if (cur && cur->Kind == kRxClassRange) MakeLiteralHyphen(cur, true);
  TSyntaxRegexToken* c = cur && cur->IsOpenContainer() ? cur : (cur ? cur->Parent : nullptr);
  if (ClassDepth > 0) --ClassDepth;
  // If ClassDepth is still above 0, an inner class has just ended and the outer one waits for its
  // bracket. In "[a-z-[aeiou]x]" the "x" therefore becomes kRxAfterSubtraction.
  ClassClosed = true;
  if (!c || !c->IsOpenContainer()) {
    Add(kRxSyntaxError, s);
    return kRegexContinue;
  }
  c->CloseLength = static_cast<int32_t>(s.Pos.Offset - LastPos);
  EndAt(c, s.Pos.Offset);
  // Makes the closed class the current token, so that what follows is linked beside it. After a
  // subtraction, the next closing bracket finds the outer class as its parent.
  Tree->Current = c;
  return kRegexContinue;
}

THookCode TRegexParserSyntax::HandleClassPosix(const TBackTrackInfo& s) {
  const std::u16string text = TextBetween(LastPos, s.Pos.Offset);  // "[:name:]", "[.x.]", "[=x=]"
  // Five characters leave room for a name of one between "[:" and ":]". "[:alpha:]" has nine, so
  // substr(2, 5) gives "alpha"; the forms with "." and "=" fail the colon test and are marked
  // kRxBadPosix.
  const bool known =
      text.size() >= 5 && text[1] == u':' && IsPosixName(std::u16string_view(text).substr(2, text.size() - 4));
  FlushRange();
  Add(known ? kRxClassPosix : kRxBadPosix, s);
  return kRegexContinue;
}

// ---- The shared instances

TRegexParserSyntax& SharedRegexParserSyntax() {
  // Created on first use. Position, tree and flags live in the object during a parse, so
  // ParseRegex must not be entered again before it returns, neither from another thread nor from a
  // callback.
  static TRegexParserSyntax parser;
  return parser;
}
