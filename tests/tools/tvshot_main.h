// tvshot's main window scene (tvshot_main.cpp): the whole window as it starts from a settings folder, after one
// layout command. Section [Main] of the INI file given:
//   Config    the configuration folder the window reads (as XDG_CONFIG_HOME; relative to the INI file's folder;
//             default: an empty folder of the scene's own, so the window starts as on its first day)
//   Layout    the layout command run after the start: none, restore, sidebyside, dualtabbed, dualside
//   Monitors  1 or 2 (a second monitor right of the first, as large as the window)
//   Dpi       the resolution the window assumes (96)
// It prints each panel's place (or "floating" and its bounds, or "hidden") on standard output.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>

class TMemIniFile;

QPixmap MainWindowShot(TMemIniFile& Ini, QSize Size, const QFont* Font);
