// The external editors menu scene of tvshot (tvshot_externaleditors.cpp).
#pragma once

#include <string>
#include <vector>

// tvshot externaleditors FILE [--editor CAPTION=COMMAND[=MASKS]]... [--line N] [--size WxH] [--font FAMILY:PT]
// -o OUT.png: the menu for FILE as the results panel builds it (with this machine's default application for the
// file's type), with the editors named, or two sample editors when none is. Prints each item ("-" for a
// separator) and the arguments the first editor would get. Returns the exit status.
int ExternalEditorsShotMain(int argc, char** argv, const std::vector<std::string>& Args);
