// The file selector scenes of tvshot (tvshot_fileselector.cpp).
#pragma once

#include <string>
#include <vector>

// tvshot fileselector [PATH] [--mark] [--save FILE.tvf] [--size WxH] [--font FAMILY:PT] -o OUT.png: the file
// selector panel showing PATH: a stored selection (".tvf") is opened and its first mark shown, a folder is shown
// expanded, a file is shown in its folder. --mark marks the shown item (with its subfolders), --save then stores the
// selection. Prints the selected node's path and the panel's marks on standard output.
// tvshot dirsel [PATH] [--size WxH] [--font FAMILY:PT] -o OUT.png: the folder selection dialog with PATH typed into
// its path box; prints the folder the tree selected.
// Returns the exit status.
int FileSelectorShotMain(int argc, char** argv, const std::vector<std::string>& Args);
