// Tarvex4: the main program, with its window or, for a command-line run, without one. The window's side is a module
// beside the program (libtarvex4window.so), loaded only when a window or a start box is shown: a windowless run
// loads none of Qt Gui, Widgets, PrintSupport or D-Bus.
#include <cstdio>
#include <cstdlib>

#include "core/TarvexCommandLine.h"
#include "mainwindow/TarvexStart.h"
#include "platform/dynload.h"
#include "platform/strings.h"
#include "text/AppLocation.h"

namespace {

constexpr char16_t kWindowModuleName[] = u"libtarvex4window.so";

// The window's side from the module in the program's own folder (never from a path the environment chooses);
// null when it cannot be loaded, the reason printed once.
const start::TWindowSide* WindowSide() {
  static const start::TWindowSide* Side = []() -> const start::TWindowSide* {
    const std::string Path = plat::UnicodeToFileName(AppFolder + kWindowModuleName);
    std::string Error = "no entry TarvexWindowSide";
    void* Module = plat::LoadLibraryFile(Path, Error);
    void (*Fill)(start::TWindowSide*) = nullptr;
    if (Module == nullptr || !plat::TakeSymbol(Module, Fill, "TarvexWindowSide")) {
      std::fprintf(stderr, "Tarvex4: cannot load the window's module %s: %s\n", Path.c_str(), Error.c_str());
      return nullptr;
    }
    // The module stays loaded for the program's life: the side's functions live in it.
    static start::TWindowSide Loaded;
    Fill(&Loaded);
    return &Loaded;
  }();
  return Side;
}

}  // namespace

int main(int argc, char** argv) {
  start::TWindowSide Window;
  Window.ShowBox = [](const start::TStartMessage& Message) {
    if (const start::TWindowSide* Side = WindowSide()) Side->ShowBox(Message);
  };
  Window.Run = [](int Argc, char** Argv, std::unique_ptr<TTarvexCommandLine> CommandLine) {
    const start::TWindowSide* Side = WindowSide();
    return Side != nullptr ? Side->Run(Argc, Argv, std::move(CommandLine)) : start::kExitMissingManager;
  };
  // A windowless run that ended has saved its results and printed its messages: the process ends there, through
  // exit (which removes the private temporary folder and flushes standard output and error as at any end),
  // without freeing the run's tree and results item by item on the way back.
  return start::RunTarvex(argc, argv, Window, [](int Status) { std::exit(Status); });
}
