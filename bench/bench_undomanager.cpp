// The undo manager's two hot paths: a change notification looked up in the path trees of a drive holding one
// million records (lookups per second), and a status pass over 100,000 recorded files on disk, each with its
// backup (files per second).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "managers/UndoStatus.h"
#include "model/TarvexFileControl.h"
#include "platform/strings.h"

namespace bench_undomanager {

constexpr int kTreeRecords = 1000000;
constexpr int kTreeFolders = 1000;
constexpr int kPassFiles = 100000;
constexpr int kPassFilesPerAction = 1000;

// The mount table is fixed to a single root entry, so lookups do not depend on the mounts of the
// machine and one drive covers every bench path.
TManagedUndoDrives::TOptions Options() {
  TManagedUndoDrives::TOptions O;
  O.Watch = false;
  O.ReadMountTable = [] {
    plat::TMountEntry Root;
    Root.MountPoint = "/";
    return std::vector<plat::TMountEntry>{Root};
  };
  return O;
}

// Spreads the records evenly, 1,000 files to a folder: I = 123456 gives /bench/d123/f456.txt.
// Values from 0 to kTreeRecords - 1 give distinct paths.
std::u16string TreePath(int I) {
  const std::string P = "/bench/d" + std::to_string(I / (kTreeRecords / kTreeFolders)) + "/f" +
                        std::to_string(I % (kTreeRecords / kTreeFolders)) + ".txt";
  return plat::Utf8ToUtf16(P);
}

void BM_MarkPathInMillionRecordTree(benchmark::State& State) {
  TUndoControls Controls(Options());
  TUndoAction Action;
  std::vector<std::unique_ptr<TUndoFile>> Records;
  Records.reserve(kTreeRecords);
  TManagedUndoDrive* Drive = Controls.Drives.Lookup(u"/bench/x");
  for (int I = 0; I < kTreeRecords; ++I) {
    Records.push_back(std::make_unique<TUndoFile>(&Action));
    // The tree is handed a raw pointer; Records keeps the ownership, so a record has to stay alive
    // while it is indexed.
    Drive->Index(TUndoTree::Target, TreePath(I), Records.back().get());
  }
  std::vector<std::u16string> Probes;
  // The fixed seed makes every run probe the same paths.
  std::mt19937 Random(7);
  // The relative paths are worked out ahead, so the timed loop holds only MarkPath and the step to
  // the next probe.
  for (int I = 0; I < 4096; ++I)
    Probes.emplace_back(Drive->RelativeOf(TreePath(int(Random() % unsigned(kTreeRecords)))));
  size_t Next = 0;
  for (auto _ : State) {
    Drive->MarkPath(Probes[Next]);
    Next = (Next + 1) % Probes.size();
  }
  State.SetItemsProcessed(int64_t(State.iterations()));
  // The records leave the tree before the drive table goes.
  Records.clear();
}
BENCHMARK(BM_MarkPathInMillionRecordTree)->Unit(benchmark::kNanosecond);

void BM_StatusPass(benchmark::State& State) {
  std::string Folder = (std::filesystem::temp_directory_path() / "tvbench-undo.XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so Folder holds the real path from here
  // on.
  if (!::mkdtemp(Folder.data())) {
    State.SkipWithError("no temporary folder");
    return;
  }
  {
    TUndoControls Controls(Options());
    TTarvexUndo History;
    // 100 actions of 1,000 files each make up kPassFiles; with the backups, 200,000 files are
    // written.
    for (int A = 0; A < kPassFiles / kPassFilesPerAction; ++A) {
      const std::string Sub = Folder + "/d" + std::to_string(A);
      std::filesystem::create_directories(Sub);
      auto Action = std::make_unique<TUndoAction>();
      for (int I = 0; I < kPassFilesPerAction; ++I) {
        const std::string Target = Sub + "/f" + std::to_string(I) + ".txt";
        // The temporary stream closes at the end of the statement, so the content is written out
        // before the size and date are read below.
        std::ofstream(Target) << "new";
        std::ofstream(Target + ".bak") << "old";
        TDateTime TD, BD;
        int64_t TS, BS;
        const std::u16string T = plat::FileNameToUnicode(Target), Bk = plat::FileNameToUnicode(Target + ".bak");
        GetFileDateAndSize(T, TD, TS);
        GetFileDateAndSize(Bk, BD, BS);
        Action->AddFile(T, T, Bk, false, true, TS, TD, BS, BD);
      }
      History.AddAction(std::move(Action));
    }
    for (auto _ : State) {
      for (const auto& Action : History.Actions) {
        // Action and file flags are both lowered before each pass, so none starts with statuses
        // still marked current from the pass before. This reset is part of the measured time.
        Action->StatusCurrent = false;
        for (const auto& File : Action->Files) File->StatusCurrent = false;
      }
      for (const auto& Action : History.Actions) CheckStatus(Controls, *Action, UINT64_MAX);
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * kPassFiles);
    // The records go while Controls still exists, and the enclosing block ends both before the
    // folder is removed.
    History.Actions.clear();
  }
  std::filesystem::remove_all(Folder);
}
// A fixed iteration count also spares the costly setup from being repeated while the library looks
// for a suitable count.
BENCHMARK(BM_StatusPass)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_undomanager
