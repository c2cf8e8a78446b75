// A recording editor in a real editor window, for the window's input, scroll bar and painting tests: a few lines
// of text laid out on a fixed grid (10 pixels a character, 16 a line, from the text rectangle's corner), carets and
// selections as offsets, and a log of every command the window runs ("CaretUp:9" names the command and its
// arguments). The window records the context menus and drags it would start instead of starting them.
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "editor/TestEditor.h"
#include "editor/VQEditorWindow.h"

namespace edtest {

constexpr int kCellW = 10, kLineH = 16;

// A key press with the text it types; true when the window took it.
inline bool SendKey(QWidget& W, int Key, Qt::KeyboardModifiers Mods, const QString& Text = {}) {
  QKeyEvent e(QEvent::KeyPress, Key, Mods, Text);
  QCoreApplication::sendEvent(&W, &e);
  return e.isAccepted();
}

// A vertical wheel turn at (50, 50) (120 a notch, positive away from the user); true when the window took it.
inline bool SendWheel(QWidget& W, int Delta, Qt::KeyboardModifiers Mods) {
  QWheelEvent e(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, Delta), Qt::NoButton, Mods, Qt::NoScrollPhase,
                false);
  QCoreApplication::sendEvent(&W, &e);
  return e.isAccepted();
}

class TInputEditor : public TTestEditor {
 public:
  std::vector<std::string> Log;
  bool ScrollResult = true;  // what ScrollBy answers
  bool Margin = false;       // PointInMargin's answer
  int CursorAt = 0;          // GetCursorAt's answer
  TVQScrollInfo ScrollInfo[2];
  TCaretPosPtr PreviousCaret;  // the caret before the last SetCaret (the anchor of ExpandSelection)

  std::string Last() const { return Log.empty() ? std::string() : Log.back(); }
  bool Logged(const std::string& Entry) const {
    for (const std::string& e : Log)
      if (e == Entry) return true;
    return false;
  }

  // ---- Geometry: lines of the buffer on a fixed grid.
  std::u16string Text() const {
    std::u16string t;
    if (Data != nullptr) Data->GetText(t);
    return t;
  }
  std::vector<std::u16string> Lines() const {
    std::vector<std::u16string> lines(1);
    for (char16_t c : Text()) {
      if (c == u'\n')
        lines.emplace_back();
      else
        lines.back().push_back(c);
    }
    return lines;
  }
  QRect Area() const { return Views[avMain] ? Views[avMain]->TextRect : QRect(4, 2, 200, 100); }
  // The character offset of (Line, Column).
  int64_t At(int Line, int Column) const {
    const auto lines = Lines();
    int64_t o = 0;
    for (int i = 0; i < Line; ++i) o += static_cast<int64_t>(lines[static_cast<size_t>(i)].size()) + 1;
    return o + Column;
  }
  // The window point in the middle of the cell left edge of (Line, Column).
  QPoint PointAt(int Line, int Column) const {
    return Area().topLeft() + QPoint(Column * kCellW, Line * kLineH + kLineH / 2);
  }
  TCaretPosPtr PosFromPoint(int X, int Y, bool, bool Exact, TAlternateView) override {
    const auto lines = Lines();
    int line = (Y - Area().top()) / kLineH;
    int column = (X - Area().left() + kCellW / 2) / kCellW;
    if (Exact && (Y < Area().top() || line >= static_cast<int>(lines.size()) || X < Area().left())) return nullptr;
    line = std::clamp(line, 0, static_cast<int>(lines.size()) - 1);
    const int length = static_cast<int>(lines[static_cast<size_t>(line)].size());
    if (Exact && column > length) return nullptr;
    column = std::clamp(column, 0, length);
    return std::make_unique<TLinearCaretPos>(2 * At(line, column));
  }
  void PointFromPos(const TCaretPos& Pos, TAlternateView, QPoint& Point) override {
    int64_t o = OffsetOf(Pos) / 2;
    int line = 0;
    for (const auto& l : Lines()) {
      if (o <= static_cast<int64_t>(l.size())) break;
      o -= static_cast<int64_t>(l.size()) + 1;
      ++line;
    }
    Point = Area().topLeft() + QPoint(static_cast<int>(o) * kCellW, line * kLineH);
  }
  void GetCaretRect(QRect& R) override {
    QPoint p;
    PointFromPos(GetCaret(), avMain, p);
    R = QRect(p, QSize(2, kLineH));
  }
  bool CaretRightEdge() override { return false; }
  bool IsRightToLeft() override { return false; }
  bool CaretInView(TAlternateView) override { return true; }
  bool PointInMargin(int, int, bool, TAlternateView) override { return Margin; }
  int GetCursorAt(int, int, TAlternateView) override { return CursorAt; }
  void GetScrollInfo(Qt::Orientation Bar, TVQScrollInfo& Info, TAlternateView, int& Scale) override {
    Info = ScrollInfo[Bar == Qt::Vertical ? 1 : 0];
    Log.push_back("GetScrollInfo:" + std::to_string(Scale));
  }
  void UpdateVisibleLines(TAlternateView) override {}
  void LayoutChanged() override { Log.push_back("LayoutChanged"); }
  void BeginLayoutChange() override { Log.push_back("BeginLayoutChange"); }
  void EndLayoutChange() override { Log.push_back("EndLayoutChange"); }
  void PaintRect(const QRect&, TAlternateView) override { Log.push_back("PaintRect"); }

  // ---- Selections in character offsets.
  int64_t Caret() const { return OffsetOf(GetCaret()) / 2; }
  std::pair<int64_t, int64_t> Sel() const {
    return {OffsetOf(GetSelection().StartPos()) / 2, OffsetOf(GetSelection().EndPos()) / 2};
  }
  void Select(int64_t From, int64_t To) { SelectRange(TLinearCaretPos(2 * From), TLinearCaretPos(2 * To), false); }

  void SetCaret(const TCaretPos& Pos) override {
    PreviousCaret = GetCaret().Clone();
    TTestEditor::SetCaret(Pos);
  }
  // Extends the selection to whole lines (paragraphs).
  void SelectFullParas() override {
    Log.push_back("SelectFullParas");
    auto [a, b] = Sel();
    const std::u16string t = Text();
    int64_t low = std::min(a, b), high = std::max(a, b);
    while (low > 0 && t[static_cast<size_t>(low - 1)] != u'\n') --low;
    while (high < static_cast<int64_t>(t.size()) && t[static_cast<size_t>(high)] != u'\n') ++high;
    Select(low, high);
  }
  // Extends the selection to whole words.
  void SelectFullUnits(bool) override {
    Log.push_back("SelectFullUnits");
    auto [a, b] = Sel();
    const std::u16string t = Text();
    auto word = [&](int64_t i) { return i >= 0 && i < static_cast<int64_t>(t.size()) && t[size_t(i)] > u' '; };
    int64_t low = std::min(a, b), high = std::max(a, b);
    while (word(low - 1)) --low;
    while (word(high)) ++high;
    Select(low, high);
  }
  void ExpandSelection(bool, bool Rectangular) override {
    Log.push_back("ExpandSelection");
    const TCaretPosPtr to = GetCaret().Clone();
    const TCaretPosPtr from = HasSelection() ? GetSelection().StartPos().Clone() : PreviousCaret->Clone();
    SelectRange(*from, *to, Rectangular);
  }
  void CaretToPoint(int X, int Y) override {
    Log.push_back("CaretToPoint");
    TTestEditor::SetCaret(*PosFromPoint(X, Y, false, false, avMain));
  }
  void SelectAll() override {
    Log.push_back("SelectAll");
    Select(0, static_cast<int64_t>(Text().size()));
  }
  void ClearSelection() override {
    Log.push_back("ClearSelection");
    Select(Caret(), Caret());
  }

  // ---- Commands that only record.
  void Flagged(const char* Name, TCaretMoveFlags Flags) {
    Log.push_back(std::string(Name) + ":" + std::to_string(Flags));
  }
  void CaretUp(TCaretMoveFlags F) override { Flagged("CaretUp", F); }
  void CaretDown(TCaretMoveFlags F) override { Flagged("CaretDown", F); }
  void CaretHome(TCaretMoveFlags F) override { Flagged("CaretHome", F); }
  void CaretEnd(TCaretMoveFlags F) override { Flagged("CaretEnd", F); }
  void CaretLeft(TCaretMoveFlags F) override { Flagged("CaretLeft", F); }
  void CaretRight(TCaretMoveFlags F) override { Flagged("CaretRight", F); }
  void Backspace() override { Log.push_back("Backspace"); }
  void DeleteChar() override { Log.push_back("DeleteChar"); }
  void DeleteSelection() override { Log.push_back("DeleteSelection"); }
  void BeheadLine() override { Log.push_back("BeheadLine"); }
  void BeheadWord() override { Log.push_back("BeheadWord"); }
  void TruncateLine() override { Log.push_back("TruncateLine"); }
  void TruncateWord() override { Log.push_back("TruncateWord"); }
  void Tab(bool Backward) override { Log.push_back(Backward ? "Tab:back" : "Tab"); }
  void CenterCaret(bool) override { Log.push_back("CenterCaret"); }
  void NewLine() override { Log.push_back("NewLine"); }
  void InsertPageBreak() override { Log.push_back("InsertPageBreak"); }
  void NavigateAtCaret(bool Up) override { Log.push_back(Up ? "NavigateAtCaret:up" : "NavigateAtCaret:down"); }
  void InstantSearch(bool Backward) override { Log.push_back(Backward ? "InstantSearch:back" : "InstantSearch"); }
  void CopyToClipboard(bool) override { Log.push_back("Copy"); }
  void CutToClipboard(bool) override { Log.push_back("Cut"); }
  void PasteFromClipboard(bool) override { Log.push_back("Paste"); }
  void CaretIntoView() override { Log.push_back("CaretIntoView"); }
  bool EnsureCaretVisible(TAlternateView) override {
    Log.push_back("EnsureCaretVisible");
    return false;
  }
  bool ScrollBy(uint8_t Directions, TAlternateView, int Count, bool ToEnd, bool ByPage) override {
    Log.push_back("ScrollBy:" + std::to_string(Directions) + ":" + std::to_string(Count) + (ToEnd ? ":end" : "") +
                  (ByPage ? ":page" : ""));
    return ScrollResult;
  }
  void ScrollToLineIndex(int64_t Line, TAlternateView) override {
    Log.push_back("ScrollToLine:" + std::to_string(Line));
  }
  void ScrollToX(int X, TAlternateView) override { Log.push_back("ScrollToX:" + std::to_string(X)); }
  bool CanDropFrom(TVQViewableEditor&) override { return true; }
  void DuplicateSelection(const TCaretPos* Target) override {
    Log.push_back("DuplicateSelection:" + std::to_string(OffsetOf(*Target) / 2));
  }
  void MoveSelection(const TCaretPos* Target) override {
    Log.push_back("MoveSelection:" + std::to_string(OffsetOf(*Target) / 2));
  }
  void TransferSelection(TVQViewableEditor&, const TCaretPos& Pos, bool Move) override {
    Log.push_back("TransferSelection:" + std::to_string(OffsetOf(Pos) / 2) + (Move ? ":move" : ":copy"));
  }
};

// A window over the recording editor and its own buffer, with the menus and drags it starts recorded.
template <class TBase = TVQEditorView, class TEditor = TInputEditor>
class TInputViewOf : public TBase {
 public:
  explicit TInputViewOf(std::u16string Text = u"alpha beta\ngamma delta\nepsilon") : buffer_(std::move(Text)) {
    QFont f("monospace");
    f.setPointSize(10);
    this->setFont(f);
    this->SetScrollBars(ssNone);
    this->resize(300, 120);
    this->InitEditor();
    Ed().UndoManager = &Undo;
    Ed().SetData(&buffer_);
  }
  ~TInputViewOf() override {
    Ed().SetData(nullptr);
    Ed().UndoManager = nullptr;
    DestroyEditor();
  }
  TEditor& Ed() { return *static_cast<TEditor*>(this->Editor); }
  std::u16string Text() const { return buffer_.Text(); }

  TUndoBase Undo;
  QMenu* Shown = nullptr;  // the last context menu the window would have shown
  QPoint ShownAt;
  int Drags = 0;

 protected:
  TVQViewableEditor* CreateEditor() override { return new TEditor; }
  void DestroyEditor() override {
    delete this->Editor;
    this->Editor = nullptr;
  }
  void ShowPopupMenu(QMenu& Menu, const QPoint& Global) override {
    Shown = &Menu;
    ShownAt = this->mapFromGlobal(Global);
  }
  void StartDrag() override { ++Drags; }

 private:
  TVQEditorDataUnicodeString buffer_;
};
using TInputView = TInputViewOf<>;

}  // namespace edtest
