// Helpers of the run controller's tests: a plain event loop as the main thread's dispatcher, owner and results
// endpoints that count the run's messages, files in a temporary folder, selections that mark folders, and
// actions built field by field.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/HangGuard.h"
#include "../support/TestFolders.h"
#include "core/TarvexCore.h"
#include "core/TarvexThread.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/dispatcher.h"
#include "platform/endpoint.h"
#include "platform/eventloop.h"
#include "platform/strings.h"

namespace runtest {

namespace fs = std::filesystem;

inline std::unique_ptr<TTarvexAction> SearchAction(std::u16string Term, TSearchType Type = stLiteral) {
  auto A = std::make_unique<TTarvexAction>();
  A->Reset();
  A->ActionType = atSearch;
  A->SearchType = Type;
  A->SearchText = Term;
  A->SearchTexts = {Term};
  A->TextEnabled = {true};
  return A;
}

inline std::unique_ptr<TTarvexAction> FindFilesAction() {
  auto A = std::make_unique<TTarvexAction>();
  A->Reset();
  A->ActionType = atFind;
  A->SearchType = stLiteral;
  return A;
}

// A file at Path with Content, its folders made as needed.
inline void Put(const fs::path& Path, const std::string& Content) {
  fs::create_directories(Path.parent_path());
  testsupport::WriteBytes(Path, Content);
}

class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    Prefs.GrepThreadsMin = 2;
    plat::SetMainThreadDispatcher(&Loop);
    Core.EditSetup().OwnerWindow = Owner.Ref();
    Core.EditSetup().ResultsWindow = Panel.Ref();
  }
  ~RunTest() override { plat::SetMainThreadDispatcher(nullptr); }

  // A run the test left going (a guard that timed out, an assertion that returned early) is aborted here, and
  // its threads are waited for before any member they read (the preferences, the loop, the temporary folder,
  // a subclass's own members) is destroyed. Giving up on them, as the controller's destructor does, would leave
  // them reading freed memory.
  void TearDown() override { EndRunThreads(); }
  void EndRunThreads() {
    std::vector<std::shared_ptr<plat::TThread>> Live;
    {
      plat::TLockHold hold(Core.ThreadLock);
      Live.assign(Core.WorkerList().begin(), Core.WorkerList().end());
      Live.insert(Live.end(), Core.ListingThreadList().begin(), Core.ListingThreadList().end());
    }
    if (Live.empty()) return;
    Core.Abort();
    const auto AllFinished = [&] {
      // A worker a test put into the list by hand may never have been started.
      return std::all_of(Live.begin(), Live.end(), [](const auto& T) { return !T->Started() || T->Finished(); });
    };
    // The loop runs meanwhile: a thread may be waiting in a call to the main thread.
    if (!Loop.RunUntil(AllFinished, testsupport::HangGuard(std::chrono::seconds(120)))) {
      // Destroying the fixture now would free what the threads still use.
      std::fprintf(stderr, "a thread of the run did not end after the abort\n");
      std::abort();
    }
  }

  // A file below the temporary folder (folders made as needed).
  void Write(const std::string& Name, const std::string& Content) { Put(Temp.Path() / Name, Content); }
  std::u16string PathOf(const std::string& Name) const { return Temp.Name(Name); }

  // A selection with Folder (below the temporary folder; "" for itself) marked with its subfolders.
  std::unique_ptr<TTarvexFileSelection> Selection(const std::string& Folder = "") {
    auto S = std::make_unique<TTarvexFileSelection>(true, false);
    const std::u16string Path = Folder.empty() ? plat::FileNameToUnicode(Temp.Path().string()) : PathOf(Folder);
    auto* F = dynamic_cast<TFSFolder*>(S->FindPath(Path, true, false, true, true));
    EXPECT_NE(F, nullptr);
    if (F) {
      F->Marked = F->Recurse = true;
      F->UpdateIncluded(true, false, false);
    }
    return S;
  }

  // Compiles and starts the action over the selection, and runs the loop until the run (or every step of a
  // sequence, through NextStep) has finished.
  void Run(const TTarvexAction& Action, TTarvexFileSelection& Sel, TExecutionMode Mode = emPreview) {
    Prepare(Action, Sel);
    Start(Mode);
  }
  // Sets up and compiles the run.
  void Prepare(const TTarvexAction& Action, TTarvexFileSelection& Sel) {
    Core.SetAction(Action);
    Core.SetFileSelection(Sel);
    Core.Compile();
  }
  // Sets up, compiles and starts a preview run without waiting for it.
  void Begin(const TTarvexAction& Action, TTarvexFileSelection& Sel) {
    Prepare(Action, Sel);
    Core.Start(emPreview);
  }
  void Start(TExecutionMode Mode = emPreview) {
    Core.Start(Mode);
    WaitForEnd();
  }
  void WaitForEnd() {
    ASSERT_TRUE(Loop.RunUntil([&] { return Ended; }, testsupport::HangGuard(std::chrono::seconds(60))))
        << "the run did not end";
  }

  // The run's live workers and listing threads, read under the thread lock.
  size_t LiveWorkers() {
    plat::TLockHold hold(Core.ThreadLock);
    return Core.WorkerList().size();
  }
  size_t LiveListings() {
    plat::TLockHold hold(Core.ThreadLock);
    return Core.ListingThreadList().size();
  }

  // The results' errors as (type, text).
  std::vector<std::pair<TTarvexErrorType, std::u16string>> Errors() const {
    std::vector<std::pair<TTarvexErrorType, std::u16string>> E;
    for (int32_t i = 0; i < Core.RunResults()->ErrorCount(); ++i)
      E.emplace_back(Core.RunResults()->GetErrorType(i), Core.RunResults()->GetErrorText(i));
    return E;
  }
  // The source records by file name (relative to the temporary folder).
  std::map<std::u16string, TResultsFileSource*> Sources() const {
    std::map<std::u16string, TResultsFileSource*> M;
    const std::u16string Base = plat::FileNameToUnicode(Temp.Path().string()) + u"/";
    for (TResultsFileSource* F : Core.RunResults()->SourceFiles)
      M[F->FileName.substr(F->FileName.rfind(Base) == 0 ? Base.size() : 0)] = F;
    return M;
  }

  TTarvexSearchPrefsDefaults Prefs;
  TSearchPrefsScope Scope{Prefs};
  testsupport::TTempFolder Temp;
  plat::TEventLoop Loop;
  int Finished = 0;    // WM_RUNFINISHED messages
  int Progress = 0;    // WM_RUNPROGRESS messages
  int Changed = 0;     // WM_RESULTSCHANGED messages
  bool Ended = false;  // the last WM_RUNFINISHED arrived (Running clear)
  std::vector<bool> RunningAtFinish;
  bool StepOnFinish = true;  // the owner calls NextStep while Running is set
  plat::TEndpoint Owner{Loop, [this](plat::TMessageId Msg, intptr_t, intptr_t) -> intptr_t {
                          if (Msg != plat::WM_RUNFINISHED) return 0;
                          ++Finished;
                          RunningAtFinish.push_back(Core.IsRunning());
                          if (Core.IsRunning() && StepOnFinish)
                            Core.NextStep();
                          else
                            Ended = true;
                          return 0;
                        }};
  plat::TEndpoint Panel{Loop, [this](plat::TMessageId Msg, intptr_t, intptr_t) -> intptr_t {
                          if (Msg == plat::WM_RUNPROGRESS) ++Progress;
                          if (Msg == plat::WM_RESULTSCHANGED) ++Changed;
                          return 0;
                        }};
  TTarvexCore Core;
};

}  // namespace runtest
