// The navigation scan over a text buffer.
#include "editorfeatures/FileNavigatorParse.h"

#include <algorithm>
#include <utility>

#include "editorfeatures/FileNavigator.h"
#include "pattern/VQPatternGroup.h"
#include "pattern/VQPatternMatcher.h"
#include "textbuffer/VQEditData.h"

namespace {

using TRangeList = std::vector<TFileNavigatorDataRange*>;

// A start of -1 means the group took no part in the match. With an optional group that was skipped
// and a match starting at 40, the result is the fallback 40.
int64_t StartOr(const TPatternGroup* G, int64_t Fallback) {
  const int64_t s = G ? G->LastStart() : -1;
  return s >= 0 ? s : Fallback;
}
int64_t EndOr(const TPatternGroup* G, int64_t Fallback) {
  const int64_t e = G && G->LastStart() >= 0 ? G->LastEnd() : -1;
  return e >= 0 ? e : Fallback;
}
// Positions for ranges: -1 when the group did not take part (such ranges never fold).
int64_t StartOf(const TPatternGroup* G) { return G ? G->LastStart() : -1; }
int64_t EndOf(const TPatternGroup* G) { return G && G->LastStart() >= 0 ? G->LastEnd() : -1; }

// Stops at the root when Levels exceeds the depth; zero or a negative count returns Node itself.
TFileNavigatorDataNode* Climb(TFileNavigatorDataNode* Node, int32_t Levels) {
  for (; Levels > 0 && Node->Parent; --Levels) Node = Node->Parent;
  return Node;
}

// A node already at Depth or above it is returned unchanged.
TFileNavigatorDataNode* AncestorAt(TFileNavigatorDataNode* Node, int32_t Depth) {
  while (Node->Depth > Depth && Node->Parent) Node = Node->Parent;
  return Node;
}

}  // namespace

// What a layout switch must be able to undo: the layout and end limit to go back to, the named
// captures if they were saved, the ranges that wait for the return, and the levels the parent then
// climbs.
struct TFileNavigatorParseRun::TToggle {
  TFileNavigatorLayout* Layout = nullptr;
  std::unique_ptr<TPatternGroupSaved> Saved;
  int64_t EndLimit = 0;
  TPatternMatcher* ToggleBack = nullptr;
  TRangeList BackStart, BackEnd;
  int32_t Levels = 0;
};

// One pass over the buffer. P_ is the position, E_ the limit of the current search and L_ the
// current layout. Each step searches with the matcher of L_, turns the match into nodes or a fold,
// then moves on, pushes a toggle or returns from one. Finish closes the ranges still waiting.
class TFileNavigatorParseRun::TScan {
 public:
  TScan(TFileNavigatorParseRun& ARun)
      : run_(ARun), scheme_(ARun.scheme_), buffer_(ARun.buffer_), size_(ARun.buffer_.Size) {}

  std::unique_ptr<TFileNavigatorData> Execute() {
    for (const auto& layout : scheme_.Layouts) {
      // These lists live in the scheme, and a stopped run leaves without Finish, so they may still
      // point at ranges of a tree that is gone.
      layout->NextMatchRanges.clear();
      layout->ResumeRanges.clear();
    }
    for (TPatternGroup* g = scheme_.NamedGroups; g; g = g->Next) g->ResetCaptures();
    data_ = std::make_unique<TFileNavigatorData>();
    parent_ = data_.get();
    toggles_.reserve(TFileNavigatorParseRun::kToggleReserve);
    run_.ToggleCapReached = false;
    run_.Folds.clear();
    P_ = 0;
    E_ = size_;
    L_ = scheme_.LayoutCount() > 0 ? scheme_.GetLayout(0) : nullptr;
    while (!run_.StopRequested() && L_) {
      // End kind 10 waits for its layout to get control again, and this is that moment. At the end
      // of the buffer the loop leaves before the list is cleared, and Finish handles the ranges.
      for (TFileNavigatorDataRange* r : L_->ResumeRanges) SetEnd(r, P_);
      if (P_ >= size_) break;
      L_->ResumeRanges.clear();
      EnsureProgress();
      // EnsureProgress may have moved the position up to the end, so the test is needed again.
      if (P_ >= size_) break;
      if (!Step()) break;
    }
    // A stopped scan gives null and drops the partial tree.
    if (run_.StopRequested()) return nullptr;
    Finish();
    return std::move(data_);
  }

 private:
  // A search within [From, To] that a stop request can abort (a scheme's expression may take very long). The
  // matcher also reads the run's stop flag: a stop that comes while the search is starting would otherwise be
  // cleared with the matcher's abort flag, and the search would run to its end.
  bool Search(TPatternMatcher& M, int64_t From, int64_t To) {
    M.StopFlag = &run_.stop_;
    // The matcher is published before the stop test, while RequestStop sets the flag before it
    // looks for a matcher. With either order swapped, a stop could slip in between unnoticed.
    run_.searching_.store(&M);
    const bool found = !run_.StopRequested() && M.FindInRangeLimited(From, To, false, &buffer_, E_, 0);
    run_.searching_.store(nullptr);
    M.StopFlag = nullptr;  // the matcher belongs to the scheme and outlives the run
    return found && !run_.StopRequested();
  }

  // MoveRange and AddRange take the end before the start.
  void SetEnd(TFileNavigatorDataRange* R, int64_t End) { data_->MoveRange(R, End, R->Start); }
  void SetEnds(TRangeList& List, int64_t End) {
    for (TFileNavigatorDataRange* r : List) SetEnd(r, End);
  }

  int64_t NextCharAfter(int64_t Pos) const {
    PosVQEdit p;
    buffer_.InitPos(p);
    p.Offset = Pos;
    buffer_.SyncPos(p);
    buffer_.SkipForward(p, 1);
    // The result is at least one past Pos even if the skip does not move: from 10 the scan gets 11
    // or more. The loop relies on this to finish.
    return std::max(p.Offset, Pos + 1);
  }

  // A layout that comes back to a position where it already ran while the scan stood still would find the
  // same match again: the scan moves one character on instead.
  void EnsureProgress() {
    // Suppose layouts A and B toggle into each other on empty matches at 50. A and B are each
    // noted once, and when A comes up again the scan moves to 51 or later. A position behind
    // progressPos_ counts as standing still too, so the step is taken from the furthest point
    // reached.
    if (P_ > progressPos_) {
      progressPos_ = P_;
      visited_.clear();
    } else if (std::find(visited_.begin(), visited_.end(), L_) != visited_.end()) {
      P_ = NextCharAfter(progressPos_);
      progressPos_ = P_;
      visited_.clear();
    }
    visited_.push_back(L_);
  }

  void RestoreNamedGroups(const TPatternGroupSaved* Saved) {
    if (scheme_.NamedGroups && Saved) TPatternGroupSaved::RestoreChain(scheme_.NamedGroups, Saved, buffer_);
  }

  // Undoes the top toggle: its pending ranges end at BackStart or BackEnd, the parent climbs its levels.
  void PopToggle(int64_t BackStart, int64_t BackEnd) {
    // Ranges are closed through t before pop_back, which destroys it. L_, P_ and E_ are the
    // caller's concern.
    TToggle& t = toggles_.back();
    SetEnds(t.BackEnd, BackEnd);
    SetEnds(t.BackStart, BackStart);
    parent_ = Climb(parent_, t.Levels);
    toggles_.pop_back();
  }

  // T refers into toggles_, so this must run before its entry is popped.
  void ReturnTo(TToggle& T) {
    L_ = T.Layout;
    RestoreNamedGroups(T.Saved.get());
    E_ = T.EndLimit;
  }

  // Kinds 2 and 3 collect here until Step hands them to the toggle it pushes. Kind 8 waits for the
  // next match in any layout, kind 9 for the next one in this layout, and kind 10 for this layout
  // to resume. L_ must still be the layout of the match, so nodes are built before any switch.
  void FileRange(TFileNavigatorDataRange* R, int32_t EndKind) {
    switch (EndKind) {
      case 2: backStart_.push_back(R); break;
      case 3: backEnd_.push_back(R); break;
      case 8: nextMatch_.push_back(R); break;
      case 9: L_->NextMatchRanges.push_back(R); break;
      case 10: L_->ResumeRanges.push_back(R); break;
      default: break;
    }
  }

  TFileNavigatorDataNode* BuildNode(const TFileNavigatorNode& T, TFileNavigatorDataNode* N, TPatternMatcher& M,
                                    const TFileNavigatorElementNode& Root) {
    const std::u16string caption = T.CaptionReplacement ? M.GetReplacementText(T.CaptionReplacement.get()) : u"";
    TFileNavigatorDataNode* node = N->AddChild(caption, T.Merge, T.Sort, T.CaseSensitive);
    if (&T == Root.Marked) marked_ = node;
    if (!T.HasRange) return node;
    int64_t start = StartOf(T.RangeStartGroup);
    // A nonzero value marks the start as provisional, to be settled by ResolveDeferredStarts at
    // the end.
    uint8_t deferredStart = 0;
    switch (T.StartKind) {
      case 1: start = EndOf(T.RangeStartGroup); break;
      case 2:
        // The sibling's range may itself still be waiting for its end, so this value can become
        // outdated later in the scan.
        start = node->PrevSibling && node->PrevSibling->MainRange ? node->PrevSibling->MainRange->End
                                                                  : EndOf(T.RangeStartGroup);
        deferredStart = 1;
        break;
      case 3:
        start = N->MainRange ? N->MainRange->Start : EndOf(T.RangeStartGroup);
        deferredStart = 2;
        break;
      case 4: deferredStart = 3; break;
      default: break;
    }
    // For kinds that wait, this is a placeholder until the awaited event moves the end. A group
    // that took no part gives -1.
    const int64_t end = T.EndKind == 0 ? StartOf(T.RangeEndGroup) : EndOf(T.RangeEndGroup);
    TFileNavigatorDataRange* r = data_->AddRange(node, T.Foldable, T.Override, end, start);
    r->DeferredStart = deferredStart;
    switch (T.EndKind) {
      case 4: r->DeferredEnd = 1; break;
      case 5: r->DeferredEnd = 4; break;
      case 6: r->DeferredEnd = 5; break;
      case 7: r->DeferredEnd = 2; break;
      default: FileRange(r, T.EndKind); break;
    }
    return node;
  }

  // The element's templates under Attach, depth first in file order, without recursion.
  void BuildNodes(const TFileNavigatorElement& M, TFileNavigatorDataNode* Attach, TPatternMatcher& Matcher) {
    const TFileNavigatorElementNode& root = *M.RootTemplate;
    // Holds the open ancestors, each as a template with the node made from it. For a root with
    // children A and C, where A has a child B, finishing B pops A and C goes under the root's
    // node; finishing C pops the root and ends the walk.
    std::vector<std::pair<const TFileNavigatorNode*, TFileNavigatorDataNode*>> open;
    TFileNavigatorDataNode* under = Attach;
    const TFileNavigatorNode* t = &root;
    while (t) {
      TFileNavigatorDataNode* node = BuildNode(*t, under, Matcher, root);
      if (t->FirstChild) {
        open.emplace_back(t, node);
        under = node;
        t = t->FirstChild;
        continue;
      }
      // Climbs until a template with a next sibling turns up. Siblings of the first template are
      // reached this way too and go under Attach.
      while (t && !t->NextSibling) {
        if (open.empty()) {
          t = nullptr;
          break;
        }
        t = open.back().first;
        open.pop_back();
        under = open.empty() ? Attach : open.back().second;
      }
      if (t) t = t->NextSibling;
    }
  }

  void NodesOrFold(const TFileNavigatorElement& M, TPatternMatcher& Matcher) {
    if (M.RootTemplate) {
      const TFileNavigatorElementNode& root = *M.RootTemplate;
      TFileNavigatorDataNode* attach = parent_;
      switch (root.AttachKind) {
        case 1: attach = Climb(parent_, root.AttachLevels); break;
        case 2: attach = data_.get(); break;
        case 3: attach = AncestorAt(parent_, root.AttachLevels); break;
        default: break;
      }
      // Set before building, so that next-parent kind 4 keeps the current parent when the element
      // marks no template.
      marked_ = parent_;
      BuildNodes(M, attach, Matcher);
      switch (root.NextParentKind) {
        case 1: parent_ = Climb(parent_, root.NextParentLevels); break;
        case 2: parent_ = data_.get(); break;
        case 3:
          // With a level of 2, a parent at depth 4 becomes its ancestor at depth 2, while a parent
          // at depth 2 or less becomes the root of the data.
          parent_ = parent_->Depth > root.NextParentLevels ? AncestorAt(parent_, root.NextParentLevels) : data_.get();
          break;
        case 4: parent_ = marked_; break;
        default: break;
      }
      return;
    }
    // Fold mode 0 makes no element folds, and an element flagged FoldOnlyInMode2 needs mode 2. The
    // range made below belongs to no node.
    if (!M.Fold || run_.foldMode_ == 0 || (run_.foldMode_ != 2 && M.FoldOnlyInMode2)) return;
    const int64_t start = M.FoldStart == 1 ? EndOf(M.FoldStartGroup) : StartOf(M.FoldStartGroup);
    const int64_t end = M.FoldEndKind == 0 ? StartOf(M.FoldEndGroup) : EndOf(M.FoldEndGroup);
    FileRange(data_->AddRange(nullptr, true, false, end, start), M.FoldEndKind);
  }

  // Tries the toggle-back expressions at P, innermost first. True when one matched (the scan then goes on
  // after it in the layout that toggled).
  bool TryToggleBack() {
    std::unique_ptr<TPatternGroupSaved> snapshot;
    // Trying a toggle may overwrite the named captures with those saved when it was pushed, so the
    // present ones are kept to be put back if no expression matches.
    if (scheme_.NamedGroups) snapshot.reset(TPatternGroupSaved::SaveChain(scheme_.NamedGroups));
    size_t found = toggles_.size();
    for (size_t i = toggles_.size(); i-- > 0;) {
      TToggle& t = toggles_[i];
      if (!t.ToggleBack) continue;
      RestoreNamedGroups(t.Saved ? t.Saved.get() : snapshot.get());
      // From and To are both P_, because a toggle back counts only at this very position.
      if (Search(*t.ToggleBack, P_, P_)) {
        found = i;
        break;
      }
    }
    if (snapshot && (found == toggles_.size() || !toggles_[found].Saved)) RestoreNamedGroups(snapshot.get());
    if (found == toggles_.size()) return false;
    TPatternMatcher& back = *toggles_[found].ToggleBack;
    const int64_t bs = back.MatchStart.Offset;
    const int64_t be = back.MatchEnd.Offset;
    P_ = be;
    // The matched toggle alone decides where to return, but the ones above it are undone as well.
    // With four toggles and a match at index 1, entries 3, 2 and 1 are popped, and all their
    // waiting ranges end at this same match.
    ReturnTo(toggles_[found]);
    while (toggles_.size() > found) PopToggle(bs, be);
    return true;
  }

  // One search and what its match says. False ends the scan.
  bool Step() {
    TPatternMatcher* matcher = L_->Matcher.get();
    const int64_t searchStart = P_;
    if (!matcher || !Search(*matcher, P_, E_)) {
      // E_ lies below the buffer's end only inside a mode 3 detail. For a detail up to 200 in a
      // buffer of 1000, toggles pushed within it carry the limit 200 and are dropped; the one that
      // began it carries 1000 and is returned to, at position 200.
      if (E_ >= size_ || run_.StopRequested()) return false;
      // A detail scan ran out: back to the layout that started it, after the detailed text.
      while (!toggles_.empty() && toggles_.back().EndLimit <= E_) toggles_.pop_back();
      P_ = E_;
      if (toggles_.empty()) {
        L_ = scheme_.GetLayout(0);
        E_ = size_;
      } else {
        ReturnTo(toggles_.back());
        toggles_.pop_back();
      }
      return true;
    }
    TFileNavigatorElement* M = scheme_.MatchedElement;
    if (!M) return false;
    const int64_t S = matcher->MatchStart.Offset;
    const int64_t ME = matcher->MatchEnd.Offset;
    // Waiting ranges are closed before NodesOrFold files new ones; otherwise this match would end
    // the ranges it is about to create.
    SetEnds(nextMatch_, S);
    nextMatch_.clear();
    SetEnds(L_->NextMatchRanges, S);
    L_->NextMatchRanges.clear();
    NodesOrFold(*M, *matcher);

    int64_t from = searchStart;
    // The continue position decides where toggle backs are tried. For a match from 10 to 30 with a
    // continue group starting at 25 and kind 1, they are tried at 25; if none matches, the switch
    // below moves the scan on to 30.
    if (M->LayoutMode == 0 && M->ContinueKind != 0) {
      P_ = M->ContinueKind == 1 ? StartOr(M->ContinueGroup, S) : EndOr(M->ContinueGroup, ME);
      from = P_;
      if (TryToggleBack()) return true;
    }
    switch (M->LayoutMode) {
      // A match that ends where the step began would be found again, so the scan moves on by one
      // character.
      case 0: P_ = ME == from ? NextCharAfter(from) : ME; break;
      case 1:
      case 2:
      case 3: {
        if (toggles_.size() >= run_.MaxToggles) {
          // The scan ends here, but the tree built so far is still finished and returned; the flag
          // tells the caller it was cut short.
          run_.ToggleCapReached = true;
          return false;
        }
        TToggle& t = toggles_.emplace_back();
        t.Layout = L_;
        t.Levels = M->Levels;
        t.BackStart = std::move(backStart_);
        t.BackEnd = std::move(backEnd_);
        // A moved-from vector is valid but has no promised content, so both lists are emptied
        // explicitly.
        backStart_.clear();
        backEnd_.clear();
        t.ToggleBack = M->ToggleBackMatcher.get();
        // Must be saved before mode 3 lowers E_ below, as this is the limit to return to.
        t.EndLimit = E_;
        if (M->SaveNamedGroups && scheme_.NamedGroups)
          t.Saved.reset(TPatternGroupSaved::SaveChain(scheme_.NamedGroups));
        L_ = M->TargetLayout;
        // Mode 2 goes on after the position group, modes 1 and 3 at its start, so the new layout
        // sees the group's text again.
        P_ = M->LayoutMode == 2 ? EndOr(M->PositionGroup, ME) : StartOr(M->PositionGroup, S);
        // The minimum keeps a nested detail inside the one around it.
        if (M->LayoutMode == 3) E_ = std::min(E_, EndOr(M->PositionGroup, ME));
        break;
      }
      case 4:
      case 5: {
        // Modes 4 and 5 leave the current layout by one toggle and go on at the start or the end
        // of the group. With no toggle open, the scan falls back to the first layout.
        const int64_t gs = StartOr(M->PositionGroup, S);
        const int64_t ge = EndOr(M->PositionGroup, ME);
        P_ = M->LayoutMode == 4 ? gs : ge;
        if (toggles_.empty()) {
          L_ = scheme_.GetLayout(0);
        } else {
          ReturnTo(toggles_.back());
          PopToggle(gs, ge);
        }
        break;
      }
      default: P_ = ME == from ? NextCharAfter(from) : ME; break;
    }
    return true;
  }

  void Finish() {
    // Whatever still waits for an event that did not come ends at the end of the buffer.
    SetEnds(nextMatch_, size_);
    for (TToggle& t : toggles_) {
      SetEnds(t.BackStart, size_);
      SetEnds(t.BackEnd, size_);
    }
    for (const auto& layout : scheme_.Layouts) {
      SetEnds(layout->NextMatchRanges, size_);
      SetEnds(layout->ResumeRanges, size_);
      layout->NextMatchRanges.clear();
      layout->ResumeRanges.clear();
    }
    // Comes after the waiting ranges have their ends, because a deferred start can rest on the end
    // of a sibling's range.
    if (scheme_.NeedsStartResolution) data_->ResolveDeferredStarts();
    if (scheme_.NeedsEndResolution) data_->ResolveDeferredEnds(size_);
    for (int32_t i = 0; i < data_->RangeCount(); ++i) {
      const TFileNavigatorDataRange* r = data_->GetRange(i);
      // Drops ranges without a start and ranges over the whole text. With a size of 500, 0 to 500
      // is left out, while 0 to 499 and 1 to 500 stay.
      if (r->Foldable && r->Start >= 0 && (r->Start > 0 || r->End < size_)) run_.Folds.push_back({r->Start, r->End});
    }
  }

  TFileNavigatorParseRun& run_;
  TFileNavigatorParser& scheme_;
  TVQEditorData& buffer_;
  const int64_t size_;
  std::unique_ptr<TFileNavigatorData> data_;
  TFileNavigatorDataNode* parent_ = nullptr;
  TFileNavigatorDataNode* marked_ = nullptr;
  std::vector<TToggle> toggles_;
  TRangeList nextMatch_, backStart_, backEnd_;
  int64_t P_ = 0;
  int64_t E_ = 0;
  TFileNavigatorLayout* L_ = nullptr;
  // Starts at -1 so that position 0 counts as progress on the first pass.
  int64_t progressPos_ = -1;
  std::vector<TFileNavigatorLayout*> visited_;
};

TFileNavigatorParseRun::TFileNavigatorParseRun(TFileNavigatorParser& AScheme, TVQEditorData& ABuffer, uint8_t AFoldMode)
    : scheme_(AScheme), buffer_(ABuffer), foldMode_(AFoldMode) {}

TFileNavigatorParseRun::~TFileNavigatorParseRun() = default;

// The working state dies with this temporary; the folds and the toggle cap flag stay in the run
// for the caller.
std::unique_ptr<TFileNavigatorData> TFileNavigatorParseRun::Run() { return TScan(*this).Execute(); }

void TFileNavigatorParseRun::RequestStop() {
  stop_.store(true);
  if (TPatternMatcher* m = searching_.load()) m->Abort();
}
