// A command line applied to the main window's panels (see FormTarvexOpen.h).
#include "mainwindow/FormTarvexOpen.h"

#include <QAction>
#include <QMessageBox>

#include "core/TarvexCommandLine.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/FormTarvexRun.h"
#include "mainwindow/FrameResults.h"
#include "mainwindow/FrameUndo.h"
#include "mainwindow/LibraryPanel.h"
#include "mainwindow/ResultsPanel.h"
#include "mainwindow/SequencePanel.h"
#include "mainwindow/UndoPanel.h"
#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexImportFileList.h"
#include "model/TarvexSequence.h"
#include "panels/FrameAction.h"
#include "panels/FrameFileSelector.h"
#include "panels/FrameLibrary.h"
#include "panels/FrameSequence.h"

// Applies a parsed command line in a fixed order: the undo history, editor file, library and
// results file first, then the sequence, the action, the file selection and any parsed results or
// results options. It ends by either starting a run or showing one panel. An error text in the
// command line ends it before a panel is touched. The steps share a failure flag, which blocks the
// run but lets the remaining steps go on. ApplyCommandLine reaches the panels through
// ICommandLinePanels; the adapter below implements that for the window, and TFormTarvex::OpenFiles
// joins the two.
void ApplyCommandLine(TTarvexCommandLine& CommandLine, bool AtStart, ICommandLinePanels& Panels) {
  TTarvexCommandLine& cl = CommandLine;
  if (!cl.ErrorText.empty()) {
    Panels.ShowError(cl.ErrorText);
    return;
  }
  // Each later step overwrites this, so one panel is shown in the end: with a library file and an
  // action file that both open, it is "ActionViewAction". It stays null when nothing asks for a
  // panel.
  const char* show = nullptr;
  bool failed = false;
  if (!cl.UndoHistoryFile.empty()) {
    Panels.OpenUndoHistory(cl.UndoHistoryFile);
    show = "ActionViewUndo";
  }
  if (!cl.OpenFile.empty()) {
    Panels.OpenEditorFile(cl.OpenFile);
    show = "ActionViewEditor";
  }
  if (!cl.LibraryFile.empty()) {
    Panels.OpenLibrary(cl.LibraryFile);
    show = "ActionViewLibrary";
  }
  // Parsed results take precedence over the file name; they are handed over further down, once the
  // selection step is done.
  if (!cl.Results && !cl.ResultsFile.empty() && !Panels.OpenResults(cl.ResultsFile)) failed = true;

  bool sequence = false;
  if (cl.Sequence) {
    sequence = Panels.UseSequence(*cl.Sequence);
  } else if (!cl.SequenceFile.empty()) {
    sequence = Panels.OpenSequence(cl.SequenceFile);
    failed |= !sequence;
  }
  if (sequence) show = "ActionViewSequence";

  bool action = false;
  if (cl.Action) {
    action = Panels.UseAction(*cl.Action);
  } else if (!cl.ActionFile.empty()) {
    action = Panels.OpenAction(cl.ActionFile);
    failed |= !action;
  }
  if (action) show = "ActionViewAction";

  // A name given to search that does not exist is named: when nothing else is left to search, a run would only
  // say that no file is included, and a context path would leave the last selection to be searched.
  const auto missing = [&](std::u16string Text) {
    // Text needs a character other than a line break, or substr would throw on npos. Each caller
    // makes sure that a missing list holds a name first.
    Panels.ShowError(Text.substr(Text.find_first_not_of(u"\r\n")));
    failed = true;
  };
  if (cl.FileSelection) {
    Panels.UseFileSelection(*cl.FileSelection);
    TTarvexFileSelection& s = *cl.FileSelection;
    // Missing names are reported when the selection has neither marks nor listings left. If
    // something remains to be searched, they pass without a message here and a requested run can
    // still start.
    if (!s.HasMarks() && !(s.ImportList && s.ImportList->HasListings()) &&
        !(cl.MissingFolders.empty() && cl.MissingFiles.empty()))
      missing(cl.MissingNamesText());
  } else if (!cl.FileSelectionFile.empty()) {
    failed |= !Panels.OpenFileSelection(cl.FileSelectionFile);
  } else if (!cl.ContextFolder.empty()) {
    if (!Panels.SelectOnly(cl.ContextFolder, cl.ContextFolderRecurse)) {
      // The path joins the missing list before the text is built, so that the message can name it.
      cl.MissingFolders.push_back(cl.ContextFolder);
      missing(cl.MissingNamesText());
    }
  } else if (!cl.ContextFile.empty()) {
    if (!Panels.SelectOnly(cl.ContextFile, false)) {
      cl.MissingFiles.push_back(cl.ContextFile);
      missing(cl.MissingNamesText());
    }
  }

  if (cl.Results) {
    // The results point into the command line's selection: both go to the results panel together.
    std::unique_ptr<TTarvexFileSelection> selection;
    std::unique_ptr<TTarvexResults> results;
    // This must follow the file selection step, which still reads cl.FileSelection.
    cl.ReleaseModel(selection, results);
    Panels.TakeResults(std::move(results), std::move(selection), cl.Action.get());
  } else if (cl.HasResultsOptions) {
    Panels.ApplyResultsOptions(cl.ResultsOptions);
  }

  // After a failure the run is dropped and control falls through to the last line, which shows the
  // panel chosen so far. Once a run request is handled here, even with an error box, no panel is
  // shown by that line.
  if (!failed && (cl.Preview || cl.Execute || cl.Quick)) {
    const bool actionGiven = cl.Action || !cl.ActionFile.empty();
    const bool sequenceGiven = cl.Sequence || !cl.SequenceFile.empty();
    if (actionGiven && sequenceGiven) {
      Panels.ShowError(kBothActionAndSequence);
    } else if (!actionGiven && !sequenceGiven) {
      Panels.ShowError(kNoActionOrSequence);
    } else {
      // Several modes may be set at once: Preview wins over Execute, and Execute over Quick.
      const wb::TRunMode mode = cl.Preview   ? wb::TRunMode::Preview
                                : cl.Execute ? wb::TRunMode::Execute
                                             : wb::TRunMode::QuickExecute;
      TCommandLineRun run;
      run.SaveFileName = cl.SaveFile;
      run.SaveFormat = cl.SaveEncoding;
      run.HasSaveOptions = cl.HasResultsOptions;
      run.SaveOptions = cl.ResultsOptions;
      // A preview without a save file never quits, as its results would vanish with the program:
      // AtStart, Quit and Preview with an empty SaveFile give false.
      run.QuitAfterRun = AtStart && cl.Quit && (mode != wb::TRunMode::Preview || !cl.SaveFile.empty());
      Panels.StartRun(sequenceGiven, mode, run);
    }
    return;
  }
  if (show) Panels.ShowCommand(show);
}

// ---- The window's panels.

namespace {

using wb::TPanelId;

// Looks up each panel's frame at the time of the call. Where the frame is absent, the opening and
// loading methods that return bool give false and the void ones do nothing. It keeps a reference
// to the window, so it must not outlive it.
class TWindowCommandLinePanels : public ICommandLinePanels {
 public:
  explicit TWindowCommandLinePanels(TFormTarvex& Window) : w_(Window) {}

  void ShowError(const std::u16string& Text) override {
    if (w_.ShowCommandLineMessage) w_.ShowCommandLineMessage(kCommandLineErrorTitle, Text);
  }
  void OpenUndoHistory(const std::u16string& FileName) override {
    if (auto* p = Panel<TUndoPanel>(TPanelId::Undo); p && p->Undo()) p->Undo()->OpenHistoryFile(FileName);
  }
  void OpenEditorFile(const std::u16string& FileName) override {
    // The opener's result is dropped, so an editor file that fails to open does not block a run.
    // The test is needed because calling an empty std::function throws.
    if (w_.OpenEditorFile) w_.OpenEditorFile(FileName);
  }
  void OpenLibrary(const std::u16string& FileName) override {
    if (auto* p = Panel<TLibraryPanel>(TPanelId::Library); p && p->Library()) p->Library()->OpenLibraryFile(FileName);
  }
  bool OpenResults(const std::u16string& FileName) override {
    auto* p = Panel<TResultsPanel>(TPanelId::Results);
    return p && p->Results() && p->Results()->ReopenResults(FileName);
  }
  bool UseSequence(const TTarvexSequence& Sequence) override {
    panels::TFrameSequence* f = SequenceFrame();
    if (f) f->LoadSequence(Sequence, false);
    // True means that the frame exists; it says nothing about the loaded content.
    return f != nullptr;
  }
  bool OpenSequence(const std::u16string& FileName) override {
    panels::TFrameSequence* f = SequenceFrame();
    return f && f->OpenSequenceFile(FileName);
  }
  bool UseAction(const TTarvexAction& Action) override {
    panels::TFrameAction* f = ActionFrame();
    if (f) f->LoadAction(Action, false);
    return f != nullptr;
  }
  bool OpenAction(const std::u16string& FileName) override {
    panels::TFrameAction* f = ActionFrame();
    return f && f->ReopenActionFile(FileName);
  }
  void UseFileSelection(TTarvexFileSelection& Selection) override {
    if (TFrameFileSelector* s = Selector()) s->LoadSelection(Selection, true);
  }
  bool OpenFileSelection(const std::u16string& FileName) override {
    TFrameFileSelector* s = Selector();
    return s && s->OpenSelectionFile(FileName);
  }
  bool SelectOnly(const std::u16string& Path, bool Recurse) override {
    TFrameFileSelector* s = Selector();
    // Without a selector the path counts as selected, so the caller does not report it as missing.
    return !s || s->SelectPath(Path, Recurse);
  }
  void TakeResults(std::unique_ptr<TTarvexResults> Results, std::unique_ptr<TTarvexFileSelection> Selection,
                   const TTarvexAction* Action) override {
    auto* p = Panel<TResultsPanel>(TPanelId::Results);
    // On this early return the unique_ptrs destroy whatever was passed in.
    if (!p || !p->Results() || !Results || !Selection) return;
    TTarvexAction none;
    if (!Action) none.Reset();
    // Ownership of both objects passes to the frame as raw pointers. The action stays the
    // caller's; a freshly reset local one replaces a null.
    p->Results()->TakeResults(Results.release(), Selection.release(), Action ? *Action : none, true);
    w_.ShowPanel(TPanelId::Results);
  }
  void ApplyResultsOptions(const TResultsOptions& Options) override {
    if (auto* p = Panel<TResultsPanel>(TPanelId::Results); p && p->Results()) p->Results()->UseOptions(Options);
  }
  void StartRun(bool Sequence, wb::TRunMode Mode, const TCommandLineRun& Run) override {
    // The panel's preview, execute or quick-execute command, its enabled state brought up to date.
    auto pick = [Mode](auto& Frame) {
      // The panels may have been filled moments ago, and a command still disabled from before
      // would swallow the run.
      Frame.UpdateActions();
      const int m = static_cast<int>(Mode);
      // Relies on the numeric values of TRunMode: 0 picks preview, 1 execute and anything else
      // quick execute.
      return m == 0 ? Frame.ActionPreview : m == 1 ? Frame.ActionExecute : Frame.ActionQuickExecute;
    };
    QAction* command = nullptr;
    if (panels::TFrameSequence* f = Sequence ? SequenceFrame() : nullptr) command = pick(*f);
    if (panels::TFrameAction* f = Sequence ? nullptr : ActionFrame()) command = pick(*f);
    if (!command) return;
    TFormTarvexRuns& runs = w_.Runs();
    // The settings go to the run controller before the trigger, because the run can start inside
    // that call.
    runs.SaveFileName = Run.SaveFileName;
    if (!Run.SaveFileName.empty()) runs.SaveFormat = Run.SaveFormat;
    runs.HasSaveOptions = Run.HasSaveOptions;
    runs.SaveOptions = Run.SaveOptions;
    runs.QuitAfterRun = Run.QuitAfterRun;
    command->trigger();  // a disabled command does nothing
    // A run that did not start must not save or end the program at the end of a later one.
    if (!w_.IsRunActive()) {
      // The test above counts on a started run being marked active by the time trigger() returns.
      runs.SaveFileName.clear();
      runs.QuitAfterRun = false;
      runs.HasSaveOptions = false;
    }
  }
  void ShowCommand(const char* Name) override {
    if (QAction* a = w_.Command(Name)) a->trigger();
  }

 private:
  template <class T>
  T* Panel(TPanelId Id) {
    // The cast gives null when a placeholder or another type of panel sits in that slot, which the
    // callers test for.
    return dynamic_cast<T*>(&w_.PanelCalls(Id));
  }
  panels::TFrameSequence* SequenceFrame() {
    auto* p = Panel<TSequencePanel>(TPanelId::Sequence);
    return p ? p->Sequence() : nullptr;
  }
  panels::TFrameAction* ActionFrame() {
    auto* p = Panel<TActionPanel>(TPanelId::Action);
    return p ? p->Action() : nullptr;
  }
  TFrameFileSelector* Selector() {
    auto* p = Panel<TFileSelectorPanel>(TPanelId::FileSelector);
    return p ? p->Selector() : nullptr;
  }

  TFormTarvex& w_;
};

}  // namespace

void TFormTarvex::SetCommandLine(std::unique_ptr<TTarvexCommandLine> CommandLine) {
  commandLine_ = std::move(CommandLine);
}

// Applying can change the stored command line, by adding missing names and giving up its results,
// so a second call may not repeat the first.
void TFormTarvex::OpenFiles(bool AtStart) {
  if (!commandLine_) return;
  TWindowCommandLinePanels panels(*this);
  ApplyCommandLine(*commandLine_, AtStart, panels);
}

void TFormTarvex::DefaultCommandLineMessage(const std::u16string& Title, const std::u16string& Text) {
  // The box is modal: the remaining steps of the command line wait until it is closed.
  QMessageBox::critical(this, QString::fromStdU16String(Title), QString::fromStdU16String(Text));
}
