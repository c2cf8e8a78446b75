// The editor's own text cursors: a bar, a bar with a flag, a block, a lower half block and an underline, each
// steady, blinking or alternating between two colours, and the platform-style caret.
//
// A caret knows its rectangle in window coordinates (the editor's caret rectangle), whether it is meant to be
// visible and whether its shape is on the screen. Painting follows the window's paint cycle: a window attaches a
// caret with a RepaintCallback (its "repaint this area"), so that drawing or erasing the caret outside a paint
// asks for a repaint of the caret's area, and inside a paint (BeginPaint ... EndPaint with Painter set) the
// shape is drawn on top of what the window painted. Without a callback a caret draws straight onto an image
// canvas and keeps the pixels under its shape to put them back (tests and previews use this).
//
// Every caret also keeps ImeRect, a one-pixel-wide rectangle at its reference line while it is visible in a
// window: the window reports it as the input-method cursor rectangle, so composition windows follow the caret.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>

class QPainter;
class QWidget;

class TVQCaret : public QObject {
 public:
  explicit TVQCaret(QObject* Owner = nullptr);
  ~TVQCaret() override;

  bool WasVisible = false;     // Visible as it was at BeginPaint
  bool Drawn = false;          // the shape is on the screen
  QRect ClipRect;              // the window's caret clipping rectangle; empty = no clipping
  QRect Rect;                  // the caret rectangle in window coordinates
  bool BetweenChars = true;    // stands between characters (False: covers a character cell)
  bool RightEdge = false;      // the reference line is the rectangle's right edge (right-to-left text)
  bool Visible = false;        // meant to be visible
  bool WinCaret = true;        // keep the input-method cursor rectangle at the caret
  QWidget* Control = nullptr;  // the window the caret belongs to (not owned)
  QRect ImeRect;               // the input-method cursor rectangle; null while there is none

  virtual void Draw() = 0;
  virtual void Erase() = 0;
  virtual void SetVisible(bool V);
  virtual void SetPosition(const QRect& R, bool RightEdge);
  virtual void EndPaint();
  virtual void BeginPaint();
  virtual void Detach();

  void Hide() { SetVisible(false); }
  void Show() { SetVisible(true); }
  // A change of window hides the caret first.
  void SetControl(QWidget* C);

 protected:
  // The reference line: the rectangle's right edge for right-to-left text, else its left edge.
  int ReferenceX() const { return RightEdge ? Rect.x() + Rect.width() : Rect.x(); }
  void SetImeRect(const QRect& R);
};

enum TCaretShape { csBar, csFlag, csSquare, csHalf, csBottom };
enum TCaretBehaviour { cbSteady, cbBlinking, cbAlternating };

constexpr int kCaretBlinkInterval = 500;  // ms, blinking and alternating carets

// A caret that paints its shape itself (the steady behaviour; the blinking and alternating ones derive).
class TVQCaretPainted : public TVQCaret {
 public:
  using TRepaintCallback = std::function<void(TVQCaret& Caret, const QRect& Area)>;

  TVQCaretPainted(TCaretShape Shape, QObject* Owner);

  const TCaretShape Shape;
  TRepaintCallback RepaintCallback;  // set by the window: the caret keeps no background but asks for repaints
  QPainter* Painter = nullptr;       // the window's painter while it paints (between BeginPaint and EndPaint)
  bool HasArea = false;              // the last Draw produced a non-empty area
  QImage Background;                 // the pixels under the shape (image canvas only)
  QRect DrawRect;                    // the area actually drawn

  QImage* Canvas() const { return canvas_; }
  // An image to draw on directly (not owned); a change of canvas hides the caret first.
  void SetCanvas(QImage* C);

  QColor Color() const { return color_; }
  virtual void SetColor(const QColor& C);
  int Width() const { return width_; }
  void SetWidth(int W) {
    Reshape([&] { width_ = W; });
  }
  int FlagSize() const { return flagSize_; }
  void SetFlagSize(int F) { flagSize_ = F; }  // takes effect at the next Draw
  bool Below() const { return below_; }
  void SetBelow(bool B) {
    Reshape([&] { below_ = B; });
  }
  int Height() const { return height_; }
  void SetHeight(int H) {
    Reshape([&] { height_ = H; });
  }

  // The shape's rectangle for the current Rect and clip; empty when nothing is to be drawn.
  QRect ShapeRect() const;

  void Draw() override;
  void Erase() override;
  void BeginPaint() override;
  void EndPaint() override;
  void Detach() override;

 protected:
  // Draws the shape on DrawRect: at once on the painter or image canvas, or by asking the window to repaint.
  virtual void DrawShape();
  virtual QColor ShapeColor() const { return color_; }
  void PaintShape(QPainter& P) const;
  // Erase, change, Draw when drawn; only change otherwise.
  void Reshape(const std::function<void()>& Change);

  QColor color_ = Qt::black;

 private:
  QImage* canvas_ = nullptr;
  int width_ = 2;
  int flagSize_ = 4;
  bool below_ = false;
  int height_ = 2;
};

// Shows and hides its shape every BlinkInterval while visible; a moved caret shows at once and starts a new
// blink period.
class TVQCaretBlinking : public TVQCaretPainted {
 public:
  TVQCaretBlinking(TCaretShape Shape, QObject* Owner, int Interval = kCaretBlinkInterval);
  ~TVQCaretBlinking() override;

  QTimer Timer;
  void BlinkTick();  // one timer period

  void SetColor(const QColor& C) override {
    Reshape([&] { color_ = C; });
  }
  void SetVisible(bool V) override;
  void SetPosition(const QRect& R, bool RightEdge) override;
  void Detach() override;
};

// Always shown, its colour alternating between Color and ColorAlternate every BlinkInterval.
class TVQCaretAlternating : public TVQCaretPainted {
 public:
  TVQCaretAlternating(TCaretShape Shape, QObject* Owner);

  QTimer Timer;
  bool Phase = false;
  void BlinkTick();

  QColor ColorAlternate() const { return alternate_; }
  void SetColorAlternate(const QColor& C);
  int BlinkInterval() const { return Timer.interval(); }
  void SetBlinkInterval(int Ms) { Timer.setInterval(Ms); }
  void Detach() override;

 protected:
  QColor ShapeColor() const override { return Phase ? alternate_ : color_; }

 private:
  QColor alternate_ = Qt::red;
};

// The caret of one shape and behaviour.
template <class TBehaviour, TCaretShape S>
class TVQCaretOf : public TBehaviour {
 public:
  explicit TVQCaretOf(QObject* Owner = nullptr) : TBehaviour(S, Owner) {}
};

using TVQCaretBar = TVQCaretOf<TVQCaretPainted, csBar>;
using TVQCaretFlag = TVQCaretOf<TVQCaretPainted, csFlag>;
using TVQCaretSquare = TVQCaretOf<TVQCaretPainted, csSquare>;
using TVQCaretHalf = TVQCaretOf<TVQCaretPainted, csHalf>;
using TVQCaretBottom = TVQCaretOf<TVQCaretPainted, csBottom>;
using TVQCaretBlinkingBar = TVQCaretOf<TVQCaretBlinking, csBar>;
using TVQCaretBlinkingFlag = TVQCaretOf<TVQCaretBlinking, csFlag>;
using TVQCaretBlinkingSquare = TVQCaretOf<TVQCaretBlinking, csSquare>;
using TVQCaretBlinkingHalf = TVQCaretOf<TVQCaretBlinking, csHalf>;
using TVQCaretBlinkingBottom = TVQCaretOf<TVQCaretBlinking, csBottom>;
using TVQCaretAlternatingBar = TVQCaretOf<TVQCaretAlternating, csBar>;
using TVQCaretAlternatingFlag = TVQCaretOf<TVQCaretAlternating, csFlag>;
using TVQCaretAlternatingSquare = TVQCaretOf<TVQCaretAlternating, csSquare>;
using TVQCaretAlternatingHalf = TVQCaretOf<TVQCaretAlternating, csHalf>;
using TVQCaretAlternatingBottom = TVQCaretOf<TVQCaretAlternating, csBottom>;

// The platform-style caret: a bar blinking at the desktop's cursor flash rate (steady when the desktop turns
// blinking off).
class TVQCaretWindows : public TVQCaretBlinking {
 public:
  explicit TVQCaretWindows(QObject* Owner = nullptr);
};

// A painted caret of a shape and behaviour, owned by Owner.
TVQCaretPainted* NewPaintedCaret(TCaretShape Shape, TCaretBehaviour Behaviour, QObject* Owner);
