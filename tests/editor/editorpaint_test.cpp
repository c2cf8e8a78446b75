// The editor window's scroll bars, its standard edit operations, the paint primitives for spaced text, combining
// marks, plain text drawn as glyphs and line-break glyphs, the paint brackets, painting held back while the editor
// is changing, cursors, a split editor's zoom and the window's events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <functional>

#include "editor/InputEditor.h"

namespace editorpaint_test {

namespace {

using edtest::TInputView;

// The window's painting hook: the editor paints what the test gives it.
class TPaintEditor : public edtest::TInputEditor {
 public:
  std::function<void(TVQEditorView&)> Paint;
  void PaintRect(const QRect& R, TAlternateView View) override {
    TInputEditor::PaintRect(R, View);
    auto& v = *static_cast<TVQEditorView*>(Views[View]);
    v.FillRect(R, Qt::white);
    if (Paint) Paint(v);
  }
};

class TPaintView : public edtest::TInputViewOf<TVQEditorView, TPaintEditor> {
 public:
  // What the window shows when the editor paints with F.
  QImage Shot(std::function<void(TVQEditorView&)> F) {
    Ed().Paint = std::move(F);
    return grab().toImage();
  }
};

bool SameArea(const QImage& A, const QImage& B, const QRect& R) {
  for (int y = R.top(); y <= R.bottom(); ++y)
    for (int x = R.left(); x <= R.right(); ++x)
      if (A.pixel(x, y) != B.pixel(x, y)) return false;
  return true;
}

bool Inked(const QImage& I, const QRect& R) {
  for (int y = R.top(); y <= R.bottom(); ++y)
    for (int x = R.left(); x <= R.right(); ++x)
      if (QColor(I.pixel(x, y)).lightness() < 160) return true;
  return false;
}

TEST(EditorScrollBars, TheQueuedUpdateSetsTheBarsFromTheEditor) {
  TInputView v;
  v.SetScrollBars(ssBoth);
  v.Ed().ScrollInfo[1] = {0, 99, 10, 5, 0};  // vertical: 100 lines, 10 visible, at line 5
  v.Ed().ScrollInfo[0] = {0, 20, 40, 0, 0};  // horizontal: everything visible
  v.ScrollScaleY = 3;
  v.show();
  QApplication::processEvents();
  v.Ed().Log.clear();
  v.PostUpdateScrollBars();
  EXPECT_TRUE(v.Ed().Log.empty());  // queued
  QApplication::processEvents();
  EXPECT_TRUE(v.Ed().Logged("GetScrollInfo:3"));
  QScrollBar& vb = *v.VerticalScrollBar();
  EXPECT_EQ(vb.minimum(), 0);
  EXPECT_EQ(vb.maximum(), 90);
  EXPECT_EQ(vb.pageStep(), 10);
  EXPECT_EQ(vb.value(), 5);
  EXPECT_TRUE(vb.isEnabled());
  EXPECT_FALSE(v.HorizontalScrollBar()->isEnabled());
  EXPECT_FALSE(v.HorizontalScrollBar()->isHidden());
  const int height = v.TextRect.height();
  // Hidden instead of disabled: the text rectangle takes the room.
  v.ScrollBarsHideDisabled = true;
  v.UpdateScrollBars();
  EXPECT_TRUE(v.HorizontalScrollBar()->isHidden());
  EXPECT_EQ(v.TextRect.height(), height + v.HorizontalScrollBar()->height());
}

TEST(EditorScrollBars, ActionsScrollTheEditorAndTheBarShowsWhereItWent) {
  TInputView v;
  v.SetScrollBars(ssBoth);
  v.Ed().ScrollInfo[1] = {0, 99, 10, 5, 0};
  v.ScrollScaleY = 3;
  v.ScrollScaleX = 2;
  v.UpdateScrollBars();
  QScrollBar& vb = *v.VerticalScrollBar();
  QScrollBar& hb = *v.HorizontalScrollBar();
  v.Ed().Log.clear();
  vb.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  vb.triggerAction(QAbstractSlider::SliderPageStepSub);
  vb.triggerAction(QAbstractSlider::SliderToMinimum);
  vb.triggerAction(QAbstractSlider::SliderToMaximum);
  hb.triggerAction(QAbstractSlider::SliderSingleStepSub);
  hb.triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(v.Ed().Log, (std::vector<std::string>{"ScrollBy:8:1", "ScrollBy:4:1:page", "ScrollBy:4:1:end",
                                                  "ScrollBy:8:1:end", "ScrollBy:1:4", "ScrollBy:2:1:page"}));
  EXPECT_EQ(vb.value(), 5);  // until the editor's update
  v.Ed().Log.clear();
  vb.setSliderPosition(30);  // the thumb dragged: positions times the scale
  EXPECT_EQ(v.Ed().Last(), "ScrollToLine:90");
  v.CaretFollowsScroll = 2;
  vb.triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(v.Ed().Last(), "CaretIntoView");
}

TEST(EditorMsgView, TheStandardEditOperations) {
  edtest::TInputViewOf<TVQEditorMsgView> v(u"abc");
  auto& e = v.Ed();
  EXPECT_FALSE(v.CanUndo());
  v.TVQEditorMsgView::Undo();  // nothing to undo: nothing happens
  EXPECT_EQ(v.Text(), u"abc");
  v.SetSel(5, 9);  // ignored
  EXPECT_FALSE(e.HasSelection());
  v.SetSel(0, -1);
  EXPECT_EQ(e.Sel(), std::make_pair(int64_t{0}, int64_t{3}));
  v.SetSel(65535, 0);
  EXPECT_FALSE(e.HasSelection());
  e.Select(0, 2);
  v.Clear();
  e.Select(1, 1);
  v.Clear();
  v.Cut();
  v.Copy();
  v.Paste();
  EXPECT_EQ(e.Log, (std::vector<std::string>{"SelectAll", "ClearSelection", "DeleteSelection", "DeleteChar", "Cut",
                                             "Copy", "Paste"}));
  v.Undo.Clear();
  e.InsertTypedCharWide(u'x');
  EXPECT_TRUE(v.CanUndo());
  v.TVQEditorMsgView::Undo();
  EXPECT_EQ(v.Text(), u"abc");
}

TEST(EditorPaint, SpacedTextAdvancesByTheUnitAndCombiningMarksByNothing) {
  TPaintView v;
  const QPoint at = v.TextRect.topLeft() + QPoint(6, 4);
  const QSize box(100, 20);
  auto text = [&](auto Paint, std::u16string_view S, int Dx) {
    return v.Shot([=](TVQEditorView& W) { (W.*Paint)(at + QPoint(Dx, 0), box, 14, 0, Qt::white, Qt::black, S); });
  };
  const QRect second(at.x() + 14, at.y(), 14, 20), third(at.x() + 28, at.y(), 14, 20);
  // Spaced: the second character starts one unit on, whatever the font's own advance.
  const QImage ab = text(&TVQEditorView::PaintTextSpaced, u"ib", 0);
  EXPECT_TRUE(SameArea(ab, text(&TVQEditorView::PaintTextSpaced, u"b", 14), second));
  EXPECT_TRUE(Inked(ab, second));
  // Dx: a combining mark takes no cell, so x stands where it would without the mark.
  const QImage withMark = text(&TVQEditorView::PaintTextDx, u"a\u0301xy", 0);
  const QImage without = text(&TVQEditorView::PaintTextDx, u"axy", 0);
  EXPECT_TRUE(SameArea(withMark, without, third));
  EXPECT_TRUE(Inked(without, third));
  EXPECT_FALSE(SameArea(withMark, without, QRect(at, QSize(14, 20))));  // the mark is drawn over the a
}

// A window whose characters all measure 14 pixels, as its editor lays them out.
class TWideCellView : public TPaintView {
 public:
  int MeasureCharWidth(TFontMetricsArray&, char16_t Ch, TFontStyleIndex) override {
    return IsCombiningMark(Ch) ? 0 : 14;
  }
};

TEST(EditorPaint, PlainTextIsDrawnAtTheMeasuredAdvancesTheCaretUses) {
  // The positions of a proportional line come from whole-pixel character widths; a run drawn with the font's own
  // (narrower, kerned) advances would end short of the next run and of the caret. So plain text must look like
  // text drawn one measured cell per character, combining marks included in their letter's cell.
  TWideCellView v;
  const QPoint at = v.TextRect.topLeft() + QPoint(6, 4);
  const QSize box(120, 20);
  for (std::u16string_view s : {u"ib", u"il.W", u"a\u0301xy"}) {
    const QImage plain = v.Shot([=](TVQEditorView& W) { W.PaintText(at, box, 0, Qt::white, Qt::black, s); });
    const QImage cells = v.Shot([=](TVQEditorView& W) { W.PaintTextDx(at, box, 14, 0, Qt::white, Qt::black, s); });
    EXPECT_TRUE(SameArea(plain, cells, QRect(at, box))) << QString::fromUtf16(s.data(), s.size()).toStdString();
  }
}

TEST(EditorPaint, TextDrawnAsGlyphsLooksLikeTextDrawnCharacterByCharacter) {
  // Printable ASCII is drawn as one glyph run at the measured positions, anything else as shaped text: the pixels
  // must be those of every character drawn as text at its cell, in every style and mixed with other characters.
  TWideCellView v;
  v.resize(400, 120);
  v.UpdateTextRect();
  const QPoint at = v.TextRect.topLeft() + QPoint(6, 4);
  const QSize box(300, 24);
  const struct {
    std::u16string_view Text;
    TFontStyleIndex Style;
  } cases[] = {
      {u"Hello, World! ~{|}@_", 0},       {u"bold `quote` 0123", 1}, {u"italic fjg Wy", 2}, {u"both AVAW", 3},
      {u"mix \u00e9t\u00e9 \u4e2d x", 0}, {u"under line", 4},        {u"a\u0301b\tc", 0},
  };
  for (const auto& c : cases) {
    const std::string name = QString::fromUtf16(c.Text.data(), static_cast<qsizetype>(c.Text.size())).toStdString();
    for (const bool cells : {false, true}) {
      SCOPED_TRACE(name + (cells ? " (cells)" : ""));
      const QImage shot = v.Shot([&](TVQEditorView& W) {
        if (cells)
          W.PaintTextDx(at, box, 14, c.Style, Qt::white, Qt::black, c.Text);
        else
          W.PaintText(at, box, c.Style, Qt::white, Qt::black, c.Text);
      });
      QImage want = shot.copy();
      QFont f = v.font();
      f.setBold((c.Style & 1) != 0);
      f.setItalic((c.Style & 2) != 0);
      f.setUnderline((c.Style & 4) != 0);
      {
        QPainter p(&want);
        p.setClipRect(QRect(at, box));
        p.fillRect(QRect(at, box), Qt::white);
        p.setFont(f);
        p.setPen(Qt::black);
        int x = at.x();
        for (size_t i = 0; i < c.Text.size();) {
          size_t j = i + 1;
          while (j < c.Text.size() && IsCombiningMark(c.Text[j])) ++j;
          p.drawText(x, at.y() + QFontMetrics(f).ascent(),
                     QString::fromUtf16(c.Text.data() + i, static_cast<qsizetype>(j - i)));
          x += 14;
          i = j;
        }
      }
      EXPECT_TRUE(Inked(shot, QRect(at, box)));
      EXPECT_TRUE(SameArea(shot, want, QRect(at, box)));
    }
  }
}

TEST(EditorPaint, LineBreakGlyphsAndTheirClip) {
  TPaintView v;
  const QRect box(v.TextRect.topLeft() + QPoint(10, 10), QSize(16, 16));
  const QImage lf =
      v.Shot([&](TVQEditorView& W) { W.PaintGlyph(box.topLeft(), box.size(), Qt::yellow, Qt::black, 2); });
  EXPECT_EQ(lf.pixelColor(box.topLeft() + QPoint(1, 15)), QColor(Qt::yellow));  // the box is filled
  EXPECT_TRUE(Inked(lf, QRect(box.topLeft(), QSize(8, 8))));                    // L
  EXPECT_TRUE(Inked(lf, QRect(box.center(), QSize(8, 8))));                     // F
  EXPECT_FALSE(Inked(lf, QRect(box.right() + 1, box.top(), 10, 16)));           // nothing outside the box
  // Outside the paint rectangle nothing is drawn; without a background the letters alone.
  const QImage outside = v.Shot([&](TVQEditorView& W) {
    W.BeginPaintRect(QRect(0, 0, 5, 5));
    W.PaintGlyph(box.topLeft(), box.size(), Qt::yellow, Qt::black, 7);
    W.EndPaintRect();
    W.PaintGlyph(box.topLeft() + QPoint(30, 0), box.size(), Qt::transparent, Qt::black, 99);
  });
  EXPECT_FALSE(Inked(outside, box));
  EXPECT_EQ(outside.pixelColor(box.topLeft() + QPoint(31, 15)), QColor(Qt::white));
  EXPECT_TRUE(Inked(outside, box.translated(30, 0)));
}

// The rows of R that hold ink.
int InkedRows(const QImage& I, const QRect& R) {
  int rows = 0;
  for (int y = R.top(); y <= R.bottom(); ++y) rows += Inked(I, QRect(R.left(), y, R.width(), 1));
  return rows;
}

TEST(EditorPaint, LineBreakLettersFillTheirHalvesOfTheBoxAndAreNotCutOff) {
  // Row heights of small and large fonts: the first letter stands in the top half, the second in the bottom half,
  // each at least a third of the box high, and the bottom row stays clear (a letter cut off there would touch it).
  TPaintView v;
  for (int height : {14, 16, 22, 30}) {
    const QRect box(v.TextRect.topLeft() + QPoint(10, 4), QSize(height, height));
    const QImage shot =
        v.Shot([&](TVQEditorView& W) { W.PaintGlyph(box.topLeft(), box.size(), Qt::white, Qt::black, 3); });
    const QRect top(box.left(), box.top(), box.width(), height / 2),
        bottom(box.left(), box.top() + height / 2, box.width(), height - height / 2);
    EXPECT_GE(InkedRows(shot, top), height / 3) << height;
    EXPECT_GE(InkedRows(shot, bottom), height / 3) << height;
    EXPECT_FALSE(Inked(shot, QRect(box.left(), box.bottom(), box.width(), 1))) << height;
  }
}

TEST(EditorPaint, PaintBracketsNestAndTheEditorsChangeHoldsThePaintBack) {
  TPaintView v;
  QRect inner;
  v.Shot([&](TVQEditorView& W) {
    EXPECT_TRUE(W.InPaint());
    W.BeginPaintRect(QRect(10, 10, 30, 30));
    W.BeginPaintRect(QRect(12, 12, 0, 0));
    inner = W.PaintRectArea();
    W.EndPaintRect();
    EXPECT_EQ(W.PaintRectArea(), QRect(10, 10, 30, 30));
    W.EndPaintRect();
  });
  EXPECT_EQ(inner, QRect(12, 12, 1, 1));  // at least one pixel
  // Outside the window's paint: drawing does nothing until the repaint.
  v.BeginPaintText();
  EXPECT_TRUE(v.Painting());
  v.FillRect(v.TextRect, Qt::red);
  v.EndPaintRect();
  EXPECT_FALSE(v.Painting());

  v.Ed().Log.clear();
  v.Ed().BeginUpdate();
  v.Shot({});
  EXPECT_FALSE(v.Ed().Logged("PaintRect"));
  v.Ed().EndUpdate();
  v.Shot({});
  EXPECT_TRUE(v.Ed().Logged("PaintRect"));
}

TEST(EditorCursor, TheEditorChoosesTheCursorOverTheText) {
  TInputView v;
  const QPoint inside = v.TextRect.center(), outside(1, 1);
  v.UpdateCursorAt(inside);
  EXPECT_EQ(v.cursor().shape(), Qt::IBeamCursor);
  v.Ed().CursorAt = crArrow;
  v.UpdateCursorAt(inside);
  EXPECT_EQ(v.cursor().shape(), Qt::ArrowCursor);
  v.UpdateCursorAt(outside);
  EXPECT_EQ(v.cursor().shape(), Qt::IBeamCursor);
  v.DefaultCursor = crHandPoint;
  v.UpdateCursorAt(outside);
  EXPECT_EQ(v.cursor().shape(), Qt::PointingHandCursor);
  // Moving the mouse without a button asks the editor.
  v.Ed().CursorAt = crSizeWE;
  QMouseEvent move(QEvent::MouseMove, inside, v.mapToGlobal(inside), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&v, &move);
  EXPECT_EQ(v.cursor().shape(), Qt::SizeHorCursor);
  EXPECT_EQ(EditorCursor(crMiddleScrollUp).shape(), Qt::BitmapCursor);
}

TEST(EditorCursor, WhileAMacroRecordsTheWindowIsBusyAndRefusesDrops) {
  TInputView v;
  TMacroCollection recorder;
  TVQMacroClient client(&recorder);
  v.MacroClient = &client;
  recorder.Recording = true;
  v.UpdateCursorAt(v.TextRect.center());
  EXPECT_EQ(v.cursor().shape(), Qt::ForbiddenCursor);
  EXPECT_FALSE(v.DragOverFrom(&v, v.Ed().PointAt(2, 2), false));
  v.Ed().Select(0, 3);
  v.Ed().Log.clear();
  v.DropFrom(&v, v.Ed().PointAt(2, 2), false);
  EXPECT_TRUE(v.Ed().Log.empty());
  recorder.Recording = false;
  EXPECT_TRUE(v.DragOverFrom(&v, v.Ed().PointAt(2, 2), false));
  v.UpdateCursorAt(v.TextRect.center());
  EXPECT_EQ(v.cursor().shape(), Qt::IBeamCursor);
  v.MacroClient = nullptr;
}

TEST(EditorCursor, LosingTheFocusEndsMouseSelectionAndScrolling) {
  TInputView v;
  v.LeftButtonDown = v.DragPending = true;
  v.AutoScrollTimer.start();
  v.MiddleScrolling = true;
  v.MiddleScrollTimer.start(100);
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  QCoreApplication::sendEvent(&v, &out);
  EXPECT_FALSE(v.LeftButtonDown || v.DragPending || v.MiddleScrolling);
  EXPECT_FALSE(v.AutoScrollTimer.isActive() || v.MiddleScrollTimer.isActive());
}

// The second window of a split editor: shows the main window's editor.
class TAlternateView : public TVQEditorView {
 public:
  explicit TAlternateView(TInputView& Main) {
    ViewIndex = avAlternate;
    Editor = Main.Editor;
    Editor->SetAlternateView(this, true);
  }
  ~TAlternateView() override { Editor->SetAlternateView(nullptr, false); }

 protected:
  TVQViewableEditor* CreateEditor() override { return nullptr; }
  void DestroyEditor() override {}
};

TEST(EditorWindowSplit, ZoomingEitherWindowZoomsBothInOneLayoutChange) {
  TInputView main;
  TAlternateView alternate(main);
  alternate.setFont(main.font());
  const int size = main.font().pointSize();
  main.Ed().Log.clear();
  alternate.ZoomFont(1);
  EXPECT_EQ(main.font().pointSize(), size + 1);
  EXPECT_EQ(alternate.font().pointSize(), size + 1);
  EXPECT_EQ(main.Metrics(), alternate.Metrics());
  ASSERT_FALSE(main.Ed().Log.empty());
  EXPECT_EQ(main.Ed().Log.front(), "BeginLayoutChange");
  EXPECT_EQ(main.Ed().Log.back(), "EndLayoutChange");
  EXPECT_TRUE(main.Ed().Logged("LayoutChanged"));
}

TEST(EditorWindowEvents, ProgressReadOnlyAndTheDragHooks) {
  TInputView v;
  EXPECT_FALSE(v.DoProgressStart(1, 100, false, true));  // unassigned: nothing shown
  EXPECT_TRUE(v.DoProgressUpdate(5));                    // and nothing aborts
  int stops = 0;
  v.OnProgressStart = [](TVQEditorView&, int, int Max, bool, bool, bool& Showing) { Showing = Max > 10; };
  v.OnProgressUpdate = [](TVQEditorView&, int Progress, bool& Continue) { Continue = Progress < 50; };
  v.OnProgressStop = [&](TVQEditorView&) { ++stops; };
  EXPECT_TRUE(v.DoProgressStart(1, 100, false, true));
  EXPECT_FALSE(v.DoProgressUpdate(60));
  v.DoProgressStop();
  EXPECT_EQ(stops, 1);

  v.SetReadOnly(true);
  EXPECT_TRUE(v.ReadOnly());
  EXPECT_TRUE(v.Ed().ReadOnly);

  // Assigned hooks decide instead of the editor.
  std::vector<std::string> calls;
  v.OnDragOver = [&](TVQEditorView&, TVQEditorView* Source, const QPoint&, bool Leaving, bool& Accept) {
    calls.push_back(Leaving ? "leave" : "over");
    Accept = Source != nullptr && Accept;
  };
  v.OnDragDrop = [&](TVQEditorView&, TVQEditorView*, const QPoint&) { calls.push_back("drop"); };
  v.Ed().Select(0, 5);
  EXPECT_TRUE(v.DragOverFrom(&v, v.Ed().PointAt(0, 2), false));  // the editor would refuse its own selection
  v.DragLeft();
  v.Ed().Log.clear();
  v.DropFrom(&v, v.Ed().PointAt(1, 2), false);
  EXPECT_EQ(calls, (std::vector<std::string>{"over", "leave", "drop"}));
  EXPECT_TRUE(v.Ed().Log.empty());
}

}  // namespace

}  // namespace editorpaint_test
