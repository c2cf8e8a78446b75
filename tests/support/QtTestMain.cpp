// The main of the Qt tests: one QApplication for the whole run, on the offscreen platform unless the caller chose
// another, with HOME and the XDG folders in a temporary folder so that Qt reads and writes no real user state.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "support/TestFolders.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs this program outside CTest's environment as well.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testsupport::TUserSandbox sandbox;
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
