// The search modules on real editor controls: found by name, the commands on the file, string, hex and code
// controls, the actions following the control's selection, read-only state and model, the incremental search
// typed in a search combo and forgotten when the caret moves, Enter in the combo, the focus choosing the control
// that is searched, errors shown over the control, the settings sections, and controls or modules that go first.
#include "editorservices/SearchControlLink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <fstream>
#include <memory>
#include <string>

#include "editorservices/DMSearchFixture.h"
#include "editorservices/DMSearchModules.h"
#include "editorservices/VQEditControl.h"
#include "platform/strings.h"
#include "text/MemIniFile.h"

namespace {

using namespace edsvc;
using dmtest::Act;

// The three modules under their names, with fake messengers in the editor module.
struct TModules {
  TModules() {
    CreateSearchModules(&Owner);
    M = FindSearchModule(u"DMSearchEditor");
    Msg = std::make_unique<dmtest::TMessengers>(*M);
  }
  QObject Owner;
  TDMSearch* M = nullptr;
  std::unique_ptr<dmtest::TMessengers> Msg;
};

// Buffer offsets per character: the string control holds UTF-16, the files here are single-byte text.
int64_t Unit(const TVQCustomEditorControl& C) {
  const TVQEditDataFormat f = C.GetData()->DataFormat;
  return f == dfUtf16LE || f == dfUtf16BE ? 2 : 1;
}

// The selection of a control's model in characters as "start-end" (lower first), "-" without one.
std::string Sel(const TVQCustomEditorControl& C) {
  TVQLinearEditor* e = C.LinearEditor();
  if (!e->HasSelection()) return "-";
  int64_t a = e->GetSelectionStartOffset() / Unit(C), b = e->GetSelectionEndOffset() / Unit(C);
  if (a > b) std::swap(a, b);
  return std::to_string(a) + "-" + std::to_string(b);
}

// The caret before character Index.
void Caret(const TVQCustomEditorControl& C, int64_t Index) { C.LinearEditor()->SetCaretOffset(Index * Unit(C)); }

// A window with a search combo above a control.
template <class TControl>
struct TPanel {
  TPanel() {
    auto* layout = new QVBoxLayout(&Window);
    Combo = new QComboBox(&Window);
    Control = new TControl(&Window);
    layout->addWidget(Combo);
    layout->addWidget(Control);
    Window.resize(500, 300);
  }
  void Show() {
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  }
  QWidget Window;
  QComboBox* Combo;
  TControl* Control;
};

class SearchControlLink : public ::testing::Test {
 protected:
  TModules Mods;
  TDMSearch& M = *Mods.M;
  QTemporaryDir Dir;

  std::u16string File(const std::string& Content) {
    const std::string name = Dir.filePath("f.txt").toStdString();
    std::ofstream(name, std::ios::binary) << Content;
    return plat::FileNameToUnicode(name);
  }
};

TEST_F(SearchControlLink, TheModuleFoundByNameSearchesTheFileControlAsTextAndAsBytes) {
  TVQFileEditorControl c;
  c.resize(400, 200);
  c.LoadFromFile(File("cat dog cat\nbird cat\n"));
  TSearchControlLink link(u"dmsearcheditor", c);
  ASSERT_EQ(link.Module(), &M);
  EXPECT_TRUE(link.Active());
  M.SetSearchText(u"cat");
  std::string seen;
  for (int i = 0; i < 4; ++i) {
    M.ActionFindNext->trigger();
    seen += Sel(c) + " ";
  }
  EXPECT_EQ(seen, "0-3 8-11 17-20 17-20 ");  // the last one found nothing and kept the match
  EXPECT_EQ(M.FlashAction, M.ActionFindNext);
  M.ActionCount->trigger();
  ASSERT_EQ(Mods.Msg->Count->Shown.size(), 1U);
  EXPECT_EQ(Mods.Msg->Count->Shown[0], u"The text you are searching for was found 3 times.");

  // As bytes: lines make no sense and the search runs over the hex model.
  EXPECT_TRUE(M.ActionOptionLines->isEnabled());
  c.SetHexEditor(true);
  EXPECT_FALSE(M.ActionOptionLines->isEnabled());
  EXPECT_EQ(M.Editor, nullptr);  // the range into the text model ended with it
  c.LinearEditor()->SetCaretOffset(0);
  M.SetSearchText(u"bird");
  M.ActionFindNext->trigger();
  EXPECT_EQ(Sel(c), "12-16");
  c.SetHexEditor(false);
  EXPECT_TRUE(M.ActionOptionLines->isEnabled());
}

TEST_F(SearchControlLink, ActionsFollowTheReadOnlyStateTheSelectionAndTheModel) {
  TVQCodeEditorControl c;
  c.resize(400, 200);
  c.show();  // selection changes are told by a shown window
  c.LoadFromFile(File("alpha\nbeta\nalpha\n"));
  TSearchControlLink link(M, c);
  M.SetSearchText(u"alpha");
  EXPECT_TRUE(M.ActionReplaceAll->isEnabled());
  EXPECT_TRUE(M.ActionFold->isEnabled());  // a code model can fold to the matches
  c.SetReadOnly(true);
  EXPECT_FALSE(M.ActionReplaceAll->isEnabled());
  EXPECT_FALSE(M.ActionCutMatches->isEnabled());
  c.SetReadOnly(false);
  EXPECT_TRUE(M.ActionReplaceAll->isEnabled());

  EXPECT_FALSE(M.ActionOptionSelection->isEnabled());
  c.LinearEditor()->SelectOffsets(false, 0, 8);
  EXPECT_TRUE(M.ActionOptionSelection->isEnabled());
  QTest::keyClick(&c, Qt::Key_Right);  // the user ends the selection
  EXPECT_FALSE(c.LinearEditor()->HasSelection());
  EXPECT_FALSE(M.ActionOptionSelection->isEnabled());

  // Folded to the lines holding matches; another document ends it, and Fold then folds afresh.
  M.ActionFold->trigger();
  ASSERT_TRUE(M.FoldActive);
  EXPECT_EQ(c.CodeEditor()->FoldingMode, 0);
  c.LoadFromFile(File("x\nalpha\n"));
  EXPECT_FALSE(M.FoldActive);
  EXPECT_EQ(c.CodeEditor()->FoldingMode, 1);  // the model's own folding is back
  EXPECT_FALSE(M.ActionFold->isChecked());
  M.ActionFold->trigger();
  EXPECT_TRUE(M.FoldActive);
}

TEST_F(SearchControlLink, IncrementalTypingInTheComboAndACaretMoveThatForgetsIt) {
  TPanel<TVQStringEditorControl> p;
  p.Control->SetText(u"one two three two");
  TSearchControlLink link(M, *p.Control);
  link.BindSearchCombo(p.Combo);
  p.Show();
  M.ActionIncremental->trigger();
  ASSERT_TRUE(M.Incremental);
  std::string seen;
  for (const char* k : {"t", "w", "o"}) {
    QTest::keyClicks(p.Combo, k);
    seen += Sel(*p.Control) + " ";
  }
  EXPECT_EQ(seen, "4-5 4-6 4-7 ");  // the match grows where it is
  EXPECT_FALSE(M.VisitedTexts.empty());
  // Enter shows nothing new while the incremental search already shows the match.
  QTest::keyClick(p.Combo, Qt::Key_Return);
  EXPECT_EQ(Sel(*p.Control), "4-7");
  EXPECT_EQ(M.History->Count(), 0);

  // The user moves the caret: the texts tried so far are forgotten, and typing on searches from there.
  p.Control->setFocus();
  QTest::keyClick(p.Control, Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(M.VisitedTexts.empty());
  EXPECT_EQ(M.StartSelection, nullptr);
  Caret(*p.Control, 8);
  EXPECT_TRUE(M.VisitedTexts.empty());
  p.Combo->setFocus();
  QTest::keyClick(p.Combo, Qt::Key_Backspace);
  EXPECT_EQ(Sel(*p.Control), "14-16");  // "tw" found from the caret on, not back at the first match
}

TEST_F(SearchControlLink, EnterInTheComboRunsFindNextAndTheInstantSearchKeysWorkInTheControl) {
  TPanel<TVQStringEditorControl> p;
  p.Control->SetText(u"alpha beta alpha gamma alpha");
  TSearchControlLink link(M, *p.Control);
  link.BindSearchCombo(p.Combo);
  p.Show();
  p.Combo->setFocus();
  QTest::keyClicks(p.Combo, "alpha");
  int runs = 0;
  QObject::connect(M.ActionFindNext, &QAction::triggered, [&] { ++runs; });
  EXPECT_EQ(M.SearchText, u"alpha");
  EXPECT_EQ(Sel(*p.Control), "-");  // typing alone searches only incrementally
  QTest::keyClick(p.Combo, Qt::Key_Return);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Sel(*p.Control), "0-5");
  QTest::keyClick(p.Combo, Qt::Key_Enter);
  EXPECT_EQ(Sel(*p.Control), "11-16");
  EXPECT_EQ(M.History->Count(), 1);

  p.Control->setFocus();
  Caret(*p.Control, 7);   // in "beta"
  Caret(*p.Control, 12);  // in the second "alpha"
  QTest::keyClick(p.Control, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Sel(*p.Control), "23-28");
  QTest::keyClick(p.Control, Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Sel(*p.Control), "11-16");
}

TEST_F(SearchControlLink, TheFocusedControlIsSearchedAndErrorsShowOverIt) {
  QWidget w;
  auto* layout = new QVBoxLayout(&w);
  auto* first = new TVQStringEditorControl(&w);
  auto* second = new TVQStringEditorControl(&w);
  layout->addWidget(first);
  layout->addWidget(second);
  first->SetText(u"needle in the first");
  second->SetText(u"the second needle");
  TSearchControlLink a(M, *first), b(M, *second);
  auto errors = std::make_unique<dmtest::TFakeMessenger>();
  dmtest::TFakeMessenger* shown = errors.get();
  b.MsgError = std::move(errors);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  second->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(b.Active());
  EXPECT_FALSE(a.Active());
  first->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(a.Active());
  EXPECT_FALSE(b.Active());
  M.SetSearchText(u"needle");
  M.ActionFindNext->trigger();
  EXPECT_EQ(Sel(*first), "0-6");
  EXPECT_EQ(Sel(*second), "-");
  second->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(b.Active());
  EXPECT_EQ(M.Editor, nullptr);  // the first control's range is not carried over
  M.ActionFindNext->trigger();
  EXPECT_EQ(Sel(*second), "11-17");

  M.ActionOptionRegex->trigger();
  M.SetSearchText(u"(needle");
  M.ActionFindNext->trigger();
  ASSERT_EQ(shown->Shown.size(), 1U);
  EXPECT_FALSE(shown->Shown[0].empty());
}

TEST_F(SearchControlLink, TurningToAnotherControlGivesTheFoldedOneItsFoldingBack) {
  QWidget w;
  auto* layout = new QVBoxLayout(&w);
  auto* first = new TVQCodeEditorControl(&w);
  auto* second = new TVQCodeEditorControl(&w);
  layout->addWidget(first);
  layout->addWidget(second);
  first->LoadFromFile(File("a\nkey\nb\nc\nkey\n"));
  second->LoadFromFile(File("key\nz\n"));
  TSearchControlLink a(M, *first), b(M, *second);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  first->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(a.Active());
  M.SetSearchText(u"key");
  M.ActionFold->trigger();
  ASSERT_TRUE(M.FoldActive);
  EXPECT_EQ(first->CodeEditor()->FoldingMode, 0);
  second->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(b.Active());
  EXPECT_FALSE(M.FoldActive);
  EXPECT_EQ(first->CodeEditor()->FoldingMode, 1);
  EXPECT_TRUE(first->CodeEditor()->Blocks().empty() || !first->CodeEditor()->Blocks()[0].Folded);
  EXPECT_EQ(second->CodeEditor()->FoldingMode, 1);  // untouched
}

TEST_F(SearchControlLink, SettingsSectionsAndWhatGoesFirst) {
  {
    TVQStringEditorControl c;
    c.SetText(u"some text");
    TSearchControlLink link(M, c);
    M.SetSearchText(u"text");
    M.SetReplacementText(u"words");
    M.ActionFindNext->trigger();
    TMemIniFile ini;
    SaveSearchModules(ini);
    EXPECT_EQ(ini.ReadString(u"SearchEditor", u"SearchText", u""), u"text");
    EXPECT_EQ(ini.ReadString(u"SearchEditor", u"ReplaceText", u""), u"words");
    EXPECT_TRUE(ini.SectionExists(u"SearchEditorHistory"));
    EXPECT_TRUE(ini.SectionExists(u"SearchResults"));
    EXPECT_FALSE(ini.SectionExists(u"DMSearch"));

    TModules other;  // now the ones found by name
    LoadSearchModules(ini);
    EXPECT_EQ(other.M->SearchText, u"text");
    EXPECT_EQ(other.M->History->Count(), 1);
  }
  // The control went with its link: the module searches nothing and keeps no range.
  EXPECT_EQ(M.ShownView(), nullptr);
  EXPECT_EQ(M.Editor, nullptr);
  M.ActionFindNext->trigger();  // nothing to search in: quietly nothing

  // A module that goes before its control leaves the control working.
  auto c = std::make_unique<TVQStringEditorControl>();
  c->SetText(u"abc");
  {
    auto module = std::make_unique<TDMSearchEditor>();
    TSearchControlLink link(*module, *c);
    module.reset();
    Caret(*c, 2);
    c->SetReadOnly(true);
    EXPECT_FALSE(link.Active());
  }
  EXPECT_TRUE(c->ReadOnly());
  c.reset();
}

// A link that goes with its control unhooks from the control's events while the control is still whole: after
// the control's own destructor the link would write into members already destroyed.
TEST_F(SearchControlLink, ALinkGoingWithItsControlGoesWhileTheControlIsWhole) {
  auto* control = new TVQStringEditorControl();
  control->SetText(u"needle");
  auto* link = new TSearchControlLink(M, *control);
  bool gone = false, controlWhole = false;
  QObject::connect(link, &QObject::destroyed, [&, control = static_cast<QObject*>(control)] {
    gone = true;
    controlWhole = dynamic_cast<TVQCustomEditorControl*>(control) != nullptr;
  });
  delete control;
  EXPECT_TRUE(gone);
  EXPECT_TRUE(controlWhole);
}

}  // namespace
