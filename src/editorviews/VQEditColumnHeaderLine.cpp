// The column header line: the headers' state, the line's text and its painting.
#include "editorviews/VQEditColumnHeaderLine.h"

#include <algorithm>
#include <string>

#include "editor/VQEditorWindow.h"
#include "text/VQStringTools.h"

namespace {

// Keeps the header line as a string whose index is the column, and paints the visible part of it.
// BuildHeaderLine writes the captions; painting then appends ruler numbers through
// ExtendHeaderLine as far as the view reaches. Font metrics turn the line's height into TopMargin,
// from which HeaderStrip derives the area that PaintRect paints first and keeps the text lines out
// of. PaintColumnHeaders and PaintFullMarkers take their view from PaintView, so it must be set
// before either runs.
QColor Or(const QColor& C, const QColor& Fallback) { return C.isValid() ? C : Fallback; }

QColor MarginBackground(const TVQEditorView& W) { return Or(W.MarginColor, W.palette().color(QPalette::Button)); }
QColor MarginText(const TVQEditorView& W) { return Or(W.MarginTextColor, W.palette().color(QPalette::ButtonText)); }

// Ends a BeginPaintRect on every way out.
struct TPaintRectScope {
  TPaintRectScope(TVQEditorView& View, const QRect& Rect) : W(View) { W.BeginPaintRect(Rect); }
  ~TPaintRectScope() { W.EndPaintRect(); }
  TPaintRectScope(const TPaintRectScope&) = delete;
  TPaintRectScope& operator=(const TPaintRectScope&) = delete;
  TVQEditorView& W;
};

}  // namespace

TVQEditorColumnHeaders::TVQEditorColumnHeaders(TVQEditorBaseView* MainView) : TVQEditorSyntax(MainView) {}

TVQEditorColumnHeaders::~TVQEditorColumnHeaders() = default;

// Any interval but 0 counts, -1 included: a LineHeight of 16 with spacing 2 gives 18. While
// LineHeight is 0 the spacing alone makes no strip.
int TVQEditorColumnHeaders::HeaderLineHeight() const {
  return ruler_ != 0 && LineHeight != 0 ? LineHeight + ExtraLineSpacing : 0;
}

// Uses TopMargin rather than HeaderLineHeight, so the strip matches the margin in force even
// before a new height has been applied.
QRect TVQEditorColumnHeaders::HeaderStrip(TAlternateView View) const {
  const TVQEditorView* w = ViewWindow(View);
  if (!w || TopMargin <= 0) return {};
  const QRect& tr = w->TextRect;
  return QRect(tr.left(), tr.top(), tr.width(), TopMargin);
}

// ---- Headers, ruler and tab stops ----

void TVQEditorColumnHeaders::SetColumnHeaders(const TVQEditorColumnHeaderList* List) {
  // Clearing headers_ would otherwise empty the very list about to be cloned.
  if (List == &headers_) return;
  headers_.clear();
  if (List) {
    headers_.reserve(List->size());
    // Null entries are dropped here, which lets the other loops dereference each header unchecked.
    for (const auto& h : *List)
      if (h) headers_.push_back(h->Clone());
  }
  // Without a header line the stored text may stay out of date, since SetColumnRuler rebuilds it
  // before showing one. Tab stops change only through UpdateTabStops.
  if (ruler_ == 0) return;
  BuildHeaderLine();
  InvalidateViews();
}

void TVQEditorColumnHeaders::SetColumnRuler(int Interval) {
  if (Interval == ruler_) return;
  ruler_ = Interval;
  // Captions do not depend on the interval, but the rebuild discards numbers that ExtendHeaderLine
  // stored for the old one.
  BuildHeaderLine();
  if (!HasWindow()) return;
  // The strip's height is the text editor's top margin: the text area below it shrinks or grows.
  ApplyMetricsLocked();
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!ViewShown(v)) continue;
    UpdateVisibleLines(v);
    if (Data && CanPaint()) UpdateCaretPos(v);
    InvalidateView(v);
  }
}

void TVQEditorColumnHeaders::UpdateTabStops() {
  std::vector<int> stops;
  stops.reserve(headers_.size());
  for (const auto& h : headers_)
    if (UsableHeader(*h)) stops.push_back(h->Col);
  // Compared before SetTabStops receives the new list; afterwards the old stops could no longer be
  // told apart.
  const bool changed = stops != TabStops;
  SetTabStops(stops);
  // Tabs of other widths move the breaks of lines wrapped at the view's width.
  if (changed && DataSize() > 0 && HasWindow() && WordWrapActive()) LayoutChanged();
}

// Also drops stored ruler numbers and records the character form in lineFullWidth_, by which
// ApplyFontMetrics notices that a rebuild is due.
void TVQEditorColumnHeaders::BuildHeaderLine() {
  headerLine_.clear();
  lineFullWidth_ = FullWidth;
  const char16_t fill = FillChar();
  // Where the captions so far end. A caption that lies wholly under the ones before it leaves the end where it
  // was, so that the captions after it still stand at their own columns.
  int64_t end = 0;
  for (const auto& h : headers_) {
    if (!UsableHeader(*h) || h->Caption.empty()) continue;
    const auto length = static_cast<int64_t>(h->Caption.size());
    // Col is the first column of a left-aligned caption, the one just after a right-aligned
    // caption, and the middle of a centred one. "Qty" at 10 starts at 10, 7 or 9 respectively.
    int64_t p = h->Col;
    if (h->Align == taRightJustify)
      p -= length;
    else if (h->Align == taCenter)
      p -= length / 2;
    if (end < p) headerLine_.append(static_cast<size_t>(p - end), fill);
    // Overlapping the caption before it: its first characters are cut.
    const int64_t cut = std::min(length, std::max<int64_t>(0, end - p));
    // If the captions so far end at 4, "Quantity" right-aligned at 10 has p = 2 and cut = 2, so
    // "antity" fills columns 4 to 9. A negative p likewise loses the characters left of column 0.
    std::u16string_view shown = std::u16string_view(h->Caption).substr(static_cast<size_t>(cut));
    headerLine_ += FullWidth ? StringToFullWidth(shown) : std::u16string(shown);
    end = std::max(end, p + length);
  }
  captionsEnd_ = static_cast<int64_t>(headerLine_.size());
}

// Other must be a different editor, because its list is cleared before this one is read. The built
// text is copied as it stands; Other's margin and tab stops are not touched and no repaint is
// requested.
void TVQEditorColumnHeaders::CopyHeadersTo(TVQEditorColumnHeaders& Other) const {
  Other.headers_.clear();
  for (const auto& h : headers_) Other.headers_.push_back(h->Clone());
  Other.headerLine_ = headerLine_;
  Other.captionsEnd_ = captionsEnd_;
  Other.lineFullWidth_ = lineFullWidth_;
  Other.ruler_ = ruler_;
  Other.RulerOrigin = RulerOrigin;
}

// ---- Ruler numbering ----

std::u16string TVQEditorColumnHeaders::RulerText(int64_t From, int64_t Count) const {
  std::u16string out;
  if (Count <= 0) return out;
  out.reserve(static_cast<size_t>(Count));
  const int64_t n = std::max(1, ruler_);
  // Every column whose number is a multiple of n starts that number's digits (or an "X" when they need more than
  // n columns); the other columns hold the fill character.
  int64_t numbered = INT64_MIN;
  std::u16string digits;
  for (int64_t m = From; m < From + Count; ++m) {
    const int64_t number = m + RulerOrigin;
    // Rounds down for negative numbers too: with n = 10, -3 gives -10, where a plain remainder
    // would give 0, a multiple to the right of the column.
    const int64_t multiple = number - ((number % n) + n) % n;
    const int64_t at = multiple - RulerOrigin;  // the column of that multiple
    char16_t c = FillChar();
    // A number that would start under the captions is left out whole, so no stray trailing digit
    // follows a caption. Otherwise, with origin 1 and n = 10, column 9 shows "1" and column 10
    // shows "0".
    if (at >= captionsEnd_) {
      if (multiple != numbered) {
        numbered = multiple;
        const std::string d = std::to_string(multiple);
        digits.assign(d.begin(), d.end());
        if (static_cast<int64_t>(digits.size()) > n) digits = u"X";
      }
      if (m - at < static_cast<int64_t>(digits.size())) c = digits[static_cast<size_t>(m - at)];
    }
    out += c;
  }
  return FullWidth ? StringToFullWidth(out) : out;
}

// Appends only the missing columns: a line of 40 asked for 100 gets RulerText(40, 60). Captions
// are stored already, so the start is never before captionsEnd_.
void TVQEditorColumnHeaders::ExtendHeaderLine(int64_t Columns) {
  if (ruler_ < 1) return;
  const int64_t target = std::min(Columns, kMaxStoredRuler);
  const auto size = static_cast<int64_t>(headerLine_.size());
  if (size < target) headerLine_ += RulerText(size, target - size);
}

// ---- Painting ----

void TVQEditorColumnHeaders::ApplyFontMetrics() {
  TVQEditorSyntax::ApplyFontMetrics();
  // Full-width metrics switched on or off: the fill characters and captions change their forms.
  if (ruler_ != 0 && lineFullWidth_ != FullWidth) BuildHeaderLine();
  const int height = HeaderLineHeight();
  // An unchanged height leaves the caret clipping alone; a new one moves the text area's upper
  // edge, so each shown view gets its clip rectangle again.
  if (height == TopMargin) return;
  TopMargin = height;
  for (int v = 0; v < kViewCount; ++v)
    if (ViewShown(static_cast<TAlternateView>(v))) SetCaretClipRect(*Views[v]);
}

void TVQEditorColumnHeaders::PaintColumnHeaders() {
  const TAlternateView view = PaintView;
  TVQEditorView* w = ViewWindow(view);
  const QRect strip = HeaderStrip(view);
  if (!w || strip.isEmpty()) return;
  TPaintRectScope scope(*w, strip);
  const QColor background = MarginBackground(*w);
  // Columns have no fixed place in a proportional font, and a zero CharWidth would divide by zero
  // below.
  if (!FixedPitch || CharWidth == 0) {
    w->FillRect(strip, background);
    return;
  }
  const QRect& tr = w->TextRect;
  const int cw = CharWidth;
  const int textLeft = tr.left() + LeftMargin, textRight = tr.left() + tr.width() - RightMargin;
  const int scroll = ScrollX[view];
  if (textRight > textLeft) {
    // Columns first..end-1 are (partly) visible.
    const int64_t first = scroll / cw;
    // Rounded up to include a column cut at the right edge: with cw 8, scroll 20 and a 100 pixel
    // text area, first is 2 and end is 15, and drawing starts 4 pixels left of textLeft.
    const int64_t end = (static_cast<int64_t>(scroll) + (textRight - textLeft) + cw - 1) / cw;
    ExtendHeaderLine(end);
    const auto stored = static_cast<int64_t>(headerLine_.size());
    std::u16string text;
    if (first < stored)
      text = headerLine_.substr(static_cast<size_t>(first), static_cast<size_t>(std::min(end, stored) - first));
    // Columns past the stored text are made up for this paint only: numbers beyond
    // kMaxStoredRuler, or fill characters when only captions are shown.
    const int64_t restFrom = std::max(first, stored);
    if (restFrom < end) {
      if (ruler_ >= 1)
        text += RulerText(restFrom, end - restFrom);
      else
        text.append(static_cast<size_t>(end - restFrom), FillChar());
    }
    TPaintRectScope textPart(*w, QRect(textLeft, tr.top(), textRight - textLeft, LineHeight));
    const int x = textLeft - scroll + static_cast<int>(first) * cw;
    w->PaintTextSpaced(QPoint(x, tr.top()), QSize(static_cast<int>(end - first) * cw, LineHeight), cw,
                       FontStyleIndex(w->font().bold(), w->font().italic()), background, MarginText(*w), text);
  }
  // Below the line (the line spacing) and over the line-number margins: the margin colour.
  if (strip.height() > LineHeight)
    w->FillRect(QRect(tr.left(), tr.top() + LineHeight, tr.width(), strip.height() - LineHeight), background);
  // Filled after the text, which may begin left of textLeft when the view is scrolled by part of a
  // column.
  if (LeftMargin > 0) w->FillRect(QRect(tr.left(), tr.top(), LeftMargin, strip.height()), background);
  if (RightMargin > 0) w->FillRect(QRect(textRight, tr.top(), RightMargin, strip.height()), background);
}

void TVQEditorColumnHeaders::PaintRect(const QRect& Rect, TAlternateView View) {
  TVQEditorView* w = ViewWindow(View);
  if (!w) return;
  QRect rect = Rect;
  const QRect strip = HeaderStrip(View);
  if (!strip.isEmpty() && rect.intersects(strip)) {
    PaintView = View;
    PaintColumnHeaders();
  }
  if (!strip.isEmpty() && rect.top() <= strip.bottom()) {
    // QRect::bottom() is the last row inside the strip, so the text starts one below it. A
    // rectangle lying wholly in the strip becomes empty and ends here.
    rect.setTop(strip.bottom() + 1);
    if (rect.isEmpty()) return;
  }
  TVQEditorSyntax::PaintRect(rect, View);
}

void TVQEditorColumnHeaders::PaintBlankRect(const QRect& Rect, TAlternateView View) {
  TVQEditorView* w = ViewWindow(View);
  if (!w) return;
  TPaintRectScope scope(*w, Rect);
  const QRect& tr = w->TextRect;
  const QRect left(tr.left(), Rect.top(), LeftMargin, Rect.height());
  const QRect right(tr.left() + tr.width() - RightMargin, Rect.top(), RightMargin, Rect.height());
  const QRect text(tr.left() + LeftMargin, Rect.top(), tr.width() - LeftMargin - RightMargin, Rect.height());
  if (LeftMargin > 0) w->FillRect(left.intersected(Rect), MarginBackground(*w));
  if (RightMargin > 0) w->FillRect(right.intersected(Rect), MarginBackground(*w));
  const QRect textPart = text.intersected(Rect);
  if (textPart.isEmpty()) return;
  w->FillRect(textPart, w->palette().color(QPalette::Base));
  // PaintFullMarkers knows its view only through PaintView, so the value is swapped for the call
  // and then put back.
  const TAlternateView painting = PaintView;
  PaintView = View;
  PaintFullMarkers(textPart);
  PaintView = painting;
}

// The inherited painting comes first, or it could cover the markers.
void TVQEditorColumnHeaders::PaintLineEnd(const QRect& Rect) {
  TVQEditorSyntax::PaintLineEnd(Rect);
  PaintFullMarkers(Rect);
}

void TVQEditorColumnHeaders::PaintFullMarkers(const QRect& Rect) {
  TVQEditorView* w = ViewWindow(PaintView);
  if (!w || !FixedPitch || CharWidth == 0) return;
  const int64_t left = w->TextRect.left() + LeftMargin - ScrollX[PaintView];
  for (const auto& h : headers_) {
    if (!h->FullMarker || !UsableHeader(*h)) continue;
    const int64_t x = left + static_cast<int64_t>(CharWidth) * (h->Col - RulerOrigin);
    // Both edges count, as QRect::right() is the last pixel inside; x is narrowed to int only once
    // it is known to lie in Rect.
    if (x >= Rect.left() && x <= Rect.right()) w->PaintMarginLine(static_cast<int>(x));
  }
}
