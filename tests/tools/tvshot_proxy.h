// tvshot's proxy settings scene (tvshot_proxy.cpp): the dialog over the "ProxySettings" section of the INI file
// given (the start values without one), with the proxy the environment names as the detected one. The password is
// taken from the file only: no keyring is asked. It prints what the dialog shows on standard output.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>

class TMemIniFile;

QPixmap ProxyDialogShot(TMemIniFile& Ini, QSize Size, const QFont* Font);
