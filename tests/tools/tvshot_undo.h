// The undo panel and file dialog scenes of tvshot (tvshot_undo.cpp).
#pragma once

#include <string>
#include <vector>

// tvshot undo FILE.tvu [--select ROW[,ROW...]] [--size WxH] [--font FAMILY:PT] -o OUT.png: the undo panel attached
// to FILE.tvu through the undo manager beside tvshot, the rows given selected (the first current; default the
// newest). Prints the number of actions listed and the id of the action shown.
// tvshot copyfiles|movefiles|deletefiles PATH... [--backup TYPE] [--size WxH] [--font FAMILY:PT] -o OUT.png: the
// copy, move or delete dialog listing the paths (TYPE: the backup type's index). Prints the lines listed.
// Returns the exit status.
int UndoShotMain(int argc, char** argv, const std::vector<std::string>& Args);
