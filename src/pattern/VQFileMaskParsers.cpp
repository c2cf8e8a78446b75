// The two mask compilers: wildcard and regular-expression mask lists split at their separators, "/" and "\"
// read as the folder separator, and masks with a separator routed to the path pattern.
#include <algorithm>
#include <unordered_map>

#include "pattern/VQFileMasks.h"
#include "pattern/VQPatternWalk.h"
#include "pattern/VQRegexNumbers.h"
#include "platform/scopeguard.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

bool IsSlash(char16_t c) { return c == u'/' || c == u'\\'; }
char16_t OtherSlash(char16_t c) { return c == u'/' ? u'\\' : u'/'; }
bool IsMaskSeparator(char16_t c) { return c == u';' || c == u',' || c == u':'; }

// Chains top-level alternatives; the first is returned.
TPatternToken* ChainAlternatives(const std::vector<TPatternToken*>& alts) {
  // Only the links between neighbours are written. The last token keeps its own Alternative, so
  // the caller must have cleared it, as FinishMasks does, or the chain would run on.
  for (size_t i = 0; i + 1 < alts.size(); ++i) alts[i]->Alternative = alts[i + 1];
  return alts.empty() ? nullptr : alts.front();
}

// Makes every group that the graph of pattern refers to one of pattern's own: a group owned by another
// pattern (the name pattern the masks were parsed into) is replaced by a new group with its name and number.
void AdoptGroups(TPattern& pattern) {
  std::unordered_map<TPatternGroup*, TPatternGroup*> mapped;
  auto own = [&](TPatternGroup*& g) {
    if (!g) return;
    // The unnamed group 0 is not copied; references to it are pointed at the target pattern's
    // Groups instead.
    if (g->Number == 0 && g->Name.empty()) {
      g = pattern.Groups;
      return;
    }
    // The map gives each foreign group one copy, so a capture and a back reference that shared a
    // group before still share one afterwards.
    auto it = mapped.find(g);
    if (it == mapped.end()) {
      auto* copy = new TPatternGroup(g->Name, g->Number);
      copy->Used = g->Used;
      pattern.AddGroup(copy);
      if (!copy->Name.empty()) pattern.AddNamedGroup(copy);
      it = mapped.emplace(g, copy).first;
    }
    g = it->second;
  };
  patternwalk::WalkReachable(pattern.Root, patternwalk::kAlternativeFirst, [&](TPatternToken& t) {
    own(t.CaptureGroup);
    own(t.BackRef);
    own(t.Condition);
  });
}

}  // namespace

// Builds the set of both slashes on the first call and returns that same object from then on,
// marked Shared because many class tokens are created from it.
TPatternChar* FolderSeparatorSet() {
  static TPatternChar* const set = [] {
    TPatternChar* s = TPatternChar::CreateFromChars(u"/\\").release();
    s->Shared = true;
    return s;
  }();
  return set;
}

// ---- Wildcard masks

TWildcardParserMask::TWildcardParserMask(bool allowPlaceholders) : TWildcardParserMulti(allowPlaceholders, true) {}

void TWildcardParserMask::AddMasks(std::u16string_view text, void* tag, TPatternTokenCallback::Function callback,
                                   void* callbackObject) {
  // The text is copied into data that lives only for this call; the range overload below parses
  // the whole of it.
  TVQEditorDataUnicodeString data{std::u16string(text)};
  AddMasks(&data, 0, data.Size, tag, callback, callbackObject);
}

void TWildcardParserMask::AddMasks(TVQEditorData* data, int64_t startPos, int64_t endPos, void* tag,
                                   TPatternTokenCallback::Function callback, void* callbackObject) {
  Options.CaseInsensitive = true;
  Options.WildcardScope = kWildcardScopeAny;
  Options.SpaceMode = kWildcardSpacesLiteral;
  Options.Anchoring = kWildcardAnchorSubject;
  Tag = tag;
  Callback = {callback, callbackObject};
  // A quote left open or a slash seen in an earlier list must not affect this one. The masks
  // gathered so far are kept, so several lists can be added before FinishMasks.
  HasPath = Quoted = false;
  ParseList(data, startPos, endPos, false);
}

void TWildcardParserMask::FinishMasks(std::unique_ptr<TPattern>& namePattern, std::unique_ptr<TPattern>& pathPattern) {
  namePattern.reset();
  pathPattern = std::move(PathPattern);
  if (Pattern && Pattern->Root->Next) namePattern = std::move(Pattern);
  ResetParseState();
  if (namePattern) namePattern->Finish();
  if (pathPattern) pathPattern->Finish();
}

void TWildcardParserMask::ResetParseState() {
  TWildcardParserMulti::ResetParseState();
  PathPattern.reset();
  // PathTail points into the pattern just freed, so the two are always cleared together.
  PathTail = nullptr;
  HasPath = Quoted = false;
}

// Sorts one literal character: a quote only toggles Quoted and adds no token, a separator outside
// quotes ends the mask, and a slash becomes the two-slash class even inside quotes. While NewItem
// is set, a separator is not a split but falls through to a literal character.
THookCode TWildcardParserMask::HandleLiteral(const TBackTrackInfo& s) {
  const char16_t c = CharBefore(s.Pos.Offset);
  if (c == 0) return Accept(s);
  if (c == u'"') {
    Quoted = !Quoted;
    return Accept(s);
  }
  if (!Quoted && IsMaskSeparator(c) && !NewItem) {
    EndItem();
    return Accept(s);
  }
  if (IsSlash(c)) {
    AppendToken(TPatternToken::CreateClass(FolderSeparatorSet(), false));
    HasPath = true;
    return Accept(s);
  }
  AppendToken(TPatternToken::CreateChar(c, false, true));
  return Accept(s);
}

// Spaces before a mask's first character are layout ("*.txt, *.doc"), unless quoted.
THookCode TWildcardParserMask::HandleSpaces(const TBackTrackInfo& s) {
  if (!Quoted && !ItemFirst) return Accept(s);
  return TWildcardParserMulti::HandleSpaces(s);
}

THookCode TWildcardParserMask::HandleLineBreaks(const TBackTrackInfo& s) {
  if (!NewItem) EndItem();
  // A quote that was never closed ends with its line, so it cannot swallow the separators of the
  // next one.
  Quoted = false;
  return Accept(s);
}

THookCode TWildcardParserMask::HandleClassChar(const TBackTrackInfo& s) {
  const THookCode result = TWildcardParserMulti::HandleClassChar(s);
  const char16_t c = s.Count > 0 ? CharBefore(s.Pos.Offset) : 0;
  if (IsSlash(c)) {
    // The inherited handler has dealt with the character itself; adding its counterpart makes
    // "[a/]" accept "a", "/" and "\".
    ClassInclude(OtherSlash(c));
    HasPath = true;
  }
  return result;
}

void TWildcardParserMask::EndItem() {
  TWildcardParserMulti::EndItem();
  const bool hasPath = HasPath;
  // Cleared before the early return, so the next mask starts without the flag in either case.
  HasPath = false;
  if (!hasPath || !PrevItemFirst) return;
  // Move the mask out of the name pattern: it was the last alternative there.
  TPatternToken* mask = PrevItemFirst;
  if (ItemPrevFirst)
    ItemPrevFirst->Alternative = nullptr;
  else
    Pattern->Root->Next = nullptr;
  // Step back to the mask before, since the moved one no longer belongs to the name pattern.
  PrevItemFirst = ItemPrevFirst;
  // The path pattern is made only when the first path mask turns up, so without one FinishMasks
  // returns null for it. Later path masks are appended through PathTail, in the order they were
  // written.
  if (!PathPattern) {
    PathPattern = std::make_unique<TPattern>();
    PathPattern->Root = TPatternToken::CreateSubjectEdge(true);
    PathPattern->Anchored = true;
  }
  if (PathTail)
    PathTail->Alternative = mask;
  else
    PathPattern->Root->Next = mask;
  PathTail = mask;
}

// ---- Regular-expression masks

TRegexParserMask::TRegexParserMask() : TRegexParserMulti(false, false, false) {}

void TRegexParserMask::AddMasks(std::u16string_view text, void* tag, TPatternTokenCallback::Function callback,
                                void* callbackObject) {
  TVQEditorDataUnicodeString data{std::u16string(text)};
  AddMasks(&data, 0, data.Size, tag, callback, callbackObject);
}

void TRegexParserMask::AddMasks(TVQEditorData* data, int64_t startPos, int64_t endPos, void* tag,
                                TPatternTokenCallback::Function callback, void* callbackObject) {
  TRegexOptions options;
  // Masks ignore case, and a dot also matches line breaks.
  options.DotAll = options.CaseInsensitive = true;
  Tag = tag;
  Callback = {callback, callbackObject};
  // Runs only if AddRegex throws. PathAlternatives holds bare token pointers into the list, so it
  // has to be cleared along with the list.
  const plat::TScopeFailure discard([this] { DiscardMasks(); });
  AddRegex(data, &options, tag, Callback, startPos, endPos);
}

void TRegexParserMask::DiscardMasks() {
  DiscardList();
  PathAlternatives.clear();
  MaskPrevAlt = MaskLastBefore = nullptr;
  HasPath = false;
}

void TRegexParserMask::FinishMasks(std::unique_ptr<TPattern>& namePattern, std::unique_ptr<TPattern>& pathPattern) {
  namePattern.reset();
  pathPattern.reset();
  if (!HasList()) return;
  // This also runs on success, so the compiler is left empty for the next build; whatever was not
  // moved into namePattern is dropped with it.
  const plat::TScopeExit discard([this] { DiscardMasks(); });
  const plat::TScopeFailure dropPath([&] { pathPattern.reset(); });  // runs before discard
  // References by name may reach into a later list: bind them while every mask is still in one graph.
  TRegexParser::ResolveForwardRefs(false);
  std::vector<TPatternToken*> nameAlts, pathAlts;
  // Takes the chain of top-level alternatives apart and sorts each by whether EndMask recorded it
  // as a path mask. The next pointer is read before the link is cut, and the order within both
  // groups is kept: A, B/x, C gives A, C and B/x.
  for (TPatternToken* alt = Pattern->Root; alt;) {
    TPatternToken* next = alt->Alternative;
    alt->Alternative = nullptr;
    const bool isPath = std::find(PathAlternatives.begin(), PathAlternatives.end(), alt) != PathAlternatives.end();
    (isPath ? pathAlts : nameAlts).push_back(alt);
    alt = next;
  }
  Pattern->Root = ChainAlternatives(nameAlts);
  if (!pathAlts.empty()) {
    pathPattern = std::make_unique<TPattern>();
    pathPattern->Root = ChainAlternatives(pathAlts);
    // The tokens moved here still refer to groups of Pattern, which is about to be handed out or
    // discarded, so the path pattern needs its own groups before that happens.
    AdoptGroups(*pathPattern);
    pathPattern->Finish();
  }
  // With path masks only, Root is null here: namePattern stays null and the exit guard drops
  // Pattern.
  if (Pattern->Root) {
    Pattern->Finish();
    namePattern = std::move(Pattern);
  }
}

void TRegexParserMask::BeginItem() { BeginMask(); }

// The arguments go unused, because EndMask marks the branches with the Tag and Callback that
// AddMasks stored.
void TRegexParserMask::EndItem(void*, TPatternTokenCallback) { EndMask(); }

// Notes the last top-level alternative and the last token before a mask, so that EndMask can tell
// what the mask added.
void TRegexParserMask::BeginMask() {
  HasPath = false;
  MaskPrevAlt = CurrentTopAlternative();
  MaskLastBefore = LastToken;
}

void TRegexParserMask::EndMask() {
  CloseTrailingAlternative(MaskLastBefore);
  // An unchanged LastToken means an empty mask, which has no branches to mark.
  if (LastToken != MaskLastBefore && Pattern->Root) {
    TPatternToken* first = AlternativeAfter(MaskPrevAlt);
    MarkBranchEnds(first, Tag, Callback);
    // One mask may hold several top-level alternatives, and they stay together. In "a|b/c" the
    // slash in the second branch sends "a" to the path pattern too.
    if (HasPath)
      for (TPatternToken* alt = first; alt; alt = alt->Alternative) PathAlternatives.push_back(alt);
  }
  // The next mask is a new top-level alternative; an empty mask adds nothing.
  if (Pattern->Root) PendingAlternative = true;
  BeginMask();
}

THookCode TRegexParserMask::Separator(const TBackTrackInfo& s) {
  // A group cannot span two masks: with one still open, as in "(a;b)", RaiseOpenGroups is called
  // before the mask is ended.
  if (!OpenGroups.empty()) RaiseOpenGroups(CurrentPos.Offset);
  EndMask();
  return Accept(s);
}

THookCode TRegexParserMask::AppendFolderSeparator(const TBackTrackInfo& s) {
  AppendToken(TPatternToken::CreateClass(FolderSeparatorSet(), false));
  HasPath = true;
  return Accept(s);
}

// Separators and line breaks are tested first and end the mask; slashes become the folder class;
// what is left is an ordinary literal for the inherited handler.
THookCode TRegexParserMask::HandleLiteral(const TBackTrackInfo& s) {
  const char16_t c = TokenLastChar(s);
  if (c == 0) return Accept(s);
  if (IsMaskSeparator(c) || c == u'\n' || c == u'\r') return Separator(s);
  if (IsSlash(c)) return AppendFolderSeparator(s);
  return TRegexParserMulti::HandleLiteral(s);
}

// The frame reads CR LF, LF and CR as one line-break token before any literal: a separator here.
THookCode TRegexParserMask::HandleLineBreak(const TBackTrackInfo& s) { return Separator(s); }

THookCode TRegexParserMask::HandleEscape(const TBackTrackInfo& s) {
  // An escaped slash or backslash means the folder separator like a bare one, except while Quoting
  // is set.
  if (!Quoting && IsSlash(TokenLastChar(s))) return AppendFolderSeparator(s);
  return TRegexParserMulti::HandleEscape(s);
}

THookCode TRegexParserMask::HandleOctal(const TBackTrackInfo& s) {
  const std::u16string text = TokenText(s);  // "\0" and up to three octal digits
  // substr(1) skips the backslash. "\057" gives 5*8+7 = 47, the slash, and "\0134" gives 64+3*8+4
  // = 92, the backslash.
  if (IsSlash(static_cast<char16_t>(RegexDigitsValue(std::u16string_view(text).substr(1), 8))))
    return AppendFolderSeparator(s);
  return TRegexParserMulti::HandleOctal(s);
}

THookCode TRegexParserMask::HandleHexChar(const TBackTrackInfo& s) {
  // Hexadecimal 2F and 5C are the two slashes, so they too turn the mask into a path mask.
  if (IsSlash(static_cast<char16_t>(RegexDigitsValue(GroupText(HexDigitsGroup), 16)))) return AppendFolderSeparator(s);
  return TRegexParserMulti::HandleHexChar(s);
}

// Called after the inherited class handlers have dealt with c: adds only the other slash and marks
// the mask as a path mask. Other characters change nothing.
void TRegexParserMask::ClassSlash(char16_t c) {
  if (!IsSlash(c)) return;
  ClassAddChars(TPatternChar::Create(OtherSlash(c)).release());
  HasPath = true;
}

THookCode TRegexParserMask::HandleClassChar(const TBackTrackInfo& s) {
  const THookCode result = TRegexParserMulti::HandleClassChar(s);
  if (s.Count > 0) ClassSlash(TokenLastChar(s));
  return result;
}

THookCode TRegexParserMask::HandleClassEscape(const TBackTrackInfo& s) {
  // Read before the inherited handler runs, as that may change Quoting.
  const bool quoting = Quoting;
  const THookCode result = TRegexParserMulti::HandleClassEscape(s);
  if (!quoting) ClassSlash(TokenLastChar(s));
  return result;
}

THookCode TRegexParserMask::HandleClassOctal(const TBackTrackInfo& s) {
  const std::u16string text = TokenText(s);
  const THookCode result = TRegexParserMulti::HandleClassOctal(s);
  ClassSlash(static_cast<char16_t>(RegexDigitsValue(std::u16string_view(text).substr(1), 8)));
  return result;
}

THookCode TRegexParserMask::HandleClassHexChar(const TBackTrackInfo& s) {
  const char16_t value = static_cast<char16_t>(RegexDigitsValue(GroupText(HexDigitsGroup), 16));
  const THookCode result = TRegexParserMulti::HandleClassHexChar(s);
  ClassSlash(value);
  return result;
}
