// The main program's window side, a module that Tarvex4 loads from its own folder only when it shows a window or a
// start box. The module links the window's libraries and Qt Gui; everything below them (the search, the model, the
// platform layer) it takes from the program, so each of their globals exists once.
#include "core/TarvexCommandLine.h"
#include "forum/ForumStore.h"
#include "forum/FrameForum.h"
#include "mainwindow/TarvexStart.h"
#include "text/AppLocation.h"

// The one entry the program looks up: fills in the window's side of the start.
extern "C" __attribute__((visibility("default"))) void TarvexWindowSide(start::TWindowSide* Side) {
  Side->ShowBox = start::ShowStartBox;
  Side->Run = [](int Argc, char** Argv, std::unique_ptr<TTarvexCommandLine> CommandLine) {
    start::TWindowParts Parts;
    // The forum panel comes from a library above the window's: the program makes it and the window docks it.
    Parts.MakeForum = []() -> IForumHost* {
      auto* Forum = new forum::TFrameForumDXUni;
      Forum->SetStoreFileName(forum::TForumStore::DefaultFileName(IsRemovableDrive));
      Forum->Open();
      return Forum;
    };
    return start::RunWindow(Argc, Argv, Parts, std::move(CommandLine));
  };
}
