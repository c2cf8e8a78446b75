// The results scene of tvshot: the results view over a results document (tvshot_results.cpp).
#pragma once

#include <string>
#include <vector>

// tvshot results FILE.tvr [--options D,G,T,F,M,R[,B]] [--messages] [--caret OFFSET] [--wrap] [--panel]
// [--bookmark N] [--size WxH] [--font FAMILY:PT] -o OUT.png: the text is built on the view's build thread and swapped
// in as in the program, coloured by the default results palette; --caret puts the caret at a character offset (the view
// scrolls to it). Prints the text's size in characters and its number of pieces. With --panel the whole results panel
// is shown: the document is opened by the panel, the options are chosen in its combo boxes (corrections apply as they
// would for a user), and --bookmark N sets bookmark N at the caret, which the margin numbers. Returns the exit
// status.
int ResultsShotMain(int argc, char** argv, const std::vector<std::string>& Args);
