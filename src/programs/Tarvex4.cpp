// Tarvex4: the main program, with its window or, for a command-line run, without one.
#include "forum/ForumStore.h"
#include "forum/FrameForum.h"
#include "mainwindow/TarvexStart.h"
#include "text/AppLocation.h"

int main(int argc, char** argv) {
  start::TWindowParts Parts;
  // The forum panel comes from a library above the window's: the program makes it and the window docks it.
  Parts.MakeForum = []() -> IForumHost* {
    auto* Forum = new forum::TFrameForumDXUni;
    Forum->StoreFileName = forum::TForumStore::DefaultFileName(IsRemovableDrive);
    Forum->Open();
    return Forum;
  };
  return start::RunTarvex(argc, argv, Parts);
}
