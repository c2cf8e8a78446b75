// What the scenes that render one file with options of their own share: the size, font and output options, the
// font a --font names, and the offscreen application that renders the scene and saves its picture.
#pragma once

#include <QApplication>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "editorservices/TextLayoutDesktop.h"
#include "tvshot_display.h"

namespace tvshot {

enum class TSharedArg { NotShared, Taken, Bad };

// Takes Args[i] and its value when it is --size WxH, --font FAMILY:PT or -o OUT; Bad for a size that is no size or
// out of range, NotShared for any other argument (and for a shared one missing its value, which the scene refuses).
inline TSharedArg ParseSharedArg(const std::vector<std::string>& Args, size_t& i, int& Width, int& Height,
                                 std::string& Font, std::string& Out) {
  const std::string& a = Args[i];
  if (i + 1 >= Args.size()) return TSharedArg::NotShared;
  if (a == "--size") {
    char x = 0, rest = 0;
    if (std::sscanf(Args[++i].c_str(), "%d%c%d%c", &Width, &x, &Height, &rest) != 3 || x != 'x' || Width <= 0 ||
        Height <= 0 || Width > 10000 || Height > 10000)
      return TSharedArg::Bad;
    return TSharedArg::Taken;
  }
  if (a == "--font") {
    Font = Args[++i];
    return TSharedArg::Taken;
  }
  if (a == "-o") {
    Out = Args[++i];
    return TSharedArg::Taken;
  }
  return TSharedArg::NotShared;
}

// The font FAMILY:PT names (the size optional); 10-point monospace when none is named, and monospace stays the
// fallback of a family the machine lacks.
inline QFont ShotFont(const std::string& Spec) {
  QFont font("monospace", 10);
  font.setStyleHint(QFont::Monospace);
  if (Spec.empty()) return font;
  const size_t colon = Spec.rfind(':');
  font.setFamily(QString::fromStdString(Spec.substr(0, colon)));
  if (colon != std::string::npos) font.setPointSize(std::max(1, std::atoi(Spec.c_str() + colon + 1)));
  return font;
}

// Runs Render(QPixmap&) in an offscreen application (on the real display with --display) and saves the picture as PNG
// at Out. Render returns false after printing its own error; exit status 1 then, and when the picture cannot be made or
// written.
template <class F>
int RenderAndSave(int argc, char** argv, const std::string& Out, F Render) {
  if (!ShowOnDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 0;
  std::vector<char*> qtArgs = QtArguments(argc, argv, qtArgc);
  QApplication app(qtArgc, qtArgs.data());
  edsvc::InstallWindowSystemLayoutFacts();
  try {
    QPixmap shot;
    if (!Render(shot)) return 1;
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(Out.c_str()), "PNG")) {
      std::fprintf(stderr, "tvshot: cannot write %s\n", Out.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tvshot: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace tvshot
