// The quick search scene of tvshot (tvshot_search.cpp):
//   tvshot search FILE --find TEXT [--regex] [--replace TEXT] [--command next|count|fold|replaceall]
//                 [--size WxH] [--font FAMILY:PT] -o OUT.png
// opens FILE in a file control with code models, linked to the editor's search module (found by its name, as the
// program's panels find it), sets the search and replacement texts, runs the command on the module's action
// (default next) and renders the panel: the search and replacement boxes above the control. What the command did
// is printed on standard output:
//   next        "match: FROM-TO" (buffer offsets of the selection) or "match: none"
//   count       "message: ..." (the count message) or "match: none"
//   fold        "blocks: FIRST-LAST+ ..." (paragraphs of the folded blocks) or "match: none"
//   replaceall  "size: N" (the document's size in bytes afterwards)
// An error of the command (a regular expression that does not compile) goes to standard error, status 1.
#pragma once

#include <string>
#include <vector>

// Runs the scene for the arguments after the program's name (Args[0] is "search"); the process's exit status.
int SearchShotMain(int argc, char** argv, const std::vector<std::string>& Args);
