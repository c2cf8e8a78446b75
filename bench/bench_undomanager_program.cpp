// The undo manager program from a client's side, and what its clients wait for: round trips of polls and of
// added actions on a history of 1,000 actions (the real program, started from the build's program folder in a
// private runtime folder), and the longest time a status pass over 100,000 files keeps a history's lock (a
// prober takes the lock every millisecond while the status thread works; its longest wait is reported).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "managers/UndoClient.h"
#include "managers/UndoManager.h"
#include "model/TarvexFileControl.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/strings.h"

namespace bench_undomanager_program {

namespace fs = std::filesystem;
constexpr int kHistoryActions = 1000;
constexpr int kPassFiles = 100000;
constexpr int kPassFilesPerAction = 1000;

struct TBenchFolder {
  std::string Path;
  TBenchFolder() {
    Path = (fs::temp_directory_path() / "tvbench-mgr.XXXXXX").string();
    if (!::mkdtemp(Path.data())) Path.clear();
  }
  ~TBenchFolder() {
    std::error_code Ec;
    if (!Path.empty()) fs::remove_all(Path, Ec);
  }
};

std::unique_ptr<TUndoAction> OneFileAction(const std::string& Target) {
  std::ofstream(Target) << "new";
  std::ofstream(Target + ".bak") << "old";
  auto A = std::make_unique<TUndoAction>();
  TDateTime TD, BD;
  int64_t TS, BS;
  const std::u16string T = plat::FileNameToUnicode(Target), B = plat::FileNameToUnicode(Target + ".bak");
  GetFileDateAndSize(T, TD, TS);
  GetFileDateAndSize(B, BD, BS);
  A->AddFile(T, T, B, false, true, TS, TD, BS, BD);
  return A;
}

// A client of the real manager with a history of kHistoryActions actions open; null on failure.
std::unique_ptr<TUndoManagerClient> OpenBigHistory(plat::TEventLoop& Loop, const TBenchFolder& F) {
  ::setenv("XDG_RUNTIME_DIR", (F.Path + "/rt").c_str(), 1);
  fs::create_directories(F.Path + "/rt");
  fs::permissions(F.Path + "/rt", fs::perms::owner_all);
  fs::create_directories(F.Path + "/d");
  TTarvexUndo History;
  for (int I = 0; I < kHistoryActions; ++I) History.AddAction(OneFileAction(F.Path + "/d/f" + std::to_string(I)));
  const std::u16string File = plat::FileNameToUnicode(F.Path + "/h.tvu");
  History.SaveToFile(File);
  TUndoManagerClient::TOptions O;
  O.Start.ProgramFolder = plat::ExtractFilePath(plat::ExecutableFileName());
  auto C = std::make_unique<TUndoManagerClient>(Loop, File, O);
  if (!C->Start() || !C->WaitReady(std::chrono::seconds(10)) || !C->WaitIdle() || !C->History()) return nullptr;
  return C;
}

// Runs Body(client, folder) against a manager holding a history of kHistoryActions actions.
template <class F>
void WithBigHistory(benchmark::State& State, F Body) {
  TBenchFolder Folder;
  plat::TEventLoop Loop;
  auto C = OpenBigHistory(Loop, Folder);
  if (!C) {
    State.SkipWithError("the manager cannot be reached");
    return;
  }
  Body(*C, Folder);
  State.SetItemsProcessed(int64_t(State.iterations()));
}

void BM_PollRoundTrip(benchmark::State& State) {
  WithBigHistory(State, [&](TUndoManagerClient& C, const TBenchFolder&) {
    for (auto _ : State) {
      C.Poll();
      if (!C.WaitIdle()) State.SkipWithError("no answer");
    }
  });
}
BENCHMARK(BM_PollRoundTrip)->Unit(benchmark::kMicrosecond);

// Each added action is saved with the whole history and sent back whole: the cost grows with the history.
void BM_AddActionRoundTrip(benchmark::State& State) {
  WithBigHistory(State, [&](TUndoManagerClient& C, const TBenchFolder& Folder) {
    auto A = OneFileAction(Folder.Path + "/added");
    for (auto _ : State)
      if (!C.AddAction(*A) || !C.WaitIdle()) State.SkipWithError("not added");
  });
}
BENCHMARK(BM_AddActionRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_StatusPassLockHold(benchmark::State& State) {
  TBenchFolder F;
  TManagedUndoDrives::TOptions O;
  O.Watch = false;
  TUndoControls Controls(O);
  TTarvexUndo History;
  std::mutex Lock;
  for (int A = 0; A < kPassFiles / kPassFilesPerAction; ++A) {
    const std::string Sub = F.Path + "/d" + std::to_string(A);
    fs::create_directories(Sub);
    auto Action = std::make_unique<TUndoAction>();
    for (int I = 0; I < kPassFilesPerAction; ++I) {
      auto One = OneFileAction(Sub + "/f" + std::to_string(I) + ".txt");
      TUndoFile& Fl = *One->Files[0];
      Action->AddFile(Fl.SourceFile, Fl.TargetFile, Fl.BackupFile, false, true, Fl.TargetSize, Fl.TargetAge,
                      Fl.BackupSize, Fl.BackupAge);
    }
    History.AddAction(std::move(Action));
  }
  double LongestMs = 0;
  for (auto _ : State) {
    for (const auto& Action : History.Actions) {
      Action->StatusCurrent = false;
      for (const auto& File : Action->Files) File->StatusCurrent = false;
    }
    TUndoHistoryStatusThread Thread(Controls, History, Lock, {});
    Thread.Start();
    for (;;) {
      const auto T0 = std::chrono::steady_clock::now();
      bool Done;
      {
        std::lock_guard Hold(Lock);
        LongestMs = std::max(LongestMs,
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count());
        Done = true;
        for (const auto& Action : History.Actions) Done = Done && Action->StatusCurrent;
      }
      if (Done) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  State.counters["longest_lock_wait_ms"] = LongestMs;
  History.Actions.clear();
}
BENCHMARK(BM_StatusPassLockHold)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace bench_undomanager_program
