// Moving and copying whole files: how a save turns the old file into its backup (or into a temporary file that
// the new content is read from) and how a finished temporary file is put in place.
//
// Neither operation ever loses the source. A move is one rename when source and destination share a file
// system, so the destination is replaced atomically; across file systems the content is first written to the
// destination through the safe file writer (temporary file, flushed, renamed into place) and the source is
// removed only after that has succeeded. A copy is written through the safe file writer as well, so a failing
// copy leaves an existing destination as it was. Both keep the source's permission bits and time stamps on the
// destination, and flush the folders they change.
#pragma once

#include <string>

namespace plat {

class TFlushGroup;

// Move set: moves Source to Dest, replacing a file named Dest, and gives Dest a fresh creation stamp
// (StampCreationTime); true on success. Any failure gives false and raises nothing; Source is then still in
// place (if only its removal after a copy across file systems failed, both files hold the content). Only a
// regular file is copied across file systems; any other kind of Source is left where it is (false).
// Move clear: writes a copy of Source's content to Dest (replacing a file of that name) with Source's
// permission bits, last-access and last-write times, and returns true. Failures raise: EFOpenError when Source
// cannot be opened or is not a regular file, EFCreateError when Dest cannot be written, EReadError and
// EWriteError for a failing transfer. With a Group the copy's flushes are left to it (flushgroup.h).
bool MoveOrCopyFile(const std::u16string& Source, const std::u16string& Dest, bool Move, TFlushGroup* Group = nullptr);

// Linux keeps no creation time that a program can set. The closest mark of "this file arrived now" is the
// status-change time, which this sets to the current time (the file's own mode is set again); the last-access
// and last-write times stay. The file is opened for reading and writing first: nothing happens when that is
// not possible.
void StampCreationTime(const std::u16string& FileName);

namespace testing_hooks {
// The rename MoveOrCopyFile moves with; tests replace it to act as if source and destination were on two file
// systems (EXDEV).
extern int (*MoveRename)(const char* from, const char* to);
}  // namespace testing_hooks

}  // namespace plat
