// Whole runs of the search core for the benchmarks: a temporary tree of small files, a folder selected with
// everything below it, and the action run on an event loop until the controller reports the end.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/TarvexCore.h"
#include "model/TarvexFileSelection.h"
#include "platform/dispatcher.h"
#include "platform/endpoint.h"
#include "platform/eventloop.h"
#include "platform/strings.h"

// A temporary folder (Prefix: the start of its name) removed with the object, filled with Count small files, 100
// per subfolder "d<n>" of Below: file i holds Content(i).
class TBenchFileTree {
 public:
  template <class F>
  TBenchFileTree(const char* Prefix, int Count, const std::filesystem::path& Below, F Content) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(Prefix) + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    for (int i = 0; i < Count; ++i) {
      const std::filesystem::path folder = root_ / Below / ("d" + std::to_string(i / 100));
      if (i % 100 == 0) std::filesystem::create_directories(folder);
      std::ofstream(folder / ("f" + std::to_string(i % 100) + ".txt")) << Content(i);
    }
  }
  ~TBenchFileTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TBenchFileTree(const TBenchFileTree&) = delete;
  TBenchFileTree& operator=(const TBenchFileTree&) = delete;
  const std::filesystem::path& Root() const { return root_; }
  std::u16string PathOf(const std::filesystem::path& Inside = {}) const {
    return plat::FileNameToUnicode((Inside.empty() ? root_ : root_ / Inside).string());
  }

 private:
  std::filesystem::path root_;
};

// Selects Folder in Selection with everything below it.
inline void BenchSelectFolder(TTarvexFileSelection& Selection, const std::u16string& Folder) {
  auto* Top = dynamic_cast<TFSFolder*>(Selection.FindPath(Folder, true, false, true, true));
  Top->Marked = Top->Recurse = true;
  Top->UpdateIncluded(true, false, false);
}

// One run of Action over Selection in Mode on Loop (the main thread's dispatcher): Prepare sees the controller
// just before it starts, Inspect after the run has ended.
template <class P, class I>
void BenchRunOnLoop(plat::TEventLoop& Loop, const TTarvexAction& Action, TTarvexFileSelection& Selection,
                    TExecutionMode Mode, P Prepare, I Inspect) {
  bool ended = false;
  plat::TEndpoint Owner(Loop, [&](plat::TMessageId Msg, intptr_t, intptr_t) -> intptr_t {
    ended = ended || Msg == plat::WM_RUNFINISHED;
    return 0;
  });
  TTarvexCore Core;
  Core.EditSetup().OwnerWindow = Owner.Ref();
  Core.SetAction(Action);
  Core.SetFileSelection(Selection);
  Core.Compile();
  Prepare(Core);
  Core.Start(Mode);
  Loop.RunUntil([&] { return ended; }, std::chrono::minutes(10));
  Inspect(Core);
}

// Runs Action over Folder in Mode (the caller has the preferences in place); Inspect sees the controller after
// the run.
template <class F>
void BenchRunAction(const TTarvexAction& Action, const std::filesystem::path& Folder, TExecutionMode Mode,
                    bool Archives, F Inspect) {
  plat::TEventLoop Loop;
  plat::SetMainThreadDispatcher(&Loop);
  TTarvexCore Core;
  plat::TEndpoint Owner(Loop, [&](plat::TMessageId Msg, intptr_t, intptr_t) -> intptr_t {
    if (Msg == plat::WM_RUNFINISHED) Loop.Quit();
    return 0;
  });
  Core.EditSetup().OwnerWindow = Owner.Ref();
  auto S = std::make_unique<TTarvexFileSelection>(true, false);
  S->SearchArchives = Archives;
  BenchSelectFolder(*S, plat::FileNameToUnicode(Folder.string()));
  Core.SetAction(Action);
  Core.SetFileSelection(*S);
  Core.Compile();
  Core.Start(Mode);
  Loop.Run();
  plat::SetMainThreadDispatcher(nullptr);
  Inspect(Core);
}
