// The open scene of tvshot: a file opened in the file editor control, or the code editor control, with no setting
// made (tvshot_open.cpp).
#pragma once

#include <string>
#include <vector>

// tvshot open FILE [--code] [--size WxH] [--font FAMILY:PT] -o OUT.png: the control takes the colouring scheme
// (and, as the code editor, the navigation scheme) that the installed schemes give the file's name by default,
// and lists them on standard output ("colouring: NAME", "navigation: NAME", "none" for no scheme; the code editor
// also "folding: ..." as the code scene does). Returns the exit status.
int OpenShotMain(int argc, char** argv, const std::vector<std::string>& Args);
