// Undoing recorded actions and deleting their backups, on disk and inside archives.
//
// Undoing a file: a file the action created (no backup needed) is deleted, or moved back to its source when the
// action moved it; a file the action changed or replaced gets its backup back (a moved file first goes back to
// its source); a file whose backup is gone is left alone (backupdeleted), a moved one still goes back.
//
// Before a record is acted on it is checked against what its action stored, as a history can be edited: its
// paths must be full ones inside the folders the action searched and its target and backup locations (see
// UndoRecordPlace.h). Then against the disk, as the folders it names can hold other people's links: the backup must be
// the file the run made (a regular file, no link, of the recorded size and time and, where recorded, device and inode,
// made by this user or by the owner of the file it restores); a target reached through a link is restored into the file
// the link leads to (the link stays) only when that file is as the run left it. A record that fails is refused: the
// file gets the status error and the reason is reported.
//
// Safety beyond the recorded steps: each file is checked again right before its undo, and a target on disk
// that changed since the action (another date or size) goes to the trash before it is deleted or replaced, so
// later edits are never lost; a changed target that cannot be trashed (the trash refuses it, or it is a member
// of an archive) is left alone, and the file gets the status error with an error text. A restore that
// fails gives the file the status error and an error text. A destination that may not be written (read-only, an
// archive that can only be read) stops the action's undo at that file: the files handled before keep their new
// statuses, which the caller saves before it reports the error.
//
// The caller holds the history's lock; the functions take the controls' lock for the whole action.
#pragma once

#include <string>

#include "managers/UndoControl.h"
#include "model/TarvexUndo.h"

struct TUndoOutcome {
  bool Stopped = false;      // a destination could not be written; the files before it were handled
  std::u16string ErrorText;  // every failure, one per line; empty when all went well
};

// Undoes one file record; failures are added to Outcome. Raises ETarvexCoreException for a destination that
// may not be written.
void Undo(TUndoControls& Controls, TUndoFile& Record, TUndoOutcome& Outcome);
// Undoes every file of Action, the last first; the action becomes allundone (error when a file failed) unless
// the undo stopped. The target, backup and source controls then hand back their archives, in that order.
TUndoOutcome Undo(TUndoControls& Controls, TUndoAction& Action);
// Deletes one record's backup; the record becomes backupdeleted. A backup that is not the file the run made
// (a link, another size or time) is left alone: the record becomes error and the reason goes to Outcome.
void DeleteBackup(TUndoControls& Controls, TUndoFile& Record, TUndoOutcome& Outcome);
void DeleteBackup(TUndoControls& Controls, TUndoFile& Record);
// Deletes the backups of every file of Action, the last first; the action becomes no. The archives are handed
// back at once, so that deletions inside them are written.
TUndoOutcome DeleteBackups(TUndoControls& Controls, TUndoAction& Action);
