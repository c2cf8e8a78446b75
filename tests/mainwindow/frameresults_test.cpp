// The results panel offscreen: results files opened through the panel show, for every option set chosen in the
// combo boxes, the text written out below for a small fixture; the option corrections and their
// assistant messages; grouping mode; auto update; the enabling of the navigation commands; the column layout;
// missing, damaged and foreign results files; saving, exporting, bookmarks, clearing and the settings.
#include "mainwindow/FrameResults.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <string>
#include <vector>

#include "ResultsFixture.h"
#include "convert/TarvexConvertPrefs.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/VQEditPrintPreview.h"
#include "editorservices/VQEditPrinter.h"
#include "mainwindow/SyntaxParserTarvex.h"
#include "mainwindow/TarvexEditorCoreReplacer.h"
#include "mainwindow/TarvexResultsViewPrinter.h"
#include "model/TarvexAction.h"
#include "model/TarvexDescriptions.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexUndo.h"
#include "platform/dirlist.h"
#include "platform/qtdispatcher.h"
#include "text/MemIniFile.h"
#include "text/VQEditDataFormats.h"
#include "windowbase/TarvexPrefs.h"

using namespace results_fixture;

namespace {

// Stands in for the main window: it keeps the latest assistant message and counts the calls, and
// its public fields let a test say whether a run is active, whether printers exist and how often
// Retry is chosen.
class FakeHost : public TResultsHost {
 public:
  std::u16string ErrorTitle, ErrorText;
  // Retries is set by the tests; the other counters are filled by the calls.
  int Clears = 0, Asks = 0, Retries = 0, Loaded = 0, Cleared = 0;
  bool Running = false, Printers = true;
  bool PrintersInstalled() override { return Printers; }
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override {
    ErrorTitle = Title;
    ErrorText = Text;
  }
  // Empties the message as well as counting, so an empty title can mean that the panel took a
  // message back.
  void ClearAssistantError() override {
    ErrorTitle.clear();
    ErrorText.clear();
    ++Clears;
  }
  // Says Retry for the first Retries questions and gives up on the next. With Retries at 2,
  // questions 1 and 2 return true and question 3 returns false, so Asks ends at 3.
  bool AskRetryMissingFile(const std::u16string&) override { return ++Asks <= Retries; }
  bool RunActive() override { return Running; }
  void ResultsFileLoaded(TTarvexFileSelection&, const TTarvexAction&) override { ++Loaded; }
  void ResultsCleared() override { ++Cleared; }
};

// Turns the options into a row of numbers in the order display, group, totals, file order, match
// order, replace. It labels the cases, and a failed comparison prints readable values.
std::string OptionsArg(const TResultsOptions& O) {
  return std::to_string(O.Display) + "," + std::to_string(O.Group) + "," + std::to_string(O.Totals) + "," +
         std::to_string(O.SortFiles) + "," + std::to_string(O.SortMatches) + "," + std::to_string(O.Replace);
}

// Gives each test a panel, a temporary folder and helpers that make results. Results reach the
// panel either as a saved file that it loads and owns, or as an object the test keeps; Choose and
// Settle then act as the user and wait for the views.
class FrameResults : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dispatcher has to be in place before the panel exists and stays until the panel is gone,
    // so that work handed to the main thread can be delivered throughout the panel's life.
    plat::SetMainThreadDispatcher(&dispatcher_);
    prefs_.LoadDefaults();
    ASSERT_TRUE(dir_.isValid());
    Panel = std::make_unique<TFrameResults>(Host);
    Panel->resize(600, 400);
    (void)Panel->winId();
  }
  void TearDown() override {
    // The panel goes before the dispatcher it may still need while it is taken down.
    Panel.reset();
    plat::SetMainThreadDispatcher(nullptr);
  }
  std::u16string Path(const char* Name) const { return dir_.filePath(QString::fromUtf8(Name)).toStdU16String(); }

  // A search over three files (two with matches) saved as a results file.
  std::u16string WriteSearch(const char* Name, TActionType Type = atSearch) {
    // The results are local: the file written at the end is what the panel sees, so a test that
    // uses it covers saving and reading as well as display.
    TTarvexResults r;
    TTarvexAction action;
    action.ActionType = Type;
    r.SetupForAction(action);
    // b.txt is added before a.txt so that the order added differs from the alphabetical one, and a
    // sort that does nothing is noticed.
    AddFile(r, u"/data/b.txt", {u"a needle and a needle", u"no", u"needle again"}, u"needle");
    AddFile(r, u"/data/a.txt", {u"needle"}, u"needle");
    AddUnmatched(r, u"/data/c.txt");
    const std::u16string file = Path(Name);
    SaveResultsFile(file, r, TFrameResults::DefaultOptions(), action);
    return file;
  }

  // A file "one needle" on disk whose item recorded its size and date as the run saw them, and its record with
  // the match "needle" in R; null when the file cannot be made.
  TResultsFileSource* AddDiskFile(TTarvexFileSelection& Selection, TTarvexResults& R, const char* Name) {
    const std::u16string path = Path(Name);
    QFile out(QString::fromStdU16String(path));
    if (!out.open(QIODevice::WriteOnly)) return nullptr;
    out.write("one needle\n");
    out.close();
    // The selection creates the item for the path and keeps it. The cast gives null when the path
    // did not become a file item, which is checked below.
    auto* item = dynamic_cast<TFSFile*>(Selection.FindPath(path, false, false, true, true));
    plat::TDirEntry e;
    if (!item || !plat::GetEntryKind(path, e)) return nullptr;
    // The size and date are the reference for later: replacing compares the file on disk with them
    // to find out whether it changed since the run.
    item->SetFileInfo(e.LastWrite, e.Size);
    std::unique_ptr<TResultsFileSource> f = R.CreateFileSource(item);
    // The context is the whole line "one needle", offsets 0 to 10; the line break after it is left
    // out.
    TResultsContext* c = f->InsertContext(0, 1, 0, 0, 0, 10, {}, u"one needle");
    // "needle" follows the four characters of "one ", so the match runs from 4 to 10.
    f->AddMatch(0, u"needle", 0, 0, {}, 4, 10)->SetContext(c, 5);
    f->MarkMatched();
    return Add(R, std::move(f));
  }

  // "first.txt" and "second.txt" made by AddDiskFile, their matches to be replaced by "pin"; one match a file.
  std::vector<TResultsMatch*> AddReplaceableFiles(TTarvexFileSelection& Selection, TTarvexResults& R) {
    std::vector<TResultsMatch*> matches;
    for (const char* name : {"first.txt", "second.txt"}) {
      TResultsFileSource* f = AddDiskFile(Selection, R, name);
      // A file that could not be made is left out, so callers must check that they got two
      // matches.
      if (!f) continue;
      // A plain pointer for the test's use; the match still belongs to its record in R.
      matches.push_back(f->Matches.Items()[0].get());
      matches.back()->SetReplacement(u"pin");
    }
    return matches;
  }

  // Results of an action held by the test (not handed to the panel).
  void Show(TTarvexResults& R, const TTarvexAction& Action) {
    R.SetupForAction(Action);
    // The panel now refers to results that belong to the test. Locals are destroyed before the
    // fixture's panel, so a test must call ResultsReleased before R goes out of scope.
    Panel->TakeResults(&R, nullptr, Action, false);
    Settle();
  }

  // Building goes on in the background, so the text must not be read until both views are done.
  // The loop keeps events flowing and sleeps a millisecond a round, at most 60000 rounds, so a
  // build that hangs fails after a minute or more instead of blocking the test run.
  void Settle() {
    for (int i = 0; i < 60000 && (Panel->ResultsView->Building() || Panel->MessagesView->Building()); ++i) {
      QApplication::processEvents();
      QThread::msleep(1);
    }
    // A fatal assertion leaves just this helper. The test that called it goes on, with the failure
    // already recorded.
    ASSERT_FALSE(Panel->ResultsView->Building());
    // One more round for events that the end of the build queued, before the state of the commands
    // is refreshed.
    QApplication::processEvents();
    Panel->UpdateActions();
  }

  // What the user does in a closed combo box's list: the item becomes current and is reported as chosen.
  void Choose(QComboBox* Combo, int Index) {
    Combo->setCurrentIndex(Index);
    // Setting the index from code does not emit activated in Qt; that signal is for choices made
    // by the user. Without this line the combo box would change and the panel would never hear of
    // it.
    emit Combo->activated(Index);
    Settle();
  }

  std::u16string Shown() const { return Panel->ResultsView->Data().Text(); }

  plat::TQtMainThreadDispatcher dispatcher_;
  TTarvexConvertPrefs prefs_;
  // Built from prefs_, so it must stay below it: it is created after the preferences and destroyed
  // before them.
  TSearchPrefsScope scope_{prefs_};
  QTemporaryDir dir_;
  FakeHost Host;
  // Last of the members, so the panel would go before the host and preferences even if TearDown
  // had not reset it.
  std::unique_ptr<TFrameResults> Panel;
};

// The search WriteSearch saves (b.txt with "needle" twice on line 1 and once on line 3, then a.txt with it on line
// 1, then c.txt without it), as each option set shows it. Written out by hand: the grand total's note counts the
// file without matches unless the files without matches are listed; a numbered line shows its line number right
// aligned in 8 columns and two spaces; the aligned display puts every match at column 15 (the second match of b.txt's
// first line, the furthest right).
const char16_t* const kSearchDefault =
    u"/data/a.txt\r\n"
    u"       1  needle\r\n"
    u"1 match in /data/a.txt\r\n"
    u"/data/b.txt\r\n"
    u"       1  a needle and a needle\r\n"
    u"       3  needle again\r\n"
    u"3 matches in /data/b.txt\r\n"
    u"TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)\r\n";

TEST_F(FrameResults, OpenedFileShowsTheTextOfTheChosenOptions) {
  const std::u16string file = WriteSearch("search.tvr");
  ASSERT_TRUE(Panel->LoadResults(file));
  Settle();
  EXPECT_EQ(Host.Loaded, 1);
  EXPECT_EQ(Panel->FileName(), file);
  EXPECT_EQ(Utf8(Shown()), Utf8(kSearchDefault));
  EXPECT_TRUE(Panel->MessagesView->isHidden());  // no errors: no messages view

  // Each row is a full option set and the exact text for it. In the aligned row the first match of
  // "a needle and a needle" stands at column 2 and gets 13 blanks to reach column 15, while
  // "needle again" starts with its match and gets all 15.
  struct Case {
    TResultsOptions Options;
    const char16_t* Text;
  } cases[] = {
      {Opts(rdoMatch, rgoFile, rtoBefore, rsfAlphaInc),
       u"TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)\r\n"
       u"/data/a.txt\r\n"
       u"1 match in /data/a.txt\r\n"
       u"needle\r\n"
       u"/data/b.txt\r\n"
       u"3 matches in /data/b.txt\r\n"
       u"needle\r\n"
       u"needle\r\n"
       u"needle\r\n"},
      // File names in the order added, backwards; c.txt has no matches and is left out.
      {Opts(rdoFile, rgoNone, rtoHeader, rsfReverse),
       u"TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)\r\n"
       u"1 match in /data/a.txt\r\n"
       u"3 matches in /data/b.txt\r\n"},
      // Files without matches listed too, so no note.
      {Opts(rdoMatchNumber, rgoFileVoid, rtoAfter, rsfAlphaDec),
       u"/data/c.txt\r\n"
       u"0 matches in /data/c.txt\r\n"
       u"/data/b.txt\r\n"
       u"       1  needle\r\n"
       u"       1  needle\r\n"
       u"       3  needle\r\n"
       u"3 matches in /data/b.txt\r\n"
       u"/data/a.txt\r\n"
       u"       1  needle\r\n"
       u"1 match in /data/a.txt\r\n"
       u"TOTAL:    4 matches in 2 files\r\n"},
      {Opts(rdoAlignMatchContextNumber, rgoFile, rtoBeforeAfterGroup, rsfTotalDec),
       u"TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)\r\n"
       u"/data/b.txt\r\n"
       u"3 matches in /data/b.txt\r\n"
       u"       1               a needle and a needle\r\n"
       u"       1  a needle and a needle\r\n"
       u"       3                 needle again\r\n"
       u"3 matches in /data/b.txt\r\n"
       u"/data/a.txt\r\n"
       u"1 match in /data/a.txt\r\n"
       u"       1                 needle\r\n"
       u"1 match in /data/a.txt\r\n"
       u"TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)\r\n"},
      // Grouped by match: one group with its count, no totals lines.
      {Opts(rdoMatch, rgoMatch, rtoGroup, rsfNone, rsmTotalDec), u"       4  needle\r\n"},
      // Nothing shown but the grand total, whatever the totals option says.
      {Opts(rdoNone, rgoNone, rtoNone), u"TOTAL:    4 matches in 2 files\r\n"},
  };
  // The rows share one panel, so each starts from the options of the row before. All six combo
  // boxes are therefore chosen every time, including those a row does not care about.
  for (const Case& c : cases) {
    SCOPED_TRACE(OptionsArg(c.Options));
    // Sorting files first: choosing a file order shows files and ends grouping by match alone.
    Choose(Panel->ComboSortFiles, c.Options.SortFiles);
    Choose(Panel->ComboSortMatches, c.Options.SortMatches);
    Choose(Panel->ComboDisplay, c.Options.Display);
    Choose(Panel->ComboGroup, c.Options.Group);
    Choose(Panel->ComboTotals, c.Options.Totals);
    Choose(Panel->ComboReplace, c.Options.Replace);
    // Compares with the requested set: had one of the choices corrected another option on the way,
    // the difference would show here before the texts are compared.
    EXPECT_EQ(Panel->Options(), c.Options);
    EXPECT_TRUE(Host.ErrorTitle.empty()) << Utf8(Host.ErrorTitle);
    EXPECT_EQ(Utf8(Shown()), Utf8(c.Text));
  }
}

// Files of a folder and of its subfolder, found subfolder first: by path the folder's own file comes first.
TEST_F(FrameResults, FolderAndSubfolderFilesInPathOrder) {
  // Makes both notes and notes/ideas, since mkpath creates the missing parents too.
  ASSERT_TRUE(QDir(QString::fromStdU16String(Path(""))).mkpath("notes/ideas"));
  // Declared before the results because their records point to items that the selection holds; the
  // results are thus destroyed first.
  TTarvexFileSelection selection(true, false);
  TTarvexResults r;
  for (const char* name : {"notes/ideas/colours.md", "notes/todo.txt"})
    ASSERT_NE(AddDiskFile(selection, r, name), nullptr) << name;
  TTarvexAction action;
  action.ActionType = atSearch;
  Show(r, action);
  const std::u16string saved = Path("folders.tvr");
  Panel->SaveResults(saved);
  for (TResultsSortFilesOption order : {rsfAlphaInc, rsfAlphaDec, rsfNone}) {
    SCOPED_TRACE(order);
    Choose(Panel->ComboSortFiles, order);
    const std::u16string shown = Shown();
    const size_t todo = shown.find(u"todo.txt"), colours = shown.find(u"colours.md");
    ASSERT_NE(todo, std::u16string::npos);
    ASSERT_NE(colours, std::u16string::npos);
    EXPECT_EQ(todo < colours, order == rsfAlphaInc);
    // The whole text is built from the real paths, as the temporary folder has a different name in
    // every run.
    std::u16string want;
    for (const char* name : order == rsfAlphaInc ? std::vector<const char*>{"notes/todo.txt", "notes/ideas/colours.md"}
                                                 : std::vector<const char*>{"notes/ideas/colours.md", "notes/todo.txt"})
      want += Path(name) + u"\r\n       1  one needle\r\n1 match in " + Path(name) + u"\r\n";
    want += u"TOTAL:    2 matches in 2 files\r\n";
    EXPECT_EQ(Utf8(shown), Utf8(want));
  }
  Panel->ResultsReleased(&r);
}

// A refused choice does not have one fixed outcome. It may be put back (grouped results keep their
// sorted order), stay while another option gives way (showing context ends the grouping by
// matches), or stay as chosen with nothing but an explanation (matches asked of a list of files).
// The table fixes which outcome belongs to which choice.
TEST_F(FrameResults, RefusedOptionsAreExplainedAndCorrected) {
  enum TWhich { kDisplay, kGroup, kSortFiles, kSortMatches, kReplace };
  struct Case {
    const char* Name;
    TActionType Type;
    // The first two are settings of the action that made the results; Quick is set on the results
    // directly.
    bool GroupMatches, GroupFiles, Quick;
    TResultsOptions Start;
    TWhich Combo;
    int Index;
    // An empty title means that the host's message was cleared, and "(none)" means that the host
    // was not called at all.
    std::u16string Title;
    TResultsOptions Want;
  } cases[] = {
      {"grouped with groupfiles: group file returns to match", atSearch, true, true, false,
       Opts(rdoMatch, rgoMatch, rtoNone, rsfNone, rsmAlphaInc), kGroup, rgoFile, u"Must group identical matches",
       Opts(rdoMatch, rgoMatch, rtoNone, rsfNone, rsmAlphaInc)},
      {"groupmatches set: context ends grouping by matches", atReplace, true, false, false,
       Opts(rdoMatch, rgoFileMatch, rtoNone, rsfNone, rsmAlphaInc), kDisplay, rdoMatchContext,
       u"Cannot display match context", Opts(rdoMatchContext, rgoFile, rtoNone, rsfNone, rsmAlphaInc)},
      {"original match order while grouped by match", atSearch, false, false, false,
       Opts(rdoMatch, rgoMatch, rtoNone, rsfNone, rsmAlphaInc), kSortMatches, rsmNone, u"",
       Opts(rdoMatch, rgoFile, rtoNone, rsfNone, rsmNone)},
      {"grouping by match needs an order", atSearch, false, false, false, Opts(rdoMatch, rgoFile, rtoNone), kGroup,
       rgoMatch, u"", Opts(rdoMatch, rgoMatch, rtoNone, rsfNone, rsmAlphaInc)},
      {"list files holds no matches", atFind, false, false, false, Opts(rdoFile, rgoFile, rtoNone), kDisplay, rdoMatch,
       u"Cannot display matches", Opts(rdoMatch, rgoFile, rtoNone)},
      {"file name search cannot group matches", atFindName, false, false, false, Opts(rdoFile, rgoFile, rtoNone),
       kGroup, rgoMatch, u"Cannot group identical matches", Opts(rdoFile, rgoMatch, rtoNone, rsfNone, rsmAlphaInc)},
      {"quick execution", atReplace, false, false, true, Opts(rdoFile, rgoFile, rtoNone), kReplace, rroInline,
       u"Cannot display matches", Opts(rdoFile, rgoFile, rtoNone, rsfNone, rsmNone, rroInline)},
      {"a search has no replacements", atSearch, false, false, false, Opts(rdoMatch, rgoFile, rtoNone), kReplace,
       rroSeparate, u"Cannot display replacements", Opts(rdoMatch, rgoFile, rtoNone, rsfNone, rsmNone, rroSeparate)},
      {"a replace has them", atReplace, false, false, false, Opts(rdoMatch, rgoFile, rtoNone), kReplace, rroSeparate,
       u"", Opts(rdoMatch, rgoFile, rtoNone, rsfNone, rsmNone, rroSeparate)},
      {"sorting files shows them", atSearch, false, false, false,
       Opts(rdoNone, rgoMatch, rtoNone, rsfNone, rsmAlphaInc), kSortFiles, rsfAlphaDec, u"(none)",
       Opts(rdoFile, rgoFileMatch, rtoNone, rsfAlphaDec, rsmAlphaInc)},
      {"grouped results have no original order", atSearch, true, false, false,
       Opts(rdoMatch, rgoFileMatch, rtoNone, rsfNone, rsmAlphaInc), kSortMatches, rsmNone,
       u"Cannot sort matches in original order", Opts(rdoMatch, rgoFileMatch, rtoNone, rsfNone, rsmAlphaInc)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTarvexResults r;
    AddFile(r, u"/d/x.txt", {u"one needle", u"two needle needle"}, u"needle");
    TTarvexAction action;
    action.ActionType = c.Type;
    action.GroupMatches = c.GroupMatches;
    action.GroupFiles = c.GroupFiles;
    action.CollectSort = rsmAlphaInc;
    r.SetupForAction(action);
    // Set after SetupForAction and before the panel takes the results, so that the panel sees the
    // quick mode from the start.
    if (c.Quick) r.Mode = emQuick;
    Panel->TakeResults(&r, nullptr, action, false);
    // The start options, as a stored set would give them, without the handlers' checks.
    QComboBox* combos[] = {Panel->ComboDisplay,   Panel->ComboGroup,       Panel->ComboTotals,
                           Panel->ComboSortFiles, Panel->ComboSortMatches, Panel->ComboReplace};
    TMemIniFile ini;
    // Going through a settings file puts the start options in as they are. Choosing them in the
    // combo boxes would run the very corrections that the case is about to test.
    WriteResultsOptionsIni(ini, u"ResultsOptions", c.Start);
    Panel->LoadState(ini);
    Panel->Rebuild(false);
    Settle();
    // A marker that no panel message uses. It tells a host that was asked to clear its message,
    // which leaves an empty title, from one that was left alone.
    Host.ErrorTitle = u"(none)";
    // The positions follow the combos array. The totals box at position 2 has no entry in TWhich
    // because no case chooses it.
    QComboBox* combo = c.Combo == kDisplay       ? combos[0]
                       : c.Combo == kGroup       ? combos[1]
                       : c.Combo == kSortFiles   ? combos[3]
                       : c.Combo == kSortMatches ? combos[4]
                                                 : combos[5];
    Choose(combo, c.Index);
    EXPECT_EQ(Utf8(Host.ErrorTitle), Utf8(c.Title));
    // Compared as text so that a failure prints the six option numbers.
    EXPECT_EQ(OptionsArg(Panel->Options()), OptionsArg(c.Want));
    // The combo boxes show the corrected options.
    EXPECT_EQ(Panel->ComboDisplay->currentIndex(), Panel->Options().Display);
    EXPECT_EQ(Panel->ComboGroup->currentIndex(), Panel->Options().Group);
    EXPECT_EQ(Panel->ComboSortMatches->currentIndex(), Panel->Options().SortMatches);
    // The results end with this round of the loop, so the panel has to let go of them before the
    // next round.
    Panel->ResultsReleased(&r);
    EXPECT_FALSE(Panel->HasResults());
  }
}

// Results made with GroupMatches bring their own options: group by file and match, in the order
// the action collected them. These must not overwrite what the user had chosen, which has to
// return with the next ordinary results.
TEST_F(FrameResults, GroupingModeKeepsTheUsersOptionsAside) {
  TTarvexResults grouped, plain;
  AddFile(grouped, u"/d/x.txt", {u"needle needle"}, u"needle");
  AddFile(plain, u"/d/x.txt", {u"needle needle"}, u"needle");
  TTarvexAction groups, search;
  groups.ActionType = search.ActionType = atSearch;
  groups.GroupMatches = true;
  groups.CollectSort = rsmTotalDec;
  // Taken before the first results arrive, and copied, so later changes in the panel cannot alter
  // it.
  const TResultsOptions user = Panel->Options();
  Show(grouped, groups);
  EXPECT_TRUE(Panel->GroupingMode());
  EXPECT_EQ(Panel->Options().Group, rgoFileMatch);
  EXPECT_EQ(Panel->Options().SortMatches, rsmTotalDec);
  EXPECT_EQ(Panel->Options().Display, rdoMatch);  // grouped results hold no contexts
  EXPECT_EQ(Panel->ComboGroup->currentIndex(), rgoFileMatch);
  // Taking the second results replaces the first, which is why plain alone is released at the end.
  Show(plain, search);
  EXPECT_FALSE(Panel->GroupingMode());
  EXPECT_EQ(Panel->Options(), user);
  Panel->ResultsReleased(&plain);
}

// Two things can hold a rebuild back: auto update being off, and a run in progress. In both cases
// the options change at once while the text stays as it was until an update.
TEST_F(FrameResults, AutoUpdateOffWaitsForTheUpdateCommand) {
  TTarvexResults r;
  AddFile(r, u"/d/x.txt", {u"one needle"}, u"needle");
  TTarvexAction action;
  action.ActionType = atSearch;
  Show(r, action);
  const std::u16string before = Shown();
  Panel->ActionAutoUpdate->trigger();
  EXPECT_FALSE(Panel->AutoUpdate());
  // Choose also waits for the views, so an unchanged text afterwards means that no rebuild was
  // started, not that one is still going on.
  Choose(Panel->ComboDisplay, rdoFile);
  EXPECT_EQ(Shown(), before);
  EXPECT_TRUE(Panel->ActionUpdate->isEnabled());
  Panel->ActionUpdate->trigger();
  Settle();
  EXPECT_NE(Shown(), before);
  EXPECT_FALSE(Panel->ActionUpdate->isEnabled());
  // A run in progress holds the rebuild back too, even with auto update on.
  Panel->ActionAutoUpdate->trigger();
  Host.Running = true;
  const std::u16string files = Shown();
  Choose(Panel->ComboDisplay, rdoMatch);
  EXPECT_EQ(Shown(), files);
  // The change is remembered as pending rather than lost while the run is active.
  EXPECT_TRUE(Panel->UpdatePending());
  // The fake run ends before the results are released, so the panel takes its leave of them in the
  // ordinary idle state.
  Host.Running = false;
  Panel->ResultsReleased(&r);
}

// The rows run one after another on the same panel and the test never moves the caret. Each
// expectation therefore holds for the caret position that the change of display left behind, and
// the rows depend on their order.
TEST_F(FrameResults, NextAndPreviousMatchFollowTheDisplay) {
  TTarvexResults r;
  AddFile(r, u"/d/x.txt", {u"one needle", u"needle"}, u"needle");
  TTarvexAction action;
  action.ActionType = atSearch;
  Show(r, action);
  struct Case {
    TResultsDisplayOption Display;
    bool Next, Prev;
  } cases[] = {{rdoMatch, true, true},
               {rdoMatchNumber, false, true},
               {rdoMatchContext, true, true},
               {rdoAlignMatchContext, true, false},
               {rdoAlignMatchContextNumber, true, false},
               {rdoFile, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Display));
    Choose(Panel->ComboDisplay, c.Display);
    EXPECT_EQ(Panel->ActionNextMatch->isEnabled(), c.Next);
    EXPECT_EQ(Panel->ActionPrevMatch->isEnabled(), c.Prev);
  }
  // Files cannot be stepped through while matches group them.
  Choose(Panel->ComboDisplay, rdoMatch);
  EXPECT_TRUE(Panel->ActionNextFile->isEnabled());
  // Grouped by match alone, the text has no file entries to step to.
  Choose(Panel->ComboGroup, rgoMatch);
  EXPECT_FALSE(Panel->ActionNextFile->isEnabled());
  Panel->ResultsReleased(&r);
}

// Three columns share 400 pixels. With four margins of 8 that leaves 368, and a third of it,
// rounded down, is 122. Each column starts 122 + 8 = 130 further right, which gives 8, 138 and
// 268.
TEST_F(FrameResults, OptionColumnsShareTheWidth) {
  Panel->show();
  Panel->resize(400, 300);
  // The layout is carried out by events, so the positions are valid only after this.
  QApplication::processEvents();
  EXPECT_EQ(Panel->ComboDisplay->width(), 122);
  // Two controls are checked in each column, so labels and combo boxes must line up and have the
  // same width.
  for (auto [control, left] : {std::pair<QWidget*, int>{Panel->ComboDisplay, 8},
                               {Panel->LabelSortFiles, 8},
                               {Panel->ComboGroup, 138},
                               {Panel->LabelSortMatches, 138},
                               {Panel->ComboTotals, 268},
                               {Panel->ComboReplace, 268}}) {
    EXPECT_EQ(control->x(), left) << control->objectName().toStdString();
    EXPECT_EQ(control->width(), 122) << control->objectName().toStdString();
  }
}

TEST_F(FrameResults, AMissingFileIsAskedForAgainThenLeavesTheHistory) {
  const std::u16string gone = Path("gone.tvr");
  // The file is never written; only its name is in the history.
  Panel->FileHistory->Add(gone);
  Host.Retries = 2;
  ASSERT_EQ(Panel->FileHistory->IndexOf(gone), 0);
  // Calls the handler that runs when the first history entry is chosen, without opening a menu.
  Panel->FileHistory->OnHistory(*Panel->FileHistory, 0);
  EXPECT_EQ(Host.Asks, 3);  // two Retries, then Cancel
  EXPECT_EQ(Panel->FileHistory->IndexOf(gone), -1);
  EXPECT_FALSE(Panel->HasResults());
  // Retry finds the file once it is there again.
  const std::u16string file = WriteSearch("late.tvr");
  // Counted from zero again, so that the check below shows that a file which exists is opened
  // without a question.
  Host.Asks = 0;
  Host.Retries = 5;
  EXPECT_TRUE(Panel->ReopenResults(file));
  EXPECT_EQ(Host.Asks, 0);
}

// A file that cannot be read must change nothing: the same results object, file name and text stay
// in the panel. The rows are a file cut in half, a well-formed file holding an action instead of
// results, one with a version number that is too high, and an empty one.
TEST_F(FrameResults, UnreadableFilesAreExplainedAndKeepWhatWasShown) {
  const std::u16string good = WriteSearch("good.tvr");
  ASSERT_TRUE(Panel->LoadResults(good));
  Settle();
  // The pointer is kept to show that the results themselves survive, rather than equal ones being
  // loaded again.
  TTarvexResults* shown = Panel->Results();
  const std::u16string text = Shown();
  QFile in(QString::fromStdU16String(good));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  // Real bytes of a good file are the raw material for the damaged ones. The future row edits a
  // copy, so the original array stays intact.
  const QByteArray whole = in.readAll();
  struct Case {
    const char* Name;
    QByteArray Bytes;
    const char16_t* Begins;
  } cases[] = {
      {"truncated.tvr", whole.left(whole.size() / 2),
       u"An error occurred while reading the XML structure of the file "
       u"truncated.tvr."},
      {"action.tvr",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tvr:tarvex xmlns:tvr=\"urn:x\" version=\"4.2\">"
       "<actionfile><action actiontype=\"search\"/></actionfile></tvr:tarvex>\n",
       u""},
      {"future.tvr", QByteArray(whole).replace("version=\"4.2\"", "version=\"9.0\""), u""},
      {"empty.tvr", QByteArray(), u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile out(QString::fromStdU16String(Path(c.Name)));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(c.Bytes);
    out.close();
    // Cleared for each row, so a title left by the row before cannot satisfy the check.
    Host.ErrorTitle.clear();
    EXPECT_FALSE(Panel->LoadResults(Path(c.Name)));
    Settle();
    EXPECT_EQ(Utf8(Host.ErrorTitle), Utf8(kUnableToOpenResultsTitle));
    EXPECT_FALSE(Host.ErrorText.empty());
    // An empty Begins matches the start of every text. The wording is thus checked for the
    // truncated file, and for the others just that there is an explanation.
    EXPECT_EQ(Host.ErrorText.rfind(c.Begins, 0), 0u) << Utf8(Host.ErrorText);
    EXPECT_EQ(Panel->Results(), shown);
    EXPECT_EQ(Panel->FileName(), good);
    EXPECT_EQ(Shown(), text);
  }
}

// Options are changed first so that the saved copy differs from the defaults; the second panel can
// then only get them from the file. The same shown text is used for the export as well.
TEST_F(FrameResults, SavedResultsReopenAsTheyWereShown) {
  const std::u16string file = WriteSearch("search.tvr");
  ASSERT_TRUE(Panel->LoadResults(file));
  Settle();
  Choose(Panel->ComboDisplay, rdoMatchNumber);
  Choose(Panel->ComboSortFiles, rsfAlphaDec);
  const std::u16string text = Shown();
  const std::u16string copy = Path("copy.tvr");
  // The answer has no extension, as when a user types a bare name; the panel has to add ".tvr"
  // itself.
  Panel->OnAskSaveFile = [&](const std::u16string&) { return Path("copy"); };
  Panel->ActionSave->trigger();
  EXPECT_EQ(Panel->FileName(), copy);  // the extension is added
  EXPECT_EQ(Panel->FileHistory->IndexOf(copy), 0);
  // A fresh panel with default options, sharing only the host with the first.
  TFrameResults other(Host);
  ASSERT_TRUE(other.LoadResults(copy));
  EXPECT_EQ(other.Options(), Panel->Options());
  // Settle watches the fixture's panel, so the second one needs a waiting loop of its own.
  for (int i = 0; i < 60000 && other.ResultsView->Building(); ++i) {
    QApplication::processEvents();
    QThread::msleep(1);
  }
  QApplication::processEvents();
  EXPECT_EQ(other.ResultsView->Data().Text(), text);
  // Also compared with a literal text, because two panels that were wrong in the same way would
  // still agree with each other.
  EXPECT_EQ(Utf8(text),
            "/data/b.txt\r\n"
            "       1  needle\r\n"
            "       1  needle\r\n"
            "       3  needle\r\n"
            "3 matches in /data/b.txt\r\n"
            "/data/a.txt\r\n"
            "       1  needle\r\n"
            "1 match in /data/a.txt\r\n"
            "TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)\r\n");

  // The export writes the text in the chosen data format.
  Panel->OnAskExportFile = [&](const std::u16string&, int& Format) {
    Format = dfUtf16LE;
    return Path("text.txt");
  };
  Panel->ActionExport->trigger();
  QFile exported(QString::fromStdU16String(Path("text.txt")));
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  QByteArray bytes = exported.readAll();
  // A byte order mark is allowed but not required. It is removed so that just the text is
  // compared.
  if (bytes.startsWith("\xFF\xFE")) bytes.remove(0, 2);
  ASSERT_EQ(bytes.size() % 2, 0);
  // Two bytes make one character, hence the division. The bytes are read directly as char16_t,
  // which fits little-endian data on a little-endian machine.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2), text);
}

// A bookmark belongs to a record, not to an offset. The change of display moves the lines, and the
// bookmark must still lead to the same match.
TEST_F(FrameResults, BookmarksFindTheirItemAfterARebuild) {
  TTarvexResults r;
  TResultsFileSource* f = AddFile(r, u"/d/x.txt", {u"one needle", u"none", u"needle two needle"}, u"needle");
  TTarvexAction action;
  action.ActionType = atSearch;
  Show(r, action);
  Choose(Panel->ComboDisplay, rdoMatch);
  TTarvexResultsEditor& ed = Panel->ResultsView->ResultsEditor();
  // The three matches of the file are one on the first line and two on the third, so index 2 is
  // the last of them.
  const TResultsMatch* third = f->Matches[2].get();
  // Goes from record to item and from item to text position; the bookmark commands work on what is
  // at the caret.
  ed.SetCaretOffset(Panel->ResultsView->Data().StartOf(Panel->ResultsView->Data().IndexOfMatch(third)));
  Panel->UpdateActions();
  ASSERT_TRUE(Panel->ActionBookmarkSet[7]->isEnabled());
  EXPECT_FALSE(Panel->ActionBookmarkGoTo[7]->isEnabled());
  Panel->ActionBookmarkSet[7]->trigger();
  EXPECT_TRUE(Panel->ActionBookmarkGoTo[7]->isEnabled());
  EXPECT_FALSE(Panel->ActionBookmarkGoTo[6]->isEnabled());
  Choose(Panel->ComboDisplay, rdoMatchContextNumber);
  // Moves the caret away, so that the position checked afterwards must come from the bookmark.
  ed.SetCaretOffset(0);
  Panel->ActionBookmarkGoTo[7]->trigger();
  const TTarvexData& d = Panel->ResultsView->Data();
  EXPECT_EQ(d.ItemAtPosition(ed.GetCaretOffset(), false).Object, third);
  // The jump places the caret and selects nothing.
  EXPECT_FALSE(ed.HasSelection());
  // The margin numbers the bookmarked line: bookmark 7 shows as 8, and a record held by two bookmarks shows the
  // lower one; other lines show nothing.
  const int line = ed.LineOfOffset(avMain, ed.GetCaretOffset());
  EXPECT_EQ(ed.BookmarkOnLine(line, avMain), 8);
  // The caret is still on the same match, so bookmarks 2 and 7 now share a record. The margin
  // shows the number plus one, thus 3 instead of 8.
  Panel->ActionBookmarkSet[2]->trigger();
  EXPECT_EQ(ed.BookmarkOnLine(line, avMain), 3);
  for (int other = 0; other < ed.LineCount(avMain); ++other) {
    if (other != line) {
      EXPECT_EQ(ed.BookmarkOnLine(other, avMain), 0) << other;
    }
  }
  Panel->ResultsReleased(&r);
}

// Starts at the top and steps through both matches of a.txt, then to b.txt, and opens the match
// found there. Each step begins at the caret left by the step before, so the order of the triggers
// matters.
TEST_F(FrameResults, NavigationCommandsAndEnter) {
  TTarvexResults r;
  TResultsFileSource* a = AddFile(r, u"/d/a.txt", {u"needle", u"needle"}, u"needle");
  TResultsFileSource* b = AddFile(r, u"/d/b.txt", {u"needle"}, u"needle");
  TTarvexAction action;
  action.ActionType = atSearch;
  Show(r, action);
  Choose(Panel->ComboDisplay, rdoMatchContext);
  Panel->ResultsView->ResultsEditor().SetCaretOffset(0);
  const TTarvexData& d = Panel->ResultsView->Data();
  auto atCaret = [&] { return d.ItemAtPosition(Panel->ResultsView->ResultsEditor().GetCaretOffset(), false).Object; };
  Panel->ActionNextMatch->trigger();
  EXPECT_EQ(atCaret(), a->Matches[0].get());
  Panel->ActionNextMatch->trigger();
  EXPECT_EQ(atCaret(), a->Matches[1].get());
  Panel->ActionNextFile->trigger();
  // Stepping to a file need not land on a match, so the check asks which file the item at the
  // caret belongs to instead of using atCaret.
  EXPECT_EQ(d.ResultsFileOfItem(d.PieceAt(Panel->ResultsView->ResultsEditor().GetCaretOffset()), true), b);
  // Enter on a match opens it in the editor.
  const TResultsMatch* opened = nullptr;
  // Takes the place of the main window, which would pass the request on to the editor panel.
  Panel->OnOpenInEditor = [&](const TResultsFile& File, const TResultsMatch* M, const TResultsContext*, bool) {
    EXPECT_EQ(&File, b);
    opened = M;
  };
  Panel->ActionNextMatch->trigger();
  // Sent to the view as a real key press, so the key handling is covered and not just the command
  // behind it.
  QTest::keyClick(Panel->ResultsView, Qt::Key_Return);
  EXPECT_EQ(opened, b->Matches[0].get());
  Panel->ResultsReleased(&r);
}

// The printed text is a heading followed by the text of the screen, so positions in the two differ
// by the length of the heading. The selection has to be moved by that much, or the printout would
// hold a different piece of text.
TEST_F(FrameResults, PrintingShowsAHeadingAndShiftsTheSelectionPastIt) {
  TTarvexResults r;
  TResultsFileSource* f = AddFile(r, u"/d/x.txt", {u"one needle", u"needle two"}, u"needle");
  TTarvexAction action;
  action.ActionType = atSearch;
  Show(r, action);
  Choose(Panel->ComboDisplay, rdoMatchContextNumber);
  const TTarvexData& d = Panel->ResultsView->Data();
  const int32_t second = d.IndexOfMatch(f->Matches[1].get());
  TTarvexResultsEditor& ed = Panel->ResultsView->ResultsEditor();
  ed.SelectOffsets(false, d.StartOf(second), d.StopOf(second));
  std::u16string selected;
  // Makes sure that the selection is the match itself before it is compared with the printed one.
  ed.GetSelectedText(selected);
  ASSERT_EQ(selected, u"needle");
  const std::u16string heading = u"Tarvex Results\r\n=================\r\n\r\n" + GetDescription(action) + u"\r\n\r\n";
  int previews = 0;
  Panel->OnShowPreview = [&](edsvc::TVQEditorPrintPreview& Preview) {
    // Counted because the checks in this handler would pass unnoticed if it never ran.
    ++previews;
    edsvc::TVQEditorPrinter& view = Preview.PrinterView();
    EXPECT_EQ(Utf8(view.Title), "Tarvex Results");
    auto* printer = dynamic_cast<TTarvexResultsPrinter*>(view.Editor);
    // A fatal assertion in the lambda ends the lambda alone; the test continues after trigger().
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->Text().Text(), heading + d.Text());
    // The printed selection holds the same match although the text starts with the heading.
    ASSERT_NE(view.Selection(), nullptr);
    EXPECT_TRUE(view.SelectionOnly());
    const auto* range = dynamic_cast<const TTextSelectionRange*>(view.Selection());
    ASSERT_NE(range, nullptr);
    // A selection may run in either direction, so the smaller offset is taken as its start.
    const int64_t start = std::min(range->Start.Offset, range->End.Offset);
    // Offsets count bytes and the text is UTF-16, so the heading's length is doubled. Its first
    // line, "Tarvex Results" with the line break, is 16 characters and takes up 32 bytes.
    EXPECT_EQ(start, d.StartOf(second) + static_cast<int64_t>(heading.size() * 2));
    // Asks the printed data which record stands at the shifted position, which checks the offset
    // by its meaning as well as by its number.
    EXPECT_EQ(printer->Text().ItemAtPosition(start, false).Object, f->Matches[1].get());
    // The pages are counted once the preview has been shown and its events have been processed.
    Preview.show();
    QApplication::processEvents();
    EXPECT_EQ(view.PageCount(), 1);
    Preview.hide();
  };
  Panel->UpdateActions();
  ASSERT_TRUE(Panel->ActionPrint->isEnabled());
  Panel->ActionPrint->trigger();
  EXPECT_EQ(previews, 1);
  // Without printers the command explains instead.
  Host.Printers = false;
  Panel->ActionPrint->trigger();
  // The count stays at 1: the check for printers comes before a preview is made.
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(Utf8(Host.ErrorTitle), Utf8(kNoPrintersTitle));
  Panel->ResultsReleased(&r);
}

// The page takes the printing colours (made for white paper), not the screen's: printed with a dark screen palette,
// the results came out as light text on white.
TEST_F(FrameResults, PrintingUsesThePrintColoursNotTheScreens) {
  TTarvexPrefs prefs;
  prefs.ResultsColorsPreset = 1;  // white on black on the screen
  const TSyntaxColors& screen = prefs.GetResultsColors();
  const TSyntaxColors& paper = prefs.GetResultsPrintColors();
  // Two reference parsers, one for each palette. The panel's parser and the printer's are compared
  // with these instead of with single colour values.
  TSyntaxParserTarvex onScreen, onPaper;
  onScreen.SetColors(screen);
  onPaper.SetColors(paper);
  // Compares foreground and background of each colour index. An index without a colour in both
  // parsers counts as equal, and one missing in a single parser counts as different; testing that
  // first also keeps the next line from reading through a null pointer.
  auto sameColours = [](const TSyntaxParserTarvex& A, const TSyntaxParserTarvex& B) {
    for (int32_t c = 0; c < TSyntaxParserTarvex::kColorCount; ++c) {
      const TSyntaxColor *a = A.GetColor(c), *b = B.GetColor(c);
      if ((a == nullptr) != (b == nullptr)) return false;
      if (a && (a->FGColor != b->FGColor || a->BGColor != b->BGColor)) return false;
    }
    return true;
  };
  // If both palettes gave the same colours, the test could not fail, so the difference is required
  // first.
  ASSERT_FALSE(sameColours(onScreen, onPaper));
  // Both palettes are handed over together: the first colours the view, the second is kept for
  // printing.
  Panel->SetResultsColors(screen, &paper);
  TTarvexResults r;
  AddFile(r, u"/d/x.txt", {u"one needle"}, u"needle");
  TTarvexAction action;
  action.ActionType = atSearch;
  Show(r, action);
  int previews = 0;
  Panel->OnShowPreview = [&](edsvc::TVQEditorPrintPreview& Preview) {
    ++previews;
    auto* printer = dynamic_cast<TTarvexResultsPrinter*>(Preview.PrinterView().Editor);
    ASSERT_NE(printer, nullptr);
    EXPECT_TRUE(sameColours(printer->Parser(), onPaper));
  };
  Panel->UpdateActions();
  Panel->ActionPrint->trigger();
  EXPECT_EQ(previews, 1);
  // The screen keeps its own colours.
  EXPECT_TRUE(sameColours(Panel->Parser, onScreen));
  Panel->ResultsReleased(&r);
}

// With grouping by match, the three occurrences in two files share one entry. Following that entry
// lists its occurrences in the lower view, which is otherwise hidden when there are no messages.
TEST_F(FrameResults, AClickOnAUniqueMatchListsItsOccurrencesBelow) {
  TTarvexResults r;
  AddFile(r, u"/d/a.txt", {u"needle", u"needle"}, u"needle");
  AddFile(r, u"/d/b.txt", {u"a needle"}, u"needle");
  TTarvexAction action;
  action.ActionType = atSearch;
  Show(r, action);
  Choose(Panel->ComboDisplay, rdoMatch);
  Choose(Panel->ComboGroup, rgoMatch);
  // The matches have the same text, so there is a single unique match for the three of them.
  ASSERT_EQ(r.UniqueMatches.size(), 1u);
  const TResultsUniqueGlobalMatch& needle = *r.UniqueMatches[0];
  ASSERT_TRUE(needle.HasMatchList);
  EXPECT_TRUE(Panel->MessagesView->isHidden());
  const TTarvexData& d = Panel->ResultsView->Data();
  const int32_t at = d.FirstItemOf(&needle);
  ASSERT_GE(at, 0);
  // Does what a click on the entry does: the parser follows the link at that text position.
  ASSERT_TRUE(Panel->Parser.Follow(d, d.StartOf(at)));
  // The expected list is built from the same results and options by the data class itself, so this
  // test checks which list is shown and not its wording.
  TTarvexData want(&r, Panel->Options(), false);
  want.BuildUniqueGlobalMatch(&needle);
  EXPECT_EQ(Panel->MessagesView->Data().Text(), want.Text());
  EXPECT_FALSE(Panel->MessagesView->isHidden());
  // A rebuild lists the run's messages again: none here, so the view goes.
  Choose(Panel->ComboTotals, rtoBefore);
  Settle();
  EXPECT_TRUE(Panel->MessagesView->isHidden());
  Panel->ResultsReleased(&r);
}

// Records what it was asked to replace.
class FakeReplacer : public IResultsMatchReplacer {
 public:
  std::vector<std::pair<std::u16string, size_t>> Calls;
  // Changes no file. It returns the number of matches it was given, so the caller takes the
  // replacement as complete.
  int ReplaceMatches(TTarvexResults&, TResultsFileSource& File, const std::vector<TResultsMatch*>& Matches,
                     bool) override {
    Calls.push_back({File.FileName, Matches.size()});
    return static_cast<int>(Matches.size());
  }
};

// A recorded match position is valid only for the file as the run saw it. A file whose size or
// date has changed must be kept from the replacer and named to the user, while the unchanged file
// is still dealt with.
TEST_F(FrameResults, ReplacingRefusesFilesChangedSinceTheRun) {
  // Two files on disk whose items recorded their size and date as the run saw them.
  TTarvexFileSelection selection(true, false);
  TTarvexResults r;
  for (const char* name : {"same.txt", "changed.txt"}) ASSERT_NE(AddDiskFile(selection, r, name), nullptr);
  TTarvexAction action;
  action.ActionType = atReplace;
  Show(r, action);
  Choose(Panel->ComboDisplay, rdoMatch);
  Panel->UpdateActions();
  EXPECT_FALSE(Panel->ActionReplace->isEnabled());  // no match at the caret yet
  FakeReplacer replacer;
  Panel->ResultsView->Replacer = &replacer;
  TTarvexResultsEditor& ed = Panel->ResultsView->ResultsEditor();
  // Selects the matches of both files, so the one that changed is refused because of its state and
  // not because it was not asked for.
  ed.SelectAll();
  Panel->UpdateActions();
  ASSERT_TRUE(Panel->ActionReplace->isEnabled());
  // The second file grows after the run.
  QFile grow(QString::fromStdU16String(Path("changed.txt")));
  // Appending "more" and a line break makes the file grow from 11 to 16 bytes. The size alone
  // gives the change away, even if the new date is too close to the old one to differ.
  ASSERT_TRUE(grow.open(QIODevice::Append));
  grow.write("more\n");
  grow.close();
  Panel->ActionReplace->trigger();
  // One call for two selected files: the changed file never reached the replacer.
  ASSERT_EQ(replacer.Calls.size(), 1u);
  EXPECT_EQ(replacer.Calls[0].first, Path("same.txt"));
  EXPECT_EQ(replacer.Calls[0].second, 1u);
  EXPECT_EQ(Utf8(Host.ErrorTitle), Utf8(kFilesChangedTitle));
  EXPECT_NE(Host.ErrorText.find(Path("changed.txt")), std::u16string::npos);
  // The replacer is a local and is destroyed before the panel, so the view must not keep a pointer
  // to it.
  Panel->ResultsView->Replacer = nullptr;
  Panel->ResultsReleased(&r);
}

// The view's own editor document core changes the files: two files replaced at once are one undo action with
// a backup of each, the matches take the replaced category, and reverting puts the files back.
TEST_F(FrameResults, ReplacingTwoFilesIsOneActionAndRevertingPutsThemBack) {
  // With this kind of backup the old content is kept beside the file under its name with ".bak"
  // added, which is where the test looks for it.
  prefs_.BackupType = btSingleBak;
  TTarvexFileSelection selection(true, false);
  TTarvexResults r;
  const std::vector<TResultsMatch*> matches = AddReplaceableFiles(selection, r);
  ASSERT_EQ(matches.size(), 2u);
  TTarvexAction action;
  action.ActionType = atReplace;
  Show(r, action);
  Choose(Panel->ComboDisplay, rdoMatch);
  std::vector<std::unique_ptr<TUndoAction>> handed;
  // Takes over the undo actions that the core hands out, so they can be counted. The vector must
  // still exist when the results are released at the end, since that step can hand out one more.
  Panel->ResultsView->OwnReplacer()->Core.OnUndoAction = [&](std::unique_ptr<TUndoAction> A) {
    handed.push_back(std::move(A));
  };
  TTarvexResultsView& view = *Panel->ResultsView;
  ASSERT_TRUE(view.CanReplaceAll());
  view.ResultsEditor().SelectAll();
  Panel->UpdateActions();
  ASSERT_TRUE(Panel->ActionReplace->isEnabled());
  Panel->ActionReplace->trigger();
  for (const char* name : {"first.txt", "second.txt"}) {
    QFile in(QString::fromStdU16String(Path(name)));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll().toStdString(), "one pin\n") << name;
    QFile backup(QString::fromStdU16String(Path(name)) + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll().toStdString(), "one needle\n") << name;
  }
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0]->Kind, uakResults);
  EXPECT_EQ(handed[0]->FileCount(), 2);
  for (TResultsMatch* m : matches) {
    EXPECT_TRUE(m->SourceReplaced);
    // "one needle" has become "one pin": the match still starts at 4 and is now three characters
    // long, so it stops at 7 instead of 10.
    EXPECT_EQ(m->FileStop, 7);  // the record follows the file as saved
  }
  EXPECT_TRUE(Host.ErrorText.empty());
  // Reverting all of them, in the selected files.
  EXPECT_TRUE(view.ReplaceInSelectedFiles(true).empty());
  for (const char* name : {"first.txt", "second.txt"}) {
    QFile in(QString::fromStdU16String(Path(name)));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll().toStdString(), "one needle\n") << name;
  }
  for (TResultsMatch* m : matches) EXPECT_FALSE(m->SourceReplaced);
  // Reverting writes the files again and so counts as an undo action of its own.
  EXPECT_EQ(handed.size(), 2u);
  // One file alone is held by the core until the results go.
  EXPECT_TRUE(view.ReplaceInFiles({{matches[0]->Source, {matches[0]}}}, false).empty());
  QFile held(QString::fromStdU16String(Path("first.txt")));
  ASSERT_TRUE(held.open(QIODevice::ReadOnly));
  EXPECT_EQ(held.readAll().toStdString(), "one needle\n");
  // Closed so that it can be opened again and read from the start after the release.
  held.close();
  // Releasing the results makes the core save the file it still holds. The replacement reaches the
  // disk here, and the third undo action comes with it.
  Panel->ResultsReleased(&r);
  ASSERT_TRUE(held.open(QIODevice::ReadOnly));
  EXPECT_EQ(held.readAll().toStdString(), "one pin\n");
  EXPECT_EQ(handed.size(), 3u);
}

// The panel's commands on whole files: each file operation gathers the files it names (the selection's, the
// matched, the unmatched, the targets) and is enabled only when there are any; replace all and revert all go
// through the view's own core.
TEST_F(FrameResults, FileCommandsGatherTheFilesTheyName) {
  TTarvexFileSelection selection(true, false);
  TTarvexResults r;
  const std::vector<TResultsMatch*> matches = AddReplaceableFiles(selection, r);
  ASSERT_EQ(matches.size(), 2u);
  {
    // Creates an empty file. The block closes it before the selection looks it up.
    QFile out(QString::fromStdU16String(Path("third.txt")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  }
  auto* third = dynamic_cast<TFSFile*>(selection.FindPath(Path("third.txt"), false, false, true, true));
  ASSERT_NE(third, nullptr);
  std::unique_ptr<TResultsFileSource> unmatched = r.CreateFileSource(third);
  // A record without matches, which puts third.txt among the unmatched files.
  unmatched->MarkUnmatched();
  Add(r, std::move(unmatched));
  TTarvexAction action;
  action.ActionType = atReplace;
  Show(r, action);
  Choose(Panel->ComboDisplay, rdoMatch);

  // Without the dialogs' owner nothing is offered.
  EXPECT_FALSE(Panel->ActionCopyMatchedFiles->isEnabled());
  std::vector<std::pair<TFileOperation, std::vector<std::u16string>>> asked;
  // Records the operation and the paths and returns false without touching a file, so all files
  // are still there for the rows and the replacements that follow.
  Panel->OnFileOperation = [&](TFileOperation Operation, const std::vector<TFSItem*>& Items) {
    std::vector<std::u16string> paths;
    for (TFSItem* item : Items) paths.push_back(item->GetPath(false));
    asked.push_back({Operation, paths});
    return false;
  };
  // At the start of the text the caret is in the entry of first.txt, so the commands for the
  // selected files apply to that file alone.
  Panel->ResultsView->ResultsEditor().SetCaretOffset(0);
  Panel->UpdateActions();
  struct TRow {
    QAction* Action;
    TFileOperation Operation;
    std::vector<std::u16string> Files;  // empty: the command is disabled
  };
  // No file here has a target, so the two target commands have nothing to gather and must be
  // disabled.
  const TRow rows[] = {
      {Panel->ActionCopyMatchedFiles, TFileOperation::Copy, {Path("first.txt"), Path("second.txt")}},
      {Panel->ActionDeleteMatchedFiles, TFileOperation::Delete, {Path("first.txt"), Path("second.txt")}},
      {Panel->ActionMoveUnmatchedFiles, TFileOperation::Move, {Path("third.txt")}},
      {Panel->ActionMoveFiles, TFileOperation::Move, {Path("first.txt")}},
      {Panel->ActionCopyTargetFiles, TFileOperation::Copy, {}},
      {Panel->ActionDeleteTargetFiles, TFileOperation::Delete, {}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Action->objectName().toStdString());
    // Emptied for each row, so the single entry expected below belongs to this row's command.
    asked.clear();
    ASSERT_EQ(row.Action->isEnabled(), !row.Files.empty());
    // A disabled action does nothing when triggered, so there is nothing more to check for it.
    if (row.Files.empty()) continue;
    row.Action->trigger();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, row.Operation);
    EXPECT_EQ(asked[0].second, row.Files);
  }
  // All of the view's text selected: every file shown (the unmatched file is not shown with matches).
  Panel->ResultsView->ResultsEditor().SelectAll();
  asked.clear();
  Panel->ActionCopyFiles->trigger();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].second, (std::vector<std::u16string>{Path("first.txt"), Path("second.txt")}));

  // Not while a run still adds files and matches to the results.
  Host.Running = true;
  // The run flag is read when the actions are refreshed; changing it in the host alone would not
  // alter them.
  Panel->UpdateActions();
  EXPECT_FALSE(Panel->ActionReplaceAll->isEnabled());
  EXPECT_FALSE(Panel->ActionRevertAll->isEnabled());
  Host.Running = false;

  // Replace all, then revert all, from the panel.
  Panel->UpdateActions();
  ASSERT_TRUE(Panel->ActionReplaceAll->isEnabled());
  // Gives a text that no file contains when the file cannot be opened, so the failure appears in
  // the comparison of contents.
  const auto read = [this](const char* Name) {
    QFile in(QString::fromStdU16String(Path(Name)));
    return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string("(unreadable)");
  };
  Panel->ActionReplaceAll->trigger();
  EXPECT_EQ(read("first.txt"), "one pin\n");
  EXPECT_EQ(read("second.txt"), "one pin\n");
  // Revert all has something to do only after the replacement, so its state is refreshed before it
  // is looked at.
  Panel->UpdateActions();
  ASSERT_TRUE(Panel->ActionRevertAll->isEnabled());
  Panel->ActionRevertAll->trigger();
  EXPECT_EQ(read("first.txt"), "one needle\n");
  EXPECT_EQ(read("second.txt"), "one needle\n");
  EXPECT_TRUE(Host.ErrorText.empty());
  Panel->ResultsReleased(&r);
}

// Aligned matches depend on each line keeping its columns, so wrapping is not applied there. The
// user's wish is kept all the same and takes effect as soon as another display is chosen.
TEST_F(FrameResults, WordWrapIsRefusedForAlignedMatches) {
  TTarvexResults r;
  AddFile(r, u"/d/x.txt", {u"one needle"}, u"needle");
  TTarvexAction action;
  action.ActionType = atSearch;
  Show(r, action);
  Choose(Panel->ComboDisplay, rdoAlignMatchContext);
  Panel->ActionWordWrap->trigger();
  EXPECT_EQ(Utf8(Host.ErrorTitle), Utf8(kCannotWrapTitle));
  EXPECT_EQ(Panel->ResultsView->ResultsEditor().WordWrap, 0);
  // Word wrap is not triggered again: the change of display is enough to put the stored choice
  // into effect.
  Choose(Panel->ComboDisplay, rdoMatch);
  EXPECT_NE(Panel->ResultsView->ResultsEditor().WordWrap, 0);  // the user's choice holds for other displays
  Panel->ResultsReleased(&r);
}

// Clearing has to undo all that loading set up: the results, the file name, the text and the
// commands that need results. The host is told once.
TEST_F(FrameResults, ClearDropsTheResultsAndTheFileName) {
  const std::u16string file = WriteSearch("search.tvr");
  ASSERT_TRUE(Panel->LoadResults(file));
  Settle();
  ASSERT_TRUE(Panel->ActionClear->isEnabled());
  Panel->ActionClear->trigger();
  EXPECT_FALSE(Panel->HasResults());
  EXPECT_TRUE(Panel->FileName().empty());
  EXPECT_EQ(Host.Cleared, 1);
  EXPECT_EQ(Panel->ResultsView->Data().Size, 0);
  // The action states are brought up to date by hand, since clearing was not followed by Settle.
  Panel->UpdateActions();
  EXPECT_FALSE(Panel->ActionClear->isEnabled());
  EXPECT_FALSE(Panel->ActionSave->isEnabled());
}

// Settings are changed, written to an ini object and read by a second panel, which must end up
// with the same options, switches and history.
TEST_F(FrameResults, StateRoundTripsThroughTheSettings) {
  const std::u16string file = WriteSearch("search.tvr");
  Panel->FileHistory->Add(file);
  Choose(Panel->ComboTotals, rtoHeader);
  Choose(Panel->ComboDisplay, rdoMatch);
  Panel->SetWordWrap(true);
  Panel->SetAutoUpdate(false);
  TMemIniFile ini;
  Panel->SaveState(ini);
  // As the default given here is the opposite of the expected value, a key that was not written
  // makes the check fail.
  EXPECT_EQ(ini.ReadBool(u"Results", u"AutoUpdate", true), false);
  EXPECT_EQ(ini.ReadBool(u"Results", u"WordWrap", false), true);
  // The results were never in grouping mode, and this must be stored as an explicit false rather
  // than left out.
  EXPECT_FALSE(ini.ReadBool(u"ResultsOptionsGrouping", u"IsGrouping", true));

  TFrameResults other(Host);
  other.LoadState(ini);
  EXPECT_EQ(other.Options(), Panel->Options());
  // The options and the combo boxes are separate state, so the box is checked in addition to
  // Options().
  EXPECT_EQ(other.ComboTotals->currentIndex(), rtoHeader);
  EXPECT_FALSE(other.AutoUpdate());
  EXPECT_TRUE(other.ResultsView->WordWrap());
  EXPECT_EQ(other.FileHistory->IndexOf(file), 0);
  // A damaged value keeps the default.
  TMemIniFile damaged;
  // Not the name of any display option. Reading it must leave the default in place instead of
  // giving an arbitrary value or failing the load.
  damaged.WriteString(u"ResultsOptions", u"Display", u"sideways");
  TFrameResults third(Host);
  third.LoadState(damaged);
  EXPECT_EQ(third.Options(), TFrameResults::DefaultOptions());
}

}  // namespace
