// The hex editor's editing commands: deleting bytes, rows and the selection; letter case of the selected bytes;
// duplicating rows and selections; moving and swapping selections; dropping data and text; inserting strings, data
// and files; and the replace operations of the search panel.
//
// Every command edits the buffer through its plain operations; the buffer's reports move the carets, selections and
// kept positions and repaint (VQEditHex.cpp). A command records one undo step of its own kind around its edits
// unless another command's step is open, which then holds them (VQEditHexStep.h).
#include <algorithm>

#include "editorviews/VQEditHex.h"
#include "editorviews/VQEditHexStep.h"
#include "platform/scopeguard.h"
#include "text/VQStringTools.h"
#include "textbuffer/VQEditDataBuffered.h"

// ---- Helpers ----

TVQEditorDataPtr TVQEditorHex::TextData(std::u16string_view Text) const {
  // Raw bytes have no characters of their own: text takes the single-byte format there.
  const TVQEditDataFormat format =
      Data == nullptr || Data->DataFormat == dfBytes ? SingleByteDataFormat : Data->DataFormat;
  return TVQEditorDataBuffered::CreateFromText(Text, format);
}

// Collapsing the selection to the caret loses its bounds, so they are read first. The collapse
// comes before the deletion, so the view holds no range over bytes that are about to go.
void TVQEditorHex::DeleteViewSelection(TAlternateView View) {
  if (!Selections[View] || Selections[View]->Empty()) return;
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoDeleteSelection>();
  const int64_t lower = Selections[View]->Lower(), upper = Selections[View]->Upper();
  const int64_t caret = Carets[View]->Offset;
  SelectOffsetsInView(false, View, caret, caret);
  Data->DeleteBetween(lower, upper);
}

// Prefers the active view's selection and falls back to the other view's, so a command can bring
// bytes selected in one view to the caret of the other. Lower and Upper are written only when the
// result is true. The active view must have a selection object; the other one may lack both view
// and selection.
bool TVQEditorHex::SourceRange(int64_t& Lower, int64_t& Upper) const {
  const THexSelectionRange* range = Selections[ActiveView].get();
  if (range->Empty()) {
    const auto other = static_cast<TAlternateView>(1 - ActiveView);
    range = Views[other] != nullptr && Selections[other] ? Selections[other].get() : nullptr;
  }
  if (range == nullptr || range->Empty()) return false;
  Lower = range->Lower();
  Upper = range->Upper();
  return true;
}

// ---- Deleting ----

void TVQEditorHex::Backspace() {
  if (GetReadOnly() || Data == nullptr) return;
  auto macro = RecordCommand(QStringLiteral("Backspace"), {}, true);
  // A copy, not a reference: the deletion moves the live caret, and the final position is worked
  // out from where it stood before. With the caret at 10, the byte from 9 to 10 goes and the caret
  // ends at 9, on the first digit.
  const THexCaretPos c = *Carets[ActiveView];
  if (c.Offset == 0) return;
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoBackspace>();
  Data->DeleteBetween(c.Offset - 1, c.Offset);
  MoveCaret(c.InHexPane, false, ActiveView, c.Offset - 1);
}

void TVQEditorHex::DeleteChar() {
  if (GetReadOnly() || Data == nullptr) return;
  auto macro = RecordCommand(QStringLiteral("DeleteChar"), {}, true);
  const THexCaretPos c = *Carets[ActiveView];
  // The caret may stand behind the last byte, where there is nothing to delete.
  if (c.Offset >= DataSize()) return;
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoDelete>();
  Data->DeleteBetween(c.Offset, c.Offset + 1);
  // The offset stays, because the following bytes close up to it; the call matters for the digit,
  // which goes back to the first one of the byte now standing there.
  MoveCaret(c.InHexPane, false, ActiveView, c.Offset);
}

void TVQEditorHex::DeleteLine() {
  if (GetReadOnly() || Data == nullptr) return;
  auto macro = RecordCommand(QStringLiteral("DeleteLine"), {}, true);
  int64_t start = 0, end = 0;
  GetRowRangeAt(Carets[ActiveView]->Offset, start, end);
  // An empty range comes up when the caret's row holds no bytes; returning here leaves no undo
  // step behind.
  if (end <= start) return;
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoDeleteLine>();
  if (!Options.Contains(editPersistentSelection)) ClearSelection();
  Data->DeleteBetween(start, end);
}

void TVQEditorHex::DeleteSelection() {
  if (GetReadOnly() || Data == nullptr || !HasSelection()) return;
  auto macro = RecordCommand(QStringLiteral("DeleteSelection"), {}, true);
  DeleteViewSelection(ActiveView);
}

// Bytes have no words or line ends: the selection is all these commands can delete.
void TVQEditorHex::BeheadLine() { DeleteSelection(); }
void TVQEditorHex::BeheadWord() { DeleteSelection(); }
void TVQEditorHex::TruncateLine() { DeleteSelection(); }
void TVQEditorHex::TruncateWord() { DeleteSelection(); }

// ---- Letter case ----

template <class TEdit>
void TVQEditorHex::ConvertCase(std::string (*Convert)(std::string_view)) {
  if (GetReadOnly() || Data == nullptr) return;
  const TAlternateView v = ActiveView;
  // Taken before the replacement, whose report can move the live caret; without a selection both
  // offset and digit are put back from this copy.
  const THexCaretPos caret = *Carets[v];
  THexEditStep step(*this);
  step.Begin<TEdit>();
  const bool hadSelection = HasSelection();
  int64_t lower = Selections[v]->Lower(), upper = Selections[v]->Upper();
  if (!hadSelection) {
    // The caret's row, as whole rows are selected around the caret: at a row start that is none.
    const int64_t perRow = std::max(1, BytesPerRow[v]);
    // With 16 bytes a row and the caret at 21, lower is 16 and upper is 36 / 16 * 16 = 32, or the
    // buffer's end if that comes sooner. At 32 both come out as 32 and nothing is converted.
    lower = caret.Offset / perRow * perRow;
    upper = std::min((caret.Offset + perRow - 1) / perRow * perRow, DataSize());
    if (upper <= lower) return;
  }
  ByteString bytes;
  Data->GetBytesBetween(bytes, lower, upper);
  // The bounds from before the conversion are used again to select the result, so Convert has to
  // return as many bytes as it is given.
  const ByteString converted = Convert(bytes);
  // Bytes that the conversion leaves as they are cause no edit of the buffer.
  if (converted != bytes) Data->ReplaceWithBytesBetween(converted, lower, upper);
  if (hadSelection) {
    // The replacement may have disturbed the selection, so it is set again from the saved bounds,
    // with the caret's end at the upper one.
    SelectOffsetsInView(false, v, upper, lower);
    MoveCaret(caret.InHexPane, false, v, upper);
  } else {
    MoveCaret(caret.InHexPane, caret.SecondNibble, v, caret.Offset);
    ClearSelection();
  }
}

void TVQEditorHex::ConvertUppercase() {
  auto macro = RecordCommand(QStringLiteral("ConvertUppercase"), {}, true);
  ConvertCase<TVQEditorUndoConvertUppercase>(ByteUpperCase);
}
void TVQEditorHex::ConvertLowercase() {
  auto macro = RecordCommand(QStringLiteral("ConvertLowercase"), {}, true);
  ConvertCase<TVQEditorUndoConvertLowercase>(ByteLowerCase);
}
void TVQEditorHex::ConvertTitleCase() {
  auto macro = RecordCommand(QStringLiteral("ConvertTitleCase"), {}, true);
  ConvertCase<TVQEditorUndoConvertTitleCase>(ByteTitleCase);
}
void TVQEditorHex::ConvertInvertCase() {
  auto macro = RecordCommand(QStringLiteral("ConvertInvertCase"), {}, true);
  ConvertCase<TVQEditorUndoConvertInvertCase>(ByteInvertCase);
}

// ---- Duplicating, moving, swapping ----

void TVQEditorHex::DuplicateLine() {
  if (GetReadOnly() || Data == nullptr) return;
  auto macro = RecordCommand(QStringLiteral("DuplicateLine"), {}, true);
  const TAlternateView v = ActiveView;
  const THexCaretPos c = *Carets[v];
  int64_t start = 0, end = 0;
  GetRowRangeAt(c.Offset, start, end);
  if (end <= start) return;
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoDuplicateLine>();
  TVQEditorDataPtr copy = Data->CopyBetween(start, end);
  Data->InsertDataAt(copy, end);
  // The copy goes in behind the row and the caret moves down by the row's length, which keeps its
  // column and digit: from 21 in the row 16 to 32 it goes to 37. A short last row moves it by just
  // the bytes that row has.
  MoveCaret(c.InHexPane, c.SecondNibble, v, c.Offset + (end - start));
  if (!Options.Contains(editPersistentSelection)) ClearSelection();
}

void TVQEditorHex::DuplicateSelection(const TCaretPos* Target) {
  if (GetReadOnly() || Data == nullptr) return;
  auto macro = RecordCommand(QStringLiteral("DuplicateSelection"), {}, true);
  int64_t lower = 0, upper = 0;
  if (!SourceRange(lower, upper)) return;
  const TAlternateView v = ActiveView;
  // Copied before the caret moves and the selection is cleared, since either could change what the
  // bounds refer to.
  TVQEditorDataPtr copy = Data->CopyBetween(lower, upper);
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoDuplicateSelection>();
  if (Target != nullptr) SetCaret(*Target);
  // Read after the move to Target, so the insertion uses the offset the caret really took. Without
  // a target the bytes go in at the caret as it stands.
  const THexCaretPos c = *Carets[v];
  ClearSelection();
  // Noted before the pointer is passed to InsertDataAt, so the positions below don't depend on
  // what becomes of the object there.
  const int64_t size = copy->Size;
  Data->InsertDataAt(copy, c.Offset);
  MoveCaret(c.InHexPane, false, v, c.Offset + size);
  SelectOffsetsInView(false, v, c.Offset + size, c.Offset);
}

void TVQEditorHex::MoveSelection(const TCaretPos* Target) {
  if (GetReadOnly() || Data == nullptr) return;
  auto macro = RecordCommand(QStringLiteral("MoveSelection"), {}, true);
  int64_t lower = 0, upper = 0;
  if (!SourceRange(lower, upper)) return;
  const TAlternateView v = ActiveView;
  // OffsetOf can give a negative offset for a position it can't place; the test below turns that
  // into no move at all.
  int64_t target = Target != nullptr ? OffsetOf(*Target) : Carets[v]->Offset;
  // Onto itself (its ends included) nothing moves.
  if (target < 0 || (target >= lower && target <= upper)) return;
  const int64_t length = upper - lower;
  // The target was measured with the moved bytes still in place. Moving 10 to 14 to offset 20
  // makes the target 16, and the bytes end up at 16 to 20; a target in front of the range needs no
  // correction.
  if (target > upper) target -= length;
  TVQEditorDataPtr moved = Data->CopyBetween(lower, upper);
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoMoveSelection>();
  const THexCaretPos c = *Carets[v];
  Data->DeleteBetween(lower, upper);
  MoveCaret(c.InHexPane, false, v, target);
  // Caret and selection are settled at the target before the insertion, and set once more
  // afterwards so that the moved bytes are selected with the caret behind them.
  ClearSelection();
  Data->InsertDataAt(moved, target);
  MoveCaret(c.InHexPane, false, v, target + length);
  SelectOffsetsInView(false, v, target + length, target);
}

void TVQEditorHex::SwapSelections() {
  if (GetReadOnly() || Data == nullptr || Views[avAlternate] == nullptr || !Selections[avAlternate]) return;
  // Copies of the ranges, because the two deletions below shift or shrink the live ones.
  const THexSelectionRange a = *Selections[avMain], b = *Selections[avAlternate];
  // Shared bytes would be deleted twice; touching ends share none.
  if (a.Empty() || b.Empty() || (a.Lower() < b.Upper() && b.Lower() < a.Upper())) return;
  auto macro = RecordCommand(QStringLiteral("SwapSelections"), {}, true);
  const bool mainFirst = a.Lower() < b.Lower();
  const THexSelectionRange& earlier = mainFirst ? a : b;
  const THexSelectionRange& later = mainFirst ? b : a;
  const int64_t eFrom = earlier.Lower(), eLen = earlier.Upper() - eFrom;
  const int64_t lFrom = later.Lower(), lLen = later.Upper() - lFrom;
  TVQEditorDataPtr earlierBytes = Data->CopyBetween(eFrom, eFrom + eLen);
  TVQEditorDataPtr laterBytes = Data->CopyBetween(lFrom, lFrom + lLen);
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoSwapSelections>();
  // The later range goes first, so that the earlier one keeps its offsets.
  Data->DeleteBetween(lFrom, lFrom + lLen);
  Data->DeleteBetween(eFrom, eFrom + eLen);
  // With 2 to 5 and 10 to 12 selected, the deletions leave the five bytes between them at 2 to 7,
  // so the earlier bytes go in at 10 - 3 = 7. This has to precede the insertion at 2, which would
  // push that place along by two.
  Data->InsertDataAt(earlierBytes, lFrom - eLen);
  Data->InsertDataAt(laterBytes, eFrom);
  // Each view selects, at its own place, the bytes that came from the other.
  const int64_t atLater = lFrom - eLen + lLen;
  const TAlternateView earlierView = mainFirst ? avMain : avAlternate;
  const TAlternateView laterView = mainFirst ? avAlternate : avMain;
  // Continuing that example, atLater is 10 - 3 + 2 = 9: the earlier view selects 2 to 4 and the
  // later view 9 to 12. Each caret keeps its own pane.
  MoveCaret(Carets[earlierView]->InHexPane, false, earlierView, eFrom + lLen);
  SelectOffsetsInView(false, earlierView, eFrom + lLen, eFrom);
  MoveCaret(Carets[laterView]->InHexPane, false, laterView, atLater + eLen);
  SelectOffsetsInView(false, laterView, atLater + eLen, atLater);
}

// ---- Dropping ----

bool TVQEditorHex::CanDropFrom(TVQViewableEditor& Source) {
  auto* hex = dynamic_cast<TVQEditorHex*>(&Source);
  return !GetReadOnly() && hex != nullptr && hex->HasSelection();
}

void TVQEditorHex::DropData(const TCaretPos& DropCaret, TVQEditorDataPtr& Dropped, bool Select, bool /*Rectangular*/,
                            bool Copy) {
  // Bytes have no blocks: a rectangular drop goes in as a run of bytes.
  if (GetReadOnly() || Data == nullptr || Dropped == nullptr) return;
  const TAlternateView v = ActiveView;
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoDragDrop>();
  const int64_t pos = OffsetOf(DropCaret);
  MoveCaret(Carets[v]->InHexPane, false, v, pos);
  ClearSelection();
  // The offset is read back from the caret rather than taken from pos, so the bytes go in where
  // the caret really landed.
  const int64_t at = Carets[v]->Offset;
  if (Copy) {
    Data->InsertDataCopyAt(*Dropped, at);
  } else {
    // Here the buffer is given the object itself, and the caller's pointer is cleared so that it
    // can't be used again. With Copy the caller keeps its data.
    Data->InsertDataAt(Dropped, at);
    Dropped.reset();
  }
  // The insertion has carried the caret along to the end of the new bytes, so the caret and the
  // noted start enclose exactly what was dropped.
  if (Select || Options.Contains(editPersistentSelection)) SelectOffsetsInView(false, v, Carets[v]->Offset, at);
}

void TVQEditorHex::DropText(const TCaretPos& Pos, std::u16string_view Text, bool Select, bool /*Rectangular*/,
                            bool /*Indent*/) {
  if (GetReadOnly() || Data == nullptr || Text.empty()) return;
  const TAlternateView v = ActiveView;
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoDragDrop>();
  ClearSelection();
  SetCaret(Pos);
  const int64_t at = Carets[v]->Offset;
  TVQEditorDataPtr text = TextData(Text);
  Data->InsertDataAt(text, at);
  if (Select || Options.Contains(editPersistentSelection)) SelectOffsetsInView(false, v, Carets[v]->Offset, at);
}

void TVQEditorHex::DropTextBeforeAfter(const TCaretPos& Pos, std::u16string_view Before, std::u16string_view After,
                                       bool Select, bool /*Indent*/) {
  if (GetReadOnly() || Data == nullptr || (Before.empty() && After.empty())) return;
  const TAlternateView v = ActiveView;
  const bool select = Select || Options.Contains(editPersistentSelection);
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoDragDrop>();
  const THexCaretPos c = *Carets[v];
  const THexSelectionRange sel = *Selections[v];
  const int64_t drop = OffsetOf(Pos);
  // Returns how many bytes the buffer grew by, because the text's length in characters doesn't
  // tell: two characters in a two-byte format take four bytes. Empty text inserts nothing and
  // counts as zero.
  auto insert = [&](std::u16string_view Text, int64_t At) {
    if (Text.empty()) return int64_t{0};
    const int64_t size = DataSize();
    TVQEditorDataPtr text = TextData(Text);
    Data->InsertDataAt(text, At);
    return DataSize() - size;
  };
  if (sel.ContainsOffset(drop)) {
    // Around the selection.
    const int64_t lower = sel.Lower(), upper = sel.Upper();
    ClearSelection();
    const int64_t before = insert(Before, lower);
    // The first insertion has pushed the selection's end along. Around 10 to 20, with three bytes
    // before and four after, the second text goes in at 23, the caret ends at 27, and 10 to 27 is
    // selected on request.
    const int64_t after = insert(After, upper + before);
    MoveCaret(c.InHexPane, false, v, upper + before + after);
    if (select) SelectOffsetsInView(false, v, upper + before + after, lower);
    return;
  }
  ClearSelection();
  MoveCaret(c.InHexPane, false, v, drop);
  const int64_t at = Carets[v]->Offset;
  const int64_t before = insert(Before, at);
  insert(After, at + before);
  if (!After.empty()) {
    MoveCaret(c.InHexPane, false, v, at);
  } else {
    MoveCaret(c.InHexPane, false, v, at + before);
    if (select) SelectOffsetsInView(false, v, at + before, at);
  }
}

void TVQEditorHex::TransferSelection(TVQViewableEditor& From, const TCaretPos& Pos, bool Move) {
  auto* source = dynamic_cast<TVQEditorHex*>(&From);
  if (source == nullptr || Data == nullptr || !source->HasSelection()) return;
  // The bytes are copied out before this editor is touched, and a failed copy leaves both editors
  // as they were.
  TVQEditorDataPtr copy = source->CopySelectionData();
  if (copy == nullptr) return;
  const TAlternateView v = ActiveView;
  {
    // The inner block closes this step before the source deletes anything, so the insertion isn't
    // mixed with the edit that the source records for itself.
    THexEditStep step(*this);
    step.Begin<TVQEditorUndoDragDrop>();
    const THexCaretPos c = *Carets[v];
    ClearSelection();
    MoveCaret(c.InHexPane, false, v, OffsetOf(Pos));
    Data->InsertDataAt(copy, Carets[v]->Offset);
  }
  // A read-only source still gives its bytes; the move then amounts to a copy.
  if (Move && !source->GetReadOnly()) source->DeleteSelection();
}

// ---- Inserting ----

void TVQEditorHex::InsertData(TVQEditorDataPtr NewData, const std::u16string& Description) {
  if (GetReadOnly() || Data == nullptr || NewData == nullptr) return;
  THexEditStep step(*this);
  // Begin returns null when it opens no record of its own, as inside another command's step; the
  // description is then dropped rather than written onto that command's record.
  if (auto* edit = step.Begin<TVQEditorUndoInsertData>()) edit->Description = Description;
  Data->InsertDataAt(NewData, Carets[ActiveView]->Offset);
}

void TVQEditorHex::InsertFile(TVQEditorDataPtr NewData, const std::u16string& FileName) {
  if (GetReadOnly() || Data == nullptr || NewData == nullptr) return;
  THexEditStep step(*this);
  if (auto* edit = step.Begin<TVQEditorUndoInsertFile>()) edit->Description = FileName;
  Data->InsertDataAt(NewData, Carets[ActiveView]->Offset);
}

void TVQEditorHex::InsertString(std::u16string_view Text) {
  if (GetReadOnly() || Data == nullptr || Text.empty()) return;
  // The text is turned into a macro argument only while recording, which spares the conversion
  // otherwise.
  auto macro = RecordCommand(QStringLiteral("InsertString"),
                             IsMacroRecording()
                                 ? QStringList{QStringLiteral("S=") + QString::fromStdU16String(std::u16string(Text))}
                                 : QStringList{},
                             true);
  // The deletion first, as a step of its own when no other command holds the edits.
  if (!Options.Contains(editPersistentSelection)) DeleteSelection();
  TVQEditorDataPtr text = TextData(Text);
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoTyping>();
  // The caret is read only now, because deleting the selection may have moved it.
  Data->InsertDataAt(text, Carets[ActiveView]->Offset);
}

void TVQEditorHex::InsertPageBreak() {
  auto macro = RecordCommand(QStringLiteral("InsertPageBreak"), {}, true);
  // Going through InsertString gives the form feed the same handling of selection, data format and
  // undo as other inserted text.
  InsertString(u"\f");
}

// ---- Replacing ----

void TVQEditorHex::CollectDeletedData(TVQEditorData& Collector, const TVQEditorData& Removed, int64_t Position) {
  // A position outside the collector means appending. In a collector of 10 bytes, three bytes put
  // at 4 end at 7, and that is where the line break goes.
  if (Position < 0 || Position > Collector.Size) Position = Collector.Size;
  const int64_t before = Collector.Size;
  Collector.InsertDataCopyAt(Removed, Position);
  // Measured by the collector's growth rather than by Removed.Size, so it holds even if the copy
  // takes a different number of bytes there.
  const int64_t end = Position + (Collector.Size - before);
  char16_t last = 0;
  if (Removed.Size > 0) {
    PosVQEdit p;
    p.Offset = Removed.Size;
    Removed.InitPos(p);
    last = Removed.ReadPrevChar(p);
  }
  // Keeps collected pieces on separate lines without doubling a break that a piece already ends
  // with. For an empty piece last is still 0, so it adds a blank line.
  if (!IsLineBreakChar(last)) Collector.InsertTextAt(u"\r\n", end);
}

void TVQEditorHex::BeginReplaceAll(bool Cut, bool /*LineMode*/) {
  // Calls nest by counting: only the outermost pair opens the undo record and brackets the
  // repainting.
  if (ReplaceAllDepth++ > 0) return;  // an outer bracket holds the batch
  ReplaceAllOwnsEdit = false;
  // Inside an already open record the replacements join that one, and the flag stays false so that
  // EndReplaceAll doesn't close a record it didn't open.
  if (CanRecordUndo() && !CurrentEdit) {
    BeginUndoEdit<TVQEditorUndoReplaceMatchAll>().Cut = Cut;
    ReplaceAllOwnsEdit = true;
  }
  BeginUpdate();
}

void TVQEditorHex::EndReplaceAll() {
  // An end without a beginning is ignored, so the depth can't go below zero.
  if (ReplaceAllDepth == 0 || --ReplaceAllDepth > 0) return;
  EndUpdate();
  if (ReplaceAllOwnsEdit) {
    ReplaceAllOwnsEdit = false;
    EndUndoEdit();
  }
}

namespace {

// The object to insert for a replacement: a copy of a shared one (the caller keeps it), else the one handed over.
TVQEditorDataPtr Insertion(TVQEditorData* Replacement, bool Shared, TVQEditorDataPtr& Owned) {
  // Null tells the callers that there is nothing to insert, only something to delete. An empty
  // replacement that was handed over stays in Owned and is freed with it.
  if (Replacement == nullptr || Replacement->Size == 0) return nullptr;
  if (Shared) return Replacement->CopyBetween(0, Replacement->Size);
  return std::move(Owned);
}

}  // namespace

void TVQEditorHex::ReplaceRange(int64_t Start, int64_t Stop, TVQEditorData* Replacement, bool Shared,
                                TVQEditorData* CutTarget, int64_t CutOffset) {
  // Ownership of an unshared replacement is taken before the first return, so it is freed on the
  // early exits too. A shared one remains the caller's.
  TVQEditorDataPtr owned(Shared ? nullptr : Replacement);
  if (Data == nullptr) return;
  TVQEditorDataPtr insertion = Insertion(Replacement, Shared, owned);
  // Start and Stop may come in either order and lie outside the buffer: 120 and 90 in 100 bytes
  // become 90 to 100.
  const int64_t low = std::clamp<int64_t>(std::min(Start, Stop), 0, DataSize());
  const int64_t high = std::clamp<int64_t>(std::max(Start, Stop), 0, DataSize());
  if (low == high && insertion == nullptr) return;
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoReplaceMatch>();
  const TAlternateView v = ActiveView;
  const THexSelectionRange& sel = *Selections[v];
  if (Carets[v]->Offset != sel.EndOffset) MoveCaret(Carets[v]->InHexPane, false, v, sel.EndOffset);
  // The bytes for the collector have to be copied before the edit removes them, and are copied
  // only if there is a collector.
  TVQEditorDataPtr removed = CutTarget != nullptr && high > low ? Data->CopyBetween(low, high) : nullptr;
  if (high > low) {
    if (insertion != nullptr)
      Data->ReplaceWithDataBetween(insertion, low, high);
    else
      Data->DeleteBetween(low, high);
  } else {
    // With an empty range the earlier check has already ruled out a missing insertion.
    Data->InsertDataAt(insertion, low);
  }
  // Equal texts of neighbouring replacements are held once.
  if (CurrentEdit && !CurrentEdit->Discarded) CurrentEdit->ShareDuplicateData();
  if (removed != nullptr) CollectDeletedData(*CutTarget, *removed, CutOffset);
}

void TVQEditorHex::ReplaceSelection(TVQEditorData* Replacement, bool Shared, TVQEditorData* CutTarget,
                                    int64_t CutOffset) {
  TVQEditorDataPtr owned(Shared ? nullptr : Replacement);
  if (Data == nullptr) return;
  TVQEditorDataPtr insertion = Insertion(Replacement, Shared, owned);
  const TAlternateView v = ActiveView;
  if (Selections[v]->Empty() && insertion == nullptr) return;
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoReplaceMatch>();
  if (!Selections[v]->Empty()) {
    TVQEditorDataPtr removed = CutTarget != nullptr ? CopySelectionData() : nullptr;
    // DeleteViewSelection collapses the selection to the caret's offset, and the replacement later
    // goes in at the caret; both need it at the front of the selection, whichever end it stood at.
    MoveCaret(Carets[v]->InHexPane, false, v, Selections[v]->Lower());
    // It asks for a step of its own, but the one opened above holds the edits, so deletion and
    // insertion are undone together.
    DeleteViewSelection(v);
    if (CurrentEdit && !CurrentEdit->Discarded) CurrentEdit->ShareDuplicateData();
    if (removed != nullptr) CollectDeletedData(*CutTarget, *removed, CutOffset);
  }
  if (insertion == nullptr) return;
  const int64_t at = Carets[v]->Offset, before = DataSize();
  Data->InsertDataAt(insertion, at);
  if (CurrentEdit && !CurrentEdit->Discarded) CurrentEdit->ShareDuplicateData();
  // The end follows from the buffer's growth, and the replacement is left selected with the caret
  // behind it.
  const int64_t end = at + (DataSize() - before);
  MoveCaret(Carets[v]->InHexPane, false, v, end);
  SelectOffsetsInView(false, v, end, at);
}
