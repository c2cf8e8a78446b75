// The window's sibling tools: where a portable copy is looked for, the start parameters and the moniker name it
// registers under (letter case ignored), the wait for it within a budget, "not installed" at once on this system,
// and the installation into both search modules and the action panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QObject>
#include <set>
#include <string>
#include <vector>

#include "editorservices/DMSearch.h"
#include "editorservices/DMSearchModules.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/SiblingTools.h"
#include "platform/strings.h"

namespace {

using plat::TSiblingTool;
using sibling::TLaunchSeams;

// UTF-8 text compares directly with the narrow string columns of the tables below and can be
// joined into the log entries of TFakeLaunch.
std::string U8(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

TEST(SiblingLauncher, WhereAPortableCopyIsLookedFor) {
  // The order of the list is the order of the search, so the vectors are compared as a whole:
  // first the program's own folder, then folders beside it. For "/apps/tarvex/" the latter lie
  // under "/apps/", the versioned one before the plain one.
  EXPECT_EQ(sibling::PortableCandidates(TSiblingTool::RegexEditor, u"/apps/tarvex/"),
            (std::vector<std::u16string>{u"/apps/tarvex/Mirelo", u"/apps/Mirelo3/Mirelo", u"/apps/Mirelo/Mirelo"}));
  // The generator has no versioned folder.
  EXPECT_EQ(sibling::PortableCandidates(TSiblingTool::RegexGenerator, u"/apps/tarvex/"),
            (std::vector<std::u16string>{u"/apps/tarvex/Sondrix", u"/apps/Sondrix/Sondrix"}));
  // The root has no parent to hold folders beside it, so only the candidate in the root itself
  // remains.
  EXPECT_EQ(sibling::PortableCandidates(TSiblingTool::RegexGenerator, u"/"), std::vector<std::u16string>{u"/Sondrix"});

  struct TCase {
    const char* Name;
    TSiblingTool Tool;
    bool Portable;
    // The files that are pretended to exist. A row decides the outcome by this set alone, so no
    // file has to be created.
    std::set<std::u16string> Files;
    const char* Found;
  };
  const TCase cases[] = {
      {"not portable", TSiblingTool::RegexEditor, false, {u"/a/t/Mirelo"}, ""},
      {"beside the program first",
       TSiblingTool::RegexEditor,
       true,
       {u"/a/t/Mirelo", u"/a/Mirelo3/Mirelo"},
       "/a/t/Mirelo"},
      {"version 3 folder before the plain one",
       TSiblingTool::RegexEditor,
       true,
       {u"/a/Mirelo3/Mirelo", u"/a/Mirelo/Mirelo"},
       "/a/Mirelo3/Mirelo"},
      {"plain folder", TSiblingTool::RegexEditor, true, {u"/a/Mirelo/Mirelo"}, "/a/Mirelo/Mirelo"},
      {"no copy", TSiblingTool::RegexEditor, true, {u"/a/t/Sondrix"}, ""},
      {"generator beside", TSiblingTool::RegexGenerator, true, {u"/a/Sondrix/Sondrix"}, "/a/Sondrix/Sondrix"},
      {"generator not in a versioned folder", TSiblingTool::RegexGenerator, true, {u"/a/Sondrix3/Sondrix"}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The existence check is handed in as a function and answers from the row's set. With "/a/t/"
    // as the program folder, the set {"/a/Mirelo3/Mirelo", "/a/Mirelo/Mirelo"} fails the first
    // candidate and hits the second, which is returned although the third exists too. An empty
    // result means that nothing was found, or that the installation is not portable.
    EXPECT_EQ(U8(sibling::FindPortableProgram(c.Tool, c.Portable, u"/a/t/",
                                              [&](const std::u16string& F) { return c.Files.count(F) > 0; })),
              c.Found);
  }
}

TEST(SiblingLauncher, ParametersAndMonikers) {
  // 4000000123 lies above the largest signed 32-bit number, 2147483647, so the row fails if the
  // number is ever formatted as signed: it would come out negative.
  EXPECT_EQ(U8(sibling::LaunchParameters(4000000123u)), "/rot 4000000123");
  EXPECT_EQ(U8(sibling::MonikerName(TSiblingTool::RegexEditor, 77)), "!Mirelo:77");
  EXPECT_EQ(U8(sibling::MonikerName(TSiblingTool::RegexGenerator, 0)), "!Sondrix:0");
  struct TCase {
    const char16_t* Registered;
    bool Match;
  };
  // Only letter case may differ. "!Mirelo:770" merely begins with the wanted name, so a prefix
  // comparison would take another copy's registration for this one, and the leading "!" belongs to
  // the name as well.
  for (const TCase& c : {TCase{u"!Mirelo:77", true}, TCase{u"!MIRELO:77", true}, TCase{u"!mirelo:77", true},
                         TCase{u"!Mirelo:770", false}, TCase{u"Mirelo:77", false}, TCase{u"!Sondrix:77", false}}) {
    SCOPED_TRACE(U8(c.Registered));
    EXPECT_EQ(sibling::MonikerMatches(c.Registered, u"!Mirelo:77"), c.Match);
  }
}

// A launch over seams that record what happens; the copy registers after RegistersAfter looks (never when < 0).
struct TFakeLaunch {
  // Starts and sleeps in the order they happen. Looks are counted separately in Looks and leave no
  // entry here.
  std::vector<std::string> Log;
  // Looks is raised before it is compared, so RegistersAfter = 2 hides the name from looks 1 and 2
  // and shows it from look 3 on.
  int Looks = 0, RegistersAfter = -1;
  bool Starts = true;
  // The number equals the fixed Tick, as the launcher looks for the number it passed on the
  // command line. The capitals differ from the name it builds, which shows that the result is the
  // spelling found in the list.
  std::u16string Registered = u"!MIRELO:1234";
  // The functions capture this fake by pointer, so it must stay alive and in place as long as the
  // returned seams are used. Fields set before the launch take effect, since they are read only
  // when a seam is called.
  TLaunchSeams Seams() {
    TLaunchSeams s;
    s.Exists = [](const std::u16string& F) { return F == u"/p/t/Mirelo"; };
    s.Start = [this](const std::u16string& Program, const std::u16string& Parameters) {
      Log.push_back("start " + U8(Program) + " " + U8(Parameters));
      return Starts;
    };
    s.RegisteredNames = [this] {
      ++Looks;
      // Two near misses are present at every look: the other tool with the right number and the
      // right tool with another number. A match on only one half of the name would end the wait at
      // the first look.
      std::vector<std::u16string> names = {u"!Sondrix:1234", u"!Mirelo:999"};
      if (RegistersAfter >= 0 && Looks > RegistersAfter) names.push_back(Registered);
      return names;
    };
    s.Sleep = [this](int Ms) { Log.push_back("sleep " + std::to_string(Ms)); };
    // A constant tick makes the number predictable: it appears as "/rot 1234" in the log and as
    // ":1234" in the registered name.
    s.Tick = [] { return 1234u; };
    return s;
  }
};

TEST(SiblingLauncher, WaitsForTheCopyWithinTheBudget) {
  // The defaults allow 100 waits of 50 ms, about 5 seconds in all. The cases below use a small
  // budget of their own.
  EXPECT_EQ(sibling::kRegistrationBudget.Tries, 100);
  EXPECT_EQ(sibling::kRegistrationBudget.IntervalMs, 50);
  // Four tries with 7 ms before each.
  const sibling::TRegistrationBudget budget{4, 7};

  TFakeLaunch found;
  // Each try sleeps first and then looks. The name shows at the third look, so three sleeps are
  // logged and the fourth try is not used.
  found.RegistersAfter = 2;
  EXPECT_EQ(U8(sibling::LaunchPortable(TSiblingTool::RegexEditor, true, u"/p/t/", found.Seams(), budget)),
            "!MIRELO:1234");
  EXPECT_EQ(found.Log, (std::vector<std::string>{"start /p/t/Mirelo /rot 1234", "sleep 7", "sleep 7", "sleep 7"}));

  TFakeLaunch never;
  // An empty name is the result for every kind of failure below; the log and the look count tell
  // the kinds apart.
  EXPECT_EQ(sibling::LaunchPortable(TSiblingTool::RegexEditor, true, u"/p/t/", never.Seams(), budget), u"");
  EXPECT_EQ(never.Log.size(), 5u) << "a start and four waits";
  EXPECT_EQ(never.Looks, 4);

  TFakeLaunch refused;
  refused.Starts = false;
  EXPECT_EQ(sibling::LaunchPortable(TSiblingTool::RegexEditor, true, u"/p/t/", refused.Seams(), budget), u"");
  EXPECT_EQ(refused.Log.size(), 1u) << "no wait for a copy that did not start";

  TFakeLaunch notPortable;
  EXPECT_EQ(sibling::LaunchPortable(TSiblingTool::RegexEditor, false, u"/p/t/", notPortable.Seams(), budget), u"");
  EXPECT_TRUE(notPortable.Log.empty());
}

// The window's tools on this system: nothing is started, every connection fails at once, and the information
// dialogs open over the window.
TEST(SiblingTools, NotInstalledAtOnce) {
  QWidget window;
  TSiblingTools tools(&window);
  std::vector<std::string> log;
  tools.Portable = true;
  tools.ProgramFolder = u"/p/t/";
  // Every file is said to exist, so a null result below cannot come from a copy that was not
  // found.
  tools.Seams.Exists = [](const std::u16string&) { return true; };
  // The seam only records. A wait for a registration would show up as an entry in the log.
  tools.Seams.Sleep = [&](int) { log.push_back("sleep"); };
  // The dialog is replaced by an entry that also checks its parent: "?" would mean that it was
  // opened over something other than this window.
  tools.OnShowMireloAdvert = [&](QWidget* Parent) { log.push_back(Parent == &window ? "mirelo ad" : "?"); };
  tools.OnShowSondrixAdvert = [&](QWidget* Parent) { log.push_back(Parent == &window ? "sondrix ad" : "?"); };
  EXPECT_EQ(tools.LaunchMireloPortable(), nullptr);
  EXPECT_EQ(tools.LaunchSondrixPortable(), nullptr);
  EXPECT_TRUE(log.empty()) << "no copy is started, so none is waited for";
  EXPECT_THROW(tools.NewMireloIntf3()->Connect(), plat::ESiblingToolUnavailable);
  EXPECT_THROW(tools.NewMireloIntf()->Connect(), plat::ESiblingToolUnavailable);
  EXPECT_THROW(tools.NewSondrixIntf()->Connect(), plat::ESiblingToolUnavailable);

  // Through a search module's command: the information once per use, and the module stays unconnected.
  edsvc::TDMSearchEditor module;
  // tools lives on the stack, so the shared pointer gets a deleter that does nothing; the default
  // one would delete a local object. The module is declared after tools and is therefore destroyed
  // before it, which keeps the pointer valid for the module's whole life.
  module.SetSiblingTools(std::shared_ptr<edsvc::ISiblingTools>(&tools, [](edsvc::ISiblingTools*) {}));
  module.SetSearchText(u"x");
  module.ActionMireloExecute();
  module.ActionSondrixExecute();
  // The exact list shows that each command ends in its own information once, and that no sleep
  // came before it.
  EXPECT_EQ(log, (std::vector<std::string>{"mirelo ad", "sondrix ad"}));
  EXPECT_EQ(module.Mirelo.State, 0);
}

// Records which tool was asked for what.
class TAskedTools : public edsvc::TPlatformSiblingTools {
 public:
  std::vector<std::string> Asked;
  // Null stands for "no copy was launched", the same answer the real tools give in the test above.
  std::shared_ptr<edsvc::IMireloIntf3> LaunchMireloPortable() override {
    Asked.push_back("mirelo");
    return nullptr;
  }
  std::shared_ptr<edsvc::ISondrixIntf> LaunchSondrixPortable() override {
    Asked.push_back("sondrix");
    return nullptr;
  }
  // Both overrides are empty so that a command that gets no tool opens no dialog during the test.
  void ShowMireloAdvert() override {}
  void ShowSondrixAdvert() override {}
};

TEST(SiblingTools, InstalledIntoBothSearchModulesAndTheActionPanel) {
  QObject modules;
  // This has to come before the installation, as FindSearchModule looks up by name the modules
  // created here.
  edsvc::CreateSearchModules(&modules);
  TActionPanel panel;
  auto tools = std::make_shared<TAskedTools>();
  InstallSiblingTools(tools, panel.Action());
  for (const char16_t* name : {u"DMSearchEditor", u"DMSearchResults"}) {
    edsvc::TDMSearch* module = edsvc::FindSearchModule(name);
    ASSERT_NE(module, nullptr);
    // The addresses are compared: both modules must share this one object, not hold tools of their
    // own.
    EXPECT_EQ(&module->SiblingTools(), tools.get());
  }
  // One command is enough to show that the panel asks the installed tools, and the single entry
  // shows that it asks for the right one.
  panel.Action()->ActionSondrixExecute();
  EXPECT_EQ(tools->Asked, std::vector<std::string>{"sondrix"});
  // The panel's commands are among those the window shows.
  EXPECT_TRUE(panel.Commands().contains(panel.Action()->ActionMirelo));
  EXPECT_TRUE(panel.Commands().contains(panel.Action()->ActionSondrix));
}

}  // namespace
