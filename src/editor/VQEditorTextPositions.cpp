// The text editor's position arithmetic: how a byte offset, a (display line, column) pair and a pixel point in a
// view map onto each other, and the placing of carets by offset, column, x, line and mouse point.
//
// One walk along a display line serves every mapping: from the line start (after its wrap indent) each character
// adds its columns and pixels; combining marks (general category Mn, Mc, Me) add nothing and stay with the
// character before them, so that no position falls inside a combining sequence; a tab goes to its stop by the
// tab rule, which in a proportional font works from the pixel x before the tab. Layouts 2 and 3 measure as
// layout 0 until the shaped line exists.
//
// A line of megabytes is not walked from its start for every position: walks over a long line remember their
// state about every 2 KB (before a character that begins a cluster), and a later walk starts from the last
// remembered state before its target, so that it costs the distance from there. An edit keeps the states before
// it (those after it saw the old text); other metrics, tab settings or another buffer forget them all. Only walks
// in one font style remember states: the colouring runs that set the styles may change without an edit.
#include <QFont>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

#include "editor/VQCaret.h"
#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "text/VQStringTools.h"
#include "text/VQUnicode.h"

namespace {

bool IsMark(char16_t C) {
  const TUnicodeCategory c = UnicodeCategories[C];
  return c == ucMn || c == ucMc || c == ucMe;
}

bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

// Walks over this many bytes remember their states, one about every kAnchorSpacing bytes, for up to
// kAnchoredLines lines at once (the least recently used goes first).
constexpr int64_t kAnchoredWalk = 16384;
constexpr int64_t kAnchorSpacing = 2048;
constexpr size_t kAnchoredLines = 8;

}  // namespace

// ---- Remembered walk states ----

struct TVQEditorText::TLineAnchors {
  // What a walk's columns and pixels depend on besides the text: the remembered states hold while it stays the
  // same.
  struct TSettings {
    const TVQEditorData* Data = nullptr;
    const void* Window = nullptr;
    QFont Font;
    std::vector<int> TabStops;
    int TabSize = 0, LastTabStop = 0;
    uint16_t CharWidth = 0, SpaceWidth = 0, CurSpaceWidth = 0, TabGlyphWidth = 0;
    uint8_t TextLayout = kLayoutLTR, TabMode = 0;
    bool FixedPitch = false, ShowSpaces = false, FullWidth = false;
    bool operator==(const TSettings&) const = default;
  };
  struct TLine {
    int64_t Start = 0;  // the walk's start and its starting column and x
    int Column = 0, X = 0;
    TFontStyleIndex Style = 0;
    // Ascending, each before a character that is neither a combining mark nor the second half of a pair.
    std::vector<TWalkPoint> Points;
    bool Monotonic = true;  // columns and x never went back along the walked part
    uint64_t Used = 0;
    int64_t Due() const { return (Points.empty() ? Start : Points.back().Offset) + kAnchorSpacing; }
  };
  TSettings Settings;
  int64_t Size = -1;  // the buffer's size when last checked: an edit not reported changes it
  std::vector<TLine> Lines;
  uint64_t Clock = 0;
};

void TVQEditorText::DropAnchors() {
  if (Anchors) Anchors->Lines.clear();
}

void TVQEditorText::AnchorsEdited(int64_t Offset, int64_t Removed, int64_t Added) {
  if (!Anchors) return;
  Anchors->Size = DataSize();
  auto& lines = Anchors->Lines;
  for (auto it = lines.begin(); it != lines.end();) {
    TLineAnchors::TLine& l = *it;
    if (Offset + Removed <= l.Start) {
      // Before the walk's start: its text only moved.
      l.Start += Added - Removed;
      for (TWalkPoint& p : l.Points) p.Offset += Added - Removed;
    } else if (Offset < l.Start) {
      it = lines.erase(it);
      continue;
    } else {
      // A state before the edit saw none of it.
      const auto kept = std::partition_point(l.Points.begin(), l.Points.end(),
                                             [&](const TWalkPoint& P) { return P.Offset < Offset; });
      l.Points.erase(kept, l.Points.end());
    }
    ++it;
  }
}

struct TVQEditorText::TLineWalk {
  // A walk from Start (at column Column and pixel X) over the characters that begin before Stop.
  // Outside the fixed cells of layout 1 each character is measured in the font style of the colouring run that
  // holds it: the walk begins the runs of View at Start and moves on to the next run where one ends.
  TLineWalk(TVQEditorText& Editor, TAlternateView View, int64_t Start, int64_t Stop, int Column, int X)
      : E(Editor), stop_(Stop), indent_(Column), window_(Editor.ViewWindow(avMain)) {
    S.Offset = Start;
    S.Column = Column;
    S.X = X;
    ascii_.fill(-1);
    runs_ = E.TextLayout != kLayoutMono && window_;
    if (runs_) {
      E.EndSyntaxRuns();
      E.BeginSyntaxRuns(View, Start);
      runEnd_ = E.RunEnd;
      UseStyle();
    } else {
      asciiWidths_ = ascii_.data();
    }
    // The remembered states hold x positions in the runs' styles: they are kept only for lines in one style,
    // since the colouring may change while the text does not.
    if (Stop - Start >= kAnchoredWalk && runEnd_ >= Stop) line_ = LineOf(E, Start, Column, X);
  }
  ~TLineWalk() {
    if (runs_) E.LockSyntaxRuns();
  }
  TLineWalk(const TLineWalk&) = delete;
  TLineWalk& operator=(const TLineWalk&) = delete;

  // Moves the walk on to the last remembered state before the stop for which Before holds; Before must hold for
  // the states up to some point and not after (ByCount: it compares columns or pixels, which only grow).
  template <class F>
  void SkipTo(bool ByCount, F Before) {
    if (!line_ || (ByCount && !line_->Monotonic)) return;
    const auto& p = line_->Points;
    const auto it =
        std::partition_point(p.begin(), p.end(), [&](const TWalkPoint& P) { return P.Offset <= stop_ && Before(P); });
    if (it != p.begin()) {
      S = *(it - 1);
      n_ = i_ = 0;
      reading_ = false;
    }
  }
  // The next character and the offset after it; false at the stop.
  bool Next(char16_t& C, int64_t& After) {
    if (i_ == n_) {
      if (!reading_) {
        if (!E.Data || S.Offset >= stop_) return false;
        pos_ = PosVQEdit();
        pos_.Offset = S.Offset;
        E.Data->InitPos(pos_);
        reading_ = true;
      }
      if (pos_.Offset >= stop_) return false;
      n_ = E.Data->ReadNextChars(pos_, buf_, chunk_, stop_, ends_, false);
      i_ = 0;
      chunk_ = std::min(chunk_ * 4, kChunk);  // short walks decode little ahead
      if (n_ == 0) return false;
    }
    C = buf_[i_];
    After = ends_[i_++];
    return true;
  }
  // Walks over C, which ends at After; remembers the state before it first when one is due.
  void Step(char16_t C, int64_t After) {
    if (S.Offset >= runEnd_) NextRuns();
    if (line_ && S.Offset >= line_->Due() && !IsMark(C) && !IsLowSurrogate(C)) line_->Points.push_back(S);
    const int column = S.Column, x = S.X;
    Advance(E, window_, C, S.Column, S.X, S.Cursor, indent_, asciiWidths_);
    if (line_ && (S.Column < column || S.X < x)) line_->Monotonic = false;
    S.Offset = After;
  }
  // Walks boundary by boundary: a boundary is the state before a character that is not a combining mark (the
  // marks stay with the character before them), and the state at the stop. Visit (boundary, next boundary) is
  // called for each neighbouring pair and returns false to stop there. At returns the boundary the walk ended
  // on: where Visit stopped, else the last one. The count of pairs visited is returned.
  template <class F>
  int Boundaries(TWalkPoint& At, F Visit) {
    bool taken = false;  // a character that is not a mark was walked over since At
    int pairs = 0;
    char16_t c;
    int64_t after;
    At = S;
    while (Next(c, after)) {
      if (!IsMark(c)) {
        if (taken) {
          ++pairs;
          if (!Visit(At, S)) return pairs;
        }
        At = S;
        taken = true;
      }
      Step(c, after);
    }
    if (!taken) {
      At = S;  // only marks: the first boundary is after them
    } else {
      ++pairs;
      if (Visit(At, S)) At = S;
    }
    return pairs;
  }

  // Where a walk along display line Line of View starts and stops. Without lines: an empty line at offset 0.
  struct TSpan {
    int64_t Start = 0, End = 0;
    int Indent = 0, X = 0;
  };
  static TSpan BeginLine(TVQEditorText& E, TAlternateView View, int Line) {
    TSpan l;
    if (!E.DisplayLines[View] || E.LineCounts[View] < 2) return l;
    Line = std::clamp(Line, 0, E.LineCounts[View] - 2);
    E.LockLinesTo(Line + 1, View);
    l.Start = E.LineEntry(View, Line).Start;
    E.Unlock();
    l.End = E.LineTextEnd(View, Line);
    l.Indent = E.LineWrapIndentEx(Line, View, l.X);
    return l;
  }

  // CharAdvance with the window that measures the characters (the main view's) looked up by the caller: a walk
  // looks it up once.
  // AsciiWidths (optional, -1 where not measured yet) keeps the widths of ASCII characters measured on the way.
  static void Advance(TVQEditorText& E, TVQEditorView* Window, char16_t C, int& Column, int& X, size_t& Cursor,
                      int Indent, int* AsciiWidths = nullptr) {
    if (AsciiWidths && C < 128 && C != u'\t' && C != u' ' && E.TextLayout != kLayoutMono && Window) {
      int& w = AsciiWidths[C];
      if (w < 0) w = Measure(E, Window, C);
      ++Column;
      X += w;
      return;
    }
    if (IsMark(C)) return;
    if (C == u'\t') {
      E.AdvanceTab(Column, X, Cursor, Indent);
      return;
    }
    ++Column;
    if (C == u' ')
      X += E.CurSpaceWidth;
    else if (E.TextLayout == kLayoutMono || !Window)
      X += E.CharWidth;
    else
      X += Measure(E, Window, C);
  }
  // CharPixelWidth's measurement.
  static int Measure(TVQEditorText& E, TVQEditorView* Window, char16_t C) {
    return Window->MeasureCharWidth(Window->GetWidthTable(E.RunFontStyle & 1, E.RunFontStyle & 2),
                                    E.FullWidth ? CharToFullWidth(C) : C, E.RunFontStyle);
  }

  TVQEditorText& E;
  TWalkPoint S;

 private:
  // The runs up to the one holding S.Offset; a hook that does not move the run's end on ends the runs.
  void NextRuns() {
    while (S.Offset >= E.RunEnd) {
      const int64_t was = E.RunEnd;
      E.NextSyntaxRun();
      if (E.RunEnd <= was) E.RunEnd = INT64_MAX;
    }
    runEnd_ = E.RunEnd;
    UseStyle();
  }
  // The widths of ASCII characters are kept for the view font's own style only.
  void UseStyle() { asciiWidths_ = (E.RunFontStyle & 3) == (E.ViewFontStyle & 3) ? ascii_.data() : nullptr; }

  // The remembered states of the walk from Start at (Column, X), made when there are none; all of them are
  // forgotten first when something the walks depend on changed.
  static TLineAnchors::TLine* LineOf(TVQEditorText& E, int64_t Start, int Column, int X) {
    if (!E.Anchors) E.Anchors = std::make_shared<TLineAnchors>();
    TLineAnchors& a = *E.Anchors;
    TVQEditorView* w = E.ViewWindow(avMain);
    TLineAnchors::TSettings now{.Data = E.Data,
                                .Window = w,
                                .Font = w ? w->font() : QFont(),
                                .TabStops = E.TabStops,
                                .TabSize = E.TabSize,
                                .LastTabStop = E.LastTabStop,
                                .CharWidth = E.CharWidth,
                                .SpaceWidth = E.SpaceWidth,
                                .CurSpaceWidth = E.CurSpaceWidth,
                                .TabGlyphWidth = E.TabGlyphWidth,
                                .TextLayout = E.TextLayout,
                                .TabMode = E.TabMode,
                                .FixedPitch = E.FixedPitch,
                                .ShowSpaces = E.ShowSpaces,
                                .FullWidth = E.FullWidth};
    if (!(now == a.Settings) || a.Size != E.DataSize()) {
      a.Settings = std::move(now);
      a.Size = E.DataSize();
      a.Lines.clear();
      a.Lines.reserve(kAnchoredLines);  // no reallocation: a walk holds a pointer to its line
    }
    ++a.Clock;
    for (TLineAnchors::TLine& l : a.Lines)
      if (l.Start == Start && l.Column == Column && l.X == X && l.Style == E.RunFontStyle) {
        l.Used = a.Clock;
        return &l;
      }
    if (a.Lines.size() == kAnchoredLines)
      a.Lines.erase(std::min_element(a.Lines.begin(), a.Lines.end(),
                                     [](const auto& L, const auto& R) { return L.Used < R.Used; }));
    TLineAnchors::TLine& l = a.Lines.emplace_back();
    l.Start = Start;
    l.Column = Column;
    l.X = X;
    l.Style = E.RunFontStyle;
    l.Used = a.Clock;
    return &l;
  }

  static constexpr size_t kChunk = 1024;
  int64_t stop_;
  int indent_;
  TVQEditorView* window_;
  std::array<int, 128> ascii_;  // widths of ASCII characters in the view font's style measured by this walk, -1 before
  int* asciiWidths_ = nullptr;  // ascii_ while the current run is in that style
  bool runs_ = false;           // the walk follows the colouring runs
  int64_t runEnd_ = INT64_MAX;  // where the current run ends
  TLineAnchors::TLine* line_ = nullptr;
  PosVQEdit pos_;
  bool reading_ = false;
  size_t n_ = 0, i_ = 0, chunk_ = 16;
  char16_t buf_[kChunk];
  int64_t ends_[kChunk];
};

bool TVQEditorText::IsBarCaret() const {
  TVQEditorView* w = ViewWindow(avMain);
  const auto* painted = w ? dynamic_cast<const TVQCaretPainted*>(w->Caret()) : nullptr;
  return !painted || painted->Shape == csBar;
}

void TVQEditorText::CharAdvance(char16_t C, int& Column, int& X, size_t& TabCursor, int Indent) {
  TLineWalk::Advance(*this, ViewWindow(avMain), C, Column, X, TabCursor, Indent);
}

// ---- Columns and offsets ----

int64_t TVQEditorText::OffsetOfColumn(int StartColumn, int Target, bool StopBeforeTab, int& X, int& Column,
                                      TAlternateView View, int64_t LineEnd, int64_t LineStart) {
  // Layouts 2 and 3 work on shaped lines.
  if (int64_t shaped = 0; ShapedOffsetOfColumn(StartColumn, Target, StopBeforeTab, View, LineStart, X, Column, shaped))
    return shaped;
  TLineWalk w(*this, View, LineStart, LineEnd, StartColumn, X);
  // Every state before the target column is passed on the way: no tab before it can reach past the target.
  w.SkipTo(true, [&](const TWalkPoint& P) { return P.Column < Target; });
  char16_t c = 0;
  int64_t after = 0;
  bool pending = false;  // c was read and not walked over
  while ((pending = w.Next(c, after))) {
    if (w.S.Column >= Target) break;
    if (c == u'\t' && StopBeforeTab) {
      TWalkPoint t = w.S;
      CharAdvance(c, t.Column, t.X, t.Cursor, StartColumn);
      if (t.Column > Target) {
        pending = false;
        break;
      }
    }
    w.Step(c, after);
  }
  int64_t offset = w.S.Offset;
  // Never stop inside a combining sequence.
  while (pending && IsMark(c)) {
    offset = after;
    pending = w.Next(c, after);
  }
  X = w.S.X;
  Column = w.S.Column;
  return offset;
}

int TVQEditorText::ColumnOfOffset(int Line, int StartColumn, TAlternateView View, bool /*AtLineEnd*/, int64_t LineEnd,
                                  int64_t LineStart, int64_t Offset) {
  // Layouts 2 and 3 work on shaped lines.
  if (int shaped = 0; ShapedColumnOfOffset(Line, StartColumn, View, LineStart, std::min(LineEnd, Offset), shaped))
    return shaped;
  int px = 0;
  LineWrapIndentEx(Line, View, px);
  const int64_t stop = std::min(LineEnd, Offset);
  TLineWalk w(*this, View, LineStart, stop, StartColumn, px);
  w.SkipTo(false, [](const TWalkPoint&) { return true; });
  char16_t c;
  int64_t after;
  while (w.Next(c, after)) w.Step(c, after);
  return w.S.Column;
}

int TVQEditorText::ColumnOfOffsetOnLine(int Line, bool AtLineEnd, TAlternateView View, int64_t Offset) {
  if (!DisplayLines[View] || LineCounts[View] < 2) return 0;
  int px = 0;
  const int indent = LineWrapIndentEx(Line, View, px);
  return ColumnOfOffset(Line, indent, View, AtLineEnd, LineTextEnd(View, Line), LineEntry(View, Line).Start, Offset);
}

int TVQEditorText::CaretColumn(const TTextCaretPos& Caret, TAlternateView View) {
  if (!DisplayLines[View] || LineCounts[View] < 2) return 0;
  if (TextLayout <= kLayoutMono && Caret.Offset == LineEntry(View, Caret.Line).Start)
    return LineWrapIndent(Caret.Line, View);
  return ColumnOfOffsetOnLine(Caret.Line, Caret.AtLineEnd, View, Caret.Offset);
}

void TVQEditorText::ColumnRangeToOffsets(int Line, int FromColumn, int ToColumn, int& VirtualBefore, int& VirtualCount,
                                         int64_t& EndOffset, int64_t& StartOffset, TAlternateView View) {
  VirtualBefore = VirtualCount = 0;
  if (!DisplayLines[View] || LineCounts[View] < 2) {
    StartOffset = EndOffset = 0;
    VirtualBefore = FromColumn;
    VirtualCount = std::max(0, ToColumn - FromColumn);
    return;
  }
  const int64_t ls = LineEntry(View, Line).Start, le = LineTextEnd(View, Line);
  int px = 0;
  const int indent = LineWrapIndentEx(Line, View, px);
  if (ls == le) {
    StartOffset = EndOffset = ls;
    VirtualBefore = FromColumn;
    VirtualCount = std::max(0, ToColumn - FromColumn);
    return;
  }
  const int endColumn = ColumnOfOffset(Line, indent, View, false, le, ls, le);
  if (FromColumn >= endColumn) {
    StartOffset = EndOffset = le;
    VirtualBefore = FromColumn - endColumn;
    VirtualCount = std::max(0, ToColumn - FromColumn);
    return;
  }
  int x = px, col = 0;
  // A tab reaching into the block from the left belongs to it.
  StartOffset = OffsetOfColumn(indent, FromColumn, true, x, col, View, le, ls);
  if (col >= ToColumn) {
    EndOffset = StartOffset;
    return;
  }
  x = px;
  EndOffset = OffsetOfColumn(indent, ToColumn, false, x, col, View, le, ls);
  if (EndOffset >= le && col < ToColumn) VirtualCount = ToColumn - col;
}

// ---- Placing carets ----

void TVQEditorText::CaretMoveUndo(TTextCaretPos& Caret, TAlternateView View, const std::function<void()>& Move) {
  const bool active = View == ActiveView && &Caret == Carets[ActiveView].get();
  std::unique_ptr<TVQEditorUndoCaretMove> step;
  if (active && !CurrentEdit && CanRecordUndo()) step = BeginUndoCaretMove();
  const int oldLine = Caret.Line;
  Move();
  if (!active) return;
  if (step && UndoManager) {
    step->TakeAfterState();
    if (!step->IsNoOp()) UndoManager->AddItem(std::move(step));
  }
  if (TVQEditorView* w = ViewWindow(View); w && w->ActiveLineVisible() && oldLine != Caret.Line) {
    RepaintCaretLine(View);
    RepaintLines(View, oldLine, oldLine);
  }
  CaretMoved();
}

void TVQEditorText::MoveCaretToOffset(TTextCaretPos& Caret, TAlternateView View, bool KeepDesired, bool KeepVirtual,
                                      int64_t Offset) {
  Offset = std::clamp<int64_t>(Offset, 0, DataSize());
  if (!TablesComplete()) {
    LockShownAt(Offset);
    Unlock();
  }
  if (!HasWindow() || !DisplayLines[View] || LineCounts[View] < 2) {
    Caret.Offset = Offset;
    Caret.Stale = true;
    if (!KeepVirtual) Caret.VirtualSpace = 0;
    return;
  }
  CaretMoveUndo(Caret, View, [&] {
    int line = std::min(LineOfOffset(View, Offset), LineCounts[View] - 2);
    if (line > 0 && line == LineHint + 1) {
      const TVQEditorLineBreak& e = LineEntry(View, line);
      if (e.Start == Offset && e.Kind == 0) line = LineHint;
    }
    const int virt = KeepVirtual ? Caret.VirtualSpace : 0;
    Caret.Offset = Offset;
    Caret.Line = std::max(0, line);
    if (Offset == 0) {
      Caret.Line = 0;
      if (TextLayout <= kLayoutMono) {
        Caret.Column = 0;
      } else {
        Caret.AtLineEnd = CaretBiDi && IsBarCaret();
        Caret.Column = CaretColumn(Caret, View);
      }
      Caret.Column += virt;
    } else {
      Caret.Column = CaretColumn(Caret, View) + virt;
    }
    Caret.VirtualSpace = virt;
    if (!KeepDesired) {
      Caret.DesiredColumn = Caret.Column;
      Caret.MarkDesiredXStale();
    }
    Caret.Stale = false;
  });
}

void TVQEditorText::MoveCaretToColumn(TTextCaretPos& Caret, int Column, bool /*MovingRight*/, bool /*MovingLeft*/,
                                      TAlternateView View, bool StopBeforeTab, bool UpdateDesired, bool AllowVirtual) {
  if (Caret.Stale) {
    BeginNoUndo();
    MoveCaretToOffset(Caret, View, true, false, Caret.Offset);
    EndNoUndo();
  }
  if (!HasWindow() || !DisplayLines[View] || LineCounts[View] < 2) return;
  CaretMoveUndo(Caret, View, [&] {
    const int line = std::clamp(Caret.Line, 0, LineCounts[View] - 2);
    const int64_t ls = LineEntry(View, line).Start, le = LineTextEnd(View, line);
    int px = 0;
    const int indent = LineWrapIndentEx(line, View, px);
    const int endColumn = ColumnOfOffset(line, indent, View, false, le, ls, le);
    Caret.Line = line;
    Caret.VirtualSpace = 0;
    if (Column <= indent) {
      Caret.Offset = ls;
      Caret.Column = indent;
    } else if (Column > endColumn) {
      Caret.Offset = le;
      if (AllowVirtual) {
        Caret.VirtualSpace = Column - endColumn;
        Caret.Column = Column;
      } else {
        Caret.Column = endColumn;
      }
    } else {
      int x = px, col = 0;
      Caret.Offset = OffsetOfColumn(indent, Column, StopBeforeTab, x, col, View, le, ls);
      Caret.Column = col;
    }
    Caret.Stale = false;
    if (UpdateDesired) {
      Caret.DesiredColumn = Caret.Column;
      Caret.MarkDesiredXStale();
    }
  });
}

void TVQEditorText::MoveCaretToX(TTextCaretPos& Caret, int X, TAlternateView View, bool AllowVirtual) {
  if (!HasWindow() || !DisplayLines[View] || LineCounts[View] < 2) return;
  CaretMoveUndo(Caret, View, [&] {
    std::unique_ptr<TTextCaretPos> c = std::make_unique<TTextCaretPos>(Caret);
    if (CaretAtX(c, View, AllowVirtual, false, Caret.Line, X)) {
      const int desired = Caret.DesiredColumn, desiredX = Caret.DesiredX;
      Caret = *c;
      Caret.DesiredColumn = desired;
      Caret.DesiredX = desiredX;
    }
  });
}

void TVQEditorText::MoveCaretToLine(TTextCaretPos& Caret, int Line, TAlternateView View, bool AllowVirtual) {
  if (!HasWindow() || !DisplayLines[View] || LineCounts[View] < 2) return;
  CaretMoveUndo(Caret, View, [&] {
    BeginNoUndo();
    Caret.Line = std::clamp(Line, 0, LineCounts[View] - 2);
    if (FixedPitch)
      MoveCaretToColumn(Caret, Caret.DesiredColumn, false, false, View, true, false, AllowVirtual);
    else
      MoveCaretToX(Caret, std::abs(Caret.DesiredX), View, AllowVirtual);
    EndNoUndo();
  });
}

void TVQEditorText::DropVirtualSpace(TTextCaretPos& Caret, TAlternateView View) {
  if (Caret.VirtualSpace < 1) return;
  CaretMoveUndo(Caret, View, [&] {
    Caret.Column -= Caret.VirtualSpace;
    Caret.VirtualSpace = 0;
  });
  UpdateCaretPos(View);
}

void TVQEditorText::CaretToLineStart() {
  TTextCaretPos& c = *Carets[ActiveView];
  if (!DisplayLines[ActiveView] || LineCounts[ActiveView] < 2) return;
  const int hint = LineHint;
  LineHint = c.Line;
  c.AtLineEnd = !CaretBiDi;
  MoveCaretToOffset(c, ActiveView, false, false, LineEntry(ActiveView, c.Line).Start);
  LineHint = hint;
}

bool TVQEditorText::CaretAtX(std::unique_ptr<TTextCaretPos>& Caret, TAlternateView View, bool AllowBeyondEnd,
                             bool Exact, int Line, int X) {
  // Layouts 2 and 3 work on shaped lines.
  if (bool found = false; ShapedCaretAtX(Caret, View, AllowBeyondEnd, Exact, Line, X, found)) return found;
  const bool created = !Caret;
  if (created) Caret = std::make_unique<TTextCaretPos>();
  TTextCaretPos& c = *Caret;
  const bool bar = IsBarCaret();
  const int sw = std::max<int>(1, CurSpaceWidth);
  TLineWalk::TSpan l = TLineWalk::BeginLine(*this, View, Line);
  TLineWalk w(*this, View, l.Start, l.End, l.Indent, l.X);
  c.Line = std::clamp(Line, 0, std::max(0, LineCounts[View] - 2));
  c.Stale = false;
  c.VirtualSpace = 0;
  c.AtLineEnd = false;
  // The line's boundaries (see TLineWalk::Boundaries): its first one (after leading marks), the pair whose span
  // holds X, or its last one.
  TWalkPoint at, next;
  if (X < l.X) {
    w.Boundaries(at, [](const TWalkPoint&, const TWalkPoint&) { return false; });
    if (Exact) return false;
    c.Offset = at.Offset;
    c.Column = l.Indent;
    c.AtLineEnd = bar;
    if (created) c.DesiredColumn = static_cast<int>(std::lround(static_cast<double>(X) / sw));
    return true;
  }
  w.SkipTo(true, [&](const TWalkPoint& P) { return P.X <= X; });
  const bool resumed = w.S.Offset != l.Start;
  bool hit = false;
  const int pairs = w.Boundaries(at, [&](const TWalkPoint&, const TWalkPoint& B) {
    if (X >= B.X) return true;
    next = B;
    hit = true;
    return false;
  });
  if (pairs == 0 && !resumed) {
    // A display line without text.
    if (Exact) return false;
    const int cols = std::max(0, (X - at.X + (bar ? sw / 2 : 0)) / sw);
    c.Offset = at.Offset;
    c.VirtualSpace = AllowBeyondEnd ? cols : 0;
    c.Column = l.Indent + c.VirtualSpace;
    if (created) c.DesiredColumn = l.Indent + cols;
    return true;
  }
  if (hit) {
    // A bar caret goes to the nearer boundary; a block caret to the start of the character under X.
    const bool after = bar && X >= at.X + (next.X - at.X + 1) / 2;
    const TWalkPoint& to = after ? next : at;
    c.Offset = to.Offset;
    c.Column = to.Column;
    if (created) c.DesiredColumn = c.Column;
    return true;
  }
  // Past the last character.
  const int beyond = X - at.X;
  if (Exact && !AllowBeyondEnd && beyond >= CharWidth) return false;
  const int virt = bar ? static_cast<int>(std::lround(static_cast<double>(beyond) / sw)) : beyond / sw;
  c.Offset = at.Offset;
  c.Column = at.Column;
  if (AllowBeyondEnd && !Exact) {
    c.VirtualSpace = virt;
    c.Column += virt;
  }
  if (created) c.DesiredColumn = at.Column + virt;
  return true;
}

// ---- Points and rectangles ----

TCaretPosPtr TVQEditorText::PosFromPoint(int X, int Y, bool Free, bool Exact, TAlternateView View) {
  LineHint = -1;
  if (DataSize() == 0 || !DisplayLines[View] || LineCounts[View] < 2) {
    if (Exact) return nullptr;
    auto c = std::make_unique<TTextCaretPos>();
    if (DisplayLines[View] && LineCounts[View] >= 2) c->Stale = false;
    return c;
  }
  const QRect tr = Views[View] ? Views[View]->TextRect : QRect();
  const int top = tr.top() + TopMargin;
  if (Y < top) {
    if (Exact) return nullptr;
    Y = top;
  }
  int line = TopLines[View];
  if (LineHeight > 0) {
    const int rows = (Y - top) / (LineHeight + ExtraLineSpacing);
    if (static_cast<int64_t>(TopLines[View]) + rows > LineCounts[View] - 2) {
      if (Exact) return nullptr;
      line = LineCounts[View] - 2;
    } else {
      line = LineAtY(Y, View);
    }
  }
  LineHint = line;
  const int x = TextLayout == kLayoutComplexRTL ? tr.right() + 1 + ScrollX[View] - RightMargin - X
                                                : X + ScrollX[View] - tr.left() - LeftMargin;
  std::unique_ptr<TTextCaretPos> c;
  const bool found = CaretAtX(c, View, Free, Exact, line, x);
  LineHint = -1;
  if (!found) return nullptr;
  return c;
}

void TVQEditorText::PointFromPos(TTextCaretPos& Pos, TAlternateView View, QRect& Rect, bool& RightToLeft) {
  // Layouts 2 and 3 work on shaped lines.
  if (ShapedPointFromPos(Pos, View, Rect, RightToLeft)) return;
  RightToLeft = TextLayout == kLayoutComplexRTL;
  const QRect tr = Views[View] ? Views[View]->TextRect : QRect();
  const int left0 = tr.left() + LeftMargin;
  const int top0 = tr.top() + TopMargin;
  if (DataSize() == 0 || !DisplayLines[View] || LineCounts[View] < 2) {
    Rect = QRect(left0, top0, std::max<int>(1, CharWidth), LineHeight);
    return;
  }
  const int line = !Pos.Stale ? Pos.Line : LineHint >= 0 ? LineHint : LineOfOffset(View, Pos.Offset);
  const int top = top0 + LineDistance(TopLines[View], line, View) * (LineHeight + ExtraLineSpacing);
  // The last boundary at or before the offset (the first when none is), and the width of the character after it.
  const TLineWalk::TSpan l = TLineWalk::BeginLine(*this, View, line);
  TLineWalk w(*this, View, l.Start, l.End, l.Indent, l.X);
  w.SkipTo(false, [&](const TWalkPoint& P) { return P.Offset <= Pos.Offset; });
  int width = CharWidth;
  TWalkPoint at;
  w.Boundaries(at, [&](const TWalkPoint& A, const TWalkPoint& B) {
    if (B.Offset <= Pos.Offset) return true;
    width = B.X - A.X;
    return false;
  });
  const int x = at.X;
  int lineX = x;
  if (Pos.VirtualSpace > 0) {
    lineX += Pos.VirtualSpace * CurSpaceWidth;
    width = SpaceWidth;
  }
  if (Pos.DesiredX < 0) Pos.DesiredX = lineX;
  int left;
  if (RightToLeft)
    left = tr.right() + 1 - RightMargin + ScrollX[View] - lineX - width;
  else
    left = left0 - ScrollX[View] + lineX;
  Rect = QRect(left, top, std::max(1, width), LineHeight);
}

void TVQEditorText::PointFromPos(const TCaretPos& Pos, TAlternateView View, QPoint& Point) {
  TTextCaretPos c;
  if (const auto* t = dynamic_cast<const TTextCaretPos*>(&Pos))
    c = *t;
  else {
    BeginNoUndo();
    MoveCaretToOffset(c, View, false, false, OffsetOf(Pos));
    EndNoUndo();
  }
  QRect r;
  bool rtl;
  PointFromPos(c, View, r, rtl);
  Point = r.topLeft();
}

bool TVQEditorText::GetSelectionRect(TAlternateView View, QRect& Rect) {
  if (!Selections[View]) return false;
  TTextSelectionRange s = *Selections[View];
  TTextCaretPos& lo = s.Start.Offset <= s.End.Offset ? s.Start : s.End;
  TTextCaretPos& hi = &lo == &s.Start ? s.End : s.Start;
  const int hint = LineHint;
  QRect a, b;
  bool rtl;
  LineHint = lo.Line;
  PointFromPos(lo, View, a, rtl);
  LineHint = hi.Line;
  PointFromPos(hi, View, b, rtl);
  LineHint = hint;
  Rect = QRect(a.topLeft(), b.bottomRight());
  if (!s.Rectangular && lo.Line != hi.Line && Views[View]) {
    Rect.setLeft(Views[View]->TextRect.left());
    Rect.setRight(Views[View]->TextRect.right());
  }
  return !s.IsEmpty();
}

void TVQEditorText::CaretToPoint(int X, int Y) {
  TCaretPosPtr p = PosFromPoint(X, Y, Options.Contains(editBeyondEOL), false, ActiveView);
  if (p) SetCaret(*p);
}

bool TVQEditorText::CaretInView(TAlternateView View) {
  if (DataSize() == 0 || !Carets[View] || !Views[View]) return false;
  TTextCaretPos& c = *Carets[View];
  if (c.Line < TopLines[View] || c.Line > StepLines(TopLines[View], VisibleLines[View] - 1, -1, View)) return false;
  QRect r;
  bool rtl;
  PointFromPos(c, View, r, rtl);
  const QRect& tr = Views[View]->TextRect;
  return r.left() >= tr.left() + LeftMargin && r.right() <= tr.right() - RightMargin;
}

void TVQEditorText::CaretIntoView() {
  const TAlternateView v = ActiveView;
  TTextCaretPos& c = *Carets[v];
  if (!Views[v] || LineCounts[v] < 2) return;
  const int last = StepLines(TopLines[v], VisibleLines[v] - 1, -1, v);
  const bool beyond = Options.Contains(editBeyondEOL);
  if (c.Line < TopLines[v])
    MoveCaretToLine(c, TopLines[v], v, beyond);
  else if (c.Line > last)
    MoveCaretToLine(c, last, v, beyond);
  UpdateCaretPos(v);
  QRect r;
  bool rtl;
  PointFromPos(c, v, r, rtl);
  const QRect& tr = Views[v]->TextRect;
  const int y = r.top() + r.height() / 2;
  if (r.left() < tr.left() + LeftMargin)
    CaretToPoint(tr.left() + LeftMargin + CharWidth, y);
  else if (r.right() > tr.right() - RightMargin)
    CaretToPoint(tr.right() - RightMargin - CharWidth, y);
}

void TVQEditorText::UpdateCaretPos(TAlternateView View) {
  if (!Carets[View] || !ViewShown(View) || LineHeight == 0) return;
  // Under the update lock the end of the update places the carets; before the font is measured or the main view
  // has a width there is nothing to place them by.
  if (UpdateLock() > 0 || CharWidth == 0 || TextWidth[avMain] <= 0) return;
  TTextCaretPos& c = *Carets[View];
  if (c.Stale) {
    BeginNoUndo();
    MoveCaretToOffset(c, View, true, true, c.Offset);
    EndNoUndo();
  }
  QRect r;
  bool rtl;
  PointFromPos(c, View, r, rtl);
  CaretRects[View] = r;
  // The widest extent covers the caret plus 8 character widths, so that typing at a line's end can scroll on.
  const QRect& tr = Views[View]->TextRect;
  const int reach = rtl ? tr.left() + tr.width() - RightMargin + ScrollX[View] + 8 * CharWidth - r.left()
                        : r.left() + r.width() + ScrollX[View] + 8 * CharWidth - (tr.left() + LeftMargin);
  MaxLineWidth[View] = std::max(MaxLineWidth[View], reach);
  if (TVQEditorView* w = ViewWindow(View)) w->SetCaretRect(r, CaretAtRightEdge[View]);
}

void TVQEditorText::GetViewSelectedText(TAlternateView View, std::u16string& Text) {
  Text.clear();
  if (!Selections[View] || !Data) return;
  const TTextSelectionRange& s = *Selections[View];
  if (s.IsEmpty()) return;
  std::vector<int64_t> ends;
  if (!s.Rectangular || s.Start.Line == s.End.Line) {
    ReadRange(s.LowOffset(), s.HighOffset(), Text, ends);
    return;
  }
  int lc, hc, ll, hl;
  s.GetBlockBounds(lc, hc, ll, hl);
  const std::u16string_view brk = LineBreakTexts[std::clamp<int>(LineBreakStyle, 1, 3)];
  std::u16string part;
  for (int line = ll; line <= hl; ++line) {
    int vb, vc;
    int64_t eo, so;
    ColumnRangeToOffsets(line, lc, hc, vb, vc, eo, so, View);
    ReadRange(so, eo, part, ends);
    Text += part;
    Text.append(static_cast<size_t>(std::max(0, vc)), u' ');
    Text += brk;
  }
}
