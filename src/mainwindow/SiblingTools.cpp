// The window's sibling tools (see SiblingTools.h).
#include "mainwindow/SiblingTools.h"

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <chrono>

#include "editorservices/DMSearch.h"
#include "editorservices/DMSearchModules.h"
#include "mainwindow/FormToolAds.h"
#include "panels/FrameAction.h"
#include "platform/fileinfo.h"
#include "platform/strings.h"
#include "text/AppLocation.h"
#include "text/VQStringTools.h"

namespace sibling {

// Looks for a sibling program near this one, starts it with a tick number and waits until a name
// carrying the same number is registered. The decisions are free functions over plain strings, and
// the steps that touch the system come in through the seams, so LaunchPortable runs the same with
// test functions as with the platform's. TSiblingTools holds the portable flag, the program folder
// and the seams as public members and hands them to LaunchPortable at each launch.
// InstallSiblingTools finally gives one shared tools object to the search modules and the action
// panel.
std::vector<std::u16string> PortableCandidates(plat::TSiblingTool Tool, const std::u16string& ProgramFolder) {
  const std::u16string name = plat::SiblingToolName(Tool);
  // The parent of the program's folder, with its trailing "/".
  std::u16string parent = ProgramFolder;
  // Without this the last slash would be the folder's own: "/opt/app/" becomes "/opt/app", whose
  // last slash is at 4, so the parent is "/opt/".
  if (!parent.empty() && parent.back() == u'/') parent.pop_back();
  const size_t slash = parent.find_last_of(u'/');
  parent = slash == std::u16string::npos ? std::u16string() : parent.substr(0, slash + 1);
  std::vector<std::u16string> out = {ProgramFolder + name};
  // A folder with no slash before its name has no known parent, and only the place beside the
  // program is tried.
  if (parent.empty()) return out;
  // For "/opt/app/" and a tool named T the order is "/opt/app/T", "/opt/T3/T", "/opt/T/T"; the
  // first that exists wins, so the order is also the preference.
  if (Tool == plat::TSiblingTool::RegexEditor) out.push_back(parent + name + u"3/" + name);
  out.push_back(parent + name + u"/" + name);
  return out;
}

std::u16string FindPortableProgram(plat::TSiblingTool Tool, bool Portable, const std::u16string& ProgramFolder,
                                   const std::function<bool(const std::u16string&)>& Exists) {
  // Outside portable mode Exists is not called at all.
  if (!Portable) return {};
  for (const std::u16string& candidate : PortableCandidates(Tool, ProgramFolder))
    if (Exists(candidate)) return candidate;
  return {};
}

std::u16string LaunchParameters(uint32_t Tick) { return u"/rot " + plat::Utf8ToUtf16(std::to_string(Tick)); }

// The tick must be the one given to LaunchParameters: it tells the copy started here from other
// registered copies of the same tool.
std::u16string MonikerName(plat::TSiblingTool Tool, uint32_t Tick) {
  return u"!" + plat::SiblingToolName(Tool) + u":" + plat::Utf8ToUtf16(std::to_string(Tick));
}

bool MonikerMatches(const std::u16string& DisplayName, const std::u16string& Expected) {
  return UnicodeSameText(DisplayName, Expected);
}

TLaunchSeams PlatformLaunchSeams() {
  TLaunchSeams s;
  s.Exists = [](const std::u16string& FileName) { return plat::FileExists(FileName); };
  // A copy that could not be driven would only leave a window behind: nothing is started here.
  s.Start = [](const std::u16string&, const std::u16string&) { return false; };
  // With Start answering false, LaunchPortable returns before it sleeps or asks for names; the
  // remaining seams are filled so that calling them is still valid.
  s.RegisteredNames = [] { return std::vector<std::u16string>(); };
  s.Sleep = [](int Milliseconds) { QThread::msleep(static_cast<unsigned long>(Milliseconds)); };
  s.Tick = [] {
    // The cast keeps the low 32 bits, so the value wraps after about 49.7 days; it serves as a
    // label and not as a measure of time.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  };
  return s;
}

std::u16string LaunchPortable(plat::TSiblingTool Tool, bool Portable, const std::u16string& ProgramFolder,
                              const TLaunchSeams& Seams, const TRegistrationBudget& Budget) {
  const std::u16string program = FindPortableProgram(Tool, Portable, ProgramFolder, Seams.Exists);
  if (program.empty()) return {};
  const uint32_t tick = Seams.Tick();
  // A failed start ends the launch here, without spending the waiting time.
  if (!Seams.Start(program, LaunchParameters(tick))) return {};
  const std::u16string expected = MonikerName(Tool, tick);
  for (int i = 0; i < Budget.Tries; ++i) {
    // The wait comes before each look, since a copy just started needs time to register; with 100
    // tries of 50 ms a launch without success blocks the caller for at least 5 seconds.
    Seams.Sleep(Budget.IntervalMs);
    for (const std::u16string& name : Seams.RegisteredNames())
      if (MonikerMatches(name, expected)) return name;
  }
  return {};
}

}  // namespace sibling

// The defaults are set here and may be replaced through the public members before a launch. The
// leading "::" picks the free functions, because the class has methods of the same names.
TSiblingTools::TSiblingTools(QWidget* Window)
    : Portable(IsRemovableDrive),
      ProgramFolder(AppFolder),
      Seams(sibling::PlatformLaunchSeams()),
      OnShowMireloAdvert(::ShowMireloAdvert),
      OnShowSondrixAdvert(::ShowSondrixAdvert),
      window_(Window) {}

// A registered copy would be driven through the automation bridge, which this system lacks: even a copy found
// by its name gives no object to call.
std::shared_ptr<edsvc::IMireloIntf3> TSiblingTools::LaunchMireloPortable() {
  sibling::LaunchPortable(plat::TSiblingTool::RegexEditor, Portable, ProgramFolder, Seams);
  return nullptr;
}

std::shared_ptr<edsvc::ISondrixIntf> TSiblingTools::LaunchSondrixPortable() {
  sibling::LaunchPortable(plat::TSiblingTool::RegexGenerator, Portable, ProgramFolder, Seams);
  return nullptr;
}

void TSiblingTools::ShowMireloAdvert() {
  if (OnShowMireloAdvert) OnShowMireloAdvert(window_);
}

void TSiblingTools::ShowSondrixAdvert() {
  if (OnShowSondrixAdvert) OnShowSondrixAdvert(window_);
}

std::u16string TSiblingTools::ApplicationTitle() { return QApplication::applicationDisplayName().toStdU16String(); }

// effectiveWinId does not force a native window into being as winId would; without a window the
// handle is 0.
WId TSiblingTools::MainWindowHandle() { return window_ != nullptr ? window_->effectiveWinId() : 0; }

void TSiblingTools::BringToForeground(WId) {
  // The tools' windows belong to other programs: the window manager decides which window is in front.
}

void InstallSiblingTools(const std::shared_ptr<edsvc::ISiblingTools>& Tools, panels::TFrameAction* ActionPanel) {
  // A module that is not found is passed over, and the modules share ownership of the one Tools
  // object with the caller.
  for (const char16_t* name : {u"DMSearchEditor", u"DMSearchResults"})
    if (edsvc::TDMSearch* module = edsvc::FindSearchModule(name)) module->SetSiblingTools(Tools);
  if (ActionPanel != nullptr) ActionPanel->SetSiblingTools(Tools);
}
