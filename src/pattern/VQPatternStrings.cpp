// Term sets: building the trie, level by level, into one breadth-first node array.
#include "pattern/VQPatternStrings.h"

#include <algorithm>

#include "text/VQUnicode.h"

char16_t TPatternStringsTextUnits::Fold(char16_t c, bool caseInsensitive) {
  return caseInsensitive ? UnicodeLowerMap[c] : c;
}

bool TPatternStringsTextUnits::IsWordUnit(int32_t c) { return c >= 0 && UnicodeCategories[c] <= ucPc; }

namespace {

// The terms as trie keys: folded and, for backward sets, reversed (the trie is walked from a term's end).
template <class TUnits>
std::vector<std::vector<typename TUnits::TUnit>> TrieKeys(const std::vector<typename TUnits::TTerm>& terms,
                                                          bool caseInsensitive, bool backward) {
  using TUnit = typename TUnits::TUnit;
  std::vector<std::vector<TUnit>> keys(terms.size());
  for (size_t i = 0; i < terms.size(); ++i) {
    keys[i].reserve(terms[i].size());
    for (const auto c : terms[i]) keys[i].push_back(TUnits::Fold(static_cast<TUnit>(c), caseInsensitive));
    if (backward) std::reverse(keys[i].begin(), keys[i].end());
  }
  return keys;
}

}  // namespace

template <class TUnits>
TPatternStringsBase<TUnits>::TPatternStringsBase(const std::vector<typename TUnits::TTerm>& Terms, bool CaseInsensitive,
                                                 bool Backward, bool WholeWords, bool WholeRange)
    : CaseInsensitive(CaseInsensitive), Backward(Backward), WholeWords(WholeWords), WholeRange(WholeRange) {
  const auto keys = TrieKeys<TUnits>(Terms, CaseInsensitive, Backward);
  int64_t total = 0;
  size_t longest = 0;
  for (const auto& key : keys) {
    total += static_cast<int64_t>(key.size());
    longest = std::max(longest, key.size());
  }
  if (total > kTermSetMaxNodes || keys.size() > static_cast<size_t>(kTermSetMaxNodes))
    throw ETermSetTooLarge(u"The list of search terms is too large");
  TermCount = static_cast<int32_t>(keys.size());
  MaxLength = static_cast<int32_t>(longest);

  // The non-empty terms in key order, equal keys by index: the terms below a node are then one run of this
  // order, those that end at the node come first in it, and the first of them has the lowest index.
  std::vector<int32_t> order;
  for (int32_t i = 0; i < TermCount; ++i)
    if (!keys[i].empty()) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return keys[a] < keys[b]; });

  // Breadth-first: each queued entry is a node (-1: the root) with its run of terms and its depth; its
  // children are appended together when it is taken from the queue, so they are contiguous and sorted.
  // A term adds at most one node per character, so the node array never exceeds the total term length.
  struct TLevelRun {
    int32_t Node;
    size_t Begin, End, Depth;
  };
  auto nodes = std::make_shared<TNodes>();
  nodes->reserve(static_cast<size_t>(total));
  std::vector<TLevelRun> queue{{-1, 0, order.size(), 0}};
  for (size_t head = 0; head < queue.size(); ++head) {
    const TLevelRun run = queue[head];
    size_t i = run.Begin;
    while (i < run.End && keys[order[i]].size() == run.Depth) ++i;  // terms that end at this node
    if (i == run.End) continue;
    const auto first = static_cast<int32_t>(nodes->size());
    while (i < run.End) {
      const TUnit c = keys[order[i]][run.Depth];
      size_t j = i + 1;
      while (j < run.End && keys[order[j]][run.Depth] == c) ++j;
      TNode node;
      node.Char = c;
      if (keys[order[i]].size() == run.Depth + 1) node.TermIndex = order[i];
      nodes->push_back(node);
      queue.push_back({static_cast<int32_t>(nodes->size()) - 1, i, j, run.Depth + 1});
      i = j;
    }
    const auto last = static_cast<int32_t>(nodes->size()) - 1;
    if (run.Node < 0) {
      RootFirst = first;
      RootLast = last;
    } else {
      (*nodes)[run.Node].FirstChild = first;
      (*nodes)[run.Node].LastChild = last;
    }
  }
  nodes->shrink_to_fit();
  NodeCount = static_cast<int32_t>(nodes->size());
  Nodes = std::move(nodes);
  FillLookups();
  ResetStates();
}

template <class TUnits>
TPatternStringsBase<TUnits>::TPatternStringsBase(const TPatternStringsBase& Source)
    : CaseInsensitive(Source.CaseInsensitive),
      Backward(Source.Backward),
      WholeWords(Source.WholeWords),
      WholeRange(Source.WholeRange),
      TermCount(Source.TermCount),
      MaxLength(Source.MaxLength),
      RootFirst(Source.RootFirst),
      RootLast(Source.RootLast),
      NodeCount(Source.NodeCount),
      Nodes(Source.Nodes),
      rootTable_(Source.rootTable_),
      dense_(Source.dense_) {
  ResetStates();
}

template <class TUnits>
void TPatternStringsBase<TUnits>::FillLookups() {
  rootTable_.fill(-1);
  for (int32_t i = RootFirst; i >= 0 && i <= RootLast; ++i)
    if ((*Nodes)[i].Char < kRootTableSize) rootTable_[(*Nodes)[i].Char] = i;
  auto dense = std::make_shared<TDenseChildren>();
  dense->DenseAt.assign(Nodes->size(), -1);
  for (size_t i = 0; i < Nodes->size(); ++i) {
    const TNode& n = (*Nodes)[i];
    const int32_t count = n.FirstChild < 0 ? 0 : n.LastChild - n.FirstChild + 1;
    if (count < kDenseMinChildren) continue;
    const int32_t low = (*Nodes)[n.FirstChild].Char, span = (*Nodes)[n.LastChild].Char - low + 1;
    if (span > 4 * count) continue;
    dense->DenseAt[i] = static_cast<int32_t>(dense->Dense.size());
    dense->Dense.push_back(span);
    const size_t table = dense->Dense.size();
    dense->Dense.resize(table + static_cast<size_t>(span), -1);
    for (int32_t child = n.FirstChild; child <= n.LastChild; ++child)
      dense->Dense[table + static_cast<size_t>((*Nodes)[child].Char - low)] = child;
  }
  dense_ = std::move(dense);
}

template <class TUnits>
void TPatternStringsBase<TUnits>::ResetStates() {
  // Lengths 1 to MaxLength, and one above so that a state may always move up without a test.
  StateStarts.assign(static_cast<size_t>(MaxLength) + 2, 0);
  StateNodes.assign(static_cast<size_t>(MaxLength) + 2, -1);
  live_ = 0;
}

template class TPatternStringsBase<TPatternStringsTextUnits>;
template class TPatternStringsBase<TPatternStringsByteUnits>;
