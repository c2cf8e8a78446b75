// The printer view's painting primitives (on the printer, or mapped into the preview), the preview's own paint
// and the margin guides that the mouse drags (see VQEditPrinter.h).
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "editorservices/VQEditPrinter.h"
#include "platform/scopeguard.h"

namespace edsvc {

namespace {

bool Transparent(const QColor& C) { return C == QColor(Qt::transparent); }

}  // namespace

// One inch gives "2.54 cm; 1.00 in". The decimal sign is a point in every locale, because asprintf
// formats without one.
QString TVQEditorPrinter::MarginHintText(double Inches) {
  return QString::asprintf("%.2f cm; %.2f in", Inches * 2.54, Inches);
}

// ---- Fonts of the canvases ----

QFont TVQEditorPrinter::CanvasFont(TFontStyleIndex Style) const {
  QFont f = font();
  // A font set in pixels reports a point size of -1. It is converted at 96 pixels per inch, so 16
  // pixels become 12 points; the zoom below and the halving in PaintGlyph both calculate with
  // points.
  if (f.pointSizeF() <= 0) f.setPointSizeF(std::max(1, f.pixelSize()) * 72.0 / 96.0);
  // Bit 0 of the style is bold and bit 1 is italic, so style 3 is both.
  f.setBold((Style & 1) != 0);
  f.setItalic((Style & 2) != 0);
  // On the printer the full point size stays. In the preview the scaled size is cut to whole
  // points and never falls below 1: 10 points at zoom 85 give 8.5, hence 8.
  if (canvasKind_ == TCanvas::Preview) {
    // The preview's font follows the zoom; the characters are placed by the printer's widths all the same.
    f.setPointSizeF(std::max(1.0, std::trunc(f.pointSizeF() * zoom_ / 100.0)));
  }
  return f;
}

// ---- Primitives ----

void TVQEditorPrinter::BeginPaintRect(const QRect&) { ++paintDepth_; }

void TVQEditorPrinter::EndPaintRect() {
  if (paintDepth_ > 0) --paintDepth_;
}

void TVQEditorPrinter::GetHighlightColors(bool, bool, QColor& Background, QColor& Text, bool) {
  // Selections and highlights do not show on paper.
  Background = Qt::white;
  Text = Qt::black;
}

void TVQEditorPrinter::FillRect(const QRect& Rect, const QColor& Color) {
  // Without syntax colouring no background is filled at all, whatever its colour.
  if (canvas_ == nullptr || !syntaxColoring_ || !Color.isValid() || Transparent(Color)) return;
  // White and the palette's base colour both stand for bare paper. The first test ignores alpha,
  // the second compares the whole colour.
  if (Color.rgb() == QColor(Qt::white).rgb() || Color == palette().color(QPalette::Base)) return;
  const QRect r = Rect.intersected(clipRect_);
  if (r.isEmpty()) return;
  // Going through rgb() drops the alpha value, so a half-transparent colour is filled opaque.
  canvas_->fillRect(canvasKind_ == TCanvas::Preview ? PageRectToScreen(r) : r, QColor(Color.rgb()));
}

// PaintText, PaintTextSpaced and PaintTextDx all end here. Pos and Size are page pixels on both
// canvases and are converted just before drawing. Advances must be empty or hold one entry for
// each code unit of Text, because the loop indexes both with the same counter.
void TVQEditorPrinter::DrawPiece(const QPoint& Pos, const QSize& Size, TFontStyleIndex Style, const QColor& Background,
                                 const QColor& TextColor, std::u16string_view Text, const std::vector<int>& Advances,
                                 bool ClipToText) {
  const QRect cell(Pos, Size);
  if (canvas_ == nullptr || !cell.intersects(clipRect_)) return;
  QColor back, fore;
  PrintColors(syntaxColoring_, Background, TextColor, palette().color(QPalette::Base), palette().color(QPalette::Text),
              back, fore);
  // The test looks at the background passed in, not at the paper colour from PrintColors, so a
  // transparent piece leaves what lies beneath it untouched.
  const bool transparent = Transparent(Background);
  const bool preview = canvasKind_ == TCanvas::Preview;
  // A transparent piece from PaintText may reach beyond its cell, up to the edge of the text area,
  // so a slanted or overhanging letter is not cut off. Any other piece is cut to its own cell,
  // which also keeps its background fill from covering the neighbours.
  const QRect clipPage = transparent && ClipToText ? clipRect_ : cell.intersected(clipRect_);
  const QRect clip = preview ? PageRectToScreen(clipPage) : clipPage;
  canvas_->save();
  canvas_->setClipRect(clip);
  if (!transparent) canvas_->fillRect(clip, back);
  const QFont f = CanvasFont(Style);
  canvas_->setFont(f);
  canvas_->setPen(fore);
  // drawText wants the baseline while Pos is the top of the cell, so the ascent is added. It has
  // to be measured for the device drawn on, as the same point size has different pixel heights on
  // screen and printer.
  const int ascent = preview ? QFontMetrics(f, this).ascent() : QFontMetrics(f, printer_).ascent();
  const int baseline = (preview ? PageToScreen(Pos).y() : Pos.y()) + ascent;
  // Only the printer canvas gets here with text, since PaintText fills the advances for the
  // preview; that is why Pos.x() needs no conversion.
  if (Advances.empty()) {
    canvas_->drawText(Pos.x(), baseline, QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size())));
  } else {
    // Each character where the printer's widths put it: a surrogate pair and the marks after a character are
    // drawn with it.
    int x = Pos.x();
    // x runs in page pixels and is converted afresh for each character, so rounding to screen
    // pixels does not add up along the line.
    for (size_t i = 0; i < Text.size();) {
      size_t j = i + 1;
      // A high surrogate without its partner is drawn alone. The loop after this joins only marks
      // whose advance is 0; a mark with a width of its own is drawn as a separate character.
      if (QChar::isHighSurrogate(Text[i]) && j < Text.size() && QChar::isLowSurrogate(Text[j])) ++j;
      while (j < Text.size() && IsCombiningMark(Text[j]) && Advances[j] == 0) ++j;
      const int drawX = preview ? PageToScreen(QPoint(x, 0)).x() : x;
      canvas_->drawText(drawX, baseline, QString::fromUtf16(Text.data() + i, static_cast<qsizetype>(j - i)));
      // Every unit of the group counts, so a surrogate pair with advances of 60 and 60 moves x by
      // 120.
      for (size_t k = i; k < j; ++k) x += Advances[k];
      i = j;
    }
  }
  canvas_->restore();
}

void TVQEditorPrinter::PaintText(const QPoint& Pos, const QSize& Size, TFontStyleIndex Style, const QColor& Background,
                                 const QColor& TextColor, std::u16string_view Text) {
  // Stays empty on the printer, where DrawPiece then draws the whole piece in one call with the
  // font's own spacing.
  std::vector<int> advances;
  if (canvasKind_ == TCanvas::Preview) {
    // The preview places each character by the printer's cached widths, never by the screen's.
    TFontMetricsArray& table = GetWidthTable((Style & 1) != 0, (Style & 2) != 0);
    advances.reserve(Text.size());
    for (char16_t c : Text) advances.push_back(MeasureCharWidth(table, c, Style));
  }
  DrawPiece(Pos, Size, Style, Background, TextColor, Text, advances, true);
}

void TVQEditorPrinter::PaintTextSpaced(const QPoint& Pos, const QSize& Size, int UnitWidth, TFontStyleIndex Style,
                                       const QColor& Background, const QColor& TextColor, std::u16string_view Text) {
  // Every code unit gets the same width, combining marks included; PaintTextDx differs in giving
  // marks none.
  DrawPiece(Pos, Size, Style, Background, TextColor, Text, std::vector<int>(Text.size(), UnitWidth), false);
}

void TVQEditorPrinter::PaintTextDx(const QPoint& Pos, const QSize& Size, int UnitWidth, TFontStyleIndex Style,
                                   const QColor& Background, const QColor& TextColor, std::u16string_view Text) {
  std::vector<int> advances(Text.size(), UnitWidth);
  // The zero makes DrawPiece draw a mark together with the character before it. With a unit width
  // of 60, "e" and a combining acute get 60 and 0 and fill one cell.
  for (size_t i = 0; i < Text.size(); ++i)
    if (IsCombiningMark(Text[i])) advances[i] = 0;
  DrawPiece(Pos, Size, Style, Background, TextColor, Text, advances, false);
}

void TVQEditorPrinter::PaintGlyph(const QPoint& Pos, const QSize& Size, const QColor& Background,
                                  const QColor& TextColor, int Index) {
  // Indexed by Index; 0, 1 and anything outside 0 to 7 show question marks.
  static const char* const kLetters[] = {"??", "??", "LF", "CR", "FF", "NL", "LS", "PS"};
  const QRect cell(Pos, Size);
  if (canvas_ == nullptr || !cell.intersects(clipRect_)) return;
  const bool preview = canvasKind_ == TCanvas::Preview;
  const QRect box = preview ? PageRectToScreen(cell) : cell;
  const char* letters = Index >= 0 && Index < 8 ? kLetters[Index] : kLetters[0];
  canvas_->save();
  canvas_->setClipRect(box);
  if (!Transparent(Background)) canvas_->fillRect(box, Background.isValid() ? Background : QColor(Qt::white));
  // Half the font's size, so that the two letters fit one cell diagonally.
  QFont f = CanvasFont(0);
  // The size from CanvasFont already includes the zoom, so this halves what is on the canvas.
  // Halves round up and 1 point is the least: 11 points give 6.
  f.setPointSizeF(std::max(1.0, std::trunc(f.pointSizeF() / 2 + 0.5)));
  canvas_->setFont(f);
  canvas_->setPen(TextColor.isValid() ? TextColor : QColor(Qt::black));
  const int ascent = preview ? QFontMetrics(f, this).ascent() : QFontMetrics(f, printer_).ascent();
  canvas_->drawText(box.left(), box.top() + ascent, QString(QChar(letters[0])));
  // The second letter starts at the middle of the cell, rounded up: in a box 15 pixels wide it
  // begins 8 pixels from the left.
  canvas_->drawText(box.left() + (box.width() + 1) / 2, box.top() + (box.height() + 1) / 2 + ascent,
                    QString(QChar(letters[1])));
  canvas_->restore();
}

void TVQEditorPrinter::PaintGlyphPieces(const QRect& Row, const std::vector<TGlyphPiece>& Pieces) {
  if (canvas_ == nullptr || Pieces.empty()) return;
  const QRect row = Row.intersected(clipRect_);
  if (row.isEmpty()) return;
  canvas_->save();
  // Shaped glyphs are positioned in page pixels: the preview scales them onto the screen.
  if (canvasKind_ == TCanvas::Preview)
    canvas_->scale(zoom_ * 96.0 / (geo_.DpiX * 100.0), zoom_ * 96.0 / (geo_.DpiY * 100.0));
  // The clip is set after the scaling, so Row and each Part are page pixels on both canvases. At
  // 600 dpi and zoom 50 the scale is 0.08, and 600 page pixels become 48 on the screen.
  canvas_->setClipRect(row, Qt::IntersectClip);
  for (const TGlyphPiece& p : Pieces) {
    if (!p.Runs) continue;
    // Each piece has its own saved state. Clips only intersect here, so without the restore one
    // piece's Part would narrow all the pieces after it.
    canvas_->save();
    if (!p.Part.isEmpty()) canvas_->setClipRect(p.Part, Qt::IntersectClip);
    QColor back, fore;
    // The background is given as white because none is filled here; white glyphs therefore come
    // out black instead of vanishing.
    PrintColors(syntaxColoring_, QColor(Qt::white), p.Color, palette().color(QPalette::Base),
                palette().color(QPalette::Text), back, fore);
    canvas_->setPen(fore);
    for (const QGlyphRun& g : *p.Runs) canvas_->drawGlyphRun(QPointF(p.Origin), g);
    canvas_->restore();
  }
  canvas_->restore();
}

// ---- The preview ----

void TVQEditorPrinter::paintEvent(QPaintEvent*) {
  // The canvas fields and clipRect_ exist once for both canvases. A preview paint during a job
  // would overwrite them and then clear them under the page being printed.
  if (printing_) return;
  QPainter p(this);
  const QSize size = PreviewSize();
  const int w = size.width() - 5, h = size.height() - 5;
  p.fillRect(rect(), palette().color(QPalette::Window));
  // The sheet with a shadow at its right and bottom edges.
  const QColor shadow = palette().color(QPalette::Dark);
  p.fillRect(QRect(w, 5, 5, h), shadow);
  p.fillRect(QRect(5, h, w, 5), shadow);
  p.fillRect(QRect(0, 0, w, h), Qt::white);
  p.setPen(Qt::black);
  // The one-pixel outline of drawRect covers one pixel more than the given size, so the size is
  // reduced to keep the border on the sheet.
  p.drawRect(QRect(0, 0, w - 1, h - 1));
  const QRect text = PageRectToScreen(PageTextRect());
  // While a margin is dragged the lines are still wrapped for the old margins, so only the sheet
  // and the guides are shown. The page check also guarantees that pageStarts_ has the entry after
  // the current page.
  if (Editor != nullptr && dragMargin_ == pmNone && page_ >= 1 && page_ <= pageCount_) {
    canvas_ = &p;
    canvasKind_ = TCanvas::Preview;
    clipRect_ = TextRect;
    // Resets the canvas however the block is left. canvas_ points to the local painter, and
    // InPaint() and the primitives go by whether it is null.
    struct TEnd {
      TVQEditorPrinter& V;
      ~TEnd() {
        V.canvas_ = nullptr;
        V.canvasKind_ = TCanvas::None;
      }
    } end{*this};
    Editor->PaintLinesForPrint(pageStarts_[static_cast<size_t>(page_ - 1)], pageStarts_[static_cast<size_t>(page_)] - 1,
                               onlyVisible_);
  }
  if (draggableMargins_) {
    p.setClipping(false);
    p.setPen(QPen(Qt::blue, 1, Qt::DotLine));
    // The guides lie just outside the text. The right and bottom edges are computed from the width
    // and height because QRect::right() and bottom() are one pixel less.
    const int l = text.left() - 1, r = text.left() + text.width() + 1;
    const int t = text.top() - 1, b = text.top() + text.height() + 1;
    p.drawLine(l, 0, l, h);
    p.drawLine(r, 0, r, h);
    p.drawLine(0, t, w, t);
    p.drawLine(0, b, w, b);
  }
}

// Each zone is five pixels wide and centred on the guide that paintEvent draws: with the text
// starting at x 100 the guide is at 99 and the zone is 97 to 101. A zone runs the full length of
// its guide, and where two cross, the left and right margins win.
int TVQEditorPrinter::MarginAtPoint(const QPoint& P) const {
  const QRect text = PageRectToScreen(PageTextRect());
  const int left = text.left(), right = text.left() + text.width();
  const int top = text.top(), bottom = text.top() + text.height();
  if (P.x() >= left - 3 && P.x() <= left + 1) return pmLeft;
  if (P.x() >= right - 1 && P.x() <= right + 3) return pmRight;
  if (P.y() >= top - 3 && P.y() <= top + 1) return pmTop;
  if (P.y() >= bottom - 1 && P.y() <= bottom + 3) return pmBottom;
  return pmNone;
}

void TVQEditorPrinter::ShowMarginHint(double Inches, const QPoint& At) {
  hint_ = MarginHintText(Inches);
  setToolTip(hint_);
  QToolTip::showText(mapToGlobal(At + QPoint(10, 10)), hint_, this);
}

void TVQEditorPrinter::HideMarginHint() {
  // hideText acts on the whole application's tooltip, so it is called only if this view has shown
  // a hint. Otherwise every mouse move would close tooltips of other widgets.
  if (!hint_.isEmpty()) QToolTip::hideText();
  hint_.clear();
  setToolTip(QString());
}

void TVQEditorPrinter::mousePressEvent(QMouseEvent* Event) {
  // A press away from the guides yields pmNone and starts no drag.
  if (Event->button() == Qt::LeftButton && draggableMargins_) dragMargin_ = MarginAtPoint(Event->position().toPoint());
  Event->accept();
}

// Qt sends the second press of a quick pair as a double click; passing it on lets that press start
// a drag too.
void TVQEditorPrinter::mouseDoubleClickEvent(QMouseEvent* Event) { mousePressEvent(Event); }

void TVQEditorPrinter::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint pos = Event->position().toPoint();
  if (dragMargin_ == pmNone) {
    const int zone = draggableMargins_ ? MarginAtPoint(pos) : pmNone;
    if (zone == pmNone) {
      setCursor(Qt::ArrowCursor);
      HideMarginHint();
    } else {
      setCursor(zone == pmLeft || zone == pmRight ? Qt::SplitHCursor : Qt::SplitVCursor);
      // The margin codes 1 to 4 follow the order of margins_, hence the index one lower.
      ShowMarginHint(margins_[zone - 1], pos);
    }
    hoverMargin_ = zone;
  } else {
    // The margin follows the mouse within the printable area, keeping an inch of text between the margins.
    const int dpiX = geo_.DpiX, dpiY = geo_.DpiY;
    switch (dragMargin_) {
      case pmLeft: {
        // On a sheet of 5100 pixels at 600 dpi with a right margin of 1 inch the limit is 5100 -
        // 600 - 600 = 3900, a left margin of 6.5 inches.
        const int hi = geo_.PhysicalWidth - dpiX - static_cast<int>(std::trunc(dpiX * margins_[2]));
        // The printable edge is applied last, so it wins if the two limits ever cross.
        const int x = std::max(geo_.PrintableLeft(), std::min(PageX(pos.x()), hi));
        margins_[0] = static_cast<double>(x) / dpiX;
        break;
      }
      case pmRight: {
        const int lo = dpiX + static_cast<int>(std::trunc(dpiX * margins_[0]));
        const int x = std::min(geo_.PrintableRight(), std::max(PageX(pos.x()), lo));
        // x counts from the left edge of the sheet but the margin from the right one: 4500 on a
        // 5100-pixel sheet at 600 dpi is 1 inch.
        margins_[2] = static_cast<double>(geo_.PhysicalWidth - x) / dpiX;
        break;
      }
      case pmTop: {
        const int hi = geo_.PhysicalHeight - dpiY - static_cast<int>(std::trunc(dpiY * margins_[3]));
        const int y = std::max(geo_.PrintableTop(), std::min(PageY(pos.y()), hi));
        margins_[1] = static_cast<double>(y) / dpiY;
        break;
      }
      case pmBottom: {
        const int lo = dpiY + static_cast<int>(std::trunc(dpiY * margins_[1]));
        const int y = std::min(geo_.PrintableBottom(), std::max(PageY(pos.y()), lo));
        margins_[3] = static_cast<double>(geo_.PhysicalHeight - y) / dpiY;
        break;
      }
      default: break;
    }
    ShowMarginHint(margins_[dragMargin_ - 1], pos);
    update();
  }
  if (OnMouseMoved) OnMouseMoved(*this, *Event);
  Event->accept();
}

void TVQEditorPrinter::mouseReleaseEvent(QMouseEvent* Event) {
  Event->accept();
  if (dragMargin_ == pmNone) return;
  // Cleared before the repaint, since paintEvent leaves the text out while a drag is active. The
  // text rectangle must be renewed before the pages are counted from it, and the callback comes
  // last so that it finds the new page count.
  dragMargin_ = pmNone;
  UpdateTextRect();
  Repaginate();
  update();
  if (OnMarginChanged) OnMarginChanged(*this);
}

void TVQEditorPrinter::leaveEvent(QEvent*) {
  setCursor(Qt::ArrowCursor);
  HideMarginHint();
}

void TVQEditorPrinter::contextMenuEvent(QContextMenuEvent* Event) { Event->ignore(); }

// Keys and the wheel belong to the preview around the view, not to the editor.
void TVQEditorPrinter::keyPressEvent(QKeyEvent* Event) { Event->ignore(); }

void TVQEditorPrinter::wheelEvent(QWheelEvent* Event) { Event->ignore(); }

// Calls QWidget directly and so skips the editor view's own event handling; the handlers
// overridden in this class are still reached.
bool TVQEditorPrinter::event(QEvent* Event) { return QWidget::event(Event); }

void TVQEditorPrinter::showEvent(QShowEvent* Event) {
  TVQEditorView::showEvent(Event);
  // Without an editor or printer metrics there is nothing to lay out. The order matters: lines are
  // laid out, then the text rectangle, and pages are built on both.
  if (Editor != nullptr && metrics_ != nullptr) {
    Editor->RecalcLayout();
    UpdateTextRect();
    Repaginate();
  }
}

void TVQEditorPrinter::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  // Until measurer_ exists there are no measurements that a new font could make stale.
  if (Event->type() != QEvent::FontChange || measurer_ == nullptr) return;
  BeginFontChange();
  // Pairs with BeginFontChange even if FontChanged throws.
  const plat::TScopeExit end([this] { EndFontChange(); });
  FontChanged();
}

}  // namespace edsvc
