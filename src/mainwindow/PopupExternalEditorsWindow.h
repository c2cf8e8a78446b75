// The main window's two external editors menus and where they appear: the file selector's tree (its context menu,
// and the panel's open and text editor commands) and the results view's context menu, built for the file at the
// results view's caret.
#pragma once

#include <QPointer>

#include "mainwindow/PopupExternalEditors.h"

class TFormTarvex;
class TFileSelectorPanel;
class TFrameResults;
class TResultsPanel;

struct TExternalEditorsMenus {
  QPointer<TPopupExternalEditors> FileSelector, Results;
};

// Makes both menus (children of the window) and connects them to the panels; the editor panel's item is offered
// once the returned Results menu's OnEditInPanel is set.
TExternalEditorsMenus InstallExternalEditors(TFormTarvex& Window, TFileSelectorPanel& Selector, TResultsPanel& Results);

// Builds Menu for the file at the caret of the results view (else of the messages view), with its match or
// context; without a file only "No editors available". False when no file was found.
bool PrepareResultsExternalEditors(TPopupExternalEditors& Menu, TFrameResults& Frame);
