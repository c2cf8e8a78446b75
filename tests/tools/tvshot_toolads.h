// tvshot's product information scenes (tvshot_toolads.cpp): the information dialog of a sibling product as it
// opens ("adMirelo", "adSondrix", "adKelvaroPro"). Each prints its product, caption, letter length and address.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>
#include <string>

// Scene is one of the three names; Size invalid: the dialog's own size.
QPixmap ToolAdShot(const std::string& Scene, QSize Size, const QFont* Font);
