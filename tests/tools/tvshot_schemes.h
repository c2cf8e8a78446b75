// tvshot's scheme download scene: "schemedownload --kind cscs|fns --server URL" shows the download dialog of
// colouring or navigation schemes over the list that server gives (URL: the server's script address, e.g.
// "http://127.0.0.1:8000/cgi-bin/cscsget4"), with the first scheme selected. The rows are printed on standard
// output as "caption|status", a message of the dialog on standard error.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>
#include <string>

bool IsSchemeShotOption(const std::string& Name);
bool ParseSchemeShotOption(const std::string& Name, const std::string& Value);
QPixmap SchemeShot(QSize Size, const QFont* Font);
