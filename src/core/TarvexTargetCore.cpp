// The per-file target record: its undo record; the target types a run can write; a listed item's search root.
#include "core/TarvexTargetCore.h"

#include "core/TarvexCore.h"
#include "model/TarvexAction.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexFileControl.h"
#include "textbuffer/VQEditDataBuffered.h"

void CheckActionTargetType(const TTarvexAction& Action) {
  if (Action.ActionType != atReplace && Action.ActionType != atDelete) return;
  const TTargetType T = Action.TargetType;
  // None previews the replacements and writes nothing, as asked.
  if (T == ttNone || T == ttSame || T == ttCopyModified || T == ttCopyAll) return;
  throw ETarvexValidate(u"Target type not supported",
                        u"A search-and-replace or delete action can only modify the searched files themselves or "
                        u"copies of them. Set the target type to modify the files, to copy the modified files, or "
                        u"to copy all files.");
}

std::string EncodeForTarget(std::u16string_view Text, uint8_t Format) {
  if (Text.empty()) return {};
  auto Encoded = TVQEditorDataBuffered::CreateFromText(Text, static_cast<TVQEditDataFormat>(Format));
  PosVQEdit Pos;
  Encoded->InitPos(Pos);
  ByteString Bytes;
  Encoded->GetRangeBytes(Pos, Bytes, Encoded->Size);
  return Bytes;
}

std::u16string MarkedFolderAbove(const TFSItem* Item) {
  for (const TFSItem* P = Item ? Item->Parent : nullptr; P; P = P->Parent)
    if (P->Marked) return WithTrailingSlash(P->GetPath(false));
  return {};
}

void TResultsFileTargetCore::RecordUndo(TTarvexCore& Core) const {
  if (WrittenBefore) return;
  Core.RecordUndoFile(SourceFile, FileName, BackupFile, Binary, Existed, TargetSize, TargetDate, BackupSize,
                      BackupDate);
}
