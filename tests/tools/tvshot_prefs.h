// tvshot's preferences dialog scene (tvshot_prefs.cpp): the dialog on one page, filled from a settings file
// ("--settings FILE", a copy read in a settings folder of the scene's own, so the user's is neither read nor
// written) or from the defaults. It prints the page's name, the dialog's size and a few of the values shown.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>
#include <string>

// The page given in place of the INI file (a number; anything else is taken as the settings file), and the
// scene's options.
void SetPrefsShotPage(const std::string& Page);
bool ParsePrefsShotOption(const std::string& Name, const std::string& Value);
QPixmap PrefsDialogShot(QSize Size, const QFont* Font);
