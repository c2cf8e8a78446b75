// The text editor's paste command and the drop of another editor's selection.
//
// A paste takes, in this order, a clip of the clip collections, the program's own editor data with what travels
// with it (the column-block and whole-lines markers, folded blocks), or plain text in the editor's line-break
// style. Whole lines go in before the caret's display line wherever the caret stands on it; a block goes in column
// by column; anything else goes in at the caret as a stream, after spaces that fill the caret's virtual space. In
// type-over mode pasted text replaces as many characters after the caret, never beyond the end of its paragraph.
// With persistent selection the pasted text ends up selected. A swap paste cuts the selection to the clipboard
// first, so the clipboard's former content takes its place.
//
// Each paste is one undo step ("paste", or "swap with clipboard") and one macro step, nested so that the commands
// it calls are not recorded again. A character the buffer's encoding cannot hold is stored as the encoder's
// replacement and reported to the view once the paste is complete.
#include <QString>
#include <QStringList>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/EditorClipboard.h"
#include "editor/VQEditorText.h"
#include "editor/VQEditorTextEditStep.h"
#include "platform/scopeguard.h"
#include "text/UnmappableCharFound.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

void BeginPasteStep(TEditStep& Step, bool Swap) {
  if (Swap)
    Step.Begin<TVQEditorUndoPasteSwap>();
  else
    Step.Begin<TVQEditorUndoPaste>();
}

// Type-over of a paste: up to Count characters from the caret towards the end of its paragraph are deleted; the
// line break stays.
void TypeOver(TVQEditorText& E, int64_t Count) {
  const int64_t at = E.ActiveCaret().Offset;
  const int para = E.ParaOfOffset(at);
  E.LockParasTo(para + 1);
  int64_t end = E.DataSize();
  if (para + 1 < E.ParaTableCount) {
    const TVQEditorLineBreak next = E.ParaEntry(para + 1);
    end = next.Start - E.BreakLength(static_cast<int>(next.Kind));
  }
  E.Unlock();
  int64_t to = at;
  for (int64_t n = 0; n < Count && to < end; ++n) {
    int64_t after = to;
    E.CharAt(to, after);
    to = after;
  }
  if (to > at) E.Data->DeleteBetween(at, std::min(to, end));
}

// Makes room for pasted text: a selection is deleted unless selections are persistent; otherwise, in type-over
// mode with the caret not in virtual space, the characters after the caret are typed over (Count() of them).
// True when a selection was deleted.
bool MakeRoom(TVQEditorText& E, bool TypeOverAllowed, const std::function<int64_t()>& Count) {
  if (!E.Options.Contains(editPersistentSelection) && E.HasSelection()) {
    E.DeleteSelection(E.ActiveView);
    return true;
  }
  if (TypeOverAllowed && E.Overwrite && E.ActiveCaret().VirtualSpace == 0) TypeOver(E, Count());
  return false;
}

// A copy of the caret that marks where pasted text starts: only its offset while lines wrap (the paste moves the
// wrap points), else the whole position, columns included.
std::unique_ptr<TCaretPos> PasteAnchor(const TVQEditorText& E, const TTextCaretPos& Caret) {
  return E.WordWrap != 0 ? Caret.CloneOffset() : Caret.Clone();
}

void PasteClip(TVQEditorText& E, const TEditorClip& Clip, bool Swap) {
  bool lost = false;
  {
    TEditStep step(E);
    BeginPasteStep(step, Swap);
    const TAlternateView v = E.ActiveView;
    if (Swap) {
      E.CutToClipboard(false);
    } else if (Clip.Kind != TEditorClip::kBeforeAfter) {
      const auto units = static_cast<int64_t>(Clip.Text.size());
      MakeRoom(E, Clip.Kind != TEditorClip::kRectangular, [units] { return units; });
    }
    UnmappableCharFound = false;
    const TTextCaretPos caret = E.ActiveCaret();
    if (Clip.Kind == TEditorClip::kRectangular)
      E.InsertRectangularString(Clip.Text, 0, v);
    else if (Clip.Kind == TEditorClip::kBeforeAfter)
      E.DropTextBeforeAfter(caret, Clip.TextBefore, Clip.TextAfter, false, Clip.Indent);
    else if (Clip.Indent)
      E.InsertIndentedText(Clip.Text, caret.Column);
    else
      E.InsertString(Clip.Text);
    lost = UnmappableCharFound;
  }
  if (lost) E.ReportLostChar();
}

}  // namespace

void TVQEditorText::PasteFromClipboard(bool Swap) {
  if (GetReadOnly() || !Data) return;
  auto macro = RecordCommand(QStringLiteral("PasteFromClipboard"),
                             Swap ? QStringList{QStringLiteral("Swap=1")} : QStringList{}, true);
  TEditorClipboard& clipboard = EditorClipboard();
  if (clipboard.HasClip()) {
    if (const std::optional<TEditorClip> clip = clipboard.GetClip(INT32_MAX)) PasteClip(*this, *clip, Swap);
    return;
  }

  // The data and how it goes in: whole lines, a block, or a stream. Text is encoded in the buffer's format as it
  // is taken: a character lost there is reported as well as one lost by the insertion.
  UnmappableCharFound = false;
  const bool wholeLinesWanted = Options.Contains(editPasteWholeLines);
  TVQEditorDataPtr data;
  bool wholeLines = false, block = false;
  if (clipboard.HasEditorData()) {
    data = clipboard.GetAsEditorData(true, LineBreakStyle);
    wholeLines = wholeLinesWanted && clipboard.HasWholeLines();
    block = !wholeLines && clipboard.HasColumnSelection();
  } else if (clipboard.HasText()) {
    data = TVQEditorDataBuffered::CreateFromText(clipboard.GetText(LineBreakStyle), Data->DataFormat);
    wholeLines = wholeLinesWanted && clipboard.HasWholeLines();
    block = !wholeLines && clipboard.HasColumnSelection();
    // Text of another program takes its shape from the selection it replaces.
    if (!wholeLines && !block && HasSelection()) {
      const TTextSelectionRange& s = *Selections[ActiveView];
      if (s.Rectangular)
        block = true;
      else if (wholeLinesWanted && s.CoversWholeLines())
        wholeLines = true;
    }
  } else {
    return;
  }
  if (!data || data->Size == 0) return;
  const bool lostInData = UnmappableCharFound;
  const int width = block ? clipboard.ColumnSelectionWidth() : 0;
  TTextFoldingParas folding;
  if (!block && clipboard.HasFolding()) folding = clipboard.GetFolding();

  bool lost = lostInData;
  {
    TEditStep step(*this);
    BeginPasteStep(step, Swap);
    const TAlternateView v = ActiveView;
    TTextCaretPos& c = *Carets[v];
    const bool persistent = Options.Contains(editPersistentSelection);
    if (Swap) {
      CutToClipboard(false);
    } else if (MakeRoom(*this, !wholeLines && !block, [&] { return data->CharCountBetween(0, data->Size); })) {
      wholeLines = false;  // the data goes in where the selection was
    }
    UnmappableCharFound = false;
    // The data goes in at At; its folded blocks come back with it.
    auto insert = [&](int64_t At) {
      const int64_t before = DataSize();
      Data->InsertDataAt(data, At);
      if (folding.empty()) return;
      RestoreFolding(folding, At, DataSize() - before);
      if (CurrentEdit) CurrentEdit->SetUpdateFolding(folding);
    };
    std::unique_ptr<TCaretPos> anchor;
    if (block) {
      if (persistent) anchor = PasteAnchor(*this, c);
      std::u16string text;
      data->GetTextBetween(text, 0, data->Size);
      data.reset();
      InsertRectangularString(text, width, v);
    } else if (wholeLines) {
      const int line = c.Stale ? LineOfOffset(v, c.Offset) : c.Line;
      LockLinesTo(line + 1, v);
      const int64_t lineStart = LineEntry(v, line).Start;
      Unlock();
      if (persistent) {
        // The drop caret follows the insertion to its end, so the inserted lines end up selected.
        TTextCaretPos drop(lineStart);
        drop.Stale = true;
        drop.AtLineEnd = !CaretBiDi;
        const std::unique_ptr<TCaretPos> start = drop.CloneOffset();
        DropCaret = &drop;
        const plat::TScopeExit clearDrop([this] { DropCaret = nullptr; });
        insert(lineStart);
        SetViewSelection(*start, drop, v, false);
      } else {
        c.AtLineEnd = !CaretBiDi;
        MoveCaretToOffset(c, v, false, false, lineStart);
        insert(c.Offset);
      }
    } else {
      if (c.VirtualSpace > 0) InsertAtCaret({});
      if (persistent) anchor = PasteAnchor(*this, c);
      insert(c.Offset);
    }
    if (anchor) SetViewSelection(*anchor, c, v, block);
    lost = lost || UnmappableCharFound;
  }
  if (lost) ReportLostChar();
}

void TVQEditorText::TransferSelection(TVQViewableEditor& From, const TCaretPos& Pos, bool Move) {
  if (GetReadOnly() || !Data) return;
  auto* source = dynamic_cast<TVQEditorText*>(&From);
  if (!source || !source->Data || !source->HasSelection()) return;
  if (source == this) {
    // The other view of a split window: a move or copy within this editor.
    if (Move)
      MoveSelection(&Pos);
    else
      DuplicateSelection(&Pos);
    return;
  }
  std::u16string text;
  source->GetSelectedText(text);
  const bool rectangular = source->Selection(source->ActiveView).Rectangular;
  {
    TEditStep step(*this);
    step.Begin<TVQEditorUndoDragDrop>();
    SetCaret(Pos);
    // The drop lands at Pos: this editor's own selection elsewhere is let go, not deleted.
    if (!Options.Contains(editPersistentSelection)) EmptySelectionAtCaret(false);
    if (rectangular)
      InsertRectangularString(text, 0, ActiveView);
    else
      InsertString(text);
  }
  if (Move && !source->GetReadOnly()) source->DeleteSelection(source->ActiveView);
}
