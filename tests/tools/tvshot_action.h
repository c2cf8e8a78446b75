// tvshot's action panel scene (tvshot_action.cpp).
//   action FILE.tva   the action panel showing the action stored in FILE.tva (any other file: a new action) at
//                     the given size (900x1000 by default). It prints the action type, the target type, the
//                     captions of the run buttons, which part editors and rows are shown, and whether the panel
//                     scrolls.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>

class TMemIniFile;

// Reads its argument from the INI file's name (the scene table hands every scene the file it names).
QPixmap ActionPanelShot(const TMemIniFile& Ini, QSize Size, const QFont* Font);
