// TarvexUndoManager4: the undo manager program. The main program starts it with "Tarvex4" and one integer; a
// start by hand shows what the program is for and ends. The first start becomes the manager and serves until
// its last client leaves; a start while one runs checks that it answers and ends. The preferences give the file
// controls their archive formats and whether read-only files may be overwritten.
#include "managers/UndoManager.h"

int main(int argc, char** argv) {
  return RunManagerProgram(argc, argv, UndoManagerTexts(), 1, [](plat::TEventLoop& Loop, TTarvexConvertPrefs&) {
    TUndoManager Manager(Loop, TManagerOptions{});
    return TManagerFrame::Main(Manager, UndoManagerTexts());
  });
}
