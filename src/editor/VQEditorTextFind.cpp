// The text editor's side of searching and replacing: which stretch of text a search covers (the whole text, the
// search range, or one paragraph at a time), where a pass starts, where a wrapped second pass ends, the segments
// of a rectangular search range, and replacements that keep undo, the search range and the layout right even when
// thousands of matches are replaced. The matching itself belongs to the search panel.
//
// The remembered start (FindStart) is where the current search began; the buffer notifications move it with the
// edits before it, and a wrapped pass ends there.
#include <algorithm>
#include <cstdint>

#include "editor/VQEditorText.h"
#include "editor/VQEditorTextEditStep.h"
#include "platform/scopeguard.h"

namespace {

bool RangeIsRect(const TTextSelectionRange& R) { return R.Rectangular && !R.IsEmpty(); }

void DropSearchRange(TVQEditorText& E) {
  if (!E.SearchRange->IsEmpty()) E.ClearSearchRange();
  E.SearchRange->Rectangular = false;
}

// The in-selection flag stays on only while there is something to search in. A selection that the search range
// does not already hold becomes the search range (first grown to whole paragraphs when searching by paragraph).
void ChooseCoveredRange(TVQEditorText& E, bool Lines, bool& InSelection) {
  const TTextSelectionRange& sel = E.Selection(E.ActiveView);
  if (!InSelection || (sel.IsEmpty() && E.SearchRange->IsEmpty())) {
    InSelection = false;
    DropSearchRange(E);
    return;
  }
  if (sel.IsEmpty() || (!E.SearchRange->IsEmpty() && E.SearchRange->ContainsRange(sel))) return;
  if (Lines) {
    int first = 0, end = 0;
    E.SelectionParaRange(first, end);
  }
  E.SelectionToSearchRange();
}

bool SameOffsets(const TTextSelectionRange& A, const TTextSelectionRange& B) {
  return A.LowOffset() == B.LowOffset() && A.HighOffset() == B.HighOffset() && RangeIsRect(A) == RangeIsRect(B);
}

// A line break ends Text (the characters that end a paragraph in any of the buffer formats).
bool EndsWithBreak(const TVQEditorData& Text) {
  if (Text.Size == 0) return false;
  PosVQEdit p;
  p.Offset = Text.Size;
  Text.InitPos(p);
  switch (Text.ReadPrevChar(p)) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029': return true;
    default: return false;
  }
}

// Removed text goes to the receiver one piece per line.
void AddToReceiver(TVQEditorData& Receiver, const TVQEditorData& Text, int64_t At) {
  if (At < 0 || At > Receiver.Size) At = Receiver.Size;
  const int64_t before = Receiver.Size;
  Receiver.InsertDataCopyAt(Text, At);
  if (!EndsWithBreak(Text)) Receiver.InsertTextAt(u"\r\n", At + (Receiver.Size - before));
}

// The object to insert for a replacement: a copy of a shared one (the caller keeps it), else the one handed over.
TVQEditorDataPtr InsertionOf(TVQEditorData* Replacement, bool Shared, TVQEditorDataPtr& Owned) {
  if (!Replacement || Replacement->Size == 0) return nullptr;
  if (Shared) return Replacement->CopyBetween(0, Replacement->Size);
  return std::move(Owned);
}

// The flags a single replacement runs with, restored on every path.
class TReplaceFlags {
 public:
  TReplaceFlags(TVQEditorText& E, bool Shared) : e_(E), atStart_(E.InsertAtStartMoves), replacing_(E.ReplacingRange) {
    E.InsertAtStartMoves = false;
    E.ReplacingRange = Shared;
  }
  TReplaceFlags(const TReplaceFlags&) = delete;
  TReplaceFlags& operator=(const TReplaceFlags&) = delete;
  ~TReplaceFlags() {
    e_.InsertAtStartMoves = atStart_;
    e_.ReplacingRange = replacing_;
  }

 private:
  TVQEditorText& e_;
  bool atStart_, replacing_;
};

}  // namespace

// ---- Offsets ----

int64_t TVQEditorText::AlignOffset(bool Upward, int64_t Offset) {
  if (!Data) return 0;
  const int64_t at = TVQLinearEditor::AlignOffset(Upward, Offset);
  if (at <= 0 || at >= DataSize()) return at;
  int64_t before = 0, after = 0;
  if (CharBefore(at, before) == u'\r' && CharAt(at, after) == u'\n') return Upward ? after : before;
  return at;
}

// ---- Windows: paragraphs and block segments ----

bool TVQEditorText::RestrictToParagraph(int64_t Position, int64_t& WindowStart, int64_t& A, int64_t& B) {
  if (A == B || !Data) return false;
  int64_t start = 0, next = 0;
  if (B > A) {
    Position = std::max(Position, A);
    if (Position >= B) return false;
    ParaBoundsOfOffset(Position, start, next);
    A = std::max(start, A);
    B = std::min(next, B);
    WindowStart = Position;
    return WindowStart < B;
  }
  Position = std::min(Position, A);
  if (Position <= B) return false;
  ParaBoundsOfOffset(Position, start, next);
  // Going backward from a paragraph start the window is the paragraph before (its line break included).
  if (start == Position) ParaBoundsOfOffset(Position - 1, start, next);
  A = std::min(next, A);
  B = std::max(start, B);
  WindowStart = Position;
  return WindowStart > B;
}

bool TVQEditorText::NextBlockSegment(bool Backward, int64_t Start, int64_t Limit, int64_t& WindowStart,
                                     int64_t& WindowEnd) {
  WindowStart = WindowEnd = -1;
  if (!Data || !RangeIsRect(*SearchRange)) return false;
  int lowColumn = 0, highColumn = 0, lowLine = 0, highLine = 0;
  SearchRange->GetBlockBounds(lowColumn, highColumn, lowLine, highLine);
  const TAlternateView v = ActiveView;
  const int step = Backward ? -1 : 1;
  for (int line = std::clamp(LineOfOffset(v, Start), lowLine, highLine); line >= lowLine && line <= highLine;
       line += step) {
    int before = 0, count = 0;
    int64_t from = 0, to = 0;
    ColumnRangeToOffsets(line, lowColumn, highColumn, before, count, to, from, v);
    if (to <= from) continue;
    if (!Backward) {
      if (from >= Limit) break;
      if (to <= Start) continue;
      WindowStart = std::max(from, Start);
      WindowEnd = std::min(to, Limit);
    } else {
      if (to <= Limit) break;
      if (from >= Start) continue;
      WindowStart = std::min(to, Start);
      WindowEnd = std::max(from, Limit);
    }
    return true;
  }
  return false;
}

// ---- Setting up a search ----

void TVQEditorText::GetFindFirstRange(bool Backward, bool SkipSelection, bool Lines, bool& InSelection, bool& CanWrap,
                                      int64_t& FarEnd, int64_t& WrapStart, int64_t& PassEnd, int64_t& Start) {
  FindLines = Lines;
  ChooseCoveredRange(*this, Lines, InSelection);
  const TTextSelectionRange& sel = *Selections[ActiveView];
  const int64_t caret = Carets[ActiveView]->Offset, size = DataSize();
  const bool caretAtSelection = !sel.IsEmpty() && (caret == sel.Start.Offset || caret == sel.End.Offset);
  // With SkipSelection the end the search leaves the selection by, else the other one: the selected text first.
  const int64_t selectionStart = SkipSelection != Backward ? sel.HighOffset() : sel.LowOffset();
  auto paragraphWindow = [&] {
    int64_t a = WrapStart, b = FarEnd, windowStart = Start;
    PassEnd = RestrictToParagraph(Start, windowStart, a, b) ? b : Start;
  };
  if (InSelection) {
    const int64_t low = SearchRange->LowOffset(), high = SearchRange->HighOffset();
    if (caretAtSelection && !SameOffsets(sel, *SearchRange))
      Start = selectionStart;
    else if (caret >= low && caret <= high)
      Start = caret;
    else
      Start = Backward ? high : low;
    WrapStart = Backward ? high : low;
    FarEnd = Backward ? low : high;
    if (RangeIsRect(*SearchRange) && !Lines) {
      int64_t windowStart = 0, windowEnd = 0;
      if (NextBlockSegment(Backward, Start, FarEnd, windowStart, windowEnd)) {
        Start = windowStart;
        PassEnd = windowEnd;
        CanWrap = true;
      } else {
        PassEnd = FarEnd = WrapStart = Start;
        CanWrap = false;
      }
    } else {
      PassEnd = FarEnd;
      if (Lines) paragraphWindow();
      CanWrap = Backward ? Start < WrapStart : Start > WrapStart;
    }
  } else {
    Start = caretAtSelection ? selectionStart : caret;
    FarEnd = PassEnd = Backward ? 0 : size;
    WrapStart = Backward ? size : 0;
    if (Lines) paragraphWindow();
    CanWrap = Backward ? Start < size : Start > 0;
  }
  Start = AlignOffset(!Backward, Start);
  PassEnd = AlignOffset(Backward, PassEnd);
  FindStart = Start;
  FindWrapped = false;
}

namespace {

// GetFindNextRange and GetFindPreviousRange: a pass over the whole covered range, or (Continue) the wrapped pass
// from the covered range's beginning up to the remembered start.
void WholeRange(TVQEditorText& E, bool Backward, int64_t& Start, int64_t& PassEnd, bool Lines, bool& InSelection,
                bool Continue, int64_t& FarEnd, int64_t& WrapStart) {
  E.FindLines = Lines;
  if (!Continue) ChooseCoveredRange(E, Lines, InSelection);
  int64_t low = 0, high = E.DataSize();
  if (InSelection && !E.SearchRange->IsEmpty()) {
    low = E.SearchRange->LowOffset();
    high = E.SearchRange->HighOffset();
  } else {
    InSelection = false;
    DropSearchRange(E);
  }
  Start = WrapStart = Backward ? high : low;
  FarEnd = Backward ? low : high;
  // A finished first pass covered everything up to the far end; the wrapped pass ends where it began.
  if (Continue) {
    E.FindWrapped = true;
  } else {
    E.FindStart = WrapStart;
    E.FindWrapped = false;
  }
  const int64_t limit = Continue ? E.FindStart : FarEnd;
  if (InSelection && RangeIsRect(*E.SearchRange) && !Lines) {
    int64_t windowStart = 0, windowEnd = 0;
    if (E.NextBlockSegment(Backward, Start, limit, windowStart, windowEnd)) {
      Start = windowStart;
      PassEnd = windowEnd;
    } else if (Continue) {
      Start = PassEnd = limit;
    } else {
      // No segment holds any text: nothing left to search in.
      InSelection = false;
      DropSearchRange(E);
      Start = PassEnd = FarEnd = WrapStart = 0;
      E.FindStart = 0;
    }
    return;
  }
  PassEnd = limit;
  if (Lines) {
    int64_t a = WrapStart, b = limit, windowStart = Start;
    PassEnd = E.RestrictToParagraph(Start, windowStart, a, b) ? b : Start;
  }
}

}  // namespace

void TVQEditorText::GetFindNextRange(int64_t& Start, int64_t& PassEnd, bool Lines, bool& InSelection, bool Continue,
                                     int64_t& FarEnd, int64_t& WrapStart) {
  WholeRange(*this, false, Start, PassEnd, Lines, InSelection, Continue, FarEnd, WrapStart);
}

void TVQEditorText::GetFindPreviousRange(int64_t& Start, int64_t& PassEnd, bool Lines, bool& InSelection, bool Continue,
                                         int64_t& FarEnd, int64_t& WrapStart) {
  WholeRange(*this, true, Start, PassEnd, Lines, InSelection, Continue, FarEnd, WrapStart);
}

// ---- Going on window by window ----

namespace {

bool ContinueFind(TVQEditorText& E, bool Backward, int64_t& WindowStart, int64_t& WindowEnd, bool Lines,
                  int64_t& FarEnd, int64_t& WrapStart, int64_t Position) {
  const bool range = !E.SearchRange->IsEmpty();
  const int64_t low = range ? E.SearchRange->LowOffset() : 0, high = range ? E.SearchRange->HighOffset() : E.DataSize();
  WrapStart = Backward ? high : low;
  FarEnd = Backward ? low : high;
  // The wrapped pass ends at the remembered start.
  int64_t limit = FarEnd;
  if (E.FindWrapped) limit = Backward ? std::max(limit, E.FindStart) : std::min(limit, E.FindStart);
  if (Lines) {
    int64_t a = WrapStart, b = limit;
    if (!E.RestrictToParagraph(Position, WindowStart, a, b)) return false;
    WindowEnd = b;
    return true;
  }
  if (!range || !RangeIsRect(*E.SearchRange)) return false;
  return E.NextBlockSegment(Backward, Position, limit, WindowStart, WindowEnd);
}

}  // namespace

bool TVQEditorText::ContinueFindNext(int64_t& WindowStart, int64_t& WindowEnd, bool Lines, int64_t& FarEnd,
                                     int64_t& WrapStart, int64_t Position) {
  return ContinueFind(*this, false, WindowStart, WindowEnd, Lines, FarEnd, WrapStart, Position);
}

bool TVQEditorText::ContinueFindPrevious(int64_t& WindowStart, int64_t& WindowEnd, bool Lines, int64_t& FarEnd,
                                         int64_t& WrapStart, int64_t Position) {
  return ContinueFind(*this, true, WindowStart, WindowEnd, Lines, FarEnd, WrapStart, Position);
}

bool TVQEditorText::ContinueFindNext(int64_t& Position, int64_t& Limit) {
  int64_t farEnd = 0, wrapStart = 0;
  return ContinueFind(*this, false, Position, Limit, FindLines, farEnd, wrapStart, Position);
}

bool TVQEditorText::ContinueFindPrevious(int64_t& Position, int64_t& Limit) {
  int64_t farEnd = 0, wrapStart = 0;
  return ContinueFind(*this, true, Position, Limit, FindLines, farEnd, wrapStart, Position);
}

// ---- Replacing ----

void TVQEditorText::BeginReplaceAll(bool Cut, bool KeepLayout) {
  if (ReplaceAllDepth++ > 0) return;  // an outer bracket holds the batch
  // The search between the replacements needs the tables only when it goes paragraph by paragraph (KeepLayout)
  // or through the segments of a rectangular search range; otherwise every replacement only moves offsets and
  // the changed paragraphs are rescanned once at the end, so that N replacements in one long line cost the
  // line's length once, not N times.
  ReplaceInPlace = !KeepLayout && !RangeIsRect(*SearchRange);
  ReplaceAllOwnsEdit = false;
  if (CanRecordUndo() && !CurrentEdit) {
    TVQEditorUndoReplaceMatchAll& edit = ReplaceInPlace ? BeginUndoEditChange<TVQEditorUndoReplaceMatchAll>(false, 0)
                                                        : BeginUndoEdit<TVQEditorUndoReplaceMatchAll>();
    edit.Cut = Cut;
    ReplaceAllOwnsEdit = true;
  }
  BeginUpdate();
  ReplaceAllFlags = {InsertAtStartMoves, InsertAtEndMoves, InsertMovesAll};
  if (!SearchRange->IsEmpty()) {
    // Text inserted at the search range's upper end joins the range.
    InsertAtStartMoves = false;
    InsertAtEndMoves = true;
    InsertMovesAll = false;
  }
  if (ReplaceInPlace) {
    // The tables must reach the end before the bracket collects the edits; they are rebuilt once at its end.
    WaitForWholeText();
    BeginChange();
  }
}

void TVQEditorText::EndReplaceAll() {
  if (ReplaceAllDepth == 0 || --ReplaceAllDepth > 0) return;
  InsertAtStartMoves = ReplaceAllFlags[0];
  InsertAtEndMoves = ReplaceAllFlags[1];
  InsertMovesAll = ReplaceAllFlags[2];
  if (ReplaceInPlace) {
    ReplaceInPlace = false;
    KeepColumns = true;
    EndChange(false, 0);
  }
  EndUpdate();
  if (ReplaceAllOwnsEdit) {
    ReplaceAllOwnsEdit = false;
    EndUndoEdit();
  }
}

void TVQEditorText::ReplaceRange(int64_t& From, int64_t& To, int64_t ReceiverOffset, TVQEditorData* Receiver,
                                 bool Shared, TVQEditorData* Replacement) {
  TVQEditorDataPtr owned(Shared ? nullptr : Replacement);
  if (!Data || GetReadOnly()) return;
  TVQEditorDataPtr insertion = InsertionOf(Replacement, Shared, owned);
  if (From == To && !insertion) return;
  TEditStep step(*this);
  step.Begin<TVQEditorUndoReplaceMatch>();
  const TReplaceFlags flags(*this, Shared);
  const bool backward = From > To;
  const int64_t low = AlignOffset(false, std::min(From, To));
  const int64_t high = std::max(low, AlignOffset(true, std::max(From, To)));
  From = backward ? high : low;
  To = backward ? low : high;
  TVQEditorDataPtr removed;
  if (Receiver && high > low) removed = Data->CopyBetween(low, high);
  if (high > low) {
    if (insertion)
      Data->ReplaceWithDataBetween(insertion, low, high);
    else
      Data->DeleteBetween(low, high);
  } else if (insertion) {
    Data->InsertDataAt(insertion, low);
  }
  // Equal texts of neighbouring replacements are held once.
  if (CurrentEdit && !CurrentEdit->Discarded) CurrentEdit->ShareDuplicateData();
  if (removed) AddToReceiver(*Receiver, *removed, ReceiverOffset);
}

void TVQEditorText::ReplaceRange(int64_t Start, int64_t Stop, TVQEditorData* Replacement, bool Shared,
                                 TVQEditorData* Receiver, int64_t ReceiverOffset) {
  ReplaceRange(Start, Stop, ReceiverOffset, Receiver, Shared, Replacement);
}

void TVQEditorText::ReplaceSelection(TVQEditorData* Replacement, bool Shared, TVQEditorData* Receiver,
                                     int64_t ReceiverOffset) {
  TVQEditorDataPtr owned(Shared ? nullptr : Replacement);
  if (!Data || GetReadOnly()) return;
  const TAlternateView v = ActiveView;
  TVQEditorDataPtr insertion = InsertionOf(Replacement, Shared, owned);
  if (Selections[v]->IsEmpty() && !insertion) return;
  TEditStep step(*this);
  step.Begin<TVQEditorUndoReplaceMatch>();
  const TReplaceFlags flags(*this, Shared);
  if (!Selections[v]->IsEmpty()) {
    SetViewCaret(Selections[v]->End, v);
    DropVirtualSpace(*Carets[v], v);
    TVQEditorDataPtr removed = Receiver ? CopySelectionData() : nullptr;
    DeleteSelection(v);
    if (removed) AddToReceiver(*Receiver, *removed, ReceiverOffset);
  }
  if (!insertion) return;
  const int64_t at = Carets[v]->Offset, before = DataSize();
  Data->InsertDataAt(insertion, at);
  if (CurrentEdit && !CurrentEdit->Discarded) CurrentEdit->ShareDuplicateData();
  const int64_t end = at + (DataSize() - before);
  const std::unique_ptr<TTextCaretPos> caret(NewCaretAt(v, end));
  SetViewCaret(*caret, v);
  SelectOffsetsInView(false, v, at, end);
}
