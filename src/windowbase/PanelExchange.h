// How the library and sequence panels reach the rest of the main window: the assistant, the caption, the docks,
// the questions they ask, and the other panels that take or give what the two keep (file selections, actions,
// sets of search terms, sequences, step results). The window's side lies in its panel adapters; tests fake it.
//
// The window's run side reaches the sequence through ISequenceRuns, which the sequence panel's adapter
// implements: the window finds it on the sequence panel's IPanel (dynamic_cast) when it starts a sequence run.
#pragma once

#include <memory>
#include <string>

#include "windowbase/PanelHost.h"
#include "windowbase/RunHost.h"

class TTarvexAction;
class TTarvexActionPart;
class TTarvexFileSelection;
class TTarvexPrefs;
class TTarvexResults;
class TTarvexSequence;
class TTarvexSequenceStep;

namespace wb {

// The answer to the question about unsaved changes.
enum class TSaveAnswer { Save, Discard, Cancel };

class IPanelExchange {
 public:
  virtual ~IPanelExchange() = default;

  // ---- The window.
  virtual void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) = 0;
  virtual void ClearAssistantError() = 0;
  virtual void UpdateCaption() = 0;
  // Shows a panel's dock and brings it to the front.
  virtual void ShowPanel(TPanelId Id) = 0;
  // "%s does not seem to exist any longer": true to try again.
  virtual bool AskRetryMissingFile(const std::u16string& Text) = 0;
  // A yes/no question; true for Yes.
  virtual bool AskYesNo(const std::u16string& Title, const std::u16string& Text) = 0;
  // Unsaved changes of a file: save them, drop them, or keep everything as it is.
  virtual TSaveAnswer AskSaveChanges(const std::u16string& Title, const std::u16string& Text) = 0;
  // The preferences in force; null: defaults.
  virtual TTarvexPrefs* Prefs() = 0;
  // The run side of the window; null before there is a window.
  virtual IRunHost* Runs() = 0;

  // ---- The file selector.
  // Loads the selection with its marks selected and shows the panel.
  virtual void UseFileSelection(TTarvexFileSelection& Selection) = 0;
  // The file selector's selection when it holds marks, else null.
  virtual TTarvexFileSelection* MarkedFileSelection() = 0;

  // ---- The action panel.
  // Loads into the action panel and shows it.
  virtual void UseAction(const TTarvexAction& Action) = 0;
  virtual void UseActionPart(const TTarvexActionPart& Part) = 0;
  // A copy of the action panel's action; null without an action panel.
  virtual std::unique_ptr<TTarvexAction> CurrentAction() = 0;
  // Selects the faulty term of the action panel (part index as the validation reports it).
  virtual void SelectInvalidTerm(int PartIndex, int ItemIndex) = 0;

  // ---- The sequence panel (from the library).
  virtual void UseSequence(const TTarvexSequence& Sequence) = 0;
  virtual void AddActionToSequence(const TTarvexAction& Action) = 0;
  virtual void AddStepsToSequence(const TTarvexSequence& Sequence) = 0;

  // ---- The library panel (from the sequence panel); false without one.
  virtual bool AddSequenceToLibrary(const TTarvexSequence& Sequence) = 0;

  // ---- The results and editor panels.
  // Shows a step's results (the step keeps them).
  virtual void ShowStepResults(TTarvexSequenceStep& Step) = 0;
  // Shows a step's results in the results panel and writes their text to FileName in DataFormat (an error is
  // raised as Exception).
  virtual void ExportStepResults(TTarvexSequenceStep& Step, const std::u16string& FileName, int DataFormat) = 0;
  // The results are about to go: the panels showing exactly these drop them.
  virtual void ReleaseResults(const TTarvexResults& Results) = 0;
};

// A panel whose file may hold unsaved changes: asked before the window closes. False keeps the window open.
class IClosingPanel {
 public:
  virtual ~IClosingPanel() = default;
  virtual bool CanCloseFile() = 0;
};

// The sequence as the window's run side sees it.
class ISequenceRuns {
 public:
  virtual ~ISequenceRuns() = default;
  // Validates the sequence (a fault is shown, its step and term selected); true when it may run.
  virtual bool PrepareSequenceRun() = 0;
  // The sequence to run (the panel keeps it; the run controller takes it for the run).
  virtual TTarvexSequence& RunSequence() = 0;
  // Whether some step takes the file selector's files (only then does the run need marks there).
  virtual bool SequenceUsesFileSelector() const = 0;
  // Every step's results go (before a run starts).
  virtual void ClearStepResults() = 0;
  // Step StepIndex ended: it keeps the files it searched and its results.
  virtual void StoreStepResults(int StepIndex, TTarvexFileSelection& Searched,
                                std::unique_ptr<TTarvexResults> Results) = 0;
};

}  // namespace wb
