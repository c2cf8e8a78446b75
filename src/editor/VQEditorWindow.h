// The interactive editor window: TVQEditorView puts an editor model on screen with its carets, colours, text
// rectangle, font metrics and the painting primitives that the text and hex editors call while they paint.
//
// Painting happens only in paintEvent: a caret drawn or erased outside a paint asks for a repaint of its area
// (update), and "paint these lines now" is an update of their rectangle. During paintEvent the window hides its
// carets for painting (BeginPaint), fills the area outside the text rectangle, lets the editor paint the rest
// through the primitives (on the painter of this paint), and draws the carets again on top (EndPaint). The
// primitives are virtual so that a printer view and a recording test view can stand in. While the editor holds
// its update lock the window leaves the text area as it is and paints it once the lock is gone.
//
// Input (keys, mouse, wheel, drag and drop, context menus) lives in VQEditorKeys.cpp and VQEditorMouse.cpp, the
// scroll bars in VQEditorScroll.cpp.
#pragma once

#include <QColor>
#include <QCursor>
#include <QElapsedTimer>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointer>
#include <QRawFont>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "editor/VQCaret.h"
#include "editor/VQEditView.h"
#include "editor/VQFontMetrics.h"

class QDrag;
class QMenu;
class QPainter;
class QScrollBar;

enum TBorderStyle : uint8_t { bsNone, bsSingle };
enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// Cursor ids of the window and of the editor's GetCursorAt (0: the window's default).
constexpr int crDefault = 0, crArrow = -2, crIBeam = -4, crCross = -3, crSizeWE = -9, crDrag = -12, crNoDrop = -13,
              crMultiDrag = -16, crNo = -18, crHandPoint = -21;
// The middle-button scrolling cursors: resting, scrolling up, scrolling down.
constexpr int crMiddleScroll = 100, crMiddleScrollUp = 101, crMiddleScrollDown = 102;
QCursor EditorCursor(int Id);

// Input timing and distances; members of the window start from these, so tests can lower them.
constexpr int kAutoScrollInterval = 16;  // ms between auto-scroll ticks
constexpr int kTripleClickTime = 500;    // ms after a double click within which a click selects the paragraph
constexpr int kTripleClickDistance = 5;  // pixels (exclusive) in x and in y
constexpr int kMiddleDeadZone = 16;      // pixels above and below the middle-button anchor
constexpr int kMiddleSpan = 200;         // pixels over which middle-button scrolling speeds up
constexpr int kDropScrollBorder = 64;    // pixels of the text rectangle's border that scroll while dragging over

// The characters that, typed with Ctrl, become a pending accent, and the letter an accent composes with next.
constexpr char16_t kAccentKeys[] = {u'\'', u'`', u':', u'^', u'~', u',', u'@', u'/', u'&'};
// The composed character of Accent and Ch; Ch itself when the pair has none.
char16_t ComposeAccent(char16_t Accent, char16_t Ch);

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
  // Painting colours.
  QColor MarginColor, MarginTextColor;  // line-number margin; invalid: the palette's button colours
  // Visible line breaks and visible spaces and tabs: text colour, background (invalid: the font and window colours).
  QColor LineBreakTextColor = QColor(0x80, 0x80, 0x80), LineBreakColor;
  QColor SpacesTextColor = QColor(0x80, 0x80, 0x80), SpacesColor;

  // ---- Behaviour.
  int CaretFollowsScroll = 1;  // 0 never, 1 keyboard scrolling, 2 also scroll bars, wheel and resizing
  bool DragEnabled = true;
  bool ZoomWithWheel = false;
  bool CaretBetweenChars = true;
  bool RectangularDefault = false;  // mouse and keyboard selections are rectangular when this differs from Alt
  int AutoScrollStep = 1;           // lines per auto-scroll tick
  int DefaultCursor = crIBeam, BusyCursor = crNo;
  TNotifyEvent OnCaretMoved, OnDataChanged, OnModeChanged, OnScrolled, OnSelectionMoved, OnProgressStop;
  // A long operation begins: Showing tells whether a progress display is shown (false when unassigned).
  std::function<void(TVQEditorView& Sender, int ProgressId, int MaxProgress, bool Delay, bool CanAbort, bool& Showing)>
      OnProgressStart;
  // Progress of the operation; clearing Continue aborts it.
  std::function<void(TVQEditorView& Sender, int Progress, bool& Continue)> OnProgressUpdate;
  // Decides whether a selection dragged from Source may drop at Pos (Accept preset to true); Leaving when the drag
  // left the window. Unassigned: editor windows of this process are accepted by the editor's rules.
  std::function<void(TVQEditorView& Sender, TVQEditorView* Source, const QPoint& Pos, bool Leaving, bool& Accept)>
      OnDragOver;
  // Takes a drop instead of the editor.
  std::function<void(TVQEditorView& Sender, TVQEditorView* Source, const QPoint& Pos)> OnDragDrop;

  // The editor's read-only flag.
  bool ReadOnly() const { return Editor != nullptr && Editor->GetReadOnly(); }
  void SetReadOnly(bool R) {
    if (Editor != nullptr) Editor->ReadOnly = R;
  }

  // ---- Context menus (not owned): general, for a click in the selection and for a click in the margin.
  QPointer<QMenu> PopupMenu, SelectionPopupMenu, MarginPopupMenu;

  // ---- Frame and scroll bars. The bars are child widgets at the right and bottom edges, outside the text.
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle S);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle S);
  bool ScrollBarsHideDisabled = false;  // a bar with nothing to scroll is hidden rather than disabled
  int ScrollScaleX = 1, ScrollScaleY = 1;
  QScrollBar* VerticalScrollBar() const { return vbar_; }
  QScrollBar* HorizontalScrollBar() const { return hbar_; }
  // The bars from the editor's GetScrollInfo now (PostUpdateScrollBars queues this).
  void UpdateScrollBars() { UpdateScrollBarsFromEditor(); }
  // A scroll bar action (QAbstractSlider::SliderAction) as the user gave it: lines, pages, ends or the thumb.
  void ScrollBarAction(Qt::Orientation Bar, int Action);

  // ---- Input state (see VQEditorMouse.cpp and VQEditorKeys.cpp).
  bool LeftButtonDown = false, DragPending = false, DeferredSelect = false, WordMode = false, LineMode = false;
  int DragStartX = 0, DragStartY = 0, LastX = -1, LastY = -1;
  TShiftState LastShift = 0;
  uint8_t Directions = 0;  // auto-scroll directions (TScrollDirection)
  bool EditorDrivenScroll = false, DropScroll = false;
  bool MiddleScrolling = false;
  QPoint MiddleAnchor;
  int MiddleStep = 0, MiddleInterval = 0;
  char16_t PendingAccent = 0;
  bool ScrollLockToggled = false;  // Scroll Lock as toggled by presses this window saw
  int TripleClickTime = kTripleClickTime;
  QTimer AutoScrollTimer, MiddleScrollTimer;
  // Starts the editor-driven auto-scroll: the editor hears MouseMove on every tick.
  void StartAutoScroll(TShiftState Shift, int X, uint8_t ScrollDirections, int Y);
  void StopAutoScroll();
  // One tick of each timer (the timers call these).
  void AutoScrollTick();
  void MiddleScrollTick();
  void StopMiddleScrolling();
  // Begins dragging the selection (QDrag with the in-process editor format).
  virtual void StartDrag();
  // Dragging Source's selection over this window at Pos: whether a drop would be accepted (the ghost caret and
  // the drop scroll follow); Leave when the drag left the window.
  bool DragOverFrom(TVQEditorView* Source, const QPoint& Pos, bool Ctrl);
  void DragLeft();
  // Dropping Source's selection at Pos: duplicate or move within this window, transfer from another one.
  void DropFrom(TVQEditorView* Source, const QPoint& Pos, bool Ctrl);
  // Running a drag.
  // Runs the drag StartDrag made (this window is the drag's source meanwhile) and returns the action taken; by
  // default QDrag::exec. A platform that cannot drag (the offscreen one) returns at once, so tests deliver the
  // drag's events to the windows from here.
  virtual Qt::DropAction ExecDrag(QDrag& Drag);
  // The mouse cursor for the mouse's position now.
  void UpdateCursor();
  void UpdateCursorAt(const QPoint& Pos);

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
  // A split editor zooms both windows alike.
  void ZoomFont(int Step);
  // Brackets a font change: the main view of an editor brackets its layout change.
  void BeginFontChange();
  void EndFontChange();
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
  // A two-letter abbreviation of a line-break character (index 2..7: LF CR FF NL LS PS, else "??").
  virtual void PaintGlyph(const QPoint& Pos, const QSize& Size, const QColor& Background, const QColor& TextColor,
                          int Index);
  // As PaintText with every character advanced by UnitWidth.
  virtual void PaintTextSpaced(const QPoint& Pos, const QSize& Size, int UnitWidth, TFontStyleIndex Style,
                               const QColor& Background, const QColor& TextColor, std::u16string_view Text);
  // As PaintTextSpaced, combining marks advancing 0.
  virtual void PaintTextDx(const QPoint& Pos, const QSize& Size, int UnitWidth, TFontStyleIndex Style,
                           const QColor& Background, const QColor& TextColor, std::u16string_view Text);
  // ---- Shaped glyphs ----
  // The glyphs of one shaped run in one colour: drawn from Origin (the run's left edge on the baseline); Part, when
  // not empty, keeps only that part of them (a run whose colour changes inside it is drawn once per colour).
  struct TGlyphPiece {
    QPoint Origin;
    QColor Color;
    const QList<QGlyphRun>* Runs = nullptr;
    QRect Part;
  };
  // Draws the glyph pieces of one row, clipped to Row.
  virtual void PaintGlyphPieces(const QRect& Row, const std::vector<TGlyphPiece>& Pieces);
  // Brackets the editor's painting of Rect. Inside the window's paint the primitives draw, clipped to Rect;
  // outside it the area is only marked for repainting and the primitives draw nothing. Pairs nest.
  virtual void BeginPaintRect(const QRect& Rect);
  virtual void EndPaintRect();
  void BeginPaintText() { BeginPaintRect(TextRect); }
  bool Painting() const { return paintDepth_ > 0; }
  virtual bool InPaint() const { return inPaint_; }
  // Fills the parts of Rect outside the text rectangle, then has the editor paint the rest.
  virtual void PaintArea(const QRect& Rect);
  // ---- Fold marks ----
  // A fold mark of the margin (Kind 0 none, 1 folded box, 2 unfolded box; levels -1 for none; Mark 1 to 11 a
  // margin mark). Windows without fold marks draw nothing.
  virtual void PaintFoldMark(const QRect& /*Cell*/, int /*Mark*/, bool /*RightMargin*/, int /*Kind*/,
                             int /*LevelAfter*/, int /*Level*/) {}

  // ---- Notifications.
  void DoCaretMoved() override;
  void DoDataChanged() override;
  void DoScrolled() override;
  void DoSelectionMoved() override;
  virtual void DoModeChanged();
  virtual bool DoProgressStart(int ProgressId, int MaxProgress, bool Delay, bool CanAbort);
  virtual bool DoProgressUpdate(int Progress);
  virtual void DoProgressStop();
  // Typed text the buffer's encoding cannot hold.
  // A typed or inserted character had no byte in the buffer's encoding (it was stored as "?"): fires OnCharLost.
  virtual void DoCharLost();
  TNotifyEvent OnCharLost;
  // The scroll bars change sides with the reading direction.
  void RecreateForScrollBars() { PlaceScrollBars(); }

  QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;

 protected:
  // Shows Menu at Global (tests record instead).
  virtual void ShowPopupMenu(QMenu& Menu, const QPoint& Global);
  // The Alt key's rectangular rule: Alt XOR RectangularDefault.
  bool RectangularFor(Qt::KeyboardModifiers Mods) const {
    return ((Mods & Qt::AltModifier) != 0) != RectangularDefault;
  }
  void UpdateScrollBarsFromEditor() override;
  virtual TVQViewableEditor* CreateEditor() = 0;
  virtual void DestroyEditor() = 0;
  // Repaints the caret line (focus changes with alhFocus).
  void RepaintCaretLine();

  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  // The first showing lays the editor out for the window (its size and metrics are known from then on).
  void showEvent(QShowEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  // The key table, editor shortcuts, Ctrl+accent composition, then typed text; other keys (Alt+letter for menus
  // among them) go on to the parent.
  void keyPressEvent(QKeyEvent* Event) override;
  // Tab and Shift+Tab are the editor's, not focus moves; the editor's keys and shortcuts win over the shortcuts
  // of menus and buttons while the window has the focus.
  bool event(QEvent* Event) override;
  void inputMethodEvent(QInputMethodEvent* Event) override;
  // Ctrl + wheel zooms when ZoomWithWheel is set; otherwise the wheel scrolls or moves the caret.
  void wheelEvent(QWheelEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dragLeaveEvent(QDragLeaveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void Attach(QPointer<TVQCaret>& Slot, QPointer<TVQCaret>& Other, TVQCaret* C);
  void ForEachCaret(const std::function<void(TVQCaret&)>& F);
  // Key handling steps (VQEditorKeys.cpp): the key table, then shortcuts and accents; true when consumed.
  bool HandleTableKey(QKeyEvent& Event);
  bool HandleShortCutOrAccent(QKeyEvent& Event);
  bool HandleAppCommand(int Key);
  // The key is one the window handles itself when pressed (the table and the editor shortcuts).
  bool WantsKey(const QKeyEvent& Event) const;
  void MouseDown(QMouseEvent& Event, bool Double);
  void MiddleScrollMove(int Y);
  // The selection from MouseAnchor to the text under (X, Y), by words or paragraphs as the drag demands.
  void ExtendMouseSelection(int X, int Y, TShiftState Shift, bool Rectangular);
  void PlaceScrollBars();
  void PaintMiddleAnchor(QPainter& P) const;
  QRect MiddleAnchorRect() const;
  void RetryLockedPaint();
  // PaintText's work: UnitWidth < 0 lets the font advance; else every code unit (with MarksZero every code unit
  // but combining marks) advances UnitWidth.
  void DrawTextRun(const QPoint& Pos, const QSize& Size, TFontStyleIndex Style, const QColor& Background,
                   const QColor& TextColor, std::u16string_view Text, int UnitWidth, bool MarksZero);
  // The window font in one of the four styles (bit 0 bold, bit 1 italic) with its ascent. Built once per style and
  // kept until the window font changes: making a QFont and its metrics for every painted piece cost more than the
  // drawing itself.
  struct TStyledFont {
    QFont Font;
    int Ascent = 0;
    bool Valid = false;
    // The font's glyphs for the printable ASCII characters, so that plain text is drawn as glyphs at the measured
    // positions without going through the text shaper for every character; 0 for a character the font lacks (a
    // fallback font draws it) and for every character of an underlined or struck-out style (drawn as text, which
    // draws the lines).
    QRawFont Raw;
    std::array<quint32, 95> Ascii{};
  };
  const TStyledFont& StyledFont(TFontStyleIndex Style);
  std::array<TStyledFont, 16> styledFonts_;
  QFont styledBase_;

  // Not owned; a caret destroyed before the window is noticed.
  QPointer<TVQCaret> caret_;
  QPointer<TVQCaret> ghost_;
  TFontMetrics* metrics_ = nullptr;
  std::unique_ptr<TQtCharMeasurer> measurer_;
  QPainter* painter_ = nullptr;
  QRect paintRect_;
  bool inPaint_ = false;
  int paintDepth_ = 0;
  std::vector<QRect> savedPaintRects_;
  QRect lockedArea_;  // text area left unpainted under the editor's update lock
  QTimer lockedPaintTimer_;
  TBorderStyle borderStyle_ = bsSingle;
  TScrollStyle scrollBars_ = ssVertical;
  QScrollBar* vbar_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  QElapsedTimer clock_;
  bool laidOut_ = false;
  qint64 lastDoubleClickTime_ = -1;
  QPoint lastDoubleClick_;
};

// The editor window that answers the standard edit operations (undo, selection, clipboard, clear), as the
// editor controls of the dialogs use them.
class TVQEditorMsgView : public TVQEditorView {
 public:
  using TVQEditorView::TVQEditorView;

  bool CanUndo() const;
  // Undoes the newest step when there is one.
  void Undo();
  // (0, -1) selects everything, (65535, any) clears the selection; other ranges are ignored.
  void SetSel(int Start, int End);
  void Cut();
  void Copy();
  void Paste();
  // Deletes the selection, or the character at the caret when there is none.
  void Clear();
};
