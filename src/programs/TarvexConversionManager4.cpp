// TarvexConversionManager4: the conversion manager program. A client starts it with "Tarvex4" and two integers
// (the caller's process id and a number of its own); a start by hand shows what the program is for and ends.
// The first start becomes the manager, reads the cache index and serves until its last client leaves; a start
// while one runs checks that it answers and ends. The preferences give the cache folder and its limits.
#include "managers/ConversionManager.h"

int main(int argc, char** argv) {
  return RunManagerProgram(argc, argv, ConversionManagerTexts(), 2,
                           [](plat::TEventLoop& Loop, TTarvexConvertPrefs& Prefs) {
                             TConversionManager Manager(Loop, TManagerOptions{}, Prefs);
                             return Manager.Main();
                           });
}
