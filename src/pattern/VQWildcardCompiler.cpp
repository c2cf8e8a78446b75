// The wildcard compiler's handlers: nodes for literals, "?", "*", spaces, classes and placeholders, the
// merging of equal neighbours ("**" is one node), anchors, and the list form with tagged items.
#include "pattern/VQPatternPlaceholder.h"
#include "pattern/VQRegexProperties.h"
#include "pattern/VQWildcardParser.h"
#include "platform/scopeguard.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

constexpr uint32_t kPdToCnCategories = 0x3FFFF000;  // bits 12 (Pd) to 29 (Cn)

// Compares what two nodes match and leaves their repeat counts to AppendToken, which adds them up.
// A node with a callback or a child is not extended, so whatever hangs on it keeps its meaning.
// Text runs, anchors and placeholders fall to the default and stay separate nodes.
bool SameThing(const TPatternToken* a, const TPatternToken* b) {
  if (a->OnMatched || a->Child || a->Negated != b->Negated) return false;
  const TTokenKind kind = a->Kind();
  if (kind != b->Kind()) return false;
  switch (kind) {
    case TTokenKind::Char: return a->Char == b->Char && a->IgnoreCase == b->IgnoreCase;
    // The pointer test settles shared sets at once; sets built for a "[...]" class have to be
    // compared by content.
    case TTokenKind::Class: return a->CharSet == b->CharSet || a->CharSet->SameAs(*b->CharSet);
    case TTokenKind::Categories: return a->Categories == b->Categories;
    case TTokenKind::AnyChar: return true;
    default: return false;
  }
}

int32_t AddCounts(int32_t a, int32_t b) {
  if (a == kUnboundedCount || b == kUnboundedCount) return kUnboundedCount;
  const int64_t sum = static_cast<int64_t>(a) + b;
  return sum >= kUnboundedCount ? kUnboundedCount : static_cast<int32_t>(sum);
}

}  // namespace

TWildcardParser::TWildcardParser(bool allowPlaceholders, bool maskSyntax)
    : TWildcardParserBase(allowPlaceholders, maskSyntax) {}

TWildcardParser::~TWildcardParser() = default;

// ---- One wildcard

std::unique_ptr<TPattern> TWildcardParser::ParseString(std::u16string_view wildcard) {
  TVQEditorDataUnicodeString data{std::u16string(wildcard)};
  return Parse(&data, 0, data.Size);
}

std::unique_ptr<TPattern> TWildcardParser::Parse(TVQEditorData* data, int64_t startPos, int64_t endPos) {
  ResetParseState();
  // Runs on return and on a throw alike. On success the pattern has already been moved into the
  // result, so the reset clears only the leftover state.
  const plat::TScopeExit reset([this] { ResetParseState(); });
  BeginList();
  TPatternToken* const anchor = LastToken;
  CurrentPos.Offset = startPos;
  data->InitPos(CurrentPos);
  ParseRange(data, startPos, endPos);
  CheckClassClosed(endPos);
  // anchor->Next is read before the end anchor is linked, so it is the wildcard's own first node,
  // or null for an empty wildcard.
  AppendEndAnchor(anchor->Next);
  Pattern->Finish();
  return std::move(Pattern);
}

// LastToken points into the pattern and has to be cleared along with it, or the next AppendToken
// would write to a freed node.
void TWildcardParser::ResetParseState() {
  Pattern.reset();
  LastToken = nullptr;
  HasPendingChar = RangePending = ClassNegated = false;
  ClassSet.reset();
  InClass = false;
  Data = nullptr;
}

void TWildcardParser::BeginList() {
  Pattern = std::make_unique<TPattern>();
  TPatternToken* anchor = nullptr;
  switch (Options.Anchoring) {
    case kWildcardAnchorLines: anchor = TPatternToken::CreateLineStart(); break;
    case kWildcardAnchorTerms: anchor = TPatternToken::CreateTermBoundary(kWordStart); break;
    case kWildcardAnchorWords: anchor = TPatternToken::CreateWordBoundary(kWordStart); break;
    // No anchoring: an empty root that the items hang off, so a match may start anywhere.
    case kWildcardAnchorNone: anchor = TPatternToken::Create(); break;
    default: anchor = TPatternToken::CreateSubjectEdge(true); Pattern->Anchored = true;
  }
  // With LastToken on the root, the first node of a single wildcard is simply linked behind it.
  Pattern->Root = LastToken = anchor;
}

void TWildcardParser::AppendEndAnchor(TPatternToken* itemFirst) {
  switch (Options.Anchoring) {
    case kWildcardAnchorSubject: AppendToken(TPatternToken::CreateSubjectEdge(false)); return;
    case kWildcardAnchorLines: AppendToken(TPatternToken::CreateLineEnd()); return;
    case kWildcardAnchorTerms: AppendToken(TPatternToken::CreateTermBoundary(kWordEnd)); return;
    case kWildcardAnchorWords: AppendToken(TPatternToken::CreateWordBoundary(kWordEnd)); return;
    default:
      // No end anchor: a trailing "*" takes all it can, and a lone "?" or "*" must match something.
      if (!itemFirst) return;
      // Lazy repeats stop as early as they can, so with nothing after it the "*" of "a*" would
      // match no characters at all.
      LastToken->Lazy = false;
      if (LastToken == itemFirst && LastToken->MinCount == 0) LastToken->MinCount = 1;
  }
}

// InClass is still set here only if the text ran out before a closing "]". For "ab[cd" the error
// covers bytes 4 to 10 and the message quotes "[cd".
void TWildcardParser::CheckClassClosed(int64_t endPos) {
  if (!InClass) return;
  std::u16string message = u"The character class ";
  message += TextBetween(ClassStart, endPos);
  message += u" does not have a closing bracket";
  throw EWildcardParser(std::move(message), ClassStart, endPos);
}

// Lazy where a greedy repeat could run past the nearest end anchor: with line anchors only the
// "any" scope can cross a line break, and with word anchors each scope wider than word characters
// can leave the word. With subject anchors the end is fixed, so greedy repeats reach the same end.
bool TWildcardParser::RepeatsLazily() const {
  switch (Options.Anchoring) {
    case kWildcardAnchorNone: return true;
    case kWildcardAnchorLines: return Options.WildcardScope == kWildcardScopeAny;
    case kWildcardAnchorTerms:
      return Options.WildcardScope == kWildcardScopeNonSpace || Options.WildcardScope == kWildcardScopeWordChars;
    case kWildcardAnchorWords: return Options.WildcardScope < kWildcardScopeWordChars;
    default: return false;
  }
}

// Takes over node: it is either linked into the pattern or deleted after a merge, so callers must
// not touch it afterwards. BeginList must have set LastToken first.
void TWildcardParser::AppendToken(TPatternToken* node) {
  if (LastToken && SameThing(LastToken, node)) {
    LastToken->MinCount = AddCounts(LastToken->MinCount, node->MinCount);
    LastToken->MaxCount = AddCounts(LastToken->MaxCount, node->MaxCount);
    // Laziness is worked out again from the summed counts, since a fixed count leaves nothing to
    // choose.
    LastToken->Lazy = LastToken->MinCount != LastToken->MaxCount && RepeatsLazily();
    delete node;
    return;
  }
  LastToken->Next = node;
  LastToken = node;
}

// ---- Handlers

TPatternToken* TWildcardParser::CreateLiteral(char16_t c) {
  if (c == 0) return TPatternToken::CreateClass(TPatternChar::Create(0).release(), false);
  return TPatternToken::CreateChar(c, false, Options.CaseInsensitive);
}

THookCode TWildcardParser::HandleLiteral(const TBackTrackInfo& s) {
  AppendToken(CreateLiteral(CharBefore(s.Pos.Offset)));
  return Accept(s);
}

// CurrentPos still marks the end of the previous token, so the run is the text from there to
// s.Pos. In the two non-literal modes its length becomes the minimum: three spaces match three or
// more characters.
THookCode TWildcardParser::HandleSpaces(const TBackTrackInfo& s) {
  const std::u16string run = TextBetween(CurrentPos.Offset, s.Pos.Offset);
  const int32_t length = static_cast<int32_t>(run.size());
  TPatternToken* node = nullptr;
  switch (Options.SpaceMode) {
    case kWildcardSpacesWhitespace:
      node = TPatternToken::CreateClass(SharedCharSet(TSharedCharSet::Whitespace), false);
      break;
    case kWildcardSpacesNonWord: node = TPatternToken::CreateCategories(kPdToCnCategories); break;
    default:
      // A single space becomes a Char node, which can merge with an equal neighbour; a Text node
      // can't.
      node = run.size() == 1 ? TPatternToken::CreateChar(run[0], false, false) : TPatternToken::CreateText(run, false);
  }
  if (Options.SpaceMode != kWildcardSpacesLiteral) node->SetRepeat(length, kUnboundedCount, false, false);
  AppendToken(node);
  return Accept(s);
}

// Only mask syntax reads line breaks apart; a plain wildcard list has no use for them but keeps them.
THookCode TWildcardParser::HandleLineBreaks(const TBackTrackInfo& s) {
  // One node per character, so equal neighbours such as LF LF merge while CR LF stays two nodes.
  for (char16_t c : TextBetween(CurrentPos.Offset, s.Pos.Offset)) AppendToken(CreateLiteral(c));
  return Accept(s);
}

// The minimum is 0 for "?" as well as "*", so "a?b" matches both "ab" and "axb". Neighbouring
// wildcards have the same scope and merge in AppendToken.
void TWildcardParser::RepeatAny(const TBackTrackInfo& s, int32_t max) {
  TPatternToken* node = nullptr;
  switch (Options.WildcardScope) {
    case kWildcardScopeLine: node = TPatternToken::CreateClass(SharedCharSet(TSharedCharSet::LineBreaks), true); break;
    case kWildcardScopeNonSpace:
      node = TPatternToken::CreateClass(SharedCharSet(TSharedCharSet::Whitespace), true);
      break;
    case kWildcardScopeWordChars: node = TPatternToken::CreateCategories(kWordCategoryMask); break;
    default: node = TPatternToken::CreateAnyChar();
  }
  node->SetRepeat(0, max, RepeatsLazily(), false);
  AppendToken(node);
  Accept(s);
}

THookCode TWildcardParser::HandleQuestion(const TBackTrackInfo& s) {
  RepeatAny(s, 1);
  return kRegexContinue;
}

THookCode TWildcardParser::HandleStar(const TBackTrackInfo& s) {
  RepeatAny(s, kUnboundedCount);
  return kRegexContinue;
}

THookCode TWildcardParser::HandlePlaceholder(const TBackTrackInfo& s) {
  TPatternPlaceholder* placeholder = CreatePlaceholder(TextBetween(CurrentPos.Offset, s.Pos.Offset));
  // Nothing has been appended and CurrentPos has not moved, so a later alternative can read the
  // same "%" again.
  if (!placeholder) return kRegexReject;  // the "%" is an ordinary character
  AppendToken(TPatternToken::CreatePlaceholder(placeholder, Options.CaseInsensitive));
  return Accept(s);
}

// ---- Classes

THookCode TWildcardParser::HandleClassOpen(const TBackTrackInfo& s) {
  // Makes InClassSyntax() true, which moves the frame to the class syntax until HandleClassClose
  // clears it.
  InClass = true;
  ClassNegated = HasPendingChar = RangePending = false;
  ClassSet.reset();
  // Taken before Accept moves CurrentPos, so it is the offset of the "[" itself.
  ClassStart = CurrentPos.Offset;
  return Accept(s);
}

THookCode TWildcardParser::HandleClassNegate(const TBackTrackInfo& s) {
  if (s.Count > 0) ClassNegated = true;
  return Accept(s);
}

void TWildcardParser::ClassInclude(char16_t c) {
  if (!ClassSet)
    ClassSet = TPatternChar::Create(c);
  else
    ClassSet->Include(c);
}

// A member is held back in PendingChar until the next token, because a "-" may still turn it into
// the start of a range. In "[a-cx]" the "a" moves to RangeStart, "c" completes the range, and "x"
// waits until the class closes.
void TWildcardParser::ClassFlush() {
  if (HasPendingChar) ClassInclude(PendingChar);
  HasPendingChar = false;
}

THookCode TWildcardParser::HandleClassChar(const TBackTrackInfo& s) {
  if (s.Count == 0) return kRegexContinue;  // the optional leading member was not there
  ClassFlush();
  PendingChar = CharBefore(s.Pos.Offset);
  HasPendingChar = true;
  if (RangePending) {
    RangePending = HasPendingChar = false;
    // "[z-a]" raises the error, with offsets covering the end character only; "[a-a]" is accepted
    // as a range of one.
    if (PendingChar < RangeStart)
      throw EWildcardParser(
          u"Inverted character class ranges are not supported.  Specify the character with the lowest ASCII/Unicode "
          u"index first.",
          CurrentPos.Offset, s.Pos.Offset);
    std::unique_ptr<TPatternChar> range = TPatternChar::CreateRange(RangeStart, PendingChar);
    ClassSet = ClassSet ? ClassSet->Union(*range) : std::move(range);
  }
  return Accept(s);
}

THookCode TWildcardParser::HandleClassHyphen(const TBackTrackInfo& s) {
  if (RangePending) return HandleClassChar(s);  // "-" ends the range ("[!--]")
  if (HasPendingChar) {
    RangeStart = PendingChar;
    RangePending = true;
    HasPendingChar = false;
    return Accept(s);
  }
  // No member is waiting, as after a finished range: in "[a-c-e]" the second "-" is a plain
  // member, and so is "e".
  PendingChar = u'-';
  HasPendingChar = true;
  return Accept(s);
}

THookCode TWildcardParser::HandleClassClose(const TBackTrackInfo& s) {
  InClass = false;
  TPatternToken* node = nullptr;
  // A class with one member, such as "[a]" or "[!a]", becomes a Char node, so "[a]" can merge with
  // a literal "a" beside it.
  if (!ClassSet && HasPendingChar && !RangePending) {
    node = TPatternToken::CreateChar(PendingChar, ClassNegated, Options.CaseInsensitive);
    if (PendingChar == 0) {
      delete node;
      node = TPatternToken::CreateClass(TPatternChar::Create(0).release(), ClassNegated);
    }
  } else {
    ClassFlush();
    if (RangePending) {
      // A range start without an end: the start and "-" are plain members ("[a-]").
      ClassInclude(u'-');
      ClassInclude(RangeStart);
    }
    if (!ClassSet) ClassSet = std::make_unique<TPatternChar>();
    // Done once all members and ranges are in, so that it covers the whole set; the Char branch
    // passes the option to the node instead.
    if (Options.CaseInsensitive) ClassSet = ClassSet->SameLowercase();
    node = TPatternToken::CreateClass(ClassSet.release(), ClassNegated);
  }
  HasPendingChar = RangePending = ClassNegated = false;
  AppendToken(node);
  return Accept(s);
}

// ---- Lists

void TWildcardParserMulti::AddWildcardString(std::u16string_view wildcard, void* tag, TPatternTokenCallback callback) {
  TVQEditorDataUnicodeString data{std::u16string(wildcard)};
  AddWildcard(&data, 0, data.Size, tag, callback);
}

void TWildcardParserMulti::AddWildcard(TVQEditorData* data, int64_t startPos, int64_t endPos, void* tag,
                                       TPatternTokenCallback callback) {
  Tag = tag;
  Callback = callback;
  ParseList(data, startPos, endPos, true);
}

void TWildcardParserMulti::ParseList(TVQEditorData* data, int64_t startPos, int64_t endPos, bool endEmptyItem) {
  // Resets only on an exception. After success the pattern and the item chain must survive for the
  // next wildcard of the list.
  const plat::TScopeFailure reset([this] { ResetParseState(); });
  // The start anchor is made once, from the options at the first call, whereas each end anchor
  // follows the options of its own item. Anchoring should therefore stay the same throughout a
  // list.
  if (!Pattern)
    BeginList();
  else
    NewItem = true;
  CurrentPos.Offset = startPos;
  data->InitPos(CurrentPos);
  ParseRange(data, startPos, endPos);
  CheckClassClosed(endPos);
  if (endEmptyItem || ItemFirst) EndItem();
  // The parser outlives the call but the buffer may not: AddWildcardString passes a local one.
  Data = nullptr;
}

std::unique_ptr<TPattern> TWildcardParserMulti::FinishPattern() {
  // Moved out before the reset, which would otherwise free it; the reset then drops the item
  // pointers into the pattern that now belongs to the caller.
  std::unique_ptr<TPattern> result = std::move(Pattern);
  ResetParseState();
  if (result) result->Finish();
  return result;
}

void TWildcardParserMulti::ResetParseState() {
  TWildcardParser::ResetParseState();
  ItemFirst = PrevItemFirst = ItemPrevFirst = nullptr;
  NewItem = false;
}

// An item's first node skips the merge in the base method, so it never melts into the end of the
// previous item. For "ab" and "cd" the root leads to "a", whose Next is "b" and whose Alternative
// is "c".
void TWildcardParserMulti::AppendToken(TPatternToken* node) {
  if (ItemFirst && !NewItem) {
    TWildcardParser::AppendToken(node);
    return;
  }
  // The item's first node: an alternative of the previous item's first node, or the first after the root.
  if (PrevItemFirst)
    PrevItemFirst->Alternative = node;
  else
    Pattern->Root->Next = node;
  ItemPrevFirst = PrevItemFirst;
  ItemFirst = LastToken = node;
  NewItem = false;
}

void TWildcardParserMulti::EndItem() {
  // Must come first, so that LastToken is the item's final node when the callback is attached. An
  // empty item with an end anchor gets that anchor as its first node and is kept; without
  // anchoring ItemFirst stays null, and the next item chains to the last one kept.
  AppendEndAnchor(ItemFirst);
  if (ItemFirst) {
    LastToken->OnMatched = Callback;
    LastToken->Tag = Tag;
    PrevItemFirst = ItemFirst;
  }
  ItemFirst = nullptr;
  NewItem = true;
}
