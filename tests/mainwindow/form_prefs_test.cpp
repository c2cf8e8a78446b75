// The preferences dialog offscreen: the rules it follows (memory limit, sizing, the encoding combos' items, the
// cache folder), Cancel and OK against the program's preferences, every page's controls driven with QTest, the
// desktop commands for folders in a data folder of the test's own, and the window's command after OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "../support/WidgetParts.h"
#include "FormFixture.h"
#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigatorList.h"
#include "editorfeatures/SyntaxColors.h"
#include "editorfeatures/SyntaxPresets.h"
#include "editorservices/ColorCombButton.h"
#include "editorservices/VQEditControl.h"
#include "mainwindow/FormTarvexPrefs.h"
#include "platform/exceptions.h"
#include "platform/storage.h"
#include "support/TestFolders.h"
#include "support/TestPaths.h"
#include "text/AppLocation.h"
#include "text/VQEditDataFormats.h"
#include "text/VQIniFiles.h"
#include "text/VQWinShell.h"
#include "windowbase/ProxySettings.h"
#include "windowbase/TarvexPrefs.h"

using testsupport::Part;

namespace {

namespace fs = std::filesystem;

// Gives a path as the UTF-16 text the program's classes take; the path's bytes are read as UTF-8.
std::u16string U(const fs::path& P) { return QString::fromStdString(P.string()).toStdU16String(); }

// The desktop entry of a folder command.
fs::path EntryFile(const fs::path& Applications, const TFolderVerb& Verb) {
  // The file name comes from ShellVerbFileName rather than being spelled out here, so the tests
  // follow its naming rule.
  return Applications /
         QString::fromStdU16String(ShellVerbFileName(Verb.Verb, u"Folder", kShellOwnerName)).toStdString();
}

// ---- The rules, without a dialog

TEST(PrefsRules, MemoryLimitIsHalfTheMemoryInMegabytesAtMost2500) {
  constexpr uint64_t kGB = 1024ull * 1024 * 1024;
  // Half of 2 GB is 1024 MB. 8 GB would give 4096 and is cut to 2500, which 5000 MB reaches
  // exactly; 4999 MB gives 2499, rounded down. The second argument is the lower bound: 20 MB would
  // give 10 and is raised to 16, as is an unknown size of 0.
  const struct {
    uint64_t Bytes;
    int Expected;
  } cases[] = {{2 * kGB, 1024},           {8 * kGB, 2500}, {5000ull * 1024 * 1024, 2500}, {4999ull * 1024 * 1024, 2499},
               {20ull * 1024 * 1024, 16}, {0, 16}};
  for (const auto& c : cases) EXPECT_EQ(MemoryUsageMaximum(c.Bytes, 16), c.Expected) << c.Bytes;
}

TEST(PrefsRules, DialogFitsItsMonitorWithRoomForTheScrollBar) {
  const QSize screen(1000, 700);  // usable 968 x 668
  // A side that is cut gets a scroll bar, which takes 16 from the other side. 800x900 is cut to
  // 668 high and widened to 816; 960x900 would need 976 and stops at 968. 1200x500 is cut to 968
  // wide and grows to 516 high; 1200x660 would need 676 and stops at 668. A dialog of just the
  // usable size stays as it is.
  const struct {
    QSize Dialog, Expected;
  } cases[] = {{{800, 600}, {800, 600}},  {{800, 900}, {816, 668}},  {{960, 900}, {968, 668}},
               {{1200, 900}, {968, 668}}, {{1200, 500}, {968, 516}}, {{1200, 660}, {968, 668}},
               {{968, 668}, {968, 668}}};
  for (const auto& c : cases)
    EXPECT_EQ(FitPrefsDialogSize(c.Dialog, screen, 16), c.Expected) << c.Dialog.width() << "x" << c.Dialog.height();
}

TEST(PrefsRules, EncodingCombosMapFormatsAndUnknownNumbers) {
  // The item numbers below rest on this count: definition item 0 is the binary file, items 1 to
  // 117 are the menu order, and the remaining formats follow from 118 on. A new format in the menu
  // order shifts the later cases.
  ASSERT_EQ(kDataFormatMenuOrder.size(), 117u);
  // {format, definition item, format stored from it, default item, default stored}
  const struct {
    // The default combo has no binary item, so its items are one lower than the definition
    // combo's: format 186 is item 117 there and 116 here. Format 0 therefore comes back as 1 from
    // the default combo. The unknown numbers 54 and 9999 show format 1 and are stored as it.
    int Format, DefItem, DefStored, DefaultItem, DefaultStored;
  } cases[] = {{0, 0, 0, 0, 1},           {1, 1, 1, 0, 1},           {4, 2, 4, 1, 4},
               {186, 117, 186, 116, 186}, {200, 118, 200, 117, 200}, {215, 122, 215, 121, 215},
               {230, 125, 230, 124, 230}, {54, 1, 1, 0, 1},          {9999, 1, 1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Format);
    EXPECT_EQ(DefinitionComboIndexOf(c.Format), c.DefItem);
    EXPECT_EQ(DefinitionComboFormatAt(c.DefItem), c.DefStored);
    EXPECT_EQ(DefaultComboIndexOf(c.Format), c.DefaultItem);
    EXPECT_EQ(DefaultComboFormatAt(c.DefaultItem), c.DefaultStored);
  }
}

TEST(PrefsRules, CacheFolderFallsBackWhenEmptyRelativeOrBelowAMissingTopFolder) {
  // Supplies a top folder that exists. The subfolders "new/sub" are not made, because only the top
  // of the path has to be there.
  testsupport::TTempFolder temp;
  const std::u16string fallback = u"/default/cache/";
  const std::u16string existing = U(temp.Path());
  // Blanks around the text are dropped before it is judged, so three spaces count as empty. An
  // accepted folder gets one closing slash, and a slash already typed is not doubled. The fallback
  // comes back as given, without a look at the disk.
  const struct {
    std::u16string Text, Expected;
  } cases[] = {{u"", fallback},
               {u"   ", fallback},
               {u"relative/cache", fallback},
               {u"/no-such-top-folder-b103/cache", fallback},
               {u"  " + existing + u"/new/sub  ", existing + u"/new/sub/"},
               {existing + u"/", existing + u"/"}};
  for (const auto& c : cases)
    EXPECT_EQ(CacheFolderFromText(c.Text, fallback), c.Expected) << QString::fromStdU16String(c.Text).toStdString();
}

// ---- The dialog

class PrefsDialog : public ::testing::Test {
 protected:
  // The scheme folder is made before the lists that read it, and the lists before the preferences,
  // whose defaults depend on the schemes found. A test that adds scheme files later has to call
  // Rescan and then LoadDefaults again.
  void SetUp() override {
    fs::create_directories(SchemeFolder);
    Cscs = std::make_unique<TCSCSList>(U(SchemeFolder) + u"/", u"");
    Fns = std::make_unique<TFileNavigatorList>(U(SchemeFolder) + u"/", u"");
    Prefs = std::make_unique<TTarvexPrefs>(*Cscs, *Fns, Proxy);
    Prefs->LoadDefaults();
  }
  // IsRemovableDrive is global. It is reset here rather than in the test that sets it, so that a
  // failed assertion there does not carry portable mode into the next test.
  void TearDown() override { IsRemovableDrive = false; }

  // Makes a dialog on Prefs whose questions are answered by the fixture: each one but the font
  // question notes in Asked what it was asked with and replies with Answer. An empty Answer stands
  // for a cancelled question.
  std::unique_ptr<TFormTarvexPrefs> MakeDialog() {
    auto d = std::make_unique<TFormTarvexPrefs>(*Prefs);
    // No real dialog may open in a test.
    d->ChooseFolder = [this](const std::u16string& Start) {
      Asked.push_back("folder " + QString::fromStdU16String(Start).toStdString());
      return Answer;
    };
    d->ChooseZipFile = [this](const std::u16string& Folder, const std::u16string& Name) {
      // Folder and name are joined with "|", so that an empty name can still be seen in the
      // record.
      Asked.push_back("zip " + QString::fromStdU16String(Folder + u"|" + Name).toStdString());
      return Answer;
    };
    d->ChooseProgram = [this](const std::u16string& Start) {
      Asked.push_back("program " + QString::fromStdU16String(Start).toStdString());
      return Answer;
    };
    d->EditPlaceholders = [this](std::u16string& Text) {
      Asked.push_back("placeholders " + QString::fromStdU16String(Text).toStdString());
      // Text is overwritten even when the answer is empty; the returned false is what tells the
      // dialog to leave its location alone.
      Text = Answer;
      return !Answer.empty();
    };
    d->ChooseFont = [](QFont&) { return false; };
    return d;
  }
  // Runs the dialog modally: Edit runs inside it, then OK or Cancel is clicked.
  int Run(TFormTarvexPrefs& D, const std::function<void()>& Edit, bool Ok) {
    // The timer has to be set before Execute, which returns only once the dialog is closed; it
    // fires as soon as the dialog's event loop runs. Edit is copied into the lambda. A failed
    // ASSERT inside Edit leaves only Edit, so the button is still clicked and the dialog does not
    // stay open.
    QTimer::singleShot(0, &D, [&D, Edit, Ok] {
      if (Edit) Edit();
      (Ok ? Part<QPushButton>(D, "BtnOK") : Part<QPushButton>(D, "BtnCancel"))->click();
    });
    return D.Execute();
  }
  // Writes a scheme file behind the list's back: Cscs knows of it only after Rescan.
  void WriteScheme(const std::string& Name, const std::string& Text) {
    std::ofstream(SchemeFolder / Name, std::ios::binary) << Text;
  }

  // The order of these members matters. SchemeFolder is computed from Sandbox, and Prefs, built on
  // the two lists and Proxy, is declared after them and so destroyed before them.
  testsupport::TUserSandbox Sandbox;
  fs::path SchemeFolder = Sandbox.Temp().Path() / "schemes";
  std::unique_ptr<TCSCSList> Cscs;
  std::unique_ptr<TFileNavigatorList> Fns;
  TProxySettings Proxy;
  std::unique_ptr<TTarvexPrefs> Prefs;
  std::vector<std::string> Asked;
  std::u16string Answer;
};

TEST_F(PrefsDialog, CancelAfterChangesOnEveryPageLeavesTheProgramsPreferences) {
  // Values the edits below change to something else, so a value that leaks through Cancel is
  // noticed even where the default would hide it.
  Prefs->HiddenFiles = true;
  Prefs->ResultsTabSize = 5;
  Prefs->ArchiveMasks[afZipArchive] = u"*.zip";
  const TBackupType backup = Prefs->BackupType;
  auto d = MakeDialog();
  const auto edit = [&] {
    Part<QCheckBox>(*d, "CheckHiddenFiles")->setChecked(false);
    Part<TVQStringEditorControl>(*d, "EditPermanentExclusionFiles")->SetText(u"*.tmp");
    Part<QListWidget>(*d, "ListConvert")->setCurrentRow(2);
    Part<QRadioButton>(*d, "RadioConvertSkip")->setChecked(true);
    Part<QListWidget>(*d, "ListArchive")->setCurrentRow(0);
    Part<QLineEdit>(*d, "EditArchiveMask")->setText("*.zap");
    d->BtnDataFormatNewClick();
    Part<QSpinBox>(*d, "UpDownGrepThreadsMin")->setValue(1);
    // Picks a type other than the current one, whatever the default is; setting the same index
    // again would be no change.
    Part<QComboBox>(*d, "ComboBackupType")->setCurrentIndex(backup == btSingleBak ? btMultiBak : btSingleBak);
    Part<QCheckBox>(*d, "CheckColorRegexBold")->click();
    Part<QSpinBox>(*d, "UpDownResultsTabSize")->setValue(3);
    Part<QCheckBox>(*d, "CheckColorResultsUnderline")->click();
    Part<QCheckBox>(*d, "CheckEditShowSpaces")->setChecked(true);
    Part<QCheckBox>(*d, "CheckColorSyntaxItalic")->click();
    d->BtnEditorNewClick();
    Part<QRadioButton>(*d, "RadioAssistantKeyboard")->setChecked(true);
  };
  // Read before the run, which adds a definition to the dialog's own copy.
  const int definitions = static_cast<int>(Prefs->DataFormats.size());
  const int32_t regexPreset = Prefs->RegexColorsPreset;
  EXPECT_EQ(Run(*d, edit, false), QDialog::Rejected);
  EXPECT_TRUE(Prefs->HiddenFiles);
  EXPECT_EQ(Prefs->ResultsTabSize, 5);
  EXPECT_EQ(Prefs->ArchiveMasks[afZipArchive], u"*.zip");
  EXPECT_EQ(static_cast<int>(Prefs->DataFormats.size()), definitions);
  EXPECT_EQ(Prefs->RegexColorsPreset, regexPreset);
  EXPECT_EQ(Prefs->BackupType, backup);
  EXPECT_EQ(Prefs->Editors.size(), 0u);
  EXPECT_TRUE(Prefs->AssistantMouse);
  // The masks were edited, but a rescan is due only for changes that OK takes over.
  EXPECT_FALSE(Prefs->ArchivesChanged);
  // The next opening shows the program's values again.
  d->Fill();
  // The same dialog object is filled again, so what was typed before Cancel must be gone from its
  // controls.
  EXPECT_TRUE(Part<QCheckBox>(*d, "CheckHiddenFiles")->isChecked());
  EXPECT_EQ(Part<QSpinBox>(*d, "UpDownResultsTabSize")->value(), 5);
  EXPECT_EQ(Part<QListWidget>(*d, "ListDataFormats")->count(), definitions);
  EXPECT_EQ(Part<QListWidget>(*d, "ListEditors")->count(), 0);
}

TEST_F(PrefsDialog, OkStoresTheSwitchesOfEveryPage) {
  auto d = MakeDialog();
  // Loads the controls from the preferences here so the boxes can be looked up and paired with
  // their fields; Execute runs on the same controls later.
  d->Fill();
  using TField = std::function<bool&(TTarvexPrefs&)>;
  // Pairs each box with the preference it must store. The accessors take the preferences as a
  // parameter and return a reference, so one table serves for reading the values before and after.
  const std::vector<std::pair<QCheckBox*, TField>> boxes = {
      {Part<QCheckBox>(*d, "CheckHiddenFiles"), [](TTarvexPrefs& P) -> bool& { return P.HiddenFiles; }},
      {Part<QCheckBox>(*d, "CheckNetworkGlob"), [](TTarvexPrefs& P) -> bool& { return P.NetworkGlob; }},
      {Part<QCheckBox>(*d, "CheckExpandPlaceholders"), [](TTarvexPrefs& P) -> bool& { return P.ExpandPlaceholders; }},
      {Part<QCheckBox>(*d, "CheckPreserveFileDate"), [](TTarvexPrefs& P) -> bool& { return P.PreserveFileDate; }},
      {Part<QCheckBox>(*d, "CheckUseRecycleBin"), [](TTarvexPrefs& P) -> bool& { return P.UseRecycleBin; }},
      {Part<QCheckBox>(*d, "CheckOverwriteReadOnly"), [](TTarvexPrefs& P) -> bool& { return P.OverwriteReadOnly; }},
      {Part<QCheckBox>(*d, "CheckGrepThreadsLocalDrives"),
       [](TTarvexPrefs& P) -> bool& { return P.GrepThreadsLocalDrives; }},
      {Part<QCheckBox>(*d, "CheckShowSkippedBinary"),
       [](TTarvexPrefs& P) -> bool& { return P.ShowSkippedBinaryFiles; }},
      {Part<QCheckBox>(*d, "CheckShowBackup"), [](TTarvexPrefs& P) -> bool& { return P.ShowBackupFiles; }},
      {Part<QCheckBox>(*d, "CheckResultsRelativePaths"),
       [](TTarvexPrefs& P) -> bool& { return P.ResultsRelativePaths; }},
      {Part<QCheckBox>(*d, "CheckResultsFold"), [](TTarvexPrefs& P) -> bool& { return P.ResultsFold; }},
      {Part<QCheckBox>(*d, "CheckResultsCtrlWheel"), [](TTarvexPrefs& P) -> bool& { return P.ResultsCtrlWheel; }},
      {Part<QCheckBox>(*d, "CheckResultsShowLineBreaks"),
       [](TTarvexPrefs& P) -> bool& { return P.ResultsShowLineBreaks; }},
      {Part<QCheckBox>(*d, "CheckEditNextPrevFile"), [](TTarvexPrefs& P) -> bool& { return P.EditNextPrevFile; }},
      {Part<QCheckBox>(*d, "CheckEditCtrlWheel"), [](TTarvexPrefs& P) -> bool& { return P.EditCtrlWheel; }},
      {Part<QCheckBox>(*d, "CheckEditShowLineBreaks"), [](TTarvexPrefs& P) -> bool& { return P.EditShowLineBreaks; }},
      {Part<QCheckBox>(*d, "CheckRegexShowSpaces"), [](TTarvexPrefs& P) -> bool& { return P.RegexShowSpaces; }},
      {Part<QCheckBox>(*d, "CheckColorResultsFountain"), [](TTarvexPrefs& P) -> bool& { return P.FountainColors; }},
      {Part<QCheckBox>(*d, "CheckIFilterText"), [](TTarvexPrefs& P) -> bool& { return P.IFilterText; }}};
  std::vector<bool> before;
  // Copies the values before the run. The check afterwards expects the opposite of each, so it
  // does not depend on the defaults.
  for (const auto& [box, field] : boxes) before.push_back(field(*Prefs));
  const auto edit = [&] {
    // A check box reacts only to clicks on its indicator or label, so the click goes near the left
    // edge; the middle of a wide box may miss both.
    for (const auto& [box, field] : boxes) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    Part<QRadioButton>(*d, "RadioRememberFileSelActionFiles")->setChecked(true);
    Part<QSpinBox>(*d, "UpDownEditTabSize")->setValue(3);
    Part<QSpinBox>(*d, "UpDownContextLimit")->setValue(77);
    Part<QLineEdit>(*d, "EditMyDocs")->setText("/docs/here");
  };
  EXPECT_EQ(Run(*d, edit, true), QDialog::Accepted);
  for (size_t i = 0; i < boxes.size(); ++i)
    EXPECT_EQ(boxes[i].second(*Prefs), !before[i]) << boxes[i].first->objectName().toStdString();
  // The three-way choice is stored as a number, 2 for this radio button.
  EXPECT_EQ(Prefs->RememberSearchTerms, 2);
  EXPECT_EQ(Prefs->EditTabSize, 3);
  EXPECT_EQ(Prefs->ContextLimit, 77);
  EXPECT_EQ(Prefs->MyDocsFolder, u"/docs/here");
}

TEST_F(PrefsDialog, OkWithoutAChangeLeavesTheSettingsFileAsItWas) {
  // A whole settings file, with values the controls cannot show as they are (zeros below their ranges, a tab
  // size past its up-down, a list the user emptied).
  Prefs->Save();
  // Closes the file the preferences hold, so that the separate ini object below can change it on
  // disk.
  Prefs->CloseIniFile(true);
  const fs::path file = QString::fromStdU16String(SettingsFileName()).toStdString();
  {
    // Writes the odd values straight into the file, past the dialog, which could not produce them.
    TVQMemIniFile ini(SettingsFileName());
    for (const auto& [key, value] :
         std::initializer_list<std::pair<const char16_t*, const char16_t*>>{{u"GrepThreadsMin", u"0"},
                                                                            {u"ContextLimit", u"0"},
                                                                            {u"ResultsMemoryUsage", u"0"},
                                                                            {u"ResultsTabSize", u"99"},
                                                                            {u"ArchiveMaskszip", u""},
                                                                            {u"ConvertMaskspdf", u""}})
      ini.WriteString(u"Prefs", key, value);
    // Nothing reaches the disk before this call, and the bytes are compared with what is read
    // after it.
    ini.UpdateFile();
  }
  const std::string before = testsupport::ReadBytes(file);
  // Defaults first, then the file, so the preferences hold just what a start of the program with
  // this file would give.
  Prefs->LoadDefaults();
  Prefs->Load();
  Prefs->CloseIniFile(false);
  auto d = MakeDialog();
  // OK with no edit at all. A control that shows a limited value, such as a tab size below the
  // stored 99, must not write that value back unless the user touched it.
  EXPECT_EQ(Run(*d, nullptr, true), QDialog::Accepted);
  // An emptied mask list is a choice of the user and must not be refilled with the defaults.
  EXPECT_EQ(Prefs->ArchiveMasks[afZipArchive], u"");
  Prefs->Save();
  Prefs->CloseIniFile(true);
  // Compared byte for byte, so a changed order of keys or an added key fails as well as a changed
  // value.
  EXPECT_EQ(testsupport::ReadBytes(file), before);
}

TEST_F(PrefsDialog, OpensLargeEnoughForItsPagesAndKeepsTheSizeTheUserGivesIt) {
  auto d = MakeDialog();
  d->Fill();
  const QSize hint = d->sizeHint();
  d->show();
  // Sizes are final only after the layout has run and the pending events are handled; reading them
  // sooner would give the values from before the first show.
  d->layout()->activate();
  QApplication::processEvents();
  const QSize screen = d->screen()->availableGeometry().size();
  std::printf("size hint %dx%d, opened at %dx%d on %dx%d\n", hint.width(), hint.height(), d->width(), d->height(),
              screen.width(), screen.height());
  // Every page shows whole, unless the dialog had to be made as large as the screen allows.
  const bool screenBound = d->width() >= screen.width() - 40 || d->height() >= screen.height() - 40;
  for (int i = 0; i < Part<QStackedWidget>(*d, "Notebook")->count(); ++i) {
    // A page gets its real size once it is the current one, so each is brought to the front before
    // it is measured.
    Part<QStackedWidget>(*d, "Notebook")->setCurrentIndex(i);
    QApplication::processEvents();
    const auto* scroller = qobject_cast<QScrollArea*>(Part<QStackedWidget>(*d, "Notebook")->widget(i));
    ASSERT_NE(scroller, nullptr);
    // The page is whole when the scroll area's viewport is at least as large as the content asks
    // for; then neither scroll bar is needed.
    const QSize need = scroller->widget()->sizeHint();
    if (!screenBound) {
      EXPECT_GE(scroller->viewport()->width(), need.width()) << i;
      EXPECT_GE(scroller->viewport()->height(), need.height()) << i;
    }
  }
  EXPECT_GT(d->width(), hint.width());
  // The user's size stays for the next opening.
  d->resize(d->width() - 30, d->height() - 20);
  // Read back instead of computed, because the window may not take exactly the size asked for.
  const QSize user = d->size();
  d->hide();
  // The fitting to the pages and the screen belongs to the first opening; done again here it would
  // undo the user's size.
  d->show();
  EXPECT_EQ(d->size(), user);
  d->hide();
}

// The network neighbourhood switches describe browsing that Linux does not have: they are not shown (their values
// stay as the settings file held them, see OkWithoutAChangeLeavesTheSettingsFileAsItWas).
TEST_F(PrefsDialog, TheNetworkNeighbourhoodSwitchesAreNotShown) {
  auto d = MakeDialog();
  d->Fill();
  d->show();
  QApplication::processEvents();
  // The counterpart: a box that is shown, so the two checks below cannot pass merely because
  // nothing in the dialog is visible. isVisibleTo looks at the hiding of the box and its parents
  // up to the dialog.
  EXPECT_TRUE(Part<QCheckBox>(*d, "CheckHiddenFiles")->isVisibleTo(d.get()));
  EXPECT_FALSE(Part<QCheckBox>(*d, "CheckNetworkGlob")->isVisibleTo(d.get()));
  EXPECT_FALSE(Part<QCheckBox>(*d, "CheckNetworkWorkgroup")->isVisibleTo(d.get()));
  d->hide();
}

TEST_F(PrefsDialog, RescanOnlyWhenExclusionsOrArchiveSettingsReallyChange) {
  auto d = MakeDialog();
  // The dialog and the preferences are shared by the cases, and OK stores each edit, so a case is
  // judged against what the one before it left.
  const struct {
    const char* Name;
    std::function<void(TFormTarvexPrefs&)> Edit;
    bool Rescan;
  } cases[] = {
      {"nothing", [](TFormTarvexPrefs&) {}, false},
      {"formats only selected",
       [](TFormTarvexPrefs& D) {
         // Selecting a format loads its masks into the edit, which must not count as a change, and
         // neither must a switch set and put back.
         Part<QListWidget>(D, "ListArchive")->setCurrentRow(3);
         Part<QListWidget>(D, "ListArchive")->setCurrentRow(8);
         Part<QCheckBox>(D, "CheckPermanentExclusionRegex")
             ->setChecked(!Part<QCheckBox>(D, "CheckPermanentExclusionRegex")->isChecked());
         Part<QCheckBox>(D, "CheckPermanentExclusionRegex")
             ->setChecked(!Part<QCheckBox>(D, "CheckPermanentExclusionRegex")->isChecked());
       },
       false},
      {"one character more",
       [](TFormTarvexPrefs& D) {
         // Adds to whatever text is there, so the value differs by one character from any default.
         Part<TVQStringEditorControl>(D, "EditPermanentExclusionFolders")
             ->SetText(Part<TVQStringEditorControl>(D, "EditPermanentExclusionFolders")->Text() + u"x");
       },
       true},
      {"regex switch", [](TFormTarvexPrefs& D) { Part<QCheckBox>(D, "CheckPermanentExclusionRegex")->click(); }, true},
      {"one format's masks",
       [](TFormTarvexPrefs& D) {
         // Goes back to the first format after typing, so the change has to be kept for its own
         // format and not lost or moved when the edit shows another one.
         Part<QListWidget>(D, "ListArchive")->setCurrentRow(2);
         Part<QLineEdit>(D, "EditArchiveMask")->setText(Part<QLineEdit>(D, "EditArchiveMask")->text() + ";*.tx");
         Part<QListWidget>(D, "ListArchive")->setCurrentRow(0);
       },
       true},
      {"document archive read as document",
       [](TFormTarvexPrefs& D) {
         // List rows start at 0 and format numbers at 1, hence the row one below the format.
         Part<QListWidget>(D, "ListArchive")->setCurrentRow(afZipDoc - 1);
         Part<QCheckBox>(D, "CheckArchiveIFilter")->click();
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The flag is set by a change but is not expected to be cleared by OK, so each case starts it
    // afresh.
    Prefs->ArchivesChanged = false;
    ASSERT_EQ(Run(
                  *d, [&] { c.Edit(*d); }, true),
              QDialog::Accepted);
    EXPECT_EQ(Prefs->ArchivesChanged, c.Rescan);
  }
}

TEST_F(PrefsDialog, UpDownLimitsFollowTheMachine) {
  auto d = MakeDialog();
  EXPECT_EQ(Part<QSpinBox>(*d, "UpDownGrepThreadsMin")->maximum(), ProcessorCount());
  const uint64_t memory = plat::PhysicalMemoryBytes();
  // When the amount of memory is unknown and reads 0, the limit stays at 2500. Otherwise the rule
  // tested above applies, with the spin box's own minimum as the lower bound.
  EXPECT_EQ(Part<QSpinBox>(*d, "UpDownMemoryUsage")->maximum(),
            memory ? MemoryUsageMaximum(memory, Part<QSpinBox>(*d, "UpDownMemoryUsage")->minimum()) : 2500);
}

TEST_F(PrefsDialog, SecondOpeningKeepsTheFormatListsAndTheFormatsItShowed) {
  auto d = MakeDialog();
  // The first run is cancelled on purpose: the rows chosen in the two lists are kept by the
  // dialog, not by the preferences.
  ASSERT_EQ(Run(
                *d,
                [&] {
                  Part<QListWidget>(*d, "ListConvert")->setCurrentRow(4);
                  Part<QListWidget>(*d, "ListArchive")->setCurrentRow(6);
                },
                false),
            QDialog::Rejected);
  ASSERT_EQ(Run(*d, {}, false), QDialog::Rejected);
  // Two openings, one filling: the long format lists are built once and then reused.
  EXPECT_EQ(d->FormatListFills(), 1);
  // One binary item, 117 formats in menu order and 8 after them make 126; the default combo lacks
  // the binary item and has 125.
  EXPECT_EQ(Part<QComboBox>(*d, "ComboDataFormat")->count(), 126);
  EXPECT_EQ(Part<QComboBox>(*d, "ComboDataFormatDefault")->count(), 125);
  EXPECT_EQ(Part<QComboBox>(*d, "ComboDataFormat")->itemText(0), QStringLiteral("Binary file"));
  EXPECT_EQ(Part<QListWidget>(*d, "ListConvert")->currentRow(), 4);
  EXPECT_EQ(Part<QListWidget>(*d, "ListArchive")->currentRow(), 6);
  // The text-encoding and editor lists start at their first entry again.
  EXPECT_EQ(Part<QListWidget>(*d, "ListDataFormats")->currentRow(), Prefs->DataFormats.empty() ? -1 : 0);
}

TEST_F(PrefsDialog, PagesFollowTheTreeAndTheAssistantExplainsTheFocus) {
  auto d = MakeDialog();
  std::vector<int> pages;
  QString hint;
  ASSERT_EQ(Run(
                *d,
                [&] {
                  // The shown page is noted while the dialog runs and compared after it has
                  // closed, so that one wrong page does not cut the walk short.
                  for (int p = 0; p < TFormTarvexPrefs::kPageCount; ++p) {
                    d->SelectPage(p);
                    pages.push_back(Part<QStackedWidget>(*d, "Notebook")->currentIndex());
                  }
                  d->SelectPage(0);
                  // The hint follows the focus, so the box's own page is selected first: a control
                  // on a page that is not shown cannot take the focus.
                  Part<QCheckBox>(*d, "CheckHiddenFiles")->setFocus();
                  QApplication::processEvents();
                  hint = Part<QTextBrowser>(*d, "Assistant")->toPlainText();
                },
                false),
            QDialog::Rejected);
  for (int p = 0; p < TFormTarvexPrefs::kPageCount; ++p) EXPECT_EQ(pages[static_cast<size_t>(p)], p);
  EXPECT_EQ(hint, QStringLiteral("List files and folders whose names begin with a dot."));
}

TEST_F(PrefsDialog, MouseHintsOnlyWhileTheMouseRadioIsChosen) {
  auto d = MakeDialog();
  QString withMouse, withKeyboard;
  // Sends the event Qt sends when the mouse enters a widget with a status tip, and returns what
  // the assistant then shows. It goes straight to the widget, so no real pointer is moved and the
  // box need not be visible.
  const auto hover = [&](QWidget* W) {
    QStatusTipEvent tip(W->statusTip());
    QApplication::sendEvent(W, &tip);
    return Part<QTextBrowser>(*d, "Assistant")->toPlainText();
  };
  ASSERT_EQ(Run(
                *d,
                [&] {
                  Part<QRadioButton>(*d, "RadioAssistantMouse")->setChecked(true);
                  withMouse = hover(Part<QCheckBox>(*d, "CheckNetworkGlob"));
                  Part<QRadioButton>(*d, "RadioAssistantKeyboard")->setChecked(true);
                  // Empties the assistant after the radio button's own hint, so that text found
                  // afterwards can only come from the hover.
                  Part<QTextBrowser>(*d, "Assistant")->clear();
                  withKeyboard = hover(Part<QCheckBox>(*d, "CheckHiddenFiles"));
                },
                false),
            QDialog::Rejected);
  EXPECT_EQ(withMouse, QStringLiteral("Enumerate the computers of the network while the file selector is open."));
  EXPECT_TRUE(withKeyboard.isEmpty()) << withKeyboard.toStdString();
}

// ---- Text layouts

TEST_F(PrefsDialog, ForumLayoutOfTheOtherDirectionMakesTheOldOneItsToggle) {
  const auto& layouts = Prefs->TextLayouts;
  int ltr = -1, rtl = -1;
  // Leaves in ltr and rtl the last layout of each direction. The two assertions below make sure
  // both were found before they are used as numbers.
  for (int i = 0; i < layouts.Count(); ++i) (layouts.Config(i).RightToLeft() ? rtl : ltr) = i;
  ASSERT_GE(ltr, 0);
  ASSERT_GE(rtl, 0);
  Prefs->ForumTextLayout = ltr;
  // -1 means that no toggle layout is set, so the one found after OK was put there by the dialog.
  Prefs->ForumTextLayoutToggleRTL = -1;
  // The other areas have layouts and toggles of their own, which the forum's change must not
  // touch.
  const int regex = Prefs->RegexTextLayout, regexToggle = Prefs->RegexTextLayoutToggleRTL;
  const int edit = Prefs->EditTextLayout, editToggle = Prefs->EditTextLayoutToggleRTL;
  auto d = MakeDialog();
  ASSERT_EQ(Run(
                *d, [&] { Part<QComboBox>(*d, "ComboForumTextLayout")->setCurrentIndex(rtl); }, true),
            QDialog::Accepted);
  // The new layout runs the other way, so the old one, ltr, takes the toggle's place and the user
  // can switch back to it.
  EXPECT_EQ(Prefs->ForumTextLayout, rtl);
  EXPECT_EQ(Prefs->ForumTextLayoutToggleRTL, ltr);
  EXPECT_EQ(Prefs->RegexTextLayout, regex);
  EXPECT_EQ(Prefs->RegexTextLayoutToggleRTL, regexToggle);
  EXPECT_EQ(Prefs->EditTextLayout, edit);
  EXPECT_EQ(Prefs->EditTextLayoutToggleRTL, editToggle);
}

TEST_F(PrefsDialog, EachLayoutButtonEditsItsOwnAreasPairAndDropsUnconfirmedChoices) {
  Prefs->EditTextLayout = 1;
  Prefs->EditTextLayoutToggleRTL = 2;
  Prefs->ForumTextLayout = 3;
  Prefs->ForumTextLayoutToggleRTL = -1;
  auto d = MakeDialog();
  // The pairs as the editor got them, to show which area each button passes on.
  std::vector<std::pair<int, int>> opened;
  // Takes the place of the layout editor: it picks layout 0 and confirms with true. Both numbers
  // come by reference, so the choice goes back through them.
  d->EditLayouts = [&](int& Layout, int& Toggle) {
    opened.emplace_back(Layout, Toggle);
    Layout = 0;
    return true;
  };
  d->Fill();
  Part<QComboBox>(*d, "ComboResultsTextLayout")->setCurrentIndex(2);  // chosen, not yet confirmed
  Part<QPushButton>(*d, "BtnEditTextLayout")->click();
  Part<QPushButton>(*d, "BtnForumTextLayout")->click();
  // Edit layout 1 with toggle 2, then forum layout 3 without a toggle, in the order of the clicks.
  EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{1, 2}, {3, -1}}));
  EXPECT_EQ(Part<QComboBox>(*d, "ComboEditTextLayout")->currentIndex(), 0);
  EXPECT_EQ(Part<QComboBox>(*d, "ComboForumTextLayout")->currentIndex(), 0);
  // Opening the editor sets the layout combos back to the preferences, so the 2 chosen above
  // without confirmation is gone.
  EXPECT_EQ(Part<QComboBox>(*d, "ComboResultsTextLayout")->currentIndex(), Prefs->ResultsTextLayout);
  // The program's preferences learn of it only through OK.
  EXPECT_EQ(Prefs->EditTextLayout, 1);
}

// ---- Backups

TEST_F(PrefsDialog, BackupComboChoicesEnableTheLocationByKind) {
  auto d = MakeDialog();
  d->Fill();
  using K = TFormTarvexPrefs::TBackupLocationKind;
  // No backup and history backups need no place, so everything is off whatever the destination.
  // Placeholders carry the place in their text: location and button are on, the destination is
  // not. For the other types the destination decides: the same folder needs nothing, a subfolder
  // only a typed name, and a folder, folder tree or archive also offers the button.
  const struct {
    TBackupType Type;
    TBackupDest Dest;
    bool DestEnabled, LocationEnabled, ButtonEnabled;
    K Kind;
  } cases[] = {{btNone, bdSingleFolder, false, false, false, K::blkNone},
               {btHistory, bdArchive, false, false, false, K::blkNone},
               {btPlaceholders, bdSameFolder, false, true, true, K::blkPlaceholders},
               {btSingleBak, bdSameFolder, true, false, false, K::blkNone},
               {btMultiBak, bdSubfolder, true, true, false, K::blkSubfolder},
               {btSame, bdSingleFolder, true, true, true, K::blkFolder},
               {btSingleTilde, bdFolderTree, true, true, true, K::blkFolder},
               {btMultiName, bdArchive, true, true, true, K::blkArchive},
               {btSingleBak, bdNumberedArchive, true, true, true, K::blkArchive}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.Dest));
    // Item numbers of both combos are the values of their enums, so a reordered combo or enum
    // shows up here.
    Part<QComboBox>(*d, "ComboBackupType")->setCurrentIndex(c.Type);
    Part<QComboBox>(*d, "ComboBackupDest")->setCurrentIndex(c.Dest);
    EXPECT_EQ(Part<QComboBox>(*d, "ComboBackupDest")->isEnabled(), c.DestEnabled);
    EXPECT_EQ(Part<QLineEdit>(*d, "EditBackupLocation")->isEnabled(), c.LocationEnabled);
    EXPECT_EQ(Part<QPushButton>(*d, "BtnBackupLocation")->isEnabled(), c.ButtonEnabled);
    EXPECT_EQ(d->BackupLocationKind(), c.Kind);
    // The dialog's own copy follows the combos at once, without waiting for OK.
    EXPECT_EQ(d->WorkingPrefs().BackupType, c.Type);
    EXPECT_EQ(d->WorkingPrefs().BackupDest, c.Dest);
  }
}

TEST_F(PrefsDialog, BackupLocationButtonAsksByKindAndOkStoresTheChoice) {
  // Where the archive question starts when no location has been entered yet.
  Prefs->MyDocsFolder = u"/home/docs/";
  auto d = MakeDialog();
  const auto edit = [&] {
    Part<QComboBox>(*d, "ComboBackupType")->setCurrentIndex(btSingleBak);
    Part<QComboBox>(*d, "ComboBackupDest")->setCurrentIndex(bdArchive);
    Part<QLineEdit>(*d, "EditBackupLocation")->clear();
    // The reply to both clicks below. The first stores it as the location, so the second has a
    // folder and a name to split it into.
    Answer = u"/backups/b.zip";
    Part<QPushButton>(*d, "BtnBackupLocation")->click();  // empty: the documents folder, no name
    Part<QPushButton>(*d, "BtnBackupLocation")->click();  // the stored archive's folder and name
    Part<QComboBox>(*d, "ComboBackupDest")->setCurrentIndex(bdFolderTree);
    Answer.clear();
    Part<QPushButton>(*d, "BtnBackupLocation")->click();  // cancelled: the location stays
    Part<QComboBox>(*d, "ComboBackupType")->setCurrentIndex(btPlaceholders);
    // The placeholder editor returns true for this non-empty answer, so its text replaces the
    // archive path that the cancelled folder question left in place.
    Answer = u"%FOLDER%/old";
    Part<QPushButton>(*d, "BtnBackupLocation")->click();
  };
  ASSERT_EQ(Run(*d, edit, true), QDialog::Accepted);
  // One entry per click. The empty location asks in the documents folder without a name;
  // "/backups/b.zip" is split into "/backups/" and "b.zip"; the folder and placeholder questions
  // get the location whole.
  EXPECT_EQ(Asked, (std::vector<std::string>{"zip /home/docs/|", "zip /backups/|b.zip", "folder /backups/b.zip",
                                             "placeholders /backups/b.zip"}));
  EXPECT_EQ(Prefs->BackupType, btPlaceholders);
  // The destination keeps its last choice although placeholders switch its combo off.
  EXPECT_EQ(Prefs->BackupDest, bdFolderTree);
  EXPECT_EQ(Prefs->BackupLocation, u"%FOLDER%/old");
}

// ---- Desktop integration

TEST_F(PrefsDialog, FolderCommandsBecomeDesktopEntriesAndGoAgain) {
  // A path with a space, to show that the program is quoted in the Exec line; without the quotes
  // it would be read as two arguments.
  AppExeName = u"/opt/tar vex/Tarvex4";
  // The sandbox's home stands in for the user's, so the real desktop entries are not touched.
  const fs::path apps = Sandbox.Home() / ".local/share/applications";
  auto d = MakeDialog();
  // The Send To command is not offered here: its box stays disabled.
  EXPECT_FALSE(Part<QCheckBox>(*d, "CheckSendTo")->isEnabled());
  ASSERT_EQ(Run(
                *d,
                [&] {
                  Part<QCheckBox>(*d, "CheckExplorerFolder")->click();
                  Part<QCheckBox>(*d, "CheckExplorerFolderRecurse")->click();
                },
                true),
            QDialog::Accepted);
  // The two boxes together stand for the whole table of folder commands, so an entry must exist
  // for each row.
  for (const TFolderVerb& verb : kFolderVerbs) {
    const fs::path entry = EntryFile(apps, verb);
    ASSERT_TRUE(fs::exists(entry)) << entry;
    std::ifstream in(entry);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("MimeType=inode/directory;"), std::string::npos) << text;
    // The program, the option and the folder as three arguments; the program's space is quoted.
    EXPECT_NE(
        text.find("Exec=\"/opt/tar vex/Tarvex4\" " + QString::fromStdU16String(verb.Option).toStdString() + " %f"),
        std::string::npos)
        << text;
  }
  EXPECT_TRUE(Prefs->ExplorerFolder);
  ASSERT_EQ(Run(
                *d,
                [&] {
                  // A second click on the same boxes unchecks them, and OK then has to remove the
                  // files it made.
                  Part<QCheckBox>(*d, "CheckExplorerFolder")->click();
                  Part<QCheckBox>(*d, "CheckExplorerFolderRecurse")->click();
                },
                true),
            QDialog::Accepted);
  EXPECT_FALSE(Prefs->ExplorerFolder);
  for (const TFolderVerb& verb : kFolderVerbs) EXPECT_FALSE(fs::exists(EntryFile(apps, verb)));
}

TEST_F(PrefsDialog, PortableModeLeavesTheDesktopAlone) {
  // Set before the dialog is made, as in a program started from a removable drive; TearDown takes
  // it back.
  IsRemovableDrive = true;
  Prefs->ExplorerFolder = false;
  auto d = MakeDialog();
  ASSERT_EQ(Run(
                *d,
                [&] {
                  EXPECT_FALSE(Part<QGroupBox>(*d, "GroupExplorer")->isEnabled());
                  // setChecked works on a disabled box too. This leaves the box checked at OK, so
                  // OK itself has to leave the desktop alone and not rely on the disabled group.
                  Part<QCheckBox>(*d, "CheckExplorerFolder")->setChecked(true);
                },
                true),
            QDialog::Accepted);
  EXPECT_FALSE(Prefs->ExplorerFolder);
  // Not even the folder for the entries is made.
  EXPECT_FALSE(fs::exists(Sandbox.Home() / ".local/share/applications"));
}

TEST_F(PrefsDialog, FailedRegistrationLeavesTheProgramsPreferences) {
  // A file of the entry's name that registration did not make is never overwritten.
  const fs::path apps = Sandbox.Home() / ".local/share/applications";
  fs::create_directories(apps);
  // Takes the name of the first folder command's entry with a file of foreign content, so that
  // registering this command must fail.
  std::ofstream(EntryFile(apps, kFolderVerbs[0])) << "[Desktop Entry]\nName=someone else's\n";
  auto d = MakeDialog();
  std::u16string message;
  // The failure comes out of Run as an exception, so there is no dialog result to check; its
  // message is kept for the test below.
  try {
    Run(
        *d,
        [&] {
          Part<QCheckBox>(*d, "CheckExplorerFolder")->setChecked(true);
          Part<QCheckBox>(*d, "CheckHiddenFiles")->setChecked(!Prefs->HiddenFiles);
        },
        true);
  } catch (const Exception& E) {
    message = E.Message();
  }
  EXPECT_EQ(message, kShellVerbFailedMessage);
  EXPECT_FALSE(Prefs->ExplorerFolder);
  // The second change of the same run is dropped as well: the desktop commands are registered
  // before anything is stored, or nothing of the dialog would be held back.
  EXPECT_FALSE(Prefs->HiddenFiles);
}

// ---- Text encodings

TEST_F(PrefsDialog, UnknownDefinitionFormatShowsTheFirstAndIsStoredAsIt) {
  Prefs->DataFormats.clear();
  auto def = std::make_unique<TTarvexDataFormatPrefs>();
  def->Caption = u"Odd";
  // 54 is a number neither combo has an item for, as in the rules above; the cast puts it there as
  // an old or foreign settings file could.
  def->DataFormat = static_cast<TVQEditDataFormat>(54);
  Prefs->DataFormats.push_back(std::move(def));
  Prefs->DefaultDataFormat = static_cast<TVQEditDataFormat>(54);
  auto d = MakeDialog();
  int shown = -1, shownDefault = -1;
  ASSERT_EQ(Run(
                *d,
                [&] {
                  shown = Part<QComboBox>(*d, "ComboDataFormat")->currentIndex();
                  shownDefault = Part<QComboBox>(*d, "ComboDataFormatDefault")->currentIndex();
                },
                true),
            QDialog::Accepted);
  // Both combos show format 1, which is item 1 after the binary item and item 0 where there is
  // none.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(shownDefault, 0);
  // OK stores the format that was shown, so the unknown number is replaced without any edit.
  EXPECT_EQ(Prefs->DataFormats[0]->DataFormat, 1);
  EXPECT_EQ(Prefs->DefaultDataFormat, 1);
  // 215 is a stateful format: shown after the menu order and kept.
  Prefs->DefaultDataFormat = static_cast<TVQEditDataFormat>(215);
  ASSERT_EQ(Run(
                *d, [&] { shownDefault = Part<QComboBox>(*d, "ComboDataFormatDefault")->currentIndex(); }, true),
            QDialog::Accepted);
  EXPECT_EQ(shownDefault, 121);
  EXPECT_EQ(Prefs->DefaultDataFormat, 215);
}

TEST_F(PrefsDialog, DetectionBoxesFollowTheChosenFormatAndBOMInterlock) {
  auto d = MakeDialog();
  d->Fill();
  // The boxes belong to a definition, so there has to be one to edit whatever the defaults hold.
  d->BtnDataFormatNewClick();
  // Binary has neither byte order mark nor declared encoding, so both groups are off. UTF-8 can
  // have them, but needs no detection of Unicode or binary content. The other two, a code page and
  // a stateful format, allow both groups.
  const struct {
    int Format;
    bool MarksEnabled, DetectEnabled;
  } cases[] = {{0, false, false}, {dfUtf8, true, false}, {dfWin1250, true, true}, {215, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Format);
    Part<QComboBox>(*d, "ComboDataFormat")->setCurrentIndex(DefinitionComboIndexOf(c.Format));
    for (QCheckBox* b :
         {Part<QCheckBox>(*d, "CheckDataFormatXML"), Part<QCheckBox>(*d, "CheckDataFormatHTML"),
          Part<QCheckBox>(*d, "CheckDataFormatWriteBOM"), Part<QCheckBox>(*d, "CheckDataFormatPreserveBOM")})
      EXPECT_EQ(b->isEnabled(), c.MarksEnabled) << b->objectName().toStdString();
    EXPECT_EQ(Part<QCheckBox>(*d, "CheckDataFormatBinary")->isEnabled(), c.DetectEnabled);
    EXPECT_EQ(Part<QCheckBox>(*d, "CheckDataFormatUnicode")->isEnabled(), c.DetectEnabled);
    // ASCII detection does not depend on the chosen format.
    EXPECT_TRUE(Part<QCheckBox>(*d, "CheckDataFormatASCII")->isEnabled());
  }
  Part<QComboBox>(*d, "ComboDataFormatDefault")->setCurrentIndex(DefaultComboIndexOf(dfUtf8));
  // The default encoding has boxes of its own, which follow the default combo by the same rule.
  EXPECT_FALSE(Part<QCheckBox>(*d, "CheckDataFormatUnicodeDefault")->isEnabled());
  Part<QComboBox>(*d, "ComboDataFormatDefault")->setCurrentIndex(DefaultComboIndexOf(dfWin1250));
  EXPECT_TRUE(Part<QCheckBox>(*d, "CheckDataFormatBinaryDefault")->isEnabled());
  // One of Unicode detection and the byte order mark stays on.
  Part<QCheckBox>(*d, "CheckDataFormatUnicode")->setChecked(true);
  Part<QCheckBox>(*d, "CheckDataFormatWriteBOM")->setChecked(false);
  Part<QCheckBox>(*d, "CheckDataFormatUnicode")->setChecked(false);
  EXPECT_TRUE(Part<QCheckBox>(*d, "CheckDataFormatWriteBOM")->isChecked());
  Part<QCheckBox>(*d, "CheckDataFormatWriteBOM")->setChecked(false);
  EXPECT_TRUE(Part<QCheckBox>(*d, "CheckDataFormatUnicode")->isChecked());
}

TEST_F(PrefsDialog, DefinitionListAddsMovesAndDeletes) {
  Prefs->DataFormats.clear();
  for (const char16_t* caption : {u"A", u"B", u"C"}) {
    auto def = std::make_unique<TTarvexDataFormatPrefs>();
    def->Caption = caption;
    Prefs->DataFormats.push_back(std::move(def));
  }
  auto d = MakeDialog();
  // Joins the captions of the dialog's own copy in list order, so one short text shows order and
  // content together.
  const auto captions = [&] {
    std::u16string s;
    for (const auto& def : d->WorkingPrefs().DataFormats) s += def->Caption;
    return s;
  };
  d->Fill();
  // The small letter tells the edited label from the stored "A" in the captions below.
  Part<QLineEdit>(*d, "EditDataFormatLabel")->setText("a");  // stored when another entry is chosen
  d->BtnDataFormatMoveClick(1);
  EXPECT_EQ(captions(),
            u"Ba"
            u"C");
  EXPECT_EQ(Part<QListWidget>(*d, "ListDataFormats")->item(1)->text(), QStringLiteral("a"));
  // The moved entry stays selected, now in the middle, so it can go up as well as down.
  EXPECT_TRUE(Part<QPushButton>(*d, "BtnDataFormatMoveUp")->isEnabled());
  d->BtnDataFormatMoveClick(1);
  EXPECT_EQ(captions(), u"BCa");
  // At the end of the list there is nowhere further down to go.
  EXPECT_FALSE(Part<QPushButton>(*d, "BtnDataFormatMoveDown")->isEnabled());
  // Deleting the last entry selects the first.
  d->BtnDataFormatDeleteClick();
  EXPECT_EQ(captions(), u"BC");
  EXPECT_EQ(Part<QListWidget>(*d, "ListDataFormats")->currentRow(), 0);
  EXPECT_EQ(Part<QLineEdit>(*d, "EditDataFormatLabel")->text(), QStringLiteral("B"));
  d->BtnDataFormatNewClick();
  EXPECT_EQ(Part<QListWidget>(*d, "ListDataFormats")->currentItem()->text(),
            QStringLiteral("New text encoding definition"));
  // A new definition starts with the program's default format.
  EXPECT_EQ(d->WorkingPrefs().DataFormats.back()->DataFormat, DefaultDataFormat);
  while (Part<QListWidget>(*d, "ListDataFormats")->count() > 0) d->BtnDataFormatDeleteClick();
  // With no definition left its controls are switched off, and Delete with them, which ends the
  // clicks of the loop above.
  EXPECT_FALSE(Part<QLineEdit>(*d, "EditDataFormatLabel")->isEnabled());
  EXPECT_FALSE(Part<QComboBox>(*d, "ComboDataFormat")->isEnabled());
  EXPECT_FALSE(Part<QPushButton>(*d, "BtnDataFormatDelete")->isEnabled());
  // This box alone does not follow the list: it stays enabled without a definition.
  EXPECT_TRUE(Part<QCheckBox>(*d, "CheckDataFormatASCII")->isEnabled());
}

// ---- Conversion

TEST_F(PrefsDialog, ConversionModesRoundTripPerFormatAndXLSXHasNoBinaryChoice) {
  auto d = MakeDialog();
  // Skip is stored as 2 and binary as 1. Converting is 0, or 3 when the IFilter box is checked as
  // well. For XLSX the same 1 means the choice that takes the place of binary, reading it as a
  // zipped document.
  const struct {
    TConvertFileFormat Format;
    const char* Choice;  // the mode's radio button
    bool IFilter, FailBinary;
    uint8_t Mode;
  } cases[] = {{cffPDF, "RadioConvertSkip", false, false, 2},
               {cffWord, "RadioConvertBinary", false, false, 1},
               {cffWP, "RadioConvertConvert", true, true, 3},
               {cffXLS, "RadioConvertConvert", false, true, 0},
               {cffXLSX, "RadioConvertZipDoc", false, false, 1}};
  const auto edit = [&] {
    for (const auto& c : cases) {
      // Rows start at 0 and formats at 1. Choosing the next row also stores what was set for the
      // one before.
      Part<QListWidget>(*d, "ListConvert")->setCurrentRow(c.Format - 1);
      Part<QRadioButton>(*d, c.Choice)->setChecked(true);
      Part<QCheckBox>(*d, "CheckConvertIFilter")->setChecked(c.IFilter);
      Part<QCheckBox>(*d, "CheckConvertFailBinary")->setChecked(c.FailBinary);
    }
    // Shows XLSX again to check its special choices: the binary button gives way to the zipped
    // document one.
    Part<QListWidget>(*d, "ListConvert")->setCurrentRow(cffXLSX - 1);
    EXPECT_TRUE(Part<QRadioButton>(*d, "RadioConvertBinary")->isHidden());
    EXPECT_FALSE(Part<QRadioButton>(*d, "RadioConvertZipDoc")->isHidden());
    Part<QRadioButton>(*d, "RadioConvertConvert")->setChecked(true);
    // XLSX cannot fall back to binary, so failing to binary is no choice for it even when it is
    // converted.
    EXPECT_FALSE(Part<QCheckBox>(*d, "CheckConvertFailBinary")->isEnabled());
    EXPECT_TRUE(Part<QCheckBox>(*d, "CheckConvertIFilter")->isEnabled());
    // Puts back the choice from the table, or the mode checked after OK would be the one for
    // converting.
    Part<QRadioButton>(*d, "RadioConvertZipDoc")->setChecked(true);
    EXPECT_FALSE(Part<QCheckBox>(*d, "CheckConvertIFilter")->isEnabled());
    Part<QLineEdit>(*d, "EditConvertFolder")->setText("relative/cache");
  };
  ASSERT_EQ(Run(*d, edit, true), QDialog::Accepted);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Format);
    EXPECT_EQ(Prefs->ConvertModes[c.Format], c.Mode);
    // The fallback matters only where the file is converted, that is in modes 0 and 3; for the
    // other modes its stored value is left open.
    if (c.Mode == 0 || c.Mode == 3) {
      EXPECT_EQ(Prefs->ConvertFailBinary[c.Format], c.FailBinary);
    }
  }
  // A relative folder is not accepted, so OK stores the default one.
  EXPECT_EQ(Prefs->ConvertCacheFolder, TTarvexConvertPrefs::DefaultCacheFolder());
  // Shown again as stored.
  d->Fill();
  // Mode 3 has to be split again into its two controls, the convert button and the IFilter box.
  Part<QListWidget>(*d, "ListConvert")->setCurrentRow(cffWP - 1);
  EXPECT_TRUE(Part<QRadioButton>(*d, "RadioConvertConvert")->isChecked());
  EXPECT_TRUE(Part<QCheckBox>(*d, "CheckConvertIFilter")->isChecked());
}

// ---- Palettes

TEST_F(PrefsDialog, BoldOnWhiteOnBlackMakesACustomCopyWithOnlyThatChange) {
  // Preset 1 is the white on black palette, compared at the end with a fresh TSyntaxColorsWOB.
  Prefs->SyntaxColorsPreset = 1;
  auto d = MakeDialog();
  d->Fill();
  Part<QListWidget>(*d, "ListColorSyntax")->setCurrentRow(3);
  TTarvexPrefs& w = d->WorkingPrefs();
  // What the ready-made palette holds before the change.
  std::vector<TSyntaxColor> before;
  for (int i = 0; i < w.GetSyntaxColors().Count(); ++i) before.push_back(w.GetSyntaxColors().GetColors(i));
  const bool wasBold = Part<QCheckBox>(*d, "CheckColorSyntaxBold")->isChecked();
  Part<QCheckBox>(*d, "CheckColorSyntaxBold")->click();
  // 6 is the custom palette: changing one style of a ready-made palette moves the choice to it.
  EXPECT_EQ(w.SyntaxColorsPreset, 6);
  EXPECT_TRUE(Part<QButtonGroup>(*d, "RadioColorSyntaxPreset")->button(6)->isChecked());
  ASSERT_EQ(w.SyntaxColors->Count(), static_cast<int>(before.size()));
  for (int i = 0; i < w.SyntaxColors->Count(); ++i) {
    SCOPED_TRACE(i);
    const TSyntaxColor& c = w.SyntaxColors->GetColors(i);
    const TSyntaxColor& o = before[static_cast<size_t>(i)];
    EXPECT_EQ(c.BGColor, o.BGColor);
    EXPECT_EQ(c.FGColor, o.FGColor);
    // Entry 3 has its bold style flipped; for the others it must be what the copied palette had.
    EXPECT_EQ((c.Style & fsBold) != 0, i == 3 ? !wasBold : (o.Style & fsBold) != 0);
  }
  TSyntaxColorsWOB wob;
  // The ready-made palette itself is untouched.
  EXPECT_EQ((w.GetSyntaxColors().GetColors(3).Style & fsBold) != 0, !wasBold);
  // Chosen in the program's own preferences, which the dialog has not written to, so the entry
  // read next comes from the ready-made palette.
  Prefs->SyntaxColorsPreset = 1;
  EXPECT_EQ(Prefs->GetSyntaxColors().GetColors(3).Style & fsBold, wob.GetColors(3).Style & fsBold);
}

TEST_F(PrefsDialog, PresetAfterCustomEditsKeepsTheCustomPalette) {
  auto d = MakeDialog();
  ASSERT_EQ(Run(
                *d,
                [&] {
                  Part<QListWidget>(*d, "ListColorResults")->setCurrentRow(1);
                  // Sets the button's color and then reports it as picked, as the color list would
                  // after a choice; setting the color alone is not a pick by the user.
                  Part<TColorCombButton>(*d, "BtnColorResultsText")->SetSelectedColor(0x123456);
                  Part<TColorCombButton>(*d, "BtnColorResultsText")->ColorPicked(0x123456);
                  // 2 is the custom palette for the results, chosen by the pick itself.
                  EXPECT_TRUE(Part<QButtonGroup>(*d, "RadioColorResultsPreset")->button(2)->isChecked());
                  Part<QButtonGroup>(*d, "RadioColorResultsPreset")->button(1)->click();
                  // The ready-made palette shows its own color again, while the custom one is kept
                  // aside for the return to it below.
                  EXPECT_NE(Part<TColorCombButton>(*d, "BtnColorResultsText")->SelectedColor(), 0x123456);
                  Part<QButtonGroup>(*d, "RadioColorResultsPreset")->button(2)->click();
                  EXPECT_EQ(Part<TColorCombButton>(*d, "BtnColorResultsText")->SelectedColor(), 0x123456);
                },
                true),
            QDialog::Accepted);
  EXPECT_EQ(Prefs->ResultsColorsPreset, 2);
  EXPECT_EQ(Prefs->ResultsColors->GetColors(1).FGColor, 0x123456);
}

// ---- Schemes and external editors

TEST_F(PrefsDialog, SchemeThatFailsToLoadShowsWhyAndDownloadsKeepTypedMasks) {
  WriteScheme("Broken.vqcscs", "VQCSCS\n3\nBroken\n*.brk\n");
  WriteScheme("Kept.vqcscs", "VQCSCS\n3\nKept\n*.kpt\n");
  // The list was built before these files existed, so it is read again, and the defaults after it,
  // since they make one mask entry per scheme.
  Cscs->Rescan();
  Prefs->LoadDefaults();
  auto d = MakeDialog();
  // Stands for the download page: it changes the folder and rescans, which shifts the positions of
  // the schemes. Typed masks must therefore be carried over by file name and not by position.
  d->DownloadColoringSchemes = [&] {
    // The download removed one scheme and installed another.
    fs::remove(SchemeFolder / "Broken.vqcscs");
    WriteScheme("New.vqcscs", "VQCSCS\n3\nNew\n*.new\n");
    Cscs->Rescan();
  };
  QString example;
  const auto edit = [&] {
    d->SelectPage(9);
    ASSERT_EQ(Part<QComboBox>(*d, "ComboCSCS")->count(), 2);
    Part<QComboBox>(*d, "ComboCSCS")->setCurrentIndex(0);
    // Taken while the dialog runs; the schemes are detached from it when it closes.
    example = QString::fromStdU16String(Part<TVQStringEditorControl>(*d, "EditCSCSExample")->Text());
    Part<QComboBox>(*d, "ComboCSCS")->setCurrentIndex(1);
    // Typed but not yet stored by a change of scheme, so the download has to store it first.
    Part<QLineEdit>(*d, "EditCSCSMasks")->setText("*.kpt;*.keep");
    d->BtnCSCSDownloadClick();
  };
  ASSERT_EQ(Run(*d, edit, true), QDialog::Accepted);
  EXPECT_FALSE(example.isEmpty());
  EXPECT_NE(example.indexOf(QStringLiteral("Broken")), -1) << example.toStdString();
  ASSERT_EQ(Cscs->GetCount(), 2);
  // Kept has the typed masks, New the masks of its scheme file, and the removed Broken no entry at
  // all.
  EXPECT_EQ(Prefs->CSCSMasks,
            (std::vector<std::u16string>{u"Kept.vqcscs=*.kpt;*.keep", u"New.vqcscs=" + Cscs->GetFileMasks(1)}));
  // No scheme stays attached to the hidden dialog.
  EXPECT_EQ(Part<QComboBox>(*d, "ComboCSCS")->count(), 0);
}

TEST_F(PrefsDialog, NavigationSchemesShowTheirOwnMasksAndSurviveADownload) {
  // Uses the navigation schemes that come with the program, copied so that the download below can
  // remove one without touching the originals.
  for (const char* name : {"ini.vqfns", "python.vqfns"})
    fs::copy_file(fs::path(TARVEX_BIN_DIR) / name, SchemeFolder / name);
  Fns->Rescan();
  Prefs->LoadDefaults();
  ASSERT_EQ(Prefs->FNSMasks.size(), 2u);
  // Masks and a switch that differ from the scheme's own, to show that the dialog displays the
  // user's settings and not those of the file.
  Prefs->FNSMasks[0].Masks = u"*.conf";
  Prefs->FNSMasks[0].Detailed = true;
  auto d = MakeDialog();
  d->DownloadNavigationSchemes = [&] {
    // The download removed the first scheme and installed another.
    fs::remove(SchemeFolder / "ini.vqfns");
    fs::copy_file(fs::path(TARVEX_BIN_DIR) / "markdown.vqfns", SchemeFolder / "markdown.vqfns");
    Fns->Rescan();
  };
  std::u16string typedFor;
  const auto edit = [&] {
    EXPECT_EQ(Part<QLineEdit>(*d, "EditFNSMasks")->text(), QStringLiteral("*.conf"));
    EXPECT_TRUE(Part<QCheckBox>(*d, "CheckFNSDetailed")->isChecked());
    // Looked up by name, since the position in the combo depends on how the list orders the files.
    const int python = Part<QComboBox>(*d, "ComboFNS")
                           ->findText(QString::fromStdU16String(Fns->GetName(Fns->IndexOfFile(u"python.vqfns"))));
    Part<QComboBox>(*d, "ComboFNS")->setCurrentIndex(python);
    EXPECT_EQ(Part<QLineEdit>(*d, "EditFNSMasks")->text().toStdU16String(),
              Prefs->FNSMasks[static_cast<size_t>(python)].Masks);
    // Changed right before the download, while this scheme is still selected, so the edits have to
    // be stored before the list is rebuilt.
    Part<QLineEdit>(*d, "EditFNSMasks")->setText("*.py;*.pyw");
    Part<QCheckBox>(*d, "CheckFNSDetailed")->setChecked(true);
    d->BtnFNSDownloadClick();
  };
  ASSERT_EQ(Run(*d, edit, true), QDialog::Accepted);
  ASSERT_EQ(Prefs->FNSMasks.size(), 2u);
  // Goes by file name, because the order after the rescan is not what is tested. The new scheme
  // must have its own masks and the switch off, not the values of the entry whose place it may
  // have taken.
  for (const TFNSMask& m : Prefs->FNSMasks) {
    SCOPED_TRACE(QString::fromStdU16String(m.FileName).toStdString());
    if (m.FileName == u"python.vqfns") {
      EXPECT_EQ(m.Masks, u"*.py;*.pyw");
      EXPECT_TRUE(m.Detailed);
    } else {
      EXPECT_EQ(m.FileName, u"markdown.vqfns");
      EXPECT_EQ(m.Masks, Fns->GetFileMasks(Fns->IndexOfFile(u"markdown.vqfns")));
      EXPECT_FALSE(m.Detailed);
    }
  }
}

TEST_F(PrefsDialog, ChosenProgramReplacesOnlyTheProgramOfTheCommand) {
  auto d = MakeDialog();
  const auto edit = [&] {
    d->SelectPage(10);
    d->BtnEditorNewClick();
    EXPECT_EQ(Part<QListWidget>(*d, "ListEditors")->currentItem()->text(), QStringLiteral("New Editor"));
    Part<QLineEdit>(*d, "EditEditorLabel")->setText("Vim");
    // A command with an option and a quoted placeholder, which must both survive the choice of
    // another program.
    Part<QLineEdit>(*d, "EditEditorCommand")->setText("vim -R \"%FILE%\"");
    Answer = u"/opt/my editor/ed";
    d->BtnEditorCommandClick();
    // Typed after the program was chosen and stored when the next editor is added.
    Part<QLineEdit>(*d, "EditEditorMasks")->setText("*.txt");
    d->BtnEditorNewClick();
    // Moves the new, selected editor up past Vim, which explains the order checked below.
    d->BtnEditorMoveClick(-1);
  };
  ASSERT_EQ(Run(*d, edit, true), QDialog::Accepted);
  // The question starts from the program alone, without its arguments.
  EXPECT_EQ(Asked, std::vector<std::string>{"program vim"});
  ASSERT_EQ(Prefs->Editors.size(), 2u);
  EXPECT_EQ(Prefs->Editors[0]->Caption, u"New Editor");
  EXPECT_EQ(Prefs->Editors[1]->Caption, u"Vim");
  // The chosen path has a space, so it is quoted; the rest of the line is as typed.
  EXPECT_EQ(Prefs->Editors[1]->CommandLine, u"\"/opt/my editor/ed\" -R \"%FILE%\"");
  EXPECT_TRUE(Prefs->Editors[1]->HasMasks());
}

// ---- The window's command

using PrefsCommand = form_fixture::FormTest;

TEST_F(PrefsCommand, OkSavesTheStateTellsTheManagersAndAppliesThePreferences) {
  auto w = MakeWindow();
  int conversionTold = 0;
  w->NotifyConversionPrefs = [&] { ++conversionTold; };
  // Runs the real dialog but drives it from a timer set before Execute, as Run does for the
  // dialog's own tests.
  w->ExecutePrefs = [](TFormTarvexPrefs& D) {
    QTimer::singleShot(0, &D, [&D] {
      Part<QSpinBox>(D, "UpDownResultsTabSize")->setValue(13);
      Part<QPushButton>(D, "BtnOK")->click();
    });
    return D.Execute();
  };
  // Drops what making the window logged, so only the calls caused by the command are counted.
  Log.clear();
  w->Command("ActionPrefs")->trigger();
  EXPECT_EQ(w->Prefs().ResultsTabSize, 13);
  EXPECT_EQ(conversionTold, 1);
  // The panels that are told of the new preferences, in this order.
  EXPECT_EQ(Calls(".Prefs"),
            (std::vector<std::string>{"FileSelector", "Action", "Sequence", "Library", "Results", "Editor", "Undo"}));
  EXPECT_FALSE(Calls(".Save").empty());
  TVQMemIniFile ini(U(SettingsFolder() / "Tarvex4.ini"));
  // Read by a separate object from the file, so the value was written during the command and does
  // not wait for the window to close.
  EXPECT_EQ(ini.ReadInteger(u"Prefs", u"ResultsTabSize", 0), 13);
  // The dialog is kept; Cancel neither saves nor applies.
  TFormTarvexPrefs* dialog = w->PrefsDialog();
  w->ExecutePrefs = [](TFormTarvexPrefs& D) {
    QTimer::singleShot(0, &D, [&D] { Part<QPushButton>(D, "BtnCancel")->click(); });
    return D.Execute();
  };
  Log.clear();
  w->Command("ActionPrefs")->trigger();
  // The second opening uses the same dialog object, so its sizes and chosen rows can last between
  // openings.
  EXPECT_EQ(w->PrefsDialog(), dialog);
  // After Cancel no panel was asked to save or to apply anything, and the conversion count stays
  // at 1.
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(conversionTold, 1);
}

}  // namespace
