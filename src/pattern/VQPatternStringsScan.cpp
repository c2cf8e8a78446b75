// Term sets: the one-pass scan, shared by the text and the byte variant.
//
// Each step reads one unit in scan direction and moves every live partial match one length up (from the
// longest down, so no state overwrites one that has not moved yet), then starts a new one at the root. The
// first term end found in a step belongs to the longest state, which started earliest; it becomes the match,
// and the shorter states die, as they started later. Once a match exists no new state starts, and the scan
// goes on only while a state that started at or before the match is alive: such a state may still end in an
// earlier-starting or a longer term.
#include <algorithm>
#include <type_traits>

#include "pattern/VQPatternStrings.h"

template <class TUnits>
int32_t TPatternStringsBase<TUnits>::FindFirst(const PosVQEdit& Start, const TVQEditorData* Data, int64_t Limit) {
  this->Data = Data;
  SearchStart = Start;
  Data->InitPos(SearchStart);
  this->Limit = Backward ? std::max<int64_t>(Limit, 0) : std::min(Limit, Data->Size);
  Aborted.store(false, std::memory_order_relaxed);
  PrevWasWordChar = false;
  return Scan(SearchStart);
}

template <class TUnits>
int32_t TPatternStringsBase<TUnits>::Continue() {
  if (!Data || MatchIndex < 0 || WholeRange || AtLimit(MatchEnd.Offset)) return -1;
  // The character before the new start is the match's last: with whole words a term may only end in a word
  // character, and without them the flag is not read.
  PrevWasWordChar = WholeWords;
  return Scan(MatchEnd);
}

template <class TUnits>
int32_t TPatternStringsBase<TUnits>::Read(PosVQEdit& pos) const {
  const int32_t c = Backward ? TUnits::ReadPrev(*Data, pos) : TUnits::ReadNext(*Data, pos);
  return c < 0 ? c : TUnits::Fold(static_cast<TUnit>(c), CaseInsensitive);
}

template <class TUnits>
PosVQEdit TPatternStringsBase<TUnits>::PosAt(int64_t offset, const PosVQEdit& near) const {
  PosVQEdit p = near;
  if (p.Offset != offset) {
    p.Offset = offset;
    Data->SyncPos(p);
  }
  return p;
}

template <class TUnits>
int32_t TPatternStringsBase<TUnits>::FindChild(int32_t first, int32_t last, int32_t c) const {
  if (c < 0 || first < 0) return -1;
  const TNode* nodes = Nodes->data();
  if (last - first < 4) {
    for (int32_t i = first; i <= last; ++i)
      if (nodes[i].Char >= c) return nodes[i].Char == c ? i : -1;
    return -1;
  }
  // Binary search without branches on the characters (text is random to the branch predictor): base ends on
  // the last child below c, or on the first child.
  const TNode* base = nodes + first;
  for (int32_t n = last - first + 1; n > 1; n -= n / 2) base = base[n / 2].Char < c ? base + n / 2 : base;
  if (base->Char < c) ++base;
  return base <= nodes + last && base->Char == c ? static_cast<int32_t>(base - nodes) : -1;
}

template <class TUnits>
[[gnu::always_inline]] inline int32_t TPatternStringsBase<TUnits>::ChildOf(const TScanTables& tables, int32_t node,
                                                                           int32_t c) const {
  const TNode* nodes = tables.Nodes;
  if (const int32_t table = tables.DenseAt[node]; table >= 0) {
    const auto k = static_cast<uint32_t>(c - nodes[nodes[node].FirstChild].Char);
    return k < static_cast<uint32_t>(tables.Dense[table]) ? tables.Dense[table + 1 + k] : -1;
  }
  return FindChild(nodes[node].FirstChild, nodes[node].LastChild, c);
}

template <class TUnits>
[[gnu::always_inline]] inline bool TPatternStringsBase<TUnits>::TermEndHolds(int32_t c, int64_t end,
                                                                             const TScanRun& run) const {
  if (WholeRange && end != Limit) return false;
  if (!WholeWords) return true;
  if (!TUnits::IsWordUnit(c)) return false;
  if (AtLimit(end)) return true;
  if (run.I + 1 < run.Count) return !TUnits::IsWordUnit(Unit(run.Units[run.I + 1]));
  PosVQEdit next = run.Read;
  return !TUnits::IsWordUnit(Read(next));
}

template <class TUnits>
bool TPatternStringsBase<TUnits>::ReadRun(TScanRun& run) {
  if (AtLimit(run.Read.Offset)) return false;
  run.UntilAbortCheck -= static_cast<int64_t>(run.Count);
  if (run.UntilAbortCheck <= 0) {
    run.UntilAbortCheck = kTermSetAbortInterval;
    if (Aborted.load(std::memory_order_relaxed)) {
      MatchIndex = -1;
      return false;
    }
  }
  constexpr bool asBytes = std::is_same_v<TUnits, TPatternStringsByteUnits>;
  run.Count = Backward ? Data->ReadPrevChars(run.Read, run.Units, run.Length, Limit, run.Ends, asBytes)
                       : Data->ReadNextChars(run.Read, run.Units, run.Length, Limit, run.Ends, asBytes);
  run.I = 0;
  run.Length = std::min(run.Length * 2, kLongestRun);
  return run.Count != 0;
}

template <class TUnits>
int32_t TPatternStringsBase<TUnits>::Scan(PosVQEdit From) {
  for (int32_t l = 1; l <= live_ + 1 && l < static_cast<int32_t>(StateNodes.size()); ++l) StateNodes[l] = -1;
  live_ = 0;
  MatchIndex = -1;
  int32_t best = 0;  // length of the state that produced the match
  int64_t matchStart = 0, matchEnd = 0;
  bool prevWord = PrevWasWordChar;
  const TNode* nodes = Nodes->data();
  const TScanTables tables{nodes, dense_->DenseAt.data(), dense_->Dense.data()};
  int32_t* stateNodes = StateNodes.data();
  int64_t* stateStarts = StateStarts.data();

  TScanRun run;
  run.Read = From;
  run.UntilAbortCheck = kTermSetAbortInterval;
  int64_t at = From.Offset;  // the offset before run.Units[run.I]
  while (RootFirst >= 0) {
    if (run.I == run.Count && !ReadRun(run)) break;
    const int64_t before = at;
    at = run.Ends[run.I];
    const int32_t c = Unit(run.Units[run.I]);
    const bool word = WholeWords && TUnits::IsWordUnit(c);

    // Move the live states up, the longest (earliest) first; the first term end wins the step.
    bool ended = false;
    const int32_t top = live_;
    for (int32_t l = top; l >= std::max(best, 1); --l) {
      const int32_t node = stateNodes[l];
      if (node < 0) continue;
      stateNodes[l] = -1;
      if (ended) continue;  // started after the match just found
      const int32_t child = ChildOf(tables, node, c);
      if (child < 0) continue;
      if (nodes[child].FirstChild >= 0) {
        stateNodes[l + 1] = child;
        stateStarts[l + 1] = stateStarts[l];
      }
      if (nodes[child].TermIndex >= 0 && TermEndHolds(c, at, run)) {
        MatchIndex = nodes[child].TermIndex;
        matchStart = stateStarts[l];
        matchEnd = at;
        best = l + 1;
        ended = true;
      }
    }
    live_ = top + 1;
    while (live_ > 0 && stateNodes[live_] < 0) --live_;

    // A new state at the root, while nothing has been found.
    const bool mayStart = (!WholeRange || before == SearchStart.Offset) && (!WholeWords || (word && !prevWord));
    if (MatchIndex < 0 && mayStart) {
      const int32_t child = c >= 0 && c < kRootTableSize ? rootTable_[c] : FindChild(RootFirst, RootLast, c);
      if (child >= 0) {
        if (nodes[child].FirstChild >= 0) {
          stateNodes[1] = child;
          stateStarts[1] = before;
          live_ = std::max(live_, 1);
        }
        if (nodes[child].TermIndex >= 0 && TermEndHolds(c, at, run)) {
          MatchIndex = nodes[child].TermIndex;
          matchStart = before;
          matchEnd = at;
          best = 1;
        }
      }
    }
    prevWord = WholeWords ? word : false;
    ++run.I;

    if (MatchIndex >= 0 && live_ < best) break;
    if (WholeRange && live_ == 0) break;
  }
  PrevWasWordChar = prevWord;
  if (MatchIndex < 0) {
    Data = nullptr;
  } else {
    // The run that holds the match lies close to where reading stopped: the positions are placed from there.
    MatchEnd = PosAt(matchEnd, run.Read);
    MatchStart = PosAt(matchStart, MatchEnd);
  }
  return MatchIndex;
}

// The members defined here, for both kinds of set (the rest are instantiated with the class in
// VQPatternStrings.cpp). The inline steps of the scan are listed too: the class is declared extern, so a compiler
// that keeps a call to one of them (clang with the sanitizers does, always_inline or not) links to this copy.
#define TERM_SET_SCAN_MEMBERS(Units)                                                                       \
  template int32_t TPatternStringsBase<Units>::FindFirst(const PosVQEdit&, const TVQEditorData*, int64_t); \
  template int32_t TPatternStringsBase<Units>::Continue();                                                 \
  template int32_t TPatternStringsBase<Units>::Scan(PosVQEdit);                                            \
  template int32_t TPatternStringsBase<Units>::Read(PosVQEdit&) const;                                     \
  template PosVQEdit TPatternStringsBase<Units>::PosAt(int64_t, const PosVQEdit&) const;                   \
  template int32_t TPatternStringsBase<Units>::FindChild(int32_t, int32_t, int32_t) const;                 \
  template bool TPatternStringsBase<Units>::ReadRun(TScanRun&);                                            \
  template int32_t TPatternStringsBase<Units>::ChildOf(const TScanTables&, int32_t, int32_t) const;        \
  template bool TPatternStringsBase<Units>::TermEndHolds(int32_t, int64_t, const TScanRun&) const;
TERM_SET_SCAN_MEMBERS(TPatternStringsTextUnits)
TERM_SET_SCAN_MEMBERS(TPatternStringsByteUnits)
#undef TERM_SET_SCAN_MEMBERS
