// The code editor's blocks: the two lists, placing and merging blocks, levels, the folding commands and tests,
// byte ranges that become blocks, the folding mode and the re-parse timer.
#include "editorviews/VQEditIDE.h"

#include <algorithm>
#include <climits>
#include <iterator>

// The timer repeats rather than firing once: ReparseTimerTick counts the ticks and stops it
// itself. The lambda may capture this because timer_ is a member, so the connection ends with the
// editor.
TVQEditorIDE::TVQEditorIDE(TVQEditorBaseView* MainView) : TBase(MainView) {
  timer_.setInterval(kReparseInterval);
  timer_.setSingleShot(false);
  QObject::connect(&timer_, &QTimer::timeout, [this] { ReparseTimerTick(); });
}

TVQEditorIDE::~TVQEditorIDE() {
  timer_.stop();
  CancelNavigationParse();
  // The thread may wait for the folding lock to hand its blocks over: the lock is free before it is stopped.
  if (paintLock_.owns_lock()) paintLock_.unlock();
  FreeIndentThread();
  *indentPosted_ = true;  // a posted hand-over repaint that arrives later does nothing
  // The folding lock is taken only once the indentation thread is gone; holding it earlier could
  // leave that thread waiting for it while FreeIndentThread waits for the thread.
  TLock lock = LockFolding();
  FreeAllBlocks();
}

// ---- The lists ----

void TVQEditorIDE::FreeAllBlocks() {
  // Blocks placed in bulk go with their arrays: the walk is only for blocks allocated one by one.
  for (TFoldingPoint* b = startHead_; b && looseBlocks_ > 0;) {
    TFoldingPoint* next = b->NextByStart;
    FreeBlock(b);
    b = next;
  }
  // From here until the two heads are cleared the lists may point into freed arrays, so nothing
  // may walk them in between.
  DropPools();
  startHead_ = endHead_ = nullptr;
  anyFolded_ = false;
  FoldingChanged();
}

// Builds an array over the start-ordered list, for binary search, plus the greatest Last of each
// run of kIndexRun blocks. It is rebuilt only when foldGen_ differs from the generation indexed
// last, so a change to the list that leaves foldGen_ alone would leave stale pointers in byStart_.
void TVQEditorIDE::IndexBlocks() {
  if (indexGen_ == foldGen_) return;
  indexGen_ = foldGen_;
  byStart_.clear();
  runLast_.clear();
  for (TFoldingPoint* b = startHead_; b; b = b->NextByStart) {
    if (byStart_.size() % kIndexRun == 0)
      runLast_.push_back(b->Last);
    else
      runLast_.back() = std::max(runLast_.back(), b->Last);
    byStart_.push_back(b);
  }
}

// Gives the index of the first block starting at or after Para, which is also the number of blocks
// starting before it. Callers pass para + 1 to count the blocks that start at or before para.
size_t TVQEditorIDE::FirstBlockFrom(int Para) {
  IndexBlocks();
  const auto it = std::lower_bound(byStart_.begin(), byStart_.end(), Para,
                                   [](const TFoldingPoint* B, int P) { return B->First < P; });
  return static_cast<size_t>(it - byStart_.begin());
}

// Collects, among the first End blocks, those whose last paragraph is at least Para. The walk goes
// backwards and the result is reversed, so Out is in start order.
void TVQEditorIDE::BlocksReaching(size_t End, int Para, std::vector<TFoldingPoint*>& Out) {
  IndexBlocks();
  Out.clear();
  for (size_t i = std::min(End, byStart_.size()); i > 0;) {
    const size_t run = (i - 1) / kIndexRun;
    // No block of this run reaches Para, so the walk jumps to the run's start. With runs of 64,
    // say, i = 130 lies in run 2 and goes straight to 128.
    if (runLast_[run] < Para) {
      i = run * kIndexRun;
      continue;
    }
    --i;
    if (byStart_[i]->Last >= Para) Out.push_back(byStart_[i]);
  }
  std::reverse(Out.begin(), Out.end());
}

std::vector<TVQEditorIDE::TBlock> TVQEditorIDE::Blocks() const {
  TLock lock = LockFolding();
  std::vector<TBlock> r;
  for (const TFoldingPoint* b = startHead_; b; b = b->NextByStart)
    r.push_back({b->First, b->Last, b->Folded, b->Level});
  return r;
}

std::vector<TVQEditorIDE::TBlock> TVQEditorIDE::BlocksByEnd() const {
  TLock lock = LockFolding();
  std::vector<TBlock> r;
  for (const TFoldingPoint* b = endHead_; b; b = b->NextByEnd) r.push_back({b->First, b->Last, b->Folded, b->Level});
  return r;
}

// Walks the links rather than the blocks, so the head needs no case of its own. A block that is
// not in the end list, as during a merge, is simply not found.
void TVQEditorIDE::UnlinkFromEnd(TFoldingPoint* B) {
  TFoldingPoint** at = &endHead_;
  while (*at && *at != B) at = &(*at)->NextByEnd;
  if (*at) *at = B->NextByEnd;
  B->NextByEnd = nullptr;
}

// Keeps the end list in descending order of Last, with a newcomer behind its equals: 7 put into 9,
// 7, 3 goes between 7 and 3.
void TVQEditorIDE::LinkIntoEnd(TFoldingPoint* B) {
  // After the last block whose last paragraph is at least B's.
  TFoldingPoint** at = &endHead_;
  while (*at && (*at)->Last >= B->Last) at = &(*at)->NextByEnd;
  B->NextByEnd = *at;
  *at = B;
}

// Prev must be B's direct predecessor in start order, or null when B is the head; the caller knows
// it from its own walk, which saves a search here.
void TVQEditorIDE::RemoveBlock(TFoldingPoint* Prev, TFoldingPoint* B) {
  if (Prev)
    Prev->NextByStart = B->NextByStart;
  else
    startHead_ = B->NextByStart;
  UnlinkFromEnd(B);
  FreeBlock(B);
  FoldingChanged();
}

// Puts a block into the start-ordered list, where no two blocks placed here share a first
// paragraph. Returns whether anything changed, including a mere trim of an earlier block. With
// Merging the end list is left untouched and the caller has to rebuild it; without it, Hint is
// only written, not used.
bool TVQEditorIDE::PlaceBlock(int First, int Last, bool Folded, TFoldingPoint*& Hint, bool Merging, bool& NewBlock) {
  NewBlock = false;
  bool changed = false;
  // The walk goes on from the previous placement when the blocks come in order, else from the head.
  TFoldingPoint* prev = nullptr;
  TFoldingPoint* cur = startHead_;
  if (Merging && Hint && Hint->First <= First) {
    prev = Hint;
    cur = Hint->NextByStart;
    // The walk below starts behind the hint, so the hint itself is trimmed here: a hint of 2..5
    // becomes 2..4 when the new block starts at 5.
    if (prev->First < First && prev->Last == First) {
      --prev->Last;
      changed = true;
    }
  }
  while (cur && cur->First <= First) {
    // A block ending where the new one begins gives that paragraph up.
    if (cur->First < First && cur->Last == First) {
      --cur->Last;
      changed = true;
    }
    prev = cur;
    cur = cur->NextByStart;
  }
  // A block already starts here: it takes the new last paragraph instead of getting a twin. Folded
  // can only close it; a false value does not open a block that is folded.
  if (prev && prev->First == First) {
    Hint = prev;
    if (prev->Last == Last) {
      if (changed) FoldingChanged();
      return changed;
    }
    if (Folded) prev->Folded = true;
    prev->Last = Last;
    if (!Merging) {
      UnlinkFromEnd(prev);
      LinkIntoEnd(prev);
    }
    FoldingChanged();
    return true;
  }
  // Level -1 is a placeholder until RecomputeLevels runs.
  TFoldingPoint* b = AllocBlock(First, Last, -1, Folded);
  b->NextByStart = cur;
  if (prev)
    prev->NextByStart = b;
  else
    startHead_ = b;
  if (!Merging) LinkIntoEnd(b);
  Hint = b;
  NewBlock = true;
  FoldingChanged();
  return true;
}

// Places records whose paragraphs count from Base. It takes no lock itself. The hint makes ordered
// records cheap, since each walk resumes at the previous placement.
bool TVQEditorIDE::MergeBlocks(const std::vector<TTextFoldingPara>& Paras, int Base, int ParaLimit) {
  bool changed = false;
  TFoldingPoint* hint = nullptr;
  for (const TTextFoldingPara& p : Paras) {
    // The sums are made in 64 bits so that a large Base cannot overflow. With Base 100 and
    // ParaLimit 110, a record 5..20 becomes 105..109; one left with a single paragraph is skipped.
    const int64_t first = static_cast<int64_t>(Base) + p.FirstPara;
    // Records from elsewhere may reach past the text they came with: they end on its last paragraph.
    const int64_t last = std::min<int64_t>(static_cast<int64_t>(Base) + p.LastPara, ParaLimit - 1);
    if (first < 0 || first >= last) continue;
    bool created = false;
    changed |= PlaceBlock(static_cast<int>(first), static_cast<int>(last), p.State != 0, hint, true, created);
  }
  if (!changed) return false;
  // A block placed out of the walk's order may end where a later one begins; the end list is built afresh.
  std::vector<TFoldingPoint*> all;
  for (TFoldingPoint* b = startHead_; b; b = b->NextByStart) all.push_back(b);
  LinkInStartOrder(all);
  RecomputeLevels();
  return true;
}

// Derives nesting from one pass in start order, with a stack of the last paragraphs of the blocks
// still open. For 0..10, 2..5, 6..8 the levels are 0, 1, 1, because 5 is popped before 6..8 is
// pushed. anyFolded_ is recomputed on the way.
void TVQEditorIDE::RecomputeLevels(bool DropDeep) {
  std::vector<int> stack;
  stack.reserve(kIndentLevels);
  bool folded = false;
  TFoldingPoint* prev = nullptr;
  for (TFoldingPoint* b = startHead_; b;) {
    while (!stack.empty() && stack.back() < b->First) stack.pop_back();
    // The stack never holds more than kMaxLevel + 1 entries. A deeper block is removed with
    // DropDeep; otherwise it stays at kMaxLevel and is not pushed.
    if (static_cast<int>(stack.size()) >= kMaxLevel + 1) {
      if (DropDeep) {
        TFoldingPoint* next = b->NextByStart;
        RemoveBlock(prev, b);
        b = next;
        continue;
      }
      b->Level = kMaxLevel;
    } else {
      stack.push_back(b->Last);
      b->Level = static_cast<int>(stack.size()) - 1;
    }
    folded |= b->Folded;
    prev = b;
    b = b->NextByStart;
  }
  anyFolded_ = folded;
  FoldingChanged();
}

// Removes the blocks whose folded state equals Folded. prev advances only over blocks that stay,
// so it remains a valid predecessor for the next removal.
void TVQEditorIDE::RemoveFoldingBlocks(bool Folded) {
  TLock lock = LockFolding();
  TFoldingPoint* prev = nullptr;
  for (TFoldingPoint* b = startHead_; b;) {
    TFoldingPoint* next = b->NextByStart;
    if (b->Folded == Folded)
      RemoveBlock(prev, b);
    else
      prev = b;
    b = next;
  }
  RecomputeLevels(false);
}

// ---- Commands ----

void TVQEditorIDE::AddFoldingBlock(int First, int Last, bool Folded) {
  // The table's last entry marks where the scanned text ends and is no paragraph: 6 entries mean
  // paragraphs 0 to 4. With an empty table Last becomes -1 and nothing is added.
  const int known = std::max(0, ParaTableCount - 1);
  First = std::max(0, First);
  Last = std::min(Last, known - 1);
  if (Last < First) return;
  bool changed;
  {
    TLock lock = LockFolding();
    TFoldingPoint* hint = nullptr;
    bool created = false;
    changed = PlaceBlock(First, Last, Folded, hint, false, created);
    if (changed) RecomputeLevels();
  }
  if (!changed) return;
  // The layout work runs after the folding lock is released.
  BeginUpdate();
  HideBlock(First, Last);
  RelayoutFrom(First, false);
  EndUpdate();
}

void TVQEditorIDE::FoldRange(int64_t StartPos, int64_t EndPos, bool Folded) {
  if (StartPos > EndPos) std::swap(StartPos, EndPos);
  const int first = ParaOfOffset(StartPos);
  int last = ParaOfOffset(EndPos);
  // A range that ends where a paragraph begins (whole lines selected) leaves that paragraph out.
  if (last > first && ParaEntry(last).Start == EndPos) --last;
  AddFoldingBlock(first, last, Folded);
}

void TVQEditorIDE::Fold() {
  if (HasSelection())
    FoldSelection();
  else
    FoldAtCaret();
}

void TVQEditorIDE::FoldSelection() {
  if (!SelectionSpansLines()) return;
  const TTextSelectionRange& s = Selection(ActiveView);
  // Both offsets are read before the selection is cleared. The caret then goes to the low end, in
  // the block's first paragraph.
  const int64_t low = s.LowOffset(), high = s.HighOffset();
  ClearSelection();
  SetCaretOffset(low);
  FoldRange(low, high, true);
}

void TVQEditorIDE::FoldAtCaret() {
  const int para = CaretParaIndex();
  int first = -1, last = -1;
  {
    TLock lock = LockFolding();
    TFoldingPoint* found = nullptr;
    // The last match in start order wins, so of nested blocks the innermost unfolded one is
    // folded, and repeating the command folds outwards.
    for (TFoldingPoint* b = startHead_; b && b->First <= para; b = b->NextByStart)
      if (!b->Folded && b->Last >= para) found = b;
    if (!found) return;
    found->Folded = true;
    anyFolded_ = true;
    FoldingChanged();
    first = found->First;
    last = found->Last;
  }
  BeginUpdate();
  HideBlock(first, last);
  RelayoutFrom(first, false);
  EndUpdate();
}

void TVQEditorIDE::FoldAll() {
  std::vector<std::pair<int, int>> folded;
  {
    TLock lock = LockFolding();
    const int lastPara = std::max(0, ParaTableCount - 2);
    for (TFoldingPoint* b = startHead_; b; b = b->NextByStart) {
      // A first block that spans the whole text is left open, since folding it would collapse
      // everything into one line. CanFoldAll makes the same exception.
      if (b == startHead_ && b->First == 0 && b->Last >= lastPara) continue;
      if (b->Folded) continue;
      b->Folded = true;
      folded.emplace_back(b->First, b->Last);
    }
    if (folded.empty()) return;
    anyFolded_ = true;
    FoldingChanged();
  }
  BeginUpdate();
  // Later blocks are hidden first, so a nested block comes before the one around it.
  for (auto it = folded.rbegin(); it != folded.rend(); ++it) HideBlock(it->first, it->second);
  RelayoutFrom(folded.front().first, false);
  EndUpdate();
}

void TVQEditorIDE::Unfold() {
  int low = CaretParaIndex(), high = low;
  const TTextSelectionRange& s = Selection(ActiveView);
  // A rectangular selection within one line counts as no selection here, and the caret's paragraph
  // is used.
  if (!s.IsEmpty() && !(s.Rectangular && s.Start.Line == s.End.Line)) {
    low = ParaOfOffset(s.LowOffset());
    high = ParaOfOffset(s.HighOffset());
  }
  int first = -1;
  {
    TLock lock = LockFolding();
    for (TFoldingPoint* b = startHead_; b && b->First <= high; b = b->NextByStart) {
      if (!b->Folded || b->Last < low) continue;
      b->Folded = false;
      if (first < 0) first = b->First;
      // Blocks nested in an unfolded block open with it.
      high = std::max(high, b->Last);
    }
    if (first < 0) return;
    // Opening some blocks does not tell whether others are still folded; this pass recomputes
    // anyFolded_.
    RecomputeLevels(false);
  }
  RelayoutFrom(first, true);
}

void TVQEditorIDE::UnfoldAll() {
  int first = -1;
  {
    TLock lock = LockFolding();
    for (TFoldingPoint* b = startHead_; b; b = b->NextByStart) {
      if (!b->Folded) continue;
      b->Folded = false;
      if (first < 0) first = b->First;
    }
    if (first < 0) return;
    anyFolded_ = false;
    FoldingChanged();
  }
  RelayoutFrom(first, true);
}

void TVQEditorIDE::ClearFolding() {
  BeginUpdate();
  {
    TLock lock = LockFolding();
    FreeAllBlocks();
  }
  InvalidateViews();
  for (int v = 0; v < kViewCount; ++v)
    if (Views[v]) UpdateScrollBars(static_cast<TAlternateView>(v));
  EndUpdate();
}

bool TVQEditorIDE::CanFold() { return SelectionSpansLines() || CanFoldAtCaret(); }

// Asks what FoldAtCaret would find, but through the index, which passes over runs of blocks ending
// before the caret.
bool TVQEditorIDE::CanFoldAtCaret() {
  const int para = CaretParaIndex();
  TLock lock = LockFolding();
  std::vector<TFoldingPoint*> around;
  BlocksReaching(FirstBlockFrom(para + 1), para, around);
  return std::any_of(around.begin(), around.end(), [](const TFoldingPoint* B) { return !B->Folded; });
}

bool TVQEditorIDE::CanFoldAll() {
  TLock lock = LockFolding();
  const int lastPara = std::max(0, ParaTableCount - 2);
  for (TFoldingPoint* b = startHead_; b; b = b->NextByStart) {
    if (b == startHead_ && b->First == 0 && b->Last >= lastPara) continue;
    if (!b->Folded) return true;
  }
  return false;
}

bool TVQEditorIDE::CanUnfold() {
  int low = CaretParaIndex(), high = low;
  if (HasSelection()) {
    const TTextSelectionRange& s = Selection(ActiveView);
    low = ParaOfOffset(s.LowOffset());
    high = ParaOfOffset(s.HighOffset());
  }
  TLock lock = LockFolding();
  std::vector<TFoldingPoint*> around;
  // The candidates are the blocks that start no later than high and end no earlier than low, that
  // is, those overlapping the selection.
  BlocksReaching(FirstBlockFrom(high + 1), low, around);
  return std::any_of(around.begin(), around.end(), [](const TFoldingPoint* B) { return B->Folded; });
}

bool TVQEditorIDE::CanUnfoldAll() { return anyFolded_; }

// ---- Byte ranges ----

void TVQEditorIDE::ApplyFoldingRanges(const TTextFoldingChars& Ranges) { ApplyFoldingRanges(Ranges, {}); }

// Turns byte ranges into paragraph blocks. Empty or out-of-bounds ranges are skipped, ranges past
// the scanned paragraphs are parked in pending_, and the rest are placed together under one lock.
void TVQEditorIDE::ApplyFoldingRanges(const TTextFoldingChars& Ranges, TFoldingCarry Carry) {
  TFoldingCarry::TBlocks landed;
  std::vector<TTextSpan> covered;
  LandCarried(Carry, landed, covered);
  // A range inside a stretch whose blocks came along is theirs.
  const auto carried = [&](const TTextFoldingChar& R) {
    // Finds the last covered stretch starting at or before the range, which needs covered in
    // ascending order. With 10..50 and 80..90 covered, 20..40 is carried and 45..60 is not.
    const auto it = std::upper_bound(covered.begin(), covered.end(), R.Start,
                                     [](int64_t S, const TTextSpan& C) { return S < C.first; });
    return it != covered.begin() && R.End <= std::prev(it)->second;
  };
  std::vector<TTextFoldingPara> blocks = std::move(spareParas_);
  blocks.clear();
  const int64_t size = DataSize();
  // Where the scanned paragraphs end: a range reaching further waits.
  const int64_t scanned = ParaScanComplete || ParaTableCount == 0 ? size : ParaEntry(ParaTableCount - 1).Start;
  // The paragraph of Offset, at or after paragraph From: a few steps forward, else a search of the whole table.
  const auto paraFrom = [&](int From, int64_t Offset) {
    int p = From;
    while (p + 1 < ParaTableCount - 1 && ParaEntry(p + 1).Start <= Offset && p - From < 64) ++p;
    // If 64 steps were not enough, the next paragraph still starts at or before Offset and the
    // whole table is searched.
    return p + 1 < ParaTableCount - 1 && ParaEntry(p + 1).Start <= Offset ? ParaOfOffset(Offset) : p;
  };
  int from = 0;
  int64_t fromStart = 0;
  for (const TTextFoldingChar& r : Ranges) {
    if (r.Start >= r.End || r.End > size || r.Start < 0 || carried(r)) continue;
    if (r.End > scanned) {
      pending_.push_back(r);
      // The smallest waiting end lets LineTableChanged return at once while no parked range can be
      // placed yet.
      pendingMinEnd_ = std::min(pendingMinEnd_, r.End);
      continue;
    }
    // Ranges usually come in order and are short: the searches go on from the previous range's paragraph and
    // from the range's first paragraph.
    const int first = r.Start >= fromStart ? paraFrom(from, r.Start) : ParaOfOffset(r.Start);
    from = first;
    fromStart = ParaEntry(first).Start;
    // End is exclusive, so the last byte decides: a range ending at 40, where a paragraph starts,
    // ends in the paragraph of byte 39.
    const int last = paraFrom(first, r.End - 1);
    if (first < last) blocks.push_back({first, last, static_cast<uint8_t>(r.Folded ? 1 : 0)});
  }
  bool changed = false;
  if (!blocks.empty() || !landed.empty()) {
    TLock lock = LockFolding();
    changed = PlaceBlocks(blocks, landed);
  }
  KeepSpareParas(std::move(blocks));
  KeepSpareParas(std::move(landed));
  if (changed) InvalidateViews();
}

void TVQEditorIDE::LineTableChanged() {
  TBase::LineTableChanged();
  TablesMoved();
  {
    // The indentation thread waits for paragraphs.
    if (indentThread_) indentThread_->TablesGrew();
  }
  if (pending_.empty() || ParaTableCount == 0) return;
  const int64_t scanned = ParaScanComplete ? DataSize() : ParaEntry(ParaTableCount - 1).Start;
  if (scanned < pendingMinEnd_) return;
  // The list is swapped out and the minimum reset first, because ApplyFoldingRanges parks again
  // whatever still reaches too far. With ends 100 and 500 waiting and 200 scanned, the second goes
  // back.
  TTextFoldingChars ranges;
  ranges.swap(pending_);
  pendingMinEnd_ = INT64_MAX;
  ApplyFoldingRanges(ranges);
}

// ---- Folding mode and the re-parse timer ----

void TVQEditorIDE::SetFoldingMode(uint8_t Mode) {
  if (Mode == FoldingMode) return;
  FoldingMode = Mode;
  const bool empty = DataSize() == 0;
  if (Mode == 3 && !empty) StartIndentFolding();
  if ((Mode == 1 || Mode == 2) && !empty) StartNavigationParse();
  if (Mode == 0 || empty) FreeIndentThread();
  if (Mode == 0) indentPending_ = navigationPending_ = false;
}

// Each call starts the count again, so the re-parse comes only after kReparseTicks ticks without
// another restart.
void TVQEditorIDE::RestartTimer() {
  ticks_ = 0;
  timer_.start();
}

void TVQEditorIDE::ReparseTimerTick() {
  if (++ticks_ < kReparseTicks) return;
  timer_.stop();
  StartIndentFolding();
  StartNavigationParse();
}

void TVQEditorIDE::PauseBackgroundLayout() {
  // A running timer means a re-parse is still due, so it counts as pending too. This must be read
  // before the timer is stopped below.
  if (navScheme_ && (navScheme_->ParsingFor() == this || timer_.isActive())) navigationPending_ = true;
  if (FoldingMode == 3 && (indentThread_ || timer_.isActive())) {
    indentPending_ = true;
    FreeIndentThread();
  }
  timer_.stop();
  TBase::PauseBackgroundLayout();
}

void TVQEditorIDE::ResumeBackgroundLayout() {
  // Each flag is cleared before its parse starts, so a pause that comes later can set it anew.
  if (navigationPending_) {
    navigationPending_ = false;
    StartNavigationParse();
  }
  if (indentPending_) {
    indentPending_ = false;
    StartIndentFolding();
  }
  TBase::ResumeBackgroundLayout();
}
