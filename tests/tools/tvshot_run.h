// The run scene of tvshot (tvshot_run.cpp).
#pragma once

#include <string>
#include <vector>

// tvshot run ACTION.tva FOLDER [--mode preview|execute|quick] [--size WxH] [--font FAMILY:PT] -o OUT.png: the main
// window with its file selector, action, results and undo panels; the action file is opened in the action panel,
// FOLDER marked with its subfolders, the run command pressed, and the window rendered once the results are shown.
// Prints the number of files and matches found and the first lines of the results text.
// tvshot runprogress ACTION.tva FOLDER [--after-files N] ... -o OUT.png: the same run, paused once N files (1) are
// searched and rendered while it goes on (then aborted); prints whether the progress bar can be seen and its caption.
// tvshot openmatch ACTION.tva FOLDER [--match N] ... -o OUT.png: after the run, the N-th match (1) of the results
// opened in the editor panel as a double click on it opens it; prints the editor's size, how many columns are
// scrolled out of view on the left and the caret offset.
// Returns the exit status.
int RunShotMain(int argc, char** argv, const std::vector<std::string>& Args);
