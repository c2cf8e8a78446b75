// The text editor's Tab and Shift+Tab (a tab or spaces, typing over, indenting and outdenting the selected lines),
// putting a prefix in front of the selected lines, and deleting to the end of the line or of the word; with the undo
// steps of indenting, outdenting and prefixing.
//
// Indenting and prefixing many lines inserts one data object at every line inside one change bracket, from the
// last line up so that the lines above keep their offsets; the tables are brought up to date once at the end and
// the undo step holds the prefix once.
#include "editor/VQEditorTextTab.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>
#include <mutex>
#include <string>

#include "editor/VQEditorTextEditStep.h"
#include "text/VQStringTools.h"

namespace {

const char* const kContext = "VQEditUndo";

QString Tr(const char* Text) { return QCoreApplication::translate(kContext, Text); }

std::u16string Spaces(int N) { return std::u16string(static_cast<size_t>(std::max(0, N)), u' '); }

bool IsBlank(char16_t C) { return C == u' ' || C == u'\t'; }

// The insertion rules off for a batch of insertions at line starts (selection ends there stay in front of what is
// inserted, so the selection covers it), restored on every path.
class TInsertFlagsOff {
 public:
  explicit TInsertFlagsOff(TVQEditorText& E)
      : e_(E), atStart_(E.InsertAtStartMoves), all_(E.InsertMovesAll), replacing_(E.ReplacingRange) {
    E.InsertAtStartMoves = false;
    E.InsertMovesAll = false;
  }
  TInsertFlagsOff(const TInsertFlagsOff&) = delete;
  TInsertFlagsOff& operator=(const TInsertFlagsOff&) = delete;
  ~TInsertFlagsOff() {
    e_.InsertAtStartMoves = atStart_;
    e_.InsertMovesAll = all_;
    e_.ReplacingRange = replacing_;
  }

 private:
  TVQEditorText& e_;
  bool atStart_, all_, replacing_;
};

}  // namespace

// ---- Undo steps ----

TVQEditorUndoIndentSelection::TVQEditorUndoIndentSelection(TVQLinearUndoEditor& Editor)
    : TVQEditorUndoEdit(Editor, ekMoveSelection) {}
QString TVQEditorUndoIndentSelection::GetCaption() const { return Tr(QT_TRANSLATE_NOOP("VQEditUndo", "indent")); }
QString TVQEditorUndoIndentSelection::GetDescription() const {
  return Tr(QT_TRANSLATE_NOOP("VQEditUndo", "indenting the selected text"));
}

TVQEditorUndoOutdentSelection::TVQEditorUndoOutdentSelection(TVQLinearUndoEditor& Editor)
    : TVQEditorUndoEdit(Editor, ekMoveSelection) {}
QString TVQEditorUndoOutdentSelection::GetCaption() const { return Tr(QT_TRANSLATE_NOOP("VQEditUndo", "outdent")); }
QString TVQEditorUndoOutdentSelection::GetDescription() const {
  return Tr(QT_TRANSLATE_NOOP("VQEditUndo", "outdenting the selected text"));
}

TVQEditorUndoPrefixSelection::TVQEditorUndoPrefixSelection(TVQLinearUndoEditor& Editor)
    : TVQEditorUndoEdit(Editor, ekMoveSelection) {}
void TVQEditorUndoPrefixSelection::SetPrefix(std::u16string_view Text) {
  Prefix = Text;
  MemoryEstimate += 2 * static_cast<int64_t>(Text.size()) + 16;
}
QString TVQEditorUndoPrefixSelection::GetCaption() const { return Tr(QT_TRANSLATE_NOOP("VQEditUndo", "prefix block")); }
// The text has no place for the prefix: it reads the same whatever the prefix was.
QString TVQEditorUndoPrefixSelection::GetDescription() const { return GetCaption(); }

// ---- Tab columns ----

int TVQEditorText::FixedTabColumns(int Column, int Indent) {
  // The tab rule reads FixedPitch; the layout worker must not see it switched.
  std::lock_guard layout(LayoutLock);
  const bool fixed = FixedPitch;
  FixedPitch = true;
  size_t cursor = 0;
  int columns = 0, pixels = 0;
  TabWidth(Column, cursor, Indent, Column * std::max<int>(1, CharWidth), columns, pixels);
  FixedPitch = fixed;
  return std::max(1, columns);
}

int TVQEditorText::TabColumnsAtCaret() {
  const TTextSelectionRange& s = *Selections[ActiveView];
  const TTextCaretPos* p = Carets[ActiveView].get();
  if (!Options.Contains(editPersistentSelection) && !s.IsEmpty())
    p = s.Start.Offset <= s.End.Offset ? &s.Start : &s.End;
  return FixedTabColumns(p->Column, LineWrapIndent(p->Line, ActiveView));
}

int64_t TVQEditorText::SkipBlanks(int64_t From, int64_t End, int Limit, int& Column) {
  int64_t at = From;
  while (Column < Limit && at < End) {
    int64_t after = 0;
    const char16_t ch = CharAt(at, after);
    if (ch == u' ')
      ++Column;
    else if (ch == u'\t')
      Column += FixedTabColumns(Column, 0);
    else
      break;
    at = after;
  }
  return at;
}

int TVQEditorText::IndentColumns(int64_t Start, int64_t End) {
  int column = 0;
  return SkipBlanks(Start, End, INT_MAX, column) < End ? column : -1;
}

// ---- Tab and Shift+Tab ----

void TVQEditorText::Tab(bool Backward) {
  if (GetReadOnly() || !Data) return;
  auto macro =
      RecordCommand(QStringLiteral("Tab"), Backward ? QStringList{QStringLiteral("Backward=1")} : QStringList{}, true);
  if (SelectionSpansLines()) {
    Backward ? OutdentSelection(IndentSize) : IndentSelection(IndentSize, Options.Contains(editUseTabChars));
    return;
  }
  TTextCaretPos& c = ActiveCaret();
  if (Backward) {
    if (c.Column <= 0) return;
    const int tabSize = std::max(1, TabSize);
    const int target = tabSize * ((c.Column - 1) / tabSize);
    BeginUpdate();
    const plat::TScopeExit end([this] { EndUpdate(); });
    while (c.Column > target && c.Offset > 0) {
      int64_t start = 0;
      if (!IsBlank(CharBefore(c.Offset, start))) break;
      TEditStep step(*this);
      step.Begin<TVQEditorUndoBackspace>();
      Data->DeleteBetween(start, c.Offset);
    }
    return;
  }
  const int n = TabColumnsAtCaret();
  const std::u16string text = Options.Contains(editUseTabChars) ? std::u16string(u"\t") : Spaces(n);
  int64_t after = 0;
  if (Overwrite && c.Offset < DataSize() &&
      (Selections[ActiveView]->IsEmpty() || Options.Contains(editPersistentSelection)) &&
      !IsLineBreakChar(CharAt(c.Offset, after))) {
    // The tab types over the character at the caret and up to n - 1 more on the same line.
    int64_t stop = after;
    for (int i = 1; i < n && stop < DataSize(); ++i) {
      int64_t next = 0;
      if (IsLineBreakChar(CharAt(stop, next))) break;
      stop = next;
    }
    TEditStep step(*this);
    step.Begin<TVQEditorUndoTypeOver>();
    Data->ReplaceWithTextBetween(text, c.Offset, stop);
    return;
  }
  InsertString(text);
}

// ---- Indenting, outdenting and prefixing ----

void TVQEditorText::IndentSelection(int Columns, bool UseTabs) {
  if (GetReadOnly() || !Data) return;
  const std::u16string prefix =
      UseTabs ? std::u16string(static_cast<size_t>(std::max(0, Columns / std::max(1, TabSize))), u'\t')
              : Spaces(Columns);
  if (prefix.empty()) return;
  TEditStep step(*this);
  step.Begin<TVQEditorUndoIndentSelection>(true);
  if (Selections[ActiveView]->IsEmpty()) {
    int first = 0, end = 0;
    SelectionParaRange(first, end);
  }
  PrefixSelection(prefix);
}

void TVQEditorText::PrefixSelection(std::u16string_view Prefix) {
  if (GetReadOnly() || !Data || Selections[ActiveView]->IsEmpty() || Prefix.empty()) return;
  // One object holds the prefix; every line gets it inserted. The first insertion that the undo step takes owns it,
  // the later ones only point at it.
  TVQEditorDataPtr object = Data->NewFromText(Prefix);
  TVQEditorData* const shared = object.get();
  bool first = true, sharing = false;
  auto insertPrefix = [&](int64_t At) {
    if (first) {
      first = false;
      Data->InsertDataAt(object, At);
      sharing = !object && CurrentEdit && !CurrentEdit->Discarded;
      return;
    }
    if (object) {
      Data->InsertDataCopyAt(*object, At);  // nothing records the edits: the object stays here
      return;
    }
    sharing = sharing && CurrentEdit && !CurrentEdit->Discarded &&
              (!UndoManager || UndoManager->MakeRoom(CurrentEdit->MemoryEstimate + shared->Size + 96));
    if (!sharing) {
      Data->InsertTextAt(Prefix, At);  // the step no longer records: nothing may point at its object
      return;
    }
    TVQEditorDataPtr again(shared);
    Data->InsertDataAt(again, At);
    if (again)
      (void)again.release();  // converted on the way in: the step holds the converted copy
    else
      CurrentEdit->ReleaseInsertedData();
  };

  TEditStep step(*this);
  if (auto* edit = step.Begin<TVQEditorUndoPrefixSelection>(true)) edit->SetPrefix(Prefix);
  TInsertFlagsOff flags(*this);
  ReplacingRange = true;
  const TAlternateView v = ActiveView;
  const TTextSelectionRange& s = *Selections[v];
  if (s.Rectangular) {
    int left = 0, right = 0, top = 0, bottom = 0;
    s.GetBlockBounds(left, right, top, bottom);
    LockLinesTo(bottom + 1, v);
    const plat::TScopeExit unlock([this] { Unlock(); });
    BeginChange();
    const plat::TScopeExit bracket([this] { EndChange(false, 0); });
    for (int line = bottom; line >= top; --line) {
      const int64_t start = LineEntry(v, line).Start, end = LineTextEnd(v, line);
      int64_t at = start;
      int reached = 0;
      if (left > 0 && end > start) {
        int px = 0;
        const int indent = LineWrapIndentEx(line, v, px);
        int x = px;
        at = OffsetOfColumn(indent, left, false, x, reached, v, end, start);
      }
      if (at >= end && reached < left)
        Data->InsertTextAt(Spaces(left - reached) + std::u16string(Prefix), at);
      else
        insertPrefix(at);
    }
  } else {
    int first = 0, end = 0;
    SelectionParaRange(first, end);
    LockParasTo(end);
    const plat::TScopeExit unlock([this] { Unlock(); });
    BeginChange();
    const plat::TScopeExit bracket([this] { EndChange(false, 0); });
    for (int para = end - 1; para >= first; --para) insertPrefix(ParaEntry(para).Start);
  }
}

void TVQEditorText::OutdentSelection(int Columns) {
  if (GetReadOnly() || !Data || Columns <= 0) return;
  TEditStep step(*this);
  step.Begin<TVQEditorUndoOutdentSelection>(true);
  TInsertFlagsOff flags(*this);
  const TAlternateView v = ActiveView;
  const TTextSelectionRange& s = *Selections[v];
  int left = 0, right = 0, top = 0, bottom = 0;
  if (s.Rectangular) s.GetBlockBounds(left, right, top, bottom);
  if (s.Rectangular && left > 0) {
    LockLinesTo(bottom + 1, v);
    const plat::TScopeExit unlock([this] { Unlock(); });
    BeginChange();
    const plat::TScopeExit bracket([this] { EndChange(false, 0); });
    for (int line = bottom; line >= top; --line) {
      int before = 0, count = 0;
      int64_t from = 0, to = 0;
      ColumnRangeToOffsets(line, left, left, before, count, to, from, v);
      if (before > 0) continue;  // the line ends left of the block
      const int64_t start = LineEntry(v, line).Start;
      int64_t at = from;
      for (int i = 0; i < Columns && at > start; ++i) {
        int64_t prev = 0;
        if (!IsBlank(CharBefore(at, prev))) break;
        at = prev;
      }
      if (at < from) Data->DeleteBetween(at, from);
    }
    return;
  }
  // The paragraphs the selection covers, as indenting counts them.
  const int64_t low = s.IsEmpty() ? ActiveCaret().Offset : s.LowOffset();
  const int64_t high = s.IsEmpty() ? low : s.HighOffset();
  LockScannedTo(high);
  const plat::TScopeExit unlock([this] { Unlock(); });
  const int first = ParaOfOffset(low);
  const int hp = ParaOfOffset(high);
  int last = high == ParaEntry(hp).Start && high != low ? hp - 1 : hp;
  last = std::max(last, first);
  if (ParaEntry(last).Start >= DataSize() && last > first) --last;
  BeginChange();
  const plat::TScopeExit bracket([this] { EndChange(false, 0); });
  for (int para = last; para >= first; --para) {
    const int64_t start = ParaEntry(para).Start;
    int column = 0;
    const int64_t at = SkipBlanks(start, DataSize(), Columns, column);
    if (at == start) continue;
    if (column > Columns)
      Data->ReplaceWithTextBetween(Spaces(column - Columns), start, at);  // a tab carried past: keep the alignment
    else
      Data->DeleteBetween(start, at);
  }
}

// ---- Truncating ----

void TVQEditorText::TruncateLine() {
  if (GetReadOnly() || !Data) return;
  TTextCaretPos& c = ActiveCaret();
  const int64_t end = LineTextEnd(ActiveView, c.Line);
  if (c.Offset >= end) return;
  TEditStep step(*this);
  step.Begin<TVQEditorUndoTruncateLine>();
  auto macro = RecordCommand(QStringLiteral("TruncateLine"), {}, true);
  if (!Options.Contains(editPersistentSelection)) EmptySelectionAtCaret(false);
  Data->DeleteBetween(c.Offset, end);
}

void TVQEditorText::TruncateWord() {
  if (GetReadOnly() || !Data) return;
  TTextCaretPos& c = ActiveCaret();
  const int64_t size = DataSize();
  if (c.Offset >= size) return;
  int64_t start = c.Offset, end = 0;
  const char16_t first = CharAt(start, end);
  int64_t next = 0;
  if (IsLineBreakChar(first)) {
    if (first == u'\r' && end < size && CharAt(end, next) == u'\n') end = next;
    // The next line's leading blanks go with the break.
    for (; end < size; end = next) {
      const char16_t ch = CharAt(end, next);
      if (ch > 32 || IsLineBreakChar(ch)) break;
    }
  } else {
    const bool word = IsWordChar(first);
    for (; end < size; end = next) {
      const char16_t ch = CharAt(end, next);
      if (IsLineBreakChar(ch) || IsWordChar(ch) != word) break;
    }
  }
  if (end <= start) return;
  TEditStep step(*this);
  step.Begin<TVQEditorUndoTruncateWord>();
  auto macro = RecordCommand(QStringLiteral("TruncateWord"), {}, true);
  if (!Options.Contains(editPersistentSelection)) EmptySelectionAtCaret(false);
  if (c.VirtualSpace > 0) {
    // The caret stands beyond the line's end: the line is filled up to it and the stretch begins there.
    const int64_t before = DataSize();
    Data->InsertTextAt(Spaces(c.VirtualSpace), start);
    const int64_t filled = DataSize() - before;
    start += filled;
    end += filled;
  }
  Data->DeleteBetween(start, end);
}
