// Position searches and order repair over the sorted lists of the results records (matches by file
// positions, replacements by target positions, collected entries by collect positions), and the by-count
// views of unique entries. Key(e) gives an element's start and stop; a list is sorted by start, then stop,
// then as inserted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace results_positions {

// Index of the first element whose start is above Pos.
template <class L, class K>
size_t UpperByStart(const L& List, int64_t Pos, K Key) {
  return std::upper_bound(List.begin(), List.end(), Pos, [&](int64_t p, const auto& e) { return p < Key(e).first; }) -
         List.begin();
}

// Index of the first element whose start is not below Pos.
template <class L, class K>
size_t LowerByStart(const L& List, int64_t Pos, K Key) {
  return std::lower_bound(List.begin(), List.end(), Pos, [&](const auto& e, int64_t p) { return Key(e).first < p; }) -
         List.begin();
}

// The element that covers Pos: the first non-empty one starting at or before Pos that ends after it, or
// that ends exactly at Pos when it is the last element or the next one starts after Pos. -1 when none.
template <class L, class K>
int64_t FindAt(const L& List, int64_t Pos, K Key) {
  size_t n = UpperByStart(List, Pos, Key);
  if (n == 0) return -1;
  size_t i = n - 1;
  while (i > 0 && Key(List[i - 1]).second > Pos) --i;
  for (; i < n; ++i) {
    const auto [start, stop] = Key(List[i]);
    if (start == stop) continue;
    if (stop > Pos) return static_cast<int64_t>(i);
    if (stop == Pos && (i + 1 == List.size() || Key(List[i + 1]).first > Pos)) return static_cast<int64_t>(i);
  }
  return -1;
}

// The first non-empty element whose start is not below Pos; -1 when none.
template <class L, class K>
int64_t FindAtOrAfter(const L& List, int64_t Pos, K Key) {
  for (size_t i = LowerByStart(List, Pos, Key); i < List.size(); ++i) {
    const auto [start, stop] = Key(List[i]);
    if (start != stop) return static_cast<int64_t>(i);
  }
  return -1;
}

// The last non-empty element whose start is below Pos; -1 when none.
template <class L, class K>
int64_t FindBefore(const L& List, int64_t Pos, K Key) {
  for (size_t i = LowerByStart(List, Pos, Key); i-- > 0;) {
    const auto [start, stop] = Key(List[i]);
    if (start != stop) return static_cast<int64_t>(i);
  }
  return -1;
}

// First: the first element starting at or after Start when it ends at or before Stop; Last: the last
// consecutive one from First that ends at or before Stop. First = Last = -1 when there is none.
template <class L, class K>
void FindInRange(const L& List, int64_t Start, int64_t Stop, K Key, int32_t& First, int32_t& Last) {
  First = Last = -1;
  size_t i = LowerByStart(List, Start, Key);
  if (i >= List.size() || Key(List[i]).second > Stop) return;
  First = static_cast<int32_t>(i);
  while (i + 1 < List.size() && Key(List[i + 1]).second <= Stop) ++i;
  Last = static_cast<int32_t>(i);
}

// Restores the start-then-stop order after the positions were mapped; equal keys keep their order.
template <class L, class K>
void RestoreOrder(L& List, K Key) {
  const auto before = [&](const auto& a, const auto& b) { return Key(a) < Key(b); };
  if (!std::is_sorted(List.begin(), List.end(), before)) std::stable_sort(List.begin(), List.end(), before);
}

// Where a new element with key (Start, Stop) goes: behind the last element whose start is below Start, or
// equals it with a stop not above Stop (searched from the end, where arrivals mostly land).
template <class L, class K>
size_t InsertIndex(const L& List, int64_t Start, int64_t Stop, K Key) {
  size_t i = List.size();
  if (i == 0) return 0;
  const auto last = Key(List[i - 1]);
  if (last.first < Start || (last.first == Start && last.second <= Stop)) return i;
  // Binary search for the first element that sorts after (Start, Stop).
  return std::upper_bound(List.begin(), List.end(), std::make_pair(Start, Stop),
                          [&](const std::pair<int64_t, int64_t>& k, const auto& e) { return k < Key(e); }) -
         List.begin();
}

// Rebuilds the by-count view of an owning list of unique entries: counts ascending, ties in list order, or
// in the reverse of it with TiesReversed.
template <class L, class B>
void RebuildByCount(const L& List, B& ByCount, bool TiesReversed) {
  using U = std::remove_pointer_t<typename B::value_type>;
  ByCount.clear();
  ByCount.reserve(List.size());
  for (const auto& e : List) ByCount.push_back(e.get());
  if (TiesReversed) std::reverse(ByCount.begin(), ByCount.end());
  std::stable_sort(ByCount.begin(), ByCount.end(),
                   [](const U* a, const U* b) { return a->MatchCount < b->MatchCount; });
}

// Removes (and frees) the entries counted below Minimum from the list and its by-count view, calling
// OnRemove(entry) for each first; targets that collected one of them no longer list it (their lists hold
// TBase pointers). Nothing happens when the view is empty or starts at Minimum or above.
template <class TBase, class L, class B, class F>
void PruneBelow(L& List, B& ByCount, int64_t Minimum, F OnRemove) {
  using U = std::remove_pointer_t<typename B::value_type>;
  if (ByCount.empty() || ByCount.front()->MatchCount >= Minimum) return;
  size_t n = 0;
  for (; n < ByCount.size() && ByCount[n]->MatchCount < Minimum; ++n) OnRemove(ByCount[n]);
  std::vector<const U*> gone(ByCount.begin(), ByCount.begin() + static_cast<std::ptrdiff_t>(n));
  std::sort(gone.begin(), gone.end());
  std::vector<const TBase*> goneBase(gone.begin(), gone.end());
  std::sort(goneBase.begin(), goneBase.end());
  std::vector<decltype(ByCount.front()->Target)> targets;
  for (const U* e : gone)
    if (e->Target) targets.push_back(e->Target);
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  for (auto* t : targets)
    std::erase_if(t->Collected,
                  [&](const TBase* c) { return std::binary_search(goneBase.begin(), goneBase.end(), c); });
  ByCount.erase(ByCount.begin(), ByCount.begin() + static_cast<std::ptrdiff_t>(n));
  List.erase(std::remove_if(
                 List.begin(), List.end(),
                 [&](const std::unique_ptr<U>& e) { return std::binary_search(gone.begin(), gone.end(), e.get()); }),
             List.end());
}

}  // namespace results_positions
