// The folding view: fold boxes, nesting lines and numbered margin marks, drawn from what the code editor computes
// for each margin line.
#include <QPainter>
#include <algorithm>

#include "editorviews/VQEditIDE.h"

// Computes the shapes of a fold mark from its margin cell and paints them, or paints a numbered
// mark in their place. Sizes follow half the shorter cell side: a 20 by 20 cell gives h = 10, a
// stroke width of 2 and a box reaching 7 pixels from the centre. For a right margin the level
// lines are mirrored. The view also deletes its editor when destroyed, provided it is that
// editor's main view.
TFoldMarkGeometry FoldMarkGeometry(const QRect& Cell, bool RightMargin) {
  TFoldMarkGeometry g;
  const int s = std::min(Cell.width(), Cell.height());
  const int h = s / 2;
  g.W = h >= 8 ? h / 4 : 1;
  g.B = h - g.W - 1;
  g.Cx = Cell.left() + Cell.width() / 2;
  g.Cy = Cell.top() + Cell.height() / 2;
  g.Clip = g.W >= 2;
  g.K = g.W < 2 ? 1 : 0;
  g.E = g.W % 2 == 0 ? 1 : 0;
  const int dir = RightMargin ? -1 : 1;
  g.LevelX = {g.Cx - dir * g.W, g.Cx + dir * g.W, g.Cx + dir * 3 * g.W};
  g.Box = QRect(QPoint(g.Cx - g.B, g.Cy - g.B), QPoint(g.Cx + g.B, g.Cy + g.B));
  return g;
}

TVQEditorFoldingView::TVQEditorFoldingView(QWidget* Parent) : TVQEditorMsgView(Parent) {}

TVQEditorFoldingView::~TVQEditorFoldingView() { DestroyEditor(); }

void TVQEditorFoldingView::DestroyEditor() {
  // A view that is not the editor's main one just forgets the pointer and leaves the editor alive.
  if (Editor && Editor->Views[avMain] == this) delete Editor;
  Editor = nullptr;
}

void TVQEditorFoldingView::PaintFoldMark(const QRect& Cell, int Mark, bool RightMargin, int Kind, int LevelAfter,
                                         int Level) {
  QPainter* p = Painter();
  if (!p || !Painting() || Cell.isEmpty()) return;
  // QRect::bottom() would give the last row inside the cell; this value is one past it.
  const int top = Cell.top(), bottom = Cell.top() + Cell.height();
  if (Mark >= 1 && Mark <= 11) {
    p->save();
    p->setPen(QPen(MarkPenColor, 1));
    p->setBrush(MarkBrushColor);
    p->drawRect(Cell.adjusted(0, 0, -1, -1));
    if (Mark <= 10) {
      // Labels wider than the cell are clipped to it.
      p->setClipRect(Cell, Qt::IntersectClip);
      p->setFont(font());
      // Mark 10 is labelled 0, and mark 11 gets the filled box without a label.
      p->drawText(Cell, Qt::AlignHCenter | Qt::AlignTop, QString::number(Mark % 10));
    }
    p->restore();
    return;
  }
  if (Level < 0 || (Kind == 0 && !ShowLevelLines)) return;
  const TFoldMarkGeometry g = FoldMarkGeometry(Cell, RightMargin);
  p->save();
  if (g.Clip) p->setClipRect(Cell, Qt::IntersectClip);
  p->setPen(QPen(FoldPenColor, g.W, Qt::SolidLine, Qt::FlatCap));
  p->setBrush(Qt::NoBrush);
  auto vline = [&](int X, int Y0, int Y1) { p->drawLine(QPoint(X, Y0), QPoint(X, Y1)); };
  if (Kind == 1 || Kind == 2) {
    const int above = g.Cy + g.K - g.B - 2 * g.W;
    if (Level > 0 && g.Cy - g.B - 2 * g.W >= top) {
      vline(g.LevelX[0], top, above);
      if (Level >= 2) vline(g.LevelX[1], top, above);
      if (Level > 2) vline(g.LevelX[2], top, above);
    }
    p->drawRect(g.Box.adjusted(0, 0, -1, -1).adjusted(0, 0, 1, 1));
    const int signFrom = 2 * g.W + g.K - g.E - g.B - 1;
    p->drawLine(QPoint(g.Cx + signFrom, g.Cy), QPoint(g.Cx + g.B - 2 * g.W, g.Cy));
    if (g.W == 2) p->fillRect(QRect(g.Cx + signFrom, g.Cy - 1, 1, 1), FoldPenColor);
    // Kind 1 gets the second stroke and so shows a plus; kind 2 stays a minus.
    if (Kind == 1) p->drawLine(QPoint(g.Cx, g.Cy + signFrom), QPoint(g.Cx, g.Cy + g.B - 2 * g.W));
    const int below = g.Cy + g.B + 2 * g.W;
    if (LevelAfter >= 0 && below <= bottom) {
      vline(g.LevelX[0], below, bottom);
      if (LevelAfter >= 1) vline(g.LevelX[1], below, bottom);
      if (LevelAfter >= 2) vline(g.LevelX[2], below, bottom);
    }
  } else {
    const int inner = RightMargin ? Cell.left() : Cell.left() + Cell.width();
    for (int n = 1; n <= 3; ++n) {
      if ((n == 2 && Level <= 0) || (n == 3 && Level < 2)) continue;
      const int x = g.LevelX[static_cast<size_t>(n - 1)];
      // With Level 2 and LevelAfter 0 the first line runs through, while the second and third end
      // here.
      if (LevelAfter >= n - 1) {
        vline(x, top, bottom);
        continue;
      }
      // The block ends on this line: its line turns toward the text at mid-height.
      vline(x, top, g.Cy);
      // Taking the shorter distance keeps the diagonal inside the cell: 12 pixels to the edge and
      // 10 to the bottom give d = 10.
      const int d = std::min(std::abs(inner - x), bottom - g.Cy);
      p->drawLine(QPoint(x, g.Cy), QPoint(RightMargin ? x - d : x + d, g.Cy + d));
    }
  }
  p->restore();
}
