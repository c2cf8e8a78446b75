// Typing in the hex editor: hexadecimal digits in the hexadecimal pane (a byte takes two keys, so digits have undo
// steps of their own that merge a run of keys into one step), characters in the character pane.
//
// A digit typed in insert mode on a byte's first digit inserts a byte (its low digit 0) and leaves the caret on that
// byte's second digit; a digit on a second digit, or in type-over mode, changes one digit of the byte there. A
// character typed over a byte writes its byte in the single-byte format; inserted, it goes in encoded in the
// buffer's own format. A key that cannot become what the pane holds (a letter beyond F, a character that format
// lacks) is refused before anything changes, so it never deletes a selection or writes a substitute byte.
#include <QCoreApplication>

#include "editorviews/VQEditHex.h"
#include "editorviews/VQEditHexStep.h"
#include "platform/scopeguard.h"
#include "text/UnmappableCharFound.h"
#include "text/VQEditMappings8bit.h"

namespace {

QString Tr(const char* Text) { return QCoreApplication::translate("VQEditHex", Text); }

int DigitValue(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  return -1;
}

// Undo and redo of the digit steps: the replay runs inside the update lock; afterwards the buffer's Modified flag
// follows the same rule as every edit step (back at a step made at the saved state it is clear again).
template <class TBody>
void ReplayDigits(TVQEditorUndoItem& Item, bool Undoing, TBody Body) {
  TVQLinearUndoEditor& ed = *Item.Editor;
  if (ed.Data == nullptr) return;
  const bool wasModified = ed.Data->Modified;
  ed.BeginUpdate();
  {
    const plat::TScopeExit end([&ed] { ed.EndUpdate(); });
    Body(*ed.Data);
  }
  ed.Data->Modified = Undoing ? (wasModified ? Item.State != TVQEditorUndoItem::kStateUnmodified : true) : true;
}

// Whether Newer may join Older at all: the same editor, and not a step made at the saved state.
bool MayJoin(const TVQEditorUndoItem& Older, const TVQEditorUndoItem& Newer) {
  return Newer.Editor == Older.Editor && Newer.State != TVQEditorUndoItem::kStateUnmodified;
}

}  // namespace

// ---- The undo steps of typed digits ----

TVQEditorUndoHexTyping::TVQEditorUndoHexTyping(TVQLinearUndoEditor& Editor,
                                               std::unique_ptr<TVQEditorUndoSelection> SelectionItem,
                                               bool AwaitingSecondNibble, uint8_t Byte, int64_t Offset)
    : TVQEditorUndoItem(Editor),
      Offset(Offset),
      AwaitingSecondNibble(AwaitingSecondNibble),
      Bytes(1, static_cast<char>(Byte)),
      SelectionItem(std::move(SelectionItem)) {}

QString TVQEditorUndoHexTyping::GetCaption() const { return Tr(QT_TRANSLATE_NOOP("VQEditHex", "hex typing")); }
QString TVQEditorUndoHexTyping::GetDescription() const {
  return Tr(QT_TRANSLATE_NOOP("VQEditHex", "typing hexadecimal characters"));
}

TUndoItem* TVQEditorUndoHexTyping::Merge(TUndoItem& NewerItem) {
  const auto end = Offset + static_cast<int64_t>(Bytes.size());
  if (auto* typing = dynamic_cast<TVQEditorUndoHexTyping*>(&NewerItem)) {
    // A new byte right behind a completed one.
    if (!MayJoin(*this, *typing) || AwaitingSecondNibble || typing->Offset != end) return nullptr;
    Bytes += typing->Bytes;
    AwaitingSecondNibble = true;
    if (SelectionItem && typing->SelectionItem) SelectionItem->CopyAfterState(*typing->SelectionItem);
    return this;
  }
  if (auto* over = dynamic_cast<TVQEditorUndoHexTypeOver*>(&NewerItem)) {
    // The second digit of the byte this step inserted last.
    if (!MayJoin(*this, *over) || !over->SecondNibble || over->AwaitingSecondNibble || over->Offset != end - 1)
      return nullptr;
    Bytes.back() = over->NewBytes.front();
    AwaitingSecondNibble = false;
    if (SelectionItem && over->SelectionItem) SelectionItem->CopyAfterState(*over->SelectionItem);
    return this;
  }
  return nullptr;
}

void TVQEditorUndoHexTyping::Undo() {
  ReplayDigits(*this, true, [&](TVQEditorData& D) { D.DeleteBetween(Offset, Offset + std::ssize(Bytes)); });
  if (SelectionItem) SelectionItem->Undo();
}

void TVQEditorUndoHexTyping::Redo() {
  ReplayDigits(*this, false, [&](TVQEditorData& D) { D.InsertBytesAt(Bytes, std::ssize(Bytes), Offset); });
  if (SelectionItem) SelectionItem->Redo();
}

TVQEditorUndoHexTypeOver::TVQEditorUndoHexTypeOver(TVQLinearUndoEditor& Editor,
                                                   std::unique_ptr<TVQEditorUndoSelection> SelectionItem,
                                                   uint8_t NewByte, uint8_t OldByte, bool SecondNibble, int64_t Offset)
    : TVQEditorUndoItem(Editor),
      Offset(Offset),
      SecondNibble(SecondNibble),
      AwaitingSecondNibble(!SecondNibble),
      NewBytes(1, static_cast<char>(NewByte)),
      SelectionItem(std::move(SelectionItem)) {
  if (Editor.Data != nullptr && Offset < Editor.Data->Size) OldBytes.assign(1, static_cast<char>(OldByte));
}

QString TVQEditorUndoHexTypeOver::GetCaption() const { return Tr(QT_TRANSLATE_NOOP("VQEditHex", "hex typing")); }
QString TVQEditorUndoHexTypeOver::GetDescription() const {
  return Tr(QT_TRANSLATE_NOOP("VQEditHex", "typing hexadecimal characters"));
}

TUndoItem* TVQEditorUndoHexTypeOver::Merge(TUndoItem& NewerItem) {
  auto* over = dynamic_cast<TVQEditorUndoHexTypeOver*>(&NewerItem);
  if (over == nullptr || !MayJoin(*this, *over) || over->AwaitingSecondNibble == AwaitingSecondNibble) return nullptr;
  const int64_t end = Offset + std::ssize(NewBytes);
  if (over->AwaitingSecondNibble && over->Offset == end) {
    // The first digit of the next byte.
    AwaitingSecondNibble = true;
    OldBytes += over->OldBytes;
    NewBytes += over->NewBytes;
  } else if (!over->AwaitingSecondNibble && over->Offset == end - 1) {
    // The second digit of this step's last byte.
    AwaitingSecondNibble = false;
    NewBytes.back() = over->NewBytes.front();
  } else {
    return nullptr;
  }
  if (SelectionItem && over->SelectionItem) SelectionItem->CopyAfterState(*over->SelectionItem);
  return this;
}

void TVQEditorUndoHexTypeOver::Undo() {
  ReplayDigits(*this, true, [&](TVQEditorData& D) {
    const int64_t stop = Offset + std::ssize(NewBytes);
    if (OldBytes.empty())
      D.DeleteBetween(Offset, stop);
    else
      D.ReplaceWithBytesBetween(OldBytes, Offset, stop);
  });
  if (SelectionItem) SelectionItem->Undo();
}

void TVQEditorUndoHexTypeOver::Redo() {
  ReplayDigits(*this, false, [&](TVQEditorData& D) {
    if (OldBytes.empty())
      D.InsertBytesAt(NewBytes, std::ssize(NewBytes), Offset);
    else
      D.ReplaceWithBytesBetween(NewBytes, Offset, Offset + std::ssize(OldBytes));
  });
  if (SelectionItem) SelectionItem->Redo();
}

// ---- Typing ----

uint8_t TVQEditorHex::ByteAt(int64_t Offset) const {
  if (Data == nullptr || Offset < 0 || Offset >= DataSize()) return 0;
  ByteString b;
  Data->GetBytesBetween(b, Offset, Offset + 1);
  return b.empty() ? 0 : static_cast<uint8_t>(b[0]);
}

void TVQEditorHex::InsertTypedChar(uint8_t Char) {
  if (GetReadOnly() || Data == nullptr) return;
  auto macro = RecordCommand(QStringLiteral("InsertTypedChar"),
                             IsMacroRecording() ? QStringList{QStringLiteral("C=%1").arg(Char)} : QStringList{}, true);
  if (CaretInHexPane())
    TypeDigit(Char);
  else
    TypeCharacter(DecodeSingleByte(Char, SingleByteDataFormat), true, Char);
}

void TVQEditorHex::InsertTypedCharWide(char16_t Char) {
  if (GetReadOnly() || Data == nullptr) return;
  auto macro = RecordCommand(
      QStringLiteral("InsertTypedCharWide"),
      IsMacroRecording() ? QStringList{QStringLiteral("C=%1").arg(static_cast<int>(Char))} : QStringList{}, true);
  if (CaretInHexPane()) {
    TypeDigit(Char);
    return;
  }
  // The character's byte in the single-byte format, when that format has one.
  uint8_t byte = 0;
  bool known = false;
  if (TSingleByteEncoder encode = SingleByteEncoderOf(SingleByteDataFormat)) {
    UnmappableCharFound = false;
    byte = encode(Char);
    known = !UnmappableCharFound;
  }
  TypeCharacter(Char, known, byte);
}

void TVQEditorHex::TypeDigit(char16_t Char) {
  const int digit = DigitValue(Char);
  // Tested before the selection goes: a key that types nothing leaves the bytes alone.
  if (digit < 0) {
    ++RefusedKeys;
    return;
  }
  bool overwrite = Overwrite;
  if (HasSelection() && !Options.Contains(editPersistentSelection)) {
    DeleteSelection();
    overwrite = false;
  }
  const TAlternateView v = ActiveView;
  const THexCaretPos c = *Carets[v];
  std::unique_ptr<TVQEditorUndoSelection> selection;
  if (CanRecordUndo()) selection = TVQEditorUndoSelection::FromEditor(*this);
  BeginUpdate();
  BeginNoUndo();
  std::unique_ptr<TVQEditorUndoItem> step;
  {
    const plat::TScopeExit end([this] {
      EndNoUndo();
      EndUpdate();
    });
    const auto d = static_cast<uint8_t>(digit);
    if ((c.SecondNibble || overwrite) && c.Offset < DataSize()) {
      const uint8_t old = ByteAt(c.Offset);
      const auto now = static_cast<uint8_t>(c.SecondNibble ? (old & 0xF0) | d : (d << 4) | (old & 0x0F));
      if (selection)
        step =
            std::make_unique<TVQEditorUndoHexTypeOver>(*this, std::move(selection), now, old, c.SecondNibble, c.Offset);
      Data->ReplaceWithBytesBetween(std::string(1, static_cast<char>(now)), c.Offset, c.Offset + 1);
    } else {
      const auto now = static_cast<uint8_t>(d << 4);
      if (selection)
        step = std::make_unique<TVQEditorUndoHexTyping>(*this, std::move(selection), !c.SecondNibble, now, c.Offset);
      Data->InsertBytesAt(std::string(1, static_cast<char>(now)), 1, c.Offset);
    }
    // After a first digit the caret stands on the second; after a second on the next byte's first.
    if (c.SecondNibble)
      MoveCaret(true, false, v, c.Offset + 1);
    else
      MoveCaret(true, true, v, c.Offset);
    if (step != nullptr && UndoManager != nullptr) {
      if (auto* hex = dynamic_cast<TVQEditorUndoHexTyping*>(step.get())) hex->SelectionItem->TakeAfterState();
      if (auto* hex = dynamic_cast<TVQEditorUndoHexTypeOver*>(step.get())) hex->SelectionItem->TakeAfterState();
      UndoManager->AddItem(std::move(step));
    }
  }
}

void TVQEditorHex::TypeCharacter(char16_t Char, bool KnownByte, uint8_t Byte) {
  const TAlternateView v = ActiveView;
  const int64_t at = Carets[v]->Offset;
  const bool persistent = Options.Contains(editPersistentSelection);
  if (Overwrite && at < DataSize() && (!HasSelection() || persistent)) {
    if (!KnownByte) {
      ++RefusedKeys;
      return;
    }
    THexEditStep step(*this);
    step.Begin<TVQEditorUndoTypeOver>();
    Data->ReplaceWithBytesBetween(std::string(1, static_cast<char>(Byte)), at, at + 1);
    MoveCaret(false, false, v, at + 1);
    return;
  }
  UnmappableCharFound = false;
  TVQEditorDataPtr text = TextData(std::u16string_view(&Char, 1));
  if (UnmappableCharFound || text == nullptr) {
    ++RefusedKeys;
    return;
  }
  if (!persistent) DeleteSelection();
  THexEditStep step(*this);
  step.Begin<TVQEditorUndoTyping>();
  Data->InsertDataAt(text, Carets[v]->Offset);
}
