// The text editor's caret and selection setters and its selection commands.
//
// Every change of a view's caret or selection goes through SetViewCaret or SetViewSelection: they place a position
// given by its offset only (a Stale one, or the offset copy an undo step restores), record a navigation undo step
// unless an edit is being recorded (the edit's own step carries the carets and selections then), and repaint what
// changed. On top of them: selecting by offsets, the whole text, whole paragraphs and whole words; the search
// range; the switch of the active view; swapping the two views' selections; the word at the caret and the next
// word for the spelling checker; the selected bytes as a data object; and the replacement of the selection by a
// text.
#include <algorithm>
#include <optional>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

constexpr size_t kScanChunk = 256;  // characters read at a time by the run scans

// Separators, controls (tab and the line breaks among them), format, surrogate, private use and unassigned.
bool IsBlankChar(char16_t C) { return UnicodeCategories[C] >= ucZs; }

// Letters, marks, numbers and the apostrophe: what the spelling checker reads as a word.
bool IsSpellingChar(char16_t C) { return UnicodeCategories[C] <= ucNo || C == u'\''; }

// Pos as a caret of View: a placed text caret is copied; a Stale one, or a plain offset, is placed at its offset
// keeping its line-end side and its virtual columns. Without a window the copy stays Stale.
TTextCaretPos PlacedIn(TVQEditorText& E, const TCaretPos& Pos, TAlternateView View) {
  const auto* t = dynamic_cast<const TTextCaretPos*>(&Pos);
  if (t && !t->Stale) return *t;
  TTextCaretPos c(std::max<int64_t>(0, OffsetOf(Pos)));
  if (t) {
    c.AtLineEnd = t->AtLineEnd;
    c.VirtualSpace = t->VirtualSpace;
  }
  if (!E.HasWindow()) {
    c.Stale = true;
    return c;
  }
  E.BeginNoUndo();
  E.MoveCaretToOffset(c, View, false, false, c.Offset);
  if (t && t->VirtualSpace > 0) E.MoveCaretToColumn(c, c.Column + t->VirtualSpace, true, false, View, true, true, true);
  E.EndNoUndo();
  return c;
}

// Hands a navigation step that changed something to the undo manager.
void AddNavigationStep(TUndoBase* Manager, std::unique_ptr<TVQEditorUndoCaretMove> Step) {
  if (!Step || !Manager) return;
  Step->TakeAfterState();
  if (!Step->IsNoOp()) Manager->AddItem(std::move(Step));
}

}  // namespace

// ---- Reading runs of characters ----

bool TVQEditorText::IsWordChar(char16_t C) const {
  const TUnicodeCategory c = UnicodeCategories[C];
  return c < 32 && ((WordChars >> c) & 1u) != 0;
}

// The run of characters Pred accepts from From towards Limit (backward: down to Limit), read a chunk at a time;
// the offset where it ends.
static int64_t ScanRun(const TVQEditorData& Data, int64_t From, int64_t Limit, bool Backward,
                       const std::function<bool(char16_t)>& Pred) {
  PosVQEdit p;
  p.Offset = From;
  Data.InitPos(p);
  char16_t chars[kScanChunk];
  int64_t bounds[kScanChunk];  // the offset beyond each character in the scan's direction
  int64_t at = From;
  while (Backward ? p.Offset > Limit : p.Offset < Limit) {
    const size_t n = Backward ? Data.ReadPrevChars(p, chars, kScanChunk, Limit, bounds, false)
                              : Data.ReadNextChars(p, chars, kScanChunk, Limit, bounds, false);
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      if (!Pred(chars[i])) return at;
      at = bounds[i];
    }
  }
  return at;
}

int64_t TVQEditorText::CharRunStart(int64_t From, const std::function<bool(char16_t)>& Pred) const {
  return Data ? ScanRun(*Data, From, 0, true, Pred) : From;
}

int64_t TVQEditorText::CharRunEnd(int64_t From, int64_t Limit, const std::function<bool(char16_t)>& Pred) const {
  return Data ? ScanRun(*Data, From, Limit, false, Pred) : From;
}

// ---- Carets ----

bool TVQEditorText::OtherViewIndex(TAlternateView& View) const {
  if (!Views[avAlternate] || !Carets[avAlternate]) return false;
  View = ActiveView == avAlternate ? avMain : avAlternate;
  return true;
}

void TVQEditorText::SetViewCaret(const TCaretPos& Pos, TAlternateView View) {
  if (!Carets[View]) return;
  TTextCaretPos& caret = *Carets[View];
  if (&Pos == &caret || caret.Equals(Pos)) return;
  if (!HasWindow()) {
    caret = PlacedIn(*this, Pos, View);
    return;
  }
  const TTextCaretPos placed = PlacedIn(*this, Pos, View);
  std::unique_ptr<TVQEditorUndoCaretMove> step;
  if (!CurrentEdit) step = BeginUndoCaretMove();
  const int oldLine = caret.Line;
  caret = placed;
  caret.Stale = false;
  AddNavigationStep(UndoManager, std::move(step));
  if (TVQEditorView* w = ViewWindow(View); w && w->ActiveLineVisible() && oldLine != caret.Line) {
    if (DataSize() > 0) {
      RepaintLines(View, oldLine, oldLine);
      RepaintLines(View, caret.Line, caret.Line);
    } else {
      InvalidateView(View);
    }
  }
  if (View == ActiveView) CaretMoved();
}

void TVQEditorText::SetCaret(const TCaretPos& Pos) { SetViewCaret(Pos, ActiveView); }

void TVQEditorText::SetOtherCaret(const TCaretPos* Pos) {
  TAlternateView other;
  if (!OtherViewIndex(other)) return;
  const TCaretPos& p = Pos ? *Pos : *Carets[ActiveView];
  // A caret's line and column hold in the other view only when both views show the same display lines.
  if (DisplayLines[other] == DisplayLines[ActiveView])
    SetViewCaret(p, other);
  else
    SetViewCaret(*p.CloneOffset(), other);
}

void TVQEditorText::SetCaretOffset(int64_t Offset) { SetViewCaretOffset(ActiveView, Offset); }

void TVQEditorText::SetViewCaretOffset(TAlternateView View, int64_t Offset) {
  if (!Carets[View]) return;
  const std::unique_ptr<TTextCaretPos> p(NewCaretAt(View, std::clamp<int64_t>(Offset, 0, DataSize())));
  SetViewCaret(*p, View);
}

// ---- Selections ----

void TVQEditorText::SetViewSelection(const TCaretPos& Start, const TCaretPos& End, TAlternateView View, bool Rect) {
  if (!Selections[View]) return;
  TTextSelectionRange& sel = *Selections[View];
  if (DataSize() == 0 && sel.Start.Offset == 0 && sel.End.Offset == 0) return;
  const bool rect = Rect && RectangularAllowed;
  // Copies first: either end may be this selection's own position.
  const TTextCaretPos s = PlacedIn(*this, Start, View), e = PlacedIn(*this, End, View);
  if (sel.SamePositions(rect, s, e)) return;
  if (!HasWindow()) {
    sel.Start = s;
    sel.End = e;
    sel.Rectangular = rect;
    return;
  }
  std::optional<TTextSelectionRange> old;
  if (!sel.IsEmpty()) old = sel;
  std::unique_ptr<TVQEditorUndoCaretMove> step;
  if (!CurrentEdit) step = BeginUndoSelection();
  sel.Start = s;
  sel.End = e;
  sel.Rectangular = rect;
  AddNavigationStep(UndoManager, std::move(step));
  if (View == ActiveView) SelectionMoved();
  if (DataSize() == 0) return;
  if (!sel.IsEmpty())
    RepaintSelectionChange(old ? &*old : nullptr, &sel, View);
  else if (old)
    RepaintSelectionChange(&*old, nullptr, View);
}

void TVQEditorText::SelectRange(const TCaretPos& From, const TCaretPos& To, bool Rectangular) {
  SetViewSelection(From, To, ActiveView, Rectangular);
}

void TVQEditorText::SetSelection(const TSelectionRange& Range) {
  if (&Range == Selections[ActiveView].get()) return;
  SetViewSelection(Range.StartPos(), Range.EndPos(), ActiveView, Range.Rectangular);
}

void TVQEditorText::SetOtherSelection(const TSelectionRange* Range) {
  TAlternateView other;
  if (!OtherViewIndex(other)) return;
  const TSelectionRange& r = Range ? *Range : *Selections[ActiveView];
  if (DisplayLines[other] == DisplayLines[ActiveView]) {
    SetViewSelection(r.StartPos(), r.EndPos(), other, r.Rectangular);
  } else {
    const TSelectionRangePtr copy = r.CloneOffsets();
    SetViewSelection(copy->StartPos(), copy->EndPos(), other, r.Rectangular);
  }
}

void TVQEditorText::SelectOffsets(bool Rectangular, int64_t From, int64_t To) {
  SelectOffsetsInView(Rectangular, ActiveView, From, To);
}

void TVQEditorText::SelectOffsetsInView(bool Rectangular, TAlternateView View, int64_t From, int64_t To) {
  if (!Carets[View]) return;
  const std::unique_ptr<TTextCaretPos> from(NewCaretAt(View, From)), to(NewCaretAt(View, To));
  SetViewSelection(*from, *to, View, Rectangular);
}

void TVQEditorText::SelectAll() {
  auto scope = RecordCommand(QStringLiteral("SelectAll"));
  SelectOffsetsInView(false, ActiveView, 0, DataSize());
}

void TVQEditorText::ClearSelection() {
  auto scope = RecordCommand(QStringLiteral("ClearSelection"));
  const TTextCaretPos caret = *Carets[ActiveView];
  SetViewSelection(caret, caret, ActiveView, Selections[ActiveView]->Rectangular);
}

void TVQEditorText::SelectionParaRange(int& First, int& End) {
  TTextSelectionRange& sel = *Selections[ActiveView];
  // An empty selection stands at the caret.
  const bool empty = sel.IsEmpty();
  const int64_t lo = empty ? Carets[ActiveView]->Offset : sel.LowOffset();
  const int64_t hi = empty ? lo : sel.HighOffset();
  const bool forward = empty || sel.IsForward();
  LockScannedTo(hi);
  First = ParaOfOffset(lo);
  End = ParaOfOffset(hi);
  const int64_t from = ParaEntry(First).Start;
  // The upper end's paragraph is added unless the end stands at its start; an empty selection at a paragraph
  // start selects that paragraph.
  if (ParaEntry(End).Start != hi || hi == lo) End = std::min(End + 1, std::max(0, ParaTableCount - 1));
  const int64_t to = ParaTableCount > 0 ? ParaEntry(End).Start : 0;
  Unlock();
  End = std::max(End, First + 1);
  if (forward)
    SelectOffsetsInView(false, ActiveView, from, to);
  else
    SelectOffsetsInView(false, ActiveView, to, from);
  SetCaret(Selections[ActiveView]->End);
}

void TVQEditorText::SelectFullParas() {
  auto scope = RecordCommand(QStringLiteral("SelectFullParas"));
  int first, end;
  SelectionParaRange(first, end);
}

void TVQEditorText::SelectFullUnits(bool OtherRuns) {
  auto scope = RecordCommand(QStringLiteral("SelectFullUnits"));
  if (!Data) return;
  const TTextSelectionRange& sel = *Selections[ActiveView];
  const TTextCaretPos& caret = *Carets[ActiveView];
  const bool empty = sel.IsEmpty();
  if (empty && caret.VirtualSpace > 0) return;
  int64_t lo = empty ? caret.Offset : sel.LowOffset(), hi = empty ? lo : sel.HighOffset();
  const bool forward = empty || sel.IsForward();
  auto grow = [&](const std::function<bool(char16_t)>& Pred) {
    lo = CharRunStart(lo, Pred);
    hi = CharRunEnd(hi, DataSize(), Pred);
  };
  grow([this](char16_t C) { return IsWordChar(C); });
  if (lo == hi && OtherRuns) {
    grow(IsBlankChar);
    if (lo == hi) grow([this](char16_t C) { return !IsWordChar(C); });
  }
  if (forward)
    SelectOffsetsInView(false, ActiveView, lo, hi);
  else
    SelectOffsetsInView(false, ActiveView, hi, lo);
  SetCaret(Selections[ActiveView]->End);
}

// ---- Search range ----

// Repaints where a search range changed: both views, since the inactive one shows it too.
static void RepaintSearchChange(TVQEditorText& E, const std::optional<TTextSelectionRange>& Old,
                                const TTextSelectionRange& New, TAlternateView View) {
  if (!New.IsEmpty())
    E.RepaintSelectionChange(Old ? &*Old : nullptr, &New, View);
  else if (Old)
    E.RepaintSelectionChange(&*Old, nullptr, View);
}

void TVQEditorText::SetSearchRange(const TSelectionRange& Range) {
  if (&Range == SearchRange.get()) return;
  if (&Range == Selections[ActiveView].get()) return SelectionToSearchRange();
  std::optional<TTextSelectionRange> old;
  if (!SearchRange->IsEmpty()) old = *SearchRange;
  const TTextCaretPos s = PlacedIn(*this, Range.StartPos(), ActiveView),
                      e = PlacedIn(*this, Range.EndPos(), ActiveView);
  SearchRange->Start = s;
  SearchRange->End = e;
  SearchRange->Rectangular = Range.Rectangular;
  RepaintSearchChange(*this, old, *SearchRange, avMain);
  if (Views[avAlternate] && Carets[avAlternate]) RepaintSearchChange(*this, old, *SearchRange, avAlternate);
}

void TVQEditorText::SelectionToSearchRange() {
  std::optional<TTextSelectionRange> old;
  if (!SearchRange->IsEmpty()) old = *SearchRange;
  *SearchRange = *Selections[ActiveView];
  TAlternateView other;
  const bool split = OtherViewIndex(other);
  // The active view paints the selection in its own colours, so a new range alone needs no repaint there.
  if (old) RepaintSelectionChange(&*old, SearchRange.get(), ActiveView);
  if (split) RepaintSearchChange(*this, old, *SearchRange, other);
}

void TVQEditorText::ClearSearchRange() {
  auto scope = RecordCommand(QStringLiteral("ClearSearchRange"));
  if (SearchRange->IsEmpty()) return;
  const int64_t lo = SearchRange->LowOffset(), hi = SearchRange->HighOffset();
  SearchRange->Start = TTextCaretPos();
  SearchRange->End = TTextCaretPos();
  RepaintOffsetRange(avMain, lo, hi);
  if (Views[avAlternate] && Carets[avAlternate]) RepaintOffsetRange(avAlternate, lo, hi);
}

// ---- Active view ----

void TVQEditorText::SetActiveView(TAlternateView View) {
  if (!Carets[View] || View == ActiveView) return;
  TVQLinearUndoEditor::SetActiveView(View);
  // Positions kept for the active view follow its own wrap width.
  if (ActiveView == View && WordWrap == -1 && !SharedWrapLayout && TextWidth[View] > 0) RecomputeSharedPositions(false);
}

// ---- Words ----

bool TVQEditorText::WordAtCaret(bool UseSelection, std::u16string& Text) {
  Text.clear();
  if (!Data || DataSize() == 0) return false;
  const TTextSelectionRange& sel = *Selections[ActiveView];
  if (UseSelection && !sel.IsEmpty() && sel.Start.Line == sel.End.Line) {
    GetSelectedText(Text);
    return !Text.empty();
  }
  const int64_t at = Carets[ActiveView]->Offset;
  auto word = [this](char16_t C) { return IsWordChar(C); };
  const int64_t from = CharRunStart(at, word), to = CharRunEnd(at, DataSize(), word);
  std::vector<int64_t> ends;
  ReadRange(from, to, Text, ends);
  return !Text.empty();
}

void TVQEditorText::NextWordForSpelling(int64_t& Start, int64_t& End, bool& Skipped) {
  const int64_t size = DataSize();
  while (true) {
    if (!Data || Start < 0 || Start >= size) {
      Start = -1;
      return;
    }
    Start = CharRunEnd(Start, size, [&Skipped](char16_t C) {
      if (IsSpellingChar(C)) return false;
      if (UnicodeCategories[C] != ucZs) Skipped = true;
      return true;
    });
    if (Start >= size) {
      Start = -1;
      return;
    }
    bool number = false;
    End = CharRunEnd(Start, size, [&number](char16_t C) {
      if (!IsSpellingChar(C)) return false;
      const TUnicodeCategory c = UnicodeCategories[C];
      number = number || c == ucNd || c == ucNl || c == ucNo;
      return true;
    });
    if (!number) return;
    // Words holding digits are not checked: go on behind the character that ended this one.
    Skipped = true;
    if (End >= size) {
      Start = -1;
      return;
    }
    PosVQEdit p;
    p.Offset = End;
    Data->InitPos(p);
    Data->ReadNextChar(p);
    Start = p.Offset;
  }
}

// ---- Data of the selection ----

TVQEditorDataPtr TVQEditorText::CopySelectionData() {
  const TTextSelectionRange& sel = *Selections[ActiveView];
  if (!Data || sel.IsEmpty()) return nullptr;
  if (!sel.Rectangular || sel.Start.Line == sel.End.Line) return Data->CopyBetween(sel.Start.Offset, sel.End.Offset);
  int lowColumn, highColumn, lowLine, highLine;
  sel.GetBlockBounds(lowColumn, highColumn, lowLine, highLine);
  TVQEditorDataPtr out = TVQEditorDataBuffered::CreateFromText(u"", Data->DataFormat);
  const std::u16string_view brk = LineBreakTexts[std::clamp<int>(LineBreakStyle, 1, 3)];
  for (int line = lowLine; line <= highLine; ++line) {
    int virtualBefore, virtualCount;
    int64_t endOffset, startOffset;
    ColumnRangeToOffsets(line, lowColumn, highColumn, virtualBefore, virtualCount, endOffset, startOffset, ActiveView);
    if (startOffset < endOffset) {
      PosVQEdit p;
      p.Offset = startOffset;
      Data->InitPos(p);
      out->AppendRange(*Data, p, endOffset);
    }
    out->AppendText(brk);
  }
  return out;
}
