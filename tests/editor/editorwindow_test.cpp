// The editor window over a recording editor: the text rectangle, shared font metrics and zooming, caret
// attachment and focus, painting through the editor with the caret drawn on top, the input-method rectangle and
// the highlight colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <vector>

#include "editor/InputEditor.h"
#include "editor/TestEditor.h"
#include "editor/VQEditorWindow.h"

namespace {

// The test editor with a fixed caret rectangle, painting its area in one colour and counting layout calls.
class TWindowEditor : public edtest::TTestEditor {
 public:
  // The caret, painting and input-method tests expect numbers taken from this rectangle: left edge
  // 20, rows 10 to 23, width 8.
  QRect CaretRect = QRect(20, 10, 8, 14);
  std::vector<QRect> Painted;
  int LayoutChanges = 0, VisibleLineUpdates = 0;

  void GetCaretRect(QRect& R) override { R = CaretRect; }
  bool CaretRightEdge() override { return false; }
  bool IsRightToLeft() override { return false; }
  bool CaretInView(TAlternateView) override { return true; }
  void GetScrollInfo(Qt::Orientation, TVQScrollInfo& Info, TAlternateView, int&) override { Info = TVQScrollInfo(); }
  // Hands the view its clip and the fixed rectangle, so a caret attached to the view ends up with
  // values a test can predict. Nothing is drawn or hidden here.
  void UpdateCaretPos(TAlternateView View) override {
    if (auto* v = dynamic_cast<TVQEditorView*>(Views[View])) {
      v->SetCaretClip(v->TextRect);
      v->SetCaretRect(CaretRect, false);
    }
  }
  // The cast is unchecked, so this editor may only be attached to a TVQEditorView.
  void PaintRect(const QRect& R, TAlternateView View) override {
    Painted.push_back(R);
    static_cast<TVQEditorView*>(Views[View])->FillRect(R, Qt::yellow);
  }
  void LayoutChanged() override { ++LayoutChanges; }
  void BeginLayoutChange() override {}
  void EndLayoutChange() override {}
  void UpdateVisibleLines(TAlternateView) override { ++VisibleLineUpdates; }
  std::vector<std::pair<uint8_t, int>> Scrolls;
  // Records the request and reports success without moving anything, so a test reads the direction
  // and line count from Scrolls.
  bool ScrollBy(uint8_t Directions, TAlternateView, int Count, bool, bool) override {
    Scrolls.emplace_back(Directions, Count);
    return true;
  }
  int SelectAlls = 0;
  void SelectAll() override { ++SelectAlls; }
};

// A view that owns a TWindowEditor. Its font is fixed at 10 points so that two views start with
// equal metrics and zoom steps have a known start. InitEditor is called in this constructor
// because virtual calls made in the base constructor would not reach the overrides below.
class TTestView : public TVQEditorView {
 public:
  explicit TTestView(QWidget* Parent = nullptr) : TVQEditorView(Parent) {
    QFont f("monospace");
    f.setPointSize(10);
    setFont(f);
    InitEditor();
  }
  // Called here because this class's override can no longer be reached once the base destructor
  // runs.
  ~TTestView() override { DestroyEditor(); }
  TWindowEditor& Ed() { return *static_cast<TWindowEditor*>(Editor); }

 protected:
  TVQViewableEditor* CreateEditor() override { return new TWindowEditor; }
  // Clearing the pointer makes a second call harmless, since deleting null does nothing.
  void DestroyEditor() override {
    delete Editor;
    Editor = nullptr;
  }
};

// Delivers the event straight to the widget and returns once it is handled, so the view needs
// neither to be shown nor to have real keyboard focus.
void SendFocus(QWidget& W, QEvent::Type Type) {
  QFocusEvent e(Type, Qt::OtherFocusReason);
  QCoreApplication::sendEvent(&W, &e);
}

TEST(EditorWindow, TextRectKeepsItsMarginsAndAMinimumSize) {
  TTestView small;
  small.SetScrollBars(ssNone);
  small.resize(10, 10);
  small.UpdateTextRect();
  // A 10 by 10 view has no room for the margins, so the minimum of 50 by 5 applies and the
  // rectangle reaches past the widget.
  EXPECT_EQ(small.TextRect, QRect(4, 2, 50, 5));
  TTestView big;
  big.SetScrollBars(ssNone);
  big.resize(200, 100);
  big.UpdateTextRect();
  // Margins are 4 left, 3 right, 2 top and 3 bottom: 200 - 7 = 193 and 100 - 5 = 95.
  EXPECT_EQ(big.TextRect, QRect(4, 2, 193, 95));
  // The scroll bars stand beside the text rectangle.
  big.SetScrollBars(ssBoth);
  const int bar = big.VerticalScrollBar()->width();
  EXPECT_EQ(big.TextRect, QRect(4, 2, 193 - bar, 95 - big.HorizontalScrollBar()->height()));
  // The vertical bar ends where the horizontal one begins. Its width stands in for the other's
  // height, so both bars must be equally thick.
  EXPECT_EQ(big.VerticalScrollBar()->geometry(), QRect(200 - bar, 0, bar, 100 - bar));
}

TEST(EditorWindow, ResizingAsksTheEditorForNewVisibleLines) {
  TTestView v;
  v.SetScrollBars(ssNone);
  v.resize(200, 100);
  v.show();
  QApplication::processEvents();
  // Taken after the events of the first show have run, so that only the resize can raise the
  // count.
  const int before = v.Ed().VisibleLineUpdates;
  v.resize(300, 150);
  QApplication::processEvents();
  EXPECT_GT(v.Ed().VisibleLineUpdates, before);
  EXPECT_GT(v.Ed().LayoutChanges, 0);  // laid out when first shown
  EXPECT_EQ(v.TextRect, QRect(4, 2, 293, 145));
}

TEST(EditorWindow, WindowsWithOneFaceAndSizeShareMetricsAndZoomSteps) {
  TTestView a, b;
  ASSERT_NE(a.Metrics(), nullptr);
  // Compares pointers: both views must hold the same metrics object, not merely equal ones.
  EXPECT_EQ(a.Metrics(), b.Metrics());
  const int layouts = a.Ed().LayoutChanges;
  QFont f = a.font();
  f.setPointSize(25);
  a.setFont(f);
  a.ZoomFont(1);
  // One zoom step depends on the size: 25 points grow by 2, while 9 points shrink by 1 below.
  EXPECT_EQ(a.font().pointSize(), 27);
  EXPECT_EQ(a.Metrics()->Size, 27);
  EXPECT_NE(a.Metrics(), b.Metrics());
  EXPECT_GT(a.Ed().LayoutChanges, layouts);
  f.setPointSize(9);
  a.setFont(f);
  a.ZoomFont(-1);
  EXPECT_EQ(a.font().pointSize(), 8);
  QFont px = a.font();
  // A font set in pixels has a point size of -1, so zooming has to step the pixel size instead.
  px.setPixelSize(12);
  a.setFont(px);
  a.ZoomFont(1);
  EXPECT_EQ(a.font().pixelSize(), 13);
  // Measuring goes through the window's font.
  EXPECT_GT(a.TextWidth(u"abc", 0), 0);
  // U+0301 is a combining accent drawn over the preceding character, so it must add no width.
  EXPECT_EQ(a.MeasureCharWidth(a.GetWidthTable(false, false), u'\u0301', 0), 0);
}

TEST(EditorWindow, CaretFollowsFocusAndReportsTheInputMethodRectangle) {
  TTestView v;
  v.resize(200, 100);
  TVQCaretBar bar;
  v.SetCaret(&bar);
  EXPECT_EQ(bar.Control, &v);
  EXPECT_EQ(bar.Rect, QRect(20, 10, 8, 14));
  EXPECT_EQ(bar.ClipRect, v.TextRect);
  EXPECT_FALSE(bar.Visible);  // no focus yet
  SendFocus(v, QEvent::FocusIn);
  EXPECT_TRUE(bar.Visible);
  // The input method gets the caret's left edge as a rectangle 1 pixel wide, not the 8 pixels of
  // the caret rectangle.
  EXPECT_EQ(v.inputMethodQuery(Qt::ImCursorRectangle).toRect(), QRect(20, 10, 1, 14));
  SendFocus(v, QEvent::FocusOut);
  EXPECT_FALSE(bar.Visible);
  EXPECT_TRUE(v.inputMethodQuery(Qt::ImCursorRectangle).toRect().isNull());

  // The caret taken as the ghost leaves the Caret slot; a new caret replaces the old one.
  v.SetCaretGhost(&bar);
  EXPECT_EQ(v.Caret(), nullptr);
  EXPECT_EQ(v.CaretGhost(), &bar);
  TVQCaretSquare block;
  v.SetCaret(&block);
  // A square caret turns the flag off, and removing the caret turns it back on. The removed caret
  // must also lose its Control.
  EXPECT_FALSE(v.CaretBetweenChars);
  v.SetCaret(nullptr);
  EXPECT_TRUE(v.CaretBetweenChars);
  EXPECT_EQ(block.Control, nullptr);
}

TEST(EditorWindow, PaintingFillsTheBorderLetsTheEditorPaintAndDrawsTheCaretOnTop) {
  TTestView v;
  v.resize(200, 100);
  TVQCaretBar bar;
  v.SetCaret(&bar);
  SendFocus(v, QEvent::FocusIn);
  ASSERT_TRUE(bar.Drawn);
  const QImage shot = v.grab().toImage();
  ASSERT_FALSE(v.Ed().Painted.empty());
  EXPECT_EQ(v.Ed().Painted.back(), v.TextRect);
  EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::yellow));               // the editor's area
  EXPECT_EQ(shot.pixelColor(1, 1), v.palette().color(QPalette::Base));  // outside the text
  // The bar covers x = 19, one pixel left of the caret rectangle's edge at 20, and has ended
  // before x = 21. Row 15 lies within its height.
  EXPECT_EQ(shot.pixelColor(19, 15), QColor(Qt::black));                // the caret bar
  EXPECT_EQ(shot.pixelColor(21, 15), QColor(Qt::yellow));
  SendFocus(v, QEvent::FocusOut);
  EXPECT_EQ(v.grab().toImage().pixelColor(19, 15), QColor(Qt::yellow));
}

using edtest::SendKey;
using edtest::SendWheel;

TEST(EditorWindow, KeysRunShortcutsTypeTextAndLeaveMenuKeysToTheWindow) {
  TTestView v;
  TVQEditorDataUnicodeString buffer(u"");
  TUndoBase undo;
  v.Ed().UndoManager = &undo;
  v.Ed().SetData(&buffer);
  EXPECT_TRUE(SendKey(v, Qt::Key_Z, Qt::ControlModifier));  // nothing to undo: still consumed
  EXPECT_TRUE(SendKey(v, Qt::Key_A, Qt::ControlModifier));
  EXPECT_EQ(v.Ed().SelectAlls, 1);
  EXPECT_TRUE(SendKey(v, Qt::Key_A, Qt::NoModifier, "a"));
  EXPECT_TRUE(SendKey(v, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9))));
  EXPECT_EQ(buffer.Text(), u"a\u00E9");
  EXPECT_FALSE(SendKey(v, Qt::Key_F, Qt::AltModifier, "f"));  // the menu bar's
  EXPECT_TRUE(SendKey(v, Qt::Key_Z, Qt::ControlModifier));    // the typing is one merged step
  EXPECT_EQ(buffer.Text(), u"");
  // The buffer and undo manager were declared after the view and are destroyed before it, so they
  // are detached first.
  v.Ed().SetData(nullptr);
  v.Ed().UndoManager = nullptr;
}

TEST(EditorWindow, TheWheelScrollsOrZoomsWithCtrlWhenAllowed) {
  TTestView v;
  const int size = v.font().pointSize();
  EXPECT_TRUE(SendWheel(v, -120, Qt::NoModifier));
  ASSERT_EQ(v.Ed().Scrolls.size(), 1u);
  EXPECT_EQ(v.Ed().Scrolls[0].first, sdDown);
  // A delta of 120 is one wheel notch, which scrolls by the line count set in the system.
  EXPECT_EQ(v.Ed().Scrolls[0].second, QApplication::wheelScrollLines());
  SendWheel(v, 120, Qt::ControlModifier);  // zoom off: scrolls
  EXPECT_EQ(v.font().pointSize(), size);
  EXPECT_EQ(v.Ed().Scrolls.size(), 2u);
  v.ZoomWithWheel = true;
  SendWheel(v, 120, Qt::ControlModifier);
  EXPECT_EQ(v.font().pointSize(), size + 1);
  // Still 2: a wheel turn that zooms must not scroll as well.
  EXPECT_EQ(v.Ed().Scrolls.size(), 2u);
}

// The calls show the precedence: selection beats search range, which beats the active line. The
// last argument stays true throughout, so the active line's colour depends on ActiveLineHighlight
// alone.
TEST(EditorWindow, HighlightColoursBySelectionSearchRangeAndActiveLine) {
  TTestView v;
  QColor bg, fg;
  v.GetHighlightColors(true, true, bg, fg, true);
  EXPECT_EQ(bg, v.palette().color(QPalette::Highlight));
  v.GetHighlightColors(false, true, bg, fg, true);
  EXPECT_EQ(bg, v.SearchRangeColor);
  v.GetHighlightColors(false, false, bg, fg, true);  // alhNever
  EXPECT_EQ(bg, v.palette().color(QPalette::Base));
  v.ActiveLineHighlight = alhAlways;
  v.GetHighlightColors(false, false, bg, fg, true);
  EXPECT_EQ(bg, v.ActiveLineColor);
  EXPECT_EQ(fg, v.palette().color(QPalette::Text));  // the default text colour is the font colour
  v.ActiveLineHighlight = alhFocus;
  // The view never received focus, so in this mode the active line is not shown.
  EXPECT_FALSE(v.ActiveLineVisible());
}

}  // namespace
