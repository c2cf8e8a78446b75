// The library and sequence panel scenes of tvshot (tvshot_panels.cpp).
#pragma once

#include <string>
#include <vector>

// tvshot library FILE.tvl [--search TEXT] [--size WxH] [--font FAMILY:PT] -o OUT.png: the library panel with the
// file open; with a search text the first matching item is selected and its matches coloured in the comments.
// Prints the number of items and the selected row.
// tvshot sequence FILE.tvsa|FILE.tvsr [--select STEP] [--size WxH] [--font FAMILY:PT] -o OUT.png: the sequence
// panel with the file open (a results file shows each step's results), step STEP (1-based) selected. Prints the
// number of steps and each row's columns.
// A file that cannot be opened leaves the panel empty (the error on standard error). Returns the exit status.
int PanelsShotMain(int argc, char** argv, const std::vector<std::string>& Args);
