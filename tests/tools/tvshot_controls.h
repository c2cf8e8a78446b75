// The editor control scenes of tvshot (tvshot_controls.cpp): a file control over a file, shown as text or as
// bytes, and a string control holding a text. Both colour web and mail addresses.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>
#include <string>

// The file shown by the file control, or the text of the string control.
void SetControlShotArgument(const std::string& Argument);
// One option of the file control scene (--hex, --syntax-hex); false for an unknown one.
bool ParseControlShotOption(const std::string& Name);
// Render the scenes; Size invalid: their own size. Each lists its model on standard output
// ("model: hex coloured, format 0, size 12").
QPixmap FileControlShot(QSize Size, const QFont* Font);
QPixmap StringControlShot(QSize Size, const QFont* Font);
