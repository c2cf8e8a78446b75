// Where the files of an undo record may lie. A history is a file the user (or anyone who can write it) may
// edit, so before a record's files are moved or deleted its paths are checked against what the action itself
// stored: the folders and files its selection searched, and the folders its target and backup locations name.
//
// Actions that store no selection (editor saves, replacements on the results panel, copies and moves, and run
// actions written without one) have no such folders; their records are held to the folder of their own target
// (and source, for a move). A backup elsewhere is accepted only when the record names the file the run made
// (its device and inode, which histories written before these were kept do not hold); without them a backup
// is accepted only beside or below its target and named after it, which is where such actions put one unless
// told otherwise.
#pragma once

#include <string>
#include <vector>

#include "model/TarvexUndo.h"

// The folders (full paths without a final slash) the action stored; empty when it stores no selection.
std::vector<std::u16string> UndoActionFolders(const TUndoAction& Action);

// The text of a refused record: the path and why.
std::u16string UndoRefusal(const std::u16string& Path, const std::u16string& Why);

// Why the record's paths may not be acted on, or empty. Folders is UndoActionFolders of the record's action.
std::u16string UndoRecordPlaceFault(const std::vector<std::u16string>& Folders, const TUndoFile& Record);
