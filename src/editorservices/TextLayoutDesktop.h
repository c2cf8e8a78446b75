// What only the window system knows about the text layout defaults: the font database's families and whether the
// keyboard writes right to left. The layout configuration itself stays without Qt Gui, so that the windowless
// program reads the same preferences without loading it; until a program with windows installs the Qt Gui answers
// (before its first window), InstalledFontFamilies lists none and SystemLayoutLocale reads a left-to-right keyboard.
// The installed answers ask Qt Gui only while a QGuiApplication exists (else: no families, a left-to-right keyboard).
#pragma once

#include <string>
#include <vector>

namespace edsvc {

struct TWindowSystemLayoutFacts {
  std::vector<std::u16string> (*FontFamilies)() = nullptr;
  bool (*RightToLeftKeyboard)() = nullptr;
};
void SetWindowSystemLayoutFacts(const TWindowSystemLayoutFacts& Facts);
// Installs the Qt Gui answers.
void InstallWindowSystemLayoutFacts();

}  // namespace edsvc
