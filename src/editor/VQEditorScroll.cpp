// The editor window's scroll bars: child QScrollBar widgets at the right and bottom edges whose ranges come from
// the editor's GetScrollInfo (a queued update, so that many changes in one event cost one update), and whose
// actions become the editor's ScrollBy, ScrollToLineIndex and ScrollToX.
//
// A bar's value only ever shows the editor's position: an action of the user is handed to the editor and the bar
// is set back, until the update that follows the scroll shows where the editor went.
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "editor/VQEditorWindow.h"

void TVQEditorView::SetBorderStyle(TBorderStyle S) {
  if (borderStyle_ == S) return;
  borderStyle_ = S;
  update();
}

void TVQEditorView::SetScrollBars(TScrollStyle S) {
  scrollBars_ = S;
  const bool vertical = S == ssVertical || S == ssBoth, horizontal = S == ssHorizontal || S == ssBoth;
  auto make = [this](QScrollBar*& Bar, Qt::Orientation O, bool Wanted) {
    if (!Wanted) {
      delete Bar;
      Bar = nullptr;
      return;
    }
    if (Bar != nullptr) return;
    Bar = new QScrollBar(O, this);
    Bar->setFocusPolicy(Qt::NoFocus);
    Bar->setCursor(Qt::ArrowCursor);
    Bar->setEnabled(false);
    connect(Bar, &QAbstractSlider::actionTriggered, this, [this, O](int Action) { ScrollBarAction(O, Action); });
  };
  make(vbar_, Qt::Vertical, vertical);
  make(hbar_, Qt::Horizontal, horizontal);
  PlaceScrollBars();
  PostUpdateScrollBars();
}

void TVQEditorView::PlaceScrollBars() {
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const bool v = vbar_ != nullptr && !vbar_->isHidden(), h = hbar_ != nullptr && !hbar_->isHidden();
  const bool rightToLeft = Editor != nullptr && Editor->IsRightToLeft();
  const int w = width() - (v ? extent : 0), hgt = height() - (h ? extent : 0);
  if (v) vbar_->setGeometry(rightToLeft ? 0 : w, 0, extent, std::max(0, hgt));
  if (h) hbar_->setGeometry(rightToLeft && v ? extent : 0, hgt, std::max(0, w), extent);
  UpdateTextRect();
}

void TVQEditorView::UpdateScrollBarsFromEditor() {
  if (Editor == nullptr) return;
  bool layoutChanged = false;
  for (QScrollBar* bar : {vbar_, hbar_}) {
    if (bar == nullptr) continue;
    const Qt::Orientation o = bar->orientation();
    int scale = o == Qt::Vertical ? ScrollScaleY : ScrollScaleX;
    TVQScrollInfo info;
    Editor->GetScrollInfo(o, info, ViewIndex, scale);
    // The editor's scale multiplies the thumb's position back.
    (o == Qt::Vertical ? ScrollScaleY : ScrollScaleX) = std::max(1, scale);
    // The editor's range runs from Min to Max with Page units visible: the last position is Max - Page + 1.
    const int page = std::max(0, info.Page);
    const int last = std::max(info.Min, info.Max - std::max(page, 1) + 1);
    const bool scrollable = info.Max - info.Min + 1 > page && last > info.Min;
    const QSignalBlocker quiet(bar);
    bar->setRange(info.Min, last);
    bar->setPageStep(std::max(1, page));
    bar->setSingleStep(1);
    bar->setValue(std::clamp(info.Pos, info.Min, last));
    bar->setEnabled(scrollable);
    const bool hide =
        (ScrollBarsHideDisabled && !scrollable) || (o == Qt::Horizontal && !Editor->ScrollsHorizontally());
    if (bar->isHidden() != hide) {
      bar->setHidden(hide);
      layoutChanged = true;
    }
  }
  if (layoutChanged) {
    PlaceScrollBars();
    Editor->UpdateVisibleLines(ViewIndex);
  }
}

void TVQEditorView::ScrollBarAction(Qt::Orientation Bar, int Action) {
  if (Editor == nullptr) return;
  QScrollBar* bar = Bar == Qt::Vertical ? vbar_ : hbar_;
  const bool vertical = Bar == Qt::Vertical;
  if (CaretFollowsScroll == 2 && !hasFocus()) setFocus(Qt::OtherFocusReason);
  TVQViewableEditor& e = *Editor;
  const uint8_t back = vertical ? sdUp : sdLeft, forth = vertical ? sdDown : sdRight;
  const int lineCount = vertical ? 1 : 4;
  switch (Action) {
    case QAbstractSlider::SliderSingleStepSub: e.ScrollBy(back, ViewIndex, lineCount, false, false); break;
    case QAbstractSlider::SliderSingleStepAdd: e.ScrollBy(forth, ViewIndex, lineCount, false, false); break;
    case QAbstractSlider::SliderPageStepSub: e.ScrollBy(back, ViewIndex, 1, false, true); break;
    case QAbstractSlider::SliderPageStepAdd: e.ScrollBy(forth, ViewIndex, 1, false, true); break;
    case QAbstractSlider::SliderToMinimum: e.ScrollBy(back, ViewIndex, 1, true, false); break;
    case QAbstractSlider::SliderToMaximum: e.ScrollBy(forth, ViewIndex, 1, true, false); break;
    case QAbstractSlider::SliderMove: {
      const int pos = bar != nullptr ? bar->sliderPosition() : 0;
      if (vertical)
        e.ScrollToLineIndex(static_cast<int64_t>(pos) * ScrollScaleY, ViewIndex);
      else
        e.ScrollToX(pos * ScrollScaleX, ViewIndex);
      if (CaretFollowsScroll == 2) e.CaretIntoView();
      return;  // the thumb stays where the user holds it
    }
    default: return;
  }
  // The bar shows the editor's position, not its own step.
  if (bar != nullptr) bar->setSliderPosition(bar->value());
  if (CaretFollowsScroll == 2) e.CaretIntoView();
}
