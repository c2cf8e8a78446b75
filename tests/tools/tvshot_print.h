// The print preview scene of tvshot (tvshot_print.cpp):
//   tvshot preview FILE [--page N] [--zoom Z] [--hex] [--size WxH] [--font FAMILY:PT] -o OUT.png
// renders the print preview dialog over FILE shown by the text editor (with --hex the hex editor) on a PDF
// printer of 300 dots per inch and A4 paper, at page N (default 1) and zoom Z percent (default: the dialog's 50).
// The page count is printed on standard output ("pages: N").
#pragma once

#include <string>
#include <vector>

// Runs the scene for the arguments after the program's name (Args[0] is "preview"); the process's exit status.
int PreviewShotMain(int argc, char** argv, const std::vector<std::string>& Args);
