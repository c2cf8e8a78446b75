// The code editor's blocks across edits: paragraphs removed and inserted, replacements that change the number of
// paragraphs, folding copied with text and merged back, resets, and the editors of split views.
#include <algorithm>
#include <climits>
#include <unordered_map>

#include "editorviews/VQEditIDE.h"

// ---- Paragraphs removed and inserted (folding lock held) ----

void TVQEditorIDE::ParasRemoved(int H, int N) {
  if (N <= 0) return;
  TFoldingPoint* prev = nullptr;
  bool removed = false;
  for (TFoldingPoint* b = startHead_; b;) {
    TFoldingPoint* next = b->NextByStart;
    bool drop = false;
    if (b->First < H) {
      if (b->Last >= H + N)
        b->Last -= N;
      else if (b->Last >= H)
        drop = true;
    } else if (b->First < H + N) {
      drop = true;
    } else {
      b->First -= N;
      b->Last -= N;
    }
    if (drop) {
      RemoveBlock(prev, b);
      removed = true;
    } else {
      prev = b;
    }
    b = next;
  }
  if (removed) RecomputeLevels(false);
  FoldingChanged();
}

void TVQEditorIDE::ParasInserted(int H, int N) {
  if (N <= 0) return;
  // The end list is descending: the blocks that move are at its head.
  for (TFoldingPoint* b = endHead_; b && b->Last >= H; b = b->NextByEnd) {
    b->Last += N;
    if (b->First >= H) b->First += N;
  }
  FoldingChanged();
}

void TVQEditorIDE::FollowReplace(int H, int OldBreaks, int NewBreaks) {
  const int n = NewBreaks - OldBreaks;
  if (n == 0) return;
  // The paragraphs both texts have in common keep their blocks; the difference is taken after them, so that pure
  // insertions and deletions come out as they are on their own.
  const int at = H + std::min(OldBreaks, NewBreaks);
  bool folded;
  {
    TLock lock = LockFolding();
    if (!startHead_) return;
    folded = anyFolded_;
    if (n < 0)
      ParasRemoved(at, -n);
    else
      ParasInserted(at, n);
  }
  if (folded) InvalidateViews();
}

int TVQEditorIDE::EditParagraph(int64_t Offset) {
  const int p = ParaOfOffset(Offset);
  return ParaTableCount > 0 && ParaEntry(p).Start < Offset ? p + 1 : p;
}

int TVQEditorIDE::BreaksBetween(int64_t From, int64_t To) { return ParaOfOffset(To) - ParaOfOffset(From); }

void TVQEditorIDE::AfterEdit() {
  TablesMoved();
  if (FoldingMode != 0) RestartTimer();
}

namespace {
// The edit reaches the part of the text the background scan has not found the paragraphs of yet.
bool BeyondScan(const TVQEditorText& E, int64_t To) {
  return !E.ParaScanComplete && E.ParaTableCount > 0 && To >= E.ParaEntry(E.ParaTableCount - 1).Start;
}
}  // namespace

void TVQEditorIDE::LayoutAfterDelete(int64_t Length, int64_t Offset) {
  if (BeyondScan(*this, Offset + Length)) {
    TBase::LayoutAfterDelete(Length, Offset);
    AfterEdit();
    return;
  }
  const int h = EditParagraph(Offset);
  const int old = BreaksBetween(Offset, Offset + Length);
  inLayoutEdit_ = true;
  {
    struct TDone {
      bool& F;
      ~TDone() { F = false; }
    } done{inLayoutEdit_};
    TBase::LayoutAfterDelete(Length, Offset);
  }
  FollowReplace(h, old, 0);
  AfterEdit();
}

void TVQEditorIDE::LayoutAfterInsert(const TVQEditorData* NewData, int64_t Length, int64_t Offset) {
  if (BeyondScan(*this, Offset)) {
    TBase::LayoutAfterInsert(NewData, Length, Offset);
    AfterEdit();
    return;
  }
  const int h = EditParagraph(Offset);
  inLayoutEdit_ = true;
  {
    struct TDone {
      bool& F;
      ~TDone() { F = false; }
    } done{inLayoutEdit_};
    TBase::LayoutAfterInsert(NewData, Length, Offset);
  }
  FollowReplace(h, 0, BreaksBetween(Offset, Offset + Length));
  AfterEdit();
}

void TVQEditorIDE::LayoutAfterReplace(const TVQEditorData* NewData, int64_t NewLength, int64_t OldLength,
                                      int64_t Offset) {
  // The text editor's insertion runs through here: the insertion above follows it.
  if (inLayoutEdit_ || BeyondScan(*this, Offset + OldLength)) {
    TBase::LayoutAfterReplace(NewData, NewLength, OldLength, Offset);
    if (!inLayoutEdit_) AfterEdit();
    return;
  }
  const int h = EditParagraph(Offset);
  const int old = BreaksBetween(Offset, Offset + OldLength);
  inLayoutEdit_ = true;
  {
    struct TDone {
      bool& F;
      ~TDone() { F = false; }
    } done{inLayoutEdit_};
    TBase::LayoutAfterReplace(NewData, NewLength, OldLength, Offset);
  }
  FollowReplace(h, old, BreaksBetween(Offset, Offset + NewLength));
  AfterEdit();
}

void TVQEditorIDE::ParasShifted(int First, int Removed, int Added) {
  TBase::ParasShifted(First, Removed, Added);
  TablesMoved();
  // A single edit is followed by the hooks above, which know where it began; this is a batch of edits applied at
  // once (a change bracket), known only by the paragraph entries it replaced.
  if (inLayoutEdit_) return;
  FollowReplace(First, Removed, Added);
  if (FoldingMode == 3) RestartTimer();
}

void TVQEditorIDE::ResetAllLayout() {
  TBase::ResetAllLayout();
  TablesMoved();
  if (FoldingMode != 0) RestartTimer();
}

void TVQEditorIDE::Appended(const TVQEditorData* NewData, int64_t Length) {
  TBase::Appended(NewData, Length);
  TablesMoved();
  if (FoldingMode != 0) RestartTimer();
}

void TVQEditorIDE::RebuildDisplayLines(bool Background, bool Main, bool Alternate) {
  TBase::RebuildDisplayLines(Background, Main, Alternate);
  TablesMoved();
}

// ---- Folding that travels with text ----

TTextFoldingParas TVQEditorIDE::GetFoldedParas(int64_t Start, int64_t Stop) {
  TTextFoldingParas r;
  if (Stop <= Start) return r;
  const int p0 = ParaOfOffset(Start), p1 = ParaOfOffset(Stop);
  TLock lock = LockFolding();
  for (const TFoldingPoint* b = startHead_; b && b->First < p1; b = b->NextByStart) {
    if (b->First < p0 || b->Last > p1) continue;
    if (r.capacity() == r.size()) r.reserve(r.size() + std::min(512, std::max(1, p1 - p0)));
    r.push_back({b->First - p0, b->Last - p0, static_cast<uint8_t>(b->Folded ? 1 : 0)});
  }
  r.shrink_to_fit();
  return r;
}

void TVQEditorIDE::RestoreFolding(const TTextFoldingParas& Paras, int64_t Offset, int64_t Length) {
  if (Paras.empty() || DataSize() == 0) return;
  const int base = ParaOfOffset(Offset);
  // Records reach no further than the text they came with.
  const int limit = ParaOfOffset(std::min(DataSize(), Offset + std::max<int64_t>(0, Length))) + 1;
  bool changed;
  {
    TLock lock = LockFolding();
    changed = MergeBlocks(Paras, base, std::min(limit, std::max(0, ParaTableCount - 1)));
  }
  if (!changed) return;
  InvalidateViews();
  for (int v = 0; v < kViewCount; ++v)
    if (Views[v]) UpdateScrollBars(static_cast<TAlternateView>(v));
}

// ---- Resets ----

void TVQEditorIDE::RebuildLayout(int Arg) {
  timer_.stop();
  FreeIndentThread();
  DropNavigation();
  if (Arg == 0) {
    TLock lock = LockFolding();
    FreeAllBlocks();
    pending_.clear();
    pendingMinEnd_ = INT64_MAX;
  }
  TBase::RebuildLayout(Arg);
  TablesMoved();
  if (DataSize() > 0) {
    StartNavigationParse();
    StartIndentFolding();
  }
}

void TVQEditorIDE::EndReset() {
  timer_.stop();
  FreeIndentThread();
  DropNavigation();
  {
    TLock lock = LockFolding();
    FreeAllBlocks();
    pending_.clear();
    pendingMinEnd_ = INT64_MAX;
  }
  TBase::EndReset();
  TablesMoved();
  if (DataSize() > 0) {
    StartNavigationParse();
    StartIndentFolding();
  }
}

void TVQEditorIDE::BeginReset() {
  CancelNavigationParse();
  FreeIndentThread();
  TBase::BeginReset();
}

void TVQEditorIDE::CaretMoved() {
  if (UpdateLock() > 0)
    revealPending_ = true;
  else if (anyFolded_)
    RevealCaret();
  TBase::CaretMoved();
}

void TVQEditorIDE::DoEndUpdate(bool Scroll) {
  if (revealPending_) {
    revealPending_ = false;
    if (anyFolded_) RevealCaret();
  }
  TBase::DoEndUpdate(Scroll);
}

// ---- Split views ----

std::unique_ptr<TVQEditorText> TVQEditorIDE::NewForView(TVQEditorBaseView* View) {
  return std::make_unique<TVQEditorIDE>(View);
}

std::unique_ptr<TVQViewableEditor> TVQEditorIDE::CreateLikeForView(TVQEditorBaseView* View) {
  std::unique_ptr<TVQViewableEditor> e = TBase::CreateLikeForView(View);
  if (auto* ide = dynamic_cast<TVQEditorIDE*>(e.get())) {
    ide->FoldingMode = FoldingMode;
    CopyHeadersTo(*ide);
  }
  return e;
}

std::unique_ptr<TVQViewableEditor> TVQEditorIDE::CloneForView(TVQEditorBaseView* View) {
  // Copying the tables settles their pending shift: the indentation thread, which reads them, starts again after.
  const bool scanning = indentThread_ != nullptr;
  FreeIndentThread();
  std::unique_ptr<TVQViewableEditor> e = TBase::CloneForView(View);
  if (scanning) StartIndentFolding();
  auto* ide = dynamic_cast<TVQEditorIDE*>(e.get());
  if (!ide) return e;
  ide->FoldingMode = FoldingMode;
  CopyHeadersTo(*ide);
  TLock lock = LockFolding();
  // The same blocks in the same orders of both lists.
  std::unordered_map<const TFoldingPoint*, TFoldingPoint*> copies;
  TFoldingPoint** tail = &ide->startHead_;
  for (const TFoldingPoint* b = startHead_; b; b = b->NextByStart) {
    TFoldingPoint* c = ide->AllocBlock(b->First, b->Last, b->Level, b->Folded);
    copies[b] = c;
    *tail = c;
    tail = &c->NextByStart;
  }
  TFoldingPoint** endTail = &ide->endHead_;
  for (const TFoldingPoint* b = endHead_; b; b = b->NextByEnd) {
    *endTail = copies[b];
    endTail = &copies[b]->NextByEnd;
  }
  ide->anyFolded_ = anyFolded_.load();
  ide->FoldingChanged();
  return e;
}
