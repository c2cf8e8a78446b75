/*
 * Builds the external editors popup menu for one file, grabs it and prints its items as text. The
 * command line yields a list of editor definitions, with two samples standing in when none is
 * given. That list lives in the main function and the menu reaches it through a callback, so it
 * must outlast the menu. At the end the first editor's command is expanded into its arguments, if
 * that editor accepts the file.
 */
#include "tvshot_externaleditors.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "mainwindow/PopupExternalEditors.h"
#include "model/TarvexResultsRecords.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "text/DesktopEntry.h"
#include "tvshot_display.h"
#include "tvshot_scene.h"
#include "windowbase/TarvexPrefs.h"

namespace {

// Returns the exit status 2, so that callers can print the text and leave in one statement.
int ExternaleditorsUsage() {
  std::fprintf(stderr,
               "usage: tvshot externaleditors FILE [--editor CAPTION=COMMAND[=MASKS]]... [--line N] [--size WxH]\n"
               "                              [--font FAMILY:PT] -o OUT.png\n");
  return 2;
}

// Splits at the first two equals signs: "Pager=less %FILE%" has a caption and a command but no
// masks. A command can therefore not contain "=", while later ones stay in the masks. Null when
// there is no "=" or the caption is empty.
std::unique_ptr<TTarvexEditorPrefs> MakeEditor(const std::string& Definition) {
  const size_t first = Definition.find('=');
  if (first == std::string::npos || first == 0) return nullptr;
  const size_t second = Definition.find('=', first + 1);
  auto e = std::make_unique<TTarvexEditorPrefs>();
  e->Caption = plat::Utf8ToUtf16(Definition.substr(0, first));
  // For "Ab=cd=*.c" the signs are at 2 and 5, so the length is 5 - 2 - 1 = 2 and the command "cd".
  // Without a second sign, npos itself is the length and takes the rest.
  e->CommandLine =
      plat::Utf8ToUtf16(Definition.substr(first + 1, second == std::string::npos ? second : second - first - 1));
  if (second != std::string::npos) e->Extensions = plat::Utf8ToUtf16(Definition.substr(second + 1));
  // Has to follow the assignment of Extensions, from which the masks are compiled.
  e->CompileMasks();
  return e;
}

}  // namespace

int ExternalEditorsShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  std::string File, Font, Out;
  int Width = 0, Height = 0, Line = 0;
  TPopupExternalEditors::TEditors Editors;
  for (size_t I = 1; I < Args.size(); ++I) {
    // Inside the switch, continue goes on to the next argument of the loop, while break only
    // leaves the switch and lets the scene's own options be tried.
    switch (tvshot::ParseSharedArg(Args, I, Width, Height, Font, Out)) {
      case tvshot::TSharedArg::Taken: continue;
      case tvshot::TSharedArg::Bad: return ExternaleditorsUsage();
      case tvshot::TSharedArg::NotShared: break;
    }
    if (Args[I] == "--editor" && I + 1 < Args.size()) {
      auto e = MakeEditor(Args[++I]);
      if (!e) return ExternaleditorsUsage();
      Editors.push_back(std::move(e));
      continue;
    }
    if (Args[I] == "--line" && I + 1 < Args.size()) {
      Line = std::atoi(Args[++I].c_str());
      continue;
    }
    // Refuses a second file name and anything else that starts with a dash, including --editor or
    // --line as the last word without a value. A single "-" counts as a file name.
    if (!File.empty() || (Args[I].size() > 1 && Args[I][0] == '-')) return ExternaleditorsUsage();
    File = Args[I];
  }
  if (Out.empty() || File.empty()) return ExternaleditorsUsage();
  if (Editors.empty()) {
    Editors.push_back(MakeEditor("Text Editor=gedit +%LINE% %FILE%=*.txt;*.c;*.h;*.md"));
    Editors.push_back(MakeEditor("Pager=less %FILE%"));
  }
  return tvshot::RenderAndSave(argc, argv, Out, [&](QPixmap& Shot) {
    TPopupExternalEditors Menu;
    if (!Font.empty()) Menu.setFont(tvshot::ShotFont(Font));
    Menu.Editors = [&Editors] { return &Editors; };
    // The editor panel is offered as in the window.
    Menu.OnEditInPanel = [](const std::u16string&, TFSItem*, TTarvexResults*) {};
    TResultsContext context;
    context.ContextNumber = Line;
    if (Line > 0) Menu.SetContext(context);
    Menu.BuildForPath(plat::FileNameToUnicode(File), nullptr, 0, 0);
    Menu.popup(QPoint(0, 0));
    // Width stays 0 unless --size is given, and the menu then keeps the size it chose when it
    // popped up.
    if (Width > 0) Menu.resize(Width, Height);
    QApplication::processEvents();
    Shot = GrabShot(Menu);
    for (QAction* a : Menu.actions()) std::printf("%s\n", a->isSeparator() ? "-" : a->text().toUtf8().constData());
    // Only the front editor is tested. If its masks do not fit the file, no argv line is printed,
    // even where a later editor would fit.
    if (!Editors.empty() &&
        Editors.front()->Matches(plat::FileNameToUnicode(File), plat::ExtractFileName(plat::FileNameToUnicode(File)))) {
      const TEditorLaunch launch = BuildEditorLaunch(Editors.front()->CommandLine, Editors.front()->WorkingFolder,
                                                     plat::FileNameToUnicode(File), Menu.Position());
      std::printf("argv: %s\n", plat::Utf16ToUtf8(FormatCommandLine(launch.Argv)).c_str());
    }
    return true;
  });
}
