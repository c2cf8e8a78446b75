#include "mainwindow/FormTarvex.h"

TFormTarvex::TFormTarvex(QWidget* Parent) : QMainWindow(Parent) { setWindowTitle(QStringLiteral("Tarvex")); }

TFormTarvex::~TFormTarvex() = default;

bool TFormTarvex::IsRunActive() const { return false; }

void TFormTarvex::AbortRunAndClose() { close(); }
