// The window's side of what the library and sequence panels ask of it: one object that knows the window and the
// panels that exchange file selections, actions, search terms, sequences and step results. Each of the two
// panel adapters derives from it; the program hands both the same set of panels once they are made.
#pragma once

#include <string>

#include "windowbase/PanelExchange.h"

class TActionPanel;
class TFileSelectorPanel;
class TFormTarvex;
class TLibraryPanel;
class TResultsPanel;
class TSequencePanel;

// The panels a link reaches; any may be missing (null): what goes to a missing panel is dropped.
struct TPanelSet {
  TFormTarvex* Window = nullptr;
  TFileSelectorPanel* FileSelector = nullptr;
  TActionPanel* Action = nullptr;
  TResultsPanel* Results = nullptr;
  TLibraryPanel* Library = nullptr;
  TSequencePanel* Sequence = nullptr;
};

class TPanelLinks : public wb::IPanelExchange {
 public:
  void SetPanels(const TPanelSet& Panels) { panels_ = Panels; }
  const TPanelSet& Panels() const { return panels_; }

  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override;
  void ClearAssistantError() override;
  void UpdateCaption() override;
  void ShowPanel(wb::TPanelId Id) override;
  bool AskRetryMissingFile(const std::u16string& Text) override;
  bool AskYesNo(const std::u16string& Title, const std::u16string& Text) override;
  wb::TSaveAnswer AskSaveChanges(const std::u16string& Title, const std::u16string& Text) override;
  TTarvexPrefs* Prefs() override;
  wb::IRunHost* Runs() override;
  void UseFileSelection(TTarvexFileSelection& Selection) override;
  TTarvexFileSelection* MarkedFileSelection() override;
  void UseAction(const TTarvexAction& Action) override;
  void UseActionPart(const TTarvexActionPart& Part) override;
  std::unique_ptr<TTarvexAction> CurrentAction() override;
  void SelectInvalidTerm(int PartIndex, int ItemIndex) override;
  void UseSequence(const TTarvexSequence& Sequence) override;
  void AddActionToSequence(const TTarvexAction& Action) override;
  void AddStepsToSequence(const TTarvexSequence& Sequence) override;
  bool AddSequenceToLibrary(const TTarvexSequence& Sequence) override;
  void ShowStepResults(TTarvexSequenceStep& Step) override;
  void ExportStepResults(TTarvexSequenceStep& Step, const std::u16string& FileName, int DataFormat) override;
  void ReleaseResults(const TTarvexResults& Results) override;

 protected:
  // The window: the one handed over, or (while the window restores the panels' state during its making) the one
  // that docks Frame.
  TFormTarvex* Window(const QWidget* Frame) const;
  virtual const QWidget* OwnFrame() const = 0;

 private:
  TPanelSet panels_;
};
