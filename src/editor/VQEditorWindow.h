// The interactive editor window: TVQEditorView puts an editor model on screen with its carets, colours, text
// rectangle, font metrics and the painting primitives that the text and hex editors call while they paint.
//
// Painting happens only in paintEvent: a caret drawn or erased outside a paint asks for a repaint of its area
// (update), and "paint these lines now" is an update of their rectangle. During paintEvent the window hides its
// carets for painting (BeginPaint), fills the area outside the text rectangle, lets the editor paint the rest
// through the primitives (on the painter of this paint), and draws the carets again on top (EndPaint). The
// primitives are virtual so that a printer view and a recording test view can stand in.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <functional>
#include <memory>
#include <string_view>

#include "editor/VQCaret.h"
#include "editor/VQEditView.h"
#include "editor/VQFontMetrics.h"

class QPainter;

class TVQEditorView : public TVQEditorBaseView {
 public:
  using TNotifyEvent = std::function<void(TVQEditorView& Sender)>;

  explicit TVQEditorView(QWidget* Parent = nullptr);
  ~TVQEditorView() override;

  // Creates the editor through CreateEditor and links this window as its main view. A separate step because a
  // constructor cannot reach the derived class's factory.
  void InitEditor();

  // ---- Colours (an invalid colour stands for the default: the font colour for text, the window colour else).
  TVQEditorActiveLineHighlight ActiveLineHighlight = alhNever;
  QColor ActiveLineColor = QColor(0xA6, 0xCA, 0xF0), ActiveLineTextColor;
  QColor MarginLineColor, PageBreakColor;  // invalid: the palette's highlight colour
  QColor SearchRangeColor = QColor(0xD3, 0xE5, 0xF8), SearchRangeTextColor = Qt::black;
  QColor SelectionColor, SelectionTextColor;  // invalid: the palette's highlight colours

  // ---- Behaviour.
  int CaretFollowsScroll = 1;  // 0 never, 1 keyboard scrolling, 2 also scroll bars, wheel and resizing
  bool DragEnabled = true;
  bool ZoomWithWheel = false;
  bool CaretBetweenChars = true;
  TNotifyEvent OnCaretMoved, OnDataChanged, OnModeChanged, OnScrolled, OnSelectionMoved;

  // ---- Carets (not owned).
  TVQCaret* Caret() const { return caret_; }
  TVQCaret* CaretGhost() const { return ghost_; }
  void SetCaret(TVQCaret* C) { Attach(caret_, ghost_, C); }
  void SetCaretGhost(TVQCaret* C) { Attach(ghost_, caret_, C); }
  void SetCaretClip(const QRect& Rect) override;
  virtual void SetCaretRect(const QRect& Rect, bool RightEdge);

  // ---- Text rectangle: (4, 2) to 3 pixels inside the right and bottom edges, at least 50 x 5.
  virtual void UpdateTextRect();
  bool ActiveLineVisible() const;

  // ---- Font metrics of the window font, shared with every window of the same face and size.
  TFontMetrics* Metrics() const { return metrics_; }
  void UpdateFontMetrics();
  // Ctrl + wheel: the point size changes by Step * max(1, size / 10); a pixel-sized font by Step pixels.
  void ZoomFont(int Step);
  virtual int MeasureCharWidth(TFontMetricsArray& Table, char16_t Ch, TFontStyleIndex Style);
  virtual TFontMetricsArray& GetWidthTable(bool Bold, bool Italic);
  virtual int MeasureCharOverhang(TFontMetricsOverhangArray& Table, char16_t Ch, TFontStyleIndex Style);
  virtual TFontMetricsOverhangArray* GetOverhangTable(bool Bold, bool Italic);
  virtual QSize TextExtent(std::u16string_view Text);
  virtual int TextWidth(std::u16string_view Text, TFontStyleIndex Style);
  virtual int TextWidthOverhang(std::u16string_view Text, TFontStyleIndex Style, int& Overhang);

  // ---- Painting primitives: valid while the window paints (Painter() set).
  QPainter* Painter() const { return painter_; }
  QRect PaintRectArea() const { return paintRect_; }
  virtual void GetHighlightColors(bool Selected, bool InSearchRange, QColor& Background, QColor& Text,
                                  bool IsActiveLine);
  virtual void FillRect(const QRect& Rect, const QColor& Color);
  virtual void PaintMarginLine(int X);
  virtual void PaintPageBreak(int Y);
  virtual void PaintText(const QPoint& Pos, const QSize& Size, TFontStyleIndex Style, const QColor& Background,
                         const QColor& TextColor, std::u16string_view Text);
  // Fills the parts of Rect outside the text rectangle, then has the editor paint the rest.
  virtual void PaintArea(const QRect& Rect);

  // ---- Notifications.
  void DoCaretMoved() override;
  void DoDataChanged() override;
  void DoScrolled() override;
  void DoSelectionMoved() override;
  virtual void DoModeChanged();

  QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;

 protected:
  virtual TVQViewableEditor* CreateEditor() = 0;
  virtual void DestroyEditor() = 0;
  // Repaints the caret line (focus changes with alhFocus).
  void RepaintCaretLine();

  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  // Editor shortcuts first, then typed text; other keys (Alt+letter for menus among them) go on to the parent.
  void keyPressEvent(QKeyEvent* Event) override;
  // Ctrl + wheel zooms when ZoomWithWheel is set; otherwise the wheel scrolls by the desktop's line count.
  void wheelEvent(QWheelEvent* Event) override;

 private:
  void Attach(QPointer<TVQCaret>& Slot, QPointer<TVQCaret>& Other, TVQCaret* C);
  void ForEachCaret(const std::function<void(TVQCaret&)>& F);

  // Not owned; a caret destroyed before the window is noticed.
  QPointer<TVQCaret> caret_;
  QPointer<TVQCaret> ghost_;
  TFontMetrics* metrics_ = nullptr;
  std::unique_ptr<TQtCharMeasurer> measurer_;
  QPainter* painter_ = nullptr;
  QRect paintRect_;
};
