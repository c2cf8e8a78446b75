// The hex editor and the clipboard: copying and cutting the selection or the caret's row, and pasting editor data
// or text. Bytes copied from the hexadecimal pane read as hexadecimal digits for other programs, bytes copied from
// the character pane as characters of the single-byte format (the clipboard does that from the selection kind).
// Text pasted into the hexadecimal pane that spells bytes in hexadecimal digits becomes those bytes; any other text
// goes in as characters.
#include "editor/EditorClipboard.h"
#include "editorviews/VQEditHex.h"
#include "editorviews/VQEditHexStep.h"
#include "text/UnmappableCharFound.h"
#include "text/VQStringTools.h"

bool TVQEditorHex::ParseHexText(std::u16string_view Text, std::string& Bytes) {
  Bytes.clear();
  Bytes.reserve(Text.size() / 2);
  int high = -1;
  for (const char16_t c : Text) {
    if (c <= 32) continue;
    const int n = HexDigitValue(c);
    if (n < 0) {
      Bytes.clear();
      return false;
    }
    if (high < 0) {
      high = n;
    } else {
      Bytes.push_back(static_cast<char>((high << 4) | n));
      high = -1;
    }
  }
  if (high >= 0) {
    Bytes.clear();
    return false;
  }
  return true;
}

bool TVQEditorHex::PasteHexText(std::u16string_view Text, int64_t Position, bool Overwrite) {
  std::string bytes;
  if (Data == nullptr || !ParseHexText(Text, bytes)) return false;
  if (bytes.empty()) return true;
  const auto count = static_cast<int64_t>(bytes.size());
  if (Overwrite && Position < DataSize()) Data->DeleteBetween(Position, std::min(Position + count, DataSize()));
  Data->InsertBytesAt(bytes, count, Position);
  return true;
}

void TVQEditorHex::PutData(TVQEditorDataPtr Put, int64_t Start, bool Overwrite) {
  if (Put == nullptr || Put->Size == 0) return;
  if (Overwrite && Start < DataSize()) Data->DeleteBetween(Start, std::min(Start + Put->Size, DataSize()));
  Data->InsertDataAt(Put, Start);
}

void TVQEditorHex::CopyToClipboard(bool Append) {
  if (Data == nullptr) return;
  auto macro = RecordCommand(QStringLiteral("CopyToClipboard"),
                             Append ? QStringList{QStringLiteral("Append=1")} : QStringList{}, true);
  const THexSelectionRange& sel = *Selections[ActiveView];
  int64_t from = sel.Lower(), to = sel.Upper();
  // Without a selection the caret's whole row; the empty last row copies nothing.
  if (sel.Empty()) GetRowRangeAt(Carets[ActiveView]->Offset, from, to);
  if (to <= from) return;
  EditorClipboard().SetEditorData(Data->CopyBetween(from, to), Append, {}, 0, 0,
                                  CaretInHexPane() ? skHexBytes : skCharBytes);
}

void TVQEditorHex::CutToClipboard(bool Append) {
  if (Data == nullptr) return;
  if (GetReadOnly()) {
    CopyToClipboard(Append);
    return;
  }
  auto macro = RecordCommand(QStringLiteral("CutToClipboard"),
                             Append ? QStringList{QStringLiteral("Append=1")} : QStringList{}, true);
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoDeleteSelection>();
  const TAlternateView v = ActiveView;
  if (!HasSelection()) {
    // The caret's row, also with the caret at its start (where selecting whole rows would select none).
    int64_t from = 0, to = 0;
    GetRowRangeAt(Carets[v]->Offset, from, to);
    if (to <= from) return;
    SelectOffsetsInView(false, v, to, from);
  }
  CopyToClipboard(Append);
  DeleteViewSelection(v);
}

void TVQEditorHex::PasteFromClipboard(bool Swap) {
  if (GetReadOnly() || Data == nullptr) return;
  auto macro = RecordCommand(QStringLiteral("PasteFromClipboard"),
                             Swap ? QStringList{QStringLiteral("Swap=1")} : QStringList{}, true);
  TEditorClipboard& clipboard = EditorClipboard();
  TVQEditorDataPtr data;
  std::u16string text;
  if (clipboard.HasEditorData()) {
    data = clipboard.GetAsEditorData(false, 0);
    if (data == nullptr || data->Size == 0) return;
  } else if (clipboard.HasText()) {
    text = clipboard.GetText(0);
    if (text.empty()) return;
  } else {
    return;
  }
  const TAlternateView v = ActiveView;
  THexEditStep step(*this);
  if (Swap)
    step.Begin<TVQEditorUndoPasteSwap>();
  else
    step.Begin<TVQEditorUndoPaste>();
  bool overwrite = false;
  if (Swap)
    CutToClipboard(false);
  else if (HasSelection() && !Options.Contains(editPersistentSelection))
    DeleteViewSelection(v);
  else
    overwrite = Overwrite && Carets[v]->Offset < DataSize();
  const int64_t start = Carets[v]->Offset;
  const bool hexPane = CaretInHexPane();
  if (data != nullptr) {
    bool done = false;
    // Text held as editor data (copied from a text editor) may spell bytes, too.
    if (hexPane && data->DataFormat != dfBytes) {
      UnmappableCharFound = false;
      std::u16string digits;
      data->GetTextBetween(digits, 0, data->Size);
      done = !UnmappableCharFound && PasteHexText(digits, start, overwrite);
    }
    if (!done) PutData(std::move(data), start, overwrite);
  } else if (!hexPane || !PasteHexText(text, start, overwrite)) {
    PutData(TextData(text), start, overwrite);
  }
  if (Options.Contains(editPersistentSelection)) SelectOffsetsInView(false, v, Carets[v]->Offset, start);
}
