// The caret family (see VQCaret.h).
#include "editor/VQCaret.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QPolygon>
#include <QStyleHints>
#include <QWidget>
#include <algorithm>

// ---- TVQCaret ----

TVQCaret::TVQCaret(QObject* Owner) : QObject(Owner) {}

TVQCaret::~TVQCaret() = default;

// The rectangle is stored even without focus, but the input method is only told to ask again while
// Control has the focus.
void TVQCaret::SetImeRect(const QRect& R) {
  ImeRect = R;
  if (Control != nullptr && Control->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void TVQCaret::SetVisible(bool V) {
  if (V == Visible) return;
  Visible = V;
  if (WinCaret && Control != nullptr) SetImeRect(V ? QRect(ReferenceX(), Rect.y(), 1, Rect.height()) : QRect());
  if (V)
    Draw();
  else
    Erase();
}

void TVQCaret::SetPosition(const QRect& R, bool RightEdge) {
  // The old shape has to go before Draw runs, because Draw overwrites DrawRect and Background, and
  // would otherwise save the old caret's pixels as background.
  if (Drawn) {
    Erase();
    Rect = R;
    this->RightEdge = RightEdge;
    Draw();
  } else {
    Rect = R;
    this->RightEdge = RightEdge;
  }
  if (WinCaret && Visible && Control != nullptr) SetImeRect(QRect(ReferenceX(), Rect.y(), 1, Rect.height()));
}

void TVQCaret::BeginPaint() {
  // EndPaint restores this value, so the two calls must be paired: a second BeginPaint in between
  // would store false and leave the caret hidden.
  WasVisible = Visible;
  if (Visible) Hide();
}

void TVQCaret::EndPaint() { SetVisible(WasVisible); }

void TVQCaret::Detach() {
  // This precedes the reset of Control, which SetImeRect needs to reach the input method. The
  // flags are then cleared directly instead of through Hide, so nothing is erased or repainted on
  // the window being left.
  if (WinCaret && Control != nullptr && Drawn) SetImeRect(QRect());
  Control = nullptr;
  Drawn = false;
  Visible = false;
}

void TVQCaret::SetControl(QWidget* C) {
  if (C == Control) return;
  // Hiding comes first, while Control still names the old window. The caret stays hidden until it
  // is shown again.
  Hide();
  Control = C;
}

// ---- TVQCaretPainted ----

TVQCaretPainted::TVQCaretPainted(TCaretShape Shape, QObject* Owner) : TVQCaret(Owner), Shape(Shape) {
  BetweenChars = Shape == csBar || Shape == csFlag;
}

void TVQCaretPainted::SetCanvas(QImage* C) {
  if (C == canvas_) return;
  // Erase puts the saved pixels back on canvas_, so it must run before the pointer changes.
  Hide();
  canvas_ = C;
}

void TVQCaretPainted::SetColor(const QColor& C) {
  color_ = C;
  if (Drawn) DrawShape();
}

void TVQCaretPainted::Reshape(const std::function<void()>& Change) {
  if (Drawn) {
    Erase();
    Change();
    Draw();
  } else {
    Change();
  }
}

// With the default width 2 and a reference line at 10, a bar covers columns 9 and 10. A flag of
// size 4 extends that to 9 through 14, or to 5 through 10 when RightEdge is set.
QRect TVQCaretPainted::ShapeRect() const {
  const bool clip = !ClipRect.isEmpty();
  switch (Shape) {
    case csBar:
    case csFlag: {
      // Width / 2 rounds toward zero; the bar straddles the reference line.
      QRect bar(ReferenceX() - width_ / 2, Rect.y(), width_, Rect.height());
      if (bar.isEmpty()) return {};
      if (clip) {
        // Widened by one pixel so that a bar at the first text column keeps its left pixel column.
        QRect inter = bar.intersected(ClipRect.adjusted(-1, 0, 0, 0));
        if (inter.isEmpty()) return {};
        if (Shape == csBar) return inter;
        // A flag takes only its vertical extent from the clip; its columns are not cut.
        bar.setTop(inter.top());
        bar.setBottom(inter.bottom());
      }
      if (Shape == csBar) return bar;
      // The flag points in the writing direction.
      if (RightEdge)
        bar.setLeft(bar.left() - flagSize_);
      else
        bar.setWidth(bar.width() + flagSize_);
      return bar;
    }
    case csSquare:
    case csHalf:
    case csBottom: {
      QRect r = Rect;
      const int bottom = Rect.y() + Rect.height();  // one past the last row
      if (Shape == csHalf) {
        // For y 20 and height 15, bottom is 35 and the top becomes 27, leaving rows 27 to 34: an
        // odd height gives the lower half the extra row.
        r.setTop((Rect.y() + bottom) / 2);
      } else if (Shape == csBottom) {
        // With bottom 35 and height 2 the line takes rows 33 and 34, or 34 and 35 when below_ is
        // set.
        int b = bottom + (below_ ? height_ / 2 : 0);
        r = QRect(Rect.x(), b - height_, Rect.width(), height_);
      }
      if (clip) r = r.intersected(ClipRect);
      return r.isEmpty() ? QRect() : r;
    }
  }
  return {};
}

void TVQCaretPainted::Draw() {
  // Set even when the area turns out empty, so that a later SetPosition draws again once the caret
  // is back inside the clip.
  Drawn = true;
  QRect r = ShapeRect();
  if (r.isEmpty()) {
    HasArea = false;
    return;
  }
  DrawRect = r;
  HasArea = true;
  if (!RepaintCallback && canvas_ != nullptr) Background = canvas_->copy(r);
  DrawShape();
}

void TVQCaretPainted::Erase() {
  // Cleared before the callback, so that a paint it triggers finds Drawn false in EndPaint and
  // leaves the shape out.
  Drawn = false;
  if (!HasArea) return;
  if (RepaintCallback) {
    RepaintCallback(*this, DrawRect);
  } else if (canvas_ != nullptr && !Background.isNull()) {
    QPainter p(canvas_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(DrawRect.topLeft(), Background);
  }
}

void TVQCaretPainted::DrawShape() {
  if (!HasArea) return;
  if (Painter != nullptr) {
    PaintShape(*Painter);
  } else if (RepaintCallback) {
    RepaintCallback(*this, DrawRect);  // the window's paint draws the shape in EndPaint
  } else if (canvas_ != nullptr) {
    QPainter p(canvas_);
    // A block inverts what is under it: drawn again (in another colour), it starts from the saved background.
    if ((Shape == csSquare || Shape == csHalf) && !Background.isNull()) {
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(DrawRect.topLeft(), Background);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    PaintShape(p);
  }
}

void TVQCaretPainted::PaintShape(QPainter& P) const {
  // P may be the window's own painter, so its pen, brush and composition mode are put back at the
  // end.
  P.save();
  P.setPen(Qt::NoPen);
  P.setBrush(ShapeColor());
  const QRect& d = DrawRect;
  if (Shape == csSquare || Shape == csHalf) {
    // A block over the character shows the character instead of hiding it: the block is drawn as the difference
    // from the colour's complement, which gives the caret's own colour on a white background and the letter's
    // complement where the letter is (inverted, for the default black caret).
    const QColor c = ShapeColor();
    // For a red caret the fill is (0, 255, 255): white below becomes (255, 0, 0), and a black
    // letter becomes (0, 255, 255).
    P.setCompositionMode(QPainter::CompositionMode_Difference);
    P.fillRect(d, QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()));
  } else if (Shape != csFlag) {
    P.fillRect(d, ShapeColor());
  } else {
    // Exclusive edges, as the shape rectangle was computed.
    const int l = d.x(), t = d.y(), r = d.x() + d.width(), b = d.y() + d.height();
    QPolygon flag;
    if (!RightEdge) {
      // The limits keep the corners inside DrawRect, the area Erase restores, even if SetFlagSize
      // raised the size since the last Draw.
      flag << QPoint(std::min(l + width_, r), t) << QPoint(std::min(l + width_ + flagSize_, r), t)
           << QPoint(std::min(l + width_, r), std::min(t + flagSize_, b));
      P.drawPolygon(flag);
      P.fillRect(QRect(l, t, width_, b - t), ShapeColor());
    } else {
      flag << QPoint(l, t) << QPoint(std::min(l + flagSize_, r), t)
           << QPoint(std::min(l + flagSize_, r), std::min(t + flagSize_, b));
      P.drawPolygon(flag);
      P.fillRect(QRect(r - width_, t, width_, b - t), ShapeColor());
    }
  }
  P.restore();
}

void TVQCaretPainted::BeginPaint() {
  // With a callback the caret stays visible during the paint, as hiding it would request another
  // repaint; EndPaint then draws it over the fresh content.
  if (!RepaintCallback) TVQCaret::BeginPaint();
}

void TVQCaretPainted::EndPaint() {
  if (!RepaintCallback) {
    TVQCaret::EndPaint();
    return;
  }
  if (Drawn && HasArea && Painter != nullptr) PaintShape(*Painter);
}

void TVQCaretPainted::Detach() {
  TVQCaret::Detach();
  canvas_ = nullptr;
}

// ---- TVQCaretBlinking ----

TVQCaretBlinking::TVQCaretBlinking(TCaretShape Shape, QObject* Owner, int Interval) : TVQCaretPainted(Shape, Owner) {
  Timer.setInterval(Interval);
  connect(&Timer, &QTimer::timeout, this, [this] { BlinkTick(); });
}

TVQCaretBlinking::~TVQCaretBlinking() {
  Timer.stop();
  // Unless Detach ran earlier, this may still erase, so the canvas or whatever the callback uses
  // must be alive here.
  Hide();
}

void TVQCaretBlinking::BlinkTick() {
  // Blinking toggles Drawn and leaves Visible alone, so ImeRect stays put during the dark phase.
  if (!Visible) return;
  if (Drawn)
    Erase();
  else
    Draw();
}

void TVQCaretBlinking::SetVisible(bool V) {
  if (V == Visible) return;
  Visible = V;
  if (WinCaret && Control != nullptr) SetImeRect(V ? QRect(ReferenceX(), Rect.y(), 1, Rect.height()) : QRect());
  // A zero interval (blinking turned off by the desktop) keeps the caret steady.
  if (V && Timer.interval() > 0)
    Timer.start();
  else
    Timer.stop();
  // A caret hidden in its dark phase is already erased, and a second Erase would only repeat the
  // restore or repaint.
  if (V != Drawn) {
    if (V)
      Draw();
    else
      Erase();
  }
}

void TVQCaretBlinking::SetPosition(const QRect& R, bool RightEdge) {
  // Stopping and restarting the timer gives each new position a full period, so a caret that keeps
  // moving does not blink out.
  Timer.stop();
  TVQCaretPainted::SetPosition(R, RightEdge);
  if (Visible) {
    if (!Drawn) Draw();
    if (Timer.interval() > 0) Timer.start();
  }
}

void TVQCaretBlinking::Detach() {
  Timer.stop();
  TVQCaretPainted::Detach();
}

// ---- TVQCaretAlternating ----

TVQCaretAlternating::TVQCaretAlternating(TCaretShape Shape, QObject* Owner) : TVQCaretPainted(Shape, Owner) {
  Timer.setInterval(kCaretBlinkInterval);
  connect(&Timer, &QTimer::timeout, this, [this] { BlinkTick(); });
  Timer.start();
}

void TVQCaretAlternating::BlinkTick() {
  // No Erase is needed: the same DrawRect is painted again, and ShapeColor picks the colour from
  // Phase.
  Phase = !Phase;
  if (Drawn) DrawShape();
}

void TVQCaretAlternating::SetColorAlternate(const QColor& C) {
  alternate_ = C;
  if (Drawn) DrawShape();
}

void TVQCaretAlternating::Detach() {
  Timer.stop();
  TVQCaretPainted::Detach();
}

// ---- TVQCaretWindows ----

TVQCaretWindows::TVQCaretWindows(QObject* Owner)
    : TVQCaretBlinking(csBar, Owner, std::max(0, QGuiApplication::styleHints()->cursorFlashTime() / 2)) {}

// Owner becomes the QObject parent and deletes the caret; with a null Owner the caller has to.
TVQCaretPainted* NewPaintedCaret(TCaretShape Shape, TCaretBehaviour Behaviour, QObject* Owner) {
  switch (Behaviour) {
    case cbBlinking: return new TVQCaretBlinking(Shape, Owner);
    case cbAlternating: return new TVQCaretAlternating(Shape, Owner);
    case cbSteady: break;
  }
  return new TVQCaretPainted(Shape, Owner);
}
