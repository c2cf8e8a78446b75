// The regex compiler's skeleton: a parse from start to end, appending nodes into the graph, groups and
// alternatives, quantifiers, back-references resolved at the end, modifiers and the error reporting.
#include "pattern/VQRegexParser.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "pattern/VQRegexNumbers.h"
#include "platform/scopeguard.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

// The number a text of decimal digits stands for; false when it is not one or exceeds Int32.
bool ParseGroupNumber(std::u16string_view s, int32_t& n) {
  // Ten digits at most keep the sum within int64_t, so the Int32 limit can be tested once at the
  // end: 2147483647 passes and 2147483648 does not. On failure n keeps the caller's value, which
  // HandleInterval uses for its defaults.
  if (s.empty() || s.size() > 10) return false;
  int64_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  if (v > 0x7FFFFFFF) return false;
  n = static_cast<int32_t>(v);
  return true;
}

// A condition test: the first node of a conditional's branch ("(?(1)", or the lookaround of "(?(?=").
bool IsConditionHead(const TPatternToken* t) { return t && t->ElseBranch; }

}  // namespace

std::u16string ERegexParser::FormatMessage(std::u16string_view format,
                                           std::initializer_list<std::u16string_view> args) {
  std::u16string out;
  auto arg = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // "%s" and "%d" are treated alike, since the arguments are already text. When the arguments
    // run out, a further "%s" is copied as it stands, and inserted text is not searched for
    // placeholders.
    if (format[i] == u'%' && i + 1 < format.size() && (format[i + 1] == u's' || format[i + 1] == u'd') &&
        arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

TRegexParser::TRegexParser(bool allowPlaceholders, bool sharedNamedGroups, bool extendedSyntax)
    : TRegexParserBase(allowPlaceholders, extendedSyntax), SharedNamedGroups(sharedNamedGroups) {}

TRegexParser::~TRegexParser() {
  // Drops the unfinished graph before the shared groups its nodes may point to. Compiled patterns
  // that use groups of a chain owned here must not be used after this.
  ResetParseState();
  if (ownsSharedGroups_) TPatternGroup::FreeChain(sharedGroups_);
}

void TRegexParser::SetSharedGroups(TPatternGroup* chain) {
  // A chain the parser built itself is freed; the new one stays the caller's and has to outlive
  // its use here. After a null chain, the next shared named group starts an owned one.
  if (ownsSharedGroups_) TPatternGroup::FreeChain(sharedGroups_);
  sharedGroups_ = chain;
  ownsSharedGroups_ = false;
}

// ---- Parsing

std::unique_ptr<TPattern> TRegexParser::ParseString(std::u16string_view regex, const TRegexOptions* options) {
  // The buffer lives for this call. Parse clears its Data pointer before returning, so the parser
  // keeps no link to it.
  TVQEditorDataUnicodeString data{std::u16string(regex)};
  return Parse(&data, options, 0, data.Size);
}

std::unique_ptr<TPattern> TRegexParser::ParseBytes(std::string_view regex, const TRegexOptions* options) {
  // Format 0: each byte is read as itself.
  TVQEditorDataBigBufferPtr data = TVQEditorDataBigBuffer::CreateFromEncoded(regex, dfBytes);
  return Parse(data.get(), options, 0, data->Size);
}

std::unique_ptr<TPattern> TRegexParser::Parse(TVQEditorData* data, const TRegexOptions* options, int64_t startPos,
                                              int64_t endPos) {
  // Clears what an earlier use left behind. Shared groups are not part of this state, so names
  // carry over from one regex to the next.
  ResetParseState();
  if (options)
    Options.Assign(*options);
  else
    Options.Clear();
  ByteRegex = data->FixedCharWidth == 1;
  Pattern = std::make_unique<TPattern>();
  BeginParse();
  CurrentPos.Offset = startPos;
  data->InitPos(CurrentPos);
  // Runs on success and on a syntax error. On success the return value has taken the pattern
  // before the reset sees the field; on an error the partial graph is freed.
  const plat::TScopeExit reset([this] { ResetParseState(); });
  ParseRange(data, startPos, endPos);
  FinishParse(startPos, endPos);
  Pattern->Finish();
  return std::move(Pattern);
}

void TRegexParser::FinishParse(int64_t startPos, int64_t endPos) {
  // A regex such as "a|" still owes its last alternative, which matches the empty string.
  if (PendingAlternative) AppendToken(TPatternToken::Create());
  // Numbers must be given out before references are resolved: in "\1(?<n>a)" the group becomes
  // number 1 just here.
  NumberNamedGroups();
  ResolveForwardRefs(false);
  CheckClassesAndGroupsClosed(endPos);
  // No root means that no token was appended, as with an empty regex or one made of comments.
  if (!Pattern->Root)
    throw ERegexParser(u"Please enter a regular expression to search for", u"comments.html", startPos, endPos);
}

void TRegexParser::CheckClassesAndGroupsClosed(int64_t endPos) {
  if (ClassDepth > 0)
    throw ERegexParser(u"The character class %s does not have a closing bracket", {TextBetween(ClassStart, endPos)},
                       u"charclass.html", ClassStart, endPos);
  if (!OpenGroups.empty()) RaiseOpenGroups(endPos);
}

void TRegexParser::RaiseOpenGroups(int64_t At) const {
  const bool one = OpenGroups.size() == 1;
  // The range is empty and lies at the given position, because the brackets that lack a partner
  // may be anywhere before it.
  throw ERegexParser(one ? u"The regex has %d more opening round bracket than closing round brackets"
                         : u"The regex has %d more opening round brackets than closing round brackets",
                     {RegexDecimal(static_cast<int64_t>(OpenGroups.size()))}, u"brackets.html", At, At);
}

// Named groups without a number get theirs after every numbered group, in the order they appeared; the
// chain is then put in number order.
void TRegexParser::NumberNamedGroups() {
  // In "(?<n>a)(b)" the plain group took number 1 while parsing, so the named one gets 2.
  for (TPatternGroup* g : UnnumberedNamedGroups) g->Number = ++GroupCount;
  UnnumberedNamedGroups.clear();
  std::vector<TPatternGroup*> chain;
  for (TPatternGroup* g = Pattern->Groups; g; g = g->Next) chain.push_back(g);
  // Sorting starts at the second element: the head of the chain keeps its place, and the chain
  // must have at least that one. The links are rebuilt from the vector afterwards.
  std::stable_sort(chain.begin() + 1, chain.end(),
                   [](const TPatternGroup* a, const TPatternGroup* b) { return a->Number < b->Number; });
  for (size_t i = 0; i < chain.size(); ++i) chain[i]->Next = i + 1 < chain.size() ? chain[i + 1] : nullptr;
}

void TRegexParser::ResetParseState() {
  Pattern.reset();
  // LastToken and the group records point into the graph just freed, so they have to go with it.
  // Options are left alone, as Parse sets them itself.
  LastToken = nullptr;
  TopLevel = TOpenGroup();
  OpenGroups.clear();
  PendingAlternative = false;
  ConditionPending = false;
  GroupCount = 0;
  UnnumberedNamedGroups.clear();
  ForwardRefs.clear();
  Quoting = false;
  QuoteStart = 0;
  BackrefFirstFound = false;
  PropertyNegated = false;
  ResetClassState();
  ClassDepth = 0;
  Data = nullptr;
}

// ---- Appending

void TRegexParser::AppendToken(TPatternToken* node) {
  TOpenGroup& g = CurrentGroup();
  // In a body read leftward every consuming node reads leftward; position tests stay as they are.
  if (g.Backward && !node->Anchor && !node->ZeroWidth) node->Backward = true;
  // The slot that holds the first node of the first branch: the group's Child, or the pattern's
  // Root outside groups.
  TPatternToken** head = g.Group ? &g.Group->Child : &Pattern->Root;
  if (PendingAlternative) {
    PendingAlternative = false;
    // PrevAltHead remembers the branch before this one, because prepending in a leftward body must
    // later redirect that branch's Alternative link. A head exists here: HandleAlternation appends
    // an empty node for a branch without one.
    g.PrevAltHead = g.AltHead;
    g.AltHead->Alternative = node;
    g.AltHead = g.AltTail = node;
  } else if (!g.AltHead) {
    *head = node;
    g.AltHead = g.AltTail = node;
  } else if (!g.Backward) {
    g.AltTail->Next = node;
    g.AltTail = node;
  } else if (IsConditionHead(g.AltHead)) {
    // The condition test stays first: the branch read leftward follows it.
    node->Next = g.AltHead->Next;
    g.AltHead->Next = node;
    if (g.AltTail == g.AltHead) g.AltTail = node;
  } else {
    // A leftward body is linked in reverse: for "(?<=ab)" the node of "b" is put before that of
    // "a", so the matcher meets "b" first. AltTail stays at "a", which then ends the branch.
    // Whatever pointed at the old head must point at the new one.
    node->Next = g.AltHead;
    if (g.PrevAltHead)
      g.PrevAltHead->Alternative = node;
    else
      *head = node;
    g.AltHead = node;
  }
  LastToken = node;
}

void TRegexParser::EndAlternative(TOpenGroup& g) {
  // The tail's Parent is the way out of the group, so this runs when a branch is complete.
  // Branches at the top level have no group to leave.
  if (g.Group && g.AltTail) g.AltTail->Parent = g.Group;
}

TPatternToken* TRegexParser::OpenGroup(const TBackTrackInfo& s, TPatternToken* group, bool lookahead) {
  std::unique_ptr<TPatternToken> owner(group);  // until the graph owns it
  // Throws when the limit is reached; until then owner would free the node.
  CheckNesting(s, OpenGroups.size(), u"Round brackets", u"brackets.html");
  owner.release();
  // The first group opened after "(?(" is the condition test, and ElseBranch marks it as such.
  if (ConditionPending) {
    group->ElseBranch = true;
    ConditionPending = false;
  }
  const bool enclosingBackward = CurrentGroup().Backward;
  // Taken by value before the new record is pushed, since pushing may move the enclosing record in
  // memory and also changes what CurrentGroup returns.
  TRegexOptions options = CurrentOptions();
  AppendToken(group);
  TOpenGroup g;
  g.Group = group;
  g.Options = options;
  // The direction passes down to nested groups. A lookahead breaks it, so its body reads forward
  // even inside a lookbehind.
  g.Backward = group->Backward || (enclosingBackward && !lookahead);
  OpenGroups.push_back(g);
  // Openers return kRegexContinue without Accept, so the start of the next token is moved here.
  CurrentPos = s.Pos;
  return group;
}

void TRegexParser::CheckNesting(const TBackTrackInfo& s, size_t depth, const char16_t* what,
                                const char16_t* helpTopic) {
  // The depth counts the brackets already open, so exactly NestingLimit of them can be open
  // together.
  if (depth >= static_cast<size_t>(NestingLimit))
    Fail(s, u"%s are nested more than %d levels deep", {what, RegexDecimal(NestingLimit)}, helpTopic);
}

// ---- Groups

THookCode TRegexParser::HandleGroupOpen(const TBackTrackInfo& s) {
  TPatternToken* group = TPatternToken::CreateGroup();
  // With ExplicitCapture the bracket groups without using up a number. Otherwise the count rises
  // at the opening bracket: "(a(b))" numbers the outer group 1 and the inner one 2.
  if (!CurrentOptions().ExplicitCapture) {
    auto* capture = new TPatternGroup(u"", ++GroupCount);
    Pattern->AddGroup(capture);
    group->CaptureGroup = capture;
  }
  OpenGroup(s, group, false);
  return kRegexContinue;
}

THookCode TRegexParser::HandleNonCapture(const TBackTrackInfo& s) {
  OpenGroup(s, TPatternToken::CreateGroup(), false);
  return kRegexContinue;
}

THookCode TRegexParser::HandleLookahead(const TBackTrackInfo& s) {
  TPatternToken* group = TPatternToken::CreateGroup();
  group->ZeroWidth = true;
  // The last argument makes the body read forward whatever the direction around it.
  OpenGroup(s, group, true);
  return kRegexContinue;
}

THookCode TRegexParser::HandleNegLookahead(const TBackTrackInfo& s) {
  TPatternToken* group = TPatternToken::CreateGroup();
  group->ZeroWidth = group->Negative = true;
  OpenGroup(s, group, true);
  return kRegexContinue;
}

THookCode TRegexParser::HandleLookbehind(const TBackTrackInfo& s) {
  TPatternToken* group = TPatternToken::CreateGroup();
  // Backward on the group itself is what makes OpenGroup read the body leftward.
  group->ZeroWidth = group->Backward = true;
  OpenGroup(s, group, false);
  return kRegexContinue;
}

THookCode TRegexParser::HandleNegLookbehind(const TBackTrackInfo& s) {
  TPatternToken* group = TPatternToken::CreateGroup();
  group->ZeroWidth = group->Backward = group->Negative = true;
  OpenGroup(s, group, false);
  return kRegexContinue;
}

THookCode TRegexParser::HandleAtomic(const TBackTrackInfo& s) {
  TPatternToken* group = TPatternToken::CreateGroup();
  group->Atomic = true;
  OpenGroup(s, group, false);
  return kRegexContinue;
}

TPatternGroup* TRegexParser::FindNamedGroup(std::u16string_view name) {
  // With sharing on, names are looked up in the shared chain alone, which is null until a first
  // group joins it.
  if (SharedNamedGroups) return sharedGroups_ ? sharedGroups_->FindByName(name) : nullptr;
  for (TPatternGroup* g : Pattern->NamedGroups)
    if (g->Name == name) return g;
  return nullptr;
}

TPatternGroup* TRegexParser::FindGroup(std::u16string_view name) {
  // A name wins over a number, so a text of digits counts as a number when no group has it as a
  // name.
  if (TPatternGroup* g = FindNamedGroup(name)) return g;
  int32_t n = 0;
  if (ParseGroupNumber(name, n)) return FindNumberedGroup(n);
  return nullptr;
}

// The capture group of a name: the one already known (in the shared chain, or in the pattern), else a new
// one with the number given (kUnnumberedGroup: numbered at the end of the parse, or never when shared).
TPatternGroup* TRegexParser::NamedCapture(std::u16string_view name, int32_t number) {
  TPatternGroup* capture = FindNamedGroup(name);
  if (!capture) {
    // Reached for a new name; a repeated name reuses its TPatternGroup and with it the same
    // number.
    capture = new TPatternGroup(name, number);
    if (!SharedNamedGroups) {
      Pattern->AddGroup(capture);
      if (number == kUnnumberedGroup) UnnumberedNamedGroups.push_back(capture);
    } else if (sharedGroups_) {
      sharedGroups_->AppendGroup(capture);
    } else {
      sharedGroups_ = capture;
      ownsSharedGroups_ = true;
    }
  }
  // Also runs for a capture found above, so a group shared from an earlier regex is registered
  // with this pattern too.
  Pattern->AddNamedGroup(capture);
  return capture;
}

THookCode TRegexParser::HandleNamedGroup(const TBackTrackInfo& s) {
  TPatternToken* group = TPatternToken::CreateGroup();
  group->CaptureGroup = NamedCapture(GroupText(NameGroup), kUnnumberedGroup);
  OpenGroup(s, group, false);
  return kRegexContinue;
}

THookCode TRegexParser::HandleNumberedNamedGroup(const TBackTrackInfo& s) {
  ++GroupCount;  // also when the name is known already
  TPatternToken* group = TPatternToken::CreateGroup();
  group->CaptureGroup = NamedCapture(GroupText(NameGroup), GroupCount);
  OpenGroup(s, group, false);
  return kRegexContinue;
}

THookCode TRegexParser::HandleModifierGroup(const TBackTrackInfo& s) {
  const std::u16string letters = GroupText(ModesGroup);
  OpenGroup(s, TPatternToken::CreateGroup(), false);
  // The letters change the copy that the new group holds, so the options outside it stay as they
  // were.
  ParseModifiers(OpenGroups.back().Options, letters);
  return kRegexContinue;
}

THookCode TRegexParser::HandleModifiers(const TBackTrackInfo& s) {
  // Changes the options of the group now open, so the modifier holds from here to that group's
  // end.
  ParseModifiers(CurrentOptions(), GroupText(ModesGroup));
  return Accept(s);
}

void TRegexParser::ParseModifiers(TRegexOptions& options, std::u16string_view letters) {
  // Letters before the "-" switch on and those after it off: "s-im" sets DotAll and clears
  // CaseInsensitive and MultiLine.
  bool on = true;
  for (char16_t c : letters) {
    switch (c) {
      case u'-': on = false; break;
      case u's': options.DotAll = on; break;
      case u'i': options.CaseInsensitive = on; break;
      case u'm': options.MultiLine = on; break;
      case u'n': options.ExplicitCapture = on; break;
      case u'x': options.FreeSpacing = on; break;
      default: break;
    }
  }
}

THookCode TRegexParser::HandleConditionalRef(const TBackTrackInfo& s) {
  const std::u16string name = GroupText(ConditionGroup);
  // Saved because OpenGroup moves CurrentPos, while a forward reference records its start from
  // there.
  const PosVQEdit start = CurrentPos;
  OpenGroup(s, TPatternToken::CreateGroup(), false);
  OpenGroups.back().Conditional = true;
  if (TPatternGroup* g = FindGroup(name)) {
    AppendToken(TPatternToken::CreateCondition(g));
  } else {
    CurrentPos = start;  // the reference's range is the whole "(?(name)"
    AddForwardRef(name, false, true, s.Pos.Offset);
  }
  CurrentPos = s.Pos;
  return kRegexContinue;
}

THookCode TRegexParser::HandleConditional(const TBackTrackInfo& s) {
  OpenGroup(s, TPatternToken::CreateGroup(), false);
  OpenGroups.back().Conditional = true;
  // OpenGroup consumes this flag for the lookaround that follows, which becomes the test.
  ConditionPending = true;
  return kRegexContinue;
}

THookCode TRegexParser::HandleGroupClose(const TBackTrackInfo& s) {
  if (OpenGroups.empty())
    Fail(s, u"Closing round bracket found without a corresponding opening round bracket", {}, u"brackets.html");
  TOpenGroup& g = OpenGroups.back();
  // "()" gets an empty node, so the code below has a branch head to work with.
  if (!g.AltHead) AppendToken(TPatternToken::Create());
  if (g.Conditional && g.Alternatives == 1 && !PendingAlternative) {
    // A conditional without "|": its "else" branch matches the empty string.
    if (g.AltHead == g.AltTail && IsConditionHead(g.AltHead) && !g.AltHead->Child) AppendToken(TPatternToken::Create());
    EndAlternative(g);
    // Makes the next AppendToken start a second branch. "(?(1)a)" thus ends as the test followed
    // by "a", with an empty node as its alternative.
    PendingAlternative = true;
    AppendToken(TPatternToken::Create());
  } else if (PendingAlternative) {
    AppendToken(TPatternToken::Create());
  }
  EndAlternative(g);
  // A quantifier after the bracket then repeats the whole group. This comes after the calls that
  // append, which move LastToken, and before pop_back, which destroys the record g refers to.
  LastToken = g.Group;
  OpenGroups.pop_back();
  return Accept(s);
}

THookCode TRegexParser::HandleAlternation(const TBackTrackInfo& s) {
  TOpenGroup& g = CurrentGroup();
  const bool onlyCondition = g.AltHead == g.AltTail && IsConditionHead(g.AltHead) && !g.AltHead->Child;
  // Fills in a branch that has no node of its own: the first one in "|a", the middle one in
  // "a||b", or the one after the test in "(?(1)|b)".
  if (PendingAlternative || !g.AltHead || onlyCondition) AppendToken(TPatternToken::Create());
  EndAlternative(g);
  ++g.Alternatives;
  PendingAlternative = true;
  return Accept(s);
}

THookCode TRegexParser::HandleComment(const TBackTrackInfo& s) {
  // The offset test comes first: when nothing was read, TokenLastChar would look at a character
  // before the comment.
  if (s.Pos.Offset == CurrentPos.Offset || TokenLastChar(s) != u')')
    Fail(s, u"Comment missing closing )", {}, u"comments.html");
  return Accept(s);
}

THookCode TRegexParser::HandleCallout(const TBackTrackInfo& s) { return Accept(s); }

THookCode TRegexParser::HandleGroupUnknown(const TBackTrackInfo& s) {
  // Show the character that starts no group form too, when there is one.
  TBackTrackInfo shown = s;
  // Extends a copy, so the message shows one more character while s stays unchanged; at the end of
  // the range there is none to add.
  if (s.Pos.Offset < RangeEndPos) Data->SkipForward(shown.Pos, 1);
  UnknownToken(shown);
}

THookCode TRegexParser::HandleGroupWhitespace(const TBackTrackInfo& s) {
  // Having no whitespace is fine in either mode; whitespace that is present needs free-spacing
  // mode.
  return s.Count == 0 || CurrentOptions().FreeSpacing ? kRegexContinue : kRegexReject;
}

// ---- Quantifiers

bool TRegexParser::LastTokenCanRepeat() {
  // Directly after "|" the last token belongs to the finished branch, and at the start of the
  // regex there is none.
  if (PendingAlternative || !LastToken) return false;
  // Right after an opening bracket LastToken is still the group that was just opened.
  if (!OpenGroups.empty() && LastToken == OpenGroups.back().Group) return false;  // "(*"
  if (LastToken->ZeroWidth || LastToken->Anchor) return false;
  // Other counts mean that the token already has a quantifier, as with the second star in "a**".
  return LastToken->MinCount == 1 && LastToken->MaxCount == 1;
}

void TRegexParser::Quantify(const TBackTrackInfo& s, int32_t min, int32_t max, const char16_t* helpTopic) {
  if (!LastTokenCanRepeat())
    Fail(s, u"The quantifier %s can only be used after a token that can be repeated", {TokenText(s)}, helpTopic);
  TPatternToken* t = LastToken;
  // Only the last character of a text repeats (a surrogate pair is one character).
  const size_t n = t->Text.size();
  const size_t last = n >= 2 && t->Text[n - 1] >= 0xDC00 && t->Text[n - 1] <= 0xDFFF && t->Text[n - 2] >= 0xD800 &&
                              t->Text[n - 2] <= 0xDBFF
                          ? 2
                          : 1;
  // "\Qabc\E+" leaves "ab" in the first token and repeats a new one for "c". A token that is just
  // a surrogate pair has n and last both 2 and is repeated as it is, while a Char token has no
  // text and needs no split.
  if (n > last && !t->Child) {
    const std::u16string tail = t->Text.substr(n - last);
    t->Text.resize(n - last);
    AppendToken(last == 1 ? TPatternToken::CreateChar(tail[0], false, t->IgnoreCase)
                          : TPatternToken::CreateText(tail, false));
    // AppendToken has made the split-off tail the last token, so the counts go to the tail and not
    // to the shortened text.
    t = LastToken;
  }
  t->MinCount = min;
  t->MaxCount = max;
}

THookCode TRegexParser::HandleQuestion(const TBackTrackInfo& s) {
  Quantify(s, 0, 1, u"repeat.html");
  return Accept(s);
}

THookCode TRegexParser::HandleStar(const TBackTrackInfo& s) {
  Quantify(s, 0, kUnboundedCount, u"repeat.html");
  return Accept(s);
}

THookCode TRegexParser::HandlePlus(const TBackTrackInfo& s) {
  Quantify(s, 1, kUnboundedCount, u"repeat.html");
  return Accept(s);
}

THookCode TRegexParser::HandleInterval(const TBackTrackInfo& s) {
  const std::u16string text = TokenText(s);
  if (text.empty() || text[0] != u'{') return kRegexReject;  // the extended "\{n,m\}" form
  int32_t min = 0, max = 0;
  const size_t comma = text.find(u',');
  // The body has lost the "{", so positions in it are one lower than in text. For "{2,5}" comma is
  // 2: the part before it is one character, "2", and the upper bound starts at 2, "5". "{2,}"
  // leaves an empty upper bound, and "{,5}" an empty lower one that stays 0.
  const std::u16string_view body = std::u16string_view(text).substr(1, text.size() - 2);
  if (comma == std::u16string::npos) {
    ParseGroupNumber(body, min);
    max = min;
  } else {
    ParseGroupNumber(body.substr(0, comma - 1), min);
    const std::u16string_view upper = body.substr(comma);
    if (upper.empty())
      max = kUnboundedCount;
    else
      ParseGroupNumber(upper, max);
  }
  // "{5,2}" ends here, before a token is changed.
  if (max < min)
    Fail(s,
         u"The maximum number of repetitions is less than the number of minimum repetitions in the quantifier "
         u"%s",
         {text}, u"repeat.html#limit");
  Quantify(s, min, max, u"repeat.html#limit");
  return Accept(s);
}

THookCode TRegexParser::HandleLazy(const TBackTrackInfo& s) {
  // LastToken is the node whose counts Quantify has just set, so this has to run directly after a
  // quantifier.
  LastToken->Lazy = true;
  return Accept(s);
}

THookCode TRegexParser::HandlePossessive(const TBackTrackInfo& s) {
  LastToken->Possessive = true;
  return Accept(s);
}

THookCode TRegexParser::HandleSuffixWhitespace(const TBackTrackInfo& s) {
  return s.Count == 0 || CurrentOptions().FreeSpacing ? kRegexContinue : kRegexReject;
}

// ---- Simple tokens

THookCode TRegexParser::HandleDot(const TBackTrackInfo& s) {
  // The mode is settled while parsing: the node carries the choice, and a later "(?s)" leaves
  // earlier dots as they are.
  AppendToken(CurrentOptions().DotAll ? TPatternToken::CreateAnyChar()
                                      : TPatternToken::CreateClass(SharedCharSet(TSharedCharSet::LineBreaks), true));
  return Accept(s);
}

THookCode TRegexParser::HandleCaret(const TBackTrackInfo& s) {
  // Without MultiLine this is the same node that "\A" makes.
  AppendToken(CurrentOptions().MultiLine ? TPatternToken::CreateLineStart() : TPatternToken::CreateSubjectEdge(true));
  return Accept(s);
}

THookCode TRegexParser::HandleDollar(const TBackTrackInfo& s) {
  // Without MultiLine this is the same node that "\Z" makes.
  AppendToken(CurrentOptions().MultiLine ? TPatternToken::CreateLineEnd() : TPatternToken::CreateFinalBreakEnd());
  return Accept(s);
}

THookCode TRegexParser::HandleLineBreak(const TBackTrackInfo& s) {
  // In free-spacing mode the break is consumed without a node, and LastToken stays the token
  // before it.
  if (!CurrentOptions().FreeSpacing) AppendToken(TPatternToken::CreateLineBreak());
  return Accept(s);
}

THookCode TRegexParser::HandleWhitespace(const TBackTrackInfo& s) {
  // Outside free-spacing mode the character is an ordinary literal, read by HandleLiteral.
  return CurrentOptions().FreeSpacing ? Accept(s) : kRegexReject;
}

THookCode TRegexParser::HandleLineComment(const TBackTrackInfo& s) {
  return CurrentOptions().FreeSpacing ? Accept(s) : kRegexReject;
}

// Refused in free-spacing mode too, so that mode does not make whitespace in a class disappear.
THookCode TRegexParser::HandleClassWhitespace(const TBackTrackInfo&) { return kRegexReject; }

THookCode TRegexParser::HandleClassLineComment(const TBackTrackInfo&) { return kRegexReject; }

// ---- Forward references

void TRegexParser::AddForwardRef(std::u16string_view name, bool caseInsensitive, bool isConditional, int64_t endPos) {
  // The node takes its place in the graph now, without a group; ResolveForwardRefs fills it in
  // when all groups are known.
  TPatternToken* node = isConditional ? TPatternToken::CreateCondition(nullptr)
                                      : TPatternToken::CreateBackReference(nullptr, caseInsensitive);
  AppendToken(node);
  // The name is copied because the view may refer to a caller's local string. The range starts at
  // CurrentPos, so the call has to come before that moves past the token.
  ForwardRefs.push_back({node, std::u16string(name), isConditional, CurrentPos.Offset, endPos});
}

void TRegexParser::ResolveForwardRefs(bool allowMissing) {
  std::vector<TRegexForwardRef> refs;
  // Taking the list first leaves ForwardRefs empty even when a missing group throws below.
  refs.swap(ForwardRefs);
  for (const TRegexForwardRef& ref : refs) {
    TPatternGroup* group = FindGroup(ref.Name);
    int32_t number = 0;
    const bool numbered = ParseGroupNumber(ref.Name, number);
    if (!group) {
      // A condition without its group is an error even when allowMissing is set.
      if (ref.IsConditional) {
        if (numbered)
          throw ERegexParser(u"Conditional references undefined numbered capturing group %d", {RegexDecimal(number)},
                             u"conditional.html", ref.StartPos, ref.EndPos);
        throw ERegexParser(u"Conditional references undefined named capturing group %s", {ref.Name},
                           u"conditional.html", ref.StartPos, ref.EndPos);
      }
      if (allowMissing) {
        // A permitted missing group leaves a node that matches the empty string.
        ref.Token->Empty = true;
        continue;
      }
      if (numbered)
        throw ERegexParser(u"Backreference to undefined numbered capturing group %d", {RegexDecimal(number)},
                           u"brackets.html", ref.StartPos, ref.EndPos);
      throw ERegexParser(u"Backreference to undefined named capturing group %s", {ref.Name}, u"brackets.html",
                         ref.StartPos, ref.EndPos);
    }
    group->Used = true;
    if (!ref.IsConditional) {
      ref.Token->BackRef = group;
      continue;
    }
    TPatternToken* test = ref.Token;
    test->Condition = group;
    if (!test->Next && test->Parent) {
      // The test ends its branch: the branch continues with an empty node that leads out of the group.
      TPatternToken* empty = TPatternToken::Create();
      empty->Parent = test->Parent;
      empty->Backward = test->Backward;
      // The way out moves to the empty node, so the branch has one node that leaves the group.
      test->Parent = nullptr;
      test->Next = empty;
    }
  }
}

// ---- Errors and reading

void TRegexParser::Fail(const TBackTrackInfo& s, std::u16string_view format,
                        std::initializer_list<std::u16string_view> args, const char16_t* helpTopic) {
  // The range runs from the start of the current token to the position reached, which is what
  // callers show as the faulty part.
  throw ERegexParser(format, args, helpTopic, CurrentPos.Offset, s.Pos.Offset);
}

void TRegexParser::UnknownToken(const TBackTrackInfo& s) {
  const std::u16string token = TokenText(s);
  // An empty token has no text to quote, so the message without a placeholder is used.
  if (token.empty()) Fail(s, u"Unknown regex token.  Use backslashes to escape metacharacters", {}, u"");
  Fail(s, u"Unknown regex token %s.  Use backslashes to escape metacharacters", {token}, u"");
}

THookCode TRegexParser::HandleUnknownToken(const TBackTrackInfo& s) { UnknownToken(s); }

uint8_t TRegexParser::TokenLastByte(const TBackTrackInfo& s) const {
  ByteString b;
  Data->GetBytesBetween(b, CharsBefore(s.Pos.Offset, 1), s.Pos.Offset);
  // With nothing before the position the result is 0.
  return b.empty() ? 0 : static_cast<uint8_t>(b.back());
}

int64_t TRegexParser::CharsBefore(int64_t offset, int n) const {
  PosVQEdit p;
  p.Offset = offset;
  // The position is set up for the offset and then moved by characters, because a character may
  // take more than one byte and subtracting n would not do.
  Data->InitPos(p);
  Data->SkipBackward(p, n);
  return p.Offset;
}
