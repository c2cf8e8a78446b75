// How the text editor follows a change of a view's size and of its display settings: a resized view counts its
// rows again and, when it wraps at its own width, lays its lines out again while its top line stays on the text
// it showed (a coupled view follows the other one instead); and the setters of line numbers, shown line breaks
// and spaces, tab size and stops, text layout and extra spacing, each of which repaints, places the positions
// again or lays the text out again as far as the change requires.
#include <algorithm>
#include <array>
#include <functional>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"

namespace {

TAlternateView OtherView(TAlternateView View) { return View == avMain ? avAlternate : avMain; }

// The start offset of a view's top line; -1 when the view has no lines.
int64_t TopLineOffset(const TVQEditorText& E, TAlternateView View) {
  if (!E.DisplayLines[View] || E.LineCounts[View] < 1) return -1;
  return E.LineEntry(View, std::clamp(E.TopLines[View], 0, std::max(0, E.LineCounts[View] - 2))).Start;
}

// The columns of every kept position change with the tab rule and the wrap width.
void RecomputeAllPositions(TVQEditorText& E) {
  if (E.CharWidth == 0) return;
  E.RecomputePositions(avMain);
  if (E.Carets[avAlternate]) E.RecomputePositions(avAlternate);
  E.RecomputeSharedPositions(false);
}

// Runs Store inside a layout change when the active view shows the editor and none is under way; otherwise Store
// runs at once and the layout change is left pending for the bracket that is open (or the next one).
void ChangeLayout(TVQEditorText& E, const std::function<void()>& Store) {
  if (!E.InLayoutChange && E.ViewShown(E.ActiveView)) {
    E.BeginLayoutChange();
    Store();
    E.LayoutChanged();
    E.EndLayoutChange();
  } else {
    Store();
    E.LayoutChangePending = true;
  }
}

}  // namespace

// ---- Resizing ----

// The top line after the lines were laid out again: the line holding TopOffset, with the page below it laid out
// so that the last-full-page limit does not stop short of it. A coupled view that is not active follows the other
// view instead.
static void RestoreTopLine(TVQEditorText& E, TAlternateView View, int64_t TopOffset) {
  E.TopLines[View] = std::clamp(E.TopLines[View], 0, std::max(0, E.LineCounts[View] - 2));
  if (View != E.ActiveView && E.ViewCoupling != 0 && E.Carets[OtherView(View)]) {
    const TAlternateView other = OtherView(View);
    E.ScrollToLine(other, E.TopLines[other]);
    return;
  }
  const int line = E.LineOfOffset(View, TopOffset);
  E.LockLinesTo(line + E.VisibleLines[View] + 1, View);
  E.Unlock();
  E.ScrollToLine(View, line);
}

void TVQEditorText::UpdateVisibleLines(TAlternateView View) {
  TVQEditorView* w = ViewWindow(View);
  if (!w) return;
  const TAlternateView other = OtherView(View);
  // An alternate view that shares the main view's lines wraps at the main view's width.
  int width = w->TextRect.width();
  if (View == avAlternate && SharedWrapLayoutWanted) {
    if (TextWidth[avMain] == 0) return;
    width = TextWidth[avMain];
    SharedWrapLayout = true;
  } else {
    SharedWrapLayout = SharedWrapLayoutWanted || (Views[other] && width == TextWidth[other]);
  }
  const int oldWidth = TextWidth[View];
  {
    std::lock_guard layout(LayoutLock);  // the layout worker reads the widths in its passes
    TextHeight[View] = w->TextRect.height() - TopMargin;
    TextWidth[View] = width;
    if (LineHeight != 0) VisibleLines[View] = std::max(1, TextHeight[View] / (LineHeight + ExtraLineSpacing));
  }
  if (LineHeight == 0) {
    UpdateCaretPos(View);
  } else if (Data && Carets[View]) {
    const bool viewWraps = WordWrap == -1 && WordWrapActive();
    const bool sharesMain = DisplayLines[avAlternate] == DisplayLines[avMain];
    // Lines are laid out again when the wrap width changed, when a view that wraps has no lines of its own yet,
    // and when an alternate view's sharing of the main view's lines no longer matches the wish.
    const bool relayout =
        (WordWrap == -1 && width != oldWidth) || (WordWrap > 0 && DisplayLines[View] == ParaTable) ||
        (viewWraps && (LineCounts[View] == 0 || (View == avAlternate && SharedWrapLayout != sharesMain)));
    BeginUpdate();
    if (relayout) {
      StopLayoutThread();
      MaxLineWidth[View] = 0;
      // The views whose lines change: this one, and an alternate view that shows the main view's lines.
      std::array<int64_t, kViewCount> top{-1, -1};
      top[View] = TopLineOffset(*this, View);
      if (top[View] < 0 && View == avAlternate && !SharedWrapLayout && LineCounts[avMain] >= 2)
        top[View] = LineEntry(avMain, std::clamp(TopLines[avAlternate], 0, LineCounts[avMain] - 2)).Start;
      const bool altFollows = View == avMain && Views[avAlternate] && Carets[avAlternate] && sharesMain;
      if (altFollows) top[avAlternate] = TopLineOffset(*this, avAlternate);
      const bool background = DataSize() > kBackgroundScanAbove;
      if (View == avAlternate && SharedWrapLayout)
        RebuildDisplayLines(background, false, false);  // takes the main view's lines
      else
        RebuildDisplayLines(background, View == avMain, View == avAlternate);
      // The active view first: a coupled view follows it.
      for (const TAlternateView v : {ActiveView, OtherView(ActiveView)}) {
        if (v != View && !(v == avAlternate && altFollows)) continue;
        if (top[v] < 0) {
          RecomputeStalePositions(v);
          if (v == ActiveView) RecomputeSharedPositions(true);
          continue;
        }
        RecomputePositions(v);
        if (v == ActiveView) RecomputeSharedPositions(false);
        RestoreTopLine(*this, v, top[v]);
      }
    } else if (LineCounts[View] > 0) {
      if (View == ActiveView || ViewCoupling == 0 || !Carets[other])
        ScrollToLine(View, std::min(TopLines[View], LastFullPageTop(View)));
      else
        ScrollToLine(other, TopLines[other]);  // the coupled view follows the other one's page
      RecomputeStalePositions(View);
      if (View == ActiveView) RecomputeSharedPositions(true);
    }
    if (w->HandleAllocated()) InvalidateView(View);
    EndUpdateNoScroll();
  }
  UpdateScrollBars(View);
  // An alternate view sharing the main view's lines takes the main view's new width.
  if (View == avMain && ViewShown(avAlternate) && SharedWrapLayoutWanted && TextWidth[avAlternate] != width)
    UpdateVisibleLines(avAlternate);
  if (ViewShown(View)) SetCaretClipRect(*Views[View]);
}

void TVQEditorText::SetCaretClipRect(TVQEditorBaseView& View) {
  QRect clip = View.TextRect;
  // One pixel left of the text area, so that a bar caret at the first column is drawn whole.
  clip.setLeft(clip.left() + LeftMargin - 1);
  clip.setTop(clip.top() + TopMargin);
  clip.setRight(clip.right() - RightMargin);
  View.SetCaretClip(clip);
}

// ---- Line numbers ----

// After a change of the width left for the text or of the widths of characters in it: when wrapping at the width
// both views are laid out again, their top lines staying on the text they showed; every position is placed again
// then, and also without wrap when PlaceAlways says the pixels of the text changed.
static void LayOutViewsAgain(TVQEditorText& E, bool PlaceAlways) {
  E.BeginUpdate();
  if (E.WordWrap == -1) {
    E.StopLayoutThread();
    const std::array<int64_t, kViewCount> top{TopLineOffset(E, avMain),
                                              E.Carets[avAlternate] ? TopLineOffset(E, avAlternate) : -1};
    E.RebuildDisplayLines(E.DataSize() > TVQEditorText::kBackgroundScanAbove, true, true);
    RecomputeAllPositions(E);
    for (const TAlternateView v : {E.ActiveView, OtherView(E.ActiveView)})
      if (top[v] >= 0 && E.Carets[v] && (v == E.ActiveView || E.ViewCoupling == 0)) RestoreTopLine(E, v, top[v]);
  } else if (PlaceAlways) {
    RecomputeAllPositions(E);
  }
  E.EndUpdateNoScroll();
  E.InvalidateViews();
}

void TVQEditorText::SetNumberLines(TNumberLines Value) {
  if (NumberLines == Value) return;
  NumberLines = Value;
  ApplyMetricsLocked();
  if (!Data || !HasWindow() || (Views[avAlternate] && !Views[avAlternate]->HandleAllocated())) return;
  // The margin narrows or widens the wrap width; with lines numbered, more lines can need another digit.
  LayOutViewsAgain(*this, false);
  for (int round = 0; !LayoutThread && round < 3; ++round)
    if (!WidenMarginForCount()) break;
}

// ---- Display settings ----

bool TVQEditorText::LineBreaksVisible() const {
  return ShowLineBreaks == lbsAlways || (ShowLineBreaks == lbsSelect && !Selections[ActiveView]->IsEmpty());
}

void TVQEditorText::SetLineBreakShow(TVQEditorLineBreakShow Show, TVQEditorLineBreakDisplay Display) {
  if (Show == ShowLineBreaks && Display == LineBreakDisplay) return;
  const bool wasVisible = LineBreaksVisible();
  const bool displayChanged = Display != LineBreakDisplay;
  ShowLineBreaks = Show;
  LineBreakDisplay = Display;
  const bool visible = LineBreaksVisible();
  if (visible != wasVisible || (visible && displayChanged)) InvalidateViews();
}

void TVQEditorText::SetShowSpaces(bool Value) {
  if (Value == ShowSpaces) return;
  ShowSpaces = Value;
  CurSpaceWidth = Value ? VisibleSpaceWidth : SpaceWidth;
  CurSpaceOverhang = Value ? VisibleSpaceOverhang : SpaceOverhang;
  if (DataSize() == 0) return;
  // Where the visible space is not as wide as the space, or the tab glyph is wider than a one-column tab, the
  // text's pixels change: positions, and lines wrapped at the width, follow.
  if (HasWindow() && (VisibleSpaceWidth != SpaceWidth || TabGlyphWidth > SpaceWidth))
    LayOutViewsAgain(*this, true);
  else
    InvalidateViews();
}

void TVQEditorText::SetTabSize(int Columns) {
  if (Columns <= 0 || Columns == TabSize) return;
  TabSize = Columns;
  if (DataSize() > 0) {
    RecomputeAllPositions(*this);
    InvalidateViews();
  }
}

void TVQEditorText::SetTabStops(const std::vector<int>& Stops) {
  if (Stops == TabStops) return;
  TabStops = Stops;
  LastTabStop = Stops.empty() ? 0 : Stops.back();
  if (DataSize() > 0) {
    RecomputeAllPositions(*this);
    InvalidateViews();
  }
}

void TVQEditorText::SetTextLayout(uint8_t Kind, bool Full, std::unique_ptr<QStringList> Fonts) {
  if (Kind > kLayoutComplexRTL) return;
  if (Kind == TextLayout && Full == FullWidth) {
    if (Kind <= kLayoutMono) return;
    // The shaped layouts also compare their fallback fonts.
    if (!Fonts && !FallbackFonts) return;
    if (Fonts && FallbackFonts && *Fonts == *FallbackFonts) return;
  }
  ChangeLayout(*this, [&] {
    TextLayout = Kind;
    FullWidth = Full;
    FallbackFonts = std::move(Fonts);
    // The complex script layouts work on shaped lines.
    // The shaped layouts' caches are made here, on the window thread, before the layout worker wraps with them
    // (they stay while the editor lives: a worker may still hold one).
    if (Kind >= kLayoutComplexLTR)
      for (TAlternateView v : {avMain, avAlternate})
        if (v == avMain || Views[avAlternate]) ShapedCache(v);
  });
}

void TVQEditorText::SetExtraSpacing(int FontHeight, int LineSpacing, int FontWidth) {
  if (FontHeight == ExtraFontHeight && LineSpacing == ExtraLineSpacing) {
    // The extra width only counts in the monospaced grid.
    if (TextLayout != kLayoutMono) {
      ExtraFontWidth = FontWidth;
      return;
    }
    if (FontWidth == ExtraFontWidth) return;
  }
  ChangeLayout(*this, [&] {
    ExtraFontHeight = FontHeight;
    ExtraLineSpacing = LineSpacing;
    ExtraFontWidth = FontWidth;
  });
}
