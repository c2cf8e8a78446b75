// The code editor's blocks placed in bulk: blocks carried from a text that is being replaced into the stretches a
// new text takes over from it (fold state included), and byte ranges that become blocks in one pass.
#include <algorithm>
#include <bit>
#include <climits>
#include <numeric>

#include "editorviews/VQEditIDE.h"

namespace {

// The first paragraphs of both lists in strictly increasing order once merged (no first paragraph twice).
bool MergeInStrictOrder(const std::vector<TTextFoldingPara>& Paras, const TFoldingCarry::TBlocks& Landed) {
  int64_t prev = INT64_MIN;
  size_t i = 0, j = 0;
  while (i < Paras.size() || j < Landed.size()) {
    const bool fromParas = j == Landed.size() || (i < Paras.size() && Paras[i].FirstPara < Landed[j].FirstPara);
    const int64_t first = fromParas ? Paras[i++].FirstPara : Landed[j++].FirstPara;
    if (first <= prev) return false;
    prev = first;
  }
  return true;
}

}  // namespace

int TVQEditorIDE::ParaStartingAt(int64_t Offset) {
  // p grows by halving steps while the entry before it starts below Offset: it ends on the first entry that
  // starts at or after Offset. (Not std::views::iota with partition_point: clang 14 cannot instantiate
  // libstdc++ 12's iota_view, and the fuzz builds compile this file with clang.)
  int p = 0;
  for (int step = static_cast<int>(std::bit_floor(static_cast<unsigned>(ParaTableCount))); step > 0; step /= 2)
    if (p + step <= ParaTableCount && ParaEntry(p + step - 1).Start < Offset) p += step;
  return p < ParaTableCount && ParaEntry(p).Start == Offset ? p : -1;
}

TFoldingCarry TVQEditorIDE::CarryFoldingBlocks(const TTextMoves& Moves) {
  TFoldingCarry carry;
  TLock lock = LockFolding();
  // Ranges still waiting for their paragraphs have no blocks yet: no stretch of this text has all of its blocks.
  if (!startHead_ || !pending_.empty() || !ParaScanComplete) return carry;
  const int64_t size = DataSize();
  auto& s = carry.stretches_;
  for (const TTextMove& m : Moves) {
    if (m.OldStart < 0 || m.OldEnd <= m.OldStart || m.OldEnd > size || m.NewStart < 0) continue;
    const int first = ParaStartingAt(m.OldStart), end = ParaStartingAt(m.OldEnd);
    if (first >= 0 && end > first) s.push_back({m, first, end - first, 0});
  }
  std::sort(s.begin(), s.end(), [](const auto& A, const auto& B) { return A.OldFirst < B.OldFirst; });
  size_t kept = 0;
  for (const auto& st : s)
    if (kept == 0 || st.OldFirst >= s[kept - 1].OldFirst + s[kept - 1].Paras) s[kept++] = st;
  s.resize(kept);
  // One walk of the start list: a block wholly inside a stretch is kept by value; then all blocks go at once.
  // The blocks go into the spare array, grown once to hold them all at most.
  carry.blocks_ = std::move(spareParas_);
  carry.blocks_.reserve(looseBlocks_ + std::accumulate(pools_.begin(), pools_.end(), size_t{0},
                                                       [](size_t N, const auto& P) { return N + P.size(); }));
  size_t at = 0;
  for (const TFoldingPoint* b = startHead_; b; b = b->NextByStart) {
    while (at < s.size() && s[at].OldFirst + s[at].Paras <= b->First) s[at++].BlocksEnd = carry.blocks_.size();
    if (at < s.size() && b->First >= s[at].OldFirst && b->Last < s[at].OldFirst + s[at].Paras)
      carry.blocks_.push_back({b->First, b->Last, static_cast<uint8_t>(b->Folded ? 1 : 0)});
  }
  for (; at < s.size(); ++at) s[at].BlocksEnd = carry.blocks_.size();
  FreeAllBlocks();
  return carry;
}

void TVQEditorIDE::LandCarried(TFoldingCarry& Carry, TFoldingCarry::TBlocks& Landed, std::vector<TTextSpan>& Covered) {
  auto& s = Carry.stretches_;
  if (s.empty() || !ParaScanComplete) {
    KeepSpareParas(std::move(Carry.blocks_));
    Carry = {};
    return;
  }
  const int64_t size = DataSize();
  std::vector<size_t> order(s.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t A, size_t B) { return s[A].Move.NewStart < s[B].Move.NewStart; });
  // Stretches that keep their order (a rebuild that appends or changes files in place) shift their blocks where
  // they are: the blocks stay in start order, and one pass moves them up over the blocks of stretches that go.
  const bool inPlace = std::ranges::is_sorted(order);
  if (inPlace) Landed = std::move(Carry.blocks_);
  size_t kept = 0;
  int placedEnd = 0;
  for (const size_t i : order) {
    const auto& st = s[i];
    const int64_t newEnd = st.Move.NewStart + (st.Move.OldEnd - st.Move.OldStart);
    if (newEnd > size) continue;
    // The stretch holds as many paragraphs here, after the stretches placed before it; else its blocks go.
    const int first = ParaStartingAt(st.Move.NewStart), end = ParaStartingAt(newEnd);
    if (first < placedEnd || end - first != st.Paras) continue;
    placedEnd = end;
    Covered.push_back({st.Move.NewStart, newEnd});
    const int delta = first - st.OldFirst;
    const size_t from = i == 0 ? 0 : s[i - 1].BlocksEnd;
    for (size_t k = from; k < st.BlocksEnd; ++k) {
      TTextFoldingPara b = inPlace ? Landed[k] : Carry.blocks_[k];
      b.FirstPara += delta;
      b.LastPara += delta;
      if (inPlace)
        Landed[kept++] = b;
      else
        Landed.push_back(b);
    }
  }
  if (inPlace)
    Landed.resize(kept);
  else
    KeepSpareParas(std::move(Carry.blocks_));
  Carry = {};
}

bool TVQEditorIDE::PlaceBlocks(std::vector<TTextFoldingPara>& Paras, TFoldingCarry::TBlocks& Landed) {
  const int limit = std::max(0, ParaTableCount - 1);
  if (startHead_ || !MergeInStrictOrder(Paras, Landed)) {
    // Among blocks already there, or out of order: placed one by one, the landed ones with their fold state.
    if (!Landed.empty()) {
      Paras.insert(Paras.end(), Landed.begin(), Landed.end());
      Landed.clear();
      std::stable_sort(Paras.begin(), Paras.end(),
                       [](const TTextFoldingPara& A, const TTextFoldingPara& B) { return A.FirstPara < B.FirstPara; });
    }
    return MergeBlocks(Paras, 0, limit);
  }
  // Into no blocks, in order: the blocks one by one placement makes, in one array and linked in one pass. Arrays
  // of earlier placements hold no block any more.
  DropPools();
  std::vector<TFoldingPoint> pool = std::move(sparePool_);
  pool.reserve(Paras.size() + Landed.size());
  size_t i = 0, j = 0;
  while (i < Paras.size() || j < Landed.size()) {
    int first = 0, last = 0;
    bool folded = false;
    if (j == Landed.size() || (i < Paras.size() && Paras[i].FirstPara < Landed[j].FirstPara)) {
      const TTextFoldingPara& p = Paras[i++];
      // Records from elsewhere may reach past the text: they end on its last paragraph.
      first = p.FirstPara;
      last = std::min(p.LastPara, limit - 1);
      folded = p.State != 0;
      if (first < 0 || first >= last) continue;
    } else {
      // Carried blocks fit their stretches, which this text holds whole.
      const TTextFoldingPara& p = Landed[j++];
      first = p.FirstPara;
      last = p.LastPara;
      folded = p.State != 0;
    }
    // A block ending where the next one begins gives that paragraph up.
    if (!pool.empty() && pool.back().Last == first) --pool.back().Last;
    pool.emplace_back(first, last, -1, folded).Pooled = true;
  }
  Landed.clear();
  if (pool.empty()) {
    sparePool_ = std::move(pool);
    return false;
  }
  std::vector<TFoldingPoint*> all = std::move(linkScratch_);
  all.resize(pool.size());
  for (size_t k = 0; k < pool.size(); ++k) all[k] = &pool[k];
  pools_.push_back(std::move(pool));
  LinkInStartOrder(all);
  linkScratch_ = std::move(all);
  RecomputeLevels();
  return true;
}

void TVQEditorIDE::DropPools() {
  for (std::vector<TFoldingPoint>& p : pools_)
    if (p.capacity() > sparePool_.capacity()) sparePool_ = std::move(p);
  pools_.clear();
  sparePool_.clear();
}

void TVQEditorIDE::KeepSpareParas(std::vector<TTextFoldingPara>&& Paras) {
  if (Paras.capacity() > spareParas_.capacity()) spareParas_ = std::move(Paras);
  spareParas_.clear();
}

void TVQEditorIDE::LinkInStartOrder(std::vector<TFoldingPoint*>& All) {
  if (All.empty()) {
    startHead_ = endHead_ = nullptr;
    FoldingChanged();
    return;
  }
  // A block that ends on the paragraph where a later one begins gives it up. Only a block reaching the next
  // block's start can end on a later start.
  for (size_t k = 0; k + 1 < All.size(); ++k) {
    TFoldingPoint* b = All[k];
    if (b->Last <= b->First || b->Last < All[k + 1]->First) continue;
    const auto it = std::lower_bound(All.begin() + static_cast<std::ptrdiff_t>(k) + 1, All.end(), b->Last,
                                     [](const TFoldingPoint* B, int P) { return B->First < P; });
    if (it != All.end() && (*it)->First == b->Last) --b->Last;
  }
  bool lastsRise = true;
  for (size_t k = 0; k < All.size(); ++k) {
    All[k]->NextByStart = k + 1 < All.size() ? All[k + 1] : nullptr;
    if (k > 0 && All[k]->Last <= All[k - 1]->Last) lastsRise = false;
  }
  startHead_ = All.front();
  // The end list descends by last paragraph, blocks with the same last one in start order.
  if (lastsRise) {
    std::reverse(All.begin(), All.end());
  } else {
    std::stable_sort(All.begin(), All.end(),
                     [](const TFoldingPoint* A, const TFoldingPoint* B) { return A->Last > B->Last; });
  }
  for (size_t k = 0; k < All.size(); ++k) All[k]->NextByEnd = k + 1 < All.size() ? All[k + 1] : nullptr;
  endHead_ = All.front();
  FoldingChanged();
}
