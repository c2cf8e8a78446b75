// The text editor's caret commands: Left, Right, Up, Down, Home and End with their variants (by words or blocks of
// lines, by pages, to the ends of the text, smart Home and End), and extending the selection to the caret.
//
// Every command runs in one frame: it records itself for a macro (the commands it runs inside are not recorded),
// notes the selection's anchor, moves the caret inside the update lock so that what changed is painted once, and
// then either extends the selection from the anchor to the caret (Shift) or clears it (unless selections are
// persistent). Moves may go past a line's end into virtual space when editBeyondEOL is set, or while a rectangular
// block is being extended. The layouts that shape lines (2 and 3) move like layout 0 until shaped lines exist.
#include <climits>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "platform/scopeguard.h"
#include "text/VQUnicode.h"

namespace {

bool IsLineBreakChar(char16_t C) {
  return C == u'\n' || C == u'\v' || C == u'\f' || C == u'\r' || C == 0x85 || C == 0x2028 || C == 0x2029;
}

// Separators above U+0020: skipped when deciding whether a line is blank.
bool IsWideSeparator(char16_t C) {
  const TUnicodeCategory c = UnicodeCategories[C];
  return C > 0x20 && (c == ucZs || c == ucZl || c == ucZp);
}

// A character that makes a line non-blank: above U+0020 and not a separator.
bool IsInkChar(char16_t C) { return C > 0x20 && !IsWideSeparator(C); }

}  // namespace

// ---- Lines for the block moves ----

namespace {

// The display-line facts the caret commands read, for one view of an editor.
class TLineReader {
 public:
  TLineReader(TVQEditorText& E, TAlternateView View) : e_(E), v_(View) {}

  int64_t Start(int Line) {
    e_.LockLinesTo(Line + 1, v_);
    const int64_t s = e_.LineEntry(v_, Line).Start;
    e_.Unlock();
    return s;
  }
  // An empty line, or one whose text up to its break consists of separators above U+0020: it ends a block.
  bool Blank(int Line) {
    const int64_t from = Start(Line);
    const int64_t at = e_.CharRunEnd(from, e_.DataSize(), IsWideSeparator);
    if (at >= e_.DataSize()) return true;
    bool brk = false;
    e_.CharRunEnd(at, e_.DataSize(), [&brk](char16_t C) {
      brk = IsLineBreakChar(C);
      return false;
    });
    return brk;
  }
  // The line holds a character above U+0020 that is not a separator.
  bool NonBlank(int Line) {
    const int64_t from = Start(Line), end = e_.LineTextEnd(v_, Line);
    return e_.CharRunEnd(from, end, [](char16_t C) { return !IsInkChar(C); }) < end;
  }
  int Last() { return e_.StepLines(0, INT_MAX, -1, v_); }

 private:
  TVQEditorText& e_;
  TAlternateView v_;
};

}  // namespace

// ---- The frame ----

namespace {

// Runs Move on the active caret inside the update lock; afterwards the selection runs from the anchor to the caret
// (ExpandSel) or is cleared. Beyond: moves may enter virtual space.
template <class TMove>
void CaretFrame(TVQEditorText& E, TCaretMoveFlags Flags, TMove Move) {
  E.BeginUpdate();
  const plat::TScopeExit end([&E] { E.EndUpdate(); });
  const TAlternateView v = E.ActiveView;
  const TTextSelectionRange& sel = E.Selection(v);
  TTextCaretPos& caret = E.ActiveCaret();
  const bool hadSelection = !sel.IsEmpty();
  const TTextCaretPos anchor = hadSelection && caret.Equals(sel.End) ? sel.Start : caret;
  const bool beyond = E.Options.Contains(editBeyondEOL) || ((Flags & cmRectangular) != 0 && (Flags & cmExpandSel) != 0);
  Move(caret, beyond);
  if (Flags & cmExpandSel) {
    E.SetViewSelection(anchor, caret, v, (Flags & cmRectangular) != 0);
  } else if (!hadSelection) {
    // An empty selection only follows the caret: that is no step of its own.
    E.BeginNoUndo();
    E.ClearSelection();
    E.EndNoUndo();
  } else if (!E.Options.Contains(editPersistentSelection)) {
    E.ClearSelection();
  }
}

// Edge selection: Left and Right without Shift first take the caret to the selection's end on their side, and
// from there remove the selection. True when it applied.
bool EdgeSelection(TVQEditorText& E, TCaretMoveFlags Flags, bool Left) {
  if ((Flags & (cmWholeUnit | cmExpandSel)) != 0 || !E.Options.Contains(editEdgeSelection) ||
      E.Options.Contains(editPersistentSelection) || !E.HasSelection())
    return false;
  const TTextSelectionRange sel = E.Selection(E.ActiveView);
  const TTextCaretPos& low = sel.Start.Offset <= sel.End.Offset ? sel.Start : sel.End;
  const TTextCaretPos& high = &low == &sel.Start ? sel.End : sel.Start;
  const TTextCaretPos& from = Left ? high : low;
  const TTextCaretPos& to = Left ? low : high;
  E.BeginUpdate();
  const plat::TScopeExit end([&E] { E.EndUpdate(); });
  if (E.ActiveCaret().Offset == from.Offset)
    E.SetCaret(to);
  else
    E.ClearSelection();
  return true;
}

}  // namespace

// Moves Caret to Column of Line; the line it left is repainted when the active line is highlighted.
static void CaretToLineColumn(TVQEditorText& E, TTextCaretPos& Caret, int Line, int Column, bool Right,
                              bool AllowVirtual) {
  const TAlternateView v = E.ActiveView;
  const int old = Caret.Line;
  Caret.Line = Line;
  E.MoveCaretToColumn(Caret, Column, Right, !Right, v, !Right, true, AllowVirtual);
  if (old == Caret.Line) return;
  if (TVQEditorView* w = E.ViewWindow(v); w && w->ActiveLineVisible()) {
    E.RepaintLines(v, old, old);
    E.RepaintLines(v, Caret.Line, Caret.Line);
  }
}

// ---- Left and Right ----

void TVQEditorText::CaretLeft(TCaretMoveFlags Flags) {
  Flags &= cmWholeUnit | cmExpandSel | cmRectangular;
  auto scope = RecordCommand(QStringLiteral("CaretLeft"), NavigationParams(Flags), true);
  if (DataSize() == 0 || EdgeSelection(*this, Flags, true)) return;
  CaretFrame(*this, Flags, [&](TTextCaretPos& c, bool) {
    const TAlternateView v = ActiveView;
    auto toPreviousLineEnd = [&] {
      if (c.Line <= 0) return;
      const int hint = LineHint;
      LineHint = c.Line - 1;
      if (CaretBiDi) {
        c.AtLineEnd = IsBarCaret();
        MoveCaretToOffset(c, v, false, false, LineTextEnd(v, c.Line - 1));
      } else {
        CaretToLineColumn(*this, c, c.Line - 1, INT_MAX, true, false);
      }
      LineHint = hint;
    };
    if (c.VirtualSpace > 0 && !(Flags & cmWholeUnit)) {
      MoveCaretToColumn(c, c.Column - 1, false, true, v, true, true, true);
      return;
    }
    // Layouts 2 and 3 work on shaped lines.
    if (TextLayout >= kLayoutComplexLTR && CaretBiDi) {
      if (!ShapedCaretStep(c, v, false, (Flags & cmWholeUnit) != 0)) toPreviousLineEnd();
      return;
    }
    const int indent = LineWrapIndent(c.Line, v);
    if (c.Column <= indent) return toPreviousLineEnd();
    if (Flags & cmWholeUnit) {
      // Back over non-word characters to a word, then over the word.
      const int64_t lineStart = TLineReader(*this, v).Start(c.Line);
      int64_t at = c.Offset;
      at = CharRunStart(at, [&](char16_t C) { return !IsWordChar(C); });
      at = std::max(at, lineStart);
      const bool word = at > lineStart;
      if (word) at = std::max(lineStart, CharRunStart(at, [&](char16_t C) { return IsWordChar(C); }));
      c.AtLineEnd = false;
      if (word)
        MoveCaretToOffset(c, v, false, false, at);
      else
        MoveCaretToColumn(c, 0, false, true, v, true, true, false);
      return;
    }
    // The first column to the left that really moves the caret (a tab spans several).
    const bool inVirtual = c.VirtualSpace > 0;
    for (int col = c.Column - 1; col >= indent; --col) {
      TTextCaretPos probe = c;
      MoveCaretToColumn(probe, col, false, true, v, true, true, inVirtual);
      if (probe.Column < c.Column) {
        MoveCaretToColumn(c, col, false, true, v, true, true, inVirtual);
        return;
      }
    }
    toPreviousLineEnd();
  });
}

void TVQEditorText::CaretRight(TCaretMoveFlags Flags) {
  Flags &= cmWholeUnit | cmExpandSel | cmRectangular;
  auto scope = RecordCommand(QStringLiteral("CaretRight"), NavigationParams(Flags), true);
  if (DataSize() == 0 || EdgeSelection(*this, Flags, false)) return;
  CaretFrame(*this, Flags, [&](TTextCaretPos& c, bool Beyond) {
    const TAlternateView v = ActiveView;
    // False on the last line.
    auto toNextLineStart = [&]() -> bool {
      const int next = StepLines(c.Line, 1, -1, v);
      if (next == c.Line) return false;
      const int hint = LineHint;
      LineHint = next;
      if (CaretBiDi) {
        c.AtLineEnd = false;
        MoveCaretToOffset(c, v, false, false, TLineReader(*this, v).Start(next));
      } else {
        CaretToLineColumn(*this, c, next, 0, false, false);
      }
      LineHint = hint;
      return true;
    };
    if (c.VirtualSpace > 0 && !(Flags & cmWholeUnit)) {
      MoveCaretToColumn(c, c.Column + 1, true, false, v, false, true, true);
      return;
    }
    // Layouts 2 and 3 work on shaped lines.
    if (TextLayout >= kLayoutComplexLTR && CaretBiDi) {
      if (!ShapedCaretStep(c, v, true, (Flags & cmWholeUnit) != 0)) toNextLineStart();
      return;
    }
    const int64_t textEnd = LineTextEnd(v, c.Line);
    auto word = [this](char16_t C) { return IsWordChar(C); };
    auto other = [this](char16_t C) { return !IsWordChar(C); };
    if (Flags & cmWholeUnit) {
      c.AtLineEnd = false;
      if (c.Offset >= textEnd) {
        if (!toNextLineStart()) return;
        const int64_t to = CharRunEnd(c.Offset, LineTextEnd(v, c.Line), other);
        if (to != c.Offset) MoveCaretToOffset(c, v, false, false, to);
        return;
      }
      int64_t to = c.Offset;
      if ((Flags & cmExpandSel) && !SelectTillNextWord) {
        to = CharRunEnd(CharRunEnd(to, textEnd, other), textEnd, word);  // to the end of the word
      } else {
        to = CharRunEnd(CharRunEnd(to, textEnd, word), textEnd, other);  // to the start of the next word
      }
      MoveCaretToOffset(c, v, false, false, to);
      return;
    }
    if (c.Offset < textEnd || Beyond)
      MoveCaretToColumn(c, c.Column + 1, true, false, v, false, true, Beyond);
    else
      toNextLineStart();
  });
}

// ---- Up and Down ----

void TVQEditorText::CaretDown(TCaretMoveFlags Flags) {
  Flags &= cmWholePage | cmWholeUnit | cmExpandSel | cmScrollAlong | cmRectangular;
  auto scope = RecordCommand(QStringLiteral("CaretDown"), NavigationParams(Flags), true);
  if (Carets[ActiveView]->Offset >= DataSize()) return;
  CaretFrame(*this, Flags, [&](TTextCaretPos& c, bool Beyond) {
    const TAlternateView v = ActiveView;
    TLineReader lines(*this, v);
    if (StepLines(c.Line, 1, -1, v) == c.Line && (Flags & cmExpandSel) && !(Flags & cmRectangular)) {
      const int desired = c.DesiredColumn, desiredX = c.DesiredX;
      c.AtLineEnd = IsBarCaret() && CaretBiDi;
      MoveCaretToOffset(c, v, true, false, DataSize());
      c.DesiredColumn = desired;
      c.DesiredX = desiredX;
      return;
    }
    if (Flags & cmWholePage) {
      const int lastVisible = StepLines(TopLines[v], VisibleLines[v] - 1, -1, v);
      if ((Flags & cmScrollAlong) || c.Line >= lastVisible) {
        MoveCaretToLine(c, StepLines(c.Line, VisibleLines[v], -1, v), v, Beyond);
        ScrollBy(sdDown, v, 1, false, true);
      } else {
        MoveCaretToLine(c, lastVisible, v, Beyond);
      }
      return;
    }
    int target;
    const int last = (Flags & cmWholeUnit) ? lines.Last() : 0;
    if ((Flags & cmWholeUnit) && !WordWrapActive()) {
      // The line after the caret's is taken as it is; from there on to the last line of the block.
      target = std::min(c.Line + 1, last);
      while (target < last && !lines.Blank(target + 1)) ++target;
      if (!(Flags & cmExpandSel)) {
        int next = target + 1;
        while (next <= last && !lines.NonBlank(next)) ++next;
        target = std::min(next, last);
      }
    } else if (Flags & cmWholeUnit) {
      // Paragraph by paragraph to the next one with text.
      const int paras = ParaCount();
      int p = ParaOfOffset(c.Offset) + 1;
      while (p < paras) {
        int64_t start, end;
        std::u16string text;
        GetParaText(p, start, text, false, end);
        if (std::any_of(text.begin(), text.end(), IsInkChar)) break;
        ++p;
      }
      target = p < paras ? LineOfOffset(v, ParaEntry(p).Start) : last;
    } else {
      target = StepLines(c.Line, 1, -1, v);
    }
    MoveCaretToLine(c, target, v, Beyond);
    if (Flags & cmScrollAlong) ScrollBy(sdDown, v, 1, false, false);
  });
}

void TVQEditorText::CaretUp(TCaretMoveFlags Flags) {
  Flags &= cmWholePage | cmWholeUnit | cmExpandSel | cmScrollAlong | cmRectangular;
  auto scope = RecordCommand(QStringLiteral("CaretUp"), NavigationParams(Flags), true);
  CaretFrame(*this, Flags, [&](TTextCaretPos& c, bool Beyond) {
    const TAlternateView v = ActiveView;
    TLineReader lines(*this, v);
    if (c.Line <= 0 && (Flags & cmExpandSel) && !(Flags & cmRectangular)) {
      const int desired = c.DesiredColumn, desiredX = c.DesiredX;
      c.AtLineEnd = IsBarCaret() && !CaretBiDi;
      MoveCaretToOffset(c, v, true, false, 0);
      c.DesiredColumn = desired;
      c.DesiredX = desiredX;
      return;
    }
    if (Flags & cmWholePage) {
      if ((Flags & cmScrollAlong) || c.Line <= TopLines[v]) {
        MoveCaretToLine(c, StepLines(c.Line, -VisibleLines[v], -1, v), v, Beyond);
        ScrollBy(sdUp, v, 1, false, true);
      } else {
        MoveCaretToLine(c, TopLines[v], v, Beyond);
      }
      return;
    }
    int target;
    if ((Flags & cmWholeUnit) && !WordWrapActive()) {
      // The line before the caret's is taken as it is; from there back to the first line of the block.
      target = std::max(0, c.Line - 1);
      while (target > 0 && !lines.Blank(target - 1)) --target;
    } else if (Flags & cmWholeUnit) {
      int p = ParaOfOffset(c.Offset) - 1;
      while (p > 0) {
        int64_t start, end;
        std::u16string text;
        GetParaText(p, start, text, false, end);
        if (std::any_of(text.begin(), text.end(), IsInkChar)) break;
        --p;
      }
      target = LineOfOffset(v, ParaEntry(std::max(0, p)).Start);
    } else {
      target = StepLines(c.Line, -1, -1, v);
    }
    MoveCaretToLine(c, target, v, Beyond);
    if (Flags & cmScrollAlong) ScrollBy(sdUp, v, 1, false, false);
  });
}

// ---- Home and End ----

void TVQEditorText::CaretHome(TCaretMoveFlags Flags) {
  Flags &= cmWholeText | cmWholePage | cmExpandSel | cmRectangular;
  auto scope = RecordCommand(QStringLiteral("CaretHome"), NavigationParams(Flags), true);
  if (DataSize() == 0) return;
  CaretFrame(*this, Flags, [&](TTextCaretPos& c, bool) {
    const TAlternateView v = ActiveView;
    if (Flags & cmWholeText) {
      MoveCaretToOffset(c, v, false, false, 0);
      c.AtLineEnd = IsBarCaret() && !CaretBiDi;
      return;
    }
    if (Flags & cmWholePage) {
      MoveCaretToLine(c, TopLines[v], v, Options.Contains(editBeyondEOL));
      return;
    }
    const int hint = LineHint;
    LineHint = c.Line;
    const plat::TScopeExit restore([&] { LineHint = hint; });
    const int64_t start = TLineReader(*this, v).Start(c.Line), textEnd = LineTextEnd(v, c.Line);
    if (Options.Contains(editSmartHomeKey) && textEnd > start) {
      const int64_t smart = CharRunEnd(start, textEnd, [](char16_t C) { return C == u' ' || C == u'\t'; });
      if (c.Offset != smart || c.VirtualSpace > 0) {
        c.AtLineEnd = !CaretBiDi && smart == start;
        MoveCaretToOffset(c, v, false, false, smart);
        return;
      }
    }
    if (IsBarCaret()) {
      CaretToLineStart();
    } else {
      c.AtLineEnd = false;
      MoveCaretToColumn(c, 0, false, true, v, true, true, false);
    }
  });
}

void TVQEditorText::CaretEnd(TCaretMoveFlags Flags) {
  Flags &= cmWholeText | cmWholePage | cmExpandSel | cmRectangular;
  auto scope = RecordCommand(QStringLiteral("CaretEnd"), NavigationParams(Flags), true);
  if (DataSize() == 0) return;
  CaretFrame(*this, Flags, [&](TTextCaretPos& c, bool) {
    const TAlternateView v = ActiveView;
    if (Flags & cmWholeText) {
      c.AtLineEnd = IsBarCaret() && CaretBiDi;
      MoveCaretToOffset(c, v, false, false, DataSize());
      return;
    }
    if (Flags & cmWholePage) {
      MoveCaretToLine(c, StepLines(TopLines[v], VisibleLines[v] - 1, -1, v), v, Options.Contains(editBeyondEOL));
      return;
    }
    const int hint = LineHint;
    LineHint = c.Line;
    const plat::TScopeExit restore([&] { LineHint = hint; });
    c.AtLineEnd = IsBarCaret() && CaretBiDi;
    const int64_t start = TLineReader(*this, v).Start(c.Line), textEnd = LineTextEnd(v, c.Line);
    int64_t to = textEnd;
    if (Options.Contains(editSmartEndKey) && textEnd > start) {
      const int64_t smart = std::max(start, CharRunStart(textEnd, [](char16_t C) { return C == u' ' || C == u'\t'; }));
      if (c.Offset != smart || c.VirtualSpace > 0) to = smart;
    }
    MoveCaretToOffset(c, v, false, false, to);
  });
}

// ---- Extending the selection ----

void TVQEditorText::ExpandSelection(bool FixedStart, bool Rectangular) {
  QStringList params;
  if (FixedStart) params.append(QStringLiteral("FixedStart=1"));
  if (Rectangular) params.append(QStringLiteral("Rectangular=1"));
  auto scope = RecordCommand(QStringLiteral("ExpandSelection"), params);
  const TTextSelectionRange& sel = *Selections[ActiveView];
  const int64_t caret = Carets[ActiveView]->Offset;
  // The end the caret has not passed stays put.
  const bool beyondStart = sel.IsForward() ? caret > sel.Start.Offset : caret < sel.Start.Offset;
  const TTextCaretPos anchor = FixedStart || beyondStart ? sel.Start : sel.End;
  const TTextCaretPos at = *Carets[ActiveView];
  SetViewSelection(anchor, at, ActiveView, Rectangular);
}
