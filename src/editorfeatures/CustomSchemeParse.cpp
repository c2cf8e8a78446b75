// Colouring with a custom scheme: the parse, the records of actions and brackets in the colouring data, the
// click and hint events and the scope texts.
//
// The walk colours from a start position in one sub-scheme. Its sub-scheme's combined pattern finds the next
// element match; text before it takes the sub-scheme's plain colour, the match the element's colour, and the
// element's switch may then change the sub-scheme (toggle) or colour the match with a nested sub-scheme. Nested
// sub-schemes are walked with an explicit stack of frames, never by recursion. Two toggle sub-schemes whose
// empty matches switch to each other cannot loop: a (sub-scheme, position) pair met again without progress
// colours one character and moves on.
#include <algorithm>
#include <condition_variable>
#include <list>
#include <set>
#include <thread>

#include "editorfeatures/CustomScheme.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternReplace.h"
#include "textbuffer/VQEditData.h"

namespace {

// CR and LF count singly here; callers that need CR LF as one break look at the following
// character themselves.
bool IsLineBreak(char16_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// FindToggleOrigin looks at no more runs than this.
constexpr int64_t kToggleOriginScanCap = 1000000;

// One thread that aborts synchronous parses past their deadline.
class TParseWatchdog {
 public:
  using TClock = std::chrono::steady_clock;
  // An entry whose Expire has run stays in the list with an empty function until its owner removes
  // it. The container is a list because handles must stay valid while other entries come and go.
  struct TEntry {
    TClock::time_point Deadline;
    std::function<void()> Expire;
  };
  using THandle = std::list<TEntry>::iterator;

  static TParseWatchdog& Instance() {
    static TParseWatchdog watchdog;
    return watchdog;
  }
  ~TParseWatchdog() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      // Set under the lock so that Run cannot test quit_ and then sleep through the notification.
      // The lock is given up before the join, since Run needs it to wake and leave.
      quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  // The thread starts with the first entry, so a program without synchronous parses never has one.
  // The notification makes Run work out its wake-up time again, as the new deadline may be the
  // nearest.
  THandle Add(TClock::time_point Deadline, std::function<void()> Expire) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    const THandle h = entries_.insert(entries_.end(), TEntry{Deadline, std::move(Expire)});
    changed_.notify_all();
    return h;
  }
  // After Remove returns, the entry's Expire is not running and never will.
  void Remove(THandle Handle) {
    // Expire is called with this lock held, so getting the lock means no callback is under way.
    // For the same reason an Expire function must not call Add or Remove: the mutex is not
    // recursive and the thread would block itself.
    std::lock_guard<std::mutex> lock(lock_);
    entries_.erase(Handle);
  }

 private:
  // Each round fires what is due and finds the nearest deadline still open. Early or spurious
  // wake-ups do no harm, because the round starts from the current time again.
  void Run() {
    std::unique_lock<std::mutex> lock(lock_);
    while (!quit_) {
      const TClock::time_point now = TClock::now();
      TClock::time_point next = TClock::time_point::max();
      for (TEntry& e : entries_) {
        if (e.Expire && e.Deadline <= now) {
          e.Expire();
          // Emptied so that it fires once and its past deadline no longer counts towards the next
          // wake-up.
          e.Expire = nullptr;
        } else if (e.Expire) {
          next = std::min(next, e.Deadline);
        }
      }
      // The maximum means that no entry is armed: sleep until Add or the destructor notifies.
      if (next == TClock::time_point::max())
        changed_.wait(lock);
      else
        changed_.wait_until(lock, next);
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::list<TEntry> entries_;
  std::thread thread_;
  bool quit_ = false;
};

// Registers a synchronous parse with the watchdog for its lifetime.
class TBudgetGuard {
 public:
  // When Active is false nothing is registered, and handle_ must not be used; the destructor tests
  // the same flag.
  TBudgetGuard(bool Active, std::chrono::milliseconds Budget, std::function<void()> Expire) : active_(Active) {
    if (active_) handle_ = TParseWatchdog::Instance().Add(TParseWatchdog::TClock::now() + Budget, std::move(Expire));
  }
  ~TBudgetGuard() {
    if (active_) TParseWatchdog::Instance().Remove(handle_);
  }
  TBudgetGuard(const TBudgetGuard&) = delete;
  TBudgetGuard& operator=(const TBudgetGuard&) = delete;

 private:
  bool active_;
  TParseWatchdog::THandle handle_;
};

}  // namespace

// ---- The walk

class TCSCSWalk {
 public:
  TCSCSWalk(TCSCSParser& AParser, TSyntaxData& AData, TCSCSSyntaxData* ARecords, TVQEditorData& AText,
            int64_t ARangeFrom, int64_t ARangeTo, int64_t AParseStart, bool ABrackets)
      : p_(AParser),
        data_(AData),
        records_(ARecords),
        text_(AText),
        rangeFrom_(ARangeFrom),
        rangeTo_(ARangeTo),
        parseStart_(AParseStart),
        brackets_(ABrackets),
        perView_(AParser.NeedsDataPerView(ABrackets)),
        active_(AParser.SubSchemes.size(), false) {}

  // Walks sub-scheme Start from From toward To; returns where the colouring ends.
  int64_t Run(int32_t Start, int64_t From, int64_t To);

 private:
  // One open walk on the stack. A is the sub-scheme in force, E the position where searching for
  // matches stops, and L the limit a match may reach, which is also where plain colour ends when
  // no match is left. The bottom frame has the requested end as E and the range end as L; in a
  // nested frame both are the end of the parent's match.
  struct TFrame {
    int32_t A;
    int64_t E, L;
    bool NoMatch = false;
    // The nested walk this frame waits for: the element's match end and the element.
    int64_t T = 0;
    const TCSCSColor* Element = nullptr;
  };

  int64_t NextCharPos(int64_t Pos) const {
    PosVQEdit p;
    p.Offset = Pos;
    text_.InitPos(p);
    text_.ReadNextChar(p);
    return p.Offset;
  }
  // Just after the line break that ends the line holding the match's last character (CR LF counts whole).
  int64_t LineEndAfter(int64_t S, int64_t T, int64_t Limit) const;
  // The switch target of an element matched in sub-scheme A: -1 none, else the sub-scheme.
  int32_t Target(int32_t A, const TCSCSColor& E) const;
  // With per-view data the stored runs are kept when the requested end lies at or after
  // ParsedFrom; in the other cases everything from Pos on is dropped.
  void Truncate(int64_t Pos) {
    if (!(perView_ && reqEnd_ >= data_.ParsedFrom)) data_.TruncateAt(Pos);
  }
  void AddRecords(const TCSCSColor& E, TPatternMatcher& M, int64_t S, int64_t MatchEnd);
  void AddBrackets(const TCSCSColor& E, TPatternMatcher& M);
  // For an insertion of 3 at offset 10 in a text now 100 long, 12 becomes 15, 9 stays, and 99 is
  // held at 100.
  void Shift(int64_t& Pos, int64_t Offset, int64_t Delta, int64_t Length) const {
    if (Pos >= Offset) Pos = std::min(Pos + Delta, Length);
  }
  // Moves the walk's positions past an edit made while it ran.
  void FollowEdit(std::vector<TFrame>& Frames, int64_t& P);
  // An empty match at S: returns a toggle target not yet entered at S, else colours the match, steps P over one
  // character and returns -1.
  int32_t EmptyMatch(const TFrame& F, const TCSCSColor& E, TPatternMatcher& M, int64_t S, int64_t MatchEnd, int64_t& P);
  // The walk ends at At: no sub-scheme stays active.
  int64_t Stop(int64_t At) {
    std::fill(active_.begin(), active_.end(), false);
    return At;
  }
  // For a walk that stops before the range end: stored runs after the stop are dropped first,
  // unless Truncate keeps them for per-view data.
  int64_t StopTruncated(int64_t At) {
    Truncate(At);
    return Stop(At);
  }

  TCSCSParser& p_;
  TSyntaxData& data_;
  TCSCSSyntaxData* records_;
  TVQEditorData& text_;
  int64_t rangeFrom_, rangeTo_, parseStart_;
  bool brackets_, perView_;
  std::vector<bool> active_;
  int64_t reqEnd_ = 0;
  // Sub-schemes entered through empty matches at position emptyAt_ without progress.
  std::set<int32_t> emptyVisited_;
  int64_t emptyAt_ = -1;
};

// In "ab\r\ncd", a match of "ab" ends at 2 and the result is 4. A match that took "ab\r" also
// gives 4, because the LF belongs to the same break.
int64_t TCSCSWalk::LineEndAfter(int64_t S, int64_t T, int64_t Limit) const {
  PosVQEdit p;
  p.Offset = T;
  text_.InitPos(p);
  // A match that ends with a line break already ends its line; without this look back, the whole
  // next line would be taken as well. An empty match has no last character and skips it.
  if (T > S) {
    PosVQEdit q = p;
    const char16_t last = text_.ReadPrevChar(q);
    if (IsLineBreak(last)) {
      if (last == u'\r' && T < Limit) {
        PosVQEdit r = p;
        if (text_.ReadNextChar(r) == u'\n') return r.Offset;
      }
      return T;
    }
  }
  while (p.Offset < Limit) {
    const char16_t c = text_.ReadNextChar(p);
    if (!IsLineBreak(c)) continue;
    if (c == u'\r' && p.Offset < Limit) {
      PosVQEdit r = p;
      if (text_.ReadNextChar(r) == u'\n') return r.Offset;
    }
    return p.Offset;
  }
  // No break before Limit: the line runs to Limit, but never to before the match's own end.
  return std::max(T, Limit);
}

// Switch value 1 means "back to where this toggle was entered". It makes sense only in a
// sub-scheme of Kind 1, so elsewhere it raises.
int32_t TCSCSWalk::Target(int32_t A, const TCSCSColor& E) const {
  if (E.Switch == 1) {
    if (p_.SubSchemes[static_cast<size_t>(A)]->Kind != 1)
      throw ECSCSParse(u"Toggle back subsyntax only allowed in subsyntaxes of type \"toggle\"");
    // A toggle overwrites the frame's sub-scheme, so the frame cannot tell where it came from; the
    // answer is searched in the recorded runs. Without records the walk goes back to sub-scheme 0.
    return records_ ? records_->FindToggleOrigin(p_, A, parseStart_) : 0;
  }
  return p_.SwitchTarget(E);
}

void TCSCSWalk::AddBrackets(const TCSCSColor& E, TPatternMatcher& M) {
  // A group that did not take part, or captured nothing, makes no bracket.
  auto takesPart = [](TPatternGroup* g) { return g && g->TookPart() && g->LastLength() > 0; };
  const bool open = takesPart(E.OpenGroup), close = takesPart(E.CloseGroup);
  if (!open && !close) return;
  // A fixed group wins over a template. With a template the group is found by the replacement text
  // of this match, so different texts can lead to different groups. The nesting group is settled
  // first because the pairing group is obtained with it.
  TCSCSBracketGroup* group = E.PairingGroup;
  if (!group && E.PairingTemplate) {
    TCSCSBracketGroup* nesting = E.NestingGroup;
    if (!nesting && E.NestingTemplate) {
      bool created = false;
      nesting =
          p_.NestingGroups.Obtain(M.GetReplacementText(E.NestingTemplate.get()), E.OneSubScheme, nullptr, created);
    }
    bool created = false;
    group = p_.PairingGroups.Obtain(M.GetReplacementText(E.PairingTemplate.get()), E.OneSubScheme, nesting, created);
  }
  if (!group) return;
  auto span = [](TPatternGroup* g, int64_t& s, int64_t& e) {
    // A capture's start may lie after its end; the bracket records need them in ascending order.
    s = std::min(g->LastStart(), g->LastEnd());
    e = std::max(g->LastStart(), g->LastEnd());
  };
  int64_t os = 0, oe = 0, cs = 0, ce = 0;
  const std::u16string closing = E.ClosingTemplate ? M.GetReplacementText(E.ClosingTemplate.get()) : u"";
  if (open) span(E.OpenGroup, os, oe);
  if (close) span(E.CloseGroup, cs, ce);
  if (open && close) {
    // One match may hold both brackets, and the one further left is stored first: the searches in
    // the records rely on ascending positions. An opening at 9 to 10 with a closing at 5 to 6 is
    // stored closing first.
    if (oe <= cs) {
      records_->AddBracket(os, oe, group, true, closing);
      records_->AddBracket(cs, ce, group, false, closing);
    } else if (ce <= os) {
      records_->AddBracket(cs, ce, group, false, closing);
      records_->AddBracket(os, oe, group, true, closing);
    }  // overlapping captures: neither
  } else if (open) {
    records_->AddBracket(os, oe, group, true, closing);
  } else {
    records_->AddBracket(cs, ce, group, false, closing);
  }
}

void TCSCSWalk::AddRecords(const TCSCSColor& E, TPatternMatcher& M, int64_t S, int64_t MatchEnd) {
  if (!records_) return;
  if (E.Action != actNone) {
    std::u16string whole;
    // The matched text stands in for a parameter without a template, and is fetched only if at
    // least one is missing.
    if (!E.Param1 || !E.Param2) text_.GetTextBetween(whole, S, MatchEnd);
    records_->AddAction(S, E.Action, E.Param1 ? M.GetReplacementText(E.Param1.get()) : whole,
                        E.Param2 ? M.GetReplacementText(E.Param2.get()) : whole);
  }
  if (brackets_ && E.HasBrackets()) AddBrackets(E, M);
}

// Called from Run between two matches, when no match result is in use. Every frame is moved, not
// just the top one, since the outer frames go on with their own limits once the nested walks end.
void TCSCSWalk::FollowEdit(std::vector<TFrame>& Frames, int64_t& P) {
  const int64_t offset = p_.ChangeOffset.load(), delta = p_.ChangeDelta.load(), length = text_.Size;
  for (TFrame& g : Frames) {
    Shift(g.E, offset, delta, length);
    Shift(g.L, offset, delta, length);
    Shift(g.T, offset, delta, length);
  }
  Shift(P, offset, delta, length);
  Shift(reqEnd_, offset, delta, length);
  Shift(rangeTo_, offset, delta, length);
  // Cleared last, after the offset and delta have been read and applied, so the same edit is not
  // applied twice.
  p_.TextChanged = false;
}

int32_t TCSCSWalk::EmptyMatch(const TFrame& F, const TCSCSColor& E, TPatternMatcher& M, int64_t S, int64_t MatchEnd,
                              int64_t& P) {
  // The visited set belongs to one position; moving to another is progress and starts it afresh.
  if (S != emptyAt_) {
    emptyVisited_.clear();
    emptyAt_ = S;
  }
  // Suppose sub-schemes 1 and 2 switch to each other on empty matches at 40. Sub-scheme 1 is noted
  // and 2 entered; then 2 is noted, 1 is found in the set, and one character is coloured so that
  // the walk goes on behind it.
  emptyVisited_.insert(F.A);
  const int32_t target = Target(F.A, E);
  if (target >= 0 && target != F.A && p_.SubSchemes[static_cast<size_t>(target)]->Kind == 1 &&
      !emptyVisited_.count(target)) {
    P = S;
    return target;
  }
  if (P < F.E) {
    data_.AddRun(E.ColorIndex, S);
    AddRecords(E, M, S, MatchEnd);
    // An empty match at the end of the text has no next character to step over: the walk ends there.
    P = S < text_.Size ? NextCharPos(S) : std::max(S, F.E);
  }
  return -1;
}

// Each round of the outer loop enters a sub-scheme, resumes a parent or goes on matching in the
// top frame. The inner loop ends by pushing a nested frame, by choosing a toggle or by using up
// the frame's stretch; the code after it tells these apart through enter and switchTo.
int64_t TCSCSWalk::Run(int32_t Start, int64_t From, int64_t To) {
  reqEnd_ = To;
  int64_t P = From;
  // Matches are sought up to To but may extend to the end of the range, so a match across the
  // requested end is seen whole.
  std::vector<TFrame> frames{TFrame{Start, To, rangeTo_}};
  bool enter = true;
  bool resume = false;  // continue the top frame after its nested walk
  for (;;) {
    TFrame& f = frames.back();
    if (enter) {
      // A sub-scheme that is still open further down the stack would nest in itself without end.
      // Stop clears the flags, so they hold for the open frames alone.
      if (active_[static_cast<size_t>(f.A)]) throw ECSCSParse("Circular nesting of subschemes not allowed");
      active_[static_cast<size_t>(f.A)] = true;
      enter = false;
    }
    TCSCSSubSyntax& sub = *p_.SubSchemes[static_cast<size_t>(f.A)];
    int32_t switchTo = -1;  // a toggle to take: re-enter with this sub-scheme
    if (resume) {
      // After a nested walk the parent's match ends at f.T.
      resume = false;
      // The nested walk has already coloured past the requested end, so the walk stops here unless
      // the request reaches the range end.
      if (f.T >= reqEnd_ && reqEnd_ < rangeTo_) return StopTruncated(f.T);
      P = f.T;
    }
    while (switchTo < 0 && P < f.E) {
      // Asked before every match, so an interrupted parse stops at a clean position. P becomes the
      // end of the result: all before it is coloured, and stored runs after it are dropped if the
      // request went further.
      if (!p_.ContinueParse(true, P)) {
        if (P < reqEnd_) data_.TruncateAt(P);
        reqEnd_ = P;
        return Stop(P);
      }
      // Done before the search, which would otherwise run with positions from before the edit.
      if (p_.TextChanged.load()) FollowEdit(frames, P);
      // Emptied so that a value found after the search can only come from this search.
      sub.Matched = nullptr;
      TPatternMatcher* m = sub.Matcher.get();
      const bool found = m && m->FindInRangeLimited(P, f.E, false, &text_, f.L, rangeFrom_);
      if (p_.overBudget_.load()) {
        // The search may have been cut short, so its result is not looked at. With ColoringOff
        // set, later Parse calls return at once instead of running into the same delay.
        if (records_) records_->ColoringOff = true;
        throw ECSCSTooSlow();
      }
      if (!found || !sub.Matched) {
        f.NoMatch = true;
        // A frame that ends before the request, or a request that reaches the range end, leaves
        // the loop and gets plain colour to its limit below. Otherwise plain colour is good only
        // up to the requested end, and the walk stops there.
        if (f.E < reqEnd_ || reqEnd_ >= rangeTo_) break;
        if (P <= reqEnd_) data_.AddRun(sub.FirstColorIndex, P);
        Truncate(P);
        return Stop(reqEnd_);
      }
      f.NoMatch = false;
      const TCSCSColor& E = *sub.Matched;
      const int64_t S = m->MatchStart.Offset, matchEnd = m->MatchEnd.Offset;
      int64_t T = E.ToLineEnd ? LineEndAfter(S, matchEnd, f.L) : matchEnd;
      // The gap between the last position and the match gets the sub-scheme's own colour; runs are
      // thus added in ascending order.
      if (P < S) data_.AddRun(sub.FirstColorIndex, P);
      if (S == T) {
        // If a toggle comes back, the loop condition ends the inner loop; if not, P has been moved
        // on, so the same empty match is not met again.
        switchTo = EmptyMatch(f, E, *m, S, matchEnd, P);
        continue;
      }
      // Resynchronisation with the stored runs after the edit.
      if (data_.HasPendingEdit() && S > data_.EditEnd && data_.ParsedTo >= f.E && sub.Kind == 1 &&
          (S >= data_.ParsedTo || data_.ColorStartingAt(S) == E.ColorIndex))
        return Stop(S);
      // The match begins beyond the request: it is left for a later parse, and only the text
      // before it counts as done.
      if (S >= reqEnd_ && reqEnd_ < rangeTo_) return StopTruncated(S);
      const int32_t target = Target(f.A, E);
      if (target >= 0 && p_.SubSchemes[static_cast<size_t>(target)]->Kind == 0) {
        // The frame is filled in before the push, because push_back may move the frames and leave
        // f dangling; after it, f is not touched in this round. The element adds no run or records
        // of its own: the nested sub-scheme colours the match from S to T.
        f.T = T;
        f.Element = &E;
        P = S;
        frames.push_back(TFrame{target, T, T});
        enter = true;
        break;
      }
      data_.AddRun(E.ColorIndex, S);
      AddRecords(E, *m, S, matchEnd);
      if (T >= reqEnd_ && reqEnd_ < rangeTo_) return StopTruncated(T);
      P = T;
      // A toggle takes effect behind the match, which keeps the element's colour.
      if (target >= 0 && p_.SubSchemes[static_cast<size_t>(target)]->Kind == 1) switchTo = target;
    }
    if (enter) continue;  // a nested frame was pushed
    if (switchTo >= 0) {
      // A toggle replaces the sub-scheme in the same frame, so toggling back and forth does not
      // deepen the stack. The flag is cleared so that the sub-scheme can be entered again later.
      active_[static_cast<size_t>(f.A)] = false;
      f.A = switchTo;
      enter = true;
      continue;
    }
    // The frame's loop ended.
    active_[static_cast<size_t>(f.A)] = false;
    // After a failed search the rest up to the limit is known to be plain; otherwise the last
    // match set the end, which may lie past the frame's search end.
    const int64_t end = f.NoMatch ? f.L : P;
    if (P < end) data_.AddRun(sub.FirstColorIndex, P);
    frames.pop_back();
    if (frames.empty()) return std::max(end, P);
    resume = true;
  }
}

// ---- TCSCSParser: parsing

bool TCSCSParser::Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool /*Quick*/) {
  // Data of another type gives null here: the parse still colours, but records no actions or
  // brackets.
  auto* records = dynamic_cast<TCSCSSyntaxData*>(Data);
  if (records) {
    records->NewActions.clear();
    records->NewBrackets.clear();
  }
  if (records && records->ColoringOff) {
    // Reporting the whole range as done keeps the caller from asking again for text that will stay
    // uncoloured.
    From = RangeFrom;
    To = RangeTo;
    return true;
  }
  const bool perView = NeedsDataPerView(Brackets);
  if (perView) {
    Data->AdjustParseRange(From, To);
    if (From >= To) return true;
  } else {
    if (Text->Size >= MaxColoredSize) {
      From = RangeFrom;
      To = RangeTo;
      return true;
    }
    // The caller's From is replaced: parsing goes on where the stored runs end, or at an edit
    // before that. With ParsedTo 5000, an edit at 1200 gives 1200 and an edit at 6000 gives 5000.
    From = Data->HasPendingEdit() && Data->EditStart < Data->ParsedTo ? Data->EditStart : Data->ParsedTo;
    // A bracket's partner may be anywhere, so a parse with brackets outside the background covers
    // the whole range.
    if (Brackets && HasBrackets && !IsBackgroundParsing()) To = RangeTo;
  }
  int32_t start = 0;
  if (From > RangeFrom) {
    PosVQEdit p;
    p.Offset = From;
    Text->InitPos(p);
    // Goes back to the start of the line, so that patterns see it whole from its first character.
    while (p.Offset > RangeFrom) {
      PosVQEdit q = p;
      if (IsLineBreak(Text->ReadPrevChar(q))) break;
      p = q;
    }
    From = p.Offset;
    // Step back over runs that do not tell the sub-scheme in force (nested ones, elements that switch).
    if (Data->RunCount() > 0 && Data->ParsedFrom >= 0) {
      // Say From is 130, after a nested run from 120 and, before that, a run of toggle sub-scheme
      // 3 that does not switch. The first step moves From to 120, the second finds sub-scheme 3,
      // and the walk starts there at 120. With no such run found, it starts in sub-scheme 0.
      int64_t steps = 0;
      while (From > RangeFrom && From > Data->ParsedFrom && From <= Data->ParsedTo && steps++ < kBracketScanCap) {
        int64_t runStart = 0;
        const int32_t color = Data->GetRunAt(runStart, From - 1);
        const int32_t s = SubSchemeOfColor(color);
        const TCSCSColor* e = ElementOfColor(color);
        const bool switches = e && (e->Switch == 1 || SwitchTarget(*e) >= 0);
        if (SubSchemes[static_cast<size_t>(s)]->Kind == 1 && !switches) {
          start = s;
          break;
        }
        // Without progress the same run would be examined until the step cap is reached.
        if (runStart >= From) break;
        From = runStart;
      }
    }
  }
  From = std::max(From, RangeFrom);
  if (To <= From) {
    // Nothing was edited and nothing is left to colour: an empty stretch is reported as success.
    if (!Data->HasPendingEdit()) {
      To = From;
      return true;
    }
    PosVQEdit p;
    // The request lies before the edit, but the edit still has to be parsed: To is put at the end
    // of the line where the edit ends.
    p.Offset = std::max(Data->EditEnd, From);
    Text->InitPos(p);
    while (p.Offset < RangeTo) {
      PosVQEdit q = p;
      if (IsLineBreak(Text->ReadNextChar(q))) break;
      p = q;
    }
    To = std::min(p.Offset, RangeTo);
  }
  if (To < Data->ParsedTo && To > Data->EditEnd) {
    int32_t color = 0;
    // The end is moved to the start of a stored run, so no old run is cut in two. With runs
    // starting at 300 and 340, a To of 320 becomes 340; with no run start inside the range, To
    // becomes ParsedTo.
    int64_t next = Data->ColorStartingAt(To) >= 0 ? To : Data->NextRunStart(color, To);
    To = next >= 0 && next <= RangeTo ? next : Data->ParsedTo;
  }
  // Must be reset before the guard below is armed, or a quick expiry could be wiped out.
  overBudget_ = false;
  // The time grows with the length: a stretch of twice SyncBytesPerSecond adds 2000 ms to
  // SyncBudget. The lower bounds keep out a negative length and a division by zero.
  const auto budgetTime = SyncBudget + std::chrono::milliseconds(std::max<int64_t>(0, To - From) * 1000 /
                                                                 std::max<int64_t>(1, SyncBytesPerSecond));
  // Active only off the parser thread. The flag is set before Restarting is called, so a search
  // that returns because of that call is recognised as over budget. The guard outlives the walk,
  // and its destructor waits for a callback under way, which uses this object.
  const TBudgetGuard budget(!OnParserThread(), budgetTime, [this] {
    overBudget_ = true;
    Restarting();
  });
  TCSCSWalk walk(*this, *Data, records, *Text, RangeFrom, RangeTo, From, Brackets);
  try {
    // To comes back as the position really reached, which may be before or after the one asked
    // for.
    To = walk.Run(start, From, To);
  } catch (...) {
    // The matchers release their data after a failure as well, so they do not hold on to the text
    // until the next parse.
    for (const auto& sub : SubSchemes)
      if (sub->Matcher) sub->Matcher->ReleaseData();
    throw;
  }
  for (const auto& sub : SubSchemes)
    if (sub->Matcher) sub->Matcher->ReleaseData();
  return true;
}

// ---- Events and scope texts

bool TCSCSParser::RaiseEvent(const TCSCSActionEvent& Event, TVQLinearEditor* Editor, int64_t Pos) {
  if (!Event || !Data || !Text) return false;
  TCSCSAction action = actNone;
  int64_t start = 0, stop = 0;
  std::u16string s, p1, p2;
  {
    // The lock covers only the gathering of copies and ends before Event is called, so the handler
    // does not run with the data locked.
    TSyntaxDataLock lock(*Data);
    if (Data->RunCount() == 0) return false;
    const int32_t color = Data->GetRunAt(start, Pos);
    const TCSCSColor* e = ElementOfColor(color);
    if (!e || e->Action == actNone) return false;
    action = e->Action;
    int32_t nextColor = 0;
    stop = Data->NextRunStart(nextColor, Pos);
    // The last run has no successor and reaches to the end of the text.
    if (stop < 0) stop = Text->Size;
    Text->GetTextBetween(s, start, stop);
    // Both parameters stay empty when the data keeps no records or none starts at the run's start.
    if (auto* records = dynamic_cast<TCSCSSyntaxData*>(Data))
      if (const TCSCSActionData* a = records->GetAction(start)) {
        p1 = a->Param1;
        p2 = a->Param2;
      }
  }
  Event(Editor, action, start, stop, s, p1, p2);
  return true;
}

bool TCSCSParser::DoAction(TVQLinearEditor* Editor, int64_t Pos) { return RaiseEvent(OnAction, Editor, Pos); }
bool TCSCSParser::DoHint(TVQLinearEditor* Editor, int64_t Pos) { return RaiseEvent(OnHint, Editor, Pos); }

void TCSCSParser::GetScopeTexts(std::u16string& S1, std::u16string& S2, int64_t Pos) {
  // Sub-scheme 0 answers when there is no data or nothing has been coloured yet.
  int32_t sub = 0;
  if (Data) {
    TSyntaxDataLock lock(*Data);
    if (Data->RunCount() > 0) {
      int64_t start = 0;
      sub = SubSchemeOfColor(Data->GetRunAt(start, Pos));
    }
  }
  S1 = SubSchemes[static_cast<size_t>(sub)]->Scope1;
  S2 = SubSchemes[static_cast<size_t>(sub)]->Scope2;
}

// ---- TCSCSSyntaxData

int64_t TCSCSSyntaxData::Current(int64_t StoredPos) const {
  if (!HasPendingEdit() || StoredPos < EditStart) return StoredPos;
  // Records keep their positions from before the pending edit. With EditStart 100 and EditDelta
  // -20, stored 150 is now 130, while 110 lay in the deleted text and is held at 100.
  return std::max(EditStart, StoredPos + EditDelta);
}

// The reverse of Current, used to search the records with a position of today's text. After an
// insertion of 20 at 100, current 150 gives 130; a position inside the insertion, such as 110,
// gives 100.
int64_t TCSCSSyntaxData::Stored(int64_t CurrentPos) const {
  if (!HasPendingEdit() || CurrentPos <= EditStart) return CurrentPos;
  return std::max(EditStart, CurrentPos - EditDelta);
}

void TCSCSSyntaxData::AddAction(int64_t Position, TCSCSAction Action, std::u16string Param1, std::u16string Param2) {
  // New records wait apart from the committed ones until EndParse merges them, so readers do not
  // see a half-finished parse.
  NewActions.push_back(TCSCSActionData{Position, Action, std::move(Param1), std::move(Param2)});
}

void TCSCSSyntaxData::AddBracket(int64_t Start, int64_t End, TCSCSBracketGroup* Group, bool Opening,
                                 std::u16string ClosingText) {
  // Both partner links start at -2, the value that TruncateBrackets and EndParse put back when a
  // link no longer holds.
  NewBrackets.push_back(TCSCSBracketData{Start, End, Group, -2, -2, Opening, std::move(ClosingText)});
}

// Finds only an action that starts exactly at Position, by binary search in ascending order. The
// pointer leads into the vector, so it must be used under the data's lock, before the records
// change.
const TCSCSActionData* TCSCSSyntaxData::GetAction(int64_t Position) const {
  const int64_t s = Stored(Position);
  auto it = std::lower_bound(Actions.begin(), Actions.end(), s,
                             [](const TCSCSActionData& a, int64_t p) { return a.Position < p; });
  return it != Actions.end() && it->Position == s ? &*it : nullptr;
}

// Finds the first bracket that ends at or after Position; the end itself counts, so a bracket from
// 5 to 6 is found from 5 and from 6. From 4 it is found only when Covering is false; -1 means
// none.
int32_t TCSCSSyntaxData::FindBracketAt(int64_t Position, bool Covering) const {
  const int64_t s = Stored(Position);
  auto it = std::lower_bound(Brackets.begin(), Brackets.end(), s,
                             [](const TCSCSBracketData& b, int64_t p) { return b.End < p; });
  if (it == Brackets.end() || (Covering && it->Start > s)) return -1;
  return static_cast<int32_t>(it - Brackets.begin());
}

void TCSCSSyntaxData::TruncateBrackets(int64_t Position) {
  const int64_t s = Stored(Position);
  size_t keep = Brackets.size();
  while (keep > 0 && Brackets[keep - 1].End > s) --keep;
  if (keep == Brackets.size()) return;
  Brackets.resize(keep);
  for (TCSCSBracketData& b : Brackets) {
    // Partners are indexes into this vector. When 5 brackets are kept, a link to 7 is reset and a
    // link to 2 still holds.
    if (b.PairingPartner >= static_cast<int32_t>(keep)) b.PairingPartner = -2;
    if (b.NestingPartner >= static_cast<int32_t>(keep)) b.NestingPartner = -2;
  }
}

void TCSCSSyntaxData::TruncateAt(int64_t Pos) {
  TSyntaxDataLock lock(*this);
  if (Pos < ParsedTo) {
    const int64_t s = Stored(Pos);
    // An action that starts at Pos is dropped, while a bracket that ends at Pos is kept, since it
    // lies wholly before the cut.
    Actions.erase(std::lower_bound(Actions.begin(), Actions.end(), s,
                                   [](const TCSCSActionData& a, int64_t p) { return a.Position < p; }),
                  Actions.end());
    TruncateBrackets(Pos);
  }
  TSyntaxDataThreaded::TruncateAt(Pos);
}

void TCSCSSyntaxData::CopyRecords(const TCSCSSyntaxData& Source) {
  TSyntaxDataLock lock(Source);
  // Only actions are copied. Bracket records hold pointers to groups obtained from a parser and
  // are not taken over.
  Actions = Source.Actions;
}

std::unique_ptr<TSyntaxData> TCSCSSyntaxData::Clone() const {
  auto copy = std::make_unique<TCSCSSyntaxData>();
  copy->Assign(*this);
  return copy;
}

void TCSCSSyntaxData::Assign(const TSyntaxData& Source) {
  TSyntaxDataThreaded::Assign(Source);
  TSyntaxDataLock lock(*this);
  // The old brackets belong to the runs just replaced. Old actions go too: they are overwritten
  // from the source or, when it has none to give, cleared.
  Brackets.clear();
  if (auto* s = dynamic_cast<const TCSCSSyntaxData*>(&Source))
    CopyRecords(*s);
  else
    Actions.clear();
}

void TCSCSSyntaxData::Clear(int32_t Scope) {
  TSyntaxDataLock lock(*this);
  TSyntaxDataThreaded::Clear(Scope);
  // Any other scope leaves the records as they are.
  if (Scope == -1) {
    Actions.clear();
    Brackets.clear();
  }
}

void TCSCSSyntaxData::BeginParse(int32_t Tag, int64_t ATextLength, TSyntaxParsedEvent AOnParsed) {
  TSyntaxDataThreaded::BeginParse(Tag, ATextLength, std::move(AOnParsed));
  NewActions.clear();
  NewBrackets.clear();
}

// The records follow the runs: the committed ones are first brought to current positions (those inside the
// pending edit dropped), then the stretch the parse covered is replaced by the new ones, and finally whatever
// lies outside the parsed region that the run merge left is dropped. Partner links survive only when the bracket
// records did not change.
void TCSCSSyntaxData::EndParse(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To) {
  TSyntaxDataLock lock(*this);
  // True when nothing is stored, when the parse covers the whole stored region, or when the edit
  // reaches beyond the parse on both sides; in these cases no old record is worth keeping.
  const bool replaceAll = RunCount() == 0 || ((ParsedFrom >= From || ParsedFrom == -1) && ParsedTo <= To) ||
                          (HasPendingEdit() && EditStart < From && EditEnd > To);
  const bool edited = HasPendingEdit();
  // Copied now, before MergeRuns and FinishParse deal with the edit. With EditStart 100, EditEnd
  // 130 and a delta of 20, oldEditEnd is 110: ten old positions were replaced by thirty new ones.
  const int64_t editStart = EditStart, editDelta = EditDelta, oldEditEnd = EditEnd - EditDelta;
  auto toCurrent = [&](int64_t s) { return s < editStart ? s : s + editDelta; };
  bool bracketsChanged = !NewBrackets.empty();
  if (edited) {
    std::vector<TCSCSActionData> actions;
    for (TCSCSActionData& a : Actions) {
      // With the numbers above, an action stored at 105 goes, one at 110 moves to 130, and one at
      // 99 stays.
      if (a.Position >= editStart && a.Position < oldEditEnd) continue;
      a.Position = toCurrent(a.Position);
      actions.push_back(std::move(a));
    }
    Actions = std::move(actions);
    std::vector<TCSCSBracketData> brackets;
    for (TCSCSBracketData& b : Brackets) {
      // A bracket that overlaps the edit goes; one that merely touches it, ending at editStart or
      // starting at oldEditEnd, is kept.
      if (b.Start < oldEditEnd && b.End > editStart) continue;
      b.Start = toCurrent(b.Start);
      b.End = toCurrent(b.End);
      brackets.push_back(std::move(b));
    }
    bracketsChanged = bracketsChanged || brackets.size() != Brackets.size();
    Brackets = std::move(brackets);
  }
  if (replaceAll) {
    bracketsChanged = bracketsChanged || !Brackets.empty();
    Actions = std::move(NewActions);
    Brackets = std::move(NewBrackets);
  } else if (From < To || !NewActions.empty() || !NewBrackets.empty()) {
    // Built as old records before From, then the new ones, then old ones from To on, which keeps
    // the ascending order the binary searches need. The second pass over the old records is sound
    // because it takes none that the first has moved away.
    std::vector<TCSCSActionData> actions;
    for (TCSCSActionData& a : Actions)
      if (a.Position < From) actions.push_back(std::move(a));
    for (TCSCSActionData& a : NewActions) actions.push_back(std::move(a));
    for (TCSCSActionData& a : Actions)
      if (a.Position >= To) actions.push_back(std::move(a));
    std::vector<TCSCSBracketData> brackets;
    for (TCSCSBracketData& b : Brackets)
      if (b.Start < From) brackets.push_back(std::move(b));
    for (TCSCSBracketData& b : NewBrackets) brackets.push_back(std::move(b));
    for (TCSCSBracketData& b : Brackets)
      if (b.Start >= To) brackets.push_back(std::move(b));
    // New brackets have already set the flag, so here a different count means that old ones were
    // dropped.
    bracketsChanged = bracketsChanged || brackets.size() != Brackets.size();
    Actions = std::move(actions);
    Brackets = std::move(brackets);
  }
  NewActions.clear();
  NewBrackets.clear();
  // Comes after the records are rebuilt, because the code above needs the run count, the parsed
  // region and the edit as they were before the merge.
  MergeRuns(ChangedFrom, ChangedTo, From, To);
  FinishParse();
  // The run merge may have shortened the parsed region.
  while (!Actions.empty() && Actions.back().Position >= ParsedTo) Actions.pop_back();
  // A bracket that reaches past the parsed region is dropped even if it starts inside.
  while (!Brackets.empty() && Brackets.back().End > ParsedTo) {
    Brackets.pop_back();
    bracketsChanged = true;
  }
  // Adding or dropping brackets shifts the indexes, so all links are reset together.
  if (bracketsChanged)
    for (TCSCSBracketData& b : Brackets) b.PairingPartner = b.NestingPartner = -2;
}

// Reads the runs backwards and keeps a stack of sub-schemes whose entry is still sought. Say 3 is
// wanted. A toggle back in sub-scheme 5 puts 5 on top; an element with Switch 7, which is 5 + 2,
// entered 5 and takes it off. An element with Switch 5 then entered 3, and that element's own
// sub-scheme is the answer.
int32_t TCSCSSyntaxData::FindToggleOrigin(const TCSCSParser& Parser, int32_t SubScheme, int64_t ParseStart) const {
  std::vector<int32_t> wanted{SubScheme};
  int64_t looked = 0;
  // Returns true when the scan has its answer in result.
  auto visit = [&](int32_t Color, int32_t& Result) {
    const TCSCSColor* e = Parser.ElementOfColor(Color);
    if (!e) return false;
    if (e->Switch == 1) {
      wanted.push_back(e->SubScheme);
    } else if (e->Switch == wanted.back() + 2) {
      wanted.pop_back();
      if (wanted.empty()) {
        Result = e->SubScheme;
        return true;
      }
    }
    return false;
  };
  int32_t result = 0;
  // The runs of the present parse are the latest, so they are read first, from the end.
  for (int32_t i = NewCount(); i-- > 0 && looked++ < kToggleOriginScanCap;)
    if (visit(GetNewRun(i).Color, result)) return result;
  if (RunCount() == 0 || ParseStart <= 0) return 0;
  // Continues with the committed runs before the parse start, as runs from there on are being
  // replaced. The count of runs looked at carries over, so the cap holds for both loops together.
  for (int32_t i = FindRun(Stored(ParseStart - 1)); i >= 0 && looked++ < kToggleOriginScanCap; --i)
    if (visit(GetRun(i).Color, result)) return result;
  // No entry found within the cap: the toggle goes back to sub-scheme 0.
  return 0;
}
