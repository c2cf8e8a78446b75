// The text editor's editing commands: Backspace (with unindenting), deleting characters, word and line
// beginnings, lines and the selection; typing (the Thai composition rule and typing over), strings, line and page
// breaks, data objects and files, blocks of columns, indented text; duplicating lines and the selection; letter-case
// conversion.
//
// Every command edits the buffer through its plain operations and lets the buffer's reports move the tables and
// the kept positions. It records one undo step of its own kind around its edits (unless a step is being recorded
// already, which then holds them) and, where the command is one a macro replays, its macro step, nested so that the
// commands it calls are not recorded again.
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

#include "editor/VQEditorText.h"
#include "editor/VQEditorTextEditStep.h"
#include "editor/VQEditorWindow.h"
#include "platform/locale.h"
#include "text/UnmappableCharFound.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQStringTools.h"
#include "text/VQUnicode.h"

namespace {

// Nonspacing, spacing and enclosing marks belong to the character before them: DeleteChar removes
// them along with it, and BlockColumns gives them no column.
bool IsMark(char16_t C) {
  const TUnicodeCategory c = UnicodeCategories[C];
  return c == ucMn || c == ucMc || c == ucMe;
}

// What counts as indentation for Backspace, NewLine and InsertIndentedText; the first character of
// another kind ends it.
bool IsBlank(char16_t C) { return C == u' ' || C == u'\t'; }

// The Thai composition classes: 1 consonants, 2 tone marks, 3 leading and following vowels, 4 vowels and signs
// above or below, 5 SARA AM; 0 for the other Thai characters; -1 outside the Thai block.
int ThaiClass(char16_t C) {
  // The consonant test below relies on this one having cut off everything under U+0E01. What
  // passes all the tests, such as U+0E3F or U+0E46, ends as 0.
  if (C < 0x0E01 || C > 0x0E4E) return -1;
  if (C <= 0x0E2F) return 1;
  if (C == 0x0E30 || C == 0x0E32 || (C >= 0x0E40 && C <= 0x0E45)) return 3;
  if (C == 0x0E33) return 5;
  if (C >= 0x0E48 && C <= 0x0E4C) return 2;
  if (C == 0x0E31 || (C >= 0x0E34 && C <= 0x0E3A) || C == 0x0E47 || C == 0x0E4D || C == 0x0E4E) return 4;
  return 0;
}

// A tone mark follows a consonant or an upper vowel; an upper or lower vowel a consonant; SARA AM a consonant or
// a tone mark. The other classes follow anything.
bool ThaiMayFollow(char16_t C, int Before) {
  // Before is a ThaiClass value. After a consonant (1) an upper vowel (4) is accepted, and after
  // that a tone mark (2); a second tone mark then finds Before == 2 and is refused. A Latin letter
  // in front gives -1, which refuses classes 2, 4 and 5 alike.
  switch (ThaiClass(C)) {
    case 2: return Before == 1 || Before == 4;
    case 4: return Before == 1;
    case 5: return Before == 1 || Before == 2;
    default: return true;
  }
}

// The data format of the ANSI code page a typed byte comes in.
TVQEditDataFormat TypedByteFormat(int CodePage) {
  switch (CodePage) {
    case 874: return dfWin874;
    case 932: return dfWin932;
    case 936: return dfWin936;
    case 949: return dfWin949;
    case 950: return dfWin950;
    default:
      // Needs the formats for 1250 to 1258 to be consecutive and in code page order: 1252 becomes
      // dfWin1250 + 2.
      if (CodePage >= 1250 && CodePage <= 1258) return static_cast<TVQEditDataFormat>(dfWin1250 + (CodePage - 1250));
      return DefaultDataFormat;
  }
}

// A negative count gives an empty string, so callers may pass a plain difference such as Width
// less the columns of a line that is already wider.
std::u16string Spaces(int N) { return std::u16string(static_cast<size_t>(std::max(0, N)), u' '); }

// The lines of Text split at its line breaks (CR LF counting as one); a final break ends the last line.
std::vector<std::u16string_view> SplitLines(std::u16string_view Text) {
  // The pieces are views into Text, which has to outlive them. "a\r\nb\r\n" gives "a" and "b"; an
  // empty Text still gives one empty line, so a caller has at least one row.
  std::vector<std::u16string_view> lines;
  size_t from = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    // A vertical tab stays inside its line here, whatever IsLineBreakChar says of it.
    if (c == u'\v' || !IsLineBreakChar(c)) continue;
    lines.push_back(Text.substr(from, i - from));
    if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    from = i + 1;
  }
  // A break at the very end closes the last line rather than starting another.
  if (from < Text.size() || lines.empty()) lines.push_back(Text.substr(from));
  return lines;
}

// Columns of a line of a block: every character but the combining marks.
int BlockColumns(std::u16string_view Line) {
  // A tab counts as one column, since only marks are left out; a letter followed by a combining
  // accent also counts as one.
  return static_cast<int>(std::count_if(Line.begin(), Line.end(), [](char16_t c) { return !IsMark(c); }));
}

std::u16string BreakText(const TVQEditorText& E) {
  // A style outside 1 to 3 falls back to 1. InsertIndentedText searches its converted text for
  // this string, so the two must agree on which break each style means.
  const int style = E.LineBreakStyle >= 1 && E.LineBreakStyle <= 3 ? E.LineBreakStyle : 1;
  return std::u16string(LineBreakTexts[static_cast<size_t>(style)]);
}

// A command's macro parameters, built only while a macro records: typing must not pay for them.
template <class TBuild>
QStringList ParamsIfRecording(const TVQEditorText& E, TBuild Build) {
  return E.IsMacroRecording() ? Build() : QStringList{};
}

// Deletes From..caret as one step of kind TEdit, the selection cleared unless it is persistent; nothing when the
// stretch is empty.
template <class TEdit>
void DeleteBeforeCaret(TVQEditorText& E, int64_t From) {
  // The caret's offset is read before the selection is touched, and an empty stretch returns
  // before a step is begun, so no empty undo step is left behind.
  const int64_t to = E.ActiveCaret().Offset;
  if (From >= to) return;
  TEditStep step(E);
  step.Begin<TEdit>();
  if (!E.Options.Contains(editPersistentSelection)) E.EmptySelectionAtCaret(false);
  E.Data->DeleteBetween(From, to);
}

}  // namespace

// ---- Characters and selections ----

// A buffer position at Offset, placed from the buffer's lookup hint near its last access (not from its start).
static PosVQEdit PosNear(const TVQEditorData& Data, int64_t Offset) {
  PosVQEdit p;
  // The offset has to be set before InitPos, which places the position by it.
  p.Offset = Offset;
  Data.InitPos(p);
  return p;
}

// Start receives where the character begins. Callers walk backwards by passing it in again rather
// than subtracting one, because the size of a character depends on the buffer's format. They check
// first that something lies before Offset.
char16_t TVQEditorText::CharBefore(int64_t Offset, int64_t& Start) const {
  PosVQEdit p = PosNear(*Data, Offset);
  const char16_t c = Data->ReadPrevChar(p);
  Start = p.Offset;
  return c;
}

// The forward counterpart of CharBefore: End is the offset behind the character and serves as the
// next Offset in a walk. Callers check their upper bound before calling.
char16_t TVQEditorText::CharAt(int64_t Offset, int64_t& End) const {
  PosVQEdit p = PosNear(*Data, Offset);
  const char16_t c = Data->ReadNextChar(p);
  End = p.Offset;
  return c;
}

void TVQEditorText::EmptySelectionAtCaret(bool KeepRectangular) {
  // Both ends are set from one copy of the caret. KeepRectangular only preserves a block kind the
  // selection already had; it does not turn a text selection into a block.
  const TTextCaretPos caret = *Carets[ActiveView];
  SetViewSelection(caret, caret, ActiveView, KeepRectangular && Selections[ActiveView]->Rectangular);
}

// ---- Deleting ----

void TVQEditorText::Backspace() {
  // Finds the start of the stretch to delete in one of two ways: back to a smaller indentation
  // when only blanks precede the caret, otherwise one character. A caret in virtual space may only
  // have to move, and then no undo step is begun.
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(QStringLiteral("Backspace"), {}, true);
  const TAlternateView v = ActiveView;
  TTextCaretPos& c = *Carets[v];
  if (c.Offset == 0) return;
  // Stays -1 unless the unindenting below settles on a stretch; the single-character path tests
  // for that.
  int64_t from = -1;
  if (Options.Contains(editAutoIndent) && Options.Contains(editBackspaceUnindent) && c.Column > 1) {
    int64_t ps = 0, pn = 0;
    const int para = ParaBoundsOfOffset(c.Offset, ps, pn);
    bool blanksOnly = true;
    // Walks from the caret to the start of the paragraph, not of the display line, so text on an
    // earlier wrapped line also rules out unindenting.
    for (int64_t at = c.Offset, before = 0; at > ps && blanksOnly; at = before)
      blanksOnly = IsBlank(CharBefore(at, before));
    if (blanksOnly) {
      // The indentation of the nearest paragraph above that is indented less than the caret stands.
      int target = 0;
      for (int i = para - 1; i >= 0; --i) {
        const TVQEditorLineBreak next = ParaEntry(i + 1);
        // The entry after a paragraph holds both the next start and the kind of break that ends
        // this one; subtracting the break's length leaves the end of the paragraph's own text. A
        // negative result is passed over, and target stays 0 when no paragraph qualifies.
        const int indent = IndentColumns(ParaEntry(i).Start, next.Start - BreakLength(next.Kind));
        if (indent >= 0 && indent < c.Column) {
          target = indent;
          break;
        }
      }
      // The way back lies wholly in virtual space, so no text has to go. With the caret at column
      // 8, 4 of those columns virtual and a target of 4, the caret just moves; with a target of 0,
      // real blanks must be deleted too.
      if (c.VirtualSpace >= c.Column - target) {
        MoveCaretToColumn(c, target, false, true, v, false, true, true);
        return;
      }
      const int64_t lineStart = LineEntry(v, c.Line).Start;
      // The column where the real text ends, which is the one that belongs to c.Offset.
      int column = c.Column - c.VirtualSpace;
      from = c.Offset;
      while (from > lineStart && column > target) {
        int64_t start = 0;
        const char16_t ch = CharBefore(from, start);
        if (ch == u' ')
          --column;
        else if (ch == u'\t')
          column = ColumnOfOffsetOnLine(c.Line, false, v, start);
        else
          break;
        from = start;
      }
      // What was virtual goes first; the deletion below then only has to deal with the real
      // blanks.
      DropVirtualSpace(c, v);
    }
  }
  if (from < 0) {
    // In virtual space there is no character to delete: the caret steps back one column and the
    // buffer stays as it is.
    if (c.VirtualSpace >= 1) {
      MoveCaretToColumn(c, c.Column - 1, false, true, v, false, true, true);
      return;
    }
    const char16_t ch = CharBefore(c.Offset, from);
    int64_t before = 0;
    // CR LF is deleted as one break, since removing only the LF would leave a lone CR. The test
    // for from > 0 keeps the second read inside the buffer.
    if (ch == u'\n' && from > 0 && CharBefore(from, before) == u'\r') from = before;
  }
  if (from >= c.Offset) return;
  TEditStep step(*this);
  step.Begin<TVQEditorUndoBackspace>();
  Data->DeleteBetween(from, c.Offset);
}

void TVQEditorText::BeheadLine() {
  // Deletes from the start of the caret's display line, so in a wrapped paragraph only the part on
  // the caret's own row goes.
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(QStringLiteral("BeheadLine"), {}, true);
  TTextCaretPos& c = ActiveCaret();
  // The line table is laid out far enough and held while the entry is read; only the offset is
  // used after Unlock.
  LockLinesTo(c.Line + 1, ActiveView);
  const int64_t start = LineEntry(ActiveView, c.Line).Start;
  Unlock();
  DeleteBeforeCaret<TVQEditorUndoBeheadLine>(*this, start);
}

void TVQEditorText::BeheadWord() {
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(QStringLiteral("BeheadWord"), {}, true);
  TTextCaretPos& c = ActiveCaret();
  // The character before the caret decides what goes: a line break goes alone (CR LF as a pair),
  // anything else takes the run of its own kind. Behind "foo bar" this removes "bar"; a second
  // call removes just the blank, because the run ends where IsWordChar changes.
  if (c.Offset == 0) return;
  int64_t from = 0;
  const char16_t ch = CharBefore(c.Offset, from);
  if (ch == u'\n') {
    int64_t before = 0;
    if (from > 0 && CharBefore(from, before) == u'\r') from = before;
  } else if (!IsLineBreakChar(ch)) {
    const bool word = IsWordChar(ch);
    while (from > 0) {
      int64_t before = 0;
      const char16_t b = CharBefore(from, before);
      if (IsLineBreakChar(b) || IsWordChar(b) != word) break;
      from = before;
    }
  }
  DeleteBeforeCaret<TVQEditorUndoBeheadWord>(*this, from);
}

void TVQEditorText::DeleteChar() {
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(QStringLiteral("DeleteChar"), {}, true);
  const TAlternateView v = ActiveView;
  TTextCaretPos& c = *Carets[v];
  if (c.Offset >= DataSize()) return;
  // Begun before the virtual space is filled, so that one undo takes back both the filling and the
  // deletion.
  TEditStep step(*this);
  step.Begin<TVQEditorUndoDelete>();
  if (c.VirtualSpace > 0) {
    // The line is filled up to the caret first.
    const int64_t at = c.Offset, size = DataSize();
    Data->InsertTextAt(Spaces(c.VirtualSpace), at);
    // The growth of the buffer gives the length of what was inserted, as the number of spaces need
    // not be their size in the buffer: three spaces in a two-byte format add 6.
    MoveCaretToOffset(c, v, false, false, at + DataSize() - size);
  }
  // Read after the filling, which has moved the end of the line. A gap between this offset and the
  // start of the next line is the line break.
  const int64_t end = LineTextEnd(v, c.Line);
  LockLinesTo(c.Line + 1, v);
  const int64_t next = c.Line + 1 < LineCounts[v] ? LineEntry(v, c.Line + 1).Start : DataSize();
  Unlock();
  int64_t to = 0;
  if (c.Offset == end && next > end) {
    to = next;  // the whole line break
  } else {
    CharAt(c.Offset, to);
    // Following combining marks go with their base character; left behind, they would attach to
    // whatever precedes the caret.
    for (int64_t after = 0; to < DataSize() && IsMark(CharAt(to, after));) to = after;
  }
  Data->DeleteBetween(c.Offset, to);
}

void TVQEditorText::DeleteLine() {
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(QStringLiteral("DeleteLine"), {}, true);
  const TAlternateView v = ActiveView;
  TTextCaretPos& c = *Carets[v];
  LockLinesTo(c.Line + 1, v);
  const int64_t start = LineEntry(v, c.Line).Start;
  // The last entry of the line table marks the end of the text, so on the last line the clamp
  // still yields a valid end. An empty last line gives next == start and nothing is done.
  const int64_t next = LineEntry(v, std::min(c.Line + 1, LineCounts[v] - 1)).Start;
  Unlock();
  if (next <= start) return;
  TEditStep step(*this);
  step.Begin<TVQEditorUndoDeleteLine>();
  if (!Options.Contains(editPersistentSelection)) EmptySelectionAtCaret(false);
  // Remembered before the deletion moves the caret and written back at the end, so that deleting
  // several lines in a row keeps aiming at the same column.
  const int desiredColumn = c.DesiredColumn, desiredX = c.DesiredX;
  const bool virtualSpace = c.VirtualSpace > 0;
  Data->DeleteBetween(start, next);
  // With a fixed pitch the column identifies the place; otherwise the caret is placed by its
  // horizontal position.
  if (FixedPitch)
    MoveCaretToColumn(c, desiredColumn, false, false, v, true, false, virtualSpace);
  else
    MoveCaretToX(c, std::abs(desiredX), v, virtualSpace);
  c.DesiredColumn = desiredColumn;
  c.DesiredX = desiredX;
  if (!Options.Contains(editPersistentSelection)) EmptySelectionAtCaret(false);
}

// The command on the active view, with its macro step; the overload below does the work for either
// view and records no macro step.
void TVQEditorText::DeleteSelection() {
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(QStringLiteral("DeleteSelection"), {}, true);
  DeleteSelection(ActiveView);
}

void TVQEditorText::DeleteSelection(TAlternateView View) {
  // An empty selection returns before a step is begun, which lets InsertString and
  // InsertBlockAtCaret call this without checking.
  if (GetReadOnly() || !Data || !Selections[View] || Selections[View]->IsEmpty()) return;
  TEditStep step(*this);
  step.Begin<TVQEditorUndoDeleteSelection>();
  TTextSelectionRange& s = *Selections[View];
  // The deletion works from this copy, because the view's own selection collapses onto the caret
  // before the buffer changes. The block kind is carried over to the collapsed selection.
  const TTextSelectionRange old = s;
  s.CollapseTo(*Carets[View]);
  s.Rectangular = old.Rectangular;
  if (old.Rectangular) {
    int lowColumn = 0, highColumn = 0, lowLine = 0, highLine = 0;
    old.GetBlockBounds(lowColumn, highColumn, lowLine, highLine);
    // From the bottom up, so that the lines above keep their offsets.
    for (int line = highLine; line >= lowLine; --line) {
      int before = 0, count = 0;
      int64_t from = 0, to = 0;
      ColumnRangeToOffsets(line, lowColumn, highColumn, before, count, to, from, View);
      // A line too short to reach the block's columns gives an empty stretch and is left alone.
      if (to > from) Data->DeleteBetween(from, to);
    }
  } else {
    Data->DeleteBetween(old.LowOffset(), old.HighOffset());
  }
  // Needs both the old range and the new one, so that the area once highlighted is repainted as
  // well.
  RepaintSelectionChange(&old, &s, View);
  SelectionMoved();
}

// ---- Duplicating ----

void TVQEditorText::DuplicateLine() {
  // Works on the whole paragraph, unlike DeleteLine, which takes a display line.
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(QStringLiteral("DuplicateLine"), {}, true);
  const TAlternateView v = ActiveView;
  TTextCaretPos& c = *Carets[v];
  int64_t start = 0, next = 0;
  const int para = ParaBoundsOfOffset(c.Offset, start, next);
  if (next <= start) return;
  const bool persistent = Options.Contains(editPersistentSelection);
  TEditStep step(*this);
  step.Begin<TVQEditorUndoDuplicateLine>();
  if (!persistent) EmptySelectionAtCaret(false);
  // The caret goes to the same place in the copy, so its distance from the paragraph's start and
  // its virtual space are kept.
  const int64_t distance = c.Offset - start;
  const int virtualSpace = c.VirtualSpace;
  TVQEditorDataPtr copy = Data->CopyBetween(start, next);
  LockParasTo(para + 1);
  // A last paragraph without a break needs one in front of its copy. With "ab", LF, "cd" in one
  // byte each, CR LF as the break style and the caret at 4, the distance is 1; the break makes the
  // size 7, the copy goes in at 7 and the caret to 8.
  const bool lastWithoutBreak = next == DataSize() && ParaEntry(para + 1).Kind == 0;
  Unlock();
  if (lastWithoutBreak) Data->InsertTextAt(BreakText(*this), DataSize());
  const int64_t at = lastWithoutBreak ? DataSize() : next;
  Data->InsertDataAt(copy, at);
  MoveCaretToOffset(c, v, false, false, at + distance);
  if (virtualSpace > 0) MoveCaretToColumn(c, c.Column + virtualSpace, true, false, v, true, true, true);
  if (!persistent) EmptySelectionAtCaret(false);
}

void TVQEditorText::DuplicateSelection(const TCaretPos* Target) {
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(QStringLiteral("DuplicateSelection"), {}, true);
  TAlternateView source = ActiveView;
  if (Selections[source]->IsEmpty()) {
    // The selection may be in the other view; the copy still goes in at the active view's caret.
    // With no selection in either view the paragraph is duplicated, and Target plays no part.
    const auto other = static_cast<TAlternateView>(1 - ActiveView);
    if (Views[avAlternate] && Selections[other] && !Selections[other]->IsEmpty()) {
      source = other;
    } else {
      DuplicateLine();
      return;
    }
  }
  TEditStep step(*this);
  step.Begin<TVQEditorUndoDuplicateSelection>();
  if (Target) SetCaret(*Target);
  // A copy, since the insertions below change the selection of the view.
  const TTextSelectionRange s = *Selections[source];
  TTextCaretPos& c = ActiveCaret();
  if (s.Rectangular) {
    std::u16string text;
    GetViewSelectedText(source, text);
    // The top-left corner of the new block, noted before the insertion leaves the caret behind the
    // last row.
    const int line = c.Line, column = c.Column;
    // The block goes in beside its source, which stays: the selection lets go of it first.
    EmptySelectionAtCaret(true);
    InsertBlockAtCaret(text, s.ColumnWidth(), ActiveView);
    TTextCaretPos from = c;
    // Placing the helper position is no edit and is kept out of the undo step.
    BeginNoUndo();
    from.Line = line;
    MoveCaretToColumn(from, column, false, false, ActiveView, false, true, true);
    EndNoUndo();
    SetSelection(TTextSelectionRange(from, c, true));
    return;
  }
  const int64_t low = s.LowOffset(), high = s.HighOffset();
  TVQEditorDataPtr copy = Data->CopyBetween(low, high);
  const TTextFoldingParas folding = GetFoldedParas(low, high);
  // Whole lines go in at the start of the caret's line, as they would otherwise split it in two.
  if (Options.Contains(editPasteWholeLines) && s.CoversWholeLines()) {
    LockLinesTo(c.Line + 1, ActiveView);
    const int64_t lineStart = LineEntry(ActiveView, c.Line).Start;
    Unlock();
    MoveCaretToOffset(c, ActiveView, false, false, lineStart);
  }
  // The size is read before the object is handed to the buffer.
  const int64_t at = c.Offset, size = copy->Size;
  Data->InsertDataAt(copy, at);
  SelectOffsetsInView(false, ActiveView, at, at + size);
  SetCaret(Selections[ActiveView]->End);
  if (!folding.empty()) {
    // The folds were collected from the source before the insertion; they are applied to the copy
    // and also given to the open undo step.
    RestoreFolding(folding, at, size);
    if (CurrentEdit) CurrentEdit->SetUpdateFolding(folding);
  }
}

// ---- Letter case ----

namespace {

template <class TEdit>
void ConvertSelection(TVQEditorText& E, std::u16string (*Convert)(std::u16string_view)) {
  if (E.GetReadOnly() || !E.Data) return;
  TEditStep step(E);
  step.Begin<TEdit>();
  // Without a selection, SelectionParaRange selects the caret's paragraph, which is converted and
  // then let go again with the caret back at this offset. A selection that existed beforehand is
  // not collapsed here. If nothing could be selected, the text is left unchanged.
  const int64_t caret = E.ActiveCaret().Offset;
  bool selected = false;
  if (!E.HasSelection()) {
    int first = 0, end = 0;
    E.SelectionParaRange(first, end);
    if (!E.HasSelection()) return;
    selected = true;
  }
  std::u16string text;
  E.GetSelectedText(text);
  E.ReplaceSelectionText(Convert(text));
  if (selected) {
    E.SetCaretOffset(caret);
    E.EmptySelectionAtCaret(false);
  }
}

}  // namespace

void TVQEditorText::ConvertUppercase() { ConvertSelection<TVQEditorUndoConvertUppercase>(*this, UnicodeUpperCase); }
void TVQEditorText::ConvertLowercase() { ConvertSelection<TVQEditorUndoConvertLowercase>(*this, UnicodeLowerCase); }
void TVQEditorText::ConvertTitleCase() { ConvertSelection<TVQEditorUndoConvertTitleCase>(*this, UnicodeTitleCase); }
void TVQEditorText::ConvertInvertCase() { ConvertSelection<TVQEditorUndoConvertInvertCase>(*this, UnicodeInvertCase); }

// ---- Inserting ----

void TVQEditorText::ReportLostChar() {
  ++LostCharReports;
  // The notice goes to the main view's window even when the other view is active, and is only
  // counted when there is no such window.
  if (TVQEditorView* w = ViewWindow(avMain)) w->DoCharLost();
}

// An empty Text is allowed and just turns virtual space into real spaces, as InsertDataObject uses
// it. Otherwise filling and text go in as one insertion: three virtual columns and "x" become
// three spaces and "x".
void TVQEditorText::InsertAtCaret(std::u16string_view Text) {
  TTextCaretPos& c = ActiveCaret();
  const int64_t at = c.Offset, size = DataSize();
  const int virtualSpace = c.VirtualSpace;
  if (virtualSpace > 0) {
    std::u16string s = Spaces(virtualSpace);
    s.append(Text);
    Data->InsertTextAt(s, at);
  } else {
    Data->InsertTextAt(Text, at);
  }
  // A caret in virtual space stood at the line's end; it goes behind what filled the gap.
  if (virtualSpace > 0 && InsertMovesAt(at)) MoveCaretToOffset(c, ActiveView, false, false, at + DataSize() - size);
}

void TVQEditorText::InsertString(std::u16string_view Text) {
  if (GetReadOnly() || !Data || Text.empty()) return;
  auto macro = RecordCommand(
      QStringLiteral("InsertString"),
      ParamsIfRecording(
          *this, [&] { return QStringList{QStringLiteral("S=") + QString::fromStdU16String(std::u16string(Text))}; }),
      true);
  // Carries the result out of the block below, so that the loss is reported after the step has
  // ended.
  bool lost = false;
  {
    TEditStep step(*this);
    step.Begin<TVQEditorUndoTyping>();
    if (!Options.Contains(editPersistentSelection)) DeleteSelection(ActiveView);
    // Cleared right before the insertion, so that afterwards it speaks for this text alone.
    UnmappableCharFound = false;
    InsertAtCaret(Text);
    // Only typing reports a lost character. When the insertion runs inside a step of another kind,
    // such as NewLine's, the open step has that kind and nothing is reported.
    lost = UnmappableCharFound && CurrentEdit && (CurrentEdit->Kind == ekTyping || CurrentEdit->Kind == ekTypeOver);
  }
  if (lost) ReportLostChar();
}

void TVQEditorText::InsertTypedChar(uint8_t Char) {
  if (GetReadOnly() || !Data) return;
  auto macro =
      RecordCommand(QStringLiteral("InsertTypedChar"),
                    ParamsIfRecording(*this, [&] { return QStringList{QStringLiteral("C=%1").arg(Char)}; }), true);
  // The byte has no meaning without a code page: 0xE4 is ä in 1252 but д in 1251. A code page set
  // for typing takes precedence over the system's.
  const int codePage = TypedCodePage != 0 ? TypedCodePage : plat::SystemAnsiCodePage();
  TypeChar(DecodeSingleByte(Char, TypedByteFormat(codePage)));
}

void TVQEditorText::InsertTypedCharWide(char16_t Char) {
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(
      QStringLiteral("InsertTypedCharWide"),
      ParamsIfRecording(*this, [&] { return QStringList{QStringLiteral("C=%1").arg(static_cast<int>(Char))}; }), true);
  TypeChar(Char);
}

void TVQEditorText::TypeChar(char16_t Char) {
  TTextCaretPos& c = ActiveCaret();
  // Tone marks, upper and lower vowels and SARA AM must fit the character before the caret. One
  // that does not, or that is typed at the very start, is dropped before the selection or the undo
  // step is touched.
  if (ThaiClass(Char) >= 2 && ThaiClass(Char) != 3) {
    if (c.Offset == 0) return;
    int64_t start = 0;
    if (!ThaiMayFollow(Char, ThaiClass(CharBefore(c.Offset, start)))) return;
  }
  const std::u16string one(1, Char);
  // Typing over needs a character under the caret and no selection that the typing would replace.
  // In the other cases, and in front of a line break, the character is inserted, so that typing at
  // a line's end does not join it with the next.
  if (Overwrite && c.Offset < DataSize() &&
      (Selections[ActiveView]->IsEmpty() || Options.Contains(editPersistentSelection))) {
    int64_t end = 0;
    if (!IsLineBreakChar(CharAt(c.Offset, end))) {
      bool lost = false;
      {
        TEditStep step(*this);
        step.Begin<TVQEditorUndoTypeOver>();
        UnmappableCharFound = false;
        // One replacement from the caret to the end of the character there, whose length may
        // differ from that of the new one.
        Data->ReplaceWithTextBetween(one, c.Offset, end);
        lost = UnmappableCharFound && CurrentEdit && CurrentEdit->Kind == ekTypeOver;
      }
      if (lost) ReportLostChar();
      return;
    }
  }
  InsertString(one);
}

void TVQEditorText::NewLine() {
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(QStringLiteral("NewLine"), {}, true);
  TTextCaretPos& c = ActiveCaret();
  std::u16string text = BreakText(*this);
  if (Options.Contains(editAutoIndent)) {
    int64_t start = 0, next = 0;
    ParaBoundsOfOffset(c.Offset, start, next);
    // Copies the paragraph's leading blanks only as far as the caret: with four blanks and the
    // caret behind the second, the new line gets two.
    for (int64_t at = start, after = 0; at < c.Offset; at = after) {
      const char16_t ch = CharAt(at, after);
      if (!IsBlank(ch)) break;
      text.push_back(ch);
    }
  }
  TEditStep step(*this);
  step.Begin<TVQEditorUndoNewLine>();
  // Without this, InsertString would fill the virtual space and leave trailing spaces in front of
  // the break.
  DropVirtualSpace(c, ActiveView);
  InsertString(text);
}

void TVQEditorText::InsertPageBreak() {
  if (GetReadOnly() || !Data || !AllowPageBreak) return;
  auto macro = RecordCommand(QStringLiteral("InsertPageBreak"), {}, true);
  TEditStep step(*this);
  step.Begin<TVQEditorUndoPageBreak>();
  TTextCaretPos& c = ActiveCaret();
  // Moving the caret to its own offset takes it out of virtual space, so that no spaces are filled
  // in before the page break.
  if (c.VirtualSpace > 0) MoveCaretToOffset(c, ActiveView, false, false, c.Offset);
  InsertString(u"\f");
}

namespace {

template <class TEdit>
void InsertDataObject(TVQEditorText& E, TVQEditorDataPtr NewData, const std::u16string& Description) {
  if (E.GetReadOnly() || !E.Data || !NewData) return;
  TEditStep step(E);
  // The description is set only when Begin hands back a step of this kind; inside a step already
  // being recorded there may be none to label.
  if (TEdit* edit = step.Begin<TEdit>()) edit->Description = Description;
  TTextCaretPos& c = E.ActiveCaret();
  // Data objects go in at a real offset, so the gap is filled first; c.Offset is read after that,
  // when the caret stands behind the filling.
  if (c.VirtualSpace > 0) E.InsertAtCaret({});
  E.Data->InsertDataAt(NewData, c.Offset);
}

}  // namespace

void TVQEditorText::InsertData(TVQEditorDataPtr NewData, const std::u16string& Description) {
  InsertDataObject<TVQEditorUndoInsertData>(*this, std::move(NewData), Description);
}

void TVQEditorText::InsertFile(TVQEditorDataPtr NewData, const std::u16string& FileName) {
  // The data arrives already loaded; the file name serves only as the undo step's description.
  InsertDataObject<TVQEditorUndoInsertFile>(*this, std::move(NewData), FileName);
}

void TVQEditorText::InsertRectangularString(std::u16string_view Text, int Width, TAlternateView View) {
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(
      QStringLiteral("InsertRectangularString"),
      ParamsIfRecording(*this,
                        [&] {
                          return QStringList{QStringLiteral("S=") + QString::fromStdU16String(std::u16string(Text)),
                                             QStringLiteral("Columns=%1").arg(Width)};
                        }),
      true);
  InsertBlockAtCaret(Text, Width, View);
}

void TVQEditorText::InsertBlockAtCaret(std::u16string_view Text, int Width, TAlternateView View) {
  const std::vector<std::u16string_view> lines = SplitLines(Text);
  // A width of zero or less means the widest line of the text.
  if (Width <= 0)
    for (std::u16string_view l : lines) Width = std::max(Width, BlockColumns(l));
  BeginUpdate();
  const plat::TScopeExit end([this] { EndUpdate(); });
  TTextSelectionRange& s = *Selections[View];
  TTextCaretPos& c = *Carets[View];
  // A persistent selection keeps its text and merely collapses at the caret; otherwise the
  // selected text is deleted to make room for the block.
  if (Options.Contains(editPersistentSelection)) {
    const TTextSelectionRange old = s;
    s.CollapseTo(c);
    s.Rectangular = true;
    RepaintSelectionChange(&old, &s, View);
  } else {
    DeleteSelection(View);
  }
  // Read after the deletion, which may have moved the caret; every row starts at this column.
  const int firstLine = c.Line, column = c.Column;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::u16string piece(lines[i]);
    // Each row is padded to the full width so that the text to its right shifts evenly: with width
    // 2, "ab" and "c" go in as "ab" and "c ".
    piece += Spaces(Width - BlockColumns(lines[i]));
    const int line = firstLine + static_cast<int>(i);
    LockLinesTo(line + 1, View);
    // Asked again for each row, as an appended row adds a line. The last entry of the table is the
    // end mark, hence the 2.
    const bool existing = line <= LineCounts[View] - 2;
    Unlock();
    if (existing) {
      BeginNoUndo();
      c.Line = line;
      MoveCaretToColumn(c, column, false, false, View, false, true, true);
      EndNoUndo();
      const int64_t at = c.Offset, size = DataSize();
      // On a line that ends before the column, the caret lands in virtual space. At column 5 of a
      // line three columns long, two spaces go in ahead of the row.
      Data->InsertTextAt(Spaces(c.VirtualSpace) + piece, at);
      MoveCaretToOffset(c, View, false, false, at + DataSize() - size);
    } else {
      const int64_t size = DataSize();
      // Below the last line there is nothing to insert into: the row becomes a new line at the end
      // of the text, with spaces up to the block's column.
      Data->InsertTextAt(BreakText(*this) + Spaces(column) + piece, size);
      MoveCaretToOffset(c, View, false, false, DataSize());
    }
  }
}

void TVQEditorText::InsertIndentedText(std::u16string_view Text, int Indent) {
  if (GetReadOnly() || !Data) return;
  // All breaks are brought to the buffer's style first, so that the search for BreakText below
  // finds every one of them.
  std::u16string text = LineBreakStyle == 2   ? LineBreaksToLF(Text)
                        : LineBreakStyle == 3 ? LineBreaksToCR(Text)
                                              : LineBreaksToCRLF(Text);
  if (Indent > 0) {
    const TTextCaretPos& c = ActiveCaret();
    LockLinesTo(c.Line + 1, ActiveView);
    const int64_t lineStart = LineEntry(ActiveView, c.Line).Start;
    Unlock();
    const int64_t lineEnd = LineTextEnd(ActiveView, c.Line);
    const int wrapIndent = LineWrapIndent(c.Line, ActiveView);
    std::u16string indentation;
    // The indentation reuses the blanks of the caret's line as far as they fit, tabs included, and
    // makes up the rest with spaces. For Indent 6, tabs of 4 and a line starting with two tabs,
    // the first tab reaches 4, the second would reach 8 and is left out, and two spaces follow.
    int column = wrapIndent;
    for (int64_t at = lineStart, after = 0; at < lineEnd; at = after) {
      const char16_t ch = CharAt(at, after);
      if (!IsBlank(ch)) break;
      const int next = ch == u' ' ? column + 1 : column + FixedTabColumns(column, wrapIndent);
      if (next > Indent) break;
      indentation.push_back(ch);
      column = next;
    }
    indentation += Spaces(Indent - column);
    const std::u16string breakText = BreakText(*this);
    std::u16string indented;
    for (size_t i = 0; i < text.size();) {
      if (text.compare(i, breakText.size(), breakText) == 0) {
        // Indentation goes behind each break, a final one included; the first line gets none,
        // because it starts at the caret.
        indented += breakText + indentation;
        i += breakText.size();
      } else {
        indented.push_back(text[i++]);
      }
    }
    text = std::move(indented);
  }
  InsertString(text);
}
