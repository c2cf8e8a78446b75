// Handing the search to the sibling regex tools: the tools as the platform reports them (not installed: the
// information only), connecting (portable copy, version 3, version 1, once per module), the calls and arrays each
// version gets, the test data from the editor's scope (the 1,000,000-byte cut, a file sent by name while it is
// unmodified), the edited expression and the generated one taken back, and the variant conversions they use.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>

#include "editorservices/DMSearchFixture.h"
#include "editorservices/DMSearchHandoff.h"
#include "editorservices/DMSearchModules.h"
#include "editorservices/VQEditControl.h"
#include "platform/siblingtools.h"
#include "platform/strings.h"

namespace {

using namespace edsvc;
using dmtest::Act;

std::string U8(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

// An array as the tools see it: each element with its type (i integer, b Boolean, s string).
std::string Render(const QVariantList& Array) {
  std::string out = "[";
  for (const QVariant& v : Array) {
    if (out.size() > 1) out += ' ';
    switch (v.typeId()) {
      case QMetaType::Int: out += "i" + std::to_string(v.toInt()); break;
      case QMetaType::Bool: out += v.toBool() ? "b1" : "b0"; break;
      case QMetaType::QString: out += "s'" + v.toString().toStdString() + "'"; break;
      default: out += "?"; break;
    }
  }
  return out + "]";
}

constexpr WId kMainWindow = 77, kToolWindow = 4242;

// An automation object of either tool that records every call; Connect fails unless Reachable, and every call
// after it fails with FailCalls (the tool was closed).
class TFakeTool : public IMireloIntf3, public ISondrixIntf {
 public:
  TFakeTool(std::vector<std::string>& Log, std::string Name, bool Reachable)
      : log_(Log), name_(std::move(Name)), reachable_(Reachable) {}
  bool FailCalls = false;
  std::u16string TestString;  // the last test string in full (the log has its length)

  void Connect() override {
    Call("Connect");
    if (!reachable_) throw std::runtime_error("cannot be reached");
  }
  void IndicateApp(const std::u16string& Caption, WId Window) override {
    Call("IndicateApp '" + U8(Caption) + "' " + std::to_string(Window));
  }
  void InitAction(const QVariantList& Action) override { Call("InitAction " + Render(Action)); }
  WId GetWindowHandle() override {
    Call("GetWindowHandle");
    return kToolWindow;
  }
  void AllowOptions(const QVariantList& Options) override { Call("AllowOptions " + Render(Options)); }
  void SetTestFile(const std::u16string& FileName) override { Call("SetTestFile '" + U8(FileName) + "'"); }
  void SetTestString(const std::u16string& Text) override {
    TestString = Text;
    Call("SetTestString " + std::to_string(Text.size()));
  }
  void SetOptions(const std::u16string& A, const std::u16string& B, const std::u16string& C,
                  const QVariantList& Options) override {
    Call("SetOptions '" + U8(A) + "' '" + U8(B) + "' '" + U8(C) + "' " + Render(Options));
  }
  void InitFormula(const std::u16string& Formula) override { Call("InitFormula '" + U8(Formula) + "'"); }

 private:
  void Call(const std::string& What) {
    log_.push_back(name_ + " " + What);
    if (FailCalls && What != "Connect") throw std::runtime_error("the tool was closed");
  }
  std::vector<std::string>& log_;
  std::string name_;
  bool reachable_;
};

// The automation layer over fake tools: which ways of connecting work is set per test.
class TFakeSiblingTools : public ISiblingTools {
 public:
  bool MireloPortable = false, Mirelo3 = false, Mirelo1 = false, SondrixPortable = false, Sondrix = false;
  std::vector<std::string> Log;
  // The objects handed out (the proxies are owned by the module).
  TFakeTool *V1 = nullptr, *V3 = nullptr, *Generator = nullptr;
  std::shared_ptr<TFakeTool> Portable, GeneratorPortable;

  std::unique_ptr<IMireloIntf> NewMireloIntf() override {
    auto t = std::make_unique<TFakeTool>(Log, "v1", Mirelo1);
    V1 = t.get();
    return t;
  }
  std::unique_ptr<IMireloIntf3> NewMireloIntf3() override {
    auto t = std::make_unique<TFakeTool>(Log, "v3", Mirelo3);
    V3 = t.get();
    return t;
  }
  std::unique_ptr<ISondrixIntf> NewSondrixIntf() override {
    auto t = std::make_unique<TFakeTool>(Log, "gen", Sondrix);
    Generator = t.get();
    return t;
  }
  std::shared_ptr<IMireloIntf3> LaunchMireloPortable() override {
    Log.push_back("LaunchMireloPortable");
    if (MireloPortable) Portable = std::make_shared<TFakeTool>(Log, "portable", true);
    return MireloPortable ? Portable : nullptr;
  }
  std::shared_ptr<ISondrixIntf> LaunchSondrixPortable() override {
    Log.push_back("LaunchSondrixPortable");
    if (SondrixPortable) GeneratorPortable = std::make_shared<TFakeTool>(Log, "genportable", true);
    return SondrixPortable ? GeneratorPortable : nullptr;
  }
  void ShowMireloAdvert() override { Log.push_back("MireloAdvert"); }
  void ShowSondrixAdvert() override { Log.push_back("SondrixAdvert"); }
  std::u16string ApplicationTitle() override { return u"Tarvex"; }
  WId MainWindowHandle() override { return kMainWindow; }
  void BringToForeground(WId Window) override { Log.push_back("Foreground " + std::to_string(Window)); }
};

using TLog = std::vector<std::string>;

class DMSearchHandoff : public ::testing::Test {
 protected:
  std::unique_ptr<dmtest::TCodeWindow> Code;
  TDMSearchEditor M;
  dmtest::TMessengers Msg{M};
  std::shared_ptr<TFakeSiblingTools> Tools = std::make_shared<TFakeSiblingTools>();
  std::vector<std::string> Errors;

  DMSearchHandoff() {
    M.SetSiblingTools(Tools);
    M.OnError = [this](const std::exception& e) { Errors.emplace_back(e.what()); };
  }
  void Open(std::string_view Text) {
    Code = std::make_unique<dmtest::TCodeWindow>(Text);
    M.SetView(std::make_shared<TViewSearchTarget>(&Code->View));
  }
  // The log of one run of an action, emptied first.
  TLog Run(const char* Action) {
    Tools->Log.clear();
    Act(M, Action)->trigger();
    return Tools->Log;
  }
  // The calls after connecting that carry the test data (none, a file or a string).
  std::string TestData(const char* Action = "ActionMirelo") {
    std::string out;
    for (const std::string& call : Run(Action))
      if (call.find("SetTest") != std::string::npos) out += (out.empty() ? "" : "; ") + call;
    return out.empty() ? "-" : out;
  }
};

// Without the tools the platform layer offers no portable copy and no connection: the user gets the tool's
// information, nothing else changes, and the next use asks again.
TEST_F(DMSearchHandoff, NotInstalledShowsOnlyTheInformation) {
  EXPECT_FALSE(plat::SiblingToolInstalled(plat::TSiblingTool::RegexEditor));
  EXPECT_FALSE(plat::SiblingToolInstalled(plat::TSiblingTool::RegexGenerator));
  EXPECT_FALSE(plat::LaunchPortableSiblingTool(plat::TSiblingTool::RegexEditor));
  EXPECT_THROW(plat::ConnectSiblingTool(plat::TSiblingTool::RegexEditor, 3), plat::ESiblingToolUnavailable);

  auto messenger = std::make_unique<dmtest::TFakeMessenger>();
  dmtest::TFakeMessenger* shown = messenger.get();
  M.SetSiblingTools(std::make_shared<TPlatformSiblingTools>(std::move(messenger)));
  Open("find a.b here\n");
  M.SetSearchText(u"a.b");
  M.SetReplacementText(u"x");
  M.Opt.OptDotAll = true;
  const TSearchOptions options = M.Opt;
  const size_t history = M.History->Count();

  Act(M, "ActionMirelo")->trigger();
  Act(M, "ActionMirelo")->trigger();
  Act(M, "ActionSondrix")->trigger();
  EXPECT_EQ(shown->Shown, (std::vector<std::u16string>{TPlatformSiblingTools::MireloAdvertText(),
                                                       TPlatformSiblingTools::MireloAdvertText(),
                                                       TPlatformSiblingTools::SondrixAdvertText()}));
  EXPECT_NE(U8(TPlatformSiblingTools::MireloAdvertText()).find("not installed"), std::string::npos);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(M.Mirelo.State, 0);
  EXPECT_EQ(M.Sondrix.State, 0);
  EXPECT_EQ(M.SearchText, u"a.b");
  EXPECT_EQ(M.ReplacementText, u"x");
  EXPECT_EQ(M.Opt, options);
  EXPECT_EQ(M.History->Count(), history);
  EXPECT_FALSE(Code->View.IDE().HasSelection());
  EXPECT_FALSE(Code->Buffer->Modified);
}

// The ways of connecting, in order, and the state each leaves; a connected tool is not connected again, also
// when it has been closed since, while one that could not be reached is tried again.
TEST_F(DMSearchHandoff, ConnectingFallsBackInOrderAndHappensOnce) {
  struct TCase {
    const char* Name;
    bool Portable, V3, V1;
    int State;
    TLog Connecting;  // the calls up to the first one that hands over
    bool TriedAgain;
  };
  const TCase cases[] = {
      {"portable copy", true, true, true, -3, {"LaunchMireloPortable"}, false},
      {"version 3", false, true, true, 3, {"LaunchMireloPortable", "v3 Connect"}, false},
      {"version 1", false, false, true, 1, {"LaunchMireloPortable", "v3 Connect", "v1 Connect"}, false},
      {"none", false, false, false, 0, {"LaunchMireloPortable", "v3 Connect", "v1 Connect", "MireloAdvert"}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDMSearchEditor m;
    auto tools = std::make_shared<TFakeSiblingTools>();
    tools->MireloPortable = c.Portable;
    tools->Mirelo3 = c.V3;
    tools->Mirelo1 = c.V1;
    m.SetSiblingTools(tools);
    m.SetSearchText(u"x");
    Act(m, "ActionMirelo")->trigger();
    EXPECT_EQ(m.Mirelo.State, c.State);
    const TLog first(tools->Log.begin(), tools->Log.begin() + std::min(tools->Log.size(), c.Connecting.size()));
    EXPECT_EQ(first, c.Connecting);
    if (c.State == 0) {
      EXPECT_EQ(tools->Log.size(), c.Connecting.size()) << "nothing is handed over";
    }

    tools->Log.clear();
    Act(m, "ActionMirelo")->trigger();
    const bool connectedAgain = std::any_of(tools->Log.begin(), tools->Log.end(), [](const std::string& s) {
      return s == "LaunchMireloPortable" || s.ends_with("Connect");
    });
    EXPECT_EQ(connectedAgain, c.TriedAgain);
    EXPECT_EQ(m.Mirelo.State, c.State);
  }
}

// What each version receives, in order: the escaped literal or the expression as it is, the replacement and the
// two options; version 1 gets no options and no test data.
TEST_F(DMSearchHandoff, EachVersionGetsItsCallsAndArrays) {
  Open("one a.b two\n");
  M.SetSearchText(u"a.b");
  M.SetReplacementText(u"[$0]");
  M.Opt.OptDotAll = true;
  const std::string v3Array = "[i3 i1 s'a\\.b' s'[$0]' b1 b1 b1 b0 i0 s'velmora' s'velmora' i0 s'']";
  for (int version : {-3, 3}) {
    SCOPED_TRACE(version);
    TDMSearchEditor m;
    auto tools = std::make_shared<TFakeSiblingTools>();
    (version == -3 ? tools->MireloPortable : tools->Mirelo3) = true;
    m.SetSiblingTools(tools);
    m.SetView(std::make_shared<TViewSearchTarget>(&Code->View));
    m.SetSearchText(u"a.b");
    m.SetReplacementText(u"[$0]");
    m.Opt.OptDotAll = true;
    Act(m, "ActionMirelo")->trigger();
    const std::string who = version == -3 ? "portable " : "v3 ";
    TLog expected = {who + "IndicateApp 'Tarvex' 77", who + "AllowOptions [b1 b1 b0 b0 b0 b0]",
                     who + "SetTestString 12",        who + "InitAction " + v3Array,
                     who + "GetWindowHandle",         "Foreground 4242"};
    const TLog log(tools->Log.end() - std::min<std::ptrdiff_t>(tools->Log.size(), expected.size()), tools->Log.end());
    EXPECT_EQ(log, expected);
  }

  Tools->Mirelo1 = true;
  Run("ActionMirelo");
  ASSERT_EQ(M.Mirelo.State, 1);
  EXPECT_EQ(Run("ActionMirelo"),
            (TLog{"v1 IndicateApp 'Tarvex' 77", "v1 InitAction [i1 i1 s'a\\.b' s'[$0]' b1 b1 b1 i0 s'']",
                  "v1 GetWindowHandle", "Foreground 4242"}));

  // The expression: a literal escaped so that it matches exactly its text, a regex as it stands; element 5
  // is the inverse of the case option.
  struct TText {
    std::u16string Search;
    bool Regex, Case;
    std::string Sent;
  };
  for (const TText& t :
       {TText{u"a.b", false, false, "s'a\\.b' s'[$0]' b1 b1"},
        TText{u"(1+1)*[x]?", false, true, "s'\\(1\\+1\\)\\*\\[x\\]\\?' s'[$0]' b1 b0"},
        TText{u"a.b", true, true, "s'a.b' s'[$0]' b1 b0"}, TText{u"", false, false, "s'' s'[$0]' b1 b1"}}) {
    SCOPED_TRACE(U8(t.Search));
    M.SetSearchText(t.Search);
    M.Opt.OptRegex = t.Regex;
    M.Opt.OptCase = t.Case;
    const TLog log = Run("ActionMirelo");
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1], "v1 InitAction [i1 i1 " + t.Sent + " b1 i0 s'']");
  }
}

// The version-3 tool tests on the scope a search from its start would cover: the selection only with the
// Selection option, at most 1,000,000 bytes cut on a character boundary, and an unmodified file by its name.
TEST_F(DMSearchHandoff, TestDataFollowsTheScope) {
  Tools->Mirelo3 = true;
  Open("alpha\nbeta\ngamma\n");
  M.SetSearchText(u"a");
  EXPECT_EQ(TestData(), "v3 SetTestString 17");
  EXPECT_EQ(Tools->V3->TestString, u"alpha\nbeta\ngamma\n");

  Code->View.IDE().SelectOffsets(false, 6, 10);
  EXPECT_EQ(TestData(), "v3 SetTestString 17") << "a selection without the option is not the scope";
  M.Opt.OptSelection = true;
  Code->View.IDE().SelectOffsets(false, 6, 10);
  EXPECT_EQ(TestData(), "v3 SetTestString 4");
  EXPECT_EQ(Tools->V3->TestString, u"beta");
  // With Lines the whole lines the selection touches are the scope.
  M.Opt.OptLines = true;
  Code->View.IDE().SelectOffsets(false, 7, 8);
  EXPECT_EQ(TestData(), "v3 SetTestString 4");
  EXPECT_EQ(Tools->V3->TestString, u"beta");
  M.Opt.OptLines = false;
  M.Opt.OptSelection = false;

  // The hexadecimal editor's scope is its bytes.
  dmtest::THexWindow hex(std::string("AB\0CD", 5));
  M.SetView(std::make_shared<TViewSearchTarget>(&hex.View));
  EXPECT_EQ(TestData(), "v3 SetTestString 5");

  Open("");
  EXPECT_EQ(TestData(), "-") << "an empty scope sends nothing";

  // 3,000,000 bytes: the first 1,000,000 as text.
  std::string big;
  while (big.size() < 3000000) big += std::string(99, 'x') + "\n";
  Open(big);
  EXPECT_EQ(TestData(), "v3 SetTestString 1000000");
  EXPECT_EQ(Tools->V3->TestString, plat::Utf8ToUtf16(big.substr(0, 1000000)));

  // A two-byte character across the cut stays out whole.
  std::string straddle = std::string(999999, 'y') + "\xC3\xA9" + std::string(10, 'z');
  Open(straddle);
  EXPECT_EQ(TestData(), "v3 SetTestString 999999");
}

TEST_F(DMSearchHandoff, AnUnmodifiedFileIsSentByName) {
  Tools->Mirelo3 = true;
  QTemporaryDir dir;
  const std::string name = dir.filePath("ten.txt").toStdString();
  std::string content;
  while (content.size() < 10000) content += "line of text " + std::to_string(content.size()) + "\n";
  content.resize(10000);
  std::ofstream(name, std::ios::binary) << content;

  TUndoBase undo;
  TVQFileEditorControl control;
  control.resize(400, 200);
  control.SetUndo(&undo);
  control.LoadFromFile(plat::FileNameToUnicode(name));
  control.show();
  QApplication::processEvents();
  M.SetView(std::make_shared<TViewSearchTarget>(&control));
  M.SetSearchText(u"text");

  EXPECT_EQ(TestData(), "v3 SetTestFile '" + name + "'");
  // A selection made the scope: its text.
  M.Opt.OptSelection = true;
  control.LinearEditor()->SelectOffsets(false, 0, 4);
  EXPECT_EQ(TestData(), "v3 SetTestString 4");
  M.Opt.OptSelection = false;
  // After one edit the file no longer holds what the editor shows: the text goes instead.
  control.LinearEditor()->SelectOffsets(false, 0, 0);
  control.LinearEditor()->SetCaretOffset(0);
  control.TextEditor()->InsertTypedCharWide(u'Q');
  EXPECT_EQ(TestData(), "v3 SetTestString 10001");
  EXPECT_EQ(Tools->V3->TestString.substr(0, 5), u"Qline");
}

// The edited expression comes back from any of the three objects: texts, Regex on, DotAll and the inverse of
// the case-insensitive flag; the module refreshes its actions.
TEST_F(DMSearchHandoff, TheEditedExpressionComesBack) {
  struct TCase {
    const char* Name;
    bool Portable, V3;
    QVariant DotAll, Insensitive;
    bool WantDotAll, WantCase;
  };
  const TCase cases[] = {
      {"portable", true, true, true, false, true, true},
      {"version 3", false, true, false, true, false, false},
      {"version 1", false, false, QStringLiteral("True"), 0, true, true},
      {"numbers", false, true, 1, QStringLiteral("-1"), true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDMSearchEditor m;
    auto tools = std::make_shared<TFakeSiblingTools>();
    tools->MireloPortable = c.Portable;
    tools->Mirelo3 = c.V3;
    tools->Mirelo1 = true;
    m.SetSiblingTools(tools);
    m.SetSearchText(u"plain");
    m.Opt.OptCase = !c.WantCase;
    m.Opt.OptDotAll = !c.WantDotAll;
    Act(m, "ActionMirelo")->trigger();
    IMireloIntf* from = c.Portable ? static_cast<IMireloIntf*>(tools->Portable.get())
                        : c.V3     ? static_cast<IMireloIntf*>(tools->V3)
                                   : static_cast<IMireloIntf*>(tools->V1);
    ASSERT_TRUE(from->OnFinishAction);
    from->OnFinishAction({3, 1, QStringLiteral("\\d+\\.\\d+"), QStringLiteral("<$0>"), c.DotAll, c.Insensitive, true,
                          false, 0, QStringLiteral("velmora"), QStringLiteral("velmora"), 0, QString()});
    EXPECT_EQ(m.SearchText, u"\\d+\\.\\d+");
    EXPECT_EQ(m.ReplacementText, u"<$0>");
    EXPECT_TRUE(m.Opt.OptRegex);
    EXPECT_EQ(m.Opt.OptDotAll, c.WantDotAll);
    EXPECT_EQ(m.Opt.OptCase, c.WantCase);
    EXPECT_TRUE(Act(m, "ActionOptionRegex")->isChecked());
    EXPECT_FALSE(Act(m, "ActionFindPrev")->isEnabled()) << "a regex has no previous-match commands";
  }
}

// An element that cannot be read ends the answer with an error to the user; what was set before it stays.
TEST_F(DMSearchHandoff, AnUnreadableAnswerStopsWhereItFails) {
  Tools->Mirelo3 = true;
  M.SetSearchText(u"old");
  M.SetReplacementText(u"old replacement");
  M.Opt.OptDotAll = true;
  Run("ActionMirelo");
  Tools->V3->OnFinishAction(
      {3, 1, QStringLiteral("new"), QStringLiteral("new replacement"), QStringLiteral("maybe"), false});
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("Boolean"), std::string::npos);
  EXPECT_EQ(M.SearchText, u"new");
  EXPECT_EQ(M.ReplacementText, u"new replacement");
  EXPECT_TRUE(M.Opt.OptRegex);
  EXPECT_TRUE(M.Opt.OptDotAll);
  EXPECT_FALSE(M.Opt.OptCase);

  Errors.clear();
  Tools->V3->OnFinishAction({3, 1});
  ASSERT_EQ(Errors.size(), 1u) << "too short an array";
  EXPECT_EQ(M.SearchText, u"new");
}

// The generator gets the texts and options, and the formula it returned last (empty the first time), never the
// search text; its answer sets the search like the editing tool's, and its formula is kept.
TEST_F(DMSearchHandoff, TheGeneratorGetsItsFormulaBack) {
  for (bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable" : "connected");
    TDMSearchEditor m;
    auto tools = std::make_shared<TFakeSiblingTools>();
    (portable ? tools->SondrixPortable : tools->Sondrix) = true;
    m.SetSiblingTools(tools);
    m.SetSearchText(u"secret search");
    m.Opt.OptDotAll = true;
    m.Opt.OptCase = true;
    Act(m, "ActionSondrix")->trigger();
    EXPECT_EQ(m.Sondrix.State, portable ? -1 : 1);
    const std::string who = portable ? "genportable " : "gen ";
    const TLog handOver = {who + "IndicateApp 'Tarvex' 77", who + "SetOptions 'asis' 'velmora' 'velmora' [i1 i1 i2 i0]",
                           who + "InitFormula ''", who + "GetWindowHandle", "Foreground 4242"};
    TLog expected = {"LaunchSondrixPortable"};
    if (!portable) expected.push_back("gen Connect");
    expected.insert(expected.end(), handOver.begin(), handOver.end());
    EXPECT_EQ(tools->Log, expected);

    ISondrixIntf* from = portable ? static_cast<ISondrixIntf*>(tools->GeneratorPortable.get()) : tools->Generator;
    from->OnFinishRegex(u"[a-z]+", u"X", {false, true}, u"letters, one or more");
    EXPECT_EQ(m.SearchText, u"[a-z]+");
    EXPECT_EQ(m.ReplacementText, u"X");
    EXPECT_TRUE(m.Opt.OptRegex);
    EXPECT_FALSE(m.Opt.OptDotAll);
    EXPECT_FALSE(m.Opt.OptCase);
    EXPECT_EQ(m.SondrixFormula, u"letters, one or more");

    tools->Log.clear();
    Act(m, "ActionSondrix")->trigger();
    TLog again = handOver;
    again[2] = who + "InitFormula 'letters, one or more'";
    EXPECT_EQ(tools->Log, again);
  }
  Tools->Sondrix = false;
  EXPECT_EQ(Run("ActionSondrix"), (TLog{"LaunchSondrixPortable", "gen Connect", "SondrixAdvert"}));
}

// A tool closed after connecting: the failing call reaches the user as an error, and the module stays connected.
TEST_F(DMSearchHandoff, ErrorsAfterConnectingReachTheUser) {
  Tools->Mirelo3 = true;
  M.SetSearchText(u"x");
  Run("ActionMirelo");
  Tools->V3->FailCalls = true;
  EXPECT_EQ(Run("ActionMirelo"), TLog{"v3 IndicateApp 'Tarvex' 77"});
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "the tool was closed");
  EXPECT_EQ(M.Mirelo.State, 3);
  EXPECT_EQ(M.SearchText, u"x");
}

TEST(SiblingToolVariants, ConversionsOfReturnedElements) {
  struct TText {
    QVariant Value;
    const char* Text;  // null: raises
  };
  for (const TText& t : {TText{QStringLiteral("a\\b"), "a\\b"}, TText{QVariant(), ""}, TText{QString(), ""},
                         TText{42, "42"}, TText{qlonglong(-7), "-7"}, TText{true, "True"}, TText{2.5, "2.5"},
                         TText{QVariantList{1}, nullptr}, TText{QVariant::fromValue(nullptr), nullptr}}) {
    SCOPED_TRACE(t.Value.typeName() ? t.Value.typeName() : "invalid");
    if (t.Text)
      EXPECT_EQ(U8(VariantToText(t.Value)), t.Text);
    else
      EXPECT_THROW(VariantToText(t.Value), EVariantError);
  }
  struct TBool {
    QVariant Value;
    int Result;  // -1: raises
  };
  for (const TBool& b : {TBool{true, 1}, TBool{false, 0}, TBool{0, 0}, TBool{-1, 1}, TBool{0.0, 0}, TBool{0.5, 1},
                         TBool{QStringLiteral("tRuE"), 1}, TBool{QStringLiteral(" False "), 0},
                         TBool{QStringLiteral("0"), 0}, TBool{QStringLiteral("-1"), 1}, TBool{QVariant(), 0},
                         TBool{QStringLiteral("yes"), -1}, TBool{QStringLiteral(""), -1}, TBool{QVariantList{}, -1}}) {
    SCOPED_TRACE(b.Value.toString().toStdString());
    if (b.Result >= 0)
      EXPECT_EQ(VariantToBoolean(b.Value), b.Result == 1);
    else
      EXPECT_THROW(VariantToBoolean(b.Value), EVariantError);
  }
  EXPECT_THROW(VariantElement({1, 2}, 2), EVariantError);
  EXPECT_THROW(VariantElement({1, 2}, -1), EVariantError);
}

}  // namespace
