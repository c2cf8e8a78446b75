// A parsed command line applied to the panels: the opening order, the panel shown at the end, the parse error
// box that stops everything, a file that cannot be opened stopping the run, the two refusals of a run, the run's
// mode, save and quit flags, and the command line's results and selection handed to their panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/TarvexCommandLine.h"
#include "mainwindow/FormTarvexOpen.h"
#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"
#include "model/TarvexSequence.h"
#include "platform/strings.h"

namespace open_files_test {

// Panels that record each call as one line; the files named in Refuse cannot be opened.
class TRecordingPanels : public ICommandLinePanels {
 public:
  // A test compares this list as a whole, so an extra, missing or reordered call fails it.
  std::vector<std::string> Calls;
  // Names are matched whole and exactly. The undo, editor and library calls return nothing and do
  // not look here, so they cannot be made to fail.
  std::vector<std::u16string> Refuse;
  // Holds the record of the latest StartRun and stays default-built when no run starts, so a test
  // must first make sure that a run line was recorded.
  TCommandLineRun Run;

  void ShowError(const std::u16string& Text) override { Add("error " + plat::Utf16ToUtf8(Text)); }
  void OpenUndoHistory(const std::u16string& F) override { Add("undo " + N(F)); }
  void OpenEditorFile(const std::u16string& F) override { Add("editor " + N(F)); }
  void OpenLibrary(const std::u16string& F) override { Add("library " + N(F)); }
  bool OpenResults(const std::u16string& F) override { return Open("results", F); }
  // Add returns nothing, so the comma expression supplies the true: an object built by the command
  // line is accepted whatever Refuse holds.
  bool UseSequence(const TTarvexSequence&) override { return Add("sequence"), true; }
  bool OpenSequence(const std::u16string& F) override { return Open("sequence", F); }
  bool UseAction(const TTarvexAction&) override { return Add("action"), true; }
  bool OpenAction(const std::u16string& F) override { return Open("action", F); }
  void UseFileSelection(TTarvexFileSelection&) override { Add("selection"); }
  bool OpenFileSelection(const std::u16string& F) override { return Open("selection", F); }
  // A refused name is recorded too, with its marks in a fixed order: /gone with Recurse gives
  // "only /gone recursed missing".
  bool SelectOnly(const std::u16string& P, bool Recurse) override {
    const bool ok = std::find(Refuse.begin(), Refuse.end(), P) == Refuse.end();
    Add("only " + N(P) + (Recurse ? " recursed" : "") + (ok ? "" : " missing"));
    return ok;
  }
  // Both pointers arrive by value, so the results and the selection are destroyed when this
  // returns. One null pointer is enough for the "missing" mark.
  void TakeResults(std::unique_ptr<TTarvexResults> R, std::unique_ptr<TTarvexFileSelection> S,
                   const TTarvexAction* A) override {
    Add(std::string("take results") + (R && S ? "" : " missing") + (A ? " with action" : ""));
  }
  void ApplyResultsOptions(const TResultsOptions&) override { Add("results options"); }
  void StartRun(bool Sequence, wb::TRunMode Mode, const TCommandLineRun& R) override {
    // Indexed by the enumerator's value, so wb::TRunMode must keep preview, execute and quick at
    // 0, 1 and 2. Another order would record the wrong word, and a further mode would read past
    // the array.
    static const char* kModes[] = {"preview", "execute", "quick"};
    Add(std::string("run ") + (Sequence ? "sequence " : "action ") + kModes[static_cast<int>(Mode)]);
    Run = R;
  }
  void ShowCommand(const char* Name) override { Add(std::string("show ") + Name); }

 private:
  static std::string N(const std::u16string& F) { return plat::Utf16ToUtf8(F); }
  void Add(std::string Call) { Calls.push_back(std::move(Call)); }
  // Records the attempt before answering, so a refused bad.tvr still leaves the line "results
  // bad.tvr failed" in its place in the order.
  bool Open(const char* Kind, const std::u16string& F) {
    const bool ok = std::find(Refuse.begin(), Refuse.end(), F) == Refuse.end();
    Add(std::string(Kind) + " " + N(F) + (ok ? "" : " failed"));
    return ok;
  }
};

std::unique_ptr<TTarvexAction> NewAction() {
  auto a = std::make_unique<TTarvexAction>();
  a->Reset();
  return a;
}

using TCalls = std::vector<std::string>;

// None of these rows asks for a run. Rows that touch only the selection or the results options
// expect no show line, as those steps choose no panel.
TEST(OpenFiles, EveryKindOpensInTheFixedOrderAndTheLastShownPanelWins) {
  struct TCase {
    const char* Name;
    // A plain function pointer, so the rows can use only lambdas without captures. Each one fills
    // the command line of its row in place.
    void (*Fill)(TTarvexCommandLine&);
    TCalls Expected;
  } cases[] = {
      {"every file kind",
       [](TTarvexCommandLine& c) {
         // Set in reverse: the order is the command line's, not the fields'.
         c.FileSelectionFile = u"s.tvf";
         c.ActionFile = u"a.tva";
         c.SequenceFile = u"q.tvsa";
         c.ResultsFile = u"r.tvr";
         c.LibraryFile = u"l.tvl";
         c.OpenFile = u"e.txt";
         c.UndoHistoryFile = u"h.tvu";
       },
       {"undo h.tvu", "editor e.txt", "library l.tvl", "results r.tvr", "sequence q.tvsa", "action a.tva",
        "selection s.tvf", "show ActionViewAction"}},
      {"an editor file and a library: the library is shown",
       [](TTarvexCommandLine& c) {
         c.OpenFile = u"e.txt";
         c.LibraryFile = u"l.tvl";
       },
       {"editor e.txt", "library l.tvl", "show ActionViewLibrary"}},
      {"the undo history alone",
       [](TTarvexCommandLine& c) { c.UndoHistoryFile = u"h.tvu"; },
       {"undo h.tvu", "show ActionViewUndo"}},
      {"a sequence that failed to open shows the panel chosen before it",
       [](TTarvexCommandLine& c) {
         c.OpenFile = u"e.txt";
         // The loop below refuses this name. The failed open must leave the choice at the editor,
         // the last panel that opened.
         c.SequenceFile = u"bad.tvsa";
       },
       {"editor e.txt", "sequence bad.tvsa failed", "show ActionViewEditor"}},
      {"a sequence and an action built by the command line",
       [](TTarvexCommandLine& c) {
         c.Sequence = std::make_unique<TTarvexSequence>();
         c.Action = NewAction();
         c.SequenceFile = u"ignored.tvsa";  // the built sequence wins over a file
       },
       {"sequence", "action", "show ActionViewAction"}},
      {"a context folder with its subfolders",
       [](TTarvexCommandLine& c) {
         // The folder and the file are both set, yet one SelectOnly call is expected: the folder
         // wins and the file is not added to it.
         c.ContextFolder = u"/data";
         c.ContextFolderRecurse = true;
         c.ContextFile = u"/data/x.txt";
       },
       {"only /data recursed"}},
      {"a context file", [](TTarvexCommandLine& c) { c.ContextFile = u"/data/x.txt"; }, {"only /data/x.txt"}},
      {"a selection file wins over the context",
       [](TTarvexCommandLine& c) {
         c.FileSelectionFile = u"s.tvf";
         c.ContextFolder = u"/data";
       },
       {"selection s.tvf"}},
      {"results options without results",
       [](TTarvexCommandLine& c) { c.HasResultsOptions = true; },
       {"results options"}},
      {"results read by the command line go to the results panel with its selection, not the results file",
       [](TTarvexCommandLine& c) {
         // With results in memory, neither a "results r.tvr" nor a "results options" line may
         // appear. The selection is used first and handed over afterwards; moving it earlier would
         // leave TakeResults a null pointer and add "missing".
         c.ResultsFile = u"r.tvr";
         c.FileSelection = std::make_unique<TTarvexFileSelection>(false, false);
         c.Results = std::make_unique<TTarvexResults>();
         c.Action = NewAction();
         c.HasResultsOptions = true;
       },
       {"action", "selection", "take results with action", "show ActionViewAction"}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    // A new command line for each row, since applying one can move its results and selection out.
    TTarvexCommandLine cl;
    t.Fill(cl);
    TRecordingPanels panels;
    panels.Refuse = {u"bad.tvsa"};
    ApplyCommandLine(cl, true, panels);
    EXPECT_EQ(panels.Calls, t.Expected);
  }
}

TEST(OpenFiles, AParseErrorShowsOnlyTheErrorBox) {
  TTarvexCommandLine cl;
  cl.Parse(u"Tarvex4 /nosuchoption /preview");
  // Without a parse error the rest would prove nothing about stopping on one.
  ASSERT_FALSE(cl.ErrorText.empty());
  // Gives the command line something to open and to run after parsing, so the single error line
  // expected below shows that both were skipped.
  cl.UndoHistoryFile = u"h.tvu";
  cl.Action = NewAction();
  TRecordingPanels panels;
  ApplyCommandLine(cl, true, panels);
  EXPECT_EQ(panels.Calls, TCalls{"error " + plat::Utf16ToUtf8(cl.ErrorText)});
}

// Files are opened before the run is judged, so the opening calls come first in each list. A run
// that starts expects no show line; one dropped because a file failed shows the last panel that
// opened, if there is one.
TEST(OpenFiles, ARunNeedsEveryFileOpenedAndExactlyOneOfActionAndSequence) {
  // The rows write "error both" and "error neither" for these two texts, and the loop puts the
  // real ones in before comparing.
  const std::string both = "error " + plat::Utf16ToUtf8(kBothActionAndSequence);
  const std::string neither = "error " + plat::Utf16ToUtf8(kNoActionOrSequence);
  struct TCase {
    const char* Name;
    void (*Fill)(TTarvexCommandLine&);
    TCalls Expected;
  } cases[] = {
      {"results file then the action's execute",
       [](TTarvexCommandLine& c) {
         c.ResultsFile = u"r.tvr";
         c.Action = NewAction();
         c.Execute = true;
       },
       {"results r.tvr", "action", "run action execute"}},
      {"a results file that cannot be opened: no run, the panel is shown",
       [](TTarvexCommandLine& c) {
         // The failure does not end the opening: the action is still taken over, and only the run
         // is dropped.
         c.ResultsFile = u"bad.tvr";
         c.Action = NewAction();
         c.Execute = true;
       },
       {"results bad.tvr failed", "action", "show ActionViewAction"}},
      {"an action file that cannot be opened",
       [](TTarvexCommandLine& c) {
         // No action was loaded, yet the "neither" error is not expected: the failed open already
         // rules out the run. No panel opened, so none is shown.
         c.ActionFile = u"bad.tva";
         c.Preview = true;
       },
       {"action bad.tva failed"}},
      {"a selection file that cannot be opened",
       [](TTarvexCommandLine& c) {
         c.Action = NewAction();
         // The selection is opened after the action, so a failure in the last step must still hold
         // back the run.
         c.FileSelectionFile = u"bad.tvf";
         c.Quick = true;
       },
       {"action", "selection bad.tvf failed", "show ActionViewAction"}},
      {"a sequence file runs the sequence",
       [](TTarvexCommandLine& c) {
         c.SequenceFile = u"q.tvsa";
         c.Quick = true;
       },
       {"sequence q.tvsa", "run sequence quick"}},
      {"preview is tested first, then execute",
       [](TTarvexCommandLine& c) {
         c.ActionFile = u"a.tva";
         c.Quick = c.Execute = c.Preview = true;
       },
       {"action a.tva", "run action preview"}},
      {"execute before quick",
       [](TTarvexCommandLine& c) {
         c.ActionFile = u"a.tva";
         c.Quick = c.Execute = true;
       },
       {"action a.tva", "run action execute"}},
      {"both an action and a sequence",
       [](TTarvexCommandLine& c) {
         // The sequence line comes first because of the fixed order, though the action is set
         // first here. No show line follows this refusal.
         c.ActionFile = u"a.tva";
         c.Sequence = std::make_unique<TTarvexSequence>();
         c.Execute = true;
       },
       {"sequence", "action a.tva", "error both"}},
      {"neither an action nor a sequence",
       [](TTarvexCommandLine& c) {
         c.LibraryFile = u"l.tvl";
         c.Preview = true;
       },
       {"library l.tvl", "error neither"}},
      // A name to search that does not exist is named instead of a run that finds no file included.
      {"the only folder given does not exist",
       [](TTarvexCommandLine& c) {
         // Relies on neither path existing on the machine. The parsed selection still reaches its
         // panel before the error, which names both paths, the folder first, with a blank line
         // between them.
         c.Parse(u"Tarvex4 /folderrecurse /nonexistent/w131 /file /nonexistent/x.txt");
         c.ActionFile = u"a.tva";
         c.Preview = true;
       },
       {"action a.tva", "selection",
        "error The folder /nonexistent/w131 does not exist.\r\n\r\nThe file /nonexistent/x.txt does not exist.",
        "show ActionViewAction"}},
      {"a folder that does not exist beside one that does: the run goes on",
       [](TTarvexCommandLine& c) {
         // The root folder exists on any POSIX system, so one of the two names can be searched.
         // That is enough for the run, and the missing folder is not reported.
         c.Parse(u"Tarvex4 /folderrecurse /nonexistent/w131 /folder /");
         c.ActionFile = u"a.tva";
         c.Preview = true;
       },
       {"action a.tva", "selection", "run action preview"}},
      {"a context folder that does not exist leaves the selection and runs nothing",
       [](TTarvexCommandLine& c) {
         c.ActionFile = u"a.tva";
         // Listed in Refuse below, so SelectOnly answers false. Unlike the refusals for both or
         // neither, this error is followed by the show line.
         c.ContextFolder = u"/gone";
         c.ContextFolderRecurse = true;
         c.Preview = true;
       },
       {"action a.tva", "only /gone recursed missing", "error The folder /gone does not exist.",
        "show ActionViewAction"}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    TTarvexCommandLine cl;
    t.Fill(cl);
    TRecordingPanels panels;
    panels.Refuse = {u"bad.tvr", u"bad.tva", u"bad.tvf", u"/gone"};
    ApplyCommandLine(cl, true, panels);
    // The row is const, so the texts are replaced in a copy.
    TCalls expected = t.Expected;
    for (std::string& e : expected) {
      if (e == "error both") e = both;
      if (e == "error neither") e = neither;
    }
    EXPECT_EQ(panels.Calls, expected);
  }
}

// Quitting needs three things: the program's own command line, the quit flag, and a mode other
// than preview unless a save file is given. Own preview with quit but no save gives false; adding
// the save gives true; the same flags handed over give false again.
TEST(OpenFiles, QuitFollowsOnlyTheProgramsOwnCommandLineAndAPreviewOnlyWithSave) {
  struct TCase {
    const char* Name;
    bool AtStart, Quit, Save;
    char Mode;  // p, e or q
    bool QuitAfterRun;
  } cases[] = {
      {"own execute", true, true, false, 'e', true},
      {"own quick execute", true, true, false, 'q', true},
      {"own preview without save", true, true, false, 'p', false},
      {"own preview with save", true, true, true, 'p', true},
      {"own execute without quit", true, false, true, 'e', false},
      {"handed-over execute", false, true, true, 'e', false},
      {"handed-over preview with save", false, true, true, 'p', false},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    TTarvexCommandLine cl;
    // One action and no sequence, so each row gets past the refusals and reaches StartRun.
    cl.Action = NewAction();
    cl.Quit = t.Quit;
    cl.Preview = t.Mode == 'p';
    cl.Execute = t.Mode == 'e';
    cl.Quick = t.Mode == 'q';
    if (t.Save) {
      cl.SaveFile = u"/out/saved.txt";
      // Any value but 0 would do, as 0 is what a run without a save is expected to carry.
      cl.SaveEncoding = 7;
      cl.HasResultsOptions = true;
    }
    TRecordingPanels panels;
    ApplyCommandLine(cl, t.AtStart, panels);
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
    // recorded.
    ASSERT_FALSE(panels.Calls.empty());
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the mode word open. It also proves that nothing was called after the run started.
    EXPECT_EQ(panels.Calls.back().rfind("run action ", 0), 0u) << panels.Calls.back();
    EXPECT_EQ(panels.Run.QuitAfterRun, t.QuitAfterRun);
    EXPECT_EQ(panels.Run.SaveFileName, t.Save ? u"/out/saved.txt" : u"");
    EXPECT_EQ(panels.Run.SaveFormat, t.Save ? 7 : 0);
    EXPECT_EQ(panels.Run.HasSaveOptions, t.Save);
  }
}

}  // namespace open_files_test
