// The window side of the colouring model: colour values as QColors, system colours read from the application's
// palette, cursor numbers as Qt cursor shapes, and a palette's base colours applied to an editor window.
#pragma once

#include <QColor>
#include <QCursor>
#include <QPalette>

#include "editorfeatures/SyntaxColors.h"

class TVQEditorView;

// The application palette role that stands for a system colour role.
QPalette::ColorRole QtPaletteRole(TSystemColorRole Role);
// A red, green and blue value as a QColor; a system colour as its role's colour in the application palette;
// clDefault and clNone as an invalid QColor (the window's own default).
QColor SyntaxQColor(TColor C);
// The $00BBGGRR value of a QColor.
TColor ColorFromQColor(const QColor& C);
// Makes ColorToRGB read system colours from the application palette (main thread; call once a QGuiApplication
// exists). Without it the fixed values of the role table are used.
void InstallQtSystemColors();
// The Qt cursor shape of a cursor number (the default cursor and unknown numbers: the arrow).
Qt::CursorShape SyntaxCursorShape(TCursor Cursor);
// Applies the palette's base colours to an editor window: text and paper, selection, active line, search range
// and page break.
void ApplyToView(const TSyntaxColors& Colors, TVQEditorView& View);
