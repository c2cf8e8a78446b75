// TPatternMatcher: the entry points, the search loop over attempt starts, and the group queries.
#include "pattern/VQPatternMatcher.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <unordered_set>
#include <vector>

#include "pattern/VQPatternByteScan.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

// Letters, Nd, Nl, No and Pc: the characters a whole word may not continue with.
constexpr uint32_t kWordCategories = 0xF1F;

bool IsWordChar(char16_t c) { return (kWordCategories >> UnicodeCategories[c]) & 1; }

// Calls visit once for every token reachable from the root (chains, alternatives and bodies), through a
// work list: graphs come from user input.
template <class TVisit>
void ForEachToken(const TPatternToken* root, TVisit&& visit) {
  std::vector<const TPatternToken*> work{root};
  std::unordered_set<const TPatternToken*> seen;
  while (!work.empty()) {
    const TPatternToken* t = work.back();
    work.pop_back();
    if (!t || !seen.insert(t).second) continue;
    visit(t);
    work.push_back(t->Child);
    work.push_back(t->Next);
    work.push_back(t->Alternative);
  }
}

}  // namespace

TPatternMatcher::~TPatternMatcher() = default;

void TPatternMatcher::BeginSearch(TVQEditorData* data) {
  Data = data;
  abortTarget_.store(data, std::memory_order_release);
  text16_ =
      KindOf(data) == TDataKind::String ? static_cast<const TVQEditorDataUnicodeString*>(data)->Text().data() : nullptr;
  BeginByteSearch();
  BeginCharView();
}

bool TPatternMatcher::FindFirst(TVQEditorData* data) {
  return FindInRangeLimited(0, data->Size, false, data, data->Size, 0);
}

bool TPatternMatcher::FindInRange(int64_t start, int64_t end, TVQEditorData* data) {
  return FindInRangeLimited(start, end, false, data, data->Size, 0);
}

bool TPatternMatcher::FindInRangeLimited(int64_t start, int64_t end, bool refuseEmptyAtStart, TVQEditorData* data,
                                         int64_t limitEnd, int64_t limitStart) {
  return BeginRange(start, end, refuseEmptyAtStart, data, limitEnd, limitStart) && Search();
}

int64_t TPatternMatcher::CountInRange(int64_t start, int64_t end, bool refuseEmptyAtStart, TVQEditorData* data,
                                      int64_t limitEnd, int64_t limitStart) {
  if (!BeginRange(start, end, refuseEmptyAtStart, data, limitEnd, limitStart)) return 0;
  AnalyzeHints();
  // The runs before the first place the table cannot decide, then one search there, and so on from its match's end.
  // A match moved to where the runs stop reads to FindNext as one that ended there.
  asciiStartsOf_ = nullptr;
  // As each search does: an abort of an earlier search does not end this count (a raised StopFlag still does).
  Aborted.store(false, std::memory_order_relaxed);
  TooComplex = false;
  counting_ = true;
  struct TCountingEnds {
    bool& on;
    ~TCountingEnds() { on = false; }
  } countingEnds{counting_};
  int64_t count = ClassRunCount(MatchStart);
  RangeStart = MatchStart;
  for (bool ok = !Aborted.load(std::memory_order_relaxed) && MatchStart.Offset <= RangeEnd.Offset && Search(); ok;
       ok = FindNext()) {
    ++count;
    if (lastMatchEmpty_) continue;
    count += ClassRunCount(MatchEnd);
    if (Aborted.load(std::memory_order_relaxed)) break;
  }
  if (Data) {
    if (windowed_ && bytes_) ForgetByteWindow();
    ResetGroups();
    ReleaseData();
  }
  Found = false;
  return count;
}

bool TPatternMatcher::BeginRange(int64_t start, int64_t end, bool refuseEmptyAtStart, TVQEditorData* data,
                                 int64_t limitEnd, int64_t limitStart) {
  BeginSearch(data);
  LimitStart = limitStart;
  LimitEnd = limitEnd;
  RangeStart.Offset = start;
  RangeEnd.Offset = end;
  data->InitPos(RangeStart);
  data->InitPos(RangeEnd);
  // A range given between the bytes of one character (an odd offset in UTF-16, inside a UTF-32 unit or a
  // multi-byte sequence) holds the characters that begin in it: its start moves on to the next character and its
  // end back to the one it cuts. Every step of the search goes by whole characters from there, so no match can
  // begin inside one, and no read runs past the content's end from half a unit.
  data->AlignPos(RangeStart, true);
  data->AlignPos(RangeEnd, false);
  if (RangeStart.Offset > RangeEnd.Offset && start <= end) {
    // The whole range lay inside one character.
    ResetGroups();
    ReleaseData();
    Found = false;
    return false;
  }
  MatchStart = RangeStart;
  RefuseEmptyAtStart = refuseEmptyAtStart;
  return true;
}

bool TPatternMatcher::FindNext() {
  if (!Data) return false;
  if (lastMatchEmpty_) {
    if (MatchEnd.Offset >= LimitEnd) {
      ResetGroups();
      ReleaseData();
      Found = false;
      return false;
    }
    // From MatchEnd: the same place unless a replacement was written over the empty match.
    MatchStart = MatchEnd;
    StepToNextStart(MatchStart);
    RefuseEmptyAtStart = false;
  } else {
    MatchStart = MatchEnd;
    RefuseEmptyAtStart = true;
  }
  if (MatchStart.Offset > RangeEnd.Offset) {
    ResetGroups();
    ReleaseData();
    Found = false;
    return false;
  }
  RangeStart = MatchStart;
  return Search();
}

bool TPatternMatcher::FindInString(std::u16string_view text, bool keepGroupTexts) {
  std::unique_ptr<TVQEditorDataUnicodeString> own;
  TVQEditorDataUnicodeString* buffer = nullptr;
  if (text.size() <= kScratchTextLimit) {
    if (!scratch_) scratch_ = std::make_unique<TVQEditorDataUnicodeString>();
    PosVQEdit start;
    scratch_->ReplaceWithText(start, text, scratch_->Size);  // keeps the string's capacity
    buffer = scratch_.get();
  } else {
    own = std::make_unique<TVQEditorDataUnicodeString>(std::u16string(text));
    buffer = own.get();
  }
  struct Release {
    TPatternMatcher* m;
    ~Release() { m->ReleaseData(); }
  } release{this};
  const bool found = FindFirst(buffer);
  if (found && keepGroupTexts) SaveGroupText();
  return found;
}

void TPatternMatcher::Abort() {
  Aborted.store(true, std::memory_order_relaxed);
  AbortSearch(abortTarget_.load(std::memory_order_acquire));
}

void TPatternMatcher::ReleaseData() {
  Data = nullptr;
  text16_ = nullptr;
  bytes_ = nullptr;
  repeatBytes_ = TRepeatBytes::None;
  DropCharView();
  charLayout_ = TRepeatBytes::None;
  charBytes_ = nullptr;
  charLo_ = charHi_ = 0;
  viewPin_.Release();
  byteView_ = TByteView::Copy;
  abortTarget_.store(nullptr, std::memory_order_release);
}

void TPatternMatcher::DeleteMatch() {
  if (!Data || MatchEnd.Offset == MatchStart.Offset) return;
  const int64_t length = MatchEnd.Offset - MatchStart.Offset;
  Data->DeleteRange(MatchStart, MatchEnd.Offset);
  BeginSearch(Data);  // the string buffer's text may have moved
  LimitEnd -= length;
  RangeEnd.Offset -= length;
  Data->InitPos(RangeEnd);
  Data->InitPos(MatchStart);
  MatchEnd = MatchStart;
}

bool TPatternMatcher::PrecededByWordChar(const PosVQEdit& p) const { return IsWordChar(CharBefore(p)); }

bool TPatternMatcher::RunStartChecks() {
  const PosVQEdit start = MatchStart, end = MatchEnd;
  state_.Token = Pattern->StartChecks;
  state_.Kind = kbtTry;
  const bool ok = Interpret(false);
  MatchStart = start;
  MatchEnd = end;
  return ok;
}

bool TPatternMatcher::RefusedStart() const {
  const TSplit split = SplitAt(MatchStart);
  return split == TSplit::Pair || (split == TSplit::LineBreak && MatchEnd.Offset == MatchStart.Offset);
}

void TPatternMatcher::AnalyzeHints() {
  if (Pattern->MatcherHints.Analyzed) return;
  Pattern->MatcherHints.FirstRunToken = FindFirstRunToken(*Pattern);
  Pattern->MatcherHints.FixedRunToken = FindFixedRunToken(*Pattern);
  Pattern->MatcherHints.DoubledStart = FindDoubledStart(*Pattern);
  FindAttemptSteps(*Pattern, Pattern->MatcherHints);
  FindScanHints(*Pattern, Pattern->MatcherHints);
  FindEndTails(*Pattern, Pattern->MatcherHints);
  FindLazySpans(*Pattern, Pattern->MatcherHints);
  FindRequiredLiterals(*Pattern, Pattern->MatcherHints);
  FindShape(*Pattern, Pattern->MatcherHints);
  Pattern->MatcherHints.ClassRun = FindClassRun(*Pattern);
  for (const TPatternToken* root : {Pattern->Root, Pattern->StartChecks})
    ForEachToken(root, [](const TPatternToken* t) { t->FixKind(); });
  Pattern->MatcherHints.Analyzed = true;
}

bool TPatternMatcher::SearchesWindowsAsFast(TVQEditDataFormat format) {
  assert(Pattern && "a matcher needs a pattern");
  AnalyzeHints();
  const TPattern::TMatcherHints& hints = Pattern->MatcherHints;
  const bool literalStarts = !hints.Prefix.Text.empty() || !hints.BranchPrefixes.empty() ||
                             !hints.Inner.Literal.Text.empty() || !hints.Behind.Text.empty();
  // The chain scan reads a window's bytes through its table where each ASCII byte (UTF-8) or each byte (a code
  // page) is a character of its own.
  const bool shapeStarts =
      !hints.Shape.empty() && FastScans &&
      (format == dfUtf8 || (SingleByteDataFormats.Contains(format) && IsSingleByteReadFormat(format, 1)));
  return (literalStarts || shapeStarts) && !TokenCanMatchLineBreak(Pattern->Root) &&
         !TokenCanMatchLineBreak(Pattern->StartChecks);
}

bool TPatternMatcher::Search() {
  assert(Pattern && "a matcher needs a pattern");
  AnalyzeHints();
  firstRunToken_ = Pattern->MatcherHints.FirstRunToken;
  fixedRunToken_ = FastScans ? Pattern->MatcherHints.FixedRunToken : nullptr;
  innerLo_ = 0;
  innerHi_ = -1;
  innerNext_ = 0;
  checkRun_ = {};
  // The set's table is made again for each search (the pattern may have been replaced since), except between the
  // searches of one count, which keep the pattern.
  if (!counting_) asciiStartsOf_ = nullptr;
  byteHintsOff_ = false;
  ResetRequiredLooks();
  // The same text lacked what every match reads from some place on in the search before: a find-previous walk
  // then asks before its first attempt, which would read the rest of a long run before it counted many steps.
  const bool hopeless = requiredMissing_ && !RequiredAhead();
  requiredMissing_ = hopeless;
  lazySpan_ = nullptr;
  lazyOff_ = false;
  // A view of a windowed buffer's bytes lasts one search (the buffer may be edited or freed after it), also when a
  // read fails and the search ends by an exception.
  struct TDropView {
    TPatternMatcher* m;
    ~TDropView() {
      if (m->windowed_ && m->bytes_) m->ForgetByteWindow();
      m->DropCharView();
    }
  } dropView{this};
  charMoves_ = charLayout_ != TRepeatBytes::None && (dataKind_ == TDataKind::Blocks || dataKind_ == TDataKind::Reader);
  ResetGroups();
  TooComplex = false;
  Aborted.store(false, std::memory_order_relaxed);
  Stopped = false;
  bool ok = false;
  const bool decided = !hopeless && Pattern->MatcherHints.ClassRun && ClassRunSearch(ok);
  while (!hopeless && !decided) {
    state_.Token = Pattern->Root;
    state_.Kind = Pattern->Anchored ? kbtTry : kbtScan;
    const bool refuse = RefuseEmptyAtStart;
    RefuseEmptyAtStart = false;
    runEnd_ = -1;
    ok = Interpret(refuse);
    if (!ok && !refuse && runEnd_ > MatchStart.Offset) {
      // Every attempt up to the end of the first token's run would fail as well.
      MatchStart.Offset = runEnd_;
      Data->SyncPos(MatchStart);
    }
    // A match refused after the interpreter found it leaves its captures on the groups: drop them, or a
    // later match would report groups of this one as taking part.
    if (ok && ((Pattern->WholeWords && MatchStart.Offset > LimitStart && PrecededByWordChar(MatchStart)) ||
               (Pattern->StartChecks && !RunStartChecks()) || RefusedStart())) {
      ResetGroups();
      ok = false;
    }
    if (!ok) {
      if (Pattern->Anchored || MatchStart.Offset < RangeStart.Offset || MatchStart.Offset >= RangeEnd.Offset)
        MatchStart.Offset = -1;
      else
        StepToNextStart(MatchStart);
    }
    if (ok || MatchStart.Offset < RangeStart.Offset || MatchStart.Offset > RangeEnd.Offset || TooComplex ||
        requiredMissing_ || AbortSeen() || Stopped)
      break;
  }
  if (ok) {
    lastMatchEmpty_ = MatchEnd.Offset == MatchStart.Offset;
    Pattern->Groups->PushCapture(MatchStart, MatchEnd);
  } else {
    ReleaseData();
  }
  Found = ok;
  return ok;
}

const TPatternToken* TPatternMatcher::FindFirstRunToken(const TPattern& pattern) {
  const TPatternToken* t = pattern.Root;
  if (!t || pattern.Anchored || pattern.StartChecks) return nullptr;
  // A capturing group of one iteration around the token alone, as in "(\w+)=": the attempts inside the run
  // capture other texts, which nothing can observe unless a back-reference or a condition reads them.
  const bool wrapped = t->Kind() == TTokenKind::Group && t->CaptureGroup && t->MinCount == 1 && t->MaxCount == 1 &&
                       !t->Lazy && !t->ZeroWidth && !t->Negative && !t->Backward && !t->Alternative && !t->Parent &&
                       t->Child->Parent == t && !t->Child->Next && !t->Child->Alternative;
  const TPatternToken* group = wrapped ? t : nullptr;
  if (wrapped) t = t->Child;
  if (t->Alternative || (t->Parent && !wrapped) || t->Lazy || !t->OneChar || t->MaxCount != kUnboundedCount ||
      t->CaptureGroup || t->Backward || t->ZeroWidth)
    return nullptr;
  const TTokenKind kind = t->Kind();
  if (kind != TTokenKind::Char && kind != TTokenKind::Class && kind != TTokenKind::AnyChar &&
      kind != TTokenKind::Categories && kind != TTokenKind::Script && kind != TTokenKind::Block)
    return nullptr;
  // Hooks anywhere would see the skipped attempts missing.
  bool plain = true;
  ForEachToken(pattern.Root, [&](const TPatternToken* x) {
    plain = plain && !x->OnMatched && !x->OnFailed && !(group && (x->BackRef || x->Condition));
  });
  return plain ? t : nullptr;
}

namespace {

// Hooks would see the skipped attempts missing; other kinds of first token are not worth a hint.
bool PlainFirstToken(const TPatternToken* t) {
  return t->MinCount >= 1 && !t->OnMatched && !t->OnFailed && !t->Backward && !t->ZeroWidth && !t->ElseBranch;
}

// The code units whose lowercase mapping is c (c itself among them when it is lowercase).
void AddCaseVariants(TPatternChar& set, char16_t c) {
  for (char16_t x : CaseFoldPreimage(c)) set.Include(x);
}

// The characters that the branch start (and with alternatives, the branches after it) can start with;
// nullptr when unknown. The bodies of groups are entered through an explicit work list (graphs come from user
// input), each with all its alternatives.
std::unique_ptr<TPatternChar> FirstCharsOf(const TPatternToken* start, bool alternatives) {
  auto set = std::make_unique<TPatternChar>();
  std::vector<const TPatternToken*> work;
  auto visit = [&](const TPatternToken* b) {
    const TPatternToken* t = b;
    while (t && t->Kind() == TTokenKind::WordBoundary && t->WordBoundary <= kNotWordBoundary &&
           (t == b || !t->Alternative) && !t->OnMatched && !t->OnFailed && !t->Parent && t->MinCount == 1 &&
           t->MaxCount == 1)
      t = t->Next;
    if (!t || !PlainFirstToken(t) || (t != b && t->Alternative)) return false;
    std::unique_ptr<TPatternChar> part;
    switch (t->Kind()) {
      case TTokenKind::Group:  // not a lookaround (those are zero-width)
        work.push_back(t->Child);
        return true;
      case TTokenKind::Char:
      case TTokenKind::Text: {
        if (t->Negated) return false;
        const char16_t c = t->Kind() == TTokenKind::Text ? t->Text[0] : t->Char;
        part = TPatternChar::Create(c);
        if (t->IgnoreCase) AddCaseVariants(*part, c);
        break;
      }
      case TTokenKind::Class: part = t->Negated ? t->CharSet->Complement() : t->CharSet->Clone(); break;
      case TTokenKind::Categories: part = TPatternChar::CreateCategories(t->Categories); break;
      default: return false;
    }
    set = set->Union(*part);
    return true;
  };
  if (alternatives)
    work.push_back(start);
  else if (!visit(start))
    return nullptr;
  while (!work.empty()) {
    const TPatternToken* b = work.back();
    work.pop_back();
    for (; b; b = b->Alternative)
      if (!visit(b)) return nullptr;
  }
  return set;
}

// The literal that every match of the chain from start begins with: characters and texts of the case mode
// ignoreCase, each repeated its minimum; the run ends after a token that may repeat more often. Empty when
// the chain does not begin with one. Only start itself may begin alternatives. rest, when given, receives the token
// right after the literal when it ends at that token's start (nullptr when it runs to the chain's end, or ends
// inside a token or at the length limit).
std::u16string LiteralPrefixOf(const TPatternToken* start, bool ignoreCase, const TPatternToken** rest = nullptr) {
  constexpr size_t kMaxPrefix = 64;
  std::u16string prefix;
  if (rest) *rest = nullptr;
  for (const TPatternToken* t = start; t; t = t->Next) {
    if (t != start && t->Alternative) {
      if (rest) *rest = t;  // alternatives from here on
      break;
    }
    const TTokenKind kind = t->Kind();
    if ((kind != TTokenKind::Char && kind != TTokenKind::Text) || t->Negated || !PlainFirstToken(t) ||
        t->IgnoreCase != ignoreCase) {
      if (rest) *rest = t;
      break;
    }
    const std::u16string unit = kind == TTokenKind::Text ? t->Text : std::u16string(1, t->Char);
    for (int32_t i = 0; i < t->MinCount && prefix.size() < kMaxPrefix; ++i) prefix += unit;
    if (t->MaxCount != t->MinCount || prefix.size() >= kMaxPrefix) break;
  }
  return prefix;
}

// The literals every match of a branch begins with: its literal prefix, carried on through the alternatives that
// follow it when each begins with a literal of the same case rule, up to depth alternations deep. The alternatives
// are those of a group right after the prefix ("k(malloc|free)" gives "kmalloc" and "kfree"), or the ones the
// parser makes when it gathers the common start of a pattern's alternatives (a token of the chain with
// alternatives of its own). A scan then confirms its candidates against the longer literals. Empty when the
// branch begins with no literal.
std::vector<std::u16string> BranchLiteralsOf(const TPatternToken* b, bool ignoreCase, int depth) {
  const TPatternToken* rest = nullptr;
  std::u16string prefix = LiteralPrefixOf(b, ignoreCase, &rest);
  if (prefix.empty()) return {};
  const TPatternToken* first = nullptr;
  if (depth > 0 && rest && rest->Alternative && !rest->ElseBranch)
    first = rest;
  else if (depth > 0 && rest && rest->Kind() == TTokenKind::Group && rest->Child && rest->MinCount == 1 &&
           rest->MaxCount == 1 && !rest->Negative && PlainFirstToken(rest))
    first = rest->Child;
  std::vector<std::u16string> tails;
  if (first) {
    for (const TPatternToken* a = first; a; a = a->Alternative) {
      std::vector<std::u16string> more = BranchLiteralsOf(a, ignoreCase, depth - 1);
      if (more.empty() || tails.size() + more.size() > kMaxBranchPrefixes) {
        tails.clear();
        break;
      }
      tails.insert(tails.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
  }
  if (tails.empty()) return {std::move(prefix)};
  for (std::u16string& tail : tails) tail.insert(0, prefix);
  return tails;
}

}  // namespace

const TPatternToken* TPatternMatcher::FindFixedRunToken(const TPattern& pattern) {
  const TPatternToken* t = pattern.Root;
  if (!t || pattern.Anchored || pattern.StartChecks) return nullptr;
  if (t->Alternative || t->Parent || !t->OneChar || t->MinCount < 1 || t->MinCount != t->MaxCount || t->CaptureGroup ||
      t->Backward || t->ZeroWidth || t->Anchor || t->ElseBranch)
    return nullptr;
  const TTokenKind kind = t->Kind();
  if (kind != TTokenKind::Char && kind != TTokenKind::Class && kind != TTokenKind::Categories &&
      kind != TTokenKind::Script && kind != TTokenKind::Block)
    return nullptr;
  const TPatternToken* next = t->Next;
  if (!next || next->Parent || next->Alternative) return nullptr;
  if (HasMatchHooks(pattern.Root)) return nullptr;
  return NextStartsOutside(t, next) ? t : nullptr;
}

bool TPatternMatcher::HasMatchHooks(const TPatternToken* root) {
  bool hooks = false;
  ForEachToken(root, [&](const TPatternToken* x) { hooks = hooks || x->OnMatched || x->OnFailed; });
  return hooks;
}

bool TPatternMatcher::NextStartsOutside(const TPatternToken* t, const TPatternToken* next) {
  const std::unique_ptr<TPatternChar> starts = FirstCharsOf(next, false);
  if (!starts) return false;
  // Only the units next may start with are tested against t: a matcher's start pays for the next token's
  // set, not for the whole code unit range.
  return !ReadsAnyUnitOf(t, *starts->StartUnits(false));
}

bool TPatternMatcher::PlaceFixedRunAttempt() {
  TPatternToken* t = state_.Token;
  const TTokenKind kind = t->MatchKind();
  const int32_t n = t->MinCount;
  const PosVQEdit start = state_.Pos;
  // The run from the start, read as the token reads it.
  const int32_t count = state_.Count;
  tokenEnd_ = start;
  RepeatTokenOf(kind, std::numeric_limits<int32_t>::max() - count, false, false);
  const int64_t length = state_.Count - count;
  const PosVQEdit end = tokenEnd_;
  state_.Count = count;
  tokenEnd_ = start;
  // Every later attempt up to the run's end fails, but the one at its last n characters.
  runEnd_ = end.Offset;
  if (length < n) return false;
  if (length == n) return true;
  PosVQEdit q = start;
  const int64_t width = Data->MinCharWidth;
  if (end.Offset - start.Offset == length * width) {
    q.Offset = end.Offset - n * width;  // characters of one width each
    Data->SyncPos(q);
  } else {
    for (int64_t k = 0; k < length - n; ++k) MatchOneAt(t, kind, q);
  }
  if (q.Offset > RangeEnd.Offset) return false;
  MatchStart = q;
  state_.Pos = q;
  tokenEnd_ = q;
  return true;
}

// ---- Attempt checks ----
namespace {

// The token after t, up through the ends of the bodies t lies in.
const TPatternToken* FollowerOf(const TPatternToken* t) {
  while (!t->Next && t->Parent) t = t->Parent;
  return t->Next;
}

// A group that matches its body exactly once, with no alternatives in it at the top.
bool PlainOnceGroup(const TPatternToken* t) {
  return t->Kind() == TTokenKind::Group && t->MinCount == 1 && t->MaxCount == 1 && !t->ZeroWidth && !t->Negative &&
         !t->Backward && !t->Atomic && !t->Possessive && !t->Child->Alternative;
}

}  // namespace

void TPatternMatcher::FindAttemptSteps(const TPattern& pattern, TPattern::TMatcherHints& hints) {
  using TStep = TPattern::TMatcherHints::TAttemptStep;
  using TStepKind = TStep::TKind;
  const TPatternToken* root = pattern.Root;
  if (!root || pattern.Anchored || root->Alternative) return;
  if (HasMatchHooks(root)) return;
  constexpr size_t kMaxSlots = 8;
  std::vector<TStep> steps;
  std::vector<const TPatternToken*> opened;  // the token of each slot
  std::vector<bool> closed;
  auto open = [&](const TPatternToken* t) {
    if (!t->CaptureGroup) return true;
    if (opened.size() >= kMaxSlots) return false;
    steps.push_back({TStepKind::Open, t, static_cast<int32_t>(opened.size()), false});
    opened.push_back(t);
    closed.push_back(false);
    return true;
  };
  auto close = [&](const TPatternToken* t) {
    if (!t->CaptureGroup) return;
    const auto slot = static_cast<int32_t>(std::find(opened.begin(), opened.end(), t) - opened.begin());
    steps.push_back({TStepKind::Close, t, slot, false});
    closed[static_cast<size_t>(slot)] = true;
  };
  for (const TPatternToken* t = root; t;) {
    if (t->Alternative || t->ElseBranch || t->Backward) break;
    const TTokenKind kind = t->Kind();
    if (kind == TTokenKind::Group) {
      if (!PlainOnceGroup(t) || !open(t)) break;
      t = t->Child;
      continue;
    }
    bool last = false;
    if (kind == TTokenKind::WordBoundary || kind == TTokenKind::TermBoundary) {
      if (t->MinCount != 1 || t->MaxCount != 1 || t->CaptureGroup) break;
      steps.push_back({TStepKind::Boundary, t, -1, false});
    } else if (kind == TTokenKind::BackRef) {
      if (t->IgnoreCase || t->MinCount != 1 || t->MaxCount != 1 || t->CaptureGroup) break;
      // The group's last capture: the latest one the chain completed.
      int32_t slot = -1;
      for (size_t k = opened.size(); k-- > 0 && slot < 0;)
        if (opened[k]->CaptureGroup == t->BackRef && closed[k]) slot = static_cast<int32_t>(k);
      if (slot < 0) break;  // none yet: the group did not take part, or its capture is still open
      steps.push_back({TStepKind::BackRef, t, slot, false});
    } else if (kind == TTokenKind::Text) {
      if (t->MinCount != t->MaxCount || t->CaptureGroup) break;
      steps.push_back({TStepKind::Text, t, -1, false});
    } else if (t->OneChar && !t->ZeroWidth && !t->Anchor && !t->WholeWordsTest &&
               (kind == TTokenKind::Char || kind == TTokenKind::Class || kind == TTokenKind::Categories ||
                kind == TTokenKind::Script || kind == TTokenKind::Block || kind == TTokenKind::AnyChar)) {
      if (t->MinCount != t->MaxCount) {
        // The repetition takes its whole run (up to its most) only when what follows cannot begin with a
        // code unit it reads. A back-reference begins as its capture does: with the first character of the
        // one token that capture holds, read at least once ("(\w+)\s+\1").
        const TPatternToken* f = FollowerOf(t);
        if (f && f->Kind() == TTokenKind::BackRef && !f->IgnoreCase && !f->Backward && f->MinCount >= 1) {
          const TPatternToken* held = nullptr;
          for (size_t k = opened.size(); k-- > 0 && !held;)
            if (opened[k]->CaptureGroup == f->BackRef && closed[k]) held = opened[k];
          if (held && held->Kind() == TTokenKind::Group) held = held->Child->Next ? nullptr : held->Child;
          f = held && held->OneChar && held->MinCount >= 1 && !held->Alternative ? held : nullptr;
        }
        last = !f || !NextStartsOutside(t, f);
      }
      if (!open(t)) break;
      steps.push_back({TStepKind::Read, t, -1, last});
      if (last) break;
      close(t);
    } else {
      break;
    }
    // On through the ends of the bodies t closes.
    while (!t->Next && t->Parent) {
      t = t->Parent;
      close(t);
    }
    t = t->Next;
  }
  const auto tests = std::count_if(steps.begin(), steps.end(), [](const TStep& s) {
    return s.Kind != TStepKind::Open && s.Kind != TStepKind::Close;
  });
  if (tests >= 2) hints.AttemptSteps = std::move(steps);
}

void TPatternMatcher::FindScanHints(const TPattern& pattern, TPattern::TMatcherHints& hints) {
  if (pattern.FirstChars) hints.ScanUnits = pattern.FirstChars->StartUnits(pattern.FirstCharsNegated);
  if (pattern.Anchored || !pattern.Root) return;
  const bool ignoreCase = pattern.Root->IgnoreCase;
  const std::u16string prefix =
      pattern.Root->Alternative ? std::u16string() : LiteralPrefixOf(pattern.Root, ignoreCase);
  if (!prefix.empty()) {
    hints.Prefix = TTextScanLiteral::Prepare(prefix, ignoreCase);
    return;
  }
  if (!pattern.Root->Alternative) FindInnerLiteral(pattern, hints);
  FindBehindLiteral(pattern, hints);
  // With alternatives at the root, each beginning with a literal: every match starts with one of them. The
  // start scans confirm a candidate against them before an attempt begins there.
  if (pattern.Root->Alternative && !pattern.FirstCharsNegated) {
    constexpr int kBranchGroupDepth = 4;
    for (const TPatternToken* b = pattern.Root; b; b = b->Alternative) {
      std::vector<std::u16string> texts = BranchLiteralsOf(b, b->IgnoreCase, kBranchGroupDepth);
      // Too many literals through the groups: the branch's own prefix alone.
      if (hints.BranchPrefixes.size() + texts.size() > kMaxBranchPrefixes)
        texts = BranchLiteralsOf(b, b->IgnoreCase, 0);
      if (texts.empty() || hints.BranchPrefixes.size() + texts.size() > kMaxBranchPrefixes) {
        hints.BranchPrefixes.clear();
        break;
      }
      for (const std::u16string& text : texts)
        hints.BranchPrefixes.push_back(TTextScanLiteral::Prepare(text, b->IgnoreCase));
    }
    FindBranchAnchors(hints);
  }
  // Word-boundary tests at the front of a root without alternatives must hold where a match starts; with
  // alternatives at the root, each branch with the characters it can start with (an attempt begins at the
  // first branch that can start with the character found: the ones before it would fail at once).
  if (!pattern.Root->Alternative) {
    // A test with alternatives holds only for its own branch.
    for (const TPatternToken* t = pattern.Root;
         t && t->Kind() == TTokenKind::WordBoundary && !t->OnMatched && !t->OnFailed && t->MinCount == 1 &&
         t->MaxCount == 1 && (t == pattern.Root || !t->Alternative);
         t = t->Next)
      hints.LeadingBoundaries.push_back(t);
    if (!hints.LeadingBoundaries.empty() && !hints.LeadingBoundaries.back()->Parent &&
        std::none_of(hints.LeadingBoundaries.begin(), hints.LeadingBoundaries.end(),
                     [](const TPatternToken* t) { return t->CaptureGroup; }))
      hints.AfterBoundaries = hints.LeadingBoundaries.back()->Next;
  } else {
    for (const TPatternToken* b = pattern.Root; b; b = b->Alternative) {
      std::unique_ptr<TPatternChar> starts = FirstCharsOf(b, false);
      if (!starts) {
        hints.Branches.clear();
        break;
      }
      hints.Branches.emplace_back(b, starts->StartUnits(false));
    }
  }
  // The set to scan for: the optimiser's when it gave one, else the first characters of the alternatives
  // when each begins with a token that consumes one of a known set (a character, text, class or categories
  // token, or a group whose alternatives all do, possibly behind word-boundary tests). A small set is also
  // kept as its members, which are scanned for faster.
  std::unique_ptr<TPatternChar> set;
  if (!pattern.FirstChars) {
    set = FirstCharsOf(pattern.Root, true);
    if (!set || set->IsEmpty()) {
      hints.LeadingBoundaries.clear();
      hints.AfterBoundaries = nullptr;
      hints.Branches.clear();
      return;
    }
    hints.ScanUnits = set->StartUnits(false);
  } else if (pattern.FirstCharsNegated) {
    return;
  }
  const TPatternChar* units = hints.ScanUnits.get();
  if (units->MemberCount() <= static_cast<int>(kMaxScanUnits))
    for (int c = units->Low; c <= units->High; ++c)
      if (units->Contains(static_cast<char16_t>(c))) hints.FirstUnits.push_back(static_cast<char16_t>(c));
  hints.FirstChars = std::move(set);
}

namespace {

// Whether a literal is rare enough in most texts that finding it first pays: not one or two letters,
// digits or spaces.
bool WorthScanningFor(std::u16string_view text) {
  if (text.size() >= 3) return true;
  return std::any_of(text.begin(), text.end(), [](char16_t c) {
    return !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ');
  });
}

}  // namespace

void TPatternMatcher::FindBranchAnchors(TPattern::TMatcherHints& hints) {
  // Letters and spaces are everywhere, capitals and digits less so, other characters seldom.
  auto rarity = [](char16_t c) {
    if (c >= 0x80) return 3;
    if ((c >= u'a' && c <= u'z') || c == u' ') return 0;
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ? 1 : 2;
  };
  std::vector<char16_t> all;
  for (const TTextScanLiteral& literal : hints.BranchPrefixes) {
    TPattern::TMatcherHints::TBranchAnchor anchor;
    for (size_t k = 1; k < literal.Text.size(); ++k)
      if (rarity(literal.Text[k]) > rarity(literal.Text[static_cast<size_t>(anchor.Offset)]))
        anchor.Offset = static_cast<int64_t>(k);
    const char16_t c = literal.Text[static_cast<size_t>(anchor.Offset)];
    if (!literal.IgnoreCase) {
      anchor.Units.push_back(c);
    } else {
      const std::span<const char16_t> folded = CaseFoldPreimage(c);
      anchor.Units.assign(folded.begin(), folded.end());
    }
    for (char16_t u : anchor.Units)
      if (std::find(all.begin(), all.end(), u) == all.end()) all.push_back(u);
    if (all.size() > kMaxScanUnits) {
      hints.BranchAnchors.clear();
      return;
    }
    hints.BranchAnchors.push_back(std::move(anchor));
  }
  hints.BranchUnits = std::move(all);
}

namespace {

// The literal that a lookbehind start check c reads right before a match, or empty when it reads none: a folded
// one-character test ("(?<=\()"), or a lookbehind group whose body is a chain of characters and texts of fixed
// counts ("(?<=struct )"), all with the same case rule, which goes into ignoreCase.
std::u16string BehindLiteralOf(const TPatternToken* c, bool& ignoreCase) {
  constexpr size_t kMaxBehind = 64;
  auto plainUnit = [](char16_t u) { return (u & 0xF800) != 0xD800; };
  if (!c->ZeroWidth || !c->Backward || c->Negative || c->MinCount != 1 || c->MaxCount != 1) return {};
  if (c->Kind() == TTokenKind::Char) {
    if (c->Negated || !plainUnit(c->Char)) return {};
    ignoreCase = c->IgnoreCase;
    return std::u16string(1, c->Char);
  }
  if (c->Kind() != TTokenKind::Group || !c->Child) return {};
  // The body reads backward: its first token reads the literal's last characters.
  std::u16string reversed;
  for (const TPatternToken* t = c->Child; t; t = t->Next) {
    const TTokenKind kind = t->Kind();
    if (t->Alternative || t->ElseBranch || t->Child || t->OnMatched || t->OnFailed || !t->Backward || t->ZeroWidth ||
        t->Negated || t->MinCount < 1 || t->MinCount != t->MaxCount || t->IgnoreCase != c->Child->IgnoreCase ||
        (kind != TTokenKind::Char && kind != TTokenKind::Text))
      return {};
    const std::u16string unit = kind == TTokenKind::Text ? t->Text : std::u16string(1, t->Char);
    if (!std::all_of(unit.begin(), unit.end(), plainUnit)) return {};
    for (int32_t i = 0; i < t->MinCount; ++i) reversed.insert(reversed.end(), unit.rbegin(), unit.rend());
    if (reversed.size() > kMaxBehind) return {};
  }
  ignoreCase = c->Child->IgnoreCase;
  return std::u16string(reversed.rbegin(), reversed.rend());
}

}  // namespace

void TPatternMatcher::FindBehindLiteral(const TPattern& pattern, TPattern::TMatcherHints& hints) {
  // The start checks are a chain of zero-width tests that must all hold where a match starts.
  std::u16string literal;
  bool ignoreCase = false;
  for (const TPatternToken* c = pattern.StartChecks; c; c = c->Next) {
    if (c->Alternative || c->ElseBranch || c->OnMatched || c->OnFailed || c->Parent) return;
    if (literal.empty()) literal = BehindLiteralOf(c, ignoreCase);
  }
  if (!literal.empty() && WorthScanningFor(literal)) hints.Behind = TTextScanLiteral::Prepare(literal, ignoreCase);
}

namespace {

// The body of g when g is a plain group of one iteration whose body is a single token without hooks or
// alternatives (a capture of one run, "(\w+)"); nullptr otherwise.
const TPatternToken* CapturedRun(const TPatternToken* g) {
  if (g->MinCount != 1 || g->MaxCount != 1 || g->Atomic || g->Possessive || g->Lazy || g->ZeroWidth || g->Anchor ||
      g->Negative || g->Condition || g->Alternative || g->OnMatched || g->OnFailed)
    return nullptr;
  const TPatternToken* b = g->Child;
  if (!b || b->Next || b->Alternative || b->ElseBranch || b->Child || b->Backward || b->OnMatched || b->OnFailed)
    return nullptr;
  return b;
}

}  // namespace

void TPatternMatcher::FindInnerLiteral(const TPattern& pattern, TPattern::TMatcherHints& hints) {
  if (HasMatchHooks(pattern.Root)) return;
  // The tokens before the literal read one character per repetition, so the text from a match's start to
  // the literal consists of characters they read. With one variable count at most, an attempt that the scan
  // skips would fail in steps linear in the text it reads, never over a budget: skipping it changes nothing.
  std::vector<const TPatternToken*> before;
  int64_t minUnits = 0, maxUnits = 0;
  int variable = 0;
  const TPatternToken* t = pattern.Root;
  for (; t; t = t->Next) {
    if ((t != pattern.Root && t->Alternative) || t->Parent || t->OnMatched || t->OnFailed || t->Backward ||
        t->ElseBranch)
      return;
    // A group that only captures one repeated token ("(\w+)=") reads what that token reads: the token counts in
    // its place (the attempts still run the group).
    const TPatternToken* r = t->Child ? CapturedRun(t) : t;
    if (!r) return;
    const TTokenKind kind = r->Kind();
    if (!t->Child) {
      if (kind == TTokenKind::WordBoundary && t->MinCount == 1 && t->MaxCount == 1) continue;
      if ((kind == TTokenKind::Char || kind == TTokenKind::Text) && !t->Negated && t->MinCount >= 1) break;
    }
    if (!r->OneChar || r->ZeroWidth || r->Anchor ||
        (kind != TTokenKind::Char && kind != TTokenKind::Class && kind != TTokenKind::Categories &&
         kind != TTokenKind::Script && kind != TTokenKind::Block && kind != TTokenKind::AnyChar))
      return;
    if (r->MinCount != r->MaxCount && ++variable > 1) return;
    before.push_back(r);
    minUnits += r->MinCount;
    // A character of two code units where the token may read a surrogate pair.
    const int64_t width = kind == TTokenKind::Char && !r->Negated ? 1 : 2;
    if (r->MaxCount == kUnboundedCount || maxUnits < 0)
      maxUnits = -1;
    else
      maxUnits += width * r->MaxCount;
  }
  if (!t || before.empty()) return;
  const std::u16string literal = LiteralPrefixOf(t, t->IgnoreCase);
  if (literal.empty() || !WorthScanningFor(literal)) return;
  auto units = std::make_unique<std::bitset<0x10000>>();
  for (const TPatternToken* b : before) AddUnitsReadBy(b, *units);
  hints.Inner.Literal = TTextScanLiteral::Prepare(literal, t->IgnoreCase);
  hints.Inner.Before = std::move(units);
  hints.Inner.MinBefore = minUnits;
  hints.Inner.MaxBefore = maxUnits;
}

namespace {

// The width in code units of the chain from t when it consists of texts and single-code-unit tokens of fixed
// counts and ends the pattern with the end-of-text test; -1 otherwise.
int64_t EndTailWidth(const TPatternToken* t) {
  int64_t width = 0;
  for (; t; t = t->Next) {
    if (t->Alternative || t->Parent || t->Backward || t->OnMatched || t->OnFailed || t->MinCount != t->MaxCount)
      return -1;
    const TTokenKind kind = t->Kind();
    if (kind == TTokenKind::SubjectEnd) return t->Next ? -1 : width;
    if (kind == TTokenKind::Text) {
      width += static_cast<int64_t>(t->Text.size()) * t->MinCount;
    } else if (t->OneChar && !t->ZeroWidth && !t->Negated &&
               (kind == TTokenKind::Char || (kind == TTokenKind::Class && t->CharSet->Pairs.empty()) ||
                (kind == TTokenKind::Categories && !((t->Categories >> ucCs) & 1)))) {
      // One code unit each: the tokens that may read a surrogate pair as one character have no fixed width.
      width += t->MinCount;
    } else {
      return -1;
    }
  }
  return -1;
}

}  // namespace

void TPatternMatcher::FindEndTails(const TPattern& pattern, TPattern::TMatcherHints& hints) {
  ForEachToken(pattern.Root, [&](const TPatternToken* t) {
    if (!t->OneChar || t->Child || t->Lazy || t->Possessive || t->Backward || t->CaptureGroup || t->OnMatched ||
        t->OnFailed || t->MaxCount <= t->MinCount || !t->Next)
      return;
    const int64_t width = EndTailWidth(t->Next);
    if (width >= 0) hints.EndTails.emplace_back(t, width);
  });
}

void TPatternMatcher::ResetGroups() {
  if (!Pattern) return;
  for (TPatternGroup* g = Pattern->Groups; g; g = g->Next) g->ResetCaptures();
  for (TPatternGroup* g : Pattern->NamedGroups) g->ResetCaptures();
}

std::u16string TPatternMatcher::GetGroupText(TPatternGroup* group) {
  if (!group) group = Pattern->Groups;
  if (group->TextCached) return group->CachedText;
  if (!group->TookPart() || group->LastLength() == 0 || !Data) return {};
  Data->GetTextBetween(group->CachedText, group->LastStart(), group->LastEnd());
  group->TextCached = true;
  return group->CachedText;
}

std::u16string TPatternMatcher::GetGroupTextByNumber(int32_t number) {
  TPatternGroup* g = Pattern->Groups->FindByNumber(number);
  return g ? GetGroupText(g) : std::u16string();
}

TVQEditorData* TPatternMatcher::GetGroupData(TPatternGroup* group) {
  if (!group) group = Pattern->Groups;
  if (group->CachedData) return group->CachedData.get();
  if (!group->TookPart() || group->LastLength() == 0 || !Data) return nullptr;
  group->CachedData = Data->CopyBetween(group->LastStart(), group->LastEnd());
  return group->CachedData.get();
}

TPatternGroup* TPatternMatcher::GetLastMatchedGroup() {
  TPatternGroup* last = nullptr;
  for (TPatternGroup* g = Pattern->Groups->Next; g; g = g->Next)
    if (g->TookPart() && (!last || g->Number > last->Number)) last = g;
  return last;
}

// GetGroupData and GetGroupText cache what they compute and skip empty and absent captures.
void TPatternMatcher::SaveGroupData() {
  for (TPatternGroup* g = Pattern->Groups; g; g = g->Next) GetGroupData(g);
}

void TPatternMatcher::SaveNamedGroupData() {
  for (TPatternGroup* g : Pattern->NamedGroups) GetGroupData(g);
}

void TPatternMatcher::SaveGroupText() {
  for (TPatternGroup* g = Pattern->Groups; g; g = g->Next) GetGroupText(g);
}

void TPatternMatcher::SaveNamedGroupText() {
  for (TPatternGroup* g : Pattern->NamedGroups) GetGroupText(g);
}
