// The window's way to the maker's sibling regex tools: the automation proxies, the launcher of a portable copy
// and the tools' information dialogs, installed into both search modules and the action panel.
//
// A portable copy is found beside the program, started with "/rot N" (N the tick count) and then looked for under
// the moniker name "!Mirelo:N" or "!Sondrix:N" (letter case ignored), up to 100 times 50 ms apart. Those decisions
// are pure functions here; the steps that need the automation bridge (starting a copy that could be driven,
// finding its object) are seams. This system has no such bridge: the default seams start nothing, every proxy's
// connection fails at once, and the user sees the tool's information dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editorservices/DMSearchHandoff.h"
#include "platform/siblingtools.h"

class QWidget;
namespace panels {
class TFrameAction;
}

namespace sibling {

// The program files a portable copy may be, in the order they are looked for: beside the program, then (the
// editing tool only) "Mirelo3" and "Mirelo" folders beside the program's folder, or "Sondrix" for the generator.
// ProgramFolder ends with "/".
std::vector<std::u16string> PortableCandidates(plat::TSiblingTool Tool, const std::u16string& ProgramFolder);
// The first candidate that exists; empty when none does or outside portable mode.
std::u16string FindPortableProgram(plat::TSiblingTool Tool, bool Portable, const std::u16string& ProgramFolder,
                                   const std::function<bool(const std::u16string&)>& Exists);
// The start parameters and the name the started copy registers its object under.
std::u16string LaunchParameters(uint32_t Tick);
std::u16string MonikerName(plat::TSiblingTool Tool, uint32_t Tick);
// Whether a registered name is the expected one (letter case ignored).
bool MonikerMatches(const std::u16string& DisplayName, const std::u16string& Expected);

// How long a started copy is given to register its object.
struct TRegistrationBudget {
  int Tries = 100;
  int IntervalMs = 50;
};
inline constexpr TRegistrationBudget kRegistrationBudget{};

// The steps of a portable launch that need the automation bridge.
struct TLaunchSeams {
  std::function<bool(const std::u16string& FileName)> Exists;
  // Starts Program with Parameters; false when it could not be started.
  std::function<bool(const std::u16string& Program, const std::u16string& Parameters)> Start;
  // The registered names at this moment.
  std::function<std::vector<std::u16string>()> RegisteredNames;
  std::function<void(int Milliseconds)> Sleep;
  std::function<uint32_t()> Tick;
};
// The seams of this system: files are looked for, nothing is started.
TLaunchSeams PlatformLaunchSeams();

// The portable launch up to the object: the registered name of the started copy, or empty when the program is not
// portable, no copy lies beside it, it could not be started or it did not register within the budget.
std::u16string LaunchPortable(plat::TSiblingTool Tool, bool Portable, const std::u16string& ProgramFolder,
                              const TLaunchSeams& Seams, const TRegistrationBudget& Budget = kRegistrationBudget);

}  // namespace sibling

// The window's sibling tools. The proxies are the platform's, whose connections fail at once ("not installed").
class TSiblingTools : public edsvc::TPlatformSiblingTools {
 public:
  // Window: the parent of the information dialogs and the window the tools are told about (may be null).
  explicit TSiblingTools(QWidget* Window);
  std::shared_ptr<edsvc::IMireloIntf3> LaunchMireloPortable() override;
  std::shared_ptr<edsvc::ISondrixIntf> LaunchSondrixPortable() override;
  void ShowMireloAdvert() override;
  void ShowSondrixAdvert() override;
  std::u16string ApplicationTitle() override;
  WId MainWindowHandle() override;
  void BringToForeground(WId Window) override;

  // Portable mode and the program's folder (by default the running program's); the launch seams.
  bool Portable;
  std::u16string ProgramFolder;
  sibling::TLaunchSeams Seams;
  // The information dialogs (by default the modal dialogs of FormToolAds.h).
  std::function<void(QWidget*Parent)> OnShowMireloAdvert, OnShowSondrixAdvert;

 private:
  QWidget* window_;
};

// Installs Tools into both search modules (those that exist) and the action panel (when given).
void InstallSiblingTools(const std::shared_ptr<edsvc::ISiblingTools>& Tools, panels::TFrameAction* ActionPanel);
