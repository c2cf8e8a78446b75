// tvshot's part editor scenes (tvshot_actionpart.cpp).
//   actionpart FILE.tva[:PART]  the editor of one part of the action stored in FILE.tva (any other file: a new
//                               action); PART is filter, sectioning, main (the default), extra or context. It prints
//                               the part's search type and which boxes are shown.
//   matchplaceholders [NAME]    the match placeholder dialog with row %NAME% selected (an upper-case word; MATCH by
//                               default), its examples for a replacement box of the main part with sections and line
//                               numbers. It prints the composed placeholder and its example.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>

class TMemIniFile;

// Both read their argument from the INI file's name (the scene table hands every scene the file it names).
QPixmap ActionPartShot(const TMemIniFile& Ini, QSize Size, const QFont* Font);
QPixmap MatchPlaceholdersShot(const TMemIniFile& Ini, QSize Size, const QFont* Font);
