// The client's way to a manager program (see ManagerLink.h).
#include "convert/ManagerLink.h"

#include <atomic>
#include <thread>

#include "convert/TarvexConvertPrefs.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/runtimefolder.h"

std::u16string ManagerSocketPath(const std::u16string& Name, const std::u16string& Folder) {
  return (Folder.empty() ? plat::RuntimeFolder() : Folder) + u"/" + Name + u".sock";
}

std::unique_ptr<plat::TMessageLink> ConnectManager(const std::u16string& Name, const TManagerStartOptions& Options) {
  const auto Deadline = std::chrono::steady_clock::now() + Options.Timeout;
  const std::u16string Socket = ManagerSocketPath(Name, Options.RuntimeFolder);
  plat::TSendStatus Status;
  if (auto Link = plat::TMessageLink::Connect(Socket, Status, Options.MaxPayload)) return Link;
  if (Status == plat::TSendStatus::Stranger) return nullptr;

  std::u16string Folder = Options.ProgramFolder;
  if (Folder.empty()) Folder = plat::ExtractFilePath(plat::ExecutableFileName());
  if (!Folder.empty() && Folder.back() != u'/') Folder += u'/';
  std::vector<std::u16string> Argv{Folder + Name, plat::Utf8ToUtf16(kManagerCaller)};
  Argv.insert(Argv.end(), Options.Arguments.begin(), Options.Arguments.end());
  plat::TSpawnOptions Spawn;
  Spawn.WorkingFolder = Folder;
  Spawn.SearchPath = false;
  // A manager we start may find another one running and hand over to it (exit status 0), and that one may quit
  // before we reach it: nobody listens then, so another manager is started. One that failed is not started again
  // (another client may still start one), and the waiting ends at the deadline either way.
  while (std::chrono::steady_clock::now() < Deadline) {
    pid_t Pid;
    try {
      Pid = plat::SpawnProcess(Argv, Spawn);
    } catch (const plat::EProcessError&) {
      return nullptr;
    }
    // The manager outlives most of its clients; a thread of ours reaps it when it ends first and says whether
    // it handed over.
    auto HandedOver = std::make_shared<std::atomic<bool>>(false);
    std::thread([Pid, HandedOver] {
      try {
        if (plat::WaitProcess(Pid) == 0) HandedOver->store(true);
      } catch (const plat::EProcessError&) {
        // Reaped by someone else already: nothing is left to wait for.
      }
    }).detach();
    for (bool StartAgain = false; !StartAgain && std::chrono::steady_clock::now() < Deadline;) {
      // Read before the try: a manager that had handed over when nobody answered leaves nobody behind it.
      StartAgain = HandedOver->load();
      std::this_thread::sleep_for(kManagerConnectRetry);
      if (auto Link = plat::TMessageLink::Connect(Socket, Status, Options.MaxPayload)) return Link;
      if (Status == plat::TSendStatus::Stranger) return nullptr;
    }
  }
  return nullptr;
}

void ReloadConvertPrefs(bool CloseIni) {
  if (!HasSearchPrefs()) return;
  auto* Prefs = dynamic_cast<TTarvexConvertPrefs*>(&SearchPrefs());
  if (!Prefs) return;
  try {
    Prefs->Load();
  } catch (const Exception&) {
    // Unreadable preferences keep the values loaded before; the next reload tries again.
  }
  if (CloseIni) Prefs->CloseIniFile(false);
  InitTempFolder();
}
