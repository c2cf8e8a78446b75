// TarvexUndoManager4: the undo manager program. The main program starts it with "Tarvex4" and one integer; a
// start by hand shows what the program is for and ends. The first start becomes the manager and serves until
// its last client leaves; a start while one runs checks that it answers and ends.
#include <string>
#include <vector>

#include "convert/TarvexConvertPrefs.h"
#include "managers/UndoManager.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexSearchPrefs.h"

int main(int argc, char** argv) {
  const std::vector<std::string> Args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TManagerTexts& Texts = UndoManagerTexts();
  if (!ManagerArgumentsValid(Args, 1)) {
    PrintManagerBox(Texts.Caption, Texts.Usage);
    return 2;
  }
  // The preferences the file controls follow (archive formats, overwriting read-only files): the defaults,
  // then the main program's settings file.
  TTarvexConvertPrefs Prefs;
  Prefs.LoadDefaults();
  TSearchPrefsScope Scope(Prefs);
  ReloadConvertPrefs(true);

  plat::TEventLoop Loop;
  TUndoManager Manager(Loop, TManagerOptions{});
  return TManagerFrame::Main(Manager, Texts);
}
