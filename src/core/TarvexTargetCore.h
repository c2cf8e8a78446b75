// The record a worker keeps of one file's target while it writes it: where the new content goes, the backup made
// of what was there, whether an earlier step of the same run wrote the target already, and, once the target is in
// place, its date and size. RecordUndo hands all that to the run's undo action, so that the run can be undone
// file by file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/TarvexResultsRecords.h"
#include "platform/datetime.h"
#include "primitives/VQOffsetCorrector.h"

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

// The results record of a file's target while the worker writes it. FileName, Binary and BackupFileName are the
// record's own; SourceFile links it with the searched file's record once the first item lands in it. Once the
// target is in place the record joins the results behind its source file, and its replacements and collected
// entries point into the target as finally written.
class TResultsFileTargetCore : public TResultsFileTarget {
 public:
  explicit TResultsFileTargetCore(std::u16string SourcePath) : SourcePath(std::move(SourcePath)) {}

  std::u16string SourcePath;   // the searched file's path (the undo record's source)
  bool Existed = false;        // the target file was there before it was written
  bool WrittenBefore = false;  // an earlier step of this run wrote the target (no second backup, no second record)
  TDateTime BackupDate = 0, TargetDate = 0;
  int64_t BackupSize = 0, TargetSize = 0;
  // While the target is written: the temporary file written now (1 or 2), the bytes in it so far, and whether
  // the target gets a byte-order mark.
  int32_t Current = 0;
  int64_t Size = 0;
  bool WithSignature = false;

  // Where the items of the file land. Every replacement a pass makes is recorded in Changes (one pass of the
  // corrector per pass that wrote), so that positions in an earlier pass's output, and positions in the file as
  // read, can be carried to the text the last pass wrote. Landings of the pass being written wait in Pending
  // until the pass is done: the replacements of earlier passes are then moved by this pass's changes first.
  struct TLanding {
    TResultsMatch* Match = nullptr;
    int64_t Start = 0, Stop = 0;
    bool Replaced = false;  // a replacement made in the target (not a copied or collected item)
  };
  TOffsetCorrector Changes;
  std::vector<TLanding> Pending;
  int64_t LastStart = -1, LastStop = -1;  // the last item written, until its match is known

  // Adds the target to Core's undo action, unless an earlier step of the run recorded it already.
  void RecordUndo(TTarvexCore& Core) const;
  // The pending landings join the record; with MoveEarlier the replacements already in it are first moved by
  // the changes of the pass just finished.
  void SettleLandings(bool MoveEarlier);
  // The contexts of the source file take their place in the target (replace and delete: the target is the file
  // with its replacements made).
  void PlaceContexts();
  // The source's matches were dropped (the results memory is used up): no replacement is kept.
  void ForgetMatches() {
    Replacements.clear();
    Pending.clear();
  }
  // Unlinks the record from the source file and its matches, contexts and unique entries (the target was not
  // written, or the matches are dropped).
  void Unlink();
};
