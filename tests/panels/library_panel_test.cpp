// The library panel offscreen with a stand-in window: adding items of the four kinds and the replace question,
// the standard library's refusals, searching with wrap, sorting, opening with the document-kind checks, saving,
// the unsaved-changes question, reloading a file another instance changed, the stored state, and the standard
// library the program ships.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>

#include "editorservices/VQEditControl.h"
#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "panel_exchange_host.h"
#include "panels/FrameLibrary.h"
#include "platform/datetime.h"
#include "platform/strings.h"
#include "support/TestFolders.h"
#include "support/TestPaths.h"
#include "support/WidgetParts.h"
#include "text/AppLocation.h"
#include "text/MemIniFile.h"

using testsupport::Part;

namespace libtest {

using panels::TFrameLibrary;
using testsupport::TTempFolder;
using TLibraryWindow = pxtest::TExchangeWindow;

std::u16string U16(const std::string& S) { return plat::Utf8ToUtf16(S); }

// Reset runs before the comments are set, so each call gives a fresh action that differs from the
// others only in its comments. The caller owns it; the tests pass it on by reference as a
// temporary that ends with the statement.
std::unique_ptr<TTarvexAction> NewAction(const std::string& Comments) {
  auto a = std::make_unique<TTarvexAction>();
  a->Reset();
  a->Comments = U16(Comments);
  return a;
}

// The stream is a temporary, so the text is flushed and the file closed before the function
// returns, and a panel can read it at once. An existing file is overwritten, and binary mode keeps
// the bytes as given.
void WriteText(const std::string& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

// Leaves the root element open: whoever appends a body must also append the closing tvr:tarvex
// tag, or the document is cut short.
const std::string kRoot =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tvr:tarvex xmlns:tvr=\"urn:velmora:tarvex:4.2\" version=\"4.2\">";

// A library file of actions with these comments, added on consecutive days.
std::string LibraryText(const std::vector<std::string>& Comments) {
  // The comments go into the XML unescaped, so they must not hold characters such as & or <. Days
  // count up from 1 within one month, which keeps the dates valid for up to 30 items.
  std::string body;
  int day = 1;
  for (const std::string& c : Comments) {
    char date[32];
    std::snprintf(date, sizeof date, "2026-11-%02dT10:00:00", day++);
    // Each text is both the search text and the comments of its action, so the caption and the
    // description of a row hold the same word. For {"one", "two"} the items are dated 2026-11-01
    // and 2026-11-02.
    body += std::string("<item added=\"") + date + "\"><action actiontype=\"search\" searchtype=\"literal\">" +
            "<searchtext>" + c + "</searchtext><comments>" + c + "</comments></action></item>";
  }
  return kRoot + "<libraryfile>" + body + "</libraryfile></tvr:tarvex>";
}

// Window comes before Frame because the frame is built with a reference to it; members are
// destroyed in reverse order, so the window also outlives the frame. Tests queue answers in the
// window and read back the questions, errors and uses it recorded.
struct LibraryPanel : ::testing::Test {
  TLibraryWindow Window;
  TFrameLibrary Frame{Window};
  TTempFolder Temp;

  // Returns the full name, ready for loading. Writing the same leaf again replaces the earlier
  // file.
  std::u16string Write(const std::string& Leaf, const std::vector<std::string>& Comments) {
    WriteText(Temp.Bytes(Leaf), LibraryText(Comments));
    return Temp.Name(Leaf);
  }
  // Captions come in the order of the rows, so comparing the whole list checks their order and
  // number as well as their names.
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (int r = 0; r < Frame.RowCount(); ++r) out.push_back(Frame.RowCaption(r).toStdString());
    return out;
  }
};

// Four adds, one of each kind, should give four rows in the order they were added. The first three
// have no comments and get a default caption; the action's caption is the first line of its
// comments with the outer blanks removed.
TEST_F(LibraryPanel, AddedItemsGetRowsDefaultCommentsAndShowThePanel) {
  TTarvexFileSelection selection(false, false);
  Frame.AddFileSelection(selection);
  Frame.AddActionPart(*NewAction("terms"));
  TTarvexSequence sequence;
  Frame.AddSequence(sequence);
  Frame.AddAction(*NewAction("  Find mail\nsecond line"));
  EXPECT_EQ(Captions(),
            (std::vector<std::string>{"(new file selection)", "(new search terms)", "(new sequence)", "Find mail"}));
  // The expected images follow the row order: file selection, search terms, sequence, action.
  const int images[] = {49, 46, 88, 50};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(panels::LibraryItemImage(*Frame.RowItem(r)), images[r]) << r;
  EXPECT_EQ(Frame.SelectedRow(), 3) << "the newest row is selected";
  EXPECT_TRUE(Frame.Modified());
  EXPECT_EQ(Window.Shown.size(), 4u);
  EXPECT_TRUE(Window.Questions.empty());
  // Editing the comments renames the row and, for an action, the action's own comments.
  Part<TVQStringEditorControl>(Frame, "EditComments")->SetText(u"Renamed\nmore");
  EXPECT_EQ(Frame.RowCaption(3).toStdString(), "Renamed");
  EXPECT_EQ(Frame.RowItem(3)->Action->Comments, u"Renamed\nmore");
}

TEST_F(LibraryPanel, AnActionDescribedLikeAnotherAsksToReplaceIt) {
  Frame.AddAction(*NewAction("Find mail"));
  Frame.AddAction(*NewAction("Other"));
  // A known low value, so that the check after the replacement can tell a new date from the old
  // one.
  Frame.RowItem(0)->Added = 1000;
  struct TCase {
    const char* Comments;
    bool Asks;
  };
  // The comparison ignores letter case and outer blanks but wants the whole text: "  FIND MAIL"
  // with a tab behind it matches "Find mail", while "Find mails" is one letter longer and is added
  // without a question.
  const TCase cases[] = {{"  FIND MAIL\t", true}, {"find mail", true}, {"Find mails", false}};
  for (const TCase& c : cases) {
    // Taken anew for each case, since the last one really adds an item: the two refused
    // replacements leave the count at 2, then "Find mails" makes it 3.
    const size_t before = Frame.Library().Items.size();
    Window.Questions.clear();
    Window.YesNoAnswers = {false};
    Frame.AddAction(*NewAction(c.Comments));
    EXPECT_EQ(!Window.Questions.empty(), c.Asks) << c.Comments;
    EXPECT_EQ(Frame.Library().Items.size(), before + (c.Asks ? 0 : 1)) << c.Comments;
  }
  EXPECT_EQ(Frame.RowItem(0)->Comments, u"Find mail") << "No changes nothing";
  // Moves the selection off the matching row, so that finding row 0 selected afterwards shows that
  // the replacement selected it.
  Frame.SelectRow(1);
  Window.YesNoAnswers = {true};
  Frame.AddAction(*NewAction("find MAIL "));
  // The new comments are stored as given, with the blank at the end; blanks and letter case are
  // ignored only for the comparison.
  EXPECT_EQ(Frame.RowItem(0)->Comments, u"find MAIL ");
  EXPECT_GT(Frame.RowItem(0)->Added, 1000) << "the replaced item is dated now";
  EXPECT_EQ(Frame.SelectedRow(), 0);
}

TEST_F(LibraryPanel, TheStandardLibraryRefusesEveryChange) {
  // The program's path decides which file is the standard library: a program of our own in the temporary folder.
  const std::u16string savedExe = AppExeName;
  WriteText(Temp.Bytes("Tarvex4"), "");
  InitAppLocation(Temp.Name("Tarvex4"), plat::TDriveKind::Fixed);
  // The two names differ only in letter case and must exist side by side, which needs a folder on
  // a file system that tells case apart.
  const std::u16string standard = Write("Tarvex4.tvl", {"one", "two"});
  const std::u16string otherCase = Write("tarvex4.TVL", {"one", "two"});
  ASSERT_EQ(panels::StandardLibraryFileName(), standard);

  ASSERT_TRUE(Frame.LoadLibraryFile(standard, false));
  EXPECT_TRUE(Frame.IsStandard());
  EXPECT_TRUE(Part<TVQStringEditorControl>(Frame, "EditComments")->ReadOnly());
  // All the changes run against the same loaded library, so each must leave it as it was for the
  // next. The last one repeats the existing "one" with a Yes waiting: even a confirmed replacement
  // must be refused.
  const std::vector<std::function<void()>> changes = {[&] { Frame.AddAction(*NewAction("three")); },
                                                      [&] { Frame.AddActionPart(*NewAction("terms")); },
                                                      [&] {
                                                        TTarvexFileSelection s(false, false);
                                                        Frame.AddFileSelection(s);
                                                      },
                                                      [&] {
                                                        TTarvexSequence s;
                                                        Frame.AddSequence(s);
                                                      },
                                                      [&] { Frame.ActionDeleteExecute(); },
                                                      [&] {
                                                        Window.YesNoAnswers = {true};
                                                        Frame.AddAction(*NewAction("one"));
                                                      }};
  for (size_t i = 0; i < changes.size(); ++i) {
    // Cleared before each change, so that a title left by an earlier refusal cannot pass for this
    // one.
    Window.ErrorTitle.clear();
    changes[i]();
    EXPECT_EQ(Window.ErrorTitle, panels::kStandardLibraryTitle) << i;
    EXPECT_EQ(Captions(), (std::vector<std::string>{"one", "two"})) << i;
  }
  EXPECT_FALSE(Frame.Modified());
  // Another letter case names another file here: that one may be changed.
  ASSERT_TRUE(Frame.LoadLibraryFile(otherCase, false));
  EXPECT_FALSE(Frame.IsStandard());
  Frame.ActionDeleteExecute();
  EXPECT_EQ(Frame.RowCount(), 1);
  // No name given: the state opens the standard library.
  Window.SaveAnswers = {wb::TSaveAnswer::Discard};
  // The delete just made has left unsaved changes, so starting a new library asks about them; the
  // queued Discard answers that and leaves the file as it is.
  Frame.ActionNewExecute();
  TMemIniFile ini;
  Frame.LoadState(ini);
  EXPECT_EQ(Frame.FileName(), standard);
  // The program's location is global state, so it is put back for the tests that run later in the
  // same process.
  InitAppLocation(savedExe);
}

TEST_F(LibraryPanel, SearchesWrapRoundInBothDirections) {
  // Loaded rows stay in file order until a column is clicked, so "mail" stands in rows 0 and 3 and
  // "gamma" in row 2, although sorting by name would place them differently.
  ASSERT_TRUE(Frame.LoadLibraryFile(Write("s.tvl", {"alpha mail", "beta", "gamma", "delta mail", "epsilon"}), true));
  EXPECT_FALSE(Frame.ActionSearchForward->isEnabled()) << "no search text yet";
  Frame.SetSearchText(u"MAIL");
  // A From of -1 means that no row is selected: forward then begins at the first row and finds 0,
  // backward begins at the last and finds 3. Otherwise the search starts beside the selected row,
  // so from row 3 forward it passes row 4 and wraps to 0.
  struct TCase {
    int From;
    bool Forward;
    int Found;
  };
  // From the last but one row nothing follows: the search wraps to the first rows.
  const TCase cases[] = {{0, true, 3},  {3, true, 0},  {4, true, 0},  {-1, true, 0},
                         {3, false, 0}, {0, false, 3}, {-1, false, 3}};
  for (const TCase& c : cases) {
    Frame.SelectRow(c.From);
    EXPECT_TRUE(c.Forward ? Frame.SearchForward() : Frame.SearchBackward()) << c.From << c.Forward;
    EXPECT_EQ(Frame.SelectedRow(), c.Found) << c.From << " forward " << c.Forward;
  }
  // The description counts too (the search text of an action is in its description).
  Frame.SetSearchText(u"GAMMA");
  // Starting from the last row makes this search wrap as well before it reaches row 2.
  Frame.SelectRow(4);
  EXPECT_TRUE(Frame.SearchForward());
  EXPECT_EQ(Frame.SelectedRow(), 2);
  Frame.SetSearchText(u"nowhere");
  EXPECT_FALSE(Frame.SearchForward());
  EXPECT_EQ(Frame.SelectedRow(), 2) << "no match selects nothing new";
  Frame.SelectRow(4);
  // The two commands are switched off at the ends of the list although the methods themselves
  // wrap: SearchForward has just been called from row 4 and found row 2.
  EXPECT_FALSE(Frame.ActionSearchForward->isEnabled()) << "on the last row";
  Frame.SelectRow(0);
  EXPECT_FALSE(Frame.ActionSearchBackward->isEnabled()) << "on the first row";
}

TEST_F(LibraryPanel, SortsByNameOrDateEitherWay) {
  // Added on days 1.. in this order; the two "b" rows fall back on their dates.
  ASSERT_TRUE(Frame.LoadLibraryFile(Write("o.tvl", {"b", "C", "a", "B"}), true));
  // Rows are still in file order here, so row 1 is "C"; the selection check further down relies on
  // that.
  Frame.SelectRow(1);
  Frame.ColumnClick(panels::lcName);  // name, descending (the start is name ascending)
  // Letter case does not count for names, so "b" (day 1) and "B" (day 4) tie and their dates
  // decide. Descending turns the dates round too, which puts "B" first.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"C", "B", "b", "a"}));
  Frame.ColumnClick(panels::lcName);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "b", "B", "C"}));
  EXPECT_EQ(Frame.RowCaption(Frame.SelectedRow()).toStdString(), "C") << "the selection follows its item";
  Frame.ColumnClick(panels::lcAdded);  // date, direction kept
  // A click on another column keeps the direction of the last one. The second name click left it
  // ascending, so the dates run from day 1 to day 4, which is the file order again.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"b", "C", "a", "B"}));
  Frame.ColumnClick(panels::lcAdded);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"B", "a", "C", "b"}));
}

TEST_F(LibraryPanel, OpeningChecksTheDocumentAndKeepsTheOpenLibraryOnFailure) {
  // This library must survive each failed load below: its row is checked after every case and its
  // file name at the end.
  ASSERT_TRUE(Frame.LoadLibraryFile(Write("good.tvl", {"kept"}), false));
  struct TCase {
    std::string Body;
    std::string Text;
  };
  // The first five are well-formed documents with the wrong content, and the message must say what
  // was found instead. The last two cannot be parsed, so only the file name is looked for in their
  // message.
  const TCase cases[] = {
      {kRoot + "<fileselectionfile/></tvr:tarvex>", "The file bad.tvl is a Tarvex File Selection file."},
      {kRoot + "<actionfile/></tvr:tarvex>", "The file bad.tvl is a Tarvex Action file."},
      {kRoot + "<resultsfile/></tvr:tarvex>", "The file bad.tvl is a Tarvex Results file."},
      {kRoot + "<undofile/></tvr:tarvex>", "The file bad.tvl contains the Tarvex Undo History."},
      {kRoot + "<other/></tvr:tarvex>", "The file bad.tvl is not a Tarvex file"},
      {kRoot + "<libraryfile><item added=\"2026", "bad.tvl"},
      {"not xml at all", "bad.tvl"},
  };
  for (const TCase& c : cases) {
    WriteText(Temp.Bytes("bad.tvl"), c.Body);
    Window.ErrorTitle.clear();
    EXPECT_FALSE(Frame.LoadLibraryFile(Temp.Name("bad.tvl"), false)) << c.Body;
    EXPECT_EQ(Window.ErrorTitle, panels::kUnableToOpenLibraryTitle) << c.Body;
    EXPECT_NE(plat::Utf16ToUtf8(Window.ErrorText).find(c.Text), std::string::npos)
        << c.Body << ": " << plat::Utf16ToUtf8(Window.ErrorText);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"kept"}));
    Window.ErrorTitle.clear();
    // The same bad file once more with the quiet flag: the load still fails and reports it by its
    // result, but no message may appear.
    EXPECT_FALSE(Frame.LoadLibraryFile(Temp.Name("bad.tvl"), true)) << "quiet";
    EXPECT_TRUE(Window.ErrorTitle.empty()) << "quiet loads show nothing";
  }
  EXPECT_EQ(Frame.FileName(), Temp.Name("good.tvl"));
  // A missing file is asked about until the user gives up.
  Window.RetryAnswers = {true, false};
  EXPECT_FALSE(Frame.OpenLibraryFile(Temp.Name("gone.tvl")));
  EXPECT_EQ(Window.Retries, 1);
}

TEST_F(LibraryPanel, UnsavedChangesAreSavedOrKeptBeforeAnotherLibraryReplacesThem) {
  const std::u16string first = Write("first.tvl", {"one"});
  const std::u16string second = Write("second.tvl", {"two"});
  ASSERT_TRUE(Frame.LoadLibraryFile(first, false));
  Frame.AddAction(*NewAction("added"));
  // One Cancel for each of the two attempts that follow. Cancel makes the load fail and leaves
  // both the open file and its unsaved changes as they were.
  Window.SaveAnswers = {wb::TSaveAnswer::Cancel, wb::TSaveAnswer::Cancel};
  EXPECT_FALSE(Frame.LoadLibraryFile(second, false));
  EXPECT_FALSE(Frame.OpenLibraryFile(first)) << "its own file read again asks too";
  EXPECT_EQ(Frame.FileName(), first);
  EXPECT_TRUE(Frame.Modified());
  // Save writes the added item to the first file before the second one replaces it in the panel,
  // which the reload below confirms.
  Window.SaveAnswers = {wb::TSaveAnswer::Save};
  EXPECT_TRUE(Frame.LoadLibraryFile(second, false));
  EXPECT_EQ(Frame.FileName(), second);
  // The saved file reads back with the added item.
  ASSERT_TRUE(Frame.LoadLibraryFile(first, false));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"one", "added"}));
  EXPECT_FALSE(Frame.Modified());
  EXPECT_TRUE(Frame.CanClose()) << "nothing to ask";
  // Two cancelled attempts and one saved one. Going back to the first file and asking CanClose add
  // no question, because nothing was modified then.
  EXPECT_EQ(Window.SaveQuestions, 3);
}

TEST_F(LibraryPanel, AFileChangedByAnotherInstanceIsReloadedAskingOverUnsavedChanges) {
  const std::u16string name = Write("shared.tvl", {"one"});
  ASSERT_TRUE(Frame.LoadLibraryFile(name, false));
  // Rewrites the file as another instance would, then sets its modification time explicitly.
  // Writes in quick succession could otherwise carry the same time; the steps of 10, 20 and 30
  // seconds make each change differ from the one before.
  const auto touch = [&](const std::vector<std::string>& Comments, int Seconds) {
    WriteText(Temp.Bytes("shared.tvl"), LibraryText(Comments));
    QFile f(QString::fromStdU16String(name));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(Seconds), QFileDevice::FileModificationTime));
  };
  touch({"one", "two"}, 10);
  Frame.ReloadIfChanged();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(Window.Questions.empty()) << "nothing to lose: no question";
  Frame.ReloadIfChanged();
  EXPECT_EQ(Frame.RowCount(), 2) << "unchanged since: not read again";
  // With changes here the user decides; No keeps them (and is not asked again for the same change).
  Frame.AddAction(*NewAction("mine"));
  touch({"theirs"}, 20);
  // Only one answer is queued for two calls: after No the panel must remember this change and stay
  // silent the second time.
  Window.YesNoAnswers = {false};
  Frame.ReloadIfChanged();
  Frame.ReloadIfChanged();
  EXPECT_EQ(Window.Questions.size(), 1u);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"one", "two", "mine"}));
  // A later modification time counts as a new change, so the panel asks again in spite of the
  // earlier No. Yes then gives up "mine" and takes over the file's rows.
  touch({"theirs", "again"}, 30);
  Window.YesNoAnswers = {true};
  Frame.ReloadIfChanged();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"theirs", "again"}));
  EXPECT_FALSE(Frame.Modified());
}

TEST_F(LibraryPanel, UsesEachKindInItsPanelAndRemembersTheFile) {
  TTarvexFileSelection selection(false, false);
  Frame.AddFileSelection(selection);
  Frame.AddAction(*NewAction("act"));
  Frame.AddActionPart(*NewAction("terms"));
  TTarvexSequence sequence;
  Frame.AddSequence(sequence);
  // Both commands run on each row, but not every kind answers both. The file selection and the
  // search terms give one entry each, while the action gives "action act" and "step" and the
  // sequence gives "sequence" and "steps": six in all.
  for (int r = 0; r < 4; ++r) {
    Frame.SelectRow(r);
    Frame.ActionUseExecute();
    Frame.ActionSequenceExecute();
  }
  EXPECT_EQ(Window.Used, (std::vector<std::string>{"selection", "action act", "step", "terms", "sequence", "steps"}));
  Frame.SelectRow(2);
  ASSERT_NE(Frame.SelectedPart(), nullptr);
  Frame.SelectRow(0);
  EXPECT_EQ(Frame.SelectedPart(), nullptr) << "a file selection holds no terms";
  // Saved under a name, the state brings the same file back.
  ASSERT_TRUE(Frame.SaveLibraryFile(Temp.Name("kept.tvl")));
  TMemIniFile ini;
  Frame.SaveState(ini);
  // A second panel with its own window starts without a library, so the name and the rows it shows
  // can only come from the stored state and the saved file.
  TLibraryWindow window2;
  TFrameLibrary frame2(window2);
  frame2.LoadState(ini);
  EXPECT_EQ(frame2.FileName(), Temp.Name("kept.tvl"));
  EXPECT_EQ(frame2.RowCount(), 4);
}

TEST_F(LibraryPanel, SelectionsWrittenOnWindowsLoadAndCanBeUsed) {
  // A drive named by a letter and a backslash has no counterpart on this system. The same
  // selection is used twice below, once as an item of its own and once inside a sequence step, so
  // both ways of reading it are covered.
  const std::string windowsSelection =
      "<fileselection><drive name=\"C:\\\"><folder name=\"Users\"><file name=\"a.txt\"/></folder></drive>"
      "</fileselection>";
  WriteText(Temp.Bytes("win.tvl"),
            kRoot + "<libraryfile><item added=\"2026-11-01T10:00:00\">" + windowsSelection +
                "</item><item added=\"2026-11-02T10:00:00\"><sequence><step fileselection=\"own\">" + windowsSelection +
                "<action actiontype=\"search\" searchtype=\"literal\"><searchtext>x</searchtext></action></step>"
                "</sequence></item></libraryfile></tvr:tarvex>");
  ASSERT_TRUE(Frame.LoadLibraryFile(Temp.Name("win.tvl"), false)) << plat::Utf16ToUtf8(Window.ErrorText);
  ASSERT_EQ(Frame.RowCount(), 2);
  // Using an item must work even though the paths in it do not exist here.
  for (int r = 0; r < 2; ++r) {
    Frame.SelectRow(r);
    Frame.ActionUseExecute();
  }
  EXPECT_EQ(Window.Used, (std::vector<std::string>{"selection", "sequence"}));
}

// Works on the library file in the program's output folder instead of one written by the test, so
// it needs no temporary folder and no fixture.
TEST(LibraryStandardFile, TheShippedLibraryLoadsAndEveryActionIsValid) {
  const std::string path = std::string(TARVEX_BIN_DIR) + "/Tarvex4.tvl";
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  TLibraryWindow window;
  TFrameLibrary frame(window);
  ASSERT_TRUE(frame.LoadLibraryFile(plat::FileNameToUnicode(path), false)) << plat::Utf16ToUtf8(window.ErrorText);
  // A lower bound instead of an exact count: items can be added to the library without touching
  // the test, while an empty or badly shortened file still fails.
  EXPECT_GE(frame.RowCount(), 10);
  for (const auto& item : frame.Library().Items) {
    // An item of another kind has no action, so the test has to stop here before the next line
    // uses the pointer.
    ASSERT_TRUE(item->Action) << "every standard item is an action";
    EXPECT_NO_THROW(item->Action->Validate()) << plat::Utf16ToUtf8(item->Comments);
  }
}

}  // namespace libtest
