// Mouse input of the editor window: presses, drags, double and triple clicks, the right-button rule, auto-scroll
// while selecting beyond the text, middle-button scrolling with its anchor image, the wheel, context menus, the
// cursor, and dragging a selection within and between the process's editor windows.
//
// Dragging a selection uses QDrag with a format of this process only: the drop side finds the source window
// through the drag that is under way, so the data itself stays in the editors.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleHints>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "editor/VQEditorWindow.h"

namespace {

// Turns Qt's mouse, wheel, menu and drag events into calls on the editor. A press, move or release
// is offered to the editor's own handler, and an unclaimed one is handled here. A left press sets
// the anchor and the mode flags; moves then extend the selection from that anchor or start a drag,
// and the release clears button and anchor. AutoScrollTick carries on scrolling and selecting from
// the last stored pointer position while the mouse rests. During a drag the target window asks
// DragOverFrom about a position, and DropFrom makes the change.
const char* const kDragFormat = "application/x-tarvex-editor-selection";

// The window whose selection is being dragged now (only one drag runs at a time).
QPointer<TVQEditorView>& DragSource() {
  // A QPointer turns null when its widget is destroyed, so a source window that goes away during
  // the drag leaves no dangling pointer: the events that follow find no source and are ignored.
  static QPointer<TVQEditorView> source;
  return source;
}

// Buttons is the set still held, so a release no longer carries the bit of the button let go.
// ssDouble is not set here; MouseDown adds it.
TShiftState ShiftOf(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons) {
  TShiftState s = 0;
  if (Mods & Qt::ShiftModifier) s |= ssShift;
  if (Mods & Qt::AltModifier) s |= ssAlt;
  if (Mods & Qt::ControlModifier) s |= ssCtrl;
  if (Buttons & Qt::LeftButton) s |= ssLeft;
  if (Buttons & Qt::RightButton) s |= ssRight;
  if (Buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// The middle-button cursors: a double arrow at rest, a single arrow while scrolling up or down.
QCursor MiddleCursor(int Id) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::black);
  const QPolygonF up({QPointF(16, 2), QPointF(24, 12), QPointF(8, 12)});
  const QPolygonF down({QPointF(16, 30), QPointF(24, 20), QPointF(8, 20)});
  if (Id != crMiddleScrollDown) p.drawPolygon(up);
  if (Id != crMiddleScrollUp) p.drawPolygon(down);
  p.drawEllipse(QPointF(16, 16), 2.5, 2.5);
  p.end();
  return QCursor(pm, 16, 16);
}

}  // namespace

QCursor EditorCursor(int Id) {
  switch (Id) {
    case crArrow: return Qt::ArrowCursor;
    case crCross: return Qt::CrossCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crDrag: return Qt::DragMoveCursor;
    case crNoDrop: return Qt::ForbiddenCursor;
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crMiddleScroll:
    case crMiddleScrollUp:
    case crMiddleScrollDown: return MiddleCursor(Id);
    default: return Qt::IBeamCursor;
  }
}

// ---- Cursor ----

void TVQEditorView::UpdateCursor() { UpdateCursorAt(mapFromGlobal(QCursor::pos())); }

// Macro recording comes first and shows BusyCursor in the whole window. Otherwise the editor is
// asked only inside TextRect, and its crDefault answer keeps DefaultCursor, which also serves the
// area outside the text.
void TVQEditorView::UpdateCursorAt(const QPoint& Pos) {
  int id = DefaultCursor;
  if (Editor != nullptr && Editor->IsMacroRecording()) {
    id = BusyCursor;
  } else if (Editor != nullptr && TextRect.contains(Pos)) {
    const int at = Editor->GetCursorAt(Pos.x(), Pos.y(), ViewIndex);
    if (at != crDefault) id = at;
  }
  setCursor(EditorCursor(id));
}

void TVQEditorView::leaveEvent(QEvent* Event) {
  TVQEditorBaseView::leaveEvent(Event);
  if (!MiddleScrolling) setCursor(EditorCursor(DefaultCursor));
}

// ---- Presses ----

void TVQEditorView::mousePressEvent(QMouseEvent* Event) { MouseDown(*Event, false); }

void TVQEditorView::mouseDoubleClickEvent(QMouseEvent* Event) { MouseDown(*Event, true); }

// Single and double presses share this path. A press the editor claims sets no mode here, and an
// unclaimed press during middle scrolling just ends that scrolling. Of the rest, only a left press
// gets as far as the selection and the click counting at the end.
void TVQEditorView::MouseDown(QMouseEvent& Event, bool Double) {
  if (Editor == nullptr) return;
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  QGuiApplication::inputMethod()->commit();  // a composition under way ends where it stands
  TVQViewableEditor& e = *Editor;
  const int x = qRound(Event.position().x()), y = qRound(Event.position().y());
  const Qt::MouseButton button = Event.button();
  const Qt::KeyboardModifiers mods = Event.modifiers();
  TShiftState shift = ShiftOf(mods, Event.buttons());
  if (Double) shift |= ssDouble;
  const TMouseButton mb = button == Qt::RightButton ? mbRight : button == Qt::MiddleButton ? mbMiddle : mbLeft;
  Event.accept();
  if (e.MouseDown(mb, shift, x, y)) return;
  if (MiddleScrolling) {
    StopMiddleScrolling();
    return;
  }
  const bool rect = RectangularFor(mods);
  const bool free = e.Options.Contains(editBeyondEOL) || rect;
  if (button == Qt::MiddleButton) {
    if ((Event.buttons() & Qt::LeftButton) != 0) return;
    MiddleScrolling = true;
    MiddleAnchor = QPoint(x, y);
    // With step 0 no timer runs until MiddleScrollMove sees the pointer leave the dead zone.
    // Releasing the button does not end the mode, since mouseReleaseEvent returns early; a later
    // press does.
    MiddleStep = 0;
    setCursor(EditorCursor(crMiddleScroll));
    if (isVisible()) grabMouse();  // the moves that steer the scrolling may leave the window
    update(MiddleAnchorRect());
    return;
  }
  if (button == Qt::RightButton) {
    if (e.HasSelection()) return;  // the context menu works on the selection
    TCaretPosPtr p = e.PosFromPoint(x, y, free, false, ViewIndex);
    if (p != nullptr && !p->Equals(e.GetCaret())) e.SetCaret(*p);
    return;
  }
  if (button != Qt::LeftButton) return;
  LeftButtonDown = true;
  DragPending = false;
  DeferredSelect = false;
  if ((mods & Qt::ShiftModifier) != 0) {
    // The caret goes to the clicked point first because ExpandSelection is given no position.
    // Afterwards the anchor is taken again from the selection's start, so that a drag that follows
    // extends from there and not from the click.
    e.MouseAnchor = e.PosFromPoint(x, y, free, false, ViewIndex);
    if (e.MouseAnchor != nullptr) e.SetCaret(*e.MouseAnchor);
    e.ExpandSelection(false, rect);
    if ((mods & Qt::ControlModifier) != 0) e.SelectFullParas();
    e.MouseAnchor = e.GetSelection().StartPos().Clone();
  } else {
    // A press inside the selection may begin a drag, so caret and selection stay as they are until
    // a move passes the drag distance or the release makes it a click. The hit test follows the
    // shape of the existing selection, not the modifier keys of this press.
    if (DragEnabled && e.HasSelection()) {
      const TSelectionRange& sel = e.GetSelection();
      TCaretPosPtr p = e.PosFromPoint(x, y, e.Options.Contains(editBeyondEOL) || sel.Rectangular, true, ViewIndex);
      if (p != nullptr && sel.ContainsPosHalfOpen(*p)) {
        DragPending = true;
        DragStartX = x;
        DragStartY = y;
        e.MouseAnchor = std::move(p);
      } else {
        e.MouseAnchor = nullptr;
      }
    }
    if (!DragPending) {
      e.MouseAnchor = e.PosFromPoint(x, y, free, false, ViewIndex);
      if (e.MouseAnchor != nullptr) {
        e.SetCaret(*e.MouseAnchor);
        // With editPersistentSelection a plain click moves just the caret and keeps the selection;
        // ExtendMouseSelection replaces it once the pointer reaches another caret position.
        if (e.Options.Contains(editPersistentSelection) && !Double && e.HasSelection()) {
          DeferredSelect = true;
        } else {
          e.SelectRange(*e.MouseAnchor, *e.MouseAnchor, rect);
          if ((mods & Qt::ControlModifier) != 0) e.SelectFullParas();
        }
      }
    }
  }
  if (!clock_.isValid()) clock_.start();
  const qint64 now = clock_.elapsed();
  // Qt sends the third click as an ordinary press, so it is recognized by time and distance from
  // the last double click. The limits are exclusive: if TripleClickTime were 400, a press 399 ms
  // later would count and one at 400 would not. A time of -1 means there is no double click to
  // follow.
  if (!Double && lastDoubleClickTime_ >= 0 && now - lastDoubleClickTime_ < TripleClickTime &&
      std::abs(x - lastDoubleClick_.x()) < kTripleClickDistance &&
      std::abs(y - lastDoubleClick_.y()) < kTripleClickDistance) {
    e.SelectFullParas();
    WordMode = false;
    LineMode = true;
    // The double click left a selection under the pointer, so this press may have been taken for a
    // possible drag; clearing that lets moves extend by whole paragraphs.
    DragPending = false;
    lastDoubleClickTime_ = -1;
  } else {
    LineMode = false;
    if (Double && !DragPending) {
      e.SelectFullUnits(true);
      WordMode = true;
      lastDoubleClickTime_ = now;
      lastDoubleClick_ = QPoint(x, y);
    } else {
      WordMode = false;
    }
  }
  LastX = x;
  LastY = y;
}

// ---- Moves ----

void TVQEditorView::ExtendMouseSelection(int X, int Y, TShiftState Shift, bool Rectangular) {
  TVQViewableEditor& e = *Editor;
  const bool free = e.Options.Contains(editBeyondEOL) || Rectangular;
  TCaretPosPtr p = e.PosFromPoint(X, Y, free, false, ViewIndex);
  if (p == nullptr) return;
  // The caret still stands where the button went down, so its copy is the start of the new
  // selection. Until the pointer reaches a different position the old selection is kept.
  if (DeferredSelect) {
    TCaretPosPtr old = e.GetCaret().Clone();
    e.SetCaret(*p);
    if (!p->Equals(*old)) {
      e.SelectRange(*old, *p, Rectangular);
      DeferredSelect = false;
    }
  } else {
    e.SetCaret(*p);
    if (e.MouseAnchor != nullptr) e.SelectRange(*e.MouseAnchor, *p, Rectangular);
  }
  // SelectRange rebuilds the bare range, so the widening to units or paragraphs has to be repeated
  // after it on each move.
  if (WordMode) e.SelectFullUnits(true);
  if (LineMode || (Shift & ssCtrl) != 0) e.SelectFullParas();
}

void TVQEditorView::mouseMoveEvent(QMouseEvent* Event) {
  if (Editor == nullptr) return;
  const int x = qRound(Event->position().x()), y = qRound(Event->position().y());
  const TShiftState shift = ShiftOf(Event->modifiers(), Event->buttons());
  if (Editor->MouseMove(shift, x, y)) return;
  if (MiddleScrolling) {
    MiddleScrollMove(y);
  } else if (DragPending) {
    const int threshold = QApplication::startDragDistance();
    // With a drag distance of 10, a move of 10 pixels is still a click and 11 on either axis
    // starts the drag.
    if (std::abs(x - DragStartX) > threshold || std::abs(y - DragStartY) > threshold) {
      // Both flags are cleared first: StartDrag returns only when the drag is over, and events
      // handled meanwhile must not see a press in progress.
      DragPending = false;
      LeftButtonDown = false;
      StartDrag();
    }
  } else if (x == LastX && y == LastY) {
    return;
  } else if (LeftButtonDown) {
    Directions = 0;
    if (y < TextRect.top() + Editor->TextTopInset()) Directions |= sdUp;
    if (y > TextRect.bottom()) Directions |= sdDown;
    if (x < TextRect.left())
      Directions |= sdLeft;
    else if (x > TextRect.right())
      Directions |= sdRight;
    // Inside the text the selection follows at once. Outside it nothing is selected here:
    // AutoScrollTick first scrolls and then selects up to the stored position, which also works
    // while the pointer rests.
    if (Directions == 0) {
      Editor->BeginUpdate();
      ExtendMouseSelection(x, y, shift, RectangularFor(Event->modifiers()));
      Editor->EndUpdateNoScroll();
    }
    AutoScrollTimer.start();
  } else if ((Event->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) == 0) {
    UpdateCursorAt(QPoint(x, y));
  }
  LastShift = shift;
  LastX = x;
  LastY = y;
}

void TVQEditorView::mouseReleaseEvent(QMouseEvent* Event) {
  if (Editor == nullptr) return;
  const int x = qRound(Event->position().x()), y = qRound(Event->position().y());
  const TMouseButton mb = Event->button() == Qt::RightButton    ? mbRight
                          : Event->button() == Qt::MiddleButton ? mbMiddle
                                                                : mbLeft;
  if (Editor->ActiveViewControl() != this || MiddleScrolling) return;
  if (Editor->MouseUp(mb, ShiftOf(Event->modifiers(), Event->buttons()), x, y)) return;
  if (DragPending) {
    // A press in the selection that never became a drag is a click.
    DragPending = false;
    Editor->CaretToPoint(x, y);
    TCaretPosPtr caret = Editor->GetCaret().Clone();
    Editor->SelectRange(*caret, *caret, RectangularFor(Event->modifiers()));
  }
  StopAutoScroll();
  if (Event->button() == Qt::LeftButton && LeftButtonDown) {
    LeftButtonDown = false;
    Editor->MouseAnchor = nullptr;
    // The moves ended their updates without scrolling, so the caret is brought into view only now.
    Editor->EnsureCaretVisible(ViewIndex);
  }
}

// ---- Auto-scroll ----

void TVQEditorView::StartAutoScroll(TShiftState Shift, int X, uint8_t ScrollDirections, int Y) {
  LastShift = Shift;
  LastX = X;
  LastY = Y;
  Directions = ScrollDirections;
  // With this flag each tick passes the stored position to the editor's MouseMove instead of
  // extending the selection.
  EditorDrivenScroll = true;
  AutoScrollTimer.start();
}

void TVQEditorView::StopAutoScroll() {
  AutoScrollTimer.stop();
  EditorDrivenScroll = false;
  DropScroll = false;
  Directions = 0;
}

void TVQEditorView::AutoScrollTick() {
  if (Editor == nullptr || !Editor->CanPaint()) return;
  TVQViewableEditor& e = *Editor;
  if (Directions != 0) {
    e.BeginUpdate();
    // A false result ends the scrolling, while later ticks can still bring the selection up to
    // date.
    if (!e.ScrollBy(Directions, ViewIndex, AutoScrollStep, false, false)) Directions = 0;
    e.EndUpdateNoScroll();
  }
  if (EditorDrivenScroll) {
    e.MouseMove(LastShift, LastX, LastY);
    return;
  }
  // A drag over the window only scrolls; selecting here would destroy the selection being dragged.
  if (DropScroll || e.MouseAnchor == nullptr) return;
  const bool rect = e.GetSelection().Rectangular;
  TCaretPosPtr p = e.PosFromPoint(LastX, LastY, e.Options.Contains(editBeyondEOL) || rect, false, ViewIndex);
  if (p == nullptr) return;
  e.SetCaret(*p);
  e.SelectRange(*e.MouseAnchor, *p, rect);
  if (WordMode) e.SelectFullUnits(true);
  if (LineMode || (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0) e.SelectFullParas();
}

// ---- Middle-button scrolling ----

QRect TVQEditorView::MiddleAnchorRect() const { return QRect(MiddleAnchor - QPoint(16, 16), QSize(32, 32)); }

void TVQEditorView::PaintMiddleAnchor(QPainter& P) const {
  // The circle is inset by 2 pixels, so its outline stays within the rectangle that the updates
  // repaint. For an anchor at (100, 100) that rectangle covers 84 to 115 each way, and the circle
  // 86 to 113.
  const QRect r = MiddleAnchorRect().adjusted(2, 2, -2, -2);
  P.save();
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(palette().color(QPalette::Text), 1));
  P.setBrush(palette().color(QPalette::Base));
  P.drawEllipse(r);
  P.setBrush(palette().color(QPalette::Text));
  const QPointF c = QRectF(r).center();
  P.drawPolygon(QPolygonF({c + QPointF(0, -11), c + QPointF(5, -5), c + QPointF(-5, -5)}));
  P.drawPolygon(QPolygonF({c + QPointF(0, 11), c + QPointF(5, 5), c + QPointF(-5, 5)}));
  P.drawEllipse(c, 2, 2);
  P.restore();
}

void TVQEditorView::StopMiddleScrolling() {
  MiddleScrollTimer.stop();
  MiddleScrolling = false;
  MiddleStep = 0;
  // The press grabs the mouse only if the window is visible, so the grab is checked before it is
  // released.
  if (mouseGrabber() == this) releaseMouse();
  setCursor(EditorCursor(DefaultCursor));
  update();
}

void TVQEditorView::MiddleScrollMove(int Y) {
  const int top = MiddleAnchor.y() - kMiddleDeadZone, bottom = MiddleAnchor.y() + kMiddleDeadZone;
  int span = 0, distance = 0;
  if (Y >= top && Y <= bottom) {
    MiddleScrollTimer.stop();
    MiddleStep = 0;
    setCursor(EditorCursor(crMiddleScroll));
    return;
  }
  if (Y < top) {
    MiddleStep = -1;
    setCursor(EditorCursor(crMiddleScrollUp));
    span = std::min(kMiddleSpan, top - TextRect.top());
    distance = std::min(span, top - Y);
  } else {
    MiddleStep = 1;
    setCursor(EditorCursor(crMiddleScrollDown));
    span = std::min(kMiddleSpan, TextRect.bottom() - bottom);
    distance = std::min(span, Y - bottom);
  }
  // The farther from the anchor (relative to the room there is), the shorter the interval. An anchor at the
  // edge leaves no room: the slowest speed.
  double f = distance > 0 && span > 0 ? 0.01 * span / distance : 0.3;
  // The factor is in seconds. With a span of 200, a distance of 50 gives 0.04, about 40 ms between
  // steps; 200 gives the fastest, 10 ms; 5 would give 0.4 and is held at 300 ms.
  f = std::clamp(f, 0.01, 0.3);
  MiddleInterval = static_cast<int>(f * 1000);
  // A running timer is left alone, because restarting it on each move would keep putting off the
  // tick; MiddleScrollTick takes over the new interval after its next scroll.
  if (!MiddleScrollTimer.isActive()) MiddleScrollTimer.start(MiddleInterval);
}

void TVQEditorView::MiddleScrollTick() {
  if (Editor == nullptr || MiddleStep == 0) {
    MiddleScrollTimer.stop();
    return;
  }
  // When ScrollBy reports false the timer stops; the next move outside the dead zone starts it
  // again.
  if (Editor->ScrollBy(MiddleStep < 0 ? sdUp : sdDown, ViewIndex, std::abs(MiddleStep), false, false))
    MiddleScrollTimer.setInterval(MiddleInterval);
  else
    MiddleScrollTimer.stop();
  update(MiddleAnchorRect());
}

// ---- Wheel ----

void TVQEditorView::wheelEvent(QWheelEvent* Event) {
  Event->accept();
  const int delta = Event->angleDelta().y();
  if (delta == 0 || Editor == nullptr) return;
  TVQViewableEditor& e = *Editor;
  const bool up = delta > 0;
  // Other modifiers, such as the keypad's, are masked out so that they cannot spoil the comparison
  // with Ctrl alone.
  const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (ZoomWithWheel && mods == Qt::ControlModifier) {
    const int height = QFontInfo(font()).pixelSize();
    if (up && height < 100) ZoomFont(1);
    if (!up && height > 5) ZoomFont(-1);
    return;
  }
  const int n = QApplication::wheelScrollLines();
  const bool lineMode = n >= 1 && n <= 32;
  const bool ctrl = (mods & Qt::ControlModifier) != 0;
  // A usual notch is 120 units: 240 gives 2, while 30 from a fine-grained wheel still counts as 1.
  const int notches = std::max(1, std::abs(delta) / 120);
  const uint8_t dir = up ? sdUp : sdDown;
  if ((mods & Qt::ShiftModifier) != 0 && (!up || e.ActiveViewControl() == this)) {
    // Ctrl inverts the system setting: whole pages in line mode, single steps in page mode. The
    // scrolling branch below does the same, with 3 lines per notch as its step in page mode.
    const TCaretMoveFlags f = cmWholeUnit | ((lineMode ? ctrl : !ctrl) ? cmWholePage : 0);
    for (int i = 0; i < notches; ++i) up ? e.CaretUp(f) : e.CaretDown(f);
  } else if (ctrl) {
    for (int i = 0; i < notches; ++i)
      lineMode ? e.ScrollBy(dir, ViewIndex, 1, false, true) : e.ScrollBy(dir, ViewIndex, 3, false, false);
  } else if (lineMode) {
    e.ScrollBy(dir, ViewIndex, n * notches, false, false);
  } else {
    for (int i = 0; i < notches; ++i) e.ScrollBy(dir, ViewIndex, 1, false, true);
  }
  if (CaretFollowsScroll == 2) e.CaretIntoView();
}

// ---- Context menus ----

void TVQEditorView::ShowPopupMenu(QMenu& Menu, const QPoint& Global) { Menu.popup(Global); }

void TVQEditorView::contextMenuEvent(QContextMenuEvent* Event) {
  if (Editor == nullptr) return;
  TVQViewableEditor& e = *Editor;
  QMenu* menu = nullptr;
  QPoint at = Event->pos();
  // A menu opened from the keyboard belongs to the caret, not the pointer: it appears at the
  // caret, and the selection's menu is chosen only if the caret lies in the selection.
  if (Event->reason() == QContextMenuEvent::Keyboard) {
    QRect caret;
    e.GetCaretRect(caret);
    at = caret.bottomRight();
    if (e.HasSelection() && SelectionPopupMenu != nullptr && e.GetSelection().ContainsPosHalfOpen(e.GetCaret())) {
      e.EnsureCaretVisible(ViewIndex);
      menu = SelectionPopupMenu;
    } else {
      menu = PopupMenu;
    }
  } else if (MarginPopupMenu != nullptr && e.PointInMargin(at.x(), at.y(), true, ViewIndex)) {
    menu = MarginPopupMenu;
  } else {
    if (SelectionPopupMenu != nullptr && e.HasSelection()) {
      TCaretPosPtr p = e.PosFromPoint(at.x(), at.y(), false, true, ViewIndex);
      if (p != nullptr && e.GetSelection().ContainsPosHalfOpen(*p)) menu = SelectionPopupMenu;
    }
    if (menu == nullptr) menu = PopupMenu;
  }
  // Ignoring the event lets Qt offer it to the parent widget.
  if (menu == nullptr) {
    Event->ignore();
    return;
  }
  Event->accept();
  ShowPopupMenu(*menu, mapToGlobal(at));
}

// ---- Drag and drop ----

void TVQEditorView::StartDrag() {
  auto* drag = new QDrag(this);
  auto* data = new QMimeData;
  data->setData(kDragFormat, QByteArray());
  drag->setMimeData(data);
  // The source must be set before ExecDrag, since the move and drop events arrive while it runs,
  // and cleared after it so that a later foreign drag finds none. The returned action is not
  // needed, as DropFrom makes the copy or move itself.
  DragSource() = this;
  ExecDrag(*drag);
  DragSource() = nullptr;
}

// Running a drag.
Qt::DropAction TVQEditorView::ExecDrag(QDrag& Drag) {
  return Drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

bool TVQEditorView::DragOverFrom(TVQEditorView* Source, const QPoint& Pos, bool Ctrl) {
  if (Editor == nullptr || Editor->IsMacroRecording() || Source == nullptr || Source->Editor == nullptr) return false;
  TVQViewableEditor& e = *Editor;
  LastX = Pos.x();
  LastY = Pos.y();
  bool accept = true;
  // A handler decides alone: the ghost caret and the scrolling below are then skipped too.
  if (OnDragOver) {
    OnDragOver(*this, Source, Pos, false, accept);
    return accept;
  }
  TCaretPosPtr p = e.PosFromPoint(Pos.x(), Pos.y(), e.Options.Contains(editBeyondEOL), false, ViewIndex);
  accept = p != nullptr;
  if (accept && Source != this) {
    accept = e.CanDropFrom(*Source->Editor);
  } else if (accept && e.HasSelection()) {
    // Copying and moving use different tests, and DropFrom applies the same pair. Change both
    // together, or the ghost would show a drop that then does nothing.
    const TSelectionRange& sel = e.GetSelection();
    accept = Ctrl ? !sel.ContainsPosInside(*p) : !sel.ContainsPos(*p);
  }
  if (TVQCaret* ghost = CaretGhost()) {
    if (accept) {
      QPoint at;
      e.PointFromPos(*p, ViewIndex, at);
      QRect r;
      e.GetCaretRect(r);
      ghost->SetPosition(QRect(at, r.size()), false);
      ghost->Show();
    } else {
      ghost->Hide();
    }
  }
  if (accept) {
    Directions = 0;
    // During a drag the scrolling zones lie inside the text, because the window gets no more move
    // events once the pointer is outside it.
    if (Pos.y() < TextRect.top() + Editor->TextTopInset() + kDropScrollBorder) Directions |= sdUp;
    if (Pos.y() > TextRect.bottom() - kDropScrollBorder) Directions |= sdDown;
    if (Pos.x() < TextRect.left() + kDropScrollBorder)
      Directions |= sdLeft;
    else if (Pos.x() > TextRect.right() - kDropScrollBorder)
      Directions |= sdRight;
    DropScroll = true;
    AutoScrollTimer.start();
  } else if (DropScroll) {
    StopAutoScroll();
  }
  return accept;
}

void TVQEditorView::DragLeft() {
  if (DropScroll) StopAutoScroll();
  if (TVQCaret* ghost = CaretGhost()) ghost->Hide();
  bool accept = false;
  // A null source with the true flag tells the handler that the drag has left; its answer is not
  // used.
  if (OnDragOver) OnDragOver(*this, nullptr, QPoint(LastX, LastY), true, accept);
}

void TVQEditorView::DropFrom(TVQEditorView* Source, const QPoint& Pos, bool Ctrl) {
  if (Editor == nullptr || Editor->IsMacroRecording() || Source == nullptr || Source->Editor == nullptr) return;
  if (OnDragDrop) {
    OnDragDrop(*this, Source, Pos);
    return;
  }
  TVQViewableEditor& e = *Editor;
  if (DropScroll) StopAutoScroll();
  if (TVQCaret* ghost = CaretGhost()) ghost->Hide();
  TCaretPosPtr p = e.PosFromPoint(Pos.x(), Pos.y(), e.Options.Contains(editBeyondEOL), false, ViewIndex);
  if (p == nullptr) return;
  if (Source == this) {
    const TSelectionRange& sel = e.GetSelection();
    if (Ctrl) {
      if (!sel.ContainsPosInside(*p)) e.DuplicateSelection(p.get());
    } else if (!sel.ContainsPos(*p)) {
      e.MoveSelection(p.get());
    }
  } else {
    e.TransferSelection(*Source->Editor, *p, !Ctrl);
  }
}

void TVQEditorView::dragEnterEvent(QDragEnterEvent* Event) { dragMoveEvent(Event); }

void TVQEditorView::dragMoveEvent(QDragMoveEvent* Event) {
  // A drag from another running instance carries the same format, but DragSource is null here
  // then, so it is refused.
  const bool ours = Event->mimeData()->hasFormat(kDragFormat) && DragSource() != nullptr;
  const bool ctrl = (Event->modifiers() & Qt::ControlModifier) != 0;
  if (ours && DragOverFrom(DragSource(), Event->position().toPoint(), ctrl)) {
    // The action follows Ctrl rather than what Qt proposes, hence accept and not
    // acceptProposedAction.
    Event->setDropAction(ctrl ? Qt::CopyAction : Qt::MoveAction);
    Event->accept();
  } else {
    Event->ignore();
  }
}

void TVQEditorView::dragLeaveEvent(QDragLeaveEvent* Event) {
  DragLeft();
  Event->accept();
}

void TVQEditorView::dropEvent(QDropEvent* Event) {
  if (!Event->mimeData()->hasFormat(kDragFormat) || DragSource() == nullptr) {
    Event->ignore();
    return;
  }
  const bool ctrl = (Event->modifiers() & Qt::ControlModifier) != 0;
  DropFrom(DragSource(), Event->position().toPoint(), ctrl);
  Event->setDropAction(ctrl ? Qt::CopyAction : Qt::MoveAction);
  Event->accept();
}
