// A hex editor in a real window with fixed metrics, for the hex editor's tests: every cell is 8 pixels wide and
// every row 16 pixels tall, the text rectangle is a whole number of cells and rows, and the window records the
// text runs and fills the editor paints (while Record is set) before drawing them.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QTest>
#include <string>
#include <vector>

#include "editor/UndoBase.h"
#include "editorviews/VQHexView.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace hextest {

constexpr int kCell = 8, kRow = 16;

// Bytes 0, 1, 2, ... (mod 256).
inline std::string Counting(int64_t N) {
  std::string s(static_cast<size_t>(N), '\0');
  for (int64_t i = 0; i < N; ++i) s[static_cast<size_t>(i)] = static_cast<char>(i & 0xFF);
  return s;
}

class TRecordingHexView : public TVQHexView {
 public:
  struct TCall {
    bool Text = false;  // a text run (else a fill)
    QRect Area;
    QColor Background, Foreground;
    std::u16string Chars;
    TFontStyleIndex Style = 0;
  };
  bool Record = false;
  std::vector<TCall> Calls;

  int MeasureCharWidth(TFontMetricsArray&, char16_t, TFontStyleIndex) override { return kCell; }
  QSize TextExtent(std::u16string_view Text) override { return QSize(kCell * static_cast<int>(Text.size()), kRow); }
  void PaintTextSpaced(const QPoint& Pos, const QSize& Size, int UnitWidth, TFontStyleIndex Style,
                       const QColor& Background, const QColor& TextColor, std::u16string_view Text) override {
    if (Record) Calls.push_back({true, QRect(Pos, Size), Background, TextColor, std::u16string(Text), Style});
    TVQHexView::PaintTextSpaced(Pos, Size, UnitWidth, Style, Background, TextColor, Text);
  }
  void FillRect(const QRect& Rect, const QColor& Color) override {
    if (Record) Calls.push_back({false, Rect, Color, QColor(), {}});
    TVQHexView::FillRect(Rect, Color);
  }
  // The text runs recorded, in order.
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> out;
    for (const TCall& c : Calls)
      if (c.Text) out.push_back(c.Chars);
    return out;
  }
};

// The window's size for a text rectangle of Cells x Rows (no scroll bars).
inline QSize WindowFor(int Cells, int Rows) { return QSize(Cells * kCell + 7, Rows * kRow + 5); }

// A shown window over a block buffer holding Bytes.
class THexFixture {
 public:
  // Coloured: the window's editor colours its bytes.
  explicit THexFixture(const std::string& Bytes, int Cells = 43, int Rows = 10, bool Coloured = false) {
    buffer = TVQEditorDataBuffered::CreateFromBytes(Bytes);
    view.SetScrollBars(ssNone);
    view.resize(WindowFor(Cells, Rows));
    view.Coloured = Coloured;
    view.InitEditor();
    hex().UndoManager = &undo;
    hex().SetData(buffer.get());
    view.show();
    QApplication::processEvents();
  }
  ~THexFixture() {
    hex().SetData(nullptr);
    hex().UndoManager = nullptr;
  }
  TVQEditorHex& hex() { return view.Hex(); }
  const THexCaretPos& caret() { return hex().ViewCaret(hex().ActiveView); }
  // Offset, pane ('h' or 'c') and digit (1 or 2 in the hexadecimal pane) of the caret, as "12h2" or "12c".
  std::string where() {
    const THexCaretPos& c = caret();
    return std::to_string(c.Offset) + (c.InHexPane ? (c.SecondNibble ? "h2" : "h1") : "c");
  }
  std::pair<int64_t, int64_t> sel() {
    const THexSelectionRange& s = hex().ViewSelection(hex().ActiveView);
    return {s.StartOffset, s.EndOffset};
  }
  void place(int64_t Offset, bool Hex, bool Second = false) { hex().MoveCaret(Hex, Second, hex().ActiveView, Offset); }
  // The window point in the middle of cell Cell (counted from the text rectangle's left edge) of visible row Row.
  QPoint cellPoint(int Cell, int Row) const {
    return view.TextRect.topLeft() + QPoint(Cell * kCell + kCell / 2, Row * kRow + kRow / 2);
  }

  TVQEditorDataBufferedPtr buffer;
  TUndoBase undo;
  TRecordingHexView view;
};

// Shows a split window of Main's editor (made by the caller, attached at construction) at Cells x Rows.
inline void ShowAlternate(TVQHexView& Alternate, int Cells, int Rows) {
  Alternate.SetScrollBars(ssNone);
  Alternate.resize(WindowFor(Cells, Rows));
  Alternate.show();
  QApplication::processEvents();
}

inline void SendMouse(QWidget& W, QEvent::Type Type, const QPoint& P, Qt::MouseButton Button, Qt::MouseButtons Buttons,
                      Qt::KeyboardModifiers Mods = Qt::NoModifier) {
  QMouseEvent e(Type, QPointF(P), W.mapToGlobal(QPointF(P)), Button, Buttons, Mods);
  QApplication::sendEvent(&W, &e);
}

// A press at From, moves to To, a release there.
inline void Drag(QWidget& W, const QPoint& From, const QPoint& To) {
  SendMouse(W, QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
  SendMouse(W, QEvent::MouseMove, (From + To) / 2, Qt::NoButton, Qt::LeftButton);
  SendMouse(W, QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton);
  SendMouse(W, QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
}

}  // namespace hextest
