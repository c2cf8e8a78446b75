// The navigation tree, its sorted range array and the ends settled after a parse.
#include "editorfeatures/FileNavigatorData.h"

#include <algorithm>

#include "text/VQCollate.h"

namespace {

// (start, end) order of ranges.
bool Less(int64_t StartA, int64_t EndA, int64_t StartB, int64_t EndB) {
  return StartA < StartB || (StartA == StartB && EndA < EndB);
}
bool Less(const TFileNavigatorDataRange* A, int64_t Start, int64_t End) { return Less(A->Start, A->End, Start, End); }

// The next node of a depth-first walk in sibling order (forward) or in reverse sibling order.
TFileNavigatorDataNode* NextInWalk(TFileNavigatorDataNode* Node, const TFileNavigatorDataNode* Root, bool Reverse) {
  TFileNavigatorDataNode* down = Reverse ? Node->LastChild : Node->FirstChild;
  if (down) return down;
  for (TFileNavigatorDataNode* n = Node; n && n != Root; n = n->Parent) {
    TFileNavigatorDataNode* side = Reverse ? n->PrevSibling : n->NextSibling;
    if (side) return side;
  }
  return nullptr;
}

}  // namespace

// ---- TFileNavigatorDataNode

void TFileNavigatorDataNode::InsertChildBefore(TFileNavigatorDataNode* Child, TFileNavigatorDataNode* Before) {
  Child->Parent = this;
  Child->Depth = Depth + 1;
  Child->NextSibling = Before;
  Child->PrevSibling = Before ? Before->PrevSibling : LastChild;
  (Child->PrevSibling ? Child->PrevSibling->NextSibling : FirstChild) = Child;
  (Before ? Before->PrevSibling : LastChild) = Child;
}

TFileNavigatorDataNode* TFileNavigatorDataNode::AddChild(const std::u16string& ACaption, bool Merge, bool Sort,
                                                         bool CaseSensitive) {
  if (!FirstChild) {
    ChildrenSorted = Sort;
    TFileNavigatorDataNode* child = owner_->NewNode(ACaption);
    InsertChildBefore(child, nullptr);
    if (Sort) ordered_.push_back(child);
    return child;
  }
  TFileNavigatorDataNode* before = nullptr;
  if (ChildrenSorted) {
    // The children are in caption order: the first equal one and the first greater one are found by bisection
    // (what a walk from the first child would find), so a node with many children costs no more than a few
    // comparisons per new child.
    const auto compare = [&](const TFileNavigatorDataNode* C) {
      return LocaleCompareText(C->Caption, ACaption, CaseSensitive);
    };
    const size_t count = ordered_.size();
    size_t lo = 0, hi = count;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (compare(ordered_[mid]) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (Merge && lo < count && compare(ordered_[lo]) == 0) return ordered_[lo];
    hi = count;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (compare(ordered_[mid]) <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    before = lo < count ? ordered_[lo] : nullptr;
    TFileNavigatorDataNode* child = owner_->NewNode(ACaption);
    InsertChildBefore(child, before);
    ordered_.insert(ordered_.begin() + static_cast<ptrdiff_t>(lo), child);
    return child;
  }
  if (Merge) {
    // Unsorted children are searched to the end for an equal caption; a new one goes last.
    for (TFileNavigatorDataNode* c = FirstChild; c; c = c->NextSibling)
      if (LocaleCompareText(c->Caption, ACaption, CaseSensitive) == 0) return c;
  }
  TFileNavigatorDataNode* child = owner_->NewNode(ACaption);
  InsertChildBefore(child, before);
  return child;
}

// ---- TFileNavigatorData

TFileNavigatorData::TFileNavigatorData() : TFileNavigatorDataNode(this) {}

TFileNavigatorData::~TFileNavigatorData() = default;

TFileNavigatorDataNode* TFileNavigatorData::NewNode(const std::u16string& Caption) {
  nodes_.push_back(std::unique_ptr<TFileNavigatorDataNode>(new TFileNavigatorDataNode(this)));
  nodes_.back()->Caption = Caption;
  return nodes_.back().get();
}

size_t TFileNavigatorData::InsertIndex(int64_t Start, int64_t End) const {
  size_t i = ranges_.size();
  while (i > 0 && Less(Start, End, ranges_[i - 1]->Start, ranges_[i - 1]->End)) --i;
  return i;
}

TFileNavigatorDataRange* TFileNavigatorData::AddRange(TFileNavigatorDataNode* Node, bool Foldable, bool MakeMain,
                                                      int64_t End, int64_t Start) {
  maxEnds_.clear();
  if (ranges_.size() == ranges_.capacity()) ranges_.reserve(ranges_.capacity() + kRangeGrowth);
  ownedRanges_.push_back(std::make_unique<TFileNavigatorDataRange>());
  TFileNavigatorDataRange* r = ownedRanges_.back().get();
  r->Node = Node;
  r->Foldable = Foldable;
  r->Start = Start;
  r->End = End;
  ranges_.insert(ranges_.begin() + static_cast<std::ptrdiff_t>(InsertIndex(Start, End)), r);
  if (!Node) return r;
  if (MakeMain || !Node->MainRange) Node->MainRange = r;
  // Before the first range of the chain that is not less: after the last one that is.
  TFileNavigatorDataRange* after = Node->LastRange;
  while (after && !Less(after, Start, End)) after = after->Prev;
  r->Prev = after;
  r->Next = after ? after->Next : Node->FirstRange;
  (r->Next ? r->Next->Prev : Node->LastRange) = r;
  (after ? after->Next : Node->FirstRange) = r;
  return r;
}

int32_t TFileNavigatorData::IndexOfRange(const TFileNavigatorDataRange* Range) const {
  auto it = std::lower_bound(
      ranges_.begin(), ranges_.end(), Range,
      [](const TFileNavigatorDataRange* a, const TFileNavigatorDataRange* b) { return Less(a, b->Start, b->End); });
  for (; it != ranges_.end() && (*it)->Start == Range->Start && (*it)->End == Range->End; ++it)
    if (*it == Range) return static_cast<int32_t>(it - ranges_.begin());
  return -1;
}

void TFileNavigatorData::MoveRange(TFileNavigatorDataRange* Range, int64_t End, int64_t Start) {
  if (Range->Start == Start && Range->End == End) return;
  maxEnds_.clear();
  const int32_t from = IndexOfRange(Range);
  if (from < 0) return;
  Range->Start = Start;
  Range->End = End;
  // Shift it over the ranges it passes only: settling a whole tree moves most ranges a short way or not at all.
  const auto it = ranges_.begin() + from;
  const auto lessThan = [](const TFileNavigatorDataRange* a, const TFileNavigatorDataRange* b) {
    return Less(a->Start, a->End, b->Start, b->End);
  };
  if (it != ranges_.begin() && lessThan(Range, *(it - 1))) {
    const auto to = std::upper_bound(ranges_.begin(), it, Range, lessThan);
    std::rotate(to, it, it + 1);
  } else {
    const auto to = std::upper_bound(it + 1, ranges_.end(), Range, lessThan);
    std::rotate(it, it + 1, to);
  }
}

int32_t TFileNavigatorData::FindRangeAt(bool PreferLinked, int64_t Pos) const {
  const size_t count = ranges_.size();
  if (maxEnds_.size() != count) {
    maxEnds_.resize(count);
    int64_t m = INT64_MIN;
    for (size_t k = 0; k < count; ++k) maxEnds_[k] = m = std::max(m, ranges_[k]->End);
  }
  // The first range that ends at or after Pos: where the running largest end first reaches Pos.
  size_t i = static_cast<size_t>(std::lower_bound(maxEnds_.begin(), maxEnds_.end(), Pos) - maxEnds_.begin());
  if (i == count || ranges_[i]->Start > Pos) return -1;
  for (size_t j = i + 1; j < count && ranges_[j]->Start <= Pos; ++j) {
    const TFileNavigatorDataRange* a = ranges_[i];
    const TFileNavigatorDataRange* b = ranges_[j];
    if (b->End < Pos) continue;
    const bool within = b->Start >= a->Start && b->End <= a->End;
    bool take = within;
    if (PreferLinked) take = a->IsLinked() ? within && b->IsLinked() : within || b->IsLinked();
    if (take) i = j;
  }
  return static_cast<int32_t>(i);
}

void TFileNavigatorData::ResolveDeferredStarts() {
  for (TFileNavigatorDataNode* n = FirstChild; n; n = NextInWalk(n, this, false)) {
    const bool top = n->Parent == this;
    const TFileNavigatorDataRange* parentMain = top ? nullptr : n->Parent->MainRange;
    for (TFileNavigatorDataRange* r = n->FirstRange; r; r = r->Next) {
      int64_t start = r->Start;
      switch (r->DeferredStart) {
        case 1:
          if (n->PrevSibling) {
            if (n->PrevSibling->MainRange) start = n->PrevSibling->MainRange->End;
          } else if (parentMain) {
            start = parentMain->End;
          }
          break;
        case 2:
          if (top)
            start = 0;
          else if (parentMain)
            start = parentMain->Start;
          break;
        case 3:
          if (parentMain) start = parentMain->End;
          break;
        default: break;
      }
      MoveRange(r, r->End, start);
    }
  }
}

void TFileNavigatorData::ResolveDeferredEnds(int64_t TextSize) {
  // Parents come before their children in this walk, so each node's following node (its next sibling, else
  // its parent's) is known when the node is reached: no climbing, whatever the depth.
  for (TFileNavigatorDataNode* n = LastChild; n; n = NextInWalk(n, this, true)) {
    const bool top = n->Parent == this;
    TFileNavigatorDataNode* parentFollowing = top ? nullptr : n->Parent->following_;
    n->following_ = n->NextSibling ? n->NextSibling : parentFollowing;
    auto startOf = [&](const TFileNavigatorDataNode* Next, int64_t Current) {
      if (!Next) return TextSize;
      return Next->MainRange ? Next->MainRange->Start : Current;
    };
    for (TFileNavigatorDataRange* r = n->FirstRange; r; r = r->Next) {
      int64_t end = r->End;
      switch (r->DeferredEnd) {
        case 1: end = startOf(n->following_, end); break;
        case 2: end = startOf(parentFollowing, end); break;
        case 4:
          if (n->FirstChild)
            end = n->FirstChild->MainRange ? n->FirstChild->MainRange->Start : end;
          else
            end = startOf(n->following_, end);
          break;
        case 5:
          if (n->LastChild)
            end = n->LastChild->MainRange ? n->LastChild->MainRange->End : end;
          else
            end = startOf(n->following_, end);
          break;
        default: break;
      }
      MoveRange(r, end, r->Start);
    }
  }
}
