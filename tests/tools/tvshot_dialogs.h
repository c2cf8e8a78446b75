// tvshot's configuration dialog scenes (tvshot_dialogs.cpp): the caret dialog on the built-in carets, and the text
// layout dialog on the built-in layouts, for the screen or, with "--from-preview", for printing (no carets, printer
// fonts). Each prints what it shows on standard output.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>
#include <string>

// Reads one option of Scene ("caretdialog" or "layoutdialog"); false for an option the scene does not take.
bool ParseDialogShotOption(const std::string& Scene, const std::string& Name);
// Size invalid: the dialog's own size.
QPixmap CaretDialogShot(QSize Size, const QFont* Font);
QPixmap LayoutDialogShot(QSize Size, const QFont* Font);
