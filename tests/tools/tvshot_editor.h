// The editor panel scenes of tvshot (tvshot_editor.cpp).
#pragma once

#include <string>
#include <vector>

// tvshot editor FILE [--line N] [--wrap] [--size WxH] [--font FAMILY:PT] -o OUT.png: the editor panel with FILE open
// (the caret at line N), line numbers on. tvshot editortvr RESULTS.tvr FILE [--match N] ...: the panel linked to the
// results of a ".tvr" file, opened as a double-click on match N (1-based, default 1) of FILE in the results panel
// opens it. Both print the open file, whether it is linked to results, the selection and the enabled commands.
int EditorShotMain(int argc, char** argv, const std::vector<std::string>& Args);
