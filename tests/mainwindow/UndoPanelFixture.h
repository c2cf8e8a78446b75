// What the tests of the window's undo client and panel share: a user sandbox (its own runtime folder, so each
// test has a manager of its own), the plain loop hosted in Qt's loop as in the window, files changed by a
// "run" with their backups, and the manager's start options.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "managers/UndoClient.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexUndo.h"
#include "platform/eventloop.h"
#include "platform/qteventhost.h"
#include "platform/strings.h"
#include "support/TestFolders.h"
#include "support/TestPaths.h"

namespace undo_fixture {

namespace fs = std::filesystem;

class UndoWindowTest : public ::testing::Test {
 public:
  testsupport::TUserSandbox Sandbox;
  plat::TEventLoop Loop;
  plat::TQtEventLoopHost Host{Loop};

  static TUndoManagerClient::TOptions Options() {
    TUndoManagerClient::TOptions O;
    O.Start.ProgramFolder = plat::FileNameToUnicode(TARVEX_BIN_DIR);
    return O;
  }
  fs::path P(const std::string& Leaf) const { return Sandbox.Temp().Path() / Leaf; }
  std::u16string U(const std::string& Leaf) const { return plat::FileNameToUnicode(P(Leaf).string()); }
  void Put(const std::string& Leaf, const std::string& Bytes) const {
    fs::create_directories(P(Leaf).parent_path());
    testsupport::WriteBytes(P(Leaf), Bytes);
  }
  std::string Get(const std::string& Leaf) const { return testsupport::ReadBytes(P(Leaf)); }

  // "<leaf>" changed to "new" with its backup "<leaf>.bak" ("old"), recorded as one run's action.
  std::unique_ptr<TUndoAction> Replace(const std::vector<std::string>& Leaves) const {
    auto A = std::make_unique<TUndoAction>();
    A->Kind = uakAction;
    for (const std::string& L : Leaves) {
      Put(L, "new");
      Put(L + ".bak", "old");
      TDateTime TA = 0, BA = 0;
      int64_t TS = 0, BS = 0;
      GetFileDateAndSize(U(L), TA, TS);
      GetFileDateAndSize(U(L + ".bak"), BA, BS);
      A->AddFile(U(L), U(L), U(L + ".bak"), false, true, TS, TA, BS, BA);
    }
    return A;
  }
  static std::vector<int32_t> Ids(const TTarvexUndo* H) {
    std::vector<int32_t> R;
    if (H)
      for (const auto& A : H->Actions) R.push_back(A->Id);
    return R;
  }
};

}  // namespace undo_fixture
