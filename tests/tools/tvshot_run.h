// The run scene of tvshot (tvshot_run.cpp).
#pragma once

#include <string>
#include <vector>

// tvshot run ACTION.tva FOLDER [--mode preview|execute|quick] [--size WxH] [--font FAMILY:PT] -o OUT.png: the main
// window with its file selector, action, results and undo panels; the action file is opened in the action panel,
// FOLDER marked with its subfolders, the run command pressed, and the window rendered once the results are shown.
// Prints the number of files and matches found and the first lines of the results text. Returns the exit status.
int RunShotMain(int argc, char** argv, const std::vector<std::string>& Args);
