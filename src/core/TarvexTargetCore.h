// The record a worker keeps of one file's target while it writes it: where the new content goes, the backup made
// of what was there, whether an earlier step of the same run wrote the target already, and, once the target is in
// place, its date and size. RecordUndo hands all that to the run's undo action, so that the run can be undone
// file by file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datetime.h"

class TTarvexCore;
class TTarvexAction;
class TFSItem;

// Replace and delete actions write into the searched files or into copies of them (or, with target type none,
// nowhere): any other target type is refused before a run starts (ETarvexValidate), since such a run would write
// nothing while reporting success.
void CheckActionTargetType(const TTarvexAction& Action);

// Text encoded in data format Format as a target stores it (format 0: the single-byte default).
std::string EncodeForTarget(std::u16string_view Text, uint8_t Format);

// The search root of a listed item: the path of the nearest marked folder above it, with its "/"; empty when no
// folder above it is marked. Copy, move and backup targets rebuild the item's path below their own folder from
// it. The caller holds the file selection (the worker's Shared section).
std::u16string MarkedFolderAbove(const TFSItem* Item);

class TResultsFileTargetCore {
 public:
  explicit TResultsFileTargetCore(std::u16string SourceFile) : SourceFile(std::move(SourceFile)) {}

  std::u16string SourceFile;
  std::u16string FileName;     // the target's path
  std::u16string BackupFile;   // empty: no backup was made
  bool Binary = false;         // the target is written as bytes (recorded as hexadecimal)
  bool Existed = false;        // the target file was there before it was written
  bool WrittenBefore = false;  // an earlier step of this run wrote the target (no second backup, no second record)
  TDateTime BackupDate = 0, TargetDate = 0;
  int64_t BackupSize = 0, TargetSize = 0;
  // While the target is written: the temporary file written now (1 or 2), the bytes in it so far, and whether
  // the target gets a byte-order mark.
  int32_t Current = 0;
  int64_t Size = 0;
  bool WithSignature = false;

  // Adds the target to Core's undo action, unless an earlier step of the run recorded it already.
  void RecordUndo(TTarvexCore& Core) const;
};
