// The per-file target record: its undo record.
#include "core/TarvexTargetCore.h"

#include "core/TarvexCore.h"

void TResultsFileTargetCore::RecordUndo(TTarvexCore& Core) const {
  if (WrittenBefore) return;
  Core.RecordUndoFile(SourceFile, FileName, BackupFile, Binary, Existed, TargetSize, TargetDate, BackupSize,
                      BackupDate);
}
