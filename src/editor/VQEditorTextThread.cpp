// The text editor's background scan and layout: the layout lock, the worker's passes, the hand-over of its
// batches to the window thread, the lock calls that wait for the worker (or do its work when it cannot run), and
// starting, stopping and pausing it. The protocol is described in VQEditorTextThread.h.
#include "editor/VQEditorTextThread.h"

#include <algorithm>
#include <climits>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "platform/dispatcher.h"

namespace {

constexpr size_t kThreadScanChunk = 4096;  // characters read at a time by the background scan

}  // namespace

// ---- The worker ----

TThreadVQEditorText::TThreadVQEditorText(TVQEditorText& Editor) : TThreadVQEditData(*Editor.Data), editor_(Editor) {}

TThreadVQEditorText::~TThreadVQEditorText() { Stop(); }

void TThreadVQEditorText::Stop() {
  Terminate();
  {
    std::lock_guard l(threadLock_);
    changed_.notify_all();
  }
  editor_.LayoutLock.NotifyWaiters();
  Shutdown();
}

void TThreadVQEditorText::Restart(int64_t Offset) {
  TThreadVQEditData::Restart(Offset);
  // A worker waiting for room in the queue or for the layout lock answers at once.
  {
    std::lock_guard l(threadLock_);
    changed_.notify_all();
  }
  editor_.LayoutLock.NotifyWaiters();
}

void TThreadVQEditorText::DoTerminate() {
  {
    std::lock_guard l(threadLock_);
    finished_.store(true);
    changed_.notify_all();
  }
  // The progress call of the last batch may have run before this point and found the worker still running: one
  // more call lets the window thread free it without waiting for the next lookup.
  editor_.PostBackgroundProgress();
  TThreadVQEditData::DoTerminate();
}

void TThreadVQEditorText::Publish(TLayoutBatch&& Batch) {
  std::lock_guard l(threadLock_);
  queue_.push_back(std::move(Batch));
  changed_.notify_all();
}

bool TThreadVQEditorText::WaitForRoom() {
  std::unique_lock l(threadLock_);
  changed_.wait(l, [&] { return queue_.size() < kMaxQueuedBatches || StopWanted(); });
  return !StopWanted();
}

std::deque<TLayoutBatch> TThreadVQEditorText::TakeBatches() {
  std::lock_guard l(threadLock_);
  std::deque<TLayoutBatch> r;
  r.swap(queue_);
  changed_.notify_all();
  return r;
}

void TThreadVQEditorText::WaitForBatch() {
  std::unique_lock l(threadLock_);
  changed_.wait(l, [&] { return !queue_.empty() || finished_.load() || Paused.load() || Terminated(); });
}

TThreadVQEditorTextParagraphs::~TThreadVQEditorTextParagraphs() { Stop(); }

bool TThreadVQEditorTextParagraphs::FreeIfFinished() {
  if (!finished_.load()) return false;
  {
    std::lock_guard l(threadLock_);
    if (!queue_.empty()) return false;
  }
  editor_.LayoutThread.reset();  // frees this object
  return true;
}

void TThreadVQEditorTextParagraphs::DataChanged(int64_t /*Delta*/) {
  // The window thread has brought the tables up to date with the edit: the next pass starts from them.
  rederive_.store(true);
}

void TThreadVQEditorTextParagraphs::Execute() {
  TLayoutCursor cursor;
  const std::function<bool()> stop = [this] { return StopWanted(); };
  while (!Terminated()) {
    // The safe point: nothing held.
    if (RestartPending.load()) {
      if (!PauseForRestart()) break;
      continue;
    }
    if (!WaitForRoom()) continue;
    if (!editor_.LayoutLock.LockYielding(stop)) continue;
    TLayoutBatch batch;
    bool more = true;
    try {
      if (rederive_.exchange(false)) {
        // The tables changed on the window thread, which took every batch first: start from them.
        std::lock_guard l(threadLock_);
        queue_.clear();
        editor_.DeriveLayoutCursor(cursor);
      }
      TLayoutCursor next = cursor;
      more = editor_.BuildLayoutBatch(next, batch, stop);
      if (!batch.Abandoned) cursor = next;
    } catch (...) {
      batch = {};
      batch.Failed = true;
      more = false;
    }
    editor_.LayoutLock.unlock();
    if (batch.Abandoned) continue;
    if (!batch.Empty()) {
      Publish(std::move(batch));
      // The window thread takes the batch in a posted progress call; one is enough until it has run.
      editor_.PostBackgroundProgress();
    }
    if (!more) break;
  }
}

// ---- The editor's side ----

bool TVQEditorText::ViewNeedsLayout(TAlternateView View) const {
  if (!WordWrapActive() || !DisplayLines[View] || DisplayLines[View] == ParaTable) return false;
  if (View == avAlternate && (!Views[avAlternate] || DisplayLines[avAlternate] == DisplayLines[avMain])) return false;
  return true;
}

bool TVQEditorText::TablesComplete() const {
  if (!ParaScanComplete) return false;
  for (int v = 0; v < kViewCount; ++v)
    if (ViewNeedsLayout(static_cast<TAlternateView>(v)) && !LinesComplete[static_cast<size_t>(v)]) return false;
  return true;
}

int64_t TVQEditorText::CoveredTo() const {
  int64_t r = INT64_MAX;
  if (!ParaScanComplete && ParaTable && ParaTableCount > 0) r = ParaEntry(HeadParaCount() - 1).Start;
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (ViewNeedsLayout(v) && !LinesComplete[static_cast<size_t>(v)] && LineCounts[v] > 0)
      r = std::min<int64_t>(r, LineEntry(v, HeadLineCount(v) - 1).Start);
  }
  return r;
}

bool TVQEditorText::Covers(int64_t Offset) const {
  if (Offset < CoveredTo()) return true;
  if (!HasTail()) return false;
  // Past the head: every incomplete table holds the offset in its tail.
  if (!ParaScanComplete && !(ParaGap.HasTail() && Offset >= ParaGap.Start)) return false;
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (ViewNeedsLayout(v) && !LinesComplete[static_cast<size_t>(v)] &&
        !(LineGaps[v].HasTail() && Offset >= LineGaps[v].Start))
      return false;
  }
  return true;
}

void TVQEditorText::DeriveLayoutCursor(TLayoutCursor& C) {
  C = TLayoutCursor();
  C.Para = std::max(0, HeadParaCount() - 1);
  C.Frontier = ParaTableCount > 0 ? ParaEntry(C.Para) : TVQEditorLineBreak{0, 0};
  C.ScanDone = ParaScanComplete;
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!ViewNeedsLayout(v)) continue;
    C.LaidDone[static_cast<size_t>(i)] = LinesComplete[static_cast<size_t>(i)];
    if (LinesComplete[static_cast<size_t>(i)]) {
      C.LaidPara[static_cast<size_t>(i)] = C.Para;
      continue;
    }
    // The view's frontier is a paragraph start (the first paragraph entry at or after it) or a wrap point
    // inside the paragraph before that entry, where a pass ended for its budget.
    const int head = HeadLineCount(v);
    const int64_t at = head > 0 ? static_cast<int64_t>(LineEntry(v, head - 1).Start) : 0;
    int lo = 0, hi = std::max(0, HeadParaCount() - 1);
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (ParaEntry(mid).Start < at)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo > 0 && ParaEntry(lo).Start > at) {
      --lo;
      TWrapResume& r = C.Laid[static_cast<size_t>(i)];
      r.From = at;
      int px = 0;
      r.ContCols = LineWrapIndentEx(head - 1, v, px);
      r.ContPx = px;
    }
    C.LaidPara[static_cast<size_t>(i)] = lo;
  }
}

// The state of one pass of BuildLayoutBatch.
struct TVQEditorText::TBatchPass {
  TBatchPass(TLayoutCursor& Cursor, TLayoutBatch& Batch, const std::function<bool()>& StopWanted)
      : C(Cursor), B(Batch), Stop(StopWanted) {}
  TLayoutCursor& C;
  TLayoutBatch& B;
  const std::function<bool()>& Stop;
  // The views laid out in this pass.
  std::array<bool, kViewCount> Wraps{};
  TWrapLines One;  // one paragraph's lines, before they join the batch
  // The scan from the frontier: the paragraph whose end it looks for, the text laid out so far, whether no
  // paragraph was finished yet, and the views whose layout the budget ended inside a paragraph.
  TVQEditorLineBreak Para{0, 0};
  int ParaIndex = 0;
  int64_t LaidBytes = 0;
  bool First = true;
  std::array<bool, kViewCount> Behind{};
};

bool TVQEditorText::BuildLayoutBatch(TLayoutCursor& C, TLayoutBatch& B, const std::function<bool()>& Stop) {
  B = TLayoutBatch();
  TBatchPass S(C, B, Stop);
  for (int i = 0; i < kViewCount; ++i)
    S.Wraps[static_cast<size_t>(i)] =
        ViewNeedsLayout(static_cast<TAlternateView>(i)) && !C.LaidDone[static_cast<size_t>(i)];
  if (!CatchUpViews(S)) return true;
  if (C.ScanDone) return false;

  // Scan on from the frontier, laying every paragraph out as soon as its end is known. A view whose layout the
  // budget ends inside a paragraph lays out no more in this pass: it catches up in the next ones.
  S.Para = C.Frontier;
  S.ParaIndex = C.Para;
  if (!ScanFromFrontier(S)) return B.Abandoned = true;
  for (int v = 0; v < kViewCount; ++v) {
    // A pass that ended inside the frontier paragraph moved no view's frontier.
    if (!S.Wraps[static_cast<size_t>(v)] || S.Behind[static_cast<size_t>(v)] || B.Paras.empty()) continue;
    AddBatchFrontier(S, v, S.Para);
    C.LaidPara[static_cast<size_t>(v)] = S.ParaIndex;
    if (B.ScanDone) {
      C.LaidDone[static_cast<size_t>(v)] = true;
      B.LinesDone[static_cast<size_t>(v)] = true;
    }
  }
  const bool behind = S.Behind[0] || S.Behind[1];
  C.Tail.clear();
  if (behind) {
    C.TailFirst = C.Para + 1;
    C.Tail = B.Paras;
  }
  C.Para = S.ParaIndex;
  C.Frontier = S.Para;
  C.ScanDone = B.ScanDone;
  return !B.ScanDone || behind;
}

// Appends one paragraph's lines (or, with a budget, the next of them) to a view's part of the batch, going on from
// the view's wrap point inside it when there is one; Bytes grows by the text laid out. The line the layout starts
// with is already the last entry of the view's table (or of the batch), so it is left out. The view's wrap point
// is left for the next pass when the budget ends the layout inside the paragraph.
bool TVQEditorText::LayOutBatchPara(TBatchPass& S, int V, int Para, TVQEditorLineBreak Entry, int64_t End,
                                    bool FirstOfBatch, int64_t& Bytes) {
  TWrapLines& one = S.One;
  one.Clear();
  TWrapResume& r = S.C.Laid[static_cast<size_t>(V)];
  const bool resuming = r.From > Entry.Start;
  const int64_t from = resuming ? r.From : Entry.Start;
  r.Budget = TextLayout >= kLayoutComplexLTR ? INT64_MAX : std::max<int64_t>(1, kBatchLayoutBytes - Bytes);
  if (!WrapParagraph(Para, Entry, End, static_cast<TAlternateView>(V), one, &S.Stop, &r)) return false;
  Bytes += (r.From >= 0 ? r.From : End) - from;
  TWrapLines& out = S.B.Lines[static_cast<size_t>(V)];
  const size_t skip = FirstOfBatch && !resuming ? 1 : 0;
  out.Lines.insert(out.Lines.end(), one.Lines.begin() + static_cast<std::ptrdiff_t>(skip), one.Lines.end());
  if (!one.Indents.empty())
    out.Indents.insert(out.Indents.end(), one.Indents.begin() + static_cast<std::ptrdiff_t>(skip), one.Indents.end());
  return true;
}

// A paragraph's first line (or the end entry) follows the lines laid out so far.
void TVQEditorText::AddBatchFrontier(TBatchPass& S, int V, TVQEditorLineBreak E) {
  TWrapLines& out = S.B.Lines[static_cast<size_t>(V)];
  if (!out.Lines.empty() && out.Lines.back() == E) return;
  out.Lines.push_back(E);
  if (WordWrapIndent < 0) out.Indents.push_back(PackWrapIndent(0, 0));
}

// Views behind the scan catch up first, over paragraphs the table holds (or will hold once the window thread has
// taken the last batch). True when every view had caught up already.
bool TVQEditorText::CatchUpViews(TBatchPass& S) {
  TLayoutCursor& C = S.C;
  auto paraEntry = [&](int I) {
    const size_t t = static_cast<size_t>(I - C.TailFirst);
    return I >= C.TailFirst && t < C.Tail.size() ? C.Tail[t] : ParaEntry(I);
  };
  bool caughtUp = true;
  for (int v = 0; v < kViewCount; ++v) {
    if (!S.Wraps[static_cast<size_t>(v)] || C.LaidPara[static_cast<size_t>(v)] >= C.Para) continue;
    caughtUp = false;
    int p = C.LaidPara[static_cast<size_t>(v)];
    int64_t bytes = 0;
    const int last = C.Para;  // exclusive: the frontier (or the end entry)
    bool first = true;
    bool inside = false;  // the budget ended the layout inside paragraph p
    while (p < last && p - C.LaidPara[static_cast<size_t>(v)] < kBatchParas && bytes < kBatchLayoutBytes) {
      const TVQEditorLineBreak e = paraEntry(p), n = paraEntry(p + 1);
      const int64_t end = std::max<int64_t>(e.Start, n.Start - BreakLength(static_cast<int>(n.Kind)));
      if (!LayOutBatchPara(S, v, p, e, end, first, bytes)) {
        S.B.Abandoned = true;
        return false;
      }
      first = false;
      if (C.Laid[static_cast<size_t>(v)].From >= 0) {
        inside = true;
        break;
      }
      bytes += n.Start - end;  // the line break counts too
      ++p;
    }
    C.LaidPara[static_cast<size_t>(v)] = p;
    if (inside) continue;
    AddBatchFrontier(S, v, paraEntry(p));
    if (p >= last && C.ScanDone) {
      C.LaidDone[static_cast<size_t>(v)] = true;
      S.B.LinesDone[static_cast<size_t>(v)] = true;
    }
  }
  return caughtUp;
}

// The paragraph being scanned ends where Next starts: each view lays it out, and Next becomes the paragraph
// scanned. False when Stop ended a layout midway.
bool TVQEditorText::FinishBatchPara(TBatchPass& S, TVQEditorLineBreak Next) {
  const int64_t end = std::max<int64_t>(S.Para.Start, Next.Start - BreakLength(static_cast<int>(Next.Kind)));
  for (int v = 0; v < kViewCount; ++v) {
    if (!S.Wraps[static_cast<size_t>(v)] || S.Behind[static_cast<size_t>(v)]) continue;
    if (!LayOutBatchPara(S, v, S.ParaIndex, S.Para, end, S.First, S.LaidBytes)) return false;
    if (S.C.Laid[static_cast<size_t>(v)].From >= 0) {
      S.Behind[static_cast<size_t>(v)] = true;
      S.C.LaidPara[static_cast<size_t>(v)] = S.ParaIndex;
    }
  }
  S.First = false;
  S.LaidBytes += Next.Start - end;
  S.B.Paras.push_back(Next);
  if (Next.Kind >= 1 && Next.Kind <= 3) ++S.B.Counts[Next.Kind];
  S.Para = Next;
  ++S.ParaIndex;
  return true;
}

// Reads on from the frontier (where the last pass ended the scan of its paragraph) for the paragraph breaks,
// until the batch is full, the scan budget ends inside a long paragraph or the text ends. False when Stop ended
// the pass.
bool TVQEditorText::ScanFromFrontier(TBatchPass& S) {
  const int64_t size = DataSize();
  bool stopped = false;
  const int64_t scanFrom = S.C.ScanAt > S.Para.Start ? S.C.ScanAt : S.Para.Start;
  S.C.ScanAt = -1;
  PosVQEdit pos;
  pos.Offset = scanFrom;
  Data->InitPos(pos);
  char16_t chars[kThreadScanChunk];
  int64_t ends[kThreadScanChunk];
  bool cr = false;
  int64_t crEnd = 0;
  while (!stopped && pos.Offset < size) {
    const size_t n = Data->ReadNextChars(pos, chars, kThreadScanChunk, size, ends, false);
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      const char16_t c = chars[i];
      int kind = 0;
      int64_t after = ends[i];
      if (cr) {
        cr = false;
        if (c == u'\n') {
          if (!FinishBatchPara(S, {after, 1})) return false;
          goto next;
        }
        if (!FinishBatchPara(S, {crEnd, 3})) return false;
      }
      switch (c) {
        case u'\r':
          cr = true;
          crEnd = after;
          break;
        case u'\n': kind = 2; break;
        case u'\f': kind = 4; break;
        case u'\u0085': kind = 5; break;
        case u'\u2028': kind = 6; break;
        case u'\u2029': kind = 7; break;
        default: break;
      }
      if (kind != 0 && !FinishBatchPara(S, {after, static_cast<uint64_t>(kind)})) return false;
    next:
      // Stop at a paragraph start (never inside a CR LF pair) once the batch is full.
      if (!cr && !S.B.Paras.empty() && S.B.Paras.back().Start == after &&
          (static_cast<int>(S.B.Paras.size()) >= kBatchParas || S.Behind[0] || S.Behind[1] ||
           (S.Wraps[0] || S.Wraps[1] ? S.LaidBytes >= kBatchLayoutBytes : false))) {
        stopped = true;
        break;
      }
    }
    if (stopped) break;
    if (S.Stop()) return false;
    // Inside a long paragraph the scan budget ends the pass (never after a CR, which may start a CR LF pair).
    const int64_t at = ends[n - 1];
    if (!cr && at < size && at - scanFrom >= kBatchScanBytes) {
      S.C.ScanAt = at;
      stopped = true;
    }
  }
  if (!stopped) {
    // The end of the text: a CR there is a break of its own, and the last paragraph ends at the end.
    if (cr && !FinishBatchPara(S, {crEnd, 3})) return false;
    if (!FinishBatchPara(S, {size, 0})) return false;
    S.B.ScanDone = true;
  }
  return true;
}

void TVQEditorText::ApplyLayoutBatch(TLayoutBatch& B) {
  if (B.Failed) {
    WordWrap = 0;
    FlushParaStep();
    SetLineTableCapacity(std::max(ParaCapacity, ParaTableCount));
    LineCounts = {ParaTableCount, Views[avAlternate] ? ParaTableCount : 0};
    for (int v = 0; v < kViewCount; ++v)
      if (Views[v]) InvalidateView(static_cast<TAlternateView>(v));
    return;
  }
  // Appends entries after a table's last entry (its frontier), the last of them the new frontier.
  auto append = [&](TVQEditorLineBreakArray& T, std::vector<int>* Indents, int& Count, int& Capacity,
                    const TWrapLines& L) {
    const int newCount = Count + static_cast<int>(L.Lines.size());
    if (newCount > static_cast<int>(T.size())) {
      Capacity = (newCount + kBackgroundGrowth - 1) / kBackgroundGrowth * kBackgroundGrowth;
      T.resize(static_cast<size_t>(Capacity));
    }
    std::copy(L.Lines.begin(), L.Lines.end(), T.begin() + Count);
    if (Indents) {
      if (static_cast<int>(Indents->size()) < static_cast<int>(T.size())) Indents->resize(T.size());
      for (size_t i = 0; i < L.Lines.size(); ++i)
        (*Indents)[static_cast<size_t>(Count) + i] = i < L.Indents.size() ? L.Indents[i] : 0;
    }
    Count = newCount;
  };
  // A hole before a tail: the head's entries go into it, and the tail moves when they outgrow it or reach it.
  auto gapRoom = [](const TLineGap& G) { return std::max(kBackgroundGrowth, G.Base / 32); };
  if (!B.Paras.empty() && !ParaScanComplete) {
    TWrapLines paras;
    paras.Lines = std::move(B.Paras);
    const bool shared = DisplayLines[avMain] == ParaTable;
    const bool sharedAlt = DisplayLines[avAlternate] == ParaTable;
    FlushParaStep();  // the new entries are exact
    if (ParaGap.HasTail()) {
      const int oldBase = ParaGap.Base;
      const int shift = ParaGap.AppendHead(*ParaTable, nullptr, paras.Lines, nullptr, gapRoom(ParaGap));
      ParaTableCount = ParaGap.Count;
      ParaCapacity = static_cast<int>(ParaTable->size());
      if (!ParaGap.HasTail()) {
        ParaGap = TLineGap();
        ParaScanComplete = true;
        if (LayoutThread) LayoutThread->TablesChanged();
      }
      if (shared) TailMoved(avMain, oldBase, shift);
    } else {
      append(*ParaTable, nullptr, ParaTableCount, ParaCapacity, paras);
    }
    ParaStepFrom = ParaTableCount;
    for (int k = 1; k <= 3; ++k) BackgroundBreakCounts[static_cast<size_t>(k)] += B.Counts[static_cast<size_t>(k)];
    const auto& n = BackgroundBreakCounts;
    if (n[1] + n[2] + n[3] > 0) {
      int best = 1;
      for (int k = 2; k <= 3; ++k)
        if (n[static_cast<size_t>(k)] > n[static_cast<size_t>(best)]) best = k;
      LineBreakStyle = static_cast<uint8_t>(best);
      LineBreaksUniform = (n[1] > 0) + (n[2] > 0) + (n[3] > 0) == 1;
    } else if (ParaTableCount <= 2) {
      LineBreakStyle = 1;
      LineBreaksUniform = true;
    }
    if (B.ScanDone) ParaScanComplete = true;
    if (shared) LineCapacities[avMain] = ParaCapacity;
    if (sharedAlt) LineCapacities[avAlternate] = ParaCapacity;
    if (shared) LineCounts[avMain] = ParaTableCount;
    if (sharedAlt) LineCounts[avAlternate] = Views[avAlternate] ? ParaTableCount : 0;
    LineTableChanged();
  }
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    TWrapLines& l = B.Lines[static_cast<size_t>(i)];
    if (!l.Lines.empty() && ViewNeedsLayout(v) && !LinesComplete[static_cast<size_t>(i)] && LineGaps[v].HasTail()) {
      TLineGap& g = LineGaps[v];
      const int oldBase = g.Base;
      const int shift = g.AppendHead(*DisplayLines[v], LineIndents[v].get(), l.Lines, &l.Indents, gapRoom(g));
      LineCounts[v] = g.Count;
      LineCapacities[v] = static_cast<int>(DisplayLines[v]->size());
      if (!g.HasTail()) {
        g = TLineGap();
        LinesComplete[static_cast<size_t>(i)] = true;
        if (LayoutThread) LayoutThread->TablesChanged();
      }
      TailMoved(v, oldBase, shift);
    } else if (!l.Lines.empty() && ViewNeedsLayout(v) && !LinesComplete[static_cast<size_t>(i)]) {
      append(*DisplayLines[v], LineIndents[v].get(), LineCounts[v], LineCapacities[v], l);
      if (v == avMain && DisplayLines[avAlternate] == DisplayLines[avMain])
        LineCounts[avAlternate] = Views[avAlternate] ? LineCounts[avMain] : 0;
    }
    if (B.LinesDone[static_cast<size_t>(i)]) LinesComplete[static_cast<size_t>(i)] = true;
  }
}

void TVQEditorText::TakeLayoutBatches() {
  if (!LayoutThread) return;
  std::lock_guard layout(LayoutLock);
  // ---- Table growth is reported ----
  bool applied = false;
  for (TLayoutBatch& b : LayoutThread->TakeBatches()) {
    ApplyLayoutBatch(b);
    applied = true;
  }
  if (applied) LineTableChanged();
}

bool TVQEditorText::FreeFinishedThread() {
  if (!LayoutThread || !LayoutThread->FreeIfFinished()) return false;
  // The work is done: the views' scroll bars show the whole text, and a posted call checks the margin's digits
  // (freed inside a lookup, which cannot lay the text out again).
  for (int v = 0; v < kViewCount; ++v)
    if (Views[v] && Views[v]->HandleAllocated()) Views[v]->PostUpdateScrollBars();
  PostBackgroundProgress();
  return true;
}

void TVQEditorText::PostBackgroundProgress() {
  if (ProgressPosted.exchange(true)) return;
  plat::TMainThreadDispatcher* d = plat::MainThreadDispatcher();
  if (!d) {
    ProgressPosted.store(false);
    return;
  }
  d->Post([this, alive = Alive] {
    if (!alive->load()) return;
    ProgressPosted.store(false);
    BackgroundProgress();
  });
}

void TVQEditorText::BackgroundProgress() {
  // Inside a change bracket or a lookup the tables must hold still; the next batch brings another call, and the
  // call is posted again so that a worker waiting for room is not left waiting.
  const bool busy = LockDepth > 0 || !NotChanging() || TablesBehind || LayoutLock.HeldByCurrentThread();
  if (!LayoutThread) {
    // A lookup that waited for the rest of the work freed the worker: the margin may need more digits now (an
    // edit in progress checks them itself when it ends).
    if (!busy) WidenMarginForCount();
    return;
  }
  if (busy) {
    PostBackgroundProgress();
    return;
  }
  std::array<int, kViewCount> before = LineCounts;
  TakeLayoutBatches();
  FreeFinishedThread();
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Views[v] || LineCounts[v] == before[static_cast<size_t>(i)]) continue;
    // Lines arrived on screen: repaint them. The scroll bars follow at 256, 512, 1024 ... lines.
    const int lastVisible = TopLines[v] + VisibleLines[v];
    if (before[static_cast<size_t>(i)] - 1 <= lastVisible && ViewShown(v))
      RepaintLines(v, std::max(0, before[static_cast<size_t>(i)] - 2), lastVisible);
    const bool done = TablesComplete();
    if (LineCounts[v] - 1 >= ProgressThreshold[static_cast<size_t>(i)] || done) {
      while (LineCounts[v] - 1 >= ProgressThreshold[static_cast<size_t>(i)])
        ProgressThreshold[static_cast<size_t>(i)] *= 2;
      ++ScrollBarRefreshes;
      if (Views[v]->HandleAllocated()) Views[v]->PostUpdateScrollBars();
    }
  }
  WidenMarginForCount();
}

bool TVQEditorText::WidenMarginForCount() {
  if (NumberLines == numNone) return false;
  const int digits = WantedMarginDigits();
  if (digits <= MarginDigits) return false;
  MarginDigits = digits;
  const int oldMargin = LeftMargin + RightMargin;
  ApplyMetricsLocked();
  bool again = false;
  if (WordWrap == -1 && LeftMargin + RightMargin != oldMargin) {
    ++MarginRestarts;
    StopLayoutThread();
    RebuildDisplayLines(DataSize() > kBackgroundScanAbove, true, true);
    RefreshPositions();
    again = true;
  }
  for (int v = 0; v < kViewCount; ++v)
    if (Views[v]) InvalidateView(static_cast<TAlternateView>(v));
  return again;
}

// Waits until Done() holds, taking the worker's batches as they come; when the worker cannot run now, does the
// missing work here. Never waits while this thread holds the layout lock, nor while the tables lag behind an
// edit being reported (then what is there is all there is).
static void WaitForTables(TVQEditorText& E, const std::function<bool()>& Done) {
  if (E.LockDepth++ > 0) return;
  // A worker that has finished is freed by the first lock call that meets it.
  if (E.LayoutThread && E.LayoutThread->HasFinished() && !E.TablesBehind && E.ChangeFirst < 0) {
    E.TakeLayoutBatches();
    E.FreeFinishedThread();
  }
  if (Done()) return;
  if (E.TablesBehind || E.ChangeFirst >= 0 || !E.Data) return;
  for (;;) {
    const bool holding = E.LayoutLock.HeldByCurrentThread();
    E.TakeLayoutBatches();
    if (E.LayoutThread && E.FreeFinishedThread()) continue;
    if (Done() || E.TablesComplete()) return;
    TThreadVQEditorText* t = E.LayoutThread.get();
    if (t && !holding && !t->Paused.load()) {
      // A worker that finished after the look above is taken (and freed) at the top.
      if (!t->HasFinished()) t->WaitForBatch();
      continue;
    }
    // The worker cannot run now (paused for an edit, held off by this thread's layout lock) or there is none:
    // the work is done here, in the same passes, and the worker reads the tables afresh afterwards.
    std::lock_guard layout(E.LayoutLock);
    // What the worker handed over since the last look (it may have finished right after it) comes first: the
    // work here goes on from the tables.
    if (t)
      for (TLayoutBatch& b : t->TakeBatches()) E.ApplyLayoutBatch(b);
    TLayoutCursor c;
    E.DeriveLayoutCursor(c);
    while (!Done()) {
      TLayoutBatch b;
      const bool more = E.BuildLayoutBatch(c, b, [] { return false; });
      E.ApplyLayoutBatch(b);
      if (!more) break;
    }
    if (t) t->TablesChanged();
    return;
  }
}

void TVQEditorText::LockScannedTo(int64_t Offset) {
  WaitForTables(*this, [&] { return Offset < CoveredTo(); });
}

void TVQEditorText::LockShownAt(int64_t Offset) {
  // A jump far past the worker, near the end, lays the end out at once.
  if (WantsTail(Offset)) PlaceTail(Offset);
  WaitForTables(*this, [&] { return Covers(Offset); });
}

// Entry I lies in the hole of G: not laid out, the worker fills it.
static bool InHole(const TLineGap& G, int I) { return G.HasTail() && I >= G.Head && I < G.Base; }

void TVQEditorText::LockParasTo(int Para) {
  WaitForTables(*this, [&] { return ParaScanComplete || (Para <= ParaTableCount - 1 && !InHole(ParaGap, Para)); });
}

void TVQEditorText::LockLinesTo(int Line, TAlternateView View) {
  WaitForTables(*this, [&] {
    if (InHole(GapOf(View), Line)) return false;
    if (!ViewNeedsLayout(View)) {
      if (View == avAlternate && DisplayLines[avAlternate] == DisplayLines[avMain] && ViewNeedsLayout(avMain))
        return LinesComplete[avMain] || Line <= LineCounts[avMain] - 1;
      return ParaScanComplete || Line <= ParaTableCount - 1;
    }
    return LinesComplete[View] || Line <= LineCounts[View] - 1;
  });
}

void TVQEditorText::WaitForWholeText() {
  WaitForTables(*this, [&] { return TablesComplete(); });
  Unlock();
}

void TVQEditorText::Unlock() {
  if (LockDepth > 0) --LockDepth;
}

void TVQEditorText::StopLayoutThread(bool Keep) {
  if (!LayoutThread) return;
  std::unique_ptr<TThreadVQEditorText> t = std::move(LayoutThread);
  t->Stop();
  if (Keep) {
    std::lock_guard layout(LayoutLock);
    for (TLayoutBatch& b : t->TakeBatches()) ApplyLayoutBatch(b);
  }
  t.reset();
  LayoutPending = !TablesComplete();
}

void TVQEditorText::StartLayoutThread() {
  if (LayoutThread || !Data || TablesComplete()) {
    LayoutPending = false;
    return;
  }
  if (!ShownInMainView()) {
    LayoutPending = true;
    return;
  }
  LayoutPending = false;
  ProgressThreshold = {kFirstProgressLines, kFirstProgressLines};
  LayoutThread = std::make_unique<TThreadVQEditorTextParagraphs>(*this);
  LayoutThread->Start();
}

void TVQEditorText::ResumeBackgroundLayout() {
  if (LayoutPending) StartLayoutThread();
  if (PendingRefresh) {
    PendingRefresh = false;
    RefreshPositions();
  }
}

void TVQEditorText::PauseBackgroundLayout() {
  LayoutPending = LayoutThread && !LayoutThread->HasFinished();
  const bool pending = LayoutPending;
  BeginReset();
  LayoutPending = pending || !TablesComplete();
}
