// The text editor's clipboard copy and cut, dropping text and data onto a view, wrapping the selection in dropped
// text, and moving the selection within the editor (a drag inside one window).
//
// A copy hands the clipboard a data object in the buffer's own format, never a converted text: the clipboard
// renders text only when a paste (here or in another program) asks for it, so copying a large selection costs one
// copy of its bytes. With the data go the selection kind (text, a column block with its width, whole lines), the
// line-break style and the folded blocks inside the copied text.
//
// A move deletes the selection while the target is registered as DropCaret, so that the target follows the
// deletion like every kept position; the deleted data object itself is then inserted at the target (KeepDeletedData
// hands it over), and the undo step holds the moved bytes once.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cassert>
#include <string>

#include "editor/EditorClipboard.h"
#include "editor/VQEditorText.h"
#include "editor/VQEditorTextEditStep.h"
#include "text/VQStringTools.h"

namespace {

std::u16string Spaces(int N) { return std::u16string(static_cast<size_t>(std::max(0, N)), u' '); }

std::u16string_view BreakText(const TVQEditorText& E) {
  return LineBreakTexts[static_cast<size_t>(std::clamp<int>(E.LineBreakStyle, 1, 3))];
}

// Pos as a caret of the active view: a placed text caret is copied, anything else is placed at its offset.
TTextCaretPos PlacedCaret(TVQEditorText& E, const TCaretPos& Pos) {
  const auto* t = dynamic_cast<const TTextCaretPos*>(&Pos);
  if (t && !t->Stale) return *t;
  TTextCaretPos c(std::clamp<int64_t>(OffsetOf(Pos), 0, E.DataSize()));
  if (!E.HasWindow()) {
    c.Stale = true;
    return c;
  }
  E.BeginNoUndo();
  E.MoveCaretToOffset(c, E.ActiveView, false, false, c.Offset);
  if (t && t->VirtualSpace > 0)
    E.MoveCaretToColumn(c, c.Column + t->VirtualSpace, true, false, E.ActiveView, true, true, true);
  E.EndNoUndo();
  return c;
}

// Both ends of a stream selection on one display line. Positions without a window carry no line: their offsets
// are looked up.
bool OnOneDisplayLine(TVQEditorText& E, const TTextSelectionRange& S, TAlternateView View) {
  if (!S.Start.Stale && !S.End.Stale) return S.Start.Line == S.End.Line;
  return E.LineOfOffset(View, S.LowOffset()) == E.LineOfOffset(View, S.HighOffset());
}

// The macro parameters of a drop of text: the texts given, then the flags that are set.
QStringList DropParams(std::u16string_view Before, std::u16string_view After, bool Select, bool Rectangular,
                       bool Indent) {
  QStringList p;
  if (!Before.empty()) p << QStringLiteral("Before=") + QString::fromStdU16String(std::u16string(Before));
  if (!After.empty()) p << QStringLiteral("After=") + QString::fromStdU16String(std::u16string(After));
  if (Select) p << QStringLiteral("Select=1");
  if (Rectangular) p << QStringLiteral("Rectangular=1");
  if (Indent) p << QStringLiteral("Indent=1");
  return p;
}

// Puts the active view's selection (or, without one, the caret's paragraph) on the clipboard; false when there
// was nothing to copy.
bool CopySelectionToClipboard(TVQEditorText& E, bool Append) {
  if (!E.Data) return false;
  const TAlternateView v = E.ActiveView;
  const TTextSelectionRange& s = E.Selection(v);
  TVQEditorDataPtr data;
  TTextFoldingParas folding;
  int32_t width = 0;
  uint8_t breaks = 0;
  TClipboardSelKind kind = skText;
  if (!s.IsEmpty() && s.Rectangular) {
    data = E.CopySelectionData();
    width = s.ColumnWidth();
    breaks = E.LineBreakStyle;
    kind = skColumn;
  } else if (!s.IsEmpty()) {
    const int64_t low = s.LowOffset(), high = s.HighOffset();
    data = E.Data->CopyBetween(low, high);
    folding = E.GetFoldedParas(low, high);
    if (OnOneDisplayLine(E, s, v)) {
      breaks = 1;
    } else {
      kind = s.CoversWholeLines() ? skWholeLines : skText;
      breaks = E.LineBreaksUniform ? E.LineBreakStyle : 0;
    }
  } else {
    int64_t start = 0, next = 0;
    const int para = E.ParaBoundsOfOffset(E.ActiveCaret().Offset, start, next);
    if (next <= start) return false;  // the empty last paragraph
    E.LockParasTo(para + 1);
    breaks = static_cast<uint8_t>(E.ParaEntry(para + 1).Kind);
    E.Unlock();
    data = E.Data->CopyBetween(start, next);
    folding = E.GetFoldedParas(start, next);
    kind = skWholeLines;
    if (breaks == 0) {
      // The last paragraph has no line break of its own: whole lines pasted elsewhere must not run into the line
      // they land on.
      data->AppendText(BreakText(E));
      breaks = static_cast<uint8_t>(std::clamp<int>(E.LineBreakStyle, 1, 3));
    }
  }
  if (!data) return false;
  EditorClipboard().SetEditorData(std::move(data), Append, std::move(folding), width, breaks, kind);
  return true;
}

// Inserts Text at the caret (indented to IndentColumn when it is not negative) and leaves the caret behind it,
// whatever the insertion flags say; the offset where the text starts. A caret in virtual space is filled up first.
int64_t InsertTextHere(TVQEditorText& E, std::u16string_view Text, int IndentColumn) {
  TTextCaretPos& c = E.ActiveCaret();
  if (c.VirtualSpace > 0) E.InsertAtCaret({});
  const int64_t at = c.Offset, size = E.DataSize();
  if (IndentColumn >= 0)
    E.InsertIndentedText(Text, IndentColumn);
  else if (!Text.empty())
    E.Data->InsertTextAt(Text, at);
  E.SetCaretOffset(at + E.DataSize() - size);
  return at;
}

// The first step of a drop: with persistent selections the selection is let go; a drop strictly inside the
// selection deletes the selected text (the drop caret follows the deletion); else the selection is let go. The
// caret then stands at the drop caret.
void PrepareDrop(TVQEditorText& E, TTextCaretPos& Drop) {
  const TAlternateView v = E.ActiveView;
  const TTextSelectionRange& s = E.Selection(v);
  if (!E.Options.Contains(editPersistentSelection) && s.ContainsPosInside(Drop)) {
    E.DropCaret = &Drop;
    E.DeleteSelection(v);
    E.DropCaret = nullptr;
  }
  E.SetCaret(Drop);
  E.EmptySelectionAtCaret(false);
}

// Selects from a block's top-left corner (Line, Column) to the caret as a block.
void SelectBlockToCaret(TVQEditorText& E, int Line, int Column) {
  TTextCaretPos from = E.ActiveCaret();
  E.BeginNoUndo();
  from.Line = Line;
  E.MoveCaretToColumn(from, Column, false, false, E.ActiveView, false, true, true);
  E.EndNoUndo();
  E.SetSelection(TTextSelectionRange(from, E.ActiveCaret(), true));
}

// The common work of DropData and DropText after the undo step began: Text for a block or a string, or Data for a
// data object (taken unless Copy).
void DropAt(TVQEditorText& E, const TCaretPos& Pos, std::u16string_view Text, TVQEditorDataPtr* Data, bool Copy,
            bool Select, bool Rectangular, bool Indent) {
  TTextCaretPos drop = PlacedCaret(E, Pos);
  PrepareDrop(E, drop);
  TTextCaretPos& c = E.ActiveCaret();
  const bool select = Select || E.Options.Contains(editPersistentSelection);
  if (Rectangular) {
    std::u16string text;
    if (Data) {
      (*Data)->GetText(text);
      if (!Copy) Data->reset();
      Text = text;
    }
    const int line = c.Line, column = c.Column;
    E.InsertBlockAtCaret(Text, 0, E.ActiveView);
    if (select) SelectBlockToCaret(E, line, column);
    return;
  }
  int64_t start = 0;
  if (Data) {
    if (c.VirtualSpace > 0) E.InsertAtCaret({});
    start = c.Offset;
    const int64_t size = E.DataSize();
    if (Copy)
      E.Data->InsertDataCopyAt(**Data, start);
    else
      E.Data->InsertDataAt(*Data, start);
    if (!Copy) Data->reset();
    E.SetCaretOffset(start + E.DataSize() - size);
  } else {
    start = InsertTextHere(E, Text, Indent ? c.Column : -1);
  }
  if (select) E.SelectOffsetsInView(false, E.ActiveView, start, c.Offset);
}

}  // namespace

// ---- Copy and cut ----

void TVQEditorText::CopyToClipboard(bool Append) {
  auto macro = RecordCommand(QStringLiteral("CopyToClipboard"),
                             Append ? QStringList{QStringLiteral("Append=1")} : QStringList{}, true);
  CopySelectionToClipboard(*this, Append);
}

void TVQEditorText::CutToClipboard(bool Append) {
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(QStringLiteral("CutToClipboard"),
                             Append ? QStringList{QStringLiteral("Append=1")} : QStringList{}, true);
  // One step: the paragraphs selected for a cut without a selection come back with the text on undo.
  TEditStep step(*this);
  step.Begin<TVQEditorUndoDeleteSelection>();
  const bool hadSelection = HasSelection();
  if (!CopySelectionToClipboard(*this, Append)) return;
  if (!hadSelection) {
    int first = 0, end = 0;
    SelectionParaRange(first, end);
  }
  DeleteSelection(ActiveView);
}

// ---- Drops ----

bool TVQEditorText::CanDropFrom(TVQViewableEditor& Source) {
  return !GetReadOnly() && dynamic_cast<TVQEditorText*>(&Source) != nullptr && Source.HasSelection();
}

void TVQEditorText::DropData(const TCaretPos& DropCaret, TVQEditorDataPtr& Data, bool Select, bool Rectangular,
                             bool Copy) {
  if (GetReadOnly() || !this->Data || !Data) return;
  TEditStep step(*this);
  step.Begin<TVQEditorUndoDragDrop>();
  DropAt(*this, DropCaret, {}, &Data, Copy, Select, Rectangular, false);
}

void TVQEditorText::DropText(const TCaretPos& Pos, std::u16string_view Text, bool Select, bool Rectangular,
                             bool Indent) {
  if (GetReadOnly() || !Data || Text.empty()) return;
  auto macro =
      RecordCommand(QStringLiteral("DropText"),
                    IsMacroRecording() ? DropParams(Text, {}, Select, Rectangular, Indent) : QStringList{}, true);
  TEditStep step(*this);
  step.Begin<TVQEditorUndoDragDrop>();
  DropAt(*this, Pos, Text, nullptr, false, Select, Rectangular, Indent);
}

void TVQEditorText::DropTextBeforeAfter(const TCaretPos& Pos, std::u16string_view Before, std::u16string_view After,
                                        bool Select, bool Indent) {
  if (GetReadOnly() || !Data || (Before.empty() && After.empty())) return;
  auto macro =
      RecordCommand(QStringLiteral("DropTextBeforeAfter"),
                    IsMacroRecording() ? DropParams(Before, After, Select, false, Indent) : QStringList{}, true);
  const TAlternateView v = ActiveView;
  TTextCaretPos& c = *Carets[v];
  const int indent = Indent ? c.Column : -1;  // the caret's column before anything moves
  const TTextCaretPos drop = PlacedCaret(*this, Pos);
  const bool select = Select || Options.Contains(editPersistentSelection);
  TEditStep step(*this);
  step.Begin<TVQEditorUndoDragDrop>();
  const TTextSelectionRange& s = *Selections[v];
  if (s.ContainsPos(drop)) {
    // Around the selection: Before at its lower end, After behind its upper end.
    const int64_t lower = s.LowOffset(), upper = s.HighOffset();
    SetCaretOffset(lower);
    EmptySelectionAtCaret(false);
    const int64_t size = DataSize();
    InsertTextHere(*this, Before, indent);
    SetCaretOffset(upper + DataSize() - size);
    InsertTextHere(*this, After, -1);
    if (select) SelectOffsetsInView(false, v, lower, c.Offset);
    return;
  }
  EmptySelectionAtCaret(false);
  SetCaret(drop);
  EmptySelectionAtCaret(false);
  const int64_t start = InsertTextHere(*this, Before, indent);
  if (!After.empty()) {
    const int64_t between = c.Offset;
    InsertTextHere(*this, After, -1);
    SetCaretOffset(between);
  } else if (select) {
    SelectOffsetsInView(false, v, start, c.Offset);
  }
}

// ---- Moving the selection ----

void TVQEditorText::MoveSelection(const TCaretPos* Target) {
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(QStringLiteral("MoveSelection"), {}, true);
  TAlternateView source = ActiveView;
  if (Selections[source]->IsEmpty()) {
    TAlternateView other;
    if (!OtherViewIndex(other) || Selections[other]->IsEmpty()) return;
    source = other;
  }
  const TTextSelectionRange s = *Selections[source];
  TTextCaretPos drop = Target ? PlacedCaret(*this, *Target) : ActiveCaret();
  if (s.ContainsPos(drop)) return;
  TEditStep step(*this);
  step.Begin<TVQEditorUndoMoveSelection>();
  const TAlternateView v = ActiveView;
  TTextCaretPos& c = *Carets[v];
  if (s.Rectangular) {
    std::u16string text;
    GetViewSelectedText(source, text);
    const int width = s.ColumnWidth();
    DropCaret = &drop;
    DeleteSelection(source);
    DropCaret = nullptr;
    SetCaret(drop);
    EmptySelectionAtCaret(true);
    const int line = c.Line, column = c.Column;
    InsertBlockAtCaret(text, width, v);
    SelectBlockToCaret(*this, line, column);
    return;
  }
  const bool wholeLines = Options.Contains(editPasteWholeLines) && s.CoversWholeLines();
  const int64_t low = s.LowOffset(), high = s.HighOffset();
  const TTextFoldingParas folding = GetFoldedParas(low, high);
  const int virtualSpace = wholeLines ? 0 : drop.VirtualSpace;
  DropCaret = &drop;
  KeepDeletedData = true;
  DeleteSelection(source);
  KeepDeletedData = false;
  DropCaret = nullptr;
  TVQEditorDataPtr moved = std::move(DeletedData);
  assert(moved && "the buffer reports the deleted data while KeepDeletedData is set");
  if (!moved) return;
  SetCaret(drop);
  EmptySelectionAtCaret(false);
  if (wholeLines) {
    LockLinesTo(c.Line + 1, v);
    const int64_t lineStart = LineEntry(v, c.Line).Start;
    Unlock();
    SetCaretOffset(lineStart);
  }
  int64_t at = c.Offset;
  if (virtualSpace > 0) {
    const int64_t size = DataSize();
    Data->InsertTextAt(Spaces(virtualSpace), at);
    at += DataSize() - size;
  }
  const int64_t length = moved->Size;
  Data->InsertDataAt(moved, at);
  // The inserted bytes are the deleted ones: the undo step keeps them once.
  if (CurrentEdit) CurrentEdit->ShareDuplicateData();
  SelectOffsetsInView(false, v, at, at + length);
  SetCaretOffset(at + length);
  if (!folding.empty()) {
    RestoreFolding(folding, at, length);
    if (CurrentEdit) CurrentEdit->SetUpdateFolding(folding);
  }
}
