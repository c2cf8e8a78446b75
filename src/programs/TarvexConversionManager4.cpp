// TarvexConversionManager4: the conversion manager program. A client starts it with "Tarvex4" and two integers
// (the caller's process id and a number of its own); a start by hand shows what the program is for and ends.
// The first start becomes the manager, reads the cache index and serves until its last client leaves; a start
// while one runs checks that it answers and ends.
#include <string>
#include <vector>

#include "convert/TarvexConvertPrefs.h"
#include "managers/ConversionManager.h"
#include "model/TarvexSearchPrefs.h"

int main(int argc, char** argv) {
  const std::vector<std::string> Args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TManagerTexts& Texts = ConversionManagerTexts();
  if (!ManagerArgumentsValid(Args, 2)) {
    PrintManagerBox(Texts.Caption, Texts.Usage);
    return 2;
  }
  // The cache folder and its limits: the defaults, then the main program's settings file.
  TTarvexConvertPrefs Prefs;
  Prefs.LoadDefaults();
  TSearchPrefsScope Scope(Prefs);
  ReloadConvertPrefs(true);

  plat::TEventLoop Loop;
  TConversionManager Manager(Loop, TManagerOptions{}, Prefs);
  return Manager.Main();
}
