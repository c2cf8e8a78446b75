// One whole run of the search core for the benchmarks: the action and a folder selected with everything below it,
// run on an event loop of its own until the controller reports the end.
#pragma once

#include <filesystem>
#include <memory>

#include "core/TarvexCore.h"
#include "model/TarvexFileSelection.h"
#include "platform/dispatcher.h"
#include "platform/endpoint.h"
#include "platform/eventloop.h"
#include "platform/strings.h"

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
  Core.OwnerWindow = Owner.Ref();
  auto S = std::make_unique<TTarvexFileSelection>(true, false);
  S->SearchArchives = Archives;
  auto* Top = dynamic_cast<TFSFolder*>(S->FindPath(plat::FileNameToUnicode(Folder.string()), true, false, true, true));
  Top->Marked = Top->Recurse = true;
  Top->UpdateIncluded(true, false, false);
  Core.SetAction(Action);
  Core.SetFileSelection(*S);
  Core.Compile();
  Core.Start(Mode);
  Loop.Run();
  plat::SetMainThreadDispatcher(nullptr);
  Inspect(Core);
}
