// The tail laid out ahead of the background worker: a jump to the end of a long text shows the end at once
// instead of waiting for the worker to lay out everything before it. The last paragraphs are found by scanning a
// little text before the end for a line break, laid out, and placed at estimated indexes after a hole in the
// paragraph table and in the main view's table (TLineGap keeps the holes). Scrolling up lays out more text above
// the tail into the hole; the worker fills the hole from below and closes it when it reaches the tail, and the
// tail's indexes then become exact (the top line and the carets follow the shift).
//
// Only what is simple to keep right gets a tail: one view, the plain layouts, no edit being reported. Edits,
// resets and new layouts let the tail go first; they then wait for the worker as they did before.
#include <algorithm>
#include <climits>
#include <mutex>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"

bool TVQEditorText::WantsTail(int64_t Offset) const {
  if (HasTail() || !Data || !LayoutThread || LockDepth > 0 || TablesBehind || ChangeFirst >= 0 || !NotChanging())
    return false;
  if (Views[avAlternate] || TextLayout >= kLayoutComplexLTR || ParaScanComplete || ParaTableCount < 1 ||
      !DisplayLines[avMain] || LineCounts[avMain] < 1)
    return false;
  if (DisplayLines[avMain] != ParaTable && !ViewNeedsLayout(avMain)) return false;
  return Offset >= DataSize() - TailBytes && Offset - CoveredTo() >= TailJumpBytes;
}

namespace {

// The paragraphs of From..To (From a paragraph start, To the start of the paragraph after them) cut into display
// lines of View, each paragraph's lines after the one before.
void LayOutParas(TVQEditorText& E, const TVQEditorLineBreakArray& Paras, TVQEditorLineBreak Next, int FirstIndex,
                 TAlternateView View, TWrapLines& Out) {
  const std::function<bool()> noStop = [] { return false; };
  TWrapLines one;
  for (size_t k = 0; k < Paras.size(); ++k) {
    const TVQEditorLineBreak e = Paras[k], n = k + 1 < Paras.size() ? Paras[k + 1] : Next;
    const int64_t end = std::max<int64_t>(e.Start, n.Start - E.BreakLength(static_cast<int>(n.Kind)));
    one.Clear();
    E.WrapParagraph(FirstIndex + static_cast<int>(k), e, end, View, one, &noStop, nullptr);
    Out.Lines.insert(Out.Lines.end(), one.Lines.begin(), one.Lines.end());
    Out.Indents.insert(Out.Indents.end(), one.Indents.begin(), one.Indents.end());
  }
}

}  // namespace

bool TVQEditorText::BreaksBefore(int64_t Floor, int64_t At, int64_t To, TVQEditorLineBreakArray& Out) {
  for (int64_t back = TailBytes;; back *= 4) {
    const int64_t from = AlignOffset(true, std::max(Floor, At - back));
    std::array<int64_t, 4> counts{};
    Out.clear();
    ScanBreaks(from, To, Out, counts);
    if (!Out.empty() && Out.front().Start < At) return true;
    if (from <= Floor || back >= kTailSearchBytes) return false;
  }
}

bool TVQEditorText::PlaceTail(int64_t Offset) {
  TakeLayoutBatches();
  std::lock_guard layout(LayoutLock);
  FlushParaStep();
  const int64_t size = DataSize();
  const int64_t frontier = ParaEntry(ParaTableCount - 1).Start;
  Offset = std::min(Offset, size);
  // The tail starts after the first line break found before Offset.
  TVQEditorLineBreakArray paras;
  if (!BreaksBefore(frontier, Offset, size, paras) || paras.front().Start <= frontier) return false;
  paras.push_back({size, 0});

  const TLineEstimate paraRate{ParaTableCount - 1, frontier, paras.front().Start, false};
  ParaGap.Place(*ParaTable, nullptr, ParaTableCount, static_cast<int>(paraRate.Total()), paras, nullptr);
  ParaTableCount = ParaGap.Count;
  ParaCapacity = static_cast<int>(ParaTable->size());
  ParaStepFrom = ParaTableCount;
  ParaStepDelta = 0;
  if (DisplayLines[avMain] == ParaTable) {
    LineCounts[avMain] = ParaTableCount;
    LineCapacities[avMain] = ParaCapacity;
  } else {
    TWrapLines lines;
    LayOutParas(*this, TVQEditorLineBreakArray(paras.begin(), paras.end() - 1), paras.back(), ParaGap.Base, avMain,
                lines);
    lines.Lines.push_back({size, 0});
    if (WordWrapIndent < 0) lines.Indents.push_back(PackWrapIndent(0, 0));
    const int head = LineCounts[avMain];
    const TLineEstimate lineRate{head - 1, LineEntry(avMain, head - 1).Start, lines.Lines.front().Start, false};
    LineGaps[avMain].Place(*DisplayLines[avMain], LineIndents[avMain].get(), head, static_cast<int>(lineRate.Total()),
                           lines.Lines, &lines.Indents);
    LineCounts[avMain] = LineGaps[avMain].Count;
    LineCapacities[avMain] = static_cast<int>(DisplayLines[avMain]->size());
  }
  ++TailsPlaced;
  LineTableChanged();
  if (Views[avMain] && Views[avMain]->HandleAllocated()) Views[avMain]->PostUpdateScrollBars();
  return true;
}

void TVQEditorText::DropTail() {
  if (!HasTail()) return;
  std::lock_guard layout(LayoutLock);
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    const TLineGap& g = GapOf(v);
    if (!g.HasTail()) continue;
    const int head = g.Head;
    LineCounts[v] = head;
    // What lay in the tail is placed again by its offset when it is next used.
    ForEachKeptPosition([&](TTextCaretPos& P, TAlternateView V, int) {
      if (V == v && P.Line >= head - 1) P.Stale = true;
    });
    TopLines[v] = std::min(TopLines[v], std::max(0, head - 1 - VisibleLines[v]));
    if (ViewShown(v)) InvalidateView(v);
  }
  if (ParaGap.HasTail()) ParaTableCount = ParaGap.Head;
  for (TLineGap& g : LineGaps) g = TLineGap();
  ParaGap = TLineGap();
}

bool TVQEditorText::ExtendTailUp() {
  if (!ParaGap.HasTail() || ParaGap.Base <= ParaGap.Head) return false;
  std::lock_guard layout(LayoutLock);
  const int64_t frontier = ParaEntry(ParaGap.Head - 1).Start;
  const int64_t start = ParaGap.Start;
  // The paragraphs that end at the tail's start, from the first break found in the text before it (never the
  // frontier's paragraph: the head's layout closes the gap there).
  TVQEditorLineBreakArray paras;
  if (!BreaksBefore(frontier, start, start, paras)) return false;
  if (paras.back().Start == start) paras.pop_back();  // the tail's own start
  const TVQEditorLineBreak next = ParaEntry(ParaGap.Base);
  // The view's lines follow while its tail starts where the paragraphs' does and its hole has room.
  TLineGap& g = LineGaps[avMain];
  const bool follow = DisplayLines[avMain] != ParaTable && g.HasTail() && g.Start == start && g.Base > g.Head;
  const int joined = ParaGap.Prepend(*ParaTable, nullptr, paras, nullptr);
  if (joined == 0 || !follow) return joined > 0 && DisplayLines[avMain] == ParaTable;
  TWrapLines lines;
  LayOutParas(*this, TVQEditorLineBreakArray(paras.end() - joined, paras.end()), next, ParaGap.Base, avMain, lines);
  g.Prepend(*DisplayLines[avMain], LineIndents[avMain].get(), lines.Lines, &lines.Indents);
  return true;
}

void TVQEditorText::TailMoved(TAlternateView View, int From, int Shift) {
  if (Shift == 0) return;
  if (TopLines[View] >= From) TopLines[View] += Shift;
  ForEachKeptPosition([&](TTextCaretPos& P, TAlternateView V, int) {
    if (V == View && P.Line >= From) P.Line += Shift;
  });
  if (PendingLast[View] >= From) {
    PendingFirst[View] = std::min(PendingFirst[View], TopLines[View]);
    PendingLast[View] = std::max(PendingLast[View], TopLines[View] + VisibleLines[View]);
  }
  if (ViewShown(View)) InvalidateView(View);
  if (Views[View] && Views[View]->HandleAllocated()) Views[View]->PostUpdateScrollBars();
}

int TVQEditorText::TopLineOutOfHole(TAlternateView View, int Line) {
  const TLineGap& g = GapOf(View);
  if (!g.HasTail()) return Line;
  const int headLast = std::max(0, g.Head - 1 - VisibleLines[View]);
  if (Line > headLast && Line < g.Base) {
    if (Line - headLast < g.Base - Line) return headLast;
    // Close above the tail: lay out up to it (a few steps at most), else the tail's first line.
    for (int i = 0; i < 8 && g.HasTail() && Line < g.Base && ExtendTailUp(); ++i) {
    }
    if (g.HasTail() && Line < g.Base) Line = g.Base;
  }
  // Near the tail's first line a page up finds its lines laid out.
  if (g.HasTail() && Line >= g.Base && Line < g.Base + 2 * VisibleLines[View]) ExtendTailUp();
  return Line;
}
