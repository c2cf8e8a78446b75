// The code editor on screen: which display lines folding hides and how the line steps skip them, hiding a block
// that was just folded, revealing the caret, the paint hooks with the fold state of each margin line, the margin's
// fold column, and clicks on fold boxes.
#include <algorithm>
#include <climits>

#include "editorviews/VQEditIDE.h"

// ---- Hidden display lines ----

int TVQEditorIDE::FirstLineOfPara(TAlternateView View, int Para) {
  // With no separate line table for the view, lines and paragraphs share their numbering, so the
  // search by offset can be skipped.
  if (DisplayLines[View] == ParaTable) return Para;
  return LineOfOffset(View, ParaEntry(Para).Start);
}

// Builds, in one pass over the start-ordered blocks, ascending entries that do not overlap. An
// entry keeps line A, hides the lines after it up to but not including B, and holds in Before how
// many lines the earlier entries hide. With one line per paragraph and paragraphs 2 to 5 folded,
// the entry is A 2, B 6, Before 0, and the next one has Before 3. Callers hold the folding lock,
// since the worker may replace the blocks.
const std::vector<TVQEditorIDE::THidden>& TVQEditorIDE::HiddenLines(TAlternateView View) {
  std::vector<THidden>& h = hidden_[View];
  // The cached list serves until the folding generation, the line generation or one of the two
  // table sizes differs. Whatever else changes the result must therefore be followed by
  // FoldingChanged, as PaintLinesForPrint does for ignoreFolding_.
  if (hiddenFoldGen_[View] == foldGen_ && hiddenLinesGen_[View] == linesGen_ &&
      hiddenCount_[View] == LineCounts[View] && hiddenTableCount_[View] == ParaTableCount)
    return h;
  h.clear();
  hiddenFoldGen_[View] = foldGen_;
  hiddenLinesGen_[View] = linesGen_;
  hiddenCount_[View] = LineCounts[View];
  hiddenTableCount_[View] = ParaTableCount;
  if (ignoreFolding_ || LineCounts[View] < 2) return h;
  const int endLine = LineCounts[View] - 1;  // the end entry
  const int lastPara = ParaTableCount - 1;   // the end entry (or the frontier) of the paragraph table
  int before = 0;
  for (const TFoldingPoint* b = startHead_; b;) {
    if (!b->Folded) {
      b = b->NextByStart;
      continue;
    }
    // Folded blocks that begin inside this one are hidden with it.
    const int first = b->First;
    int last = b->Last;
    b = b->NextByStart;
    // A folded block that begins at or before the current end extends it, so 2 to 5 and 5 to 9
    // become one entry for 2 to 9. Unfolded blocks in the range are passed over.
    while (b && b->First <= last) {
      if (b->Folded) last = std::max(last, b->Last);
      b = b->NextByStart;
    }
    // The blocks are ordered by their start, so once one begins at the closing entry the later
    // ones do too.
    if (first >= lastPara) break;
    const int a = FirstLineOfPara(View, first);
    const int end = last + 1 >= lastPara ? endLine : std::min(endLine, FirstLineOfPara(View, last + 1));
    // A block that shows as a single line has nothing to hide. An entry for it would make callers
    // that test for an empty list take the slow path for nothing.
    if (end - a <= 1) continue;
    h.push_back({a, end, before});
    before += end - a - 1;
  }
  return h;
}

namespace {
// The last entry whose A is at or before Line; -1 when none.
int EntryAtOrBefore(const std::vector<TVQEditorIDE::THidden>& H, int Line) {
  // upper_bound finds the first entry with A beyond Line, and the one before it is the answer. At
  // the very first position the subtraction gives -1.
  auto it = std::upper_bound(H.begin(), H.end(), Line, [](int L, const TVQEditorIDE::THidden& E) { return L < E.A; });
  return static_cast<int>(it - H.begin()) - 1;
}
}  // namespace

int TVQEditorIDE::NormalizeLine(const std::vector<THidden>& H, int Line) const {
  const int k = EntryAtOrBefore(H, Line);
  if (k >= 0 && Line > H[static_cast<size_t>(k)].A && Line < H[static_cast<size_t>(k)].B)
    return H[static_cast<size_t>(k)].A;
  return Line;
}

int TVQEditorIDE::VisibleIndex(const std::vector<THidden>& H, int Line) const {
  const int k = EntryAtOrBefore(H, Line);
  if (k < 0) return Line;
  const THidden& e = H[static_cast<size_t>(k)];
  if (Line <= e.A) return Line - e.Before;
  return Line - e.Before - std::min(Line - e.A - 1, e.B - e.A - 1);
}

int TVQEditorIDE::LineOfVisibleIndex(const std::vector<THidden>& H, int Index) const {
  // The last entry whose kept line comes before Index among the visible lines.
  int lo = 0, hi = static_cast<int>(H.size());
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const THidden& e = H[static_cast<size_t>(mid)];
    if (e.A - e.Before < Index)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return Index;
  const THidden& e = H[static_cast<size_t>(lo - 1)];
  return Index + e.Before + (e.B - e.A - 1);
}

int TVQEditorIDE::StepLines(int Line, int Delta, int Clamp, TAlternateView View) {
  if (!anyFolded_ || ignoreFolding_) return TBase::StepLines(Line, Delta, Clamp, View);
  TLock lock = LockFolding();
  if (HiddenLines(View).empty()) return TBase::StepLines(Line, Delta, Clamp, View);
  int last = std::max(0, LineCounts[View] - 2);
  // The end entry is a valid start too: the text editor steps back from it to find the last page.
  const int from = NormalizeLine(HiddenLines(View), std::clamp(Line, 0, last + 1));
  // The sum is taken in 64 bits, because Delta may be large enough to overflow an int.
  const int64_t target = static_cast<int64_t>(VisibleIndex(HiddenLines(View), from)) + Delta;
  if (target < 0) return 0;
  // Works the index out anew at each call, because the step below can lengthen the tables and with
  // them the hidden list.
  auto lastVisible = [&] { return VisibleIndex(HiddenLines(View), NormalizeLine(HiddenLines(View), last)); };
  if (target > lastVisible() && !TablesComplete()) {
    // More lines may be on their way: the text editor's step waits for them.
    TBase::StepLines(last, static_cast<int>(std::min<int64_t>(target - lastVisible(), INT_MAX)), -1, View);
    last = std::max(0, LineCounts[View] - 2);
  }
  // Past the end, a Clamp of zero or more is itself the result. A negative one asks for the last
  // line still visible, which is the kept line when the text ends in a folded block.
  if (target > lastVisible()) return Clamp >= 0 ? Clamp : NormalizeLine(HiddenLines(View), last);
  return LineOfVisibleIndex(HiddenLines(View), static_cast<int>(target));
}

int TVQEditorIDE::LineDistance(int From, int To, TAlternateView View) {
  if (!anyFolded_ || ignoreFolding_) return TBase::LineDistance(From, To, View);
  TLock lock = LockFolding();
  const std::vector<THidden>& h = HiddenLines(View);
  if (h.empty()) return To - From;
  return VisibleIndex(h, NormalizeLine(h, To)) - VisibleIndex(h, NormalizeLine(h, From));
}

int TVQEditorIDE::NextPaintLine(int Line, TAlternateView View) {
  if (!anyFolded_ || ignoreFolding_) return Line + 1;
  TLock lock = LockFolding();
  const std::vector<THidden>& h = HiddenLines(View);
  const int next = Line + 1;
  const int k = EntryAtOrBefore(h, next);
  if (k >= 0 && next > h[static_cast<size_t>(k)].A && next < h[static_cast<size_t>(k)].B)
    return h[static_cast<size_t>(k)].B;
  return next;
}

// The comparison with A is strict, so the first line of a folded block never counts as hidden.
bool TVQEditorIDE::LineHidden(int Line, TAlternateView View) {
  if (!anyFolded_ || ignoreFolding_) return false;
  TLock lock = LockFolding();
  const std::vector<THidden>& h = HiddenLines(View);
  const int k = EntryAtOrBefore(h, Line);
  return k >= 0 && Line > h[static_cast<size_t>(k)].A && Line < h[static_cast<size_t>(k)].B;
}

// ---- Hiding, re-laying out, revealing ----

void TVQEditorIDE::HideBlock(int First, int Last) {
  // The caret and selection moves made for the fold stay inside this bracket, which the guard's
  // destructor closes on every way out.
  BeginNoUndo();
  struct TDone {
    TVQEditorIDE& E;
    ~TDone() { E.EndNoUndo(); }
  } done{*this};
  TAlternateView other;
  if (OtherViewIndex(other)) HideBlockInView(other, First, Last);
  HideBlockInView(ActiveView, First, Last);
}

// Moves the top line, selection and caret of one view out of the part about to vanish, which runs
// from the end of the block's first display line to the start of the paragraph after Last, or to
// the end of the text.
void TVQEditorIDE::HideBlockInView(TAlternateView View, int First, int Last) {
  if (!Views[View] || !Carets[View] || LineCounts[View] < 2 || First >= ParaTableCount - 1) return;
  const int line = FirstLineOfPara(View, First);
  const int64_t hideFrom = LineTextEnd(View, line);
  const int64_t hideTo = Last + 1 < ParaTableCount - 1 ? static_cast<int64_t>(ParaEntry(Last + 1).Start) : DataSize();
  if (hideFrom >= hideTo) return;
  // Both bounds are exclusive: the end of the kept line and the start of the next paragraph remain
  // valid places for a caret.
  auto hidden = [&](int64_t Offset) { return Offset > hideFrom && Offset < hideTo; };
  // The top line may not lie in the hidden part.
  if (TopLines[View] > line && LineEntry(View, TopLines[View]).Start < hideTo) {
    if (View == ActiveView && Views[avAlternate] && ViewCoupling != 0)
      ScrollToLine(View, line);
    else
      TopLines[View] = line;
  }
  TTextSelectionRange& sel = *Selections[View];
  bool keepSelection = !sel.IsEmpty();
  if (keepSelection) {
    const bool startHidden = hidden(sel.Start.Offset), endHidden = hidden(sel.End.Offset);
    // A selection wholly inside the block, or a rectangular one with a corner there, has no
    // sensible remainder and collapses to the caret.
    if ((startHidden && endHidden) || (sel.Rectangular && (startHidden || endHidden))) {
      keepSelection = false;
      TTextCaretPos c = *Carets[View];
      SetViewSelection(c, c, View, false);
    } else if (startHidden || endHidden) {
      const int64_t other = startHidden ? sel.End.Offset : sel.Start.Offset;
      // The hidden end moves to the border on the side of the other end. With the hidden part from
      // 100 to 180, a selection from 60 to 120 becomes 60 to 100, and one from 120 to 300 becomes
      // 180 to 300.
      TTextCaretPos edge(other < hideFrom ? hideFrom : hideTo);
      edge.Stale = true;
      edge.AtLineEnd = other < hideFrom;
      TTextCaretPos keep = startHidden ? sel.End : sel.Start;
      keep.Stale = true;
      if (startHidden)
        SetViewSelection(edge, keep, View, sel.Rectangular);
      else
        SetViewSelection(keep, edge, View, sel.Rectangular);
    }
  }
  // In a wrapped paragraph the offset hideFrom can also be the start of the second display line,
  // which is hidden, so the caret's line is compared as well. This comes after the selection was
  // trimmed, because the caret goes to its new end.
  if (hidden(Carets[View]->Offset) || (Carets[View]->Offset == hideFrom && Carets[View]->Line > line)) {
    TTextCaretPos c(keepSelection ? Selections[View]->End.Offset : hideFrom);
    c.Stale = true;
    c.AtLineEnd = !keepSelection;
    SetViewCaret(c, View);
  }
}

// Brings the shown views in line with a changed set of visible lines. With KeepCaret, a view that
// EnsureCaretVisible has dealt with needs nothing but its scroll bars; MarginClick passes false,
// so a click on a box does not scroll to a distant caret.
void TVQEditorIDE::RelayoutFrom(int Para, bool KeepCaret) {
  (void)Para;
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!ViewShown(v)) continue;
    UpdateCaretPos(v);
    if (KeepCaret && EnsureCaretVisible(v)) {
      Views[v]->PostUpdateScrollBars();
      continue;
    }
    const bool coupledInactive = v != ActiveView && Views[avAlternate] && ViewCoupling != 0;
    if (!coupledInactive) {
      // Folding shortens the visible text, so the old top line may lie below the last full page.
      // An inactive coupled view is left out of this correction.
      const int highest = LastFullPageTop(v);
      if (TopLines[v] > highest) ScrollToLine(v, highest);
    }
    InvalidateView(v);
    Views[v]->PostUpdateScrollBars();
  }
}

// Unfolds the folded blocks that hide a caret of either view, since both views share one set of
// blocks. Returns whether it unfolded one.
bool TVQEditorIDE::RevealCaret() {
  // A view without a caret keeps -1, which lies before every block and so never unfolds one.
  std::array<int, kViewCount> para{-1, -1}, line{-1, -1};
  int upTo = -1;
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Carets[v] || (v == avAlternate && !Views[avAlternate])) continue;
    para[i] = ParaOfOffset(Carets[v]->Offset);
    line[i] = LineOfOffset(v, Carets[v]->Offset);
    // Where a line wraps, one offset is both the end of a line and the start of the next.
    // AtLineEnd places the caret on the earlier of the two, which decides below whether it sits on
    // the block's visible first line.
    if (Carets[v]->AtLineEnd && line[i] > 0 && LineEntry(v, line[i]).Start == Carets[v]->Offset &&
        LineEntry(v, line[i]).Kind == 0)
      --line[i];
    upTo = std::max(upTo, para[i]);
  }
  bool unfolded = false;
  {
    TLock lock = LockFolding();
    int low = upTo;
    for (int i = 0; i < kViewCount; ++i)
      if (para[i] >= 0) low = std::min(low, para[i]);
    // Only blocks that reach the lowest caret can hold one.
    std::vector<TFoldingPoint*> around;
    // Passing upTo + 1 leaves out the blocks that begin after the lowest caret on screen, and low
    // leaves out those that end before the topmost one.
    BlocksReaching(FirstBlockFrom(upTo + 1), low, around);
    for (TFoldingPoint* b : around) {
      if (!b->Folded) continue;
      for (int i = 0; i < kViewCount; ++i) {
        if (para[i] < b->First || para[i] > b->Last) continue;
        // The block's first display line stays visible: a caret there keeps the block folded.
        const auto v = static_cast<TAlternateView>(i);
        // With paragraphs 2 to 5 folded, a caret on the first display line of paragraph 2 leaves
        // the block alone, while one on its wrapped second line or in paragraph 4 unfolds it.
        if (para[i] == b->First && line[i] == FirstLineOfPara(v, b->First)) continue;
        b->Folded = false;
        unfolded = true;
        break;
      }
    }
    if (unfolded) RecomputeLevels(false);
  }
  if (!unfolded) return false;
  InvalidateViews();
  for (int v = 0; v < kViewCount; ++v)
    if (Views[v]) Views[v]->PostUpdateScrollBars();
  return true;
}

// ---- Paint hooks ----

void TVQEditorIDE::PaintLineBegin(int Last) {
  TBase::PaintLineBegin(Last);
  // Held until PaintEnd, so the indentation worker cannot replace blocks whose pointers
  // paintStack_ and paintNext_ hold. LineHidden and PaintAfterLine lock again meanwhile, so the
  // lock must allow the same thread to take it twice.
  if (!paintLock_.owns_lock()) paintLock_ = LockFolding();
}

void TVQEditorIDE::PaintEnd() {
  if (paintLock_.owns_lock()) paintLock_.unlock();
  TBase::PaintEnd();
}

bool TVQEditorIDE::PaintLineOverride(int Line) { return LineHidden(Line, PaintView); }

void TVQEditorIDE::PaintAfterLine(int Line, int X, int Y, int Height) {
  // A line whose block is folded says so after its text: a framed ellipsis stands for the hidden lines.
  if (!anyFolded_ || ignoreFolding_) return;
  TVQEditorView* w = ViewWindow(PaintView);
  if (!w) return;
  {
    TLock lock = LockFolding();
    const std::vector<THidden>& h = HiddenLines(PaintView);
    const int k = EntryAtOrBefore(h, Line);
    // Just the kept line of an entry gets the box. For a wrapped paragraph that is its first
    // display line, as the others are hidden.
    if (k < 0 || h[static_cast<size_t>(k)].A != Line || h[static_cast<size_t>(k)].B <= Line + 1) return;
  }
  const int cw = std::max<int>(CharWidth, 4);
  // The box begins half a character after the text and is three wide: with X 100, a cell of 8 and
  // a height of 16 it starts at 104, is 24 wide and 14 high.
  const QRect box(X + cw / 2, Y + 1, 3 * cw, std::max(4, std::min<int>(Height, LineHeight) - 2));
  const QColor frame = w->palette().color(QPalette::Mid), text = w->palette().color(QPalette::Text);
  w->FillRect(box, w->palette().color(QPalette::Button));
  w->FillRect(QRect(box.left(), box.top(), box.width(), 1), frame);
  w->FillRect(QRect(box.left(), box.bottom(), box.width(), 1), frame);
  w->FillRect(QRect(box.left(), box.top(), 1, box.height()), frame);
  w->FillRect(QRect(box.right(), box.top(), 1, box.height()), frame);
  const int textWidth = w->TextWidth(u"\u2026", CurrentStyle);
  w->PaintText(QPoint(box.left() + (box.width() - textWidth) / 2, Y),
               QSize(textWidth, std::min<int>(Height, LineHeight)), CurrentStyle, QColor(Qt::transparent), text,
               u"\u2026");
}

void TVQEditorIDE::PaintLinesForPrint(int64_t FirstLine, int64_t LastLine, bool OnlyVisible) {
  const bool old = ignoreFolding_;
  // The flag is not among the values HiddenLines compares, so both setting and restoring it are
  // followed by FoldingChanged. The guard restores it even when printing throws.
  ignoreFolding_ = !OnlyVisible;
  struct TRestore {
    TVQEditorIDE& E;
    bool Old;
    ~TRestore() {
      E.ignoreFolding_ = Old;
      E.FoldingChanged();
    }
  } restore{*this, old};
  FoldingChanged();
  TBase::PaintLinesForPrint(FirstLine, LastLine, OnlyVisible);
}

bool TVQEditorIDE::ShowsFoldMarks() const {
  // The main view decides for both views. A missing view, or one of another type, gives a null
  // pointer and so no marks.
  const auto* w = dynamic_cast<const TVQEditorFoldingView*>(Views[avMain]);
  return w && w->ShowFoldMarks;
}

// Resets the walk over the blocks that PaintMarginOverride makes line by line. The search for the
// starting place waits until the first line's paragraph is known.
bool TVQEditorIDE::PaintMarginBegin(int First) {
  paintStack_.clear();
  paintNext_ = nullptr;
  paintStartsHere_ = nullptr;
  paintPara_ = -1;
  paintSeek_ = !ignoreFolding_ && startHead_;
  const bool numbered = TBase::PaintMarginBegin(First);
  if (numbered) return true;
  // Without line numbers the margin is still painted if it has fold marks. The style and the first
  // paragraph are then set here, as PaintMarginOverride and PaintMarginText read CurrentPara.
  if (!ShowsFoldMarks() || LeftMargin + RightMargin <= 0) return false;
  if (TVQEditorView* w = ViewWindow(avMain)) MarginStyle = FontStyleIndex(w->font().bold(), w->font().italic());
  CurrentPara = ParaOfOffset(LineEntry(PaintView, First).Start);
  return true;
}

// Keeps in paintStack_ the unfolded blocks open at the current paragraph, innermost last. With
// blocks 0 to 9 and 4 to 6, the second is pushed at paragraph 4 and popped at 7. Paragraphs must
// come in ascending order; further lines of the same paragraph reuse the state.
bool TVQEditorIDE::PaintMarginOverride(int Line) {
  const int p = CurrentPara;
  if (p != paintPara_) {
    paintPara_ = p;
    if (paintSeek_) {
      // Open at the first line: the unfolded blocks begun before its paragraph that reach it.
      paintSeek_ = false;
      const size_t from = FirstBlockFrom(p);
      BlocksReaching(from, p, paintStack_);
      std::erase_if(paintStack_, [](const TFoldingPoint* B) { return B->Folded; });
      paintNext_ = from < byStart_.size() ? byStart_[from] : nullptr;
    }
    while (!paintStack_.empty() && paintStack_.back()->Last < p) paintStack_.pop_back();
    paintStartsHere_ = nullptr;
    while (paintNext_ && paintNext_->First <= p) {
      TFoldingPoint* b = paintNext_;
      // A folded block is remembered here although it never enters the stack, because its first
      // line still needs a box.
      if (b->First == p) paintStartsHere_ = b;
      if (!b->Folded && b->Last >= p) paintStack_.push_back(b);
      paintNext_ = b->NextByStart;
    }
  }
  return LineHidden(Line, PaintView);
}

void TVQEditorIDE::PaintMarginColors(int Line) {
  TBase::PaintMarginColors(Line);
  // Cleared after the base call, so whatever PaintMarginText finds here was set later for the same
  // line.
  MarginMark = 0;
}

void TVQEditorIDE::PaintMarginText(int Line, const std::u16string& Text, bool InSearch, bool InSelection,
                                   const QRect& Rect, const QSize& Size, const QPoint& Position) {
  TBase::PaintMarginText(Line, Text, InSearch, InSelection, Rect, Size, Position);
  TVQEditorView* w = ViewWindow(PaintView);
  if (!w || !ShowsFoldMarks()) return;
  const bool right = TextLayout == kLayoutComplexRTL;
  const int cw = FoldCellWidth();
  // The cell lies on the side next to the text, with the padding between them: for a margin from 0
  // to 60, padding 3 and a cell of 12, x is 45.
  const int x = right ? Rect.left() + MarginPadding : Rect.left() + Size.width() - MarginPadding - cw;
  const int height = Rect.height() < LineHeight ? Rect.height() : LineHeight + ExtraLineSpacing;
  const QRect cell(x, Position.y(), cw, height);
  const int p = CurrentPara;
  // A block that begins here comes before the innermost open one, because it owns the box and,
  // when folded, is not on the stack.
  TFoldingPoint* cur = paintStartsHere_ && paintStartsHere_->First == p ? paintStartsHere_
                       : paintStack_.empty()                            ? nullptr
                                                                        : paintStack_.back();
  if (!cur || p < cur->First || p > cur->Last) {
    if (MarginMark != 0) w->PaintFoldMark(cell, MarginMark, right, 0, -1, -1);
    return;
  }
  const int64_t lineStart = LineEntry(PaintView, Line).Start;
  const bool firstOfPara = lineStart == ParaEntry(p).Start;
  const int64_t nextPara = p + 1 < ParaTableCount ? static_cast<int64_t>(ParaEntry(p + 1).Start) : DataSize();
  // The last table entry only closes the text, so Line + 2 reaching the count means that this is
  // the last real line.
  const bool lastOfPara = Line + 2 >= LineCounts[PaintView] || LineEntry(PaintView, Line + 1).Start >= nextPara;
  // 1 is a folded box, 2 an unfolded one and 0 no box. A wrapped paragraph gets its box on the
  // first display line alone.
  const int kind = cur->First == p && firstOfPara ? (cur->Folded ? 1 : 2) : 0;
  int after;
  if (cur->Last == p && lastOfPara) {
    after = cur->Level - 1;
    // Enclosing blocks that end here too close with it.
    for (auto it = paintStack_.rbegin(); it != paintStack_.rend(); ++it) {
      if (*it == cur) continue;
      if ((*it)->Last > p) break;
      // The walk goes outwards and stops at the first block that continues. If a block of level 3
      // and its enclosing one of level 2 both end here, the result goes from 2 to 1.
      after = (*it)->Level - 1;
    }
  } else {
    // The next visible line after a folded block lies outside it, hence one level less.
    after = cur->Level - (cur->Folded ? 1 : 0);
  }
  w->PaintFoldMark(cell, MarginMark, right, kind, after, cur->Level);
}

// ---- The margin's fold column ----

void TVQEditorIDE::ApplyFontMetrics() {
  // Must come first: the widening below adds to the margin this call sets, and adding to an
  // already widened one would widen it again.
  TBase::ApplyFontMetrics();
  if (DigitCellWidth == 0 || !ShowsFoldMarks()) return;
  const int cw = FoldCellWidth();
  int& margin = TextLayout == kLayoutComplexRTL ? RightMargin : LeftMargin;
  // The fold boxes keep a few pixels of the text's background between them and the text.
  const int padding = FoldCellPadding(cw);
  // One digit cell gives way to the fold cell and its padding: a margin of 40 with a digit cell of
  // 8, a fold cell of 12 and padding 3 becomes 47. Without numbers it is 15.
  if (NumberLines != numNone) {
    // The numbers end where they did; the fold column beside the text is as wide as it needs.
    margin += cw - DigitCellWidth + padding;
  } else {
    margin = cw + padding;
  }
  MarginGap = cw + padding;
  MarginPadding = padding;
  if (!ViewShown(avMain)) return;
  for (int v = 0; v < kViewCount; ++v)
    if (ViewShown(static_cast<TAlternateView>(v))) SetCaretClipRect(*Views[v]);
}

// ---- Margin clicks ----

TFoldingPoint* TVQEditorIDE::BoxBlockAt(int X, int Y, TAlternateView View) {
  // Callers hold the folding lock and must not use the returned block after releasing it.
  if (!startHead_ || LineCounts[View] < 2 || !PointInMargin(X, Y, true, View)) return nullptr;
  const int line = LineAtY(Y, View);
  if (line > LineCounts[View] - 2) return nullptr;
  const int64_t start = LineEntry(View, line).Start;
  const int para = ParaOfOffset(start);
  // Boxes stand on a paragraph's first display line, so a wrapped continuation line has none.
  if (ParaEntry(para).Start != start) return nullptr;
  const size_t at = FirstBlockFrom(para);
  // The search gives the first block at or after the paragraph, which may begin further down,
  // hence the comparison.
  return at < byStart_.size() && byStart_[at]->First == para ? byStart_[at] : nullptr;
}

bool TVQEditorIDE::MarginClick(int X, int Y, TShiftState Shift) {
  int first, last;
  bool fold;
  {
    TLock lock = LockFolding();
    TFoldingPoint* b = BoxBlockAt(X, Y, ActiveView);
    if (!b) return false;
    // The second click of a double click changes nothing more.
    if (Shift & ssDouble) return true;
    // The range is copied while the lock is held, because the worker may free the block once it is
    // released.
    first = b->First;
    last = b->Last;
    fold = !b->Folded;
    b->Folded = fold;
    RecomputeLevels(false);
  }
  if (!fold) {
    RelayoutFrom(first, false);
    return true;
  }
  // Inside the bracket CaretMoved merely notes that a reveal is due. Done at once, it could find
  // the second view's caret still in the block and unfold it again before HideBlock had moved
  // both.
  BeginUpdate();
  HideBlock(first, last);
  RelayoutFrom(first, false);
  EndUpdateNoScroll();
  return true;
}

bool TVQEditorIDE::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The column header line takes its clicks before the margin and the text.
  if (HeaderMouseDown(Button, Shift, X, Y)) return true;
  // Once the text has blocks, a left click in the margin ends with MarginClick, even beside a box.
  // Without blocks the base class handles it.
  if (Button == mbLeft && PointInMargin(X, Y, true, ActiveView)) {
    bool any;
    {
      TLock lock = LockFolding();
      any = startHead_ != nullptr;
    }
    if (any) return MarginClick(X, Y, Shift);
  }
  return TBase::MouseDown(Button, Shift, X, Y);
}

int TVQEditorIDE::GetCursorAt(int X, int Y, TAlternateView View) {
  {
    TLock lock = LockFolding();
    // The same test as for the click, so the hand appears exactly where a click would fold or
    // unfold in that view.
    if (BoxBlockAt(X, Y, View)) return crHandPoint;
  }
  return TBase::GetCursorAt(X, Y, View);
}
