// The match editor scene of tvshot: a file in the match editor with the matches of its record in a results
// document (tvshot_matcheditor.cpp).
#pragma once

#include <string>
#include <vector>

// tvshot matcheditor FILE RESULTS.tvr [--replace-all] [--next N] [--size WxH] [--font FAMILY:PT] -o OUT.png: the file
// is opened as the editor panel opens it, linked to its record in the results (the target record when the run wrote
// one), coloured by the default results and syntax palettes. --replace-all makes every replacement in the editor
// (nothing is saved); --next N selects the N-th match from the start. Prints the record's match count, the data
// format and the colour of each match. Returns the exit status.
int MatchEditorShotMain(int argc, char** argv, const std::vector<std::string>& Args);
