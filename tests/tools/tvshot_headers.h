// tvshot's column header options and the scene that shows them: "--headers COL:CAPTION[:FLAGS],..." (FLAGS any of
// r right-justified, c centred, m a full-height marker) and "--ruler N" (0 none, -1 captions only, N > 0 numbered
// every N columns; without it, headers show as captions only).
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>
#include <string>

#include "primitives/VQEditColumnHeaders.h"

class TVQEditorColumnHeaders;

struct THeaderShotOptions {
  std::string File;  // the file shown
  TVQEditorColumnHeaderList Headers;
  bool RulerGiven = false;
  int Ruler = 0;
};

// The options this file knows.
bool IsHeaderShotOption(const std::string& Name);
// Reads one option into Options; false for an unknown option or a malformed value.
bool ParseHeaderShotOption(THeaderShotOptions& Options, const std::string& Name, const std::string& Value);
// Gives the editor the headers, the ruler and the tab stops.
void ApplyHeaderShotOptions(const THeaderShotOptions& Options, TVQEditorColumnHeaders& Editor);
// The column header editor over Options.File in a window of Size (invalid: 640 x 360) with Font (null: a
// monospaced one).
QPixmap RenderHeaderShot(const THeaderShotOptions& Options, const QSize& Size, const QFont* Font);
